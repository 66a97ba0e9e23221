// The GDTF Share login and search dialogs, driven through their real
// widgets under Xvfb.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/image.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

#include "gui/gdtf_share/gdtf_login_dialog.h"
#include "gui/gdtf_share/gdtf_search_dialog.h"
#include "screen_read.h"
#include "tests/gui/shell/shell_test_support.h"

namespace {

// Builds the two dialogs directly, without a main window or a server, and checks their texts,
// columns, selection, filters and drawing. Instead of running modally, the dialogs are driven by
// setting fields, sending button and Enter events or calling their run methods, and the results
// are read from their getters. The search tests share one list of three entries. Where layout,
// sorting or drawing matters, the dialog is shown and events are pumped before anything is read.
constexpr const char* kList = R"({"data": {"fixtures": [
    {"manufacturer": "Zeta", "fixture": "Wash One", "rid": 1, "modes": [{"name": "A"}, {"name": "B"}],
     "creationDate": 1700000000, "lastModified": "soon"},
    {"manufacturer": "ACME BEAM", "fixture": "Spot Two", "rid": "2"},
    {"manufacturer": "Mid", "fixture": "Beam Three", "rid": 3}
]}})";

std::string Text(const wxString& text) { return std::string(text.utf8_str()); }

TEST(GdtfLoginDialog, PrefillsAndReturnsTextsUnchanged) {
    // The spaces around the password and the two-byte letter in the name must come back as they
    // went in. The address ends up in the help button's tooltip, so the hint names the server in
    // use.
    GdtfLoginDialog dialog(nullptr, "J\xC3\xBCrgen", " p w ", "http://127.0.0.1:5000");
    EXPECT_EQ(Text(dialog.GetTitle()), "GDTF Share Login");
    EXPECT_EQ(dialog.GetUsername(), "J\xC3\xBCrgen");
    EXPECT_EQ(dialog.GetPassword(), " p w ");
    EXPECT_TRUE(dialog.GetPasswordField()->HasFlag(wxTE_PASSWORD));
    EXPECT_FALSE(dialog.GetUsernameField()->HasFlag(wxTE_PASSWORD));
    // The next check reads through the tooltip pointer, so a missing tooltip has to stop the test
    // here.
    ASSERT_TRUE(dialog.GetHelpButton()->GetToolTip());
    EXPECT_EQ(Text(dialog.GetHelpButton()->GetToolTip()->GetTip()),
              "You must be registered at http://127.0.0.1:5000 to download GDTF files.");
    EXPECT_EQ(dialog.GetHelpButton()->GetSize(), wxSize(22, 22));
    EXPECT_EQ(Text(dialog.GetHelpButton()->GetLabel()), "?");
    EXPECT_TRUE(dialog.FindWindow(wxID_OK));
    EXPECT_TRUE(dialog.FindWindow(wxID_CANCEL));

    dialog.GetUsernameField()->SetValue(wxString::FromUTF8("\xC3\x85sa \xE6\x97\xA5"));
    EXPECT_EQ(dialog.GetUsername(), "\xC3\x85sa \xE6\x97\xA5");

    GdtfLoginDialog empty(nullptr, "", "", "https://gdtf-share.com");
    EXPECT_EQ(empty.GetUsername(), "");
    EXPECT_EQ(empty.GetPassword(), "");
}

TEST(GdtfSearchDialog, TenColumnsOfTheList) {
    GdtfSearchDialog dialog(nullptr, kList);
    EXPECT_EQ(Text(dialog.GetTitle()), "Search GDTF");
    EXPECT_EQ(dialog.GetMinSize(), wxSize(800, 600));
    wxDataViewListCtrl* list = dialog.GetResultsList();
    dialog.Show();  // columns have their widths once shown
    shelltest::Pump(10);
    struct Column {
        const char* title;
        int width;
    };
    const std::vector<Column> columns = {
        {"Manufacturer", 150},  {"Fixture", 200}, {"Modes", 60},          {"Creator", 120}, {"Uploader", 100},
        {"Creation Date", 110}, {"Revision", 90}, {"Last Modified", 110}, {"Version", 80},  {"Rating", 60},
    };
    // Stops on a wrong count, because the loop uses the same index for the list and for the table
    // of expected columns.
    ASSERT_EQ(list->GetColumnCount(), columns.size());
    for (unsigned i = 0; i < columns.size(); ++i) {
        wxDataViewColumn* column = list->GetColumn(i);
        EXPECT_EQ(Text(column->GetTitle()), columns[i].title);
        EXPECT_EQ(column->GetWidth(), columns[i].width) << columns[i].title;
        EXPECT_EQ(column->GetMinWidth(), 50);
        EXPECT_TRUE(column->IsSortable());
        EXPECT_TRUE(column->IsResizeable());
    }
    ASSERT_EQ(list->GetItemCount(), 3);
    // Unsorted, the rows follow the order of the JSON, although that is nested in data and
    // fixtures. The names of the two modes are joined to "A, B", and a lastModified that isn't a
    // number is shown as the text it is.
    EXPECT_EQ(Text(list->GetTextValue(0, 0)), "Zeta");
    EXPECT_EQ(Text(list->GetTextValue(0, 2)), "A, B");
    EXPECT_EQ(Text(list->GetTextValue(0, 7)), "soon");
    EXPECT_FALSE(Text(list->GetTextValue(0, 5)).empty());
}

TEST(GdtfSearchDialog, DownloadNeedsARowAndARowKeepsItsEntryAfterSorting) {
    GdtfSearchDialog dialog(nullptr, kList);
    wxDataViewListCtrl* list = dialog.GetResultsList();
    // Nothing selected: nothing happens.
    dialog.SetReturnCode(wxID_NONE);
    wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
    press.SetEventObject(dialog.FindWindow(wxID_OK));
    dialog.FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(press);
    EXPECT_EQ(dialog.GetReturnCode(), wxID_NONE);
    EXPECT_EQ(dialog.GetSelectedRid(), "");
    EXPECT_EQ(dialog.GetSelectedName(), "");

    // Sorted by manufacturer, the displayed order changes; the chosen row
    // still gives its own entry.
    dialog.Show();
    shelltest::Pump(5);
    wxDataViewColumn* manufacturer = list->GetColumn(0);
    // Ascending by manufacturer the display reads Spot Two, Beam Three, Wash One, while the rows
    // are still numbered as in the JSON: Wash One 0, Spot Two 1, Beam Three 2. Taking the display
    // position for the row would go wrong each time: Spot Two is displayed at 0, where the JSON
    // has Wash One.
    manufacturer->SetSortOrder(true);
    list->GetModel()->Resort();
    shelltest::Pump(5);
    for (const auto& [name, rid] :
         std::vector<std::pair<std::string, std::string>>{{"Spot Two", "2"}, {"Wash One", "1"}, {"Beam Three", "3"}}) {
        for (int row = 0; row < list->GetItemCount(); ++row) {
            if (Text(list->GetTextValue(row, 1)) == name) {
                list->SelectRow(row);
            }
        }
        dialog.FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(press);
        EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
        EXPECT_EQ(dialog.GetSelectedRid(), rid);
        EXPECT_EQ(dialog.GetSelectedName(), name);
    }
    dialog.Hide();
}

TEST(GdtfSearchDialog, FiltersApplyOnEnter) {
    GdtfSearchDialog dialog(nullptr, kList);
    wxDataViewListCtrl* list = dialog.GetResultsList();
    // "Acme-Beam" must find "ACME BEAM", so neither the case nor the hyphen in place of the space
    // may matter.
    dialog.GetManufacturerFilter()->ChangeValue("Acme-Beam");
    EXPECT_EQ(list->GetItemCount(), 3);  // not while typing
    wxCommandEvent enter(wxEVT_TEXT_ENTER, dialog.GetManufacturerFilter()->GetId());
    enter.SetEventObject(dialog.GetManufacturerFilter());
    dialog.GetManufacturerFilter()->GetEventHandler()->ProcessEvent(enter);
    ASSERT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(Text(list->GetTextValue(0, 1)), "Spot Two");
    // After filtering, row 0 is the second entry of the JSON. The id must be 2 and not 1, which
    // shows that the row is looked up among the filtered entries.
    list->SelectRow(0);
    dialog.RunDownload();
    EXPECT_EQ(dialog.GetSelectedRid(), "2");

    // A text that isn't JSON gives an empty list, and a download from it selects nothing.
    GdtfSearchDialog broken(nullptr, "<html>not json</html>");
    EXPECT_EQ(broken.GetResultsList()->GetItemCount(), 0);
    broken.RunDownload();
    EXPECT_EQ(broken.GetSelectedRid(), "");
}

// The list draws its rows: the area of the list holds text pixels with
// entries and hardly any once a filter hides them all.
TEST(GdtfSearchDialog, RowsAreDrawn) {
    GdtfSearchDialog dialog(nullptr, kList);
    dialog.SetPosition(wxPoint(0, 0));
    dialog.Show();
    dialog.Raise();
    shelltest::Pump(30);
    wxDataViewListCtrl* list = dialog.GetResultsList();
    // Repaints the list, reads its area back from the screen and returns the share of pixels that
    // stand out from a reference colour. It gives 0.0 if the screen can't be read or the area is
    // too small, and the first expectation below then fails.
    const auto darkShare = [&] {
        list->Refresh();
        list->Update();
        shelltest::Pump(60);
        const wxRect area = list->GetScreenRect();
        const wxImage image = testsupport::ReadScreen(area);
        if (!image.IsOk()) {
            return 0.0;
        }
        // Rows lie below the header (about 30 pixels); pixels far from the
        // list's background (its top-left row pixel) are text.
        const int top = 35;
        // At most 85 pixel rows are read, from 35 to 119, which takes in the upper rows of the
        // list.
        const int bottom = std::min(image.GetHeight(), 120);
        if (bottom <= top || image.GetWidth() < 10) {
            return 0.0;
        }
        // The reference colour is taken near the right edge, on the last pixel row that is read.
        const int br = image.GetRed(image.GetWidth() - 3, bottom - 1);
        const int bg = image.GetGreen(image.GetWidth() - 3, bottom - 1);
        const int bb = image.GetBlue(image.GetWidth() - 3, bottom - 1);
        int dark = 0;
        int total = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < image.GetWidth(); ++x) {
                ++total;
                const int distance = std::abs(image.GetRed(x, y) - br) + std::abs(image.GetGreen(x, y) - bg) +
                                     std::abs(image.GetBlue(x, y) - bb);
                // The distance adds up three channels and so runs from 0 to 765. A grey that is
                // off by 40 in each channel gives 120 and doesn't count; one that is off by 60
                // gives 180 and does.
                dark += distance > 150 ? 1 : 0;
            }
        }
        return total ? static_cast<double>(dark) / total : 0.0;
    };
    const double withRows = darkShare();
    // The same measurement is repeated with every entry filtered out, so that header, borders and
    // theme colours are alike in both and only the rows differ.
    dialog.GetFixtureFilter()->ChangeValue("no such fixture");
    dialog.RunSearch();
    EXPECT_EQ(list->GetItemCount(), 0);
    const double withoutRows = darkShare();
    EXPECT_GT(withRows, 0.005);
    // A relative bound leaves room for the few pixels that stand out without rows: if the rows
    // gave 0.03, the empty list must stay below 0.01.
    EXPECT_LT(withoutRows, withRows / 3);
    dialog.Hide();
}

}  // namespace
