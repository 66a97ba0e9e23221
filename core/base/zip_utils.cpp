/*
 * Walks an archive entry by entry, vets the names and streams the data into memory or files. A
 * caller opens a reader, calls Next, then Read until it returns 0, and only then asks whether the
 * entry was damaged or a cap was hit, since the verdict on the data comes with that last read.
 * Damage belongs to the current entry and is cleared by Next, while a cap that was hit stays and
 * ends the walk. Extraction is built from these same steps, with one path check deciding where
 * each entry may land. Scratch folders and the diagnosis of unusable files stand apart from the
 * reader.
 */
#include "core/base/zip_utils.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "core/base/path_utils.h"
#include "core/base/scratch_folders.h"

namespace zip_utils {
namespace {

namespace fs = std::filesystem;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// "C:" and the like: a drive prefix as Windows writes it.
bool IsDriveComponent(std::string_view component) {
    if (component.size() < 2 || component[1] != ':')
        return false;
    const char c = component[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Hands `visit` each component of the name that is neither empty nor ".",
// in order, while it returns true; false when it stopped.
template <typename Visit>
bool VisitArchivePathParts(std::string_view name, const Visit& visit) {
    std::size_t start = 0;
    // The bound is inclusive so that a start equal to the length, after a trailing separator,
    // still makes a valid substr call; it gives an empty part, which is dropped. "a/./b" starts at
    // 0, 2 and 4 and visits "a" and "b".
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !IsSeparator(name[end]))
            ++end;
        const std::string_view part = name.substr(start, end - start);
        if (!part.empty() && part != "." && !visit(part))
            return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

std::vector<std::string> SplitArchivePath(std::string_view name) {
    std::vector<std::string> parts;
    VisitArchivePathParts(name, [&parts](std::string_view part) {
        parts.emplace_back(part);
        return true;
    });
    return parts;
}

bool IsUnsafeArchivePath(std::string_view name) {
    // An empty name is not unsafe in itself; SafeArchiveTarget turns it away because it has no
    // components.
    if (name.empty())
        return false;
    // This needs a test of its own, because the visitor drops empty components and would show
    // "/etc" as plain "etc".
    if (IsSeparator(name.front()))
        return true;
    bool first = true;
    return !VisitArchivePathParts(name, [&first](std::string_view part) {
        // The drive test covers the first component that counts, so "./C:/x" is refused as well,
        // while a later "C:" is an ordinary name. A ".." is refused at any depth.
        if (part == ".." || (first && IsDriveComponent(part)))
            return false;
        first = false;
        return true;
    });
}

std::optional<fs::path> SafeArchiveTarget(const fs::path& folder, std::string_view name) {
    if (IsUnsafeArchivePath(name))
        return std::nullopt;
    const std::vector<std::string> parts = SplitArchivePath(name);
    if (parts.empty())
        return std::nullopt;
    fs::path target = folder;
    // The parts hold no separator and no "..", so each step goes exactly one level below `folder`.
    for (const std::string& part : parts)
        target /= PathFromUtf8(part);
    return target;
}

// --- ZipReader -------------------------------------------------------------

struct ZipReader::Impl {
    std::unique_ptr<ZipArchive> archive;
    std::unique_ptr<ZipArchive::EntryStream> stream;
    std::size_t next = 0;  // entries handed out so far
    // Never reset once set: Next and Read both refuse to go on after it.
    LimitHit limitHit = LimitHit::None;
    bool damaged = false;
};

ZipReader::ZipReader(const fs::path& archive, ZipLimits limits) : ZipReader(archive, ZipReadOptions{limits}) {}

ZipReader::ZipReader(const fs::path& archive, const ZipReadOptions& options) : impl_(std::make_unique<Impl>()) {
    impl_->archive = std::make_unique<ZipArchive>(archive, options);
}

ZipReader::~ZipReader() = default;

bool ZipReader::IsOpen() const { return impl_->archive->IsOpen(); }

bool ZipReader::Next(ZipEntryInfo& entry) {
    Impl& d = *impl_;
    // Drops the previous entry's stream even if it was not read to its end, so a caller may skip
    // entries freely; their damage is then not noticed.
    d.stream.reset();
    d.damaged = false;
    ZipArchive& archive = *d.archive;
    if (!archive.IsOpen() || d.limitHit != LimitHit::None || archive.Refused() || d.next >= archive.Entries().size())
        return false;
    // Tested after the end of the list, so an archive with exactly maxEntries entries ends
    // normally. With a cap of 2, a third entry must exist before Entries is reported.
    if (d.next >= archive.Options().limits.maxEntries) {
        d.limitHit = LimitHit::Entries;
        return false;
    }
    const std::size_t index = d.next++;
    // Filled before the cap test, so `entry` may have changed although Next returns false; only
    // the return value tells whether it is current.
    entry = archive.Entries()[index];
    if (archive.ExceedsCaps(index)) {
        d.limitHit = LimitHit::Bytes;
        return false;
    }
    d.stream = archive.OpenEntry(index);
    // A stream that has ended before any read has no data to give, which counts as damage for a
    // file but is normal for a directory.
    if (d.stream->Ended())
        d.damaged = !entry.isDirectory;
    return true;
}

std::size_t ZipReader::Read(char* buffer, std::size_t size) {
    Impl& d = *impl_;
    // A size of 0 is answered without touching the stream, so a 0 from Read means the end only
    // when bytes were asked for.
    if (!d.stream || d.limitHit != LimitHit::None || size == 0)
        return 0;
    const std::size_t got = d.stream->Read(buffer, size);
    // The result is judged only once nothing more arrives. The stream is then released and further
    // reads return 0, while the damage flag stays readable until Next.
    if (got == 0 && d.stream->Ended()) {
        if (d.stream->Result() == ZipEntryRead::TooLarge)
            d.limitHit = LimitHit::Bytes;
        else if (d.stream->Result() == ZipEntryRead::Damaged)
            d.damaged = true;
        d.stream.reset();
    }
    return got;
}

bool ZipReader::EntryDamaged() const { return impl_->damaged; }

ZipReader::LimitHit ZipReader::GetLimitHit() const { return impl_->limitHit; }

std::string ZipReader::DescribeLimitHit() const {
    return DescribeZipLimitHit(impl_->limitHit, impl_->archive->Options().limits);
}

std::string DescribeZipLimitHit(ZipReader::LimitHit hit, const ZipLimits& limits) {
    switch (hit) {
    case ZipReader::LimitHit::Entries:
        return "the archive holds more than " + std::to_string(limits.maxEntries) + " entries";
    case ZipReader::LimitHit::Bytes:
        return "the archive's data exceeds " + std::to_string(limits.maxTotalBytes) + " bytes";
    case ZipReader::LimitHit::None:
        break;
    }
    return {};
}

bool ReadCurrentEntry(ZipReader& reader, std::string& out, std::size_t maxBytes) {
    out.clear();
    char buffer[4096];
    for (;;) {
        const std::size_t got = reader.Read(buffer, sizeof buffer);
        if (got == 0)
            break;
        // Compares with the room left instead of adding, which could overflow. With maxBytes 5000
        // and 4096 bytes held, 904 may follow; a block of 1000 returns false and leaves the first
        // 4096 in `out`.
        if (got > maxBytes - std::min(out.size(), maxBytes))
            return false;
        out.append(buffer, got);
    }
    // The read loop also stops at 0 for damage and caps, so a short result has to be told from a
    // whole one here.
    return !reader.EntryDamaged() && reader.GetLimitHit() == ZipReader::LimitHit::None;
}

EntryCopyStatus CopyCurrentEntryToFile(ZipReader& reader, const fs::path& target) {
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out)
        return EntryCopyStatus::OpenFailed;
    char buffer[4096];
    for (;;) {
        const std::size_t got = reader.Read(buffer, sizeof buffer);
        if (got == 0)
            break;
        // The stream's state is not tested in the loop: after a failed write the reading goes on,
        // so that damage or a cap is still found and can be reported ahead of the write error.
        out.write(buffer, static_cast<std::streamsize>(got));
    }
    // Closing flushes the last buffered bytes, so the state is judged only afterwards; a disk that
    // fills up at this point gives WriteFailed.
    out.close();
    return out ? EntryCopyStatus::Ok : EntryCopyStatus::WriteFailed;
}

// --- Scratch folders and whole extraction ---------------------------------

ArchiveCheck CheckArchive(const fs::path& archive) {
    ArchiveCheck check;
    const ZipArchive zip(archive);
    if (!zip.IsOpen() || zip.DirectoryComplete())
        return check;
    // The signature is looked at only when no entry is declared. A file that declares entries but
    // lists fewer goes straight to Damaged.
    if (zip.DeclaredEntries() == 0 && !HasZipSignature(archive)) {
        // Neither the start nor the end of a ZIP archive: an empty file,
        // random bytes, text.
        check.state = ArchiveState::NotZip;
        return check;
    }
    check.state = ArchiveState::Damaged;
    check.problem = zip.DeclaredEntries() == 0 ? "no end of central directory record, the file is cut short"
                                               : "central directory is incomplete";
    return check;
}

fs::path CreateScratchFolder(const std::string& prefix) {
    const fs::path base = fs::temp_directory_path();
    if (prefix.rfind("cv_", 0) != 0) {
        // Every other folder carries its owner, so that the start-up sweep
        // can tell one a crashed run left behind.
        const fs::path folder = scratch_folders::MakeOwnedFolder(base, prefix);
        if (folder.empty()) {
            // Copied before the exception's arguments are built, as that work may change errno.
            const int err = errno;
            throw fs::filesystem_error("cannot create a scratch folder", base / PathFromUtf8(prefix),
                                       std::error_code(err, std::generic_category()));
        }
        return folder;
    }
    // mkdtemp replaces the six X in place, so the pattern has to be a writable string, and it
    // holds the real folder name afterwards.
    std::string pattern = PathToUtf8String(base / PathFromUtf8(prefix + "XXXXXX"));
    if (mkdtemp(pattern.data()) == nullptr) {
        const int err = errno;
        throw fs::filesystem_error("cannot create a scratch folder", PathFromUtf8(pattern),
                                   std::error_code(err, std::generic_category()));
    }
    return PathFromUtf8(pattern);
}

ExtractResult ExtractZipToFolder(const fs::path& archive, const fs::path& folder, ZipLimits limits) {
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
            // A name such as "./" has no components and is listed as skipped too; an empty name is
            // passed over without a trace.
            if (!entry.name.empty())
                result.skipped.push_back(entry.name);
            continue;
        }
        std::error_code ec;
        if (entry.isDirectory) {
            fs::create_directories(*target, ec);
            continue;
        }
        // The error code is not examined: if the folder could not be made, opening the file in it
        // fails and supplies the error.
        fs::create_directories(target->parent_path(), ec);
        const EntryCopyStatus copied = CopyCurrentEntryToFile(reader, *target);
        if (copied == EntryCopyStatus::OpenFailed) {
            result.error = "cannot write " + PathToUtf8String(*target);
            return result;
        }
        // Damage and caps come before the write status, since they explain a short file better.
        // OpenFailed had to come first, because nothing was read then and the reader has no
        // verdict yet.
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
    // Next returns false for a cap as well as for the end of the archive, so both that case and a
    // cap met inside an entry are reported here. Files listed in `written` stay on disk.
    if (reader.GetLimitHit() != ZipReader::LimitHit::None) {
        result.error = reader.DescribeLimitHit();
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace zip_utils
