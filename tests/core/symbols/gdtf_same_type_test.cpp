// A GDTF against its library copy: the plan symbols this application writes
// into the copy (entries, offsets, audit, revision, the archive packed anew)
// leave it the same type; any other change makes it another.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/symbols/gdtf_same_type.h"
#include "core/symbols/symbol_gdtf_archive.h"
#include "gdtf_test_archives.h"
#include "symbol_view_samples.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// The description as the maker wrote it, with one change spliced in.
std::string MakerDescription(const std::string& mode = "Standard", const std::string& model = "",
                             const std::string& revisions = "<Revision Text=\"first\" ModifiedBy=\"Maker\"/>") {
    return gdtftest::GdtfDescription(
        "Name=\"Spot\" Manufacturer=\"Acme\"",
        "<Models><Model Name=\"Main\" File=\"main\" Length=\"0.3\"" + model + "/></Models>" + "<DMXModes>" +
            gdtftest::DmxModeXml(mode, 3) + "</DMXModes>" +
            (revisions.empty() ? std::string() : "<Revisions>" + revisions + "</Revisions>"));
}

std::vector<gdtftest::ZipEntrySpec> MakerEntries(const std::string& description = MakerDescription()) {
    return {{"description.xml", description, true},
            {"models/3ds/main.3ds", "mesh bytes", true},
            {"thumbnail.png", "png bytes", false}};
}

// Writes the four symbol views into the archive as the symbol update does:
// under the names it chooses for that archive.
void WriteViews(const fs::path& path) {
    std::string error;
    const SymbolViewEntryNames names = ChooseSymbolViewEntryNames(path.string(), "main", error);
    const SymbolViewEntrySet entries = BuildSymbolViewEntries(symboltest::FourViews(), names, error);
    ASSERT_EQ(entries.size(), 4u) << error;
    ASSERT_TRUE(WriteSymbolViewsIntoGdtf(path.string(), entries, names, error)) << error;
}

class GdtfSameType : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    fs::path maker = dir / "maker.gdtf";
    void SetUp() override { ASSERT_TRUE(gdtftest::WriteZip(maker, MakerEntries())); }
    // A file made by `make` at a path of its own.
    fs::path Made(const std::string& name, const std::function<void(const fs::path&)>& make) {
        const fs::path path = dir / name;
        make(path);
        return path;
    }
    // The maker's archive as given, with the views of the symbol update.
    fs::path LibraryCopyOf(const std::string& name, const std::vector<gdtftest::ZipEntrySpec>& entries) {
        return Made(name, [&](const fs::path& path) {
            ASSERT_TRUE(gdtftest::WriteZip(path, entries));
            WriteViews(path);
        });
    }
};

TEST_F(GdtfSameType, OwnSymbolViewsAreNoChangeOtherEditsAre) {
    struct Case {
        const char* label;
        fs::path other;
        bool same;
    };
    std::vector<gdtftest::ZipEntrySpec> extra = MakerEntries();
    extra.push_back({"models/3ds/extra.3ds", "more", true});
    std::vector<gdtftest::ZipEntrySpec> makersSvg = MakerEntries();
    makersSvg.push_back({"models/svg/main.svg", "<svg/>", true});
    std::vector<gdtftest::ZipEntrySpec> repacked = {{"thumbnail.png", "png bytes", true},
                                                    {"models/", "", false},
                                                    {"models/3ds/main.3ds", "mesh bytes", false},
                                                    {"description.xml", MakerDescription(), false}};
    std::vector<gdtftest::ZipEntrySpec> otherMesh = MakerEntries();
    otherMesh[1].data = "other mesh";
    const Case cases[] = {
        {"the same file", maker, true},
        {"a byte copy", Made("copy.gdtf", [&](const fs::path& p) { fs::copy_file(maker, p); }), true},
        {"packed anew (order, compression, folders)",
         Made("repacked.gdtf", [&](const fs::path& p) { ASSERT_TRUE(gdtftest::WriteZip(p, repacked)); }), true},
        {"the library copy with symbol views", LibraryCopyOf("library.gdtf", MakerEntries()), true},
        {"views written twice",
         Made("twice.gdtf",
              [&](const fs::path& p) {
                  ASSERT_TRUE(gdtftest::WriteZip(p, MakerEntries()));
                  WriteViews(p);
                  WriteViews(p);
              }),
         true},
        {"a maker's file without revisions, with views",
         LibraryCopyOf("norev.gdtf", MakerEntries(MakerDescription("Standard", "", ""))), false},
        {"another mode", LibraryCopyOf("mode.gdtf", MakerEntries(MakerDescription("Extended"))), false},
        {"another model size",
         LibraryCopyOf("size.gdtf", MakerEntries(MakerDescription("Standard", " Height=\"0.5\""))), false},
        {"another mesh", LibraryCopyOf("mesh.gdtf", otherMesh), false},
        {"an added model file", LibraryCopyOf("extra.gdtf", extra), false},
        {"a maker's own symbol",
         Made("makers_svg.gdtf", [&](const fs::path& p) { ASSERT_TRUE(gdtftest::WriteZip(p, makersSvg)); }), false},
        {"a maker's revision more",
         LibraryCopyOf("rev.gdtf", MakerEntries(MakerDescription("Standard", "",
                                                                 "<Revision Text=\"first\" ModifiedBy=\"Maker\"/>"
                                                                 "<Revision Text=\"fix\" ModifiedBy=\"Maker\"/>"))),
         false},
        {"a missing file", dir / "missing.gdtf", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(SameGdtfApartFromSymbolViews(maker.string(), c.other.string()), c.same);
        EXPECT_EQ(SameGdtfApartFromSymbolViews(c.other.string(), maker.string()), c.same);
    }
    EXPECT_FALSE(SameGdtfApartFromSymbolViews("", maker.string()));
}

// A maker's file that has no Revisions at all: the copy's Revisions element
// holds only the symbol update's revision and counts as absent.
TEST_F(GdtfSameType, ARevisionsElementOfOwnRevisionsOnlyIsLeftOut) {
    const fs::path bare = Made("bare.gdtf", [](const fs::path& p) {
        ASSERT_TRUE(gdtftest::WriteZip(p, MakerEntries(MakerDescription("Standard", "", ""))));
    });
    const fs::path copy = LibraryCopyOf("bare_copy.gdtf", MakerEntries(MakerDescription("Standard", "", "")));
    EXPECT_TRUE(SameGdtfApartFromSymbolViews(bare.string(), copy.string()));
    EXPECT_FALSE(SameGdtfApartFromSymbolViews(maker.string(), copy.string()));
}

// A maker's symbol entry this program does not read stays as it is; the
// views of ours beside it are no change either.
TEST_F(GdtfSameType, ViewsBesideTheMakersOwnEntriesAreNoChange) {
    std::vector<gdtftest::ZipEntrySpec> makersSvg = MakerEntries();
    makersSvg.push_back({"models/svg/main.svg", "<svg/>", true});
    const fs::path makers =
        Made("makers_svg.gdtf", [&](const fs::path& p) { ASSERT_TRUE(gdtftest::WriteZip(p, makersSvg)); });
    const fs::path copy = LibraryCopyOf("beside.gdtf", makersSvg);
    std::string error;
    EXPECT_TRUE(ChooseSymbolViewEntryNames(copy.string(), "main", error).besideMakers);
    EXPECT_TRUE(SameGdtfApartFromSymbolViews(makers.string(), copy.string()));
    EXPECT_FALSE(SameGdtfApartFromSymbolViews(maker.string(), copy.string()));
}

}  // namespace
