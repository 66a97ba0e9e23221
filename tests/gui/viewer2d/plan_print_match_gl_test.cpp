// The festival's top plan as the screen shows it and as its PDF prints it,
// rendered back at the screen's scale: the same outlines, and no triangle
// edges drawn inside the faces the screen fills. With the environment
// variable CORVALUME_KEEP_PLAN_PICTURES naming a folder, both pictures are
// kept there (plan-screen.png, plan-print.png).
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <wx/image.h>

#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "gl_test_fixture.h"
#include "gui/viewer2d/viewer2d_panel.h"
#include "mvr/import/mvr_importer.h"
#include "pdf_check_tools.h"
#include "test_support.h"
#include "tests/gui/viewer2d/plan_host_test.h"
#include "viewer2d/pdf/plan_pdf_export.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFestival = "BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr";

// Drawn (outlines, dark fills, text) or paper (and light fills). The
// screen's fills are white in the plan's light look, as on paper.
enum class Tone { Paper, Ink };

Tone ToneOf(int r, int g, int b) { return (299 * r + 587 * g + 114 * b) / 1000 < 160 ? Tone::Ink : Tone::Paper; }

// RGB rows from the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    Tone At(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return ToneOf(rgb[i], rgb[i + 1], rgb[i + 2]);
    }
};

Picture FromScreen(const std::vector<std::uint8_t>& rgba, int width, int height) {
    Picture p{width, height, {}};
    p.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t from = (static_cast<std::size_t>(height - 1 - y) * width + x) * 4;
            const std::size_t to = (static_cast<std::size_t>(y) * width + x) * 3;
            for (int k = 0; k < 3; ++k)
                p.rgb[to + k] = rgba[from + k];
        }
    }
    return p;
}

std::optional<Picture> FromPpm(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    Picture p;
    in >> magic >> p.width >> p.height >> maxValue;
    in.get();
    if (!in || magic != "P6" || maxValue != 255)
        return std::nullopt;
    p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
    in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
    return in ? std::optional<Picture>(p) : std::nullopt;
}

// Of the drawn pixels of `a`, the share without a drawn pixel in `b` within
// `reach` pixels (the screen draws its outlines 2 pixels wide and
// aliased, the page 1.5 pixels wide and smoothed).
double UnmatchedShare(const Picture& a, const Picture& b, int reach) {
    std::size_t counted = 0, unmatched = 0;
    for (int y = reach; y + reach < a.height; ++y) {
        for (int x = reach; x + reach < a.width; ++x) {
            if (a.At(x, y) != Tone::Ink)
                continue;
            ++counted;
            bool found = false;
            for (int dy = -reach; dy <= reach && !found; ++dy) {
                for (int dx = -reach; dx <= reach && !found; ++dx)
                    found = b.At(x + dx, y + dy) == Tone::Ink;
            }
            unmatched += found ? 0 : 1;
        }
    }
    return counted == 0 ? 1.0 : static_cast<double>(unmatched) / static_cast<double>(counted);
}

void KeepPng(const Picture& p, const char* name) {
    const char* folder = std::getenv("CORVALUME_KEEP_PLAN_PICTURES");
    if (folder == nullptr)
        return;
    wxImage image(p.width, p.height, false);
    std::copy(p.rgb.begin(), p.rgb.end(), image.GetData());
    image.SaveFile(wxString::FromUTF8((fs::path(folder) / name).string()), wxBITMAP_TYPE_PNG);
}

class PlanPrintMatch : public PlanHostTest {
protected:
    void SetUp() override {
        PlanHostTest::SetUp();
        for (const char* key : kKeys)
            saved_.push_back(config.GetFloat(key));
    }
    // The paper's look on screen: light, without grid, rulers and labels
    // (texts are set by two different rasterisers). After the import, which
    // brings the project's own settings.
    void PaperLook() {
        for (const char* key : kKeys)
            config.SetFloat(key, 0.0f);
    }
    void TearDown() override {
        PlanHostTest::TearDown();
        for (std::size_t i = 0; i < saved_.size(); ++i)
            config.SetFloat(kKeys[i], saved_[i]);
    }

    static constexpr const char* kKeys[] = {"view2d_dark_mode",    "grid_show",         "ruler_show",
                                            "label_show_name_top", "label_show_id_top", "label_show_dmx_top"};

private:
    std::vector<float> saved_;
};

TEST_F(PlanPrintMatch, TheFestivalTopPlanPrintsAsTheScreenShowsIt) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, kFestival);
    if (!testsupport::HasTool("pdftoppm"))
        GTEST_SKIP() << "pdftoppm is not installed";
    {
        console_sink::ScopedHandler quiet([](const std::string&) {});
        ASSERT_TRUE(MvrImporter::ImportFromFile(PathToUtf8String(file), false, false));
    }
    PaperLook();
    Viewer2DPanel* panel = Offscreen();
    renderer->SetCaptureSize(wxSize(1200, 700));
    panel->SetViewState(0, 0, 1, Viewer2DView::Top, Viewer2DRenderMode::ByDeviceType);
    ASSERT_TRUE(panel->ZoomToFit());

    std::vector<std::uint8_t> rgba;
    int width = 0, height = 0;
    ASSERT_TRUE(panel->CapturePixels(rgba, width, height));
    const Picture screen = FromScreen(rgba, width, height);

    CommandBuffer buffer;
    Viewer2DViewState view;
    panel->CaptureNextFrame(
        [&](CommandBuffer b, const Viewer2DViewState& v) {
            buffer = std::move(b);
            view = v;
        },
        true, false);
    ASSERT_FALSE(buffer.commands.empty());
    ASSERT_EQ(view.viewportWidth, width);
    ASSERT_EQ(view.viewportHeight, height);
    // A page of three quarters of a point per screen pixel, without margin,
    // read back at 96 dpi: one pixel of the page per pixel of the screen.
    PdfExportOptions options;
    options.pageWidth = width * 0.75;
    options.pageHeight = height * 0.75;
    options.margin = 0.0;
    const fs::path pdf = dir.path() / "plan.pdf";
    const PdfExportResult result = ExportPlanToPdf(buffer, view, options, pdf, panel->GetSymbolSnapshot());
    ASSERT_TRUE(result.ok) << result.message;
    // pdftoppm writes "<file> <prefix>": the prefix follows the file here.
    const auto rendered = testsupport::RunTool("pdftoppm", "-r 96 -singlefile " + testsupport::ShellQuote(pdf.string()),
                                               dir.path() / "page");
    ASSERT_TRUE(rendered && rendered->exitCode == 0) << (rendered ? rendered->output : "");
    const std::optional<Picture> page = FromPpm(dir.path() / "page.ppm");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->width, width);
    ASSERT_EQ(page->height, height);
    KeepPng(screen, "plan-screen.png");
    KeepPng(*page, "plan-print.png");

    // What the page draws, the screen draws within a pixel: at most 3 % of
    // the page's ink has none on the screen (triangle edges inside faces
    // would be ink where the screen fills). What the screen draws, the page
    // draws for the most part: at most 16 % of the screen's ink has none on
    // the page, where types with symbol views of their own print those
    // views (the screen draws their models), and where a deck's outline
    // lies under the fill of the deck drawn after it.
    EXPECT_LT(UnmatchedShare(*page, screen, 1), 0.03);
    EXPECT_LT(UnmatchedShare(screen, *page, 1), 0.16);
}

}  // namespace
