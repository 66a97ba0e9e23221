// The main window built under the test server with a fresh HOME: its panes,
// menus, toolbars, status bar, command table and pane toggles.
#include "gui/viewer3d/viewer3d_panel.h"  // GL headers come first

#include <gtest/gtest.h>
#include <wx/aui/aui.h>
#include <wx/checkbox.h>
#include <wx/radiobox.h>
#include <wx/aui/auibar.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>

#include "core/scene/scene_view_refresh.h"
#include "core/config/project_utils.h"
#include "gui/console/console_panel.h"
#include "gui/shell/command_ids.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/mainwindow_events.h"
#include "gui/mainwindow/mainwindow_pane_controller.h"
#include "gui/layouts/layout_panel.h"
#include "gui/layouts/layout_viewer_panel.h"
#include "gui/dialogs/preferences_events.h"
#include "gui/panels/layer_panel.h"
#include "gui/panels/rigging_panel.h"
#include "gui/panels/summary_panel.h"
#include "gui/tables/object_table_panel.h"
#include "gui/tables/truss_table_panel.h"
#include "gui/viewer2d/viewer2d_settings_scope.h"
#include "tests/gui/shell/shell_test_support.h"

namespace {

// Reads the frame's static command table.
class MainWindowTable : public MainWindow {
public:
    // MainWindow's event table is a protected static member, so only a derived class can hand it
    // out. The class serves this one access and no test here creates an object of it.
    static const wxEventTable* Get() { return &MainWindow::sm_eventTable; }
};

// Walks the entries up to the closing one, whose function is null. Only the window's own table is
// searched: a handler in the base class's table, or one attached at run time with Bind, does not
// count as bound here.
bool TableBinds(wxEventType type, int id) {
    for (const wxEventTableEntry* entry = MainWindowTable::Get()->entries; entry->m_fn; ++entry) {
        // An entry holds one id, a range of ids or wxID_ANY for all of them. A last id of wxID_ANY
        // marks a single-id entry, so the range test has to be skipped for it. An entry from 6001
        // to 6061 would match 6030 and leave out 6062.
        const bool idMatches = entry->m_id == wxID_ANY || entry->m_id == id ||
                               (entry->m_lastId != wxID_ANY && id >= entry->m_id && id <= entry->m_lastId);
        if (entry->m_eventType == type && idMatches) {
            return true;
        }
    }
    return false;
}

// The members are built before SetUp and destroyed after TearDown in reverse order. The home
// folder comes first, so it is in place before the window reads its settings and outlasts
// everything that may still write there.
class MainWindowTest : public ::testing::Test {
protected:
    // Start-up loading is left switched on here, so tests see the window as its constructor leaves
    // it. A test that needs New or Load has to call SetStartupLoading(false) itself.
    void SetUp() override {
        frame = new MainWindow("Corvalume");
        frame->Show();
        shelltest::Pump(5);
    }
    // Destroy only schedules the deletion of a top-level window. The turns after it let the
    // deletion happen while the temporary home and the captured logs still exist, and keep the old
    // window out of the next test.
    void TearDown() override {
        if (frame) {
            frame->Destroy();
        }
        shelltest::Pump(3);
    }
    // Hands out the collected scene notices first and then runs the loop, so that whatever the
    // views put off in response is also done when this returns.
    void Turn() {
        scene_views::Flush();
        shelltest::Pump(2);
    }
    wxAuiManager& Manager() { return *frame->GetDockingManager(); }
    bool Shown(const char* pane) { return IsPaneVisible(frame->GetDockingManager(), pane); }
    // The id must belong to an item of the menu bar, because the result of FindItem is used
    // without a null test.
    bool Checked(int id) { return frame->GetMenuBar()->FindItem(id)->IsChecked(); }
    // Processes the event synchronously, so the handler has finished when this returns; only work
    // that waits for the loop still needs Turn. No menu item is clicked, which means that a check
    // mark that changes afterwards was set by the window's own code.
    void Command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(event);
    }

    shelltest::ScopedHome home;
    shelltest::CapturedShellLog log;
    shelltest::CapturedWxLog wxlog;
    shelltest::ModalResponder dialogs{wxID_CANCEL};
    shelltest::ScopedFileChooser files;
    MainWindow* frame = nullptr;
};

}  // namespace

TEST_F(MainWindowTest, PanesAsConstructed) {
    struct Pane {
        const char* name;
        const char* caption;
        int direction;
        int layer;
        bool shown;
    };
    const std::vector<Pane> panes = {
        {"DataNotebook", "Data Views", wxAUI_DOCK_LEFT, 0, true},
        {"Console", "Console", wxAUI_DOCK_BOTTOM, 1, true},
        {"LayerPanel", "Layers", wxAUI_DOCK_RIGHT, 1, true},
        {"LayoutPanel", "Layouts", wxAUI_DOCK_LEFT, 0, false},
        {"LayoutViewer", "Layout Viewer", wxAUI_DOCK_CENTER, 0, false},
        // Docked as "Summary"; the fixture summary shown at set-up names its kind.
        {"SummaryPanel", "Summary - Fixtures", wxAUI_DOCK_RIGHT, 1, true},
        {"RiggingPanel", "Rigging", wxAUI_DOCK_BOTTOM, 1, true},
        {"3DViewport", "3D Viewport", wxAUI_DOCK_CENTER, 0, true},
        {"FileToolbar", "File", wxAUI_DOCK_TOP, 10, true},
        {"EditToolbar", "Edit", wxAUI_DOCK_TOP, 10, true},
        {"LayoutViewsToolbar", "Layout Views", wxAUI_DOCK_TOP, 10, true},
        {"ToolsToolbar", "Tools", wxAUI_DOCK_TOP, 10, true},
        {"LayoutToolbar", "Layout", wxAUI_DOCK_TOP, 10, true},
    };
    for (const Pane& p : panes) {
        SCOPED_TRACE(p.name);
        // GetPane answers an unknown name with a shared null pane instead of failing. IsOk is what
        // tells the two apart, so it is asserted before the other fields are read.
        const wxAuiPaneInfo& info = Manager().GetPane(p.name);
        ASSERT_TRUE(info.IsOk());
        ASSERT_TRUE(info.window);
        EXPECT_EQ(info.caption, p.caption);
        EXPECT_EQ(info.dock_direction, p.direction);
        EXPECT_EQ(info.dock_layer, p.layer);
        EXPECT_EQ(info.IsShown(), p.shown);
        // Toolbars share the pane list with the panels but are not expected to carry the close and
        // maximize buttons, so the button checks pass over them.
        if (!info.IsToolbar()) {
            EXPECT_TRUE(info.HasCloseButton());
            EXPECT_TRUE(info.HasMaximizeButton());
        }
    }
    // These two pairs each share a side and a layer in the table above, so only dock_pos settles
    // their order: the console comes before rigging at the bottom, and the layers before the
    // summary on the right.
    EXPECT_EQ(Manager().GetPane("Console").dock_pos, 0);
    EXPECT_EQ(Manager().GetPane("RiggingPanel").dock_pos, 1);
    EXPECT_EQ(Manager().GetPane("LayerPanel").dock_pos, 0);
    EXPECT_EQ(Manager().GetPane("SummaryPanel").dock_pos, 1);
    // IsOk is false because these panes were never added to the manager. That differs from
    // LayoutPanel and LayoutViewer, which are registered from the start and merely hidden.
    EXPECT_FALSE(Manager().GetPane("2DViewport").IsOk());
    EXPECT_FALSE(Manager().GetPane("2DRenderOptions").IsOk());
    EXPECT_EQ(frame->GetViewport2D(), nullptr);

    // The panels are registered where other parts look for them.
    EXPECT_EQ(MainWindow::Instance(), frame);
    EXPECT_EQ(ConsolePanel::Instance(), frame->GetConsolePanel());
    EXPECT_EQ(Viewer3DPanel::Instance(), frame->GetViewport3D());
    EXPECT_EQ(FixtureTablePanel::Instance(), frame->GetFixturePanel());
    EXPECT_EQ(SceneObjectTablePanel::Instance(), frame->GetSceneObjectPanel());
    EXPECT_EQ(LayerPanel::Instance(), frame->GetLayerPanel());
    EXPECT_EQ(LayoutPanel::Instance(), frame->GetLayoutPanel());
    EXPECT_EQ(SummaryPanel::Instance(), frame->GetSummaryPanel());
    EXPECT_EQ(RiggingPanel::Instance(), frame->GetRiggingPanel());
    // The tables lend their row order to the viewers; the notebook says
    // which table shows.
    frame->GetHoistPanel()->SelectByUuids({}, false);
    // No hoist with the uuid "a" is added by this test, yet the id comes back. Ordering by table
    // rows must not drop ids that the table does not hold.
    EXPECT_EQ(scene_views::InTableOrder(SceneItemKind::Support, {"a"}), std::vector<std::string>{"a"});
    EXPECT_EQ(scene_views::ActiveTableKind(), SceneItemKind::Fixture);
    EXPECT_TRUE(dynamic_cast<wxGLCanvas*>(frame->GetViewport3D()));

    wxNotebook* notebook = frame->GetDataNotebook();
    // Asserted because the page texts below are read by index.
    ASSERT_EQ(notebook->GetPageCount(), 4u);
    EXPECT_EQ(notebook->GetPageText(0), "Fixtures");
    EXPECT_EQ(notebook->GetPageText(1), "Trusses");
    EXPECT_EQ(notebook->GetPageText(2), "Hoists");
    EXPECT_EQ(notebook->GetPageText(3), "Objects");

    // Construction filled the side panels and read the camera once.
    Turn();
    // The layer panel may be filled more than once during start-up, so only a lower bound holds
    // for it. The layout list and the camera are expected to be read exactly once, and a second
    // read fails the test.
    EXPECT_GE(frame->GetLayerPanel()->GetRebuildCount(), 1u);
    EXPECT_EQ(frame->GetLayoutPanel()->calls.Count("ReloadLayouts"), 1u);
    EXPECT_EQ(frame->GetSummaryPanel()->GetShownKind(), SceneItemKind::Fixture);
    EXPECT_EQ(frame->GetViewport3D()->GetCounters().loadCameraFromConfig, 1u);
    // A message that wxWidgets logged while the window was built, for instance about a bad image
    // or sizer, fails the test here.
    EXPECT_TRUE(wxlog.messages.empty());
}

TEST_F(MainWindowTest, StatusBarTitleAndStartupLock) {
    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_TRUE(status);
    ASSERT_EQ(status->GetFieldsCount(), 3);
    EXPECT_EQ(status->GetStatusText(0), "Ready");
    EXPECT_EQ(status->GetStatusText(1), "X: -- m  Y: -- m  Z: -- m");
    EXPECT_EQ(status->GetStatusText(2), "Version 1.0.0");
    // With no project path the part after the application name falls back to "Untitled".
    EXPECT_EQ(frame->GetTitle(), "Corvalume - Untitled");

    // New and Load wait for the start-up project.
    EXPECT_TRUE(frame->IsStartupLoading());
    EXPECT_FALSE(frame->GetMenuBar()->IsEnabled(cmd::NewProject));
    EXPECT_FALSE(frame->GetMenuBar()->IsEnabled(cmd::LoadProject));
    EXPECT_FALSE(frame->GetToolbar("FileToolbar")->GetToolEnabled(cmd::NewProject));
    // The start-up lock covers replacing the project, not saving it, so Save stays available
    // during loading.
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(cmd::SaveProject));
    // Lifting the lock has to reach the menu and the toolbar alike, since each keeps its own
    // enabled state. One command is checked in each of them.
    frame->SetStartupLoading(false);
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(cmd::NewProject));
    EXPECT_TRUE(frame->GetToolbar("FileToolbar")->GetToolEnabled(cmd::LoadProject));
}

TEST_F(MainWindowTest, MenuBarLabelsAcceleratorsAndOrder) {
    // "-" is a separator, ">" a submenu followed by its items, "<" its end.
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"&File",
         {"New\tCtrl+N", "-", "Load\tCtrl+L", "Save\tCtrl+S", "Save As...", "-", "Import MVR...", "Export MVR...",
          "Print Viewer 2D...", "Print Layout...", "Print Table...", "Export CSV...", "-", "Close\tCtrl+Q"}},
        {"&Edit",
         {"Undo\tCtrl+Z", "Redo\tCtrl+Y", "-", "Add fixture...", "Add truss...", "Add scene object...",
          ">Add basic geometry", "Sphere...", "Cube...", "Cylinder...", "<", "-", "Delete\tDel", "-",
          "Preferences..."}},
        {"&View",
         {"Console", "Fixtures", "3D Viewport", "2D Viewport", "2D Render Options", "Layers", "Layouts", "Summary",
          "Rigging", ">Layout Views", "3D Layout View", "2D Layout View", "Layout Mode View", "<"}},
        {"&Tools",
         {"Download GDTF fixture...", "Edit dictionaries...", "Open user library folder", "Create from text...",
          "Distribute hoist weights...", "Export Fixture...", "Export Truss...", "Export Scene Object...", "Auto patch",
          "Auto color", "Convert to Hoist", "Generate Fixture Symbols..."}},
        {"&Help", {"Help\tF1", "About"}},
    };
    // A plain lambda cannot call itself, so the walker sits in a std::function that it captures by
    // reference. The geometry submenu comes out flat as ">Add basic geometry", "Sphere...",
    // "Cube...", "Cylinder...", "<", the same form the expected lists use.
    std::function<void(wxMenu*, std::vector<std::string>&)> walk = [&](wxMenu* menu, std::vector<std::string>& out) {
        for (wxMenuItem* item : menu->GetMenuItems()) {
            if (item->IsSeparator()) {
                out.push_back("-");
            } else if (item->IsSubMenu()) {
                out.push_back(std::string(">").append(item->GetItemLabel().utf8_str()));
                walk(item->GetSubMenu(), out);
                out.push_back("<");
            } else {
                out.push_back(std::string(item->GetItemLabel().utf8_str()));
                // A help string would make the frame write it into the status bar while the item
                // is highlighted, over the text that stands there.
                EXPECT_TRUE(item->GetHelp().empty());
            }
        }
    };
    wxMenuBar* bar = frame->GetMenuBar();
    // Guards the loop, which indexes the menu bar and the expected list with the same counter.
    ASSERT_EQ(bar->GetMenuCount(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(std::string(bar->GetMenuLabel(i).utf8_str()), expected[i].first);
        std::vector<std::string> items;
        walk(bar->GetMenu(i), items);
        // Comparing the whole lists catches a missing, an extra and a moved item alike, as well as
        // a changed shortcut, because GetItemLabel keeps the text after the tab.
        EXPECT_EQ(items, expected[i].second);
    }
    // FindItem also searches submenus, so null means that the command appears nowhere in the menu
    // bar.
    EXPECT_EQ(bar->FindItem(cmd::AutoAssignCategories), nullptr);
    EXPECT_TRUE(bar->FindItem(cmd::ToggleConsole)->IsCheckable());
    // F1 is the Help item's own command, not the library folder's.
    wxMenuItem* help = bar->FindItem(cmd::ShowHelp);
    ASSERT_TRUE(help);
    EXPECT_EQ(help->GetItemLabel(), "Help\tF1");
    EXPECT_NE(cmd::ShowHelp, cmd::OpenUserLibraryFolder);
    for (int id = 6001; id <= 6061; ++id) {
        EXPECT_NE(cmd::ShowHelp, id);
    }
}

TEST_F(MainWindowTest, CommandTableBindsEveryCommandAndEvent) {
    // Relies on the command ids running without gaps from NewProject to Preferences. A new command
    // inside that span without a table entry fails here; one placed outside it, like ShowHelp,
    // needs a line of its own.
    for (int id = cmd::NewProject; id <= cmd::Preferences; ++id) {
        EXPECT_TRUE(TableBinds(wxEVT_MENU, id)) << id;
    }
    EXPECT_TRUE(TableBinds(wxEVT_MENU, cmd::ShowHelp));
    // Guards the checks above: a menu entry bound to wxID_ANY would make all of them pass, and it
    // would match 6062 too.
    EXPECT_FALSE(TableBinds(wxEVT_MENU, 6062));
    // These events are looked up with id 0, which a table entry matches when it is bound for any
    // id.
    for (wxEventType type :
         std::vector<wxEventType>{wxEVT_CLOSE_WINDOW, EVT_PROJECT_LOADED, EVT_PREFERENCES_CHANGED, EVT_LAYOUT_SELECTED,
                                  EVT_LAYOUT_EDIT_2D_VIEW, EVT_LAYOUT_2D_VIEW_SELECTED, EVT_LAYOUT_RENDER_READY}) {
        EXPECT_TRUE(TableBinds(type, 0)) << type;
    }
    // The commands without an effect yet are handled without a trace.
    for (int id : {cmd::Print, cmd::AddLayoutText, cmd::Undo, cmd::Delete, cmd::ImportRider}) {
        // ProcessEvent returns true only if a handler was found and did not skip the event, so an
        // unbound command or one passed on would fail.
        wxCommandEvent event(wxEVT_MENU, id);
        EXPECT_TRUE(frame->GetEventHandler()->ProcessEvent(event)) << id;
    }
    // A sample check that the commands above left the panes alone.
    EXPECT_TRUE(IsPaneVisible(frame->GetDockingManager(), "Console"));
}

TEST_F(MainWindowTest, ToolbarsAndToolAvailability) {
    struct Bar {
        const char* name;
        std::vector<int> tools;
    };
    // The tools are listed by number and in order, with -1 for a separator. Renumbering a command
    // or moving a button therefore fails here even though the code that uses the names still
    // compiles.
    const std::vector<Bar> bars = {
        {"FileToolbar", {6001, 6002, 6003, 6004, 6006, 6007, 6011}},
        {"EditToolbar", {6052, 6053}},
        {"LayoutViewsToolbar", {6023, 6024, 6025, -1, 6031, 6032, 6033}},
        {"ToolsToolbar", {6054, 6055, 6056, -1, 6034, 6036}},
        {"LayoutToolbar", {6026, 6027, 6028, 6029, 6030}},
    };
    for (const Bar& b : bars) {
        SCOPED_TRACE(b.name);
        wxAuiToolBar* toolbar = frame->GetToolbar(b.name);
        ASSERT_TRUE(toolbar);
        // Looks the pane up by its window instead of its name, which proves that the toolbar
        // returned for a name is the one docked under it.
        EXPECT_EQ(Manager().GetPane(toolbar).name, b.name);
        ASSERT_EQ(toolbar->GetToolCount(), static_cast<int>(b.tools.size()));
        for (std::size_t i = 0; i < b.tools.size(); ++i) {
            wxAuiToolBarItem* item = toolbar->FindToolByIndex(static_cast<int>(i));
            if (b.tools[i] < 0) {
                EXPECT_EQ(item->GetKind(), wxITEM_SEPARATOR);
            } else {
                EXPECT_EQ(item->GetId(), b.tools[i]);
                EXPECT_TRUE(item->GetBitmapBundle().IsOk());
            }
        }
    }
    wxAuiToolBar* file = frame->GetToolbar("FileToolbar");
    EXPECT_EQ(file->GetToolShortHelp(6011), "Choose what to print");
    // The two escaped bytes are the UTF-8 form of one letter. The literal is split after them
    // because a hex escape takes in every hex digit that follows, and the "ad" of the next letters
    // would be read as part of it.
    EXPECT_EQ(frame->GetToolbar("LayoutToolbar")->FindTool(6026)->GetLabel(), wxString::FromUTF8("A\xC3\xB1"
                                                                                                 "adir vista 2D"));

    // Layout tools follow the layout viewer.
    wxAuiToolBar* layout = frame->GetToolbar("LayoutToolbar");
    for (int id = cmd::AddLayout2DView; id <= cmd::AddLayoutImage; ++id) {
        EXPECT_FALSE(layout->GetToolEnabled(id)) << id;
        EXPECT_EQ(layout->GetToolShortHelp(id), "Layout tools require an open Layout viewer window");
    }
    // The pane is shown through the manager and not by a command, so the window hears nothing of
    // it. SyncViewMenu has to be called by hand before the tools follow the new state.
    Manager().GetPane("LayoutViewer").Show();
    Manager().Update();
    frame->SyncViewMenu();
    EXPECT_TRUE(layout->GetToolEnabled(cmd::AddLayoutLegend));
    EXPECT_EQ(layout->GetToolShortHelp(cmd::AddLayoutLegend), "Add fixture legend to layout");
    EXPECT_EQ(layout->GetToolShortHelp(cmd::AddLayout2DView), "Add 2D View to Layout");

    // Add tools need a viewport or the data views.
    wxAuiToolBar* tools = frame->GetToolbar("ToolsToolbar");
    EXPECT_TRUE(tools->GetToolEnabled(cmd::AddFixture));
    EXPECT_EQ(tools->GetToolShortHelp(cmd::AddTruss), "Add truss");
    // Any one of the three panes is enough for the add tools. Closing the data views leaves the 3D
    // viewport, so they stay enabled; closing that too leaves none, since the 2D viewport was
    // never opened in this test.
    Command(cmd::ToggleDataNotebook);
    EXPECT_TRUE(tools->GetToolEnabled(cmd::AddFixture));
    Command(cmd::Toggle3DViewport);
    for (int id : {cmd::AddFixture, cmd::AddTruss, cmd::AddSceneObject}) {
        EXPECT_FALSE(tools->GetToolEnabled(id)) << id;
        EXPECT_EQ(tools->GetToolShortHelp(id), "Requires an open 2D viewport, 3D viewport, or Data Views");
    }
    Command(cmd::Toggle3DViewport);
    EXPECT_TRUE(tools->GetToolEnabled(cmd::AddSceneObject));
    EXPECT_EQ(tools->GetToolShortHelp(cmd::AddSceneObject), "Add object");
}

TEST_F(MainWindowTest, ViewTogglesKeepCheckMarks) {
    // Walks the toggle ids as one unbroken run. The three exceptions are the panes that are absent
    // or hidden after construction; all the others start out checked.
    for (int id = cmd::ToggleConsole; id <= cmd::ToggleRiggingPanel; ++id) {
        const bool expected =
            id != cmd::Toggle2DViewport && id != cmd::Toggle2DRenderOptions && id != cmd::ToggleLayoutPanel;
        EXPECT_EQ(Checked(id), expected) << id;
    }
    Command(cmd::ToggleConsole);
    EXPECT_FALSE(Shown("Console"));
    EXPECT_FALSE(Checked(cmd::ToggleConsole));
    EXPECT_TRUE(frame->GetConsolePanel());  // hiding never destroys
    Command(cmd::ToggleConsole);
    EXPECT_TRUE(Shown("Console"));
    EXPECT_TRUE(Checked(cmd::ToggleConsole));

    // The 2D viewport comes into existence on its first toggle.
    Command(cmd::Toggle2DViewport);
    ASSERT_TRUE(frame->GetViewport2D());
    EXPECT_TRUE(Shown("2DViewport"));
    EXPECT_FALSE(Shown("2DRenderOptions"));
    EXPECT_TRUE(Checked(cmd::Toggle2DViewport));
    EXPECT_EQ(Viewer2DPanel::Instance(), frame->GetViewport2D());
    EXPECT_EQ(Viewer2DRenderPanel::Instance(), frame->GetViewport2DRenderPanel());
    // Kept to show below that switching the pane off hides the same panel and does not replace it.
    Viewer2DPanel* viewer2d = frame->GetViewport2D();
    Command(cmd::Toggle2DViewport);
    EXPECT_FALSE(Shown("2DViewport"));
    EXPECT_EQ(frame->GetViewport2D(), viewer2d);
    EXPECT_FALSE(Checked(cmd::Toggle2DViewport));

    // A hidden rigging pane takes a change in when it is shown again, once.
    RiggingPanel* rigging = frame->GetRiggingPanel();
    // Takes in whatever is still pending from construction, so that the count read next is
    // settled. Without it a late rebuild would be mistaken for one caused by the toggles.
    Turn();
    const std::uint64_t before = rigging->GetRebuildCount();
    Command(cmd::ToggleRiggingPanel);
    // The notice is sent while the pane is hidden, and the turn after it delivers it. With a count
    // of n before, the panel must still stand at n here and reach n + 1 only after it is shown
    // again.
    scene_views::Notify(scene_views::kSupportsChanged);
    Turn();
    EXPECT_EQ(rigging->GetRebuildCount(), before);
    Command(cmd::ToggleRiggingPanel);
    Turn();
    EXPECT_EQ(rigging->GetRebuildCount(), before + 1);

    // The layers pane likewise: a change made while it was hidden is shown
    // once when it comes back, and nothing more.
    const std::uint64_t layersBefore = frame->GetLayerPanel()->GetRebuildCount();
    Command(cmd::ToggleLayerPanel);
    scene_views::Notify(scene_views::kLayersChanged);
    Turn();
    EXPECT_FALSE(Checked(cmd::ToggleLayerPanel));
    EXPECT_EQ(frame->GetLayerPanel()->GetRebuildCount(), layersBefore);
    Command(cmd::ToggleLayerPanel);
    Turn();
    EXPECT_EQ(frame->GetLayerPanel()->GetRebuildCount(), layersBefore + 1);
    // Hides the pane once more, to show that the check mark still follows after the delayed
    // rebuild.
    Command(cmd::ToggleLayerPanel);
    EXPECT_FALSE(Checked(cmd::ToggleLayerPanel));
}

TEST_F(MainWindowTest, ClosingAPaneUnchecksItOnTheNextTurn) {
    wxAuiPaneInfo& pane = Manager().GetPane("SummaryPanel");
    // Plays the steps of a click on the close button: the manager first asks with an event that
    // can be vetoed, then closes the pane.
    wxAuiManagerEvent event(wxEVT_AUI_PANE_CLOSE);
    event.SetManager(&Manager());
    event.SetPane(&pane);
    Manager().ProcessEvent(event);
    ASSERT_FALSE(event.GetVeto());
    Manager().ClosePane(pane);
    // The event arrives while the pane still counts as shown, so the menu cannot be brought up to
    // date from inside it. The mark therefore stays for now and goes on a later turn of the loop.
    EXPECT_TRUE(Checked(cmd::ToggleSummaryPanel));
    EXPECT_TRUE(shelltest::PumpUntil([&] { return !Checked(cmd::ToggleSummaryPanel); }));
}

TEST_F(MainWindowTest, DataPageCommandsAndSummary) {
    Command(cmd::ShowHoistsPage);
    // The notebook changes page at once, while the summary follows only after a turn. Page 2 holds
    // the hoists, which the scene calls supports.
    EXPECT_EQ(frame->GetDataNotebook()->GetSelection(), 2);
    Turn();
    EXPECT_EQ(frame->GetSummaryPanel()->GetShownKind(), SceneItemKind::Support);
    Command(cmd::ShowObjectsPage);
    EXPECT_EQ(frame->GetDataNotebook()->GetSelection(), 3);
    Command(cmd::ShowFixturesPage);
    EXPECT_EQ(frame->GetDataNotebook()->GetSelection(), 0);
}

TEST_F(MainWindowTest, StandardViewsGoToTheActiveViewport) {
    Viewer3DPanel* viewer3d = frame->GetViewport3D();
    Command(cmd::ViewTop);
    EXPECT_EQ(viewer3d->GetCamera().yaw, 0.0f);
    EXPECT_EQ(viewer3d->GetCamera().pitch, 89.0f);
    Command(cmd::ViewSide);
    // The yaw of -90 is also the reference for the last check of this test, which shows that the
    // 3D camera was not moved by a view meant for the 2D viewport.
    EXPECT_EQ(viewer3d->GetCamera().yaw, -90.0f);

    // Only the 2D viewport shown: the view goes through its render options.
    Command(cmd::Toggle2DViewport);
    // The 2D viewport is opened first and the 3D one hidden second, so the next view command finds
    // only the 2D viewport on show.
    Command(cmd::Toggle3DViewport);
    Command(cmd::ViewFront);
    // Index 1 has to arrive in three places: the selection in the render options, the stored
    // setting and the state of the panel. The setting is kept as the text of a decimal number,
    // hence "1.000000".
    EXPECT_EQ(frame->GetViewport2DRenderPanel()->GetViewBox()->GetSelection(), 1);
    EXPECT_EQ(ConfigManager::Get().GetValue("view2d_view"), "1.000000");
    EXPECT_EQ(frame->GetViewport2D()->GetViewState().view, 1);
    EXPECT_EQ(viewer3d->GetCamera().yaw, -90.0f);
}

TEST(MainWindowResources, MissingIconIsWarnedAndConstructionGoesOn) {
    // Uses no fixture, because the working folder and the executable folder must be changed before
    // the window is constructed.
    shelltest::ScopedHome home;
    // Deep enough that no "resources" folder is found upwards.
    testsupport::TempDir root;
    const std::filesystem::path empty = root.path() / "a" / "b" / "c" / "d";
    std::filesystem::create_directories(empty);
    // The working folder belongs to the whole process. It is kept here and put back at the end so
    // that later tests do not start in this temporary one.
    const std::filesystem::path previousCwd = std::filesystem::current_path();
    std::filesystem::current_path(empty);
    ProjectUtils::SetExecutableDirForTesting(empty);
    shelltest::CapturedShellLog log;
    // The premise of the test: if a resources folder were found after all, the warning below would
    // have no cause.
    ASSERT_TRUE(ProjectUtils::GetResourcesPath().empty());
    auto* frame = new MainWindow("Corvalume");
    EXPECT_TRUE(log.Contains(Logger::WARN, "Main window icon not found at 'resources/Corvalume.ico'"));
    // The missing file costs only a warning. The frame still gets some icon and the toolbar
    // buttons some bitmap, so neither is left blank.
    EXPECT_FALSE(frame->GetIcons().IsEmpty());
    EXPECT_TRUE(frame->GetToolbar("FileToolbar")->FindTool(cmd::NewProject)->GetBitmapBundle().IsOk());
    frame->Destroy();
    shelltest::Pump(3);
    ProjectUtils::SetExecutableDirForTesting({});
    std::filesystem::current_path(previousCwd);
}

TEST(MainWindowLifetime, DestroyingTheFrameClearsTheInstanceAndRecordsTheProject) {
    shelltest::ScopedHome home;
    auto* frame = new MainWindow("Corvalume");
    EXPECT_EQ(MainWindow::Instance(), frame);
    // Deleted directly rather than with Destroy, so the destructor has finished by the next line
    // and its effects can be checked without running the loop.
    delete frame;
    EXPECT_EQ(MainWindow::Instance(), nullptr);
    EXPECT_EQ(ConsolePanel::Instance(), nullptr);
    const std::string lastProject = ProjectUtils::GetLastProjectFilePath();
    ASSERT_FALSE(lastProject.empty());
    // The window never had a project, so the record of the last one is empty.
    EXPECT_EQ(testsupport::ReadFileBytes(lastProject), "");
    // The user settings are written on the way out as well, into the same folder as the record.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(lastProject).parent_path() / "user_config.json"));
}
