#include "viewer2d/viewer2d_settings.h"

#include <algorithm>
#include <unordered_set>

#include "core/config/config_manager.h"

namespace {

constexpr const char* kRulerColorKeys[9] = {
    "ruler_axis_x_color_r", "ruler_axis_y_color_r", "ruler_axis_z_color_r",
    "ruler_axis_x_color_g", "ruler_axis_y_color_g", "ruler_axis_z_color_g",
    "ruler_axis_x_color_b", "ruler_axis_y_color_b", "ruler_axis_z_color_b",
};
constexpr const char* kLabelSwitchKeys[9] = {
    "label_show_name_top", "label_show_name_front", "label_show_name_side",
    "label_show_id_top",   "label_show_id_front",   "label_show_id_side",
    "label_show_dmx_top",  "label_show_dmx_front",  "label_show_dmx_side",
};
constexpr const char* kViewNames[3] = {"top", "front", "side"};

bool ReadBool(const ConfigManager& config, const std::string& key) { return config.GetFloat(key) != 0.0f; }
void WriteBool(ConfigManager& config, const std::string& key, bool value) {
    config.SetFloat(key, value ? 1.0f : 0.0f);
}

std::vector<std::string> Sorted(const std::unordered_set<std::string>& set) {
    std::vector<std::string> list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    return list;
}

}  // namespace

void Viewer2DSettings::ResolveTopFixturesInverted(const ConfigManager& config) {
    if (!topFixturesInverted) {
        topFixturesInverted = ReadBool(config, "view2d_top_fixtures_inverted");
    }
}

namespace viewer2d {

Viewer2DViewState ReadViewStateFromConfig(const ConfigManager& config) {
    Viewer2DViewState state;
    state.offsetX = config.GetFloat("view2d_offset_x");
    state.offsetY = config.GetFloat("view2d_offset_y");
    state.zoom = config.GetFloat("view2d_zoom");
    state.view = static_cast<int>(config.GetFloat("view2d_view"));
    return state;
}

Viewer2DSettings CaptureViewer2DSettingsFromConfig(const std::optional<Viewer2DViewState>& view,
                                                   const ConfigManager& config) {
    Viewer2DSettings settings;
    settings.viewState = view ? *view : ReadViewStateFromConfig(config);
    settings.renderMode = static_cast<int>(config.GetFloat("view2d_render_mode"));
    settings.darkMode = ReadBool(config, "view2d_dark_mode");
    settings.topFixturesInverted = ReadBool(config, "view2d_top_fixtures_inverted");
    settings.showGrid = ReadBool(config, "grid_show");
    settings.gridStyle = static_cast<int>(config.GetFloat("grid_style"));
    settings.gridColorR = config.GetFloat("grid_color_r");
    settings.gridColorG = config.GetFloat("grid_color_g");
    settings.gridColorB = config.GetFloat("grid_color_b");
    settings.gridDrawAbove = ReadBool(config, "grid_draw_above");
    settings.showRulers = ReadBool(config, "ruler_show");
    for (int i = 0; i < 9; ++i) {
        settings.rulerColors[i] = config.GetFloat(kRulerColorKeys[i]);
        settings.labelSwitches[i] = ReadBool(config, kLabelSwitchKeys[i]);
    }
    for (int i = 0; i < 3; ++i) {
        settings.labelOffsetDistance[i] = config.GetFloat(std::string("label_offset_distance_") + kViewNames[i]);
        settings.labelOffsetAngle[i] = config.GetFloat(std::string("label_offset_angle_") + kViewNames[i]);
    }
    settings.labelFontSizeName = config.GetFloat("label_font_size_name");
    settings.labelFontSizeId = config.GetFloat("label_font_size_id");
    settings.labelFontSizeDmx = config.GetFloat("label_font_size_dmx");
    settings.hiddenLayers = Sorted(config.GetHiddenLayers());
    settings.hiddenFixtureTypes = Sorted(config.GetHiddenFixtureTypes());
    return settings;
}

void WriteViewer2DSettingsToConfig(ConfigManager& config, const Viewer2DSettings& settings,
                                   bool writeViewToConfig) {
    if (writeViewToConfig) {
        config.SetFloat("view2d_offset_x", settings.viewState.offsetX);
        config.SetFloat("view2d_offset_y", settings.viewState.offsetY);
        config.SetFloat("view2d_zoom", settings.viewState.zoom);
        config.SetFloat("view2d_view", static_cast<float>(settings.viewState.view));
    }
    config.SetFloat("view2d_render_mode", static_cast<float>(settings.renderMode));
    WriteBool(config, "view2d_dark_mode", settings.darkMode);
    if (settings.topFixturesInverted) {
        WriteBool(config, "view2d_top_fixtures_inverted", *settings.topFixturesInverted);
    }
    WriteBool(config, "grid_show", settings.showGrid);
    config.SetFloat("grid_style", static_cast<float>(settings.gridStyle));
    config.SetFloat("grid_color_r", settings.gridColorR);
    config.SetFloat("grid_color_g", settings.gridColorG);
    config.SetFloat("grid_color_b", settings.gridColorB);
    WriteBool(config, "grid_draw_above", settings.gridDrawAbove);
    WriteBool(config, "ruler_show", settings.showRulers);
    for (int i = 0; i < 9; ++i) {
        config.SetFloat(kRulerColorKeys[i], settings.rulerColors[i]);
        WriteBool(config, kLabelSwitchKeys[i], settings.labelSwitches[i]);
    }
    for (int i = 0; i < 3; ++i) {
        config.SetFloat(std::string("label_offset_distance_") + kViewNames[i], settings.labelOffsetDistance[i]);
        config.SetFloat(std::string("label_offset_angle_") + kViewNames[i], settings.labelOffsetAngle[i]);
    }
    config.SetFloat("label_font_size_name", settings.labelFontSizeName);
    config.SetFloat("label_font_size_id", settings.labelFontSizeId);
    config.SetFloat("label_font_size_dmx", settings.labelFontSizeDmx);
    config.SetHiddenLayers({settings.hiddenLayers.begin(), settings.hiddenLayers.end()});
    config.SetHiddenFixtureTypes({settings.hiddenFixtureTypes.begin(), settings.hiddenFixtureTypes.end()});
}

}  // namespace viewer2d
