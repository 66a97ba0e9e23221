/*
 * Locates, creates, writes and switches the user's dictionary file for whichever kind descriptor
 * it is handed, so both stores run the same code. The writable library yields a default path, the
 * kind's setting in ConfigManager may override it, and a write resolves the active path afresh.
 * The functions that take the dictionary mutex call one another, which works because it is
 * recursive. Choosing another file changes the setting first, since the callback that writes an
 * empty dictionary saves to the path the setting names, and a later failure puts the old setting
 * back.
 */
#include "core/dictionaries/dictionary_store.h"

#include <mutex>
#include <system_error>

#include "core/base/atomic_file.h"
#include "core/base/file_utils.h"
#include "core/base/logger.h"
#include "core/config/config_manager.h"
#include "core/config/project_utils.h"
#include "core/console/console_sink.h"
#include "core/base/text_utils.h"

namespace fs = std::filesystem;
using nlohmann::json;

const DictionaryStoreKind kFixturesDictionaryStore{"fixtures", "gdtf_dictionary.json",
                                                   "fixtures_dictionary_active_path", "fixtures"};
// Only here do the type and the load word differ: write errors speak of the "trusses" dictionary,
// the load messages of the "truss" dictionary.
const DictionaryStoreKind kTrussesDictionaryStore{"trusses", "truss_dictionary.json", "trusses_dictionary_active_path",
                                                  "truss"};

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// A setting that was absent before is removed rather than set to an empty text, so the earlier
// state comes back as it was. A caller that has already saved the config must save it again
// afterwards.
void RestoreSetting(const DictionaryStoreKind& kind, const std::optional<std::string>& previous) {
    if (previous) {
        ConfigManager::Get().SetValue(kind.setting, *previous);
    } else {
        ConfigManager::Get().RemoveValue(kind.setting);
    }
}

}  // namespace

fs::path GetBaseDictionaryPath(const DictionaryStoreKind& kind) {
    return ProjectUtils::GetInstalledLibraryPath(kind.type) / kind.fileName;
}

fs::path GetDefaultUserDictionaryPath(const DictionaryStoreKind& kind) {
    // GetActiveDictionaryPath already holds this mutex when it calls here, so the lock type has to
    // stay recursive.
    Lock lock(GetDictionaryMutex());
    const std::string folderText = ProjectUtils::GetWritableLibraryPath(kind.type);
    if (folderText.empty()) {
        return {};
    }
    const fs::path folder = PathFromUtf8(folderText);
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The result is tested as well as the error code, so a path that exists but is not a directory
    // also gives no default.
    if (ec || !fs::is_directory(folder, ec)) {
        return {};
    }
    return folder / kind.fileName;
}

fs::path ResolveConfiguredStorePath(const DictionaryStoreKind& kind, const fs::path& defaultPath,
                                    const std::string& configured, std::string* error) {
    if (error) {
        error->clear();
    }
    const std::string trimmed = Trim(configured);
    if (trimmed.empty()) {
        return defaultPath;
    }
    fs::path path = PathFromUtf8(trimmed);
    if (path.is_relative()) {
        // With the default "/lib/fixtures/gdtf_dictionary.json", the setting "shows/my.json"
        // becomes "/lib/fixtures/shows/my.json"; the process's working directory plays no part.
        path = defaultPath.parent_path() / path;
    }
    // The extension is tested before the folder is created, so a rejected path leaves no new
    // folders behind.
    if (!HasJsonExtension(path)) {
        if (error) {
            *error =
                "Configured " + std::string(kind.type) + " dictionary path is invalid. Expected a .json file path.";
        }
        return defaultPath;
    }
    const fs::path folder = path.parent_path();
    std::error_code ec;
    // A bare file name has no folder part, so there is nothing to create or test.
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

fs::path GetActiveDictionaryPath(const DictionaryStoreKind& kind, std::string* error) {
    Lock lock(GetDictionaryMutex());
    const fs::path defaultPath = GetDefaultUserDictionaryPath(kind);
    if (defaultPath.empty()) {
        if (error) {
            *error = "Default " + std::string(kind.type) + " dictionary path is empty";
        }
        return {};
    }
    // Without a setting `error` is left as the caller passed it; it is cleared only on the way
    // through ResolveConfiguredStorePath. Callers should therefore hand in an empty string.
    if (const auto configured = ConfigManager::Get().GetValue(kind.setting)) {
        return ResolveConfiguredStorePath(kind, defaultPath, *configured, error);
    }
    return defaultPath;
}

bool RestoreUserDictionaryFromBase(const DictionaryStoreKind& kind, const fs::path& userPath,
                                   const fs::path& basePath) {
    Lock lock(GetDictionaryMutex());
    // Testing for the base file first matters: without it, a missing base would make the copy fail
    // and the fallback below would replace the user file with an empty dictionary.
    if (userPath.empty() || basePath.empty() || !core::PathExists(basePath)) {
        return false;
    }
    if (CopyFileAtomically(basePath, userPath)) {
        return true;
    }
    return WriteFileAtomically(userPath, DumpDictionaryJson(BuildDictionaryRootJson(kind.type, json::object())));
}

fs::path ReplaceUnreadableUserDictionary(const DictionaryStoreKind& kind, const fs::path& userPath,
                                         const fs::path& basePath) {
    // The unreadable file may hold the user's work: keep its bytes under a
    // name of its own before the base replaces it.
    fs::path kept;
    // The user file is replaced only once its bytes have been kept; if that fails it stays as it
    // is. The outcome of the restore is not part of the result, which speaks only of the kept
    // copy.
    if (PreserveUnreadableDictionaryFile(userPath, &kept)) {
        RestoreUserDictionaryFromBase(kind, userPath, basePath);
    }
    return kept;
}

void ReportUnreadableUserDictionary(const DictionaryStoreKind& kind, const fs::path& userPath,
                                    const std::string& reason, const fs::path& kept) {
    std::string notice = "User " + std::string(kind.loadWord) + " dictionary '" + PathToUtf8String(userPath) +
                         "' could not be read (" + reason + "); the base dictionary is used";
    notice += kept.empty() ? "." : ", the file is kept as '" + PathToUtf8String(kept) + "'.";
    // The load's own warning went to the error stream; the console says it
    // with the copy's place.
    console_sink::Append(Logger::WARN, notice);
}

bool WriteActiveUserDictionary(const DictionaryStoreKind& kind, const json& root, std::string* error) {
    Lock lock(GetDictionaryMutex());
    std::string pathError;
    const fs::path path = GetActiveDictionaryPath(kind, &pathError);
    // With a usable path this text is only a notice. A setting of "my.txt", for example, writes to
    // the default file and returns true with the invalid-path message set, so callers must go by
    // the return value and not by the text.
    if (error) {
        *error = pathError;
    }
    const auto fail = [&](const std::string& message) {
        if (error) {
            *error = message;
        }
        return false;
    };
    if (path.empty()) {
        return fail("User " + std::string(kind.type) + " dictionary path is empty");
    }
    const std::string what = " user " + std::string(kind.type) + " dictionary";
    const std::string pathText = PathToUtf8String(path);
    std::string text;
    // The whole text is built in memory first, so a root that cannot be serialised fails before
    // the file on disk is touched.
    try {
        text = DumpDictionaryJson(root);
    } catch (const json::exception&) {
        // A text that is not valid UTF-8 cannot be stored as JSON.
        return fail("Failed while writing" + what + ": " + pathText);
    }
    switch (WriteFileAtomicallyWithStatus(path, text)) {
    case AtomicWriteStatus::Ok:
        return true;
    case AtomicWriteStatus::OpenFailed:
        return fail("Could not open" + what + " for writing: " + pathText);
    case AtomicWriteStatus::FlushFailed:
        return fail("Failed to flush" + what + " to disk: " + pathText);
    case AtomicWriteStatus::WriteFailed:
    case AtomicWriteStatus::RenameFailed:
    default:
        return fail("Failed while writing" + what + ": " + pathText);
    }
}

bool SelectDictionaryFile(const DictionaryStoreKind& kind, const std::string& chosenPath, std::string* error,
                          const DictionaryFileCheck& readable, const std::function<bool(std::string&)>& saveEmpty) {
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
    const std::string type = kind.type;
    const fs::path defaultPath = GetDefaultUserDictionaryPath(kind);
    if (defaultPath.empty()) {
        return fail("Default " + type + " dictionary path is empty");
    }
    std::string message;
    const fs::path chosen = ResolveConfiguredStorePath(kind, defaultPath, chosenPath, &message);
    // When the chosen text is the default path itself, a complaint about it is ignored, because
    // the fallback leads to that same path anyway.
    if (!message.empty() && Trim(PathToUtf8String(defaultPath)) != Trim(chosenPath)) {
        return fail(message);
    }

    const std::optional<std::string> previous = ConfigManager::Get().GetValue(kind.setting);
    // Choosing the default file is stored as no setting at all, so the active path keeps following
    // the default instead of being pinned to today's location.
    if (!Trim(chosenPath).empty() && chosen != defaultPath) {
        ConfigManager::Get().SetValue(kind.setting, PathToUtf8String(chosen));
    } else {
        ConfigManager::Get().RemoveValue(kind.setting);
    }
    if (!ConfigManager::Get().SaveUserConfig()) {
        RestoreSetting(kind, previous);
        return fail("Could not persist dictionary selection in user config");
    }
    // Needed once the new selection has been saved: the old value is put back and the config
    // written again. Only the selection is undone; a dictionary file created in the meantime stays
    // on disk.
    const auto undoSelection = [&](const std::string& reason) {
        RestoreSetting(kind, previous);
        ConfigManager::Get().SaveUserConfig();
        return fail(reason);
    };

    // An existing file is not overwritten here. A missing one is filled from the base, else by
    // `saveEmpty`, which reaches the chosen path only because the setting already names it.
    if (!core::PathExists(chosen) && !RestoreUserDictionaryFromBase(kind, chosen, GetBaseDictionaryPath(kind))) {
        std::string saveError;
        if (!saveEmpty(saveError)) {
            return undoSelection("Could not create selected " + type + " dictionary file: " + saveError);
        }
    }
    std::string readError;
    // Reading comes last so that it checks a file just created as well as one that was already
    // there.
    if (!readable(chosen, readError)) {
        return undoSelection("Could not load selected " + type + " dictionary: " + readError);
    }
    return true;
}
