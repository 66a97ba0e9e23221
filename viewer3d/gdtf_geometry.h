#pragma once
// The geometry of a GDTF fixture type: its tree of geometries walked into
// placed model meshes (for drawing, symbol calibration and previews) and into
// a node tree with the axis and beam nodes (for the renderer's moving parts).
//
// Placements keep the offsets of the GDTF file (metres); model meshes are
// stretched to the model's Length, Width and Height in millimetres. Callers
// combine the two.
//
// Both loaders read the archive through the GDTF cache and hold its lock for
// the whole call; each model file is read once per cache entry and each
// problem reported on the console once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/scene/mesh.h"
#include "core/scene/scene_types.h"

// Most geometry nodes that one walk makes; the walk of a fixture type with
// more stops there, with one warning per cache entry.
inline constexpr std::size_t kMaxGdtfGeometryNodes = 20000;

// One placed model mesh of a fixture type. The parts of one load that show
// the same model file or primitive at the same size share one mesh (never
// null); a consumer that changes a mesh (uploads it, say) does so once per
// distinct mesh.
struct GdtfModelPart {
    std::shared_ptr<Mesh> mesh = std::make_shared<Mesh>();  // stretched to the model's size (millimetres)
    Matrix worldMatrix;   // placement in the fixture type's own frame (GDTF offsets, metres)
    bool isLens = false;  // the geometry is a beam or lens
};

enum class GdtfGeometryKind : int {
    Geometry = 0,
    Axis = 1,
    Beam = 2,  // a Beam element, or another geometry that reads as a lens
};

// One walked geometry.
struct GdtfGeometryNode {
    std::string name;  // "Axis_", "Emitter_" or "Geometry_" and the geometry's Name (or index)
    GdtfGeometryKind kind = GdtfGeometryKind::Geometry;
    std::int32_t parentIndex = -1;  // -1 for a top-level geometry
    Matrix localMatrix;             // the geometry's own Position
    Matrix worldMatrix;             // parent's world placement composed with localMatrix
    bool isLens = false;
    bool hasMesh = false;
    std::shared_ptr<Mesh> mesh = std::make_shared<Mesh>();  // shared as in GdtfModelPart; empty unless hasMesh
};

struct GdtfGeometryTree {
    std::vector<GdtfGeometryNode> nodes;    // depth first, parents before children, siblings in document order
    std::vector<std::int32_t> axisIndices;  // ascending
    std::vector<std::int32_t> beamIndices;  // ascending
};

// Fills parts (cleared first) with the placed model meshes of the GDTF file;
// true when at least one was placed. Past kMaxGdtfGeometryNodes geometries
// the walk stops, with the console line "GDTF: <path> has more than 20,000
// geometries; the rest are not drawn" (also a WARN in the log) once per
// cache entry. With an error text given, a failed
// archive and the absence of model geometry are reported there ("No geometry
// with models found") instead of on the console. Throws
// std::filesystem::filesystem_error when the file system fails while a model
// file is looked up.
bool LoadGdtfGeometry(const std::string& path, std::vector<GdtfModelPart>& parts, std::string* error = nullptr);

// Fills tree (its lists cleared first) with every walked geometry; true when
// LoadGdtfGeometry would succeed for the path and the tree has a node.
bool LoadGdtfGeometryTree(const std::string& path, GdtfGeometryTree& tree, std::string* error = nullptr);

// The placed model meshes of a walked tree, in node order: what
// LoadGdtfGeometry gives for the same file (the meshes shared with the tree).
std::vector<GdtfModelPart> PlacedModelParts(const GdtfGeometryTree& tree);
