#pragma once
// Exporting a dictionary as a file of its own: every entry names its file by
// a bare file name, so that the file, and the referenced files copied
// beside it, can be moved to another machine and imported there.
//
// Copies go only to the export folder and only for files of the kinds a
// dictionary holds (".gdtf" for fixtures; ".gdtf", ".gtruss", ".3ds", ".glb"
// for trusses). Two different files with one file name do not share a name
// in the export: the later one (in entry-name order) is copied as
// "<base>_<first 8 hex digits of its SHA-256>.<ext>". A file that already is
// the target (exporting into the folder that holds it) is left alone. The
// export file itself is written to a temporary name and renamed, so a failed
// write leaves an earlier export as it was.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/dictionaries/dictionary_edit_rows.h"
#include "core/dictionaries/dictionary_file.h"
#include "core/dictionaries/truss_dictionary.h"

// --- Before a snapshot: the references of the loaded dictionary ---------------

struct DictionaryFileReferenceCheck {
    std::uint64_t total_entries = 0;
    std::uint64_t entries_with_file = 0;     // a stored path with something at it
    std::uint64_t entries_missing_file = 0;  // the others
    std::vector<std::string> missing_files;  // the first 10: file name, else entry name
};

// Entry names in ascending byte order, each with its stored file path.
using DictionaryFileList = std::vector<std::pair<std::string, std::string>>;
DictionaryFileList ListDictionaryFiles(const FixtureDictionary& dictionary);
DictionaryFileList ListDictionaryFiles(const TrussDictionary& dictionary);

DictionaryFileReferenceCheck CheckDictionaryFileReferences(const DictionaryFileList& files);
template <typename Dictionary>
DictionaryFileReferenceCheck CheckDictionaryFileReferences(const Dictionary& dictionary) {
    return CheckDictionaryFileReferences(ListDictionaryFiles(dictionary));
}

// The question of the snapshot export: the counts, the missing names ("- ..."
// when not all are listed) and "Do you want to export references only?".
std::string FormatReferencesOnlyMessage(const DictionaryFileReferenceCheck& check);

// --- Conflicts in the export folder ----------------------------------------------

struct ExportConflictRow {
    std::string fileName;      // the name in the export folder
    std::string existingPath;  // the file of that name already there
    std::string newSource;     // the referenced file the export would copy
    bool useNew = true;
};

struct ExportConflictDecisions {
    bool accepted = true;                          // false: the user cancelled
    std::map<std::string, bool> useNewByFileName;  // one member per confirmed conflict row
};

// The stored file path of every entry that has one, in entry-name order.
std::vector<std::string> CollectReferencedFilePaths(const DictionaryFileList& files);

// The name each referenced file gets in the export folder, decided once per
// export, and the SHA-256 digests met on the way (each file is read once).
class ExportFilePlan {
public:
    // `sources` in entry-name order; files of other kinds than the page's are
    // left out (they are not copied).
    ExportFilePlan(const std::vector<std::string>& sources, DictionaryPage page);

    // The export name of a source; nothing for a source that is not copied
    // (empty, of another kind, or without a file name).
    std::optional<std::string> NameOf(const std::string& source) const;
    // The distinct sources, in the order given.
    const std::vector<std::string>& Sources() const { return sources_; }
    // The SHA-256 of a file, computed at most once per path.
    std::optional<std::string> Digest(const std::string& path) const;

private:
    std::vector<std::string> sources_;
    std::map<std::string, std::string> names_;
    mutable std::map<std::string, std::optional<std::string>> digests_;
};

// The namesakes in the export folder whose content differs from the file
// that would be copied there (or cannot be read), sorted by file name.
// Nothing is hashed for a name that is not in the folder.
std::vector<ExportConflictRow> FindExportConflicts(const std::string& exportPath, const ExportFilePlan& plan);

// The decisions of confirmed rows (a later row of one name wins).
ExportConflictDecisions DecisionsFromRows(const std::vector<ExportConflictRow>& rows);

// --- Copying and writing ---------------------------------------------------------

struct DictionaryExportReport {
    bool written = false;
    std::uint64_t copied_assets = 0;
    std::uint64_t missing_assets = 0;
    std::vector<std::string> missing_assets_list;  // "name -> stored path", in entry-name order
};

// Places the referenced file in the export folder under `name` (its own
// file name when empty) and returns the name now there: a kept existing file
// and a file that already is the target count as placed. Nothing when the
// source is missing or not a regular file, the folder cannot be made or the
// copy fails.
std::optional<std::string> CopyFileForExport(const std::string& source, const std::string& exportFolder,
                                             const ExportConflictDecisions& decisions,
                                             const std::string& name = std::string());

// Writes the export file of a fixtures or trusses dictionary; with `copy`
// the referenced files go beside it first. False, with `report.written`
// false, when the file could not be written (an earlier file stays).
bool WriteFixturesDictionaryExportFile(const std::string& exportPath, const FixtureDictionary& dictionary, bool copy,
                                       const ExportFilePlan* plan, const ExportConflictDecisions& decisions,
                                       DictionaryExportReport& report);
bool WriteTrussesDictionaryExportFile(const std::string& exportPath, const TrussDictionary& dictionary, bool copy,
                                      const ExportFilePlan* plan, const ExportConflictDecisions& decisions,
                                      DictionaryExportReport& report);

// "Fixtures dictionary snapshot exported successfully." and, with copying,
// the copied count and the first five missing files.
std::string FormatSnapshotExportMessage(const std::string& firstLine, bool copy, const DictionaryExportReport& report);
