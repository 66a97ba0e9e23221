/*
 * Passes project loading and saving and MVR import and export to a replacement function when one
 * is set, and otherwise to the application's own code. The four operations read one shared
 * Backend, so a call to SetBackend takes effect from the next operation on. Both writers pin the
 * scene's base folder before choosing whom to call, so a replacement runs under the pin as well.
 */
#include "gui/mainwindow/project_io.h"

#include "core/base/logger.h"
#include "core/base/path_utils.h"
#include "core/base/scratch_folders.h"
#include "mvr/export/mvr_export_driver.h"

namespace project_io {

namespace {

// Built on first use, so it is ready however early SetBackend is called; until then its members
// are empty.
Backend& CurrentBackend() {
    static Backend backend;
    return backend;
}

// A file-system error while the exporter looks at the scene's files is a
// failed export like any other.
bool ExportScene(const std::string& path) {
    try {
        return MvrExporter::ExportToFile(path);
    } catch (const std::exception& error) {
        // The caller gets the same false as for a refused export; the exception's text goes only
        // to the log. A replaced exporter does not pass through here, so what it throws reaches
        // the caller.
        Logger::Instance().Log(Logger::ERROR, "MVR export failed: " + std::string(error.what()));
        return false;
    }
}

}  // namespace

// The whole set is replaced: setting only exportMvr also drops a loadProject set earlier.
void SetBackend(Backend backend) { CurrentBackend() = std::move(backend); }

bool LoadProject(ConfigManager& config, const std::string& path, const ConfigManager::ProgressCallback& progress,
                 std::string* failure) {
    // Cleared before the choice, so that a replaced loader or a successful load leaves no text
    // from an earlier call.
    if (failure) {
        failure->clear();
    }
    const Backend& backend = CurrentBackend();
    if (backend.loadProject) {
        return backend.loadProject(config, path, progress);
    }
    const bool loaded = config.LoadProject(path, progress);
    if (!loaded && failure) {
        *failure = config.LastProjectLoadFailure();
    }
    return loaded;
}

bool SaveProject(ConfigManager& config, const std::string& path) {
    // The scene's files stay while they are written into the package.
    const scratch_folders::Pin pin(PathFromUtf8(config.GetScene().basePath));
    const Backend& backend = CurrentBackend();
    return backend.saveProject ? backend.saveProject(config, path) : config.SaveProject(path);
}

bool ImportMvr(const std::string& path, bool promptConflicts, bool resolveDictionary,
               MvrImporter::ProgressCallback progress, std::string* failure) {
    if (failure) {
        failure->clear();
    }
    const Backend& backend = CurrentBackend();
    if (backend.importMvr) {
        return backend.importMvr(path, promptConflicts, resolveDictionary, std::move(progress));
    }
    const bool imported = MvrImporter::ImportFromFile(path, promptConflicts, resolveDictionary, std::move(progress));
    // Copied after a success too, unlike in LoadProject, so the return value is what tells the
    // outcome.
    if (failure) {
        *failure = MvrImporter::LastFailure();
    }
    return imported;
}

bool ExportMvr(const std::string& path) {
    // A named local, so the pin holds until the export has returned. With no config parameter, the
    // scene is the global ConfigManager's.
    const scratch_folders::Pin pin(PathFromUtf8(ConfigManager::Get().GetScene().basePath));
    const Backend& backend = CurrentBackend();
    return backend.exportMvr ? backend.exportMvr(path) : ExportScene(path);
}

}  // namespace project_io
