// The 2D settings as one value: read from the configuration (with a given
// view or the configuration's), written back with or without the view keys.
#include <gtest/gtest.h>

#include "core/config/config_manager.h"
#include "viewer2d/viewer2d_settings.h"

namespace {

TEST(Viewer2DSettingsConfig, CaptureReadsEveryFieldAndSortsTheHiddenLists) {
    ConfigManager config;
    config.SetFloat("view2d_offset_x", 12.5f);
    config.SetFloat("view2d_zoom", 3.0f);
    config.SetFloat("view2d_view", 2.0f);
    config.SetFloat("view2d_render_mode", 1.0f);
    config.SetFloat("view2d_dark_mode", 0.0f);
    config.SetFloat("grid_show", 0.0f);
    config.SetFloat("label_show_dmx_side", 0.0f);
    config.SetHiddenLayers({"Truss", "Audio"});
    config.SetHiddenFixtureTypes({"Spot", "Beam"});

    const Viewer2DSettings fromConfig = viewer2d::CaptureViewer2DSettingsFromConfig(std::nullopt, config);
    EXPECT_EQ(fromConfig.viewState.offsetX, 12.5f);
    EXPECT_EQ(fromConfig.viewState.zoom, 3.0f);
    EXPECT_EQ(fromConfig.viewState.view, 2);
    EXPECT_EQ(fromConfig.viewState.viewportWidth, 0);
    EXPECT_EQ(fromConfig.renderMode, 1);
    EXPECT_FALSE(fromConfig.darkMode);
    EXPECT_FALSE(fromConfig.showGrid);
    EXPECT_FALSE(fromConfig.labelSwitches[8]);
    EXPECT_TRUE(fromConfig.labelSwitches[0]);
    EXPECT_TRUE(fromConfig.topFixturesInverted.has_value());
    EXPECT_EQ(fromConfig.hiddenLayers, (std::vector<std::string>{"Audio", "Truss"}));
    EXPECT_EQ(fromConfig.hiddenFixtureTypes, (std::vector<std::string>{"Beam", "Spot"}));

    Viewer2DViewState panelView;
    panelView.offsetY = -4.0f;
    panelView.viewportWidth = 640;
    const Viewer2DSettings fromPanel = viewer2d::CaptureViewer2DSettingsFromConfig(panelView, config);
    EXPECT_EQ(fromPanel.viewState.offsetY, -4.0f);
    EXPECT_EQ(fromPanel.viewState.offsetX, 0.0f);
    EXPECT_EQ(fromPanel.viewState.viewportWidth, 640);
}

TEST(Viewer2DSettingsConfig, WriteTouchesTheViewKeysOnlyWhenAsked) {
    ConfigManager config;
    config.SetFloat("view2d_top_fixtures_inverted", 0.0f);
    Viewer2DSettings settings;
    settings.viewState.offsetX = 9.0f;
    settings.renderMode = 3;
    settings.gridColorG = 0.5f;
    settings.labelOffsetAngle[2] = 90.0f;
    settings.hiddenLayers = {"Audio"};

    viewer2d::WriteViewer2DSettingsToConfig(config, settings, false);
    EXPECT_EQ(config.GetFloat("view2d_offset_x"), 0.0f);
    EXPECT_EQ(config.GetFloat("view2d_render_mode"), 3.0f);
    EXPECT_EQ(config.GetFloat("grid_color_g"), 0.5f);
    EXPECT_EQ(config.GetFloat("label_offset_angle_side"), 90.0f);
    EXPECT_EQ(config.GetFloat("view2d_top_fixtures_inverted"), 0.0f);  // unset flag: unchanged
    EXPECT_EQ(config.GetHiddenLayers(), (std::unordered_set<std::string>{"Audio"}));

    viewer2d::WriteViewer2DSettingsToConfig(config, settings, true);
    EXPECT_EQ(config.GetFloat("view2d_offset_x"), 9.0f);

    // A round trip gives the same value.
    const Viewer2DSettings back = viewer2d::CaptureViewer2DSettingsFromConfig(std::nullopt, config);
    EXPECT_EQ(back.renderMode, 3);
    EXPECT_EQ(back.labelOffsetAngle[2], 90.0f);
    EXPECT_EQ(back.hiddenLayers, settings.hiddenLayers);
}

}  // namespace
