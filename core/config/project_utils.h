#pragma once
// Where things are: the installed library and resources next to the
// executable, the per-user data folder, the user's writable library (with the
// "CORVALUME_LIBRARY_PATH" override) and the file that remembers the last
// project. Also the library bootstrap, which copies every installed library
// file that the user's library lacks into it and never overwrites a file
// already there.
//
// Texts are UTF-8 throughout. Called on the GUI thread; nothing is locked.
// The user data folder comes from the GUI framework's standard paths, which
// need an application object with its name set (in tests: wxInitializer plus
// SetAppName); without one there is no framework folder and the private
// temporary fallback is used.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class Logger;

// What one bootstrap run did.
struct LibraryBootstrapResult {
    bool completed = false;             // the whole tree was walked without error
    std::uint64_t copied = 0;           // files copied
    std::uint64_t skippedExisting = 0;  // files left alone because the target existed
    std::uint64_t dirsCreated = 0;      // folders created
    std::vector<std::string> errors;    // in the order they occurred
};

namespace ProjectUtils {

// The GUI framework's per-user application data folder as UTF-8 ("~/.Name"
// on Linux), without creating it; empty while no application object exists.
std::string GetFrameworkUserDataDir();

// Folder of the running executable (the GUI framework's executable path).
std::filesystem::path GetExecutableDir();
// Makes GetExecutableDir return `dir` (an empty path restores the real one),
// so that the searches beside the executable can be exercised on test trees.
void SetExecutableDirForTesting(const std::filesystem::path& dir);

// "library"/subfolder found from the executable's folder upwards (3 levels),
// then from the working folder upwards; else the executable's folder joined
// with it (which need not exist). Never empty. An empty subfolder names the
// library root.
std::filesystem::path GetInstalledLibraryPath(const std::string& subfolder);
std::filesystem::path GetInstalledLibraryRoot();
// Absolute path of the installed subfolder when it exists as a folder, else "".
std::string GetExistingInstalledLibraryPath(const std::string& subfolder);

// The "resources" folder found like the library, else the framework's
// resources folder when it exists, else an empty path.
std::filesystem::path GetResourcesPath();

// The user data folder (created when missing), absolute. When the
// framework's folder cannot be created, a private folder in the system's
// temporary folder ("Corvalume-<uid>", mode 0700, owned by this user, no
// symbolic link) serves instead; when that is not possible either, nothing.
std::optional<std::filesystem::path> GetUserDataPath();

// Creates the folder with its parents and proves it writable with a probe
// file that is removed again. False for an empty path.
bool IsWritableDirectory(const std::filesystem::path& path);

// The writable library subfolder (created): below "CORVALUME_LIBRARY_PATH"
// when that names a writable folder, else in the user library, which is
// brought up to date with the installed library first. Empty when neither
// works (reported on standard error).
std::string GetWritableLibraryPath(const std::string& subfolder);

// The library subfolder to read from: a writable installed one in place,
// else the writable library, else the installed path. Empty on failure.
std::string GetDefaultLibraryPath(const std::string& subfolder);

// "last_project.txt" in the user data folder, or "" without one.
std::string GetLastProjectFilePath();
// The remembered project when it names an existing file (a relative path is
// tried against the working folder, then beside the executable).
std::optional<std::string> LoadLastProjectPath();
// Remembers `path` (made absolute; empty forgets the project). The file is
// replaced whole through a temporary file: false, with the old content kept,
// when anything fails.
bool SaveLastProjectPath(const std::string& path);
// Removes the temporary files that saves of ended processes left beside the
// remembered project (a save killed before its rename), at start-up.
void RemoveLastProjectLeftovers();

// The start-up bootstrap: runs it into the user data folder and logs one
// INFO summary line and one ERROR line per error.
void RunStartupLibraryBootstrap(Logger& logger);
void RunStartupLibraryBootstrap();

}  // namespace ProjectUtils

// Copies into `userDataFolder`/"library" every installed file it lacks.
LibraryBootstrapResult BootstrapUserLibrary(const std::filesystem::path& installedRoot,
                                            const std::filesystem::path& userDataFolder);

// Copies every regular file of `sourceRoot` whose target does not exist yet
// into `destinationRoot` and creates the folders; stops at the first error
// (what was copied stays). Updates `result`; true when the walk completed.
bool CopyLibraryTree(const std::filesystem::path& sourceRoot, const std::filesystem::path& destinationRoot,
                     LibraryBootstrapResult& result);

// `relative` below `start`, then below each parent, for `levels` parents
// (stopping at the root); the first candidate that exists in any form.
std::optional<std::filesystem::path> FindUpwards(const std::filesystem::path& start,
                                                 const std::filesystem::path& relative, int levels);

// The absolute form of `path` as UTF-8, or "" when it cannot be made absolute.
std::string AbsolutePathToUtf8(const std::filesystem::path& path);
