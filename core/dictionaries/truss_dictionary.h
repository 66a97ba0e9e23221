#pragma once
// The trusses dictionary: which truss GDTF file belongs to a truss model
// name as riders, tables and scenes write it.
//
// Two files take part: the base dictionary installed with the library
// ("trusses"/"truss_dictionary.json", only read) and the user dictionary in
// the writable library, or another file chosen with SelectTrussDictionaryFile
// (setting "trusses_dictionary_active_path"). Keys are truss names in the
// form of NormalizeTrussName. Every file a dictionary names becomes a truss
// GDTF file: a ".gtruss", ".glb" or ".3ds" model is converted into a ".gdtf"
// beside it when the dictionary is read. Nothing is cached: every operation
// rereads the files under the dictionary lock (GetDictionaryMutex) and saves
// when it changed something; the user file is written through a temporary
// file renamed over it.

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/dictionaries/dictionary_file.h"

// Normalised truss name to the path of a truss GDTF file.
using TrussDictionary = std::unordered_map<std::string, std::string>;

// The key form: trimmed, runs of white space inside turned into one blank,
// ASCII letters in upper case, and "<digit> x <digit>" written "<digit>X<digit>":
// "  box   truss 2 x 3 " -> "BOX TRUSS 2X3".
std::string NormalizeTrussName(const std::string& name);

// --- Files -----------------------------------------------------------------

std::filesystem::path GetBaseTrussDictionaryPath();
// Empty when the writable library folder is unknown or cannot be created.
std::filesystem::path GetDefaultUserTrussDictionaryPath();
std::filesystem::path ResolveConfiguredTrussDictionaryPath(const std::filesystem::path& defaultPath,
                                                           const std::string& configured, std::string* error = nullptr);
// The active user file, or an empty path (with `error`) when there is none.
std::filesystem::path GetActiveTrussDictionaryPath(std::string* error = nullptr);
// The active user file's path and file name (UTF-8); empty without a path.
std::string GetTrussDictionaryPath();
std::string GetTrussDictionaryFileName();

// --- Reading and writing ---------------------------------------------------

// The file reference of one entry (a string, or an object's string "file",
// else its string "path") and its resolved path.
bool ParseTrussDictionaryEntry(const std::filesystem::path& dictionaryPath, const nlohmann::json& value,
                               std::filesystem::path& resolved, std::string& error, std::string& reference);

// Turns `path` into the truss GDTF that stands for it: a ".gdtf" (any
// letter case) as it is; a ".gtruss", ".glb" or ".3ds" into the ".gdtf" of
// the same stem beside it, written when it does not exist yet. False with
// `error` for other files or a failed conversion.
bool EnsureTrussGdtf(std::filesystem::path& path, std::string& error);

// The whole trusses dictionary of a file, or nothing with `error` set. A
// zero-byte file is an empty dictionary. Entries whose file is missing or
// cannot be turned into a truss GDTF are left out (a missing relative
// reference with a warning on standard error). When the file is the active
// user file and an entry's key or file changed, the file is backed up
// ("<name>.bak") and saved in the new form; no other file is written.
// File-system errors other than absence, met while testing whether an
// entry's file exists, are thrown as std::filesystem::filesystem_error.
std::optional<TrussDictionary> ReadTrussDictionaryFile(const std::filesystem::path& path, std::string& error);

// Writes the dictionary to the active user file: object form, keys sorted,
// each entry {"file": file name, "imported_at": now, "sha256": digest}.
// `error` receives path messages even when the save succeeds.
bool SaveUserTrussDictionary(const TrussDictionary& dictionary, std::string* error = nullptr);

bool RestoreUserTrussDictionaryFromBase(const std::filesystem::path& userPath, const std::filesystem::path& basePath);

// --- Store -----------------------------------------------------------------

// The user dictionary with every base key it lacks, else the base
// dictionary when the user file cannot be read (the unreadable file is kept
// under "<name>.unreadable-<time>" and the user file re-created from the
// base), else nothing.
std::optional<TrussDictionary> LoadTrussDictionary();
DictionaryLoadStatus GetTrussDictionaryLoadStatus();

// The truss GDTF of a truss name. A stale entry (its file is gone) is
// removed from the user file and nothing is returned.
std::optional<std::string> FindTrussDictionaryFile(const std::string& trussName);

// Makes the chosen file the active user dictionary (relative to the default
// folder; empty or the default path returns to the default), creating it
// from the base dictionary when missing. On failure the previous setting is
// restored and `error` says why.
bool SelectTrussDictionaryFile(const std::string& chosenPath, std::string* error = nullptr);
