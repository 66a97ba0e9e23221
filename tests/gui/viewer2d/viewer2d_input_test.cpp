// The plan viewer's pointer and keys on a shown 1600 x 900 panel, with the
// table page shown set through the scene notice, driven with synthetic
// events and a clock the test moves: dragging under one undo step with the
// hold time and the axis lock, the rows handed to the tables' position
// cells during a drag and the one notice after it, click and band selection
// (the store and the notice from the plan), the shared hover and its
// highlight cleared on leaving, wheel and keys, the context menu, the
// double-click editors, the notices the plan hears, and the moved cube read
// back as pixels.
#include "gui/viewer2d/viewer2d_panel.h"  // GL headers come first

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <functional>
#include <map>

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "core/scene/glb_writer.h"
#include "gl_test_fixture.h"
#include "gui/dialogs/fixture_patch_dialog.h"
#include "gui/dialogs/scene_object_geometry.h"
#include "gui/shell/pointer_grab.h"
#include "gui/viewer_input/table_position_cells.h"
#include "manual_plan_clock.h"
#include "screen_read.h"
#include "core/scene/scene_view_refresh.h"
#include "test_support.h"
#include "tests/gui/dialogs/fixture_patch_answer.h"
#include "tests/gui/shell/shell_test_support.h"
#include "viewer3d/renderer/viewer3d_controller.h"

namespace {

using namespace std::chrono_literals;

// The tests call the panel's event handlers directly and compare the scene, the selection, the
// undo steps, the notices and the pixels. A test fills the scene, calls Show() once, and then
// presses, moves and releases; Settle() ends the interaction and draws a full frame between
// stages. Time passes for the panel just when a test advances the clock, which makes the 150 ms
// hold exact. At zoom 1 a metre is 25 pixels, so most distances below are multiples of 25. Notices
// may wait for the end of a turn, so counts are taken after a flush.
constexpr int kWidth = 1600;
constexpr int kHeight = 900;
// With zero offsets this point shows the plan's origin. Window rows grow downwards and the plan's
// y upwards, so a point 5 m up lies 125 pixels less in y.
const wxPoint kCentre(kWidth / 2, kHeight / 2);

enum Page { kFixtures = 0, kTrusses = 1, kHoists = 2, kObjects = 3 };

// Pages and item kinds are separate enumerations; the cells below are indexed by kind, so a page
// has to pass through here first.
SceneItemKind KindOf(Page page) {
    switch (page) {
    case kTrusses:
        return SceneItemKind::Truss;
    case kHoists:
        return SceneItemKind::Support;
    case kObjects:
        return SceneItemKind::SceneObject;
    case kFixtures:
        // Fixtures leave the switch for the return at the end, which also answers for a value
        // outside the enumeration.
        break;
    }
    return SceneItemKind::Fixture;
}

// What a table hears of the scene notice.
struct NoticeLog : scene_views::SceneViewListener {
    // Grows over a whole test unless a test clears it, so the counts expected later in a test are
    // running totals.
    std::vector<scene_views::SceneNotice> notices;
    void OnSceneChanged(const scene_views::SceneNotice& notice) override { notices.push_back(notice); }
    std::size_t Count(scene_views::SceneChanges bits, const void* origin) const {
        return static_cast<std::size_t>(std::count_if(
            notices.begin(), notices.end(), [&](const auto& n) { return n.Has(bits) && n.CameFrom(origin); }));
    }
};

// The Pos X cells of one table: the last text handed in per UUID.
struct PosXCells : TablePositionCells {
    // Later rows overwrite earlier ones and nothing is removed, so the last text stays readable
    // after the drag has ended.
    std::map<std::string, std::string> x;
    // Counts calls, not rows, so a call with an empty list would show as well.
    std::size_t updates = 0;
    void UpdatePositionCells(const std::vector<TablePositionUpdate>& rows) override {
        ++updates;
        for (const TablePositionUpdate& row : rows)
            x[row.uuid] = row.x;
    }
};

// The members' order matters, as they are destroyed in reverse: the subscription ends before the
// log it points to goes away. The configuration is one shared object, so SetUp() and TearDown()
// both clear its scene, history and selections.
class PlanInputTest : public ::testing::Test {
protected:
    shelltest::ScopedHome home;
    shelltest::CapturedWxLog wxlog;
    scene_views::ScopedNoticeState noticeState;
    NoticeLog log;
    scene_views::ScopedSubscription logged{&log, scene_views::ViewOrder::Table};
    // One per item kind, at the index of the kind's value.
    PosXCells cells[4];
    ConfigManager& config = ConfigManager::Get();
    testsupport::TempDir dir;
    // Shared with the panel; Advance() is the way its time moves.
    std::shared_ptr<testsupport::ManualPlanClock> clock = std::make_shared<testsupport::ManualPlanClock>();
    // Plain pointers, because wxWidgets frames are ended by Destroy(), which TearDown() calls. The
    // panel belongs to its frame and goes with it.
    wxFrame* tablesFrame = nullptr;
    wxFrame* planFrame = nullptr;
    // Null until Show() has run.
    Viewer2DPanel* panel = nullptr;
    std::unique_ptr<console_sink::ScopedHandler> console;

    void SetUp() override {
        config.GetScene().Clear();
        config.ClearHistory();
        ClearSelections();
        // A black plan without grid and rulers lets CubeColumn() take whatever is not black for
        // the cube.
        config.SetFloat("view2d_dark_mode", 1.0f);
        config.SetFloat("grid_show", 0.0f);
        config.SetFloat("ruler_show", 0.0f);
        // The position cells are compared as metres, such as "3.000".
        config.SetValue("ui_distance_unit_system", "metric");
        console = std::make_unique<console_sink::ScopedHandler>([](const std::string&) {});
        for (SceneItemKind kind : kAllSceneItemKinds) {
            scene_views::SetTablePositionCells(kind, &cells[static_cast<int>(kind)]);
        }
    }
    void TearDown() override {
        for (SceneItemKind kind : kAllSceneItemKinds) {
            // Taken out before the fixture's cells are destroyed, or the registry would keep
            // pointers to them.
            scene_views::RemoveTablePositionCells(kind, &cells[static_cast<int>(kind)]);
        }
        // The chooser is static and may hold references to a test's local variables, so it must
        // not outlast the test.
        Viewer2DPanel::SetPopupMenuChooser({});
        // Null when the test ended before Show() had made the frames.
        if (planFrame)
            planFrame->Destroy();
        if (tablesFrame)
            tablesFrame->Destroy();
        // Destroy() on a frame just schedules its deletion. The event loop must run so that the
        // panel is gone before the scene is cleared and the members it uses end.
        shelltest::Pump(3);
        config.GetScene().Clear();
        config.ClearHistory();
        ClearSelections();
    }
    // Sets the stored selections directly, which adds no undo step and leaves the plan's own
    // highlight as it was.
    void ClearSelections() {
        config.SetSelectedFixtures({});
        config.SetSelectedTrusses({});
        config.SetSelectedSupports({});
        config.SetSelectedSceneObjects({});
    }

    // 1 m cubes (scene objects) at these places (metres).
    void Cubes(const std::vector<std::pair<std::string, std::array<float, 2>>>& places) {
        ASSERT_TRUE(WritePrimitiveSpecGlb("primitive:cube", dir.path() / "cube.glb"));
        MvrScene& scene = config.GetScene();
        // The objects name their model as plain "cube.glb", which is found relative to this
        // folder.
        scene.basePath = PathToUtf8String(dir.path());
        for (const auto& [uuid, xy] : places) {
            SceneObject object;
            object.uuid = uuid;
            object.name = uuid;
            object.modelFile = "cube.glb";
            // Places are given in metres and stored in millimetres: 5.0 becomes 5000.
            object.transform.o = {xy[0] * 1000.0f, xy[1] * 1000.0f, 0.0f};
            scene.sceneObjects[uuid] = object;
        }
    }
    void AddSupport(const std::string& uuid, float x, float y) {
        Support support;
        support.uuid = uuid;
        support.name = uuid;
        support.transform.o = {x * 1000.0f, y * 1000.0f, 0.0f};
        config.GetScene().supports[uuid] = support;
    }
    void AddFixture(const std::string& uuid, float x, float y, const std::string& type = "Spot",
                    const std::string& position = "") {
        Fixture fixture;
        fixture.uuid = uuid;
        fixture.name = uuid;
        fixture.typeName = type;
        fixture.positionName = position;
        // The same number for each fixture; the tests tell them apart by UUID.
        fixture.fixtureId = 1;
        fixture.transform.o = {x * 1000.0f, y * 1000.0f, 0.0f};
        config.GetScene().fixtures[uuid] = fixture;
    }
    void AddTruss(const std::string& uuid, float x, float y) {
        Truss truss;
        truss.uuid = uuid;
        truss.name = uuid;
        truss.lengthMm = 1000.0f;
        truss.transform.o = {x * 1000.0f, y * 1000.0f, 0.0f};
        config.GetScene().trusses[uuid] = truss;
    }

    // Call it once per test and after filling the scene, since it stores new frames over the old
    // pointers and draws the first frame. The page is set before the plan exists.
    void Show(Page page, Viewer2DView view = Viewer2DView::Top) {
        tablesFrame = new wxFrame(nullptr, wxID_ANY, "tables", wxPoint(0, 0), wxSize(900, 500));
        tablesFrame->Show();
        ShowPage(page);

        planFrame = new wxFrame(nullptr, wxID_ANY, "plan", wxPoint(0, 0), wxDefaultSize);
        panel = new Viewer2DPanel(planFrame, false, false, true);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(panel, 1, wxEXPAND);
        planFrame->SetSizer(sizer);
        planFrame->SetClientSize(kWidth, kHeight);
        planFrame->Show();
        planFrame->Layout();
        // Set before the first pointer event, so that hold times are measured on the test's clock
        // from the start.
        panel->SetClock(clock);
        panel->SetViewState(0.0f, 0.0f, 1.0f, view, Viewer2DRenderMode::White);
        // The window system applies the size in its own time. The exact size is then asserted,
        // because the click points and pixel columns below depend on it.
        shelltest::PumpUntil(
            [&] { return panel->IsShownOnScreen() && panel->GetClientSize() == wxSize(kWidth, kHeight); }, 100);
        ASSERT_EQ(panel->GetClientSize(), wxSize(kWidth, kHeight));
        Settle();
    }
    // The table page shown, as the main window's notebook sets it.
    void ShowPage(Page page) {
        scene_views::SetActiveTableKind(KindOf(page));
        // Delivers the page change at once, so that the next pointer event already meets it.
        scene_views::Flush();
    }
    // The interaction window over, one full frame drawn (resources and
    // bounds up to date, which the picks use).
    void Settle() {
        clock->Advance(250ms);
        panel->Refresh(false);
        // Refresh() just marks the panel; Update() paints it before returning.
        panel->Update();
        shelltest::Pump(3);
    }

    // A motion counts as made with the left button down, as in a drag. Tests of the hover clear
    // m_leftDown on the event themselves.
    static wxMouseEvent Mouse(wxEventType type, wxPoint at, bool ctrl = false, bool shift = false) {
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.m_controlDown = ctrl;
        event.m_shiftDown = shift;
        event.m_leftDown = type == wxEVT_LEFT_DOWN || type == wxEVT_MOTION;
        return event;
    }
    void Press(wxPoint at, bool ctrl = false, bool shift = false) {
        wxMouseEvent event = Mouse(wxEVT_LEFT_DOWN, at, ctrl, shift);
        panel->OnLeftDown(event);
    }
    void Move(wxPoint at) {
        wxMouseEvent event = Mouse(wxEVT_MOTION, at);
        panel->OnMouseMove(event);
    }
    void Release(wxPoint at, bool ctrl = false, bool shift = false) {
        wxMouseEvent event = Mouse(wxEVT_LEFT_UP, at, ctrl, shift);
        panel->OnLeftUp(event);
    }
    // No time passes between press and release, so the hold time of a drag is not reached.
    void Click(wxPoint at, bool ctrl = false, bool shift = false) {
        Press(at, ctrl, shift);
        Release(at, ctrl, shift);
    }
    // Press, hold, then move in steps of `step` pixels until `by` is reached.
    void Drag(wxPoint from, wxSize by, int steps = 10, bool release = true) {
        Press(from);
        // The hold time after which a motion drags; 100 ms are too short, as the first test shows.
        clock->Advance(150ms);
        for (int i = 1; i <= steps; ++i) {
            // Multiplied before divided, so the last step lands exactly on `by`: 37 pixels in 10
            // steps go 3, 7, 11 and so on up to 37.
            Move(from + wxSize(by.GetWidth() * i / steps, by.GetHeight() * i / steps));
        }
        // Without the release the button stays down, for tests that look at the plan during a drag
        // or end it another way.
        if (release)
            Release(from + by);
    }
    // The stored place in millimetres. The UUID must exist: what is no object, support or fixture
    // is looked up among the trusses, where an unknown UUID would add an empty one.
    std::array<float, 3> Offset(const std::string& uuid) {
        MvrScene& scene = config.GetScene();
        if (scene.sceneObjects.count(uuid))
            return scene.sceneObjects[uuid].transform.o;
        if (scene.supports.count(uuid))
            return scene.supports[uuid].transform.o;
        if (scene.fixtures.count(uuid))
            return scene.fixtures[uuid].transform.o;
        return scene.trusses[uuid].transform.o;
    }
    std::size_t UndoSteps() const { return config.GetHistory().UndoCount(); }
    // Undo() is the call that returns a step's name; Redo() then puts the step back, so scene and
    // step count end as they were.
    std::string LastStep() {
        const std::string name = config.Undo();
        config.Redo();
        return name;
    }
    // The last Pos X text the drag handed to the kind's table.
    std::string PosXCell(Page page, const std::string& uuid) {
        const PosXCells& table = cells[static_cast<int>(KindOf(page))];
        const auto found = table.x.find(uuid);
        // Tells a cell that was never updated from one that got an empty text.
        return found == table.x.end() ? "(no update)" : found->second;
    }
    // The notices from the plan naming the bits (those of this turn
    // delivered first).
    std::size_t FromPlan(scene_views::SceneChanges bits) {
        scene_views::Flush();
        return log.Count(bits, panel);
    }
    // Selections come in no promised order, so both sides are compared sorted.
    static std::vector<std::string> Sorted(std::vector<std::string> list) {
        std::sort(list.begin(), list.end());
        return list;
    }
    // The centre column of what is not black on the centre row.
    int CubeColumn() {
        testsupport::RgbaImage image;
        EXPECT_TRUE(panel->CapturePixels(image.pixels, image.width, image.height));
        int first = -1;
        int last = -1;
        for (int x = 0; x < image.width; ++x) {
            const testsupport::Rgba p = image.At(x, image.height / 2);
            // Nearly black pixels are passed over, so faint colouring of the background does not
            // count as the cube.
            if (p[0] > 16 || p[1] > 16 || p[2] > 16) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        // The middle between the outermost lit columns: 788 and 812 give 800. A row without any
        // gives -1.
        return first < 0 ? -1 : (first + last) / 2;
    }
};

TEST_F(PlanInputTest, HeldDragMovesInOneUndoableStepAndAQuickReleaseClicks) {
    Cubes({{"A", {0.0f, 0.0f}}, {"B", {0.0f, 5.0f}}});
    Show(kObjects);
    config.ClearHistory();

    Drag(kCentre, wxSize(100, 0));
    // 100 pixels at 25 per metre are 4 m, stored as 4000.
    EXPECT_NEAR(Offset("A")[0], 4000.0f, 0.5f);
    EXPECT_NEAR(Offset("A")[1], 0.0f, 0.5f);
    EXPECT_EQ(Offset("B")[0], 0.0f);
    // The drag made ten motions, yet they are undone together.
    EXPECT_EQ(UndoSteps(), 1u);
    EXPECT_EQ(LastStep(), "move selection");
    EXPECT_EQ(FromPlan(scene_views::kSceneObjectsChanged), 1u) << "the tables reload on the notice";
    EXPECT_EQ(FromPlan(scene_views::kFixturesChanged | scene_views::kTrussesChanged), 0u);
    EXPECT_TRUE(config.GetSelectedSceneObjects().empty()) << "an unselected item moves, the selection stays";
    config.Undo();
    EXPECT_EQ(Offset("A")[0], 0.0f);

    // Released within 150 ms: nothing moves, and what lies under the release
    // point (B, 5 m up) is selected.
    Settle();
    config.ClearHistory();
    Press(kCentre);
    // 50 ms short of the hold time, so the motion that follows must not drag the cube.
    clock->Advance(100ms);
    Move(kCentre - wxSize(0, 125));
    Release(kCentre - wxSize(0, 125));
    EXPECT_EQ(Offset("A")[0], 0.0f);
    EXPECT_EQ(Offset("A")[1], 0.0f);
    EXPECT_EQ(config.GetSelectedSceneObjects(), (std::vector<std::string>{"B"}));
    EXPECT_EQ(UndoSteps(), 1u);
    EXPECT_EQ(LastStep(), "scene object selection");
    EXPECT_EQ(FromPlan(scene_views::kSelectionChanged), 1u);
}

TEST_F(PlanInputTest, AxisLockAndTheSideView) {
    Cubes({{"A", {0.0f, 0.0f}}});
    Show(kObjects);
    // 2 px right moves freely; 10 px down locks vertically; 50 px right
    // later moves nothing.
    Press(kCentre);
    // Once held long enough, the first two pixels still move freely: 2 / 25 m are 80 mm.
    clock->Advance(150ms);
    Move(kCentre + wxSize(2, 0));
    Move(kCentre + wxSize(2, 10));
    Move(kCentre + wxSize(52, 10));
    Release(kCentre + wxSize(52, 10));
    // The 50 pixels to the right after the lock would have added 2000 mm. Down on the screen is
    // negative y: 10 pixels are -400 mm.
    EXPECT_NEAR(Offset("A")[0], 80.0f, 0.5f);
    EXPECT_NEAR(Offset("A")[1], -400.0f, 0.5f);

    // Side view: the cube (now at y -0.4 m) lies 10 px right of the centre;
    // dragging right lowers y.
    config.GetScene().sceneObjects["A"].transform.o = {0.0f, 0.0f, 0.0f};
    panel->SetView(static_cast<int>(Viewer2DView::Side));
    Settle();
    std::optional<Viewer2DCursorPosition> readout;
    panel->SetCursorPositionCallback([&](const std::optional<Viewer2DCursorPosition>& p) { readout = p; });
    Move(kCentre - wxSize(50, 0));
    ASSERT_TRUE(readout);
    // In the side view x is not shown, so the readout keeps 0. Left of the centre is positive y:
    // 50 pixels are 2 m.
    EXPECT_FLOAT_EQ(readout->x, 0.0f);
    EXPECT_FLOAT_EQ(readout->y, 2.0f);
    Drag(kCentre, wxSize(25, 0), 5);
    // 25 pixels to the right are 1 m towards negative y, and the hidden x must stay.
    EXPECT_NEAR(Offset("A")[1], -1000.0f, 0.5f);
    EXPECT_NEAR(Offset("A")[0], 0.0f, 0.5f);
    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    panel->OnLeaveWindow(leave);
    EXPECT_FALSE(readout) << "leaving tells the readout nothing";
}

TEST_F(PlanInputTest, ASelectedItemTakesTheWholeSelectionAlong) {
    Cubes({{"A", {0.0f, 0.0f}}, {"B", {0.0f, 5.0f}}, {"C", {-5.0f, 0.0f}}});
    AddSupport("S", 8.0f, 8.0f);
    Show(kObjects);
    config.SetSelectedSceneObjects({"A", "B"});
    config.SetSelectedSupports({"S"});
    config.ClearHistory();
    // Selections set beforehand could still have notices waiting. They are delivered and dropped,
    // so that just the drag's notice is counted.
    scene_views::Flush();
    log.notices.clear();

    Drag(kCentre, wxSize(25, 0));
    // A and B start at x = 0 and S at 8000; the 25 pixels add 1000 to each.
    for (const auto& [uuid, x] : {std::pair<std::string, float>{"A", 1000.0f}, {"B", 1000.0f}, {"S", 9000.0f}}) {
        EXPECT_NEAR(Offset(uuid)[0], x, 0.5f) << uuid;
    }
    EXPECT_EQ(Offset("C")[0], -5000.0f);
    EXPECT_EQ(UndoSteps(), 1u);
    scene_views::Flush();
    // The whole log is counted, whatever the origin, so a separate notice per kind would fail
    // here.
    ASSERT_EQ(log.notices.size(), 1u) << "one notice for the whole drag";
    EXPECT_EQ(log.notices.back().changes, scene_views::kSceneObjectsChanged | scene_views::kSupportsChanged);
    // One undo takes back both kinds, objects and supports.
    config.Undo();
    EXPECT_EQ(Offset("A")[0], 0.0f);
    EXPECT_EQ(Offset("S")[0], 8000.0f);

    // C is not selected: it moves alone and the selection stays.
    Settle();
    // C lies at x = -5 m, 125 pixels left of the centre. Dragging 25 pixels up raises its y by
    // 1000.
    Drag(kCentre - wxSize(125, 0), wxSize(0, -25));
    EXPECT_NEAR(Offset("C")[1], 1000.0f, 0.5f);
    EXPECT_EQ(Offset("A")[1], 0.0f);
    EXPECT_EQ(Offset("S")[1], 8000.0f);
    EXPECT_EQ(config.GetSelectedSceneObjects(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(PlanInputTest, PositionCellsFollowTheDragAndLateUpdatesAreDropped) {
    Cubes({{"A", {0.0f, 0.0f}}});
    Show(kObjects);
    Press(kCentre);
    clock->Advance(150ms);
    Move(kCentre + wxSize(25, 0));
    // The number is not zero during a drag and goes back to zero at its end. Updates carry it, so
    // one that arrives late can be told from the current drag.
    const std::uint64_t drag = panel->GetDragGeneration();
    ASSERT_NE(drag, 0u);
    // While the pointer keeps moving, the tables wait.
    Move(kCentre + wxSize(50, 0));
    shelltest::Pump(5);
    EXPECT_EQ(PosXCell(kObjects, "A"), "(no update)");
    // After a pause the worker hands the new place on, to the object table
    // alone.
    clock->Advance(250ms);
    Move(kCentre + wxSize(75, 0));
    // The text comes from a worker, so the event loop runs until it arrives: 75 pixels are 3 m,
    // read as "3.000".
    EXPECT_TRUE(shelltest::PumpUntil([&] { return PosXCell(kObjects, "A") == "3.000"; }, 200))
        << PosXCell(kObjects, "A");
    EXPECT_EQ(cells[static_cast<int>(SceneItemKind::Fixture)].updates, 0u);

    // An update of this drag still waiting when it ends changes nothing.
    Release(kCentre + wxSize(75, 0));
    EXPECT_EQ(panel->GetDragGeneration(), 0u);
    // Delivers by hand an update with the ended drag's number and another place. The cell must
    // keep "3.000".
    ApplyTablePositionUpdates(4, drag, {TablePositionUpdate{"A", "1.000", "0.000", "0.000"}});
    EXPECT_EQ(PosXCell(kObjects, "A"), "3.000");
    // Without a registered table the rows go nowhere.
    scene_views::RemoveTablePositionCells(SceneItemKind::SceneObject, &cells[3]);
    EXPECT_FALSE(scene_views::UpdateTablePositionCells(SceneItemKind::SceneObject, {}));
    // Registered again, because the capture test below still drags with the object table in place.
    scene_views::SetTablePositionCells(SceneItemKind::SceneObject, &cells[3]);

    // The capture lost mid-drag: the moved cube stays and the tables hear of
    // it.
    Settle();
    log.notices.clear();
    // The cube now lies at 3 m, under the pixel 75 to the right. The button stays down, so the
    // lost capture ends the drag.
    Drag(kCentre + wxSize(75, 0), wxSize(25, 0), 5, false);
    wxMouseCaptureLostEvent lost;
    panel->OnMouseCaptureLost(lost);
    // 3 m plus the 25 pixels dragged: the place reached is kept and not rolled back.
    EXPECT_NEAR(Offset("A")[0], 4000.0f, 0.5f);
    EXPECT_EQ(FromPlan(scene_views::kSceneObjectsChanged), 1u);
    EXPECT_EQ(panel->GetPointerState().mode, PlanMouseMode::None);
}

TEST_F(PlanInputTest, GlobalBandSelectsEveryKindInOneStep) {
    Cubes({{"A", {0.0f, 0.0f}}});
    AddFixture("F", 6.0f, 3.0f);
    AddTruss("T", -8.0f, 3.0f);
    AddSupport("S", 4.0f, -4.0f);
    Show(kFixtures);
    config.ClearHistory();
    // Ctrl and Shift together make the band reach across the kinds. It spans nearly the whole
    // panel, 64 m by 36 m at zoom 1, so each item lies inside.
    const auto band = [&] {
        Press(wxPoint(2, 2), true, true);
        Move(wxPoint(kWidth - 2, kHeight - 2));
        Release(wxPoint(kWidth - 2, kHeight - 2), true, true);
    };
    band();
    EXPECT_EQ(UndoSteps(), 1u);
    EXPECT_EQ(LastStep(), "global selection");
    EXPECT_EQ(config.GetSelectedFixtures(), (std::vector<std::string>{"F"}));
    EXPECT_EQ(config.GetSelectedTrusses(), (std::vector<std::string>{"T"}));
    EXPECT_EQ(config.GetSelectedSupports(), (std::vector<std::string>{"S"}));
    EXPECT_EQ(config.GetSelectedSceneObjects(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(FromPlan(scene_views::kSelectionChanged), 1u);
    // Besides the stored selections, the controller that draws the highlight must hold the same
    // four items.
    EXPECT_EQ(Sorted(std::vector<std::string>(panel->GetController().GetSelectedUuids().begin(),
                                              panel->GetController().GetSelectedUuids().end())),
              (std::vector<std::string>{"A", "F", "S", "T"}));
    band();
    EXPECT_EQ(UndoSteps(), 1u) << "the same band changes nothing";
    EXPECT_EQ(FromPlan(scene_views::kSelectionChanged), 1u) << "and says nothing";

    // A band of the shown kind only (Ctrl without Shift) around the fixture.
    const wxPoint fixture = kCentre + wxSize(150, -75);
    Press(fixture - wxSize(20, 20), true);
    Move(fixture + wxSize(20, 20));
    Release(fixture + wxSize(20, 20), true);
    EXPECT_EQ(config.GetSelectedFixtures(), (std::vector<std::string>{"F"}));
    // The fixture was already the selected one, so the smaller band adds no step.
    EXPECT_EQ(UndoSteps(), 1u);

    // Nothing selected any more, yet the highlight still shows the band: a
    // click on empty space clears it without a step or a notice.
    ClearSelections();
    Click(wxPoint(kWidth - 40, kHeight - 40));
    EXPECT_EQ(UndoSteps(), 1u);
    EXPECT_TRUE(panel->GetController().GetSelectedUuids().empty());
    // Still the count from the first band: the click that just cleared the highlight told nobody.
    EXPECT_EQ(FromPlan(scene_views::kSelectionChanged), 1u);
    // With something selected the same click is one "clear selection".
    config.SetSelectedSupports({"S"});
    Click(wxPoint(kWidth - 40, kHeight - 40));
    EXPECT_EQ(UndoSteps(), 2u);
    EXPECT_EQ(LastStep(), "clear selection");
    EXPECT_TRUE(config.GetSelectedSupports().empty());
    EXPECT_EQ(FromPlan(scene_views::kSelectionChanged), 2u);
}

TEST_F(PlanInputTest, ClicksToggleAndHoverMarksTheShownKind) {
    AddSupport("S1", 0.0f, 0.0f);
    AddSupport("S2", 2.0f, 0.0f);
    Show(kHoists);
    config.ClearHistory();
    const wxPoint second = kCentre + wxSize(50, 0);
    // 14 pixels beside the centre, 0.56 m, still hits S1; S2 lies 36 pixels further on.
    Click(kCentre + wxSize(14, 0));
    EXPECT_EQ(config.GetSelectedSupports(), (std::vector<std::string>{"S1"}));
    EXPECT_EQ(LastStep(), "support selection");
    // Shift adds an unselected support and, on the next click, takes a selected one out again.
    Click(second, false, true);
    EXPECT_EQ(Sorted(config.GetSelectedSupports()), (std::vector<std::string>{"S1", "S2"}));
    Click(kCentre, false, true);
    EXPECT_EQ(config.GetSelectedSupports(), (std::vector<std::string>{"S2"}));
    EXPECT_EQ(UndoSteps(), 3u);

    // Hover: the pointer over S1 marks its row, leaving clears it. The
    // first frame after the clicks ends their interaction.
    Settle();
    wxMouseEvent over = Mouse(wxEVT_MOTION, kCentre);
    // Without a button held the motion hovers instead of continuing a press.
    over.m_leftDown = false;
    panel->OnMouseMove(over);
    panel->Update();
    shelltest::Pump(3);
    EXPECT_EQ(panel->GetHoverState().uuid, "S1");
    // The shared hover is what other views read; it names the plan as its origin along with the
    // item and its kind.
    EXPECT_EQ(scene_views::Hover().uuid, "S1");
    EXPECT_EQ(scene_views::Hover().kind, SceneItemKind::Support);
    EXPECT_EQ(scene_views::Hover().origin, panel);
    EXPECT_EQ(panel->GetController().GetHoveredUuid(), "S1");
    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    panel->OnLeaveWindow(leave);
    EXPECT_TRUE(scene_views::Hover().uuid.empty());
    EXPECT_EQ(panel->GetHoverState().uuid, "");

    // Another page shown, or the plan hidden: the hover goes as well.
    for (const bool hide : {false, true}) {
        // Hovers anew in each round, since the round before ended with the hover cleared.
        panel->OnMouseMove(over);
        panel->Update();
        shelltest::Pump(3);
        ASSERT_EQ(scene_views::Hover().uuid, "S1") << hide;
        if (hide) {
            planFrame->Hide();
        } else {
            ShowPage(kFixtures);
        }
        // The hover is cleared through the event loop and not inside the call, hence the wait.
        EXPECT_TRUE(shelltest::PumpUntil([] { return scene_views::Hover().uuid.empty(); }, 300)) << hide;
        EXPECT_EQ(panel->GetController().GetHoveredUuid(), "") << hide;
        // The next round needs the hoists again to find S1.
        ShowPage(kHoists);
    }
    planFrame->Show();
    shelltest::Pump(3);
}

TEST_F(PlanInputTest, AHoveredFixtureIsHighlightedAtItsPlaceUntilThePointerLeaves) {
    AddFixture("F", 0.0f, 0.0f);
    Show(kFixtures);
    // Close up: the fixture's outline is some 40 pixels wide.
    panel->SetViewState(0.0f, 0.0f, 8.0f, Viewer2DView::Top, Viewer2DRenderMode::White);
    Settle();
    // Takes 81 by 81 pixels around the centre, room enough for the outline and its highlight.
    const auto around = [&] {
        testsupport::RgbaImage image;
        EXPECT_TRUE(panel->CapturePixels(image.pixels, image.width, image.height));
        std::vector<testsupport::Rgba> block;
        for (int y = kHeight / 2 - 40; y <= kHeight / 2 + 40; ++y) {
            for (int x = kWidth / 2 - 40; x <= kWidth / 2 + 40; ++x)
                block.push_back(image.At(x, y));
        }
        return block;
    };
    const auto differing = [](const std::vector<testsupport::Rgba>& a, const std::vector<testsupport::Rgba>& b) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            // The channel differences are added up, and sums up to 40 are let pass, so a slight
            // change of shade does not count.
            if (std::abs(a[i][0] - b[i][0]) + std::abs(a[i][1] - b[i][1]) + std::abs(a[i][2] - b[i][2]) > 40)
                ++n;
        }
        return n;
    };
    const std::vector<testsupport::Rgba> plain = around();
    wxMouseEvent over = Mouse(wxEVT_MOTION, kCentre);
    over.m_leftDown = false;
    panel->OnMouseMove(over);
    panel->Update();
    shelltest::Pump(3);
    ASSERT_EQ(panel->GetHoverState().uuid, "F");
    EXPECT_GT(differing(plain, around()), 20u) << "the highlight colour at the fixture";
    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    panel->OnLeaveWindow(leave);
    shelltest::Pump(3);
    // Compared with the picture taken before the hover: not one pixel of the highlight may remain.
    EXPECT_EQ(differing(plain, around()), 0u) << "gone after leaving";
}

TEST_F(PlanInputTest, ANoticeOfEachKindReachesThePlanOnceAndShowsOnScreen) {
    Cubes({{"A", {0.0f, 0.0f}}});
    config.GetScene().sceneObjects["A"].layer = "Stage";
    // Starts left of the centre, so that the place 6 m to the right is empty until the fixture
    // case moves it there.
    AddFixture("F", -6.0f, 0.0f);
    Show(kObjects);
    panel->SetViewState(0.0f, 0.0f, 2.0f, Viewer2DView::Top, Viewer2DRenderMode::White);
    Settle();
    const wxPoint a = kCentre;
    const wxPoint newFixture = kCentre + wxSize(300, 0);  // 6 m right at zoom 2
    // Far from the items, so that a change here comes from the background. The 32 pixels read to
    // each side still lie inside the picture.
    const wxPoint corner(40, 40);
    // The number of pixels around a point that differ between two reads of
    // the screen.
    const auto screen = [&] {
        return testsupport::ReadScreen(wxRect(panel->GetScreenPosition(), panel->GetClientSize()));
    };
    const auto differing = [](const wxImage& x, const wxImage& y, wxPoint at) {
        std::size_t n = 0;
        for (int j = at.y - 32; j <= at.y + 32; ++j) {
            for (int i = at.x - 32; i <= at.x + 32; ++i) {
                const int d = std::abs(x.GetRed(i, j) - y.GetRed(i, j)) +
                              std::abs(x.GetGreen(i, j) - y.GetGreen(i, j)) +
                              std::abs(x.GetBlue(i, j) - y.GetBlue(i, j));
                if (d > 40)
                    ++n;
            }
        }
        return n;
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        scene_views::SceneChanges bits;
        wxPoint where;
    };
    // The order matters: each case starts from the picture the one before it left, such as the
    // cube moved away and then brought back.
    const Case cases[] = {
        {"scene objects: the cube moves away", [&] { config.GetScene().sceneObjects["A"].transform.o[0] = 8000.0f; },
         scene_views::kSceneObjectsChanged, a},
        {"scene objects: and back", [&] { config.GetScene().sceneObjects["A"].transform.o[0] = 0.0f; },
         scene_views::kSceneObjectsChanged, a},
        {"selection: the cube is highlighted", [&] { config.SetSelectedSceneObjects({"A"}); },
         scene_views::kSelectionChanged, a},
        {"selection: and no longer", [&] { config.SetSelectedSceneObjects({}); }, scene_views::kSelectionChanged, a},
        {"layers: its layer hidden", [&] { config.SetHiddenLayers({"Stage"}); }, scene_views::kLayersChanged, a},
        {"layers: shown again", [&] { config.SetHiddenLayers({}); }, scene_views::kLayersChanged, a},
        {"fixtures: one moved into view", [&] { config.GetScene().fixtures["F"].transform.o[0] = 6000.0f; },
         scene_views::kFixturesChanged, newFixture},
        {"settings: a light plan", [&] { config.SetFloat("view2d_dark_mode", 0.0f); },
         scene_views::kViewSettingsChanged, corner},
        {"settings: dark again", [&] { config.SetFloat("view2d_dark_mode", 1.0f); }, scene_views::kViewSettingsChanged,
         corner},
        {"a new scene without the cube", [&] { config.GetScene().sceneObjects.clear(); }, scene_views::kSceneReplaced,
         a},
    };
    for (const Case& c : cases) {
        const wxImage before = screen();
        // Taken before the change, so that the waits and counts below refer to this notice alone.
        const std::uint64_t rebuilds = panel->GetNoticeRebuilds();
        const std::uint64_t frames = panel->GetFramesPainted();
        c.change();
        // The change is already in the configuration when the notice goes out, so the rebuild
        // finds the new state.
        scene_views::Notify(c.bits);
        // Both must have gone up: after a rebuild without a paint the screen would still show the
        // old picture.
        ASSERT_TRUE(shelltest::PumpUntil(
            [&] { return panel->GetNoticeRebuilds() > rebuilds && panel->GetFramesPainted() > frames; }, 200))
            << c.name;
        // Gives a second rebuild the chance to happen before exactly one is expected.
        shelltest::Pump(3);
        EXPECT_EQ(panel->GetNoticeRebuilds(), rebuilds + 1) << c.name << ": once";
        EXPECT_GT(differing(before, screen(), c.where), 30u) << c.name;
    }
}

TEST_F(PlanInputTest, AnIdlePlanPaintsNothing) {
    Cubes({{"A", {0.0f, 0.0f}}});
    Show(kObjects);
    // The pointer once over the cube, then gone: nothing keeps repainting.
    wxMouseEvent over = Mouse(wxEVT_MOTION, kCentre);
    over.m_leftDown = false;
    panel->OnMouseMove(over);
    panel->Update();
    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    panel->OnLeaveWindow(leave);
    Settle();
    // Paints still waiting from the set-up run out here, before the count is taken.
    shelltest::Pump(20);
    const std::uint64_t frames = panel->GetFramesPainted();
    shelltest::Pump(150);
    EXPECT_EQ(panel->GetFramesPainted(), frames);
    // An expose still draws.
    panel->Refresh(false);
    panel->Update();
    // One expose makes exactly one frame and starts no chain of further ones.
    EXPECT_EQ(panel->GetFramesPainted(), frames + 1);
}

TEST_F(PlanInputTest, WheelAndArrowKeys) {
    Show(kFixtures);
    // The wheel zooms about the middle of the canvas: the offsets stay,
    // wherever the pointer is.
    panel->SetViewState(40.0f, -25.0f, 1.0f, Viewer2DView::Top, Viewer2DRenderMode::White);
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    // Two notches of 120 at a factor of 1.1 each: 1.1 x 1.1 = 1.21.
    wheel.m_wheelRotation = 240;
    wheel.m_wheelDelta = 120;
    wheel.SetPosition(wxPoint(5, 7));
    panel->OnMouseWheel(wheel);
    EXPECT_NEAR(panel->GetViewState().zoom, 1.21f, 1e-5f);
    EXPECT_FLOAT_EQ(panel->GetViewState().offsetX, 40.0f);
    EXPECT_FLOAT_EQ(panel->GetViewState().offsetY, -25.0f);
    // Ten notches back, sent five times, would bring 1.21 down to about 0.01; the zoom must stop
    // at 0.1.
    wheel.m_wheelRotation = -1200;
    for (int i = 0; i < 5; ++i)
        panel->OnMouseWheel(wheel);
    EXPECT_FLOAT_EQ(panel->GetViewState().zoom, 0.1f);
    panel->SetViewState(0.0f, 0.0f, 1.0f, Viewer2DView::Top, Viewer2DRenderMode::White);

    // Each accepted key press adds 10 to the offset. Refused ones add nothing, so the 10 expected
    // at the end also proves that the earlier presses were ignored.
    const auto left = [&] {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = WXK_LEFT;
        panel->OnKeyDown(key);
        return panel->GetViewState().offsetX;
    };
    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    panel->OnLeaveWindow(leave);
    EXPECT_EQ(left(), 0.0f) << "the pointer is outside";
    wxMouseEvent enter(wxEVT_ENTER_WINDOW);
    panel->OnEnterWindow(enter);
    auto* text = new wxTextCtrl(tablesFrame, wxID_ANY, "x");
    text->SetFocus();
    shelltest::Pump(5);
    // The window system may refuse the focus, so this is checked just when the text field really
    // has it.
    if (wxWindow::FindFocus() == text) {
        EXPECT_EQ(left(), 0.0f) << "a text field has the focus";
    }
    panel->SetFocus();
    shelltest::Pump(5);
    EXPECT_EQ(left(), 10.0f);
    wxKeyEvent zoomIn(wxEVT_KEY_DOWN);
    zoomIn.m_keyCode = WXK_UP;
    // With Alt the up arrow zooms by one step of 1.1 instead of moving the plan.
    zoomIn.m_altDown = true;
    panel->OnKeyDown(zoomIn);
    EXPECT_NEAR(panel->GetViewState().zoom, 1.1f, 1e-6f);
}

TEST_F(PlanInputTest, MenuSelectsByPositionBesideManyTypes) {
    for (int i = 0; i < 201; ++i) {
        // The 201 fixtures fall into three equal groups of 67: without a position, at LX1 and at
        // LX2.
        const std::string position = i % 3 == 0 ? "" : (i % 3 == 1 ? "LX1" : "LX2");
        // A type of its own for each fixture, so choosing "Type 1200" must select f200 alone.
        AddFixture("f" + std::to_string(i), 0.01f * i, 0.0f, "Type " + std::to_string(1000 + i), position);
    }
    Show(kFixtures);
    std::string label;
    // Answers in place of the user: it searches the submenus for the wanted label and returns that
    // entry's id. `label` is captured by reference, so changing it changes the next answer.
    Viewer2DPanel::SetPopupMenuChooser([&](wxWindow*, wxMenu& menu, const wxPoint&) {
        for (wxMenuItem* sub : menu.GetMenuItems()) {
            if (!sub->GetSubMenu())
                continue;
            const int id = sub->GetSubMenu()->FindItem(wxString::FromUTF8(label));
            if (id != wxNOT_FOUND)
                return id;
        }
        // No entry has the label, which stands for a menu closed without a choice.
        return static_cast<int>(wxID_NONE);
    });
    const auto chosen = [&](const std::string& entry) {
        label = entry;
        wxMouseEvent right = Mouse(wxEVT_RIGHT_UP, wxPoint(5, 5));
        panel->OnRightUp(right);
        scene_views::Flush();
        return Sorted(config.GetSelectedFixtures());
    };
    // Works out the expected fixtures from the scene itself, sorted like the selection.
    const auto at = [&](const std::string& position) {
        std::vector<std::string> list;
        for (const auto& [uuid, fixture] : config.GetScene().fixtures) {
            if (fixture.positionName == position)
                list.push_back(uuid);
        }
        return Sorted(list);
    };
    EXPECT_EQ(chosen("No position"), at(""));
    EXPECT_EQ(chosen("LX2"), at("LX2"));
    EXPECT_EQ(chosen("Type 1200"), (std::vector<std::string>{"f200"}));
    EXPECT_EQ(chosen("All fixtures").size(), 201u);
    // Four choices, four notices; the dismissed menu comes after this count.
    EXPECT_EQ(FromPlan(scene_views::kSelectionChanged), 4u);
    const std::size_t steps = UndoSteps();
    EXPECT_EQ(chosen("nothing of the menu").size(), 201u) << "a dismissed menu changes nothing";
    EXPECT_EQ(UndoSteps(), steps);
}

TEST_F(PlanInputTest, DoubleClickPatchesAFixtureOrEditsAnObject) {
    AddFixture("F1", 0.0f, 0.0f);
    Cubes({{"A", {-6.0f, 0.0f}}});
    Show(kFixtures);
    config.ClearHistory();
    config.MarkSaved();
    shelltest::ModalResponder dialogs;
    const auto answer = [&](const char* id, const char* universe, const char* channel) {
        patchtest::AnswerPatchDialog(dialogs, id, universe, channel);
    };
    // Channel 101 fits universe 2. Channel 600 lies beyond the 512 of universe 1 and becomes the
    // first of the next, "2.1". A channel of 0 or "x" leaves the address empty, while the new
    // fixture number is still taken.
    const struct {
        const char* id;
        const char* universe;
        const char* channel;
        const char* address;
        int fixtureId;
    } cases[] = {
        {"2", "2", "101", "2.101", 2}, {"2", "1", "600", "2.1", 2}, {"3", "1", "0", "", 3}, {"3", "1", "x", "", 3}};
    std::size_t steps = 0;
    for (const auto& c : cases) {
        // Another address before each round, so that an empty result must have been written and is
        // not left over.
        config.GetScene().fixtures["F1"].address = "9.9";
        config.ClearHistory();
        // The answer has to be ready first, because the double click opens a modal dialog and
        // returns after it closes.
        answer(c.id, c.universe, c.channel);
        wxMouseEvent dclick = Mouse(wxEVT_LEFT_DCLICK, kCentre);
        panel->OnLeftDoubleClick(dclick);
        EXPECT_EQ(config.GetScene().fixtures["F1"].address, c.address) << c.universe << "/" << c.channel;
        EXPECT_EQ(config.GetScene().fixtures["F1"].fixtureId, c.fixtureId);
        EXPECT_EQ(UndoSteps(), 1u);
        EXPECT_EQ(LastStep(), "edit fixture");
        EXPECT_TRUE(config.IsDirty());
        ++steps;
        // The log is not cleared between the rounds, so the count grows by one each time.
        EXPECT_EQ(FromPlan(scene_views::kFixturesChanged), steps);
    }
    // Nothing under the pointer opens nothing.
    const std::size_t shown = dialogs.shown.size();
    wxMouseEvent nowhere = Mouse(wxEVT_LEFT_DCLICK, wxPoint(5, 5));
    panel->OnLeftDoubleClick(nowhere);
    EXPECT_EQ(dialogs.shown.size(), shown);

    // With the object table shown, a double-clicked object opens its size
    // dialog (cancelled here: nothing changes).
    ShowPage(kObjects);
    scene_object_geometry::RecordedCalls().Clear();
    // A stands at -6 m, 150 pixels left of the centre.
    wxMouseEvent onObject = Mouse(wxEVT_LEFT_DCLICK, kCentre - wxSize(150, 0));
    panel->OnLeftDoubleClick(onObject);
    EXPECT_EQ(scene_object_geometry::RecordedCalls().Count("EditSceneObjectGeometry A"), 1u);
}

// A pan keeps the plan point under the pointer: a drag of N pixels over the
// empty plan moves the drawing N pixels, at any zoom, while dragging and
// once redrawn.
TEST_F(PlanInputTest, APanMovesThePlanAsFarAsThePointer) {
    Cubes({{"A", {0.0f, 0.0f}}});
    Show(kObjects);
    struct Case {
        float zoom;
        int by;
    };
    // Nearer, farther, to the left, and a distance that does not divide evenly by the ten steps.
    for (const Case& c : {Case{1.0f, 250}, Case{2.5f, 250}, Case{0.4f, -180}, Case{1.0f, 37}}) {
        panel->SetViewState(0.0f, 0.0f, c.zoom, Viewer2DView::Top, Viewer2DRenderMode::White);
        Settle();
        ASSERT_NEAR(CubeColumn(), 800, 1) << c.zoom;
        // From well away from the cube, so that the press picks nothing.
        const wxPoint from(400, 150);
        // The button stays down, so the next check sees the plan during the pan.
        Drag(from, wxSize(c.by, 0), 10, false);
        EXPECT_NEAR(CubeColumn(), 800 + c.by, 2) << "while dragging, zoom " << c.zoom;
        Release(from + wxSize(c.by, 0));
        Settle();
        EXPECT_NEAR(CubeColumn(), 800 + c.by, 2) << "redrawn, zoom " << c.zoom;
        // The offset is kept in pixels at zoom 1: 250 pixels at zoom 2.5 are 100, and -180 at 0.4
        // are -450.
        EXPECT_NEAR(panel->GetViewState().offsetX, c.by / c.zoom, 0.01f) << c.zoom;
        EXPECT_EQ(Offset("A")[0], 0.0f) << "the plan moved, not the cube";
    }
}

// A pan by the real pointer: the toolkit's motion hints would deliver one
// motion of those that come while a slow frame is drawn and drop the rest,
// and its capture asks for hints again. The press's own grab holds the
// pointer, every motion is asked for, and the release takes the plan to
// where the pointer ended even when motions before it never came.
TEST_F(PlanInputTest, ARealPanAsksForEveryMotionAndEndsWhereThePointerWasReleased) {
    using shell::ToolkitPointerEvent;
    Cubes({{"A", {0.0f, 0.0f}}});
    Show(kObjects);
    panel->SetViewState(0.0f, 0.0f, 1.0f, Viewer2DView::Top, Viewer2DRenderMode::White);
    Settle();
    const wxPoint from(400, 150);
    // This goes in as a toolkit event and not by a direct handler call, as the grab belongs to the
    // toolkit's side of the press.
    ASSERT_TRUE(shell::DeliverToolkitPointerEvent(*panel, ToolkitPointerEvent::kLeftPress, from));
    EXPECT_TRUE(shell::ReceivesEveryMotion(*panel));
    EXPECT_EQ(wxWindow::GetCapture(), nullptr) << "the press's grab holds the pointer";
    clock->Advance(150ms);
    shell::DeliverToolkitPointerEvent(*panel, ToolkitPointerEvent::kMotionWithLeftDown, from + wxSize(60, 0));
    EXPECT_NEAR(panel->GetViewState().offsetX, 60.0f, 0.01f);
    // The motions from 60 px to 250 px are lost; the release comes at 250.
    shell::DeliverToolkitPointerEvent(*panel, ToolkitPointerEvent::kLeftRelease, from + wxSize(250, 0));
    // The release supplies the missing 190 pixels from its own position.
    EXPECT_NEAR(panel->GetViewState().offsetX, 250.0f, 0.01f);
    Settle();
    // The centre column 800 plus the 250 pixels panned.
    EXPECT_NEAR(CubeColumn(), 1050, 2);
    EXPECT_EQ(Offset("A")[0], 0.0f) << "the plan moved, not the cube";
    EXPECT_EQ(wxWindow::GetCapture(), nullptr);
}

TEST_F(PlanInputTest, MovedCubeIsDrawnAtItsNewPlaceAndBackAfterUndo) {
    Cubes({{"A", {0.0f, 0.0f}}});
    Show(kObjects);
    EXPECT_NEAR(CubeColumn(), 800, 1);
    config.ClearHistory();
    Drag(kCentre, wxSize(100, 0));
    // Read before Settle(), so the drag's own drawing is seen; the same column must come out of
    // the full frame after it.
    EXPECT_NEAR(CubeColumn(), 900, 1) << "drawn at once";
    Settle();
    EXPECT_NEAR(CubeColumn(), 900, 1);
    config.Undo();
    // Has the plan take up the scene that the undo put back before the next frame is read.
    panel->SyncSelectionFromScene(true);
    Settle();
    EXPECT_NEAR(CubeColumn(), 800, 1);
    EXPECT_NEAR(Offset("A")[0], 0.0f, 0.5f);
}

}  // namespace

namespace {

TEST_F(PlanInputTest, RubberBandIsDrawnOverThePlan) {
    AddFixture("F", 2.0f, 2.0f);
    Cubes({{"A", {0.0f, 0.0f}}});
    // Dark and light plans, with and without the grid, rulers, labels and
    // colours by type.
    for (const bool dark : {true, false}) {
        for (const bool overlays : {false, true}) {
            config.SetFloat("view2d_dark_mode", dark ? 1.0f : 0.0f);
            config.SetFloat("ruler_show", overlays ? 1.0f : 0.0f);
            config.SetFloat("grid_show", overlays ? 1.0f : 0.0f);
            // The first round makes the frames; the later ones use the same panel with changed
            // settings.
            if (!panel)
                Show(kFixtures);
            panel->SetRenderMode(overlays ? Viewer2DRenderMode::ByDeviceType : Viewer2DRenderMode::White);
            Settle();
            // The band is drawn while the button is down, so the release waits until both pictures
            // have been read.
            Press(wxPoint(400, 300), true);
            Move(wxPoint(1200, 600));
            testsupport::RgbaImage image;
            ASSERT_TRUE(panel->CapturePixels(image.pixels, image.width, image.height));
            // The top edge (window row 300) in dashes of the band's colour.
            const int band = dark ? 255 : 0;
            std::size_t lit = 0;
            // 700 columns within the edge from 400 to 1200, clear of its corners.
            for (int x = 450; x < 1150; ++x) {
                // Captured rows count from the bottom: window row 300 is 900 - 1 - 300 = 599. The
                // row next to it is read too, as the line may fall on either.
                const testsupport::Rgba p = image.At(x, kHeight - 1 - 300);
                const testsupport::Rgba q = image.At(x, kHeight - 300);
                if (std::abs(p[0] - band) < 60 || std::abs(q[0] - band) < 60)
                    ++lit;
            }
            // A solid line would light about 700 columns and no line almost none, so 200 to 600
            // means dashes.
            EXPECT_GT(lit, 200u) << "dark " << dark << " overlays " << overlays;
            EXPECT_LT(lit, 600u) << "dashed; dark " << dark << " overlays " << overlays;
            // And on the screen.
            panel->Refresh(false);
            panel->Update();
            shelltest::Pump(3);
            const wxImage shown = testsupport::ReadScreen(wxRect(panel->GetScreenPosition(), panel->GetClientSize()));
            ASSERT_TRUE(shown.IsOk());
            std::size_t seen = 0;
            for (int x = 450; x < 1150; ++x) {
                // The screen's rows count from the top, so 300 and 299 are the same two rows as
                // above.
                if (std::abs(shown.GetRed(x, 300) - band) < 60 || std::abs(shown.GetRed(x, 299) - band) < 60)
                    ++seen;
            }
            EXPECT_GT(seen, 200u) << "on screen; dark " << dark << " overlays " << overlays;
            EXPECT_LT(seen, 600u) << "on screen; dark " << dark << " overlays " << overlays;
            // Ends the band, so that the next round starts with no button held.
            Release(wxPoint(1200, 600), true);
        }
    }
}

}  // namespace
