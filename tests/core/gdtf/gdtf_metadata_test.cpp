// The GDTF metadata of the fixture edit dialog and the thumbnail candidates:
// corpus files, damaged archives and small archives made here.

#include <gtest/gtest.h>

#include "core/gdtf/gdtf_metadata.h"
#include "gdtf_test_archives.h"
#include "test_support.h"

namespace {

using gdtftest::ZipEntrySpec;

// Checks what the GDTF readers take from a file: the fields shown for a fixture type and the
// images that may serve as its thumbnail. The metadata tests compare real files first and then
// small archives with one description each, which cover fallbacks, date forms and failed reads.
// The thumbnail tests check the order of names, the size read from an image header and the
// filtering of candidates in an archive. Fields puts six text members in a fixed order, so one
// comparison covers them, and expected lists must use the same order.
std::vector<std::string> Fields(const GdtfMetadata& m) {
    return {m.manufacturer, m.revision, m.lastModified, m.version, m.userId, m.modifiedBy};
}

TEST(GdtfMetadata, CorpusFiles) {
    struct Case {
        const char* file;
        bool read;
        std::vector<std::string> fields;  // manufacturer, revision, last modified, version, UserID, ModifiedBy
        std::string creationDate;
    };
    const Case cases[] = {
        {gdtftest::kVivaCorpus, true, {"Robe Lighting", "13042021", "2021-04-13 08:43:35", "1.1", "0", ""}, ""},
        {gdtftest::kAllWorkingCorpus,
         true,
         {"Clay Paky", "corrected channel functions of first gobo wheel", "2019-09-16 08:53:29", "1.0", "0", ""},
         ""},
        {"Firionus__opengdtf/tests/example_files/examples/channel_layout_test/"
         "Test@Channel_Layout_Test_v1-2@replicated_v1-1_channel_layout_test.gdtf",
         true,
         {"Test", "replicated v1-1 channel layout test", "2022-07-29 11:28:26", "1.2", "2657", "StringConv Failed"},
         ""},
        {gdtftest::kXmlBrokenCorpus, false, {"", "", "", "", "0", ""}, ""},
        {gdtftest::kEmptyZipCorpus, false, {"", "", "", "", "0", ""}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto path = testsupport::CorpusFile(c.file);
        if (!path) {
            GTEST_SKIP() << "corpus file not available: " << c.file;
        }
        GdtfMetadata metadata;
        // A failed read must clear old values too: the two unreadable files expect an empty
        // manufacturer and a UserID of "0", so "stale" may not survive.
        metadata.manufacturer = "stale";
        EXPECT_EQ(ReadGdtfMetadata(path->string(), metadata), c.read);
        EXPECT_EQ(Fields(metadata), c.fields);
    }
}

TEST(GdtfMetadata, FallbacksAndDates) {
    testsupport::TempDir dir;
    // Makes an archive with a single entry and returns its path. The check inside is EXPECT_TRUE
    // because the ASSERT macros return without a value, which a lambda returning a string does not
    // allow.
    const auto write = [&](const std::string& name, const std::string& description,
                           const std::string& entryName = "description.xml") {
        const auto path = dir.path() / name;
        EXPECT_TRUE(gdtftest::WriteZip(path, {{entryName, description}}));
        return path.string();
    };
    // The same object serves all reads below, so each read has to replace what the one before
    // left. The empty lastModified after b.gdtf shows this, since a.gdtf had set it.
    GdtfMetadata m;
    // No Revision attribute on the type: the last Revision's Text, which the
    // version takes too when the root gives none.
    const std::string noVersion =
        "<FixtureType Manufacturer=\"M\"><Revisions><Revision Text=\"first\" Date=\"2020-01-01T00:00:00\"/>"
        "<Revision Text=\"second\" Date=\"2023-02-01T10:20:30\" UserID=\"\" ModifiedBy=\"Me\"/></Revisions>"
        "</FixtureType>";
    ASSERT_TRUE(ReadGdtfMetadata(write("a.gdtf", noVersion), m));
    EXPECT_EQ(m.revision, "second");
    EXPECT_EQ(m.version, "second");
    // The last Revision gives the modification date and, without a CreationDate attribute, the
    // first one gives the creation date. The T between date and time becomes a space.
    EXPECT_EQ(m.lastModified, "2023-02-01 10:20:30");
    EXPECT_EQ(m.creationDate, "2020-01-01 00:00:00");
    // The attribute is present but empty here, and that counts like a missing one.
    EXPECT_EQ(m.userId, "0");
    EXPECT_EQ(m.modifiedBy, "Me");

    // The name of the description is compared without case; without
    // Revisions UserID is 0 and the dates stay empty.
    ASSERT_TRUE(ReadGdtfMetadata(
        write("b.gdtf", gdtftest::GdtfDescription("Manufacturer=\"Caps\" CreationDate=\"1st of May\"", ""),
              "Description.xml"),
        m));
    EXPECT_EQ(m.manufacturer, "Caps");
    EXPECT_EQ(m.version, "1.2");
    // Text that is not in the expected date form is passed on unchanged instead of being dropped.
    EXPECT_EQ(m.creationDate, "1st of May");
    EXPECT_EQ(m.userId, "0");
    EXPECT_EQ(m.lastModified, "");

    // Well-formed XML is not enough: without a FixtureType the read fails, as it does for an empty
    // path or a missing file.
    EXPECT_FALSE(ReadGdtfMetadata(write("c.gdtf", "<GDTF><Other/></GDTF>"), m));
    EXPECT_FALSE(ReadGdtfMetadata("", m));
    EXPECT_FALSE(ReadGdtfMetadata((dir.path() / "missing.gdtf").string(), m));

    // A description the archive core cannot decompress (LZMA) counts as
    // absent; bzip2 is read like any other entry.
    const std::string lzma = gdtftest::BuildGdtfWithDescriptionMethod(14);
    const auto lzmaPath = dir.path() / "lzma.gdtf";
    ASSERT_TRUE(testsupport::WriteFileBytes(lzmaPath, lzma));
    EXPECT_FALSE(ReadGdtfMetadata(lzmaPath.string(), m));
    EXPECT_EQ(m.manufacturer, "");
    EXPECT_TRUE(ReadGdtfThumbnailCandidates(lzmaPath.string()).empty());
    const std::string bzip2 = gdtftest::BuildGdtfWithDescriptionMethod(12);
    // An empty string from the builder leaves out the bzip2 checks, while the LZMA checks above
    // run in any case.
    if (!bzip2.empty()) {
        const auto path = dir.path() / "bzip2.gdtf";
        ASSERT_TRUE(testsupport::WriteFileBytes(path, bzip2));
        EXPECT_TRUE(ReadGdtfMetadata(path.string(), m));
        EXPECT_EQ(m.manufacturer, "Test");
    }

    // The closing Z is dropped along with the T, with no shift of the time.
    EXPECT_EQ(NormalizeGdtfDateText("2024-05-01T13:45:00Z"), "2024-05-01 13:45:00");
    EXPECT_EQ(NormalizeGdtfDateText(""), "");
}

// The first 24 bytes of a PNG declaring the size.
std::string PngHeader(unsigned width, unsigned height) {
    // The length is given because the text holds null bytes, at which a plain C string would end.
    // The 16 bytes are the 8 byte signature, the chunk length 13 and the chunk type.
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // PNG stores sizes with the high byte first, so 300 becomes 00 00 01 2C.
    for (unsigned value : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>((value >> shift) & 0xFF);
    }
    return bytes + std::string(13, '\0');
}

TEST(GdtfThumbnailCandidates, OrderNamesAndHugeImages) {
    // The name is tried as given, then with three extensions, then with those under thumbnails/,
    // and the general thumbnail names come last. An empty name leaves just three.
    EXPECT_EQ(GdtfThumbnailCandidateNames("logo"),
              (std::vector<std::string>{"logo", "logo.png", "logo.jpg", "logo.jpeg", "thumbnails/logo.png",
                                        "thumbnails/logo.jpg", "thumbnails/logo.jpeg", "thumbnail.png", "thumbnail.jpg",
                                        "thumbnail.jpeg"}));
    EXPECT_EQ(GdtfThumbnailCandidateNames("").size(), 3u);

    int w = 0;
    int h = 0;
    ASSERT_TRUE(ReadImageHeaderSize(PngHeader(300, 20), w, h));
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 20);
    // The reader has to step over the first segment, of length 4, to reach the frame header FF C0.
    // There the height 01 2C (300) stands before the width 00 C8 (200), the reverse of PNG.
    const std::string jpeg("\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xC0\x00\x11\x08\x01\x2C\x00\xC8", 17);
    ASSERT_TRUE(ReadImageHeaderSize(jpeg, w, h));
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 300);
    EXPECT_FALSE(ReadImageHeaderSize("not an image", w, h));

    testsupport::TempDir dir;
    const auto path = dir.path() / "t.gdtf";
    // The entries are stored in another order than the candidate names. The result must follow the
    // names, so thumbnails/logo.jpg comes before thumbnail.png although it is stored after it.
    ASSERT_TRUE(gdtftest::WriteZip(path, {{"description.xml", gdtftest::GdtfDescription("Thumbnail=\"logo\"", "")},
                                          {"thumbnail.png", PngHeader(64, 64)},
                                          {"logo.png", PngHeader(9000, 10)},
                                          {"thumbnails/logo.jpg", jpeg},
                                          {"logo.jpg", "garbage"}}));
    // The 9000 pixel wide logo and the unreadable header are skipped before
    // any decoding.
    std::vector<std::string> names;
    for (const GdtfImageEntry& entry : ReadGdtfThumbnailCandidates(path.string()))
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"thumbnails/logo.jpg", "thumbnail.png"}));

    // A comment naming the type before it does not mislead the reader.
    const auto commented = dir.path() / "commented.gdtf";
    // The > inside the Name value is a second trap: a search that ends the tag at the first >
    // would miss Thumbnail. The archive also holds a valid wrong.png, so taking the name from the
    // comment would show up in the result.
    const std::string description = "<?xml version=\"1.0\"?>\n<GDTF DataVersion=\"1.2\"><!-- <FixtureType "
                                    "Thumbnail=\"wrong\"> --><FixtureType Name=\"a > b\" Thumbnail=\"logo\">"
                                    "<Revisions/></FixtureType></GDTF>";
    ASSERT_TRUE(gdtftest::WriteZip(
        commented,
        {{"description.xml", description}, {"wrong.png", PngHeader(64, 64)}, {"logo.png", PngHeader(64, 64)}}));
    const auto found = ReadGdtfThumbnailCandidates(commented.string());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "logo.png");

    // The thumbnail reader wants the exact name of the description.
    const auto capital = dir.path() / "capital.gdtf";
    // ReadGdtfMetadata accepts this spelling, as b.gdtf shows above. The image itself is valid, so
    // the empty result comes from the entry name alone.
    ASSERT_TRUE(gdtftest::WriteZip(
        capital, {{"Description.xml", gdtftest::GdtfDescription("", "")}, {"thumbnail.png", PngHeader(64, 64)}}));
    EXPECT_TRUE(ReadGdtfThumbnailCandidates(capital.string()).empty());
}

}  // namespace
