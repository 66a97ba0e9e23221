#pragma once
// Writes primitive geometry as binary glTF 2.0 files (".glb").

#include <filesystem>
#include <string>

#include "core/scene/primitive_mesh.h"

// Writes the primitive named by a specification or generated-file reference
// ("primitive:cube", "primitive:cylinder;top=0.2;axis=x", ".../primitive_
// sphere_x.glb"). Returns false, writing nothing, when it names no primitive.
bool WritePrimitiveSpecGlb(const std::string& spec, const std::filesystem::path& outputPath);

// Writes the data as one mesh with positions, normals and 16-bit indices in
// metres. The file is written under a temporary name beside the target and
// renamed over it only when every byte was written. Returns whether the file
// is in place.
bool WritePrimitiveGlb(const PrimitiveMeshData& data, const std::filesystem::path& outputPath);

// The bytes that WritePrimitiveGlb writes (empty when the data have no
// positions or no indices).
std::string BuildPrimitiveGlbBytes(const PrimitiveMeshData& data);
