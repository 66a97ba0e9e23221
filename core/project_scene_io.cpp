/*
 * Keeps one process-wide ProjectSceneIo behind a mutex: setting swaps in a new value and hands
 * back the previous one, getting returns a copy.
 */
#include "core/project_scene_io.h"

#include <mutex>
#include <utility>

namespace {

std::mutex& IoMutex()
{
    static std::mutex mutex;
    return mutex;
}

ProjectSceneIo& InstalledIo()
{
    static ProjectSceneIo io;
    return io;
}

}  // namespace

ProjectSceneIo SetProjectSceneIo(ProjectSceneIo io)
{
    std::lock_guard<std::mutex> lock(IoMutex());
    std::swap(InstalledIo(), io);
    return io;
}

ProjectSceneIo GetProjectSceneIo()
{
    std::lock_guard<std::mutex> lock(IoMutex());
    return InstalledIo();
}
