/*
 * Resolves the folders and files the program works with by trying candidates in a fixed order and
 * taking the first that passes a check on disk. Upward searches from the executable's folder and
 * then the working folder find the installed library, which the bootstrap merges into the user
 * data folder before the writable library is handed out. Disk queries take an error_code, so
 * failures come back as an empty path, an empty string, nullopt or false, or as entries in
 * LibraryBootstrapResult. The one piece of state kept between calls is the executable folder
 * override, which has to be set before the lookups it should affect.
 */
#include "core/config/project_utils.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/stdpaths.h>

#include "core/base/atomic_file.h"
#include "core/base/file_utils.h"
#include "core/base/framework_paths.h"
#include "core/base/logger.h"
#include "core/base/path_utils.h"

namespace fs = std::filesystem;

namespace {

// Counts parents, not folders: with 3, FindUpwards looks in the start folder and three above it,
// four in all.
constexpr int kSearchLevels = 3;
constexpr const char* kLibraryOverrideVariable = "CORVALUME_LIBRARY_PATH";
// IsWritableDirectory truncates and then deletes a file of this name, so no real library file may
// use it.
constexpr const char* kWriteProbeName = ".corvalume_write_test.tmp";
constexpr const char* kLastProjectFileName = "last_project.txt";

// A function-local static is built on first use, so it is ready even when called during static
// initialisation. The returned reference is mutable, and SetExecutableDirForTesting assigns
// through it.
fs::path& ExecutableDirOverride() {
    static fs::path dir;
    return dir;
}

using framework_paths::HasFrameworkApp;

std::string FromWx(const wxString& text) {
    // The buffer has to stay alive until the string below has copied its bytes. Copying by length
    // rather than up to a terminator keeps embedded null characters.
    const wxScopedCharBuffer utf8 = text.ToUTF8();
    return std::string(utf8.data(), utf8.length());
}

// `base` joined with `subfolder`, without a trailing separator when the
// subfolder is empty.
fs::path JoinSubfolder(const fs::path& base, const std::string& subfolder) {
    return subfolder.empty() ? base : base / PathFromUtf8(subfolder);
}

std::string Utf8(const fs::path& path) { return PathToUtf8String(path); }

bool IsFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// Creates the folder with its parents; true when it exists as a folder.
bool EnsureFolder(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    // The creation error is ignored on purpose: what counts is whether a folder is there
    // afterwards, whether this call or something else made it.
    return IsFolder(path);
}

// A temporary folder only this user can use: "Corvalume-<uid>" in the
// system's temporary folder, created with mode 0700. An existing entry of
// that name is used only when it is a real folder (not a symbolic link)
// owned by this user; its mode is then narrowed to 0700.
std::optional<fs::path> PrivateTemporaryDataFolder() {
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec || temp.empty()) {
        return std::nullopt;
    }
    const uid_t uid = ::geteuid();
    const fs::path folder = temp / ("Corvalume-" + std::to_string(uid));
    const std::string native = folder.native();
    // EEXIST is let through because the folder normally remains from an earlier run; the checks
    // below then decide whether that entry may be used.
    if (::mkdir(native.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::nullopt;
    }
    struct stat info {};
    // lstat looks at the entry itself, whereas stat would follow a symbolic link and report on its
    // target. The ownership test matters because other users can create entries in a shared
    // temporary folder.
    if (::lstat(native.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid) {
        return std::nullopt;
    }
    // The mask picks out the group and other permission bits. Mode 0755 gives 0055, so the folder
    // is narrowed; mode 0700 gives 0 and chmod is not called.
    if ((info.st_mode & 0077) != 0 && ::chmod(native.c_str(), 0700) != 0) {
        return std::nullopt;
    }
    const fs::path absolute = fs::absolute(folder, ec);
    if (ec) {
        return std::nullopt;
    }
    return absolute;
}

// Creates `folder` with its parents and counts it when it was created; on
// failure records `what`, the folder, "': " and the system's reason.
bool CreateCountedFolder(const fs::path& folder, const char* what, LibraryBootstrapResult& result) {
    std::error_code ec;
    // Returns false without an error when the folder already exists, so existing folders succeed
    // uncounted. A call that also has to create missing parents still adds only one to
    // dirsCreated.
    const bool created = fs::create_directories(folder, ec);
    if (ec) {
        result.errors.push_back(what + Utf8(folder) + "': " + ec.message());
        return false;
    }
    if (created) {
        ++result.dirsCreated;
    }
    return true;
}

}  // namespace

std::optional<fs::path> FindUpwards(const fs::path& start, const fs::path& relative, int levels) {
    fs::path current = start;
    // Without this, "/a/b/" would spend one level on reaching "/a/b", since parent_path only
    // removes the trailing separator. The root itself has no relative part and is left as it is.
    if (!current.has_filename() && current.has_relative_path()) {
        current = current.parent_path();  // drop a trailing separator
    }
    // With levels 3, start "/opt/app/build/bin" and relative "library", the candidates are
    // "/opt/app/build/bin/library", "/opt/app/build/library", "/opt/app/library" and
    // "/opt/library".
    for (int level = 0; level <= levels; ++level) {
        // An absolute `relative` is tested as it stands, whatever the current folder. An empty one
        // leaves the candidate empty, so the search finds nothing instead of returning the start
        // folder.
        const fs::path candidate = (relative.is_absolute() || relative.empty()) ? relative : current / relative;
        std::error_code ec;
        // symlink_status does not follow links, so even a link whose target is missing counts as
        // found.
        if (!candidate.empty() && fs::exists(fs::symlink_status(candidate, ec))) {
            return candidate;
        }
        const fs::path parent = current.parent_path();
        // The root is its own parent, and a single relative component has an empty one; both end
        // the climb early.
        if (parent.empty() || parent == current) {
            break;
        }
        current = parent;
    }
    return std::nullopt;
}

std::string AbsolutePathToUtf8(const fs::path& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) {
        return {};
    }
    return Utf8(absolute);
}

bool CopyLibraryTree(const fs::path& sourceRoot, const fs::path& destinationRoot, LibraryBootstrapResult& result) {
    std::error_code ec;
    if (!fs::is_directory(sourceRoot, ec)) {
        result.errors.push_back("Installed library root is not available: " + Utf8(sourceRoot));
        return false;
    }
    // The message prefix ends with an opening quote, which CreateCountedFolder closes after the
    // folder name.
    if (!CreateCountedFolder(destinationRoot, "Could not create destination root '", result)) {
        return false;
    }

    // Returns false so that callers can record the error and leave the walk in a single statement.
    const auto traversalError = [&](const std::error_code& error) {
        result.errors.push_back("Failed while traversing '" + Utf8(sourceRoot) + "': " + error.message());
        return false;
    };

    fs::recursive_directory_iterator it(sourceRoot, ec);
    if (ec) {
        return traversalError(ec);
    }
    const fs::recursive_directory_iterator end;
    for (; it != end; it.increment(ec)) {
        if (ec) {
            return traversalError(ec);
        }
        // For source root "/opt/library" and entry "/opt/library/a/b.txt" the relative part is
        // "a/b.txt", which is then appended to the destination root.
        const fs::directory_entry& entry = *it;
        // The walk builds every entry's path by appending to the source root,
        // so the relative part follows lexically.
        const fs::path relative = entry.path().lexically_relative(sourceRoot);
        // Guards the join below: a relative part starting with ".." would place the target outside
        // the destination root.
        if (relative.empty() || *relative.begin() == "..") {
            result.errors.push_back("Failed to compute relative path for '" + Utf8(entry.path()) +
                                    "': " + std::make_error_code(std::errc::invalid_argument).message());
            return false;
        }
        const fs::path target = destinationRoot / relative;

        const bool isFolder = entry.is_directory(ec);
        if (ec) {
            return traversalError(ec);
        }
        if (isFolder) {
            if (!CreateCountedFolder(target, "Could not create directory '", result)) {
                return false;
            }
            continue;
        }
        const bool isFile = entry.is_regular_file(ec);
        if (ec) {
            return traversalError(ec);
        }
        // Sockets, pipes and devices are passed over without being counted or reported.
        if (!isFile) {
            continue;
        }
        // A separate error code, because a target that does not exist is the normal case here and
        // must not look like a failure of the walk.
        std::error_code statusError;
        // The link itself is examined, so a dangling link at the target also counts as existing
        // and is left alone.
        if (fs::exists(fs::symlink_status(target, statusError))) {
            ++result.skippedExisting;
            continue;
        }
        const fs::path parent = target.parent_path();
        // The walk yields a folder before its contents, so the parent normally exists by now. A
        // folder created here is not added to dirsCreated.
        fs::create_directories(parent, ec);
        if (ec) {
            result.errors.push_back("Could not create parent directory '" + Utf8(parent) + "': " + ec.message());
            return false;
        }
        // With copy_options::none an existing target is an error, so a file that appears after the
        // check above is still not overwritten.
        fs::copy_file(entry.path(), target, fs::copy_options::none, ec);
        if (ec) {
            result.errors.push_back("Could not copy '" + Utf8(entry.path()) + "' to '" + Utf8(target) +
                                    "': " + ec.message());
            return false;
        }
        ++result.copied;
    }
    // A failed increment turns the iterator into the end iterator, which ends the loop; without
    // this check a broken-off walk would be reported as complete.
    if (ec) {
        return traversalError(ec);
    }
    return true;
}

// Safe to repeat, since existing targets are skipped: two subfolders holding five files give
// copied 5 and dirsCreated 2 on an empty destination, then copied 0 and skippedExisting 5 on the
// next run. A file deleted from the user's library is copied again. Every early return leaves
// `completed` false and one text in `errors`.
LibraryBootstrapResult BootstrapUserLibrary(const fs::path& installedRoot, const fs::path& userDataFolder) {
    LibraryBootstrapResult result;
    if (installedRoot.empty() || userDataFolder.empty()) {
        result.errors.push_back("Bootstrap skipped because installed or user-data path is empty.");
        return result;
    }
    std::error_code ec;
    if (!fs::is_directory(installedRoot, ec) || ec) {
        result.errors.push_back("Bootstrap skipped because installed library root is missing.");
        return result;
    }
    const fs::path destination = userDataFolder / "library";
    // Created before CopyLibraryTree runs, which then finds it in place, so the library root is
    // not part of dirsCreated.
    fs::create_directories(destination, ec);
    if (ec) {
        result.errors.push_back("Could not create user library root '" + Utf8(destination) + "': " + ec.message());
        return result;
    }
    if (CopyLibraryTree(installedRoot, destination, result)) {
        result.completed = true;
    }
    return result;
}

namespace ProjectUtils {

std::string GetFrameworkUserDataDir() { return framework_paths::UserDataDir(); }

fs::path GetExecutableDir() {
    if (!ExecutableDirOverride().empty()) {
        return ExecutableDirOverride();
    }
    fs::path executable;
    executable = PathFromUtf8(framework_paths::ExecutablePath());
    // Falls back to the link Linux keeps to the running program. If reading that fails too, the
    // path stays empty and so does the returned folder.
    if (executable.empty()) {
        std::error_code ec;
        executable = fs::read_symlink("/proc/self/exe", ec);
    }
    return executable.parent_path();
}

void SetExecutableDirForTesting(const fs::path& dir) { ExecutableDirOverride() = dir; }

fs::path GetInstalledLibraryPath(const std::string& subfolder) {
    const fs::path executableDir = GetExecutableDir();
    const fs::path relative = JoinSubfolder("library", subfolder);
    // The executable's folder goes first, so a "library" folder near the working folder is used
    // only when none lies near the program.
    if (auto found = FindUpwards(executableDir, relative, kSearchLevels)) {
        return *found;
    }
    std::error_code ec;
    const fs::path workingDir = fs::current_path(ec);
    if (!ec) {
        if (auto found = FindUpwards(workingDir, relative, kSearchLevels)) {
            return *found;
        }
    }
    return executableDir / relative;
}

fs::path GetInstalledLibraryRoot() { return GetInstalledLibraryPath(""); }

std::string GetExistingInstalledLibraryPath(const std::string& subfolder) {
    const fs::path path = GetInstalledLibraryPath(subfolder);
    if (!IsFolder(path)) {
        return {};
    }
    return AbsolutePathToUtf8(path);
}

fs::path GetResourcesPath() {
    if (auto found = FindUpwards(GetExecutableDir(), "resources", kSearchLevels)) {
        return *found;
    }
    std::error_code ec;
    const fs::path workingDir = fs::current_path(ec);
    if (!ec) {
        if (auto found = FindUpwards(workingDir, "resources", kSearchLevels)) {
            return *found;
        }
    }
    if (HasFrameworkApp()) {
        const fs::path frameworkDir = PathFromUtf8(FromWx(wxStandardPaths::Get().GetResourcesDir()));
        if (!frameworkDir.empty() && fs::exists(frameworkDir, ec)) {
            return frameworkDir;
        }
    }
    return {};
}

std::optional<fs::path> GetUserDataPath() {
    const fs::path frameworkDir = PathFromUtf8(GetFrameworkUserDataDir());
    // EnsureFolder creates the folder, so merely asking for the path can change the disk. An empty
    // framework path skips straight to the temporary folder.
    if (!frameworkDir.empty() && EnsureFolder(frameworkDir)) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(frameworkDir, ec);
        if (!ec) {
            return absolute;
        }
    }
    return PrivateTemporaryDataFolder();
}

bool IsWritableDirectory(const fs::path& path) {
    if (path.empty() || !EnsureFolder(path)) {
        return false;
    }
    const fs::path probe = path / kWriteProbeName;
    {
        // The inner scope closes the probe before it is removed. Opening it for writing is the
        // test itself: permission bits alone would not reveal a read-only file system.
        std::ofstream out(probe, std::ios::out | std::ios::trunc);
        if (!out.is_open()) {
            return false;
        }
    }
    std::error_code ec;
    fs::remove(probe, ec);
    return true;
}

std::string GetWritableLibraryPath(const std::string& subfolder) {
    // A variable set to an empty string counts as not set.
    if (const char* value = std::getenv(kLibraryOverrideVariable); value && *value) {
        const fs::path root = PathFromUtf8(value);
        // The override root must already exist, as only the subfolder below it is created. A root
        // that is no folder is passed over without a message, and the user library is used.
        if (IsFolder(root)) {
            const fs::path candidate = JoinSubfolder(root, subfolder);
            if (IsWritableDirectory(candidate)) {
                return AbsolutePathToUtf8(candidate);
            }
            std::cerr << "ProjectUtils::GetWritableLibraryPath could not use CORVALUME_LIBRARY_PATH for subdir '"
                      << subfolder << "' because path is not writable: " << Utf8(candidate) << std::endl;
        }
    }
    if (const auto userData = GetUserDataPath()) {
        (void)BootstrapUserLibrary(GetInstalledLibraryRoot(), *userData);
        const fs::path candidate = JoinSubfolder(*userData / "library", subfolder);
        if (IsWritableDirectory(candidate)) {
            return AbsolutePathToUtf8(candidate);
        }
    }
    std::cerr << "ProjectUtils::GetWritableLibraryPath failed for subdir '" << subfolder
              << "'. Checked CORVALUME_LIBRARY_PATH and user-data library fallback." << std::endl;
    return {};
}

std::string GetDefaultLibraryPath(const std::string& subfolder) {
    const std::string installed = GetExistingInstalledLibraryPath(subfolder);
    // IsWritableDirectory would create a missing folder, but a missing installed one has already
    // come back as an empty string and never reaches it.
    if (!installed.empty() && IsWritableDirectory(PathFromUtf8(installed))) {
        return installed;
    }
    const std::string writable = GetWritableLibraryPath(subfolder);
    if (!writable.empty()) {
        return writable;
    }
    // Last resort for reading: this path may be read-only or may not exist, so callers cannot
    // assume they can write there.
    const std::string fallback = AbsolutePathToUtf8(GetInstalledLibraryPath(subfolder));
    if (fallback.empty()) {
        std::cerr << "ProjectUtils::GetDefaultLibraryPath failed for subdir '" << subfolder << "'." << std::endl;
    }
    return fallback;
}

std::string GetLastProjectFilePath() {
    const auto userData = GetUserDataPath();
    if (!userData || !EnsureFolder(*userData)) {
        return {};
    }
    return Utf8(*userData / kLastProjectFileName);
}

void RemoveLastProjectLeftovers() {
    // LoadLastProjectPath yields a path only for a project that is still a regular file, so
    // nothing is cleaned up after one that was moved or deleted.
    if (const std::optional<std::string> project = LoadLastProjectPath()) {
        RemoveStaleTemporaryFiles(PathFromUtf8(*project));
    }
}

std::optional<std::string> LoadLastProjectPath() {
    const std::string filePath = GetLastProjectFilePath();
    if (filePath.empty()) {
        return std::nullopt;
    }
    std::ifstream in(PathFromUtf8(filePath), std::ios::binary);
    if (!in.is_open()) {
        return std::nullopt;
    }
    std::string line;
    std::getline(in, line);
    // An empty first line means no project is remembered, which is the state SaveLastProjectPath
    // writes for an empty path.
    if (line.empty()) {
        return std::nullopt;
    }
    const fs::path stored = PathFromUtf8(line);
    // An absolute path is checked only where it points; the two fallback folders below serve
    // relative ones.
    if (stored.is_absolute()) {
        if (core::IsRegularFile(stored)) {
            return Utf8(stored);
        }
        return std::nullopt;
    }
    std::error_code ec;
    const fs::path fromWorkingDir = fs::absolute(stored, ec);
    if (!ec && core::IsRegularFile(fromWorkingDir)) {
        return Utf8(fromWorkingDir);
    }
    const fs::path besideExecutable = fs::absolute(GetExecutableDir() / stored, ec);
    if (!ec && core::IsRegularFile(besideExecutable)) {
        return Utf8(besideExecutable);
    }
    return std::nullopt;
}

bool SaveLastProjectPath(const std::string& path) {
    const std::string filePath = GetLastProjectFilePath();
    if (filePath.empty()) {
        return false;
    }
    std::string content;
    if (!path.empty()) {
        content = AbsolutePathToUtf8(PathFromUtf8(path));
        // If the path cannot be made absolute it is stored as given, and LoadLastProjectPath
        // resolves it when reading.
        if (content.empty()) {
            content = path;
        }
    }
    return WriteFileAtomically(PathFromUtf8(filePath), content);
}

void RunStartupLibraryBootstrap(Logger& logger) {
    const auto userData = GetUserDataPath();
    if (!userData) {
        logger.Log(Logger::WARN, "Library bootstrap migration skipped: no writable user-data directory.");
        return;
    }
    const fs::path installedRoot = GetInstalledLibraryRoot();
    const LibraryBootstrapResult result = BootstrapUserLibrary(installedRoot, *userData);
    // Written for failed runs as well; completed=false with copied above 0 means that the walk
    // stopped partway and the files copied so far remain.
    logger.Log(Logger::INFO, "Library bootstrap migration (installed='" + Utf8(installedRoot) + "', userData='" +
                                 Utf8(*userData) + "') completed=" + (result.completed ? "true" : "false") +
                                 ", copied=" + std::to_string(result.copied) +
                                 ", skipped_existing=" + std::to_string(result.skippedExisting) +
                                 ", dirs_created=" + std::to_string(result.dirsCreated) +
                                 ", errors=" + std::to_string(result.errors.size()));
    for (const std::string& error : result.errors) {
        logger.Log(Logger::ERROR, "Library bootstrap migration error: " + error);
    }
}

void RunStartupLibraryBootstrap() { RunStartupLibraryBootstrap(Logger::Instance()); }

}  // namespace ProjectUtils
