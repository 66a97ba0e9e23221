#pragma once
// The JSON form shared by every type dictionary file (fixtures, trusses, or
// both in one "combined" file), and the reader of fixtures dictionary files.
//
// Root: {"kind": "corvalume.dictionary", "schema_version": 1,
//        "dictionary_type": "fixtures" | "trusses" | "combined", "entries": ...}
// Entries are an object keyed by type name or an array of objects with a
// string "name"; a combined root holds one such container per type under
// "entries".

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

// One fixture type of a fixtures dictionary. After a read, `file` holds the
// resolved path and `color` is empty or "#RRGGBB" in upper case.
struct FixtureDictionaryEntry {
    std::string file;
    std::string mode;
    std::string category;
    std::string color;
    std::string imported_at;  // UTC, "%Y-%m-%dT%H:%M:%SZ"
    std::string sha256;       // 64 lower-case hexadecimal digits

    bool operator==(const FixtureDictionaryEntry&) const = default;
};

// Type name (as written in the file) to entry.
using FixtureDictionary = std::unordered_map<std::string, FixtureDictionaryEntry>;

// Result of a successful root validation; `entries` points into the root.
struct ValidatedDictionaryRoot {
    std::string dictionary_type;
    const nlohmann::json* entries = nullptr;
};

// How the last load of a dictionary went (one record per dictionary kind).
struct DictionaryLoadStatus {
    bool fell_back_to_base = false;  // the user file failed; the base was returned
    std::string error;               // messages of the last load, empty when none
    std::string kept_copy;           // where the unreadable user file was kept, if it was
};

// The one process-wide recursive lock that every fixtures and trusses
// dictionary operation holds for its whole duration, file access included.
std::recursive_mutex& GetDictionaryMutex();

bool ValidateDictionaryRoot(const nlohmann::json& root, ValidatedDictionaryRoot& out, std::string& error);

// The entries container of `expectedType` ("fixtures" or "trusses"), from a
// root of that type or from a combined root; nullptr with `error` set when
// the root is invalid or holds no such entries.
const nlohmann::json* GetDictionaryEntriesForType(const nlohmann::json& root, const std::string& expectedType,
                                                  std::string& error);

// Holds every key and text of a parsed dictionary (names, file references,
// modes, categories, colours, dates) to 4 KiB, cut on a whole UTF-8
// character; each cut text gives the warning "Dictionary <fileName>: the text
// at <where> is <n> bytes long; only its first <k> bytes are read." in the log.
void CapDictionaryTexts(nlohmann::json& root, const std::string& fileName);

// Reads and parses a dictionary file: false with `error` set ("Dictionary
// file path is empty", "Cannot open dictionary file", "Parse error: ...");
// `root` stays empty for a file of zero bytes. Text after the first
// complete JSON value is ignored. Its texts are held to their caps
// (CapDictionaryTexts).
bool ReadDictionaryFileRoot(const std::filesystem::path& path, std::optional<nlohmann::json>& root, std::string& error);

// Visits the entries of a container in reading order: object members in
// ascending byte order of their names (`arrayLabel` empty), array elements
// in order (`arrayLabel` "entries[i]"), each of which must be an object with
// a string "name". Stops when `visit` returns false (it sets `error`) or at
// a malformed element ("entries[i] must be an object", "entries[i] missing
// string 'name'"); true when every entry was visited.
bool VisitDictionaryEntries(const nlohmann::json& entries, std::string& error,
                            const std::function<bool(const std::string& name, const nlohmann::json& value,
                                                     const std::string& arrayLabel)>& visit);

// The entire fixtures dictionary of a file, or nothing with `error` set; a
// read never returns part of a dictionary. A file of zero bytes is an empty
// dictionary. File-system errors other than absence, met while resolving
// entry paths, are thrown as std::filesystem::filesystem_error.
std::optional<FixtureDictionary> ReadFixturesDictionaryFile(const std::filesystem::path& path, std::string& error);

bool ParseFixtureDictionaryEntry(const std::filesystem::path& dictionaryPath, const nlohmann::json& value,
                                 const std::string& name, FixtureDictionaryEntry& entry, std::string& error);

// The string member whose name equals `wanted` after NormalizeLooseName; the
// first such member in ascending byte order of the names. Nothing for a value
// that is not an object or has no such string member.
std::optional<std::string> GetLooseStringMember(const nlohmann::json& object, const std::string& wanted);

// The string member "file" of an object, else its string member "path"
// (member names matched exactly); nothing when it has neither.
std::optional<std::string> GetFileOrPathMember(const nlohmann::json& object);

// Lower-case ASCII copy without whitespace, '_' and '-': "Mode 1_A-b" -> "mode1ab".
std::string NormalizeLooseName(const std::string& text);

// "#RRGGBB" in upper case from a colour written with or without '#', with
// blanks or lower-case digits (`core::kTypedHexColor`); an empty text for a
// text of blanks only; nothing when it is not six hexadecimal digits.
std::optional<std::string> NormalizeDictionaryColor(const std::string& text);

// An absolute reference as it is; else beside the dictionary file when it
// exists there, else in "<dictionary stem>_assets" when it exists there, else
// beside the dictionary file.
std::filesystem::path ResolveDictionaryEntryPath(const std::filesystem::path& dictionaryPath,
                                                 const std::string& reference);

// Gives every entry with the same GDTF file and mode the colour of the first
// key (in byte order) among them that has a file, a mode and a colour.
void PropagateFixtureColors(FixtureDictionary& dictionary);

// Same file: equal after lexical normalisation ('/' and '\\' both separators),
// or both existing and the same file on disk. False when either is empty.
bool IsSameGdtfFile(const std::string& a, const std::string& b);
// Equal last path components; false when either is empty or has none.
bool HasSameFileName(const std::string& a, const std::string& b);
// The entry's file is the GDTF (same file or same file name) and the modes
// are equal after NormalizeLooseName.
bool IsSameGdtfAndMode(const FixtureDictionaryEntry& entry, const std::string& gdtfPath, const std::string& mode);

nlohmann::json BuildDictionaryRootJson(const std::string& dictionaryType, const nlohmann::json& entries);

// The stored text of a dictionary root: indented by 4 blanks, non-ASCII as
// UTF-8, no line break after the closing brace. Throws nlohmann::json's
// type_error for texts that are not valid UTF-8.
std::string DumpDictionaryJson(const nlohmann::json& root);

// True when the path has a file name whose extension is exactly ".json".
bool HasJsonExtension(const std::filesystem::path& path);

// Copies an existing dictionary file to its name with ".bak" appended,
// replacing an older backup. False when there is no file or the copy fails.
bool BackupDictionaryFile(const std::filesystem::path& path);

// Keeps the bytes of a dictionary file that could not be read before it is
// replaced: copies it to "<name>.unreadable-<UTC time>[-n]", a name no backup
// or later preservation reuses. True when there is nothing to keep (no file)
// or the copy was made; `kept` then names the copy (empty for no file).
bool PreserveUnreadableDictionaryFile(const std::filesystem::path& path, std::filesystem::path* kept = nullptr);

// The current UTC time in whole seconds, "%Y-%m-%dT%H:%M:%SZ".
std::string CurrentUtcTimestamp();
