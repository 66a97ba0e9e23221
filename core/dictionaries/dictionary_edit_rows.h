#pragma once
// The rows of the dictionary editor's two pages without a window: how a
// dictionary becomes rows, the row signatures that tell whether a page
// changed since it was loaded, bringing a referenced file into the writable
// library, and turning the rows back into a dictionary for saving.
//
// A page save rewrites the whole active dictionary. Rows that cannot be
// saved as they stand (their file is missing, is not of a kind the library
// holds, or could not be brought into the library) keep the entry they were
// loaded from, so that an unplugged drive or a cancelled question never
// costs the user an entry; such rows are listed for one warning.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/file_hash.h"
#include "core/dictionaries/dictionary_file.h"
#include "core/dictionaries/dictionary_import.h"
#include "core/dictionaries/truss_dictionary.h"

// Whether two paths name the same file for the editor's rules: lexically
// the same, the same file name (a GDTF and its copy in the library), or the
// same file on disk. False when either is empty.
bool IsSameLibraryFile(const std::string& a, const std::string& b);

// Whether anything (file, folder or link) is at the path. A path that cannot
// be examined (an unreadable folder, for instance) counts as missing, so
// that one such entry never stops the editor from opening.
bool ReferencedFileExists(const std::string& path);

// The text after the last '/' or '\\' (the whole text when there is none).
std::string FileReferenceName(const std::string& path);

// The file name without its extension.
std::string FileReferenceStem(const std::string& path);

// The files a page may bring into the library: ".gdtf" for fixtures;
// ".gdtf", ".gtruss", ".3ds" and ".glb" for trusses (any letter case).
enum class DictionaryPage { Fixtures, Trusses };
bool HasLibraryFileExtension(DictionaryPage page, const std::string& path);

// UTF-8 text as it can be shown: invalid byte sequences become U+FFFD.
std::string Utf8ForDisplay(const std::string& bytes);

// The editor's colour rule, the dictionary file's one: white space removed,
// nothing left is the empty text (no colour), else "#RRGGBB" in upper case
// from six hexadecimal digits with or without one leading '#'; nothing for
// any other text.
std::optional<std::string> NormalizeColourHex(const std::string& text);

// --- Rows ---------------------------------------------------------------------

// One fixture row as the table holds it: the Name, Mode, Category and Color
// cells as texts, and the full path of the referenced file.
struct FixtureTableRow {
    std::string name;
    std::string path;
    std::string mode;
    std::string category;
    std::string colour;
};

struct TrussTableRow {
    std::string name;
    std::string path;
};

// The entry a row was loaded from (its name as stored, bytes unchanged).
struct StoredFixtureEntry {
    std::string name;
    FixtureDictionaryEntry entry;
};
struct StoredTrussEntry {
    std::string name;
    std::string file;
};

// A dictionary as rows: every entry with a file, in ascending byte order of
// the names; `exists` tells which files were found. Entries without a file
// are not shown; they are kept aside and written back by a save.
struct FixtureTableLoad {
    std::vector<FixtureTableRow> rows;
    std::vector<StoredFixtureEntry> stored;  // one per row
    std::vector<bool> exists;                // one per row
    FixtureDictionary withoutFile;
};
FixtureTableLoad BuildFixtureTableRows(const FixtureDictionary& dictionary);

struct TrussTableLoad {
    std::vector<TrussTableRow> rows;
    std::vector<StoredTrussEntry> stored;
    std::vector<bool> exists;
};
TrussTableLoad BuildTrussTableRows(const TrussDictionary& dictionary);

// The signature of every savable row (a name, a path and a file at it):
// name, path, mode and colour (trusses: name and path) joined by line feeds,
// sorted in ascending byte order. Categories are left out: a category choice
// is written when it is made.
std::vector<std::string> CollectFixtureRowSignatures(const std::vector<FixtureTableRow>& rows);
// One row's part of it: whether the row is savable, and its signature.
bool IsSavableRow(const std::string& name, const std::string& path);
std::string FixtureRowSignature(const std::string& name, const std::string& path, const std::string& mode,
                                const std::string& colour);
std::vector<std::string> CollectTrussRowSignatures(const std::vector<TrussTableRow>& rows);
bool IsRowSignatureListChanged(const std::vector<std::string>& current, const std::vector<std::string>& baseline);

// --- Library files ------------------------------------------------------------

// The answer to a namesake with different content in the library: rename or
// overwrite; nothing cancels.
using ConflictPolicyChooser =
    std::function<std::optional<LibraryCopyPolicy>(const std::string& source, const std::string& destination)>;

enum class LibraryFileStatus { Ok, Missing, ConflictCancelled, CopyFailed };

struct LibraryFileResult {
    LibraryFileStatus status = LibraryFileStatus::Missing;
    std::string path;    // the file as the dictionary references it (UTF-8)
    std::string sha256;  // empty when it was not computed
};

// Brings the file into the writable library's subfolder ("fixtures" or
// "trusses"): the file itself when it is already there (also through a
// linked folder), an identical namesake without copying, else a copy;
// a namesake with different content asks `chooser`. Without a writable
// library the source is referenced where it is. Every file is read once when
// it is already in the library.
LibraryFileResult EnsureFileInLibrary(const std::string& source, const std::string& subfolder,
                                      const ConflictPolicyChooser& chooser);

// --- Saving -------------------------------------------------------------------

// A row that was not saved as it stands, and why; `kept` tells whether its
// stored entry was written back unchanged.
struct UnsavedRow {
    std::string name;
    std::string reason;
    bool kept = false;
};

struct FixtureSavePlan {
    bool ok = false;
    int invalidColourRow = 0;  // 1-based, when a colour did not normalise
    std::string invalidColourText;
    FixtureDictionary dictionary;
    std::vector<UnsavedRow> unsaved;
};

// The dictionary a fixtures page saves. Colours are checked first, so a bad
// colour stops the save before any file is copied. Rows with a name and an
// existing ".gdtf" file get their library file, the normalised category and
// colour, the time of the save and the file's SHA-256; the others keep their
// stored entry. Entries without a file are written back as they were. Of
// equal names the last in name order wins, saved rows over kept entries.
FixtureSavePlan PlanFixturesSave(const std::vector<FixtureTableRow>& rows,
                                 const std::vector<std::optional<StoredFixtureEntry>>& stored,
                                 const FixtureDictionary& withoutFile, const ConflictPolicyChooser& chooser);

struct TrussSavePlan {
    TrussDictionary dictionary;
    std::vector<UnsavedRow> unsaved;
};

// The same for a trusses page: name to library file. A model copied into the
// library gets its truss GDTF beside it, which the dictionary then names.
TrussSavePlan PlanTrussesSave(const std::vector<TrussTableRow>& rows,
                              const std::vector<std::optional<StoredTrussEntry>>& stored,
                              const ConflictPolicyChooser& chooser);

// "Invalid color in row 3: '#12'\nExpected #RRGGBB."
std::string FormatInvalidColourMessage(int row, const std::string& text);

// The warning after a save that left rows unsaved; empty when none.
std::string FormatUnsavedRowsMessage(const std::vector<UnsavedRow>& unsaved);

// Sets the category of every named entry of the active fixtures dictionary
// that has another one, and saves when something changed. False with
// `error` when the dictionary cannot be read or written.
bool SetFixturesDictionaryCategory(const std::vector<std::string>& names, const std::string& category,
                                   std::string& error);

// The text of an import summary: the four counts, the missing-file examples
// when there are any, and the errors, one "\n- " line each; no line feed at
// the end.
std::string FormatImportSummary(const DictionaryImportSummary& summary);
