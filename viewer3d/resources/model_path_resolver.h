#pragma once
// Turns the model and GDTF references of scene items (written on other
// machines: quoted, with blanks, %20, either slash, stale absolute paths,
// bare library file names) into a regular file of this computer, or into
// nothing, and keeps the answers in the renderer's path caches.
//
// Windows forms are understood: "\" separates like "/", and references
// beginning with a drive ("D:") or a backslash ("\\server\share") are foreign
// absolute paths, found only by re-rooting at a "library" folder or by file
// name. Only regular files count (symbolic links followed); folders, FIFOs,
// devices and link loops are never returned. Nothing here throws for the
// file system: an error while looking counts as "not found".

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base/path_key.h"
#include "viewer3d/resources/scene_resource_state.h"

class ResolveSession;

std::string NormalizeModelPath(const std::string& text);
// NormalizePathString of TrimAndUnquote: the key of the path caches.
std::string MakeModelPathKey(const std::string& reference);

// The file name of a reference, split at "/" and "\".
std::string ReferenceFileName(const std::string& reference);
// A drive ("D:...") or a path starting with "\" ("\\server\share"): a path
// of another computer, never tested as it stands.
bool IsForeignAbsolutePath(const std::string& reference);

// The first regular file directly in `folder` that FileNameMatches `wanted`.
std::string FindFileInDirectory(const std::string& folder, const std::string& wanted);
// The path when a regular file is there, else a regular file in its folder
// with the same stem and an extension equal ignoring case, else empty.
std::string ResolveExistingPath(const std::string& path, ResolveSession* session = nullptr);

// The library folders searched by file name: "fixtures", "trusses",
// "scene_objects", in this order.
std::vector<std::string> LibrarySearchFolders();

// What the searches of one resource update share: the library folders,
// asked for once when a search first needs them (finding the library may set
// up the user's library), and the regular-file tests of many paths in one
// folder answered from one listing of it (links are still followed).
class ResolveSession {
public:
    const std::vector<std::string>& LibraryFolders();
    bool IsRegularFile(const std::string& path);

    // Names looked up without a copy.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    using FolderEntries = std::unordered_map<std::string, char, NameHash, std::equal_to<>>;

private:
    struct Folder {
        int asked = 0;
        bool listed = false;
        // Entry name to 1 regular file, 0 anything else, 2 link (followed
        // when asked).
        FolderEntries entries;
    };
    Folder& FolderOf(std::string_view folder);

    bool libraryKnown_ = false;
    std::vector<std::string> libraryFolders_;
    std::unordered_map<std::string, Folder, NameHash, std::equal_to<>> folders_;
    // The folder asked about last (the paths of one update mostly share it);
    // elements of the map keep their place when it grows.
    std::string lastFolderName_;
    Folder* lastFolder_ = nullptr;
};

// Re-roots the reference at its first "library" component (any case) under
// the base path or one of its ancestors, then under the working folder or
// one of its ancestors.
std::string ResolveUnderLibraryFolder(const std::string& basePath, const std::string& reference);

// The file a reference names, or empty: the reference as given and with
// either separator (relative ones against the base path), then re-rooted at
// "library", then by file name in the library folders, then, when asked, by
// file name in the base folder. A session spares repeated work across the
// references of one update.
std::string ResolveModelPath(const std::string& basePath, const std::string& reference, bool searchBaseFolderByName,
                             ResolveSession* session = nullptr);

// Resolves one reference into its cache entry (blank references make no
// entry). A stored answer is kept unless `revalidate` is set; then a file
// that is gone, or a reference not found before, is searched again.
void ResolveGdtfReference(SceneResourceState& state, const std::string& basePath, const std::string& reference,
                          bool revalidate = true, ResolveSession* session = nullptr);
void ResolveModelReference(SceneResourceState& state, const std::string& basePath, const std::string& reference,
                           bool revalidate = true, ResolveSession* session = nullptr);

// The rule of both: resolves a reference into `cache` under its key.
void ResolveInto(std::unordered_map<std::string, ResolvedPathEntry>& cache, const std::string& basePath,
                 const std::string& reference, bool revalidate, ResolveSession* session);

// The resolved path stored for a reference, or empty when the reference has
// no stored resolution.
std::string LookupResolvedPath(const GdtfPathCache& cache, const std::string& reference);
