/*
 * Maps fixture type names to a GDTF file, mode, category and colour, and answers look-ups by type
 * name or by file and mode. No dictionary is held in memory between calls: look-ups load it from
 * disk, and updates load it, change that copy and save it whole. The mutex must therefore span
 * load, change and save, or a concurrent update would be lost. Stored keys keep their spelling,
 * and names are matched through NormalizeDictionaryKey. What does persist here is the status of
 * the last load.
 */
#include "core/dictionaries/fixture_dictionary.h"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <vector>

#include "core/base/file_utils.h"
#include "core/dictionaries/dictionary_store.h"
#include "core/base/file_hash.h"
#include "core/base/path_utils.h"
#include "core/base/text_utils.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Binding a reference takes only the address, so it does not matter which source file's globals
// are initialised first.
const DictionaryStoreKind& kStore = kFixturesDictionaryStore;

using Lock = std::lock_guard<std::recursive_mutex>;

// Shared by the load, which writes through this reference, and the status getter, which copies
// from it; both hold the dictionary mutex while they do.
DictionaryLoadStatus& LoadStatus() {
    static DictionaryLoadStatus status;
    return status;
}

// A read that reports file-system failures as read errors instead of
// throwing, so that no caller is stopped by an unreadable folder.
std::optional<FixtureDictionary> ReadDictionary(const fs::path& path, std::string& error) {
    try {
        return ReadFixturesDictionaryFile(path, error);
    } catch (const fs::filesystem_error& e) {
        error = e.what();
        return std::nullopt;
    }
}

// Gives searches a fixed order whatever order the container iterates in, so the same entry wins
// each time when several match.
std::vector<std::string> SortedKeys(const FixtureDictionary& dictionary) {
    std::vector<std::string> keys;
    keys.reserve(dictionary.size());
    for (const auto& item : dictionary) {
        keys.push_back(item.first);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

// White space goes first, so "Dummy 1CH" reaches NormalizeLooseName as "DUMMY1CH".
bool IsPlaceholderTypeName(const std::string& name) {
    return NormalizeLooseName(NormalizeDictionaryKey(name)) == "dummy1ch";
}

}  // namespace

// --- Store -----------------------------------------------------------------

fs::path GetBaseFixturesDictionaryPath() { return GetBaseDictionaryPath(kStore); }

fs::path GetDefaultUserFixturesDictionaryPath() { return GetDefaultUserDictionaryPath(kStore); }

fs::path ResolveConfiguredDictionaryPath(const fs::path& defaultPath, const std::string& configured,
                                         std::string* error) {
    return ResolveConfiguredStorePath(kStore, defaultPath, configured, error);
}

fs::path GetActiveFixturesDictionaryPath(std::string* error) { return GetActiveDictionaryPath(kStore, error); }

std::string GetFixturesDictionaryPath() {
    Lock lock(GetDictionaryMutex());
    return PathToUtf8String(GetActiveFixturesDictionaryPath());
}

std::string GetFixturesDictionaryFileName() {
    Lock lock(GetDictionaryMutex());
    return PathToUtf8String(GetActiveFixturesDictionaryPath().filename());
}

void MergeMissingBaseEntries(FixtureDictionary& user, const FixtureDictionary& base, bool& added) {
    added = false;
    for (const auto& [key, entry] : base) {
        // `emplace` leaves an existing key alone, so the user's entry wins over the base entry of
        // the same key.
        if (user.emplace(key, entry).second) {
            added = true;
        }
    }
}

bool RestoreUserFixturesDictionaryFromBase(const fs::path& userPath, const fs::path& basePath) {
    return RestoreUserDictionaryFromBase(kStore, userPath, basePath);
}

// Returns a copy, which later loads cannot change. Look-ups and updates load too and reset the
// status, so it has to be fetched right after the load it is wanted for.
DictionaryLoadStatus GetFixturesDictionaryLoadStatus() {
    Lock lock(GetDictionaryMutex());
    return LoadStatus();
}

std::optional<FixtureDictionary> LoadFixturesDictionary() {
    Lock lock(GetDictionaryMutex());
    // The save callback may run inside this load and locks the mutex again. Its result is not
    // looked at: the merged dictionary is returned even when it could not be saved.
    return LoadDictionaryWithFallback<FixtureDictionary>(
        kStore, LoadStatus(), ReadDictionary,
        [](const FixtureDictionary& dictionary) { SaveUserFixturesDictionary(dictionary); });
}

// Writes just what it is handed. An entry absent from `dictionary` disappears from the file, so
// callers change a loaded dictionary rather than pass a partial one.
bool SaveUserFixturesDictionary(const FixtureDictionary& dictionary, std::string* error) {
    if (error) {
        error->clear();
    }
    Lock lock(GetDictionaryMutex());
    json entries = json::object();
    for (const auto& [key, entry] : dictionary) {
        // An import time or hash alone does not make an entry worth storing; one of these four
        // members must be set.
        if (entry.file.empty() && entry.mode.empty() && entry.category.empty() && entry.color.empty()) {
            continue;
        }
        json object = json::object();
        const auto put = [&object](const char* name, const std::string& value) {
            if (!value.empty()) {
                object[name] = value;
            }
        };
        // Only the file name is stored: "/lib/fixtures/spot.gdtf" becomes "spot.gdtf".
        // AddFixtureGdtfToDictionary fits this by copying the file into the dictionary's own
        // folder.
        put("file", entry.file.empty() ? std::string() : PathToUtf8String(PathFromUtf8(entry.file).filename()));
        put("mode", entry.mode);
        put("category", entry.category);
        put("color", entry.color);
        put("imported_at", entry.imported_at);
        put("sha256", entry.sha256);
        // A file text that ends in a slash has no file name, so an entry can pass the test above
        // and still have nothing to store.
        if (!object.empty()) {
            entries[key] = std::move(object);
        }
    }
    return WriteActiveUserDictionary(kStore, BuildDictionaryRootJson("fixtures", entries), error);
}

bool SelectFixturesDictionaryFile(const std::string& chosenPath, std::string* error) {
    return SelectDictionaryFile(
        kStore, chosenPath, error,
        [](const fs::path& path, std::string& readError) { return ReadDictionary(path, readError).has_value(); },
        [](std::string& saveError) { return SaveUserFixturesDictionary(FixtureDictionary{}, &saveError); });
}

// --- Lookups and updates ---------------------------------------------------

std::string NormalizeDictionaryKey(const std::string& name) {
    std::string key;
    key.reserve(name.size());
    for (char c : name) {
        if (IsAsciiSpace(c)) {
            continue;
        }
        // Only ASCII letters change case, and the bytes of other UTF-8 characters pass through:
        // "Spot 250 é" gives "SPOT250é".
        key.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    return key;
}

std::optional<std::string> FindFixtureDictionaryKey(const FixtureDictionary& dictionary, const std::string& name) {
    const std::string wanted = NormalizeDictionaryKey(name);
    if (wanted.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> found;
    for (const auto& item : dictionary) {
        // Several stored keys can normalise alike. The smallest in byte order wins, whatever the
        // iteration order: "SPOT 1" is returned before "Spot 1". The cheap comparison comes first,
        // so keys that could not win are not normalised.
        if ((!found || item.first < *found) && NormalizeDictionaryKey(item.first) == wanted) {
            found = item.first;
        }
    }
    return found;
}

std::optional<FixtureDictionaryEntry> LookupFixtureDictionaryEntry(const std::string& typeName) {
    Lock lock(GetDictionaryMutex());
    // Tested before the load, so a blank name costs no disk access.
    if (NormalizeDictionaryKey(typeName).empty()) {
        return std::nullopt;
    }
    std::optional<FixtureDictionary> dictionary = LoadFixturesDictionary();
    if (!dictionary) {
        return std::nullopt;
    }
    const std::optional<std::string> key = FindFixtureDictionaryKey(*dictionary, typeName);
    if (!key) {
        return std::nullopt;
    }
    const FixtureDictionaryEntry entry = dictionary->at(*key);
    // An entry without a file, for instance one that holds only a category, is returned without
    // any check on disk.
    if (!entry.file.empty()) {
        std::error_code ec;
        const fs::file_status status = fs::status(PathFromUtf8(entry.file), ec);
        if (status.type() == fs::file_type::not_found || ec) {
            // The file may only be out of reach for now (an unmounted library
            // folder, a file being replaced): the look-up misses, and the entry
            // stays in the dictionary for the next one.
            return std::nullopt;
        }
    }
    return entry;
}

namespace {

std::optional<std::string> ColorInDictionary(const FixtureDictionary& dictionary, const std::vector<std::string>& keys,
                                             const FixtureColorQuery& query) {
    // The type's own entry comes first. If it exists but has no colour, the search goes on to
    // entries with the same GDTF file and mode.
    if (const auto key = FindFixtureDictionaryKey(dictionary, query.typeName)) {
        const std::string& color = dictionary.at(*key).color;
        if (!color.empty()) {
            return color;
        }
    }
    for (const std::string& key : keys) {
        const FixtureDictionaryEntry& entry = dictionary.at(key);
        if (!entry.color.empty() && IsSameGdtfAndMode(entry, query.gdtfPath, query.mode)) {
            return entry.color;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> FindFixtureDictionaryColor(const std::string& typeName, const std::string& gdtfPath,
                                                      const std::string& mode) {
    // The batch form returns one slot per query, so `front()` is valid even when nothing was
    // found.
    return FindFixtureDictionaryColors({{typeName, gdtfPath, mode}}).front();
}

std::vector<std::optional<std::string>> FindFixtureDictionaryColors(const std::vector<FixtureColorQuery>& queries) {
    Lock lock(GetDictionaryMutex());
    // Slot i belongs to query i and starts out empty, so a failed load still returns a list of the
    // expected length. The single load below serves the whole batch.
    std::vector<std::optional<std::string>> colors(queries.size());
    const std::optional<FixtureDictionary> dictionary = LoadFixturesDictionary();
    if (!dictionary) {
        return colors;
    }
    const std::vector<std::string> keys = SortedKeys(*dictionary);
    for (std::size_t i = 0; i < queries.size(); ++i) {
        colors[i] = ColorInDictionary(*dictionary, keys, queries[i]);
    }
    return colors;
}

void AddFixtureGdtfToDictionary(const std::string& typeName, const std::string& gdtfPath, const std::string& mode,
                                const std::string& category) {
    Lock lock(GetDictionaryMutex());
    // Placeholder types and dummy files are kept out of the dictionary, whether the name or the
    // file gives them away.
    if (NormalizeDictionaryKey(typeName).empty() || gdtfPath.empty() || IsPlaceholderTypeName(typeName) ||
        IsDummyGdtfFile(gdtfPath)) {
        return;
    }
    const fs::path source = PathFromUtf8(gdtfPath);
    if (!core::PathExists(source)) {
        return;
    }
    const fs::path dictionaryPath = GetActiveFixturesDictionaryPath();
    if (dictionaryPath.empty()) {
        return;
    }
    // The copy comes before the load, so a failed copy leaves the dictionary as it was. The rename
    // policy means the file may end up under another name, which is why the entry below takes its
    // path and hash from `copy` and not from `source`.
    const LibraryCopyResult copy =
        CopyFileIntoLibrary(source, dictionaryPath.parent_path() / source.filename(), LibraryCopyPolicy::Rename);
    if (!copy.ok) {
        return;
    }
    std::optional<FixtureDictionary> dictionary = LoadFixturesDictionary();
    if (!dictionary) {
        return;
    }
    // A type already known under another spelling keeps its stored key; otherwise the name is
    // stored as given.
    const std::string key = FindFixtureDictionaryKey(*dictionary, typeName).value_or(typeName);
    // An existing entry is updated in place, so its colour stays, and an empty `mode` or
    // `category` leaves the earlier value standing.
    FixtureDictionaryEntry& entry = (*dictionary)[key];
    entry.file = PathToUtf8String(copy.path);
    if (!mode.empty()) {
        entry.mode = mode;
    }
    if (!category.empty()) {
        entry.category = category;
    }
    entry.imported_at = CurrentUtcTimestamp();
    entry.sha256 = copy.sha256;
    SaveUserFixturesDictionary(*dictionary);
}

void SetFixtureDictionaryCategory(const std::string& typeName, const std::string& gdtfPath,
                                  const std::string& category) {
    Lock lock(GetDictionaryMutex());
    if (NormalizeDictionaryKey(typeName).empty()) {
        return;
    }
    std::optional<FixtureDictionary> dictionary = LoadFixturesDictionary();
    if (!dictionary) {
        return;
    }
    const std::string key = FindFixtureDictionaryKey(*dictionary, typeName).value_or(typeName);
    const auto found = dictionary->find(key);
    // A new entry gets the category alone, and `gdtfPath` is not recorded. If the category is
    // empty too, the save skips the entry and nothing is stored.
    if (found == dictionary->end()) {
        FixtureDictionaryEntry entry;
        entry.category = category;
        dictionary->emplace(key, std::move(entry));
    } else {
        // The file already stored in the entry takes precedence; the caller's path only stands in
        // when there is none.
        const std::string reference = found->second.file.empty() ? gdtfPath : found->second.file;
        found->second.category = category;
        for (auto& [otherKey, other] : *dictionary) {
            // Types that share a GDTF file share its category: if "Spot A" and "Spot B" both use
            // spot.gdtf, setting one sets the other. Either match is enough.
            if (otherKey != key && (IsSameGdtfFile(other.file, reference) || HasSameFileName(other.file, reference))) {
                other.category = category;
            }
        }
    }
    SaveUserFixturesDictionary(*dictionary);
}

// With no path to offer, other types are matched through the file already stored in the entry.
void SetFixtureDictionaryCategoryForType(const std::string& typeName, const std::string& category) {
    SetFixtureDictionaryCategory(typeName, std::string(), category);
}

bool IsDummyGdtfFile(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    std::string slashed = path;
    // Where a backslash is no path separator, "C:\lib\Dummy1ch.gdtf" would count as one long file
    // name; with slashes, `filename()` gives "Dummy1ch.gdtf" on every platform.
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    return NormalizeLooseName(PathToUtf8String(PathFromUtf8(slashed).filename())) == "dummy1ch.gdtf";
}
