#pragma once
// The rules of the 3D viewport that need no window: the antialiasing level
// of its canvas, the vertical angle of the image export, where the textured
// style's horizon sits, and the command ids of its context menu.

#include <cstddef>

#include "viewer3d/contexts/viewer3d_contexts.h"

// "viewer3d_aa_quality" taken to the nearest integer (halves away from
// zero) and clamped to 0..2: 0 plain, 1 two samples, 2 four samples.
int AntialiasLevelFromSetting(float value);

// The exported image is 1920 x 1080. A window wider than 16:9 exports the
// same horizontal extent by opening the vertical angle (45..170 degrees);
// every other window exports with 45 degrees.
constexpr int kExportImageWidth = 1920;
constexpr int kExportImageHeight = 1080;
double ExportFieldOfViewDegrees(int windowWidth, int windowHeight);

// Height of the horizon in normalised device units (-0.85..0.85): the
// highest point on screen of a ground ring of radius 2000 m around the
// origin. -0.05 when the viewport has no height or no ring point in front of
// the eye lies inside the window (looking down, for one).
float HorizonNdc(const ViewMatrices& matrices);

// What a context-menu command does.
enum class ViewportMenuAction { Nothing, AllFixtures, FixtureType, NoPosition, Position, RenderStyle, ExportImage };

struct ViewportMenuChoice {
    ViewportMenuAction action = ViewportMenuAction::Nothing;
    std::size_t index = 0;  // type, position or render style index
};

// Command ids of the context menu. With up to 199 type names and 99
// positions they are the customary ones (6900 "All fixtures", 6901 + i the
// types, 7100 "No position", 7101 + i the positions, 7200 + s the eight
// render styles, 7208 the export); longer lists move the later ranges up so
// that no two entries share an id.
class ViewportMenuIds {
public:
    ViewportMenuIds(std::size_t typeCount, std::size_t positionCount);

    int AllFixtures() const { return kAllFixtures; }
    int FixtureType(std::size_t index) const { return kAllFixtures + 1 + static_cast<int>(index); }
    int NoPosition() const { return noPosition_; }
    int Position(std::size_t index) const { return noPosition_ + 1 + static_cast<int>(index); }
    int RenderStyle(int style) const { return styleBase_ + style; }
    int ExportImage() const { return styleBase_ + 8; }

    ViewportMenuChoice Decode(int id) const;

private:
    static constexpr int kAllFixtures = 6900;
    std::size_t typeCount_;
    std::size_t positionCount_;
    int noPosition_;
    int styleBase_;
};
