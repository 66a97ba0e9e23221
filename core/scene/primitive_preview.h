#pragma once
// The GLB file that shows a primitive scene object ("primitive:cube",
// "primitive:cylinder;top=..;bottom=..;height=.."): the file of the object's
// name in the scene's folder when one is there, else a preview written once
// into the user's private cache ($XDG_CACHE_HOME or ~/.cache,
// "Corvalume/primitive-previews"), in a folder per hash of the
// specification, so that a changed specification gets a new mesh and
// objects without a UUID never share a mesh of another size.

#include <filesystem>
#include <string>

// The folder that holds the previews of one specification (not created);
// empty when no cache folder can be named.
std::filesystem::path PrimitivePreviewFolder(const std::string& spec);

// The file name the preview of an object gets: "primitive_<kind>_<uuid
// slug>.glb", or the default name of the kind without a UUID; empty when
// the text is no primitive.
std::string SceneObjectModelDisplayName(const std::string& spec, const std::string& uuid);

// The path of the GLB showing the primitive: `basePath` / file name when
// that exists; else the cached preview, written (through a temporary name
// renamed inside the private folder) when missing. Empty when the text is no
// primitive or the preview can be neither found nor written.
std::string ResolvePrimitiveModelPath(const std::string& spec, const std::string& uuid, const std::string& basePath);
