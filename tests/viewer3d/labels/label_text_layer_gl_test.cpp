// The label text layer over the DejaVu fonts: size and line metrics without
// OpenGL, text boxes, damaged text, font fallbacks, and pixels drawn into a
// framebuffer object only inside the measured bounds with the OpenGL state
// left as it was.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "gl_test_fixture.h"
#include "viewer3d/labels/label_renderer.h"
#include "viewer3d/labels/label_text_layer.h"
#include "viewer3d/renderer/viewer3d_controller.h"

namespace {

const std::string kRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// This has to be a macro, because GTEST_SKIP returns from the function it stands in. Inside a
// helper function it would leave only the helper, and the test would run on without its fonts.
#define REQUIRE_FONTS()                                                                                                \
    if (!std::filesystem::exists(kRegular) || !std::filesystem::exists(kBold)) {                                       \
        GTEST_SKIP() << "DejaVu fonts missing (fonts-dejavu-core)";                                                    \
    }

// Members are initialised in the order they are declared, so layer must stay above regular, whose
// initialiser uses it. The font handle is -1 when no layer could be created.
struct Layer {
    std::unique_ptr<LabelTextLayer> layer = LabelTextLayer::Create();
    int regular = layer ? layer->CreateFont("sans", kRegular) : -1;
};

TEST(LabelTextLayer, SizeIsTheAscenderToDescenderDistanceWithoutGl) {
    REQUIRE_FONTS();
    Layer l;
    ASSERT_TRUE(l.layer);
    ASSERT_GE(l.regular, 0);
    EXPECT_EQ(l.layer->FindFont("sans"), l.regular);
    l.layer->FontFaceId(l.regular);
    l.layer->FontSize(18.0f);
    const LabelTextMetrics metrics = l.layer->TextMetrics();
    // Ascender and descender have opposite signs and together span the font size: 14.353 + 3.647 =
    // 18.
    EXPECT_NEAR(metrics.ascender, 14.353f, 0.01f);
    EXPECT_NEAR(metrics.descender, -3.647f, 0.01f);
    EXPECT_NEAR(metrics.lineHeight, 18.0f, 0.01f);

    for (const float size : {18.0f, 12.5f, 3.0f}) {
        l.layer->FontSize(size);
        for (const LabelVAlign align : {LabelVAlign::Top, LabelVAlign::Middle}) {
            l.layer->TextAlign(LabelHAlign::Left, align);
            LabelTextBounds ag, x;
            l.layer->TextBounds(0.0f, 0.0f, "Ag", &ag);
            l.layer->TextBounds(0.0f, 0.0f, "x", &x);
            // Line metrics, not ink: "x" is as high as "Ag".
            EXPECT_NEAR(ag.maxY - ag.minY, size, 0.06f) << size;
            EXPECT_NEAR(x.maxY - x.minY, size, 0.06f) << size;
            // Both strings must start at exactly the same height, since the box comes from the
            // line and not from the letters.
            EXPECT_FLOAT_EQ(ag.minY, x.minY);
            // TOP puts the ascender at y; MIDDLE the middle of the line.
            EXPECT_NEAR(ag.minY, align == LabelVAlign::Top ? 0.0f : -size / 2.0f, 0.06f);
        }
    }
    l.layer->FontSize(18.0f);
    l.layer->TextAlign(LabelHAlign::Left, LabelVAlign::Top);
    LabelTextBounds left, center;
    const float advance = l.layer->TextBounds(10.0f, 0.0f, "Label", &left);
    l.layer->TextAlign(LabelHAlign::Center, LabelVAlign::Top);
    // Alignment moves the box but leaves the returned advance as it was.
    EXPECT_FLOAT_EQ(l.layer->TextBounds(10.0f, 0.0f, "Label", &center), advance);
    // Centred text starts half an advance further left: with an advance of 40, minX drops by 20.
    EXPECT_NEAR(center.minX, left.minX - advance / 2.0f, 1e-3f);
}

TEST(LabelTextLayer, TextBoxBreaksAtBlanksAndInsideOverlongWords) {
    REQUIRE_FONTS();
    Layer l;
    l.layer->FontFaceId(l.regular);
    l.layer->FontSize(18.0f);
    l.layer->TextAlign(LabelHAlign::Left, LabelVAlign::Top);
    LabelTextBounds one, two;
    l.layer->TextBounds(0.0f, 0.0f, "Front", &one);
    l.layer->TextBounds(0.0f, 0.0f, "Wash", &two);
    // The width is the narrower word plus 30 pixels. The assertion below proves that the whole
    // phrase does not fit into it, so the two-row case really depends on a break at the blank.
    const float narrow = std::min(one.maxX - one.minX, two.maxX - two.minX) + 30.0f;
    ASSERT_LT(narrow, l.layer->TextBounds(0.0f, 0.0f, "Front Wash", nullptr));
    const float lineHeight = l.layer->TextMetrics().lineHeight;

    struct Case {
        const char* text;
        float width;
        // Zero means that the exact number of rows is not fixed; such a case goes to the looser
        // checks in the else branch of the loop.
        int rows;
    };
    // At width 1000 only a newline can break the text, and an empty line counts as a row of its
    // own: "A\n\nB" gives three.
    const Case cases[] = {
        {"Front Wash", narrow, 2}, {"Front Wash", 1000.0f, 1},      {"Front\nWash", 1000.0f, 2},
        {"A\n\nB", 1000.0f, 3},    {"Frontwashleftside", 40.0f, 0},
    };
    for (const Case& c : cases) {
        const LabelTextBounds box = l.layer->TextBoxBounds(5.0f, 7.0f, c.width, c.text);
        // With TOP alignment the box begins at the given y, however many rows follow.
        EXPECT_FLOAT_EQ(box.minY, 7.0f) << c.text;
        if (c.rows > 0) {
            EXPECT_NEAR(box.maxY - box.minY, c.rows * lineHeight, 1e-3f) << c.text;
        } else {
            // Broken between characters: several rows, none wider than the box.
            EXPECT_GE(box.maxY - box.minY, 3.0f * lineHeight - 1e-3f) << c.text;
            // The right limit is x plus the box width, 5 + 40, with one pixel of tolerance.
            EXPECT_LE(box.maxX, 5.0f + 40.0f + 1.0f) << c.text;
        }
        EXPECT_LE(box.minX, 5.0f);
    }
}

TEST(LabelTextLayer, DamagedTextDrawsReplacementGlyphsWithinItsBytes) {
    REQUIRE_FONTS();
    Layer l;
    l.layer->FontFaceId(l.regular);
    l.layer->FontSize(18.0f);
    // The advance of one replacement glyph is the unit the loop counts in. It must be above zero,
    // or text that drew nothing at all would pass every case.
    const float replacement = l.layer->TextBounds(0.0f, 0.0f, "\xEF\xBF\xBD", nullptr);
    ASSERT_GT(replacement, 0.0f);
    const std::string cases[] = {"\xFF", "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xED\xA0\x80", "\xC0\xAF"};
    for (const std::string& text : cases) {
        // One replacement for each byte that starts no valid sequence; a copy
        // on the heap so that a read past the end shows under the sanitizer.
        const std::vector<char> bytes(text.begin(), text.end());
        // The view carries its own length and the buffer has no terminating zero, so the layer
        // must stop at the size it is given.
        const float advance = l.layer->TextBounds(0.0f, 0.0f, std::string_view(bytes.data(), bytes.size()), nullptr);
        EXPECT_FLOAT_EQ(advance, replacement * static_cast<float>(bytes.size())) << bytes.size();
    }
    // Glyphs the font lacks keep its missing-glyph advance.
    const float missing = l.layer->TextBounds(0.0f, 0.0f, "\xEE\x80\x80", nullptr);
    EXPECT_GT(missing, 0.0f);
    // Two different characters without a glyph must give the same advance.
    EXPECT_FLOAT_EQ(l.layer->TextBounds(0.0f, 0.0f, "\xF3\xB0\x80\x80", nullptr), missing);
}

TEST(LabelTextLayer, FontsFallBackAndReportWhatIsMissing) {
    REQUIRE_FONTS();
    const std::string absent = "/nonexistent/font.ttf";
    struct Case {
        const char* name;
        // The fields are filled in this order: paths to try for the regular font, paths to try for
        // the bold one, then one own regular and one own bold path used when those fail.
        LabelFontCandidates candidates;
        bool regular;
        bool boldIsRegular;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"system fonts", {{absent, kRegular}, {absent, kBold}, "", ""}, true, false, {}},
        {"own fonts when no system font", {{absent}, {absent}, kRegular, kBold}, true, false, {}},
        {"bold uses the regular font", {{kRegular}, {absent}, "", absent}, true, true, {}},
        {"none",
         {{absent}, {absent}, absent, ""},
         false,
         true,
         {"Failed to load font for labels", "Failed to load bold font for labels"}},
    };
    for (const Case& c : cases) {
        // The helper has already loaded a font as "sans". The last row still expects a negative
        // regular handle, so a font already in the layer must not count as a fallback.
        Layer l;
        // Starting both handles at 7 exposes a call that leaves them alone: regular would look
        // loaded in the last row, and bold would equal regular in the first two.
        int regular = 7, bold = 7;
        std::vector<std::string> lines;
        LoadLabelFonts(*l.layer, c.candidates, regular, bold, [&](const std::string& line) { lines.push_back(line); });
        EXPECT_EQ(regular >= 0, c.regular) << c.name;
        EXPECT_EQ(bold == regular, c.boldIsRegular) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

TEST(LabelTextLayerGl, WhiteTextChangesPixelsOnlyInsideItsBounds) {
    REQUIRE_FONTS();
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 200, 100);
    gl.Clear(0.0f, 0.0f, 0.0f);
    Layer l;
    // The depth test and the shifted matrix differ from OpenGL's defaults on purpose. A frame that
    // merely reset the state to defaults, instead of restoring it, would fail the checks at the
    // end.
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.25f, 0.0f, 0.0f);
    GLdouble before[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, before);

    struct Case {
        LabelHAlign h;
        LabelVAlign v;
        float x, y;
        const char* text;
    };
    const Case cases[] = {{LabelHAlign::Left, LabelVAlign::Top, 20.0f, 15.0f, "Ag Spot"},
                          {LabelHAlign::Center, LabelVAlign::Middle, 100.0f, 70.0f, "ID: 12"}};
    for (const Case& c : cases) {
        gl.Clear(0.0f, 0.0f, 0.0f);
        l.layer->BeginFrame(gl.width(), gl.height(), 1.0f);
        l.layer->FontFaceId(l.regular);
        l.layer->FontSize(18.0f);
        l.layer->TextAlign(c.h, c.v);
        l.layer->FillColor({1.0f, 1.0f, 1.0f, 1.0f});
        LabelTextBounds bounds;
        // The bounds are measured under the same font, size and alignment as the drawing call, so
        // box and ink can be compared directly.
        l.layer->TextBounds(c.x, c.y, c.text, &bounds);
        l.layer->Text(c.x, c.y, c.text);
        l.layer->EndFrame();
        const testsupport::RgbaImage image = gl.ReadPixels();
        std::size_t inside = 0, outside = 0;
        for (int row = 0; row < image.height; ++row) {
            // The image stores its bottom row first while the bounds count y downwards, so in an
            // image 100 high row 99 becomes y 0.
            const int y = image.height - 1 - row;  // window rows, y down
            for (int x = 0; x < image.width; ++x) {
                // The background is black, so a pixel counts as drawn once any channel reaches 8.
                const testsupport::Rgba p = image.At(x, row);
                if (p[0] < 8 && p[1] < 8 && p[2] < 8)
                    continue;
                // One pixel of margin on each side allows for soft glyph edges and fractional
                // bounds.
                const bool in =
                    x >= bounds.minX - 1 && x <= bounds.maxX + 1 && y >= bounds.minY - 1 && y <= bounds.maxY + 1;
                (in ? inside : outside) += 1;
            }
        }
        // Without a minimum of ink, a frame that drew nothing would pass the outside check.
        EXPECT_GT(inside, 40u) << c.text;
        EXPECT_EQ(outside, 0u) << c.text;
    }
    // Every state the frame changed is back.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // The start values differ from the expected ones, so a query that wrote nothing could not
    // pass.
    GLint program = -1, texture = -1, mode = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(program, 0);
    EXPECT_EQ(texture, 0);
    EXPECT_EQ(mode, GL_MODELVIEW);
    GLdouble after[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, after);
    for (int i = 0; i < 16; ++i)
        EXPECT_DOUBLE_EQ(after[i], before[i]);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // OpenGL objects can be deleted only while their context is current, so this happens before gl
    // goes out of scope.
    l.layer->ReleaseGlObjects();
}

TEST(LabelTextLayerGl, TextBoxRowsAreOneLineHeightApart) {
    REQUIRE_FONTS();
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 200, 120);
    gl.Clear(0.0f, 0.0f, 0.0f);
    Layer l;
    l.layer->BeginFrame(gl.width(), gl.height(), 1.0f);
    l.layer->FontFaceId(l.regular);
    l.layer->FontSize(18.0f);
    l.layer->TextAlign(LabelHAlign::Left, LabelVAlign::Top);
    l.layer->FillColor({1.0f, 1.0f, 1.0f, 1.0f});
    // "HH" and "HH": the same ink on both rows, so their tops differ by the
    // row distance alone.
    l.layer->TextBox(10.0f, 10.0f, 30.0f, "HH HH");
    l.layer->EndFrame();
    const testsupport::RgbaImage image = gl.ReadPixels();
    std::vector<int> inkRows;
    // Going from the last stored row to the first walks the window from top to bottom, which
    // leaves inkRows in ascending order.
    for (int row = image.height - 1; row >= 0; --row) {
        bool ink = false;
        for (int x = 0; x < image.width && !ink; ++x)
            ink = image.At(x, row)[0] > 128;
        if (ink)
            inkRows.push_back(image.height - 1 - row);
    }
    ASSERT_FALSE(inkRows.empty());
    // Two runs of inked rows, the second starting 18 rows below the first.
    int secondStart = -1;
    for (std::size_t i = 1; i < inkRows.size(); ++i) {
        // A jump in the row numbers marks the gap between the lines: after 12, 13, 14 the value 30
        // would start the second run.
        if (inkRows[i] != inkRows[i - 1] + 1) {
            secondStart = inkRows[i];
            break;
        }
    }
    ASSERT_GE(secondStart, 0);
    EXPECT_EQ(secondStart - inkRows.front(), 18);
}

TEST(LabelTextLayerGl, ABatchOfBlocksDrawsWhatTheBlocksDrawOneByOne) {
    REQUIRE_FONTS();
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 200, 120);
    Layer l;
    // Both modes go through the same layer and the same calls, so the batch is the only difference
    // between the two images.
    const auto draw = [&](bool batched) {
        gl.Clear(1.0f, 1.0f, 1.0f);
        if (batched)
            l.layer->BeginBatch();
        for (int i = 0; i < 3; ++i) {
            DrawLabelLines(l.layer.get(),
                           {{l.regular, "Spot " + std::to_string(i), 14.0f, "sans"},
                            {l.regular, "ID: " + std::to_string(i), 10.0f, "sans"}},
                           40 + i * 50, 40 + i * 20, LabelHAlign::Center, {0, 0, 0, 1}, {1, 1, 1, 1}, true);
        }
        if (batched) {
            // Nothing is drawn before the batch ends.
            EXPECT_EQ(gl.ReadPixels().CountOffColor({255, 255, 255, 255}), 0u);
            l.layer->EndBatch();
        }
        return gl.ReadPixels();
    };
    const testsupport::RgbaImage one = draw(false);
    // The reference must contain real ink, or two blank images would count as equal.
    EXPECT_GT(one.CountOffColor({255, 255, 255, 255}), 100u);
    // With a tolerance of 0, not a single pixel may differ.
    EXPECT_EQ(draw(true).ShareDifferentFrom(one, 0), 0.0);
}

// No font is loaded here, so the test also runs where the DejaVu files are missing. The handle -1
// is what the helper above holds when it has no layer.
TEST(LabelTextLayerGl, NoFontDrawsNothing) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 100, 60);
    gl.Clear(1.0f, 1.0f, 1.0f);
    std::unique_ptr<LabelTextLayer> layer = LabelTextLayer::Create();
    ASSERT_TRUE(layer);
    glViewport(0, 0, 100, 60);
    DrawLabelTextBox(layer.get(), -1, "Spot", 50, 30, 18.0f, 300.0f, true, true, {1, 1, 1, 1});
    DrawLabelLines(layer.get(), {{-1, "Spot", 18.0f, "sans"}}, 50, 30, LabelHAlign::Center, {0, 0, 0, 1}, {1, 1, 1, 1},
                   true);
    EXPECT_EQ(gl.ReadPixels().CountOffColor({255, 255, 255, 255}), 0u);
}

}  // namespace
