// The add commands' dialogs under Xvfb, driven through their real widgets in
// a real modal run: the type and name choosers, "Add Fixture" and the
// primitive dialogs.
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui/dialogs/add_fixture_dialog.h"
#include "gui/dialogs/primitive_dialogs.h"
#include "gui/dialogs/type_choosers.h"
#include "gui/shell/child_windows.h"
#include "screen_read.h"
#include "tests/gui/shell/shell_test_support.h"

namespace {

// The buffer from ToUTF8 lives only for this expression, so its bytes are copied into the string.
// Tests can then compare with UTF-8 literals whatever the locale.
std::string Text(const wxString& text) { return std::string(text.ToUTF8()); }

// Presses a button as a user does: its click event.
void Press(wxWindow* dialog, int id) {
    auto* button = dynamic_cast<wxButton*>(dialog->FindWindow(id));
    // A missing button ends only this helper. The dialog then stays open until the second callback
    // in WhenModal ends it.
    ASSERT_TRUE(button) << id;
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

// Runs `act` on the next modal dialog once its modal run has started; a
// dialog left open is ended with wxID_ABORT so that no test can hang.
void WhenModal(std::function<void(wxDialog&)> act) {
    // Must be called before ShowModal: the callback waits in the queue until the modal loop
    // handles it. act is copied because WhenModal returns long before it runs.
    wxTheApp->CallAfter([act] {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(window);
            if (dialog && dialog->IsModal()) {
                act(*dialog);
                wxTheApp->CallAfter([dialog] {
                    for (wxWindow* still : wxTopLevelWindows) {
                        // The dialog may have been deleted by now, so its pointer is first
                        // compared with the windows still listed and used only after a match.
                        if (still == dialog && dialog->IsModal()) {
                            dialog->EndModal(wxID_ABORT);
                        }
                    }
                });
                // One call serves one dialog. Leaving at once also avoids walking on through a
                // window list that act may have changed.
                return;
            }
        }
    });
}

enum class Chooser { FixtureType, Name };

struct ChooserRun {
    int code = 0;
    // -2 is neither a list position nor the -1 reported for no selection, so an index that was
    // never filled in stands out.
    int index = -2;
    std::string title;
    std::string prompt;
    int width = 0;
};

ChooserRun RunChooser(Chooser kind, const std::vector<std::string>& names, std::function<void(wxDialog&)> act) {
    ChooserRun run;
    // Generic because GetSelectedIndex is called on the concrete chooser, and the two choosers are
    // separate types handled by the same steps.
    auto finish = [&](auto& dialog) {
        run.title = Text(dialog.GetTitle());
        const auto labels = ChildrenOfType<wxStaticText>(&dialog);
        run.prompt = labels.empty() ? "" : Text(labels.front()->GetLabel());
        run.width = dialog.GetSize().GetWidth();
        // The order matters: ShowModal blocks, so the action has to be queued before it.
        WhenModal(act);
        run.code = dialog.ShowModal();
        // The modal run only hides the dialog. The object still lives in the caller's branch, so
        // its selection can be read after the run.
        run.index = dialog.GetSelectedIndex();
    };
    if (kind == Chooser::FixtureType) {
        SelectFixtureTypeDialog dialog(nullptr, names);
        finish(dialog);
    } else {
        SelectNameDialog dialog(nullptr, names, "Select Truss", "Choose a truss:");
        finish(dialog);
    }
    return run;
}

TEST(TypeChoosers, EndWithOkCancelOrAddFromFile) {
    const std::vector<std::string> three{"Wash", "Spot \xC3\xA9",
                                         "A very long fixture type name that would widen "
                                         "any dialog fitted to it, and then some more"};
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::function<void(wxDialog&)> act;
        int code;
        int index;
    };
    // The index reports the list's selection whatever ended the dialog: Cancel with entries still
    // gives 0, and OK on an empty list gives -1. Callers therefore need both the code and the
    // index.
    const Case cases[] = {
        {"OK untouched", three, [](wxDialog& d) { Press(&d, wxID_OK); }, wxID_OK, 0},
        {"OK on the third", three,
         [](wxDialog& d) {
             ChildrenOfType<wxListBox>(&d).front()->SetSelection(2);
             Press(&d, wxID_OK);
         },
         wxID_OK, 2},
        {"OK on an empty list", {}, [](wxDialog& d) { Press(&d, wxID_OK); }, wxID_OK, -1},
        {"Add from file", {}, [](wxDialog& d) { Press(&d, wxID_OPEN); }, wxID_OPEN, -1},
        {"Add from file with entries", three, [](wxDialog& d) { Press(&d, wxID_OPEN); }, wxID_OPEN, 0},
        {"Cancel", three, [](wxDialog& d) { Press(&d, wxID_CANCEL); }, wxID_CANCEL, 0},
        {"close box", three, [](wxDialog& d) { d.Close(); }, wxID_CANCEL, 0},
    };
    for (Chooser kind : {Chooser::FixtureType, Chooser::Name}) {
        for (const Case& c : cases) {
            const ChooserRun run = RunChooser(kind, c.names, c.act);
            SCOPED_TRACE(c.what);
            EXPECT_EQ(run.code, c.code);
            EXPECT_EQ(run.index, c.index);
            // The width stays at 400 even with the very long third name, so the dialog is not
            // fitted to its entries.
            EXPECT_EQ(run.width, 400);
        }
    }
    // Pins the numeric values behind the return codes, so a change in the toolkit's ids would be
    // noticed here.
    EXPECT_EQ(wxID_OK, 5100);
    EXPECT_EQ(wxID_CANCEL, 5101);
    EXPECT_EQ(wxID_OPEN, 5000);

    const ChooserRun fixture = RunChooser(Chooser::FixtureType, three, [](wxDialog& d) { Press(&d, wxID_CANCEL); });
    EXPECT_EQ(fixture.title, "Select Fixture Type");
    EXPECT_EQ(fixture.prompt, "Choose a fixture type:");
    const ChooserRun named = RunChooser(Chooser::Name, three, [](wxDialog& d) { Press(&d, wxID_CANCEL); });
    EXPECT_EQ(named.title, "Select Truss");
    EXPECT_EQ(named.prompt, "Choose a truss:");
}

TEST(TypeChoosers, ShowTheNamesInTheGivenOrder) {
    // The names are in neither ascending nor descending order, so a list that sorted its entries
    // would fail.
    SelectNameDialog dialog(nullptr, {"b", "\xC3\x84pfel", "a"}, "Select Scene Object", "Choose an object:");
    wxListBox* list = ChildrenOfType<wxListBox>(&dialog).front();
    ASSERT_EQ(list->GetCount(), 3u);
    EXPECT_EQ(Text(list->GetString(0)), "b");
    EXPECT_EQ(Text(list->GetString(1)), "\xC3\x84pfel");
    EXPECT_EQ(Text(list->GetString(2)), "a");
    EXPECT_FALSE(list->HasMultipleSelection());
    EXPECT_EQ(Text(dialog.FindWindow(wxID_OPEN)->GetLabel()), "Add from file...");
}

// The preselected first entry is drawn highlighted: its row in the list
// differs from the list's background, and an empty list shows none.
TEST(TypeChoosers, TheFirstEntryIsDrawnSelected) {
    // Gives the share of pixels in the first row that differ clearly from the list's background,
    // from 0 to 1, or -1 when the screen could not be read.
    const auto highlightedShare = [](const std::vector<std::string>& names) {
        SelectFixtureTypeDialog dialog(nullptr, names);
        // The top left corner keeps the dialog on the screen, since the pixels are read from the
        // screen and not from the widget.
        dialog.SetPosition(wxPoint(0, 0));
        dialog.Show();
        dialog.Raise();
        wxListBox* list = ChildrenOfType<wxListBox>(&dialog).front();
        list->Refresh();
        list->Update();
        shelltest::Pump(60);
        const wxRect area = list->GetScreenRect();
        const wxImage image = testsupport::ReadScreen(area);
        // The fixed offsets below reach to pixel row 17 and 5 pixels in from the far corner, so a
        // tiny image is turned away before any pixel is read.
        if (!image.IsOk() || image.GetHeight() < 40 || image.GetWidth() < 40) {
            return -1.0;
        }
        // The background: the list's bottom right, far below three rows.
        const int x0 = image.GetWidth() - 5;
        const int y0 = image.GetHeight() - 5;
        const int br = image.GetRed(x0, y0), bg = image.GetGreen(x0, y0), bb = image.GetBlue(x0, y0);
        int differing = 0;
        int total = 0;
        // Starting 4 pixels in keeps the list's border out of the count; the band covers the 14
        // pixel rows from 4 to 17.
        for (int y = 4; y < 18; ++y) {  // the first row
            for (int x = 4; x < image.GetWidth() - 4; ++x) {
                ++total;
                const int distance = std::abs(image.GetRed(x, y) - br) + std::abs(image.GetGreen(x, y) - bg) +
                                     std::abs(image.GetBlue(x, y) - bb);
                // The distance adds up the three channel differences. Against white, a pixel of
                // 230, 235, 240 gives 25 + 20 + 15 = 60 and does not count yet; one step darker
                // does.
                differing += distance > 60 ? 1 : 0;
            }
        }
        dialog.Hide();
        return static_cast<double>(differing) / total;
    };
    const double withEntries = highlightedShare({"Wash", "Spot", "Beam"});
    const double empty = highlightedShare({});
    ASSERT_GE(withEntries, 0.0) << "no screen to read";
    // More than half of the band must differ, which calls for a filled row; the strokes of a short
    // name like "Wash" would cover far less.
    EXPECT_GT(withEntries, 0.5);
    EXPECT_LT(empty, 0.05);
}

// A dialog opens over the window it belongs to: its centre on the parent's
// centre (without a window manager the toolkit places it where asked).
void ExpectCentredOn(const wxWindow& dialog, const wxWindow& parent) {
    const wxRect outer = parent.GetScreenRect();
    const wxRect inner = dialog.GetScreenRect();
    // Halving whole numbers can lose a pixel on either side, hence the tolerance of 2. A parent at
    // x 80 with width 1100 has its centre at 630, so a dialog 400 wide belongs at x 430.
    EXPECT_NEAR(inner.x + inner.width / 2, outer.x + outer.width / 2, 2) << inner.x << " in " << outer.x;
    EXPECT_NEAR(inner.y + inner.height / 2, outer.y + outer.height / 2, 2) << inner.y << " in " << outer.y;
}

// The chooser shows a scene's types at a glance: at least twelve rows
// without scrolling, over the middle of the main window.
TEST(TypeChoosers, OpenCentredWithTwelveRowsInView) {
    wxFrame* parent = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(80, 30), wxSize(1100, 760));
    parent->Show();
    std::vector<std::string> names;
    // Forty names are more than the list should show at once, so the upper check below proves that
    // it scrolls instead of growing to fit them.
    for (int i = 1; i <= 40; ++i) {
        names.push_back("Fixture type " + std::to_string(i));
    }
    for (Chooser kind : {Chooser::FixtureType, Chooser::Name}) {
        // Held by the base class so both choosers share the checks. Each dialog is deleted at the
        // end of its pass, before the parent is destroyed.
        std::unique_ptr<wxDialog> dialog;
        if (kind == Chooser::FixtureType) {
            dialog = std::make_unique<SelectFixtureTypeDialog>(parent, names);
        } else {
            dialog = std::make_unique<SelectNameDialog>(parent, names, "Select Truss", "Choose a truss:");
        }
        SCOPED_TRACE(Text(dialog->GetTitle()));
        ExpectCentredOn(*dialog, *parent);
        EXPECT_EQ(dialog->GetSize().GetWidth(), 400);
        dialog->Show();
        // The rows per page depend on the list's real size, so the window is shown and its events
        // handled before they are counted.
        shelltest::Pump(30);
        wxListBox* list = ChildrenOfType<wxListBox>(dialog.get()).front();
        EXPECT_GE(list->GetCountPerPage(), 12);
        EXPECT_LT(list->GetCountPerPage(), 40);
        // Checked again after showing, because the first layout on screen could still move or
        // resize the dialog.
        ExpectCentredOn(*dialog, *parent);
        dialog->Hide();
    }
    parent->Destroy();
    shelltest::Pump(3);
}

TEST(AddFixtureDialog, StartsWithTheTypeAndReadsTheFields) {
    AddFixtureDialog dialog(nullptr, wxString::FromUTF8("Robin Viva CMY \xC3\xA9"),
                            {"Mode 1 - Standard 16 bit", "Mode 2 - Reduced 8 bit"});
    // Without a suggestion the id is left to the command.
    EXPECT_EQ(Text(dialog.GetTitle()), "Add Fixture");
    EXPECT_EQ(dialog.GetSize().GetWidth(), 450);
    EXPECT_EQ(dialog.GetUnitCount(), 1);
    EXPECT_EQ(dialog.GetFixtureName(), "Robin Viva CMY \xC3\xA9");
    EXPECT_EQ(Text(dialog.GetFixtureIdControl()->GetValue()), "0");
    EXPECT_EQ(dialog.GetFixtureId(), 0);
    EXPECT_EQ(dialog.GetMode(), "Mode 1 - Standard 16 bit");
    EXPECT_EQ(dialog.GetModeControl()->GetCount(), 2u);

    struct IdCase {
        const char* text;
        long long id;
    };
    // The id is read from the leading number, with a sign and blanks before it allowed: "12ab"
    // gives 12, while text without a number gives 0. The last value exceeds the 32-bit maximum of
    // 2147483647, so the result has to be a long long.
    const IdCase ids[] = {{"-5", -5}, {"", 0}, {"12ab", 12}, {"abc", 0}, {" 7", 7}, {"99999999999", 99999999999}};
    for (const IdCase& c : ids) {
        dialog.GetFixtureIdControl()->SetValue(c.text);
        EXPECT_EQ(dialog.GetFixtureId(), c.id) << c.text;
    }
    // Values outside the range are pulled to the nearest limit, not refused: 10000 becomes 9999
    // and 0 becomes 1.
    dialog.GetUnitsControl()->SetValue(10000);
    EXPECT_EQ(dialog.GetUnitCount(), 9999);
    dialog.GetUnitsControl()->SetValue(0);
    EXPECT_EQ(dialog.GetUnitCount(), 1);

    // Neither a 200 letter type name nor a 300 letter mode may widen the dialog.
    AddFixtureDialog wide(nullptr, wxString(200, 'W'), {std::string(300, 'M')});
    EXPECT_EQ(wide.GetSize().GetWidth(), 450);

    // With no modes nothing is selected, and GetMode must answer with an empty string instead of
    // reading an entry that does not exist.
    AddFixtureDialog noModes(nullptr, "XMLBroken", {});
    EXPECT_EQ(noModes.GetModeControl()->GetCount(), 0u);
    EXPECT_EQ(noModes.GetMode(), "");
}

// The id field offers the caller's suggestion, and the dialog opens over
// its parent.
TEST(AddFixtureDialog, OffersTheSuggestedIdCentred) {
    wxFrame* parent = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(40, 20), wxSize(1200, 800));
    parent->Show();
    // The last suggestion is the largest signed 32-bit number, which must pass through the text
    // field unchanged.
    for (const long long suggested : {1LL, 13LL, 2147483647LL}) {
        AddFixtureDialog dialog(parent, "Wash", {"A"}, suggested);
        EXPECT_EQ(Text(dialog.GetFixtureIdControl()->GetValue()), std::to_string(suggested));
        EXPECT_EQ(dialog.GetFixtureId(), suggested);
        ExpectCentredOn(dialog, *parent);
    }
    parent->Destroy();
    shelltest::Pump(3);
}

TEST(AddFixtureDialog, OkInAModalRunKeepsWhatWasTyped) {
    AddFixtureDialog dialog(nullptr, "Wash", {"A", "B"});
    // d and dialog are the same object. The captured one is used for the typed control getters,
    // which wxDialog does not have.
    WhenModal([&](wxDialog& d) {
        dialog.GetUnitsControl()->SetValue(3);
        dialog.GetNameControl()->SetValue("Front wash");
        dialog.GetFixtureIdControl()->SetValue("101");
        dialog.GetModeControl()->SetSelection(1);
        Press(&d, wxID_OK);
    });
    ASSERT_EQ(dialog.ShowModal(), wxID_OK);
    // The getters are called after the modal run has ended, so the controls must keep their
    // contents for as long as the dialog object lives.
    EXPECT_EQ(dialog.GetUnitCount(), 3);
    EXPECT_EQ(dialog.GetFixtureName(), "Front wash");
    EXPECT_EQ(dialog.GetFixtureId(), 101);
    EXPECT_EQ(dialog.GetMode(), "B");
}

// The spin controls of the next primitive dialog, top to bottom: lengths,
// then the count.
void TypeInto(wxDialog& dialog, const std::vector<double>& lengths, int count) {
    // Lengths and count use different control classes, so searching by type separates them. The
    // size check keeps the loop below within both lists and catches a dialog with a field too many
    // or too few.
    const auto spins = ChildrenOfType<wxSpinCtrlDouble>(&dialog);
    ASSERT_EQ(spins.size(), lengths.size());
    for (std::size_t i = 0; i < spins.size(); ++i) {
        spins[i]->SetValue(lengths[i]);
    }
    const auto counts = ChildrenOfType<wxSpinCtrl>(&dialog);
    ASSERT_EQ(counts.size(), 1u);
    counts.front()->SetValue(count);
}

TEST(PrimitiveDialogs, OkFillsTheRecordAndCancelKeepsIt) {
    namespace sop = scene_object_primitives;
    std::vector<std::string> titles;
    std::vector<std::vector<std::string>> labels;
    // Called from inside the modal run, because the dialog belongs to the function that shows it
    // and the test has no other access to it.
    auto record = [&](wxDialog& d) {
        titles.push_back(Text(d.GetTitle()));
        std::vector<std::string> texts;
        for (wxStaticText* label : ChildrenOfType<wxStaticText>(&d)) {
            texts.push_back(Text(label->GetLabel()));
        }
        labels.push_back(texts);
    };

    // All nines, so a dialog that took its starting values from the record would show 9 instead of
    // the 1.0 expected below.
    sop::CubeParameters cube{9, 9, 9, 9};
    WhenModal([&](wxDialog& d) {
        record(d);
        const auto spins = ChildrenOfType<wxSpinCtrlDouble>(&d);
        // Starts from the usual size, not from the record.
        EXPECT_EQ(spins[0]->GetValue(), 1.0);
        EXPECT_EQ(spins[0]->GetMin(), 0.01);
        EXPECT_EQ(spins[0]->GetMax(), 1000.0);
        // Three different lengths, so a mix-up between fields is noticed: 2.0, 1.0 and 0.5 must
        // land in length, height and width, in the order of the labels.
        TypeInto(d, {2.0, 1.0, 0.5}, 3);
        Press(&d, wxID_OK);
    });
    ASSERT_TRUE(sop::ShowAddCubeDialog(nullptr, cube));
    EXPECT_EQ(cube.length, 2.0);
    EXPECT_EQ(cube.height, 1.0);
    EXPECT_EQ(cube.width, 0.5);
    EXPECT_EQ(cube.count, 3);

    sop::CylinderParameters cylinder;
    WhenModal([&](wxDialog& d) {
        record(d);
        // The radii differ too, which shows that the top one comes first and is not swapped with
        // the bottom one.
        TypeInto(d, {0.25, 0.5, 2.0}, 2);
        Press(&d, wxID_OK);
    });
    ASSERT_TRUE(sop::ShowAddCylinderDialog(nullptr, cylinder));
    EXPECT_EQ(cylinder.topRadius, 0.25);
    EXPECT_EQ(cylinder.bottomRadius, 0.5);
    EXPECT_EQ(cylinder.height, 2.0);
    EXPECT_EQ(cylinder.count, 2);

    sop::SphereParameters sphere{4.0, 4};
    WhenModal([&](wxDialog& d) {
        record(d);
        // The typed 3.0 and 5 differ from the record's 4.0 and 4, so anything written back despite
        // Cancel would show.
        TypeInto(d, {3.0}, 5);
        Press(&d, wxID_CANCEL);
    });
    EXPECT_FALSE(sop::ShowAddSphereDialog(nullptr, sphere));
    EXPECT_EQ(sphere.radius, 4.0);
    EXPECT_EQ(sphere.count, 4);

    // Compared once all three dialogs have run. Each run adds one entry, so a callback that never
    // ran would leave the lists short.
    EXPECT_EQ(titles, (std::vector<std::string>{"Add Cube", "Add Cylinder", "Add Sphere"}));
    EXPECT_EQ(labels,
              (std::vector<std::vector<std::string>>{{"Length (m):", "Height (m):", "Width (m):", "Units:"},
                                                     {"Top radius (m):", "Bottom radius (m):", "Height (m):", "Units:"},
                                                     {"Radius (m):", "Units:"}}));
}

}  // namespace
