// The four item tables as listeners of the scene notice, on one shown
// notebook: one reload per delivered turn and only for what their rows show,
// the stored selection shown (scrolled to when another view made it), the
// shared hover painted and cleared, and a delete said once with its one
// undo step.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/notebook.h>

#include "core/config/gui_config_services.h"
#include "core/config/scene_selection.h"
#include "core/scene/scene_view_refresh.h"
#include "gui/tables/object_table_panel.h"
#include "gui/tables/truss_table_panel.h"
#include "tests/core/tables/item_table_test_support.h"
#include "tests/gui/tables/item_table_test_support.h"
#include "tests/gui/tables/table_scroll_support.h"

namespace {

using scene_views::SceneChanges;
using tablegui::MakeFixture;

class TableNoticeTest : public ::testing::Test {
protected:
    tablegui::ScopedTableState state;
    shelltest::ScopedHome home;
    hoisttest::ScopedProfiles profiles{hoisttest::kTwoPresets};
    ConfigManager& config = ConfigManager::Get();
    wxFrame* frame = nullptr;
    wxNotebook* notebook = nullptr;
    FixtureTablePanel* fixtures = nullptr;
    TrussTablePanel* trusses = nullptr;
    HoistTablePanel* hoists = nullptr;
    SceneObjectTablePanel* objects = nullptr;
    tablegui::RecordingListener notices;
    hoistgui::ScriptedTableAsker asker;
    // Another view, as the origin of what it selects or hovers.
    const int viewer = 0;

    void SetUp() override {
        config.GetScene().Clear();
        config.ClearHistory();
        table_asker::Set(&asker);
    }
    void TearDown() override {
        if (frame)
            frame->Destroy();
        shelltest::Pump(3);
        table_asker::Set(nullptr);
        config.GetScene().Clear();
        config.ClearHistory();
    }
    // `count` items of every kind ("F1", "T1", "H1", "O1", ...), numbered so
    // that row i shows item i + 1, in the four tables of a shown notebook.
    void Show(int count, wxSize size = wxSize(1200, 600)) {
        MvrScene& scene = config.GetScene();
        for (int i = 1; i <= count; ++i) {
            const std::string n = std::to_string(i);
            scene.fixtures["F" + n] = MakeFixture("F" + n, "Fixture " + n, i);
            scene.trusses["T" + n] = itemtest::MakeTruss("T" + n, "Truss " + n);
            scene.supports["H" + n] = hoisttest::MakeSupport("H" + n, "Hoist " + n, "LX1");
            scene.sceneObjects["O" + n] = itemtest::MakeObject("O" + n, "Cube " + n);
        }
        frame = new wxFrame(nullptr, wxID_ANY, "tables", wxDefaultPosition, size);
        notebook = new wxNotebook(frame, wxID_ANY);
        fixtures = new FixtureTablePanel(notebook, nullptr);
        trusses = new TrussTablePanel(notebook, nullptr);
        hoists = new HoistTablePanel(notebook, nullptr);
        objects = new SceneObjectTablePanel(notebook, nullptr);
        notebook->AddPage(fixtures, "Fixtures", true);
        notebook->AddPage(trusses, "Trusses", false);
        notebook->AddPage(hoists, "Hoists", false);
        notebook->AddPage(objects, "Objects", false);
        frame->Show();
        frame->Layout();
        shelltest::Pump(10);
        notices.Take();
    }
    // Brings the table of this notebook page to the front.
    SceneTablePanel* ShowPage(size_t page) {
        notebook->SetSelection(page);
        shelltest::Pump(5);
        return Tables()[page];
    }
    // The first of the Pos X, Pos Y and Pos Z columns of a kind's table.
    static unsigned int PosXColumn(SceneItemKind kind) {
        switch (kind) {
        case SceneItemKind::Fixture:
            return gui::FixtureTable::kPosXColumn;
        case SceneItemKind::Truss:
            return gui::TrussTable::kPosXColumn;
        case SceneItemKind::Support:
            return gui::HoistTable::kPosXColumn;
        case SceneItemKind::SceneObject:
            return gui::SceneObjectTable::kPosXColumn;
        }
        return 0;
    }
    std::vector<SceneTablePanel*> Tables() const { return {fixtures, trusses, hoists, objects}; }
    std::vector<int> Reloads() const {
        std::vector<int> counts;
        for (SceneTablePanel* table : Tables())
            counts.push_back(table->GetNoticeReloadCount());
        return counts;
    }
    // Runs the event loop until what waits has been delivered.
    static void Deliver() {
        ASSERT_TRUE(shelltest::PumpUntil([] { return !scene_views::IsPending(); }));
    }
    // Selects rows of a table as a user does: the control, then its event.
    static void UserSelects(SceneTablePanel* table, const std::vector<int>& rows) {
        wxDataViewListCtrl* control = table->GetTableControl();
        control->UnselectAll();
        for (int row : rows)
            control->SelectRow(row);
        wxDataViewEvent event(wxEVT_DATAVIEW_SELECTION_CHANGED, control, wxDataViewItem());
        control->ProcessWindowEvent(event);
    }
    static std::vector<int> SelectedRows(SceneTablePanel* table) {
        wxDataViewItemArray items;
        table->GetTableControl()->GetSelections(items);
        std::vector<int> rows;
        for (const auto& item : items)
            rows.push_back(table->GetTableControl()->ItemToRow(item));
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    bool Select(SceneItemKind kind, const std::vector<std::string>& uuids, const void* origin) {
        IGuiConfigServices& services = ConfigManagerGuiConfigServices::Instance();
        return SelectSceneItems(services.GetSelection(), services.GetHistory(), kind, uuids, origin);
    }
    static bool RowIsGreen(SceneTablePanel* table, const std::string& uuid) {
        const int row = table->FindRowByUuid(uuid);
        const wxDataViewItemAttr* attr = row >= 0 ? table->GetStore()->FindRowAttr(row) : nullptr;
        return attr && attr->HasBackgroundColour() && attr->GetBackgroundColour() == wxColour(0, 200, 0);
    }
    // The share of the row's Name cell that the screen shows green.
    double GreenShare(SceneTablePanel* table, const std::string& uuid) {
        const wxImage image =
            itemgui::GrabCell(table->GetTableControl(), table->GetStore(), table->FindRowByUuid(uuid), 1);
        return image.IsOk() ? double(itemgui::CountColour(image, 0, 200, 0)) / (image.GetWidth() * image.GetHeight())
                            : 0.0;
    }
    bool WaitForGreenShare(SceneTablePanel* table, const std::string& uuid, const std::function<bool(double)>& ok) {
        return shelltest::PumpUntil([&] {
            frame->Raise();
            table->GetTableControl()->Refresh();
            return ok(GreenShare(table, uuid));
        });
    }
};

// Which tables one kind of change rebuilds: each once per delivered turn.
TEST_F(TableNoticeTest, EachTableReloadsOncePerTurnForWhatItsRowsShow) {
    Show(3);
    struct Case {
        const char* label;
        SceneChanges changes;
        std::vector<int> reloads;  // fixtures, trusses, hoists, objects
    };
    const Case cases[] = {
        {"fixtures (and the hoists' loads)", scene_views::kFixturesChanged, {1, 0, 1, 0}},
        {"trusses (and the hoists' loads)", scene_views::kTrussesChanged, {0, 1, 1, 0}},
        {"hoists", scene_views::kSupportsChanged, {0, 0, 1, 0}},
        {"objects", scene_views::kSceneObjectsChanged, {0, 0, 0, 1}},
        {"nothing a row shows",
         scene_views::kSelectionChanged | scene_views::kHoverChanged | scene_views::kSymbolsChanged |
             scene_views::kActivePageChanged,
         {0, 0, 0, 0}},
        {"units", scene_views::kViewSettingsChanged, {1, 1, 1, 1}},
        {"layers", scene_views::kLayersChanged, {1, 1, 1, 1}},
        {"a new scene", scene_views::kSceneReplaced, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<int> before = Reloads();
        scene_views::Notify(c.changes);
        Deliver();
        const std::vector<int> after = Reloads();
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ(after[i] - before[i], c.reloads[i]) << i;
    }

    // Several notices of one turn: one delivery, one reload per table, the
    // rows as the scene holds them now.
    notices.Take();
    config.GetScene().fixtures["F9"] = MakeFixture("F9", "Fixture 9", 9);
    config.GetScene().trusses.erase("T2");
    config.SetValue("ui_distance_unit_system", "imperial");
    const std::vector<int> before = Reloads();
    scene_views::Notify(scene_views::kFixturesChanged);
    scene_views::Notify(scene_views::kTrussesChanged, &viewer);
    scene_views::Notify(scene_views::kViewSettingsChanged);
    scene_views::Notify(scene_views::kSelectionChanged, &viewer);
    EXPECT_EQ(Reloads(), before);  // nothing before the next turn
    Deliver();
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(Reloads()[i], before[i] + 1) << i;
    ASSERT_EQ(notices.notices.size(), 1u);
    EXPECT_EQ(notices.notices[0].changes, scene_views::kFixturesChanged | scene_views::kTrussesChanged |
                                              scene_views::kViewSettingsChanged | scene_views::kSelectionChanged);
    EXPECT_GE(fixtures->FindRowByUuid("F9"), 0);
    EXPECT_EQ(trusses->FindRowByUuid("T2"), -1);
    EXPECT_EQ(objects->GetTableControl()->GetColumn(object_table::kPosX)->GetTitle().ToUTF8(),
              std::string("Pos X (ft)"));
}

// The tables lend their row order to the viewers while they live.
TEST_F(TableNoticeTest, SelectionsOfTheViewersTakeTheRowOrder) {
    Show(3);
    EXPECT_EQ(scene_views::InTableOrder(SceneItemKind::Fixture, {"F3", "elsewhere", "F1"}),
              (std::vector<std::string>{"F1", "F3", "elsewhere"}));
    wxDataViewColumn* name = hoists->GetTableControl()->GetColumn(hoist_table::kName);
    name->SetSortOrder(false);
    hoists->SortRowsLikeControl(name);
    EXPECT_EQ(scene_views::InTableOrder(SceneItemKind::Support, {"H1", "H3", "H2"}),
              (std::vector<std::string>{"H3", "H2", "H1"}));
    frame->Destroy();
    frame = nullptr;
    shelltest::Pump(3);
    EXPECT_EQ(scene_views::InTableOrder(SceneItemKind::Fixture, {"F3", "F1"}), (std::vector<std::string>{"F3", "F1"}));
}

// A selection made in another view shows in the table without a step of
// its own and scrolls to its first row; the table's own does not scroll.
TEST_F(TableNoticeTest, OnlyASelectionFromElsewhereScrollsToItsFirstRow) {
    Show(200, wxSize(900, 300));
    wxDataViewListCtrl* control = fixtures->GetTableControl();
    ASSERT_EQ(tablegui::TopRow(control), 0);

    // The user selects a row far down (as with the keyboard, without
    // scrolling): the table stays where it is.
    UserSelects(fixtures, {150});
    EXPECT_EQ(config.GetSelectedFixtures(), std::vector<std::string>{"F151"});
    Deliver();
    shelltest::Pump(5);
    EXPECT_EQ(tablegui::TopRow(control), 0);
    EXPECT_EQ(SelectedRows(fixtures), std::vector<int>{150});

    // A viewer selects two others: shown, marked, scrolled to the first.
    config.ClearHistory();
    ASSERT_TRUE(Select(SceneItemKind::Fixture, {"F120", "F180"}, &viewer));
    Deliver();
    // The control scrolls on a later turn; an item out of sight has no
    // rectangle.
    const wxDataViewItem first = fixtures->GetStore()->GetItem(119);
    EXPECT_TRUE(shelltest::PumpUntil([&] { return !control->GetItemRect(first).IsEmpty(); }, 3000));
    shelltest::Pump(5);
    const int top = tablegui::TopRow(control);
    EXPECT_GT(top, 60);
    EXPECT_LE(top, 119);
    EXPECT_EQ(SelectedRows(fixtures), (std::vector<int>{119, 179}));
    EXPECT_TRUE(fixtures->GetStore()->IsMarked(119));
    EXPECT_TRUE(fixtures->GetStore()->IsMarked(179));
    EXPECT_FALSE(fixtures->GetStore()->IsMarked(150));
    EXPECT_EQ(config.GetHistory().UndoCount(), 1u);  // the viewer's step alone
    // The other tables show their kind's (empty) selection and stay put.
    EXPECT_TRUE(SelectedRows(trusses).empty());

    // A command's reload keeps the stored selection shown.
    config.GetScene().fixtures["F0"] = MakeFixture("F0", "Fixture 0", 0);
    scene_views::Notify(scene_views::kFixturesChanged);
    Deliver();
    EXPECT_EQ(fixtures->GetSelectedUuids(), (std::vector<std::string>{"F120", "F180"}));
}

// The item under the pointer in a viewer: the row of its kind turns green
// on the screen and back; other kinds, or nothing hovered, paint no row.
TEST_F(TableNoticeTest, HoverNoticesPaintAndClearTheRow) {
    Show(4);
    scene_views::SetHover(SceneItemKind::Fixture, "F2", &viewer);
    Deliver();
    EXPECT_TRUE(RowIsGreen(fixtures, "F2"));
    EXPECT_TRUE(WaitForGreenShare(fixtures, "F2", [](double share) { return share > 0.5; }));
    EXPECT_EQ(GreenShare(fixtures, "F3"), 0.0);

    // A reload keeps the hovered row green.
    scene_views::Notify(scene_views::kFixturesChanged);
    Deliver();
    EXPECT_TRUE(RowIsGreen(fixtures, "F2"));

    // A truss hovered: the fixture row clears, the truss row turns green.
    scene_views::SetHover(SceneItemKind::Truss, "T3", &viewer);
    Deliver();
    EXPECT_FALSE(RowIsGreen(fixtures, "F2"));
    EXPECT_TRUE(WaitForGreenShare(fixtures, "F2", [](double share) { return share == 0.0; }));
    EXPECT_TRUE(RowIsGreen(trusses, "T3"));
    EXPECT_FALSE(RowIsGreen(hoists, "H3"));

    // Nothing hovered: no row anywhere.
    scene_views::ClearHover(&viewer);
    Deliver();
    for (SceneTablePanel* table : Tables()) {
        for (const std::string& uuid : table->GetRowUuids())
            EXPECT_FALSE(RowIsGreen(table, uuid)) << uuid;
    }
}

// Deleting from each table: one notice of its kind's items and the
// selection, from the table, and one undo step.
TEST_F(TableNoticeTest, ADeleteIsOneNoticeAndOneUndoStep) {
    Show(3);
    struct Case {
        SceneTablePanel* table;
        std::function<void()> remove;
        SceneItemKind kind;
        std::function<size_t()> count;
        const char* undo;
    };
    MvrScene& scene = config.GetScene();
    const Case cases[] = {
        {fixtures, [&] { fixtures->DeleteSelected(true); }, SceneItemKind::Fixture,
         [&] { return scene.fixtures.size(); }, "delete fixture"},
        {trusses, [&] { trusses->DeleteSelected(true); }, SceneItemKind::Truss, [&] { return scene.trusses.size(); },
         "delete truss"},
        {hoists, [&] { hoists->DeleteSelected(true); }, SceneItemKind::Support, [&] { return scene.supports.size(); },
         "delete support"},
        {objects, [&] { objects->DeleteSelected(true); }, SceneItemKind::SceneObject,
         [&] { return scene.sceneObjects.size(); }, "delete scene object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SelectionUndoName(c.kind));
        UserSelects(c.table, {0, 2});
        notices.Take();
        const size_t steps = config.GetHistory().UndoCount();
        c.remove();
        EXPECT_EQ(c.count(), 1u);
        EXPECT_EQ(config.GetHistory().UndoCount(), steps + 1);
        EXPECT_EQ(config.Undo(), c.undo);
        config.Redo();
        EXPECT_TRUE(SelectedOfKind(ConfigManagerGuiConfigServices::Instance().GetSelection(), c.kind).empty());
        tablegui::ExpectOneNotice(notices, scene_views::ItemsOf(c.kind) | scene_views::kSelectionChanged, c.table);
        EXPECT_EQ(c.table->GetRowUuids().size(), 1u);
    }
}

// A right click on a cell of a table scrolled sideways edits the cell under
// the pointer, in each of the four tables: the control names no column for
// the click, and its own hit test on GTK would take the column that sits
// there when the list is not scrolled.
TEST_F(TableNoticeTest, RightClickEditsTheCellUnderThePointerAtAnySideScroll) {
    Show(3, wxSize(420, 400));
    for (size_t page = 0; page < Tables().size(); ++page) {
        SCOPED_TRACE(page);
        SceneTablePanel* table = ShowPage(page);
        wxDataViewListCtrl* control = table->GetTableControl();
        const unsigned int posX = PosXColumn(table->GetKind());
        const wxDataViewItem item = table->GetStore()->GetItem(1);
        for (unsigned int column : {posX + 2, posX}) {
            SCOPED_TRACE(column);
            // The user drags the horizontal scroll bar until the cell is in view.
            tablegui::ScrollSideways(control, control->GetItemRect(item, control->GetColumn(column)).x - 100);
            ASSERT_TRUE(shelltest::PumpUntil(
                [&] {
                    const wxRect cell = control->GetItemRect(item, control->GetColumn(column));
                    return cell.width > 0 && cell.x >= 0 && cell.GetRight() < control->GetClientSize().x;
                },
                3000));
            shelltest::Pump(3);
            // The list is scrolled: its first column starts left of the control.
            EXPECT_LT(control->GetItemRect(item, control->GetColumn(0)).x, 0);
            const wxRect cell = control->GetItemRect(item, control->GetColumn(column));
            control->WarpPointer(cell.x + cell.width / 2, cell.y + cell.height / 2);
            shelltest::Pump(5);
            asker.asked.clear();
            wxDataViewEvent event(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, control, item);
            control->ProcessWindowEvent(event);
            shelltest::Pump(2);
            ASSERT_EQ(asker.asked.size(), 1u);
            EXPECT_EQ(asker.asked[0].caption, std::string(control->GetColumn(column)->GetTitle().ToUTF8()));
            // The prompt starts from the clicked cell's own text.
            EXPECT_EQ(asker.asked[0].choices, std::vector<std::string>{table->GetStore()->GetCellText(1, column)});
        }
        tablegui::ScrollSideways(control, -100000);
    }
}

// A table rebuilt after an edit shows what it showed: the row at its top
// stays there and the edited row in view; rows another command added come
// into view without being selected; in each of the four tables.
TEST_F(TableNoticeTest, EditsKeepTheListInPlaceAndAddedRowsComeIntoView) {
    Show(150, wxSize(900, 300));
    for (size_t page = 0; page < Tables().size(); ++page) {
        SCOPED_TRACE(page);
        SceneTablePanel* table = ShowPage(page);
        wxDataViewListCtrl* control = table->GetTableControl();
        const unsigned int posX = PosXColumn(table->GetKind());
        // The user scrolls down to row 100 and edits a row there.
        control->EnsureVisible(table->GetStore()->GetItem(100));
        ASSERT_TRUE(shelltest::PumpUntil(
            [&] {
                control->EnsureVisible(table->GetStore()->GetItem(100));
                return tablegui::TopRow(control) > 50;
            },
            3000));
        shelltest::Pump(5);
        const int top = tablegui::TopRow(control);
        const std::string edited = table->GetRowUuids()[static_cast<size_t>(top + 2)];
        asker.texts.push_back(std::string("4"));
        wxDataViewEvent event(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, control, table->GetStore()->GetItem(top + 2));
        event.SetColumn(static_cast<int>(posX));
        control->ProcessWindowEvent(event);
        Deliver();
        shelltest::Pump(10);
        ASSERT_EQ(table->GetStore()->GetCellText(static_cast<unsigned int>(table->FindRowByUuid(edited)), posX),
                  "4.000");
        EXPECT_GE(table->GetNoticeReloadCount(), 1);
        // The row above may show in part: the control scrolls by whole rows.
        EXPECT_NEAR(tablegui::TopRow(control), top, 1);
        EXPECT_FALSE(control->GetItemRect(table->GetStore()->GetItem(table->FindRowByUuid(edited))).IsEmpty());

        // Another command adds an item at the end of the list.
        MvrScene& scene = config.GetScene();
        std::string added;
        switch (table->GetKind()) {
        case SceneItemKind::Fixture:
            added = "F999";
            scene.fixtures[added] = MakeFixture(added, "Fixture 999", 999);
            break;
        case SceneItemKind::Truss:
            added = "T999";
            scene.trusses[added] = itemtest::MakeTruss(added, "Truss 999");
            break;
        case SceneItemKind::Support:
            added = "H999";
            scene.supports[added] = hoisttest::MakeSupport(added, "Hoist 999", "LX1");
            break;
        case SceneItemKind::SceneObject:
            added = "O999";
            scene.sceneObjects[added] = itemtest::MakeObject(added, "Cube 999");
            break;
        }
        IGuiConfigServices& services = ConfigManagerGuiConfigServices::Instance();
        const std::vector<std::string> selected = SelectedOfKind(services.GetSelection(), table->GetKind());
        scene_views::Notify(scene_views::ItemsOf(table->GetKind()));
        Deliver();
        const int row = table->FindRowByUuid(added);
        ASSERT_GT(row, top + 20);
        EXPECT_TRUE(shelltest::PumpUntil(
            [&] { return !control->GetItemRect(table->GetStore()->GetItem(static_cast<unsigned int>(row))).IsEmpty(); },
            3000));
        EXPECT_EQ(SelectedOfKind(services.GetSelection(), table->GetKind()), selected);
    }
}

}  // namespace
