#pragma once
// The settings of one frame (RenderFrameContext), the eight 3D render styles
// stored in "viewer3d_render_style", and the fixed-function scene lighting.

#include <array>
#include <string>
#include <unordered_set>

#include "viewer2d/viewer2d_types.h"

enum class Viewer3DRenderStyle : int {
    Standard = 0,
    White = 1,
    WhiteModel = 2,
    Textured = 3,
    Wireframe = 4,
    ByDeviceType = 5,
    ByLayer = 6,
    ByUniverse = 7,
};

// The style whose text equals the setting exactly; anything else is standard.
Viewer3DRenderStyle ReadRenderStyleSetting();
Viewer3DRenderStyle RenderStyleFromText(const std::string& text);
// The text of styles 1 to 7, "standard" for every other value.
std::string RenderStyleName(Viewer3DRenderStyle style);
bool IsLightBackgroundStyle(Viewer3DRenderStyle style);
bool IsTexturedRenderStyle(Viewer3DRenderStyle style);
// The 2D render mode a 3D frame of the style uses (wireframe for the
// wireframe style, by type, layer and universe for theirs, else white).
Viewer2DRenderMode RenderModeForStyle(Viewer3DRenderStyle style);

// Which items a frame draws: all, all but the filter's, or only the
// filter's (then without the grid).
enum class FrameItemFilter { All, Without, Only };

struct RenderFrameContext {
    Viewer2DRenderMode renderMode = Viewer2DRenderMode::White;
    Viewer2DView view = Viewer2DView::Top;
    bool wireframe = false;
    bool showGrid = true;
    bool drawAxes = true;
    int gridStyle = 0;
    std::array<float, 3> gridColor{0.35f, 0.35f, 0.35f};
    bool gridOnTop = false;
    bool is2DViewer = false;
    bool layoutRender = false;
    bool lighting = true;
    bool ambientOcclusion = true;
    float ambientOcclusionStrength = 1.0f;
    bool gridUnder = false;
    bool gridOver = false;
    bool culling = false;
    float minPixels = 0.0f;
    bool fastInteraction = false;
    bool movingFast = false;
    bool skipCaptureWhileMoving = false;
    bool skipOutlinesWhileMoving = false;
    bool byDeviceType = false;
    bool byLayer = false;
    bool byUniverse = false;
    bool lightBackgroundStyle = false;
    bool texturedStyle = false;
    std::unordered_set<std::string> hiddenLayers;
    FrameItemFilter itemFilter = FrameItemFilter::All;
    // The items of the filter (fixtures, trusses, supports, scene objects);
    // used unless the filter is All.
    const std::unordered_set<std::string>* filterItems = nullptr;
    // Whether the frame draws the item (by the filter).
    bool DrawsItem(const std::string& uuid) const {
        if (itemFilter == FrameItemFilter::All || !filterItems)
            return itemFilter != FrameItemFilter::Only;
        return (filterItems->count(uuid) != 0) == (itemFilter == FrameItemFilter::Only);
    }
};

// Key and fill lights fixed in the world (give it with the camera's
// model-view current); the strength is clamped to 0..1 and ignored when
// ambient occlusion is off.
void ApplySceneLighting(bool ambientOcclusion, float strength, bool lightBackground);
// The light-model ambient grey that ApplySceneLighting sets.
float SceneAmbientLevel(bool ambientOcclusion, float strength, bool lightBackground);

// Symbol view kind of a plan view: top 0, front 4, side 2, others 1.
int SymbolViewKindForView(Viewer2DView view);
