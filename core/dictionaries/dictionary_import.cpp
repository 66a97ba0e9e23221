/*
 * Merges an imported fixtures dictionary into the current one and reports how many entries were
 * added, overwritten or skipped and which files are missing. Import and preview share
 * RunFixturesImport, which hands RunDictionaryImport the reader, the loader, a merge step and the
 * saver. The merge step first runs MergeFixturesDictionary and then, only when saving,
 * CopyImportedFilesBesideDictionary, which redirects entries to their copied files. That order
 * matters because the copying works on the merged entries.
 */
#include "core/dictionaries/dictionary_import.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "core/base/file_hash.h"
#include "core/base/path_utils.h"
#include "core/dictionaries/fixture_dictionary.h"

namespace fs = std::filesystem;

namespace {

// Limits only the listed examples, not the count: seven missing files give a count of 7 and five
// examples.
constexpr std::size_t kMaxMissingFileExamples = 5;

// The imported entries in ascending byte order of their names, so that the
// same import always lists the same examples and adds the same one of two
// names with one key form.
std::vector<const FixtureDictionary::value_type*> SortedEntries(const FixtureDictionary& dictionary) {
    std::vector<const FixtureDictionary::value_type*> items;
    items.reserve(dictionary.size());
    for (const auto& item : dictionary) {
        // The pointers refer to elements of `dictionary`, which must stay alive and unchanged
        // while the list is used.
        items.push_back(&item);
    }
    std::sort(items.begin(), items.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    return items;
}

// True when `file` lies in the folder of the dictionary `dictionaryPath` or
// in its "_assets" folder: where a saved entry's bare name finds it.
bool LiesBesideDictionary(const fs::path& file, const fs::path& dictionaryPath) {
    const fs::path folder = file.parent_path();
    const fs::path home = dictionaryPath.parent_path();
    const fs::path assets = home / (PathToUtf8String(dictionaryPath.stem()) + "_assets");
    // With an error code, equivalent returns false instead of throwing when a folder does not
    // exist, so a missing "_assets" folder simply means "not there". It compares folders on disk,
    // so different spellings of one folder still match.
    std::error_code ec;
    if (fs::equivalent(folder, home, ec)) {
        return true;
    }
    return fs::equivalent(folder, assets, ec);
}

DictionaryImportSummary RunFixturesImport(const std::string& importPath, DictionaryImportPolicy policy, bool save) {
    return RunDictionaryImport<FixtureDictionary>(
        importPath, save, ReadFixturesDictionaryFile, LoadFixturesDictionary,
        [policy, save](DictionaryImportSummary& summary, FixtureDictionary& current,
                       const FixtureDictionary& imported) {
            // The merge is applied to `current` even for a preview, so entries added earlier in
            // the loop are visible to later lookups and both modes count alike. Only the file
            // copying depends on `save`.
            MergeFixturesDictionary(summary, current, imported, policy, true);
            if (save) {
                CopyImportedFilesBesideDictionary(current, imported);
            }
        },
        [](const FixtureDictionary& merged, std::string& error) { return SaveUserFixturesDictionary(merged, &error); });
}

}  // namespace

const char* DictionaryImportPolicyName(DictionaryImportPolicy policy) {
    switch (policy) {
    case DictionaryImportPolicy::AddAndOverwrite:
        return "AddAndOverwrite";
    case DictionaryImportPolicy::ReplaceAll:
        return "ReplaceAll";
    // Values outside the enumeration share this name through the default label.
    case DictionaryImportPolicy::AddMissing:
    default:
        return "AddMissing";
    }
}

void CountMissingImportFile(DictionaryImportSummary& summary, const std::string& name, const std::string& path) {
    if (path.empty()) {
        return;
    }
    std::error_code ec;
    const fs::file_status status = fs::status(PathFromUtf8(path), ec);
    // The status follows links, so a link to a vanished target counts as missing, and so does a
    // path that cannot be examined.
    if (!ec && fs::exists(status)) {
        return;
    }
    ++summary.missing_files_count;
    if (summary.missing_file_examples.size() < kMaxMissingFileExamples) {
        summary.missing_file_examples.push_back(name + " -> " + path);
    }
}

void MergeFixturesDictionary(DictionaryImportSummary& summary, FixtureDictionary& target,
                             const FixtureDictionary& imported, DictionaryImportPolicy policy, bool apply) {
    const auto entries = SortedEntries(imported);
    // Missing files are counted before the policy is looked at, so entries that are later skipped
    // are included as well.
    for (const auto* item : entries) {
        CountMissingImportFile(summary, item->first, item->second.file);
    }
    if (policy == DictionaryImportPolicy::ReplaceAll) {
        if (apply) {
            target = imported;
        }
        // Replacing reports every imported entry as added and leaves the overwritten and skipped
        // counts alone, even for names that were already present.
        summary.added_count = imported.size();
        return;
    }
    for (const auto* item : entries) {
        const std::optional<std::string> present = FindFixtureDictionaryKey(target, item->first);
        if (present) {
            if (policy == DictionaryImportPolicy::AddAndOverwrite) {
                if (apply) {
                    // Writes under the key already in `target`, not the imported spelling, so that
                    // a lookup matching a different spelling does not leave two entries.
                    target[*present] = item->second;
                }
                ++summary.overwritten_count;
            } else {
                ++summary.skipped_count;
            }
            continue;
        }
        if (apply) {
            target[item->first] = item->second;
        }
        ++summary.added_count;
    }
}

void CopyImportedFilesBesideDictionary(FixtureDictionary& merged, const FixtureDictionary& imported) {
    const fs::path dictionaryPath = GetActiveFixturesDictionaryPath();
    if (dictionaryPath.empty()) {
        return;
    }
    // Merging copies the file text unchanged, so equal text is how imported files are recognised
    // in `merged`. An entry that was there before and names the same path is redirected too.
    std::set<std::string> importedFiles;
    for (const auto& [name, entry] : imported) {
        if (!entry.file.empty()) {
            importedFiles.insert(entry.file);
        }
    }
    // One copy per file, however many entries name it.
    std::map<std::string, LibraryCopyResult> copies;
    for (auto& [name, entry] : merged) {
        if (entry.file.empty() || importedFiles.count(entry.file) == 0) {
            continue;
        }
        const fs::path source = PathFromUtf8(entry.file);
        std::error_code ec;
        // Entries whose file is missing, or already lies where the dictionary looks, keep their
        // path and are not copied.
        if (!fs::is_regular_file(source, ec) || LiesBesideDictionary(source, dictionaryPath)) {
            continue;
        }
        auto copy = copies.find(entry.file);
        if (copy == copies.end()) {
            const fs::path target = dictionaryPath.parent_path() / source.filename();
            // The result is stored even when the copy fails, so further entries naming that file
            // do not try again.
            copy = copies.emplace(entry.file, CopyFileIntoLibrary(source, target, LibraryCopyPolicy::Rename)).first;
        }
        if (!copy->second.ok) {
            continue;  // the entry keeps the path it was read with
        }
        // The path comes from the copy result, not from `target`, because the Rename policy may
        // have chosen another name. The hash is replaced with it so that both describe the same
        // copy.
        entry.file = PathToUtf8String(copy->second.path);
        entry.sha256 = copy->second.sha256;
    }
}

DictionaryImportSummary ImportFixturesDictionary(const std::string& importPath, DictionaryImportPolicy policy) {
    return RunFixturesImport(importPath, policy, true);
}

DictionaryImportSummary PreviewFixturesDictionaryImport(const std::string& importPath, DictionaryImportPolicy policy) {
    return RunFixturesImport(importPath, policy, false);
}
