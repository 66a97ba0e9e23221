/*
 * Turns truss names into paths of truss GDTF files by reading, normalising and saving a JSON
 * dictionary. Path choice, fallback and the final write are delegated to shared store routines,
 * which are told by kStore which dictionary is meant. A read checks and converts entry by entry,
 * and may itself back up and rewrite the active user file, so loading can end in a save. Load,
 * look-up and save take the same recursive lock, which lets them nest on one thread. Keys pass
 * through NormalizeTrussName on reading, saving and searching, and this is what makes differently
 * typed names meet.
 */
#include "core/dictionaries/truss_dictionary.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "core/dictionaries/dictionary_store.h"
#include "core/base/file_hash.h"
#include "core/base/path_utils.h"
#include "core/base/text_utils.h"
#include "core/scene/scene_types.h"
#include "core/dictionaries/truss_gdtf.h"
#include "core/dictionaries/truss_loader.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;
const DictionaryStoreKind& kStore = kTrussesDictionaryStore;

// The one load status shared by Load, which hands it to the store routine to fill, and
// GetTrussDictionaryLoadStatus, which copies it out. Both hold the dictionary lock while they
// touch it.
DictionaryLoadStatus& LoadStatus() {
    static DictionaryLoadStatus status;
    return status;
}

// Compares the spelling first, so "lib/./a.json" and "lib/a.json" match even when neither exists.
// Only then is the file system asked, which also catches links; an error there counts as
// different. An empty path equals nothing, not even another empty one, so having no active
// dictionary never triggers the rewrite after a read.
bool SamePath(const fs::path& a, const fs::path& b) {
    if (a.empty() || b.empty()) {
        return false;
    }
    if (a.lexically_normal() == b.lexically_normal()) {
        return true;
    }
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

bool IsGdtfExtension(const fs::path& path) { return ToLower(PathToUtf8String(path.extension())) == ".gdtf"; }

// A read that reports file-system failures as read errors instead of
// throwing.
std::optional<TrussDictionary> ReadDictionary(const fs::path& path, std::string& error);

// Builds the dictionary through a callback run per entry. Returning false from it gives up the
// whole read, while returning true without storing anything merely leaves that entry out. The
// existence tests here can throw; ReadDictionary is the variant that turns this into an error
// text.
std::optional<TrussDictionary> ReadDictionaryFile(const fs::path& path, std::string& error) {
    std::optional<json> root;
    if (!ReadDictionaryFileRoot(path, root, error)) {
        return std::nullopt;
    }
    TrussDictionary dictionary;
    if (!root) {
        return dictionary;  // a zero-byte file
    }
    const json* entries = GetDictionaryEntriesForType(*root, "trusses", error);
    if (!entries) {
        return std::nullopt;
    }
    // Set when a stored key or file differs from what the file says. An entry that is merely left
    // out does not set it, so that alone causes no rewrite.
    bool changed = false;
    const bool read = VisitDictionaryEntries(
        *entries, error, [&](const std::string& name, const json& value, const std::string& arrayLabel) {
            // Messages name the entry by its key, or by the label passed in when there is one.
            const std::string label = arrayLabel.empty() ? "entry '" + name + "'" : arrayLabel;
            const std::string key = NormalizeTrussName(name);
            if (key.empty()) {
                error = label + " has an empty model name";
                return false;
            }
            fs::path resolved;
            std::string entryError;
            std::string reference;
            if (!ParseTrussDictionaryEntry(path, value, resolved, entryError, reference)) {
                error = label + " " + entryError;
                return false;
            }
            if (!fs::exists(resolved)) {
                if (PathFromUtf8(reference).is_relative()) {
                    std::cerr << "Warning: trusses dictionary " << label << " references missing relative path '"
                              << reference << "' resolved from '" << PathToUtf8String(path) << "'." << std::endl;
                }
                // The entry stays (a library folder may be away for a while):
                // a look-up misses it, and a later save keeps it.
                changed = changed || key != name;
                dictionary[key] = PathToUtf8String(resolved);
                return true;
            }
            // Conversion works on a copy so that the comparison below can tell whether the file
            // changed: "box.glb" comes back as "box.gdtf" and marks the dictionary as changed,
            // while "box.gdtf" comes back as it was.
            fs::path gdtf = resolved;
            std::string conversionError;
            if (!fs::is_regular_file(resolved) || !EnsureTrussGdtf(gdtf, conversionError)) {
                return true;  // a folder, another kind of file, or a failed conversion
            }
            changed = changed || gdtf != resolved || key != name;
            // Names that normalise alike, such as "box 2 x 3" and "BOX 2X3", share one key, and
            // the entry visited last wins.
            dictionary[key] = PathToUtf8String(gdtf);
            return true;
        });
    if (!read) {
        return std::nullopt;
    }
    // Only the active user file is migrated to normalised keys and ".gdtf"
    // files; the base file and import files are never written by a read.
    if (changed && SamePath(path, GetActiveTrussDictionaryPath())) {
        // The backup has to come before the save, which replaces the content being kept.
        BackupDictionaryFile(path);
        SaveUserTrussDictionary(dictionary);
    }
    return dictionary;
}

// Only file-system exceptions become a read error here; others still reach the caller.
std::optional<TrussDictionary> ReadDictionary(const fs::path& path, std::string& error) {
    try {
        return ReadDictionaryFile(path, error);
    } catch (const fs::filesystem_error& e) {
        error = e.what();
        return std::nullopt;
    }
}

// The lock is held over the whole load because reading may save as well. SaveUserTrussDictionary
// takes it again on the same thread, which the recursive mutex permits.
std::optional<TrussDictionary> Load() {
    Lock lock(GetDictionaryMutex());
    return LoadDictionaryWithFallback<TrussDictionary>(
        kStore, LoadStatus(), [](const fs::path& path, std::string& error) { return ReadDictionary(path, error); },
        [](const TrussDictionary& dictionary) { SaveUserTrussDictionary(dictionary); });
}

}  // namespace

std::string NormalizeTrussName(const std::string& name) {
    const std::string trimmed = Trim(name);
    std::string collapsed;
    collapsed.reserve(trimmed.size());
    bool pendingBlank = false;
    for (const char c : trimmed) {
        if (IsAsciiSpace(c)) {
            // The blank is only remembered here and written once another character follows, so a
            // run of white space yields one blank and none can end up at either end.
            pendingBlank = !collapsed.empty();
            continue;
        }
        if (pendingBlank) {
            collapsed.push_back(' ');
            pendingBlank = false;
        }
        collapsed.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    // A size "40 X 40" loses its blanks: a digit, blanks, "X", blanks and a
    // digit become digit "X" digit; the search goes on after the second
    // digit, so of "1 X 2 X 3" only the first pair joins.
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::string sized;
    sized.reserve(collapsed.size());
    const std::size_t n = collapsed.size();
    // Looks at one digit at a time, so only the digits next to the X matter. In "12 X 34" the 1 is
    // copied, "2 X 3" becomes "2X3" and the 4 is copied, giving "12X34". If the pattern breaks
    // off, as in "2 X B", the digit is copied alone and the scan moves on by one character.
    for (std::size_t i = 0; i < n;) {
        if (digit(collapsed[i])) {
            std::size_t j = i + 1;
            while (j < n && IsAsciiSpace(collapsed[j]))
                ++j;
            if (j < n && (collapsed[j] == 'X' || collapsed[j] == 'x')) {
                std::size_t k = j + 1;
                while (k < n && IsAsciiSpace(collapsed[k]))
                    ++k;
                if (k < n && digit(collapsed[k])) {
                    sized += collapsed[i];
                    sized += 'X';
                    sized += collapsed[k];
                    i = k + 1;
                    continue;
                }
            }
        }
        sized += collapsed[i];
        ++i;
    }
    return sized;
}

// --- Files -----------------------------------------------------------------

fs::path GetBaseTrussDictionaryPath() { return GetBaseDictionaryPath(kStore); }

fs::path GetDefaultUserTrussDictionaryPath() { return GetDefaultUserDictionaryPath(kStore); }

fs::path ResolveConfiguredTrussDictionaryPath(const fs::path& defaultPath, const std::string& configured,
                                              std::string* error) {
    return ResolveConfiguredStorePath(kStore, defaultPath, configured, error);
}

fs::path GetActiveTrussDictionaryPath(std::string* error) { return GetActiveDictionaryPath(kStore, error); }

std::string GetTrussDictionaryPath() {
    Lock lock(GetDictionaryMutex());
    return PathToUtf8String(GetActiveTrussDictionaryPath());
}

std::string GetTrussDictionaryFileName() {
    Lock lock(GetDictionaryMutex());
    return PathToUtf8String(GetActiveTrussDictionaryPath().filename());
}

// --- Reading and writing ---------------------------------------------------

bool ParseTrussDictionaryEntry(const fs::path& dictionaryPath, const json& value, fs::path& resolved,
                               std::string& error, std::string& reference) {
    if (value.is_string()) {
        reference = value.get<std::string>();
    } else if (value.is_object()) {
        const std::optional<std::string> member = GetFileOrPathMember(value);
        if (!member) {
            error = "entry object must include string 'file' or 'path'";
            return false;
        }
        reference = *member;
    } else {
        error = "entry must be string or object";
        return false;
    }
    resolved = ResolveDictionaryEntryPath(dictionaryPath, reference);
    return true;
}

// `path` is both input and result. It is replaced only on success, so after a failure the caller
// still holds the source path.
bool EnsureTrussGdtf(fs::path& path, std::string& error) {
    const std::string extension = ToLower(PathToUtf8String(path.extension()));
    if (extension == ".gdtf") {
        return true;
    }
    if (extension != ".gtruss" && extension != ".glb" && extension != ".3ds") {
        error = "Unsupported truss format";
        return false;
    }
    // The truss GDTF goes beside its source under the source's stem; one
    // that is already there is used as it is.
    fs::path twin = path;
    twin.replace_extension(".gdtf");
    std::error_code ec;
    if (!fs::exists(twin, ec)) {
        if (extension == ".gtruss") {
            if (!ConvertLegacyTrussToGdtf(path, twin, &error)) {
                return false;
            }
        } else {
            // A bare model file carries no truss description, so one is made up from the path: the
            // file as the model and its stem as the model name, "frame" for "frame.glb".
            Truss truss;
            truss.modelFile = PathToUtf8String(path);
            truss.model = PathToUtf8String(path.stem());
            if (!ExportTrussGdtf(truss, twin, &error)) {
                return false;
            }
        }
    }
    path = twin;
    return true;
}

std::optional<TrussDictionary> ReadTrussDictionaryFile(const fs::path& path, std::string& error) {
    return ReadDictionaryFile(path, error);
}

// Normalises the keys again, since callers may pass a map they filled themselves; entries with an
// empty key or path are dropped.
bool SaveUserTrussDictionary(const TrussDictionary& dictionary, std::string* error) {
    if (error) {
        error->clear();
    }
    Lock lock(GetDictionaryMutex());
    // Keys in their normal form, in ascending byte order.
    std::map<std::string, std::string> sorted;
    for (const auto& [key, path] : dictionary) {
        const std::string normalized = NormalizeTrussName(key);
        if (!normalized.empty() && !path.empty()) {
            sorted[normalized] = path;
        }
    }
    // Taken once before the loop, so all entries of one save carry the same time.
    const std::string now = CurrentUtcTimestamp();
    json entries = json::object();
    for (const auto& [key, pathText] : sorted) {
        fs::path gdtf = PathFromUtf8(pathText);
        // A ".gdtf" of any letter case names the file as it is on disk.
        if (!IsGdtfExtension(gdtf)) {
            gdtf.replace_extension(".gdtf");
        }
        // Only the file name is stored, without its folder; AddTrussFileToLibrary accordingly
        // places its copies in the folder of the active dictionary.
        json entry = {{"file", PathToUtf8String(gdtf.filename())}, {"imported_at", now}};
        // The digest is left out when it cannot be computed, for instance because the file is
        // away; the entry itself is still written.
        if (const auto sha256 = ComputeFileSha256(gdtf)) {
            entry["sha256"] = *sha256;
        }
        entries[key] = std::move(entry);
    }
    // "trusses" is the same type name that ReadDictionaryFile asks for when it fetches the
    // entries.
    return WriteActiveUserDictionary(kStore, BuildDictionaryRootJson("trusses", entries), error);
}

bool RestoreUserTrussDictionaryFromBase(const fs::path& userPath, const fs::path& basePath) {
    return RestoreUserDictionaryFromBase(kStore, userPath, basePath);
}

// --- Store -----------------------------------------------------------------

std::optional<TrussDictionary> LoadTrussDictionary() { return Load(); }

DictionaryLoadStatus GetTrussDictionaryLoadStatus() {
    Lock lock(GetDictionaryMutex());
    return LoadStatus();
}

// Loads the dictionary afresh for each call, after the cheap test for an empty key. The lock spans
// both the load and the file test.
std::optional<std::string> FindTrussDictionaryFile(const std::string& trussName) {
    Lock lock(GetDictionaryMutex());
    const std::string key = NormalizeTrussName(trussName);
    if (key.empty()) {
        return std::nullopt;
    }
    std::optional<TrussDictionary> dictionary = Load();
    if (!dictionary) {
        return std::nullopt;
    }
    // An entry whose file cannot be reached misses and stays in the user
    // file: the file may be back by the next look-up.
    const auto found = dictionary->find(key);
    if (found == dictionary->end()) {
        return std::nullopt;
    }
    std::error_code ec;
    // The error-code form keeps an unreachable drive or folder from throwing; such an error counts
    // as a miss, just like an absent file.
    const fs::file_status status = fs::status(PathFromUtf8(found->second), ec);
    if (status.type() == fs::file_type::not_found || ec) {
        return std::nullopt;
    }
    return found->second;
}

// The store routine gets two callbacks: one accepts a file only if it reads completely as a
// trusses dictionary, with file-system exceptions reported as text, and the other writes an empty
// dictionary to the active user file.
bool SelectTrussDictionaryFile(const std::string& chosenPath, std::string* error) {
    return SelectDictionaryFile(
        kStore, chosenPath, error,
        [](const fs::path& path, std::string& readError) { return ReadDictionary(path, readError).has_value(); },
        [](std::string& saveError) { return SaveUserTrussDictionary(TrussDictionary{}, &saveError); });
}
