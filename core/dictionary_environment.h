#pragma once
// The library folders and settings the dictionary store works with.

#include <filesystem>
#include <optional>
#include <string>

namespace dictionary_environment {

// Installed (read-only) library subfolder.
std::filesystem::path InstalledLibraryPath(const std::string& subfolder);
// Writable library subfolder as UTF-8 text; empty when none can be used.
std::string WritableLibraryPath(const std::string& subfolder);

std::optional<std::string> GetSetting(const std::string& key);
void SetSetting(const std::string& key, const std::string& value);
void RemoveSetting(const std::string& key);
bool SaveSettings();

// Test hooks.
void SetInstalledLibraryRootForTesting(const std::filesystem::path& root);
void ClearSettingsForTesting();

}  // namespace dictionary_environment
