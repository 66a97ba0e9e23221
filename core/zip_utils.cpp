/*
 * Reads ZIP archives through wxWidgets while taking entry names from the archive's own central
 * directory. The ZipReader constructor loads that directory and indexes it by local header offset;
 * Next moves to an entry and matches it to its record, Read delivers its data, and EntryDamaged
 * and GetLimitHit tell why the data or the walk ended. Entry and byte limits count over the whole
 * archive and, once hit, stop the reader for good. ExtractZipToFolder drives this cycle, turning
 * names into paths below a folder and refusing those that would lead elsewhere.
 */
#include "core/zip_utils.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <unordered_map>

#include <wx/ffile.h>
#include <wx/log.h>
#include <wx/strconv.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "core/path_utils.h"

namespace zip_utils {
namespace {

namespace fs = std::filesystem;

// Code points of the bytes 0x80 to 0xFF of code page 437.
constexpr std::array<char32_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Covers code points up to 0xFFFF, which is enough for the table above. For example 0x00E9 becomes
// C3 A9 and 0x2592 becomes E2 96 92.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// "C:" and the like: a drive prefix as Windows writes it.
bool IsDriveComponent(std::string_view component)
{
    if (component.size() < 2 || component[1] != ':')
        return false;
    const char c = component[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// ZIP stores its numbers with the low byte first; composing them byte by byte works on a host of
// either byte order and at unaligned positions.
std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const unsigned char* p)
{
    // The casts come before the shifts because a byte promoted to int and shifted by 24 could run
    // into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t Le64(const unsigned char* p)
{
    return static_cast<std::uint64_t>(Le32(p)) | (static_cast<std::uint64_t>(Le32(p + 4)) << 32);
}

// One record of the central directory, as stored.
struct CentralRecord {
    std::string rawName;
    std::uint16_t flags = 0;
    std::uint64_t localOffset = 0;
};

bool ReadAt(std::ifstream& in, std::uint64_t offset, std::size_t size, std::string& out)
{
    out.assign(size, '\0');
    // An earlier read that reached the end leaves error bits set, and seeking would fail until
    // they are cleared.
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(out.data(), static_cast<std::streamsize>(size));
    // A short read counts as failure, although out already has its full size by then; callers must
    // not use it after false.
    return in.gcount() == static_cast<std::streamsize>(size);
}

// Reads the central directory to learn the names exactly as they are
// stored (the GUI framework's reader drops leading separators) and their
// flags. An empty result means that the directory could not be read; the
// reader then goes by the names the framework gives.
std::vector<CentralRecord> ReadCentralDirectory(const fs::path& archive)
{
    std::vector<CentralRecord> records;
    std::ifstream in(archive, std::ios::binary);
    if (!in)
        return records;
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    // The end record takes at least 22 bytes. A failed tellg gives -1 and leaves here as well.
    if (end < 22)
        return records;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(end);
    // The end record can be followed by a comment of up to 65535 bytes, so its start lies within
    // this many bytes of the end of the file.
    const std::uint64_t tailSize = std::min<std::uint64_t>(fileSize, 22 + 65535);
    std::string tail;
    if (!ReadAt(in, fileSize - tailSize, static_cast<std::size_t>(tailSize), tail))
        return records;
    const auto* t = reinterpret_cast<const unsigned char*>(tail.data());
    std::size_t eocd = std::string::npos;
    // Searches backwards for the end record's signature, starting at the last offset where 22
    // bytes still fit. The tail has at least 22 bytes, so the subtraction does not wrap, and a
    // tail of exactly 22 tests offset 0 alone.
    for (std::size_t i = tail.size() - 22 + 1; i-- > 0;) {
        if (Le32(t + i) == 0x06054b50u) {
            eocd = i;
            break;
        }
    }
    if (eocd == std::string::npos)
        return records;
    std::uint64_t count = Le16(t + eocd + 10);
    std::uint64_t cdSize = Le32(t + eocd + 12);
    std::uint64_t cdOffset = Le32(t + eocd + 16);
    // Fields filled with ones mean that the real value is in the ZIP64 end record. Its position is
    // given by a 20-byte locator directly before the normal end record, hence the check that eocd
    // is at least 20. If either cannot be read, the short values stay and must pass the range
    // check below.
    if ((count == 0xFFFF || cdSize == 0xFFFFFFFFu || cdOffset == 0xFFFFFFFFu) && eocd >= 20 &&
        Le32(t + eocd - 20) == 0x07064b50u) {
        const std::uint64_t zip64Offset = Le64(t + eocd - 20 + 8);
        std::string rec;
        if (ReadAt(in, zip64Offset, 56, rec)) {
            const auto* r = reinterpret_cast<const unsigned char*>(rec.data());
            if (Le32(r) == 0x06064b50u) {
                count = Le64(r + 32);
                cdSize = Le64(r + 40);
                cdOffset = Le64(r + 48);
            }
        }
    }
    // Testing the offset first keeps the subtraction from wrapping. The check also bounds the
    // buffer allocated next by the size of the file.
    if (cdOffset > fileSize || cdSize > fileSize - cdOffset)
        return records;
    std::string cd;
    if (!ReadAt(in, cdOffset, static_cast<std::size_t>(cdSize), cd))
        return records;
    const auto* c = reinterpret_cast<const unsigned char*>(cd.data());
    std::size_t pos = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        // The fixed part of a record is 46 bytes, followed by name, extra field and comment. A bad
        // record drops the ones read so far as well, because an empty result is the sign for an
        // unreadable directory. An overstated count also ends here, once the data runs out.
        if (pos + 46 > cd.size() || Le32(c + pos) != 0x02014b50u)
            return {};
        CentralRecord record;
        record.flags = Le16(c + pos + 8);
        const std::uint32_t compressed = Le32(c + pos + 20);
        const std::uint32_t uncompressed = Le32(c + pos + 24);
        const std::size_t nameLen = Le16(c + pos + 28);
        const std::size_t extraLen = Le16(c + pos + 30);
        const std::size_t commentLen = Le16(c + pos + 32);
        record.localOffset = Le32(c + pos + 42);
        if (pos + 46 + nameLen + extraLen + commentLen > cd.size())
            return {};
        record.rawName.assign(cd.data() + pos + 46, nameLen);
        if (record.localOffset == 0xFFFFFFFFu) {
            // The real offset sits in the ZIP64 extra field, after the sizes
            // that are marked as stored there.
            std::size_t e = pos + 46 + nameLen;
            const std::size_t extraEnd = e + extraLen;
            while (e + 4 <= extraEnd) {
                const std::uint16_t id = Le16(c + e);
                const std::uint16_t len = Le16(c + e + 2);
                if (e + 4 + len > extraEnd)
                    break;
                if (id == 0x0001) {
                    // The extra field lists just the values whose normal fields are marked, in the
                    // order uncompressed size, compressed size, offset. With both sizes marked the
                    // offset starts 16 bytes in and the field needs a length of 24; with none
                    // marked it comes first and 8 suffice.
                    std::size_t f = e + 4;
                    if (uncompressed == 0xFFFFFFFFu)
                        f += 8;
                    if (compressed == 0xFFFFFFFFu)
                        f += 8;
                    if (f + 8 <= e + 4 + len)
                        record.localOffset = Le64(c + f);
                    break;
                }
                e += 4 + len;
            }
        }
        records.push_back(std::move(record));
        pos += 46 + nameLen + extraLen + commentLen;
    }
    return records;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        char32_t cp = 0;
        // Lead bytes C0 and C1 are left out because they could only encode values below 0x80,
        // which belong in one byte. Those above F4 would exceed the Unicode range.
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cb = static_cast<unsigned char>(bytes[i + k]);
            if ((cb & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cb & 0x3F);
        }
        // The remaining errors show only in the finished value: a longer form than needed, a
        // surrogate, or a value past 0x10FFFF. E0 80 AF, for instance, decodes to 0x2F, which is
        // below 0x800, and is refused.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::string Cp437ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80)
            out += ch;
        else
            AppendUtf8(out, kCp437High[b - 0x80]);
    }
    return out;
}

std::string DecodeZipEntryName(std::string_view raw, bool utf8Flag)
{
    // Unflagged names that happen to be valid UTF-8 are kept, which includes plain ASCII.
    // Otherwise the bytes are read as code page 437: a lone 0x82 is not valid UTF-8, so it is
    // looked up at index 2 and becomes 0x00E9. Flagged names are returned byte for byte.
    if (utf8Flag || IsValidUtf8(raw))
        return std::string(raw);
    return Cp437ToUtf8(raw);
}

std::vector<std::string> SplitArchivePath(std::string_view name)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The bound includes name.size() so that the piece after a final separator is visited too; it
    // is empty and dropped. "a//b/./c\" gives a, b, c. Components of ".." are kept, since
    // IsUnsafeArchivePath looks for them.
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !IsSeparator(name[end]))
            ++end;
        const std::string_view part = name.substr(start, end - start);
        if (!part.empty() && part != ".")
            parts.emplace_back(part);
        start = end + 1;
    }
    return parts;
}

bool IsUnsafeArchivePath(std::string_view name)
{
    // An empty name is not reported here; SafeArchiveTarget turns it down because it has no
    // components.
    if (name.empty())
        return false;
    // This has to look at the raw name: the split drops the empty piece before a leading
    // separator, so "/x" would otherwise pass as "x".
    if (IsSeparator(name.front()))
        return true;
    const std::vector<std::string> parts = SplitArchivePath(name);
    if (!parts.empty() && IsDriveComponent(parts.front()))
        return true;
    for (const std::string& part : parts) {
        // Compares whole components, so "a..b" passes while "a/../b" is refused even though it
        // would stay inside the folder.
        if (part == "..")
            return true;
    }
    return false;
}

std::optional<fs::path> SafeArchiveTarget(const fs::path& folder, std::string_view name)
{
    if (IsUnsafeArchivePath(name))
        return std::nullopt;
    const std::vector<std::string> parts = SplitArchivePath(name);
    // Names such as "." or "./" leave no component and would otherwise yield the folder itself as
    // the target.
    if (parts.empty())
        return std::nullopt;
    fs::path target = folder;
    for (const std::string& part : parts)
        target /= PathFromUtf8(part);
    return target;
}

// --- ZipReader -------------------------------------------------------------

struct ZipReader::Impl {
    // The order of file, fileStream and zip matters: each stream refers to the one before it, and
    // members are destroyed in reverse, so the ZIP stream goes first and the file last.
    ZipLimits limits;
    wxFFile file;
    std::unique_ptr<wxFFileInputStream> fileStream;
    std::unique_ptr<wxZipInputStream> zip;
    std::vector<CentralRecord> central;
    std::unordered_map<std::uint64_t, std::size_t> centralByOffset;
    std::size_t entryIndex = 0;  // entries handed out so far
    std::uint64_t totalBytes = 0;
    LimitHit limitHit = LimitHit::None;
    bool damaged = false;
    bool inEntry = false;
};

ZipReader::ZipReader(const fs::path& archive, ZipLimits limits) : impl_(std::make_unique<Impl>())
{
    impl_->limits = limits;
    std::FILE* fp = std::fopen(archive.c_str(), "rb");
    if (!fp)
        return;
    // The wxFFile takes over the handle and closes it, so there is no fclose here. On the early
    // returns zip stays null, which makes IsOpen false, Next return false and Read return 0.
    impl_->file.Attach(fp);
    impl_->fileStream = std::make_unique<wxFFileInputStream>(impl_->file);
    if (!impl_->fileStream->IsOk()) {
        impl_->fileStream.reset();
        return;
    }
    // Names come from the central directory below; the framework's own
    // decoding (Latin-1 keeps every byte) is only the fallback for archives
    // whose directory is unreadable.
    wxLogNull quiet;
    impl_->zip = std::make_unique<wxZipInputStream>(*impl_->fileStream, wxConvISO8859_1);
    impl_->central = ReadCentralDirectory(archive);
    // emplace keeps the first record if two name the same offset.
    for (std::size_t i = 0; i < impl_->central.size(); ++i)
        impl_->centralByOffset.emplace(impl_->central[i].localOffset, i);
}

ZipReader::~ZipReader() = default;

bool ZipReader::IsOpen() const { return impl_->zip != nullptr; }

bool ZipReader::Next(ZipEntryInfo& entry)
{
    Impl& d = *impl_;
    if (!d.zip || d.limitHit != LimitHit::None)
        return false;
    // Damage is reported through EntryDamaged and the end of the walk, not
    // through the framework's log (which a GUI shows as message boxes).
    wxLogNull quiet;
    // The damage flag belongs to one entry and is reset here, so callers must ask EntryDamaged
    // before they move on.
    d.inEntry = false;
    d.damaged = false;
    std::unique_ptr<wxZipEntry> next(d.zip->GetNextEntry());
    if (!next)
        return false;
    // Checked after an entry was found, so an archive with exactly maxEntries entries ends
    // normally and just one more sets the limit.
    if (d.entryIndex >= d.limits.maxEntries) {
        d.limitHit = LimitHit::Entries;
        return false;
    }
    const CentralRecord* record = nullptr;
    // Matching by local header offset ties the record to the entry itself, whatever order the two
    // lists have.
    if (auto it = d.centralByOffset.find(static_cast<std::uint64_t>(next->GetOffset()));
        it != d.centralByOffset.end()) {
        record = &d.central[it->second];
    } else if (d.centralByOffset.empty() && d.entryIndex < d.central.size()) {
        record = &d.central[d.entryIndex];
    }
    ++d.entryIndex;
    if (record) {
        entry.name = DecodeZipEntryName(record->rawName, (record->flags & 0x0800) != 0);
    } else {
        const bool utf8 = (next->GetFlags() & wxZIP_LANG_ENC_UTF8) != 0;
        // Latin-1 maps each byte to the character of the same number, so To8BitData gives back the
        // stored bytes for the usual decoding. Flagged names were decoded as UTF-8 and are
        // converted back to it.
        const wxString name = next->GetInternalName();
        if (utf8) {
            const wxScopedCharBuffer bytes = name.ToUTF8();
            entry.name = DecodeZipEntryName(std::string_view(bytes.data(), bytes.length()), true);
        } else {
            const wxScopedCharBuffer bytes = name.To8BitData();
            entry.name = DecodeZipEntryName(std::string_view(bytes.data(), bytes.length()), false);
        }
    }
    entry.isDirectory = next->IsDir() || (!entry.name.empty() && IsSeparator(entry.name.back()));
    const wxFileOffset size = next->GetSize();
    // An unknown size is negative and becomes 0, so it passes the check below; Read still counts
    // the bytes that really arrive.
    entry.size = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    // Refuses an entry by its declared size before data is read. With a limit of 100 and 70 bytes
    // read, 30 remain, so a declared 40 stops the walk. The min keeps the unsigned subtraction
    // from wrapping.
    if (entry.size > d.limits.maxTotalBytes - std::min(d.totalBytes, d.limits.maxTotalBytes)) {
        d.limitHit = LimitHit::Bytes;
        return false;
    }
    d.inEntry = d.zip->OpenEntry(*next);
    // An entry that cannot be opened is still handed out, so the caller learns its name; Read then
    // gives nothing and EntryDamaged reports it, except for directories.
    if (!d.inEntry)
        d.damaged = !entry.isDirectory;
    return true;
}

std::size_t ZipReader::Read(char* buffer, std::size_t size)
{
    Impl& d = *impl_;
    if (!d.zip || !d.inEntry || d.limitHit != LimitHit::None || size == 0)
        return 0;
    wxLogNull quiet;
    d.zip->Read(buffer, size);
    const std::size_t got = d.zip->LastRead();
    // Zero can mean the end of the entry, damage or a limit. Callers have to ask EntryDamaged and
    // GetLimitHit to tell them apart.
    if (got == 0) {
        d.inEntry = false;
        if (d.zip->GetLastError() == wxSTREAM_READ_ERROR)
            d.damaged = true;
        return 0;
    }
    // totalBytes grows only after this check, so it stays within the limit and the subtraction
    // cannot wrap. The block that crosses the limit is not counted, and 0 is returned although the
    // buffer was written to.
    if (got > d.limits.maxTotalBytes - d.totalBytes) {
        d.limitHit = LimitHit::Bytes;
        d.inEntry = false;
        return 0;
    }
    d.totalBytes += got;
    return got;
}

bool ZipReader::EntryDamaged() const { return impl_->damaged; }

ZipReader::LimitHit ZipReader::GetLimitHit() const { return impl_->limitHit; }

std::string ZipReader::DescribeLimitHit() const
{
    switch (impl_->limitHit) {
    case LimitHit::Entries:
        return "the archive holds more than " + std::to_string(impl_->limits.maxEntries) + " entries";
    case LimitHit::Bytes:
        return "the archive's data exceeds " + std::to_string(impl_->limits.maxTotalBytes) + " bytes";
    case LimitHit::None:
        break;
    }
    return {};
}

// Expects that Next has just returned true. On false, out may hold the part read so far.
bool ReadCurrentEntry(ZipReader& reader, std::string& out, std::size_t maxBytes)
{
    out.clear();
    char buffer[4096];
    for (;;) {
        const std::size_t got = reader.Read(buffer, sizeof buffer);
        if (got == 0)
            break;
        // With maxBytes at 5000 the first block of 4096 leaves room for 904, so a larger second
        // block ends the read before it is appended.
        if (got > maxBytes - std::min(out.size(), maxBytes))
            return false;
        out.append(buffer, got);
    }
    // Read returns 0 for failures too, so a complete entry is confirmed only here.
    return !reader.EntryDamaged() && reader.GetLimitHit() == ZipReader::LimitHit::None;
}

// --- Scratch folders and whole extraction ---------------------------------

fs::path CreateScratchFolder(const std::string& prefix)
{
    const fs::path base = fs::temp_directory_path();
    // mkdtemp replaces the six X in place with characters that make the name unique and creates
    // the folder, so the pattern must be a writable string and holds the final path afterwards.
    // Removing the folder is left to the caller.
    std::string pattern = PathToUtf8String(base / PathFromUtf8(prefix + "XXXXXX"));
    if (mkdtemp(pattern.data()) == nullptr) {
        // Saved first, because building the exception's path and text may change errno.
        const int err = errno;
        throw fs::filesystem_error("cannot create a scratch folder", PathFromUtf8(pattern),
                                   std::error_code(err, std::generic_category()));
    }
    return PathFromUtf8(pattern);
}

ExtractResult ExtractZipToFolder(const fs::path& archive, const fs::path& folder, ZipLimits limits)
{
    ExtractResult result;
    ZipReader reader(archive, limits);
    if (!reader.IsOpen()) {
        result.error = "cannot open the archive";
        return result;
    }
    ZipEntryInfo entry;
    char buffer[4096];
    while (reader.Next(entry)) {
        const std::optional<fs::path> target = SafeArchiveTarget(folder, entry.name);
        if (!target) {
            // Refused names are reported and the walk goes on; entries with an empty name are
            // passed over without a report.
            if (!entry.name.empty())
                result.skipped.push_back(entry.name);
            continue;
        }
        std::error_code ec;
        if (entry.isDirectory) {
            fs::create_directories(*target, ec);
            continue;
        }
        // The error code needs no check of its own: if the parent folder is missing, opening the
        // file fails just below.
        fs::create_directories(target->parent_path(), ec);
        std::ofstream out(*target, std::ios::binary | std::ios::trunc);
        if (!out) {
            result.error = "cannot write " + PathToUtf8String(*target);
            return result;
        }
        for (;;) {
            const std::size_t got = reader.Read(buffer, sizeof buffer);
            if (got == 0)
                break;
            out.write(buffer, static_cast<std::streamsize>(got));
        }
        // Closing flushes the buffered data, so a write that fails this late is still seen by the
        // stream check below.
        out.close();
        // Returns before the target is listed, so written names complete files only, while the
        // partial file stays on disk.
        if (reader.EntryDamaged()) {
            result.error = "entry '" + entry.name + "' is damaged";
            return result;
        }
        // Leaves the loop for the shared check below, which also handles a limit hit inside Next.
        if (reader.GetLimitHit() != ZipReader::LimitHit::None)
            break;
        if (!out) {
            result.error = "cannot write " + PathToUtf8String(*target);
            return result;
        }
        result.written.push_back(*target);
    }
    // Next returns false both at the end of the archive and at a limit, so success can be set only
    // after this test.
    if (reader.GetLimitHit() != ZipReader::LimitHit::None) {
        result.error = reader.DescribeLimitHit();
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace zip_utils
