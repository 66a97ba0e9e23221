// The 2D render options driven through their real controls: what a fresh
// configuration shows, the view and its ruler rows, each control's setting
// with its one notice and the viewer's resync on it, the Enter commit of
// typed text, and the Labels box's global and selection profiles (which
// follow a selection made elsewhere on its notice).
#include "gui/viewer2d/viewer2d_panel.h"  // GL headers come first

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/frame.h>
#include <wx/radiobox.h>
#include <wx/settings.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/config/config_manager.h"
#include "core/scene/scene_view_refresh.h"
#include "viewer2d/labels/label_overrides.h"
#include "gui/viewer2d/viewer2d_render_panel.h"

namespace {

// The notices from one view.
struct NoticeLog : scene_views::SceneViewListener {
    std::vector<scene_views::SceneNotice> notices;
    void OnSceneChanged(const scene_views::SceneNotice& notice) override { notices.push_back(notice); }
    // Counts the notices that came from the given view and carry the given bits, so the tests' own
    // Notify() calls do not disturb a count.
    std::size_t From(const void* view, scene_views::SceneChanges bits) const {
        return static_cast<std::size_t>(std::count_if(notices.begin(), notices.end(),
                                                      [&](const auto& n) { return n.CameFrom(view) && n.Has(bits); }));
    }
};

// The panel's settings as a fresh configuration has them: the keys are
// removed (so each reads as its default) and put back afterwards.
class RenderOptionsPanel : public ::testing::Test {
protected:
    // Declaration order matters: members are destroyed in reverse, so the subscription ends before
    // the log it points to goes, and the notice state is closed last.
    scene_views::ScopedNoticeState noticeState;
    NoticeLog log;
    scene_views::ScopedSubscription logged{&log, scene_views::ViewOrder::Table};

    // The order carries the setup: keys are removed before the panel exists because its
    // constructor reads them, and the viewer is registered before the panel is built so that the
    // panel finds it and hands it the settings. saved_ is a copy, so keys can be removed from the
    // store while walking it.
    void SetUp() override {
        saved_ = config.GetAllValues();
        for (const auto& [key, value] : saved_) {
            if (IsPanelKey(key))
                config.RemoveValue(key);
        }
        config.SetSelectedFixtures({});
        frame = new wxFrame(nullptr, wxID_ANY, "options", wxDefaultPosition, wxSize(400, 900));
        viewer = new Viewer2DPanel(frame, false, false, true);
        Viewer2DPanel::SetInstance(viewer);
        panel = new Viewer2DRenderPanel(frame);
    }
    // The windows go first, so none of them is left to react while the store is changed. Restoring
    // takes two passes: keys that a test added are removed, then the saved ones are written over
    // whatever the test left. Writing back alone would leave a new key such as label_show_id_front
    // for the next test.
    void TearDown() override {
        frame->Destroy();
        wxTheApp->Yield(true);
        const auto now = config.GetAllValues();
        for (const auto& [key, value] : now) {
            if (IsPanelKey(key) && !saved_.count(key))
                config.RemoveValue(key);
        }
        for (const auto& [key, value] : saved_) {
            if (IsPanelKey(key))
                config.SetValue(key, value);
        }
        config.SetSelectedFixtures({});
    }
    // rfind with position 0 can match only at the start, which makes this a prefix test. The
    // label_ prefix also covers label_fixture_overrides, so per-fixture overrides are reset with
    // the other settings.
    static bool IsPanelKey(const std::string& key) {
        for (const char* prefix : {"view2d_", "grid_", "ruler_", "label_"}) {
            if (key.rfind(prefix, 0) == 0)
                return true;
        }
        return false;
    }
    // The marker text sets a key that was never written apart from one written with its default
    // value.
    std::string Stored(const std::string& key) const { return config.GetValue(key).value_or("(absent)"); }

    // The control's own change event, as the toolkit sends it.
    static void Tick(wxCheckBox* box, bool on) {
        // SetValue() on a check box sends no event, so the change event is built by hand, with the
        // new state as its int because that is what IsChecked() reads.
        box->SetValue(on);
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetEventObject(box);
        event.SetInt(on ? 1 : 0);
        box->GetEventHandler()->ProcessEvent(event);
    }
    static void Choose(wxRadioBox* box, int item) {
        box->SetSelection(item);
        wxCommandEvent event(wxEVT_RADIOBOX, box->GetId());
        event.SetEventObject(box);
        event.SetInt(item);
        box->GetEventHandler()->ProcessEvent(event);
    }
    static void Pick(wxColourPickerCtrl* picker, const wxColour& colour) {
        picker->SetColour(colour);
        wxColourPickerEvent event(picker, picker->GetId(), colour);
        picker->GetEventHandler()->ProcessEvent(event);
    }
    static void Spin(wxSpinCtrlDouble* field, double value) {
        field->SetValue(value);
        wxSpinDoubleEvent event(wxEVT_SPINCTRLDOUBLE, field->GetId(), value);
        event.SetEventObject(field);
        field->GetEventHandler()->ProcessEvent(event);
    }
    static void Spin(wxSpinCtrl* field, int value) {
        field->SetValue(value);
        wxSpinEvent event(wxEVT_SPINCTRL, field->GetId());
        event.SetEventObject(field);
        // A wxSpinEvent is built without a value, unlike the double version above, so the position
        // has to be set separately.
        event.SetPosition(value);
        field->GetEventHandler()->ProcessEvent(event);
    }
    // Text typed into a field, not yet taken by the spin control, then the
    // field's Enter.
    static void TypeAndEnter(wxWindow* field, const char* text) {
        // The two spin types are unrelated classes, so both casts are tried and at most one
        // succeeds. The string overload lets the tests pass text that is no number, such as abc.
        if (auto* spin = dynamic_cast<wxSpinCtrl*>(field))
            spin->SetValue(wxString::FromUTF8(text));
        if (auto* spin = dynamic_cast<wxSpinCtrlDouble*>(field))
            spin->SetValue(wxString::FromUTF8(text));
        wxCommandEvent enter(wxEVT_TEXT_ENTER, field->GetId());
        enter.SetEventObject(field);
        field->GetEventHandler()->ProcessEvent(enter);
    }

    ConfigManager& config = ConfigManager::Get();
    wxFrame* frame = nullptr;
    // The frame owns the viewer and the panel as child windows, so TearDown() deletes neither
    // itself.
    Viewer2DPanel* viewer = nullptr;
    Viewer2DRenderPanel* panel = nullptr;

private:
    std::unordered_map<std::string, std::string> saved_;
};

TEST_F(RenderOptionsPanel, AFreshConfigurationShowsTheDefaultsAndHandsThemToTheViewer) {
    EXPECT_EQ(Viewer2DRenderPanel::Instance(), panel);
    EXPECT_EQ(panel->GetRenderModeBox()->GetStringSelection().ToUTF8(), std::string("By device type"));
    EXPECT_TRUE(panel->GetDarkModeCheck()->GetValue());
    EXPECT_TRUE(panel->GetForceBottomViewCheck()->GetValue());
    EXPECT_EQ(panel->GetViewBox()->GetStringSelection().ToUTF8(), std::string("Top"));
    EXPECT_TRUE(panel->GetShowGridCheck()->GetValue());
    EXPECT_EQ(panel->GetGridStyleBox()->GetStringSelection().ToUTF8(), std::string("Lines"));
    EXPECT_EQ(panel->GetGridColourPicker()->GetColour(), wxColour(89, 89, 89));
    EXPECT_FALSE(panel->GetGridOnTopCheck()->GetValue());
    EXPECT_TRUE(panel->GetShowRulerCheck()->GetValue());
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(panel->GetRulerColourPicker(axis)->GetColour(), wxColour(0, 0, 0)) << axis;
        EXPECT_EQ(panel->GetRulerPositionField(axis)->GetValue(), 0.0) << axis;
        // The fresh view is the top one, which shows the x and y rulers, so only the z row (axis
        // 2) is disabled.
        EXPECT_EQ(panel->GetRulerPositionField(axis)->IsEnabled(), axis != 2) << axis;
        EXPECT_EQ(panel->GetRulerColourPicker(axis)->IsEnabled(), axis != 2) << axis;
    }
    EXPECT_TRUE(panel->GetShowNameCheck()->GetValue());
    EXPECT_TRUE(panel->GetShowIdCheck()->GetValue());
    EXPECT_TRUE(panel->GetShowDmxCheck()->GetValue());
    EXPECT_EQ(panel->GetNameSizeField()->GetValue(), 3);
    EXPECT_EQ(panel->GetIdSizeField()->GetValue(), 2);
    EXPECT_EQ(panel->GetDmxSizeField()->GetValue(), 4);
    EXPECT_DOUBLE_EQ(panel->GetDistanceField()->GetValue(), 0.5);
    EXPECT_EQ(panel->GetAngleField()->GetValue(), 180);
    EXPECT_EQ(panel->GetProfileText()->GetLabel().ToUTF8(), std::string("Global profile (all fixtures)"));
    EXPECT_EQ(panel->GetProfileText()->GetForegroundColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    // A new viewer draws in white; the panel handed it the stored mode.
    EXPECT_EQ(viewer->GetRenderMode(), Viewer2DRenderMode::ByDeviceType);
    // Loading writes nothing.
    EXPECT_EQ(Stored("view2d_render_mode"), "(absent)");
    EXPECT_EQ(Stored("view2d_view"), "(absent)");
}

TEST_F(RenderOptionsPanel, TheViewIsClampedStoredAndEnablesTheRulerRowsItShows) {
    struct Case {
        int asked;
        int view;
        bool x, y, z;
    };
    // Each view disables one ruler row: top (0) disables z, front (1) disables y and side (2)
    // disables x. Out-of-range requests go to the nearest view, so -1 acts as 0 and 5 as 2. The
    // final 0 checks that the x row, disabled just before, comes back on.
    const Case cases[] = {
        {1, 1, true, false, true}, {2, 2, false, true, true}, {-1, 0, true, true, false},
        {5, 2, false, true, true}, {0, 0, true, true, false},
    };
    for (const Case& c : cases) {
        panel->SetView(c.asked);
        EXPECT_EQ(panel->GetViewBox()->GetSelection(), c.view) << c.asked;
        EXPECT_EQ(config.GetFloat("view2d_view"), static_cast<float>(c.view)) << c.asked;
        EXPECT_EQ(viewer->GetViewState().view, c.view) << c.asked;
        const bool enabled[3] = {c.x, c.y, c.z};
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(panel->GetRulerPositionField(axis)->IsEnabled(), enabled[axis]) << c.asked << " axis " << axis;
            EXPECT_EQ(panel->GetRulerColourPicker(axis)->IsEnabled(), enabled[axis]) << c.asked << " axis " << axis;
        }
        EXPECT_TRUE(panel->GetShowRulerCheck()->IsEnabled());
    }
    // Choosing in the radio box goes the same way.
    Choose(panel->GetViewBox(), 1);
    EXPECT_EQ(Stored("view2d_view"), "1.000000");
    EXPECT_FALSE(panel->GetRulerPositionField(1)->IsEnabled());
}

TEST_F(RenderOptionsPanel, StoredChoicesAreReadAsTheStoreKeepsThemAndHandedToTheViewer) {
    panel->SetView(1);
    Choose(panel->GetRenderModeBox(), 3);
    // The store keeps a registered setting in its range: "7" is stored as
    // the last view, "9" as the last render mode.
    config.SetValue("view2d_view", "7");
    config.SetValue("view2d_render_mode", "9");
    // Moves the viewer away from the stored choices, so the checks below pass only if
    // LoadFromConfig() hands them over.
    viewer->SetView(0);
    viewer->SetRenderMode(Viewer2DRenderMode::White);
    panel->LoadFromConfig();
    EXPECT_EQ(panel->GetViewBox()->GetSelection(), 2);
    EXPECT_EQ(panel->GetRenderModeBox()->GetSelection(), 4);
    EXPECT_EQ(viewer->GetViewState().view, 2);
    EXPECT_EQ(viewer->GetRenderMode(), Viewer2DRenderMode::ByUniverse);
    EXPECT_EQ(Stored("view2d_view"), "2.000000") << "loading writes nothing";

    // Truncated and read as flags: 1.9 is item 1, 0.5 is ticked.
    config.SetValue("view2d_view", "1.9");
    // Flags and choices treat a fraction differently: cut to a whole number, 0.5 would be 0 and
    // leave the box unticked, but it is read as a flag and ticks it.
    config.SetValue("grid_show", "0.5");
    config.SetValue("view2d_dark_mode", "abc");
    panel->LoadFromConfig();
    EXPECT_EQ(panel->GetViewBox()->GetSelection(), 1);
    EXPECT_TRUE(panel->GetShowGridCheck()->GetValue());
    EXPECT_TRUE(panel->GetDarkModeCheck()->GetValue()) << "not a number reads as the default";
}

TEST_F(RenderOptionsPanel, EachControlStoresItsSettingAndResyncsTheViewer) {
    struct Case {
        const char* what;
        std::function<void(Viewer2DRenderPanel&)> change;
        std::vector<std::pair<const char*, const char*>> stored;
    };
    // Each row changes one control and lists the keys it should write. An (absent) entry names a
    // key that must stay untouched: neither moving the y ruler nor colouring z may write to x. For
    // the grid colour, 51 / 255 gives 0.200000, and one pick writes three keys but still sends one
    // notice.
    const Case cases[] = {
        {"render mode",
         [](Viewer2DRenderPanel& p) { Choose(p.GetRenderModeBox(), 3); },
         {{"view2d_render_mode", "3.000000"}}},
        {"dark mode",
         [](Viewer2DRenderPanel& p) { Tick(p.GetDarkModeCheck(), false); },
         {{"view2d_dark_mode", "0.000000"}}},
        {"force bottom view",
         [](Viewer2DRenderPanel& p) { Tick(p.GetForceBottomViewCheck(), false); },
         {{"view2d_top_fixtures_inverted", "0.000000"}}},
        {"show grid", [](Viewer2DRenderPanel& p) { Tick(p.GetShowGridCheck(), false); }, {{"grid_show", "0.000000"}}},
        {"grid style", [](Viewer2DRenderPanel& p) { Choose(p.GetGridStyleBox(), 2); }, {{"grid_style", "2.000000"}}},
        {"grid colour",
         [](Viewer2DRenderPanel& p) { Pick(p.GetGridColourPicker(), wxColour(255, 0, 51)); },
         {{"grid_color_r", "1.000000"}, {"grid_color_g", "0.000000"}, {"grid_color_b", "0.200000"}}},
        {"grid on top",
         [](Viewer2DRenderPanel& p) { Tick(p.GetGridOnTopCheck(), true); },
         {{"grid_draw_above", "1.000000"}}},
        {"show ruler",
         [](Viewer2DRenderPanel& p) { Tick(p.GetShowRulerCheck(), false); },
         {{"ruler_show", "0.000000"}}},
        {"y ruler position",
         [](Viewer2DRenderPanel& p) { Spin(p.GetRulerPositionField(1), 3.25); },
         {{"ruler_axis_y_position", "3.250000"}, {"ruler_axis_x_position", "(absent)"}}},
        {"z ruler colour",
         [](Viewer2DRenderPanel& p) { Pick(p.GetRulerColourPicker(2), wxColour(0, 255, 0)); },
         {{"ruler_axis_z_color_r", "0.000000"},
          {"ruler_axis_z_color_g", "1.000000"},
          {"ruler_axis_x_color_g", "(absent)"}}},
    };
    for (const Case& c : cases) {
        // Delivers what earlier steps queued before the log is cleared and the sync count is read,
        // so each row counts from its own start. The rows share one panel and their changes pile
        // up, each touching a different setting.
        scene_views::Flush();
        log.notices.clear();
        const std::uint64_t plain = viewer->GetSyncCount(false);
        c.change(*panel);
        for (const auto& [key, text] : c.stored)
            EXPECT_EQ(Stored(key), text) << c.what << ": " << key;
        scene_views::Flush();
        EXPECT_EQ(log.From(panel, scene_views::kViewSettingsChanged), 1u) << c.what;
        EXPECT_EQ(viewer->GetSyncCount(false) - plain, 1u) << c.what << ": the viewer resyncs on the notice";
    }
    EXPECT_EQ(viewer->GetRenderMode(), Viewer2DRenderMode::ByLayer);

    // Without a registered viewer the settings are still stored.
    Viewer2DPanel::SetInstance(nullptr);
    Tick(panel->GetShowGridCheck(), true);
    EXPECT_EQ(Stored("grid_show"), "1.000000");
    Viewer2DPanel::SetInstance(viewer);
}

TEST_F(RenderOptionsPanel, EnterCommitsTheTypedTextOnceAndKeepsLabelValuesInTheFieldsRange) {
    scene_views::Flush();
    const std::uint64_t before = viewer->GetSyncCount(false);
    TypeAndEnter(panel->GetRulerPositionField(0), "2.5");
    EXPECT_EQ(Stored("ruler_axis_x_position"), "2.500000");
    scene_views::Flush();
    EXPECT_EQ(viewer->GetSyncCount(false) - before, 1u) << "one store, one resync";
    TypeAndEnter(panel->GetRulerPositionField(0), "abc");
    EXPECT_EQ(Stored("ruler_axis_x_position"), "2.500000") << "text that is no number commits the current value";

    // With fixtures selected, typed values reach the overrides clamped.
    config.SetSelectedFixtures({"fx-1", "fx-2"});
    // The value function picks the checked member out of an override. Distance and angle are kept
    // per view, and index 0 is the top view that a fresh panel shows.
    struct Case {
        wxWindow* field;
        const char* text;
        std::function<std::optional<float>(const LabelOverride&)> value;
        float expected;
    };
    // Values outside a field's range go to its nearest limit: name size 50 becomes 5, ID size 0
    // becomes 1, distance 7.5 becomes 1, and the angles 400 and -5 become 360 and 0. The DMX size
    // 4 is in range and passes unchanged.
    const Case cases[] = {
        {panel->GetNameSizeField(), "50", [](const LabelOverride& o) { return o.fontSizeName; }, 5.0f},
        {panel->GetIdSizeField(), "0", [](const LabelOverride& o) { return o.fontSizeId; }, 1.0f},
        {panel->GetDmxSizeField(), "4", [](const LabelOverride& o) { return o.fontSizeDmx; }, 4.0f},
        {panel->GetDistanceField(), "7.5", [](const LabelOverride& o) { return o.offsetDistance[0]; }, 1.0f},
        {panel->GetAngleField(), "400", [](const LabelOverride& o) { return o.offsetAngle[0]; }, 360.0f},
        {panel->GetAngleField(), "-5", [](const LabelOverride& o) { return o.offsetAngle[0]; }, 0.0f},
    };
    for (const Case& c : cases) {
        TypeAndEnter(c.field, c.text);
        // Read again for each row, because this is a copy of what the store held and would not
        // show the next commit.
        const LabelOverrides overrides = LoadLabelOverrides(config);
        for (const char* uuid : {"fx-1", "fx-2"}) {
            ASSERT_TRUE(overrides.count(uuid)) << c.text;
            EXPECT_EQ(c.value(overrides.at(uuid)), std::optional<float>(c.expected)) << c.text << " " << uuid;
        }
    }
    EXPECT_EQ(Stored("label_font_size_name"), "(absent)") << "the global setting stays";

    // Without a selection the global setting takes it.
    config.SetSelectedFixtures({});
    // The same field now writes label_font_size_name, so the target is chosen by the selection at
    // the time of the Enter, not when the panel was built.
    TypeAndEnter(panel->GetNameSizeField(), "1");
    EXPECT_EQ(Stored("label_font_size_name"), "1.000000");
}

TEST_F(RenderOptionsPanel, WithoutASelectionALabelSwitchWritesOnlyItsViewsGlobalSetting) {
    panel->SetView(1);
    Tick(panel->GetShowIdCheck(), false);
    EXPECT_EQ(Stored("label_show_id_front"), "0.000000");
    // The list covers the ways a switch could write too much: the same switch in the other two
    // views, the other switches in the same view, and the fixture overrides.
    for (const char* other : {"label_show_id_top", "label_show_id_side", "label_show_name_front",
                              "label_show_dmx_front", "label_fixture_overrides"}) {
        EXPECT_EQ(Stored(other), "(absent)") << other;
    }
    // Each view shows its own switches, distance and angle; sizes stay.
    config.SetFloat("label_offset_angle_side", 90.0f);
    Spin(panel->GetNameSizeField(), 5);
    panel->SetView(2);
    EXPECT_TRUE(panel->GetShowIdCheck()->GetValue());
    EXPECT_EQ(panel->GetAngleField()->GetValue(), 90);
    EXPECT_EQ(panel->GetNameSizeField()->GetValue(), 5);
    // Going back shows the front view's own values again: ID still off, and the angle at its
    // default 180, not the side view's 90.
    panel->SetView(1);
    EXPECT_FALSE(panel->GetShowIdCheck()->GetValue());
    EXPECT_EQ(panel->GetAngleField()->GetValue(), 180);
}

TEST_F(RenderOptionsPanel, ASelectionSwitchesTheBoxToTheFixturesOverrides) {
    // The first selected fixture's values show.
    SetLabelFontSizeNameOverride(config, {"fx-1"}, 1.0f);
    SetLabelShowDmxOverride(config, {"fx-1"}, 0, false);
    SetLabelFontSizeNameOverride(config, {"fx-2"}, 4.0f);
    SetLabelOffsetAngleOverride(config, {"fx-2"}, 0, 45.0f);

    // Selected elsewhere (a table, the console): the notice brings the box
    // up to date.
    config.SetSelectedFixtures({"fx-1", "fx-2", "fx-3"});
    scene_views::Notify(scene_views::kSelectionChanged);
    scene_views::Flush();
    EXPECT_EQ(panel->GetProfileText()->GetLabel().ToUTF8(), std::string("Selection profile active (3 fixtures)"));
    EXPECT_EQ(panel->GetProfileText()->GetForegroundColour(), wxColour(0, 180, 200));
    EXPECT_EQ(panel->GetNameSizeField()->GetValue(), 1);
    EXPECT_FALSE(panel->GetShowDmxCheck()->GetValue());
    EXPECT_EQ(panel->GetAngleField()->GetValue(), 180) << "fx-1 has no angle of its own";

    // An edit goes to all three selected fixtures, not just the one whose values show, and creates
    // an entry for fx-3, which had none.
    Spin(panel->GetNameSizeField(), 5);
    const LabelOverrides overrides = LoadLabelOverrides(config);
    for (const char* uuid : {"fx-1", "fx-2", "fx-3"}) {
        ASSERT_TRUE(overrides.count(uuid)) << uuid;
        EXPECT_EQ(overrides.at(uuid).fontSizeName, std::optional<float>(5.0f)) << uuid;
    }
    EXPECT_EQ(overrides.at("fx-2").offsetAngle[0], std::optional<float>(45.0f)) << "other values stay";
    EXPECT_EQ(Stored("label_font_size_name"), "(absent)");

    // With fx-2 now first, its own angle of 45 replaces the 180 shown before. Here the refresh is
    // called directly instead of through a notice.
    config.SetSelectedFixtures({"fx-2", "fx-1"});
    panel->RefreshSelectionProfile();
    EXPECT_EQ(panel->GetProfileText()->GetLabel().ToUTF8(), std::string("Selection profile active (2 fixtures)"));
    EXPECT_EQ(panel->GetAngleField()->GetValue(), 45);

    // Cleared elsewhere: back to the global profile.
    config.SetSelectedFixtures({});
    scene_views::Notify(scene_views::kSelectionChanged);
    scene_views::Flush();
    EXPECT_EQ(panel->GetProfileText()->GetLabel().ToUTF8(), std::string("Global profile (all fixtures)"));
    // The field returns to 3 and not 5, since the edit above never reached the global setting.
    EXPECT_EQ(panel->GetNameSizeField()->GetValue(), 3);
}

TEST_F(RenderOptionsPanel, OnlyTheRegisteredPanelIsClearedWhenItGoes) {
    auto* second = new Viewer2DRenderPanel(frame);
    EXPECT_EQ(Viewer2DRenderPanel::Instance(), second) << "the newest panel registers";
    // Building the second panel has taken over the registration, so the first is registered again
    // to make the second the unregistered one.
    Viewer2DRenderPanel::SetInstance(panel);
    second->Destroy();
    // The second panel must not be used past this point. Its going may clear the instance only if
    // it is the registered one; clearing it regardless would leave the first panel, which still
    // exists, unreachable through Instance().
    wxTheApp->Yield(true);
    EXPECT_EQ(Viewer2DRenderPanel::Instance(), panel);
}

// Colours as three settings.
TEST(RenderOptionsColour, ComponentsAreTruncatedAndKeptToEightBits) {
    ConfigManager config;
    struct Case {
        const char* red;
        const char* green;
        const char* blue;
        wxColour colour;
    };
    // Each component is multiplied by 255 and the fraction dropped: 0.35 gives 89.25 and so 89,
    // 0.5 gives 127.5 and so 127, 0.999 gives 254.745 and so 254, and 0.004 gives 1.02 and so 1.
    // Text that is no number reads as 0 for this key.
    const Case cases[] = {
        {"0.35", "0.35", "0.35", wxColour(89, 89, 89)},
        {"1", "0", "0.5", wxColour(255, 0, 127)},
        {"0.999", "0.004", "abc", wxColour(254, 1, 0)},
    };
    for (const Case& c : cases) {
        config.SetValue("ruler_axis_x_color_r", c.red);
        config.SetValue("ruler_axis_x_color_g", c.green);
        config.SetValue("ruler_axis_x_color_b", c.blue);
        EXPECT_EQ(ReadConfigColour(config, "ruler_axis_x_color_r", "ruler_axis_x_color_g", "ruler_axis_x_color_b"),
                  c.colour)
            << c.red << " " << c.green << " " << c.blue;
    }
    // The way back divides by 255: 51 gives 0.2, 102 gives 0.4 and 255 gives 1.
    WriteConfigColour(config, wxColour(51, 102, 255), "grid_color_r", "grid_color_g", "grid_color_b");
    EXPECT_EQ(config.GetValue("grid_color_r"), "0.200000");
    EXPECT_EQ(config.GetValue("grid_color_g"), "0.400000");
    EXPECT_EQ(config.GetValue("grid_color_b"), "1.000000");
    // Both readers accept a null field and answer 0, so a caller need not test for one first.
    EXPECT_EQ(ReadSpinDoubleText(nullptr), 0.0f);
    EXPECT_EQ(ReadSpinIntText(nullptr), 0);
}

}  // namespace
