// The element kinds of the layout page canvas on a shown frame: event
// tables, texts, images and 2D views drawn from their own images (read
// back from the frame), the element commands with their undo steps, the
// plan captures of 2D views (light, once per invalidation, the capture
// panel's settings put back) and what a zoom renders again.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include "core/scene/scene_view_refresh.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/sizer.h>

#include "captured_log.h"
#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "core/layouts/layout_collection.h"
#include "core/layouts/print_options.h"
#include "gui/layouts/layout_element_render.h"
#include "gui/layouts/layout_image_loading.h"
#include "gui/layouts/layout_print_elements.h"
#include "gui/shell/layouttextutils.h"
#include "layout_panel_host.h"
#include "gui/layouts/layout_viewer_panel.h"
#include "pdf_check_tools.h"
#include "test_support.h"
#include "viewer2d/pdf/layout_pdf_export.h"
#include "viewer2d/pdf/layout_print_page.h"
#include "tests/gui/shell/shell_test_support.h"
#include "gui/viewer2d/viewer2d_panel.h"
#include "gui/viewer2d/viewer2d_settings_scope.h"

namespace {

using layouts::LayoutFrame;

struct Rgb {
    int r, g, b;
};

Rgb ImagePixel(const wxImage& image, int x, int y) {
    return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

// Judges darkness by the red channel alone, under 128, which is enough for black writing on white.
// A pixel with alpha under 128 is left out, since a clear pixel may still hold black in its colour
// bytes and would otherwise pass for ink.
int DarkPixels(const wxImage& image) {
    int dark = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            const bool transparentAlpha = image.HasAlpha() && image.GetAlpha(x, y) < 128;
            if (!transparentAlpha && image.GetRed(x, y) < 128)
                ++dark;
        }
    return dark;
}

// Headless pieces of the element images.
TEST(LayoutElementImages, EventTableAndTextImages) {
    layouts::LayoutEventTableDefinition table;
    table.frame = {0, 0, 300, 80};
    table.venue = "Grand Hall";
    // A width of 0 or a zoom of 0 must give an image that is not OK, not an empty bitmap. The same
    // table with 300 x 80 at zoom 1.0 gives a real one below, so the refusal comes from the size
    // and the zoom, not from the table.
    EXPECT_FALSE(RenderEventTableImage(0, 80, 300, 80, 1.0, table).IsOk());
    EXPECT_FALSE(RenderEventTableImage(300, 80, 300, 80, 0.0, table).IsOk());
    const wxImage image = RenderEventTableImage(300, 80, 300, 80, 1.0, table);
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetWidth(), 300);
    EXPECT_EQ(image.GetHeight(), 80);
    // The last column and row of a 300 x 80 image are 299 and 79. An outline drawn into the image
    // would run through this pixel.
    const Rgb corner = ImagePixel(image, 299, 79);
    EXPECT_EQ(corner.r, 255);          // white, no outline in the image
    EXPECT_GT(DarkPixels(image), 20);  // the labels

    layouts::LayoutTextDefinition empty;
    empty.frame = {0, 0, 200, 40};
    layouts::LayoutTextDefinition titled = empty;
    titled.text = "Light Plot";
    // A text with neither plain nor rich content falls back to "Light Plot". That is why the blank
    // definition and the one that says so outright must render alike in the comparison below.
    EXPECT_EQ(LayoutTextToShow(empty), "Light Plot");
    const wxImage blank = RenderTextElementImage(200, 40, 200, 40, 1.0, empty);
    const wxImage title = RenderTextElementImage(200, 40, 200, 40, 1.0, titled);
    ASSERT_TRUE(blank.IsOk());
    EXPECT_GT(DarkPixels(blank), 20);
    // Compares all 200 x 40 x 3 = 24000 colour bytes. wxImage keeps alpha in a separate block, so
    // that is not part of this check.
    EXPECT_EQ(0, std::memcmp(blank.GetData(), title.GetData(), 200 * 40 * 3));
    EXPECT_FALSE(RenderTextElementImage(0, 40, 200, 40, 1.0, empty).IsOk());

    // A rich text that cannot be read shows the plain text.
    layouts::LayoutTextDefinition broken = titled;
    broken.text = "Notes";
    // The markup breaks off inside a tag, so it cannot be parsed and the plain "Notes" has to win.
    // The well-formed variant below has the same plain text but shows "Credits", which proves that
    // readable rich text goes before plain text.
    broken.richText = "<richtext><paragraph";
    EXPECT_EQ(LayoutTextToShow(broken), "Notes");
    layouts::LayoutTextDefinition rich = broken;
    rich.richText = "<?xml version=\"1.0\"?><richtext><paragraphlayout><paragraph><text>Credits</text></paragraph>"
                    "</paragraphlayout></richtext>";
    EXPECT_EQ(LayoutTextToShow(rich), "Credits");
    // A transparent text is clear where nothing is written.
    layouts::LayoutTextDefinition clear = titled;
    clear.solidBackground = false;
    // The bottom right pixel lies away from the short title, so its alpha of 0 shows the cleared
    // background. HasAlpha is asserted first because GetAlpha needs an alpha block.
    const wxImage transparent = RenderTextElementImage(200, 40, 200, 40, 1.0, clear);
    ASSERT_TRUE(transparent.HasAlpha());
    EXPECT_EQ(transparent.GetAlpha(199, 39), 0);
}

TEST(LayoutElementImages, TheCheckedLoaderRefusesAHugeDeclaredPicture) {
    // A PNG header of 30 bytes declaring 20000 x 20000.
    const std::string png = testsupport::PngHeaderDeclaring(20000, 20000);
    // Thirty bytes hold the declared size but no picture data. Unpacked into a wxImage at three
    // bytes a pixel, 20000 x 20000 would take 1.2 GB, so the refusal has to leave a message and an
    // image that is not OK.
    ASSERT_EQ(png.size(), 30u);
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "huge.png", png));
    wxImage loaded;
    wxString error;
    EXPECT_FALSE(ValidateLayoutImageFile((dir / "huge.png").string(), loaded, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(loaded.IsOk());
}

// A 1000 x 700 frame with the panel showing the layout "Elements" of the
// process collection, and the offscreen plan renderer.
class LayoutElements : public ::testing::Test {
protected:
    // The canvases and panes made here listen in this notice state.
    scene_views::ScopedNoticeState noticeState;

    // The order matters: the renderer needs the host frame, and the panel finds the renderer
    // through the source, so both stand before the panel is made. If the canvas cannot be shown,
    // `shown` stays false and the tests skip themselves through REQUIRE_SHOWN.
    void SetUp() override {
        layouts::InstallLayoutsConfigHook();
        host = new wxFrame(nullptr, wxID_ANY, "layout", wxDefaultPosition, wxSize(1000, 700));
        renderer = std::make_unique<Viewer2DOffscreenRenderer>(host);
        // The source belongs to the panel class, not to this panel, and its lambda holds this
        // fixture. It reads `renderer` at the time of the call, and TearDown has to clear it
        // before the fixture goes.
        LayoutViewerPanel::SetOffscreenRendererSource([this] { return renderer.get(); });
        panel = new LayoutViewerPanel(host);
        panel->SetLogger(log.logger());
        // Counts the ready events from SetUp on. Skip passes the event on, so this handler does
        // not swallow it for others.
        panel->Bind(EVT_LAYOUT_RENDER_READY, [this](wxCommandEvent& event) {
            ++readyEvents;
            event.Skip();
        });
        shown = layouttest::ShowInHost(host, panel);
    }
    // The class-wide prompts and renderer source go first, because they can hold references to the
    // fixture and to locals of the test that just ended. The renderer goes before the frame it was
    // made with. Destroy on a frame only schedules its deletion, so the event loop is pumped to
    // carry it out. Removing "Elements" last keeps the page out of the next test.
    void TearDown() override {
        LayoutViewerPanel::SetElementPrompts({});
        LayoutViewerPanel::SetOffscreenRendererSource({});
        renderer.reset();
        if (host)
            host->Destroy();
        shelltest::Pump(5);
        layouts::LayoutCollection::Instance().RemoveLayout("Elements");
    }

    // Puts the page into the collection (ids as given) and shows it.
    void Show(const layouts::LayoutDefinition& page) {
        const layouts::LayoutDefinition* stored = layouttest::StorePage(page);
        // A failed ASSERT returns from this helper only, so the calling test runs on with the
        // failure recorded.
        ASSERT_NE(stored, nullptr);
        panel->SetLayout(*stored);
    }

    // Looks the page up by name on each call and gives null when it is gone. The result points at
    // the live entry, so a test that wants the state before a command must copy it.
    const layouts::LayoutDefinition* Stored() const {
        for (const auto& layout : layouts::LayoutCollection::Instance().GetLayouts())
            if (layout.name == "Elements")
                return &layout;
        return nullptr;
    }

    // The count is a total for the whole test, not the number of further events: WaitForReady(1)
    // is for the first render and WaitForReady(2) for the one after a zoom. It returns at once if
    // the total is already reached.
    bool WaitForReady(int count) {
        return shelltest::PumpUntil([&] { return readyEvents >= count; }, 3000);
    }

    // Takes canvas coordinates with y counted from the top, while the buffer starts with the
    // bottom row and has four bytes a pixel. For a canvas of 1000 x 700, the point (5, 0) is in
    // buffer row 699, at byte (699 * 1000 + 5) * 4 = 2796020. There is no range check, so the
    // point must lie on the canvas.
    Rgb PixelAt(const std::vector<std::uint8_t>& pixels, int width, int height, int x, int y) const {
        const std::size_t at = (static_cast<std::size_t>(height - 1 - y) * width + x) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2]};
    }

    // One event table, one text and one image with the ids 3, 4 and 5, which the tests use as
    // literals. The name must stay "Elements", since Stored and TearDown search for it. The image
    // has no path, so it counts as nothing rendered, and its 100 x 100 frame is the base of the
    // height worked out in the image command case.
    static layouts::LayoutDefinition Page() {
        layouts::LayoutDefinition page;
        page.name = "Elements";
        layouts::LayoutEventTableDefinition table;
        table.id = 3;
        table.frame = {40, 300, 300, 120};
        table.venue = "Grand Hall";
        page.eventTables.push_back(table);
        layouts::LayoutTextDefinition text;
        text.id = 4;
        text.frame = {400, 300, 200, 60};
        text.text = "Notes";
        page.textViews.push_back(text);
        layouts::LayoutImageDefinition image;
        image.id = 5;
        image.frame = {650, 300, 100, 100};
        page.imageViews.push_back(image);
        return page;
    }

    std::size_t UndoCount() const { return ConfigManager::Get().GetHistory().UndoCount(); }

    // A wheel turn of `notches` over the point: the page zooms about it.
    void Wheel(int x, int y, int notches) {
        wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
        wheel.m_x = x;
        wheel.m_y = y;
        // With a delta of 120, a rotation of 120 is one notch, so two notches give 240. Positive
        // values zoom in.
        wheel.m_wheelRotation = 120 * notches;
        wheel.m_wheelDelta = 120;
        panel->GetEventHandler()->ProcessEvent(wheel);
    }

    testsupport::CapturedLog log;
    wxFrame* host = nullptr;
    std::unique_ptr<Viewer2DOffscreenRenderer> renderer;
    // A child window of `host`, which deletes it when it is destroyed; the fixture must not delete
    // it as well.
    LayoutViewerPanel* panel = nullptr;
    int readyEvents = 0;
    bool shown = false;
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, and that
// has to be the test body itself.
#define REQUIRE_SHOWN()                                                                                                \
    if (!shown) {                                                                                                      \
        GTEST_SKIP() << "the layout canvas could not be shown with GL";                                                \
    }

TEST_F(LayoutElements, AnEventTableIsDrawnFromItsImageWithItsOutline) {
    REQUIRE_SHOWN();
    Show(Page());
    ASSERT_TRUE(WaitForReady(1));
    // Selecting the text makes sure the event table is not selected, so its outline has the plain
    // colour in the first reading.
    panel->SelectElement(layouts::kLayoutElementText, 4);
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(panel->ReadFramePixels(pixels, width, height));
    wxRect rect;
    // Turns the frame in page units into canvas pixels at the present zoom and position. The
    // samples below are taken relative to this rectangle, so they hold whatever zoom the panel
    // starts with.
    ASSERT_TRUE(panel->FrameToScreenRect(Page().eventTables[0].frame, rect));
    // The outline of a table that is not selected, and its white image.
    const Rgb edge = PixelAt(pixels, width, height, rect.x + rect.width / 2, rect.y);
    EXPECT_NEAR(edge.r, 160, 3);
    EXPECT_NEAR(edge.g, 160, 3);
    EXPECT_NEAR(edge.b, 160, 3);
    const Rgb inside = PixelAt(pixels, width, height, rect.x + rect.width - 4, rect.y + rect.height - 4);
    EXPECT_EQ(inside.r, 255);
    int dark = 0;
    // Stays two pixels inside the rectangle so that the outline cannot be counted as lettering.
    for (int y = rect.y + 2; y < rect.y + rect.height - 2; ++y)
        for (int x = rect.x + 2; x < rect.x + rect.width - 2; ++x)
            if (PixelAt(pixels, width, height, x, y).r < 128)
                ++dark;
    EXPECT_GT(dark, 10) << "the labels";

    // Selected: the blue outline.
    panel->SelectElement(layouts::kLayoutElementEventTable, 3);
    // The rectangle from before is used again: a selection changes the outline but neither moves
    // nor zooms the page.
    ASSERT_TRUE(panel->ReadFramePixels(pixels, width, height));
    const Rgb selected = PixelAt(pixels, width, height, rect.x + rect.width / 2, rect.y);
    EXPECT_NEAR(selected.b, 240, 3);
    EXPECT_NEAR(selected.r, 60, 3);
}

TEST_F(LayoutElements, AZoomRendersTheStaleElementsAndANeutralPaintRendersNothing) {
    REQUIRE_SHOWN();
    Show(Page());
    ASSERT_TRUE(WaitForReady(1));
    const std::uint64_t first = panel->GetRenderCounters().elementsRendered;
    EXPECT_EQ(first, 2u);  // the image has no file: nothing to upload
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(panel->ReadFramePixels(pixels, width, height));
    // Gives the event loop time for any late paint or timer. A count that rose here would mean
    // that the panel renders elements again although nothing about them changed.
    shelltest::Pump(300);
    EXPECT_EQ(panel->GetRenderCounters().elementsRendered, first);

    Wheel(500, 350, 1);
    // The wheel event is handled before Wheel returns, so the stale mark is there before the new
    // render. Then the table and the text are rendered once more, which takes the count from 2 to
    // 4, and the further reading and pumping must leave it at 4.
    EXPECT_TRUE(panel->GetCacheState().eventTables.at(3).stale);
    ASSERT_TRUE(WaitForReady(2));
    EXPECT_EQ(panel->GetRenderCounters().elementsRendered, first + 2);
    ASSERT_TRUE(panel->ReadFramePixels(pixels, width, height));
    shelltest::Pump(300);
    EXPECT_EQ(panel->GetRenderCounters().elementsRendered, first + 2);
}

TEST_F(LayoutElements, CommandsPushTheirUndoStepsAndUndoBringsTheElementBack) {
    REQUIRE_SHOWN();
    // One row of the command table: the element to select, the command to run on it, the name its
    // undo step must carry, and a test of the layout that has to hold after the command.
    struct Case {
        int kind;
        int id;
        std::function<void(LayoutViewerPanel&)> command;
        const char* undoName;
        std::function<bool(const layouts::LayoutDefinition&)> changed;
    };
    // Answers in place of the dialogs, in the order event table, text, image. The event table
    // prompt stays empty because no case here edits one.
    LayoutViewerPanel::SetElementPrompts(
        {{},
         [](wxWindow*, const layouts::LayoutTextDefinition& text, const std::string&) {
             return std::optional<LayoutTextEdit>(LayoutTextEdit{text.richText, "Edited", true, true});
         },
         [](wxWindow*, const wxString& title) {
             EXPECT_EQ(title, "Selecciona una imagen");
             // The answer is a path and the width to height ratio of the picture. The frame is 100
             // wide, so a ratio of 4.0 gives a height of 100 / 4 = 25, which the image case
             // checks.
             return std::optional<std::pair<std::string, float>>({"/nowhere/logo.png", 4.0f});
         }});
    const std::vector<Case> cases = {
        {layouts::kLayoutElementText, 4, [](LayoutViewerPanel& p) { p.OnToggleTextBorder(); },
         "toggle layout text border", [](const auto& l) { return !l.textViews[0].drawFrame; }},
        {layouts::kLayoutElementText, 4, [](LayoutViewerPanel& p) { p.OnToggleTextTransparentBackground(); },
         "toggle layout text transparent background", [](const auto& l) { return !l.textViews[0].solidBackground; }},
        {layouts::kLayoutElementText, 4, [](LayoutViewerPanel& p) { p.OnEditText(); }, "edit layout text",
         [](const auto& l) { return l.textViews[0].text == "Edited"; }},
        {layouts::kLayoutElementImage, 5, [](LayoutViewerPanel& p) { p.OnChangeImage(); }, "edit layout image",
         [](const auto& l) {
             return l.imageViews[0].imagePath == "/nowhere/logo.png" && l.imageViews[0].frame.height == 25;
         }},
        {layouts::kLayoutElementEventTable, 3, [](LayoutViewerPanel& p) { p.OnDeleteEventTable(); },
         "delete layout event table", [](const auto& l) { return l.eventTables.empty(); }},
        {layouts::kLayoutElementText, 4, [](LayoutViewerPanel& p) { p.OnDeleteText(); }, "delete layout text",
         [](const auto& l) { return l.textViews.empty(); }},
        {layouts::kLayoutElementImage, 5, [](LayoutViewerPanel& p) { p.OnDeleteImage(); }, "delete layout image",
         [](const auto& l) { return l.imageViews.empty(); }},
    };
    // Each case stores a fresh page, so a deletion in one does not take the element from the next.
    // The change must show both in the collection and in the panel's own layout, since the two are
    // separate to the test. Undo returns the name of the step it took back, and the collection
    // must then match the copy made before the command.
    for (const Case& c : cases) {
        Show(Page());
        // Copied, not held by pointer, because the command and the undo both work on the stored
        // page.
        const layouts::LayoutDefinition before = *Stored();
        panel->SelectElement(c.kind, c.id);
        const std::size_t undo = UndoCount();
        c.command(*panel);
        ASSERT_EQ(UndoCount(), undo + 1) << c.undoName;
        EXPECT_TRUE(c.changed(*Stored())) << c.undoName;
        EXPECT_TRUE(c.changed(*panel->GetLayout())) << c.undoName;
        EXPECT_EQ(ConfigManager::Get().Undo(), c.undoName);
        // Looks the page up again after the undo, as the undo brings back the collection's content
        // and the page must still be in it.
        ASSERT_NE(Stored(), nullptr);
        EXPECT_TRUE(layouts::IsSameLayoutContent(*Stored(), before)) << c.undoName;
    }
    // A command of another kind does nothing.
    Show(Page());
    panel->SelectElement(layouts::kLayoutElementText, 4);
    // The text is selected, so the commands for event tables, images and 2D views find no element
    // of their kind. They must leave both the history and the page alone, not fall back to some
    // other element.
    const std::size_t undo = UndoCount();
    panel->OnDeleteEventTable();
    panel->OnChangeImage();
    panel->OnDelete2DView();
    EXPECT_EQ(UndoCount(), undo);
    EXPECT_EQ(Stored()->eventTables.size(), 1u);
}

// The page has one element of each kind, so a deletion leaves no neighbour of the same kind and
// the selection moves to the next kind: event table, text, image. After the last one it equals a
// default LayoutSelection, which means that nothing is selected. The deleted table must have no
// texture left either.
TEST_F(LayoutElements, DeletingSelectsTheNextElementOfTheKindsOrder) {
    REQUIRE_SHOWN();
    Show(Page());
    panel->SelectElement(layouts::kLayoutElementEventTable, 3);
    panel->OnDeleteEventTable();
    EXPECT_EQ(panel->GetSelection(), (layouts::LayoutSelection{layouts::kLayoutElementText, 4}));
    panel->OnDeleteText();
    EXPECT_EQ(panel->GetSelection(), (layouts::LayoutSelection{layouts::kLayoutElementImage, 5}));
    panel->OnDeleteImage();
    EXPECT_EQ(panel->GetSelection(), layouts::LayoutSelection{});
    EXPECT_FALSE(panel->GetTextureSize(layouts::kLayoutElementEventTable, 3).has_value());
}

TEST_F(LayoutElements, AnUnchangedEventTableEditPushesNothing) {
    REQUIRE_SHOWN();
    Show(Page());
    // Seven answers, one for each field of the table, with the venue first and the mail last. They
    // match the page as stored, so the first edit changes nothing. The prompt captures the array
    // by reference, and so the later change of answer[6] is what the second edit receives.
    std::array<std::string, 7> answer{"Grand Hall", "", "", "", "", "", ""};
    LayoutViewerPanel::SetElementPrompts(
        {[&](wxWindow*, const layouts::LayoutEventTableDefinition&) { return std::optional(answer); }, {}, {}});
    panel->SelectElement(layouts::kLayoutElementEventTable, 3);
    const std::size_t undo = UndoCount();
    panel->OnEditEventTable();
    EXPECT_EQ(UndoCount(), undo);
    answer[6] = "crew@example.org";
    panel->OnEditEventTable();
    EXPECT_EQ(UndoCount(), undo + 1);
    EXPECT_EQ(Stored()->eventTables[0].mail, "crew@example.org");
    // A real edit must mark the cached image as out of date, or the page would go on showing the
    // old mail.
    EXPECT_TRUE(panel->GetCacheState().eventTables.at(3).stale);
}

TEST_F(LayoutElements, AnEmptyRichTextFromTheDialogKeepsTheFormatting) {
    REQUIRE_SHOWN();
    layouts::LayoutDefinition page = Page();
    page.textViews[0].richText = "<richtext>formatted</richtext>";
    Show(page);
    LayoutViewerPanel::SetElementPrompts(
        {{},
         [](wxWindow*, const layouts::LayoutTextDefinition&, const std::string& plain) {
             EXPECT_EQ(plain, "Notes");
             // Empty rich text together with a new plain text and the solid background turned off.
             // The old rich text must survive, while the plain text and the background are still
             // taken over.
             return std::optional<LayoutTextEdit>(LayoutTextEdit{"", "Replaced", false, true});
         },
         {}});
    // Collects what goes through wxLog. The warning belongs in the panel's own logger, where the
    // whole line is compared with its level, and nothing may reach wxLog.
    shelltest::CapturedWxLog wxLines;
    panel->SelectElement(layouts::kLayoutElementText, 4);
    panel->OnEditText();
    const layouts::LayoutTextDefinition& text = Stored()->textViews[0];
    EXPECT_EQ(text.richText, "<richtext>formatted</richtext>");
    EXPECT_EQ(text.text, "Replaced");
    EXPECT_FALSE(text.solidBackground);
    const std::vector<std::string> lines = log.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "[WARN] LayoutViewerPanel::OnEditText received empty rich text, preserving previous rich "
                        "text to avoid losing formatting."),
              lines.end());
    EXPECT_TRUE(wxLines.messages.empty());
}

TEST_F(LayoutElements, ViewsAreCapturedLightOnceAfterEachInvalidation) {
    REQUIRE_SHOWN();
    Viewer2DPanel* offscreen = renderer->GetViewer();
    ASSERT_NE(offscreen, nullptr);
    // The captures borrow the shared offscreen viewer and set it up for each view. This copy of
    // its settings is compared afterwards to show that they were put back.
    const Viewer2DSettings before = viewer2d::CaptureViewer2DSettings(offscreen, ConfigManager::Get());
    layouts::LayoutDefinition page;
    page.name = "Elements";
    for (int id : {1, 2}) {
        layouts::Layout2DViewDefinition view;
        view.id = id;
        // The views start at x = 40 and x = 440 and are 300 wide, so they do not overlap.
        view.frame = {40 + (id - 1) * 400, 40, 300, 200};
        // Both views ask for dark mode. The captures must still come out light, which the settings
        // kept with each capture and the bright pixels below confirm.
        view.renderOptions.darkMode = true;
        page.view2dViews.push_back(view);
    }
    Show(page);
    ASSERT_TRUE(WaitForReady(1));
    // A ready event alone does not say that the queue is empty. The captures are counted only when
    // no render work is left.
    ASSERT_TRUE(shelltest::PumpUntil([&] { return !panel->HasPendingRenderWork(); }, 3000));
    const std::uint64_t captures = panel->GetViewCaptureCount();
    EXPECT_EQ(captures, 2u);
    for (int id : {1, 2}) {
        ASSERT_NE(panel->GetViewCapture(id), nullptr);
        EXPECT_FALSE(panel->GetViewCapture(id)->settings.darkMode);
    }
    EXPECT_EQ(viewer2d::CaptureViewer2DSettings(offscreen, ConfigManager::Get()), before);

    // A light plan: the middle of the first view is bright.
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(panel->ReadFramePixels(pixels, width, height));
    wxRect rect;
    ASSERT_TRUE(panel->FrameToScreenRect(page.view2dViews[0].frame, rect));
    int bright = 0;
    for (int y = rect.y + 2; y < rect.y + rect.height - 2; ++y)
        for (int x = rect.x + 2; x < rect.x + rect.width - 2; ++x)
            if (PixelAt(pixels, width, height, x, y).r > 200)
                ++bright;
    // More than half of the inner pixels must be bright, which leaves room for the lines and the
    // grid of a plan but not for a dark background.
    EXPECT_GT(bright, (rect.width - 4) * (rect.height - 4) / 2);
    // With LAYOUT_TEST_DUMP set to a path, the frame is written there as a PNG to look at. It has
    // no part in the checks.
    if (const char* dump = std::getenv("LAYOUT_TEST_DUMP")) {
        wxImage shot(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Rgb p = PixelAt(pixels, width, height, x, y);
                shot.SetRGB(x, y, p.r, p.g, p.b);
            }
        shot.SaveFile(dump, wxBITMAP_TYPE_PNG);
    }
    shelltest::Pump(200);
    EXPECT_EQ(panel->GetViewCaptureCount(), captures);

    panel->InvalidateRenderCache();
    // Reading the frame paints it, and that paint makes the two captures the invalidation asks
    // for. The count is taken again once the queue is empty, because work still queued from the
    // same invalidation must not capture a second time.
    ASSERT_TRUE(panel->ReadFramePixels(pixels, width, height));
    EXPECT_EQ(panel->GetViewCaptureCount(), captures + 2);
    ASSERT_TRUE(shelltest::PumpUntil([&] { return !panel->HasPendingRenderWork(); }, 3000));
    EXPECT_EQ(panel->GetViewCaptureCount(), captures + 2);
}

// A page of one 2D view.
layouts::LayoutDefinition OneViewPage() {
    layouts::LayoutDefinition page;
    page.name = "Elements";
    layouts::Layout2DViewDefinition view;
    view.id = 1;
    view.frame = {40, 40, 300, 200};
    page.view2dViews.push_back(view);
    return page;
}

// A riser (a scene object without a model: the plans draw its box) added to
// the scene; its uuid.
std::string AddRiser(MvrScene& scene) {
    // The scene belongs to the process and TearDown does not clean it, so the test that adds the
    // riser erases it with the uuid returned here.
    SceneObject object;
    object.uuid = "layout-test-O1";
    object.name = "Riser";
    scene.sceneObjects[object.uuid] = object;
    return object.uuid;
}

// A scene check asked for while the page is hidden is put off until it is
// shown again: then the views are captured once from the scene as it is.
TEST_F(LayoutElements, AHiddenPageChecksTheSceneWhenItIsShownAgain) {
    REQUIRE_SHOWN();
    Show(OneViewPage());
    ASSERT_TRUE(WaitForReady(1));
    ASSERT_TRUE(shelltest::PumpUntil([&] { return !panel->HasPendingRenderWork(); }, 3000));
    const std::uint64_t captures = panel->GetViewCaptureCount();
    MvrScene& scene = ConfigManager::Get().GetScene();
    // Show alone does not mean that the window is on screen yet, so this waits for that, asks for
    // a paint and then waits until the put-off work is done. Its result is false if the work does
    // not finish in time.
    const auto showAgain = [&] {
        panel->Show();
        shelltest::PumpUntil([&] { return panel->IsShownOnScreen(); }, 1000);
        panel->Refresh(false);
        return shelltest::PumpUntil([&] { return !panel->HasPendingRenderWork(); }, 3000);
    };

    // Nothing of the scene changed: no capture after the page is back.
    panel->Hide();
    // Asks for the scene check while the page is hidden. The scene is as it was captured, so when
    // the check is made up for later it must find nothing to do.
    panel->SyncRenderCacheState(true);
    ASSERT_TRUE(showAgain());
    EXPECT_EQ(panel->GetViewCaptureCount(), captures);

    panel->Hide();
    scene.fixtures["layout-test-F1"] = Fixture{};
    scene.fixtures["layout-test-F1"].name = "Spot";
    // Taken after the fixture is in the scene, so it stands for the changed content. While the
    // page is hidden it must not count as checked, the work must stay pending and no capture may
    // be made; shown again, the single view costs exactly one capture.
    const std::uint64_t changed = layouts::ComputeSceneContentSignature(scene);
    panel->SyncRenderCacheState(true);
    EXPECT_FALSE(panel->IsCheckedAgainstScene(changed));
    EXPECT_TRUE(panel->HasPendingRenderWork());
    EXPECT_EQ(panel->GetViewCaptureCount(), captures);
    ASSERT_TRUE(showAgain());
    EXPECT_TRUE(panel->IsCheckedAgainstScene(changed));
    EXPECT_EQ(panel->GetViewCaptureCount(), captures + 1);
    scene.fixtures.erase("layout-test-F1");
}

// A replaced scene (File > New, another project) while the page is hidden:
// what its plan recorded of the old scene goes at once, and the page shown
// again captures the new scene.
TEST_F(LayoutElements, AHiddenPageLetsGoOfItsCapturesWhenTheSceneIsReplaced) {
    REQUIRE_SHOWN();
    MvrScene& scene = ConfigManager::Get().GetScene();
    // The riser is there so that the first capture has drawing commands. Without it the list could
    // be empty from the start, and finding it empty after the replacement would prove nothing.
    const std::string riser = AddRiser(scene);
    Show(OneViewPage());
    ASSERT_TRUE(WaitForReady(1));
    ASSERT_TRUE(shelltest::PumpUntil([&] { return !panel->HasPendingRenderWork(); }, 3000));
    ASSERT_NE(panel->GetViewCapture(1), nullptr);
    ASSERT_FALSE(panel->GetViewCapture(1)->commands.commands.empty()) << "the riser is recorded";
    const std::uint64_t captures = panel->GetViewCaptureCount();

    panel->Hide();
    scene.sceneObjects.erase(riser);
    scene_views::Notify(scene_views::kSceneReplaced);
    // Delivers the notice at once without turning the event loop, so the checks that follow see
    // the panel while it is still hidden. The entry of the view stays, but its commands and
    // symbols are gone.
    scene_views::Flush();
    ASSERT_NE(panel->GetViewCapture(1), nullptr);
    EXPECT_TRUE(panel->GetViewCapture(1)->commands.commands.empty());
    EXPECT_EQ(panel->GetViewCapture(1)->symbols, nullptr);
    EXPECT_EQ(panel->GetViewCaptureCount(), captures) << "nothing captured while hidden";

    panel->Show();
    shelltest::PumpUntil([&] { return panel->IsShownOnScreen(); }, 1000);
    panel->Refresh(false);
    ASSERT_TRUE(shelltest::PumpUntil([&] { return !panel->HasPendingRenderWork(); }, 3000));
    EXPECT_EQ(panel->GetViewCaptureCount(), captures + 1);
}

// An edit of a scene object told through the scene notice (as the object
// table tells it): the shown page captures its plan again once; a notice of
// a change its plans do not show captures nothing.
TEST_F(LayoutElements, ASceneObjectNoticeCapturesThePlansAgain) {
    REQUIRE_SHOWN();
    MvrScene& scene = ConfigManager::Get().GetScene();
    const std::string riser = AddRiser(scene);
    Show(OneViewPage());
    ASSERT_TRUE(WaitForReady(1));
    ASSERT_TRUE(shelltest::PumpUntil([&] { return !panel->HasPendingRenderWork(); }, 3000));
    const std::uint64_t captures = panel->GetViewCaptureCount();
    // Waits in two steps. While the notice is still on its way the panel has no pending work yet
    // and would look settled, so the notice has to be delivered first; only then do the panel's
    // render work and rebuild tell anything.
    const auto settle = [&] {
        shelltest::PumpUntil([] { return !scene_views::IsPending(); });
        return shelltest::PumpUntil([&] { return !panel->HasPendingRenderWork() && !panel->IsRebuildPending(); }, 3000);
    };

    // Moving the riser changes what the plan shows, so the one view is captured once more and the
    // new scene signature counts as checked.
    scene.sceneObjects[riser].transform.o = {2.0f, 1.0f, 0.0f};
    scene_views::Notify(scene_views::kSceneObjectsChanged);
    ASSERT_TRUE(settle());
    EXPECT_EQ(panel->GetViewCaptureCount(), captures + 1);
    EXPECT_TRUE(panel->IsCheckedAgainstScene(layouts::ComputeSceneContentSignature(scene)));

    // A new fixture is shown; its address is not.
    scene.fixtures["layout-test-F1"] = Fixture{};
    scene.fixtures["layout-test-F1"].name = "Spot";
    scene_views::Notify(scene_views::kFixturesChanged);
    ASSERT_TRUE(settle());
    EXPECT_EQ(panel->GetViewCaptureCount(), captures + 2);
    // The notice is the same as the one for the new fixture, but the plan does not show the
    // address. The count stays at captures + 2, so the panel must compare the content and not
    // capture on the notice alone.
    scene.fixtures["layout-test-F1"].address = "2.101";
    scene_views::Notify(scene_views::kFixturesChanged);
    ASSERT_TRUE(settle());
    EXPECT_EQ(panel->GetViewCaptureCount(), captures + 2);
    scene.fixtures.erase("layout-test-F1");
    scene.sceneObjects.erase(riser);
}

// A scene change redrawn through the cache's invalidation, then undone:
// the views are captured again from the scene they show now.
TEST_F(LayoutElements, UndoingAChangeTheViewsWereRedrawnForCapturesThemAgain) {
    REQUIRE_SHOWN();
    Show(OneViewPage());
    ASSERT_TRUE(WaitForReady(1));
    ASSERT_TRUE(shelltest::PumpUntil([&] { return !panel->HasPendingRenderWork(); }, 3000));
    MvrScene& scene = ConfigManager::Get().GetScene();
    const std::uint64_t before = layouts::ComputeSceneContentSignature(scene);
    // Makes the untouched scene the checked state, so that the return to this same signature later
    // in the test is the case under trial.
    panel->SyncRenderCacheState(true);
    ASSERT_TRUE(panel->IsCheckedAgainstScene(before));

    scene.fixtures["layout-test-F1"] = Fixture{};
    scene.fixtures["layout-test-F1"].name = "Spot";
    // The capture is made through the invalidation, not through a scene check, and must still
    // record the scene it was made from. If the panel went on holding `before`, erasing the
    // fixture would bring the scene back to that very signature, the next check would see no
    // change, and the views would keep showing a fixture that is gone.
    panel->InvalidateRenderCache();
    ASSERT_TRUE(shelltest::PumpUntil([&] { return !panel->HasPendingRenderWork(); }, 3000));
    const std::uint64_t captures = panel->GetViewCaptureCount();
    EXPECT_TRUE(panel->IsCheckedAgainstScene(layouts::ComputeSceneContentSignature(scene)));

    scene.fixtures.erase("layout-test-F1");
    panel->SyncRenderCacheState(true);
    EXPECT_TRUE(panel->HasPendingRenderWork()) << "the captures show the fixture that is gone";
    ASSERT_TRUE(shelltest::PumpUntil([&] { return !panel->HasPendingRenderWork(); }, 3000));
    EXPECT_EQ(panel->GetViewCaptureCount(), captures + 1);
    EXPECT_TRUE(panel->IsCheckedAgainstScene(before));
}

// The paint that measures the cache checks draws the same frame as the
// paint that makes them, when nothing is stale.
TEST_F(LayoutElements, APaintWithTheCacheChecksSkippedDrawsTheSameFrame) {
    REQUIRE_SHOWN();
    Show(Page());
    ASSERT_TRUE(WaitForReady(1));
    panel->SelectElement(layouts::kLayoutElementText, 4);
    std::vector<std::uint8_t> checked;
    std::vector<std::uint8_t> skipped;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(panel->ReadFramePixels(checked, width, height));
    // Both readings are taken with the same selection and zoom and with nothing stale, so the
    // cache checks are the one difference between them. The switch is put back before the result
    // is judged.
    panel->SkipCacheChecksInPaint(true);
    ASSERT_TRUE(panel->ReadFramePixels(skipped, width, height));
    panel->SkipCacheChecksInPaint(false);
    // Compares inside EXPECT_TRUE, because EXPECT_EQ would print the contents of the vectors when
    // they differ.
    EXPECT_TRUE(checked == skipped);
}

}  // namespace

namespace {

// Text lines in the rectangle of the canvas (RGBA, bottom row first),
// found in a strip at its left edge where every line starts with its first
// letters (the texts here start no line with a descender, so white rows
// part the lines there): runs of pixel rows holding a black pixel, parted
// by at least `gap` white rows; each run's top row.
std::vector<int> TextBandTops(const std::vector<std::uint8_t>& pixels, int width, int height, const wxRect& rect,
                              int stripWidth, int gap) {
    std::vector<int> tops;
    // Starts as if enough white rows had already passed, so that writing in the first row looked
    // at still opens a band.
    int white = gap;
    for (int y = rect.y + 2; y < rect.GetBottom() - 1 && y < height; ++y) {
        bool dark = false;
        // Leaves the row at the first dark pixel found, as one is enough. The inset of two pixels
        // keeps the outline out of the strip.
        for (int x = rect.x + 2; x < std::min(rect.x + 2 + stripWidth, rect.GetRight() - 1) && x < width && !dark;
             ++x) {
            const std::uint8_t* p = &pixels[(static_cast<std::size_t>(height - 1 - y) * width + x) * 4];
            // The brightest channel has to be under 128, so only near black counts. A strong
            // colour, such as a blue of 240, does not.
            dark = std::max({p[0], p[1], p[2]}) < 128;
        }
        // Opens a band only after `gap` white rows. With a gap of 3, dark rows 5 to 9, white rows
        // 10 and 11 and a dark row 12 are one band, since only 2 white rows lie between; with row
        // 12 white as well, a dark row 13 would start a second one. The top is kept relative to
        // the rectangle, so it does not depend on where the page lies.
        if (dark && white >= gap)
            tops.push_back(y - rect.y);
        white = dark ? 0 : white + 1;
    }
    return tops;
}

// What pdftotext makes of the PDF with the option ("-layout": the text,
// "-bbox": the words and their boxes as HTML); none without pdftotext.
std::optional<std::string> PdfText(const std::filesystem::path& pdf, const std::string& option) {
    // Three outcomes to keep apart: no value means that the tool is not installed and the caller
    // skips, an empty string means that the tool failed and the caller's checks then fail, and
    // anything else is the text. The output goes beside the PDF and is overwritten by the next
    // call for the same folder.
    if (!testsupport::HasTool("pdftotext"))
        return std::nullopt;
    const std::filesystem::path out = pdf.parent_path() / "text.out";
    const std::string command = "pdftotext " + option + " " + testsupport::ShellQuote(pdf.string()) + " " +
                                testsupport::ShellQuote(out.string()) + " 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return std::string();
    return testsupport::ReadFileBytes(out);
}

// The page's print, written the way the print command writes it.
std::filesystem::path PrintPage(const layouts::LayoutDefinition& layout, const std::filesystem::path& folder) {
    // Goes from the page size in points through the elements read from the layout to the composed
    // page, and from there into the file. The layout is the one passed in, not the one stored in
    // the collection; the scene is that of the process.
    viewer2d::LayoutPrintInputs inputs;
    inputs.pageWidth = layouts::PrintPageWidthPoints(layout.pageSize, layout.landscape);
    inputs.pageHeight = layouts::PrintPageHeightPoints(layout.pageSize, layout.landscape);
    gui::ReadLayoutPrintElements(layout, inputs);
    const viewer2d::LayoutPdfPage page =
        viewer2d::BuildLayoutPrintPage(layout, ConfigManager::Get().GetScene(), inputs);
    const std::filesystem::path path = folder / "page.pdf";
    const PdfExportResult result = ExportLayoutToPdf(page, viewer2d::MakeLayoutPrintOptions(inputs, false), path);
    // EXPECT and not ASSERT, because a function that returns a value cannot use the fatal form.
    // The path is returned even after a failed export.
    EXPECT_TRUE(result.ok) << result.message;
    return path;
}

// The words pdftotext finds, grouped into lines by their top, each line's
// words joined by blanks, top to bottom.
std::vector<std::string> PrintedLines(const std::string& bbox) {
    std::vector<std::pair<double, std::string>> words;
    // Each search starts one character past the last match, so the loop moves on even for a word
    // without content. A tag with a part missing ends the loop, and the words found so far are
    // kept.
    for (std::size_t at = bbox.find("<word "); at != std::string::npos; at = bbox.find("<word ", at + 1)) {
        const std::size_t y = bbox.find("yMin=\"", at);
        const std::size_t open = bbox.find('>', at);
        const std::size_t close = bbox.find("</word>", at);
        if (y == std::string::npos || open == std::string::npos || close == std::string::npos)
            break;
        // The 6 skips the characters of yMin=" and strtod stops at the closing quote. The word is
        // taken as it stands in the HTML, so an ampersand would stay written as an entity.
        words.emplace_back(std::strtod(bbox.c_str() + y + 6, nullptr), bbox.substr(open + 1, close - open - 1));
    }
    std::vector<std::string> lines;
    double lineTop = -1e9;
    for (const auto& [top, word] : words) {
        // A word joins the current line if its top is within 2 points of the line's first word.
        // Tops of 72.0, 72.4 and 84.0 give two lines. The words are not sorted here, so the result
        // follows the order in which pdftotext lists them.
        if (std::abs(top - lineTop) > 2.0 || lines.empty()) {
            lines.push_back(word);
            lineTop = top;
        } else {
            lines.back() += " " + word;
        }
    }
    return lines;
}

}  // namespace

// An element added to the shown layout (the add commands store it and hand
// the layout back) is the selection, whatever was selected before.
TEST_F(LayoutElements, AnAddedElementBecomesTheSelection) {
    REQUIRE_SHOWN();
    Show(Page());
    panel->SelectElement(layouts::kLayoutElementText, 4);
    layouts::LayoutLegendDefinition legend;
    legend.id = 9;
    legend.frame = {40, 40, 200, 100};
    // Id 9 is not on the page shown so far. When the layout is handed back, the panel must find
    // this new element by comparison and select it in place of the text. Handed back again with
    // nothing new, it must leave the chosen text selected.
    layouts::LayoutCollection::Instance().UpdateLegend("Elements", legend);
    panel->SetLayout(*Stored());
    EXPECT_EQ(panel->GetSelection(), (layouts::LayoutSelection{layouts::kLayoutElementLegend, 9}));
    // Handed back unchanged, or after an edit, the selection stays.
    panel->SelectElement(layouts::kLayoutElementText, 4);
    panel->SetLayout(*Stored());
    EXPECT_EQ(panel->GetSelection(), (layouts::LayoutSelection{layouts::kLayoutElementText, 4}));
}

// A picture whose file moved away: its frame shows the file's name and
// "missing" on the page and in the print, and the console says so once
// while the page is shown, however often the page is drawn again.
TEST_F(LayoutElements, AMovedAwayImageShowsItsNameOnThePageAndInPrint) {
    REQUIRE_SHOWN();
    testsupport::TempDir dir;
    std::vector<console_sink::Line> console;
    // Set up before the page is shown, so that the warning of the first load is caught. The vector
    // is declared first and therefore outlives the handler that writes to it.
    console_sink::ScopedHandler record([&](const console_sink::Line& line) { console.push_back(line); });
    layouts::LayoutDefinition page = Page();
    // The folder "moved" is not created, so the path leads nowhere although the temporary folder
    // exists.
    page.imageViews[0].imagePath = (dir / "moved" / "stage-photo.png").string();
    page.imageViews[0].frame = {500, 300, 200, 120};
    Show(page);
    ASSERT_TRUE(WaitForReady(1));
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(panel->ReadFramePixels(pixels, width, height));
    wxRect rect;
    ASSERT_TRUE(panel->FrameToScreenRect(page.imageViews[0].frame, rect));
    // The strip is 12 page points wide and the gap 1.5 points, both scaled by the zoom: at zoom 1
    // that is 12 pixels and, rounded, 2 rows. Two bands mean two separate lines of writing.
    EXPECT_EQ(TextBandTops(pixels, width, height, rect, static_cast<int>(std::lround(12.0 * panel->GetZoom())),
                           static_cast<int>(std::lround(1.5 * panel->GetZoom())))
                  .size(),
              2u)
        << "the name and \"missing\"";

    // The zoom renders the missing picture's frame a second time. There must still be just one
    // warning that names the file over both renders.
    Wheel(500, 350, 1);
    ASSERT_TRUE(WaitForReady(2));
    std::size_t warnings = 0;
    for (const console_sink::Line& line : console)
        if (line.level == Logger::WARN && line.text.find("stage-photo.png") != std::string::npos)
            ++warnings;
    EXPECT_EQ(warnings, 1u);

    // The print is checked last because it depends on pdftotext. Without the tool the test ends as
    // skipped, but a failure recorded earlier still counts as a failure.
    const std::optional<std::string> text = PdfText(PrintPage(page, dir.path()), "-layout");
    if (!text)
        GTEST_SKIP() << "pdftotext is not installed";
    EXPECT_NE(text->find("stage-photo.png"), std::string::npos) << *text;
    EXPECT_NE(text->find("missing"), std::string::npos) << *text;
}

// A text longer than its frame wraps at its blanks into the same lines at
// two zooms of the page and in the print; what does not fit ends in "…".
TEST_F(LayoutElements, ALongTextBreaksIntoTheSameLinesAtEveryZoomAndInPrint) {
    REQUIRE_SHOWN();
    layouts::LayoutDefinition page = Page();
    page.textViews[0].frame = {60, 60, 150, 50};
    page.textViews[0].text = "Front of house position moved two metres stage left after the fire inspection, "
                             "see the revised plan for the new cable runs";
    Show(page);
    ASSERT_TRUE(WaitForReady(1));
    // Wraps the text at scale 1.0, without any canvas, as the reference for both zooms and for the
    // print. A line may consist of several runs, which are joined to get the text to compare.
    const LayoutTextExportData wrapped = BuildWrappedLayoutTextExportData(page.textViews[0], 1.0, 1.0);
    std::vector<std::string> expected;
    for (const auto& line : wrapped.lines) {
        std::string joined;
        for (const LayoutTextRun& run : line)
            joined += run.text;
        expected.push_back(joined);
    }
    ASSERT_GE(expected.size(), 2u);
    // The three bytes are the ellipsis in UTF-8. Finding it in the last line proves that the text
    // really is too long for the 150 x 50 frame, so the shortening is tested too.
    EXPECT_NE(expected.back().find("\xE2\x80\xA6"), std::string::npos) << "the frame is too small for it all";

    auto bands = [&] {
        std::vector<std::uint8_t> pixels;
        int width = 0;
        int height = 0;
        EXPECT_TRUE(panel->ReadFramePixels(pixels, width, height));
        wxRect rect;
        EXPECT_TRUE(panel->FrameToScreenRect(page.textViews[0].frame, rect));
        std::vector<double> tops;
        const int strip = static_cast<int>(std::lround(12.0 * panel->GetZoom()));
        const int gap = static_cast<int>(std::lround(1.5 * panel->GetZoom()));
        for (const int top : TextBandTops(pixels, width, height, rect, strip, gap))
            tops.push_back(top / panel->GetZoom());
        return tops;
    };
    const std::vector<double> first = bands();
    const double zoom = panel->GetZoom();
    Wheel(300, 300, 2);
    // Makes sure that the zoom really changed, by more than 15 percent, before the second reading.
    // Otherwise the two sets of lines would agree without proving anything.
    ASSERT_GT(panel->GetZoom(), zoom * 1.15);
    ASSERT_TRUE(WaitForReady(2));
    const std::vector<double> second = bands();
    // The counts are asserted before the loop, which uses one index for both vectors. The 2 point
    // tolerance takes up the rounding to whole pixel rows.
    ASSERT_EQ(first.size(), expected.size());
    ASSERT_EQ(second.size(), expected.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_NEAR(first[i], second[i], 2.0) << "line " << i << " in page points";

    testsupport::TempDir dir;
    const std::optional<std::string> bbox = PdfText(PrintPage(page, dir.path()), "-bbox");
    if (!bbox)
        GTEST_SKIP() << "pdftotext is not installed";
    std::vector<std::string> printed = PrintedLines(*bbox);
    // The event table prints too; its words lie below the text.
    printed.resize(std::min(printed.size(), expected.size()));
    EXPECT_EQ(printed, expected);
}
