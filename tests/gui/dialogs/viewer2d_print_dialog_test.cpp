// "Print Setup" under Xvfb: the boxes it builds, the initial choices and
// what GetOptions returns after the real radio buttons were pressed.
#include <gtest/gtest.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>

#include "gui/dialogs/viewer2d_print_dialog.h"
#include "tests/gui/shell/shell_test_support.h"

namespace {

// Takes the page size as its code; the tests below tie 0 to A3 and 1 to A4.
layouts::PrintOptions Options(int pageSize, bool landscape, bool includeGrid, bool detailed) {
    layouts::PrintOptions options;
    options.pageSize = pageSize;
    options.landscape = landscape;
    options.includeGrid = includeGrid;
    options.detailed = detailed;
    return options;
}

// Looks only at direct children, in child order, so the expected lists also fix the order of the
// boxes.
std::vector<std::string> BoxLabels(wxWindow* dialog) {
    std::vector<std::string> labels;
    for (wxWindow* child : dialog->GetChildren()) {
        if (auto* box = dynamic_cast<wxStaticBox*>(child)) {
            labels.emplace_back(box->GetLabel().ToUTF8());
        }
    }
    return labels;
}

// Setting a radio button's value from code sends no event, so the event is sent by hand for any
// handler that listens to it.
void Click(wxRadioButton* button) {
    button->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

TEST(Viewer2DPrintDialog, TitleBoxesAndFixedAnswers) {
    // Built for a layout print: only the page size box; the landscape flag,
    // the grid and (the detail feature being off) detailed are fixed.
    for (const bool landscape : {false, true}) {
        // The options ask for no grid and for detail, the opposite of what must come back, so the
        // fixed answers cannot be an echo of the input.
        Viewer2DPrintDialog dialog(nullptr, Options(1, landscape, false, true), false);
        EXPECT_EQ(std::string(dialog.GetTitle().ToUTF8()), "Print Setup");
        EXPECT_EQ(BoxLabels(&dialog), (std::vector<std::string>{"Page size"}));
        // Controls of a box that was not built are null, so a caller has to know which boxes it
        // asked for.
        EXPECT_EQ(dialog.GetPortrait(), nullptr);
        EXPECT_EQ(dialog.GetDetailed(), nullptr);
        const layouts::PrintOptions options = dialog.GetOptions();
        EXPECT_EQ(options.pageSize, 1);
        EXPECT_EQ(options.landscape, landscape);
        EXPECT_TRUE(options.includeGrid);
        EXPECT_FALSE(options.detailed);
    }
    // The 2D print's dialog adds the orientation box.
    Viewer2DPrintDialog plan(nullptr, Options(0, true, true, true), true);
    EXPECT_EQ(BoxLabels(&plan), (std::vector<std::string>{"Page size", "Orientation"}));
    EXPECT_TRUE(plan.GetLandscape()->GetValue());
    EXPECT_FALSE(plan.GetOptions().detailed);
}

TEST(Viewer2DPrintDialog, PageSizeFollowsTheCodeAndThePressedButton) {
    struct Case {
        int pageSize;
        bool a3, a4;
    };
    // Code 5 matches no button, so neither is pressed, and GetOptions then answers 0.
    for (const Case& c : {Case{0, true, false}, Case{1, false, true}, Case{5, false, false}}) {
        Viewer2DPrintDialog dialog(nullptr, Options(c.pageSize, false, true, false), true);
        EXPECT_EQ(dialog.GetA3()->GetValue(), c.a3) << c.pageSize;
        EXPECT_EQ(dialog.GetA4()->GetValue(), c.a4) << c.pageSize;
        EXPECT_EQ(dialog.GetOptions().pageSize, c.a4 ? 1 : 0) << c.pageSize;
    }
    Viewer2DPrintDialog dialog(nullptr, Options(0, false, true, false), true);
    Click(dialog.GetA4());
    // Orientation is a group of its own: pressing Landscape must leave A4 pressed.
    Click(dialog.GetLandscape());
    layouts::PrintOptions chosen = dialog.GetOptions();
    EXPECT_EQ(chosen.pageSize, 1);
    EXPECT_TRUE(chosen.landscape);
    // Going back the other way shows that a press also releases the earlier choice in its group.
    Click(dialog.GetA3());
    Click(dialog.GetPortrait());
    chosen = dialog.GetOptions();
    EXPECT_EQ(chosen.pageSize, 0);
    EXPECT_FALSE(chosen.landscape);
}

TEST(Viewer2DPrintDialog, DetailBoxWhenOffered) {
    // The last argument offers the detail box, and only then does the requested detail reach the
    // result.
    Viewer2DPrintDialog dialog(nullptr, Options(1, false, true, true), true, true);
    EXPECT_EQ(BoxLabels(&dialog), (std::vector<std::string>{"Page size", "Orientation", "Elements detail"}));
    EXPECT_TRUE(dialog.GetDetailed()->GetValue());
    EXPECT_TRUE(dialog.GetOptions().detailed);
    // Schematic is the other choice in the detail box, so pressing it turns detailed off.
    Click(dialog.GetSchematic());
    EXPECT_FALSE(dialog.GetOptions().detailed);
}

}  // namespace
