/*
 * Finds or creates the GLB file that stands for a primitive specification.
 * ResolvePrimitiveModelPath gets the file name from SceneObjectModelDisplayName, looks beside the
 * scene, then in the cache folder named by PreviewRelativeFolder, and generates the mesh only when
 * both lookups miss. An empty name or folder ends the search, and an empty result tells the caller
 * that there is nothing to show.
 */
#include "core/scene/primitive_preview.h"

#include "core/base/file_hash.h"
#include "core/base/path_utils.h"
#include "core/base/user_cache.h"
#include "core/scene/glb_writer.h"
#include "core/scene/primitive_mesh.h"

namespace fs = std::filesystem;

namespace {

// Bumped when the generated meshes change, so old previews are not reused.
constexpr const char* kPreviewVersion = "primitive-preview-1\n";

fs::path PreviewRelativeFolder(const std::string& spec) {
    // The version text is hashed in front of the normalised specification, so a change to either
    // one leads to another folder.
    const std::string hash = ComputeSha256Hex(std::string(kPreviewVersion) + NormalizeModelRef(spec));
    return fs::path("Corvalume") / "primitive-previews" / hash.substr(0, 24);
}

}  // namespace

fs::path PrimitivePreviewFolder(const std::string& spec) {
    // Joining an empty root would give a path relative to the working directory, so the empty path
    // is returned instead.
    const fs::path root = user_cache::Root();
    return root.empty() ? fs::path() : root / PreviewRelativeFolder(spec);
}

std::string SceneObjectModelDisplayName(const std::string& spec, const std::string& uuid) {
    std::string kind;
    if (!IdentifyPrimitiveSpec(spec, kind))
        return {};
    const std::string name = MakePrimitiveGlbFileName(spec, uuid);
    return name.empty() ? GetDefaultPrimitiveGlbFileName(spec) : name;
}

std::string ResolvePrimitiveModelPath(const std::string& spec, const std::string& uuid, const std::string& basePath) {
    const std::string name = SceneObjectModelDisplayName(spec, uuid);
    if (name.empty())
        return {};
    if (!basePath.empty()) {
        std::error_code ec;
        const fs::path beside = PathFromUtf8(basePath) / PathFromUtf8(name);
        if (fs::is_regular_file(beside, ec))
            return PathToUtf8String(beside);
    }
    const fs::path folder = user_cache::EnsureOwnedFolder(user_cache::Root(), PreviewRelativeFolder(spec));
    if (folder.empty())
        return {};
    const fs::path target = folder / PathFromUtf8(name);
    if (user_cache::IsOwnedRegularFile(target))
        return PathToUtf8String(target);
    std::error_code ec;
    // symlink_status does not follow links, so even a dangling link counts as present and is
    // removed before writing.
    if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) {
        fs::remove(target, ec);  // a link or anything else planted there
    }
    if (!WritePrimitiveSpecGlb(spec, target) || !user_cache::IsOwnedRegularFile(target))
        return {};
    return PathToUtf8String(target);
}
