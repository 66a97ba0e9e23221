// The 2D plan viewer drawing for real: offscreen captures read back as
// pixels, recorded frames with their rulers and view state, the layout
// frame guide, deferred fixture draws on screen and in captures, pan frames
// drawn from the kept plan image, and panels made and destroyed while other
// contexts keep their objects.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/utils.h>

#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "core/scene/scene_view_refresh.h"
#include "gl_test_fixture.h"
#include "manual_plan_clock.h"
#include "tests/gui/viewer2d/plan_host_test.h"
#include "mvr/import/mvr_importer.h"
#include "test_support.h"
#include "gui/viewer2d/viewer2d_panel.h"
#include "gui/viewer2d/viewer2d_render_panel.h"
#include "gui/viewer2d/viewer2d_settings_scope.h"
#include "screen_read.h"
#include "tests/gui/shell/shell_test_support.h"
#include "viewer3d/renderer/mesh_gpu.h"
#include "viewer3d/renderer/scene_geometry_renderer.h"
#include "viewer3d/renderer/viewer3d_controller.h"
#include "tests/viewer3d/model_fixtures.h"

namespace fs = std::filesystem;

namespace {

// Keeps the configuration's scene and the settings the tests change.
class PlanPanelGl : public PlanHostTest {
protected:
    void SetUp() override {
        PlanHostTest::SetUp();
        for (const char* key : kKeys)
            saved_.push_back(config.GetFloat(key));
        config.SetFloat("view2d_dark_mode", 1.0f);
        config.SetFloat("grid_show", 0.0f);
        config.SetFloat("ruler_show", 0.0f);
    }
    void TearDown() override {
        PlanHostTest::TearDown();
        for (std::size_t i = 0; i < saved_.size(); ++i)
            config.SetFloat(kKeys[i], saved_[i]);
    }

    // Two 1 m cubes: one at the origin, one 5 m up the y axis.
    void TwoCubes() {
        ASSERT_TRUE(testsupport::WriteFileBytes(dir.path() / "cube.glb", fixtures::UnitCubeGlb()));
        MvrScene& scene = config.GetScene();
        scene.Clear();
        scene.basePath = PathToUtf8String(dir.path());
        for (const auto& [uuid, y] : {std::pair<std::string, float>{"cube-a", 0.0f}, {"cube-b", 5000.0f}}) {
            SceneObject object;
            object.uuid = uuid;
            object.name = uuid;
            object.modelFile = "cube.glb";
            object.transform.o = {0.0f, y, 0.0f};
            scene.sceneObjects[uuid] = object;
        }
    }

    // An interactive 400 x 300 plan on an offscreen context of its own,
    // timed by `clock`.
    Viewer2DPanel* InteractivePlan(const std::shared_ptr<testsupport::ManualPlanClock>& clock) {
        auto* plan = new Viewer2DPanel(host, true, false, true);
        plan->SetSize(400, 300);
        plan->SetClientSize(400, 300);
        plan->SetClock(clock);
        return plan;
    }

    testsupport::RgbaImage Capture(Viewer2DPanel& panel) {
        testsupport::RgbaImage image;
        EXPECT_TRUE(panel.CapturePixels(image.pixels, image.width, image.height));
        return image;
    }

    static constexpr const char* kKeys[] = {"view2d_dark_mode", "grid_show",       "ruler_show", "view2d_zoom",
                                            "view2d_offset_x",  "view2d_offset_y", "view2d_view"};

private:
    std::vector<float> saved_;
};

const testsupport::Rgba kBlack{0, 0, 0, 255};
const testsupport::Rgba kWhite{255, 255, 255, 255};

// The first and last column of `row` off the background, or (-1, -1).
std::pair<int, int> CoveredColumns(const testsupport::RgbaImage& image, int row, const testsupport::Rgba& background) {
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width; ++x) {
        const testsupport::Rgba p = image.At(x, row);
        if (p[0] != background[0] || p[1] != background[1] || p[2] != background[2]) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    return {first, last};
}

std::pair<int, int> CoveredRows(const testsupport::RgbaImage& image, int column, const testsupport::Rgba& background) {
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height; ++y) {
        const testsupport::Rgba p = image.At(column, y);
        if (p[0] != background[0] || p[1] != background[1] || p[2] != background[2]) {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    return {first, last};
}

TEST_F(PlanPanelGl, OffscreenCapturesShowTheTopPlanAtTwentyFivePixelsAMetre) {
    TwoCubes();
    Viewer2DPanel* panel = Offscreen();
    ASSERT_NE(panel, nullptr);
    panel->SetViewState(0, 0, 1, Viewer2DView::Top, Viewer2DRenderMode::White);
    panel->SyncSelectionFromScene(true);

    const testsupport::RgbaImage dark = Capture(*panel);
    ASSERT_EQ(dark.pixels.size(), 5760000u);
    EXPECT_EQ(dark.width, 1600);
    EXPECT_EQ(dark.height, 900);
    EXPECT_NE(dark.At(800, 449), kBlack) << "the cube at the origin";
    EXPECT_EQ(dark.At(816, 449), kBlack) << "half a metre is 12.5 pixels";
    EXPECT_EQ(dark.At(0, 0), kBlack);

    // Panned one metre to the right.
    panel->SetViewState(25, 0, 1, Viewer2DView::Top, Viewer2DRenderMode::White);
    const testsupport::RgbaImage panned = Capture(*panel);
    const auto [left, right] = CoveredColumns(panned, 449, kBlack);
    ASSERT_GE(left, 0);
    EXPECT_NEAR((left + right) / 2.0, 825.0, 1.0);
    // The cube 5 m up the plan: 125 pixels above the centre, rows counted
    // from the bottom.
    const auto [bottom, top] = CoveredRows(panned, 825, kBlack);
    ASSERT_GE(bottom, 0);
    int upperFirst = -1;
    int upperLast = -1;
    for (int y = 500; y < 900; ++y) {
        if (panned.At(825, y) != kBlack) {
            if (upperFirst < 0)
                upperFirst = y;
            upperLast = y;
        }
    }
    ASSERT_GE(upperFirst, 0);
    EXPECT_NEAR((upperFirst + upperLast) / 2.0, 574.5, 1.5);
    EXPECT_LT(bottom, 470);
    EXPECT_GT(top, 560);

    config.SetFloat("view2d_dark_mode", 0.0f);
    const testsupport::RgbaImage light = Capture(*panel);
    EXPECT_EQ(light.At(0, 0), kWhite);
}

TEST_F(PlanPanelGl, ACorpusShowCoversPartOfTheFrameAndLeavesOtherContextsAlone) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, "BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr");
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 64, 64);
    // An object of another canvas's context, and its picture.
    GLuint other = 0;
    glGenBuffers(1, &other);
    glBindBuffer(GL_ARRAY_BUFFER, other);
    glBufferData(GL_ARRAY_BUFFER, 16, nullptr, GL_STATIC_DRAW);
    gl.Clear(0.2f, 0.4f, 0.6f);
    const testsupport::RgbaImage before = gl.ReadPixels();

    {
        console_sink::ScopedHandler quiet([](const std::string&) {});
        ASSERT_TRUE(MvrImporter::ImportFromFile(PathToUtf8String(file), false, false));
    }
    config.SetFloat("grid_show", 1.0f);
    config.SetFloat("ruler_show", 1.0f);
    Viewer2DPanel* panel = Offscreen();
    panel->SetViewState(0, 0, 1, Viewer2DView::Top, Viewer2DRenderMode::ByDeviceType);
    ASSERT_TRUE(panel->ZoomToFit());
    const testsupport::RgbaImage plan = Capture(*panel);
    const double share = static_cast<double>(plan.CountOffColor(kBlack, 0)) / (plan.width * plan.height);
    EXPECT_GT(share, 0.01);
    EXPECT_LT(share, 0.60);

    ASSERT_TRUE(gl.MakeCurrent());
    EXPECT_TRUE(glIsBuffer(other));
    EXPECT_EQ(gl.ReadPixels().ShareDifferentFrom(before, 0), 0.0);
    glDeleteBuffers(1, &other);
}

bool HasLine(const CommandBuffer& buffer, float x0, float y0, float x1, float y1) {
    for (const CanvasCommand& command : buffer.commands) {
        if (const auto* line = std::get_if<LineCommand>(&command)) {
            if (std::fabs(line->x0 - x0) < 1e-4f && std::fabs(line->y0 - y0) < 1e-4f &&
                std::fabs(line->x1 - x1) < 1e-4f && std::fabs(line->y1 - y1) < 1e-4f) {
                return true;
            }
        }
    }
    return false;
}

TEST_F(PlanPanelGl, RecordedFramesCarryTheRulersAndTheirViewBeforeTheCallReturns) {
    config.GetScene().Clear();
    config.SetFloat("ruler_show", 1.0f);
    config.SetValue("ui_distance_unit_system", "metric");
    Viewer2DPanel* panel = Offscreen();
    panel->SetViewState(0, 0, 1, Viewer2DView::Top, Viewer2DRenderMode::White);

    int calls = 0;
    CommandBuffer recorded;
    Viewer2DViewState state;
    panel->CaptureNextFrame(
        [&](CommandBuffer buffer, const Viewer2DViewState& view) {
            ++calls;
            recorded = std::move(buffer);
            state = view;
        },
        false, true);
    ASSERT_EQ(calls, 1) << "delivered inside the call";
    EXPECT_TRUE(HasLine(recorded, -32, 0, 32, 0));
    EXPECT_TRUE(HasLine(recorded, 0, -18, 0, 18));
    std::vector<std::string> texts;
    for (const CanvasCommand& command : recorded.commands) {
        if (const auto* text = std::get_if<TextCommand>(&command)) {
            texts.push_back(text->text);
            EXPECT_FLOAT_EQ(text->style.fontSize, 0.12f);
        }
    }
    std::vector<std::string> expected;
    for (int m = -32; m <= 32; ++m)
        expected.push_back(std::to_string(m) + " m");
    for (int m = -18; m <= 18; ++m)
        expected.push_back(std::to_string(m) + " m");
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(state.offsetX, 0.0f);
    EXPECT_EQ(state.offsetY, 0.0f);
    EXPECT_EQ(state.zoom, 1.0f);
    EXPECT_EQ(state.viewportWidth, 1600);
    EXPECT_EQ(state.viewportHeight, 900);
    EXPECT_EQ(state.view, 0);

    // A fixed layout frame gives its size.
    panel->SetLayoutFrame(2.0f, wxSize(800, 400));
    panel->CaptureNextFrame([&](CommandBuffer, const Viewer2DViewState& view) { state = view; }, false, true);
    EXPECT_EQ(state.viewportWidth, 800);
    EXPECT_EQ(state.viewportHeight, 400);
    panel->SetLayoutFrame(std::nullopt, std::nullopt);

    // Nothing can draw at size 0: the first capture stays pending, and a
    // second one replaces it.
    std::vector<int> delivered;
    panel->SetClientSize(0, 0);
    panel->CaptureNextFrame([&](CommandBuffer, const Viewer2DViewState&) { delivered.push_back(1); }, false, true);
    EXPECT_TRUE(delivered.empty());
    panel->CaptureNextFrame([&](CommandBuffer, const Viewer2DViewState&) { delivered.push_back(2); }, false, true);
    EXPECT_TRUE(delivered.empty());
    renderer->SetCaptureSize(wxSize(1600, 900));
    std::vector<std::uint8_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(panel->CapturePixels(pixels, w, h));
    EXPECT_EQ(delivered, std::vector<int>{2}) << "a pixel capture's frame delivers the pending one";

    // Front and Side record symbol instances whatever was asked.
    struct Case {
        Viewer2DView view;
        bool asked;
        bool expected;
    };
    for (const Case& c : {Case{Viewer2DView::Front, false, true}, Case{Viewer2DView::Side, false, true},
                          Case{Viewer2DView::Top, false, false}, Case{Viewer2DView::Top, true, true}}) {
        panel->SetViewState(0, 0, 1, c.view, Viewer2DRenderMode::White);
        std::optional<bool> seen;
        panel->GetController().SetBeforePassesHook([&] { seen = panel->GetController().UseSymbolInstances(); });
        panel->CaptureNextFrame([](CommandBuffer, const Viewer2DViewState&) {}, c.asked, true);
        panel->GetController().SetBeforePassesHook({});
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ(*seen, c.expected) << static_cast<int>(c.view);
        EXPECT_FALSE(panel->GetController().UseSymbolInstances()) << "reset after the frame";
    }
}

TEST_F(PlanPanelGl, TheLayoutFrameGuideIsARedLoopAroundTheScaledFrame) {
    config.GetScene().Clear();
    Viewer2DPanel* panel = Offscreen();
    renderer->SetCaptureSize(wxSize(1000, 500));
    panel->SetLayoutFrame(2.0f, std::nullopt);
    panel->SetLayoutFrameScale(0.5f);
    const testsupport::RgbaImage image = Capture(*panel);
    ASSERT_EQ(image.width, 1000);
    auto red = [&](int x, int y) {
        const testsupport::Rgba p = image.At(x, y);
        return p[0] > 200 && p[1] < 60 && p[2] < 60;
    };
    // 800 x 400 fitted, half of it drawn: x 300..700, y 150..350.
    EXPECT_TRUE(red(300, 250) || red(301, 250));
    EXPECT_TRUE(red(700, 250) || red(699, 250));
    EXPECT_TRUE(red(500, 150) || red(500, 151));
    EXPECT_TRUE(red(500, 350) || red(500, 349));
    EXPECT_FALSE(red(500, 250));
    EXPECT_FALSE(red(290, 250));
    EXPECT_FALSE(red(710, 250));
    EXPECT_FALSE(red(500, 140));
    EXPECT_FALSE(red(500, 360));

    // The scale is clamped, and ignored without a guide.
    panel->SetLayoutFrameScale(25.0f);
    panel->SetLayoutFrame(std::nullopt, std::nullopt);
    panel->SetLayoutFrameScale(0.5f);
    const testsupport::RgbaImage plain = Capture(*panel);
    EXPECT_EQ(plain.CountOffColor(kBlack, 0), 0u);
}

// Shows the frame and waits until the canvas is on screen.
void ShowAndWait(wxFrame* frame, wxWindow* canvas) {
    frame->Show();
    for (int i = 0; i < 200 && !canvas->IsShownOnScreen(); ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
    wxTheApp->Yield(true);
}

// Counts the meshes whose buffers `panel` gives back, and those given back
// while its own context was not current.
void CountGpuReleases(Viewer2DPanel& panel, int& released, int& releasedElsewhere) {
    Viewer3DController& controller = panel.GetController();
    controller.SetMeshGpuCallbacks([&controller](Mesh& mesh) { controller.UploadMesh(mesh); },
                                   [&released, &releasedElsewhere, &panel](Mesh& mesh) {
                                       ++released;
                                       if (!panel.IsContextCurrent())
                                           ++releasedElsewhere;
                                       ReleaseMeshGpuBuffers(mesh);
                                   });
}

TEST_F(PlanPanelGl, PanelsFreeTheirObjectsInTheirOwnContext) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 16, 16);
    TwoCubes();
    GLuint other = 0;
    glGenBuffers(1, &other);
    glBindBuffer(GL_ARRAY_BUFFER, other);
    glBufferData(GL_ARRAY_BUFFER, 16, nullptr, GL_STATIC_DRAW);

    struct Kind {
        const char* name;
        bool offscreen;
        bool persist;
        bool interactive;
    };
    for (const Kind& kind : {Kind{"main", false, true, true}, Kind{"layout", false, false, false},
                             Kind{"offscreen", true, false, false}}) {
        for (int cycle = 0; cycle < 20; ++cycle) {
            wxFrame* frame = new wxFrame(nullptr, wxID_ANY, kind.name, wxDefaultPosition, wxSize(200, 150));
            auto* panel = new Viewer2DPanel(frame, kind.offscreen, kind.persist, kind.interactive);
            if (kind.offscreen) {
                panel->Hide();
                panel->SetClientSize(200, 150);
            } else {
                ShowAndWait(frame, panel);
            }
            int released = 0;
            int releasedElsewhere = 0;
            CountGpuReleases(*panel, released, releasedElsewhere);
            std::vector<std::uint8_t> pixels;
            int w = 0, h = 0;
            ASSERT_TRUE(panel->CapturePixels(pixels, w, h)) << kind.name;
            panel->Destroy();
            frame->Destroy();
            wxTheApp->Yield(true);
            EXPECT_GT(released, 0) << kind.name << " " << cycle;
            EXPECT_EQ(releasedElsewhere, 0) << kind.name << " " << cycle;
        }
    }
    ASSERT_TRUE(gl.MakeCurrent());
    EXPECT_TRUE(glIsBuffer(other));
    glDeleteBuffers(1, &other);
}

// The main plan, 240 x 180 in a frame of its own at `position`, showing the
// configuration's scene (brought as a replaced scene, its layers from the
// store) from the top at zoom 4 by layer, its buffer releases counted.
Viewer2DPanel* ShownPlanOfTheScene(const wxPoint& position, wxFrame*& frame, int& released, int& releasedElsewhere) {
    frame = new wxFrame(nullptr, wxID_ANY, "main", position, wxSize(240, 180));
    auto* panel = new Viewer2DPanel(frame, false, false, true);
    ShowAndWait(frame, panel);
    CountGpuReleases(*panel, released, releasedElsewhere);
    scene_views::Notify(scene_views::kSceneReplaced);
    scene_views::Flush();
    panel->SetViewState(0.0f, 0.0f, 4.0f, Viewer2DView::Top, Viewer2DRenderMode::ByLayer);
    return panel;
}

// A scene replaced by an empty one (File > New) while the main plan is
// hidden: the plan lets go of its meshes in its own context and takes a
// fresh context; shown again with the rig back, it draws the rig again.
TEST_F(PlanPanelGl, AHiddenPlanGivesBackAnEmptiedScenesObjectsAndDrawsAgainInAFreshContext) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 16, 16);
    TwoCubes();
    const MvrScene rig = config.GetScene();
    int released = 0;
    int releasedElsewhere = 0;
    wxFrame* frame = nullptr;
    Viewer2DPanel* panel = ShownPlanOfTheScene(wxDefaultPosition, frame, released, releasedElsewhere);
    const testsupport::RgbaImage before = Capture(*panel);
    ASSERT_GT(before.CountOffColor(kBlack, 0), 1000u) << "the cube at the origin";
    frame->Hide();
    wxTheApp->Yield(true);

    config.GetScene().Clear();
    scene_views::Notify(scene_views::kSceneReplaced);
    scene_views::Flush();
    EXPECT_GT(released, 0) << "the meshes' buffers went";
    EXPECT_EQ(releasedElsewhere, 0) << "in the plan's own context";

    config.GetScene() = rig;
    scene_views::Notify(scene_views::kSceneReplaced);
    scene_views::Flush();
    ShowAndWait(frame, panel);
    panel->SetViewState(0.0f, 0.0f, 4.0f, Viewer2DView::Top, Viewer2DRenderMode::ByLayer);
    // The cube again (its outline may differ by a pixel where the pointer
    // of the shared screen hovers it).
    const double lit = double(Capture(*panel).CountOffColor(kBlack, 0));
    EXPECT_NEAR(lit, double(before.CountOffColor(kBlack, 0)), 0.05 * lit);
    frame->Destroy();
    wxTheApp->Yield(true);
}

// The plan on screen hidden (its pane closed, layout mode): a turn later its
// context goes with every GPU object, in that context; shown again it draws
// the frame it drew after a hide that kept its context, from the meshes it
// kept. Hidden and shown again within one turn (panes arranged anew) it
// keeps its context.
TEST_F(PlanPanelGl, AHiddenPlanGivesBackItsContextAndDrawsTheSameFrameWhenShownAgain) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 16, 16);
    TwoCubes();
    int released = 0;
    int releasedElsewhere = 0;
    wxFrame* frame = nullptr;
    // Away from the pointer of the test server (its centre): no motion
    // reaches the plan between the frames.
    Viewer2DPanel* panel = ShownPlanOfTheScene(wxPoint(0, 0), frame, released, releasedElsewhere);
    ASSERT_GT(Capture(*panel).CountOffColor(kBlack, 0), 1000u) << "the cube at the origin";
    ASSERT_TRUE(panel->HasInitialisedContext());

    panel->Hide();
    panel->Show();
    wxTheApp->Yield(true);
    EXPECT_TRUE(panel->HasInitialisedContext()) << "shown again in the same turn";
    EXPECT_EQ(released, 0);
    const testsupport::RgbaImage kept = Capture(*panel);

    panel->Hide();
    wxTheApp->Yield(true);
    EXPECT_FALSE(panel->HasInitialisedContext());
    EXPECT_GT(released, 0) << "the meshes' buffers went";
    EXPECT_EQ(releasedElsewhere, 0) << "in the plan's own context";

    panel->Show();
    ShowAndWait(frame, panel);
    const testsupport::RgbaImage after = Capture(*panel);
    EXPECT_TRUE(panel->HasInitialisedContext());
    ASSERT_EQ(after.width, kept.width);
    ASSERT_EQ(after.height, kept.height);
    // The same frame; the one-pixel outline ring of the cube (under 1 % of
    // the frame) is drawn or covered by its fill from one showing to the
    // next, with or without a fresh context.
    EXPECT_LT(after.ShareDifferentFrom(kept), 0.012);
    EXPECT_NEAR(double(after.CountOffColor(kBlack, 0)), double(kept.CountOffColor(kBlack, 0)),
                0.05 * double(kept.CountOffColor(kBlack, 0)));
    frame->Destroy();
    wxTheApp->Yield(true);
}

// The offscreen panel (prints, layout captures, symbols) is never shown:
// once no capture came for a moment its context goes with every GPU object,
// in that context, and the next capture draws the same frame in a fresh one
// from the meshes it kept.
TEST_F(PlanPanelGl, AnIdleOffscreenPanelGivesBackItsContextAndCapturesTheSameFrameAfter) {
    TwoCubes();
    Viewer2DPanel* panel = Offscreen();
    ASSERT_NE(panel, nullptr);
    panel->SetViewState(0.0f, 0.0f, 4.0f, Viewer2DView::Top, Viewer2DRenderMode::ByLayer);
    int released = 0;
    int releasedElsewhere = 0;
    CountGpuReleases(*panel, released, releasedElsewhere);
    const testsupport::RgbaImage before = Capture(*panel);
    ASSERT_GT(before.CountOffColor(kBlack, 0), 1000u) << "the cube at the origin";
    const std::size_t models = panel->GetController().GetResourceState().modelCache.size();
    ASSERT_GT(models, 0u);
    wxTheApp->Yield(true);
    EXPECT_TRUE(panel->HasInitialisedContext()) << "kept between captures";

    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(Viewer2DPanel::kIdleReleaseMs * 3);
    while (panel->HasInitialisedContext() && std::chrono::steady_clock::now() < until) {
        wxTheApp->Yield(true);
        wxMilliSleep(20);
    }
    EXPECT_FALSE(panel->HasInitialisedContext());
    EXPECT_GT(released, 0) << "the meshes' buffers went";
    EXPECT_EQ(releasedElsewhere, 0) << "in the panel's own context";
    EXPECT_EQ(panel->GetController().GetResourceState().modelCache.size(), models) << "the meshes stay";

    const testsupport::RgbaImage after = Capture(*panel);
    EXPECT_TRUE(panel->HasInitialisedContext());
    EXPECT_EQ(after.ShareDifferentFrom(before), 0.0);
}

// How many pixels differ from the background.
std::size_t OffBackground(const testsupport::RgbaImage& image, const testsupport::Rgba& background) {
    std::size_t count = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const testsupport::Rgba p = image.At(x, y);
            if (p[0] != background[0] || p[1] != background[1] || p[2] != background[2])
                ++count;
        }
    }
    return count;
}

TEST_F(PlanPanelGl, TheRenderOptionsChangeTheNextCaptureAndAScopeLeavesTheUsersPlanAsItWas) {
    TwoCubes();
    Viewer2DPanel* offscreen = Offscreen();
    ASSERT_NE(offscreen, nullptr);
    offscreen->SetViewState(0, 0, 1, Viewer2DView::Top, Viewer2DRenderMode::White);
    // The user's plan and its options, registered.
    auto* plan = new Viewer2DPanel(host, false, false, true);
    plan->SetSize(0, 0, 160, 120);
    auto* options = new Viewer2DRenderPanel(host);
    // As wide as its controls need, as its pane gives it.
    options->SetSize(160, 0, options->GetMinSize().GetWidth(), 240);
    Viewer2DPanel::SetInstance(plan);
    host->Show();
    wxTheApp->Yield(true);
    const auto tick = [](wxCheckBox* box, bool on) {
        box->SetValue(on);
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetEventObject(box);
        event.SetInt(on ? 1 : 0);
        box->GetEventHandler()->ProcessEvent(event);
    };

    options->LoadFromConfig();
    ASSERT_TRUE(options->GetDarkModeCheck()->GetValue());
    EXPECT_EQ(Capture(*offscreen).At(0, 0), kBlack);
    tick(options->GetDarkModeCheck(), false);
    EXPECT_EQ(Capture(*offscreen).At(0, 0), kWhite);

    tick(options->GetShowGridCheck(), true);
    const std::size_t withGrid = OffBackground(Capture(*offscreen), kWhite);
    tick(options->GetShowGridCheck(), false);
    const std::size_t withoutGrid = OffBackground(Capture(*offscreen), kWhite);
    EXPECT_LT(withoutGrid, withGrid);
    EXPECT_GT(withoutGrid, 0u) << "the cubes";

    // Light mode for one capture of the offscreen plan, then released: the
    // user's plan is dark again and the project as clean or dirty as it was.
    tick(options->GetDarkModeCheck(), true);
    const bool dirty = config.IsDirty();
    Viewer2DSettings light = viewer2d::CaptureViewer2DSettings(plan, config);
    light.darkMode = false;
    auto scope =
        std::make_shared<viewer2d::ScopedViewer2DState>(offscreen, nullptr, config, light, plan, options, false);
    EXPECT_EQ(Capture(*offscreen).At(0, 0), kWhite);
    scope.reset();
    testsupport::RgbaImage user;
    ASSERT_TRUE(plan->CapturePixels(user.pixels, user.width, user.height));
    EXPECT_EQ(user.At(0, 0), kBlack);
    EXPECT_TRUE(options->GetDarkModeCheck()->GetValue());
    EXPECT_EQ(config.IsDirty(), dirty);
    Viewer2DPanel::SetInstance(nullptr);
}

// Fixtures over each other and over scene objects, a support partly under
// an object: a capture draws the fixtures deferred, with the pixels of
// direct drawing; a shown plan defers them too (its window has the depth
// buffer the batch needs) and shows the same on screen whether deferring is
// allowed or not.
TEST_F(PlanPanelGl, DeferredFixtureDrawsShowTheSamePlanOnScreenAndInCaptures) {
    TwoCubes();
    MvrScene& scene = config.GetScene();
    for (int i = 0; i < 6; ++i) {
        Fixture fixture;
        fixture.uuid = "f" + std::to_string(i);
        fixture.gdtfSpec = "none.gdtf";
        fixture.address = std::to_string(i + 1) + ".001";
        const float angle = 0.4f * i;
        fixture.transform.u = {std::cos(angle), std::sin(angle), 0.0f};
        fixture.transform.v = {-std::sin(angle), std::cos(angle), 0.0f};
        fixture.transform.o = {120.0f * i - 300.0f, 80.0f * (i % 3) - 60.0f, 800.0f + 40.0f * i};
        scene.fixtures[fixture.uuid] = fixture;
    }
    Support support;
    support.uuid = "s";
    support.capacityKg = 500.0f;
    support.transform.o = {350.0f, 250.0f, 300.0f};
    scene.supports[support.uuid] = support;
    config.SetFloat("grid_show", 1.0f);

    auto* shown = new wxFrame(nullptr, wxID_ANY, "plan on screen", wxPoint(0, 0), wxDefaultSize);
    auto* panel = new Viewer2DPanel(shown, false, false, false);
    shown->SetClientSize(400, 300);
    shown->Show();
    ASSERT_TRUE(
        shelltest::PumpUntil([&] { return panel->IsShownOnScreen() && panel->GetClientSize().GetWidth() > 300; }));
    panel->SetViewState(0, 0, 6, Viewer2DView::Top, Viewer2DRenderMode::ByDeviceType);
    SceneGeometryRenderer& geometry = panel->GetController().GetGeometryRenderer();
    const auto onScreen = [&](bool deferred) {
        geometry.SetDeferredDrawsEnabled(deferred);
        panel->Refresh(false);
        panel->Update();
        shelltest::Pump(3);
        return testsupport::ReadScreen(wxRect(panel->GetScreenPosition(), panel->GetClientSize()));
    };
    onScreen(true);  // resources loaded, every mesh uploaded
    const std::uint64_t beforeScreen = geometry.GetDeferredDrawCount();
    const wxImage deferred = onScreen(true);
    EXPECT_GT(geometry.GetDeferredDrawCount(), beforeScreen) << "the window's frame deferred its fixture draws";
    const wxImage direct = onScreen(false);
    ASSERT_TRUE(deferred.IsOk() && direct.IsOk());
    ASSERT_EQ(deferred.GetSize(), direct.GetSize());
    std::size_t differing = 0, lit = 0;
    for (int y = 0; y < direct.GetHeight(); ++y) {
        for (int x = 0; x < direct.GetWidth(); ++x) {
            differing += deferred.GetRed(x, y) != direct.GetRed(x, y) ||
                         deferred.GetGreen(x, y) != direct.GetGreen(x, y) ||
                         deferred.GetBlue(x, y) != direct.GetBlue(x, y);
            lit += direct.GetRed(x, y) + direct.GetGreen(x, y) + direct.GetBlue(x, y) > 0;
        }
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(lit, 5000u) << "fixtures, cubes, grid and support drawn";

    geometry.SetDeferredDrawsEnabled(false);
    const testsupport::RgbaImage capturedDirect = Capture(*panel);
    geometry.SetDeferredDrawsEnabled(true);
    const std::uint64_t before = geometry.GetDeferredDrawCount();
    const testsupport::RgbaImage captured = Capture(*panel);
    EXPECT_GT(geometry.GetDeferredDrawCount(), before) << "the capture's fixtures were deferred";
    EXPECT_EQ(captured.ShareDifferentFrom(capturedDirect, 0), 0.0);
    EXPECT_GT(captured.CountOffColor(kBlack, 0), 5000u);
    shown->Destroy();
    wxTheApp->Yield(true);
}

// Pixels of `pan` whose red, green or blue differ from `full` inside the
// rectangle [x0, x1) x [y0, y1) (rows from the bottom).
std::size_t DifferingIn(const testsupport::RgbaImage& pan, const testsupport::RgbaImage& full, int x0, int y0, int x1,
                        int y1) {
    std::size_t count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const testsupport::Rgba a = pan.At(x, y);
            const testsupport::Rgba b = full.At(x, y);
            count += a[0] != b[0] || a[1] != b[1] || a[2] != b[2];
        }
    }
    return count;
}

// An interactive plan panning: the frame after a pan step shows the last
// scene frame moved (the scene is not drawn again) and, where that image
// reaches, the same pixels as the full frame drawn once the interaction is
// over; the uncovered strip shows the background. A new selection or a
// resync is drawn over the image; a zoom or a pan past the image's reach
// draws the scene again.
TEST_F(PlanPanelGl, APanFrameShowsTheLastFrameMovedAndAgreesWithTheFullFrameAfterIt) {
    TwoCubes();
    config.SetFloat("grid_show", 1.0f);
    config.SetFloat("ruler_show", 1.0f);
    auto clock = std::make_shared<testsupport::ManualPlanClock>();
    Viewer2DPanel* plan = InteractivePlan(clock);
    plan->SetSelectedUuids({"cube-a"});
    const float zoom = 4.0f;  // one offset unit is 4 pixels
    const float x = 0.0f, y = 0.0f;
    plan->SetViewState(x, y, zoom, Viewer2DView::Top, Viewer2DRenderMode::ByLayer);
    const auto settle = [&] { clock->Advance(std::chrono::milliseconds(250)); };
    const testsupport::RgbaImage before = Capture(*plan);
    ASSERT_GT(before.CountOffColor(kBlack, 0), 2000u) << "cubes, grid and rulers";
    const std::uint64_t imageFrames = plan->GetPlanImageFrameCount();

    // 3 units right and 2 down: 12 pixels right, 8 down.
    plan->SetViewState(x + 3.0f, y - 2.0f, zoom, Viewer2DView::Top, Viewer2DRenderMode::ByLayer);
    plan->NoteInteraction();
    const testsupport::RgbaImage pan = Capture(*plan);
    EXPECT_EQ(plan->GetPlanImageFrameCount(), imageFrames + 1) << "drawn from the image";
    settle();
    const testsupport::RgbaImage full = Capture(*plan);
    EXPECT_EQ(plan->GetPlanImageFrameCount(), imageFrames + 1) << "the full frame draws the scene";
    ASSERT_EQ(pan.width, 400);
    ASSERT_EQ(full.width, 400);
    EXPECT_GT(full.ShareDifferentFrom(before, 0), 0.01) << "the pan moved the plan";
    EXPECT_EQ(DifferingIn(pan, full, 12, 0, 400, 292), 0u);
    EXPECT_EQ(DifferingIn(pan, full, 0, 0, 400, 300),
              DifferingIn(pan, full, 0, 0, 12, 300) + DifferingIn(pan, full, 12, 292, 400, 300))
        << "differences only in the uncovered strips";
    // The strips hold the background, except where the rulers cross them
    // (drawn over every frame).
    std::size_t strip = 0;
    for (int row = 0; row < 300; ++row)
        strip += pan.At(5, row) == kBlack;
    EXPECT_GT(strip, 250u);

    struct Change {
        const char* name;
        std::function<void()> apply;
        bool keepsImage;
    };
    const Change changes[] = {
        {"selection", [&] { plan->SetSelectedUuids({"cube-b"}); }, true},
        {"resync", [&] { plan->SyncSelectionFromScene(false); }, true},
        {"zoom", [&] { plan->SetViewState(x, y, zoom * 1.25f, Viewer2DView::Top, Viewer2DRenderMode::ByLayer); },
         false},
        {"a pan past the image",
         [&] { plan->SetViewState(x + 20.0f, y, zoom, Viewer2DView::Top, Viewer2DRenderMode::ByLayer); }, false},
    };
    for (const Change& change : changes) {
        plan->SetViewState(x, y, zoom, Viewer2DView::Top, Viewer2DRenderMode::ByLayer);
        settle();
        Capture(*plan);  // keeps the image
        change.apply();
        plan->NoteInteraction();
        const std::uint64_t drawnFromImage = plan->GetPlanImageFrameCount();
        const testsupport::RgbaImage interacting = Capture(*plan);
        EXPECT_EQ(plan->GetPlanImageFrameCount(), drawnFromImage + (change.keepsImage ? 1 : 0)) << change.name;
        settle();
        EXPECT_EQ(interacting.ShareDifferentFrom(Capture(*plan), 0), 0.0) << change.name;
    }
    plan->Destroy();
    wxTheApp->Yield(true);
}

// A plan frame asked for again with nothing changed (a pane shown, a size
// event that kept the size) shows the kept image: the same pixels as the
// full frame, without drawing the scene. A selection is drawn over the
// image; a new view or new resources draw the scene again.
TEST_F(PlanPanelGl, ARepaintOfAnUnchangedPlanShowsTheKeptImageWithTheSamePixels) {
    TwoCubes();
    config.SetFloat("grid_show", 1.0f);
    config.SetFloat("ruler_show", 1.0f);
    auto clock = std::make_shared<testsupport::ManualPlanClock>();
    Viewer2DPanel* plan = InteractivePlan(clock);
    plan->SetViewState(0.0f, 0.0f, 4.0f, Viewer2DView::Top, Viewer2DRenderMode::ByLayer);
    const testsupport::RgbaImage full = Capture(*plan);
    ASSERT_GT(full.CountOffColor(kBlack, 0), 2000u) << "cubes, grid and rulers";
    std::uint64_t fromImage = plan->GetPlanImageFrameCount();
    for (int repaint = 0; repaint < 3; ++repaint) {
        const testsupport::RgbaImage again = Capture(*plan);
        EXPECT_EQ(plan->GetPlanImageFrameCount(), ++fromImage) << "repaint " << repaint;
        EXPECT_EQ(again.ShareDifferentFrom(full, 0), 0.0) << "repaint " << repaint;
    }

    struct Change {
        const char* name;
        std::function<void()> apply;
        bool keepsImage;
    };
    const Change changes[] = {
        {"selection", [&] { plan->SetSelectedUuids({"cube-a"}); }, true},
        {"zoom", [&] { plan->SetViewState(0.0f, 0.0f, 5.0f, Viewer2DView::Top, Viewer2DRenderMode::ByLayer); }, false},
        {"pan", [&] { plan->SetViewState(1.0f, 0.0f, 5.0f, Viewer2DView::Top, Viewer2DRenderMode::ByLayer); }, false},
        {"moved item",
         [&] {
             config.GetScene().sceneObjects["cube-a"].transform.o = {2000.0f, 0.0f, 0.0f};
         },
         false},
    };
    for (const Change& change : changes) {
        const testsupport::RgbaImage before = Capture(*plan);
        change.apply();
        const std::uint64_t count = plan->GetPlanImageFrameCount();
        const testsupport::RgbaImage after = Capture(*plan);
        EXPECT_EQ(plan->GetPlanImageFrameCount(), count + (change.keepsImage ? 1 : 0))
            << change.name << (change.keepsImage ? " is drawn over the image" : " draws the scene");
        EXPECT_GT(after.ShareDifferentFrom(before, 0), 0.0) << change.name;
    }
    plan->Destroy();
    wxTheApp->Yield(true);
}

// A new selection keeps the plan's image and draws the selected items over
// it: each frame shows the pixels of a plan that keeps no image and draws
// the whole scene with the selection, and a highlight goes with the item
// that leaves the selection.
TEST_F(PlanPanelGl, ASelectionIsDrawnOverTheKeptImageWithThePixelsOfAFullFrame) {
    TwoCubes();
    config.SetFloat("grid_show", 1.0f);
    auto clock = std::make_shared<testsupport::ManualPlanClock>();
    Viewer2DPanel* plan = InteractivePlan(clock);
    Viewer2DPanel* full = InteractivePlan(clock);
    full->SetPlanImageEnabled(false);
    for (Viewer2DPanel* each : {plan, full})
        each->SetViewState(0.0f, 0.0f, 4.0f, Viewer2DView::Top, Viewer2DRenderMode::ByLayer);
    const testsupport::RgbaImage unselected = Capture(*plan);
    ASSERT_GT(unselected.CountOffColor(kBlack, 0), 2000u) << "cubes and grid";
    const std::vector<std::vector<std::string>> selections = {{"cube-a"}, {"cube-b"}, {"cube-a", "cube-b"}, {}};
    for (const std::vector<std::string>& selection : selections) {
        SCOPED_TRACE(::testing::PrintToString(selection));
        plan->SetSelectedUuids(selection);
        full->SetSelectedUuids(selection);
        const std::uint64_t fromImage = plan->GetPlanImageFrameCount();
        const testsupport::RgbaImage over = Capture(*plan);
        EXPECT_EQ(plan->GetPlanImageFrameCount(), fromImage + 1) << "drawn from the kept image";
        EXPECT_EQ(over.ShareDifferentFrom(Capture(*full), 0), 0.0);
        // Only cube-a lies in the frame: its highlight comes and goes with it.
        const bool shown = std::find(selection.begin(), selection.end(), "cube-a") != selection.end();
        EXPECT_EQ(over.ShareDifferentFrom(unselected, 0) > 0.0, shown) << "the highlight";
    }
    full->Destroy();
    plan->Destroy();
    wxTheApp->Yield(true);
}

// A drag draws the items it moves over an image of the others: from its
// second frame on the scene is not drawn again, and where nothing overlaps
// the frames show what the full frame after the drag shows.
TEST_F(PlanPanelGl, ADragFrameDrawsTheMovedItemsOverAnImageOfTheRest) {
    TwoCubes();
    config.SetFloat("grid_show", 1.0f);
    auto clock = std::make_shared<testsupport::ManualPlanClock>();
    Viewer2DPanel* plan = InteractivePlan(clock);
    plan->SetViewState(0, 0, 4, Viewer2DView::Top, Viewer2DRenderMode::ByLayer);
    const std::vector<std::string> selection = {"cube-a"};
    config.SetSelectedSceneObjects(selection);
    plan->SetSelectedUuids(selection);
    const testsupport::RgbaImage before = Capture(*plan);
    plan->PressItem(PlanItemKind::SceneObject, "cube-a");
    const auto dragStep = [&](float metres) {
        plan->NoteInteraction();
        plan->MoveSelectionBy(metres, 0.0f, 0.0f);
        return Capture(*plan);
    };
    const auto settled = [&] {
        clock->Advance(std::chrono::milliseconds(250));
        return Capture(*plan);
    };
    const std::uint64_t fromImage = plan->GetPlanImageFrameCount();
    const testsupport::RgbaImage first = dragStep(1.0f);
    EXPECT_EQ(plan->GetPlanImageFrameCount(), fromImage) << "the first frame draws the image";
    const testsupport::RgbaImage second = dragStep(0.5f);
    EXPECT_EQ(plan->GetPlanImageFrameCount(), fromImage + 1);
    EXPECT_GT(second.ShareDifferentFrom(first, 0), 0.001) << "the cube moved on";
    // One cube of 100 x 100 pixels, not a second one left in the image.
    const auto lit = [](const testsupport::RgbaImage& image) { return double(image.CountOffColor(kBlack, 0)); };
    EXPECT_NEAR(lit(second), lit(first), 2000.0);
    const testsupport::RgbaImage back = dragStep(-0.5f);
    EXPECT_EQ(plan->GetPlanImageFrameCount(), fromImage + 2);
    EXPECT_EQ(back.ShareDifferentFrom(first, 0), 0.0);
    plan->FinishDrag();
    const testsupport::RgbaImage after = settled();
    EXPECT_GT(after.ShareDifferentFrom(before, 0), 0.001) << "the cube stays moved";
    EXPECT_EQ(after.ShareDifferentFrom(first, 0), 0.0) << "the full frame after the drag";
    plan->Destroy();
    wxTheApp->Yield(true);
}

}  // namespace
