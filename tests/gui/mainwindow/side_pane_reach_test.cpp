// The Summary and Rigging panes of the real main window at 1366 x 768 after
// Import MVR of the festival rig: their texts show whole (each column as
// wide as its texts in the list's font, the last one reachable whole), and
// scrolled sideways they answer for the cell under the pointer: the tooltip
// of a hovered cell, the edit a right click starts.
#include "tests/gui/mainwindow/main_window_fixture.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <wx/dataview.h>

#include "core/tables/fixture_table_rows.h"
#include "gui/panels/rigging_panel.h"
#include "gui/panels/summary_panel.h"
#include "gui/tables/colorful_store.h"
#include "gui/tables/fixture_table_panel.h"
#include "tests/gui/tables/table_scroll_support.h"

namespace {

constexpr const char* kFestival = "BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr";

class SidePaneReach : public mwtest::RealProjectIoFixture {
protected:
    RiggingPanel* rigging = nullptr;
    SummaryPanel* summary = nullptr;

    // The festival rig imported into the window at the laptop size, every
    // pane shown and laid out.
    bool ImportFestival(const std::filesystem::path& file) {
        frame->SetSize(0, 0, 1366, 768);
        files.Answer(PathToUtf8String(file));
        Command(cmd::ImportMvr);
        rigging = frame->GetRiggingPanel();
        summary = frame->GetSummaryPanel();
        if (config.GetScene().fixtures.size() != 146u || !rigging || !summary) {
            return false;
        }
        const bool shown = shelltest::PumpUntil(
            [&] {
                return !scene_views::IsPending() && rigging->IsShownOnScreen() && summary->IsShownOnScreen() &&
                       frame->GetFixturePanel()->IsShownOnScreen();
            },
            1000);
        shelltest::Pump(10);
        return shown;
    }
    static int RowOf(ColorfulDataViewListStore* store, unsigned int column, const std::string& text) {
        for (unsigned int row = 0; row < store->GetItemCount(); ++row) {
            if (store->GetCellText(row, column) == text) {
                return static_cast<int>(row);
            }
        }
        return -1;
    }
    // Scrolls the list sideways until the cell is in view, right of the
    // list's left edge where it can.
    static wxRect BringIntoView(wxDataViewListCtrl* list, const wxDataViewItem& item, unsigned int column) {
        tablegui::ScrollSideways(list, list->GetItemRect(item, list->GetColumn(column)).x - 40);
        shelltest::PumpUntil(
            [&] {
                const wxRect cell = list->GetItemRect(item, list->GetColumn(column));
                return cell.width > 0 && cell.x >= 0 && cell.x < list->GetClientSize().x;
            },
            2000);
        shelltest::Pump(3);
        return list->GetItemRect(item, list->GetColumn(column));
    }
    // A motion over the rows as GTK delivers it: measured from the rows' own
    // area, which lies below the header and moves with the sideways scroll.
    static void Hover(wxDataViewListCtrl* list, const wxPoint& at) {
        list->WarpPointer(at.x, at.y);
        shelltest::Pump(3);
        wxMouseEvent motion(wxEVT_MOTION);
        motion.SetPosition(tablegui::RowsAreaPosition(list, at));
        motion.SetEventObject(list);
        list->ProcessWindowEvent(motion);
        shelltest::Pump(2);
    }
};

// Each column named below is as wide as its header and its widest text
// (with the cell's padding); the last column of each pane, scrolled to the
// end, lies whole in the list.
TEST_F(SidePaneReach, TheirTextsShowWholeAtTheLaptopSize) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, kFestival);
    ASSERT_TRUE(ImportFestival(file));
    wxDataViewListCtrl* fixtures = frame->GetFixturePanel()->GetTableControl();
    ColorfulDataViewListStore* fixtureStore = frame->GetFixturePanel()->GetStore();
    struct Case {
        const char* what;
        wxDataViewListCtrl* list;
        ColorfulDataViewListStore* store;
        std::vector<unsigned int> columns;
    };
    std::vector<unsigned int> riggingColumns;
    for (unsigned int column = 0; column < RiggingPanel::kColumnCount; ++column) {
        riggingColumns.push_back(column);
    }
    const Case cases[] = {
        {"Summary", summary->GetList(), summary->GetStore(), {SummaryPanel::kFixtureCount, SummaryPanel::kFixtureType}},
        {"Rigging", rigging->GetList(), rigging->GetStore(), riggingColumns},
        {"Fixtures", fixtures, fixtureStore, {fixture_table::kLayer, fixture_table::kHangPos}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.store->GetItemCount(), 0u);
        for (unsigned int index : c.columns) {
            wxDataViewColumn* column = c.list->GetColumn(index);
            const std::string title(column->GetTitle().utf8_str());
            SCOPED_TRACE(title);
            std::set<std::string> texts{title};
            for (unsigned int row = 0; row < c.store->GetItemCount(); ++row) {
                texts.insert(c.store->GetCellText(row, index));
            }
            const wxRect cell = c.list->GetItemRect(c.store->GetItem(0), column);
            for (const std::string& text : texts) {
                const int extent = c.list->GetTextExtent(wxString::FromUTF8(text)).x;
                EXPECT_GE(column->GetWidth(), extent + 8) << text;
                EXPECT_GE(cell.width, extent + 8) << text;
            }
        }
    }
    for (wxDataViewListCtrl* list : {summary->GetList(), rigging->GetList()}) {
        tablegui::ScrollSideways(list, 100000);
        wxDataViewColumn* last = list->GetColumn(list->GetColumnCount() - 1);
        const wxDataViewItem first = list->RowToItem(0);
        ASSERT_TRUE(shelltest::PumpUntil(
            [&] {
                const wxRect cell = list->GetItemRect(first, last);
                return cell.width > 0 && cell.GetRight() < list->GetClientSize().x;
            },
            2000))
            << last->GetTitle();
        EXPECT_GE(list->GetItemRect(first, last).x, 0) << last->GetTitle();
        tablegui::ScrollSideways(list, -100000);
    }
}

// Scrolled sideways, each pane answers for the cell under the pointer (the
// toolkit's own hit test would take the column there when the list is not
// scrolled, and a motion's own position lies a header higher).
TEST_F(SidePaneReach, ScrolledSidewaysTheyAnswerForTheCellUnderThePointer) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, kFestival);
    ASSERT_TRUE(ImportFestival(file));
    // The user hid one type (its row turns red).
    config.SetHiddenFixtureTypes({"Cluster S2"});
    summary->ShowFixtureSummary();
    summary->FlushPendingRefresh();
    shelltest::Pump(5);
    wxDataViewListCtrl* riggingList = rigging->GetList();
    wxDataViewListCtrl* summaryList = summary->GetList();
    const int named = RowOf(rigging->GetStore(), RiggingPanel::kPosition, "Position Name 1");
    ASSERT_GE(named, 0);
    const int hidden = RowOf(summary->GetStore(), SummaryPanel::kFixtureType, "Cluster S2");
    ASSERT_GE(hidden, 0);
    ASSERT_LT(hidden + 1, summaryList->GetItemCount());
    // The fixtures at the named position miss weights: those cells are red.
    const std::string missing = "Fixture weight includes zero or missing values in this position.";
    const std::string attention =
        "Total weight includes values that need attention (missing weights or pending validation).";
    const std::string hiddenType = "Fixture type hidden: not rendered in 2D/3D viewers.";

    struct Case {
        const char* what;
        wxDataViewListCtrl* list;
        int row;
        unsigned int column;
        std::string tooltip;
    };
    const Case hovers[] = {
        {"rounded total", riggingList, named, RiggingPanel::kRoundedWeight, attention},
        {"truss weight", riggingList, named, RiggingPanel::kTrussWeight, ""},
        {"fixture weight", riggingList, named, RiggingPanel::kFixtureWeight, missing},
        {"extra weight", riggingList, named, RiggingPanel::kExtraWeight, ""},
        {"hidden type's colour", summaryList, hidden, SummaryPanel::kColor, hiddenType},
        {"next type's colour", summaryList, hidden + 1, SummaryPanel::kColor, ""},
        {"hidden type's name", summaryList, hidden, SummaryPanel::kFixtureType, hiddenType},
    };
    for (const Case& c : hovers) {
        SCOPED_TRACE(c.what);
        const wxDataViewItem item = c.list->RowToItem(c.row);
        const wxRect cell = BringIntoView(c.list, item, c.column);
        if (c.list == riggingList) {
            // The list is scrolled: its first column starts left of it.
            EXPECT_LT(c.list->GetItemRect(item, c.list->GetColumn(0)).x, 0);
        }
        Hover(c.list, wxPoint(cell.x + cell.width / 2, cell.y + cell.height / 2));
        const std::string shown = c.list == riggingList ? rigging->GetTooltipText() : summary->GetTooltipText();
        EXPECT_EQ(shown, c.tooltip);
        tablegui::ScrollSideways(c.list, -100000);
    }

    // A right click names no column: the Extra Weight cell under the
    // pointer starts its edit, a Total Weight cell none.
    int editedColumn = -1;
    riggingList->Bind(wxEVT_DATAVIEW_ITEM_EDITING_STARTED, [&](wxDataViewEvent& event) {
        editedColumn = event.GetColumn();
        event.Skip();
    });
    for (const unsigned int column : {unsigned(RiggingPanel::kTotalWeight), unsigned(RiggingPanel::kExtraWeight)}) {
        SCOPED_TRACE(column);
        const wxDataViewItem item = riggingList->RowToItem(named);
        const wxRect cell = BringIntoView(riggingList, item, column);
        EXPECT_LT(riggingList->GetItemRect(item, riggingList->GetColumn(0)).x, 0);
        riggingList->WarpPointer(cell.x + cell.width / 2, cell.y + cell.height / 2);
        shelltest::Pump(3);
        editedColumn = -1;
        wxDataViewEvent event(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, riggingList, item);
        riggingList->ProcessWindowEvent(event);
        shelltest::Pump(5);
        if (column == RiggingPanel::kExtraWeight) {
            EXPECT_EQ(editedColumn, static_cast<int>(RiggingPanel::kExtraWeight));
            EXPECT_TRUE(rigging->AreAcceleratorsSuspended());
        } else {
            EXPECT_EQ(editedColumn, -1);
        }
    }
    // The window closes with the edit still open: the edit's end reaches no
    // pane that is gone.
}

}  // namespace
