/*
 * Brings trusses into the user dictionary, either by merging a whole dictionary file or by adding
 * one truss file under a name. Import and preview run the same merge and differ only in the save
 * flag. Adding a single truss goes in a fixed order: convert to GDTF, copy beside the active
 * dictionary, load, set the key, save. The dictionary lock is held across those steps.
 */
#include "core/dictionaries/truss_dictionary_import.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "core/base/file_hash.h"
#include "core/base/path_utils.h"

namespace fs = std::filesystem;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The merge is applied even for a preview, because it changes only the loaded map; `save` is what
// separates the two uses.
DictionaryImportSummary RunTrussImport(const std::string& importPath, DictionaryImportPolicy policy, bool save) {
    return RunDictionaryImport<TrussDictionary>(
        importPath, save, ReadTrussDictionaryFile, LoadTrussDictionary,
        [policy](DictionaryImportSummary& summary, TrussDictionary& current, const TrussDictionary& imported) {
            summary = MergeTrussDictionary(current, imported, policy, true);
        },
        [](const TrussDictionary& merged, std::string& error) { return SaveUserTrussDictionary(merged, &error); });
}

}  // namespace

// Merges into `target` and counts what happened; with `apply` false the map is left alone and only
// the counts are made. Keys of `target` must already be normalised, since they are searched in
// that form. With A and B present and B and C imported, AddAndOverwrite reports one added and one
// overwritten, while a policy that keeps existing entries reports one added and one skipped.
DictionaryImportSummary MergeTrussDictionary(TrussDictionary& target, const TrussDictionary& imported,
                                             DictionaryImportPolicy policy, bool apply) {
    DictionaryImportSummary summary;
    // In byte order of the keys, so that the same import lists the same
    // examples.
    std::vector<const TrussDictionary::value_type*> entries;
    entries.reserve(imported.size());
    for (const auto& item : imported) {
        entries.push_back(&item);
    }
    std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* item : entries) {
        CountMissingImportFile(summary, item->first, item->second);
    }
    if (policy == DictionaryImportPolicy::ReplaceAll) {
        if (apply) {
            target = imported;
        }
        // Under this policy each imported entry counts as added, including those whose key was in
        // the target before.
        summary.added_count = imported.size();
        return summary;
    }
    for (const auto* item : entries) {
        const std::string key = NormalizeTrussName(item->first);
        if (key.empty()) {
            ++summary.skipped_count;
            continue;
        }
        const auto present = target.find(key);
        if (present == target.end()) {
            if (apply) {
                target.emplace(key, item->second);
            }
            ++summary.added_count;
        } else if (policy == DictionaryImportPolicy::AddAndOverwrite) {
            if (apply) {
                present->second = item->second;
            }
            ++summary.overwritten_count;
        } else {
            ++summary.skipped_count;
        }
    }
    return summary;
}

DictionaryImportSummary ImportTrussDictionary(const std::string& importPath, DictionaryImportPolicy policy) {
    return RunTrussImport(importPath, policy, true);
}

DictionaryImportSummary PreviewTrussDictionaryImport(const std::string& importPath, DictionaryImportPolicy policy) {
    return RunTrussImport(importPath, policy, false);
}

// `storedPath` is filled only on success and is empty after any failure. A model that is not yet
// GDTF is converted beside its source first, so the source folder may gain a file.
bool AddTrussFileToLibrary(const std::string& trussFile, std::string& storedPath, std::string& error) {
    Lock lock(GetDictionaryMutex());
    storedPath.clear();
    const fs::path source = PathFromUtf8(trussFile);
    std::error_code ec;
    if (trussFile.empty() || !fs::exists(source, ec)) {
        error = "Truss file does not exist";
        return false;
    }
    const fs::path dictionaryPath = GetActiveTrussDictionaryPath();
    if (dictionaryPath.empty()) {
        error = "Truss dictionary is not available";
        return false;
    }
    fs::path gdtf = source;
    if (!EnsureTrussGdtf(gdtf, error)) {
        return false;
    }
    const LibraryCopyResult copy =
        CopyFileIntoLibrary(gdtf, dictionaryPath.parent_path() / gdtf.filename(), LibraryCopyPolicy::Rename);
    if (!copy.ok) {
        error = "Failed to copy truss file into library";
        return false;
    }
    // The path comes from the copy result, not from the requested target, because the Rename
    // policy may store the file under another name.
    storedPath = PathToUtf8String(copy.path);
    return true;
}

// Reports nothing: an empty name, a failed copy or an unreadable dictionary simply ends the call.
// An existing entry for the key is replaced.
void AddTrussFileToDictionary(const std::string& trussName, const std::string& trussFile) {
    Lock lock(GetDictionaryMutex());
    const std::string key = NormalizeTrussName(trussName);
    if (key.empty() || trussFile.empty()) {
        return;
    }
    std::string storedPath;
    std::string error;
    if (!AddTrussFileToLibrary(trussFile, storedPath, error)) {
        return;
    }
    // Loaded only after the copy has succeeded, so a failed copy leaves the dictionary untouched.
    std::optional<TrussDictionary> dictionary = LoadTrussDictionary();
    if (!dictionary) {
        return;
    }
    (*dictionary)[key] = storedPath;
    SaveUserTrussDictionary(*dictionary);
}
