// The plan page as Print Viewer 2D writes it for a real rig, read back the
// way a user meets it: rendered (pdftoppm), its text extracted (pdftotext)
// and its fonts listed (pdffonts).
#include "main_window_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

#include "gui/viewer2d/viewer2d_panel.h"
#include "pdf_check_tools.h"
#include "viewer2d/pdf/print_jobs.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFestival = "BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr";
constexpr const char* kDemoShow = "open-stage__python-mvr/tests/demo_show.mvr";

struct Raster {
    int width = 0;
    int height = 0;
    std::string rgb;
    int Luma(int x, int y) const {
        const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
        const auto c = [&](std::size_t k) { return static_cast<unsigned char>(rgb[at + k]); };
        return (299 * c(0) + 587 * c(1) + 114 * c(2)) / 1000;
    }
};

// The first page at `dpi` through pdftoppm; nothing when the tool is
// missing or the file does not render.
std::optional<Raster> Rasterise(const fs::path& pdf, const fs::path& prefix, int dpi) {
    const auto run = testsupport::RunTool(
        "pdftoppm", "-r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile " + testsupport::ShellQuote(pdf.string()),
        prefix);
    if (!run || run->exitCode != 0) {
        return std::nullopt;
    }
    std::ifstream in(prefix.string() + ".ppm", std::ios::binary);
    std::string magic;
    int maxValue = 0;
    Raster raster;
    in >> magic >> raster.width >> raster.height >> maxValue;
    in.get();
    if (magic != "P6" || maxValue != 255 || raster.width <= 0 || raster.height <= 0) {
        return std::nullopt;
    }
    raster.rgb.resize(static_cast<std::size_t>(raster.width) * raster.height * 3);
    in.read(raster.rgb.data(), static_cast<std::streamsize>(raster.rgb.size()));
    return in ? std::optional<Raster>(raster) : std::nullopt;
}

using Word = testsupport::PdfWordBox;

// The words of pdftotext -bbox, in points from the top-left corner.
std::vector<Word> Words(const fs::path& pdf, const fs::path& html) { return testsupport::ReadPdfWordBoxes(pdf, html); }

class PlanPrintPage : public mwtest::RealProjectIoFixture {
protected:
    void TearDown() override {
        if (frame) {
            frame->GetPrintJobs().Shutdown();
        }
        RealProjectIoFixture::TearDown();
    }

    // Prints the plan with the 2D viewport at the given size; false when no
    // success message came.
    bool PrintPlan(const fs::path& pdf, int width, int height) {
        frame->Ensure2DViewport();
        Viewer2DPanel* viewer = frame->GetViewport2D();
        if (viewer == nullptr) {
            return false;
        }
        viewer->SetSize(width, height);
        shelltest::Pump(3);
        dialogs.shown.clear();
        files.Answer(pdf.string());
        Command(cmd::PrintViewer2D);
        const std::string expected = "2D view saved to " + pdf.string();
        return shelltest::PumpUntil(
            [&] {
                for (const auto& shown : dialogs.shown) {
                    if (shown.message == expected) {
                        return true;
                    }
                }
                return false;
            },
            30000);
    }

    void CheckRig(const char* file, bool otherScripts);

    testsupport::TempDir dir;
};

// The page follows the view's orientation, not what a print stored last.
TEST_F(PlanPrintPage, OrientationFollowsTheView) {
    struct Case {
        int width, height;
        const char* storedLandscape;
        const char* mediaBox;
    };
    const std::vector<Case> cases = {
        {1200, 600, "0", "/MediaBox [0 0 841.890 595.276]"},
        {500, 900, "1", "/MediaBox [0 0 595.276 841.890]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        config.SetValue("print_viewer2d_page_size", "0");
        config.SetValue("print_viewer2d_landscape", c.storedLandscape);
        const fs::path pdf = dir.path() / ("plan" + std::to_string(c.width) + ".pdf");
        ASSERT_TRUE(PrintPlan(pdf, c.width, c.height));
        EXPECT_NE(testsupport::ReadFileBytes(pdf).find(c.mediaBox), std::string::npos);
    }
}

// The festival's plan: nothing on the paper's edges, the rulers dark on
// light, every fixture label found once, the fonts embedded subsets.
TEST_F(PlanPrintPage, TheFestivalPlanReadsAsItShows) {
    CORVALUME_CORPUS_FILE_OR_SKIP(festival, kFestival);
    files.Answer(festival.string());
    Command(cmd::ImportMvr);
    ASSERT_FALSE(config.GetScene().fixtures.empty());
    const fs::path pdf = dir.path() / "festival.pdf";
    ASSERT_TRUE(PrintPlan(pdf, 1200, 700));
    CORVALUME_RUN_TOOL_OR_SKIP(check, "qpdf", "--check", pdf);
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;

    // At 144 dpi two pixels make a point: the 36-point margins stay paper.
    const std::optional<Raster> fine = Rasterise(pdf, dir.path() / "page", 144);
    ASSERT_TRUE(fine);
    const double dots = 144.0 / 72.0;
    ASSERT_NEAR(fine->width, 841.89 * dots, 1.0);
    ASSERT_NEAR(fine->height, 595.276 * dots, 1.0);
    const int strip = static_cast<int>(30 * dots);
    std::size_t inked = 0;
    for (int y = 0; y < fine->height; ++y) {
        for (int x = 0; x < fine->width; ++x) {
            const bool edge = x < strip || y < strip || x >= fine->width - strip || y >= fine->height - strip;
            inked += edge && fine->Luma(x, y) < 250 ? 1 : 0;
        }
    }
    EXPECT_EQ(inked, 0u) << "the drawing bleeds into the page margins";

    // The ruler labels ("-3 m", "12 m", …) inside the margins: dark ink,
    // on a light ground where no fixture lies under them.
    const std::vector<Word> words = Words(pdf, dir.path() / "words.html");
    std::size_t rulerLabels = 0;
    std::size_t onLight = 0;
    for (const Word& word : words) {
        if (word.text != "m" || word.xMin < 36.0 || word.yMin < 36.0 || word.xMax > 841.89 - 36.0 ||
            word.yMax > 595.276 - 36.0) {
            continue;
        }
        ++rulerLabels;
        int darkest = 255;
        std::size_t light = 0;
        std::size_t all = 0;
        for (int y = static_cast<int>(word.yMin * dots); y < static_cast<int>(word.yMax * dots); ++y) {
            for (int x = static_cast<int>(word.xMin * dots); x < static_cast<int>(word.xMax * dots); ++x) {
                const int luma = fine->Luma(x, y);
                darkest = std::min(darkest, luma);
                light += luma > 200 ? 1 : 0;
                ++all;
            }
        }
        EXPECT_LT(darkest, 100) << "ruler label at " << word.xMin << ", " << word.yMin;
        onLight += light * 2 > all ? 1 : 0;
    }
    EXPECT_GE(rulerLabels, 40u);
    EXPECT_GE(onLight * 10, rulerLabels * 9);

    // Every fixture label once: no more "ID:" words than fixtures, and each
    // fixture id after an "ID:" at most once.
    std::map<std::string, int> ids;
    std::size_t idWords = 0;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i].text == "ID:") {
            ++idWords;
            ++ids[words[i + 1].text];
        }
    }
    const std::size_t fixtures = config.GetScene().fixtures.size();
    EXPECT_LE(idWords, fixtures);
    std::size_t labelled = 0;
    for (const auto& [uuid, fixture] : config.GetScene().fixtures) {
        const std::string id = std::to_string(fixture.fixtureId);
        if (ids.count(id) != 0) {
            ++labelled;
            EXPECT_EQ(ids[id], 1) << "ID: " << id;
        }
    }
    // Labels that would overlap one already placed are left out (the plan
    // places them as the screen does), so not every fixture has one; a good
    // share is there.
    EXPECT_GE(labelled * 10, fixtures);

    CORVALUME_RUN_TOOL_OR_SKIP(fonts, "pdffonts", "", pdf);
    std::istringstream listing(fonts.output);
    std::string line;
    std::getline(listing, line);
    std::getline(listing, line);
    std::size_t listed = 0;
    while (std::getline(listing, line)) {
        ++listed;
        EXPECT_TRUE(std::regex_search(line, std::regex("^[A-Z]{6}\\+\\S+ +CID TrueType +Identity-H +yes +yes +yes ")))
            << line;
    }
    EXPECT_GE(listed, 2u) << fonts.output;
}

// Whether two word boxes share more than a hair.
bool WordsOverlap(const Word& a, const Word& b) {
    constexpr double kHair = 0.2;
    return a.xMin + kHair < b.xMax && b.xMin + kHair < a.xMax && a.yMin + kHair < b.yMax && b.yMin + kHair < a.yMax;
}

// The words of the label of the fixture with this id: the id's "ID:" word
// and every word above it that lies over its column, nearest first.
std::vector<const Word*> LabelWordsAbove(const std::vector<Word>& words, const std::string& id) {
    std::vector<const Word*> found;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i].text != "ID:" || words[i + 1].text != id) {
            continue;
        }
        const double centre = (words[i].xMin + words[i + 1].xMax) * 0.5;
        for (const Word& word : words) {
            const double mid = (word.xMin + word.xMax) * 0.5;
            if (word.yMax <= words[i].yMin + 0.5 && words[i].yMin - word.yMax < 30.0 &&
                std::fabs(mid - centre) < 40.0) {
                found.push_back(&word);
            }
        }
    }
    return found;
}

// Print Viewer 2D of a real rig, read back as a reader meets the paper: the
// rig fills the page along its longer side, no two words on the page touch
// (labels, their lines and the rulers), every label line is readable and
// whole, and printing leaves the project unchanged.
void PlanPrintPage::CheckRig(const char* file, bool otherScripts) {
    const std::optional<fs::path> source = testsupport::CorpusFile(file);
    if (!source) {
        GTEST_SKIP() << file << " is not in the corpus";
    }
    files.Answer(source->string());
    Command(cmd::ImportMvr);
    ASSERT_FALSE(config.GetScene().fixtures.empty());
    // The festival with names in other scripts, on fixtures that stand
    // apart (their labels have room).
    const std::map<int, std::string> renamed = {{1003, "\xC5\x81\xC3\xB3"
                                                       "d\xC5\xBA Spot 1"},
                                                {1101, "\xC4\x8C"
                                                       "apek Wash"},
                                                {1105, "\xCE\xA9mega \xE2\x86\x92 \xE2\x89\xA5"},
                                                {1001, "\xE6\x97\xA5\xE6\x9C\xAC Beam"}};
    if (otherScripts) {
        for (auto& [uuid, fixture] : config.GetScene().fixtures) {
            if (const auto name = renamed.find(fixture.fixtureId); name != renamed.end()) {
                fixture.name = name->second;
            }
        }
    }
    config.MarkSaved();
    shelltest::Pump(3);
    ASSERT_EQ(Title().find('*'), std::string::npos) << Title();

    const fs::path pdf = dir.path() / "rig.pdf";
    ASSERT_TRUE(PrintPlan(pdf, 1200, 700));
    shelltest::Pump(3);
    EXPECT_FALSE(config.IsDirty()) << "a print is no change of the project";
    EXPECT_EQ(Title().find('*'), std::string::npos) << Title();

    // The drawing spans at least 80 % of the printable area along the
    // page's longer side: the columns (rows for a portrait page) that hold
    // a few pixels of dark or coloured ink; the light grid and the thin
    // ruler lines hold fewer.
    const std::optional<Raster> page = Rasterise(pdf, dir.path() / "rig", 72);
    ASSERT_TRUE(page);
    const bool landscape = page->width > page->height;
    std::vector<int> inked(static_cast<std::size_t>(std::max(page->width, page->height)), 0);
    for (int y = 0; y < page->height; ++y) {
        for (int x = 0; x < page->width; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * page->width + x) * 3;
            const int r = static_cast<unsigned char>(page->rgb[at]);
            const int g = static_cast<unsigned char>(page->rgb[at + 1]);
            const int b = static_cast<unsigned char>(page->rgb[at + 2]);
            if (std::max({r, g, b}) - std::min({r, g, b}) > 60 || page->Luma(x, y) < 80) {
                ++inked[static_cast<std::size_t>(landscape ? x : y)];
            }
        }
    }
    int low = -1, high = -1;
    for (std::size_t i = 0; i < inked.size(); ++i) {
        if (inked[i] >= 8) {
            low = low < 0 ? static_cast<int>(i) : low;
            high = static_cast<int>(i);
        }
    }
    const double printable = static_cast<double>(inked.size()) - 2 * 36.0;
    EXPECT_GE(high - low, 0.8 * printable) << "the drawing spans " << low << " to " << high;

    const std::vector<Word> words = Words(pdf, dir.path() / "rig.html");
    std::size_t idWords = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        idWords += words[i].text == "ID:" ? 1 : 0;
        EXPECT_GE(words[i].yMax - words[i].yMin, 6.0) << words[i].text << " is smaller than 6 points";
        for (std::size_t j = i + 1; j < words.size(); ++j) {
            EXPECT_FALSE(WordsOverlap(words[i], words[j]))
                << "'" << words[i].text << "' at " << words[i].xMin << "," << words[i].yMin << " and '" << words[j].text
                << "' at " << words[j].xMin << "," << words[j].yMin;
        }
    }
    EXPECT_GE(idWords * 5, config.GetScene().fixtures.size()) << "a fair share of the labels has room";

    if (otherScripts) {
        // Every renamed fixture whose label the page holds shows all of its
        // name, each word once, above its id line; a label without room is
        // left out whole, so none of its words is on the page.
        std::size_t placed = 0;
        for (const auto& [id, name] : renamed) {
            SCOPED_TRACE(name);
            const std::vector<const Word*> above = LabelWordsAbove(words, std::to_string(id));
            const bool onPage = !above.empty();
            placed += onPage ? 1 : 0;
            std::istringstream parts(name);
            for (std::string part; parts >> part;) {
                if (part == "1") {
                    continue;  // a word many labels hold
                }
                std::size_t seen = 0;
                std::size_t anywhere = 0;
                for (const Word* word : above) {
                    seen += word->text == part ? 1 : 0;
                }
                for (const Word& word : words) {
                    anywhere += word.text == part ? 1 : 0;
                }
                EXPECT_EQ(seen, onPage ? 1u : 0u) << "'" << part << "' above the id line of " << id;
                EXPECT_EQ(anywhere, seen) << "'" << part << "' elsewhere on the page";
            }
        }
        EXPECT_GE(placed, 2u);
    }
}

TEST_F(PlanPrintPage, TheFestivalFillsThePageWithWholeReadableLabels) { CheckRig(kFestival, false); }
TEST_F(PlanPrintPage, NamesInOtherScriptsPrintWhole) { CheckRig(kFestival, true); }
TEST_F(PlanPrintPage, TheDemoShowFillsThePageWithWholeReadableLabels) { CheckRig(kDemoShow, false); }

// The ruler labels keep a gap to their neighbours at any size of rig: the
// words of the horizontal ruler's line, left to right, never touch.
TEST_F(PlanPrintPage, RulerLabelsKeepAGap) {
    CORVALUME_CORPUS_FILE_OR_SKIP(demo, kDemoShow);
    files.Answer(demo.string());
    Command(cmd::ImportMvr);
    const fs::path pdf = dir.path() / "demo.pdf";
    ASSERT_TRUE(PrintPlan(pdf, 1200, 700));
    const std::vector<Word> words = Words(pdf, dir.path() / "demo.html");
    // The ruler labels are a number followed by "m".
    std::map<long, std::vector<Word>> lines;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i + 1].text == "m" && std::regex_match(words[i].text, std::regex("-?[0-9]+"))) {
            Word label = words[i];
            label.xMax = words[i + 1].xMax;
            lines[std::lround(label.yMin)].push_back(label);
        }
    }
    std::size_t compared = 0;
    for (auto& [y, labels] : lines) {
        std::sort(labels.begin(), labels.end(), [](const Word& a, const Word& b) { return a.xMin < b.xMin; });
        for (std::size_t i = 0; i + 1 < labels.size(); ++i) {
            EXPECT_GE(labels[i + 1].xMin - labels[i].xMax, 2.0)
                << labels[i].text << " m and " << labels[i + 1].text << " m at y " << y;
            ++compared;
        }
    }
    EXPECT_GE(compared, 5u);
}

}  // namespace
