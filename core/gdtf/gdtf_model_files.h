#pragma once
// Small rules the GDTF geometry loaders apply to an extracted archive: where
// a model's file lies, how a model mesh is stretched to the size the
// description gives it, which geometries are beams or lenses, and how walked
// geometry nodes are named. Stateless; safe on any thread.

#include <cstddef>
#include <map>
#include <string>

#include "core/scene/mesh.h"

namespace tinyxml2 {
class XMLElement;
}  // namespace tinyxml2

// One Models/Model entry of a fixture type, as the geometry loaders use it.
struct GdtfModelInfo {
    std::string file;           // the File attribute when it holds a non-blank character, else empty
    std::string primitiveType;  // the PrimitiveType attribute, or empty
    float length = 0.0f;        // metres; 0 when absent or not a number
    float width = 0.0f;
    float height = 0.0f;
};

// Models by their Name exactly as written.
using GdtfModelTable = std::map<std::string, GdtfModelInfo>;

// The model file for a model's File attribute below extractionFolder/models:
// first models/<ext>/<stem><ext> (".3ds", then ".glb" when File has no
// extension), then the first file of the models tree (links followed, in
// directory order) whose stem equals File's stem exactly and whose extension
// matches, ignoring case. Empty text when nothing matches or there is no
// models folder. File-system errors other than a missing path propagate as
// std::filesystem::filesystem_error.
std::string FindGdtfModelFile(const std::string& extractionFolder, const std::string& file);

// modelsFolder/<extension without dot>/<stem><extension> when something
// exists there, else empty text.
std::string GdtfModelCandidatePath(const std::string& modelsFolder, const std::string& stem,
                                   const std::string& extension);

// Whether the path's extension equals `extension` (with its dot), ignoring
// ASCII case.
bool HasExtensionIgnoreCase(const std::string& path, const std::string& extension);

// Stretches the mesh on each axis on its own so that its x, y and z extents
// (millimetres) become length, width and height (metres) × 1000. An axis
// whose size or extent is not above 0 keeps its extent. Normals and texture
// coordinates are left alone.
void ScaleMeshToGdtfModel(Mesh& mesh, float length, float width, float height);

// Whether a geometry is a beam or lens: its parent is one, its element name
// contains "beam", or its Name, its model's name or its model's File contains
// "lens", "optic" or "glass" (ASCII case ignored). modelName may be null.
bool IsGdtfLensGeometry(const tinyxml2::XMLElement* geometry, const GdtfModelTable& models, const char* modelName,
                        bool parentIsLens);

// Whether the text contains "beam", ignoring ASCII case.
bool NameContainsBeam(const std::string& text);

// Whether text contains word, ignoring ASCII case; false when either is empty.
bool ContainsIgnoreCase(const std::string& text, const std::string& word);

// Whether a PrimitiveType text names a primitive (not empty, not "undefined"
// in any case).
bool HasDefinedPrimitiveType(const std::string& primitiveType);

// Node kinds passed to MakeGdtfGeometryNodeName.
inline constexpr int kGdtfNodeKindAxis = 1;
inline constexpr int kGdtfNodeKindBeam = 2;

// "Axis_", "Emitter_" or "Geometry_" (by kind) followed by the geometry's
// Name as written, or by nodeCount (the index the new node gets) when the
// Name is absent or blank.
std::string MakeGdtfGeometryNodeName(std::size_t nodeCount, int kind, const tinyxml2::XMLElement* geometry);
