// The legend element: its image (sizes from the frame and the scale, the
// header, the channel column, SVG and captured symbols, two-line names),
// read back by pixel probes; and on a shown page canvas its rows, when its
// images are drawn again, and its commands with their undo steps.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <wx/frame.h>

#include "captured_log.h"
#include "core/base/path_key.h"
#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "core/layouts/layout_collection.h"
#include "core/scene/scene_view_refresh.h"
#include "gdtf_test_archives.h"
#include "core/layouts/print_options.h"
#include "gui/layouts/layout_element_legend.h"
#include "gui/layouts/layout_print_elements.h"
#include "gui/layouts/layout_viewer_panel.h"
#include "layout_panel_host.h"
#include "layout_test_elements.h"
#include "pdf_check_tools.h"
#include "test_support.h"
#include "viewer2d/pdf/layout_pdf_export.h"
#include "viewer2d/pdf/layout_print_page.h"
#include "tests/gui/shell/shell_test_support.h"
#include "gui/viewer2d/viewer2d_panel.h"

namespace {

using layouttest::Frame;

struct Rgb {
    int r, g, b;
};

Rgb At(const wxImage& image, int x, int y) { return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)}; }

// Pixels darker than mid grey in [x0, x1) x [y0, y1) of the image.
int DarkIn(const wxImage& image, int x0, int y0, int x1, int y1) {
    int dark = 0;
    for (int y = std::max(0, y0); y < std::min(image.GetHeight(), y1); ++y)
        for (int x = std::max(0, x0); x < std::min(image.GetWidth(), x1); ++x)
            if (image.GetRed(x, y) < 128)
                ++dark;
    return dark;
}

LegendRow Row(const std::string& name, int count, std::optional<int> channels = 12, const std::string& key = "") {
    LegendRow row;
    row.typeName = name;
    row.displayName = name;
    row.count = count;
    row.channelCount = channels;
    row.modelKey = key;
    return row;
}

TEST(LegendImage, SizesFollowTheFrameAndTheScale) {
    layouts::LegendMeasures g;
    EXPECT_FALSE(RenderLegendImage(0, 200, 200, 100, 2.0, {Row("Spot", 1)}, nullptr, true).IsOk());
    EXPECT_FALSE(RenderLegendImage(400, 200, 200, 100, 0.0, {Row("Spot", 1)}, nullptr, true).IsOk());

    // 100 points high, 4 rows, scale 2: 98 / 5 - 2 points a row is above the
    // largest font, so the font is 14 x 7/15 points, 13 pixels.
    const std::vector<LegendRow> four = {Row("Spot", 4), Row("Wash", 10), Row("Beam", 2), Row("Blinder", 8)};
    const wxImage image = RenderLegendImage(400, 200, 200, 100, 2.0, four, nullptr, true, &g);
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetWidth(), 400);
    EXPECT_EQ(image.GetHeight(), 200);
    EXPECT_EQ(g.pixelFont, 13);
    EXPECT_EQ(g.separator, 4);
    EXPECT_EQ(g.rowsDrawn, 4);
    EXPECT_LE(5 * g.rowPitch + g.separator, 200);
    // The headers "Count" and "Type" in the header row, white below the
    // separator line where no row text is.
    EXPECT_GT(DarkIn(image, g.countX, 0, g.typeX - g.gap, g.rowPitch), 15) << "Count";
    EXPECT_GT(DarkIn(image, g.typeX, 0, g.typeX + g.typeWidth / 2, g.rowPitch), 15) << "Type";
    EXPECT_EQ(DarkIn(image, g.typeX + g.typeWidth / 2, 0, g.channelX, 200), 0);
    const Rgb line = At(image, 300, g.rowPitch);
    EXPECT_EQ(line.r, 200);
    EXPECT_EQ(line.b, 200);
    // Every row shows its count and name.
    for (int r = 0; r < 4; ++r) {
        const int top = g.rowPitch + g.separator + r * g.rowPitch;
        EXPECT_GT(DarkIn(image, g.countX, top, g.typeX - g.gap, top + g.rowPitch), 5) << r;
        EXPECT_GT(DarkIn(image, g.typeX, top, g.typeX + g.typeWidth, top + g.rowPitch), 10) << r;
    }

    // 30 points high with 9 rows: the font is clamped to 2.8 points and
    // shrinks until "Hg" fits the 2-pixel rows.
    std::vector<LegendRow> nine(9, Row("Spot", 1));
    ASSERT_TRUE(RenderLegendImage(200, 30, 200, 30, 1.0, nine, nullptr, true, &g).IsOk());
    EXPECT_LE(g.pixelFont, 3);
    EXPECT_TRUE(g.textHeight <= 2 || g.pixelFont == 1);

    // Rows that cannot have a pixel of their own are left out.
    std::vector<LegendRow> eleven(11, Row("Spot", 1));
    ASSERT_TRUE(RenderLegendImage(200, 10, 200, 10, 1.0, eleven, nullptr, true, &g).IsOk());
    EXPECT_EQ(g.rowPitch, 1);
    EXPECT_EQ(g.rowsDrawn, 7);
}

TEST(LegendImage, TheChannelColumnKeepsToTheRightEdgeAndClearOfTheTypes) {
    struct Case {
        const char* what;
        int frameWidth;
        bool channels;
    };
    for (const Case& c : {Case{"wide", 300, true}, Case{"narrow", 40, true}, Case{"hidden", 300, false}}) {
        layouts::LegendMeasures g;
        const wxImage image = RenderLegendImage(c.frameWidth, 100, c.frameWidth, 100, 1.0, {Row("Spot", 4, 512)},
                                                nullptr, c.channels, &g);
        ASSERT_TRUE(image.IsOk()) << c.what;
        if (!c.channels) {
            EXPECT_EQ(g.channelWidth, 0) << c.what;
            EXPECT_EQ(g.typeWidth, c.frameWidth - g.typeX) << c.what;
            continue;
        }
        EXPECT_GT(g.channelWidth, 0) << c.what;
        if (c.frameWidth - g.channelWidth >= g.typeX + g.gap) {
            EXPECT_EQ(g.channelX, c.frameWidth - g.channelWidth) << c.what;
            // "Ch" and "512" are drawn from there.
            EXPECT_GT(DarkIn(image, g.channelX, 0, c.frameWidth, 100), 10) << c.what;
        } else {
            EXPECT_EQ(g.channelX, g.typeX + g.gap) << c.what;
            EXPECT_EQ(g.typeWidth, 0) << c.what;
        }
    }
}

TEST(LegendImage, LongNamesTakeTwoLinesInTheTypeColumn) {
    layouts::LegendMeasures g;
    const std::vector<LegendRow> rows = {Row("Moving Head Spot Extra Long Name", 4)};
    const wxImage image = RenderLegendImage(240, 60, 120, 30, 2.0, rows, nullptr, false, &g);
    ASSERT_TRUE(image.IsOk());
    const int top = g.rowPitch + g.separator;
    const int middle = top + g.rowPitch / 2;
    EXPECT_GT(DarkIn(image, g.typeX, top, 240, middle), 10) << "first line";
    EXPECT_GT(DarkIn(image, g.typeX, middle, 240, top + g.rowPitch), 10) << "second line";
    // A short name stays on one line, centred in the row.
    const wxImage single = RenderLegendImage(240, 60, 120, 30, 2.0, {Row("Spot", 4)}, nullptr, false, &g);
    EXPECT_GT(DarkIn(single, g.typeX, top, 240, top + g.rowPitch), 10);
}

class LegendSymbols : public ::testing::Test {
protected:
    // A GDTF whose plan symbol is a filled 100 x 100 square.
    std::string SquareGdtf() {
        const std::filesystem::path path = dir / "Square.gdtf";
        EXPECT_TRUE(gdtftest::WriteZip(
            path, {{"description.xml",
                    gdtftest::GdtfDescription("Name=\"Square\"", R"(<Models><Model Name="Body"/></Models>)")},
                   {"models/svg/Body.svg",
                    R"(<svg viewBox="0 0 100 100"><polygon points="0,0 100,0 100,100 0,100" fill="#000"/></svg>)"}}));
        return PathKey(PathToUtf8String(path));
    }
    // Renders one row at scale 2 in a 200 x 100 point frame; the first
    // render fixes the probe: the middle of its bottom symbol column.
    Rgb BottomSymbolColour(const LegendRow& row, const SymbolSnapshot& snapshot) {
        layouts::LegendMeasures g;
        const wxImage image = RenderLegendImage(400, 200, 200, 100, 2.0, {row}, snapshot, true, &g);
        EXPECT_TRUE(image.IsOk());
        if (!probe) {
            EXPECT_GT(g.bottomWidth, 0);
            probe = wxPoint(g.bottomX + g.bottomWidth / 2, g.rowPitch + g.separator + g.rowPitch / 2);
        }
        return At(image, probe->x, probe->y);
    }
    std::optional<wxPoint> probe;
    testsupport::TempDir dir;
};

TEST_F(LegendSymbols, SvgSymbolsAreFilledInTheRowsColourElseLightGrey) {
    LegendRow row = Row("Square", 2, 12, SquareGdtf());
    row.showFrontSymbol = false;
    row.colorHex = "#FF0000";
    const Rgb red = BottomSymbolColour(row, nullptr);
    EXPECT_GT(red.r, 240);
    EXPECT_LT(red.g, 20);
    EXPECT_LT(red.b, 20);
    row.colorHex.reset();
    const Rgb grey = BottomSymbolColour(row, nullptr);
    EXPECT_EQ(grey.r, 224);
    EXPECT_EQ(grey.g, 224);
    EXPECT_EQ(grey.b, 224);
    // A key that names no readable file leaves the cell empty.
    row.modelKey = PathKey(PathToUtf8String(dir / "missing.gdtf"));
    shelltest::CapturedWxLog wxLines;
    const Rgb empty = BottomSymbolColour(row, nullptr);
    EXPECT_EQ(empty.r, 255);
    EXPECT_TRUE(wxLines.messages.empty());
}

TEST_F(LegendSymbols, CapturedSymbolsAreReplayedIntoTheirCell) {
    // A blue square one unit wide around its origin, drawn under a
    // placement of its own instance.
    auto definitions = std::make_shared<std::unordered_map<std::uint32_t, SymbolDefinition>>();
    SymbolDefinition inner;
    inner.id = 2;
    inner.key = {"inner", SymbolViewKind::Top, 1};
    inner.buffer.commands.push_back(PolygonCommand{{-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f},
                                                   CanvasStroke{{0, 0, 0, 1}, 0.0f},
                                                   CanvasColor{0.0f, 0.0f, 1.0f, 1.0f},
                                                   true});
    SymbolDefinition outer;
    outer.id = 1;
    outer.key = {"spot", SymbolViewKind::Bottom, 1};
    outer.bounds = {-0.5f, -0.5f, 0.5f, 0.5f};
    outer.buffer.commands.push_back(SymbolInstanceCommand{2, Affine2D{}});
    definitions->emplace(1, outer);
    definitions->emplace(2, inner);
    const SymbolSnapshot snapshot = definitions;

    LegendRow row = Row("Spot", 1, 12, "spot");
    const Rgb blue = BottomSymbolColour(row, snapshot);
    EXPECT_LT(blue.r, 20);
    EXPECT_GT(blue.b, 240);
    // Hidden by the row's setting, or without a snapshot: nothing there.
    row.showBottomSymbol = false;
    EXPECT_EQ(BottomSymbolColour(row, snapshot).b, 255);
    row.showBottomSymbol = true;
    EXPECT_EQ(BottomSymbolColour(row, nullptr).b, 255);
}

// A shown page canvas with the offscreen plan renderer and a scene of
// fixtures; the layout "Legends" of the process collection.
class LegendCanvas : public ::testing::Test {
protected:
    void SetUp() override {
        layouts::InstallLayoutsConfigHook();
        scene_ = config.GetScene();
        config.GetScene().Clear();
        AddFixtures("Spot", 3);
        AddFixtures("Wash", 2);
        host = new wxFrame(nullptr, wxID_ANY, "legend", wxDefaultPosition, wxSize(1000, 700));
        renderer = std::make_unique<Viewer2DOffscreenRenderer>(host);
        LayoutViewerPanel::SetOffscreenRendererSource([this] { return renderer.get(); });
        panel = new LayoutViewerPanel(host);
        panel->SetLogger(log.logger());
        shown = layouttest::ShowInHost(host, panel);
    }
    void TearDown() override {
        LayoutViewerPanel::SetElementPrompts({});
        LayoutViewerPanel::SetOffscreenRendererSource({});
        renderer.reset();
        if (host)
            host->Destroy();
        shelltest::Pump(5);
        layouts::LayoutCollection::Instance().RemoveLayout("Legends");
        config.GetScene() = scene_;
    }

    void AddFixtures(const std::string& type, int count) {
        for (int i = 0; i < count; ++i) {
            const std::string uuid = type + std::to_string(config.GetScene().fixtures.size());
            Fixture& fixture = config.GetScene().fixtures[uuid];
            fixture.uuid = uuid;
            fixture.typeName = type;
        }
    }

    void Show(const layouts::LayoutDefinition& page) {
        const layouts::LayoutDefinition* stored = layouttest::StorePage(page);
        ASSERT_NE(stored, nullptr);
        panel->SetLayout(*stored);
    }
    // Two legends (ids 1 and 2), a text (3) and an event table (4).
    static layouts::LayoutDefinition Page() {
        layouts::LayoutDefinition page;
        page.name = "Legends";
        page.legendViews.push_back(layouttest::Make<layouts::LayoutLegendDefinition>(1, 0, Frame(40, 40, 240, 120)));
        page.legendViews.push_back(layouttest::Make<layouts::LayoutLegendDefinition>(2, 1, Frame(320, 40, 240, 120)));
        page.textViews.push_back(layouttest::Make<layouts::LayoutTextDefinition>(3, 2, Frame(40, 300, 200, 60)));
        page.eventTables.push_back(
            layouttest::Make<layouts::LayoutEventTableDefinition>(4, 3, Frame(300, 300, 200, 60)));
        return page;
    }
    const layouts::LayoutDefinition* Stored() const {
        for (const auto& layout : layouts::LayoutCollection::Instance().GetLayouts())
            if (layout.name == "Legends")
                return &layout;
        return nullptr;
    }
    bool Settled() {
        console_sink::ScopedHandler quiet([](const std::string&) {});
        return shelltest::PumpUntil([&] { return !panel->HasPendingRenderWork() && !panel->IsRebuildPending(); }, 3000);
    }
    std::uint64_t LegendRenders() const { return panel->GetRenderCounters().legendsRendered; }
    std::size_t UndoCount() const { return config.GetHistory().UndoCount(); }

    ConfigManager& config = ConfigManager::Get();
    // Before the panel: it listens in this notice state.
    scene_views::ScopedNoticeState noticeState;
    testsupport::CapturedLog log;
    wxFrame* host = nullptr;
    std::unique_ptr<Viewer2DOffscreenRenderer> renderer;
    LayoutViewerPanel* panel = nullptr;
    bool shown = false;

private:
    MvrScene scene_;
};

#define REQUIRE_SHOWN()                                                                                                \
    if (!shown) {                                                                                                      \
        GTEST_SKIP() << "the layout canvas could not be shown with GL";                                                \
    }

// A fixture deleted elsewhere is told through the scene notice: the shown
// page builds its legend rows anew on that turn and draws the legends with
// the fixtures that are left.
TEST_F(LegendCanvas, AFixtureDeleteNoticeRebuildsTheLegendRows) {
    REQUIRE_SHOWN();
    Show(Page());
    ASSERT_TRUE(Settled());
    ASSERT_EQ(panel->GetLegendRows().size(), 2u);
    const std::uint64_t rowBuilds = panel->GetRenderCounters().legendRowBuilds;
    const std::uint64_t renders = LegendRenders();

    for (auto it = config.GetScene().fixtures.begin(); it != config.GetScene().fixtures.end(); ++it) {
        if (it->second.typeName == "Spot") {
            config.GetScene().fixtures.erase(it);
            break;
        }
    }
    scene_views::Notify(scene_views::kFixturesChanged | scene_views::kSelectionChanged);
    ASSERT_TRUE(shelltest::PumpUntil([] { return !scene_views::IsPending(); }));
    // Built on the notice, not when asked for below.
    EXPECT_EQ(panel->GetRenderCounters().legendRowBuilds, rowBuilds + 1);
    ASSERT_TRUE(Settled());
    const std::vector<LegendRow>& rows = panel->GetLegendRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].typeName, "Spot");
    EXPECT_EQ(rows[0].count, 2);
    EXPECT_EQ(rows[1].typeName, "Wash");
    EXPECT_EQ(rows[1].count, 2);
    // Both legends of the page are drawn again, once each.
    EXPECT_EQ(LegendRenders(), renders + 2);
    EXPECT_EQ(panel->GetRenderCounters().legendRowBuilds, rowBuilds + 1);
}

TEST_F(LegendCanvas, LegendsAreDrawnAgainOnlyWhenTheirRowsChange) {
    REQUIRE_SHOWN();
    Show(Page());
    ASSERT_TRUE(Settled());
    ASSERT_EQ(panel->GetLegendRows().size(), 2u);
    EXPECT_EQ(panel->GetLegendRows()[0].typeName, "Spot");
    EXPECT_EQ(panel->GetLegendRows()[0].count, 3);
    const std::uint64_t first = LegendRenders();
    EXPECT_GE(first, 2u);
    const std::uint64_t hash = panel->GetLegendRowsHash();
    EXPECT_NE(hash, 0u);

    // A fixture moved: the same rows, the same hash, no legend drawn again.
    config.GetScene().fixtures.begin()->second.transform.o = {4.0f, 2.0f, 0.0f};
    panel->InvalidateRenderCache();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(panel->GetLegendRowsHash(), hash);
    EXPECT_EQ(LegendRenders(), first);

    // One more wash: every legend of the page is drawn again, once.
    AddFixtures("Wash", 1);
    panel->InvalidateRenderCache();
    ASSERT_TRUE(Settled());
    EXPECT_NE(panel->GetLegendRowsHash(), hash);
    EXPECT_EQ(panel->GetLegendRows()[1].count, 3);
    EXPECT_EQ(LegendRenders(), first + 2);
    shelltest::Pump(100);
    EXPECT_EQ(LegendRenders(), first + 2);

    // The image on the canvas: the header texts inside the legend's frame.
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(panel->ReadFramePixels(pixels, width, height));
    wxRect rect;
    ASSERT_TRUE(panel->FrameToScreenRect(Page().legendViews[0].frame, rect));
    int dark = 0;
    for (int y = rect.y + 2; y < rect.y + rect.height - 2; ++y)
        for (int x = rect.x + 2; x < rect.x + rect.width - 2; ++x)
            if (pixels[(static_cast<std::size_t>(height - 1 - y) * width + x) * 4] < 128)
                ++dark;
    EXPECT_GT(dark, 30);
}

TEST_F(LegendCanvas, RowsFollowTheSelectedLegendsSettings) {
    REQUIRE_SHOWN();
    layouts::LayoutDefinition page = Page();
    page.legendViews[1].itemSettings = {{"Wash", true, true, false, true, "Washes"}};
    Show(page);
    // Without a legend selected the first legend's (no settings) hold.
    ASSERT_EQ(panel->GetLegendRows().size(), 2u);
    EXPECT_EQ(panel->GetLegendRows()[0].displayName, "Spot");

    panel->SelectElement(layouts::kLayoutElementLegend, 2);
    const std::vector<LegendRow> rows = panel->BuildLegendRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].displayName, "Washes");
    EXPECT_FALSE(rows[0].showFrontSymbol);
    EXPECT_TRUE(rows[0].showSideSymbol);
    EXPECT_EQ(rows[1].typeName, "Spot");
}

TEST_F(LegendCanvas, CommandsPushTheirUndoStepsAndWriteTheCollection) {
    REQUIRE_SHOWN();
    Show(Page());
    // Edit: the dialog gets the scene's rows; OK stores its choices.
    std::optional<LayoutLegendEdit> answer =
        LayoutLegendEdit{false, {{"Wash", true, true, true, false, "Washes"}, {"Spot", false, true, true, false, ""}}};
    std::size_t itemsSeen = 0;
    LayoutElementPrompts prompts;
    prompts.editLegend = [&](wxWindow*, const layouts::LayoutLegendDefinition& legend,
                             const std::vector<viewer2d::SharedLayoutLegendItem>& items) {
        EXPECT_EQ(legend.id, 2);
        itemsSeen = items.size();
        return answer;
    };
    LayoutViewerPanel::SetElementPrompts(prompts);
    panel->SelectElement(layouts::kLayoutElementLegend, 2);
    std::size_t undo = UndoCount();
    panel->OnEditLegend();
    EXPECT_EQ(itemsSeen, 2u);
    ASSERT_EQ(UndoCount(), undo + 1);
    const layouts::LayoutLegendDefinition& stored = Stored()->legendViews[1];
    EXPECT_FALSE(stored.showChannelColumn);
    ASSERT_EQ(stored.itemSettings.size(), 2u);
    ASSERT_EQ(panel->GetLegendRows().size(), 1u) << "Spot is hidden";
    EXPECT_EQ(panel->GetLegendRows()[0].displayName, "Washes");
    EXPECT_EQ(config.Undo(), "edit layout legend");
    EXPECT_TRUE(Stored()->legendViews[1].itemSettings.empty());

    // Cancel: nothing.
    Show(Page());
    answer.reset();
    panel->SelectElement(layouts::kLayoutElementLegend, 2);
    undo = UndoCount();
    panel->OnEditLegend();
    EXPECT_EQ(UndoCount(), undo);

    // A finished resize is written at once; a move waits for its commit.
    panel->SetSelectedLegendFrame(Frame(0, 0, 300, 150), false);
    EXPECT_EQ(Stored()->legendViews[1].frame.width, 300);
    EXPECT_EQ(Stored()->legendViews[1].frame.x, 320);
    panel->SetSelectedLegendFrame(Frame(60, 80, 300, 150), true);
    EXPECT_TRUE(panel->IsMovePending());
    EXPECT_EQ(Stored()->legendViews[1].frame.x, 320);

    // Delete by the Delete key's command: the next selection is the other
    // legend, then the text (before the event table).
    Show(Page());
    panel->SelectElement(layouts::kLayoutElementLegend, 1);
    undo = UndoCount();
    ASSERT_TRUE(panel->DeleteSelectedElement());
    ASSERT_EQ(UndoCount(), undo + 1);
    ASSERT_EQ(Stored()->legendViews.size(), 1u);
    EXPECT_EQ(panel->GetSelection(), (layouts::LayoutSelection{layouts::kLayoutElementLegend, 2}));
    EXPECT_FALSE(panel->GetTextureSize(layouts::kLayoutElementLegend, 1).has_value());
    ASSERT_TRUE(panel->DeleteSelectedElement());
    EXPECT_EQ(panel->GetSelection(), (layouts::LayoutSelection{layouts::kLayoutElementText, 3}));
    EXPECT_EQ(config.Undo(), "delete layout legend");
    EXPECT_EQ(Stored()->legendViews.size(), 1u);

    // A legend command while another kind is selected does nothing.
    Show(Page());
    panel->SelectElement(layouts::kLayoutElementText, 3);
    undo = UndoCount();
    panel->OnDeleteLegend();
    panel->OnEditLegend();
    EXPECT_EQ(UndoCount(), undo);
}

// Gray pixels, top row first.
struct Gray {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    int At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The canvas as read back (RGBA, bottom row first) as gray, top row first.
Gray CanvasGray(const std::vector<std::uint8_t>& rgba, int width, int height) {
    Gray gray{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The lightest channel: black text is dark, the blue of the
            // selection is not.
            const std::uint8_t* p = &rgba[(static_cast<std::size_t>(height - 1 - y) * width + x) * 4];
            gray.pixels[static_cast<std::size_t>(y) * width + x] = std::max({p[0], p[1], p[2]});
        }
    return gray;
}

// The first page of the PDF at 72 pixels an inch (a pixel a point), as
// pdftoppm draws it; none without pdftoppm.
std::optional<Gray> PrintedGray(const std::filesystem::path& pdf) {
    if (!testsupport::HasTool("pdftoppm"))
        return std::nullopt;
    const std::filesystem::path prefix = pdf.parent_path() / "page";
    const std::string command = "pdftoppm -r 72 -gray -singlefile " + testsupport::ShellQuote(pdf.string()) + " " +
                                testsupport::ShellQuote(prefix.string());
    if (std::system(command.c_str()) != 0)
        return std::nullopt;
    std::ifstream in(prefix.string() + ".pgm", std::ios::binary);
    std::string magic;
    int maxValue = 0;
    Gray gray;
    in >> magic >> gray.width >> gray.height >> maxValue;
    in.get();
    if (magic != "P5" || gray.width < 1 || gray.height < 1)
        return std::nullopt;
    gray.pixels.resize(static_cast<std::size_t>(gray.width) * gray.height);
    in.read(reinterpret_cast<char*>(gray.pixels.data()), static_cast<std::streamsize>(gray.pixels.size()));
    return gray;
}

// The text lines drawn inside the rectangle (its outline left out): runs
// of pixel rows with a dark pixel, between white rows.
int TextBands(const Gray& gray, const wxRect& rect) {
    int bands = 0;
    bool inBand = false;
    const int inset = std::max(3, rect.width / 100);
    for (int y = rect.y + inset; y < rect.GetBottom() - inset && y < gray.height; ++y) {
        bool dark = false;
        for (int x = rect.x + inset; x < rect.GetRight() - inset && x < gray.width && !dark; ++x)
            dark = gray.At(x, y) < 128;
        if (dark && !inBand)
            ++bands;
        inBand = dark;
    }
    return bands;
}

// Whether anything dark lies in the right sixth of the rectangle's top
// quarter (where the channel column's header stands).
bool ChannelHeaderShown(const Gray& gray, const wxRect& rect) {
    for (int y = rect.y + 3; y < rect.y + rect.height / 4; ++y)
        for (int x = rect.GetRight() - rect.width / 6; x < rect.GetRight() - 3; ++x)
            if (gray.At(x, y) < 128)
                return true;
    return false;
}

// Two legends of one page, each with settings of its own: the page canvas
// draws each with its own rows (from the first paint, after an edit of
// either, its undo and redo, and when the layout is opened again) and the
// print draws the same rows in the same frames.
TEST_F(LegendCanvas, EachLegendShowsItsOwnRowsOnScreenAndInPrint) {
    REQUIRE_SHOWN();
    layouts::LayoutDefinition page = Page();
    page.legendViews[1].showChannelColumn = false;
    page.legendViews[1].itemSettings = {{"Wash", true, true, true, false, "Washes"},
                                        {"Spot", false, true, true, false, ""}};
    Show(page);
    ASSERT_TRUE(Settled());

    struct Seen {
        int bands[2];
        bool channels[2];
    };
    auto screen = [&]() {
        std::vector<std::uint8_t> pixels;
        int width = 0;
        int height = 0;
        EXPECT_TRUE(panel->ReadFramePixels(pixels, width, height));
        const Gray gray = CanvasGray(pixels, width, height);
        Seen seen{};
        for (int i = 0; i < 2; ++i) {
            wxRect rect;
            EXPECT_TRUE(panel->FrameToScreenRect(Stored()->legendViews[static_cast<std::size_t>(i)].frame, rect));
            seen.bands[i] = TextBands(gray, rect);
            seen.channels[i] = ChannelHeaderShown(gray, rect);
        }
        return seen;
    };
    auto expect = [&](const Seen& seen, int first, int second, const char* when) {
        EXPECT_EQ(seen.bands[0], first) << when << ": the first legend's header and rows";
        EXPECT_EQ(seen.bands[1], second) << when << ": the second legend's header and rows";
        EXPECT_TRUE(seen.channels[0]) << when;
        EXPECT_FALSE(seen.channels[1]) << when;
    };
    ASSERT_EQ(panel->GetLegendRows(1).size(), 2u);
    ASSERT_EQ(panel->GetLegendRows(2).size(), 1u);
    EXPECT_EQ(panel->GetLegendRows(2)[0].displayName, "Washes");
    expect(screen(), 3, 2, "first paint");

    // The first legend hides the washes: only its own rows change.
    LayoutLegendEdit edit{true, {{"Spot", true, true, true, false, ""}, {"Wash", false, true, true, false, ""}}};
    LayoutElementPrompts prompts;
    prompts.editLegend = [&](wxWindow*, const layouts::LayoutLegendDefinition& legend,
                             const std::vector<viewer2d::SharedLayoutLegendItem>&) {
        EXPECT_EQ(legend.id, 1);
        return std::optional<LayoutLegendEdit>(edit);
    };
    LayoutViewerPanel::SetElementPrompts(prompts);
    panel->SelectElement(layouts::kLayoutElementLegend, 1);
    panel->OnEditLegend();
    ASSERT_TRUE(Settled());
    expect(screen(), 2, 2, "after the edit");

    // Undo and redo hand the stored layout back, as the main window does.
    ASSERT_EQ(config.Undo(), "edit layout legend");
    panel->SetLayout(*Stored());
    ASSERT_TRUE(Settled());
    expect(screen(), 3, 2, "after undo");
    ASSERT_EQ(config.Redo(), "edit layout legend");
    panel->SetLayout(*Stored());
    ASSERT_TRUE(Settled());
    const Seen redone = screen();
    expect(redone, 2, 2, "after redo");

    // Opened again: another layout in between, then this one.
    layouts::LayoutDefinition other;
    other.name = "Other";
    other.textViews.push_back(layouttest::Make<layouts::LayoutTextDefinition>(9, 0, Frame(40, 40, 100, 40)));
    panel->SetLayout(other);
    const layouts::LayoutDefinition reopened = *Stored();
    panel->SetLayout(reopened);
    ASSERT_TRUE(Settled());
    expect(screen(), 2, 2, "opened again");

    // The print of the same layout, a point a pixel.
    testsupport::TempDir dir;
    const std::filesystem::path& folder = dir.path();
    viewer2d::LayoutPrintInputs inputs;
    inputs.pageWidth = layouts::PrintPageWidthPoints(reopened.pageSize, reopened.landscape);
    inputs.pageHeight = layouts::PrintPageHeightPoints(reopened.pageSize, reopened.landscape);
    inputs.legendSymbols = panel->GetLegendSymbols();
    gui::ReadLayoutPrintElements(reopened, inputs);
    const viewer2d::LayoutPdfPage printed = viewer2d::BuildLayoutPrintPage(reopened, config.GetScene(), inputs);
    const PdfExportResult result =
        ExportLayoutToPdf(printed, viewer2d::MakeLayoutPrintOptions(inputs, false), folder / "legends.pdf");
    ASSERT_TRUE(result.ok) << result.message;
    const std::optional<Gray> paper = PrintedGray(folder / "legends.pdf");
    if (!paper)
        GTEST_SKIP() << "pdftoppm is not installed";
    for (int i = 0; i < 2; ++i) {
        const layouts::LayoutFrame& f = reopened.legendViews[static_cast<std::size_t>(i)].frame;
        const wxRect rect(f.x, f.y, f.width, f.height);
        EXPECT_EQ(TextBands(*paper, rect), redone.bands[i]) << "legend " << i + 1 << " in print";
        EXPECT_EQ(ChannelHeaderShown(*paper, rect), redone.channels[i]) << "legend " << i + 1 << " in print";
    }
}

}  // namespace
