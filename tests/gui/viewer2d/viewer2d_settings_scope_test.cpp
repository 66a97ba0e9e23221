// The 2D settings scope: applied on construction, put back exactly once, to
// the source panels while they live and else to the registered ones, with
// or without the view keys, leaving the project's modified state as the
// user's own edits made it; and a panel's settings as a layout element.
#include "gui/viewer2d/viewer2d_settings_scope.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/radiobox.h>

#include "core/config/config_manager.h"

namespace {

// The scope captures the current settings when constructed and writes them back through Restore or
// its destructor, whichever comes first. With null panels everything passes through the config
// alone, so the test reads the config keys directly.
TEST(ScopedViewer2DStateConfig, RestoreWritesTheCapturedSettingsOnce) {
    ConfigManager config;
    config.SetFloat("grid_show", 1.0f);
    // Starting from a capture of the config makes showGrid and renderMode the only differences, so
    // applying changes just what the test goes on to check.
    Viewer2DSettings applied = viewer2d::CaptureViewer2DSettingsFromConfig(std::nullopt, config);
    applied.showGrid = false;
    applied.renderMode = 0;

    // Twice by hand, or by hand and then by the destructor.
    for (const bool twiceByHand : {true, false}) {
        // Held by pointer so that the destructor can be run at a chosen point, by the reset below,
        // and not at the end of the loop body.
        auto scope =
            std::make_unique<viewer2d::ScopedViewer2DState>(nullptr, nullptr, config, applied, nullptr, nullptr, true);
        EXPECT_EQ(config.GetFloat("grid_show"), 0.0f);
        EXPECT_EQ(config.GetFloat("view2d_render_mode"), 0.0f);
        scope->Restore();
        EXPECT_TRUE(scope->IsRestored());
        EXPECT_EQ(config.GetFloat("grid_show"), 1.0f);
        // The test never sets this key, so 2 is the value the fresh config gave at capture. It
        // went 2, 0 while applied, 2 again.
        EXPECT_EQ(config.GetFloat("view2d_render_mode"), 2.0f);
        // A later change of the user's is not overwritten.
        config.SetFloat("grid_show", 0.0f);
        // In the first pass both a second Restore and the destructor follow the first Restore; in
        // the second pass the destructor alone does. Either would turn the user's 0 back into the
        // captured 1 if it wrote again.
        if (twiceByHand)
            scope->Restore();
        scope.reset();
        EXPECT_EQ(config.GetFloat("grid_show"), 0.0f) << (twiceByHand ? "second Restore" : "destructor");
        // The next pass builds a new scope that captures whatever is stored now, and its checks
        // count on a captured 1.
        config.SetFloat("grid_show", 1.0f);
    }
}

// The last constructor argument is false here, which keeps the view's offsets, zoom and side out
// of the config both while applied and on restoring.
TEST(ScopedViewer2DStateConfig, WithoutTheViewTheFourViewKeysAreNeverWritten) {
    ConfigManager config;
    config.SetValue("view2d_offset_x", "3");
    config.SetValue("view2d_offset_y", "-4");
    config.SetValue("view2d_zoom", "2");
    config.SetValue("view2d_view", "1");
    // Numbers set as "3" read back as "3.000000", so the comparison is with the six-decimal text
    // and not with the strings set above.
    const auto unchanged = [&config](const char* when) {
        EXPECT_EQ(config.GetValue("view2d_offset_x"), "3.000000") << when;
        EXPECT_EQ(config.GetValue("view2d_offset_y"), "-4.000000") << when;
        EXPECT_EQ(config.GetValue("view2d_zoom"), "2.000000") << when;
        EXPECT_EQ(config.GetValue("view2d_view"), "1.000000") << when;
    };
    Viewer2DSettings applied;
    // Each of the four values differs from the stored one (100 against 3, 200 against -4, 7
    // against 2, 2 against 1), so a single key written by mistake would show.
    applied.viewState = {100.0f, 200.0f, 7.0f, 0, 0, 2};
    {
        viewer2d::ScopedViewer2DState scope(nullptr, nullptr, config, applied, nullptr, nullptr, false);
        unchanged("applied");
    }
    unchanged("restored");
}

// An optional flag left unset in the applied settings must leave its key as it is, while the
// capture still records the stored value as a definite false.
TEST(ScopedViewer2DStateConfig, AnUnsetFlagAndHiddenListsAreHandledAsTheSettingsSay) {
    ConfigManager config;
    config.SetFloat("view2d_top_fixtures_inverted", 0.0f);
    config.SetHiddenLayers({"Truss", "Audio"});
    Viewer2DSettings applied;  // top fixtures inverted unset
    // The duplicate is deliberate: the config holds hidden layers as a set, so the two entries end
    // up as one.
    applied.hiddenLayers = {"Video", "Video"};
    viewer2d::ScopedViewer2DState scope(nullptr, nullptr, config, applied, nullptr, nullptr, true);
    EXPECT_EQ(config.GetFloat("view2d_top_fixtures_inverted"), 0.0f);
    EXPECT_EQ(config.GetHiddenLayers(), (std::unordered_set<std::string>{"Video"}));
    // The config's set has no order, yet the captured list is expected sorted: "Truss", "Audio"
    // went in and "Audio", "Truss" comes out.
    EXPECT_EQ(scope.GetCapturedSettings().hiddenLayers, (std::vector<std::string>{"Audio", "Truss"}));
    EXPECT_EQ(scope.GetCapturedSettings().topFixturesInverted, std::optional<bool>(false));
    scope.Restore();
    EXPECT_EQ(config.GetHiddenLayers(), (std::unordered_set<std::string>{"Audio", "Truss"}));
}

// Applying and restoring write settings without marking the project modified, but this must not
// swallow a mark made by the user in between.
TEST(ScopedViewer2DStateConfig, ApplyAndRestoreLeaveTheModifiedStateToTheUser) {
    ConfigManager config;
    ASSERT_FALSE(config.IsDirty());
    Viewer2DSettings applied;
    applied.darkMode = false;
    applied.viewState.zoom = 4.0f;
    {
        viewer2d::ScopedViewer2DState scope(nullptr, nullptr, config, applied, nullptr, nullptr, true);
        EXPECT_EQ(config.GetFloat("view2d_dark_mode"), 0.0f);
        EXPECT_FALSE(config.IsDirty()) << "applying";
    }
    // The fresh config's own value is 1, so the applied false was a real change and the clean
    // state above is not due to a write of an equal value.
    EXPECT_EQ(config.GetFloat("view2d_dark_mode"), 1.0f);
    EXPECT_FALSE(config.IsDirty()) << "restoring";
    // Suppression must not outlast the scope, or later edits would go unmarked.
    EXPECT_FALSE(config.IsModifiedSuppressed());

    // An edit of the user's while the scope is applied marks as usual.
    {
        viewer2d::ScopedViewer2DState scope(nullptr, nullptr, config, applied, nullptr, nullptr, true);
        config.SetFloat("ruler_axis_x_position", 2.0f);
    }
    // Checked after the scope has ended, so it also shows that restoring does not clear the mark
    // the user's edit left.
    EXPECT_TRUE(config.IsDirty());
}

// Live panels: a main viewer and render options registered, a layout
// view's pair beside them.
class ScopedViewer2DStatePanels : public ::testing::Test {
protected:
    // These tests work on the shared ConfigManager, so the keys are saved first. An entry of
    // saved_ without a value means the key was not set.
    void SetUp() override {
        for (const char* key : kKeys)
            saved_.push_back(config.GetValue(key));
        savedLayers_ = config.GetHiddenLayers();
        frame = new wxFrame(nullptr, wxID_ANY, "scope", wxDefaultPosition, wxSize(640, 900));
        mainViewer = new Viewer2DPanel(frame, false, true, true);
        Viewer2DPanel::SetInstance(mainViewer);
        mainOptions = new Viewer2DRenderPanel(frame);
        layoutViewer = new Viewer2DPanel(frame, false, false, true);
        layoutOptions = new Viewer2DRenderPanel(frame);
        // Registered after both option panels exist, so that mainOptions is the registered one
        // whatever constructing the second did.
        Viewer2DRenderPanel::SetInstance(mainOptions);
        config.SetFloat("grid_show", 1.0f);
    }
    void TearDown() override {
        // Destroying a frame only queues its deletion; the Yield lets it happen before the keys go
        // back, so that nothing the panels might write while closing outlasts the test.
        frame->Destroy();
        wxTheApp->Yield(true);
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i])
                config.SetValue(kKeys[i], *saved_[i]);
            else
                config.RemoveValue(kKeys[i]);
        }
        config.SetHiddenLayers(savedLayers_);
    }
    // saved_ is filled in this order and read back by index, so the two must stay parallel.
    static constexpr const char* kKeys[] = {"view2d_offset_x", "view2d_offset_y",    "view2d_zoom",
                                            "view2d_view",     "view2d_render_mode", "grid_show"};
    ConfigManager& config = ConfigManager::Get();
    wxFrame* frame = nullptr;
    Viewer2DPanel* mainViewer = nullptr;
    Viewer2DRenderPanel* mainOptions = nullptr;
    Viewer2DPanel* layoutViewer = nullptr;
    Viewer2DRenderPanel* layoutOptions = nullptr;

private:
    std::vector<std::optional<std::string>> saved_;
    std::unordered_set<std::string> savedLayers_;
};

// Here the view is kept out of the config, so the source panel has to get its captured view back
// directly. The layout pair is the target and the main pair the source.
TEST_F(ScopedViewer2DStatePanels, WithoutTheViewTheSourcePanelGetsItsCapturedViewBack) {
    // The main viewer's view is the stored one.
    mainViewer->SetViewState({10.0f, 20.0f, 2.0f, 0, 0, 1});
    // Stores the view in the config as well, so the last check can tell the stored 10 from the
    // applied 99.
    mainViewer->SaveViewState();
    Viewer2DSettings applied;
    applied.viewState = {99.0f, -99.0f, 3.0f, 0, 0, 2};
    applied.showGrid = false;
    {
        viewer2d::ScopedViewer2DState scope(layoutViewer, layoutOptions, config, applied, mainViewer, mainOptions,
                                            false);
        EXPECT_EQ(layoutViewer->GetViewState().offsetX, 99.0f);
        EXPECT_EQ(layoutViewer->GetViewState().view, 2);
        EXPECT_FALSE(layoutOptions->GetShowGridCheck()->GetValue());
        // The user pans the main viewer meanwhile.
        mainViewer->SetViewState({-1.0f, -1.0f, 1.0f, 0, 0, 0});
    }
    EXPECT_EQ(mainViewer->GetViewState().offsetX, 10.0f);
    EXPECT_EQ(mainViewer->GetViewState().offsetY, 20.0f);
    EXPECT_EQ(mainViewer->GetViewState().zoom, 2.0f);
    EXPECT_EQ(mainViewer->GetViewState().view, 1);
    EXPECT_EQ(layoutViewer->GetViewState().offsetX, 99.0f) << "the target keeps what was applied";
    EXPECT_TRUE(mainOptions->GetShowGridCheck()->GetValue());
    EXPECT_EQ(config.GetFloat("view2d_offset_x"), 10.0f) << "the applied view never reached the settings";
}

// The scope was given plain pointers to panels that die before the restore. It must then write the
// captured settings to the config and have the registered main pair take them up.
TEST_F(ScopedViewer2DStatePanels, ASourceDestroyedMeanwhileLeavesTheRestoreToTheRegisteredPanels) {
    auto* sourceViewer = new Viewer2DPanel(frame, false, false, true);
    auto* sourceOptions = new Viewer2DRenderPanel(frame);
    // Makes mainOptions the registered panel again after another options panel was constructed.
    Viewer2DRenderPanel::SetInstance(mainOptions);
    // This view is not saved to the config by the test, so the 7 found later in the main viewer
    // must have been captured from the source panel while it lived.
    sourceViewer->SetViewState({7.0f, 8.0f, 1.5f, 0, 0, 2});
    config.SetHiddenLayers({"Truss"});
    Viewer2DSettings applied;
    applied.showGrid = false;
    applied.renderMode = 4;
    auto scope = std::make_shared<viewer2d::ScopedViewer2DState>(layoutViewer, layoutOptions, config, applied,
                                                                 sourceViewer, sourceOptions, true);
    EXPECT_FALSE(layoutOptions->GetShowGridCheck()->GetValue());
    sourceViewer->Destroy();
    sourceOptions->Destroy();
    wxTheApp->Yield(true);
    scope->Restore();
    EXPECT_EQ(mainViewer->GetViewState().offsetX, 7.0f) << "the captured view, read back from the settings";
    EXPECT_EQ(mainViewer->GetViewState().view, 2);
    EXPECT_EQ(mainViewer->GetRenderMode(), Viewer2DRenderMode::ByDeviceType);
    EXPECT_TRUE(mainOptions->GetShowGridCheck()->GetValue());
    // The options panel has to follow too: its view box shows the restored view 2.
    EXPECT_EQ(mainOptions->GetViewBox()->GetSelection(), 2);
    EXPECT_EQ(config.GetHiddenLayers(), (std::unordered_set<std::string>{"Truss"}));
}

TEST_F(ScopedViewer2DStatePanels, APanelsLayoutElementTakesItsSizeWhenTheFrameHasNone) {
    mainViewer->SetLayoutFrame(std::nullopt, wxSize(640, 480));
    mainViewer->SetViewState({12.0f, 0.0f, 2.0f, 0, 0, 1});
    struct Case {
        layouts::LayoutFrame frame;
        int width;
        int height;
    };
    // A frame lacking either dimension takes both from the panel: 300 x 0 becomes 640 x 480, not
    // 300 x 480. Only a frame with both, 300 x 200, keeps its own size.
    const Case cases[] = {
        {{0, 0, 0, 0}, 640, 480},
        {{5, 5, 300, 0}, 640, 480},
        {{5, 5, 300, 200}, 300, 200},
    };
    for (const Case& c : cases) {
        const layouts::Layout2DViewDefinition element =
            viewer2d::CaptureLayout2DViewDefinition(mainViewer, config, c.frame);
        EXPECT_EQ(element.frame.width, c.width) << c.frame.width << " x " << c.frame.height;
        EXPECT_EQ(element.frame.height, c.height) << c.frame.width << " x " << c.frame.height;
        // The camera's viewport must match the size finally chosen for the frame, not the one
        // passed in.
        EXPECT_EQ(element.camera.viewportWidth, c.width);
        EXPECT_EQ(element.camera.viewportHeight, c.height);
        EXPECT_EQ(element.camera.offsetPixelsX, 12.0f);
        EXPECT_EQ(element.camera.view, 1);
        EXPECT_TRUE(element.renderOptions.forceBottomViewForTopFixtures.has_value());
    }
    // Without a panel the frame stays as given.
    EXPECT_EQ(viewer2d::CaptureLayout2DViewDefinition(nullptr, config, {}).frame, layouts::LayoutFrame{});
}

}  // namespace
