/*
 * Keeps the installed scene functions in one guarded value, built on first use so that
 * initialisation order does not matter.
 */
#include "core/config/project_scene_io.h"

#include <utility>

#include "core/base/guarded_value.h"

namespace {

GuardedValue<ProjectSceneIo>& InstalledIo() {
    static GuardedValue<ProjectSceneIo> io;
    return io;
}

}  // namespace

ProjectSceneIo SetProjectSceneIo(ProjectSceneIo io) { return InstalledIo().Exchange(std::move(io)); }

ProjectSceneIo GetProjectSceneIo() { return InstalledIo().Get(); }
