#pragma once
// The open project: its scene and the revisions from which its dirty state
// follows. It also reads and writes the project package, a ZIP
// archive holding "config.json" (the settings) and "scene.mvr" (the scene),
// in that order. The package layer knows the archive, the scratch folder and
// the order of the steps; what the two files hold is left to the writers and
// loaders its callers hand in.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "core/scene/scene_types.h"

class ProjectSession {
public:
    // Each receives the path (UTF-8) of the file to read or write.
    using SceneLoader = std::function<bool(const std::string& scenePath)>;
    using SettingsLoader = std::function<bool(const std::string& configPath)>;
    using SettingsWriter = std::function<bool(const std::string& configPath)>;
    using SceneWriter = std::function<bool(const std::string& scenePath)>;
    // Progress of opening a project: message, current step, total steps (a
    // total of 0 announces a stage without a count). May be empty.
    using ProgressCallback = std::function<void(const std::string& message, int current, int total)>;

    MvrScene& GetScene() { return scene_; }
    const MvrScene& GetScene() const { return scene_; }

    // Opens the file at `path` (UTF-8), which may be
    // - a project package (a ZIP archive with an entry whose last name
    //   component is "config.json" or "scene.mvr", in any case): the scene
    //   loader gets the extracted "scene.mvr", then the settings loader the
    //   extracted "config.json" (also when the scene failed);
    // - an MVR file (a ZIP archive with a "GeneralSceneDescription.xml"
    //   entry and neither of those): the scene loader gets the file itself;
    // - a settings file (its first byte that is not white space is "{" or
    //   "["): the settings loader gets the file itself.
    // True when every loader that ran succeeded. False, with nothing
    // loaded, for an empty loader, any other file, an archive that cannot be
    // read to the end intact or one that exceeds the extraction caps.
    // An archive that holds only a scene description is an MVR file: it is
    // handed to the scene loader only under a name ending in ".mvr".
    bool LoadProject(const std::string& path, const SettingsLoader& settingsLoader, const SceneLoader& sceneLoader,
                     const ProgressCallback& progress = {});
    // Why the last LoadProject gave false, as a sentence for the user
    // (UTF-8), such as "The file is empty."; empty after a success.
    const std::string& LastLoadFailure() const { return loadFailure_; }
    // Writes a project package at `path` (UTF-8): the settings writer, then
    // the scene writer write their files into a scratch folder, and both are
    // packed, settings first. The package replaces an existing file only
    // when it was written completely; on any failure the old file stays as
    // it was.
    bool SaveProject(const std::string& path, const SettingsWriter& settingsWriter, const SceneWriter& sceneWriter);
    // Why the last SaveProject failed, in plain words; empty after a success.
    const std::string& LastSaveError() const { return saveError_; }

    // The dirty state. Every state of the project has a revision of its
    // own, never given twice; the project is dirty while its revision is
    // not the one last saved or loaded.
    //
    // A change that the undo history can take back: the project gets a new
    // revision (undo and redo bring the one of the restored state back).
    void MarkModified() { revision_ = ++lastRevision_; }
    // A change that no undo step takes back (a setting outside the undo
    // snapshots): the saved state can no longer come back by undo or redo,
    // so the project stays dirty until it is saved.
    void MarkChangedOutsideHistory() {
        MarkModified();
        savedRevision_ = kNoSavedRevision;
    }
    // Undo and redo: the revision of the state they restored.
    void RestoreRevision(std::uint64_t revision) { revision_ = revision; }
    void MarkSaved() { savedRevision_ = revision_; }
    void ResetRevision() {
        revision_ = 0;
        savedRevision_ = 0;
    }
    bool IsDirty() const { return revision_ != savedRevision_; }
    std::uint64_t Revision() const { return revision_; }

private:
    bool FailLoad(std::string reason);

    MvrScene scene_;
    std::string loadFailure_;
    static constexpr std::uint64_t kNoSavedRevision = UINT64_MAX;
    std::uint64_t revision_ = 0;
    std::uint64_t savedRevision_ = 0;
    std::string saveError_;
    std::uint64_t lastRevision_ = 0;  // the newest revision given
};

// A new private scratch folder ("<prefix>" and six random characters, mode
// 0700, in the system temporary folder) for the life of the object, removed
// with everything in it afterwards. One attempt is made; on failure the path
// stays empty and Created() is false.
class ProjectScratchFolder {
public:
    explicit ProjectScratchFolder(const std::string& prefix);
    ~ProjectScratchFolder();
    ProjectScratchFolder(const ProjectScratchFolder&) = delete;
    ProjectScratchFolder& operator=(const ProjectScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    bool Created() const { return created_; }
    // The error number that kept the folder from being made; 0 otherwise.
    int CreationError() const { return error_; }

private:
    std::filesystem::path path_;
    bool created_ = false;
    int error_ = 0;
};

// Why the temporary folder failed the unpacking of a file (no space, no
// permission), with the words that `file` ("the project file") itself is not
// damaged.
std::string DescribeTemporaryFolderFailure(int error, const std::string& file = "the project file");

// The mark that a running program has a project open: an advisory lock on
// the file ".<package name>.lock" beside the package, held while the object
// lives. The system lets go of it when the holder ends in any way, so a
// crash leaves no lock that counts (the file itself may stay: it is empty).
class ProjectLock {
public:
    ProjectLock() = default;
    ~ProjectLock();
    ProjectLock(const ProjectLock&) = delete;
    ProjectLock& operator=(const ProjectLock&) = delete;

    // Takes the lock of the package at `path` (UTF-8), letting go of the one
    // held before; false when another holder has it (or it cannot be made),
    // which holds nothing.
    bool Acquire(const std::string& path);
    void Release();
    // The package whose lock is held; empty when none is.
    const std::string& HeldPath() const { return path_; }
    // Whether another holder than this program's own ProjectLock objects
    // has the lock of `path` now.
    static bool HeldElsewhere(const std::string& path);

private:
    int fd_ = -1;
    std::string path_;
};

// The lock file of the package at `path`.
std::filesystem::path ProjectLockFile(const std::filesystem::path& package);

// True when the first byte of the file that is not white space (blank, tab,
// line feed, vertical tab, form feed, carriage return) is "{" or "["; false
// when the file cannot be read, is empty or holds only white space.
bool LooksLikeJsonFile(const std::filesystem::path& path);
