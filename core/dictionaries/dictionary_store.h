#pragma once
// What the fixtures and the trusses dictionary stores have in common: where
// their base, default and active user files are, how a configured path is
// checked, how the user file is written (through a temporary file renamed
// over it) and re-created from the base, the choice of another user file,
// and the load with its merge of base entries and its fallback to the base
// file. Every function here runs under the dictionary lock.

#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

#include "core/dictionaries/dictionary_file.h"
#include "core/base/path_utils.h"

// The names that tell one store from the other.
struct DictionaryStoreKind {
    const char* type;      // "fixtures" or "trusses": dictionary type, library folder, message word
    const char* fileName;  // file name of the base and default user files
    const char* setting;   // setting that names the active user file
    const char* loadWord;  // word of the load messages ("fixtures", "truss")
};

extern const DictionaryStoreKind kFixturesDictionaryStore;
extern const DictionaryStoreKind kTrussesDictionaryStore;

// The installed library's "<type>/<fileName>".
std::filesystem::path GetBaseDictionaryPath(const DictionaryStoreKind& kind);

// The writable library's "<type>/<fileName>" (folders created); empty when
// the writable folder is unknown or cannot be created.
std::filesystem::path GetDefaultUserDictionaryPath(const DictionaryStoreKind& kind);

// The configured text as a path (relative to the default file's folder,
// folders created); the default path, with `error` set, when it is not a
// ".json" path or its folder cannot be created. An empty text gives the
// default without a message.
std::filesystem::path ResolveConfiguredStorePath(const DictionaryStoreKind& kind,
                                                 const std::filesystem::path& defaultPath,
                                                 const std::string& configured, std::string* error);

// The active user file: the setting resolved against the default, else the
// default; empty (with `error`) when there is no default path.
std::filesystem::path GetActiveDictionaryPath(const DictionaryStoreKind& kind, std::string* error);

// Replaces the user file by a copy of the base file, else by an empty
// dictionary; false when either path is empty or the base file is missing.
bool RestoreUserDictionaryFromBase(const DictionaryStoreKind& kind, const std::filesystem::path& userPath,
                                   const std::filesystem::path& basePath);

// Writes the root to the active user file through a temporary file.
// `error` receives a message about the configured path even on success.
bool WriteActiveUserDictionary(const DictionaryStoreKind& kind, const nlohmann::json& root, std::string* error);

// Reads a dictionary file, with the file-system errors of the read turned
// into read errors.
using DictionaryFileCheck = std::function<bool(const std::filesystem::path& path, std::string& error)>;

// Makes the chosen file the active user file (see SelectFixturesDictionaryFile).
// `readable` tells whether the chosen file reads as a dictionary of the
// kind; `saveEmpty` writes an empty dictionary to the (new) active file.
bool SelectDictionaryFile(const DictionaryStoreKind& kind, const std::string& chosenPath, std::string* error,
                          const DictionaryFileCheck& readable, const std::function<bool(std::string&)>& saveEmpty);

// Keeps the unreadable user file's bytes (PreserveUnreadableDictionaryFile)
// and re-creates it from the base file. Returns where the bytes were kept
// (empty when there was no file or the copy failed).
std::filesystem::path ReplaceUnreadableUserDictionary(const DictionaryStoreKind& kind,
                                                      const std::filesystem::path& userPath,
                                                      const std::filesystem::path& basePath);

// Says once on the console that the user file could not be read, that the
// base is used and where the file's bytes were kept.
void ReportUnreadableUserDictionary(const DictionaryStoreKind& kind, const std::filesystem::path& userPath,
                                    const std::string& reason, const std::filesystem::path& kept);

// The load both stores share: the user file with every base key it lacks
// (the user file is then backed up and saved), else the base file (the
// unreadable user file is kept and re-created from the base), else nothing
// with both reasons in `status`. `read` reads one file; `save` saves the
// merged user dictionary.
template <typename Dictionary, typename Read, typename Save>
std::optional<Dictionary> LoadDictionaryWithFallback(const DictionaryStoreKind& kind, DictionaryLoadStatus& status,
                                                     Read&& read, Save&& save) {
    status = DictionaryLoadStatus{};
    std::string pathError;
    const std::filesystem::path userPath = GetActiveDictionaryPath(kind, &pathError);
    status.error = pathError;
    const std::filesystem::path basePath = GetBaseDictionaryPath(kind);

    std::string userError;
    std::optional<Dictionary> user = read(userPath, userError);
    if (user) {
        std::string baseError;
        const std::optional<Dictionary> base = read(basePath, baseError);
        if (base) {
            bool added = false;
            for (const auto& item : *base) {
                added = user->emplace(item).second || added;
            }
            if (added) {
                BackupDictionaryFile(userPath);
                save(*user);
            }
        }
        return user;
    }

    std::cerr << "Warning: failed to load user " << kind.loadWord << " dictionary '" << PathToUtf8String(userPath)
              << "': " << userError << ". Falling back to base dictionary." << std::endl;
    std::string baseError;
    std::optional<Dictionary> base = read(basePath, baseError);
    if (base) {
        status.fell_back_to_base = true;
        const std::filesystem::path kept = ReplaceUnreadableUserDictionary(kind, userPath, basePath);
        status.kept_copy = kept.empty() ? std::string() : PathToUtf8String(kept);
        ReportUnreadableUserDictionary(kind, userPath, userError, kept);
        return base;
    }
    status.error = "Failed to load user " + std::string(kind.loadWord) + " dictionary ('" + PathToUtf8String(userPath) +
                   "'): " + userError + ". Failed to load base " + kind.loadWord + " dictionary ('" +
                   PathToUtf8String(basePath) + "'): " + baseError;
    std::cerr << "Error: " << status.error << std::endl;
    return std::nullopt;
}
