#pragma once
// Importing another dictionary file into the active user dictionary under a
// policy, and the dry run that reports what such an import would do. The
// import merges entries and copies the GDTF files they name beside the user
// dictionary, where a saved entry's bare file name finds them. The trusses dictionary's import
// (core/truss_dictionary_import.h) fills the same summary.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/dictionaries/dictionary_file.h"
#include "core/base/path_utils.h"

// What happens to an imported entry whose type is already present. Any
// value other than these three acts as AddMissing.
enum class DictionaryImportPolicy : int {
    AddMissing = 0,       // present entries are left alone (skipped)
    AddAndOverwrite = 1,  // present entries take every imported field (overwritten)
    ReplaceAll = 2        // the current dictionary is replaced by the imported one
};

// "AddMissing", "AddAndOverwrite" or "ReplaceAll" ("AddMissing" for any
// other value).
const char* DictionaryImportPolicyName(DictionaryImportPolicy policy);

// The outcome of an import or a dry run.
struct DictionaryImportSummary {
    std::uint64_t added_count = 0;
    std::uint64_t overwritten_count = 0;
    std::uint64_t skipped_count = 0;
    std::uint64_t missing_files_count = 0;
    std::vector<std::string> missing_file_examples;  // at most 5: "name -> path"
    std::vector<std::string> errors;                 // in the order they arose
};

// Counts an imported entry whose non-empty file path names no file (or one
// whose state cannot be told) and keeps the first five as examples.
void CountMissingImportFile(DictionaryImportSummary& summary, const std::string& name, const std::string& path);

// Merges `imported` into `target` under the policy and counts what it does;
// with `apply` false only the counts are made and `target` stays as it is.
// A present entry is one whose key form (FindFixtureDictionaryKey) equals
// that of the imported name; an overwritten entry keeps the target's key.
void MergeFixturesDictionary(DictionaryImportSummary& summary, FixtureDictionary& target,
                             const FixtureDictionary& imported, DictionaryImportPolicy policy, bool apply);

// Copies the existing GDTF file of every merged entry that came from
// `imported` beside the active user dictionary (under a hashed name when a
// different file of that name is there; an identical one is reused) and
// points the entry at the copy. Files already beside the dictionary or in
// its "_assets" folder stay where they are; a failed copy leaves the entry.
void CopyImportedFilesBesideDictionary(FixtureDictionary& merged, const FixtureDictionary& imported);

// Reads the fixtures (or combined) dictionary file at `importPath` (UTF-8),
// merges it into the user dictionary, copies the GDTF files its entries
// name beside the user dictionary (CopyImportedFilesBesideDictionary) and
// saves that. Never fails as a
// whole: what went wrong is listed in `errors`, and a failed read leaves the
// user dictionary untouched.
DictionaryImportSummary ImportFixturesDictionary(const std::string& importPath, DictionaryImportPolicy policy);

// The summary the same import would give, made on a scratch copy of the
// user dictionary; nothing is saved (the load itself may still add missing
// base entries to the user file, as every load does).
DictionaryImportSummary PreviewFixturesDictionaryImport(const std::string& importPath, DictionaryImportPolicy policy);

// The steps the imports of both dictionaries and their dry runs share, under
// the dictionary lock: read the import file (`read`), load the current
// dictionary (`load`), merge into it with the changes applied (`merge`; the
// dry run applies them too, to its scratch copy, so that its counts are
// those of the import) and, when `save` is set, store it (`store`).
template <typename Dictionary, typename Read, typename Load, typename Merge, typename Store>
DictionaryImportSummary RunDictionaryImport(const std::string& importPath, bool save, Read&& read, Load&& load,
                                            Merge&& merge, Store&& store) {
    std::lock_guard<std::recursive_mutex> lock(GetDictionaryMutex());
    DictionaryImportSummary summary;
    std::string readError;
    std::optional<Dictionary> imported;
    try {
        imported = read(PathFromUtf8(importPath), readError);
    } catch (const std::filesystem::filesystem_error& e) {
        readError = e.what();
    }
    if (!imported) {
        summary.errors.push_back("Failed to load import file: " + readError);
        return summary;
    }
    std::optional<Dictionary> current = load();
    if (!current) {
        summary.errors.push_back("Failed to load current dictionary");
        return summary;
    }
    merge(summary, *current, *imported);
    if (save) {
        std::string saveError;
        if (!store(*current, saveError)) {
            summary.errors.push_back("Failed to save current dictionary: " + saveError);
        }
    }
    return summary;
}
