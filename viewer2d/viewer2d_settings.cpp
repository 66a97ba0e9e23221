/*
 * Carries the plan viewer's display settings between three forms: the Viewer2DSettings value, the
 * configuration's keys and a layout's 2D view element. The configuration pair, capture and write,
 * go over the same keys, with flags and whole numbers stored as floats, so a setting added to one
 * must be added to the other. The layout pair share one list of matching fields,
 * ForEachRenderOption, and differ only in which way the lambda they pass assigns. The camera and
 * the hidden lists are copied outside that list. No state is kept between calls.
 */
#include "viewer2d/viewer2d_settings.h"

#include <algorithm>
#include <unordered_set>

#include "core/config/config_manager.h"

namespace {

// Indexed as 3 * component + axis, the order of rulerColors: entry 4 is the green of the y ruler.
// Reordering the keys would swap colours between rulers without any error.
constexpr const char* kRulerColorKeys[9] = {
    "ruler_axis_x_color_r", "ruler_axis_y_color_r", "ruler_axis_z_color_r",
    "ruler_axis_x_color_g", "ruler_axis_y_color_g", "ruler_axis_z_color_g",
    "ruler_axis_x_color_b", "ruler_axis_y_color_b", "ruler_axis_z_color_b",
};
// Indexed as 3 * label kind + view, matching labelSwitches: entry 7 is the DMX label in the front
// view.
constexpr const char* kLabelSwitchKeys[9] = {
    "label_show_name_top", "label_show_name_front", "label_show_name_side",
    "label_show_id_top",   "label_show_id_front",   "label_show_id_side",
    "label_show_dmx_top",  "label_show_dmx_front",  "label_show_dmx_side",
};
// Suffixes for the per-view offset keys, in the order of the labelOffsetDistance and
// labelOffsetAngle arrays: index 1 gives "label_offset_angle_front".
constexpr const char* kViewNames[3] = {"top", "front", "side"};

// Any value other than zero reads as true, while WriteBool stores only 1 or 0.
bool ReadBool(const ConfigManager& config, const std::string& key) { return config.GetFloat(key) != 0.0f; }
void WriteBool(ConfigManager& config, const std::string& key, bool value) { config.SetFloat(key, value ? 1.0f : 0.0f); }

// A hash set has no fixed iteration order, and Viewer2DSettings compares its lists element by
// element. Without the sort, two captures of the same hidden set could compare unequal.
std::vector<std::string> Sorted(const std::unordered_set<std::string>& set) {
    std::vector<std::string> list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    return list;
}

}  // namespace

void Viewer2DSettings::ResolveTopFixturesInverted(const ConfigManager& config) {
    // Tests whether the optional holds a value, not what the value is: a flag explicitly set to
    // false is kept and the configuration is not read.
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
    // The view number is kept as a float under its key; the cast drops any fraction.
    state.view = static_cast<int>(config.GetFloat("view2d_view"));
    return state;
}

Viewer2DSettings CaptureViewer2DSettingsFromConfig(const std::optional<Viewer2DViewState>& view,
                                                   const ConfigManager& config) {
    Viewer2DSettings settings;
    // A given view is taken whole, viewport size included; it is not mixed with the
    // configuration's view keys. Without one, the viewport size is left at its default.
    settings.viewState = view ? *view : ReadViewStateFromConfig(config);
    settings.renderMode = static_cast<int>(config.GetFloat("view2d_render_mode"));
    settings.darkMode = ReadBool(config, "view2d_dark_mode");
    // Captured settings therefore have this flag set, and calling ResolveTopFixturesInverted on
    // them changes nothing.
    settings.topFixturesInverted = ReadBool(config, "view2d_top_fixtures_inverted");
    settings.showGrid = ReadBool(config, "grid_show");
    settings.gridStyle = static_cast<int>(config.GetFloat("grid_style"));
    settings.gridColorR = config.GetFloat("grid_color_r");
    settings.gridColorG = config.GetFloat("grid_color_g");
    settings.gridColorB = config.GetFloat("grid_color_b");
    settings.gridDrawAbove = ReadBool(config, "grid_draw_above");
    settings.showRulers = ReadBool(config, "ruler_show");
    // One loop serves both tables because each has nine entries, three groups of three; a table
    // that changes size needs its own loop.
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

void WriteViewer2DSettingsToConfig(ConfigManager& config, const Viewer2DSettings& settings, bool writeViewToConfig) {
    // Without the flag, the stored offsets, zoom and view stay as they were, so display options
    // can be saved without moving the stored view. The viewport size is not written in either
    // case, so it does not survive a round trip through the configuration.
    if (writeViewToConfig) {
        config.SetFloat("view2d_offset_x", settings.viewState.offsetX);
        config.SetFloat("view2d_offset_y", settings.viewState.offsetY);
        config.SetFloat("view2d_zoom", settings.viewState.zoom);
        config.SetFloat("view2d_view", static_cast<float>(settings.viewState.view));
    }
    config.SetFloat("view2d_render_mode", static_cast<float>(settings.renderMode));
    WriteBool(config, "view2d_dark_mode", settings.darkMode);
    // An unset flag leaves the stored value alone instead of overwriting it with false.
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
    // An empty list is passed on like any other, not skipped, so having nothing hidden is also
    // written.
    config.SetHiddenLayers({settings.hiddenLayers.begin(), settings.hiddenLayers.end()});
    config.SetHiddenFixtureTypes({settings.hiddenFixtureTypes.begin(), settings.hiddenFixtureTypes.end()});
}

}  // namespace viewer2d

namespace viewer2d {

namespace {

// The render-options block is the same in both records, field for field;
// only the ruler colours and label switches are laid out differently. Calls
// fn(settings field, options field) for each pair.
template <typename Settings, typename Options, typename Fn>
void ForEachRenderOption(Settings& settings, Options& options, Fn fn) {
    // Settings and Options are deduced separately, so either record may be const: one caller
    // passes const options, the other const settings. The settings field always comes first,
    // whichever way the copy goes.
    fn(settings.renderMode, options.renderMode);
    fn(settings.darkMode, options.darkMode);
    // The two records name this flag differently. It is copied as an optional, so an unset flag
    // arrives unset on the other side.
    fn(settings.topFixturesInverted, options.forceBottomViewForTopFixtures);
    fn(settings.showGrid, options.showGrid);
    fn(settings.gridStyle, options.gridStyle);
    fn(settings.gridColorR, options.gridColorR);
    fn(settings.gridColorG, options.gridColorG);
    fn(settings.gridColorB, options.gridColorB);
    fn(settings.gridDrawAbove, options.gridDrawAbove);
    fn(settings.showRulers, options.showRuler);
    for (int i = 0; i < 3; ++i) {
        // Converts between one array of nine and three arrays of three. For i = 1, the y ruler,
        // entries 1, 4 and 7 pair with element 1 of the red, green and blue arrays.
        fn(settings.rulerColors[i], options.rulerColorR[i]);
        fn(settings.rulerColors[3 + i], options.rulerColorG[i]);
        fn(settings.rulerColors[6 + i], options.rulerColorB[i]);
        // The same split by label kind: for i = 2, the side view, entries 2, 5 and 8 are its name,
        // ID and DMX switches.
        fn(settings.labelSwitches[i], options.showLabelName[i]);
        fn(settings.labelSwitches[3 + i], options.showLabelId[i]);
        fn(settings.labelSwitches[6 + i], options.showLabelDmx[i]);
        fn(settings.labelOffsetDistance[i], options.labelOffsetDistance[i]);
        fn(settings.labelOffsetAngle[i], options.labelOffsetAngle[i]);
    }
    fn(settings.labelFontSizeName, options.labelFontSizeName);
    fn(settings.labelFontSizeId, options.labelFontSizeId);
    fn(settings.labelFontSizeDmx, options.labelFontSizeDmx);
}

}  // namespace

Viewer2DSettings MakeViewer2DSettings(const layouts::Layout2DViewDefinition& definition) {
    Viewer2DSettings settings;
    const layouts::Layout2DViewCamera& camera = definition.camera;
    settings.viewState.offsetX = camera.offsetPixelsX;
    settings.viewState.offsetY = camera.offsetPixelsY;
    settings.viewState.zoom = camera.zoom;
    settings.viewState.viewportWidth = camera.viewportWidth;
    settings.viewState.viewportHeight = camera.viewportHeight;
    settings.viewState.view = camera.view;
    // The second argument is the source here. Its const parameter matches the const definition, so
    // assigning the wrong way round would not compile.
    ForEachRenderOption(settings, definition.renderOptions, [](auto& to, const auto& from) { to = from; });
    // Copied in the element's own order, not sorted as a capture from the configuration is.
    // Settings that hide the same layers in a different order compare unequal.
    settings.hiddenLayers = definition.hiddenLayers;
    settings.hiddenFixtureTypes = definition.hiddenFixtureTypes;
    return settings;
}

layouts::Layout2DViewDefinition MakeLayout2DViewDefinition(const Viewer2DSettings& settings,
                                                           const layouts::LayoutFrame& frame) {
    // Starts from a default element, so a field that is not assigned below keeps its default.
    layouts::Layout2DViewDefinition definition;
    definition.frame = frame;
    layouts::Layout2DViewCamera& camera = definition.camera;
    camera.offsetPixelsX = settings.viewState.offsetX;
    camera.offsetPixelsY = settings.viewState.offsetY;
    camera.zoom = settings.viewState.zoom;
    // Each side is decided on its own: a frame of 800 by 0 gives a camera width of 800 and the
    // height from the settings' viewport.
    camera.viewportWidth = frame.width > 0 ? frame.width : settings.viewState.viewportWidth;
    camera.viewportHeight = frame.height > 0 ? frame.height : settings.viewState.viewportHeight;
    camera.view = settings.viewState.view;
    // The same field list as in MakeViewer2DSettings with the assignment reversed, so a field
    // added to ForEachRenderOption is carried both ways.
    ForEachRenderOption(settings, definition.renderOptions, [](const auto& from, auto& to) { to = from; });
    definition.hiddenLayers = settings.hiddenLayers;
    definition.hiddenFixtureTypes = settings.hiddenFixtureTypes;
    return definition;
}

}  // namespace viewer2d
