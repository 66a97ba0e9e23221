// Whether a file is a GDTF the program opens: the check a download passes
// before it enters the user library.

#include <string>

#include <gtest/gtest.h>

#include "core/gdtf/gdtf_archive.h"
#include "core/gdtf/gdtf_file_check.h"
#include "gdtf_test_archives.h"
#include "raw_zip_writer.h"
#include "test_support.h"

namespace {

TEST(GdtfFileCheck, CorpusFixtureOpensAndBrokenOnesDoNot) {
    CORVALUME_CORPUS_FILE_OR_SKIP(triPar, gdtftest::kTriParCorpus);
    CORVALUME_CORPUS_FILE_OR_SKIP(xmlBroken, gdtftest::kXmlBrokenCorpus);
    testsupport::TempDir dir;
    std::string reason;
    EXPECT_TRUE(CheckGdtfFile(triPar.string(), reason)) << reason;

    const std::string bytes = testsupport::ReadFileBytes(triPar);
    struct Case {
        const char* label;
        std::string bytes;
        // Has three meanings: null expects a refusal with any non-empty reason, an empty string
        // expects the file to be accepted, and other text expects a refusal with exactly that
        // reason.
        const char* reason;
    };
    // The first row cuts a real archive short; a ZIP keeps its directory at the end, so the cut
    // loses it, and the exact wording is left open. The last row shows that a FixtureType as the
    // root, without a GDTF element around it, is enough.
    const Case cases[] = {
        {"first 1000 bytes", bytes.substr(0, 1000), nullptr},
        {"html page", "<html><body>Not found</body></html>", "the file is not a ZIP archive"},
        {"empty", "", "the file is not a ZIP archive"},
        {"xml broken", testsupport::ReadFileBytes(xmlBroken), "description.xml is not valid XML"},
        {"no description", testsupport::BuildRawZip({{"other.xml", "<GDTF/>"}}),
         "the archive holds no description.xml"},
        {"no fixture type",
         testsupport::BuildRawZip({{"description.xml", "<?xml version=\"1.0\"?><GDTF DataVersion=\"1.2\"/>"}}),
         "description.xml describes no fixture type"},
        {"bare fixture type", testsupport::BuildRawZip({{"description.xml", "<FixtureType Name=\"x\"/>"}}), ""},
    };
    for (const Case& c : cases) {
        // All rows reuse one path, so each check must judge the bytes now on disk and not an
        // earlier answer for that name.
        const auto path = dir / "case.gdtf";
        ASSERT_TRUE(testsupport::WriteFileBytes(path, c.bytes));
        const bool ok = CheckGdtfFile(path.string(), reason);
        // The null test has to come first, because building a std::string from a null pointer is
        // undefined.
        if (c.reason && std::string(c.reason).empty()) {
            EXPECT_TRUE(ok) << c.label << ": " << reason;
            continue;
        }
        EXPECT_FALSE(ok) << c.label;
        EXPECT_FALSE(reason.empty()) << c.label;
        if (c.reason)
            EXPECT_EQ(reason, c.reason) << c.label;
    }
}

// A description compressed with a method the archive core cannot read
// names the compression. LZMA (14) is not read; bzip2 (12) holds while the
// archive core refuses it and must open once it reads bzip2.
TEST(GdtfFileCheck, UnreadableCompressionIsNamed) {
    testsupport::TempDir dir;
    struct Case {
        int method;
        const char* name;
    };
    for (const Case c : {Case{14, "LZMA"}, Case{12, "bzip2"}}) {
        const std::string bytes = gdtftest::BuildGdtfWithDescriptionMethod(c.method);
        // An empty result means that the archive could not be built. That counts as a failure, but
        // the other method is still tried.
        if (bytes.empty()) {
            ADD_FAILURE() << "could not build the method " << c.method << " archive";
            continue;
        }
        const auto path = dir / ("m" + std::to_string(c.method) + ".gdtf");
        ASSERT_TRUE(testsupport::WriteFileBytes(path, bytes));
        GdtfArchiveEntryReader reader(path.string());
        std::string data;
        bool whole = false;
        // Asks the archive core directly whether it can read the whole entry, up to 1,048,576
        // bytes. The answer chooses which outcome CheckGdtfFile must match below.
        const bool coreReads = reader.ReadFile("description.xml", data, 1 << 20, &whole) && whole;
        std::string reason;
        const bool ok = CheckGdtfFile(path.string(), reason);
        if (coreReads) {
            // LZMA must not reach this branch; bzip2 may, and then the file has to pass the check.
            EXPECT_NE(c.method, 14);
            EXPECT_TRUE(ok) << reason;
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_NE(reason.find(c.name), std::string::npos) << reason;
        EXPECT_NE(reason.find("method " + std::to_string(c.method)), std::string::npos) << reason;
    }
    // A method without a known name falls back to its number alone.
    EXPECT_EQ(DescribeZipCompressionMethod(99), "method 99");
}

}  // namespace
