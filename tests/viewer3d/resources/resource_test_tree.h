#pragma once
// A scene folder and a private library for the resource tests: the scene's
// base path "<tmp>/shows/tour/scene", the application's library folders
// "<tmp>/installed/library/{fixtures,trusses,scene_objects}" (found beside a
// test executable folder), and helpers that write files there.

#include <filesystem>
#include <string>

#include "core/base/path_utils.h"
#include "core/config/project_utils.h"
#include "test_support.h"

namespace resourcetest {

class ResourceTree {
public:
    ResourceTree() : libraryEnv_("CORVALUME_LIBRARY_PATH", PathToUtf8String(tmp_.path() / "user-library")) {
        std::filesystem::create_directories(BasePath());
        for (const char* sub : {"fixtures", "trusses", "scene_objects"}) {
            std::filesystem::create_directories(Library(sub));
        }
        std::filesystem::create_directories(tmp_.path() / "installed/bin");
        ProjectUtils::SetExecutableDirForTesting(tmp_.path() / "installed/bin");
    }
    ~ResourceTree() { ProjectUtils::SetExecutableDirForTesting({}); }
    ResourceTree(const ResourceTree&) = delete;
    ResourceTree& operator=(const ResourceTree&) = delete;

    const std::filesystem::path& Root() const { return tmp_.path(); }
    std::filesystem::path BasePath() const { return tmp_.path() / "shows/tour/scene"; }
    std::string Base() const { return PathToUtf8String(BasePath()); }
    std::filesystem::path Library(const std::string& sub) const { return tmp_.path() / "installed/library" / sub; }

    // Writes bytes at a path relative to the root; returns its UTF-8 text.
    std::string Write(const std::string& relative, const std::string& bytes = "x") const {
        const std::filesystem::path path = tmp_.path() / relative;
        testsupport::WriteFileBytes(path, bytes);
        return PathToUtf8String(path);
    }
    std::string At(const std::string& relative) const { return PathToUtf8String(tmp_.path() / relative); }

private:
    testsupport::TempDir tmp_;
    testsupport::ScopedEnv libraryEnv_;
};

}  // namespace resourcetest
