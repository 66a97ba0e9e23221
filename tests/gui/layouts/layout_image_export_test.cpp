// Layout images as the pixels the layout PDF embeds: files read through the
// checked loader, resampled and flattened onto white, with no window.
#include "gui/layouts/layout_image_export.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include <wx/image.h>

#include "captured_log.h"
#include "test_support.h"

namespace {

// Checks how a layout image element becomes the RGB pixels and frame used for PDF export. Element
// builds a definition around a path and size, WritePng puts a real file behind that path, and
// BuildLayoutImageExportData turns the two into a record or an empty optional. The tests take the
// pixel size on its own first, then the record, the flattening of alpha, and the inputs that must
// give no record.
layouts::LayoutImageDefinition Element(const std::string& path, int width, int height) {
    layouts::LayoutImageDefinition image;
    image.zIndex = 4;
    // The origin is nonzero so that the scaling test can see x and y scaled as well as the size.
    image.frame = {10, 20, width, height};
    image.imagePath = path;
    return image;
}

// A PNG of one colour; alpha < 0 writes no alpha channel.
std::string WritePng(const testsupport::TempDir& dir, const std::string& name, int width, int height,
                     std::array<unsigned char, 3> rgb, int alpha) {
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), rgb[0], rgb[1], rgb[2]);
    if (alpha >= 0) {
        // SetAlpha needs an alpha channel to write into, so it is created before the loop.
        image.InitAlpha();
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                image.SetAlpha(x, y, static_cast<unsigned char>(alpha));
            }
        }
    }
    const std::string path = (dir.path() / name).string();
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function returning
    // the path cannot do.
    EXPECT_TRUE(image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG));
    return path;
}

TEST(LayoutImageExport, PixelSizeIs300PerInchWithinTheLimits) {
    struct Case {
        int width, height, pixelWidth, pixelHeight;
    };
    // A point is 1/72 inch, so 100 points give 100 * 300 / 72 = 416.67, rounded to 417. 2000
    // points would give 8333 and stop at 8192, and a zero side still gets one pixel. Each side is
    // limited by itself: 3000 x 1 becomes 8192 x 4, without keeping its proportions.
    const std::vector<Case> cases = {
        {100, 50, 417, 208}, {2000, 2000, 8192, 8192}, {24, 24, 100, 100},
        {0, 0, 1, 1},        {3000, 1, 8192, 4},       {1, 3000, 4, 8192},
    };
    for (const Case& c : cases) {
        const auto [w, h] = LayoutImagePixelSize(c.width, c.height);
        EXPECT_EQ(w, c.pixelWidth) << c.width << " x " << c.height;
        EXPECT_EQ(h, c.pixelHeight) << c.width << " x " << c.height;
        // The bound is 8192 * 8192; widening w first makes the product a long long.
        EXPECT_LE(static_cast<long long>(w) * h, 67108864LL);
    }
}

TEST(LayoutImageExport, RecordOfAScaledFrame) {
    testsupport::TempDir dir;
    // One colour throughout, so enlarging 4 x 2 pixels to 417 x 208 leaves the expected values
    // unchanged.
    const std::string path = WritePng(dir, "small.png", 4, 2, {10, 200, 30}, -1);
    const std::optional<LayoutImageExportData> data = BuildLayoutImageExportData(Element(path, 100, 50), 1.0, 1.0);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->frame, (LayoutExportFrame{10, 20, 100, 50}));
    EXPECT_EQ(data->zIndex, 4);
    EXPECT_EQ(data->pixelWidth, 417);
    EXPECT_EQ(data->pixelHeight, 208);
    // Three bytes a pixel with no row padding; the size is asserted before the buffer is indexed.
    ASSERT_EQ(data->rgb.size(), 417u * 208u * 3u);
    EXPECT_EQ(data->rgb[0], 10);
    EXPECT_EQ(data->rgb[1], 200);
    EXPECT_EQ(data->rgb[2], 30);
    // The frame scales first, halves away from zero.
    const std::optional<LayoutImageExportData> scaled = BuildLayoutImageExportData(Element(path, 100, 50), 1.5, 0.5);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->frame, (LayoutExportFrame{15, 10, 150, 25}));
    // Pixels come from the scaled frame: 150 points give 625, and 25 give 104.17, rounded to 104.
    EXPECT_EQ(scaled->pixelWidth, 625);
    EXPECT_EQ(scaled->pixelHeight, 104);
}

TEST(LayoutImageExport, AlphaIsFlattenedOntoWhite) {
    testsupport::TempDir dir;
    struct Case {
        // Also the name of the case's PNG, so each must be distinct and valid as a file name.
        const char* what;
        std::array<unsigned char, 3> rgb;
        int alpha;
        std::array<int, 3> expected;
    };
    // At alpha 128 the green of half red is (0 * 128 + 255 * 127) / 255 = 127, while red stays 255
    // because white has the same red.
    const std::vector<Case> cases = {
        {"transparent", {0, 0, 255}, 0, {255, 255, 255}},
        {"opaque", {10, 20, 30}, 255, {10, 20, 30}},
        {"half red", {255, 0, 0}, 128, {255, 127, 127}},
        {"no alpha channel", {10, 20, 30}, -1, {10, 20, 30}},
    };
    for (const Case& c : cases) {
        // 24 points at 300 pixels per inch are the picture's own 100 pixels.
        const std::string path = WritePng(dir, std::string(c.what) + ".png", 100, 100, c.rgb, c.alpha);
        const std::optional<LayoutImageExportData> data = BuildLayoutImageExportData(Element(path, 24, 24), 1, 1);
        ASSERT_TRUE(data) << c.what;
        ASSERT_EQ(data->rgb.size(), 100u * 100u * 3u) << c.what;
        // The first pixel, the one at row 50, column 50, and the last.
        for (const std::size_t pixel : {std::size_t{0}, std::size_t{5050}, std::size_t{9999}}) {
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(data->rgb[pixel * 3 + i], c.expected[i]) << c.what << " pixel " << pixel << " channel " << i;
            }
        }
    }
}

TEST(LayoutImageExport, UnusableElementsGiveNothing) {
    testsupport::TempDir dir;
    const std::string good = WritePng(dir, "good.png", 4, 4, {1, 2, 3}, -1);
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "broken.png", "not a picture at all"));
    struct Case {
        const char* what;
        layouts::LayoutImageDefinition image;
        // Elements without a path or an area are skipped silently; a file that cannot be loaded
        // leaves one line.
        std::size_t logLines;
    };
    const std::vector<Case> cases = {
        {"empty path", Element("", 100, 50), 0},
        {"zero frame", Element(good, 0, 50), 0},
        {"scaled to zero", Element(good, 100, 1), 0},
        {"missing file", Element((dir.path() / "absent.png").string(), 100, 50), 1},
        {"unreadable file", Element((dir.path() / "broken.png").string(), 100, 50), 1},
    };
    for (const Case& c : cases) {
        testsupport::CapturedLog log;
        // The vertical scale of 0.4 turns a height of 1 into 0.4, which rounds to zero, while a
        // height of 50 becomes 20 and stays usable.
        EXPECT_FALSE(BuildLayoutImageExportData(c.image, 1.0, 0.4, log.logger())) << c.what;
        EXPECT_EQ(log.Lines().size(), c.logLines) << c.what;
    }
}

TEST(LayoutImageExport, AHugeDeclaredPictureIsRefusedBeforeDecoding) {
    // A PNG header of 30 bytes declaring 20000 x 20000.
    const std::string png = testsupport::PngHeaderDeclaring(20000, 20000);
    ASSERT_EQ(png.size(), 30u);
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "huge.png", png));
    testsupport::CapturedLog log;
    EXPECT_FALSE(BuildLayoutImageExportData(Element((dir.path() / "huge.png").string(), 100, 50), 1, 1, log.logger()));
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("huge.png"), std::string::npos) << lines[0];
    // The file holds no pixel data, so decoding would fail too; the wording shows that the
    // declared size was the reason.
    EXPECT_NE(lines[0].find("too large"), std::string::npos) << lines[0];
}

}  // namespace
