// The layout page canvas on a shown frame: a page drawn from its element
// textures in z order and read back, the deferred rebuild and its
// render-ready event, the selection a shown page starts with, wheel zoom
// around the mouse, the first fit, the render limits and missing images;
// the page as a listener of the scene notice, its rest while nothing
// changes and the render-ready event of a page left before it rendered.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/utils.h>

#include "captured_log.h"
#include "layout_test_elements.h"
#include "core/base/path_utils.h"
#include "core/layouts/layout_canvas.h"
#include "core/layouts/layout_collection.h"
#include "core/scene/scene_view_refresh.h"
#include "layout_panel_host.h"
#include "gui/layouts/layout_viewer_panel.h"
#include "gui/layouts/layout_panel.h"
#include "gui/layouts/layout_viewer_panel.h"
#include "test_support.h"
#include "tests/gui/shell/shell_test_support.h"
#include "gui/viewer2d/viewer2d_panel.h"

namespace {

using layouts::LayoutFrame;

using layouttest::Frame;
using layouttest::Make;

wxImage Solid(const layouts::RenderPixelSize& size, unsigned char r, unsigned char g, unsigned char b) {
    wxImage image(size.width, size.height, false);
    image.SetRGB(wxRect(0, 0, size.width, size.height), r, g, b);
    return image;
}

struct Rgb {
    int r, g, b;
};

// A frame of 1000 x 700 holding the panel, with the offscreen 2D renderer
// the panel asks for and red texts and blue images.
class LayoutCanvas : public ::testing::Test {
protected:
    void SetUp() override {
        host = new wxFrame(nullptr, wxID_ANY, "layout", wxDefaultPosition, wxSize(1000, 700));
        renderer = std::make_unique<Viewer2DOffscreenRenderer>(host);
        LayoutViewerPanel::SetOffscreenRendererSource([this] { return renderer.get(); });
        panel = new LayoutViewerPanel(host);
        panel->SetLogger(log.logger());
        LayoutElementRenderers renderers;
        renderers.text = [](const auto&, const auto& size, double) { return Solid(size, 255, 0, 0); };
        renderers.image = [](const auto&, const auto& size, double) { return Solid(size, 0, 0, 255); };
        panel->SetElementRenderers(renderers);
        panel->Bind(EVT_LAYOUT_RENDER_READY, [this](wxCommandEvent& event) {
            ++readyEvents;
            readyRendered.push_back(event.GetInt());
            EXPECT_EQ(event.GetEventObject(), panel);
            event.Skip();
        });
        panel->Bind(EVT_LAYOUT_2D_VIEW_SELECTED, [this](wxCommandEvent& event) {
            selectedViews.push_back(event.GetInt());
            event.Skip();
        });
        shown = layouttest::ShowInHost(host, panel);
    }
    void TearDown() override {
        LayoutViewerPanel::SetOffscreenRendererSource({});
        renderer.reset();
        if (host)
            host->Destroy();
        shelltest::Pump(5);
    }

    // Pumps until `count` render-ready events arrived (bounded).
    bool WaitForReady(int count) {
        return shelltest::PumpUntil([&] { return readyEvents >= count; }, 1500);
    }

    Rgb PixelAt(const std::vector<std::uint8_t>& pixels, int width, int height, int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height ||
            pixels.size() < static_cast<std::size_t>(width) * height * 4) {
            ADD_FAILURE() << x << "," << y << " lies outside the " << width << " x " << height << " frame";
            return {-1, -1, -1};
        }
        const std::size_t at = (static_cast<std::size_t>(height - 1 - y) * width + x) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2]};
    }

    void ExpectColourAt(const std::vector<std::uint8_t>& pixels, int width, int height, int x, int y, Rgb expected,
                        const char* what) {
        const Rgb got = PixelAt(pixels, width, height, x, y);
        EXPECT_LE(std::abs(got.r - expected.r), 2) << what << " at " << x << "," << y;
        EXPECT_LE(std::abs(got.g - expected.g), 2) << what << " at " << x << "," << y;
        EXPECT_LE(std::abs(got.b - expected.b), 2) << what << " at " << x << "," << y;
    }

    wxRect ScreenOf(const LayoutFrame& frame) {
        wxRect rect;
        EXPECT_TRUE(panel->FrameToScreenRect(frame, rect));
        return rect;
    }

    // Before the panel: it listens in this notice state.
    scene_views::ScopedNoticeState noticeState;
    testsupport::CapturedLog log;
    wxFrame* host = nullptr;
    std::unique_ptr<Viewer2DOffscreenRenderer> renderer;
    LayoutViewerPanel* panel = nullptr;
    int readyEvents = 0;
    // Each render-ready event's integer: 1 rendered, 0 left unrendered.
    std::vector<int> readyRendered;
    std::vector<int> selectedViews;
    bool shown = false;
};

#define REQUIRE_SHOWN()                                                                                                \
    if (!shown) {                                                                                                      \
        GTEST_SKIP() << "the layout canvas could not be shown with GL";                                                \
    }

TEST_F(LayoutCanvas, DrawsThePageFromElementTexturesInZOrder) {
    REQUIRE_SHOWN();
    layouts::LayoutDefinition layout;
    layout.name = "Plot";
    // The image overlaps the first text at the same zIndex (the text lies
    // below, coming earlier); the second text lies above the image.
    layout.textViews.push_back(Make<layouts::LayoutTextDefinition>(1, 0, Frame(60, 60, 200, 100)));
    layout.textViews.push_back(Make<layouts::LayoutTextDefinition>(2, 5, Frame(420, 300, 100, 60)));
    layout.imageViews.push_back(Make<layouts::LayoutImageDefinition>(1, 0, Frame(200, 80, 300, 250)));
    const std::uint64_t before = LayoutViewerPanel::GetProcessRebuildCount();
    panel->SetLayout(layout);
    ASSERT_TRUE(WaitForReady(1));
    shelltest::Pump(20);
    EXPECT_EQ(readyEvents, 1);
    EXPECT_EQ(panel->GetRenderCounters().rebuilds, 1u);
    EXPECT_EQ(LayoutViewerPanel::GetProcessRebuildCount() - before, 1u);
    EXPECT_EQ(panel->GetRenderCounters().elementsRendered, 3u);
    const wxSize client = panel->GetClientSize();
    const layouts::PagePlacement fitted = panel->GetPlacement();
    EXPECT_NEAR(panel->GetZoom(),
                *layouts::FitZoomForPage(fitted.pageWidth, fitted.pageHeight, client.GetWidth(), client.GetHeight()),
                1e-12);
    for (const auto& [kind, id, frame] : {std::tuple{layouts::kLayoutElementText, 1, layout.textViews[0].frame},
                                          std::tuple{layouts::kLayoutElementText, 2, layout.textViews[1].frame},
                                          std::tuple{layouts::kLayoutElementImage, 1, layout.imageViews[0].frame}}) {
        const layouts::RenderPixelSize size = layouts::ComputeRenderPixelSize(frame, panel->GetZoom());
        EXPECT_EQ(panel->GetTextureSize(kind, id), wxSize(size.width, size.height)) << kind << "/" << id;
    }

    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(panel->ReadFramePixels(pixels, width, height));
    const wxRect text = ScreenOf(layout.textViews[0].frame);
    const wxRect top = ScreenOf(layout.textViews[1].frame);
    const wxRect image = ScreenOf(layout.imageViews[0].frame);
    const layouts::PagePlacement page = panel->GetPlacement();
    const Rgb red{255, 0, 0};
    const Rgb blue{0, 0, 255};
    ExpectColourAt(pixels, width, height, text.x + 20, text.y + 20, red, "text");
    ExpectColourAt(pixels, width, height, image.x + image.width / 2, image.y + image.height / 2 - 40, blue, "image");
    // Where the first text and the image overlap, the image lies on top.
    ExpectColourAt(pixels, width, height, image.x + 10, text.y + text.height / 2, blue, "equal zIndex");
    ExpectColourAt(pixels, width, height, top.x + top.width / 2, top.y + 10, red, "higher zIndex");
    ExpectColourAt(pixels, width, height, page.PageLeft() + 30, page.PageTop() + 500, {255, 255, 255}, "page");
    ExpectColourAt(pixels, width, height, page.PageLeft() - 10, 5, {89, 89, 89}, "outside");
}

TEST_F(LayoutCanvas, RebuildsAreDeferredAndRunOnlyWithWork) {
    REQUIRE_SHOWN();
    layouts::LayoutDefinition layout;
    layout.name = "Plot";
    layout.textViews.push_back(Make<layouts::LayoutTextDefinition>(1, 0, Frame(60, 60, 200, 100)));
    panel->SetLayout(layout);
    ASSERT_TRUE(WaitForReady(1));
    ASSERT_EQ(panel->GetRenderCounters().rebuilds, 1u);

    // Nothing stale: a rebuild asked for directly renders nothing.
    const std::uint64_t rendered = panel->GetRenderCounters().elementsRendered;
    panel->RebuildCachedTexture();
    EXPECT_EQ(panel->GetRenderCounters().rebuilds, 1u);
    EXPECT_EQ(panel->GetRenderCounters().elementsRendered, rendered);

    // Two requests 10 ms apart: one rebuild.
    panel->InvalidateRenderCache();
    EXPECT_TRUE(panel->IsRebuildPending());
    wxMilliSleep(10);
    shelltest::Pump(1);
    panel->RequestRenderRebuild();
    ASSERT_TRUE(WaitForReady(2));
    shelltest::Pump(200);
    EXPECT_EQ(panel->GetRenderCounters().rebuilds, 2u);
    EXPECT_EQ(readyEvents, 2);
    // A scene change leaves a text's image as it was.
    EXPECT_EQ(panel->GetRenderCounters().elementsRendered, rendered);

    // Another layout without elements: nothing is scheduled and the
    // render-ready event follows at once.
    layouts::LayoutDefinition blank;
    blank.name = "Blank";
    const std::uint64_t queued = panel->GetRenderCounters().renderReadyQueued;
    panel->SetLayout(blank);
    EXPECT_EQ(panel->GetRenderCounters().renderReadyQueued, queued + 1);
    EXPECT_FALSE(panel->IsRebuildPending());
    EXPECT_FALSE(panel->HasPendingRenderWork());
    EXPECT_EQ(panel->GetSelection(), layouts::LayoutSelection{});
    EXPECT_TRUE(WaitForReady(3));
    EXPECT_EQ(panel->GetRenderCounters().rebuilds, 2u);
    // The blank page fitted to a new size has nothing to draw either: no
    // work stays pending (no rebuild runs for it).
    panel->SetSize(panel->GetSize() - wxSize(40, 30));
    shelltest::Pump(20);
    EXPECT_FALSE(panel->HasPendingRenderWork());
    EXPECT_FALSE(panel->IsRebuildPending());
}

TEST_F(LayoutCanvas, APanelDestroyedBeforeItsQueuedCallRunsNothing) {
    REQUIRE_SHOWN();
    auto* second = new LayoutViewerPanel(host);
    second->SetSize(0, 0, 400, 300);
    ASSERT_TRUE(shelltest::PumpUntil([&] { return second->IsShownOnScreen(); }, 500));
    ASSERT_TRUE(second->EnsureGLContext());
    layouts::LayoutDefinition layout;
    layout.name = "Plot";
    layout.textViews.push_back(Make<layouts::LayoutTextDefinition>(1, 0, Frame(60, 60, 200, 100)));
    const std::uint64_t before = LayoutViewerPanel::GetProcessRebuildCount();
    second->SetLayout(layout);
    ASSERT_TRUE(second->IsRebuildPending());
    delete second;
    shelltest::Pump(300);
    EXPECT_EQ(LayoutViewerPanel::GetProcessRebuildCount(), before);
}

TEST_F(LayoutCanvas, SelectionOfAShownPage) {
    REQUIRE_SHOWN();
    layouts::LayoutDefinition layout;
    layout.name = "Plot";
    layout.view2dViews.push_back(Make<layouts::Layout2DViewDefinition>(7, 0, Frame(20, 20, 200, 100)));
    layout.view2dViews.push_back(Make<layouts::Layout2DViewDefinition>(8, 1, Frame(300, 20, 200, 100)));
    layout.textViews.push_back(Make<layouts::LayoutTextDefinition>(3, 0, Frame(20, 300, 200, 100)));

    panel->SetLayout(layout);
    EXPECT_EQ(panel->GetSelection(), (layouts::LayoutSelection{layouts::kLayoutElement2DView, 7}));
    EXPECT_EQ(selectedViews, std::vector<int>{7});

    // Still there: kept, nothing sent.
    panel->SelectViewElement(1);
    layout.textViews[0].frame.x = 40;
    panel->SetLayout(layout);
    EXPECT_EQ(panel->GetSelection(), (layouts::LayoutSelection{layouts::kLayoutElement2DView, 8}));
    EXPECT_EQ(selectedViews, std::vector<int>{7});

    // Gone: the first 2D view, sent.
    layout.view2dViews.pop_back();
    panel->SetLayout(layout);
    EXPECT_EQ(panel->GetSelection(), (layouts::LayoutSelection{layouts::kLayoutElement2DView, 7}));
    EXPECT_EQ(selectedViews, (std::vector<int>{7, 7}));

    // No 2D view left: the first text, nothing sent.
    layout.view2dViews.clear();
    panel->SetLayout(layout);
    EXPECT_EQ(panel->GetSelection(), (layouts::LayoutSelection{layouts::kLayoutElementText, 3}));
    EXPECT_EQ(selectedViews, (std::vector<int>{7, 7}));

    // Only the name differs: the name is taken over, textures and selection
    // stay, and render-ready still follows.
    ASSERT_TRUE(shelltest::PumpUntil(
        [&] { return panel->GetRenderCounters().rebuilds > 0 && !panel->IsRebuildPending(); }, 1500));
    const std::optional<wxSize> texture = panel->GetTextureSize(layouts::kLayoutElementText, 3);
    const int ready = readyEvents;
    layout.name = "Renamed";
    panel->SetLayout(layout);
    EXPECT_EQ(panel->GetLayout()->name, "Renamed");
    EXPECT_EQ(panel->GetSelection(), (layouts::LayoutSelection{layouts::kLayoutElementText, 3}));
    EXPECT_EQ(panel->GetTextureSize(layouts::kLayoutElementText, 3), texture);
    EXPECT_TRUE(WaitForReady(ready + 1));
}

// After undo of a legend edit the main window shows the layout again with
// the old legend settings: the shown copy must take them, or the next drag
// would write the undone settings back.
TEST_F(LayoutCanvas, LegendSettingsOfAShownPageFollowUndo) {
    layouts::LayoutDefinition edited;
    edited.name = "Plot";
    auto legend = Make<layouts::LayoutLegendDefinition>(1, 0, Frame(20, 20, 200, 100));
    legend.showChannelColumn = false;
    legend.itemSettings.push_back({"Spot", false, true, true, false, "Key light"});
    edited.legendViews.push_back(legend);
    layouts::LayoutDefinition undone = edited;
    undone.legendViews[0].showChannelColumn = true;
    undone.legendViews[0].itemSettings.clear();

    panel->SetLayout(edited);
    panel->SetLayout(undone);
    EXPECT_EQ(panel->GetLayout()->legendViews, undone.legendViews);
    panel->SetLayout(edited);
    EXPECT_EQ(panel->GetLayout()->legendViews, edited.legendViews);
}

TEST_F(LayoutCanvas, WheelZoomsAroundTheMouse) {
    REQUIRE_SHOWN();
    layouts::LayoutDefinition layout;
    layout.name = "Plot";
    layout.textViews.push_back(Make<layouts::LayoutTextDefinition>(1, 0, Frame(60, 60, 1000, 1000)));
    panel->SetLayout(layout);
    auto wheel = [&](int x, int y, int rotation, int delta) {
        wxMouseEvent event(wxEVT_MOUSEWHEEL);
        event.SetEventObject(panel);
        event.m_x = x;
        event.m_y = y;
        event.m_wheelRotation = rotation;
        event.m_wheelDelta = delta;
        event.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
        panel->GetEventHandler()->ProcessEvent(event);
    };
    auto pagePoint = [&](int x, int y) {
        const layouts::PagePlacement p = panel->GetPlacement();
        return std::pair<double, double>{(x - p.PageLeft()) / p.zoom, (y - p.PageTop()) / p.zoom};
    };
    struct Step {
        int x, y, rotation, delta;
        bool changes;
    } steps[] = {
        {700, 200, 120, 120, true}, {700, 200, 240, 120, true}, {150, 600, -120, 120, true},
        {150, 600, 0, 120, false},  {150, 600, 120, 0, false},  {990, 10, 120, 120, true},
    };
    for (const Step& s : steps) {
        const double zoom = panel->GetZoom();
        const wxPoint pan = panel->GetPanOffset();
        const auto [bx, by] = pagePoint(s.x, s.y);
        wheel(s.x, s.y, s.rotation, s.delta);
        if (!s.changes) {
            EXPECT_EQ(panel->GetZoom(), zoom);
            EXPECT_EQ(panel->GetPanOffset(), pan);
            continue;
        }
        EXPECT_NEAR(panel->GetZoom(), zoom * std::pow(1.1, s.rotation / 120.0), 1e-9);
        const auto [ax, ay] = pagePoint(s.x, s.y);
        EXPECT_LE(std::abs(ax - bx) * panel->GetZoom(), 1.0 + 1e-9);
        EXPECT_LE(std::abs(ay - by) * panel->GetZoom(), 1.0 + 1e-9);
    }
    // The element of 1000 x 1000 points holds the zoom at 4.096.
    for (int i = 0; i < 40; ++i)
        wheel(500, 350, 120, 120);
    EXPECT_NEAR(panel->GetZoom(), 4.096, 1e-9);
}

TEST(LayoutCanvasFit, TheFirstPositiveSizeFits) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "fit", wxDefaultPosition, wxSize(300, 200));
    auto* panel = new LayoutViewerPanel(frame);
    auto sizeEvent = [&] {
        wxSizeEvent event(panel->GetSize(), panel->GetId());
        event.SetEventObject(panel);
        panel->GetEventHandler()->ProcessEvent(event);
    };
    panel->SetSize(0, 0, 0, 0);
    ASSERT_EQ(panel->GetClientSize(), wxSize(0, 0));
    const double zoom = panel->GetZoom();
    sizeEvent();
    EXPECT_TRUE(panel->IsFitPending());
    EXPECT_EQ(panel->GetZoom(), zoom);
    panel->SetSize(0, 0, 1000, 700);
    ASSERT_EQ(panel->GetClientSize(), wxSize(1000, 700));
    sizeEvent();
    EXPECT_FALSE(panel->IsFitPending());
    EXPECT_NEAR(panel->GetZoom(), 1.1087, 1e-4);
    frame->Destroy();
    shelltest::Pump(3);
}

// A pane laid out small first and then at its real size shows the page
// fitted to the real size; once the user zooms or pans, a new size keeps
// the view, and "z" fits again and follows the size again.
TEST(LayoutCanvasFit, TheFitFollowsTheSizeUntilTheUserZoomsOrPans) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "fit", wxDefaultPosition, wxSize(300, 200));
    auto* panel = new LayoutViewerPanel(frame);
    frame->Show();
    shelltest::PumpUntil([&] { return panel->IsShownOnScreen(); }, 200);
    auto resize = [&](int width, int height) {
        panel->SetSize(0, 0, width, height);
        wxSizeEvent event(panel->GetSize(), panel->GetId());
        event.SetEventObject(panel);
        panel->GetEventHandler()->ProcessEvent(event);
    };
    auto send = [&](wxEvent& event) {
        event.SetEventObject(panel);
        panel->GetEventHandler()->ProcessEvent(event);
    };
    resize(400, 280);
    EXPECT_LT(panel->GetZoom(), 0.6);
    resize(1000, 700);
    EXPECT_NEAR(panel->GetZoom(), 1.1087, 1e-4);

    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_x = 500;
    wheel.m_y = 350;
    wheel.m_wheelRotation = 120;
    wheel.m_wheelDelta = 120;
    wheel.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
    send(wheel);
    const double zoomed = panel->GetZoom();
    const wxPoint pan = panel->GetPanOffset();
    resize(800, 600);
    EXPECT_EQ(panel->GetZoom(), zoomed) << "the user's zoom stays";
    EXPECT_EQ(panel->GetPanOffset(), pan);

    wxKeyEvent fit(wxEVT_KEY_DOWN);
    fit.m_keyCode = 'z';
    send(fit);
    resize(1000, 700);
    EXPECT_NEAR(panel->GetZoom(), 1.1087, 1e-4);

    // A pan on the empty page keeps the view too.
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetPosition(wxPoint(5, 5));
    down.m_leftDown = true;
    send(down);
    wxMouseEvent motion(wxEVT_MOTION);
    motion.SetPosition(wxPoint(45, 25));
    motion.m_leftDown = true;
    send(motion);
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetPosition(wxPoint(45, 25));
    send(up);
    const wxPoint panned = panel->GetPanOffset();
    EXPECT_EQ(panned, wxPoint(40, 20));
    resize(800, 600);
    EXPECT_EQ(panel->GetPanOffset(), panned);
    EXPECT_NEAR(panel->GetZoom(), 1.1087, 1e-4);
    if (panel->HasCapture())
        panel->ReleaseMouse();
    frame->Destroy();
    shelltest::Pump(3);
}

TEST_F(LayoutCanvas, RenderLimitsAndMissingImages) {
    REQUIRE_SHOWN();
    testsupport::TempDir dir;
    const std::filesystem::path picture = dir.path() / "blue.png";
    {
        wxImage blue(8, 4, false);
        blue.SetRGB(wxRect(0, 0, 8, 4), 0, 0, 255);
        ASSERT_TRUE(blue.SaveFile(wxString::FromUTF8(PathToUtf8String(picture)), wxBITMAP_TYPE_PNG));
    }
    LayoutElementRenderers renderers;
    renderers.text = [](const auto&, const auto& size, double) { return Solid(size, 255, 0, 0); };
    renderers.legend = [](const auto&, const auto&, double) { return Solid({5000, 4000}, 0, 255, 0); };
    panel->SetElementRenderers(renderers);  // images are read from their files

    layouts::LayoutDefinition layout;
    layout.name = "Plot";
    layout.legendViews.push_back(Make<layouts::LayoutLegendDefinition>(1, 0, Frame(20, 20, 200, 100)));
    layout.textViews.push_back(Make<layouts::LayoutTextDefinition>(1, 0, Frame(20, 300, 200, 100)));
    layout.textViews.push_back(Make<layouts::LayoutTextDefinition>(2, 0, Frame(500, 300, 0, 0)));
    layout.textViews.push_back(Make<layouts::LayoutTextDefinition>(3, 0, Frame(500, 300, -40, 20)));
    auto image = Make<layouts::LayoutImageDefinition>(1, 0, Frame(300, 20, 160, 80));
    image.imagePath = PathToUtf8String(picture);
    layout.imageViews.push_back(image);
    panel->SetLayout(layout);
    ASSERT_TRUE(WaitForReady(1));
    EXPECT_EQ(panel->GetTextureSize(layouts::kLayoutElementLegend, 1), wxSize(0, 0));
    EXPECT_NE(panel->GetTextureSize(layouts::kLayoutElementText, 1), wxSize(0, 0));
    EXPECT_EQ(panel->GetTextureSize(layouts::kLayoutElementText, 2), wxSize(0, 0));
    EXPECT_EQ(panel->GetTextureSize(layouts::kLayoutElementText, 3), wxSize(0, 0));
    const layouts::RenderPixelSize imageSize = layouts::ComputeRenderPixelSize(image.frame, panel->GetZoom());
    EXPECT_EQ(panel->GetTextureSize(layouts::kLayoutElementImage, 1), wxSize(imageSize.width, imageSize.height));

    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(panel->ReadFramePixels(pixels, width, height));
    const wxRect imageRect = ScreenOf(image.frame);
    ExpectColourAt(pixels, width, height, imageRect.x + 20, imageRect.y + 20, {0, 0, 255}, "image file");
    const wxRect legendRect = ScreenOf(layout.legendViews[0].frame);
    ExpectColourAt(pixels, width, height, legendRect.x + 20, legendRect.y + 20, {245, 245, 245}, "placeholder");

    // The file goes: the next rebuild draws the image's frame with the
    // file's name and "missing" in place of the picture; the text keeps its
    // own texture.
    std::filesystem::remove(picture);
    panel->InvalidateRenderCache();
    ASSERT_TRUE(WaitForReady(2));
    EXPECT_EQ(panel->GetTextureSize(layouts::kLayoutElementImage, 1), wxSize(imageSize.width, imageSize.height));
    EXPECT_NE(panel->GetTextureSize(layouts::kLayoutElementText, 1), wxSize(0, 0));
    ASSERT_TRUE(panel->ReadFramePixels(pixels, width, height));
    int dark = 0;
    int blue = 0;
    for (int y = imageRect.y + 2; y < imageRect.GetBottom() - 1; ++y)
        for (int x = imageRect.x + 2; x < imageRect.GetRight() - 1; ++x) {
            const std::uint8_t* p = &pixels[(static_cast<std::size_t>(height - 1 - y) * width + x) * 4];
            dark += p[0] < 100 && p[1] < 100 && p[2] < 100 ? 1 : 0;
            blue += p[0] < 50 && p[2] > 200 ? 1 : 0;
        }
    EXPECT_GT(dark, 20) << "the name and \"missing\"";
    EXPECT_EQ(blue, 0) << "the picture is gone";

    const std::vector<std::string> lines = log.Lines();
    const std::string exceeds =
        "[INFO] LayoutViewerPanel: legend render buffer exceeds kMaxRenderBytes (80000000 > 67108864) for "
        "5000x4000.";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), exceeds), 2);  // once per rebuild
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("image \"") != std::string::npos &&
                                       line.find("does not exist") != std::string::npos;
                            }),
              1);
}

// A page with a legend and a text: the legend shows the scene.
layouts::LayoutDefinition ScenePage() {
    layouts::LayoutDefinition layout;
    layout.name = "Plot";
    layout.legendViews.push_back(Make<layouts::LayoutLegendDefinition>(1, 0, Frame(40, 40, 240, 120)));
    layout.textViews.push_back(Make<layouts::LayoutTextDefinition>(1, 0, Frame(60, 300, 200, 100)));
    return layout;
}

// Lets the loop hand out the notices of the turn and the page render.
void NextTurns() {
    shelltest::PumpUntil([] { return !scene_views::IsPending(); });
    shelltest::Pump(5);
}

TEST_F(LayoutCanvas, OneTurnOfSeveralNoticesIsTakenInOnce) {
    REQUIRE_SHOWN();
    panel->SetLayout(ScenePage());
    ASSERT_TRUE(WaitForReady(1));
    NextTurns();
    const std::uint64_t before = panel->GetRenderCounters().sceneRefreshes;
    const std::uint64_t rowBuilds = panel->GetRenderCounters().legendRowBuilds;

    scene_views::Notify(scene_views::kFixturesChanged);
    scene_views::Notify(scene_views::kTrussesChanged, panel);
    scene_views::Notify(scene_views::kLayersChanged | scene_views::kSelectionChanged);
    EXPECT_EQ(panel->GetRenderCounters().sceneRefreshes, before) << "not before the turn ends";
    NextTurns();
    EXPECT_EQ(panel->GetRenderCounters().sceneRefreshes, before + 1);
    EXPECT_EQ(panel->GetRenderCounters().legendRowBuilds, rowBuilds + 1);

    // What the page does not show is nothing to take in.
    scene_views::Notify(scene_views::kSelectionChanged | scene_views::kHoverChanged | scene_views::kActivePageChanged |
                        scene_views::kViewSettingsChanged);
    NextTurns();
    EXPECT_EQ(panel->GetRenderCounters().sceneRefreshes, before + 1);

    // A hidden page takes the turn in when it is shown again, once.
    panel->Hide();
    scene_views::Notify(scene_views::kFixturesChanged);
    NextTurns();
    scene_views::Notify(scene_views::kSupportsChanged);
    NextTurns();
    EXPECT_EQ(panel->GetRenderCounters().sceneRefreshes, before + 1);
    panel->Show();
    ASSERT_TRUE(shelltest::PumpUntil([&] { return panel->IsShownOnScreen(); }, 500));
    EXPECT_EQ(panel->GetRenderCounters().sceneRefreshes, before + 2);

    // A page of texts only shows nothing of the scene.
    layouts::LayoutDefinition texts;
    texts.name = "Texts";
    texts.textViews.push_back(Make<layouts::LayoutTextDefinition>(1, 0, Frame(60, 60, 200, 100)));
    panel->SetLayout(texts);
    NextTurns();
    scene_views::Notify(scene_views::kEverythingChanged);
    NextTurns();
    EXPECT_EQ(panel->GetRenderCounters().sceneRefreshes, before + 2);
}

TEST_F(LayoutCanvas, NewSymbolsDrawTheLegendsAgainWithTheSameRows) {
    REQUIRE_SHOWN();
    panel->SetLayout(ScenePage());
    ASSERT_TRUE(WaitForReady(1));
    ASSERT_TRUE(
        shelltest::PumpUntil([&] { return !panel->HasPendingRenderWork() && !panel->IsRebuildPending(); }, 3000));
    const std::uint64_t legends = panel->GetRenderCounters().legendsRendered;
    const std::uint64_t hash = panel->GetLegendRowsHash();

    // The rows do not see symbols; the legend images replay them.
    scene_views::Notify(scene_views::kSymbolsChanged);
    NextTurns();
    ASSERT_TRUE(
        shelltest::PumpUntil([&] { return !panel->HasPendingRenderWork() && !panel->IsRebuildPending(); }, 3000));
    EXPECT_EQ(panel->GetLegendRowsHash(), hash);
    EXPECT_EQ(panel->GetRenderCounters().legendsRendered, legends + 1);
}

TEST_F(LayoutCanvas, IdleRepaintsDrawNothingUntilSomethingChanges) {
    REQUIRE_SHOWN();
    panel->SetLayout(ScenePage());
    ASSERT_TRUE(WaitForReady(1));
    ASSERT_TRUE(
        shelltest::PumpUntil([&] { return !panel->HasPendingRenderWork() && !panel->IsRebuildPending(); }, 3000));
    shelltest::Pump(20);
    const LayoutRenderCounters settled = panel->GetRenderCounters();

    // Nothing repaints a page at rest, timers included.
    for (int i = 0; i < 40; ++i) {
        wxMilliSleep(10);
        shelltest::Pump(1);
    }
    EXPECT_EQ(panel->GetRenderCounters().paints, settled.paints);

    // Repaints the page asks for itself find the frame on screen current.
    for (int i = 0; i < 3; ++i) {
        panel->Refresh(false);
        ASSERT_TRUE(shelltest::PumpUntil([&] { return !panel->IsRepaintQueued(); }, 200));
    }
    EXPECT_EQ(panel->GetRenderCounters().framesPresented, settled.framesPresented);
    EXPECT_GE(panel->GetRenderCounters().paintsRested, settled.paintsRested + 3);
    EXPECT_EQ(panel->GetRenderCounters().elementsRendered, settled.elementsRendered);

    // A paint the window system asks for draws.
    const std::uint64_t paints = panel->GetRenderCounters().paints;
    panel->wxGLCanvas::Refresh(false);
    ASSERT_TRUE(shelltest::PumpUntil([&] { return panel->GetRenderCounters().paints > paints; }, 200));
    EXPECT_EQ(panel->GetRenderCounters().framesPresented, settled.framesPresented + 1);

    // So does one after a change of what the page shows.
    panel->SelectElement(layouts::kLayoutElementText, 1);
    panel->Refresh(false);
    ASSERT_TRUE(shelltest::PumpUntil([&] { return !panel->IsRepaintQueued(); }, 200));
    EXPECT_EQ(panel->GetRenderCounters().framesPresented, settled.framesPresented + 2);
    // And what it draws is the page with the selection.
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(panel->ReadFramePixels(pixels, width, height));
    const wxRect text = ScreenOf(ScenePage().textViews[0].frame);
    ExpectColourAt(pixels, width, height, text.x + text.width / 2, text.y, {60, 160, 240}, "selected outline");
    ExpectColourAt(pixels, width, height, text.x + 20, text.y + 20, {255, 0, 0}, "the text");
}

TEST_F(LayoutCanvas, APageLeftBeforeItRenderedSendsItsRenderReady) {
    REQUIRE_SHOWN();
    panel->SetLayout(ScenePage());
    EXPECT_TRUE(panel->IsRenderOwed());
    ASSERT_TRUE(panel->IsRebuildPending());
    // The page is left at once: whoever shows "Rendering layout..." hears
    // that nothing is rendered now.
    panel->Hide();
    EXPECT_FALSE(panel->IsRenderOwed());
    ASSERT_TRUE(WaitForReady(1));
    shelltest::Pump(40);
    EXPECT_EQ(readyRendered, (std::vector<int>{0}));

    // A layout given to a hidden page owes no wait either.
    layouts::LayoutDefinition other = ScenePage();
    other.name = "Other";
    other.textViews.push_back(Make<layouts::LayoutTextDefinition>(2, 0, Frame(400, 300, 100, 60)));
    panel->SetLayout(other);
    EXPECT_FALSE(panel->IsRenderOwed());
    ASSERT_TRUE(WaitForReady(2));
    EXPECT_EQ(readyRendered.back(), 0);

    // Shown again, the page renders and says so.
    panel->Show();
    ASSERT_TRUE(shelltest::PumpUntil([&] { return panel->IsShownOnScreen(); }, 500));
    panel->SetLayout(ScenePage());
    ASSERT_TRUE(WaitForReady(3));
    shelltest::Pump(20);
    EXPECT_EQ(readyRendered.back(), 1);
    EXPECT_FALSE(panel->IsRenderOwed());
}

}  // namespace

namespace {

// The layouts list lists the collection and reports a pick once.
TEST(LayoutsList, APickIsReportedOnce) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "list", wxDefaultPosition, wxSize(300, 400));
    auto* list = new LayoutPanel(frame);
    std::vector<std::string> reported;
    list->Bind(EVT_LAYOUT_SELECTED, [&](wxCommandEvent& event) {
        reported.push_back(event.GetString().ToUTF8().data());
        EXPECT_EQ(event.GetEventObject(), list);
    });
    list->ReloadLayouts();
    std::vector<std::string> names;
    for (const layouts::LayoutDefinition& layout : layouts::LayoutCollection::Instance().GetLayouts()) {
        names.push_back(layout.name);
    }
    ASSERT_FALSE(names.empty());
    ASSERT_EQ(static_cast<std::size_t>(list->GetList()->GetItemCount()), names.size());
    // The reloads report the first layout; the pick below starts after them.
    shelltest::Pump(3);
    reported.clear();
    auto pick = [&](int row) {
        list->GetList()->SelectRow(static_cast<unsigned>(row));
        wxDataViewEvent event(wxEVT_DATAVIEW_SELECTION_CHANGED, list->GetList(), list->GetList()->RowToItem(row));
        list->GetList()->GetEventHandler()->ProcessEvent(event);
    };
    const std::string last = names.back();
    const int lastRow = static_cast<int>(names.size()) - 1;
    if (lastRow > 0) {
        pick(lastRow);
        EXPECT_TRUE(reported.empty());  // queued, seen once the loop turns
        shelltest::Pump(3);
        EXPECT_EQ(reported, std::vector<std::string>{last});
        pick(lastRow);
        shelltest::Pump(3);
        EXPECT_EQ(reported, std::vector<std::string>{last});
    }
    pick(0);
    shelltest::Pump(3);
    reported.clear();
    pick(0);
    shelltest::Pump(3);
    EXPECT_TRUE(reported.empty());
    list->ReloadLayouts();
    EXPECT_EQ(list->GetList()->GetSelectedRow(), 0);
    EXPECT_EQ(list->GetReportedLayout(), names[0]);
    frame->Destroy();
    shelltest::Pump(3);
}

}  // namespace
