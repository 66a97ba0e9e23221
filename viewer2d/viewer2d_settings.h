#pragma once
// The 2D plan viewer's display settings as one value: the view (offsets,
// zoom, view), the render options (mode, dark mode, grid, rulers, labels)
// and the hidden layers and fixture types. The settings live in the
// configuration; this value is read from it (with the view of a viewer when
// one is given) and written back into it.

#include <optional>
#include <string>
#include <vector>

#include "core/layouts/layout_types.h"
#include "viewer2d/viewer2d_types.h"

class ConfigManager;

struct Viewer2DSettings {
    Viewer2DViewState viewState;
    int renderMode = 2;
    bool darkMode = true;
    std::optional<bool> topFixturesInverted;
    bool showGrid = true;
    int gridStyle = 0;
    float gridColorR = 0.35f;
    float gridColorG = 0.35f;
    float gridColorB = 0.35f;
    bool gridDrawAbove = false;
    bool showRulers = true;
    // Red components of the x, y and z rulers, then green, then blue.
    float rulerColors[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Name for top, front, side; ID for top, front, side; DMX likewise.
    bool labelSwitches[9] = {true, true, true, true, true, true, true, true, true};
    float labelFontSizeName = 3.0f;
    float labelFontSizeId = 2.0f;
    float labelFontSizeDmx = 4.0f;
    // Top, front, side.
    float labelOffsetDistance[3] = {0.5f, 0.5f, 0.5f};
    float labelOffsetAngle[3] = {180.0f, 180.0f, 180.0f};
    std::vector<std::string> hiddenLayers;
    std::vector<std::string> hiddenFixtureTypes;

    // An unset top-fixtures-inverted flag takes the configuration's value.
    void ResolveTopFixturesInverted(const ConfigManager& config);

    bool operator==(const Viewer2DSettings&) const = default;
};

namespace viewer2d {

// The view part as the configuration holds it (width and height 0).
Viewer2DViewState ReadViewStateFromConfig(const ConfigManager& config);

// The settings with the given view (or, without one, the configuration's
// view) and everything else from the configuration. The hidden lists come
// sorted.
Viewer2DSettings CaptureViewer2DSettingsFromConfig(const std::optional<Viewer2DViewState>& view,
                                                   const ConfigManager& config);

// Writes the settings into the configuration; the view keys only with
// writeViewToConfig, the top-fixtures-inverted flag only when it is set.
void WriteViewer2DSettingsToConfig(ConfigManager& config, const Viewer2DSettings& settings, bool writeViewToConfig);

// A layout 2D view element as settings: its camera as the view, its render
// options and its hidden lists.
Viewer2DSettings MakeViewer2DSettings(const layouts::Layout2DViewDefinition& definition);
// A default element in the frame with the settings' view as its camera
// (a frame side above 0 replaces the camera's side), render options and
// hidden lists.
layouts::Layout2DViewDefinition MakeLayout2DViewDefinition(const Viewer2DSettings& settings,
                                                           const layouts::LayoutFrame& frame);

}  // namespace viewer2d
