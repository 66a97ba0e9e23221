#pragma once

#include <functional>
#include <string>

// Lists a folder through the directory stream itself: every entry's name
// and the kind the listing reports for it (a dirent d_type: DT_REG, DT_DIR,
// DT_LNK, ..., or DT_UNKNOWN where the file system does not say), without
// building a path or asking the file system per entry. "." and ".." are
// left out; the order is the folder's own. `folderFd` is the open folder,
// for the callers that look at an entry of unknown kind with fstatat.
// Returns false when the folder cannot be opened or not be read to its end
// (the entries seen before the error have been visited).
using FolderEntryVisitor = std::function<void(const char* name, unsigned char kind, int folderFd)>;
bool ForEachFolderEntry(const std::string& folder, const FolderEntryVisitor& visit);
