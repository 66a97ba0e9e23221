/*
 * Keeps the user's fixture dictionary, a JSON file that maps type names to GDTF files, modes,
 * categories and colours, and answers lookups in it. No dictionary is held here between calls: a
 * lookup or update loads the active file through LoadFixturesDictionary, which also merges in
 * missing base entries, and an update writes the whole map back with SaveUserFixturesDictionary.
 * The active path comes from a setting, else from the writable library folder. Functions that load
 * or save hold GetDictionaryMutex throughout, so that a read, change and write stay together; the
 * lock is recursive because they call one another.
 */
#include "core/fixture_dictionary.h"

#include <algorithm>
#include <iostream>
#include <mutex>
#include <system_error>
#include <vector>

#include "core/atomic_file.h"
#include "core/config_manager.h"
#include "core/file_hash.h"
#include "core/path_utils.h"
#include "core/project_utils.h"
#include "core/text_utils.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const char* const kActivePathSetting = "fixtures_dictionary_active_path";
const char* const kDictionaryFileName = "gdtf_dictionary.json";

using Lock = std::lock_guard<std::recursive_mutex>;

// One status for the whole process, reset by each load. Lookups and updates load too, so the
// getter reports on the latest of those, not just on direct loads. Touch it only under the
// dictionary mutex.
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

// A failed query counts as "not there", because the error code overload returns false on errors.
bool Exists(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

// An absent earlier value is removed rather than stored as empty text, which brings back the exact
// former state. This changes the setting only; saving the configuration is left to the caller.
void RestoreSetting(const std::optional<std::string>& previous) {
    if (previous) {
        ConfigManager::Get().SetValue(kActivePathSetting, *previous);
    } else {
        ConfigManager::Get().RemoveValue(kActivePathSetting);
    }
}

// Gives searches over several entries a fixed order, so that their result doesn't depend on how
// the map iterates.
std::vector<std::string> SortedKeys(const FixtureDictionary& dictionary) {
    std::vector<std::string> keys;
    keys.reserve(dictionary.size());
    for (const auto& item : dictionary) {
        keys.push_back(item.first);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Blanks are dropped first, so "Dummy 1 ch" is already "DUMMY1CH" when the loose normalisation and
// the comparison see it.
bool IsPlaceholderTypeName(const std::string& name) {
    return NormalizeLooseName(NormalizeDictionaryKey(name)) == "dummy1ch";
}

}  // namespace

// --- Store -----------------------------------------------------------------

fs::path GetBaseFixturesDictionaryPath() {
    return ProjectUtils::GetInstalledLibraryPath("fixtures") / kDictionaryFileName;
}

fs::path GetDefaultUserFixturesDictionaryPath() {
    Lock lock(GetDictionaryMutex());
    const std::string folderText = ProjectUtils::GetWritableLibraryPath("fixtures");
    if (folderText.empty()) {
        return {};
    }
    const fs::path folder = PathFromUtf8(folderText);
    std::error_code ec;
    fs::create_directories(folder, ec);
    // An existing folder makes create_directories return false without an error, so success is
    // judged by the error code and the directory test instead of the return value.
    if (ec || !fs::is_directory(folder, ec)) {
        return {};
    }
    return folder / kDictionaryFileName;
}

// Falls back to `defaultPath` whenever the configured text can't be used. Blank text means the
// default and is no error; a wrong extension or a folder that can't be made also gives the
// default, but with `error` set. The returned path alone therefore doesn't tell whether the
// setting was rejected.
fs::path ResolveConfiguredDictionaryPath(const fs::path& defaultPath, const std::string& configured,
                                         std::string* error) {
    if (error) {
        error->clear();
    }
    const std::string trimmed = Trim(configured);
    if (trimmed.empty()) {
        return defaultPath;
    }
    fs::path path = PathFromUtf8(trimmed);
    // Relative paths count from the default dictionary's folder, not the working directory: with
    // "/lib/fixtures/gdtf_dictionary.json" as default, "shows/a.json" becomes
    // "/lib/fixtures/shows/a.json".
    if (path.is_relative()) {
        path = defaultPath.parent_path() / path;
    }
    if (!HasJsonExtension(path)) {
        if (error) {
            *error = "Configured fixtures dictionary path is invalid. Expected a .json file path.";
        }
        return defaultPath;
    }
    const fs::path folder = path.parent_path();
    std::error_code ec;
    if (!folder.empty()) {
        fs::create_directories(folder, ec);
        if (ec || !fs::is_directory(folder, ec)) {
            if (error) {
                *error = "Could not create dictionary directory for configured path: " + PathToUtf8String(folder);
            }
            return defaultPath;
        }
    }
    return path;
}

// The default path is needed even when a setting exists, as the fallback and as the base for
// relative paths, so without it the result is empty. When no setting is stored, `error` keeps its
// old content; callers here pass a fresh string or null.
fs::path GetActiveFixturesDictionaryPath(std::string* error) {
    Lock lock(GetDictionaryMutex());
    const fs::path defaultPath = GetDefaultUserFixturesDictionaryPath();
    if (defaultPath.empty()) {
        if (error) {
            *error = "Default fixtures dictionary path is empty";
        }
        return {};
    }
    if (const auto configured = ConfigManager::Get().GetValue(kActivePathSetting)) {
        return ResolveConfiguredDictionaryPath(defaultPath, *configured, error);
    }
    return defaultPath;
}

std::string GetFixturesDictionaryPath() {
    Lock lock(GetDictionaryMutex());
    return PathToUtf8String(GetActiveFixturesDictionaryPath());
}

std::string GetFixturesDictionaryFileName() {
    Lock lock(GetDictionaryMutex());
    return PathToUtf8String(GetActiveFixturesDictionaryPath().filename());
}

// The user's entry wins, since emplace leaves an existing key alone. Keys are compared as the map
// compares them, not through NormalizeDictionaryKey, so two spellings of one name can both be
// present afterwards. `added` tells the caller whether a save is needed.
void MergeMissingBaseEntries(FixtureDictionary& user, const FixtureDictionary& base, bool& added) {
    added = false;
    for (const auto& [key, entry] : base) {
        if (user.emplace(key, entry).second) {
            added = true;
        }
    }
}

bool RestoreUserFixturesDictionaryFromBase(const fs::path& userPath, const fs::path& basePath) {
    Lock lock(GetDictionaryMutex());
    if (userPath.empty() || basePath.empty() || !Exists(basePath)) {
        return false;
    }
    if (CopyFileAtomically(basePath, userPath)) {
        return true;
    }
    // When the copy fails, an empty dictionary is written instead, so true means that a dictionary
    // file was written, not that it holds the base entries.
    const json root = BuildDictionaryRootJson("fixtures", json::object());
    return WriteFileAtomically(userPath, DumpDictionaryJson(root));
}

DictionaryLoadStatus GetFixturesDictionaryLoadStatus() {
    Lock lock(GetDictionaryMutex());
    return LoadStatus();
}

// Loading can also write: base entries missing from the user file are saved back to it, and an
// unreadable user file is set aside and replaced by the base. The result is empty only when both
// the user and the base dictionary fail to load.
std::optional<FixtureDictionary> LoadFixturesDictionary() {
    Lock lock(GetDictionaryMutex());
    DictionaryLoadStatus& status = LoadStatus();
    status = DictionaryLoadStatus{};

    std::string pathError;
    const fs::path userPath = GetActiveFixturesDictionaryPath(&pathError);
    // Kept even when the load succeeds, so that the caller can learn that the configured path was
    // rejected and the default one was used.
    status.error = pathError;
    const fs::path basePath = GetBaseFixturesDictionaryPath();

    std::string userError;
    std::optional<FixtureDictionary> user = ReadDictionary(userPath, userError);
    if (user) {
        std::string baseError;
        const std::optional<FixtureDictionary> base = ReadDictionary(basePath, baseError);
        if (base) {
            bool added = false;
            MergeMissingBaseEntries(*user, *base, added);
            if (added) {
                // The backup must come before the save, which replaces the whole file with the
                // merged map.
                if (Exists(userPath)) {
                    BackupDictionaryFile(userPath);
                }
                SaveUserFixturesDictionary(*user);
            }
        }
        return user;
    }

    std::cerr << "Warning: failed to load user fixtures dictionary '" << PathToUtf8String(userPath)
              << "': " << userError << ". Falling back to base dictionary." << std::endl;
    std::string baseError;
    std::optional<FixtureDictionary> base = ReadDictionary(basePath, baseError);
    if (base) {
        status.fell_back_to_base = true;
        // The unreadable file may hold the user's work: keep its bytes under
        // a name of its own before the base replaces it.
        if (PreserveUnreadableDictionaryFile(userPath)) {
            RestoreUserFixturesDictionaryFromBase(userPath, basePath);
        }
        // The base serves this load even when the user file couldn't be preserved; in that case
        // the file is not replaced, and a later load tries again.
        return base;
    }

    // Replaces any path message stored earlier, since this text names both files and both reasons.
    status.error = "Failed to load user fixtures dictionary ('" + PathToUtf8String(userPath) + "'): " + userError +
                   ". Failed to load base fixtures dictionary ('" + PathToUtf8String(basePath) +
                   "'): " + baseError;
    std::cerr << "Error: " << status.error << std::endl;
    return std::nullopt;
}

// Writes the whole map to the active path, whichever file the map was loaded from. Callers must
// therefore pass a complete dictionary: an entry left out of the map is gone from the file.
bool SaveUserFixturesDictionary(const FixtureDictionary& dictionary, std::string* error) {
    if (error) {
        error->clear();
    }
    Lock lock(GetDictionaryMutex());
    std::string pathError;
    const fs::path path = GetActiveFixturesDictionaryPath(&pathError);
    const auto fail = [&](const std::string& message) {
        if (error) {
            *error = message;
        }
        return false;
    };
    // A rejected setting's message stays in `error` even when the save succeeds, because the data
    // then went to the default path. A failure below overwrites it.
    if (error) {
        *error = pathError;
    }
    if (path.empty()) {
        return fail("User fixtures dictionary path is empty");
    }

    json entries = json::object();
    for (const auto& [key, entry] : dictionary) {
        // An import time or hash alone doesn't keep an entry alive. This also means that clearing
        // an entry's last useful field deletes it at the next save.
        if (entry.file.empty() && entry.mode.empty() && entry.category.empty() && entry.color.empty()) {
            continue;
        }
        json object = json::object();
        const auto put = [&object](const char* name, const std::string& value) {
            if (!value.empty()) {
                object[name] = value;
            }
        };
        // Only the file name is stored, so "/lib/fixtures/a.gdtf" becomes "a.gdtf". The file is
        // expected beside the dictionary, which is the folder AddFixtureGdtfToDictionary copies
        // into.
        put("file", entry.file.empty() ? std::string() : PathToUtf8String(PathFromUtf8(entry.file).filename()));
        put("mode", entry.mode);
        put("category", entry.category);
        put("color", entry.color);
        put("imported_at", entry.imported_at);
        put("sha256", entry.sha256);
        // A file text that ends in a slash has no file name, so an entry that passed the first
        // test can still come out empty.
        if (!object.empty()) {
            entries[key] = std::move(object);
        }
    }

    const std::string pathText = PathToUtf8String(path);
    // The text is built completely before the file is touched, so an entry that can't be encoded
    // leaves the old dictionary in place.
    std::string text;
    try {
        text = DumpDictionaryJson(BuildDictionaryRootJson("fixtures", entries));
    } catch (const json::exception&) {
        // A text that is not valid UTF-8 cannot be stored as JSON.
        return fail("Failed while writing user fixtures dictionary: " + pathText);
    }
    switch (WriteFileAtomicallyWithStatus(path, text)) {
        case AtomicWriteStatus::Ok:
            return true;
        case AtomicWriteStatus::OpenFailed:
            return fail("Could not open user fixtures dictionary for writing: " + pathText);
        case AtomicWriteStatus::FlushFailed:
            return fail("Failed to flush user fixtures dictionary to disk: " + pathText);
        case AtomicWriteStatus::WriteFailed:
        case AtomicWriteStatus::RenameFailed:
        default:
            return fail("Failed while writing user fixtures dictionary: " + pathText);
    }
}

// Stores and saves the setting first, then creates the file if needed and reads it as a test. The
// setting has to come first because SaveUserFixturesDictionary finds its target through the active
// path. When a later step fails, the previous setting is restored and saved.
bool SelectFixturesDictionaryFile(const std::string& chosenPath, std::string* error) {
    if (error) {
        error->clear();
    }
    Lock lock(GetDictionaryMutex());
    const auto fail = [&](const std::string& message) {
        if (error) {
            *error = message;
        }
        return false;
    };
    const fs::path defaultPath = GetDefaultUserFixturesDictionaryPath();
    if (defaultPath.empty()) {
        return fail("Default fixtures dictionary path is empty");
    }
    std::string message;
    const fs::path chosen = ResolveConfiguredDictionaryPath(defaultPath, chosenPath, &message);
    // A message means that the text was rejected and `chosen` is the default path. That is
    // accepted only when the user's text names the default path itself.
    if (!message.empty() && Trim(PathToUtf8String(defaultPath)) != Trim(chosenPath)) {
        return fail(message);
    }

    const std::optional<std::string> previous = ConfigManager::Get().GetValue(kActivePathSetting);
    // Choosing the default is stored as no setting at all, so the active path keeps following the
    // writable library folder if that changes.
    if (!Trim(chosenPath).empty() && chosen != defaultPath) {
        ConfigManager::Get().SetValue(kActivePathSetting, PathToUtf8String(chosen));
    } else {
        ConfigManager::Get().RemoveValue(kActivePathSetting);
    }
    if (!ConfigManager::Get().SaveUserConfig()) {
        RestoreSetting(previous);
        return fail("Could not persist dictionary selection in user config");
    }
    // The new value has already been saved at this point, so restoring it in memory is not enough
    // and the configuration is saved once more.
    const auto undoSelection = [&](const std::string& reason) {
        RestoreSetting(previous);
        ConfigManager::Get().SaveUserConfig();
        return fail(reason);
    };

    if (!Exists(chosen)) {
        // Without a base dictionary the restore returns false, and an empty dictionary is started
        // instead.
        if (!RestoreUserFixturesDictionaryFromBase(chosen, GetBaseFixturesDictionaryPath())) {
            std::string saveError;
            if (!SaveUserFixturesDictionary(FixtureDictionary{}, &saveError)) {
                return undoSelection("Could not create selected fixtures dictionary file: " + saveError);
            }
        }
    }
    std::string readError;
    if (!ReadDictionary(chosen, readError)) {
        return undoSelection("Could not load selected fixtures dictionary: " + readError);
    }
    return true;
}

// --- Lookups and updates ---------------------------------------------------

std::string NormalizeDictionaryKey(const std::string& name) {
    // Drops ASCII blanks and upper-cases a to z only, so "Led Par 64" and "LEDPAR64" share a key.
    // Other bytes, including those of multi-byte UTF-8 characters, pass unchanged whatever the
    // locale.
    std::string key;
    key.reserve(name.size());
    for (char c : name) {
        if (IsAsciiSpace(c)) {
            continue;
        }
        key.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    return key;
}

// Returns the key as the dictionary spells it, ready for at() and find(). Several keys can
// normalise alike; the smallest one wins, so the answer doesn't depend on map order. With "Led
// Par" and "LED PAR" stored, "ledpar" finds "LED PAR". A blank name matches nothing.
std::optional<std::string> FindFixtureDictionaryKey(const FixtureDictionary& dictionary, const std::string& name) {
    const std::string wanted = NormalizeDictionaryKey(name);
    if (wanted.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> found;
    for (const auto& item : dictionary) {
        if ((!found || item.first < *found) && NormalizeDictionaryKey(item.first) == wanted) {
            found = item.first;
        }
    }
    return found;
}

std::optional<FixtureDictionaryEntry> LookupFixtureDictionaryEntry(const std::string& typeName) {
    Lock lock(GetDictionaryMutex());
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
    // A copy, because a reference into the map would not survive the erase below. An entry without
    // a file, such as one holding just a category, is returned without looking at the disk.
    const FixtureDictionaryEntry entry = dictionary->at(*key);
    if (!entry.file.empty()) {
        std::error_code ec;
        const fs::file_status status = fs::status(PathFromUtf8(entry.file), ec);
        // Tested before the error code, because a missing file can set that too and would then be
        // taken for an unreadable one and not pruned.
        if (status.type() == fs::file_type::not_found) {
            // A stale entry is pruned by the first lookup that meets it.
            dictionary->erase(*key);
            SaveUserFixturesDictionary(*dictionary);
            return std::nullopt;
        }
        if (ec) {
            return std::nullopt;  // cannot tell: neither use nor prune it
        }
    }
    return entry;
}

// The type's own colour comes first. When it has no entry, or one without a colour, the first
// entry in key order with the same GDTF file and mode lends its colour.
std::optional<std::string> FindFixtureDictionaryColor(const std::string& typeName, const std::string& gdtfPath,
                                                      const std::string& mode) {
    Lock lock(GetDictionaryMutex());
    const std::optional<FixtureDictionary> dictionary = LoadFixturesDictionary();
    if (!dictionary) {
        return std::nullopt;
    }
    if (const auto key = FindFixtureDictionaryKey(*dictionary, typeName)) {
        const std::string& color = dictionary->at(*key).color;
        if (!color.empty()) {
            return color;
        }
    }
    for (const std::string& key : SortedKeys(*dictionary)) {
        const FixtureDictionaryEntry& entry = dictionary->at(key);
        if (!entry.color.empty() && IsSameGdtfAndMode(entry, gdtfPath, mode)) {
            return entry.color;
        }
    }
    return std::nullopt;
}

void AddFixtureGdtfToDictionary(const std::string& typeName, const std::string& gdtfPath, const std::string& mode,
                                const std::string& category) {
    Lock lock(GetDictionaryMutex());
    if (NormalizeDictionaryKey(typeName).empty() || gdtfPath.empty() || IsPlaceholderTypeName(typeName) ||
        IsDummyGdtfFile(gdtfPath)) {
        return;
    }
    const fs::path source = PathFromUtf8(gdtfPath);
    if (!Exists(source)) {
        return;
    }
    const fs::path dictionaryPath = GetActiveFixturesDictionaryPath();
    if (dictionaryPath.empty()) {
        return;
    }
    // The copy is made before the dictionary is loaded, so a failed copy changes no entry. The
    // rename policy may pick another file name, which is why the entry below takes its path from
    // the result.
    const LibraryCopyResult copy =
        CopyFileIntoLibrary(source, dictionaryPath.parent_path() / source.filename(), LibraryCopyPolicy::Rename);
    if (!copy.ok) {
        return;
    }
    std::optional<FixtureDictionary> dictionary = LoadFixturesDictionary();
    if (!dictionary) {
        return;
    }
    // Reuses the stored spelling, so adding "spot 1" updates an existing "Spot1" instead of
    // creating a second entry. The colour, and a mode or category passed as empty text, stay as
    // stored.
    const std::string key = FindFixtureDictionaryKey(*dictionary, typeName).value_or(typeName);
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
    if (found == dictionary->end()) {
        // A new entry holds nothing but the category, and the save drops it again when that is
        // empty. Other entries aren't changed in this case.
        FixtureDictionaryEntry entry;
        entry.category = category;
        dictionary->emplace(key, std::move(entry));
    } else {
        // The entry's own file decides which other entries share the category; `gdtfPath` is used
        // only when it has none. Equal file names count as well, which catches copies of one file
        // in different folders.
        const std::string reference = found->second.file.empty() ? gdtfPath : found->second.file;
        found->second.category = category;
        for (auto& [otherKey, other] : *dictionary) {
            if (otherKey != key && (IsSameGdtfFile(other.file, reference) || HasSameFileName(other.file, reference))) {
                other.category = category;
            }
        }
    }
    SaveUserFixturesDictionary(*dictionary);
}

// With no path given, related entries are found only through the file stored in the type's own
// entry.
void SetFixtureDictionaryCategoryForType(const std::string& typeName, const std::string& category) {
    SetFixtureDictionaryCategory(typeName, std::string(), category);
}

bool IsDummyGdtfFile(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    // On systems where a backslash is an ordinary character, "lib\dummy1ch.gdtf" would be one long
    // file name. The name alone decides; the file isn't opened.
    std::string slashed = path;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    return NormalizeLooseName(PathToUtf8String(PathFromUtf8(slashed).filename())) == "dummy1ch.gdtf";
}
