#pragma once
// The fixtures dictionary: which GDTF file, mode, category and colour belong
// to a fixture type name.
//
// Two files take part: the base dictionary installed with the library
// ("fixtures"/"gdtf_dictionary.json", only read) and the user dictionary in
// the writable library, or another file chosen with
// SelectFixturesDictionaryFile (setting "fixtures_dictionary_active_path").
// Nothing is cached: every operation rereads the files, takes the dictionary
// lock (GetDictionaryMutex) for its whole duration and saves when it changed
// something. Every file written here goes through a temporary file that is
// renamed over the target.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/dictionaries/dictionary_file.h"

// --- Store -----------------------------------------------------------------

// The user dictionary with every base entry whose exact key it lacks (the
// user file is then backed up to "<name>.bak" and rewritten), or the base
// dictionary when the user file cannot be read (the unreadable file is kept
// under "<name>.unreadable-<time>" and the user file re-created from the
// base), or nothing when neither file can be read.
std::optional<FixtureDictionary> LoadFixturesDictionary();

// A copy of the status of the last load.
DictionaryLoadStatus GetFixturesDictionaryLoadStatus();

// The active user dictionary path (UTF-8) and its file name; empty when no
// path can be formed.
std::string GetFixturesDictionaryPath();
std::string GetFixturesDictionaryFileName();

// Writes the dictionary to the active user dictionary file: the entries in
// object form, each "file" reduced to its file name, empty members and
// entries without file, mode, category or colour left out. `error` receives
// the path messages even when the save succeeds.
bool SaveUserFixturesDictionary(const FixtureDictionary& dictionary, std::string* error = nullptr);

// Makes the chosen file the active user dictionary (relative to the default
// folder; empty or the default path returns to the default), creating it
// from the base dictionary when missing. On failure the previous setting is
// restored and `error` says why.
bool SelectFixturesDictionaryFile(const std::string& chosenPath, std::string* error = nullptr);

// Internal steps of the store, exposed for the trusses dictionary and tests.
std::filesystem::path GetBaseFixturesDictionaryPath();
std::filesystem::path GetDefaultUserFixturesDictionaryPath();
std::filesystem::path GetActiveFixturesDictionaryPath(std::string* error = nullptr);
std::filesystem::path ResolveConfiguredDictionaryPath(const std::filesystem::path& defaultPath,
                                                      const std::string& configured, std::string* error = nullptr);
void MergeMissingBaseEntries(FixtureDictionary& user, const FixtureDictionary& base, bool& added);
bool RestoreUserFixturesDictionaryFromBase(const std::filesystem::path& userPath,
                                           const std::filesystem::path& basePath);

// --- Lookups and updates ---------------------------------------------------

// The name without whitespace, ASCII letters in upper case: "Mac Aura XB"
// and "MACAURAXB" are the same key.
std::string NormalizeDictionaryKey(const std::string& name);

// The existing key with the same key form as `name` (the smallest in byte
// order when several have it); nothing for a name whose key form is empty.
std::optional<std::string> FindFixtureDictionaryKey(const FixtureDictionary& dictionary, const std::string& name);

// The entry of a fixture type. An entry whose GDTF file no longer exists is
// removed from the user dictionary and nothing is returned.
std::optional<FixtureDictionaryEntry> LookupFixtureDictionaryEntry(const std::string& typeName);

// The colour of the type's entry, else that of the first key (byte order)
// whose entry has a colour and the same GDTF file (or file name) and mode.
std::optional<std::string> FindFixtureDictionaryColor(const std::string& typeName, const std::string& gdtfPath,
                                                      const std::string& mode);

// One question of FindFixtureDictionaryColors.
struct FixtureColorQuery {
    std::string typeName;
    std::string gdtfPath;
    std::string mode;
};
// The answers of FindFixtureDictionaryColor to several questions, in their
// order, with one read of the dictionary.
std::vector<std::optional<std::string>> FindFixtureDictionaryColors(const std::vector<FixtureColorQuery>& queries);

// Copies the GDTF beside the user dictionary (under a hashed name when a
// different file of that name is there) and records it for the type with
// the mode and category (when not empty), the time and the digest. The
// placeholder type is never recorded.
void AddFixtureGdtfToDictionary(const std::string& typeName, const std::string& gdtfPath, const std::string& mode,
                                const std::string& category);

// Records the category of a type and gives it to every other type whose file
// is the same (or has the same file name) as the type's file, or as
// `gdtfPath` when the type has no file.
void SetFixtureDictionaryCategory(const std::string& typeName, const std::string& gdtfPath,
                                  const std::string& category);
void SetFixtureDictionaryCategoryForType(const std::string& typeName, const std::string& category);

// True for the placeholder one-channel GDTF file ("Dummy 1CH.gdtf" in any
// spelling of case, blanks, '_' and '-').
bool IsDummyGdtfFile(const std::string& path);
