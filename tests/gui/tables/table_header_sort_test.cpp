// Number columns of the tables sorted by a click on the real column header:
// by value (negative numbers, decimals, units after the number), blank cells
// last in both directions; a second click turns the order round.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include "core/tables/truss_table_rows.h"
#include "gui/tables/truss_table_panel.h"
#include "tests/core/tables/item_table_test_support.h"
#include "tests/gui/tables/fixture_table_test_support.h"
#include "tests/gui/tables/item_table_test_support.h"
#include "gdtf_test_archives.h"
#include "test_support.h"

namespace {

// Every column a little wider than its header's text, so that all of them
// are on screen.
void Narrow(wxDataViewListCtrl* table) {
    for (unsigned int i = 0; i < table->GetColumnCount(); ++i)
        table->GetColumn(i)->SetWidth(70);
    shelltest::Pump(5);
}

// Clicks the header of a column with the pointer, as the user does, and
// waits until the rows have moved (or a while).
void ClickHeader(wxWindow* frame, wxDataViewListCtrl* table, ColorfulDataViewListStore* store, int column,
                 const std::function<std::vector<std::string>()>& shown) {
    frame->Raise();
    shelltest::Pump(5);
    // The first row's cell lies right below the header, in the column.
    const wxRect cell = table->GetItemRect(store->GetItem(0), table->GetColumn(column));
    ASSERT_GT(cell.y, 4) << "no header above the first row";
    const wxPoint point = table->ClientToScreen(wxPoint(cell.x + cell.width / 2, cell.y / 2));
    const std::vector<std::string> before = shown();
    wxUIActionSimulator pointer;
    pointer.MouseMove(point);
    shelltest::Pump(5);
    pointer.MouseClick();
    shelltest::PumpUntil([&] { return shown() != before; });
    shelltest::Pump(5);
}

class FixtureHeaderSortTest : public tablegui::FixtureTableTest {};

TEST_F(FixtureHeaderSortTest, NumberColumnsSortByValue) {
    testsupport::TempDir dir;
    const std::filesystem::path gdtf = dir / "modes.gdtf";
    ASSERT_TRUE(gdtftest::WriteModesGdtf(gdtf, "Modes",
                                         {{"One", 1}, {"Five", 5}, {"Twelve", 12}, {"Sixteen", 16}, {"Big", 27}}));
    // Pos X in metres as the issue listed them: as texts they sort -0.006,
    // -0.011, -10.500, -11.747, -2.002.
    struct Row {
        const char* uuid;
        float xMm;
        int id;
        const char* mode;  // empty: no GDTF, a blank channel count
    };
    const Row rows[] = {{"A", -6.0f, 2, "Big"},          {"B", -11.0f, 10, "Five"}, {"C", -10500.0f, 1, "Twelve"},
                        {"D", -11747.0f, 21, "Sixteen"}, {"E", -2002.0f, 3, ""},    {"F", 3500.0f, 100, "One"}};
    for (const Row& row : rows) {
        Fixture fixture = tablegui::MakeFixture(row.uuid, std::string("Spot ") + row.uuid, row.id);
        fixture.transform.o[0] = row.xMm;
        if (*row.mode) {
            fixture.gdtfSpec = gdtf.string();
            fixture.gdtfMode = row.mode;
        }
        AddFixtures({fixture});
    }
    Show(wxSize(1560, 600));
    Narrow(Table());
    ASSERT_EQ(Cell(RowOf("E"), fixture_table::kChannelCount), "");
    ASSERT_EQ(Cell(RowOf("D"), fixture_table::kPosX), "-11.747");

    struct Case {
        int column;
        std::vector<std::string> ascending;
        std::vector<std::string> descending;
    };
    const Case cases[] = {
        {fixture_table::kPosX, {"D", "C", "E", "B", "A", "F"}, {"F", "A", "B", "E", "C", "D"}},
        // The blank count (no GDTF file) stays last.
        {fixture_table::kChannelCount, {"F", "B", "C", "D", "A", "E"}, {"A", "D", "C", "B", "F", "E"}},
        {fixture_table::kFixtureId, {"C", "A", "E", "B", "D", "F"}, {"F", "D", "B", "E", "A", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        auto shown = [this] { return DisplayedUuids(); };
        ClickHeader(frame, Table(), Store(), c.column, shown);
        ASSERT_EQ(DisplayedUuids(), c.ascending);
        ClickHeader(frame, Table(), Store(), c.column, shown);
        EXPECT_EQ(DisplayedUuids(), c.descending);
        // Each row still shows and edits its own fixture.
        for (unsigned int row = 0; row < Store()->GetItemCount(); ++row)
            EXPECT_EQ(Cell(row, fixture_table::kName), config.GetScene().fixtures.at(panel->GetRows()[row].uuid).name);
    }
    // Text columns as before: names in natural order.
    ClickHeader(frame, Table(), Store(), fixture_table::kName, [this] { return DisplayedUuids(); });
    EXPECT_EQ(DisplayedUuids(), (std::vector<std::string>{"A", "B", "C", "D", "E", "F"}));
}

class TrussHeaderSortTest : public itemgui::ItemTableTest<TrussTablePanel> {};

// A size the truss does not have is a blank cell: last either way.
TEST_F(TrussHeaderSortTest, BlankSizesStayLast) {
    const std::pair<const char*, float> widths[] = {{"T1", 290.0f}, {"T2", 0.0f}, {"T3", 1000.0f}, {"T4", 52.0f}};
    for (const auto& [uuid, width] : widths) {
        Truss truss = itemtest::MakeTruss(uuid, std::string("Truss ") + uuid);
        truss.widthMm = width;
        config.GetScene().trusses[truss.uuid] = truss;
    }
    Show(wxSize(1560, 600));
    Narrow(Table());
    ASSERT_EQ(CellOf("T2", truss_table::kWidth), "");
    auto shown = [this] { return DisplayedUuids(); };
    ClickHeader(frame, Table(), Store(), truss_table::kWidth, shown);
    EXPECT_EQ(DisplayedUuids(), (std::vector<std::string>{"T4", "T1", "T3", "T2"}));
    ClickHeader(frame, Table(), Store(), truss_table::kWidth, shown);
    EXPECT_EQ(DisplayedUuids(), (std::vector<std::string>{"T3", "T1", "T4", "T2"}));
}

}  // namespace
