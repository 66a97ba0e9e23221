// The 3D viewport driven through its handlers with synthetic events on a
// shown frame, with the table page shown set through the scene notice:
// frames drawn only when wanted (idle ticks draw nothing, a camera move and
// an expose do), pause, the resource update and its context, the camera
// operations, the notices it hears (each brings the next frame up to date)
// and those it gives (selections by click and band with their undo steps,
// the double-click patch, the context menu, the render style), the shared
// hover cleared on leaving, keys, and the PNG export read back.
#include "gui/viewer3d/viewer3d_panel.h"  // GL headers come first

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "core/scene/glb_writer.h"
#include "core/scene/scene_view_refresh.h"
#include "gui/dialogs/fixture_patch_dialog.h"
#include "gui/shell/pointer_grab.h"
#include "gl_test_fixture.h"
#include "mvr/import/mvr_importer.h"
#include "mvr/project/mvr_project_io.h"
#include "screen_read.h"
#include "tests/gui/dialogs/fixture_patch_answer.h"
#include "tests/gui/shell/shell_test_support.h"
#include "viewer3d/renderer/scene_geometry_renderer.h"
#include "viewer3d/renderer/viewer3d_controller.h"

namespace {

// The items stand on a row off the axes, which the frame draws over the
// origin.
constexpr float kRowY = 0.5f;

Fixture MakeFixtureAt(const std::string& uuid, float xMetres, const std::string& type = "Spot",
                      const std::string& position = "") {
    Fixture fixture;
    fixture.uuid = uuid;
    fixture.name = uuid;
    fixture.typeName = type;
    fixture.positionName = position;
    fixture.fixtureId = 1;
    fixture.transform.o = {xMetres * 1000.0f, kRowY * 1000.0f, 0.0f};
    return fixture;
}

// What a table hears of the scene notice.
struct NoticeLog : scene_views::SceneViewListener {
    std::vector<scene_views::SceneNotice> notices;
    void OnSceneChanged(const scene_views::SceneNotice& notice) override { notices.push_back(notice); }
    // The notices that named any of the bits.
    std::size_t Count(scene_views::SceneChanges bits) const {
        return static_cast<std::size_t>(
            std::count_if(notices.begin(), notices.end(), [bits](const auto& n) { return n.Has(bits); }));
    }
    bool LastCameFrom(const void* view) const { return !notices.empty() && notices.back().CameFrom(view); }
};

// Runs the event loop for a while (the ticker's events included).
void PumpFor(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
        wxMilliSleep(2);
    }
}

class Viewer3DPanelTest : public ::testing::Test {
protected:
    shelltest::ScopedHome home;
    shelltest::CapturedWxLog wxlog;
    scene_views::ScopedNoticeState noticeState;
    NoticeLog log;
    scene_views::ScopedSubscription logged{&log, scene_views::ViewOrder::Table};
    ConfigManager& config = ConfigManager::Get();
    testsupport::TempDir models;
    wxFrame* frame = nullptr;
    Viewer3DPanel* panel = nullptr;
    std::unique_ptr<console_sink::ScopedHandler> console;

    void SetUp() override {
        config.GetScene().Clear();
        config.ClearHistory();
        config.SetSelectedFixtures({});
        config.SetSelectedTrusses({});
        config.SetSelectedSceneObjects({});
        config.SetHiddenLayers({});
        config.SetValue("viewer3d_render_style", "standard");
        console = std::make_unique<console_sink::ScopedHandler>([](const std::string&) {});
        scene_views::SetActiveTableKind(SceneItemKind::Fixture);
    }
    void TearDown() override {
        if (frame) {
            frame->Destroy();
        }
        shelltest::Pump(3);
        config.GetScene().Clear();
        config.ClearHistory();
        config.SetHiddenLayers({});
        config.SetSelectedFixtures({});
        config.SetSelectedTrusses({});
        config.SetSelectedSceneObjects({});
    }
    // Two fixtures one metre apart on the x axis and a truss from -2.5 to
    // -1.5 m.
    void BuildScene() {
        config.GetScene().fixtures["F1"] = MakeFixtureAt("F1", 0.0f, "Spot", "Truss 1");
        config.GetScene().fixtures["F2"] = MakeFixtureAt("F2", 1.0f, "Wash", "Truss 1");
        Truss truss;
        truss.uuid = "T1";
        truss.name = "T1";
        truss.lengthMm = 1000.0f;
        truss.transform.o = {-2500.0f, kRowY * 1000.0f, 0.0f};
        config.GetScene().trusses["T1"] = truss;
    }
    // A 1 m cube (a scene object) at x metres on the row, on a layer.
    void AddCube(const std::string& uuid, float xMetres, const std::string& layer = "") {
        if (!std::filesystem::exists(models.path() / "cube.glb")) {
            ASSERT_TRUE(WritePrimitiveSpecGlb("primitive:cube", models.path() / "cube.glb"));
        }
        config.GetScene().basePath = PathToUtf8String(models.path());
        SceneObject object;
        object.uuid = uuid;
        object.name = uuid;
        object.layer = layer;
        object.modelFile = "cube.glb";
        object.transform.o = {xMetres * 1000.0f, kRowY * 1000.0f, -500.0f};
        config.GetScene().sceneObjects[uuid] = object;
    }
    void Show() {
        // Above the pointer of the test server (its centre), so that no real
        // motion reaches the canvas.
        frame = new wxFrame(nullptr, wxID_ANY, "viewport", wxPoint(0, 0), wxSize(1100, 450));
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        panel = new Viewer3DPanel(frame);
        panel->SetMinSize(wxSize(640, 360));
        Viewer3DPanel::SetInstance(panel);
        row->Add(panel, 1, wxEXPAND);
        frame->SetSizer(row);
        frame->Show();
        frame->Layout();
        shelltest::Pump(10);
        // Straight down on the first fixture: its centre is the window's.
        panel->GetCamera().SetOrientation(0.0f, 89.0f);
        panel->GetCamera().SetDistance(4.0f);
        panel->GetCamera().SetTarget(0.0f, 0.0f, 0.0f);
        panel->UpdateScene();
        Paint();
    }
    // One cube on the row at the origin, shown and drawn: its place, a
    // corner of the background and their mean colours.
    struct DrawnCube {
        wxPoint at;
        wxPoint corner;
        std::array<int, 3> cube;
        std::array<int, 3> background;
    };
    DrawnCube ShowOneCube() {
        AddCube("A", 0.0f, "Stage");
        Show();
        PumpFor(std::chrono::milliseconds(100));
        DrawnCube drawn{Projected(0.0f), wxPoint(6, 6), {}, {}};
        drawn.background = MeanAround(Screen(), drawn.corner);
        drawn.cube = MeanAround(Screen(), drawn.at);
        return drawn;
    }
    // The active table page, as the main window's notebook sets it.
    void ShowPage(SceneItemKind kind) {
        scene_views::SetActiveTableKind(kind);
        scene_views::Flush();
    }
    // One frame painted now (the ticker paints on its own too).
    void Paint() {
        const std::size_t before = panel->GetCounters().framesPainted;
        panel->Refresh();
        panel->Update();
        shelltest::PumpUntil([&] { return panel->GetCounters().framesPainted > before; }, 100);
    }
    wxPoint Centre() const {
        const wxSize size = panel->GetClientSize();
        return {size.GetWidth() / 2, size.GetHeight() / 2};
    }
    // The window position of a point of the row on the ground under the top
    // view.
    wxPoint Projected(float x) const {
        const wxSize size = panel->GetClientSize();
        const double pixelsPerMetre = size.GetHeight() / 2.0 / (4.0 * std::tan(22.5 * std::acos(-1.0) / 180.0));
        return {static_cast<int>(size.GetWidth() / 2 + x * pixelsPerMetre),
                static_cast<int>(size.GetHeight() / 2 - kRowY * pixelsPerMetre)};
    }
    // What the X server shows of the canvas now.
    wxImage Screen() const {
        return testsupport::ReadScreen(wxRect(panel->GetScreenPosition(), panel->GetClientSize()));
    }
    // The mean colour of the 9 x 9 pixels around a point.
    static std::array<int, 3> MeanAround(const wxImage& image, wxPoint at) {
        std::array<long, 3> sum{};
        int n = 0;
        for (int y = at.y - 4; y <= at.y + 4; ++y) {
            for (int x = at.x - 4; x <= at.x + 4; ++x) {
                if (x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight())
                    continue;
                sum[0] += image.GetRed(x, y);
                sum[1] += image.GetGreen(x, y);
                sum[2] += image.GetBlue(x, y);
                ++n;
            }
        }
        if (n == 0)
            return {-1, -1, -1};
        return {static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n), static_cast<int>(sum[2] / n)};
    }
    static int Distance(const std::array<int, 3>& a, const std::array<int, 3>& b) {
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
    }
    // Pumps until the panel has heard one more notice and drawn a frame
    // after it, without asking it to paint.
    bool OneTurn(std::size_t& rebuilds) {
        const std::size_t frames = panel->GetCounters().framesPainted;
        const bool heard = shelltest::PumpUntil(
            [&] {
                return panel->GetCounters().noticeRebuilds > rebuilds && panel->GetCounters().framesPainted > frames;
            },
            300);
        rebuilds = panel->GetCounters().noticeRebuilds;
        return heard;
    }
    // Whether every corner of every box of the scene lies in front of the
    // camera and projects inside the canvas (45 degrees high, as drawn).
    bool SceneInsideView() const {
        const OrbitCamera& camera = panel->GetCamera();
        float ex = 0.0f;
        float ey = 0.0f;
        float ez = 0.0f;
        camera.GetEye(ex, ey, ez);
        const std::array<double, 3> eye{ex, ey, ez};
        std::array<double, 3> f{camera.currentTargetX - ex, camera.currentTargetY - ey, camera.currentTargetZ - ez};
        const auto norm = [](std::array<double, 3> v) {
            const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            return std::array<double, 3>{v[0] / l, v[1] / l, v[2] / l};
        };
        const auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
            return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                         a[0] * b[1] - a[1] * b[0]};
        };
        const auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
            return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
        };
        f = norm(f);
        const std::array<double, 3> r = norm(cross(f, {0.0, 0.0, 1.0}));
        const std::array<double, 3> u = cross(r, f);
        const wxSize size = panel->GetClientSize();
        const double tv = std::tan(22.5 * std::acos(-1.0) / 180.0);
        const double th = tv * size.GetWidth() / size.GetHeight();
        std::size_t boxes = 0;
        for (const auto* map : {&panel->GetController().GetSceneObjectBounds(),
                                &panel->GetController().GetFixtureBounds(), &panel->GetController().GetTrussBounds()}) {
            for (const auto& [uuid, box] : *map) {
                ++boxes;
                for (int corner = 0; corner < 8; ++corner) {
                    const std::array<double, 3> v{((corner & 1) ? box.maxX : box.minX) - eye[0],
                                                  ((corner & 2) ? box.maxY : box.minY) - eye[1],
                                                  ((corner & 4) ? box.maxZ : box.minZ) - eye[2]};
                    const double depth = dot(v, f);
                    if (depth <= 0.0 || std::fabs(dot(v, r)) > depth * th || std::fabs(dot(v, u)) > depth * tv) {
                        return false;
                    }
                }
            }
        }
        return boxes > 0;
    }
    static wxMouseEvent Mouse(wxEventType type, wxPoint at, bool ctrl = false, bool shift = false) {
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.m_controlDown = ctrl;
        event.m_shiftDown = shift;
        event.m_leftDown = type == wxEVT_LEFT_DOWN || type == wxEVT_MOTION;
        return event;
    }
    void Click(wxPoint at, bool ctrl = false, bool shift = false) {
        wxMouseEvent down = Mouse(wxEVT_LEFT_DOWN, at, ctrl, shift);
        panel->OnLeftDown(down);
        wxMouseEvent up = Mouse(wxEVT_LEFT_UP, at, ctrl, shift);
        panel->OnLeftUp(up);
    }
    void Key(int code, bool shift = false, bool alt = false) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.m_shiftDown = shift;
        event.m_altDown = alt;
        panel->OnKeyDown(event);
    }
    std::size_t UndoSteps() const { return config.GetHistory().UndoCount(); }
    // The name of the last undo step (undone and redone again).
    std::string LastStep() {
        const std::string name = config.Undo();
        config.Redo();
        return name;
    }
};

TEST_F(Viewer3DPanelTest, IdleTicksDrawNothingWhileACameraMoveAndAnExposeDraw) {
    BuildScene();
    Show();
    // Settled, the viewport rests: over some 20 ticks nothing is drawn and
    // the ticker does not even post.
    PumpFor(std::chrono::milliseconds(300));
    const std::size_t frames = panel->GetCounters().framesPainted;
    const std::size_t events = panel->GetCounters().refreshEventsHandled;
    PumpFor(std::chrono::milliseconds(350));
    EXPECT_EQ(panel->GetCounters().framesPainted, frames);
    EXPECT_EQ(panel->GetCounters().refreshEventsHandled, events);
    EXPECT_FALSE(panel->IsFrameWanted());

    // An expose draws although nothing changed.
    Paint();
    EXPECT_EQ(panel->GetCounters().framesPainted, frames + 1);

    // An orbit drag: each step draws, and the camera turns.
    const float yaw = panel->GetCamera().currentYaw;
    wxMouseEvent down = Mouse(wxEVT_LEFT_DOWN, Centre());
    panel->OnLeftDown(down);
    const std::size_t beforeDrag = panel->GetCounters().framesPainted;
    for (int i = 1; i <= 10; ++i) {
        wxMouseEvent step = Mouse(wxEVT_MOTION, Centre() + wxSize(4 * i, 0));
        panel->OnMotion(step);
        const std::size_t now = panel->GetCounters().framesPainted;
        EXPECT_TRUE(shelltest::PumpUntil([&] { return panel->GetCounters().framesPainted > now; }, 100)) << i;
    }
    EXPECT_GE(panel->GetCounters().framesPainted, beforeDrag + 10);
    EXPECT_NEAR(panel->GetCamera().currentYaw, yaw + 20.0f, 1e-3f);
    wxMouseEvent up = Mouse(wxEVT_LEFT_UP, Centre() + wxSize(40, 0));
    panel->OnLeftUp(up);

    // While the interaction window is open the ticker draws what the camera
    // shows without being asked; after it the viewport rests again.
    ASSERT_TRUE(panel->ZoomToFit());
    Paint();
    const std::size_t ticked = panel->GetCounters().framesPainted;
    const std::size_t tickEvents = panel->GetCounters().refreshEventsHandled;
    panel->GetCamera().SetOrientation(panel->GetCamera().yaw + 10.0f, 60.0f);
    EXPECT_TRUE(shelltest::PumpUntil([&] { return panel->GetCounters().framesPainted > ticked; }, 100));
    EXPECT_GT(panel->GetCounters().refreshEventsHandled, tickEvents);
    PumpFor(std::chrono::milliseconds(400));
    EXPECT_FALSE(panel->IsInteracting());
    const std::size_t rested = panel->GetCounters().framesPainted;
    PumpFor(std::chrono::milliseconds(350));
    EXPECT_EQ(panel->GetCounters().framesPainted, rested);

    // Paused, nothing paints, not even on request.
    panel->SetPaused(true);
    shelltest::Pump(5);
    const std::size_t pausedFrames = panel->GetCounters().framesPainted;
    const std::size_t pausedEvents = panel->GetCounters().refreshEventsHandled;
    wxThreadEvent queued(EVT_VIEWER3D_REFRESH);
    panel->OnRefreshThreadEvent(queued);
    panel->Refresh();
    panel->Update();
    shelltest::Pump(20);
    EXPECT_EQ(panel->GetCounters().framesPainted, pausedFrames);
    EXPECT_EQ(panel->GetCounters().refreshEventsHandled, pausedEvents);
    panel->SetPaused(false);
    Paint();
    EXPECT_GT(panel->GetCounters().framesPainted, pausedFrames);

    panel->StopRefreshThread();
    EXPECT_FALSE(panel->IsRefreshThreadRunning());
    // Without the ticker the panel still paints on request.
    Paint();
    EXPECT_TRUE(wxlog.messages.empty());
}

TEST_F(Viewer3DPanelTest, ANoticeOfEachKindReachesThePanelOnceAndShowsInTheNextFrame) {
    AddCube("A", 0.0f, "Stage");
    Show();
    PumpFor(std::chrono::milliseconds(100));
    const wxPoint a = Projected(0.0f);
    const wxPoint fixtureSpot = Projected(-1.5f);
    const wxPoint corner(6, 6);
    struct Case {
        const char* name;
        std::function<void()> change;
        scene_views::SceneChanges bits;
        wxPoint where;
    };
    const Case cases[] = {
        {"scene objects: the cube moves away", [&] { config.GetScene().sceneObjects["A"].transform.o[0] = 3000.0f; },
         scene_views::kSceneObjectsChanged, a},
        {"scene objects: and back", [&] { config.GetScene().sceneObjects["A"].transform.o[0] = 0.0f; },
         scene_views::kSceneObjectsChanged, a},
        {"selection: the cube is highlighted", [&] { config.SetSelectedSceneObjects({"A"}); },
         scene_views::kSelectionChanged, a},
        {"selection: and no longer", [&] { config.SetSelectedSceneObjects({}); }, scene_views::kSelectionChanged, a},
        {"layers: its layer hidden", [&] { config.SetHiddenLayers({"Stage"}); }, scene_views::kLayersChanged, a},
        {"layers: shown again", [&] { config.SetHiddenLayers({}); }, scene_views::kLayersChanged, a},
        {"fixtures: one added", [&] { config.GetScene().fixtures["F"] = MakeFixtureAt("F", -1.5f); },
         scene_views::kFixturesChanged, fixtureSpot},
        {"fixtures: and removed", [&] { config.GetScene().fixtures.erase("F"); }, scene_views::kFixturesChanged,
         fixtureSpot},
        {"trusses: one added",
         [&] {
             Truss truss;
             truss.uuid = "T";
             truss.name = "T";
             truss.lengthMm = 1000.0f;
             truss.widthMm = 400.0f;
             truss.heightMm = 400.0f;
             truss.transform.o = {-2000.0f, kRowY * 1000.0f - 200.0f, 0.0f};
             config.GetScene().trusses["T"] = truss;
         },
         scene_views::kTrussesChanged, Projected(-2.0f)},
        {"settings: a white background", [&] { config.SetValue("viewer3d_render_style", "white"); },
         scene_views::kViewSettingsChanged, corner},
        {"settings: the standard one", [&] { config.SetValue("viewer3d_render_style", "standard"); },
         scene_views::kViewSettingsChanged, corner},
        {"a new scene without the cube", [&] { config.GetScene().sceneObjects.clear(); }, scene_views::kSceneReplaced,
         a},
    };
    std::size_t rebuilds = panel->GetCounters().noticeRebuilds;
    for (const Case& c : cases) {
        const std::array<int, 3> before = MeanAround(Screen(), c.where);
        c.change();
        scene_views::Notify(c.bits);
        ASSERT_TRUE(OneTurn(rebuilds)) << c.name;
        PumpFor(std::chrono::milliseconds(60));
        EXPECT_EQ(panel->GetCounters().noticeRebuilds, rebuilds) << c.name << ": once";
        const std::array<int, 3> after = MeanAround(Screen(), c.where);
        EXPECT_GT(Distance(before, after), 30) << c.name;
    }
}

// Pixels where the two images differ in any channel by more than `tolerance`.
std::size_t DifferingPixels(const wxImage& a, const wxImage& b, int tolerance = 0) {
    if (a.GetSize() != b.GetSize()) {
        return static_cast<std::size_t>(std::max(a.GetWidth() * a.GetHeight(), b.GetWidth() * b.GetHeight()));
    }
    std::size_t differing = 0;
    const unsigned char* p = a.GetData();
    const unsigned char* q = b.GetData();
    const std::size_t pixels = static_cast<std::size_t>(a.GetWidth()) * static_cast<std::size_t>(a.GetHeight());
    for (std::size_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < 3; ++c) {
            if (std::abs(int(p[i * 3 + c]) - int(q[i * 3 + c])) > tolerance) {
                ++differing;
                break;
            }
        }
    }
    return differing;
}

// A new selection alone is drawn over the image kept of the scene with
// nothing selected: each such frame shows the pixels of a full frame with
// that selection, and those of a viewport that keeps no image but at the
// highlight's rim (the samples of its edge); the highlight comes and goes
// with the item.
TEST_F(Viewer3DPanelTest, ASelectionIsDrawnOverTheKeptImageWithThePixelsOfAFullFrame) {
    AddCube("A", 0.0f);
    AddCube("B", 1.5f);
    Show();
    ShowPage(SceneItemKind::SceneObject);
    panel->StopRefreshThread();
    // Fills drawn one by one: the merged buffers, built or not by the
    // frames before, move an edge pixel here and there.
    panel->GetController().GetGeometryRenderer().SetMergedFillsEnabled(false);
    Paint();
    shelltest::Pump(3);
    ASSERT_TRUE(panel->HasKeptImage());
    // A's corner, off the axes.
    const wxPoint a = Projected(-0.3f) + wxSize(0, 12);
    const std::array<int, 3> plain = MeanAround(Screen(), a);
    const std::vector<std::vector<std::string>> selections = {{"A"}, {"B"}, {"A", "B"}, {}};
    for (const std::vector<std::string>& selection : selections) {
        SCOPED_TRACE(::testing::PrintToString(selection));
        panel->SetSelectedUuids(selection);
        const std::size_t fromImage = panel->GetCounters().keptImageFrames;
        Paint();
        EXPECT_EQ(panel->GetCounters().keptImageFrames, fromImage + 1) << "drawn from the kept image";
        const wxImage over = Screen();
        // Anything else changed: the scene is drawn again, with the
        // selection over it.
        panel->RefreshView();
        Paint();
        EXPECT_EQ(panel->GetCounters().keptImageFrames, fromImage + 1) << "a full frame";
        EXPECT_EQ(DifferingPixels(over, Screen()), 0u);
        panel->SetKeptImageEnabled(false);
        Paint();
        const wxImage whole = Screen();
        // Only the edges differ, resolved from their samples once more.
        EXPECT_LT(DifferingPixels(over, whole, 2), std::size_t(whole.GetWidth() * whole.GetHeight() / 25))
            << "a frame without the image";
        panel->SetKeptImageEnabled(true);
        Paint();
        const bool shown = std::find(selection.begin(), selection.end(), "A") != selection.end();
        EXPECT_EQ(Distance(plain, MeanAround(over, a)) > 30, shown) << "the highlight at A";
        EXPECT_LT(Distance(MeanAround(whole, a), MeanAround(over, a)), 6) << "the same colour at A";
    }
}

// The kept image goes with any change but the selection: the frame after
// a camera move, a moved item, a new size or another style draws the scene
// and shows the change, then keeps a new image.
TEST_F(Viewer3DPanelTest, TheKeptImageIsDroppedOnACameraSceneSizeOrStyleChange) {
    AddCube("A", 0.0f);
    AddCube("B", 1.0f);
    Show();
    ShowPage(SceneItemKind::SceneObject);
    panel->StopRefreshThread();
    Paint();
    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"camera", [&] { panel->GetCamera().SetTarget(0.5f, 0.0f, 0.0f); }},
        {"scene",
         [&] {
             config.GetScene().sceneObjects["B"].transform.o[0] = 2000.0f;
             scene_views::Notify(scene_views::kSceneObjectsChanged);
             scene_views::Flush();
         }},
        {"size",
         [&] {
             frame->SetSize(wxSize(900, 450));
             shelltest::PumpUntil([&] { return panel->GetClientSize().GetWidth() < 1000; }, 100);
         }},
        {"style", [&] { config.SetValue("viewer3d_render_style", "white"); }},
    };
    // Painted until a new selection alone is drawn from the image (an
    // animated camera has reached its target).
    const auto settled = [&] {
        for (int i = 0; i < 100; ++i) {
            const std::size_t fromImage = panel->GetCounters().keptImageFrames;
            panel->SetSelectedUuids({});
            Paint();
            if (panel->GetCounters().keptImageFrames > fromImage) {
                return true;
            }
        }
        return false;
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        ASSERT_TRUE(settled());
        ASSERT_TRUE(panel->HasKeptImage());
        const wxImage before = Screen();
        const std::size_t fromImage = panel->GetCounters().keptImageFrames;
        change.apply();
        Paint();
        EXPECT_EQ(panel->GetCounters().keptImageFrames, fromImage) << "the scene is drawn";
        EXPECT_GT(DifferingPixels(before, Screen()), 500u) << "and shows the change";
        // A new image: a selection is drawn over it.
        panel->SetSelectedUuids({"A"});
        Paint();
        EXPECT_EQ(panel->GetCounters().keptImageFrames, fromImage + 1);
    }
}

// A new scene with nothing to draw (File > New) lets the GL context go with
// everything of it; the next scene is drawn in a fresh one, and the empty
// one shows the bare background in between.
TEST_F(Viewer3DPanelTest, AnEmptyNewSceneLetsTheContextGoAndTheNextSceneDrawsInAFreshOne) {
    const auto [a, corner, cube, background] = ShowOneCube();
    ASSERT_GT(Distance(cube, background), 30) << "the cube is drawn";
    std::size_t rebuilds = panel->GetCounters().noticeRebuilds;

    config.GetScene().sceneObjects.clear();
    scene_views::Notify(scene_views::kSceneReplaced);
    ASSERT_TRUE(OneTurn(rebuilds));
    PumpFor(std::chrono::milliseconds(60));
    EXPECT_GT(Distance(MeanAround(Screen(), a), cube), 30) << "nothing where the cube was";
    EXPECT_TRUE(panel->GetController().GetResourceState().modelCache.empty());

    AddCube("A", 0.0f, "Stage");
    scene_views::Notify(scene_views::kSceneObjectsChanged);
    ASSERT_TRUE(OneTurn(rebuilds));
    Paint();
    PumpFor(std::chrono::milliseconds(60));
    EXPECT_LT(Distance(MeanAround(Screen(), a), cube), 10) << "the cube again, as before";
    EXPECT_LT(Distance(MeanAround(Screen(), corner), background), 10) << "the same background";
}

// The viewport hidden (the 2D layout view, layout mode): a turn later its
// context goes with every object of it, the meshes stay; shown again it
// draws the same picture in a fresh context. Hidden and shown again within
// one turn (panes arranged anew) it keeps its context.
TEST_F(Viewer3DPanelTest, AHiddenViewportGivesBackItsContextAndDrawsTheSamePictureWhenShownAgain) {
    const auto [a, corner, cube, background] = ShowOneCube();
    ASSERT_GT(Distance(cube, background), 30) << "the cube is drawn";

    panel->Hide();
    panel->Show();
    PumpFor(std::chrono::milliseconds(30));
    EXPECT_TRUE(panel->HasGlContext()) << "shown again in the same turn";

    panel->Hide();
    PumpFor(std::chrono::milliseconds(30));
    EXPECT_FALSE(panel->HasGlContext());
    EXPECT_FALSE(panel->GetController().GetResourceState().modelCache.empty()) << "the meshes stay";

    panel->Show();
    frame->Layout();
    PumpFor(std::chrono::milliseconds(60));
    Paint();
    PumpFor(std::chrono::milliseconds(60));
    EXPECT_TRUE(panel->HasGlContext());
    EXPECT_LT(Distance(MeanAround(Screen(), a), cube), 10) << "the cube again, as before";
    EXPECT_LT(Distance(MeanAround(Screen(), corner), background), 10) << "the same background";
}

TEST_F(Viewer3DPanelTest, ResourceUpdatesWaitForTheNavigationAndTheirOwnContext) {
    testsupport::TempDir dir;
    ASSERT_TRUE(WritePrimitiveSpecGlb("primitive:cube", dir.path() / "beam.glb"));
    config.GetScene().basePath = PathToUtf8String(dir.path());
    BuildScene();
    config.GetScene().trusses["T1"].symbolFile = "beam.glb";
    Show();
    ASSERT_FALSE(panel->GetController().GetResourceState().modelCache.empty());

    // An idle paint with nothing changed reads no file and loads nothing.
    int reads = 0;
    panel->GetController().SetResourceReaders(
        [&](const std::string&, const std::string&, Mesh&) {
            ++reads;
            return false;
        },
        {});
    Paint();
    EXPECT_EQ(reads, 0);
    EXPECT_FALSE(panel->GetController().GetResourceState().modelCache.empty());
    panel->GetController().SetResourceReaders({}, {});

    // While the user navigates, a scene change waits for the next paint.
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelDelta = 0;
    wheel.m_wheelRotation = 120;
    const float distance = panel->GetCamera().distance;
    panel->OnMouseWheel(wheel);
    EXPECT_TRUE(panel->IsInteracting());
    EXPECT_EQ(panel->GetCamera().distance, distance);  // a zero delta zooms by nothing
    panel->GetController().ResetResourceUpdateCount();
    panel->UpdateScene();
    EXPECT_EQ(panel->GetController().GetResourceUpdateCount(), 0u);
    EXPECT_TRUE(panel->IsResourceUpdatePending());
    Paint();
    EXPECT_FALSE(panel->IsResourceUpdatePending());

    // Another canvas's context current: dropping the model deletes the
    // panel's buffers, never that canvas's same-numbered ones.
    // 200 ms after the last input the interaction is over.
    wxMilliSleep(250);
    Paint();
    EXPECT_FALSE(panel->IsInteracting());
    CORVALUME_GL_CONTEXT_OR_SKIP(other, 16, 16);
    std::vector<GLuint> buffers(64, 0);
    glGenBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
    for (GLuint name : buffers) {
        glBindBuffer(GL_ARRAY_BUFFER, name);
        glBufferData(GL_ARRAY_BUFFER, 16, nullptr, GL_STATIC_DRAW);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    config.GetScene().trusses.clear();
    ASSERT_TRUE(other.MakeCurrent());
    panel->UpdateScene();
    EXPECT_FALSE(panel->IsResourceUpdatePending());
    ASSERT_TRUE(other.MakeCurrent());
    for (GLuint name : buffers) {
        EXPECT_EQ(glIsBuffer(name), GL_TRUE) << name;
    }

    // Hidden, the panel only remembers that the resources are due.
    panel->Hide();
    panel->GetController().ResetResourceUpdateCount();
    panel->UpdateScene();
    EXPECT_TRUE(panel->IsResourceUpdatePending());
    EXPECT_EQ(panel->GetController().GetResourceUpdateCount(), 0u);
    panel->Show();

    // Destroying the panel releases its own objects only.
    ASSERT_TRUE(other.MakeCurrent());
    panel->Destroy();
    panel = nullptr;
    shelltest::Pump(3);
    ASSERT_TRUE(other.MakeCurrent());
    for (GLuint name : buffers) {
        EXPECT_EQ(glIsBuffer(name), GL_TRUE) << name;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
    EXPECT_EQ(Viewer3DPanel::Instance(), nullptr);
}

TEST_F(Viewer3DPanelTest, CameraOperations) {
    Show();
    OrbitCamera& camera = panel->GetCamera();

    // Presets; any other number changes nothing.
    const struct {
        int preset;
        float yaw, pitch;
    } presets[] = {{0, 0.0f, 89.0f}, {1, 0.0f, 0.0f}, {2, -90.0f, 0.0f}};
    for (const auto& p : presets) {
        panel->SetViewPreset(p.preset);
        EXPECT_EQ(camera.yaw, p.yaw) << p.preset;
        EXPECT_EQ(camera.currentPitch, p.pitch) << p.preset;
    }
    panel->SetViewPreset(3);
    EXPECT_EQ(camera.yaw, -90.0f);
    EXPECT_TRUE(panel->ResetCamera());
    EXPECT_EQ(camera.distance, 15.0f);
    EXPECT_EQ(camera.currentYaw, 45.0f);

    // Zoom to fit: nothing to frame, then a fixture.
    EXPECT_FALSE(panel->ZoomToFit());
    config.GetScene().fixtures["F1"] = MakeFixtureAt("F1", 4.0f);
    panel->UpdateScene();
    ASSERT_TRUE(panel->ZoomToFit());
    EXPECT_NEAR(camera.targetX, 4.0f, 0.5f);
    EXPECT_LT(camera.distance, 15.0f);
    EXPECT_TRUE(panel->IsInteracting());

    // The saved camera and its console line, written in the classic locale.
    config.SetFloat("camera_yaw", 10.0f);
    // A detail at DEBUG: the console does not show it by default.
    std::vector<std::string> lines;
    {
        console_sink::ScopedHandler capture(
            [&](const console_sink::Line& line) { lines.push_back(console_sink::DisplayText(line)); });
        panel->LoadCameraFromConfig();
    }
    EXPECT_EQ(lines, std::vector<std::string>{
                         "[DEBUG] Camera loaded: yaw=10.00 pitch=20.00 dist=30.00 target=(0.00, 0.00, 0.00)"});
    EXPECT_EQ(camera.currentYaw, 10.0f);
    EXPECT_EQ(camera.GetDistance(), 30.0f);
    config.SetFloat("camera_yaw", -20.0f);
    panel->LoadCameraFromConfig();
    EXPECT_EQ(camera.yaw, -20.0f);
    EXPECT_EQ(panel->GetCounters().loadCameraFromConfig, 2u);

    // The wheel moves the eye towards the look-at point in the middle of the
    // view, wherever the pointer is: the look-at point stays.
    camera.SetTarget(1.0f, 2.0f, 3.0f);
    camera.SetDistance(30.0f);
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelDelta = 120;
    wheel.m_wheelRotation = 120;
    wheel.SetPosition(wxPoint(3, 4));
    panel->OnMouseWheel(wheel);
    EXPECT_NEAR(camera.distance, 30.0f / 1.115f, 1e-3f);
    EXPECT_EQ(camera.targetX, 1.0f);
    EXPECT_EQ(camera.targetY, 2.0f);
    EXPECT_EQ(camera.targetZ, 3.0f);
}

TEST_F(Viewer3DPanelTest, KeysMoveTheCameraAndDeleteRespectsTextFields) {
    Show();
    OrbitCamera& camera = panel->GetCamera();
    camera.SetOrientation(0.0f, 20.0f);
    camera.SetDistance(30.0f);
    wxMouseEvent enter(wxEVT_ENTER_WINDOW);
    panel->OnEnterWindow(enter);

    Key(WXK_LEFT);
    EXPECT_EQ(camera.yaw, -5.0f);
    Key(WXK_UP);
    EXPECT_EQ(camera.pitch, 25.0f);
    camera.SetOrientation(0.0f, 20.0f);
    Key(WXK_LEFT, true);
    EXPECT_NEAR(camera.targetX, -0.1f, 1e-6f);
    Key(WXK_UP, true);
    EXPECT_NEAR(camera.targetZ, 0.1f, 1e-6f);
    Key(WXK_LEFT, false, true);
    EXPECT_NEAR(camera.distance, 26.906f, 0.01f);
    Key(WXK_DOWN, false, true);
    EXPECT_NEAR(camera.distance, 26.906f * (1.1f + 0.1f * 26.906f / 200.0f), 0.01f);
    EXPECT_FALSE(panel->IsInteracting());  // keys change the camera only

    // A text field holding the focus keeps its keys.
    auto* field = new wxTextCtrl(frame, wxID_ANY, "abc");
    field->SetFocus();
    shelltest::Pump(3);
    if (wxWindow::FindFocus() == field) {
        wxKeyEvent del(wxEVT_KEY_DOWN);
        del.m_keyCode = WXK_DELETE;
        panel->OnKeyDown(del);
        EXPECT_TRUE(del.GetSkipped());
        wxKeyEvent left(wxEVT_KEY_DOWN);
        left.m_keyCode = WXK_LEFT;
        panel->OnKeyDown(left);
        EXPECT_TRUE(left.GetSkipped());
        EXPECT_EQ(camera.yaw, 0.0f);
    }
    // Without a main window Delete goes on to others as well.
    panel->SetFocus();
    shelltest::Pump(3);
    wxKeyEvent del(wxEVT_KEY_DOWN);
    del.m_keyCode = WXK_DELETE;
    panel->OnKeyDown(del);
    EXPECT_TRUE(del.GetSkipped());
}

TEST_F(Viewer3DPanelTest, ClicksSelectWithOneUndoStepPerChangeAndSaySoOnce) {
    BuildScene();
    Show();
    const wxPoint f1 = Projected(0.0f);
    const wxPoint f2 = Projected(1.0f);
    const wxPoint empty(5, 5);
    scene_views::Flush();
    log.notices.clear();

    Click(f1);
    EXPECT_EQ(config.GetSelectedFixtures(), std::vector<std::string>{"F1"});
    EXPECT_EQ(UndoSteps(), 1u);
    EXPECT_EQ(LastStep(), "fixture selection");
    EXPECT_EQ(panel->GetController().GetSelectedUuids().count("F1"), 1u);
    // The tables hear of it on the next turn, once, from the viewport.
    EXPECT_TRUE(log.notices.empty());
    ASSERT_TRUE(shelltest::PumpUntil([&] { return !log.notices.empty(); }, 50));
    EXPECT_EQ(log.Count(scene_views::kSelectionChanged), 1u);
    EXPECT_TRUE(log.LastCameFrom(panel));
    Click(f1);
    EXPECT_EQ(UndoSteps(), 1u);
    scene_views::Flush();
    EXPECT_EQ(log.Count(scene_views::kSelectionChanged), 1u) << "an unchanged list says nothing";

    // Shift toggles the item in the stored selection.
    Paint();
    Click(f2, false, true);
    EXPECT_EQ(config.GetSelectedFixtures(), (std::vector<std::string>{"F1", "F2"}));
    Paint();
    Click(f1, false, true);
    EXPECT_EQ(config.GetSelectedFixtures(), std::vector<std::string>{"F2"});
    EXPECT_EQ(UndoSteps(), 3u);

    // Empty space empties the list, once.
    Paint();
    Click(empty);
    EXPECT_TRUE(config.GetSelectedFixtures().empty());
    EXPECT_EQ(UndoSteps(), 4u);
    Click(empty);
    EXPECT_EQ(UndoSteps(), 4u);

    // Ctrl+click is a band of zero size at the point.
    Paint();
    Click(f1, true);
    EXPECT_EQ(config.GetSelectedFixtures(), std::vector<std::string>{"F1"});
    EXPECT_EQ(UndoSteps(), 5u);

    // A drag is no click.
    Paint();
    wxMouseEvent down = Mouse(wxEVT_LEFT_DOWN, empty);
    panel->OnLeftDown(down);
    wxMouseEvent motion = Mouse(wxEVT_MOTION, wxPoint(45, 25));
    panel->OnMotion(motion);
    wxMouseEvent up = Mouse(wxEVT_LEFT_UP, wxPoint(45, 25));
    panel->OnLeftUp(up);
    EXPECT_EQ(config.GetSelectedFixtures(), std::vector<std::string>{"F1"});
    EXPECT_FALSE(panel->HasCapture());

    // The hoist page shown: the viewport picks nothing and keeps the lists.
    ShowPage(SceneItemKind::Support);
    Paint();
    Click(f2);
    EXPECT_EQ(config.GetSelectedFixtures(), std::vector<std::string>{"F1"});
    EXPECT_TRUE(panel->GetController().GetSelectedUuids().empty());
}

TEST_F(Viewer3DPanelTest, GlobalBandSelectsEveryKindInOneStepInTheTablesOrder) {
    BuildScene();
    Show();
    // The fixture table lists F2 above F1.
    struct Reversed : scene_views::TableRowOrder {
        std::vector<std::string> InRowOrder(std::vector<std::string> uuids) const override {
            std::sort(uuids.rbegin(), uuids.rend());
            return uuids;
        }
    } reversed;
    scene_views::SetTableRowOrder(SceneItemKind::Fixture, &reversed);
    Paint();
    scene_views::Flush();
    log.notices.clear();
    const wxSize size = panel->GetClientSize();
    wxMouseEvent down = Mouse(wxEVT_LEFT_DOWN, wxPoint(1, 1), true, true);
    panel->OnLeftDown(down);
    wxMouseEvent motion = Mouse(wxEVT_MOTION, wxPoint(size.GetWidth() - 2, size.GetHeight() - 2), true, true);
    panel->OnMotion(motion);
    Paint();  // draws the band
    wxMouseEvent up = Mouse(wxEVT_LEFT_UP, motion.GetPosition(), true, true);
    panel->OnLeftUp(up);
    EXPECT_EQ(UndoSteps(), 1u);
    EXPECT_EQ(LastStep(), "global selection");
    EXPECT_EQ(config.GetSelectedFixtures(), (std::vector<std::string>{"F2", "F1"}));
    EXPECT_EQ(config.GetSelectedTrusses(), std::vector<std::string>{"T1"});
    const auto& controllerSet = panel->GetController().GetSelectedUuids();
    EXPECT_EQ(controllerSet.size(), 3u);
    scene_views::Flush();
    EXPECT_EQ(log.Count(scene_views::kSelectionChanged), 1u);
    EXPECT_TRUE(log.LastCameFrom(panel));
    scene_views::SetTableRowOrder(SceneItemKind::Fixture, nullptr);

    // The truss page active: clicks select trusses, never fixtures.
    ShowPage(SceneItemKind::Truss);
    Paint();
    const wxPoint truss = Projected(-2.0f);
    Click(truss);
    EXPECT_EQ(config.GetSelectedTrusses(), std::vector<std::string>{"T1"});
    Click(wxPoint(5, 5));
    EXPECT_TRUE(config.GetSelectedTrusses().empty());
    EXPECT_EQ(LastStep(), "truss selection");
}

TEST_F(Viewer3DPanelTest, HoverIsSharedAndClearedOnLeavingHidingAndAnotherPage) {
    BuildScene();
    Show();
    const auto hoverAt = [&](wxPoint at) {
        wxMouseEvent motion = Mouse(wxEVT_MOTION, at);
        motion.m_leftDown = false;
        panel->OnMotion(motion);
        Paint();
    };
    hoverAt(Projected(1.0f));
    EXPECT_EQ(panel->GetHoveredUuid(), "F2");
    EXPECT_EQ(scene_views::Hover().uuid, "F2");
    EXPECT_EQ(scene_views::Hover().kind, SceneItemKind::Fixture);
    EXPECT_EQ(scene_views::Hover().origin, panel);
    scene_views::Flush();
    EXPECT_GE(log.Count(scene_views::kHoverChanged), 1u);
    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    panel->OnLeaveWindow(leave);
    EXPECT_EQ(panel->GetHoveredUuid(), "");
    EXPECT_TRUE(scene_views::Hover().uuid.empty());

    // Hidden while hovered: gone as well.
    hoverAt(Projected(1.0f));
    ASSERT_EQ(scene_views::Hover().uuid, "F2");
    panel->Hide();
    EXPECT_TRUE(scene_views::Hover().uuid.empty());
    EXPECT_EQ(panel->GetHoveredUuid(), "");
    panel->Show();
    shelltest::Pump(5);

    // Another table page: the fixture hover goes; the next frame finds the
    // truss under the pointer.
    hoverAt(Projected(-2.0f));
    hoverAt(Projected(1.0f));
    ASSERT_EQ(panel->GetHoveredUuid(), "F2");
    ShowPage(SceneItemKind::Truss);
    EXPECT_EQ(panel->GetHoveredUuid(), "");
    EXPECT_TRUE(scene_views::Hover().uuid.empty());
    hoverAt(Projected(-2.0f));
    EXPECT_EQ(panel->GetHoveredUuid(), "T1");
    EXPECT_EQ(scene_views::Hover().kind, SceneItemKind::Truss);
}

TEST_F(Viewer3DPanelTest, AHoveredItemIsHighlightedAtItsPlaceUntilThePointerLeaves) {
    AddCube("A", 0.0f);
    Show();
    ShowPage(SceneItemKind::SceneObject);
    Paint();
    const wxPoint a = Projected(0.0f);
    const std::array<int, 3> plain = MeanAround(Screen(), a);
    wxMouseEvent enter(wxEVT_ENTER_WINDOW);
    enter.SetPosition(a);
    panel->OnEnterWindow(enter);
    wxMouseEvent motion = Mouse(wxEVT_MOTION, a);
    motion.m_leftDown = false;
    panel->OnMotion(motion);
    // The pick runs on the frame drawn; the highlight comes with the next,
    // which the ticker draws on its own.
    Paint();
    ASSERT_EQ(panel->GetHoveredUuid(), "A");
    const std::size_t frames = panel->GetCounters().framesPainted;
    ASSERT_TRUE(shelltest::PumpUntil([&] { return panel->GetCounters().framesPainted > frames; }, 100));
    shelltest::Pump(3);
    const std::array<int, 3> hovered = MeanAround(Screen(), a);
    EXPECT_GT(Distance(plain, hovered), 30) << "the highlight colour at the cube";

    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    panel->OnLeaveWindow(leave);
    const std::size_t left = panel->GetCounters().framesPainted;
    ASSERT_TRUE(shelltest::PumpUntil([&] { return panel->GetCounters().framesPainted > left; }, 100));
    shelltest::Pump(3);
    EXPECT_LT(Distance(plain, MeanAround(Screen(), a)), 10) << "gone after leaving";
}

TEST_F(Viewer3DPanelTest, DoubleClickPatchesInOneUndoableStep) {
    BuildScene();
    Show();
    config.ClearHistory();
    config.MarkSaved();
    shelltest::ModalResponder dialogs;
    const auto answer = [&](const char* id, const char* universe, const char* channel) {
        patchtest::AnswerPatchDialog(dialogs, id, universe, channel);
    };
    const struct {
        const char* id;
        const char* universe;
        const char* channel;
        const char* address;
        int fixtureId;
    } cases[] = {{"2", "2", "101", "2.101", 2}, {"2", "1", "600", "2.1", 2}, {"3", "1", "0", "", 3}};
    std::size_t steps = 0;
    for (const auto& c : cases) {
        answer(c.id, c.universe, c.channel);
        Paint();
        wxMouseEvent dclick = Mouse(wxEVT_LEFT_DCLICK, Projected(0.0f));
        panel->OnLeftDClick(dclick);
        EXPECT_EQ(config.GetScene().fixtures["F1"].address, c.address) << c.universe << "/" << c.channel;
        EXPECT_EQ(config.GetScene().fixtures["F1"].fixtureId, c.fixtureId);
        EXPECT_EQ(UndoSteps(), ++steps);
        EXPECT_EQ(LastStep(), "edit fixture");
        EXPECT_TRUE(config.IsDirty());
        log.notices.clear();
        scene_views::Flush();
        EXPECT_EQ(log.Count(scene_views::kFixturesChanged), 1u);
        EXPECT_TRUE(log.LastCameFrom(panel));
    }
    // Unchanged answers push nothing.
    answer("3", "1", "0");
    wxMouseEvent again = Mouse(wxEVT_LEFT_DCLICK, Projected(0.0f));
    panel->OnLeftDClick(again);
    EXPECT_EQ(UndoSteps(), steps);

    // A hovered fixture that left the scene opens nothing.
    wxMouseEvent motion = Mouse(wxEVT_MOTION, Projected(1.0f));
    motion.m_leftDown = false;
    panel->OnMotion(motion);
    Paint();
    ASSERT_EQ(panel->GetHoveredUuid(), "F2");
    config.GetScene().fixtures.erase("F2");
    const std::size_t shown = dialogs.shown.size();
    wxMouseEvent nowhere = Mouse(wxEVT_LEFT_DCLICK, wxPoint(3, 3));
    panel->OnLeftDClick(nowhere);
    EXPECT_EQ(dialogs.shown.size(), shown);
}

TEST_F(Viewer3DPanelTest, MenuSelectionsAndStyle) {
    BuildScene();
    config.GetScene().fixtures["F3"] = MakeFixtureAt("F3", 6.0f, "Spot", "");
    Show();
    panel->ApplyFixtureSelection(CollectFixtureUuidsByPosition(config.GetScene(), "Truss 1", false));
    std::vector<std::string> picked = config.GetSelectedFixtures();
    std::sort(picked.begin(), picked.end());
    EXPECT_EQ(picked, (std::vector<std::string>{"F1", "F2"}));
    EXPECT_EQ(UndoSteps(), 1u);
    panel->ApplyFixtureSelection(config.GetSelectedFixtures());
    EXPECT_EQ(UndoSteps(), 1u);
    scene_views::Flush();
    log.notices.clear();
    panel->ApplyFixtureSelection({});
    EXPECT_TRUE(config.GetSelectedFixtures().empty());
    EXPECT_EQ(UndoSteps(), 2u);
    panel->ApplyFixtureSelection({});
    EXPECT_EQ(UndoSteps(), 2u);
    scene_views::Flush();
    EXPECT_EQ(log.Count(scene_views::kSelectionChanged), 1u);
    EXPECT_TRUE(log.LastCameFrom(panel));

    log.notices.clear();
    panel->SetRenderStyle(Viewer3DRenderStyle::WhiteModel);
    EXPECT_EQ(config.GetValue("viewer3d_render_style").value_or(""), "white_model");
    scene_views::Flush();
    EXPECT_EQ(log.Count(scene_views::kViewSettingsChanged), 1u);
    EXPECT_TRUE(log.LastCameFrom(panel));
    Paint();
    panel->SetRenderStyle(Viewer3DRenderStyle::Standard);
    EXPECT_EQ(ReadRenderStyleSetting(), Viewer3DRenderStyle::Standard);
}

class Viewer3DExportTest : public Viewer3DPanelTest {
protected:
    testsupport::TempDir out;
    shelltest::ScopedFileChooser files;
    shelltest::ModalResponder dialogs{wxID_OK};

    wxImage Export(const std::string& name) {
        const std::filesystem::path path = out.path() / name;
        files.Answer(PathToUtf8String(path));
        if (!panel->ExportImage()) {
            return wxImage();
        }
        wxImage image;
        image.LoadFile(wxString::FromUTF8(PathToUtf8String(path)), wxBITMAP_TYPE_PNG);
        return image;
    }
};

TEST_F(Viewer3DExportTest, FailuresSayWhyAndKeepTheTarget) {
    BuildScene();
    Show();
    // Framebuffers unavailable.
    panel->SetFramebuffersUnavailableForTesting(true);
    EXPECT_FALSE(Export("a.png").IsOk());
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown.back().message, "Failed to create an offscreen framebuffer for export.");
    EXPECT_EQ(dialogs.shown.back().title, "Export image");
    EXPECT_FALSE(std::filesystem::exists(out.path() / "a.png"));
    panel->SetFramebuffersUnavailableForTesting(false);

    // A target that cannot be replaced (a folder of that name, which even
    // the superuser cannot rename a file over): what is there stays as it
    // was and no temporary file is left beside it.
    const std::filesystem::path taken = out.path() / "taken.png";
    std::filesystem::create_directories(taken);
    ASSERT_TRUE(testsupport::WriteFileBytes(taken / "keep.txt", "old"));
    files.Answer(PathToUtf8String(taken));
    EXPECT_FALSE(panel->ExportImage());
    EXPECT_EQ(dialogs.shown.back().message, "Failed to save PNG image.");
    EXPECT_TRUE(testsupport::ReadFileBytes(taken / "keep.txt") == "old");
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out.path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);  // the folder alone

    // Cancelled: nothing asked further.
    const std::size_t shown = dialogs.shown.size();
    EXPECT_FALSE(panel->ExportImage());
    EXPECT_EQ(dialogs.shown.size(), shown);

    // Hidden.
    panel->Hide();
    EXPECT_FALSE(panel->ExportImage());
    EXPECT_EQ(dialogs.shown.back().message, "Cannot export while the 3D viewer is hidden.");
    EXPECT_EQ(files.requests.size(), 3u);
    EXPECT_EQ(files.requests[0].defaultFile, "viewer3d_export.png");
}

TEST_F(Viewer3DExportTest, FestivalExportShowsTheRigOnTheStyleBackground) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, "BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr");
    InstallMvrProjectSceneIo();
    ASSERT_TRUE(MvrImporter::ImportFromFile(PathToUtf8String(file), false, false));
    config.ClearHistory();
    Show();
    panel->UpdateScene();
    // Nearly level, so that the textured sky's top stop fills the top row.
    panel->GetCamera().SetOrientation(30.0f, 5.0f);
    ASSERT_TRUE(panel->ZoomToFit());
    Paint();

    config.SetValue("viewer3d_render_style", "standard");
    const wxImage first = Export("standard.png");
    ASSERT_TRUE(first.IsOk());
    EXPECT_EQ(first.GetWidth(), 1920);
    EXPECT_EQ(first.GetHeight(), 1080);
    EXPECT_FALSE(first.HasAlpha());
    EXPECT_NEAR(first.GetRed(0, 0), 20, 1);
    EXPECT_NEAR(first.GetGreen(0, 0), 20, 1);
    EXPECT_NEAR(first.GetBlue(0, 0), 20, 1);
    std::size_t off = 0;
    const unsigned char* data = first.GetData();
    const std::size_t pixels = 1920u * 1080u;
    for (std::size_t i = 0; i < pixels; ++i) {
        const unsigned char* p = data + i * 3;
        if (std::abs(p[0] - 20) > 1 || std::abs(p[1] - 20) > 1 || std::abs(p[2] - 20) > 1)
            ++off;
    }
    const double share = static_cast<double>(off) / pixels;
    EXPECT_GT(share, 0.05);
    EXPECT_LT(share, 0.90);

    const wxImage second = Export("again.png");
    ASSERT_TRUE(second.IsOk());
    EXPECT_TRUE(std::equal(data, data + pixels * 3, second.GetData()));

    config.SetValue("viewer3d_render_style", "textured");
    const wxImage textured = Export("textured.png");
    ASSERT_TRUE(textured.IsOk());
    for (int x : {0, 960, 1919}) {
        EXPECT_NEAR(textured.GetRed(x, 0), 5, 3) << x;
        EXPECT_NEAR(textured.GetGreen(x, 0), 13, 3) << x;
        EXPECT_NEAR(textured.GetBlue(x, 0), 46, 3) << x;
    }
}

// A new scene is framed: an import shows the whole rig whatever the camera
// of the file before; a project load keeps the camera it restores; the view
// presets frame the scene from their side.
TEST_F(Viewer3DPanelTest, ANewSceneAndEachPresetFrameTheSceneAndARestoredCameraStays) {
    Show();
    // The next file stands far off the camera of the last one.
    AddCube("A", 20.0f);
    AddCube("B", 34.0f);
    scene_views::Notify(scene_views::kSceneReplaced);
    std::size_t rebuilds = panel->GetCounters().noticeRebuilds;
    ASSERT_TRUE(OneTurn(rebuilds));
    Paint();
    EXPECT_TRUE(SceneInsideView()) << "target x " << panel->GetCamera().currentTargetX << ", distance "
                                   << panel->GetCamera().currentDistance;
    EXPECT_NEAR(panel->GetCamera().currentTargetX, 27.0f, 0.01f);
    // Framed, not a speck: a smaller distance would cut the rig.
    EXPECT_LT(panel->GetCamera().currentDistance, 40.0f);

    struct Preset {
        int preset;
        const char* name;
    };
    for (const Preset& p : {Preset{0, "top"}, Preset{1, "front"}, Preset{2, "side"}}) {
        panel->GetCamera().SetTarget(-50.0f, 0.0f, 0.0f);
        panel->GetCamera().SetDistance(2.0f);
        panel->SetViewPreset(p.preset);
        EXPECT_TRUE(SceneInsideView()) << p.name;
        EXPECT_NEAR(panel->GetCamera().currentTargetX, 27.0f, 0.01f) << p.name;
    }

    // A project load notifies, then restores the camera saved with it (the
    // saved values go back afterwards).
    const char* keys[] = {"camera_yaw",      "camera_pitch",    "camera_distance",
                          "camera_target_x", "camera_target_y", "camera_target_z"};
    struct Restore {
        ConfigManager& config;
        const char* const* keys;
        std::array<float, 6> values{};
        ~Restore() {
            for (int i = 0; i < 6; ++i)
                config.SetFloat(keys[i], values[i]);
        }
    } restore{config, keys};
    for (int i = 0; i < 6; ++i)
        restore.values[i] = config.GetFloat(keys[i]);
    config.SetFloat("camera_yaw", 10.0f);
    config.SetFloat("camera_pitch", 30.0f);
    config.SetFloat("camera_distance", 12.0f);
    config.SetFloat("camera_target_x", 1.0f);
    config.SetFloat("camera_target_y", 2.0f);
    config.SetFloat("camera_target_z", 3.0f);
    scene_views::Notify(scene_views::kEverythingChanged);
    panel->LoadCameraFromConfig();
    ASSERT_TRUE(OneTurn(rebuilds));
    Paint();
    EXPECT_FLOAT_EQ(panel->GetCamera().currentDistance, 12.0f);
    EXPECT_FLOAT_EQ(panel->GetCamera().currentTargetX, 1.0f);
    EXPECT_FLOAT_EQ(panel->GetCamera().currentYaw, 10.0f);

    // The next import frames again, and an empty scene leaves the camera.
    scene_views::Notify(scene_views::kSceneReplaced);
    ASSERT_TRUE(OneTurn(rebuilds));
    Paint();
    EXPECT_TRUE(SceneInsideView());
    const float framed = panel->GetCamera().currentDistance;
    config.GetScene().sceneObjects.clear();
    scene_views::Notify(scene_views::kSceneReplaced);
    ASSERT_TRUE(OneTurn(rebuilds));
    Paint();
    EXPECT_FLOAT_EQ(panel->GetCamera().currentDistance, framed);
}

// The right button: a click opens the context menu, a drag orbits and opens
// none.
TEST_F(Viewer3DPanelTest, ARightDragOrbitsAndOnlyARightClickOpensTheMenu) {
    AddCube("A", 0.0f);
    Show();
    int menus = 0;
    Viewer3DPanel::SetPopupMenuChooser([&](wxWindow*, wxMenu&, const wxPoint&) {
        ++menus;
        return static_cast<int>(wxID_NONE);
    });
    const auto right = [](wxEventType type, wxPoint at) {
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.m_rightDown = type == wxEVT_RIGHT_DOWN || type == wxEVT_MOTION;
        return event;
    };
    struct Case {
        const char* name;
        wxSize by;
        int menus;
        float yaw;
    };
    const Case cases[] = {
        {"a click", {0, 0}, 1, 0.0f},
        {"a click with a 2 px tremble", {2, 1}, 1, 1.0f},
        {"a drag of 40 px", {40, 0}, 0, 20.0f},
        {"a drag away and back onto the press", {-30, 0}, 0, 0.0f},
    };
    for (const Case& c : cases) {
        menus = 0;
        const float yaw = panel->GetCamera().yaw;
        const wxPoint from = Centre();
        const bool back = std::string(c.name).find("back onto") != std::string::npos;
        wxMouseEvent down = right(wxEVT_RIGHT_DOWN, from);
        panel->OnRightDown(down);
        wxMouseEvent move = right(wxEVT_MOTION, from + c.by);
        panel->OnMotion(move);
        if (back) {
            wxMouseEvent again = right(wxEVT_MOTION, from);
            panel->OnMotion(again);
        }
        wxMouseEvent up = right(wxEVT_RIGHT_UP, back ? from : from + c.by);
        up.m_rightDown = false;
        panel->OnRightUp(up);
        EXPECT_EQ(menus, c.menus) << c.name;
        EXPECT_NEAR(panel->GetCamera().yaw - yaw, c.yaw, 0.01f) << c.name;
        EXPECT_FALSE(panel->HasCapture()) << c.name;
    }
    Viewer3DPanel::SetPopupMenuChooser({});
}

// A camera drag by the real pointer asks for every motion and is held by the
// press's grab (the toolkit's capture would ask for motion hints again, and
// with hints the motions that come during a slow frame are dropped); the
// release turns the camera to where the pointer ended even when motions
// before it never came. Both buttons.
TEST_F(Viewer3DPanelTest, ARealCameraDragAsksForEveryMotionAndEndsWhereThePointerWasReleased) {
    BuildScene();
    Show();
    using shell::ToolkitPointerEvent;
    const wxPoint from = Centre();
    ASSERT_TRUE(shell::DeliverToolkitPointerEvent(*panel, ToolkitPointerEvent::kLeftPress, from));
    EXPECT_TRUE(shell::ReceivesEveryMotion(*panel));
    EXPECT_EQ(wxWindow::GetCapture(), nullptr) << "the press's grab holds the pointer";
    const float yaw = panel->GetCamera().yaw;
    shell::DeliverToolkitPointerEvent(*panel, ToolkitPointerEvent::kMotionWithLeftDown, from + wxSize(10, 0));
    EXPECT_NEAR(panel->GetCamera().yaw - yaw, 5.0f, 0.01f);
    shell::DeliverToolkitPointerEvent(*panel, ToolkitPointerEvent::kLeftRelease, from + wxSize(60, 0));
    EXPECT_NEAR(panel->GetCamera().yaw - yaw, 30.0f, 0.01f) << "the release's place counts";
    EXPECT_EQ(wxWindow::GetCapture(), nullptr);

    // The right button: a drag whose motions were lost still orbits, and
    // opens no menu.
    int menus = 0;
    Viewer3DPanel::SetPopupMenuChooser([&](wxWindow*, wxMenu&, const wxPoint&) {
        ++menus;
        return static_cast<int>(wxID_NONE);
    });
    const float before = panel->GetCamera().yaw;
    wxMouseEvent down(wxEVT_RIGHT_DOWN);
    down.SetPosition(from);
    down.m_rightDown = true;
    panel->OnRightDown(down);
    wxMouseEvent move(wxEVT_MOTION);
    move.SetPosition(from + wxSize(20, 0));
    move.m_rightDown = true;
    panel->OnMotion(move);
    wxMouseEvent up(wxEVT_RIGHT_UP);
    up.SetPosition(from + wxSize(50, 0));
    panel->OnRightUp(up);
    EXPECT_NEAR(panel->GetCamera().yaw - before, 25.0f, 0.01f);
    EXPECT_EQ(menus, 0);
    Viewer3DPanel::SetPopupMenuChooser({});
}

}  // namespace
