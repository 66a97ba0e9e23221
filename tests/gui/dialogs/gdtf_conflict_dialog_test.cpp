// The "GDTF conflicts" dialog, built and driven under Xvfb: preselection,
// the select-all buttons, and OK and Escape while it is modal.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/log.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

#include <functional>
#include <memory>

#include "gui/dialogs/gdtf_conflict_dialog.h"

namespace {

const std::vector<GdtfConflict> kRows = {
    {"Spot Ä", "Spot.gdtf", "/library/fixtures/Spot.gdtf"},
    {"Wash", "sub/Wash.gdtf", "/library/fixtures/Wash.gdtf"},
};

// Keeps the toolkit's log messages out of the way of the test output.
class CapturingLog : public wxLog {
protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString& msg) override { lines.push_back(msg); }

public:
    std::vector<wxString> lines;
};

class GdtfConflictDialogTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = wxLog::SetActiveTarget(&log_); }
    void TearDown() override { wxLog::SetActiveTarget(previous_); }

    // Clicks a button the way the toolkit does.
    static void Click(wxButton* button) {
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }

    // Runs `drive` once the dialog of the next modal prompt is open; when
    // the driver leaves the dialog open, it is closed with wxID_ABORT (and
    // forcedClose set) so the test cannot hang.
    void WhenModal(std::function<void(GdtfConflictDialog&)> drive) {
        forcedClose = false;
        bool* forced = &forcedClose;
        wxTheApp->CallAfter([drive, forced] {
            for (wxWindow* window : wxTopLevelWindows) {
                auto* dialog = dynamic_cast<GdtfConflictDialog*>(window);
                if (dialog && dialog->IsModal()) {
                    drive(*dialog);
                    wxTheApp->CallAfter([dialog, forced] {
                        for (wxWindow* still : wxTopLevelWindows) {
                            if (still == dialog && dialog->IsModal()) {
                                *forced = true;
                                dialog->EndModal(wxID_ABORT);
                            }
                        }
                    });
                    return;
                }
            }
        });
    }

    CapturingLog log_;
    wxLog* previous_ = nullptr;
    bool forcedClose = false;
};

TEST_F(GdtfConflictDialogTest, RowsStartOnTheAppFilesAndSelectAllSwitchesThem) {
    GdtfConflictDialog dialog(kRows);
    EXPECT_EQ(dialog.GetTitle().ToUTF8(), std::string("GDTF conflicts"));
    EXPECT_EQ(dialog.GetSelectAllMvrButton()->GetLabel().ToUTF8(), std::string("Select all MVR"));
    EXPECT_EQ(dialog.GetSelectAllAppButton()->GetLabel().ToUTF8(), std::string("Select all App"));
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        EXPECT_TRUE(dialog.GetAppChoice(i)->GetValue()) << i;
        EXPECT_FALSE(dialog.GetMvrChoice(i)->GetValue()) << i;
    }
    EXPECT_EQ(dialog.GetSelection(), SelectGdtfConflictSide(kRows, false));

    // The type names and the column headers are shown as written.
    std::vector<std::string> texts;
    for (wxWindow* child : dialog.GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child))
            texts.push_back(std::string(text->GetLabel().ToUTF8()));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Type", "MVR", "App", "Spot Ä", "Wash"}));

    // One row's choice does not touch the other row.
    dialog.GetMvrChoice(1)->SetValue(true);
    EXPECT_TRUE(dialog.GetAppChoice(0)->GetValue());
    EXPECT_EQ(dialog.GetSelection(), (GdtfConflictSelection{{"Spot Ä", kRows[0].appFile}, {"Wash", kRows[1].mvrFile}}));

    Click(dialog.GetSelectAllMvrButton());
    EXPECT_EQ(dialog.GetSelection(), SelectGdtfConflictSide(kRows, true));
    Click(dialog.GetSelectAllAppButton());
    EXPECT_EQ(dialog.GetSelection(), SelectGdtfConflictSide(kRows, false));
}

TEST_F(GdtfConflictDialogTest, SelectAllMvrThenOkWhileModal) {
    WhenModal([](GdtfConflictDialog& dialog) {
        Click(dialog.GetSelectAllMvrButton());
        auto* ok = wxDynamicCast(dialog.FindWindow(wxID_OK), wxButton);
        ASSERT_NE(ok, nullptr);
        Click(ok);
    });
    EXPECT_EQ(ShowGdtfConflictDialog(kRows), SelectGdtfConflictSide(kRows, true));
}

TEST_F(GdtfConflictDialogTest, EscapeGivesAnEmptySelection) {
    WhenModal([](GdtfConflictDialog& dialog) {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = WXK_ESCAPE;
        key.SetEventObject(&dialog);
        dialog.GetEventHandler()->ProcessEvent(key);
    });
    EXPECT_TRUE(ShowGdtfConflictDialog(kRows).empty());
    EXPECT_FALSE(forcedClose);
}

TEST_F(GdtfConflictDialogTest, InstalledDialogIsThePromptOfImports) {
    ScopedGdtfConflictPrompt none{GdtfConflictPrompt()};
    ASSERT_FALSE(HasGdtfConflictPrompt());
    InstallGdtfConflictDialog();
    EXPECT_TRUE(HasGdtfConflictPrompt());
    WhenModal([](GdtfConflictDialog& dialog) {
        auto* ok = wxDynamicCast(dialog.FindWindow(wxID_OK), wxButton);
        ASSERT_NE(ok, nullptr);
        Click(ok);
    });
    EXPECT_EQ(PromptGdtfConflicts(kRows), SelectGdtfConflictSide(kRows, false));
    // No rows: nothing is shown.
    EXPECT_TRUE(PromptGdtfConflicts({}).empty());
}

}  // namespace
