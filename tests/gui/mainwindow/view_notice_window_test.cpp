// The views of the real main window kept current by the scene notice, on
// the festival rig imported through Import MVR, with the 3D viewport, the
// 2D plan, the four tables and the Layers, Summary and Rigging panes shown.
// Each way a user changes the scene (a cell edit in each of the four
// tables, the fixture edit dialog, a table's delete, Edit > Delete of a
// fixture picked in the 3D viewport, Convert to Hoist of one picked in the
// plan, undo, redo, a layer hidden in the Layers pane, a console position
// command, a rider text import) gives one notice naming what changed; after
// that one turn of the event loop the X server shows the change at the item
// in both viewers, the same as a fresh render of every view shows (within
// 0.2 % of the pixels), and each view that shows what changed rebuilt
// exactly once, the others not at all. A viewer's hover paints the
// fixture's row green and the pointer's leaving clears both; a pick in the 3D
// viewport of a fixture far down the list scrolls the table to its row.
#include "tests/gui/mainwindow/main_window_fixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/aui/aui.h>
#include <wx/image.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include "core/scene/scene_view_refresh.h"
#include "core/tables/fixture_table_rows.h"
#include "core/tables/hoist_table_rows.h"
#include "core/tables/object_table_rows.h"
#include "core/tables/truss_table_rows.h"
#include "gui/panels/layer_panel.h"
#include "gui/panels/rigging_panel.h"
#include "gui/panels/summary_panel.h"
#include "gui/rider/rider_importer_text.h"
#include "gui/rider/rider_text_dialog.h"
#include "gui/seams/rider_text_importer.h"
#include "gui/tables/colorful_store.h"
#include "gui/tables/fixture_edit_dialog.h"
#include "gui/tables/fixture_table_panel.h"
#include "gui/tables/hoist_table_panel.h"
#include "gui/tables/object_table_panel.h"
#include "gui/tables/truss_table_panel.h"
#include "gui/viewer2d/viewer2d_panel.h"
#include "screen_read.h"
#include "viewer2d/plan/plan_interaction.h"
#include "viewer3d/picking/pick_geometry.h"
#include "viewer3d/renderer/viewer3d_controller.h"

namespace {

using scene_views::SceneChanges;

constexpr const char* kFestival = "BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr";

// The views whose rebuilds are counted, as bits of a set.
enum View : unsigned {
    kFixtureTable = 1u << 0,
    kTrussTable = 1u << 1,
    kHoistTable = 1u << 2,
    kObjectTable = 1u << 3,
    kLayerPane = 1u << 4,
    kSummaryPane = 1u << 5,
    kRiggingPane = 1u << 6,
    kViewport3D = 1u << 7,
    kPlan2D = 1u << 8,
};
constexpr int kViewCount = 9;
constexpr const char* kViewNames[kViewCount] = {"fixtures table", "trusses table", "hoists table",
                                                "objects table",  "Layers pane",   "Summary pane",
                                                "Rigging pane",   "3D viewport",   "2D plan"};
constexpr unsigned kTables = kFixtureTable | kTrussTable | kHoistTable | kObjectTable;
constexpr unsigned kViewers = kViewport3D | kPlan2D;
using Rebuilds = std::array<std::uint64_t, kViewCount>;

// Every notice delivered, heard last.
struct NoticeLog : scene_views::SceneViewListener {
    std::vector<scene_views::SceneNotice> notices;
    void OnSceneChanged(const scene_views::SceneNotice& notice) override { notices.push_back(notice); }
};

// A pixel differs when its channels differ by more than this in sum.
constexpr int kPixelTolerance = 48;

bool PixelDiffers(const wxImage& a, const wxImage& b, int x, int y) {
    return std::abs(a.GetRed(x, y) - b.GetRed(x, y)) + std::abs(a.GetGreen(x, y) - b.GetGreen(x, y)) +
               std::abs(a.GetBlue(x, y) - b.GetBlue(x, y)) >
           kPixelTolerance;
}

// The pixels of the area (clipped to the images) that differ.
int DifferingPixels(const wxImage& a, const wxImage& b, wxRect area) {
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize())
        return -1;
    area.Intersect(wxRect(a.GetSize()));
    int n = 0;
    for (int y = area.GetTop(); y <= area.GetBottom(); ++y) {
        for (int x = area.GetLeft(); x <= area.GetRight(); ++x) {
            if (PixelDiffers(a, b, x, y))
                ++n;
        }
    }
    return n;
}

// The share of all pixels that differ (1 for images that cannot be compared).
double DifferingShare(const wxImage& a, const wxImage& b) {
    const int n = DifferingPixels(a, b, wxRect(a.GetSize()));
    return n < 0 ? 1.0 : double(n) / (double(a.GetWidth()) * a.GetHeight());
}

wxImage ScreenOf(wxWindow* window) {
    return testsupport::ReadScreen(wxRect(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize()));
}

// What a case changes, and where that shows.
struct Item {
    SceneItemKind kind = SceneItemKind::Fixture;
    std::string uuid;
};

// One way a user changes the scene.
struct Step {
    const char* name;
    // What comes before the step and is not counted (a selection, the page
    // shown), each with its own turn.
    std::function<void()> prepare;
    // The item the step changes (looked up after `prepare`; one the step
    // makes is looked up again after it).
    std::function<Item()> item;
    std::function<void()> act;
    // What the step's one notice names.
    SceneChanges changes;
    // The views that rebuild once for it; every other one does not.
    unsigned views;
    // The 3D viewport draws the item (it draws no hoists: their symbols are
    // the plan's).
    bool drawnIn3D = true;
};

class ViewNoticeWindow : public mwtest::RealProjectIoFixture {
protected:
    void SetUp() override {
        RealProjectIoFixture::SetUp();
        InstallCoreRiderTextImporter();
    }
    void TearDown() override {
        logged.reset();
        SetRiderTextImporter(nullptr);
        RealProjectIoFixture::TearDown();
    }

    Viewer3DPanel* Viewport() const { return frame->GetViewport3D(); }
    Viewer2DPanel* Plan() const { return frame->GetViewport2D(); }

    // The festival through Import MVR; both viewers and the side panes
    // shown, the pointer of the X server outside the window.
    void OpenFestival(const std::filesystem::path& file) {
        frame->SetSize(0, 0, 1600, 950);
        files.Answer(PathToUtf8String(file));
        Command(cmd::ImportMvr);
        ASSERT_EQ(config.GetScene().fixtures.size(), 146u);
        // The plan symbols the import brings on are made before any notice
        // is counted.
        ASSERT_TRUE(WaitForSymbolRun());
        frame->Ensure2DViewport();
        wxAuiManager& panes = *frame->GetDockingManager();
        panes.GetPane("2DViewport").Right().Layer(0).Row(0).Position(0).BestSize(520, 600).MinSize(300, 300).Show();
        for (const char* name :
             {"3DViewport", "DataNotebook", "LayerPanel", "SummaryPanel", "RiggingPanel", "Console"}) {
            panes.GetPane(name).Show();
        }
        panes.Update();
        frame->WarpPointer(1590 - frame->GetScreenPosition().x, 990 - frame->GetScreenPosition().y);
        ASSERT_TRUE(shelltest::PumpUntil(
            [&] { return !scene_views::IsPending() && Viewport()->IsShownOnScreen() && Plan()->IsShownOnScreen(); },
            500));
        // The rig seen from the front and above; the plan framed.
        Viewport()->GetCamera().SetOrientation(0.0f, 35.0f);
        Viewport()->GetCamera().SetTarget(0.0f, -0.5f, 7.0f);
        Viewport()->GetCamera().SetDistance(19.0f);
        ASSERT_TRUE(Plan()->ZoomToFit());
        logged = std::make_unique<scene_views::ScopedSubscription>(&log, scene_views::ViewOrder::Page);
        Settle(Frames());
    }

    struct FrameCounts {
        std::size_t viewport = 0;
        std::uint64_t plan = 0;
    };
    FrameCounts Frames() const { return {Viewport()->GetCounters().framesPainted, Plan()->GetFramesPainted()}; }

    // Runs the loop until what was told reached every view, the 3D
    // resources are current and both viewers drew after `before`.
    void Settle(const FrameCounts& before) {
        Viewport()->Refresh();
        Plan()->Refresh();
        ASSERT_TRUE(shelltest::PumpUntil(
            [&] {
                return !scene_views::IsPending() && !Viewport()->IsResourceUpdatePending() &&
                       Viewport()->GetCounters().framesPainted > before.viewport &&
                       Plan()->GetFramesPainted() > before.plan;
            },
            3000));
        // The plan's full frame after an interaction of its own, and the
        // X server's copy of both.
        shelltest::Pump(5);
    }
    // The loop until nothing waits and a few turns more.
    static void Quiet() {
        ASSERT_TRUE(shelltest::PumpUntil([] { return !scene_views::IsPending(); }, 500));
        shelltest::Pump(5);
    }

    Rebuilds Count() const {
        return {static_cast<std::uint64_t>(frame->GetFixturePanel()->GetNoticeReloadCount()),
                static_cast<std::uint64_t>(frame->GetTrussPanel()->GetNoticeReloadCount()),
                static_cast<std::uint64_t>(frame->GetHoistPanel()->GetNoticeReloadCount()),
                static_cast<std::uint64_t>(frame->GetSceneObjectPanel()->GetNoticeReloadCount()),
                frame->GetLayerPanel()->GetRebuildCount(),
                frame->GetSummaryPanel()->GetRebuildCount(),
                frame->GetRiggingPanel()->GetRebuildCount(),
                Viewport()->GetCounters().noticeRebuilds,
                Plan()->GetNoticeRebuilds()};
    }

    // The item's box on screen in the 3D viewport, from the viewport's own
    // boxes and the matrices of its last frame; hoists, which have no box
    // there, as their place.
    std::optional<wxRect> Place3D(const Item& item) {
        Viewer3DController& controller = Viewport()->GetController();
        BoundingBox box;
        if (const BoundingBox* found = item.kind == SceneItemKind::Fixture ? controller.FindFixtureBounds(item.uuid)
                                       : item.kind == SceneItemKind::Truss ? controller.FindTrussBounds(item.uuid)
                                       : item.kind == SceneItemKind::SceneObject
                                           ? controller.FindSceneObjectBounds(item.uuid)
                                           : nullptr) {
            box = *found;
        } else if (const std::optional<std::array<float, 3>> at = WorldPlace(item)) {
            box.minX = (*at)[0] - 0.15f, box.maxX = (*at)[0] + 0.15f;
            box.minY = (*at)[1] - 0.15f, box.maxY = (*at)[1] + 0.15f;
            box.minZ = (*at)[2] - 0.15f, box.maxZ = (*at)[2] + 0.15f;
        } else {
            return std::nullopt;
        }
        GLMatrixSnapshot matrices;
        matrices.modelview = controller.GetModelview();
        matrices.projection = controller.GetProjection();
        matrices.viewport = controller.GetViewport();
        ScreenRect rect;
        if (!ProjectBoxForPick(box, matrices, Viewport()->GetClientSize().GetHeight(), rect))
            return std::nullopt;
        return ClippedRect(rect.minX, rect.minY, rect.maxX, rect.maxY, Viewport()->GetClientSize());
    }
    // The item's box on screen in the plan (a Top view): the plan's own
    // boxes (or the item's place) through the plan's point of a window
    // point, inverted.
    std::optional<wxRect> Place2D(const Item& item) {
        Viewer3DController& controller = Plan()->GetController();
        std::array<float, 4> area{};  // min x, min y, max x, max y (metres)
        if (const BoundingBox* found = item.kind == SceneItemKind::Fixture ? controller.FindFixtureBounds(item.uuid)
                                       : item.kind == SceneItemKind::Truss ? controller.FindTrussBounds(item.uuid)
                                       : item.kind == SceneItemKind::SceneObject
                                           ? controller.FindSceneObjectBounds(item.uuid)
                                           : nullptr) {
            area = {found->minX, found->minY, found->maxX, found->maxY};
        } else if (const std::optional<std::array<float, 3>> at = WorldPlace(item)) {
            area = {(*at)[0] - 0.15f, (*at)[1] - 0.15f, (*at)[0] + 0.15f, (*at)[1] + 0.15f};
        } else {
            return std::nullopt;
        }
        const Viewer2DViewState state = Plan()->GetViewState();
        const auto origin = PlanViewPlanePoint(state, 0.0, 0.0);
        const auto step = PlanViewPlanePoint(state, 100.0, 100.0);
        if (!origin || !step)
            return std::nullopt;
        const double sx = 100.0 / ((*step)[0] - (*origin)[0]);
        const double sy = 100.0 / ((*step)[1] - (*origin)[1]);
        const double x0 = (area[0] - (*origin)[0]) * sx;
        const double x1 = (area[2] - (*origin)[0]) * sx;
        const double y0 = (area[1] - (*origin)[1]) * sy;
        const double y1 = (area[3] - (*origin)[1]) * sy;
        return ClippedRect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1),
                           Plan()->GetClientSize());
    }
    static std::optional<wxRect> ClippedRect(double x0, double y0, double x1, double y1, wxSize size) {
        wxRect rect(wxPoint(static_cast<int>(std::floor(x0)) - 3, static_cast<int>(std::floor(y0)) - 3),
                    wxPoint(static_cast<int>(std::ceil(x1)) + 3, static_cast<int>(std::ceil(y1)) + 3));
        rect.Intersect(wxRect(size));
        if (rect.IsEmpty())
            return std::nullopt;
        return rect;
    }
    // The item's origin in metres, while it exists.
    std::optional<std::array<float, 3>> WorldPlace(const Item& item) const {
        const MvrScene& scene = config.GetScene();
        const Matrix* m = nullptr;
        switch (item.kind) {
        case SceneItemKind::Fixture:
            if (auto it = scene.fixtures.find(item.uuid); it != scene.fixtures.end())
                m = &it->second.transform;
            break;
        case SceneItemKind::Truss:
            if (auto it = scene.trusses.find(item.uuid); it != scene.trusses.end())
                m = &it->second.transform;
            break;
        case SceneItemKind::Support:
            if (auto it = scene.supports.find(item.uuid); it != scene.supports.end())
                m = &it->second.transform;
            break;
        case SceneItemKind::SceneObject:
            if (auto it = scene.sceneObjects.find(item.uuid); it != scene.sceneObjects.end())
                m = &it->second.transform;
            break;
        }
        if (!m)
            return std::nullopt;
        return std::array<float, 3>{m->o[0] / 1000.0f, m->o[1] / 1000.0f, m->o[2] / 1000.0f};
    }

    // ---- the items and the user's input ----
    std::string FixtureWithId(int id) const {
        for (const auto& [uuid, fixture] : config.GetScene().fixtures) {
            if (fixture.fixtureId == id)
                return uuid;
        }
        ADD_FAILURE() << "no fixture " << id;
        return {};
    }
    // The scene object nearest to the place (metres, on the floor plane).
    std::string ObjectNear(const std::string& name, float x, float y) const {
        std::string best;
        float bestDistance = 1e9f;
        for (const auto& [uuid, object] : config.GetScene().sceneObjects) {
            if (object.name != name)
                continue;
            const float dx = object.transform.o[0] / 1000.0f - x;
            const float dy = object.transform.o[1] / 1000.0f - y;
            if (dx * dx + dy * dy < bestDistance)
                bestDistance = dx * dx + dy * dy, best = uuid;
        }
        if (best.empty())
            ADD_FAILURE() << "no scene object " << name;
        return best;
    }
    // Only these items selected, the other kinds' lists empty (a console
    // command moves every selected item).
    void SelectOnly(SceneItemKind kind, const std::vector<std::string>& uuids) {
        config.SetSelectedFixtures(kind == SceneItemKind::Fixture ? uuids : std::vector<std::string>{});
        config.SetSelectedTrusses(kind == SceneItemKind::Truss ? uuids : std::vector<std::string>{});
        config.SetSelectedSupports(kind == SceneItemKind::Support ? uuids : std::vector<std::string>{});
        config.SetSelectedSceneObjects(kind == SceneItemKind::SceneObject ? uuids : std::vector<std::string>{});
        scene_views::Notify(scene_views::kSelectionChanged);
    }
    // A line typed into the console and Enter.
    void ConsoleEnters(const std::string& line) {
        wxTextCtrl* input = frame->GetConsolePanel()->GetInputControl();
        input->ChangeValue(wxString::FromUTF8(">>> " + line));
        wxCommandEvent event(wxEVT_TEXT_ENTER, input->GetId());
        event.SetEventObject(input);
        input->GetEventHandler()->ProcessEvent(event);
    }
    // The Visible box of the layer's row in the Layers pane set as a user
    // does.
    void SetLayerVisible(const std::string& name, bool visible) {
        LayerPanel* pane = frame->GetLayerPanel();
        wxDataViewListCtrl* list = pane->GetList();
        int row = -1;
        for (int r = 0; r < list->GetItemCount(); ++r) {
            if (pane->RowName(r) == name)
                row = r;
        }
        ASSERT_GE(row, 0) << "no layer row " << name;
        list->GetStore()->SetValueByRow(wxVariant(visible), static_cast<unsigned>(row), 0);
        wxDataViewEvent event(wxEVT_DATAVIEW_ITEM_VALUE_CHANGED, list, list->GetColumn(0), list->RowToItem(row));
        pane->OnVisibilityToggled(event);
    }
    void ShowPage(int command) {
        Command(command);
        Quiet();
    }
    // Selects rows as a user does: the control's selection, then its event.
    static void UserSelects(SceneTablePanel* table, const std::vector<std::string>& uuids) {
        wxDataViewListCtrl* control = table->GetTableControl();
        control->UnselectAll();
        for (const std::string& uuid : uuids)
            control->SelectRow(static_cast<unsigned>(table->FindRowByUuid(uuid)));
        wxDataViewEvent event(wxEVT_DATAVIEW_SELECTION_CHANGED, control, wxDataViewItem());
        control->ProcessWindowEvent(event);
    }
    // A right click on the item's cell, the "Edit value:" prompt answered.
    void EditCell(SceneTablePanel* table, const std::string& uuid, int column, const std::string& text) {
        dialogs.AnswerWith([text](wxDialog* dialog) {
            auto* prompt = dynamic_cast<wxTextEntryDialog*>(dialog);
            if (!prompt)
                return wxID_CANCEL;
            prompt->SetValue(wxString::FromUTF8(text));
            return wxID_OK;
        });
        wxDataViewListCtrl* control = table->GetTableControl();
        wxDataViewEvent event(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, control,
                              table->GetStore()->GetItem(static_cast<unsigned>(table->FindRowByUuid(uuid))));
        event.SetColumn(column);
        control->ProcessWindowEvent(event);
    }
    static wxMouseEvent Mouse(wxEventType type, wxPoint at) {
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.m_leftDown = type == wxEVT_LEFT_DOWN;
        return event;
    }
    static wxPoint Centre(const wxRect& rect) { return {rect.x + rect.width / 2, rect.y + rect.height / 2}; }
    // A click in the 3D viewport at the item.
    void ClickIn3D(const Item& item) {
        const std::optional<wxRect> at = Place3D(item);
        ASSERT_TRUE(at.has_value());
        wxMouseEvent down = Mouse(wxEVT_LEFT_DOWN, Centre(*at));
        Viewport()->OnLeftDown(down);
        wxMouseEvent up = Mouse(wxEVT_LEFT_UP, Centre(*at));
        Viewport()->OnLeftUp(up);
    }
    // A click in the plan at the item, and the plan's interaction window
    // over.
    void ClickIn2D(const Item& item) {
        const std::optional<wxRect> at = Place2D(item);
        ASSERT_TRUE(at.has_value());
        wxMouseEvent down = Mouse(wxEVT_LEFT_DOWN, Centre(*at));
        Plan()->OnLeftDown(down);
        wxMouseEvent up = Mouse(wxEVT_LEFT_UP, Centre(*at));
        Plan()->OnLeftUp(up);
        shelltest::PumpUntil([] { return false; }, 120);
    }
    // The rider text dialog answered with the text and "Create".
    void AnswerRiderText(const std::string& text) {
        dialogs.AnswerWith([text](wxDialog* dialog) -> int {
            auto* rider = dynamic_cast<RiderTextDialog*>(dialog);
            if (!rider)
                return wxID_CANCEL;
            dialog->CallAfter([rider, text] {
                rider->GetEditor()->SetValue(wxString::FromUTF8(text));
                wxWindow* create = rider->FindWindow(RiderTextDialog::ID_Create);
                wxCommandEvent click(wxEVT_BUTTON, RiderTextDialog::ID_Create);
                click.SetEventObject(create);
                create->GetEventHandler()->ProcessEvent(click);
            });
            return wxID_NONE;
        });
    }

    // Runs one step and checks what the viewers show and what each view
    // rebuilt.
    void Run(const Step& step) {
        SCOPED_TRACE(step.name);
        if (step.prepare) {
            step.prepare();
            Settle(Frames());
        }
        Quiet();
        const Item item = step.item();
        const std::optional<wxRect> before3D = Place3D(item);
        const std::optional<wxRect> before2D = Place2D(item);
        const wxImage viewportBefore = ScreenOf(Viewport());
        const wxImage planBefore = ScreenOf(Plan());
        const Rebuilds rebuildsBefore = Count();
        const std::uint64_t turnsBefore = scene_views::DeliveredTurns();
        const FrameCounts frames = Frames();
        log.notices.clear();

        step.act();
        Settle(frames);

        // One turn, one notice naming what changed.
        EXPECT_EQ(scene_views::DeliveredTurns() - turnsBefore, 1u);
        ASSERT_EQ(log.notices.size(), 1u);
        EXPECT_EQ(log.notices[0].changes, step.changes) << std::hex << log.notices[0].changes;
        const Rebuilds rebuilds = Count();
        for (int v = 0; v < kViewCount; ++v) {
            const std::uint64_t expected = (step.views & (1u << v)) ? 1u : 0u;
            EXPECT_EQ(rebuilds[v] - rebuildsBefore[v], expected) << kViewNames[v];
        }

        // The viewers show the change at the item: where it was, or where
        // it is now.
        const wxImage viewportAfter = ScreenOf(Viewport());
        const wxImage planAfter = ScreenOf(Plan());
        const auto changedAt = [&](const wxImage& before, const wxImage& after, std::optional<wxRect> was,
                                   std::optional<wxRect> is) {
            int changed = 0;
            if (was)
                changed = std::max(changed, DifferingPixels(before, after, *was));
            if (is)
                changed = std::max(changed, DifferingPixels(before, after, *is));
            return changed;
        };
        const Item now = item.uuid.empty() ? step.item() : item;
        const std::optional<wxRect> after3D = Place3D(now);
        const std::optional<wxRect> after2D = Place2D(now);
        ASSERT_TRUE(before2D || after2D) << "the item is not in the plan";
        if (step.drawnIn3D) {
            ASSERT_TRUE(before3D || after3D) << "the item is not in the 3D viewport";
            EXPECT_GE(changedAt(viewportBefore, viewportAfter, before3D, after3D), kChangedPixels) << "3D viewport";
        } else {
            // Nothing of the frame changes, though the viewport took the
            // notice in.
            EXPECT_LT(DifferingShare(viewportBefore, viewportAfter), kFreshTolerance) << "3D viewport";
        }
        EXPECT_GE(changedAt(planBefore, planAfter, before2D, after2D), kChangedPixels) << "2D plan";

        // And the same as every view shows after a full update of the same
        // scene (a replaced scene would also be framed anew).
        const FrameCounts shown = Frames();
        scene_views::Notify(scene_views::kEverythingChanged & ~scene_views::kSceneReplaced);
        Settle(shown);
        EXPECT_LT(DifferingShare(viewportAfter, ScreenOf(Viewport())), kFreshTolerance) << "3D viewport";
        EXPECT_LT(DifferingShare(planAfter, ScreenOf(Plan())), kFreshTolerance) << "2D plan";
    }
    // At least this many pixels at the item change.
    static constexpr int kChangedPixels = 6;
    // A fresh render may differ from what the step showed in no more than
    // this share of the pixels.
    static constexpr double kFreshTolerance = 0.002;

    scene_views::ScopedNoticeState noticeState;
    NoticeLog log;
    std::unique_ptr<scene_views::ScopedSubscription> logged;
};

TEST_F(ViewNoticeWindow, EveryPathShowsItsChangeInBothViewersAfterOneTurn) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, kFestival);
    OpenFestival(file);
    if (HasFatalFailure())
        return;

    FixtureTablePanel* fixtures = frame->GetFixturePanel();
    HoistTablePanel* hoists = frame->GetHoistPanel();
    TrussTablePanel* trusses = frame->GetTrussPanel();
    SceneObjectTablePanel* objects = frame->GetSceneObjectPanel();
    constexpr SceneChanges F = scene_views::kFixturesChanged;
    constexpr SceneChanges T = scene_views::kTrussesChanged;
    constexpr SceneChanges S = scene_views::kSupportsChanged;
    constexpr SceneChanges O = scene_views::kSceneObjectsChanged;
    constexpr SceneChanges Sel = scene_views::kSelectionChanged;
    constexpr SceneChanges L = scene_views::kLayersChanged;
    // Fixtures rebuild their table, the hoists' (loads), the Layers pane,
    // the Rigging pane and both viewers; the Summary pane shows the kind of
    // the page shown.
    constexpr unsigned kFixtureViews = kFixtureTable | kHoistTable | kLayerPane | kRiggingPane | kViewers;
    constexpr SceneChanges kUndone = scene_views::kItemsChanged | Sel | L;
    constexpr unsigned kEveryView = kTables | kLayerPane | kSummaryPane | kRiggingPane | kViewers;
    std::string converted;   // the hoist Convert to Hoist made
    std::string riderTruss;  // a truss of the rider text
    const auto fixture = [&](int id) { return [&, id] { return Item{SceneItemKind::Fixture, FixtureWithId(id)}; }; };
    // A stage platform in the middle of the stage and the lighting pipe
    // above it: both viewers draw them.
    std::string platformUuid;
    const auto platform = [&] {
        if (platformUuid.empty())
            platformUuid = ObjectNear("Bühnenpodest", -1.0f, -1.0f);
        return Item{SceneItemKind::SceneObject, platformUuid};
    };
    const auto pipe = [&] { return Item{SceneItemKind::SceneObject, ObjectNear("Beleuchtungsrohr", -2.0f, -1.0f)}; };
    std::string pipeLayer;

    const Step steps[] = {
        {"fixture cell edit (Pos X)", nullptr, fixture(1001),
         [&] { EditCell(fixtures, FixtureWithId(1001), fixture_table::kPosX, "-7.5"); }, F,
         kFixtureViews | kSummaryPane},
        {"fixture edit dialog (Pos Y)", nullptr, fixture(1003),
         [&] {
             dialogs.AnswerWith([](wxDialog* dialog) {
                 auto* edit = dynamic_cast<FixtureEditDialog*>(dialog);
                 if (!edit)
                     return wxID_CANCEL;
                 edit->GetTextField(fixture_table::kPosY)->SetValue("1.5");
                 wxCommandEvent apply(wxEVT_BUTTON, wxID_APPLY);
                 edit->ProcessWindowEvent(apply);
                 return wxID_OK;
             });
             fixtures->OpenEditDialog(fixtures->FindRowByUuid(FixtureWithId(1003)));
         },
         F, kFixtureViews | kSummaryPane},
        // The Summary pane shows the objects page's kind from here on.
        // An object's edit may have changed its model: the plans draw the
        // symbols anew.
        {"object cell edit (Pos Y)", [&] { ShowPage(cmd::ShowObjectsPage); }, pipe,
         [&] { EditCell(objects, pipe().uuid, object_table::kPosY, "2"); }, O | scene_views::kSymbolsChanged,
         kObjectTable | kLayerPane | kSummaryPane | kViewers},
        {"delete from the objects table", [&] { UserSelects(objects, {platform().uuid}); }, platform,
         [&] { objects->DeleteSelected(true); }, O | Sel, kObjectTable | kLayerPane | kSummaryPane | kViewers},
        {"undo (the platform back)", nullptr, platform, [&] { Command(cmd::Undo); }, kUndone, kEveryView},
        {"redo (the platform gone again)", nullptr, platform, [&] { Command(cmd::Redo); }, kUndone, kEveryView},
        {"Edit > Delete of a fixture picked in the 3D viewport",
         [&] {
             ShowPage(cmd::ShowFixturesPage);
             ClickIn3D(Item{SceneItemKind::Fixture, FixtureWithId(204)});
         },
         fixture(204), [&] { Command(cmd::Delete); }, F | Sel, kFixtureViews | kSummaryPane},
        {"Convert to Hoist of a fixture picked in the plan",
         [&] {
             ClickIn2D(Item{SceneItemKind::Fixture, FixtureWithId(1002)});
         },
         fixture(1002),
         [&] {
             Command(cmd::ConvertToHoist);
             ASSERT_EQ(config.GetSelectedSupports().size(), 1u);
             converted = config.GetSelectedSupports()[0];
         },
         F | S | Sel, kFixtureViews | kSummaryPane},
        {"hoist cell edit (Pos X)", [&] { ShowPage(cmd::ShowHoistsPage); },
         [&] {
             return Item{SceneItemKind::Support, converted};
         },
         [&] { EditCell(hoists, converted, hoist_table::kPosX, "7.5"); }, S,
         kHoistTable | kLayerPane | kSummaryPane | kRiggingPane | kViewers, false},
        {"console position command (x ++1 of a selected fixture)",
         [&] {
             ShowPage(cmd::ShowFixturesPage);
             SelectOnly(SceneItemKind::Fixture, {FixtureWithId(110)});
         },
         fixture(110), [&] { ConsoleEnters("x ++1"); }, F, kFixtureViews | kSummaryPane},
        // The tables show layer names: they reload too.
        {"a layer hidden in the Layers pane", [&] { pipeLayer = config.GetScene().sceneObjects.at(pipe().uuid).layer; },
         pipe, [&] { SetLayerVisible(pipeLayer.empty() ? "No Layer" : pipeLayer, false); }, L,
         kTables | kLayerPane | kViewers},
        {"rider text import", [&] { ShowPage(cmd::ShowTrussesPage); },
         [&] {
             // The truss the text makes, once it is there.
             riderTruss = config.GetScene().trusses.empty() ? std::string() : config.GetScene().trusses.begin()->first;
             return Item{SceneItemKind::Truss, riderTruss};
         },
         [&] {
             AnswerRiderText("2 truss 40x40 3m para LX\n");
             Command(cmd::ImportRiderText);
         },
         F | T | S | O | Sel | L, kEveryView},
        {"truss cell edit (Pos Y)", nullptr,
         [&] {
             return Item{SceneItemKind::Truss, riderTruss};
         },
         [&] { EditCell(trusses, riderTruss, truss_table::kPosY, "-3"); }, T,
         kTrussTable | kHoistTable | kLayerPane | kSummaryPane | kRiggingPane | kViewers},
    };
    for (const Step& step : steps) {
        Run(step);
        if (HasFatalFailure())
            return;
    }
}

// Pixels of the table's hover green (0, 200, 0) in the area of the screen.
int HoverGreenPixels(const wxImage& image) {
    int n = 0;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            if (std::abs(image.GetRed(x, y) - 0) + std::abs(image.GetGreen(x, y) - 200) +
                    std::abs(image.GetBlue(x, y) - 0) <
                40) {
                ++n;
            }
        }
    }
    return n;
}

TEST_F(ViewNoticeWindow, HoverInAViewerPaintsTheRowUntilThePointerLeavesAndAPickScrollsTheTable) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, kFestival);
    OpenFestival(file);
    if (HasFatalFailure())
        return;
    ShowPage(cmd::ShowFixturesPage);
    Settle(Frames());
    FixtureTablePanel* fixtures = frame->GetFixturePanel();
    wxDataViewListCtrl* table = fixtures->GetTableControl();
    // What the X server shows of the table, and the colour the hovered
    // row's cells are given.
    const auto tableOnScreen = [&] { return ScreenOf(table); };
    const auto rowColour = [&](const std::string& uuid) {
        const wxDataViewItemAttr* attr =
            fixtures->GetStore()->FindRowAttr(static_cast<unsigned>(fixtures->FindRowByUuid(uuid)));
        return attr && attr->HasBackgroundColour() ? attr->GetBackgroundColour() : wxColour();
    };
    const auto topRow = [&] { return fixtures->GetStore()->GetRow(table->GetTopItem()); };

    // A fixture near the top of the list, drawn in the middle of the rig,
    // hovered in each viewer.
    const Item hovered{SceneItemKind::Fixture, FixtureWithId(103)};
    struct Pointer {
        const char* name;
        wxWindow* view;
        std::function<std::optional<wxRect>()> place;
        std::function<void(wxMouseEvent&)> enter, move, leave;
    };
    const Pointer pointers[] = {
        {"3D viewport", Viewport(), [&] { return Place3D(hovered); },
         [&](wxMouseEvent& e) { Viewport()->OnEnterWindow(e); }, [&](wxMouseEvent& e) { Viewport()->OnMotion(e); },
         [&](wxMouseEvent& e) { Viewport()->OnLeaveWindow(e); }},
        {"2D plan", Plan(), [&] { return Place2D(hovered); }, [&](wxMouseEvent& e) { Plan()->OnEnterWindow(e); },
         [&](wxMouseEvent& e) { Plan()->OnMouseMove(e); }, [&](wxMouseEvent& e) { Plan()->OnLeaveWindow(e); }},
    };
    for (const Pointer& pointer : pointers) {
        SCOPED_TRACE(pointer.name);
        const std::optional<wxRect> at = pointer.place();
        ASSERT_TRUE(at.has_value());
        const wxImage tableBefore = tableOnScreen();
        const wxImage viewBefore = ScreenOf(pointer.view);
        ASSERT_EQ(HoverGreenPixels(tableBefore), 0);

        // The pointer over it: the shared hover, the row green, the
        // viewer's highlight at the fixture.
        FrameCounts frames = Frames();
        wxMouseEvent enter = Mouse(wxEVT_ENTER_WINDOW, Centre(*at));
        pointer.enter(enter);
        wxMouseEvent move = Mouse(wxEVT_MOTION, Centre(*at));
        pointer.move(move);
        ASSERT_TRUE(shelltest::PumpUntil([&] { return scene_views::Hover().uuid == hovered.uuid; }, 3000));
        Settle(frames);
        EXPECT_EQ(scene_views::Hover().kind, SceneItemKind::Fixture);
        EXPECT_EQ(rowColour(hovered.uuid), wxColour(0, 200, 0));
        // Most of a row of green.
        EXPECT_GT(HoverGreenPixels(tableOnScreen()), table->GetClientSize().GetWidth() * 8)
            << "the hovered row is not green";
        EXPECT_GE(DifferingPixels(viewBefore, ScreenOf(pointer.view), *at), kChangedPixels)
            << "no highlight at the fixture in the viewer";

        // The pointer leaves: no hover, the row and the viewer as before.
        frames = Frames();
        wxMouseEvent leave = Mouse(wxEVT_LEAVE_WINDOW, wxPoint(-5, -5));
        pointer.leave(leave);
        Settle(frames);
        EXPECT_TRUE(scene_views::Hover().uuid.empty());
        EXPECT_FALSE(rowColour(hovered.uuid).IsOk());
        const wxImage tableAfter = tableOnScreen();
        EXPECT_EQ(HoverGreenPixels(tableAfter), 0) << "the row stays green";
        EXPECT_LT(DifferingShare(tableBefore, tableAfter), kFreshTolerance);
        EXPECT_LT(DifferingShare(viewBefore, ScreenOf(pointer.view)), kFreshTolerance);
    }

    // A click on a fixture far down the list: the table scrolls to its row.
    const Item picked{SceneItemKind::Fixture, FixtureWithId(513)};
    const int pickedRow = fixtures->FindRowByUuid(picked.uuid);
    const int topBefore = topRow();
    ASSERT_GT(pickedRow, topBefore + table->GetCountPerPage()) << "the row is visible already";
    const FrameCounts frames = Frames();
    ClickIn3D(picked);
    Settle(frames);
    EXPECT_EQ(config.GetSelectedFixtures(), std::vector<std::string>{picked.uuid});
    const int topAfter = topRow();
    EXPECT_NE(topAfter, topBefore);
    EXPECT_LE(topAfter, pickedRow);
    EXPECT_LT(pickedRow, topAfter + table->GetCountPerPage());
    EXPECT_EQ(fixtures->GetSelectedUuids(), std::vector<std::string>{picked.uuid});
}

}  // namespace
