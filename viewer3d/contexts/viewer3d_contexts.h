#pragma once
// The three faces of the renderer core that its companions see: drawing
// state with colour and capture (the passes, the grid and the mesh drawer),
// hover, selection and bounds (picking, labels, the plan fit) and the caches
// with the sorted item lists (the visible-set and bounds code).

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "viewer2d/canvas/canvas2d.h"
#include "viewer3d/resources/scene_bounds.h"
#include "viewer3d/resources/scene_resources.h"

class LabelTextLayer;

// Viewport (x, y, width, height) and the model-view and projection matrices
// of one frame, column-major.
struct ViewMatrices {
    std::array<int, 4> viewport{0, 0, 0, 0};
    std::array<double, 16> modelview{};
    std::array<double, 16> projection{};
};

using Point3 = std::array<float, 3>;

class IRenderContext {
public:
    virtual ~IRenderContext() = default;

    virtual bool IsInteracting() const = 0;
    virtual bool UseAdaptiveLineProfile() const = 0;
    virtual bool ShouldSkipOutlines() const = 0;
    virtual bool IsSelectionHighlightEnabled() const = 0;
    // False for an empty uuid.
    virtual bool IsHovered(const std::string& uuid) const = 0;
    virtual bool IsSelected(const std::string& uuid) const = 0;
    // While true nothing is drawn with OpenGL; meshes only record.
    virtual bool IsBuildingSymbol() const = 0;
    virtual ICanvas2D* GetCaptureCanvas() const = 0;
    // The plan view the capture canvas records (its points are projected
    // onto it).
    virtual Viewer2DView GetCaptureView() const = 0;
    virtual bool IncludeGridInCapture() const = 0;
    virtual bool IsFlatColorStyle() const = 0;
    virtual bool IsWhiteModelStyle() const = 0;
    virtual bool IsWhiteStyle() const = 0;
    virtual bool IsTexturedStyle() const = 0;
    virtual std::optional<bool> GetSymbolCaptureProfileOverride() const = 0;
    // The OpenGL colour; black shows white on the dark wireframe plan.
    virtual void SetColor(float r, float g, float b) = 0;
    // Record into the capture canvas, projected onto the capture view.
    virtual void CaptureLine(const Point3& a, const Point3& b, const CanvasStroke& stroke) = 0;
    virtual void CapturePolygon(const std::vector<Point3>& points, const CanvasStroke& stroke,
                                const std::optional<CanvasFill>& fill) = 0;
};

class ISelectionContext {
public:
    virtual ~ISelectionContext() = default;

    virtual void SetHoveredUuid(const std::string& uuid) = 0;
    virtual void SetSelectedUuids(const std::vector<std::string>& uuids) = 0;
    virtual bool IsCameraMoving() const = 0;
    virtual const BoundingBox* FindFixtureBounds(const std::string& uuid) const = 0;
    virtual const BoundingBox* FindTrussBounds(const std::string& uuid) const = 0;
    virtual const BoundingBox* FindSceneObjectBounds(const std::string& uuid) const = 0;
    // The cached visible set of the view; valid until the next build with
    // another key.
    virtual const Viewer3DVisibleSet& BuildVisibleSet(const ViewMatrices& matrices,
                                                      const std::unordered_set<std::string>& hiddenLayers, bool culling,
                                                      float minPixels) = 0;
    virtual const std::string& GetHoveredUuid() const = 0;
    virtual const std::unordered_set<std::string>& GetSelectedUuids() const = 0;
    virtual const BoundsCache& GetFixtureBounds() const = 0;
    virtual const BoundsCache& GetTrussBounds() const = 0;
    virtual const BoundsCache& GetSceneObjectBounds() const = 0;
    // The label text layer, or none before EnsureLabelRenderer.
    virtual LabelTextLayer* GetLabelTextLayer() const = 0;
    virtual int GetLabelFont() const = 0;
    virtual int GetLabelBoldFont() const = 0;
    virtual bool IsDarkMode() const = 0;
    virtual ICanvas2D* GetCaptureCanvas() const = 0;
    // Hands the text unchanged to the capture canvas, when one is set.
    virtual void CaptureText(float x, float y, const std::string& text, const TextStyle& style) = 0;
};

// UUIDs in depth order, looked up in the scene's maps when read, so that a
// scene replaced whole (an undo installs a copy) leaves nothing dangling.
using SortedFixtures = std::vector<std::string>;
using SortedTrusses = std::vector<std::string>;
using SortedSceneObjects = std::vector<std::string>;

class IVisibilityContext {
public:
    virtual ~IVisibilityContext() = default;

    virtual ModelCache& GetModelCache() = 0;
    virtual ModelBoundsCache& GetModelBoundsCache() = 0;
    virtual FixtureBoundsCache& GetFixtureBoundsCache() = 0;
    virtual TrussBoundsCache& GetTrussBoundsCache() = 0;
    virtual SceneObjectBoundsCache& GetSceneObjectBoundsCache() = 0;
    virtual std::uint64_t GetSceneRevision() const = 0;
    virtual SortedFixtures& GetSortedFixtures() = 0;
    virtual SortedTrusses& GetSortedTrusses() = 0;
    virtual SortedSceneObjects& GetSortedSceneObjects() = 0;
    virtual std::mutex& GetSortedListsMutex() = 0;
    virtual Viewer3DVisibleSet& GetCachedVisibleSet() = 0;
    virtual Viewer3DVisibleSet& GetLayerVisibleLists() = 0;
    virtual std::uint64_t& GetLayerListsRevision() = 0;
    virtual std::unordered_set<std::string>& GetLayerListsHiddenLayers() = 0;
    virtual std::uint64_t& GetLayerListsVersion() = 0;
    virtual std::uint64_t& GetVisibleSetSourceVersion() = 0;
    virtual bool& GetVisibleSetCulling() = 0;
    virtual float& GetVisibleSetMinPixels() = 0;
    virtual std::array<int, 4>& GetViewport() = 0;
    virtual std::array<double, 16>& GetModelview() = 0;
    virtual std::array<double, 16>& GetProjection() = 0;
};
