// Element editing on the layout page canvas, driven through its handlers
// with built mouse and key events on a shown frame: selection by click,
// drags that move and resize with one undo step and one collection write,
// capture loss, z order, delete, the context menus and their commands, the
// double click, and the selection handles read back from the screen.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include "core/scene/scene_view_refresh.h"

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include "layout_test_elements.h"
#include "core/config/config_manager.h"
#include "core/layouts/layout_collection.h"
#include "core/layouts/print_options.h"
#include "core/layouts/layout_editing.h"
#include "layout_panel_host.h"
#include "gui/layouts/layout_viewer_panel.h"
#include "gui/shell/pointer_grab.h"
#include "tests/gui/shell/shell_test_support.h"
#include "gui/viewer2d/viewer2d_panel.h"

namespace {

using layouts::LayoutFrame;

using layouttest::Frame;
using layouttest::Make;

// One entry of a context menu as shown.
struct MenuEntry {
    // Label text as wxWidgets gives it without mnemonics and accelerators, in UTF-8. A separator
    // is stored as the label "-" with both flags false.
    std::string label;
    bool check = false;
    bool checked = false;
    // Memberwise equality lets a whole recorded menu be compared with an expected vector in one
    // check, so the order of entries counts too.
    bool operator==(const MenuEntry&) const = default;
};

// A shown 1000 x 700 frame holding the canvas, over a settings store of the
// test's own that the collection saves to and undo steps go to.
class LayoutEditing : public ::testing::Test {
protected:
    // The canvases and panes made here listen in this notice state.
    scene_views::ScopedNoticeState noticeState;

    // The order matters. The settings store is installed first, the renderer needs the frame as
    // its parent, and the renderer source is set before the canvas is constructed. Renderers,
    // event binding and menu presenter follow, and the frame is shown last.
    void SetUp() override {
        scopedStore = std::make_unique<layouts::ScopedProcessSettingsStore>(store);
        host = new wxFrame(nullptr, wxID_ANY, "layout", wxDefaultPosition, wxSize(1000, 700));
        renderer = std::make_unique<Viewer2DOffscreenRenderer>(host);
        // The source is static state of the panel class and captures this fixture, so TearDown has
        // to clear it before the renderer goes away.
        LayoutViewerPanel::SetOffscreenRendererSource([this] { return renderer.get(); });
        panel = new LayoutViewerPanel(host);
        // Flat element pictures: these tests are about editing, not the
        // element renderers.
        LayoutElementRenderers renderers;
        // The generic first parameter lets one lambda stand in for the renderers of five element
        // kinds. The image is created without being cleared, so the fill over its full size is
        // what gives the pixels a defined value. The near-white grey cannot be mistaken for the
        // blue that the handle test looks for.
        const auto flat = [](const auto&, const layouts::RenderPixelSize& size, double) {
            wxImage image(size.width, size.height, false);
            image.SetRGB(wxRect(0, 0, size.width, size.height), 250, 250, 250);
            return image;
        };
        renderers.view = flat;
        renderers.legend = flat;
        renderers.eventTable = flat;
        renderers.text = flat;
        renderers.image = flat;
        panel->SetElementRenderers(renderers);
        // The event's integer is the id of the 2D view to edit; the double click test expects 7
        // here for the view it made with id 7.
        panel->Bind(EVT_LAYOUT_EDIT_2D_VIEW, [this](wxCommandEvent& event) { editRequests.push_back(event.GetInt()); });
        // Takes the place of the popup, which would otherwise wait for a user. It records the
        // menu, then acts out a choice if pickLabel names one. Like the renderer source it is
        // static and captures the fixture, so TearDown clears it.
        LayoutViewerPanel::SetMenuPresenter([this](LayoutViewerPanel&, wxMenu& menu, const wxPoint&) {
            std::vector<MenuEntry> entries;
            for (wxMenuItem* item : menu.GetMenuItems()) {
                if (item->IsSeparator()) {
                    entries.push_back({"-"});
                    continue;
                }
                // The checked state is asked only of checkable items, because wxWidgets does not
                // allow the question for plain ones.
                entries.push_back({std::string(item->GetItemLabelText().ToUTF8()), item->IsCheckable(),
                                   item->IsCheckable() && item->IsChecked()});
                EXPECT_TRUE(item->GetHelp().empty());
            }
            // Recorded before the pick is looked at, so a menu shown without a choice still counts
            // in menus.
            menus.push_back(entries);
            if (pickLabel.empty())
                return;
            // The item is found by its visible label and its id is sent to the canvas as a menu
            // command, which is how a real choice would arrive. A label that matches nothing sends
            // nothing, so a misspelt pick shows up as a command that did not run.
            for (wxMenuItem* item : menu.GetMenuItems()) {
                if (std::string(item->GetItemLabelText().ToUTF8()) == pickLabel) {
                    wxCommandEvent pick(wxEVT_MENU, item->GetId());
                    pick.SetEventObject(panel);
                    // The command runs inside this call, while the menu still exists. A test can
                    // therefore clear pickLabel and check the result as soon as RightClick
                    // returns.
                    panel->ProcessWindowEvent(pick);
                }
            }
        });
        // False when the canvas could not be shown; the tests then skip through REQUIRE_SHOWN
        // instead of failing on a machine without usable GL.
        shown = layouttest::ShowInHost(host, panel);
    }
    // Undoes SetUp from the users towards what they use: the static callbacks into the fixture
    // first, then the renderer while its parent frame still exists, then the frame, and the
    // settings store last.
    void TearDown() override {
        LayoutViewerPanel::SetMenuPresenter({});
        LayoutViewerPanel::SetOffscreenRendererSource({});
        renderer.reset();
        if (host)
            host->Destroy();
        // Destroying a top level window in wxWidgets is deferred to the event loop, so the loop
        // has to turn before the frame and its canvas are really gone.
        shelltest::Pump(5);
        // The collection is a process-wide singleton. Emptying it keeps one test's page from
        // reaching the next, and it happens while the test's own store is still the installed one.
        layouts::LayoutCollection::Instance().SetLayouts({});
        scopedStore.reset();
    }

    // Puts the layout into the collection (saved) and shows it.
    void Show(const layouts::LayoutDefinition& layout) {
        // The collection, the saved text and the canvas's copy start out equal here. The history
        // is cleared after the save, so UndoSteps counts from zero in each test or table case.
        auto& collection = layouts::LayoutCollection::Instance();
        collection.SetLayouts({layout});
        collection.SaveToConfig(store);
        store.ClearHistory();
        panel->SetLayout(layout);
        // Lets events queued by the new layout run before a test starts to measure or click.
        shelltest::Pump(3);
    }
    // Reads the collection's layout, not the canvas's copy; many tests compare the two to tell a
    // drag in progress from a written one. The collection must hold a layout, which Show sees to.
    const layouts::LayoutDefinition& Stored() const {
        return layouts::LayoutCollection::Instance().GetLayouts().front();
    }
    // The collection as last saved in the store. An unset key reads as empty text, so comparing
    // two of these strings shows whether anything was written in between.
    std::string LayoutsText() const { return store.GetValue(layouts::kLayoutsCollectionKey).value_or(""); }
    // Only differences between two readings mean something. A finished drag raises it by 2, one
    // for the undo step and one for the collection write.
    std::uint64_t Revision() { return store.GetProjectSession().Revision(); }
    std::size_t UndoSteps() const { return store.GetHistory().UndoCount(); }

    // Uses EXPECT because an ASSERT cannot stand in a function that returns a value. If the
    // conversion fails, the test is marked failed and goes on with whatever is in rect.
    wxRect ScreenOf(const LayoutFrame& frame) {
        wxRect rect;
        EXPECT_TRUE(panel->FrameToScreenRect(frame, rect));
        return rect;
    }
    // Gives the point a quarter of the way in from the top left, not the middle. For a 100 x 60
    // frame shown at zoom 1 that is 25 right and 15 down, inside the element and well away from
    // the handles on its right and bottom edges.
    wxPoint CentreOf(const LayoutFrame& frame) {
        const wxRect rect = ScreenOf(frame);
        return {rect.x + rect.width / 4, rect.y + rect.height / 4};
    }
    // Turns a distance in page points into screen pixels at the current zoom, so the drags can be
    // written in points whatever size the page is shown at. Halves round away from zero: at zoom
    // 0.5, 53 points become 27 pixels and -53 become -27.
    int Pixels(int points) const { return static_cast<int>(std::lround(points * panel->GetZoom())); }

    // The event goes straight through the canvas's handler and is finished on return, without a
    // turn of the event loop. A built event carries no button state of its own, so the left button
    // has to be set by hand for motions to count as a drag.
    void Mouse(wxEventType type, wxPoint at, bool leftDown) {
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.m_leftDown = leftDown;
        event.SetEventObject(panel);
        panel->GetEventHandler()->ProcessEvent(event);
    }
    void Press(wxPoint at) { Mouse(wxEVT_LEFT_DOWN, at, true); }
    void MoveTo(wxPoint at) { Mouse(wxEVT_MOTION, at, true); }
    void Release(wxPoint at) { Mouse(wxEVT_LEFT_UP, at, false); }
    // There is no motion between the two, which is what makes it a selection and not a drag.
    void Click(wxPoint at) {
        Press(at);
        Release(at);
    }
    // Press, motions in `steps` towards `to`, release.
    void Drag(wxPoint from, wxPoint to, int steps = 4) {
        // Integer division rounds the points in between, but the last motion lands exactly on the
        // target: 42 pixels in 4 steps gives 10, 21, 31 and 42. The release then adds no further
        // movement.
        Press(from);
        for (int i = 1; i <= steps; ++i) {
            MoveTo(wxPoint(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps));
        }
        Release(to);
    }
    // The context menu is tested on the button's release, so no right press is sent.
    void RightClick(wxPoint at) { Mouse(wxEVT_RIGHT_UP, at, false); }
    // True means a handler took the key; false means it was skipped and is free for other users
    // such as menu shortcuts.
    bool Key(int code, bool control = false) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.m_controlDown = control;
        event.SetEventObject(panel);
        return panel->GetEventHandler()->ProcessEvent(event);
    }

    // Declared before scopedStore and so destroyed after it, which keeps the store alive for as
    // long as it can be the installed one.
    ConfigManager store;
    std::unique_ptr<layouts::ScopedProcessSettingsStore> scopedStore;
    // Owned by wxWidgets and ended with Destroy, never with delete.
    wxFrame* host = nullptr;
    // Owned by the fixture although the frame is its parent, so it has to be reset before the
    // frame is destroyed.
    std::unique_ptr<Viewer2DOffscreenRenderer> renderer;
    // A child of host and deleted with it; it must not be used after TearDown has destroyed the
    // frame.
    LayoutViewerPanel* panel = nullptr;
    std::vector<int> editRequests;
    // One inner vector for each menu shown since the last clear, in the order shown.
    std::vector<std::vector<MenuEntry>> menus;
    // Label of the entry to choose in the next menu. Empty means the menu is only recorded. It
    // stays in force until cleared, so tests clear it right after the right click.
    std::string pickLabel;
    bool shown = false;
};

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper function it
// would leave only the helper and the test body would run on.
#define REQUIRE_SHOWN()                                                                                                \
    if (!shown) {                                                                                                      \
        GTEST_SKIP() << "the layout canvas could not be shown with GL";                                                \
    }

// An A4 page on its side, about 842 by 595 points, without elements. The frames used in these
// tests are chosen to fit on it. The name ties the canvas's copy to the collection, as the test
// with a cleared name shows.
layouts::LayoutDefinition Page(const std::string& name) {
    layouts::LayoutDefinition layout;
    layout.name = name;
    layout.pageSize = layouts::kPageSizeA4;
    layout.landscape = true;
    return layout;
}

TEST_F(LayoutEditing, ADragMovesSnapsAndWritesOnceAsOneUndoStep) {
    REQUIRE_SHOWN();
    layouts::LayoutDefinition layout = Page("Edit");
    // Make takes the element's id, its zIndex and its frame, in that order.
    layout.textViews.push_back(Make<layouts::LayoutTextDefinition>(3, 0, Frame(100, 100, 200, 100)));
    Show(layout);
    const std::string before = LayoutsText();
    const wxPoint from = CentreOf(Frame(100, 100, 200, 100));

    Press(from);
    EXPECT_EQ(panel->GetSelection(), (layouts::LayoutSelection{layouts::kLayoutElementText, 3}));
    EXPECT_EQ(panel->GetDragMode(), layouts::kHandleMove);
    EXPECT_EQ(UndoSteps(), 0u) << "the press alone pushes nothing";
    // The undo step and the collection batch both begin with the first motion and not with the
    // press. The batch stays open for the length of the drag and holds back the write.
    MoveTo(from + wxPoint(Pixels(20), Pixels(10)));
    EXPECT_EQ(UndoSteps(), 1u);
    EXPECT_EQ(layouts::LayoutCollection::Instance().GetBatchDepth(), 1);
    // Read after the first motion, so the undo step is already counted and only the write at the
    // release can add to it.
    const std::uint64_t afterFirstMotion = Revision();
    // Walks to the full offset in whole points: 21, 31, 42 and 53 across, 8, 13, 17 and 22 down.
    // The checks inside run on each motion, so a single early write would be caught.
    for (int step = 2; step <= 5; ++step) {
        MoveTo(from + wxPoint(Pixels(step * 53 / 5), Pixels(step * 22 / 5)));
        EXPECT_EQ(LayoutsText(), before) << "nothing is written while dragging";
    }
    EXPECT_EQ(panel->GetLayout()->textViews[0].frame, Frame(153, 122, 200, 100)) << "the copy follows the mouse";
    Release(from + wxPoint(Pixels(53), Pixels(22)));

    // The release snaps the position to the five-point grid: 153 goes to 155 and 122 to 120. The
    // size is left as it was.
    EXPECT_EQ(panel->GetLayout()->textViews[0].frame, Frame(155, 120, 200, 100));
    EXPECT_EQ(Stored().textViews[0].frame, Frame(155, 120, 200, 100));
    EXPECT_EQ(Revision() - afterFirstMotion, 1u) << "one collection write, at the release";
    EXPECT_NE(LayoutsText(), before);
    EXPECT_EQ(layouts::LayoutCollection::Instance().GetBatchDepth(), 0);
    EXPECT_EQ(UndoSteps(), 1u);
    EXPECT_FALSE(panel->HasCapture());

    // The step holds the state from before the drag, although it was pushed during the first
    // motion. Undo therefore goes back to 100, 100 and not to the place of that motion.
    EXPECT_EQ(store.Undo(), "edit layout element frame");
    EXPECT_EQ(Stored().textViews[0].frame, Frame(100, 100, 200, 100));
}

// A click is a selection: no undo step, no snap, nothing written, however
// often; twenty clicks leave the undo history of earlier edits in place.
TEST_F(LayoutEditing, PressAndReleaseWithoutMotionOnlySelect) {
    REQUIRE_SHOWN();
    layouts::LayoutDefinition layout = Page("Edit");
    // Both frames lie off the five-point grid on purpose. A snap on a plain click would move 12 to
    // 10 and 213 to 215, and the frame checks below would see it.
    layout.textViews.push_back(Make<layouts::LayoutTextDefinition>(1, 0, Frame(12, 12, 100, 60)));
    layout.imageViews.push_back(Make<layouts::LayoutImageDefinition>(2, 0, Frame(213, 13, 100, 60)));
    Show(layout);
    // Stands for work done before the clicks. It has to survive as the only step, so clicks
    // neither add steps nor push older ones out.
    store.PushUndoState("earlier edit");
    const std::string before = LayoutsText();
    // Taken after the step above, so that step is not part of the comparison.
    const std::uint64_t revision = Revision();
    // Going back and forth between two elements makes each click change the selection; repeated
    // clicks on a selected element would prove less.
    for (int i = 0; i < 10; ++i) {
        Click(CentreOf(Frame(12, 12, 100, 60)));
        EXPECT_EQ(panel->GetSelection(), (layouts::LayoutSelection{layouts::kLayoutElementText, 1}));
        Click(CentreOf(Frame(213, 13, 100, 60)));
        EXPECT_EQ(panel->GetSelection(), (layouts::LayoutSelection{layouts::kLayoutElementImage, 2}));
    }
    EXPECT_EQ(panel->GetLayout()->textViews[0].frame, Frame(12, 12, 100, 60));
    EXPECT_EQ(panel->GetLayout()->imageViews[0].frame, Frame(213, 13, 100, 60));
    EXPECT_EQ(LayoutsText(), before);
    EXPECT_EQ(Revision(), revision);
    EXPECT_EQ(UndoSteps(), 1u);
    EXPECT_EQ(store.Undo(), "earlier edit");
    EXPECT_EQ(layouts::LayoutCollection::Instance().GetBatchDepth(), 0);
}

TEST_F(LayoutEditing, HandlesResizeWithThePreviewAndSnapAtTheRelease) {
    REQUIRE_SHOWN();
    struct Case {
        const char* what;
        bool image;  // an image of aspect 2, else a text
        LayoutFrame start;
        int handle;
        // Offset of the mouse in points. The part that a handle does not use is ignored, which the
        // right edge case checks with a dy of 40.
        int dx, dy;  // points
        // The stored frame after the release, with smallest side, aspect and snap applied.
        LayoutFrame released;
    };
    // Sides snap to the five-point grid: 127 gives 125 and 88 gives 90. A side never goes below
    // 24, which snaps to 25, so the 10-point high element grows to 25 even with no vertical
    // movement. An image follows the direction pulled further: 50 down makes it 100 high and, at
    // aspect 2, 200 wide; 50 right makes it 150 wide and 75 high.
    const std::vector<Case> cases = {
        {"right edge", false, Frame(100, 100, 100, 60), layouts::kHandleRight, 27, 40, Frame(100, 100, 125, 60)},
        {"a 10-point high element: the corner square covers its right edge", false, Frame(100, 100, 100, 10),
         layouts::kHandleCorner, 27, 0, Frame(100, 100, 125, 25)},
        {"bottom edge", false, Frame(100, 100, 100, 60), layouts::kHandleBottom, 0, 28, Frame(100, 100, 100, 90)},
        {"corner, shrunk past the smallest side", false, Frame(100, 100, 100, 60), layouts::kHandleCorner, -200, -200,
         Frame(100, 100, 25, 25)},
        {"image corner mostly down", true, Frame(100, 100, 100, 50), layouts::kHandleCorner, 10, 50,
         Frame(100, 100, 200, 100)},
        {"image corner mostly right", true, Frame(100, 100, 100, 50), layouts::kHandleCorner, 50, 10,
         Frame(100, 100, 150, 75)},
    };
    for (const Case& c : cases) {
        layouts::LayoutDefinition layout = Page("Edit");
        if (c.image) {
            auto image = Make<layouts::LayoutImageDefinition>(5, 0, c.start);
            // Matches the 100 x 50 start frame, so the expected sizes come from the drag alone and
            // not from a correction of the start.
            image.aspectRatio = 2.0f;
            layout.imageViews.push_back(image);
        } else {
            layout.textViews.push_back(Make<layouts::LayoutTextDefinition>(5, 0, c.start));
        }
        Show(layout);
        Click(CentreOf(c.start));  // selects
        // Taken after the click, since the handles belong to the selected element. GetRight and
        // GetBottom are the last pixels inside the rectangle, so adding 5 grabs a handle just
        // outside the element, where a press on the body could not be meant.
        const wxRect rect = ScreenOf(c.start);
        wxPoint grab;
        switch (c.handle) {
        case layouts::kHandleRight:
            grab = wxPoint(rect.GetRight() + 5, rect.y + rect.height / 2);
            break;
        case layouts::kHandleBottom:
            grab = wxPoint(rect.x + rect.width / 2, rect.GetBottom() + 5);
            break;
        default:
            grab = wxPoint(rect.GetRight() + 5, rect.GetBottom() + 5);
            break;
        }
        const std::string before = LayoutsText();
        Press(grab);
        EXPECT_EQ(panel->GetDragMode(), c.handle) << c.what;
        const wxPoint to = grab + wxPoint(Pixels(c.dx), Pixels(c.dy));
        // Two motions, so the second has to work from the offset since the press; adding one
        // motion's offset to the preview of the last would end too large.
        MoveTo(grab + wxPoint(Pixels(c.dx) / 2, Pixels(c.dy) / 2));
        MoveTo(to);
        EXPECT_TRUE(panel->IsResizePreviewShown()) << c.what;
        // The smallest side already holds for the preview. The case pulled by -200 would otherwise
        // show a negative size here.
        EXPECT_GE(panel->GetResizePreviewFrame().width, 24) << c.what;
        EXPECT_GE(panel->GetResizePreviewFrame().height, 24) << c.what;
        const LayoutFrame shownFrame =
            c.image ? panel->GetLayout()->imageViews[0].frame : panel->GetLayout()->textViews[0].frame;
        EXPECT_EQ(shownFrame, c.start) << c.what << ": the element waits for the release";
        EXPECT_EQ(LayoutsText(), before) << c.what;
        Release(to);
        const LayoutFrame released = c.image ? Stored().imageViews[0].frame : Stored().textViews[0].frame;
        EXPECT_EQ(released, c.released) << c.what;
        EXPECT_FALSE(panel->IsResizePreviewShown()) << c.what;
        // One undo names the step and empties the history, so the resize pushed exactly one.
        EXPECT_EQ(store.Undo(), "edit layout element frame") << c.what;
        EXPECT_FALSE(store.CanUndo()) << c.what;
    }
}

TEST_F(LayoutEditing, CaptureLossDropsAResizeAndKeepsAMove) {
    REQUIRE_SHOWN();
    layouts::LayoutDefinition layout = Page("Edit");
    layout.textViews.push_back(Make<layouts::LayoutTextDefinition>(5, 0, Frame(100, 100, 100, 60)));
    Show(layout);
    Click(CentreOf(Frame(100, 100, 100, 60)));
    const std::string before = LayoutsText();
    const wxRect rect = ScreenOf(Frame(100, 100, 100, 60));
    // Three pixels past the last inside pixel in both directions, which falls on the corner handle
    // of the selected text.
    const wxPoint corner(rect.GetRight() + 3, rect.GetBottom() + 3);
    Press(corner);
    MoveTo(corner + wxPoint(Pixels(40), Pixels(40)));
    ASSERT_TRUE(panel->IsResizePreviewShown());
    // Built by hand, as the window system would send it when another window takes the mouse. The
    // same event object is used again for the move below.
    wxMouseCaptureLostEvent lost(panel->GetId());
    panel->GetEventHandler()->ProcessEvent(lost);
    // The resize lived only in the preview. With that gone, the stored frame, the canvas's copy
    // and the saved text are all still the starting ones, and the batch is closed.
    EXPECT_FALSE(panel->IsResizePreviewShown());
    EXPECT_EQ(panel->GetDragMode(), layouts::kHandleNone);
    EXPECT_EQ(layouts::LayoutCollection::Instance().GetBatchDepth(), 0);
    EXPECT_EQ(LayoutsText(), before);
    EXPECT_EQ(Stored().textViews[0].frame, Frame(100, 100, 100, 60));
    EXPECT_EQ(panel->GetLayout()->textViews[0].frame, Frame(100, 100, 100, 60));
    // The built event tells the canvas of a loss but does not itself take a real capture away. One
    // that is still held is released here so the next press starts clean.
    if (panel->HasCapture())
        panel->ReleaseMouse();

    // A move so far is written (unsnapped) when the capture goes.
    const wxPoint inside = CentreOf(Frame(100, 100, 100, 60));
    Press(inside);
    MoveTo(inside + wxPoint(Pixels(33), 0));
    panel->GetEventHandler()->ProcessEvent(lost);
    // 100 + 33 stays 133; with the snap of a normal release it would be 135.
    EXPECT_EQ(Stored().textViews[0].frame, Frame(133, 100, 100, 60));
    EXPECT_EQ(layouts::LayoutCollection::Instance().GetBatchDepth(), 0);
    if (panel->HasCapture())
        panel->ReleaseMouse();
}

// A press that comes from the window system holds the pointer by its own
// grab until the release: the canvas takes no capture of its own, the drag
// follows the mouse out of the canvas and ends at a release outside it. A
// press the program sends still captures the mouse.
TEST_F(LayoutEditing, APressFromTheWindowSystemDragsOutOfTheCanvasWithoutACapture) {
    REQUIRE_SHOWN();
    using shell::ToolkitPointerEvent;
    layouts::LayoutDefinition layout = Page("Edit");
    layout.textViews.push_back(Make<layouts::LayoutTextDefinition>(3, 0, Frame(20, 20, 100, 60)));
    Show(layout);
    const wxPoint from = CentreOf(Frame(20, 20, 100, 60));
    const std::uint64_t revision = Revision();
    // Goes through the toolkit's own event path instead of a built wxMouseEvent, which is what
    // gives the press a grab of the window system.
    ASSERT_TRUE(shell::DeliverToolkitPointerEvent(*panel, ToolkitPointerEvent::kLeftPress, from));
    EXPECT_EQ(panel->GetDragMode(), layouts::kHandleMove);
    EXPECT_EQ(wxWindow::GetCapture(), nullptr) << "the press's grab holds the pointer";
    // Up and left out of the canvas, released there.
    const wxPoint outside = from - wxPoint(from.x + Pixels(40), from.y + Pixels(30));
    // The subtraction leaves exactly minus 40 and minus 30 points in pixels, wherever the press
    // was. The checks make sure that the pointer really is left of and above the canvas.
    ASSERT_LT(outside.x, 0);
    ASSERT_LT(outside.y, 0);
    // A motion halfway comes first, so the drag is running before the pointer is outside.
    shell::DeliverToolkitPointerEvent(*panel, ToolkitPointerEvent::kMotionWithLeftDown, (from + outside) / 2);
    shell::DeliverToolkitPointerEvent(*panel, ToolkitPointerEvent::kMotionWithLeftDown, outside);
    shell::DeliverToolkitPointerEvent(*panel, ToolkitPointerEvent::kLeftRelease, outside);
    // Converts the pixel offset back to points only to prove that the unclamped position would be
    // negative; without that the expected 0, 0 would say nothing about the page limit.
    const int dx = layouts::PixelsToPoints(outside.x - from.x, panel->GetZoom());
    const int dy = layouts::PixelsToPoints(outside.y - from.y, panel->GetZoom());
    // Past the page's top left corner: kept on the page.
    ASSERT_LT(20 + dx, 0);
    ASSERT_LT(20 + dy, 0);
    const LayoutFrame moved = Frame(0, 0, 100, 60);
    EXPECT_EQ(Stored().textViews[0].frame, moved);
    EXPECT_EQ(panel->GetLayout()->textViews[0].frame, moved);
    EXPECT_EQ(panel->GetDragMode(), layouts::kHandleNone);
    EXPECT_EQ(Revision() - revision, 2u) << "the undo step and one write";
    EXPECT_EQ(layouts::LayoutCollection::Instance().GetBatchDepth(), 0);
    // The grab of a finished drag is no longer watched.
    shell::DeliverToolkitPointerEvent(*panel, ToolkitPointerEvent::kPointerGrabBroken);
    // A late notice about the grab writes nothing and adds no undo step, so ending the drag must
    // also end the interest in its grab.
    EXPECT_EQ(Revision() - revision, 2u);
    EXPECT_EQ(UndoSteps(), 1u);

    // The contrast to the first half: a press built by the program has to capture the mouse itself
    // and give it back at the release.
    Press(CentreOf(moved));
    EXPECT_TRUE(panel->HasCapture()) << "a press the program sends has no grab of the window system";
    Release(CentreOf(moved));
    EXPECT_FALSE(panel->HasCapture());
}

// The loss of the press's grab ends a drag as the loss of a capture does: a
// resize preview is dropped, a move so far is kept; a broken keyboard grab
// leaves the drag running.
TEST_F(LayoutEditing, TheBrokenGrabOfAPressEndsTheDragAsALostCapture) {
    REQUIRE_SHOWN();
    using shell::ToolkitPointerEvent;
    // On the grid, so a difference between 133 and 135 below can only come from whether the
    // release snapped.
    const LayoutFrame start = Frame(100, 100, 100, 60);
    struct Case {
        const char* what;
        bool corner;  // from the corner handle, else from inside
        ToolkitPointerEvent broken;
        // Whether the notice ends the drag. The keyboard case has to leave it running.
        bool ends;
        LayoutFrame stored;  // after the grab broke (an ongoing drag is then released)
    };
    // The moves pull 33 points to the right. Broken off, the text is kept at 133 without a snap;
    // when only the keyboard grab breaks, the later release snaps it to 135. The resize leaves the
    // starting frame.
    const std::vector<Case> cases = {
        {"resize, pointer grab broken", true, ToolkitPointerEvent::kPointerGrabBroken, true, start},
        {"move, pointer grab broken", false, ToolkitPointerEvent::kPointerGrabBroken, true, Frame(133, 100, 100, 60)},
        {"move, keyboard grab broken", false, ToolkitPointerEvent::kKeyboardGrabBroken, false,
         Frame(135, 100, 100, 60)},
    };
    for (const Case& c : cases) {
        layouts::LayoutDefinition layout = Page("Edit");
        layout.textViews.push_back(Make<layouts::LayoutTextDefinition>(5, 0, start));
        Show(layout);
        Click(CentreOf(start));
        const std::string before = LayoutsText();
        const wxRect rect = ScreenOf(start);
        const wxPoint from = c.corner ? wxPoint(rect.GetRight() + 3, rect.GetBottom() + 3) : CentreOf(start);
        ASSERT_TRUE(shell::DeliverToolkitPointerEvent(*panel, ToolkitPointerEvent::kLeftPress, from)) << c.what;
        EXPECT_EQ(panel->GetDragMode(), c.corner ? layouts::kHandleCorner : layouts::kHandleMove) << c.what;
        // The corner is pulled in both directions, the move only sideways, so the expected y stays
        // at 100.
        const wxPoint to = from + wxPoint(Pixels(33), c.corner ? Pixels(33) : 0);
        shell::DeliverToolkitPointerEvent(*panel, ToolkitPointerEvent::kMotionWithLeftDown, to);
        EXPECT_EQ(panel->IsResizePreviewShown(), c.corner) << c.what;
        shell::DeliverToolkitPointerEvent(*panel, c.broken);
        EXPECT_EQ(panel->GetDragMode() == layouts::kHandleNone, c.ends) << c.what;
        EXPECT_FALSE(panel->IsResizePreviewShown() && c.ends) << c.what;
        if (c.ends) {
            EXPECT_EQ(layouts::LayoutCollection::Instance().GetBatchDepth(), 0) << c.what;
            // The two sides are compared as truth values: after a resize the saved text has to
            // equal the earlier one, after a move it has to differ.
            EXPECT_EQ(LayoutsText() == before, c.corner) << c.what << ": only a move so far is written";
        } else {
            EXPECT_EQ(LayoutsText(), before) << c.what << ": the drag goes on";
            // Finishes the drag that is still running, so the checks below hold for ended and
            // continued drags alike and no batch stays open for the next case.
            shell::DeliverToolkitPointerEvent(*panel, ToolkitPointerEvent::kLeftRelease, to);
        }
        EXPECT_EQ(Stored().textViews[0].frame, c.stored) << c.what;
        EXPECT_EQ(panel->GetDragMode(), layouts::kHandleNone) << c.what;
        EXPECT_EQ(wxWindow::GetCapture(), nullptr) << c.what;
    }
}

// A move or a resize past the page's edge ends inside the page (the
// screen then shows what prints); a page without a name changes only its
// copy.
TEST_F(LayoutEditing, MovesOffThePageAndUnnamedPages) {
    REQUIRE_SHOWN();
    layouts::LayoutDefinition layout = Page("Edit");
    layout.imageViews.push_back(Make<layouts::LayoutImageDefinition>(2, 0, Frame(20, 20, 100, 60)));
    Show(layout);
    const wxPoint from = CentreOf(Frame(20, 20, 100, 60));
    // While the drag runs the element already stays on the page.
    Press(from);
    // From 20, 20 this would lead to -280, -180. The canvas's copy is already held at 0, 0 during
    // the motion, not just at the release.
    MoveTo(from - wxPoint(Pixels(300), Pixels(200)));
    EXPECT_EQ(panel->GetLayout()->imageViews[0].frame, Frame(0, 0, 100, 60));
    Release(from - wxPoint(Pixels(300), Pixels(200)));
    EXPECT_EQ(Stored().imageViews[0].frame, Frame(0, 0, 100, 60));
    // Past the right and bottom edges.
    const double pageWidth = layouts::PrintPageWidthPoints(layout.pageSize, layout.landscape);
    const double pageHeight = layouts::PrintPageHeightPoints(layout.pageSize, layout.landscape);
    const wxPoint corner = CentreOf(Frame(0, 0, 100, 60));
    // Asks for far more than the page has left in both directions, so the limit decides the result
    // and not the length of the drag.
    Drag(corner, corner + wxPoint(Pixels(static_cast<int>(pageWidth) + 200), Pixels(static_cast<int>(pageHeight))));
    const LayoutFrame kept = Stored().imageViews[0].frame;
    // At the edges, as near as the five-point grid allows.
    for (const auto [end, page] : {std::pair{kept.x + kept.width, pageWidth}, {kept.y + kept.height, pageHeight}}) {
        // The limit and the grid apply together. On a page about 842 points wide, an image 100
        // wide ends at 840 at the furthest, since the next grid place would reach 845. The gap to
        // the edge is therefore less than one grid step.
        EXPECT_LE(end, page);
        EXPECT_GE(end, page - 5.0);
    }
    // The page canvas draws nothing of it outside the page.
    wxRect rect;
    ASSERT_TRUE(panel->FrameToScreenRect(kept, rect));
    const layouts::PagePlacement placement = panel->GetPlacement();
    // Rounded up because the page's edge can fall inside a pixel, and that pixel still belongs to
    // the page.
    EXPECT_LE(rect.GetRight(), placement.PageLeft() + std::ceil(placement.pageWidth * placement.zoom));
    EXPECT_LE(rect.GetBottom(), placement.PageTop() + std::ceil(placement.pageHeight * placement.zoom));
    layout.imageViews[0].frame = Frame(20, 20, 100, 60);

    // Without a name there is no layout in the collection for the edit to go to. The layout is
    // handed to the canvas directly and not through Show, which would also save it.
    layout.name.clear();
    const std::string before = LayoutsText();
    panel->SetLayout(layout);
    store.ClearHistory();
    Drag(from, from + wxPoint(Pixels(50), 0));
    // 20 + 50 is on the grid already, so the result is the same before and after a snap. The drag
    // itself works as usual; only the write and the undo step are missing.
    EXPECT_EQ(panel->GetLayout()->imageViews[0].frame, Frame(70, 20, 100, 60));
    EXPECT_EQ(LayoutsText(), before);
    EXPECT_EQ(UndoSteps(), 0u);
    EXPECT_EQ(layouts::LayoutCollection::Instance().GetBatchDepth(), 0);
}

// Every kind is moved and resized through its own frame command: the move
// and the resize each come to the collection as one write and one undo
// step; a 2D view's capture size follows its new size.
TEST_F(LayoutEditing, EveryKindMovesAndResizesThroughItsFrameCommand) {
    REQUIRE_SHOWN();
    const LayoutFrame start = Frame(100, 100, 100, 60);
    struct Case {
        const char* what;
        int kind;
        LayoutFrame resized;  // after the right edge is pulled by 31 points
    };
    // The move goes by 42 and -18, from 100 to 142 and 82, which snap to 140 and 80. The resize
    // makes 131 wide and snaps to 130. The image becomes 130 high as well, because its aspect of 1
    // counts and not the 100 x 60 it started with.
    const std::vector<Case> cases = {
        {"2D view", layouts::kLayoutElement2DView, Frame(140, 80, 130, 60)},
        {"legend", layouts::kLayoutElementLegend, Frame(140, 80, 130, 60)},
        {"event table", layouts::kLayoutElementEventTable, Frame(140, 80, 130, 60)},
        {"text", layouts::kLayoutElementText, Frame(140, 80, 130, 60)},
        {"image: its aspect of 1 is kept", layouts::kLayoutElementImage, Frame(140, 80, 130, 130)},
    };
    // Returns the frame by value, so a result stays valid when the collection changes. at(0)
    // throws if the element is missing, which fails the test instead of reading past an empty
    // list.
    auto stored = [&](int kind) {
        const layouts::LayoutDefinition& page = Stored();
        switch (kind) {
        case layouts::kLayoutElement2DView:
            return page.view2dViews.at(0).frame;
        case layouts::kLayoutElementLegend:
            return page.legendViews.at(0).frame;
        case layouts::kLayoutElementEventTable:
            return page.eventTables.at(0).frame;
        case layouts::kLayoutElementText:
            return page.textViews.at(0).frame;
        default:
            return page.imageViews.at(0).frame;
        }
    };
    for (const Case& c : cases) {
        layouts::LayoutDefinition layout = Page("Edit");
        switch (c.kind) {
        case layouts::kLayoutElement2DView:
            layout.view2dViews.push_back(Make<layouts::Layout2DViewDefinition>(7, 0, start));
            break;
        case layouts::kLayoutElementLegend:
            layout.legendViews.push_back(Make<layouts::LayoutLegendDefinition>(7, 0, start));
            break;
        case layouts::kLayoutElementEventTable:
            layout.eventTables.push_back(Make<layouts::LayoutEventTableDefinition>(7, 0, start));
            break;
        case layouts::kLayoutElementText:
            layout.textViews.push_back(Make<layouts::LayoutTextDefinition>(7, 0, start));
            break;
        default:
            layout.imageViews.push_back(Make<layouts::LayoutImageDefinition>(7, 0, start));
            // Set explicitly, as the expected square depends on it.
            layout.imageViews.back().aspectRatio = 1.0f;
            break;
        }
        Show(layout);
        const wxPoint inside = CentreOf(start);
        std::uint64_t revision = Revision();
        // There is no click before this: the press of the drag selects the element, as the next
        // check shows.
        Drag(inside, inside + wxPoint(Pixels(42), Pixels(-18)));
        EXPECT_EQ(panel->GetSelection(), (layouts::LayoutSelection{c.kind, 7})) << c.what;
        EXPECT_EQ(stored(c.kind), Frame(140, 80, 100, 60)) << c.what;
        EXPECT_EQ(Revision() - revision, 2u) << c.what << ": the undo step and one write";
        EXPECT_FALSE(panel->IsMovePending()) << c.what;

        // Measured from the moved frame. The element is still selected after the move, so its
        // right edge handle can be grabbed without another click.
        const wxRect rect = ScreenOf(Frame(140, 80, 100, 60));
        const wxPoint right(rect.GetRight() + 5, rect.y + rect.height / 2);
        revision = Revision();
        Drag(right, right + wxPoint(Pixels(31), 0));
        EXPECT_EQ(stored(c.kind), c.resized) << c.what;
        EXPECT_EQ(Revision() - revision, 2u) << c.what << ": the undo step and one write";
        // The camera's viewport takes the new frame size of 130 x 60, so what the view captures
        // keeps the proportions of its place on the page.
        if (c.kind == layouts::kLayoutElement2DView) {
            EXPECT_EQ(Stored().view2dViews[0].camera.viewportWidth, 130) << c.what;
            EXPECT_EQ(Stored().view2dViews[0].camera.viewportHeight, 60) << c.what;
        }
        // One step for the move and one for the resize. Undoing them in turn gives back the moved
        // frame at its old size first and the starting frame after that.
        EXPECT_EQ(UndoSteps(), 2u) << c.what;
        EXPECT_EQ(store.Undo(), "edit layout element frame") << c.what;
        EXPECT_EQ(stored(c.kind), Frame(140, 80, 100, 60)) << c.what;
        EXPECT_EQ(store.Undo(), "edit layout element frame") << c.what;
        EXPECT_EQ(stored(c.kind), start) << c.what;
    }
}

// Motions faster than paints ask for one repaint; the paint of the next
// loop turn shows the last frame, and the next motion asks again.
TEST_F(LayoutEditing, MotionsBeforeAPaintAskForOneRepaint) {
    REQUIRE_SHOWN();
    layouts::LayoutDefinition layout = Page("Edit");
    layout.textViews.push_back(Make<layouts::LayoutTextDefinition>(3, 0, Frame(100, 100, 200, 100)));
    Show(layout);
    // The showing of the page may still have a repaint queued. Waiting for it to go makes sure
    // that the request seen later comes from the motions.
    ASSERT_TRUE(shelltest::PumpUntil([&] { return !panel->IsRepaintQueued(); }, 500));
    const std::uint64_t paints = panel->GetRenderCounters().paints;
    const wxPoint from = CentreOf(Frame(100, 100, 200, 100));
    Press(from);
    // The motions are handled directly, without a turn of the event loop, so no paint can come
    // between them.
    for (int step = 1; step <= 10; ++step)
        MoveTo(from + wxPoint(Pixels(step * 3), 0));
    // The request is still waiting at this point; the paint count can only go up once the loop is
    // pumped below.
    EXPECT_TRUE(panel->IsRepaintQueued());
    ASSERT_TRUE(shelltest::PumpUntil([&] { return panel->GetRenderCounters().paints > paints; }, 500));
    // The paint takes the request down (a rebuild of the page's images may
    // ask again on a loaded machine; that request is answered the same way).
    EXPECT_TRUE(shelltest::PumpUntil([&] { return !panel->IsRepaintQueued(); }, 500));
    // A new starting count, so the second wait cannot be satisfied by the paints of the first ten
    // motions.
    const std::uint64_t painted = panel->GetRenderCounters().paints;
    MoveTo(from + wxPoint(Pixels(40), 0));
    // If the first paint had left the request standing, this motion would ask for nothing and the
    // canvas would stay on an old picture.
    EXPECT_TRUE(panel->IsRepaintQueued());
    EXPECT_TRUE(shelltest::PumpUntil([&] { return panel->GetRenderCounters().paints > painted; }, 500))
        << "the canvas paints again after the next motion";
    Release(from + wxPoint(Pixels(40), 0));
    EXPECT_EQ(Stored().textViews[0].frame, Frame(140, 100, 200, 100));
}

TEST_F(LayoutEditing, TheClickSelectsTheTopmostAndFarPointsAreHeld) {
    REQUIRE_SHOWN();
    layouts::LayoutDefinition layout = Page("Edit");
    // Three elements share one frame, so only the drawing order can decide. The legend has the
    // lower zIndex; the 2D view and the text are equal at 2, and the text wins the tie.
    layout.view2dViews.push_back(Make<layouts::Layout2DViewDefinition>(1, 2, Frame(0, 100, 300, 200)));
    layout.textViews.push_back(Make<layouts::LayoutTextDefinition>(2, 2, Frame(0, 100, 300, 200)));
    layout.legendViews.push_back(Make<layouts::LayoutLegendDefinition>(3, 1, Frame(0, 100, 300, 200)));
    Show(layout);
    Click(CentreOf(Frame(0, 100, 300, 200)));
    EXPECT_EQ(panel->GetSelection(), (layouts::LayoutSelection{layouts::kLayoutElementText, 2}))
        << "equal zIndex: the later in collection order";
    // A press far outside the window is held at its edge: the element
    // touching the left edge of the window is not there, so it pans.
    Press(wxPoint(-1000000, 300));
    // A press that hits no element starts panning and leaves the selection alone, and it opens no
    // batch.
    EXPECT_TRUE(panel->IsPanning());
    EXPECT_EQ(panel->GetSelection(), (layouts::LayoutSelection{layouts::kLayoutElementText, 2}));
    Release(wxPoint(-1000000, 300));
    EXPECT_FALSE(panel->IsPanning());
    EXPECT_EQ(layouts::LayoutCollection::Instance().GetBatchDepth(), 0);
}

TEST_F(LayoutEditing, ZOrderCommandsGoPastTheEnds) {
    REQUIRE_SHOWN();
    layouts::LayoutDefinition layout = Page("Edit");
    layout.textViews.push_back(Make<layouts::LayoutTextDefinition>(1, 1, Frame(0, 0, 100, 60)));
    layout.imageViews.push_back(Make<layouts::LayoutImageDefinition>(2, 4, Frame(200, 0, 100, 60)));
    Show(layout);
    // The handlers are called directly, so an empty command event is enough.
    wxCommandEvent none;
    Click(CentreOf(Frame(200, 0, 100, 60)));
    // The image is on top already, yet it still goes one past the highest zIndex, from 4 to 5.
    panel->OnBringToFront(none);
    EXPECT_EQ(panel->GetLayout()->imageViews[0].zIndex, 5);
    EXPECT_EQ(Stored().imageViews[0].zIndex, 5);
    EXPECT_EQ(store.Undo(), "bring layout element to front");
    EXPECT_EQ(Stored().imageViews[0].zIndex, 4);

    Click(CentreOf(Frame(0, 0, 100, 60)));
    // One below the lowest: the text itself holds the lowest at 1 and goes to 0, then from 0 to -1
    // at the next call. Negative values are allowed.
    panel->OnSendToBack(none);
    EXPECT_EQ(Stored().textViews[0].zIndex, 0);
    panel->OnSendToBack(none);
    EXPECT_EQ(Stored().textViews[0].zIndex, -1);
    // The upper end is still 5 because the undo above put only the collection's image back to 4.
    // The canvas keeps its own copy until a layout is set again.
    EXPECT_EQ(panel->GetZIndexRange(), std::make_pair(-1, 5));
    EXPECT_EQ(store.Undo(), "send layout element to back");
    // The step to the front was undone earlier and the two steps to the back came after it; taking
    // one of those back leaves one.
    EXPECT_EQ(UndoSteps(), 1u);
}

TEST_F(LayoutEditing, DeleteByKeyPushesTheKindsStep) {
    REQUIRE_SHOWN();
    struct Case {
        int kind;
        const char* step;
    };
    const std::vector<Case> cases = {
        {layouts::kLayoutElement2DView, "delete layout 2d view"},
        {layouts::kLayoutElementLegend, "delete layout legend"},
        {layouts::kLayoutElementEventTable, "delete layout event table"},
        {layouts::kLayoutElementText, "delete layout text"},
        {layouts::kLayoutElementImage, "delete layout image"},
    };
    // Each id equals the number of the element's kind, 1 to 5 in this order, so c.kind serves as
    // both kind and id in the lookups below. New elements or changed ids have to keep to that.
    layouts::LayoutDefinition layout = Page("Edit");
    layout.view2dViews.push_back(Make<layouts::Layout2DViewDefinition>(1, 0, Frame(0, 0, 100, 60)));
    layout.legendViews.push_back(Make<layouts::LayoutLegendDefinition>(2, 0, Frame(120, 0, 100, 60)));
    layout.eventTables.push_back(Make<layouts::LayoutEventTableDefinition>(3, 0, Frame(240, 0, 100, 60)));
    layout.textViews.push_back(Make<layouts::LayoutTextDefinition>(4, 0, Frame(360, 0, 100, 60)));
    layout.imageViews.push_back(Make<layouts::LayoutImageDefinition>(5, 0, Frame(480, 0, 100, 60)));
    for (const Case& c : cases) {
        Show(layout);
        const LayoutFrame frame = *layouts::FindElementFrame(layout, c.kind, c.kind);
        Click(CentreOf(frame));
        ASSERT_EQ(panel->GetSelection().kind, c.kind);
        // Odd kinds use Delete and even ones the Delete of the number pad, which covers both keys
        // in one pass.
        EXPECT_TRUE(Key(c.kind % 2 ? WXK_DELETE : WXK_NUMPAD_DELETE)) << c.step << ": consumed";
        EXPECT_FALSE(layouts::HasElement(Stored(), c.kind, c.kind)) << c.step;
        EXPECT_FALSE(layouts::HasElement(*panel->GetLayout(), c.kind, c.kind)) << c.step;
        // Compared as a whole, since only the deleted element must no longer be selected; what is
        // selected after it is left open.
        EXPECT_NE(panel->GetSelection(), (layouts::LayoutSelection{c.kind, c.kind})) << c.step;
        EXPECT_EQ(store.Undo(), c.step);
        EXPECT_TRUE(layouts::HasElement(Stored(), c.kind, c.kind)) << c.step << ": undo brings it back";
    }

    // Nothing selected: consumed, nothing happens.
    Show(Page("Empty"));
    // The selection of the page before must not carry over to a page without that element.
    EXPECT_EQ(panel->GetSelection().kind, layouts::kLayoutElementNone);
    EXPECT_TRUE(Key(WXK_DELETE));
    EXPECT_FALSE(panel->DeleteSelectedElement());
    EXPECT_EQ(UndoSteps(), 0u);
    EXPECT_FALSE(Key('Q')) << "other keys are passed on";
    EXPECT_FALSE(Key('Z', true)) << "Ctrl+Z is left to the undo command";
    // The control key turns Delete into a different key press, which the canvas does not take.
    EXPECT_FALSE(Key(WXK_DELETE, true));
    EXPECT_TRUE(Key('z')) << "z fits the page";
}

TEST_F(LayoutEditing, ContextMenusPerKindAndTheirCommands) {
    REQUIRE_SHOWN();
    layouts::LayoutDefinition layout = Page("Edit");
    auto view = Make<layouts::Layout2DViewDefinition>(1, 0, Frame(0, 0, 100, 60));
    // Gives the unchecked form of "Show Border", while the text below gives the checked one.
    view.drawFrame = false;
    layout.view2dViews.push_back(view);
    layout.legendViews.push_back(Make<layouts::LayoutLegendDefinition>(2, 0, Frame(120, 0, 100, 60)));
    layout.eventTables.push_back(Make<layouts::LayoutEventTableDefinition>(3, 0, Frame(240, 0, 100, 60)));
    auto text = Make<layouts::LayoutTextDefinition>(4, 0, Frame(360, 0, 100, 60));
    text.drawFrame = true;
    // The menu shows the opposite of this field: no solid background means that "Transparent
    // Background" is checked.
    text.solidBackground = false;
    layout.textViews.push_back(text);
    layout.imageViews.push_back(Make<layouts::LayoutImageDefinition>(5, 0, Frame(480, 0, 100, 60)));
    Show(layout);

    // The hooks only note their names here and change nothing, so the page keeps its five elements
    // through the whole table.
    std::vector<std::string> ran;
    LayoutElementCommandHooks hooks;
    // Makes a hook that adds its name to the list. The names are string literals and so outlive
    // the hooks; the list is held by reference and has to outlive their use.
    auto record = [&ran](const char* name) { return [&ran, name] { ran.push_back(name); }; };
    hooks.edit2DView = record("edit2DView");
    hooks.toggle2DViewBorder = record("toggle2DViewBorder");
    hooks.delete2DView = record("delete2DView");
    hooks.editLegend = record("editLegend");
    hooks.deleteLegend = record("deleteLegend");
    hooks.editEventTable = record("editEventTable");
    hooks.deleteEventTable = record("deleteEventTable");
    hooks.editText = record("editText");
    hooks.toggleTextBorder = record("toggleTextBorder");
    hooks.toggleTextTransparentBackground = record("toggleTextTransparentBackground");
    hooks.deleteText = record("deleteText");
    hooks.changeImage = record("changeImage");
    hooks.deleteImage = record("deleteImage");
    panel->SetCommandHooks(hooks);

    // Shared by the five menus, which end alike: a separator and the two order commands.
    const MenuEntry sep{"-"};
    const MenuEntry front{"Bring to Front"};
    const MenuEntry back{"Send to Back"};
    struct Case {
        int kind;
        std::vector<MenuEntry> entries;
        std::vector<std::pair<std::string, std::string>> picks;  // label, hook run
    };
    // Entries are in menu order. The two flags after a label are checkable and checked; where they
    // are left out, both are false.
    const std::vector<Case> cases = {
        {layouts::kLayoutElement2DView,
         {{"2D View Editor"}, {"Show Border", true, false}, {"Delete 2D View"}, sep, front, back},
         {{"2D View Editor", "edit2DView"}, {"Show Border", "toggle2DViewBorder"}, {"Delete 2D View", "delete2DView"}}},
        {layouts::kLayoutElementLegend,
         {{"Edit Legend"}, {"Delete Legend"}, sep, front, back},
         {{"Edit Legend", "editLegend"}, {"Delete Legend", "deleteLegend"}}},
        {layouts::kLayoutElementEventTable,
         {{"Edit Event Table"}, {"Delete Event Table"}, sep, front, back},
         {{"Edit Event Table", "editEventTable"}, {"Delete Event Table", "deleteEventTable"}}},
        {layouts::kLayoutElementText,
         {{"Edit Text"},
          {"Show Border", true, true},
          {"Transparent Background", true, true},
          {"Delete Text"},
          sep,
          front,
          back},
         {{"Edit Text", "editText"},
          {"Show Border", "toggleTextBorder"},
          {"Transparent Background", "toggleTextTransparentBackground"},
          {"Delete Text", "deleteText"}}},
        {layouts::kLayoutElementImage,
         {{"Change Image"}, {"Delete Image"}, sep, front, back},
         {{"Change Image", "changeImage"}, {"Delete Image", "deleteImage"}}},
    };
    for (const Case& c : cases) {
        const wxPoint at = CentreOf(*layouts::FindElementFrame(layout, c.kind, c.kind));
        menus.clear();
        // First without a choice, to look at the menu and the selection alone. The picks each open
        // a menu of their own after that.
        RightClick(at);
        EXPECT_EQ(panel->GetSelection(), (layouts::LayoutSelection{c.kind, c.kind})) << "selected before the menu";
        ASSERT_EQ(menus.size(), 1u) << c.kind;
        EXPECT_EQ(menus[0], c.entries) << c.kind;
        for (const auto& [label, hook] : c.picks) {
            // Cleared for each pick, so the comparison also fails when a second hook runs along
            // with the expected one.
            ran.clear();
            pickLabel = label;
            RightClick(at);
            pickLabel.clear();
            EXPECT_EQ(ran, std::vector<std::string>{hook}) << label;
        }
    }
    EXPECT_EQ(UndoSteps(), 0u) << "the hooks did the work";

    // The Delete key runs the selected kind's delete command.
    ran.clear();
    // The image was the last case and is still selected. The hook counts as the deletion, so the
    // call reports true although the recording hook removes nothing.
    EXPECT_TRUE(panel->DeleteSelectedElement());
    EXPECT_EQ(ran, std::vector<std::string>{"deleteImage"});

    // Empty page: no menu, the selection stays.
    menus.clear();
    RightClick(CentreOf(Frame(600, 400, 100, 60)));
    EXPECT_TRUE(menus.empty());
    EXPECT_EQ(panel->GetSelection(), (layouts::LayoutSelection{layouts::kLayoutElementImage, 5}));
}

// Without installed commands the toggles and the deletes of the menus work
// on their own, each as its named undo step.
TEST_F(LayoutEditing, MenuEntriesWithoutInstalledCommands) {
    REQUIRE_SHOWN();
    layouts::LayoutDefinition layout = Page("Edit");
    layout.view2dViews.push_back(Make<layouts::Layout2DViewDefinition>(1, 0, Frame(0, 0, 100, 60)));
    layout.textViews.push_back(Make<layouts::LayoutTextDefinition>(4, 0, Frame(360, 0, 100, 60)));
    Show(layout);
    struct Case {
        LayoutFrame at;
        const char* label;
        const char* step;
    };
    // The steps are named by kind as well as by action: "Show Border" gives a different name on a
    // 2D view than on a text.
    const std::vector<Case> cases = {
        {Frame(0, 0, 100, 60), "Show Border", "toggle layout 2d view border"},
        {Frame(360, 0, 100, 60), "Show Border", "toggle layout text border"},
        {Frame(360, 0, 100, 60), "Transparent Background", "toggle layout text transparent background"},
        {Frame(360, 0, 100, 60), "Delete Text", "delete layout text"},
        {Frame(0, 0, 100, 60), "Delete 2D View", "delete layout 2d view"},
    };
    for (const Case& c : cases) {
        pickLabel = c.label;
        RightClick(CentreOf(c.at));
        pickLabel.clear();
        EXPECT_EQ(store.GetHistory().UndoCount(), 1u) << c.step;
        EXPECT_EQ(store.Undo(), c.step);
        store.ClearHistory();
        // Undo put back the collection, but the canvas still holds the changed copy. Showing the
        // layout again gives the next case its starting page, which it needs most after a delete.
        Show(layout);
    }
    pickLabel = "Show Border";
    RightClick(CentreOf(Frame(360, 0, 100, 60)));
    pickLabel.clear();
    // A new text draws its frame, so one toggle turns it off. The change has to reach both the
    // collection and the canvas's copy.
    EXPECT_FALSE(Stored().textViews[0].drawFrame);
    EXPECT_FALSE(panel->GetLayout()->textViews[0].drawFrame);
}

TEST_F(LayoutEditing, DoubleClickOnA2DViewAsksForItsEditor) {
    REQUIRE_SHOWN();
    layouts::LayoutDefinition layout = Page("Edit");
    layout.view2dViews.push_back(Make<layouts::Layout2DViewDefinition>(7, 0, Frame(100, 100, 200, 100)));
    layout.textViews.push_back(Make<layouts::LayoutTextDefinition>(4, 0, Frame(400, 100, 100, 60)));
    Show(layout);
    std::vector<std::string> ran;
    LayoutElementCommandHooks hooks;
    // Only the text hook is set. The 2D view has no edit command here, and its double click goes
    // out as an event.
    hooks.editText = [&ran] { ran.push_back("editText"); };
    panel->SetCommandHooks(hooks);

    // The event is posted and not handled at once, so the list fills only when the loop is pumped.
    Mouse(wxEVT_LEFT_DCLICK, CentreOf(Frame(100, 100, 200, 100)), true);
    EXPECT_TRUE(editRequests.empty()) << "queued";
    shelltest::Pump(3);
    EXPECT_EQ(editRequests, std::vector<int>{7});
    Mouse(wxEVT_LEFT_DCLICK, CentreOf(Frame(600, 400, 100, 60)), true);
    shelltest::Pump(3);
    EXPECT_EQ(editRequests, std::vector<int>{7}) << "empty page: nothing";
    EXPECT_TRUE(ran.empty());
    Mouse(wxEVT_LEFT_DCLICK, CentreOf(Frame(400, 100, 100, 60)), true);
    // No pump is needed before this check: the text's hook runs directly within the double click.
    EXPECT_EQ(ran, std::vector<std::string>{"editText"});
}

// The handles of the selected element and the resize preview, read back
// from the drawn frame.
TEST_F(LayoutEditing, SelectionHandlesAndThePreviewOnScreen) {
    REQUIRE_SHOWN();
    layouts::LayoutDefinition layout = Page("Edit");
    layout.textViews.push_back(Make<layouts::LayoutTextDefinition>(4, 0, Frame(100, 100, 200, 120)));
    layout.view2dViews.push_back(Make<layouts::Layout2DViewDefinition>(1, 0, Frame(400, 100, 200, 120)));
    Show(layout);
    Click(CentreOf(Frame(100, 100, 200, 120)));
    // The page's first render (and its loading overlay) is over first.
    ASSERT_TRUE(shelltest::PumpUntil(
        [&] {
            // The three conditions belong together: a first rebuild has finished, no other is
            // waiting, and the overlay is gone. Reading earlier could find the overlay's pixels in
            // place of the handles.
            return panel->GetRenderCounters().rebuilds > 0 && !panel->IsRebuildPending() &&
                   !panel->IsLoadingOverlayShown();
        },
        1500));
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(panel->ReadFramePixels(pixels, width, height));
    auto pixel = [&](int x, int y) {
        // The rows run from the bottom up, as OpenGL reads them, with four bytes to a pixel. In a
        // frame 10 wide and 4 high, the pixel at 3, 1 is in row 4 - 1 - 1 = 2 and starts at byte
        // (2 * 10 + 3) * 4 = 92. The fourth byte is left out of the result.
        const std::size_t at = (static_cast<std::size_t>(height - 1 - y) * width + x) * 4;
        return std::vector<int>{pixels[at], pixels[at + 1], pixels[at + 2]};
    };
    const wxRect rect = ScreenOf(Frame(100, 100, 200, 120));
    // Red, green and blue as drawn, compared exactly, so a blended or smoothed handle would not
    // match.
    const std::vector<int> handleBlue{60, 160, 240};
    struct Spot {
        int x, y;
        const char* what;
    };
    // The corner is looked up two pixels inside the element, the edges two pixels outside at their
    // middles. Each spot is covered by only the one handle named.
    for (const Spot& s : std::vector<Spot>{{rect.x + rect.width - 2, rect.y + rect.height - 2, "corner handle"},
                                           {rect.x + rect.width + 2, rect.y + rect.height / 2, "right edge handle"},
                                           {rect.x + rect.width / 2, rect.y + rect.height + 2, "bottom edge handle"}}) {
        EXPECT_EQ(pixel(s.x, s.y), handleBlue) << s.what;
    }
    // Six pixels out on both axes the corner handle has to be over, which limits its size.
    EXPECT_NE(pixel(rect.x + rect.width + 6, rect.y + rect.height + 6), handleBlue) << "beyond the corner handle";
    const wxRect view = ScreenOf(Frame(400, 100, 200, 120));
    EXPECT_NE(pixel(view.x + view.width - 2, view.y + view.height - 2), handleBlue)
        << "a 2D view that is not selected shows no handles";

    // Dragging the corner: the preview's outline and handles at the new size.
    const wxPoint corner(rect.GetRight(), rect.GetBottom());
    // The last pixel inside the element is enough to catch the corner handle, since that handle
    // also covers part of the inside.
    Press(corner);
    MoveTo(corner + wxPoint(Pixels(100), Pixels(60)));
    ASSERT_TRUE(panel->IsResizePreviewShown());
    wxRect preview;
    ASSERT_TRUE(panel->FrameToScreenRect(panel->GetResizePreviewFrame(), preview));
    // Reads into the same variables, which the pixel lambda holds by reference, so it now looks at
    // the new picture and its size.
    ASSERT_TRUE(panel->ReadFramePixels(pixels, width, height));
    EXPECT_EQ(pixel(preview.x + preview.width - 2, preview.y + preview.height - 2), handleBlue);
    // A third of the way along the top edge lies clear of the handles, which sit on the right, the
    // bottom and the corner.
    EXPECT_EQ(pixel(preview.x + preview.width / 3, preview.y), (std::vector<int>{0, 128, 255})) << "outline";
    EXPECT_NE(pixel(rect.x + rect.width + 2, rect.y + rect.height / 2), handleBlue)
        << "the element's own handles are not drawn while resizing";
    // Ends the drag, so the batch is closed and the mouse given back before TearDown destroys the
    // canvas.
    Release(corner + wxPoint(Pixels(100), Pixels(60)));
}

}  // namespace
