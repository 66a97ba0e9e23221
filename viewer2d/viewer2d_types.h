#pragma once
// Values the 2D plan viewer shares with the renderer and the tables: the plan
// views and render modes, the view state of a plan, the position texts the
// drag worker hands to the tables, and the fixtures of one type or one
// hanging position.

#include <string>
#include <vector>

struct MvrScene;

// The plans. Bottom reaches the renderer only (fixtures of the top plan drawn
// inverted); users choose among Top, Front and Side.
enum class Viewer2DView : int { Top = 0, Front = 1, Side = 2, Bottom = 3 };

enum class Viewer2DRenderMode : int { Wireframe = 0, White = 1, ByDeviceType = 2, ByLayer = 3, ByUniverse = 4 };

// The view of one 2D viewer: pan offsets (pixels at zoom 1, metres times
// 25), zoom (one metre is 25 * zoom pixels), the size of the drawing in
// pixels and the view (a Viewer2DView value).
struct Viewer2DViewState {
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float zoom = 1.0f;
    int viewportWidth = 0;
    int viewportHeight = 0;
    int view = 0;

    bool operator==(const Viewer2DViewState&) const = default;
};

// One row the tables update while items are dragged in a plan: the item and
// its x, y and z texts, formatted like the tables' position cells.
struct TablePositionUpdate {
    std::string uuid;
    std::string x;
    std::string y;
    std::string z;
};

// The UUIDs of the scene's fixtures of this type name (exact match), in the
// scene's fixture order; an empty name gives every fixture.
std::vector<std::string> CollectFixtureUuidsByType(const MvrScene& scene, const std::string& typeName);

// With withoutPosition, the fixtures whose hanging position name is empty;
// otherwise the fixtures whose hanging position name equals positionName
// exactly (every fixture when it is empty). In the scene's fixture order.
std::vector<std::string> CollectFixtureUuidsByPosition(const MvrScene& scene, const std::string& positionName,
                                                       bool withoutPosition);

// The source keys a plan capture records its rulers under: the lines and
// ticks, the labels of the horizontal ruler, those of the vertical one.
// Fixture label blocks are recorded under "label:" and the fixture's UUID.
inline constexpr const char* kRulerSource = "ruler";
inline constexpr const char* kRulerHorizontalLabelSource = "ruler-label:h";
inline constexpr const char* kRulerVerticalLabelSource = "ruler-label:v";
inline constexpr const char* kFixtureLabelSourcePrefix = "label:";
