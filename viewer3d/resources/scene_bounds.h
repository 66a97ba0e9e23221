#pragma once
// Where every visible item is: an axis-aligned box in world metres per
// fixture, truss and scene object, from its model (or, without one, a fixed
// placeholder size) and its placement, rebuilt when the resources, the scene
// or the hidden layers change. Also the small geometry shared by picking,
// culling, labels and the plans: box and point transforms, the OpenGL form of
// a placement and a symbol's placement in a plan.

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/scene/scene_types.h"
#include "viewer2d/canvas/canvas2d.h"
#include "viewer2d/viewer2d_types.h"
#include "viewer3d/resources/scene_resource_state.h"

struct BoundingBox {
    float minX = std::numeric_limits<float>::max();
    float minY = std::numeric_limits<float>::max();
    float minZ = std::numeric_limits<float>::max();
    float maxX = -std::numeric_limits<float>::max();
    float maxY = -std::numeric_limits<float>::max();
    float maxZ = -std::numeric_limits<float>::max();

    bool IsEmpty() const { return minX > maxX || minY > maxY || minZ > maxZ; }
    void Add(float x, float y, float z);
    void Add(const BoundingBox& other);
};

// The items that survived layer filtering (and, when asked, culling).
struct Viewer3DVisibleSet {
    std::vector<std::string> fixtures;
    std::vector<std::string> trusses;
    std::vector<std::string> sceneObjects;
};

// UUID to placed box.
using BoundsCache = std::unordered_map<std::string, BoundingBox>;
using FixtureBoundsCache = BoundsCache;
using TrussBoundsCache = BoundsCache;
using SceneObjectBoundsCache = BoundsCache;
// Resolved model or GDTF path to the box of the unplaced model.
using ModelBoundsCache = std::unordered_map<std::string, BoundingBox>;

struct SceneBoundsState {
    FixtureBoundsCache fixtureBounds;
    TrussBoundsCache trussBounds;
    SceneObjectBoundsCache sceneObjectBounds;
    ModelBoundsCache modelBounds;
    std::unordered_set<std::string> boundsHiddenLayers;
    std::uint64_t sceneRevision = 0;
    std::uint64_t boundsRevision = ~std::uint64_t{0};
    bool sceneChangedFlag = true;
    bool modelsChangedFlag = true;
    bool visibilityDirty = true;
};

// What the rebuild asks of its owner; empty functions: every fixture type
// visible, the line goes to the log, no sorted lists to mark.
struct VisibilityRebuildHooks {
    std::function<bool(const std::string& typeName)> isFixtureTypeVisible;
    std::function<void(const std::string& line)> logInfo;
    // Called while the hidden layers changed; the owner takes its
    // sorted-lists lock and marks the lists for re-sorting.
    std::function<void()> markSortedListsDirty;
};

// An empty layer name stands for "No Layer".
bool IsLayerVisibleInSet(const std::unordered_set<std::string>& hiddenLayers, const std::string& layer);

// Rebuilds the three bounds caches when a rebuild condition holds.
void RebuildVisibilityCache(const std::unordered_set<std::string>& hiddenLayers,
                            const std::unordered_map<std::string, Truss>& trusses,
                            const std::unordered_map<std::string, SceneObject>& sceneObjects,
                            const std::unordered_map<std::string, Fixture>& fixtures,
                            const SceneResourceState& resources, SceneBoundsState& bounds,
                            const VisibilityRebuildHooks& hooks = {});

// The box of a "primitive:<type>" reference in metres (from the primitive
// mesh, remembered per type for the process); false for anything else.
bool GetPrimitiveBounds(const std::string& reference, BoundingBox& box);

// A placement whose offset is already in the box's unit.
BoundingBox TransformBounds(const BoundingBox& box, const Matrix& placement);
std::array<float, 3> TransformPoint(const Matrix& m, float x, float y, float z);
// Column-major 4x4 (offset unchanged).
std::array<float, 16> MatrixToGlMatrix(const Matrix& m);
// The matrix with its offset turned from millimetres into metres.
Matrix PlacementInMetres(const Matrix& m);

// Length, width and height in metres of the box drawn and picked for a truss
// without a model: each from millimetres when above 0, else 0.3 m for the
// length and 0.4 m for the width and the height.
std::array<float, 3> TrussPlaceholderSize(const Truss& truss);

// A captured 3D point in the plan of a view: top and other views (x, y),
// front (x, z), side (-y, z).
std::array<float, 2> ProjectToPlan(const std::array<float, 3>& point, Viewer2DView view);

// How a symbol point (x, y) is placed in a plan for an item with this
// placement (offset as stored).
Affine2D PlacementForView(const Matrix& m, Viewer2DView view);

// The horizontal and vertical plan ranges of a box in a view: minimum and
// maximum of each, both 0 for an unknown view.
void PlanRanges(const BoundingBox& box, Viewer2DView view, float& hMin, float& hMax, float& vMin, float& vMax);

// The plan extent the boxes cover (minimum h, minimum v, maximum h,
// maximum v); nothing when no box adds a range.
std::optional<std::array<float, 4>> PlanExtentOfBoxes(const std::vector<const BoundingBox*>& boxes, Viewer2DView view);

// Fits the plan to the boxes: pan offsets (pixels at zoom 1) and zoom in the
// 2D viewer's units (25 pixels a metre at zoom 1). False for a window size
// that is not positive or when no box adds a range.
bool FitPlanToBoxes(const std::vector<const BoundingBox*>& boxes, Viewer2DView view, int width, int height,
                    float& offsetX, float& offsetY, float& zoom);
