/*
 * Registers three hooks with ProjectSceneIo, so that importing a scene, exporting it and asking
 * why the last import failed go to the MVR importer and exporter.
 */
#include "mvr/project/mvr_project_io.h"

#include <exception>

#include "core/base/logger.h"
#include "core/config/project_scene_io.h"
#include "mvr/export/mvr_export_driver.h"
#include "mvr/import/mvr_importer.h"

namespace {

bool ImportProjectScene(const std::string& path, const ProjectSceneIo::Progress& progress) {
    MvrImporter::ProgressCallback forward;
    // The lambda refers to the caller's progress object, so it must not be called after this
    // function returns. An empty progress leaves forward empty too.
    if (progress) {
        forward = [&progress](const MvrImporter::ProgressState& state) {
            progress(state.message, state.current, state.total);
        };
    }
    return MvrImporter::ImportFromFile(path, /*promptConflicts=*/false, /*resolveDictionary=*/true, forward);
}

// A file-system error while the export looks at the scene's files fails the
// save like any other export failure.
bool ExportProjectScene(const std::string& path) {
    try {
        MvrExportOptions options;
        options.projectPackage = true;
        return MvrExporter::ExportToFile(path, options);
    } catch (const std::exception& e) {
        Logger::Instance().Log(Logger::ERROR, std::string("MVR export failed: ") + e.what());
        return false;
    }
}

}  // namespace

void InstallMvrProjectSceneIo() {
    ProjectSceneIo io;
    io.importScene = &ImportProjectScene;
    io.exportScene = &ExportProjectScene;
    // Asks the importer at the time of the call, not at installation, so the answer follows the
    // latest import.
    io.lastImportFailure = [] { return MvrImporter::LastFailure(); };
    SetProjectSceneIo(std::move(io));
}
