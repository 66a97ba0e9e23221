#include "viewer3d/resources/scene_bounds.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "core/base/logger.h"
#include "core/scene/primitive_mesh.h"
#include "viewer3d/resources/model_path_resolver.h"
#include "core/scene/fixture_type_name.h"

namespace {

constexpr float kMillimetre = 0.001f;

// Two opposite corners are enough to span the cube. The argument is half an edge, so 0.1 gives a
// cube 0.2 m wide.
BoundingBox CubeBox(float half) {
    BoundingBox box;
    box.Add(-half, -half, -half);
    box.Add(half, half, half);
    return box;
}

// Box of a mesh's vertices in metres; empty when it has none.
BoundingBox MeshBox(const Mesh& mesh) {
    BoundingBox box;
    // The bound i + 2 leaves out an incomplete triple at the end instead of reading past the
    // array.
    for (std::size_t i = 0; i + 2 < mesh.vertices.size(); i += 3) {
        box.Add(mesh.vertices[i] * kMillimetre, mesh.vertices[i + 1] * kMillimetre, mesh.vertices[i + 2] * kMillimetre);
    }
    return box;
}

// The unplaced box of a model, computed by `compute` once per path and kept
// only when the model has a vertex; null when there is none.
template <class Compute>
const BoundingBox* CachedModelBounds(const std::string& path, SceneBoundsState& bounds, Compute compute) {
    // An unresolved reference arrives as an empty path and must not become a shared cache entry.
    if (path.empty()) {
        return nullptr;
    }
    if (const auto found = bounds.modelBounds.find(path); found != bounds.modelBounds.end()) {
        return &found->second;
    }
    const std::optional<BoundingBox> box = compute();
    // A miss is not stored, so a model loaded later is measured the next time it is asked for.
    if (!box || box->IsEmpty()) {
        return nullptr;
    }
    return &bounds.modelBounds.emplace(path, *box).first->second;
}

const BoundingBox* ModelBounds(const std::string& path, const SceneResourceState& resources, SceneBoundsState& bounds) {
    return CachedModelBounds(path, bounds, [&]() -> std::optional<BoundingBox> {
        const auto mesh = resources.modelCache.find(path);
        if (mesh == resources.modelCache.end()) {
            return std::nullopt;
        }
        return MeshBox(mesh->second);
    });
}

// The parts' vertices placed inside the fixture type.
const BoundingBox* GdtfModelBounds(const std::string& path, const SceneResourceState& resources,
                                   SceneBoundsState& bounds) {
    return CachedModelBounds(path, bounds, [&]() -> std::optional<BoundingBox> {
        const auto parts = resources.gdtfPartsCache.find(path);
        if (parts == resources.gdtfPartsCache.end()) {
            return std::nullopt;
        }
        // Every vertex is placed before it is measured. Placing each part's own box instead would
        // give a looser result for rotated parts. Each part must have a mesh, as the pointer is
        // used unchecked.
        BoundingBox box;
        for (const GdtfModelPart& part : parts->second) {
            const Mesh& mesh = *part.mesh;
            for (std::size_t i = 0; i + 2 < mesh.vertices.size(); i += 3) {
                // The vertex is in metres before the part's matrix is applied, so that matrix must
                // carry its translation in metres too.
                const auto p = TransformPoint(part.worldMatrix, mesh.vertices[i] * kMillimetre,
                                              mesh.vertices[i + 1] * kMillimetre, mesh.vertices[i + 2] * kMillimetre);
                box.Add(p[0], p[1], p[2]);
            }
        }
        return box;
    });
}

BoundingBox FixtureBox(const std::string& uuid, const Fixture& fixture, const SceneResourceState& resources,
                       SceneBoundsState& bounds) {
    const Matrix placement = PlacementInMetres(fixture.transform);
    // Past the scene's cap a fixture draws its box: its model's parts are
    // neither measured nor picked.
    if (resources.fixturesPastPartCap.count(uuid) != 0) {
        return TransformBounds(CubeBox(0.1f), placement);
    }
    const std::string path = LookupResolvedPath(resources.gdtfPathCache, fixture.gdtfSpec);
    // An unresolved reference, a type that is not loaded and a type without vertices all give null
    // here, and the fixture then gets the 0.2 m cube.
    if (const BoundingBox* model = GdtfModelBounds(path, resources, bounds)) {
        return TransformBounds(*model, placement);
    }
    return TransformBounds(CubeBox(0.1f), placement);
}

BoundingBox TrussBox(const Truss& truss, const SceneResourceState& resources, SceneBoundsState& bounds) {
    const Matrix placement = PlacementInMetres(truss.transform);
    if (!truss.symbolFile.empty()) {
        const std::string path = LookupResolvedPath(resources.modelPathCache, truss.symbolFile);
        if (const BoundingBox* model = ModelBounds(path, resources, bounds)) {
            return TransformBounds(*model, placement);
        }
    }
    const auto [length, width, height] = TrussPlaceholderSize(truss);
    BoundingBox box;
    box.Add(0.0f, -width * 0.5f, 0.0f);
    box.Add(length, width * 0.5f, height);
    return TransformBounds(box, placement);
}

BoundingBox SceneObjectBox(const SceneObject& object, const SceneResourceState& resources, SceneBoundsState& bounds) {
    // Geometries take precedence: when there are some, modelFile is not looked at, even if none of
    // them yields a box.
    if (!object.geometries.empty()) {
        BoundingBox box;
        for (const SceneObjectGeometry& part : object.geometries) {
            // Both transforms hold millimetres, so they are multiplied first and the combined
            // translation is scaled once.
            const Matrix placement = PlacementInMetres(MultiplyMatrix(object.transform, part.transform));
            // Declared outside the branch because model may point to it until the part has been
            // added.
            BoundingBox primitive;
            const BoundingBox* model = nullptr;
            if (GetPrimitiveBounds(part.fileName, primitive)) {
                model = &primitive;
            } else {
                model = ModelBounds(LookupResolvedPath(resources.modelPathCache, part.fileName), resources, bounds);
            }
            // A part that is not loaded is skipped, so the object's box covers only the parts that
            // are known.
            if (model) {
                box.Add(TransformBounds(*model, placement));
            }
        }
        if (!box.IsEmpty()) {
            return box;
        }
    } else if (!object.modelFile.empty()) {
        const std::string path = LookupResolvedPath(resources.modelPathCache, object.modelFile);
        if (const BoundingBox* model = ModelBounds(path, resources, bounds)) {
            return TransformBounds(*model, PlacementInMetres(object.transform));
        }
    }
    return TransformBounds(CubeBox(0.15f), PlacementInMetres(object.transform));
}

}  // namespace

void BoundingBox::Add(float x, float y, float z) {
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    minZ = std::min(minZ, z);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
    maxZ = std::max(maxZ, z);
}

void BoundingBox::Add(const BoundingBox& other) {
    // An empty box has no real corners; its limits must not be added as if they were points.
    if (other.IsEmpty()) {
        return;
    }
    Add(other.minX, other.minY, other.minZ);
    Add(other.maxX, other.maxY, other.maxZ);
}

bool IsLayerVisibleInSet(const std::unordered_set<std::string>& hiddenLayers, const std::string& layer) {
    // Items without a layer go by the name "No Layer", so hiding that name hides them as well.
    return hiddenLayers.count(layer.empty() ? std::string("No Layer") : layer) == 0;
}

void RebuildVisibilityCache(const std::unordered_set<std::string>& hiddenLayers,
                            const std::unordered_map<std::string, Truss>& trusses,
                            const std::unordered_map<std::string, SceneObject>& sceneObjects,
                            const std::unordered_map<std::string, Fixture>& fixtures,
                            const SceneResourceState& resources, SceneBoundsState& bounds,
                            const VisibilityRebuildHooks& hooks) {
    // The hidden layers are compared by content with those of the last rebuild, so a caller need
    // not raise a flag when it passes another set.
    if (hiddenLayers != bounds.boundsHiddenLayers) {
        const std::string line = "visibility dirty reason: hidden layers changed vs bounds cache";
        if (hooks.logInfo) {
            hooks.logInfo(line);
        } else {
            Logger::Instance().Log(Logger::INFO, line);
        }
        bounds.visibilityDirty = true;
    }
    // This is the usual way out: with no flag set and the revision already covered, the boxes are
    // left as they are.
    if (!bounds.sceneChangedFlag && !bounds.modelsChangedFlag && !bounds.visibilityDirty &&
        bounds.sceneRevision == bounds.boundsRevision) {
        return;
    }
    if (bounds.visibilityDirty) {
        // The set is copied only when visibility is dirty. That is enough, because any difference
        // has raised the flag above. The sorted lists depend on visibility as well and are marked
        // along with it.
        bounds.boundsHiddenLayers = hiddenLayers;
        if (hooks.markSortedListsDirty) {
            hooks.markSortedListsDirty();
        }
    }
    bounds.boundsRevision = bounds.sceneRevision;

    // Each map is emptied first, so items that were deleted or are now hidden lose their boxes.
    // modelBounds is not emptied here: a model replaced under the same path keeps its old box
    // until its entry is removed.
    bounds.fixtureBounds.clear();
    for (const auto& [uuid, fixture] : fixtures) {
        // A hidden fixture gets no entry at all, so a missing box means "not visible". Without the
        // type hook every fixture type counts as visible.
        if (IsLayerVisibleInSet(hiddenLayers, fixture.layer) &&
            (!hooks.isFixtureTypeVisible || hooks.isFixtureTypeVisible(std::string(FixtureShownTypeName(fixture))))) {
            bounds.fixtureBounds[uuid] = FixtureBox(uuid, fixture, resources, bounds);
        }
    }
    bounds.trussBounds.clear();
    for (const auto& [uuid, truss] : trusses) {
        if (IsLayerVisibleInSet(hiddenLayers, truss.layer)) {
            bounds.trussBounds[uuid] = TrussBox(truss, resources, bounds);
        }
    }
    bounds.sceneObjectBounds.clear();
    for (const auto& [uuid, object] : sceneObjects) {
        if (IsLayerVisibleInSet(hiddenLayers, object.layer)) {
            bounds.sceneObjectBounds[uuid] = SceneObjectBox(object, resources, bounds);
        }
    }
    // The flags are cleared only after all three maps are filled, as they are what asks for the
    // next rebuild.
    bounds.sceneChangedFlag = false;
    bounds.modelsChangedFlag = false;
    bounds.visibilityDirty = false;
}

// Answers for references such as "primitive:" followed by a type name. On false the caller's box
// is left untouched; the prefix alone, with no type after it, also gives false.
bool GetPrimitiveBounds(const std::string& reference, BoundingBox& box) {
    static constexpr std::string_view kPrefix = "primitive:";
    if (reference.size() < kPrefix.size() || reference.compare(0, kPrefix.size(), kPrefix) != 0) {
        return false;
    }
    const std::string type = reference.substr(kPrefix.size());
    if (type.empty()) {
        return false;
    }
    // The table is shared by all callers for the life of the program, so each access to it takes
    // the lock.
    static std::mutex tableMutex;
    static std::unordered_map<std::string, BoundingBox> table;
    {
        std::lock_guard<std::mutex> lock(tableMutex);
        if (const auto found = table.find(type); found != table.end()) {
            box = found->second;
            return true;
        }
    }
    // The mesh is built without holding the lock. Two threads may then build the same type at
    // once; emplace keeps the entry that came first.
    Mesh mesh;
    if (!BuildPrimitiveMesh(type, mesh)) {
        return false;
    }
    const BoundingBox built = MeshBox(mesh);
    if (built.IsEmpty()) {
        return false;
    }
    std::lock_guard<std::mutex> lock(tableMutex);
    table.emplace(type, built);
    box = built;
    return true;
}

// u, v and w are where the local axes end up and o is the origin. With u = (0, 1, 0) and o = (2,
// 0, 0) the point (1, 0, 0) lands at (2, 1, 0).
std::array<float, 3> TransformPoint(const Matrix& m, float x, float y, float z) {
    return {x * m.u[0] + y * m.v[0] + z * m.w[0] + m.o[0], x * m.u[1] + y * m.v[1] + z * m.w[1] + m.o[1],
            x * m.u[2] + y * m.v[2] + z * m.w[2] + m.o[2]};
}

BoundingBox TransformBounds(const BoundingBox& box, const Matrix& placement) {
    BoundingBox out;
    // An empty box stays empty instead of having its limits transformed as corners.
    if (box.IsEmpty()) {
        return out;
    }
    // The three bits of corner choose max or min per axis: corner 5 takes maxX, minY and maxZ. The
    // result is aligned to the axes again, so a rotated box usually comes out larger than the
    // original.
    for (int corner = 0; corner < 8; ++corner) {
        const float x = (corner & 1) ? box.maxX : box.minX;
        const float y = (corner & 2) ? box.maxY : box.minY;
        const float z = (corner & 4) ? box.maxZ : box.minZ;
        const auto p = TransformPoint(placement, x, y, z);
        out.Add(p[0], p[1], p[2]);
    }
    return out;
}

std::array<float, 16> MatrixToGlMatrix(const Matrix& m) {
    // OpenGL reads the array column by column, so u, v, w and o each fill one group of four and
    // the translation sits at indices 12 to 14.
    return {m.u[0], m.u[1], m.u[2], 0.0f, m.v[0], m.v[1], m.v[2], 0.0f,
            m.w[0], m.w[1], m.w[2], 0.0f, m.o[0], m.o[1], m.o[2], 1.0f};
}

Matrix PlacementInMetres(const Matrix& m) {
    Matrix out = m;
    // Only the translation is scaled: 2500 becomes 2.5. The axes keep their lengths, so the points
    // placed with this matrix must already be in metres.
    for (float& value : out.o) {
        value *= kMillimetre;
    }
    return out;
}

std::array<float, 3> TrussPlaceholderSize(const Truss& truss) {
    const auto metres = [](float millimetres, float fallback) {
        // Zero, negative and NaN sizes all fail the comparison and take the fallback, while a
        // length of 2000 gives 2.0.
        return millimetres > 0.0f ? millimetres * kMillimetre : fallback;
    };
    return {metres(truss.lengthMm, 0.3f), metres(truss.widthMm, 0.4f), metres(truss.heightMm, 0.4f)};
}

std::array<float, 2> ProjectToPlan(const std::array<float, 3>& point, Viewer2DView view) {
    switch (view) {
    case Viewer2DView::Front:
        return {point[0], point[2]};
    case Viewer2DView::Side:
        // The side view runs horizontally along negative y; PlanRanges and PlacementForView have
        // to use the same sign. Top and Bottom share the default case.
        return {-point[1], point[2]};
    default:
        return {point[0], point[1]};
    }
}

Affine2D PlacementForView(const Matrix& m, Viewer2DView view) {
    switch (view) {
    case Viewer2DView::Top:
    case Viewer2DView::Bottom:
        return {m.u[0], m.u[1], m.v[0], m.v[1], m.o[0], m.o[1]};
    // Front keeps the world x and z parts of u and w; the local y axis, which v carries, has no
    // place in this view.
    case Viewer2DView::Front:
        return {m.u[0], m.u[2], m.w[0], m.w[2], m.o[0], m.o[2]};
    case Viewer2DView::Side:
        return {-m.v[1], m.v[2], -m.w[1], m.w[2], -m.o[1], m.o[2]};
    }
    return {};
}

void PlanRanges(const BoundingBox& box, Viewer2DView view, float& hMin, float& hMax, float& vMin, float& vMax) {
    switch (view) {
    case Viewer2DView::Top:
    case Viewer2DView::Bottom:
        hMin = box.minX, hMax = box.maxX, vMin = box.minY, vMax = box.maxY;
        return;
    case Viewer2DView::Front:
        hMin = box.minX, hMax = box.maxX, vMin = box.minZ, vMax = box.maxZ;
        return;
    case Viewer2DView::Side:
        // Negating y swaps the ends of the range: y from 1 to 3 becomes -3 to -1, so hMin must
        // come from maxY.
        hMin = -box.maxY, hMax = -box.minY, vMin = box.minZ, vMax = box.maxZ;
        return;
    }
    hMin = hMax = vMin = vMax = 0.0f;
}

std::optional<std::array<float, 4>> PlanExtentOfBoxes(const std::vector<const BoundingBox*>& boxes, Viewer2DView view) {
    // The limits start inverted, so an empty list leaves them that way and the check at the end
    // returns nothing. The pointers in the list must not be null.
    float hMin = std::numeric_limits<float>::max(), hMax = -std::numeric_limits<float>::max();
    float vMin = hMin, vMax = hMax;
    for (const BoundingBox* box : boxes) {
        float h0, h1, v0, v1;
        PlanRanges(*box, view, h0, h1, v0, v1);
        hMin = std::min(hMin, h0);
        hMax = std::max(hMax, h1);
        vMin = std::min(vMin, v0);
        vMax = std::max(vMax, v1);
    }
    if (hMin > hMax || vMin > vMax) {
        return std::nullopt;
    }
    // The order is both minima, then both maxima, unlike the parameter order of PlanRanges.
    return std::array<float, 4>{hMin, vMin, hMax, vMax};
}

bool FitPlanToBoxes(const std::vector<const BoundingBox*>& boxes, Viewer2DView view, int width, int height,
                    float& offsetX, float& offsetY, float& zoom) {
    // On either failure the offsets and the zoom keep the values the caller had.
    if (width <= 0 || height <= 0) {
        return false;
    }
    const std::optional<std::array<float, 4>> extent = PlanExtentOfBoxes(boxes, view);
    if (!extent) {
        return false;
    }
    const float hMin = (*extent)[0], vMin = (*extent)[1], hMax = (*extent)[2], vMax = (*extent)[3];
    const auto scaleFor = [](float minimum, float maximum, int pixels) {
        // The extent is taken as at least 0.25 m, so a flat or tiny selection neither divides by
        // zero nor zooms in without limit.
        const float extent = std::max(0.25f, maximum - minimum);
        // The factor 1.15 leaves a margin around the boxes. An extent of 10 m on 1150 pixels gives
        // 1150 / (10 * 0.5 * 1.15 * 50) = 4.
        return static_cast<float>(pixels) / (extent * 0.5f * 1.15f * 50.0f);
    };
    const float scaleH = scaleFor(hMin, hMax, width);
    const float scaleV = scaleFor(vMin, vMax, height);
    // The smaller scale wins so that both directions fit, but it never drops below 0.1; a very
    // large plan can therefore still overflow the window.
    zoom = std::max(0.1f, scaleV < scaleH ? scaleV : scaleH);
    // The offset is the negated centre times 25: a range from 2 to 12 has its centre at 7 and
    // gives -175.
    offsetX = -((hMax + hMin) * 0.5f) * 25.0f;
    offsetY = -((vMax + vMin) * 0.5f) * 25.0f;
    return true;
}
