// The 2D settings as one value: read from the configuration (with a given
// view or the configuration's), written back with or without the view keys,
// and turned into a layout 2D view element and back.
#include <gtest/gtest.h>

#include <array>
#include <limits>

#include "core/config/config_manager.h"
#include "viewer2d/viewer2d_settings.h"

namespace {

// Takes a Viewer2DSettings record through its two other forms and compares what arrives.
// CaptureViewer2DSettingsFromConfig and WriteViewer2DSettingsToConfig move it between the record
// and the keys of a ConfigManager, while MakeLayout2DViewDefinition and MakeViewer2DSettings move
// it between the record and a layout element. EveryFieldChanged supplies the filled record for the
// layout round trip. The last test chains both paths: an element with bad values becomes a record,
// is written to a configuration, and is checked there for its limits.
TEST(Viewer2DSettingsConfig, CaptureReadsEveryFieldAndSortsTheHiddenLists) {
    ConfigManager config;
    config.SetFloat("view2d_offset_x", 12.5f);
    config.SetFloat("view2d_zoom", 3.0f);
    config.SetFloat("view2d_view", 2.0f);
    config.SetFloat("view2d_render_mode", 1.0f);
    config.SetFloat("view2d_dark_mode", 0.0f);
    config.SetFloat("grid_show", 0.0f);
    config.SetFloat("label_show_dmx_side", 0.0f);
    // Both sets are given out of alphabetical order. The record holds vectors, which compare
    // element by element, so the expectations below would depend on set order if the capture did
    // not sort.
    config.SetHiddenLayers({"Truss", "Audio"});
    config.SetHiddenFixtureTypes({"Spot", "Beam"});

    // With std::nullopt the view comes from the view2d keys set above; the second capture below
    // passes a view instead.
    const Viewer2DSettings fromConfig = viewer2d::CaptureViewer2DSettingsFromConfig(std::nullopt, config);
    EXPECT_EQ(fromConfig.viewState.offsetX, 12.5f);
    EXPECT_EQ(fromConfig.viewState.zoom, 3.0f);
    EXPECT_EQ(fromConfig.viewState.view, 2);
    // No viewport size was put into the configuration, so a view read from there has width 0.
    EXPECT_EQ(fromConfig.viewState.viewportWidth, 0);
    EXPECT_EQ(fromConfig.renderMode, 1);
    EXPECT_FALSE(fromConfig.darkMode);
    EXPECT_FALSE(fromConfig.showGrid);
    // The nine switches run name, ID, DMX in blocks of three views, so DMX for the side view is 2
    // * 3 + 2 = 8.
    EXPECT_FALSE(fromConfig.labelSwitches[8]);
    EXPECT_TRUE(fromConfig.labelSwitches[0]);
    // This key was not set above, yet the capture fills the optional. A default record, in
    // contrast, leaves it unset, as the write test relies on.
    EXPECT_TRUE(fromConfig.topFixturesInverted.has_value());
    EXPECT_EQ(fromConfig.hiddenLayers, (std::vector<std::string>{"Audio", "Truss"}));
    EXPECT_EQ(fromConfig.hiddenFixtureTypes, (std::vector<std::string>{"Beam", "Spot"}));

    Viewer2DViewState panelView;
    panelView.offsetY = -4.0f;
    panelView.viewportWidth = 640;
    const Viewer2DSettings fromPanel = viewer2d::CaptureViewer2DSettingsFromConfig(panelView, config);
    EXPECT_EQ(fromPanel.viewState.offsetY, -4.0f);
    // The given view replaces the stored one as a whole: offsetX is the view's own 0, not the 12.5
    // in the configuration.
    EXPECT_EQ(fromPanel.viewState.offsetX, 0.0f);
    EXPECT_EQ(fromPanel.viewState.viewportWidth, 640);
}

TEST(Viewer2DSettingsConfig, WriteTouchesTheViewKeysOnlyWhenAsked) {
    ConfigManager config;
    // Stored beforehand because the record below leaves this flag unset; a write that put some
    // other value in its place would show.
    config.SetFloat("view2d_top_fixtures_inverted", 0.0f);
    Viewer2DSettings settings;
    settings.viewState.offsetX = 9.0f;
    settings.renderMode = 3;
    settings.gridColorG = 0.5f;
    settings.labelOffsetAngle[2] = 90.0f;
    settings.hiddenLayers = {"Audio"};

    viewer2d::WriteViewer2DSettingsToConfig(config, settings, false);
    // The record says 9, but with false as the last argument the view keys keep their value while
    // the other settings go through.
    EXPECT_EQ(config.GetFloat("view2d_offset_x"), 0.0f);
    EXPECT_EQ(config.GetFloat("view2d_render_mode"), 3.0f);
    EXPECT_EQ(config.GetFloat("grid_color_g"), 0.5f);
    EXPECT_EQ(config.GetFloat("label_offset_angle_side"), 90.0f);
    EXPECT_EQ(config.GetFloat("view2d_top_fixtures_inverted"), 0.0f);  // unset flag: unchanged
    EXPECT_EQ(config.GetHiddenLayers(), (std::unordered_set<std::string>{"Audio"}));

    // The same record again, so the last argument alone accounts for the offset now arriving as 9.
    viewer2d::WriteViewer2DSettingsToConfig(config, settings, true);
    EXPECT_EQ(config.GetFloat("view2d_offset_x"), 9.0f);

    // A round trip gives the same value.
    const Viewer2DSettings back = viewer2d::CaptureViewer2DSettingsFromConfig(std::nullopt, config);
    EXPECT_EQ(back.renderMode, 3);
    EXPECT_EQ(back.labelOffsetAngle[2], 90.0f);
    EXPECT_EQ(back.hiddenLayers, settings.hiddenLayers);
}

// Every field away from its default, each with a value of its own, so that
// a field copied into its neighbour's place shows.
Viewer2DSettings EveryFieldChanged() {
    Viewer2DSettings s;
    // The size 800 x 600 equals the frame in the round trip test. A positive frame side replaces
    // the camera's side, so another size here would come back changed and the records would
    // differ.
    s.viewState = {125.0f, -37.5f, 2.5f, 800, 600, 2};
    s.renderMode = 4;
    s.darkMode = false;
    s.topFixturesInverted = false;
    s.showGrid = false;
    s.gridStyle = 2;
    s.gridColorR = 0.1f;
    s.gridColorG = 0.2f;
    s.gridColorB = 0.3f;
    s.gridDrawAbove = true;
    s.showRulers = false;
    for (int i = 0; i < 9; ++i) {
        // Gives nine different values, from 0.05 at index 0 to 0.45 at index 8.
        s.rulerColors[i] = 0.05f * static_cast<float>(i + 1);
        // A switch has just one value away from its default, so two swapped switches would not
        // show with this record. The layout test therefore also turns them off one at a time.
        s.labelSwitches[i] = false;
    }
    s.labelFontSizeName = 5.0f;
    s.labelFontSizeId = 1.0f;
    s.labelFontSizeDmx = 3.0f;
    s.labelOffsetDistance[0] = 0.1f;
    s.labelOffsetDistance[1] = 0.2f;
    s.labelOffsetDistance[2] = 0.3f;
    s.labelOffsetAngle[0] = 10.0f;
    s.labelOffsetAngle[1] = 20.0f;
    s.labelOffsetAngle[2] = 30.0f;
    // Already sorted and free of duplicates, so the equality after the way back does not hinge on
    // any reordering.
    s.hiddenLayers = {"Audio", "Truss"};
    s.hiddenFixtureTypes = {"Beam"};
    return s;
}

TEST(Viewer2DSettingsLayout, ALayoutElementCarriesEveryFieldThereAndBack) {
    const Viewer2DSettings s = EveryFieldChanged();
    const layouts::LayoutFrame frame{10, 20, 800, 600};
    const layouts::Layout2DViewDefinition element = viewer2d::MakeLayout2DViewDefinition(s, frame);
    EXPECT_EQ(element.frame, frame);
    EXPECT_EQ(element.camera.offsetPixelsX, 125.0f);
    EXPECT_EQ(element.camera.view, 2);
    // The ruler colours are laid out per component there.
    EXPECT_EQ(element.renderOptions.rulerColorR, (std::array<float, 3>{0.05f, 0.1f, 0.15f}));
    // The record's nine values run in blocks of three, red first: rulerColorR takes indices 0 to
    // 2, and the third blue value sits at 2 * 3 + 2 = 8.
    EXPECT_EQ(element.renderOptions.rulerColorB[2], s.rulerColors[8]);
    // Compared with an optional that holds false, because an unset flag is not equal to it and
    // must stay distinguishable.
    EXPECT_EQ(element.renderOptions.forceBottomViewForTopFixtures, std::optional<bool>(false));

    const Viewer2DSettings back = viewer2d::MakeViewer2DSettings(element);
    // Covers the record as a whole; the single checks after it tell which field differs when this
    // one fails.
    EXPECT_TRUE(back == s);
    EXPECT_EQ(back.viewState, s.viewState);
    EXPECT_EQ(back.hiddenLayers, s.hiddenLayers);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(back.rulerColors[i], s.rulerColors[i]) << i;
        EXPECT_EQ(back.labelSwitches[i], s.labelSwitches[i]) << i;
    }

    // Each label switch has its own place: name, ID, DMX for top, front, side.
    for (int i = 0; i < 9; ++i) {
        Viewer2DSettings one;
        one.labelSwitches[i] = false;
        const layouts::LayoutRenderOptions options = viewer2d::MakeLayout2DViewDefinition(one, {}).renderOptions;
        const std::array<bool, 3>* rows[3] = {&options.showLabelName, &options.showLabelId, &options.showLabelDmx};
        // j / 3 picks the row and j % 3 the view: j = 5 is rows[1][2], the ID label in the side
        // view. Only the place with j == i may be off.
        for (int j = 0; j < 9; ++j) {
            EXPECT_EQ((*rows[j / 3])[j % 3], j != i) << "switch " << i << " at " << j;
        }
        EXPECT_FALSE(viewer2d::MakeViewer2DSettings(viewer2d::MakeLayout2DViewDefinition(one, {})).labelSwitches[i]);
    }

    // A default record gives a default element's options.
    EXPECT_EQ(viewer2d::MakeLayout2DViewDefinition(Viewer2DSettings{}, {}).renderOptions,
              layouts::LayoutRenderOptions{});
}

TEST(Viewer2DSettingsLayout, AFrameSideAboveZeroSetsTheCameraSide) {
    struct Case {
        int frameWidth;
        int frameHeight;
        int cameraWidth;
        int cameraHeight;
    };
    // Each side is decided by itself: a frame of 300 x 0 takes the width 300 but keeps the
    // camera's height 600. Negative sides count like zero.
    const Case cases[] = {
        {300, 0, 300, 600},
        {0, 200, 800, 200},
        {300, 200, 300, 200},
        {-5, -1, 800, 600},
    };
    Viewer2DSettings s;
    s.viewState.viewportWidth = 800;
    s.viewState.viewportHeight = 600;
    for (const Case& c : cases) {
        const layouts::Layout2DViewDefinition element =
            viewer2d::MakeLayout2DViewDefinition(s, {0, 0, c.frameWidth, c.frameHeight});
        EXPECT_EQ(element.camera.viewportWidth, c.cameraWidth) << c.frameWidth << " x " << c.frameHeight;
        EXPECT_EQ(element.camera.viewportHeight, c.cameraHeight) << c.frameWidth << " x " << c.frameHeight;
        // The frame keeps the size it was given, even -5; only the camera falls back to the
        // record.
        EXPECT_EQ(element.frame.width, c.frameWidth);
    }
}

TEST(Viewer2DSettingsLayout, AnElementOutOfRangeIsClampedAsItIsWritten) {
    layouts::Layout2DViewDefinition element;
    element.camera.zoom = 1000.0f;
    element.camera.view = 9;
    element.renderOptions.renderMode = -3;
    element.renderOptions.gridColorR = 4.0f;
    element.renderOptions.labelFontSizeName = 50.0f;
    // Comparisons with a quiet NaN are false, so a clamp built on them alone could let it through.
    element.renderOptions.labelOffsetAngle[1] = std::numeric_limits<float>::quiet_NaN();
    // The duplicate disappears by the time the names are read back as a set.
    element.hiddenLayers = {"Truss", "Audio", "Truss"};

    ConfigManager config;
    // Differs from the expected 180, so a write that merely skipped the bad value would leave 90
    // and fail.
    config.SetFloat("label_offset_angle_front", 90.0f);
    viewer2d::WriteViewer2DSettingsToConfig(config, viewer2d::MakeViewer2DSettings(element), true);
    EXPECT_EQ(config.GetFloat("view2d_zoom"), 100.0f);
    EXPECT_EQ(config.GetFloat("view2d_view"), 2.0f);
    EXPECT_EQ(config.GetFloat("view2d_render_mode"), 0.0f);
    EXPECT_EQ(config.GetFloat("grid_color_r"), 1.0f);
    EXPECT_EQ(config.GetFloat("label_font_size_name"), 5.0f);
    EXPECT_EQ(config.GetFloat("label_offset_angle_front"), 180.0f) << "not a number reads as the default";
    EXPECT_EQ(config.GetHiddenLayers(), (std::unordered_set<std::string>{"Audio", "Truss"}));
}

}  // namespace
