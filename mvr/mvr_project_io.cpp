/*
 * Registers a single hook with ProjectSceneIo, the scene import, which runs the MVR importer
 * without conflict prompts and turns its progress state into three plain arguments; no export hook
 * is set here.
 */
#include "mvr/mvr_project_io.h"

#include "core/project_scene_io.h"
#include "mvr/mvr_importer.h"

namespace {

bool ImportProjectScene(const std::string& path, const ProjectSceneIo::Progress& progress)
{
    MvrImporter::ProgressCallback forward;
    if (progress) {
        forward = [&progress](const MvrImporter::ProgressState& state) {
            progress(state.message, state.current, state.total);
        };
    }
    return MvrImporter::ImportFromFile(path, /*promptConflicts=*/false, /*resolveDictionary=*/true, forward);
}

}  // namespace

void InstallMvrProjectSceneIo()
{
    ProjectSceneIo io;
    io.importScene = &ImportProjectScene;
    SetProjectSceneIo(std::move(io));
}
