// The fixtures table of the real main window at 1366 x 768 after Import MVR
// of the festival rig: scrolled down and sideways, a right click edits the
// cell under the pointer, the fixture's own cell alone, and the rebuilt
// table stays where the user left it with the edited row in view.
#include "tests/gui/mainwindow/main_window_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include <wx/dataview.h>

#include "core/tables/fixture_table_rows.h"
#include "gui/tables/colorful_store.h"
#include "gui/tables/fixture_table_panel.h"
#include "gui/tables/table_asker.h"
#include "tests/gui/tables/fixture_table_test_support.h"
#include "tests/gui/tables/hoist_table_test_support.h"
#include "tests/gui/tables/table_scroll_support.h"

namespace {

constexpr const char* kFestival = "BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr";

class FixtureTableEdits : public mwtest::RealProjectIoFixture {
protected:
    hoistgui::ScriptedTableAsker asker;
    void SetUp() override {
        RealProjectIoFixture::SetUp();
        table_asker::Set(&asker);
    }
    void TearDown() override {
        table_asker::Set(nullptr);
        RealProjectIoFixture::TearDown();
    }
};

TEST_F(FixtureTableEdits, RightClickScrolledEditsTheCellUnderThePointerAndTheListStays) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, kFestival);
    frame->SetSize(0, 0, 1366, 768);
    files.Answer(PathToUtf8String(file));
    Command(cmd::ImportMvr);
    ASSERT_EQ(config.GetScene().fixtures.size(), 146u);
    FixtureTablePanel* panel = frame->GetFixturePanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(shelltest::PumpUntil([&] { return !scene_views::IsPending() && panel->IsShownOnScreen(); }, 500));
    shelltest::Pump(5);
    wxDataViewListCtrl* control = panel->GetTableControl();

    // Down to row 60, then sideways until Pos Z is in view (at this size
    // the table shows a few columns only).
    ASSERT_TRUE(shelltest::PumpUntil(
        [&] {
            control->EnsureVisible(panel->GetStore()->GetItem(60));
            return tablegui::TopRow(control) > 30;
        },
        3000));
    shelltest::Pump(5);
    const int top = tablegui::TopRow(control);
    const unsigned int row = static_cast<unsigned int>(top + 3);
    const wxDataViewItem item = panel->GetStore()->GetItem(row);
    wxDataViewColumn* posZ = control->GetColumn(fixture_table::kPosZ);
    tablegui::ScrollSideways(control, control->GetItemRect(item, posZ).x - 150);
    const wxRect cell = control->GetItemRect(item, posZ);
    ASSERT_GE(cell.x, 0);
    ASSERT_LT(cell.GetRight(), control->GetClientSize().x);
    ASSERT_LT(control->GetItemRect(item, control->GetColumn(fixture_table::kFixtureId)).x, 0);

    const std::string uuid = panel->GetRowUuids()[row];
    const Fixture before = config.GetScene().fixtures.at(uuid);
    control->WarpPointer(cell.x + cell.width / 2, cell.y + cell.height / 2);
    shelltest::Pump(5);
    asker.texts.push_back(std::string("9.5"));
    // The toolkit names no column for a right click.
    wxDataViewEvent event(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, control, item);
    control->ProcessWindowEvent(event);
    Turn();
    shelltest::Pump(10);

    ASSERT_EQ(asker.asked.size(), 1u);
    EXPECT_EQ(asker.asked[0].caption, "Pos Z (m)");
    const Fixture& after = config.GetScene().fixtures.at(uuid);
    EXPECT_NEAR(after.transform.o[2], 9500.0f, 0.01f);
    EXPECT_EQ(after.fixtureId, before.fixtureId);
    EXPECT_EQ(after.name, before.name);
    EXPECT_EQ(after.transform.o[0], before.transform.o[0]);
    EXPECT_EQ(after.transform.o[1], before.transform.o[1]);
    // The list is where the user left it (once the control measured its
    // rows again; the row above may show in part), the edited row in view.
    EXPECT_TRUE(shelltest::PumpUntil([&] { return std::abs(tablegui::TopRow(control) - top) <= 1; }, 1000));
    EXPECT_NEAR(tablegui::TopRow(control), top, 1);
    EXPECT_FALSE(control->GetItemRect(panel->GetStore()->GetItem(static_cast<unsigned int>(panel->FindRowByUuid(uuid))))
                     .IsEmpty());
}

}  // namespace
