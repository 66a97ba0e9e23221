// The "Preferences" dialog under Xvfb, driven through its real controls:
// what it shows from the stored settings, the unit conversion of the bridge
// fields, what OK and Apply store and write, when the change event is
// posted, refused fields and a failed write, and the pixels of a marked field.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>
#include <wx/utils.h>

#include "core/config/config_manager.h"
#include "gui/dialogs/preferences_dialog.h"
#include "gui/dialogs/preferences_events.h"
#include "screen_read.h"
#include "tests/gui/shell/shell_test_support.h"

namespace {

// Runs the Preferences dialog against a settings store in a private home and compares the stored
// texts, the file on disk and the number of change events that reached the parent frame. Controls
// are set directly; where the dialog has to react at once, the matching event is sent by hand, and
// buttons are pressed through command events whose posted results are delivered before the checks.
// Lengths are stored in metres with six decimals but shown with two in the chosen unit, so many
// expected numbers are conversions by 0.3048. The later tests cover refused input and a failed
// write, after which the dialog stays open and the settings keep their old values.
std::string Text(const wxString& text) { return std::string(text.ToUTF8()); }

// A parent frame that counts the change events posted to it, and a fresh
// settings store under a private HOME.
class PreferencesDialogTest : public ::testing::Test {
protected:
    // The frame is the parent handed to the dialogs, so their change events arrive here. The count
    // starts at 0 for each test but adds up across the dialogs within one.
    PreferencesDialogTest() {
        frame = new wxFrame(nullptr, wxID_ANY, "Main", wxPoint(20, 20), wxSize(300, 200));
        frame->Bind(EVT_PREFERENCES_CHANGED, [this](wxCommandEvent&) { ++posted; });
    }
    // Destroy on a top-level frame is deferred, so the loop is pumped to let the deletion happen
    // while the private home and the log capture still exist.
    ~PreferencesDialogTest() override {
        frame->Destroy();
        shelltest::Pump(2);
    }

    ConfigManager& Settings() { return ConfigManager::Get(); }
    std::string Stored(const std::string& key) { return Settings().GetValue(key).value_or("<none>"); }

    // Presses a button as a user does and lets the posted events arrive.
    void Press(wxDialog& dialog, int id) {
        // A failed assertion here leaves this helper only, not the calling test, which then goes
        // on to its own checks.
        auto* button = dynamic_cast<wxButton*>(dialog.FindWindow(id));
        ASSERT_TRUE(button) << id;
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
        // The change event is posted, not sent, so it waits in the queue. Delivering it here lets
        // callers compare the count right after the press.
        wxTheApp->ProcessPendingEvents();
    }
    void ChooseDistance(PreferencesDialog& dialog, int index) { Choose(dialog.DistanceChoice(), index); }
    // SetSelection raises no event by itself. Without the one sent here the dialog would not
    // notice the new unit, and its fields and labels would stay unconverted.
    void Choose(wxChoice* choice, int index) {
        choice->SetSelection(index);
        wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
        event.SetEventObject(choice);
        event.SetInt(index);
        choice->ProcessWindowEvent(event);
    }
    // Takes the getter as a pointer to member, so one loop reads the heights, positions or
    // margins. Index 0 is the bridge labelled LX1.
    std::vector<std::string> Column(PreferencesDialog& dialog, wxTextCtrl* (PreferencesDialog::*field)(int) const) {
        std::vector<std::string> texts;
        for (int i = 0; i < PreferencesDialog::kBridges; ++i)
            texts.push_back(Text((dialog.*field)(i)->GetValue()));
        return texts;
    }

    // Declared first and so destroyed last: the private home outlasts the frame and the log
    // capture.
    shelltest::ScopedHome home;
    shelltest::CapturedWxLog wxlog;
    wxFrame* frame = nullptr;
    int posted = 0;
};

TEST_F(PreferencesDialogTest, AnEmptyConfigurationShowsTheDefaults) {
    PreferencesDialog dialog(frame);
    EXPECT_EQ(Text(dialog.GetTitle()), "Preferences");
    // The lookup relies on the notebook being the dialog's first child.
    auto* notebook = dynamic_cast<wxNotebook*>(dialog.GetChildren().front());
    ASSERT_TRUE(notebook);
    ASSERT_EQ(notebook->GetPageCount(), 3u);
    EXPECT_EQ(Text(notebook->GetPageText(0)), "Rider Import");
    EXPECT_EQ(Text(notebook->GetPageText(1)), "Units");
    EXPECT_EQ(Text(notebook->GetPageText(2)), "3D Viewer");
    EXPECT_TRUE(dialog.AutoPatchBox()->GetValue());
    EXPECT_TRUE(dialog.ByPositionButton()->GetValue());
    EXPECT_FALSE(dialog.ByTypeButton()->GetValue());
    EXPECT_EQ(Column(dialog, &PreferencesDialog::HeightField),
              (std::vector<std::string>{"10.00", "9.50", "9.00", "8.50", "9.00", "8.50"}));
    EXPECT_EQ(Column(dialog, &PreferencesDialog::PositionField),
              (std::vector<std::string>{"-2.00", "2.00", "4.00", "6.00", "8.00", "10.00"}));
    EXPECT_EQ(Column(dialog, &PreferencesDialog::MarginField), std::vector<std::string>(6, "0.20"));
    EXPECT_EQ(Text(dialog.HeightLabel(0)->GetLabel()), "LX1 height (m):");
    EXPECT_EQ(Text(dialog.PositionLabel(5)->GetLabel()), "LX6 position (m):");
    EXPECT_EQ(Text(dialog.MarginLabel(2)->GetLabel()), "LX3 margin (m):");
    EXPECT_EQ(dialog.DistanceChoice()->GetSelection(), 0);
    EXPECT_EQ(dialog.WeightChoice()->GetSelection(), 0);
    EXPECT_TRUE(dialog.RenderStyleButton(0)->GetValue());
}

TEST_F(PreferencesDialogTest, StoredTextsChooseTheControls) {
    struct Case {
        const char* key;
        const char* value;
        std::function<bool(PreferencesDialog&)> shown;
    };
    // Stored texts are matched by exact case: "Type" falls back to by position, "Imperial" to the
    // first weight unit and "Wireframe" to render button 0. The button numbers follow the stored
    // styles, not the order on screen: "white_model" is 2 and "white" is 1.
    const Case cases[] = {
        {"rider_autopatch", "yes", [](PreferencesDialog& d) { return d.AutoPatchBox()->GetValue(); }},
        {"rider_autopatch", "0", [](PreferencesDialog& d) { return !d.AutoPatchBox()->GetValue(); }},
        {"rider_layer_mode", "Type", [](PreferencesDialog& d) { return d.ByPositionButton()->GetValue(); }},
        {"rider_layer_mode", "type", [](PreferencesDialog& d) { return d.ByTypeButton()->GetValue(); }},
        {"ui_weight_unit_system", "imperial",
         [](PreferencesDialog& d) { return d.WeightChoice()->GetSelection() == 1; }},
        {"ui_weight_unit_system", "Imperial",
         [](PreferencesDialog& d) { return d.WeightChoice()->GetSelection() == 0; }},
        {"viewer3d_render_style", "white_model",
         [](PreferencesDialog& d) { return d.RenderStyleButton(2)->GetValue(); }},
        {"viewer3d_render_style", "white", [](PreferencesDialog& d) { return d.RenderStyleButton(1)->GetValue(); }},
        {"viewer3d_render_style", "Wireframe", [](PreferencesDialog& d) { return d.RenderStyleButton(0)->GetValue(); }},
        {"viewer3d_render_style", "by_universe",
         [](PreferencesDialog& d) { return d.RenderStyleButton(7)->GetValue(); }},
    };
    // The setting is written before the dialog is built, because the controls are filled during
    // construction. Values of earlier cases stay in the store, which does no harm since each check
    // looks at the control of its own key.
    for (const Case& c : cases) {
        Settings().SetValue(c.key, c.value);
        PreferencesDialog dialog(frame);
        EXPECT_TRUE(c.shown(dialog)) << c.key << " = " << c.value;
    }
}

TEST_F(PreferencesDialogTest, RenderButtonsRunTopToBottomInTheirOwnOrder) {
    Settings().SetValue("viewer3d_render_style", "white_model");
    PreferencesDialog dialog(frame);
    // The buttons get their real positions from the layout, so the dialog is shown and the loop
    // pumped before any y coordinate is read.
    dialog.Show();
    shelltest::Pump(5);
    std::vector<std::pair<int, std::string>> rows;
    for (int style = 0; style < PreferencesDialog::kRenderStyles; ++style) {
        wxRadioButton* button = dialog.RenderStyleButton(style);
        rows.emplace_back(button->GetPosition().y, Text(button->GetLabel()));
    }
    // Sorting pairs puts the smallest y first, so the labels come out in the order a user sees
    // from top to bottom, independent of the style index.
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> labels;
    for (const auto& row : rows)
        labels.push_back(row.second);
    EXPECT_EQ(labels, (std::vector<std::string>{"Standard", "Sketch mode", "Textured", "Wireframe", "White",
                                                "By device type", "By layer", "By universe"}));
    // The stored sketch mode is the second button from the top.
    EXPECT_EQ(labels[1], Text(dialog.RenderStyleButton(2)->GetLabel()));
    EXPECT_TRUE(dialog.RenderStyleButton(2)->GetValue());
}

TEST_F(PreferencesDialogTest, SwitchingTheDistanceSystemConvertsTheFields) {
    Settings().SetValue("ui_distance_unit_system", "imperial");
    {
        // Starting in imperial converts while the dialog is built: 10 m / 0.3048 is 32.808, shown
        // as 32.81.
        PreferencesDialog dialog(frame);
        EXPECT_EQ(Text(dialog.HeightField(0)->GetValue()), "32.81");
        EXPECT_EQ(Text(dialog.HeightLabel(0)->GetLabel()), "LX1 height (ft):");
    }
    Settings().SetValue("ui_distance_unit_system", "metric");
    PreferencesDialog dialog(frame);
    // A text that is no number cannot be converted and has to survive the switch as typed.
    dialog.PositionField(3)->ChangeValue("abc");
    ChooseDistance(dialog, 1);
    EXPECT_EQ(Text(dialog.HeightField(0)->GetValue()), "32.81");
    EXPECT_EQ(Text(dialog.MarginField(0)->GetValue()), "0.66");
    EXPECT_EQ(Text(dialog.PositionField(3)->GetValue()), "abc");
    EXPECT_EQ(Text(dialog.MarginLabel(5)->GetLabel()), "LX6 margin (ft):");
    // Switching back converts the rounded feet: 32.81 ft is 10.0005 m, which shows as 10.00 again,
    // and 0.66 ft is 0.201 m, shown as 0.20.
    ChooseDistance(dialog, 0);
    EXPECT_EQ(Text(dialog.HeightField(0)->GetValue()), "10.00");
    EXPECT_EQ(Text(dialog.MarginField(0)->GetValue()), "0.20");
    EXPECT_EQ(Text(dialog.HeightLabel(0)->GetLabel()), "LX1 height (m):");
    EXPECT_EQ(Stored("ui_distance_unit_system"), "metric");  // nothing stored before OK
}

TEST_F(PreferencesDialogTest, OkAndApplyStoreWriteAndAnnounceUnitChanges) {
    // Untouched metric OK: the same texts, the file written, nothing posted.
    {
        const std::string before = Stored("rider_lx2_height");
        PreferencesDialog dialog(frame);
        dialog.Show();
        Press(dialog, wxID_OK);
        EXPECT_FALSE(dialog.IsShown());
        EXPECT_EQ(Stored("rider_lx2_height"), before);
        EXPECT_EQ(posted, 0);
        std::ifstream file(ConfigManager::GetUserConfigPath());
        const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_NE(written.find("\"rider_lx2_height\": \"9.500000\""), std::string::npos) << written;
        EXPECT_NE(written.find("\"rider_layer_mode\": \"position\""), std::string::npos);
    }
    // Untouched imperial OK: read back from two-decimal feet.
    {
        Settings().SetValue("ui_distance_unit_system", "imperial");
        // Marked as saved so that the dirty flag checked below can come from the OK alone.
        Settings().MarkSaved();
        PreferencesDialog dialog(frame);
        dialog.Show();
        Press(dialog, wxID_OK);
        // The field holds 32.81, and 32.81 x 0.3048 = 10.000488. The stored height thus moves
        // slightly although nothing was typed, and the project counts as modified, but no event is
        // posted because the unit stayed the same.
        EXPECT_EQ(Stored("rider_lx1_height"), "10.000488");
        EXPECT_TRUE(Settings().IsDirty());
        EXPECT_EQ(posted, 0);
        // Back to metric, so that in the next block just the weight unit differs from the store.
        Settings().SetValue("ui_distance_unit_system", "metric");
    }
    // The weight system alone posts once.
    {
        PreferencesDialog dialog(frame);
        Choose(dialog.WeightChoice(), 1);
        Press(dialog, wxID_OK);
        EXPECT_EQ(Stored("ui_weight_unit_system"), "imperial");
        EXPECT_EQ(posted, 1);
    }
    // One unit change, Apply, then OK: once; Cancel after Apply keeps it.
    {
        // Apply stores the unit and posts the second event of this test. The OK after it finds the
        // unit already stored and posts nothing, so the count stays at 2.
        PreferencesDialog dialog(frame);
        dialog.Show();
        ChooseDistance(dialog, 1);
        Press(dialog, wxID_APPLY);
        EXPECT_TRUE(dialog.IsShown());
        EXPECT_EQ(Stored("ui_distance_unit_system"), "imperial");
        Press(dialog, wxID_OK);
        EXPECT_EQ(posted, 2);
        // The same dialog is shown again after its OK. The switch back to metric is then
        // cancelled, and the store keeps imperial.
        dialog.Show();
        ChooseDistance(dialog, 0);
        Press(dialog, wxID_CANCEL);
        EXPECT_EQ(Stored("ui_distance_unit_system"), "imperial");
        EXPECT_EQ(posted, 2);
    }
    // Typed values in either system, clamped to their ranges.
    struct Typed {
        int distance;
        std::function<wxTextCtrl*(PreferencesDialog&)> field;
        const char* text;
        const char* key;
        const char* stored;
    };
    // A bare number is read in the selected unit: 150 ft is 45.72 m, and 45.720001 is that value
    // in single precision. A suffix wins over the selection, so "2 ft" in a metric dialog gives
    // 0.6096. Heights stop at 100 and positions at -100, and an empty margin counts as 0 instead
    // of being refused.
    const Typed typed[] = {
        {1, [](PreferencesDialog& d) { return d.HeightField(0); }, "150", "rider_lx1_height", "45.720001"},
        {0, [](PreferencesDialog& d) { return d.HeightField(1); }, "500", "rider_lx2_height", "100.000000"},
        {0, [](PreferencesDialog& d) { return d.PositionField(0); }, "-250", "rider_lx1_pos", "-100.000000"},
        {0, [](PreferencesDialog& d) { return d.MarginField(2); }, "", "rider_lx3_margin", "0.000000"},
        {0, [](PreferencesDialog& d) { return d.MarginField(3); }, "2 ft", "rider_lx4_margin", "0.609600"},
    };
    for (const Typed& t : typed) {
        // Set for each row, as the dialog takes its unit from the store when it is built and the
        // row before may have used the other one.
        Settings().SetValue("ui_distance_unit_system", t.distance == 1 ? "imperial" : "metric");
        PreferencesDialog dialog(frame);
        t.field(dialog)->ChangeValue(t.text);
        dialog.Show();
        Press(dialog, wxID_OK);
        EXPECT_FALSE(dialog.IsShown()) << t.text;
        EXPECT_EQ(Stored(t.key), t.stored) << t.text;
    }
    // The check box, the layer mode and the render style.
    PreferencesDialog dialog(frame);
    // SetValue raises no event on these controls, so Apply has to read their state itself and
    // cannot depend on having seen clicks.
    dialog.AutoPatchBox()->SetValue(false);
    dialog.ByTypeButton()->SetValue(true);
    dialog.RenderStyleButton(2)->SetValue(true);
    Press(dialog, wxID_APPLY);
    EXPECT_EQ(Stored("rider_autopatch"), "0");
    EXPECT_EQ(Stored("rider_layer_mode"), "type");
    EXPECT_EQ(Stored("viewer3d_render_style"), "white_model");
    EXPECT_TRUE(wxlog.messages.empty());
}

// The share of strongly red pixels that the screen shows in a window.
double RedShare(wxWindow* window) {
    // Reads the real screen at the window's place, so anything covering the window would be
    // measured instead. The result is a share from 0 to 1, or -1 when the screen could not be
    // read, which callers must tell apart from 0.
    const wxRect area = window->GetScreenRect();
    const wxImage image = testsupport::ReadScreen(area);
    if (!image.IsOk())
        return -1.0;
    int red = 0;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            // Green and blue must be low as well, so white or light grey, whose red is also high,
            // does not count.
            if (image.GetRed(x, y) > 150 && image.GetGreen(x, y) < 90 && image.GetBlue(x, y) < 90)
                ++red;
        }
    }
    // The cast comes before the division; dividing the integers would give 0 for any share below
    // 1.
    return static_cast<double>(red) / (image.GetWidth() * image.GetHeight());
}

TEST_F(PreferencesDialogTest, AFieldThatIsNoLengthKeepsItsValueAndTheDialogOpen) {
    PreferencesDialog dialog(frame);
    // The red mark is later read from the screen, so the dialog is moved and raised to keep its
    // field in view.
    dialog.Move(40, 40);
    dialog.Show();
    dialog.Raise();
    wxTextCtrl* bad = dialog.HeightField(1);
    // A comma is not accepted as the decimal sign. The second field gets a valid 12, to show that
    // one refused field holds back the good ones too.
    bad->ChangeValue("9,5");
    dialog.HeightField(0)->ChangeValue("12");
    // Choosing the unit already in use must leave the typed texts alone: the 12 is stored as
    // 12.000000 at the end of this test.
    ChooseDistance(dialog, 0);
    shelltest::Pump(20);
    // The share before the refusal is the baseline; it has to be 0, or red found later would prove
    // nothing.
    const double before = RedShare(bad);
    Press(dialog, wxID_OK);
    EXPECT_TRUE(dialog.IsShown());
    EXPECT_EQ(Stored("rider_lx2_height"), "9.500000");   // not 0
    EXPECT_EQ(Stored("rider_lx1_height"), "10.000000");  // nothing is stored while one is refused
    // The tooltip must exist before its text is read on the next line, so a missing one ends the
    // test here.
    ASSERT_TRUE(bad->GetToolTip());
    EXPECT_EQ(Text(bad->GetToolTip()->GetTip()), "Not a length");
    EXPECT_EQ(posted, 0);

    // The marked field is drawn in red. On a busy machine the repaint may
    // come a little later: wait for it up to three seconds.
    shelltest::Pump(20);
    double after = RedShare(bad);
    // At most 150 rounds of 20 ms make the three seconds. The loop ends early once enough red is
    // seen, or when the screen cannot be read and the share is -1.
    for (int wait = 0; wait < 150 && after >= 0 && after <= 0.002; ++wait) {
        wxMilliSleep(20);
        shelltest::Pump(5);
        after = RedShare(bad);
    }
    // A negative share means there was no image to judge, so the colour check is skipped and the
    // remaining checks still run.
    if (before < 0 || after < 0) {
        std::cout << "no 32-bit screen to read back: the red mark is not checked\n";
    } else {
        EXPECT_EQ(before, 0.0);
        // The limit is a share of the field's area: in a field of 100 x 30 pixels, more than 6 of
        // the 3000 must be red.
        EXPECT_GT(after, 0.002);
    }

    // Mended, OK stores it, clears the mark and closes.
    bad->ChangeValue("9.75");
    Press(dialog, wxID_OK);
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_EQ(Stored("rider_lx2_height"), "9.750000");
    EXPECT_EQ(Stored("rider_lx1_height"), "12.000000");
    EXPECT_FALSE(bad->GetToolTip());
}

// A refused OK stores and writes nothing, so a Cancel after it leaves every
// setting, the file and the views' units as they were; the accepted OK that
// follows a mended field stores the new unit and announces it.
TEST_F(PreferencesDialogTest, ARefusedOkStoresNothingAndTheAcceptedOneAnnounces) {
    const std::filesystem::path file = ConfigManager::GetUserConfigPath();
    ASSERT_FALSE(file.empty());
    // Opens the file anew on each call, so a comparison sees what is on disk at that moment.
    auto written = [&] {
        std::ifstream in(file);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    Settings().SetValue("ui_distance_unit_system", "metric");
    // Saved once up front, so there is a file whose exact content can be compared after the
    // refused OK and after the Cancel.
    ASSERT_TRUE(Settings().SaveUserConfig());
    const std::string fileBefore = written();
    const std::string lx1Before = Stored("rider_lx1_height");
    const std::string weightBefore = Stored("ui_weight_unit_system");
    {
        PreferencesDialog dialog(frame);
        dialog.Show();
        // Three valid changes go along with one bad margin. If the dialog stored field by field,
        // some of them would show up in the store, the file or the event count.
        ChooseDistance(dialog, 1);
        Choose(dialog.WeightChoice(), 1);
        dialog.HeightField(0)->ChangeValue("40");
        dialog.MarginField(4)->ChangeValue("wide");
        Press(dialog, wxID_OK);
        EXPECT_TRUE(dialog.IsShown());
        EXPECT_EQ(Stored("ui_distance_unit_system"), "metric");
        EXPECT_EQ(Stored("ui_weight_unit_system"), weightBefore);
        EXPECT_EQ(Stored("rider_lx1_height"), lx1Before);
        EXPECT_EQ(written(), fileBefore);
        EXPECT_EQ(posted, 0);
        // Cancel after a refusal has nothing to undo and must not write either; the file is
        // compared once more.
        Press(dialog, wxID_CANCEL);
        EXPECT_EQ(Stored("ui_distance_unit_system"), "metric");
        EXPECT_EQ(written(), fileBefore);
        EXPECT_EQ(posted, 0);
    }
    {
        PreferencesDialog dialog(frame);
        dialog.Show();
        ChooseDistance(dialog, 1);
        dialog.MarginField(4)->ChangeValue("wide");
        // Apply is refused by the same rule as OK: the new unit is neither stored nor announced.
        Press(dialog, wxID_APPLY);
        EXPECT_EQ(Stored("ui_distance_unit_system"), "metric");
        EXPECT_EQ(posted, 0);
        // The dialog still works in feet after the refusal, so 1 is stored as 0.304800 m.
        dialog.MarginField(4)->ChangeValue("1");
        Press(dialog, wxID_OK);
        EXPECT_FALSE(dialog.IsShown());
        EXPECT_EQ(Stored("ui_distance_unit_system"), "imperial");
        EXPECT_EQ(Stored("rider_lx5_margin"), "0.304800");
        EXPECT_NE(written().find("\"ui_distance_unit_system\": \"imperial\""), std::string::npos) << written();
        // One event in total: neither the refused Apply nor the dialog cancelled before it added
        // to the count.
        EXPECT_EQ(posted, 1);
    }
}

TEST_F(PreferencesDialogTest, AFailedWriteIsShownAndKeepsTheDialogOpen) {
    const std::filesystem::path file = ConfigManager::GetUserConfigPath();
    ASSERT_FALSE(file.empty());
    // Opening a folder as a file for writing fails, which forces the write error. The file placed
    // inside keeps the folder from being empty, so a plain remove or a rename onto it fails as
    // well.
    std::filesystem::create_directories(file);  // a folder where the file belongs
    std::ofstream(file / "keep") << "x";
    // Answers the error box with OK; a real modal box would wait for a user and block the test.
    shelltest::ModalResponder responder(wxID_OK);
    const std::string weightBefore = Stored("ui_weight_unit_system");
    PreferencesDialog dialog(frame);
    dialog.Show();
    Choose(dialog.WeightChoice(), 1);
    Press(dialog, wxID_OK);
    EXPECT_TRUE(dialog.IsShown());
    ASSERT_EQ(responder.shown.size(), 1u);
    EXPECT_EQ(responder.shown[0].message, "Could not save the preferences file.");
    EXPECT_EQ(Stored("ui_weight_unit_system"), weightBefore);  // not taken: restored
    EXPECT_EQ(posted, 0);

    // With the folder gone the path is free again. The dialog still holds the chosen weight unit,
    // and because the store was put back, the second OK sees a change and posts the one event.
    std::filesystem::remove_all(file);
    Press(dialog, wxID_OK);
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

}  // namespace
