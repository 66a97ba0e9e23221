// The application's side of the category assignment: information boxes
// parented to the main window and the refresh callback.

#include <gtest/gtest.h>

#include <string>

#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "core/config/config_manager.h"
#include "core/gdtf/fixture_categories.h"
#include "gui/dialogs/fixture_category_ui.h"
#include "test_support.h"

namespace {

struct SeenBox {
    wxString message;
    wxString title;
    long style = 0;
    wxWindow* parent = nullptr;
};

// Answers the information box with OK and notes what it showed.
class ExpectInformation : public wxExpectModalBase<wxMessageDialog> {
public:
    explicit ExpectInformation(SeenBox& seen) : seen_(seen) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override {
        seen_.message = dialog->GetMessage();
        seen_.title = dialog->GetTitle();
        seen_.style = dialog->GetMessageDialogStyle();
        seen_.parent = dialog->GetParent();
        return wxID_OK;
    }

private:
    SeenBox& seen_;
};

TEST(WxFixtureCategoryUi, RunShowsOneInformationBoxOnTheWindow) {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "main window");
    frame->Show();
    int refreshes = 0;
    WxFixtureCategoryUi ui(frame, [&] { ++refreshes; });

    // The store reads the user settings of a private home.
    testsupport::TempDir home;
    testsupport::ScopedEnv homeEnv("HOME", home.path().string());
    ConfigManager store;
    Fixture fixture;
    fixture.uuid = "f1";
    fixture.typeName = "Hazer X";
    store.GetScene().fixtures["f1"] = fixture;
    store.SetSelectedFixtures({"f1"});

    SeenBox seen;
    wxTEST_DIALOG(AutoAssignFixtureCategories(store, ui), ExpectInformation(seen));
    EXPECT_EQ(seen.message.ToUTF8(), std::string("Auto-assigned categories to 1 fixture(s). Unknown: 0."));
    EXPECT_EQ(seen.title.ToUTF8(), std::string(kAutoAssignCategoriesTitle));
    EXPECT_TRUE(seen.style & wxICON_INFORMATION);
    EXPECT_TRUE(seen.style & wxOK);
    EXPECT_EQ(seen.parent, frame);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(store.GetScene().fixtures.at("f1").category, "Smoke");

    store.SetSelectedFixtures({});
    wxTEST_DIALOG(AutoAssignFixtureCategories(store, ui), ExpectInformation(seen));
    EXPECT_EQ(seen.message.ToUTF8(), std::string("Select at least one fixture first."));
    EXPECT_EQ(refreshes, 1);

    WxFixtureCategoryUi withoutRefresh(frame, {});
    withoutRefresh.RefreshAll();  // nothing to call, no crash
    frame->Destroy();
}

}  // namespace
