/*
 * Resolves the library folders and keeps settings as text pairs in process memory. The installed
 * root and the settings map are function-local statics behind one mutex, which each function that
 * touches them holds for its whole body. That mutex is not recursive, so none of these functions
 * may call another while holding it. The writable folder is read from the environment at each call
 * and needs no lock.
 */
#include "core/dictionary_environment.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>

#include "core/path_utils.h"

namespace fs = std::filesystem;

namespace dictionary_environment {

namespace {
std::mutex& StateMutex() {
    static std::mutex mutex;
    return mutex;
}
fs::path& InstalledRoot() {
    static fs::path root;
    return root;
}
std::map<std::string, std::string>& Settings() {
    static std::map<std::string, std::string> settings;
    return settings;
}
}  // namespace

fs::path InstalledLibraryPath(const std::string& subfolder) {
    // Until a root has been set it is an empty path, so the result is the bare relative subfolder,
    // such as "fixtures".
    std::lock_guard<std::mutex> lock(StateMutex());
    return InstalledRoot() / PathFromUtf8(subfolder);
}

std::string WritableLibraryPath(const std::string& subfolder) {
    const char* value = std::getenv("CORVALUME_LIBRARY_PATH");
    if (!value || !*value) {
        return {};
    }
    const fs::path folder = PathFromUtf8(value) / PathFromUtf8(subfolder);
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The directory test decides, not the error code, which the second call overwrites.
    if (!fs::is_directory(folder, ec)) {
        return {};
    }
    return PathToUtf8String(fs::absolute(folder, ec));
}

std::optional<std::string> GetSetting(const std::string& key) {
    std::lock_guard<std::mutex> lock(StateMutex());
    const auto it = Settings().find(key);
    if (it == Settings().end()) {
        return std::nullopt;
    }
    return it->second;
}

void SetSetting(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(StateMutex());
    Settings()[key] = value;
}

void RemoveSetting(const std::string& key) {
    std::lock_guard<std::mutex> lock(StateMutex());
    Settings().erase(key);
}

bool SaveSettings() { return true; }

void SetInstalledLibraryRootForTesting(const fs::path& root) {
    std::lock_guard<std::mutex> lock(StateMutex());
    InstalledRoot() = root;
}

void ClearSettingsForTesting() {
    std::lock_guard<std::mutex> lock(StateMutex());
    Settings().clear();
}

}  // namespace dictionary_environment
