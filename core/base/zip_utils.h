#pragma once
// Reading ZIP archives (MVR and GDTF packages, dictionary bundles, project
// packages) safely, shared by every archive reader of the program. The
// reading itself (listing, names, data, checks, caps) is ZipArchive
// (core/base/zip_archive.h); this header adds the walk in archive order,
// the checks of entry names and the extraction into folders.
//
// - Entry names are decoded to UTF-8 the same way everywhere: as UTF-8 when
//   the entry's UTF-8 flag is set or its bytes are valid UTF-8, otherwise as
//   the ZIP format's historical code page 437. The names are taken from the
//   archive's central directory exactly as stored (a leading "/" or a drive
//   prefix is kept, so that it can be refused) and decoded by
//   DecodeZipEntryName (core/base/zip_entry_name.h).
// - "/" and "\" both separate the components of an entry name. Absolute
//   names (a leading separator, a drive such as "C:"), and names with a ".."
//   component are unsafe: an extraction never writes them.
// - A reader enforces caps on the number of entries and on the bytes it
//   delivers, so that a crafted archive cannot fill the disk.
// - Scratch folders are created fresh (never reused) with mode 0700 in the
//   system temporary folder.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/zip_archive.h"

namespace zip_utils {

// The components of an archive name, split at "/" and "\"; empty components
// and "." are dropped.
std::vector<std::string> SplitArchivePath(std::string_view name);

// True for names that must never be written to disk: absolute ones (a
// leading "/" or "\", a drive prefix such as "C:"), and names with a ".."
// component.
bool IsUnsafeArchivePath(std::string_view name);

// The path of an archive entry inside `folder` (its components joined
// below it); nothing for an unsafe name or a name without components.
std::optional<std::filesystem::path> SafeArchiveTarget(const std::filesystem::path& folder, std::string_view name);

// Walks the entries of one archive in archive order and streams the data
// of the current entry.
class ZipReader {
public:
    enum class LimitHit { None, Entries, Bytes };

    explicit ZipReader(const std::filesystem::path& archive, ZipLimits limits = {});
    // With every option of the shared reader (damage policy, per-entry cap,
    // local-header walk).
    ZipReader(const std::filesystem::path& archive, const ZipReadOptions& options);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // False when the file could not be opened.
    bool IsOpen() const;
    // Moves to the next entry. False at the end of the archive, when the
    // archive is damaged so that no further entry can be read, or when a
    // cap is reached (GetLimitHit tells).
    bool Next(ZipEntryInfo& entry);
    // Reads up to `size` bytes of the current entry's data; 0 at its end, on
    // damage (EntryDamaged) or at the byte cap (GetLimitHit).
    std::size_t Read(char* buffer, std::size_t size);
    // True when the data of the current entry could not be read to its end
    // intact (truncated archive, bad checksum).
    bool EntryDamaged() const;
    LimitHit GetLimitHit() const;
    // A sentence naming the cap that was reached; empty when none was.
    std::string DescribeLimitHit() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A sentence naming the cap `hit` of `limits`; empty for LimitHit::None.
std::string DescribeZipLimitHit(ZipReader::LimitHit hit, const ZipLimits& limits);

// Reads the whole data of the current entry into `out`, at most
// `maxBytes`; false when it is larger, damaged or a cap was hit.
bool ReadCurrentEntry(ZipReader& reader, std::string& out, std::size_t maxBytes);

// How copying the current entry's data to a file ended.
enum class EntryCopyStatus { Ok, OpenFailed, WriteFailed };

// Streams the rest of the current entry's data into the file `target`
// (created or truncated) and closes it. OpenFailed when the file cannot be
// opened (nothing is read then), WriteFailed when writing or closing it
// failed. Whether the data arrived whole is told, as after Read, by
// EntryDamaged and GetLimitHit.
EntryCopyStatus CopyCurrentEntryToFile(ZipReader& reader, const std::filesystem::path& target);

// Why a file that a reader could not walk is no usable archive, judged from
// its first bytes and its central directory: NotZip for an empty file or one
// that neither starts like a ZIP archive nor has a directory; Damaged, with
// what was found, for one that starts like an archive but has no end record
// (a cut file) or whose directory lists fewer entries than it declares; Ok
// otherwise (also for a file that cannot be read).
enum class ArchiveState { Ok, NotZip, Damaged };
struct ArchiveCheck {
    ArchiveState state = ArchiveState::Ok;
    std::string problem;  // for Damaged: what was found, in plain words
};
ArchiveCheck CheckArchive(const std::filesystem::path& archive);

// A new folder "<prefix>XXXXXX" (six random letters and digits) in the
// system temporary folder, made with mkdtemp (mode 0700); for every prefix
// that does not start with "cv_" the name carries this process's id:
// "<prefix>o<pid>-XXXXXX" (scratch_folders). The import folders "cv_…" stay
// unmarked: the sweep knows them by their name and the holds. Throws
// std::filesystem::filesystem_error when it cannot be made.
std::filesystem::path CreateScratchFolder(const std::string& prefix);

// The outcome of ExtractZipToFolder.
struct ExtractResult {
    bool ok = false;                   // every safe entry was written
    std::string error;                 // why not, when !ok
    std::vector<std::string> skipped;  // unsafe entry names, not written
    std::vector<std::filesystem::path> written;
};

// Extracts every entry with a safe name below `folder` (which must exist),
// streaming. Unsafe names are skipped and listed. Fails on an unreadable
// archive, a damaged entry, a file that cannot be written or a cap.
ExtractResult ExtractZipToFolder(const std::filesystem::path& archive, const std::filesystem::path& folder,
                                 ZipLimits limits = {});

}  // namespace zip_utils
