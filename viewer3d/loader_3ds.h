#pragma once
// Reader for 3D Studio binary models (".3ds"): every object's triangles merged
// into one Mesh (coordinates as stored, taken as millimetres), one model
// colour from the materials the faces use, texture coordinates, and one
// texture image found beside the model.

#include <filesystem>
#include <string>

#include "core/scene/mesh.h"

// Reads `path` (UTF-8) into `mesh`, appending to what it holds; true when the
// file gave at least one vertex and one triangle. Texture names come from the
// file, so only their file-name part is used and the search never leaves
// `textureSearchRoot` (an archive's scratch folder, the library root); when
// that is empty or does not contain the model, only the model's folder tree is
// searched. File-system errors while probing texture candidates propagate.
bool Load3DS(const std::string& path, Mesh& mesh, const std::string& textureSearchRoot = std::string());

// Finds the texture named in a model (only its file-name part is used) and
// decodes it into the mesh; false when none is found or it does not decode.
bool Load3dsTexture(const std::filesystem::path& modelFolder, const std::string& textureName, Mesh& mesh,
                    const std::filesystem::path& searchRoot = {});

// Looks for the texture: in the model's folder, then in each parent folder up
// to `searchRoot` (the model's folder when empty or not above it), then by
// file name without case in the model's folder tree. True with `found` set.
bool Resolve3dsTexturePath(const std::filesystem::path& modelFolder, const std::string& textureName,
                           std::filesystem::path& found, const std::filesystem::path& searchRoot = {});

// Searches `folder` and its subfolders down to four levels below it for a
// regular file (symbolic links skipped) whose name equals the file-name part
// of `wanted` without case; gives up after 5,000 files.
bool FindFileCaseInsensitive(const std::filesystem::path& folder, const std::filesystem::path& wanted,
                             std::filesystem::path& found);

// Whether the file-name parts of two paths are equal after ASCII lower-casing.
bool FileNameEqualsIgnoreCase(const std::filesystem::path& a, const std::filesystem::path& b);
