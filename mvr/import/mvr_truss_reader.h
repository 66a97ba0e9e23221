#pragma once
// Helpers of the truss element reader.

#include <functional>
#include <string>

struct Truss;

// The path's extension, lower-cased, is ".3ds", ".glb" or ".gltf"; false for
// an empty text or a path without extension.
bool IsSupportedModelExtension(const std::string& path);

// The function that loads a truss type file for the truss reader
// (LoadTrussDefinition unless replaced). Replacing it lets tests count and
// steer the loads; an empty function restores LoadTrussDefinition. GUI
// thread only.
using TrussDefinitionLoader = std::function<bool(const std::string& path, Truss& truss)>;
void SetTrussDefinitionLoaderForTesting(TrussDefinitionLoader loader);
