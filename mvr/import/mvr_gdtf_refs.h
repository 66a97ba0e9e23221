#pragma once
// GDTF and model references of an imported scene: finding the files they
// name inside the extracted package, keeping references relative to the
// scene folder, and the type data of each GDTF file, once per import.

#include <filesystem>
#include <optional>
#include <string>

#include "core/scene/scene_types.h"
#include "mvr/import/mvr_import_context.h"

// The lower-case file name of a reference with its stem trimmed and ".gdtf"
// added when it has no extension; empty for an empty key.
std::string MakeGdtfFileNameKey(const std::string& reference);

// The full path of the file a GDTF reference names in the scene folder: the
// exact join of its key form, then the same path matched component by
// component without regard to case, then a scan of the scene folder by stem
// and file name. When nothing matches, the joined path (where no file
// exists). Empty only for a reference whose key form is empty.
std::string FindGdtfInSceneFolder(const MvrScene& scene, const std::string& reference);

// FindGdtfInSceneFolder through the per-import cache of key forms.
std::string ResolveGdtfPathCached(MvrImportContext& context, const std::string& reference);

// Whether a path from ResolveGdtfPathCached names an existing file; looked
// at once per path and import.
bool GdtfPathExists(MvrImportContext& context, const std::string& path);
// The same file relative to the scene folder, when it can be.
std::string ResolveGdtfSpecRelative(MvrImportContext& context, const std::string& reference);

// `path` relative to the scene folder when it is absolute and a relative
// form exists; otherwise `path` as it is.
std::string MakeScenePathRelative(const MvrScene& scene, const std::string& path);
// MakeScenePathRelative through a per-import memo of paths.
std::string MakeScenePathRelativeCached(MvrImportContext& context, const std::string& path);
// A relative `path` joined to the scene folder (when it is known).
std::string ResolveAgainstSceneFolder(const MvrScene& scene, const std::string& path);
// FindGdtfInSceneFolder of the reference's key form; empty for an empty key.
std::string LocateGdtfFile(const MvrScene& scene, const std::string& reference);

// Type name, weight and power of a GDTF file, read once per import (also
// when the read fails).
const GdtfTypeInfo& LookupGdtfTypeInfo(MvrImportContext& context, const std::string& path);

// A file reference read from a scene description stays inside the scene
// folder: an absolute reference or one that climbs out with ".." becomes its
// bare file name (one WARN line naming `what` and the reference). Other
// references come back unchanged.
std::string ConfineSceneReference(const std::string& reference, const std::string& what);

// The existing path below `base` whose components equal those of
// `relativeKey` ("/"-separated) without regard to ASCII case (a final
// component may also differ by blanks before ".gdtf"); nothing when there is
// none.
std::optional<std::filesystem::path> FindPathIgnoringCase(const std::filesystem::path& base,
                                                          const std::string& relativeKey);

struct FolderListingMemo;
// While one is alive, FindPathIgnoringCase on this thread lists each folder
// once and answers later look-ups in it from that listing, as a walk of the
// folder in its own order would. For a stretch of work that writes nothing
// into the folders it searches (the walk of one scene description).
class FolderListingMemoScope {
public:
    FolderListingMemoScope();
    ~FolderListingMemoScope();
    FolderListingMemoScope(const FolderListingMemoScope&) = delete;
    FolderListingMemoScope& operator=(const FolderListingMemoScope&) = delete;

private:
    FolderListingMemo* memo_;
    FolderListingMemo* outer_;
};

// Whether anything exists at `path`. Absence, a file where a folder was
// expected and an over-long name count as "not there"; any other failure
// throws std::filesystem::filesystem_error.
bool ScenePathExists(const std::filesystem::path& path);
