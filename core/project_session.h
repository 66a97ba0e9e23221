#pragma once
// The open project: its scene and the two revision counters whose difference
// is the dirty state. It also reads and writes the project package.

#include <cstdint>
#include <functional>
#include <string>

#include "core/scene_types.h"

class ProjectSession {
public:
    // Steps of reading a package: the scene from its "scene.mvr", the
    // settings from its "config.json" (each given the extracted file's path).
    using SceneLoader = std::function<bool(const std::string& scenePath)>;
    using SettingsLoader = std::function<bool(const std::string& configPath)>;
    // Steps of writing a package: each writes its file at the given path.
    using SettingsWriter = std::function<bool(const std::string& configPath)>;
    using SceneWriter = std::function<bool(const std::string& scenePath)>;

    MvrScene& GetScene() { return scene_; }
    const MvrScene& GetScene() const { return scene_; }

    // Reads a project package: the scene loader, then the settings loader;
    // true when both succeed. Reading packages is not available yet: false.
    bool LoadProject(const std::string& path, const SceneLoader& sceneLoader,
                     const SettingsLoader& settingsLoader);
    // Writes a project package: settings first, then the scene. Writing
    // packages is not available yet: false, nothing written.
    bool SaveProject(const std::string& path, const SettingsWriter& settingsWriter,
                     const SceneWriter& sceneWriter);

    void MarkModified() { ++revision_; }
    void MarkSaved() { savedRevision_ = revision_; }
    void ResetRevision()
    {
        revision_ = 0;
        savedRevision_ = 0;
    }
    bool IsDirty() const { return revision_ != savedRevision_; }
    std::uint64_t Revision() const { return revision_; }

private:
    MvrScene scene_;
    std::uint64_t revision_ = 0;
    std::uint64_t savedRevision_ = 0;
};
