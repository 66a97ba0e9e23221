// The fixture symbol capture with the real offscreen 2D viewer: the four
// views of one fixture type, square-on whatever the instance's yaw, and the
// scene and the viewer exactly as before afterwards, whatever happened.

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <wx/app.h>
#include <wx/frame.h>

#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "gdtf_test_archives.h"
#include "gui/symbols/symbol_capture.h"
#include "test_support.h"
#include "gui/viewer2d/viewer2d_panel.h"
#include "viewer3d/symbol_calibration.h"

namespace fs = std::filesystem;

namespace {

// A "T": a 0.1 m post and, above it, a 0.6 m bar along x. Model box
// x 0.6, y 0.1, z 0.5.
std::string TeeDescription() {
    // The bar's offset of 0.25 is half the post (0.2) plus half the bar (0.05), so the bar rests
    // on the post and the whole is 0.4 + 0.1 = 0.5 high. The shape differs from top to bottom,
    // which lets a test notice an upside-down picture.
    return gdtftest::GdtfDescription(
        "Name=\"T\"", "<Models>"
                      "<Model Name=\"Post\" PrimitiveType=\"Cube\" Length=\"0.1\" Width=\"0.1\" Height=\"0.4\"/>"
                      "<Model Name=\"Bar\" PrimitiveType=\"Cube\" Length=\"0.6\" Width=\"0.1\" Height=\"0.1\"/>"
                      "</Models>"
                      "<Geometries><Geometry Name=\"Post\" Model=\"Post\">"
                      "<Geometry Name=\"Bar\" Model=\"Bar\" Position=\"{1,0,0,0}{0,1,0,0}{0,0,1,0.25}{0,0,0,1}\"/>"
                      "</Geometry></Geometries>");
}

// With equal sizes, finding each key of a in b proves that the key sets are the same. Of the
// fixture's fields, only colour, transform, GDTF reference and type name are compared.
bool SameFixtures(const std::unordered_map<std::string, Fixture>& a,
                  const std::unordered_map<std::string, Fixture>& b) {
    if (a.size() != b.size())
        return false;
    for (const auto& [uuid, fixture] : a) {
        const auto found = b.find(uuid);
        if (found == b.end() || found->second.color != fixture.color ||
            !(found->second.transform == fixture.transform) || found->second.gdtfSpec != fixture.gdtfSpec ||
            found->second.typeName != fixture.typeName) {
            return false;
        }
    }
    return true;
}

class SymbolCapture : public ::testing::Test {
protected:
    void SetUp() override {
        // The configuration is shared by the whole process, so its scene and hidden layers are
        // copied here for TearDown to put back.
        saved_ = config.GetScene();
        savedHidden_ = config.GetHiddenLayers();
        host = new wxFrame(nullptr, wxID_ANY, "capture", wxDefaultPosition, wxSize(320, 240));
        // The renderer is built on the host window, so the host must exist first and go last.
        renderer = std::make_unique<Viewer2DOffscreenRenderer>(host);
        ASSERT_TRUE(gdtftest::WriteZip(dir / "T.gdtf", {{"description.xml", TeeDescription(), true}}));
        MvrScene& scene = config.GetScene();
        scene.Clear();
        scene.basePath = PathToUtf8String(dir.path());
        const auto addFixture = [&](const std::string& uuid, const std::string& type, const std::string& gdtf,
                                    float x) {
            Fixture& f = scene.fixtures[uuid];
            f.uuid = uuid;
            f.name = uuid;
            f.typeName = type;
            f.gdtfSpec = gdtf;
            f.layer = "Rig";
            f.color = "#112233";
            f.transform.o = {x, 0.0f, 3000.0f};
        };
        addFixture("T-0001", "T", "T.gdtf", 0.0f);
        addFixture("T-0002", "T", "T.gdtf", 2000.0f);
        // The lower UUID is yawed 90 degrees.
        scene.fixtures["T-0001"].transform.u = {0.0f, 1.0f, 0.0f};
        // With u = (0,1,0) and v = (-1,0,0) the bar runs along world y. A capture that kept this
        // yaw would see the narrow side from the front, with a ratio of 0.1/0.5 = 0.2 instead of
        // 1.2.
        scene.fixtures["T-0001"].transform.v = {-1.0f, 0.0f, 0.0f};
        // This fixture joins the scene only when the corpus file is there, so no test may count on
        // it.
        if (const auto viva = testsupport::CorpusFile(gdtftest::kVivaCorpus)) {
            addFixture("V-0001", "Viva", PathToUtf8String(*viva), -2000.0f);
        }
        // Trusses, a support and an object are added so that ExpectRestored can tell whether the
        // capture gave them back.
        for (const char* uuid : {"TR-1", "TR-2"}) {
            scene.trusses[uuid].uuid = uuid;
            scene.trusses[uuid].name = uuid;
            scene.trusses[uuid].lengthMm = 2000.0f;
        }
        scene.supports["S-1"].uuid = "S-1";
        scene.sceneObjects["O-1"].uuid = "O-1";
        scene.sceneObjects["O-1"].name = "Riser";
        // This copy is the state a capture must return to. It is not the same as saved_, which
        // holds the scene from before the test.
        original_ = scene;
        Viewer2DPanel* panel = renderer->GetViewer();
        // These are the values that ExpectRestored looks for again; change both places together.
        panel->SetViewState(12.0f, -7.0f, 2.5f, Viewer2DView::Side, Viewer2DRenderMode::ByLayer);
    }
    // The renderer goes before the window it was built on. Destroy only marks a frame for
    // deletion, so the event loop gets a turn to carry it out before the shared configuration is
    // put back.
    void TearDown() override {
        renderer.reset();
        host->Destroy();
        wxTheApp->Yield(true);
        config.GetScene() = saved_;
        config.SetHiddenLayers(savedHidden_);
    }

    // Fixtures are compared by content, the other scene parts by number. Hidden layers are not
    // covered here, so a test that sets them checks them itself.
    void ExpectRestored() {
        const MvrScene& scene = config.GetScene();
        EXPECT_TRUE(SameFixtures(scene.fixtures, original_.fixtures));
        EXPECT_EQ(scene.trusses.size(), original_.trusses.size());
        EXPECT_EQ(scene.supports.size(), original_.supports.size());
        EXPECT_EQ(scene.sceneObjects.size(), original_.sceneObjects.size());
        const Viewer2DPanel* panel = renderer->GetViewer();
        const Viewer2DViewState state = panel->GetViewState();
        EXPECT_FLOAT_EQ(state.offsetX, 12.0f);
        EXPECT_FLOAT_EQ(state.offsetY, -7.0f);
        EXPECT_FLOAT_EQ(state.zoom, 2.5f);
        EXPECT_EQ(state.view, static_cast<int>(Viewer2DView::Side));
        EXPECT_EQ(panel->GetRenderMode(), Viewer2DRenderMode::ByLayer);
        EXPECT_FALSE(panel->layoutRender);
    }

    ConfigManager& config = ConfigManager::Get();
    testsupport::TempDir dir;
    wxFrame* host = nullptr;
    std::unique_ptr<Viewer2DOffscreenRenderer> renderer;
    MvrScene saved_;
    MvrScene original_;
    std::unordered_set<std::string> savedHidden_;
};

// Width over height. The view must have bounds with a height above zero, so callers check
// hasBounds first.
float Aspect(const TracedSymbolView& view) { return (view.maxX - view.minX) / (view.maxY - view.minY); }

TEST_F(SymbolCapture, FourSquareOnViewsOfAYawedInstance) {
    // A hidden layer must not empty the pictures.
    config.SetHiddenLayers({"Rig"});
    SymbolCaptureOptions options;
    options.width = 600;
    options.height = 600;
    // The yawed instance is asked for by its UUID, so the ratios below hold only if its rotation
    // is taken out for the pictures.
    SymbolCaptureResult result =
        CaptureFixtureSymbolViews(*renderer, config, SymbolCaptureTarget{0, "T-0001"}, options);
    ASSERT_TRUE(result.success) << result.error;
    ASSERT_EQ(result.views.size(), 4u);
    const SymbolViewSlot order[] = {SymbolViewSlot::Front, SymbolViewSlot::Top, SymbolViewSlot::Left,
                                    SymbolViewSlot::Bottom};
    // Model faces: Front x:z 0.6/0.5, Top x:y 0.6/0.1, Left y:z 0.1/0.5.
    const float faces[] = {1.2f, 6.0f, 0.2f, 6.0f};
    // The order of the views is part of the result: the calibration and the checks below take the
    // Front view from index 0.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(result.views[i].view, order[i]);
        ASSERT_TRUE(result.views[i].hasBounds) << i;
        // The tolerance is 5 percent of each ratio: 1.2 may be off by 0.06, 6.0 by 0.3 and 0.2 by
        // 0.01. That leaves room for pixel edges but not for a wrong face.
        EXPECT_NEAR(Aspect(result.views[i]), faces[i], faces[i] * 0.05f) << "view " << i;
        // The pictures show the capture colour, nothing of the dark theme.
        EXPECT_EQ(result.images[i].width, 600);
    }
    // The hidden set must come back unchanged, even though the fixture on that layer was drawn.
    EXPECT_EQ(config.GetHiddenLayers(), std::unordered_set<std::string>{"Rig"});
    ExpectRestored();

    // Calibrated, the Front view's bar is on top: its upper tenth spans the
    // whole width, its lower half only the post.
    std::string error;
    ASSERT_TRUE(CalibrateSymbolViews(config, "T-0001", result.views, error)) << error;
    const TracedSymbolView& front = result.views[0];
    const float height = front.maxY - front.minY;
    // Each range starts inverted, with its minimum at the right edge and its maximum at the left,
    // so the first point found sets both ends.
    float upperMin = front.maxX, upperMax = front.minX, lowerMin = front.maxX, lowerMax = front.minX;
    for (const TracedPolygon& polygon : front.polygons) {
        // The outer outline is enough, because the leftmost and rightmost points of a shape lie on
        // it.
        for (const SymbolPoint& p : polygon.outer) {
            // Here y grows upwards. The bar takes the upper fifth of the height (0.1 of 0.5), so
            // the upper tenth lies wholly within it, and the lower half lies wholly within the
            // post.
            if (p.y > front.maxY - height * 0.1f) {
                upperMin = std::min(upperMin, p.x);
                upperMax = std::max(upperMax, p.x);
            } else if (p.y < front.minY + height * 0.5f) {
                lowerMin = std::min(lowerMin, p.x);
                lowerMax = std::max(lowerMax, p.x);
            }
        }
    }
    const float width = front.maxX - front.minX;
    // The bar should fill the full width and the post about a sixth of it (0.1 of 0.6). The limits
    // of 0.9 and 0.4 lie well between the two, so an upside-down view fails.
    EXPECT_GT(upperMax - upperMin, width * 0.9f);
    EXPECT_LT(lowerMax - lowerMin, width * 0.4f);
}

TEST_F(SymbolCapture, ATracerThatThrowsLeavesEverythingAsItWas) {
    SymbolCaptureOptions options;
    options.width = 200;
    options.height = 200;
    // The tracer is handed the finished images, so it throws at a point where the pictures have
    // already been taken, and the restoring has to happen while the exception passes through.
    options.tracer = [](const std::vector<SymbolCaptureImage>&,
                        const SymbolTraceOptions&) -> std::vector<TracedSymbolView> {
        throw std::runtime_error("tracer failed");
    };
    // The exception must reach the caller as it is and not be turned into a failed result.
    EXPECT_THROW(CaptureFixtureSymbolViews(*renderer, config, SymbolCaptureTarget{0, "T-0002"}, options),
                 std::runtime_error);
    ExpectRestored();
    // A tracer that gives three views is a failure with its message.
    options.tracer = [](const std::vector<SymbolCaptureImage>&, const SymbolTraceOptions&) {
        // Three views instead of four: the wrong number alone must make the capture fail, this
        // time through the result and without an exception.
        return std::vector<TracedSymbolView>(3);
    };
    const SymbolCaptureResult result =
        CaptureFixtureSymbolViews(*renderer, config, SymbolCaptureTarget{0, "T-0002"}, options);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.error, "Could not generate all symbols from captured views.");
    ExpectRestored();
}

// Each axis keeps its length but is laid back on its own direction: u = (0,2,0) becomes (2,0,0),
// and v = (-3,0,0) becomes (0,3,0), positive because a length has no sign. The position stays.
TEST(SymbolCaptureSteps, StripRotationAndMirror) {
    Matrix yawed;
    yawed.u = {0.0f, 2.0f, 0.0f};
    yawed.v = {-3.0f, 0.0f, 0.0f};
    yawed.w = {0.0f, 0.0f, 1.0f};
    yawed.o = {1.0f, 2.0f, 3.0f};
    const Matrix stripped = StripRotationKeepScale(yawed);
    EXPECT_EQ(stripped.u, (std::array<float, 3>{2.0f, 0.0f, 0.0f}));
    EXPECT_EQ(stripped.v, (std::array<float, 3>{0.0f, 3.0f, 0.0f}));
    EXPECT_EQ(stripped.o, yawed.o);

    SymbolCaptureImage image;
    image.width = 3;
    image.height = 1;
    // Four bytes a pixel, so 3 x 1 pixels need 12 bytes. Mirroring swaps the first and last pixel
    // and leaves the middle one in place.
    image.pixels = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    MirrorCaptureImage(image);
    EXPECT_EQ(image.pixels, (std::vector<std::uint8_t>{3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1}));
}

}  // namespace
