// Thumbnails of GDTF files for the fixture edit dialog, decoded without a
// window: the candidate order, undecodable and oversized images, fitting
// into 220 by 220 on white, and damaged archives.

#include <gtest/gtest.h>

#include <wx/image.h>
#include <wx/mstream.h>

#include "gdtf_test_archives.h"
#include "test_support.h"
#include "viewer3d/gdtf_thumbnail.h"
#include "viewer3d/mesh_texture.h"

namespace {

struct Rgb {
    int r, g, b;
};
const Rgb kRed{255, 0, 0};
const Rgb kGreen{0, 255, 0};
const Rgb kBlue{0, 0, 255};
const Rgb kWhite{255, 255, 255};

// The image handlers must be registered before saving, or wxWidgets has no encoder for the type.
// The string is given its full length first because CopyTo fills existing memory.
std::string Encoded(int width, int height, const Rgb& colour, wxBitmapType type) {
    EnsureModelImageHandlers();
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), colour.r, colour.g, colour.b);
    wxMemoryOutputStream out;
    EXPECT_TRUE(image.SaveFile(out, type));
    std::string bytes(out.GetLength(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// Compares each channel by itself. The default tolerance allows for blending while scaling, 0 is
// used for margins that must be pure white, and the JPEG case needs a wider one.
bool Near(const wxImage& image, int x, int y, const Rgb& colour, int tolerance = 12) {
    return std::abs(image.GetRed(x, y) - colour.r) <= tolerance &&
           std::abs(image.GetGreen(x, y) - colour.g) <= tolerance &&
           std::abs(image.GetBlue(x, y) - colour.b) <= tolerance;
}

class GdtfThumbnailTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::string Archive(const std::string& name, const std::vector<gdtftest::ZipEntrySpec>& entries) {
        const auto path = dir.path() / name;
        EXPECT_TRUE(gdtftest::WriteZip(path, entries));
        return path.string();
    }
    // The attributes go into the description as given. An empty string means that no Thumbnail is
    // named, so only the default file name is left to try.
    static gdtftest::ZipEntrySpec Description(const std::string& attributes) {
        return {"description.xml", gdtftest::GdtfDescription(attributes, "")};
    }
};

TEST_F(GdtfThumbnailTest, FitsIntoTheSquareOnWhite) {
    // 1100 x 550 shrinks by five to 220 x 110, leaving (220 - 110) / 2 = 55 white rows above and
    // below. Red therefore covers rows 55 to 164, and the probes sit on both sides of each edge.
    const std::string path =
        Archive("wide.gdtf", {Description(""), {"thumbnail.png", Encoded(1100, 550, kRed, wxBITMAP_TYPE_PNG)}});
    wxImage image;
    ASSERT_TRUE(LoadGdtfThumbnail(path, image));
    ASSERT_EQ(image.GetWidth(), 220);
    ASSERT_EQ(image.GetHeight(), 220);
    EXPECT_TRUE(Near(image, 10, 54, kWhite, 0));
    EXPECT_TRUE(Near(image, 10, 55, kRed));
    EXPECT_TRUE(Near(image, 219, 164, kRed));
    EXPECT_TRUE(Near(image, 10, 165, kWhite, 0));

    // A small tall image is enlarged: 50 by 100 becomes 110 by 220 at (55, 0).
    wxImage tall(50, 100);
    tall.SetRGB(wxRect(0, 0, 50, 100), 0, 0, 255);
    // The scale is 220 / 100 = 2.2, so the image covers columns 55 to 164 and the rest stays
    // white.
    const wxImage fitted = FitThumbnailImage(tall);
    EXPECT_TRUE(Near(fitted, 54, 100, kWhite, 0));
    EXPECT_TRUE(Near(fitted, 55, 100, kBlue));
    EXPECT_TRUE(Near(fitted, 164, 219, kBlue));
    EXPECT_TRUE(Near(fitted, 165, 100, kWhite, 0));
}

TEST_F(GdtfThumbnailTest, CandidatesInOrderUntilOneDecodes) {
    const std::string blue = Encoded(40, 40, kBlue, wxBITMAP_TYPE_PNG);
    const std::string red = Encoded(40, 40, kRed, wxBITMAP_TYPE_PNG);
    struct Case {
        const char* label;
        std::vector<gdtftest::ZipEntrySpec> entries;
        bool found;
        Rgb colour;
    };
    std::string broken = red.substr(0, 40);  // a PNG header and nothing after it
    // Each case pins one step of the search: the named image goes before thumbnail.png, a PNG
    // before a JPEG of the same name, and an image that cannot be used passes the turn on instead
    // of ending the search.
    const Case cases[] = {
        {"named thumbnail first",
         {Description("Thumbnail=\"logo\""), {"thumbnail.png", blue}, {"logo.png", red}},
         true,
         kRed},
        {"broken png, valid jpeg",
         {Description("Thumbnail=\"logo\""),
          {"logo.png", broken},
          {"logo.jpg", Encoded(40, 40, kGreen, wxBITMAP_TYPE_JPEG)}},
         true,
         kGreen},
        {"oversized image skipped undecoded",
         {Description("Thumbnail=\"logo\""),
          {"logo.png", Encoded(9000, 10, kRed, wxBITMAP_TYPE_PNG)},
          {"thumbnail.png", blue}},
         true,
         kBlue},
        {"capital description gives no thumbnail",
         {{"Description.xml", gdtftest::GdtfDescription("", "")}, {"thumbnail.png", blue}},
         false,
         kWhite},
        {"nothing decodes", {Description(""), {"thumbnail.png", broken}}, false, kWhite},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = Archive("case" + std::to_string(index++) + ".gdtf", c.entries);
        wxImage image;
        ASSERT_EQ(LoadGdtfThumbnail(path, image), c.found);
        // A square source fills the whole thumbnail, so the centre pixel alone tells which
        // candidate won. The tolerance of 40 leaves room for JPEG losses.
        if (c.found)
            EXPECT_TRUE(Near(image, 110, 110, c.colour, 40));
    }
}

TEST_F(GdtfThumbnailTest, CorpusAndDamagedArchives) {
    const auto viva = testsupport::CorpusFile(gdtftest::kVivaCorpus);
    if (!viva)
        GTEST_SKIP() << "corpus file not available: " << gdtftest::kVivaCorpus;
    wxImage image;
    ASSERT_TRUE(LoadGdtfThumbnail(viva->string(), image));
    EXPECT_EQ(image.GetWidth(), 220);
    EXPECT_EQ(image.GetHeight(), 220);
    for (const char* file : {gdtftest::kAllWorkingCorpus, gdtftest::kXmlBrokenCorpus, gdtftest::kEmptyZipCorpus}) {
        SCOPED_TRACE(file);
        // A file that is not available is passed over here without skipping the rest, since the
        // checks after the loop do not need it.
        if (const auto path = testsupport::CorpusFile(file))
            EXPECT_FALSE(LoadGdtfThumbnail(path->string(), image));
    }
    const auto lzma = dir.path() / "lzma.gdtf";
    // Method 14 is LZMA in the zip format. The archive is well formed, but its description cannot
    // be read, so there is no thumbnail.
    ASSERT_TRUE(testsupport::WriteFileBytes(lzma, gdtftest::BuildGdtfWithDescriptionMethod(14)));
    EXPECT_FALSE(LoadGdtfThumbnail(lzma.string(), image));
    // An empty path has to give a plain false as well.
    EXPECT_FALSE(LoadGdtfThumbnail("", image));
}

}  // namespace
