/*
 * Walks a directory stream and passes its entries to the visitor while the stream is open.
 */
#include "core/base/folder_entries.h"

#include <cerrno>

#include <dirent.h>

bool ForEachFolderEntry(const std::string& folder, const FolderEntryVisitor& visit) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return false;
    }
    const int fd = ::dirfd(dir);
    bool ok = true;
    for (;;) {
        // readdir returns null both at the end and on error; only errno differs, and the visitor
        // may have changed it.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            ok = errno == 0;
            break;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        visit(name, entry->d_type, fd);
    }
    ::closedir(dir);
    return ok;
}
