#pragma once
// The MVR archive the exporter writes, and the file and archive routines
// around it: archive entry names made from source file names and kept
// unique, companion files found beside a model, and whole folders zipped and
// archives unpacked.
//
// Layout of a written MVR file: "GeneralSceneDescription.xml" first, then
// one deflated entry per registered resource in registration order; names
// are UTF-8 with "/" between folders, no folder entries.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class wxZipOutputStream;

inline constexpr const char* kSceneDescriptionEntryName = "GeneralSceneDescription.xml";

// Longest file name (last component) of an archive entry, in bytes.
inline constexpr std::size_t kMaxEntryFileNameBytes = 120;

// One file that becomes an archive entry: where its bytes are read from, and
// the entry name it is stored under.
struct ExportResourceEntry {
    std::string sourcePath;  // UTF-8
    std::string entryName;
};

// Archive entry name -> number of entries that will carry it.
using ArchiveEntryCounts = std::map<std::string, int>;

// The desired name normalised ("/" and "\" separate, "." and empty
// components dropped, "x/.." pairs removed), shortened to 120 bytes and made
// unique against `used` with "_2", "_3", ... before the extension ("resource.bin"
// when nothing is left). The result is added to `used`.
std::string MakeUniqueEntryName(const std::string& desired, std::unordered_set<std::string>& used);

// The name itself when at most `limit` bytes; otherwise its last component
// with the stem cut so that stem and extension fit, or the first `limit`
// bytes when that is not possible.
std::string ShortenFileName(const std::string& name, std::size_t limit);

// Bytes below 0x20 and " * / : < > ? \ | replaced by "_"; the fallback for
// an empty name or result.
std::string SanitizeFileNameChars(const std::string& name, const std::string& fallback);

// The last component of the trimmed name, with its characters made safe and
// shortened to 120 bytes; the fallback when there is none.
std::string SanitizeFileName(const std::string& name, const std::string& fallback);

// A relative archive path for a reference as a model writes it: every
// component sanitised, empty, "." and ".." components dropped (not resolved).
std::string SanitizeArchivePath(const std::string& path, const std::string& fallback);

// True for names that are absolute on any platform: a leading "/" or "\", a
// drive letter with ":", or a network root ("\\server", "//server").
bool IsAbsoluteReference(std::string_view name);

// True for a relative reference that stays inside the folder it is read
// against: not absolute, something left after lexical normalisation, and no
// leading "..".
bool IsConfinedRelativeReference(std::string_view name);

// Finds the file a model refers to by `name`: the name joined to the base
// file's folder when that exists, else a regular file in that folder (not
// its subfolders) whose name equals the reference's last component without
// regard to case. Absolute names and names that climb out of the folder
// ("..") are refused. File-system errors other than "not found" propagate.
bool ResolveBesideFile(const std::string& baseFile, const std::string& name, std::string& out);

// Unpacks a ZIP file into the destination folder (which must exist). Entries
// with absolute names or ".." components are never written; size and entry
// count caps stop a crafted archive. False when the archive is missing or
// unreadable, a file cannot be written or a cap is reached.
bool ExtractArchiveToFolder(const std::string& zipPath, const std::string& destination);

// Packs every regular file below the folder into a deflated ZIP file (names
// relative to the folder, UTF-8). The ZIP file is written under a temporary
// name and renamed only when complete; false (and the target untouched) on
// any failure.
bool ZipDirectory(const std::string& folder, const std::string& zipPath);

// Writes the MVR archive into the stream: the description first, then every
// entry whose source file exists and whose entry name is not empty, and
// closes the stream. False (with an error line) when an entry name repeats,
// a source file cannot be read, or a write or the close fails. A failure to
// check a source file other than "not found" propagates.
bool WriteMvrArchive(wxZipOutputStream& zip, const std::string& description,
                     const std::vector<ExportResourceEntry>& entries);

// Writes the MVR archive as a file: into a temporary file beside the output,
// which replaces the output only when the archive is complete. False, with
// an existing output file left as it was, on any failure.
bool WriteMvrArchiveFile(const std::string& outputPath, const std::string& description,
                         const std::vector<ExportResourceEntry>& entries);
