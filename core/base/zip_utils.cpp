#include "core/base/zip_utils.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <unordered_map>

#include <wx/ffile.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "core/base/path_utils.h"
#include "core/base/zip_entry_name.h"

namespace zip_utils {
namespace {

namespace fs = std::filesystem;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// "C:" and the like: a drive prefix as Windows writes it.
bool IsDriveComponent(std::string_view component)
{
    if (component.size() < 2 || component[1] != ':')
        return false;
    const char c = component[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const unsigned char* p)
{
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
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(out.data(), static_cast<std::streamsize>(size));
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
    if (end < 22)
        return records;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(end);
    const std::uint64_t tailSize = std::min<std::uint64_t>(fileSize, 22 + 65535);
    std::string tail;
    if (!ReadAt(in, fileSize - tailSize, static_cast<std::size_t>(tailSize), tail))
        return records;
    const auto* t = reinterpret_cast<const unsigned char*>(tail.data());
    std::size_t eocd = std::string::npos;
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
    // Data before the archive (a self-extracting stub, say) shifts every
    // stored offset: the directory really ends where the end record begins.
    const std::uint64_t eocdPos = fileSize - tailSize + eocd;
    if (count != 0xFFFF && cdSize <= eocdPos && eocdPos - cdSize > cdOffset)
        cdOffset = eocdPos - cdSize;
    if (cdOffset > fileSize || cdSize > fileSize - cdOffset)
        return records;
    std::string cd;
    if (!ReadAt(in, cdOffset, static_cast<std::size_t>(cdSize), cd))
        return records;
    const auto* c = reinterpret_cast<const unsigned char*>(cd.data());
    std::size_t pos = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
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

std::vector<std::string> SplitArchivePath(std::string_view name)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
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
    if (name.empty())
        return false;
    if (IsSeparator(name.front()))
        return true;
    const std::vector<std::string> parts = SplitArchivePath(name);
    if (!parts.empty() && IsDriveComponent(parts.front()))
        return true;
    for (const std::string& part : parts) {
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
    if (parts.empty())
        return std::nullopt;
    fs::path target = folder;
    for (const std::string& part : parts)
        target /= PathFromUtf8(part);
    return target;
}

// --- ZipReader -------------------------------------------------------------

struct ZipReader::Impl {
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
    struct stat info {};
    if (::fstat(::fileno(fp), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(fp);  // a folder opens for reading too, but is no archive
        return;
    }
    impl_->file.Attach(fp);
    impl_->fileStream = std::make_unique<wxFFileInputStream>(impl_->file);
    if (!impl_->fileStream->IsOk()) {
        impl_->fileStream.reset();
        return;
    }
    // Names come from the central directory below; the framework's names
    // are only the fallback for archives whose directory is unreadable.
    wxLogNull quiet;
    impl_->zip = std::make_unique<wxZipInputStream>(*impl_->fileStream, ZipEntryNameConversion());
    impl_->central = ReadCentralDirectory(archive);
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
    d.inEntry = false;
    d.damaged = false;
    std::unique_ptr<wxZipEntry> next(d.zip->GetNextEntry());
    if (!next)
        return false;
    if (d.entryIndex >= d.limits.maxEntries) {
        d.limitHit = LimitHit::Entries;
        return false;
    }
    const CentralRecord* record = nullptr;
    if (auto it = d.centralByOffset.find(static_cast<std::uint64_t>(next->GetOffset()));
        it != d.centralByOffset.end()) {
        record = &d.central[it->second];
    } else if (d.entryIndex < d.central.size()) {
        // Offsets shifted by data before the archive: the framework walks
        // the central directory in its order.
        record = &d.central[d.entryIndex];
    }
    ++d.entryIndex;
    if (record) {
        entry.name = DecodeZipEntryName(record->rawName, (record->flags & 0x0800) != 0);
    } else {
        entry.name = ZipEntryNameUtf8(*next);
    }
    entry.isDirectory = next->IsDir() || (!entry.name.empty() && IsSeparator(entry.name.back()));
    const wxFileOffset size = next->GetSize();
    entry.size = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    entry.method = static_cast<std::uint16_t>(next->GetMethod());
    if (entry.size > d.limits.maxTotalBytes - std::min(d.totalBytes, d.limits.maxTotalBytes)) {
        d.limitHit = LimitHit::Bytes;
        return false;
    }
    d.inEntry = d.zip->OpenEntry(*next);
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
    if (got == 0) {
        d.inEntry = false;
        if (d.zip->GetLastError() == wxSTREAM_READ_ERROR)
            d.damaged = true;
        return 0;
    }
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

bool ReadCurrentEntry(ZipReader& reader, std::string& out, std::size_t maxBytes)
{
    out.clear();
    char buffer[4096];
    for (;;) {
        const std::size_t got = reader.Read(buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got > maxBytes - std::min(out.size(), maxBytes))
            return false;
        out.append(buffer, got);
    }
    return !reader.EntryDamaged() && reader.GetLimitHit() == ZipReader::LimitHit::None;
}

EntryCopyStatus CopyCurrentEntryToFile(ZipReader& reader, const fs::path& target)
{
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out)
        return EntryCopyStatus::OpenFailed;
    char buffer[4096];
    for (;;) {
        const std::size_t got = reader.Read(buffer, sizeof buffer);
        if (got == 0)
            break;
        out.write(buffer, static_cast<std::streamsize>(got));
    }
    out.close();
    return out ? EntryCopyStatus::Ok : EntryCopyStatus::WriteFailed;
}

// --- Scratch folders and whole extraction ---------------------------------

fs::path CreateScratchFolder(const std::string& prefix)
{
    const fs::path base = fs::temp_directory_path();
    std::string pattern = PathToUtf8String(base / PathFromUtf8(prefix + "XXXXXX"));
    if (mkdtemp(pattern.data()) == nullptr) {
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
    while (reader.Next(entry)) {
        const std::optional<fs::path> target = SafeArchiveTarget(folder, entry.name);
        if (!target) {
            if (!entry.name.empty())
                result.skipped.push_back(entry.name);
            continue;
        }
        std::error_code ec;
        if (entry.isDirectory) {
            fs::create_directories(*target, ec);
            continue;
        }
        fs::create_directories(target->parent_path(), ec);
        const EntryCopyStatus copied = CopyCurrentEntryToFile(reader, *target);
        if (copied == EntryCopyStatus::OpenFailed) {
            result.error = "cannot write " + PathToUtf8String(*target);
            return result;
        }
        if (reader.EntryDamaged()) {
            result.error = "entry '" + entry.name + "' is damaged";
            return result;
        }
        if (reader.GetLimitHit() != ZipReader::LimitHit::None)
            break;
        if (copied != EntryCopyStatus::Ok) {
            result.error = "cannot write " + PathToUtf8String(*target);
            return result;
        }
        result.written.push_back(*target);
    }
    if (reader.GetLimitHit() != ZipReader::LimitHit::None) {
        result.error = reader.DescribeLimitHit();
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace zip_utils
