#pragma once
// Draws the grid and every mesh of a frame for the renderer core: lit and
// shaded, textured, flat-coloured with black outlines, banded grey, or as
// outlines only, with hover and selection highlights, and records what it
// draws into the capture canvas of a plan frame or a symbol.

#include <array>
#include <functional>
#include <vector>

#include "core/scene/mesh.h"
#include "viewer2d/viewer2d_types.h"
#include "viewer3d/renderer/viewer3d_contexts.h"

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

class SceneGeometryRenderer {
public:
    SceneGeometryRenderer(IRenderContext& context, std::function<bool(Viewer2DRenderMode)> symbolCaptureProfile);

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

private:
    void RecordTriangles(const Mesh& mesh, float scale, const PointTransform& transform, const CanvasStroke& stroke,
                         const CanvasFill& fill);
    // The edges' lines on the capture canvas only (none without one).
    void RecordMeshEdges(const Mesh& mesh, float scale, const PointTransform& transform, const CanvasStroke* stroke);
    void DrawHighlight(Mesh& mesh, float scale, const PointTransform& transform, bool hovered, float width);

    IRenderContext& context_;
    std::function<bool(Viewer2DRenderMode)> symbolCaptureProfile_;
};
