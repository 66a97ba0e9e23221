#pragma once
// Extraction of GDTF archives into private scratch folders, and the rebuild of
// a GDTF file from an extracted folder.
//
// Scratch folders are made with mkdtemp ("GDTF_XXXXXX" in the system's
// temporary folder, mode 0700); extracted files are created exclusively
// (0600), never through a link. Entries whose names (after turning "\" into
// "/") are absolute or have a ".." component are never written.
//
// The archives are read with the shared ZIP reader (core/base/zip_archive.h):
// strict before a write-back and for the read-back of a rebuilt file,
// lenient when loading; the entry reader reads only the entries asked for,
// each with its cap, and walks the local headers of an archive whose central
// directory is damaged.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/base/zip_archive.h"

struct GdtfArchiveLimits {
    uint64_t maxEntries = 10000;
    uint64_t maxEntryBytes = 256ull * 1024 * 1024;
    uint64_t maxTotalBytes = 512ull * 1024 * 1024;
};

// What an extraction found wrong with the archive, for callers that name
// the cause of a failure.
struct GdtfExtractReport {
    // The ZIP reader's text when the central directory could not be read
    // in full (see zip_utils::ZipArchive::DirectoryDamage); empty otherwise.
    std::string directoryDamage;
    // File entries whose data did not come out whole (names as in
    // fileEntryNames), in archive order, with what the reader found.
    std::vector<std::pair<std::string, zip_utils::ZipEntryDamage>> damagedEntries;
    // When the extraction stopped at a cap: which caps the archive exceeds,
    // in the user's words; empty otherwise.
    std::string overLimits;
};

struct GdtfExtractOptions {
    // Strict extraction (used before an archive is rewritten): a damaged entry
    // (CRC error, truncation) or fewer entries than the central directory
    // lists fails the extraction. Otherwise the end of the readable entry list
    // counts as success.
    bool strict = false;
    GdtfArchiveLimits limits;
    // When set, receives the name of every file entry in archive order, as
    // stored (UTF-8, "/" separators), unsafe ones included.
    std::vector<std::string>* fileEntryNames = nullptr;
    // When set, receives what the extraction found wrong (cleared first).
    GdtfExtractReport* report = nullptr;
};

// Creates a fresh private scratch folder and returns its absolute path.
// Throws std::filesystem::filesystem_error (operation "create_directory")
// when it cannot be made.
std::string CreateGdtfExtractionFolder();

// Extracts every safe entry of the ZIP archive into folder. False (with a
// console line) when the archive cannot be opened, a file cannot be written,
// a size limit is exceeded or, in strict mode, the archive is damaged.
bool ExtractGdtfArchive(const std::string& archivePath, const std::string& folder);
bool ExtractGdtfArchive(const std::string& archivePath, const std::string& folder, const GdtfExtractOptions& options);

// Removes a folder with everything in it; errors are ignored.
void RemoveGdtfFolder(const std::string& folder);

// A scratch folder holding one archive's extracted files for the time of one
// operation. The folder is removed when the scope ends unless a caller took it
// over by moving extractionFolder out.
class GdtfExtractionScope {
public:
    explicit GdtfExtractionScope(const std::string& archivePath, const GdtfExtractOptions& options = {});
    ~GdtfExtractionScope();
    GdtfExtractionScope(const GdtfExtractionScope&) = delete;
    GdtfExtractionScope& operator=(const GdtfExtractionScope&) = delete;

    std::string extractionFolder;  // empty once handed over
    bool extracted = false;
};

// Writes every regular file below folder into a new deflated archive (names
// relative to folder, "/" separators, UTF-8) and replaces gdtfPath with it.
// The archive is written to a temporary file beside gdtfPath, read back and
// checked, flushed to disk and renamed over the target; on any failure the
// target is left as it was. A read-only target is not replaced. When
// expectedNames is given, the rebuilt entry names (sorted) must equal it
// (sorted) as well.
bool RezipGdtfArchive(const std::string& folder, const std::string& gdtfPath);
bool RezipGdtfArchive(const std::string& folder, const std::string& gdtfPath,
                      const std::vector<std::string>* expectedNames);

// An archive opened to read chosen file entries into memory, without writing
// anything. Entries are found by their normalised names: "\" turned into
// "/" and leading "/" removed; of several entries with one name the last
// counts. Only the entries asked for are decompressed.
class GdtfArchiveEntryReader {
public:
    explicit GdtfArchiveEntryReader(const std::string& archivePath);
    ~GdtfArchiveEntryReader();
    GdtfArchiveEntryReader(const GdtfArchiveEntryReader&) = delete;
    GdtfArchiveEntryReader& operator=(const GdtfArchiveEntryReader&) = delete;

    // The file could be opened as an archive stream.
    bool IsOpen() const;
    // Entries listed, folders included (0 for an archive without readable
    // entries).
    std::size_t EntryCount() const;
    bool HasFile(const std::string& name) const;
    // Reads the named file entry into data. False, with data empty, when
    // there is no such entry or it holds more than maxBytes. A damaged entry
    // gives the bytes read before the damage; whole (when given) tells
    // whether the data came out complete with its listed size and CRC.
    bool ReadFile(const std::string& name, std::string& data, std::uint64_t maxBytes, bool* whole = nullptr);
    // The central directory was listed to its end with every entry the
    // archive declares (a rewrite must not drop entries it could not see).
    bool DirectoryComplete() const;
    // What the last ReadFile that did not come out whole found (for example
    // "data cut off"); empty after a whole read.
    std::string LastReadDamage() const;
    // The names of the file entries in archive order (folders left out), as
    // stored (UTF-8); a name stored twice is listed twice.
    std::vector<std::string> FileNames() const;

    // The normalised form of a stored entry name.
    static std::string NormalizeName(std::string name);
    // The name under which ReadFile and HasFile find a stored entry name.
    static std::string FileKey(const std::string& storedName);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// Outcome of reading one entry out of an archive.
enum class GdtfEntryRead {
    Read,      // the entry's bytes are in data
    Missing,   // the archive cannot be opened or no file entry matches
    TooLarge,  // the matching entry holds more than the allowed bytes
};

// Reads the first file entry, in archive order, whose name (UTF-8, "/"
// separators, as stored) satisfies matches, without extracting anything.
// data receives the bytes read (empty unless Read); a damaged entry yields
// what could be read of it. An entry declaring or delivering more than
// maxBytes is not kept.
GdtfEntryRead ReadGdtfArchiveEntry(const std::string& archivePath,
                                   const std::function<bool(const std::string& name)>& matches, uint64_t maxBytes,
                                   std::string& data);
