#pragma once
// Draws the grid and every mesh of a frame for the renderer core: lit and
// shaded, textured, flat-coloured with black outlines, banded grey, or as
// outlines only, with hover and selection highlights, and records what it
// draws into the capture canvas of a plan frame or a symbol.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/scene/mesh.h"
#include "viewer2d/viewer2d_types.h"
#include "viewer3d/contexts/viewer3d_contexts.h"
#include "viewer3d/renderer/capture_shapes.h"

using PointTransform = std::function<Point3(const Point3&)>;

// The unit vector, or (0, 0, 1) when the length is at most 1e-6.
std::array<float, 3> NormalizeOrUp(float x, float y, float z);

// The grey of a banded-grey corner with unit normal n (world space).
float SketchGreyLevel(const std::array<float, 3>& n);

// The mirrored index list of the mesh, rebuilt only when its length differs
// from the index list's.
const std::vector<std::uint32_t>& MirroredIndices(Mesh& mesh);

// The placement's upper-left 3x3 block has a negative determinant.
bool IsMirroringPlacement(const float* placement);

class PlanDrawBatch;
class MergedFills;

class SceneGeometryRenderer {
public:
    // `includeCoplanarEdges` answers whether outlines keep the edges between
    // faces of one plane, as the uploaded edge buffers do (none: they do not).
    SceneGeometryRenderer(IRenderContext& context, std::function<bool(Viewer2DRenderMode)> symbolCaptureProfile,
                          std::function<bool()> includeCoplanarEdges = {});
    ~SceneGeometryRenderer();
    SceneGeometryRenderer(const SceneGeometryRenderer&) = delete;
    SceneGeometryRenderer& operator=(const SceneGeometryRenderer&) = delete;

    void DrawMesh(Mesh& mesh, float r, float g, float b, float scale, bool hovered, bool selected, bool wireframe,
                  Viewer2DRenderMode renderMode, const PointTransform& transform = {}, bool unlit = false,
                  const float* placement = nullptr, bool noPolygonOffset = false);
    void DrawMeshFill(Mesh& mesh, float scale, const float* placement, bool textured);
    void DrawSketchMesh(Mesh& mesh, float scale, const float* placement);
    // `stroke` null: record in black, width 1.
    void DrawMeshEdges(Mesh& mesh, float scale, const PointTransform& transform, const CanvasStroke* stroke);
    // Style 0 lines, 1 points, other values crosses; views outside 0..3 draw
    // nothing.
    void DrawGrid(int style, float r, float g, float b, Viewer2DView view);

    // Mesh fills and outlines drawn while no depth test runs may be deferred
    // between these two calls and issued together (fills, then outlines),
    // with the same pixels as when drawn one by one. Begin is false when the
    // current state does not allow it; anything else drawn in between must
    // Flush first. End issues what is left.
    bool BeginDeferredDraws();
    // Off: every draw is issued at once (for comparing the two).
    void SetDeferredDrawsEnabled(bool enabled) { deferEnabled_ = enabled; }
    // Fills and outlines issued deferred so far.
    std::uint64_t GetDeferredDrawCount() const;
    // Deferred flushes drawn from merged buffers so far.
    std::uint64_t GetMergedPlanFlushCount() const;
    void FlushDeferredDraws();
    void EndDeferredDraws();
    // The plain fills of a 3D frame's passes between these two calls are
    // drawn together from world-space buffers (see MergedFills); Begin is
    // false when the state does not allow it. NoteItem names the item the
    // next fills belong to.
    bool BeginMergedFills();
    void EndMergedFills();
    void NoteItem(const std::string& uuid);
    // Off: every fill is drawn on its own with its back faces, and every
    // deferred plan draw item by item, as before (for comparing the two).
    void SetMergedFillsEnabled(bool enabled);
    // The meshes changed: the merged buffers are built again.
    void InvalidateMergedFills();
    const MergedFills& GetMergedFills() const { return *merged_; }
    // Frees what deferring and merging keep in the context (call with it
    // current).
    void ReleaseGlObjects();
    // Frees the outline edges kept for recording (after a capture).
    void ReleaseCaptureCache();
    std::size_t GetCaptureCacheSize() const { return outlineCache_.size(); }

private:
    // The OpenGL draws of a fill and of the outline edges.
    // `cullBack`: back faces are left out (a closed mesh in a depth-tested
    // frame), else culling is off for the fill.
    void IssueMeshFill(Mesh& mesh, float scale, bool mirrored, bool textured, bool cullBack);
    // The mesh is uploaded, closed and faces outward (kept per mesh).
    bool CullableMesh(const Mesh& mesh);
    void IssueMeshEdges(Mesh& mesh, float scale);
    void RecordTriangles(const Mesh& mesh, float scale, const PointTransform& transform, const CanvasStroke& stroke,
                         const CanvasFill& fill);
    // The edges' lines on the capture canvas only (none without one).
    void RecordMeshEdges(const Mesh& mesh, float scale, const PointTransform& transform, const CanvasStroke* stroke);
    void DrawHighlight(Mesh& mesh, float scale, const PointTransform& transform, bool hovered, float width);

    struct OutlineEdgeEntry;
    // The mesh's entry, renewed when its lists changed.
    OutlineEdgeEntry& CaptureEntry(const Mesh& mesh);
    // The mesh's outline edges as index pairs, computed once per mesh and
    // capture (the same edges its edge buffer draws on screen).
    const std::vector<std::uint32_t>& OutlineEdges(const Mesh& mesh);
    // Which of the mesh's vertices stand at one place, once per mesh and
    // capture.
    const CaptureWeld& Weld(const Mesh& mesh);
    // The mesh's points scaled, transformed and projected onto the capture
    // view (x and y of every vertex).
    const std::vector<float>& ProjectedVertices(const Mesh& mesh, float scale, const PointTransform& transform);

    struct OutlineEdgeEntry {
        const float* vertices = nullptr;
        const std::uint32_t* indices = nullptr;
        std::size_t vertexFloats = 0;
        std::size_t indexCount = 0;
        bool includeCoplanar = false;
        bool edgesBuilt = false;
        std::vector<std::uint32_t> edges;
        bool weldBuilt = false;
        CaptureWeld weld;
    };

    IRenderContext& context_;
    std::function<bool(Viewer2DRenderMode)> symbolCaptureProfile_;
    std::function<bool()> includeCoplanarEdges_;
    std::unordered_map<const Mesh*, OutlineEdgeEntry> outlineCache_;
    struct CullEntry {
        const float* vertices = nullptr;
        std::size_t vertexFloats = 0;
        std::size_t indexCount = 0;
        std::uint32_t indexBuffer = 0;
        bool closed = false;
    };
    std::unordered_map<const Mesh*, CullEntry> cullCache_;
    std::unique_ptr<MergedFills> merged_;
    std::vector<float> projected_;  // reused by every recorded mesh
    std::unique_ptr<PlanDrawBatch> deferred_;
    bool deferEnabled_ = true;
};
