#pragma once
// What the main window's file commands call to read and write files: the
// project package, the MVR importer and exporter, and the file chooser of
// the open and save dialogs. Each is a replaceable function, so the
// commands can be driven without real dialogs or files; an empty function
// stands for the application's own.

#include <functional>
#include <optional>
#include <string>

#include <wx/string.h>

#include "core/config/config_manager.h"
#include "gui/shell/file_chooser.h"
#include "mvr/import/mvr_importer.h"

class wxWindow;

namespace project_io {

struct Backend {
    std::function<bool(ConfigManager& config, const std::string& path, const ConfigManager::ProgressCallback&)>
        loadProject;
    std::function<bool(ConfigManager& config, const std::string& path)> saveProject;
    std::function<bool(const std::string& path, bool promptConflicts, bool resolveDictionary,
                       MvrImporter::ProgressCallback progress)>
        importMvr;
    std::function<bool(const std::string& path)> exportMvr;
};

// Replaces the functions (empty members restore the application's own).
void SetBackend(Backend backend);

// `failure`, when given, receives why the application's own loader failed
// (ConfigManager::LastProjectLoadFailure); it stays empty for a replaced one.
bool LoadProject(ConfigManager& config, const std::string& path, const ConfigManager::ProgressCallback& progress,
                 std::string* failure = nullptr);
bool SaveProject(ConfigManager& config, const std::string& path);
// `failure`, when given, receives why the application's own importer failed
// (MvrImporter::LastFailure); it stays empty for a replaced importer.
bool ImportMvr(const std::string& path, bool promptConflicts, bool resolveDictionary,
               MvrImporter::ProgressCallback progress, std::string* failure = nullptr);
bool ExportMvr(const std::string& path);

// The open and save dialogs (gui/shell/file_chooser).
using FileRequest = file_chooser::FileRequest;
using FileChooser = file_chooser::FileChooser;
using file_chooser::ChooseFile;
using file_chooser::SetFileChooser;

}  // namespace project_io
