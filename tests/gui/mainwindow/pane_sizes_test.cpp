// The main window's panes at the window sizes users have: every shown pane
// lies inside the frame with a usable size, no two overlap, the centre
// keeps its share, and the viewports paint their area; the dock shrinking
// rule on its own.
#include "main_window_fixture.h"

#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include <wx/aui/aui.h>

#include "gui/mainwindow/pane_fit.h"
#include "gui/shell/wx_utf8.h"
#include "screen_read.h"

namespace {

using mwtest::MainWindowFixture;

TEST(DockExtents, ShrinkInProportionAboveTheirMinimums) {
    struct Case {
        const char* name;
        std::vector<DockExtent> extents;
        int available;
        bool changed;
        std::vector<int> sizes;
    };
    const Case cases[] = {
        {"they fit", {{500, 200}, {295, 40}}, 800, false, {500, 295}},
        {"exactly", {{500, 200}, {300, 40}}, 800, false, {500, 300}},
        // 60 px too many: the spare 300 and 260 give 33 and 28 of them (rounded down).
        {"in proportion", {{500, 200}, {300, 40}}, 740, true, {467, 272}},
        {"down to the minimums", {{500, 200}, {300, 40}}, 100, true, {200, 40}},
        {"one dock at its minimum already", {{200, 200}, {300, 40}}, 400, true, {200, 200}},
        {"a dock under its minimum stays", {{30, 40}, {300, 40}}, 100, true, {30, 70}},
        {"none", {}, 0, false, {}},
    };
    for (const Case& c : cases) {
        std::vector<DockExtent> extents = c.extents;
        EXPECT_EQ(ShrinkDockExtents(extents, c.available), c.changed) << c.name;
        std::vector<int> sizes;
        for (const DockExtent& extent : extents)
            sizes.push_back(extent.size);
        EXPECT_EQ(sizes, c.sizes) << c.name;
    }
}

class PaneSizesWindow : public MainWindowFixture {
protected:
    struct ShownPane {
        std::string name;
        wxRect rect;
        wxWindow* window;
    };
    std::vector<ShownPane> ShownPanes() const {
        std::vector<ShownPane> panes;
        wxAuiPaneInfoArray& all = frame->GetDockingManager()->GetAllPanes();
        for (std::size_t i = 0; i < all.GetCount(); ++i) {
            const wxAuiPaneInfo& pane = all.Item(i);
            if (pane.IsShown() && !pane.IsToolbar() && pane.window) {
                panes.push_back({WxToUtf8(pane.name), pane.window->GetRect(), pane.window});
            }
        }
        return panes;
    }
    void Resize(const wxSize& size) {
        frame->SetSize(size);
        frame->SendSizeEvent();
        shelltest::Pump(10);
        frame->Refresh();
        frame->Update();
        shelltest::Pump(10);
    }
    // Every shown pane inside the client area, at least 40 x 40, none over
    // another; the centre pane keeps a third of the width.
    void ExpectLaidOut(const std::string& where) {
        const wxRect client(frame->GetClientSize());
        const std::vector<ShownPane> panes = ShownPanes();
        ASSERT_FALSE(panes.empty()) << where;
        for (const ShownPane& pane : panes) {
            EXPECT_TRUE(pane.window->IsShownOnScreen()) << where << ": " << pane.name;
            EXPECT_TRUE(client.Contains(pane.rect)) << where << ": " << pane.name << " at " << pane.rect.x << ","
                                                    << pane.rect.y << " " << pane.rect.width << "x" << pane.rect.height;
            EXPECT_GE(pane.rect.width, 40) << where << ": " << pane.name;
            EXPECT_GE(pane.rect.height, 40) << where << ": " << pane.name;
            for (const ShownPane& other : panes) {
                if (&other != &pane) {
                    EXPECT_FALSE(pane.rect.Intersects(other.rect))
                        << where << ": " << pane.name << " and " << other.name;
                }
            }
            if (pane.name == "3DViewport" || pane.name == "2DViewport") {
                EXPECT_GE(pane.rect.width * 3, client.width) << where << ": " << pane.name;
            }
        }
    }
    // A viewport paints its area: what the screen shows there is its dark
    // background and drawing, no white block of an unpainted area.
    void ExpectPainted(const char* name, const std::string& where) {
        wxWindow* window = frame->GetDockingManager()->GetPane(name).window;
        ASSERT_NE(window, nullptr) << where << ": " << name;
        const wxImage image = testsupport::ReadScreen(wxRect(window->GetScreenPosition(), window->GetClientSize()));
        ASSERT_TRUE(image.IsOk()) << where << ": " << name;
        std::size_t white = 0;
        const std::size_t pixels = static_cast<std::size_t>(image.GetWidth()) * image.GetHeight();
        const unsigned char* data = image.GetData();
        for (std::size_t i = 0; i < pixels; ++i) {
            if (data[i * 3] > 235 && data[i * 3 + 1] > 235 && data[i * 3 + 2] > 235)
                ++white;
        }
        EXPECT_LT(static_cast<double>(white) / static_cast<double>(pixels), 0.2) << where << ": " << name;
    }
};

TEST_F(PaneSizesWindow, EveryPaneIsShownInsideTheFrameAndPaintedAtEachSize) {
    config.SetFloat("view2d_dark_mode", 1.0f);
    // The largest size is the whole screen of the test server (1600 x 1000):
    // the screen is read back, so the window must lie on it.
    const wxSize sizes[] = {{1600, 1000}, {1024, 700}, {1366, 768}, {1600, 1000}, {1024, 700}};
    // The 3D arrangement, the 2D one, and both viewports at once.
    struct Arrangement {
        const char* name;
        std::vector<const char*> painted;
    };
    const Arrangement arrangements[] = {
        {"3D view", {"3DViewport"}}, {"2D view", {"2DViewport"}}, {"2D viewport beside the 3D view", {}}};
    for (const Arrangement& arrangement : arrangements) {
        const std::string name = arrangement.name;
        if (name == "3D view") {
            Command(cmd::Layout3DView);
        } else if (name == "2D view") {
            Command(cmd::Layout2DView);
        } else {
            Command(cmd::Layout3DView);
            Command(cmd::Toggle2DViewport);
        }
        Turn();
        // The panes at each size the first time: after a smaller size the
        // frame lays them out as before (docks grow back, not only shrink).
        std::map<std::pair<int, int>, std::vector<ShownPane>> first;
        for (std::size_t step = 0; step < std::size(sizes); ++step) {
            const wxSize& size = sizes[step];
            if (step == 3) {
                // Squeezed first, as a frame is before it is first shown
                // maximised: the docks shrink to their least and must grow
                // back.
                Resize(wxSize(640, 480));
            }
            Resize(size);
            const std::string where =
                name + " at " + std::to_string(size.GetWidth()) + " x " + std::to_string(size.GetHeight());
            ExpectLaidOut(where);
            const std::vector<ShownPane> panes = ShownPanes();
            const auto [earlier, isFirst] = first.emplace(std::make_pair(size.GetWidth(), size.GetHeight()), panes);
            if (!isFirst) {
                ASSERT_EQ(panes.size(), earlier->second.size()) << where;
                for (std::size_t i = 0; i < panes.size(); ++i) {
                    const wxRect& now = panes[i].rect;
                    const wxRect& before = earlier->second[i].rect;
                    EXPECT_LE(std::abs(now.width - before.width), 4) << where << ": " << panes[i].name << " again";
                    EXPECT_LE(std::abs(now.height - before.height), 4) << where << ": " << panes[i].name << " again";
                }
            }
            for (const char* pane : arrangement.painted) {
                ExpectPainted(pane, where);
            }
            if (name == "2D viewport beside the 3D view") {
                const wxRect view2d = frame->GetDockingManager()->GetPane("2DViewport").window->GetRect();
                EXPECT_GE(view2d.height, 150) << where << ": not a strip";
            }
        }
    }
}

}  // namespace
