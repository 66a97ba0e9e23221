// What plan captures share without a window: the pixel buffer limit and the
// fixture capture report with the setting that names its key.
#include <gtest/gtest.h>

#include "captured_log.h"
#include "core/config/config_manager.h"
#include "viewer2d/plan/plan_capture.h"

namespace {

// Records three keys with different content: "k" has a filled pentagon, an unfilled rectangle and
// a line, "x" an unfilled triangle, and "lines" nothing with an area.
CommandBuffer ReportBuffer() {
    CommandBuffer buffer;
    RecordingCanvas canvas(buffer);
    CanvasStroke stroke;
    canvas.SetSourceKey("k");
    // Ten coordinates make five points. With both a stroke and a fill, this one shape counts as
    // filled and as stroked.
    canvas.DrawPolygon({0, 0, 1, 0, 1, 1, 0.5f, 1.5f, 0, 1}, stroke, CanvasFill{});
    canvas.DrawRectangle(0, 0, 1, 1, stroke, std::nullopt);
    canvas.DrawLine(0, 0, 1, 1, stroke);
    canvas.SetSourceKey("x");
    canvas.DrawPolygon({0, 0, 1, 0, 1, 1}, stroke, std::nullopt);
    canvas.SetSourceKey("lines");
    canvas.DrawLine(0, 0, 1, 1, stroke);
    canvas.DrawPolyline({0, 0, 1, 1, 2, 0}, stroke);
    return buffer;
}

TEST(PlanCapture, FixtureReportCountsPolygonsAndRectanglesOfTheKey) {
    const CommandBuffer buffer = ReportBuffer();
    // The rectangle counts as a polygon with four vertices, and the line is ignored. The histogram
    // runs by rising vertex count, not in drawing order.
    EXPECT_EQ(BuildFixtureCaptureDebugReport(buffer, "k"),
              "Fixture capture debug ['k']: polygons=2, filled=1, stroked=2\nVertex histogram: 4->1 5->1");
    EXPECT_EQ(BuildFixtureCaptureDebugReport(buffer, "x"),
              "Fixture capture debug ['x']: polygons=1, filled=0, stroked=1\nVertex histogram: 3->1");
    // A key without polygons, an empty key and an unknown key all give an empty report, which
    // callers can test for.
    EXPECT_EQ(BuildFixtureCaptureDebugReport(buffer, "lines"), "");
    EXPECT_EQ(BuildFixtureCaptureDebugReport(buffer, ""), "");
    EXPECT_EQ(BuildFixtureCaptureDebugReport(buffer, "missing"), "");

    // Flags shorter than the commands: the command counts, unflagged.
    CommandBuffer shortFlags = buffer;
    // Only the pentagon's flags remain. The rectangle stays in the total and the histogram but
    // loses its stroke, so stroked drops from 2 to 1.
    shortFlags.flags.resize(1);
    EXPECT_EQ(BuildFixtureCaptureDebugReport(shortFlags, "k"),
              "Fixture capture debug ['k']: polygons=2, filled=1, stroked=1\nVertex histogram: 4->1 5->1");
}

class ConfigKeys : public ::testing::Test {
protected:
    // The configuration object is shared by the whole process, so both keys are cleared even after
    // a failed assertion. Otherwise they would leak into later tests.
    void TearDown() override {
        config.SetValue("print_viewer2d_fixture_debug_key", "");
        config.SetValue("print_plan_fixture_debug_key", "");
    }
    ConfigManager& config = ConfigManager::Get();
};

TEST_F(ConfigKeys, TheViewerKeyBeatsThePlanKeyAndOnlyReportsAreLogged) {
    const CommandBuffer buffer = ReportBuffer();
    struct Case {
        const char* viewerKey;
        const char* planKey;
        const char* key;
    };
    // The plan key counts only while the viewer key is empty. The last case shows that the choice
    // is made before the report is built: "lines" wins, yields nothing, and there is no fall back
    // to "k".
    const Case cases[] = {{"", "", ""}, {"", "k", "k"}, {"x", "k", "x"}, {"lines", "k", "lines"}};
    for (const Case& c : cases) {
        config.SetValue("print_viewer2d_fixture_debug_key", c.viewerKey);
        config.SetValue("print_plan_fixture_debug_key", c.planKey);
        EXPECT_EQ(FixtureCaptureDebugKey(config), c.key);
        testsupport::CapturedLog log;
        const std::string report = LogFixtureCaptureDebugReport(buffer, config, log.logger());
        const std::vector<std::string> lines = log.Lines();
        if (report.empty()) {
            EXPECT_TRUE(lines.empty()) << c.key;
        } else {
            // The report's two lines are logged as separate entries, each expected to be one line
            // of the log.
            ASSERT_EQ(lines.size(), 2u) << c.key;
            EXPECT_EQ(lines[0], "[INFO] " + report.substr(0, report.find('\n')));
        }
    }
}

TEST(PlanCapture, BufferLimitIsCheckedWithoutWrapping) {
    std::vector<std::uint8_t> buffer{1, 2, 3};
    {
        testsupport::CapturedLog log;
        // 4096 x 4096 pixels at 4 bytes are 67108864 bytes, which is still accepted. The old
        // contents 1, 2, 3 must be gone, as every byte is expected to be zero.
        ASSERT_TRUE(EnsureCaptureBuffer(buffer, 4096, 4096, log.logger()));
        EXPECT_EQ(buffer.size(), 67108864u);
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 67108864);
        EXPECT_TRUE(log.Lines().empty());
    }
    std::vector<std::uint8_t> kept{7, 8, 9};
    struct Case {
        int width, height;
        const char* line;
    };
    // The first size is one column too wide. The second would wrap in 32 bits: 65536 x 65537 x 4
    // leaves just 262144, which would pass a limit check. Sizes of zero or less are refused
    // without a log line, marked by nullptr.
    const Case refused[] = {
        {4097, 4096, "[INFO] Viewer2DPanel: capture buffer too large (4097x4096)."},
        {65536, 65537, "[INFO] Viewer2DPanel: capture buffer too large (65536x65537)."},
        {0, 10, nullptr},
        {10, -1, nullptr},
    };
    for (const Case& c : refused) {
        testsupport::CapturedLog log;
        EXPECT_FALSE(EnsureCaptureBuffer(kept, c.width, c.height, log.logger())) << c.width << "x" << c.height;
        // A refusal must leave the caller's buffer as it was, neither resized nor cleared.
        EXPECT_EQ(kept, (std::vector<std::uint8_t>{7, 8, 9}));
        const std::vector<std::string> lines = log.Lines();
        if (c.line) {
            EXPECT_EQ(lines, std::vector<std::string>{c.line});
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

}  // namespace
