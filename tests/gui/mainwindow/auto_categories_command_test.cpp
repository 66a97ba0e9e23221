// The Tools command that assigns fixture categories runs the assignment
// on the main window: its answer appears as an information box there.
#include "main_window_fixture.h"

#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "core/gdtf/fixture_categories.h"

namespace {

class AnswerInformation : public wxExpectModalBase<wxMessageDialog> {
public:
    AnswerInformation(wxString& message, wxString& title) : message_(message), title_(title) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override {
        message_ = dialog->GetMessage();
        title_ = dialog->GetTitle();
        return wxID_OK;
    }

private:
    wxString& message_;
    wxString& title_;
};

using AutoCategoriesCommandTest = mwtest::MainWindowFixture;

TEST_F(AutoCategoriesCommandTest, WithoutSelectionTheWindowSaysSo) {
    ConfigManager::Get().SetSelectedFixtures({});
    const int undoBefore = ConfigManager::Get().CanUndo() ? 1 : 0;
    wxString message;
    wxString title;
    wxTEST_DIALOG(Command(cmd::AutoAssignCategories), AnswerInformation(message, title));
    EXPECT_EQ(message, "Select at least one fixture first.");
    EXPECT_EQ(title, kAutoAssignCategoriesTitle);
    EXPECT_EQ(ConfigManager::Get().CanUndo() ? 1 : 0, undoBefore);
}

}  // namespace
