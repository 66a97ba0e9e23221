#pragma once
// How the settings store reads and writes the scene of a project package.
// The MVR import and export live outside the core library; the program
// installs them at start-up (InstallMvrProjectSceneIo, mvr/mvr_project_io.h).
// Until both are installed, project packages can be neither saved nor
// opened (ConfigManager::SaveProject and LoadProject return false).

#include <functional>
#include <string>

struct ProjectSceneIo {
    // Progress of an import: message, current step, total steps.
    using Progress = std::function<void(const std::string& message, int current, int total)>;

    // Imports the MVR file at the path (UTF-8) as the current project's
    // scene, the fixtures dictionary taking part and without asking the user
    // about GDTF conflicts; reports through `progress` (may be empty).
    std::function<bool(const std::string& path, const Progress& progress)> importScene;
    // Why the last importScene gave false, for the user (may be empty).
    std::function<std::string()> lastImportFailure;
    // Writes the current project's scene as an MVR file at the path (UTF-8).
    std::function<bool(const std::string& path)> exportScene;
};

// Installs the scene reading and writing (an empty member removes that one)
// and returns what was installed before.
ProjectSceneIo SetProjectSceneIo(ProjectSceneIo io);

// What is installed.
ProjectSceneIo GetProjectSceneIo();
