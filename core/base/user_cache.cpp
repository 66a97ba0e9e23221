/*
 * Finds the user's cache folder and makes private folders below it. EnsureOwnedFolder builds the
 * root through EnsurePrivateFolder, which takes an existing folder as it is, and then creates and
 * checks each further part itself, from the top down. No state is kept between calls; failure is
 * an empty path or false.
 */
#include "core/base/user_cache.h"

#include <cerrno>
#include <cstdlib>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/base/path_utils.h"

namespace fs = std::filesystem;

namespace user_cache {

fs::path Root() {
    // A relative value counts as unset: "cache" falls through to HOME.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg && PathFromUtf8(xdg).is_absolute())
        return PathFromUtf8(xdg);
    if (const char* home = std::getenv("HOME"); home && *home)
        return PathFromUtf8(home) / ".cache";
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return PathFromUtf8(entry->pw_dir) / ".cache";
    return {};
}

bool EnsurePrivateFolder(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec))
        return true;
    if (folder.has_parent_path() && folder.parent_path() != folder && !EnsurePrivateFolder(folder.parent_path()))
        return false;
    // EEXIST is no failure, since another process may have made the folder in between; the last
    // check decides.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return fs::is_directory(folder, ec);
}

namespace {

// The folder exists as a real folder of the user's, private to the user.
bool MakeOwnedFolder(const fs::path& folder) {
    struct stat info {};
    // lstat looks at a link itself, so a link to a folder fails S_ISDIR below.
    if (::lstat(folder.c_str(), &info) != 0) {
        if (errno != ENOENT || (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST))
            return false;
        if (::lstat(folder.c_str(), &info) != 0)
            return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    // Mode 0755 leaves 055 under this mask and is narrowed to 0700.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return false;
    return true;
}

}  // namespace

fs::path EnsureOwnedFolder(const fs::path& root, const fs::path& relative) {
    if (root.empty() || !EnsurePrivateFolder(root))
        return {};
    fs::path folder = root;
    for (const fs::path& part : relative) {
        // A ".." would climb out of the root, and appending "/" would replace the whole path.
        if (part.empty() || part == "." || part == ".." || part == "/")
            return {};
        folder /= part;
        if (!MakeOwnedFolder(folder))
            return {};
    }
    return folder;
}

bool IsOwnedRegularFile(const fs::path& file) {
    struct stat info {};
    return ::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid();
}

}  // namespace user_cache
