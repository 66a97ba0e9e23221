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

bool LoadProject(ConfigManager& config, const std::string& path, const ConfigManager::ProgressCallback& progress);
bool SaveProject(ConfigManager& config, const std::string& path);
// `failure`, when given, receives why the application's own importer failed
// (MvrImporter::LastFailure); it stays empty for a replaced importer.
bool ImportMvr(const std::string& path, bool promptConflicts, bool resolveDictionary,
               MvrImporter::ProgressCallback progress, std::string* failure = nullptr);
bool ExportMvr(const std::string& path);

// One open or save dialog.
struct FileRequest {
    wxString title;
    std::string defaultDir;   // UTF-8
    std::string defaultFile;  // UTF-8
    wxString wildcard;
    bool save = false;
    bool overwritePrompt = false;  // save dialogs: ask before replacing the chosen file
    bool mustExist = false;        // open dialogs
};
// The chosen path (UTF-8), or nothing on Cancel.
using FileChooser = std::function<std::optional<std::string>(wxWindow* parent, const FileRequest& request)>;
// Replaces the file dialog (an empty function restores it).
void SetFileChooser(FileChooser chooser);
std::optional<std::string> ChooseFile(wxWindow* parent, const FileRequest& request);

}  // namespace project_io
