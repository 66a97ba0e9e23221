// Exporting a fixture type's GDTF as a copy with the fixture's weight and
// power: what the copy holds, read back with the unzip tool, and what every
// failure leaves behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include <tinyxml2.h>

#include "core/gdtf/gdtf_physical.h"
#include "core/gdtf/gdtf_revision.h"
#include "gdtf_test_archives.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// Runs ExportGdtfWithPhysicalProperties on a GDTF file in a per-test temporary folder and compares
// the returned status and the written archive with what is expected. A successful output is read
// through the unzip tool, then description.xml is parsed with tinyxml2 and searched by small
// lookup helpers. The fixture points TMPDIR into its own folder and looks for leftover scratch
// folders in TearDown, so failing exports are held to that check too. Corpus files, unzip and
// bzip2 may be absent; a test then skips, or leaves out the checks that need them.
bool HaveUnzip() { return std::system("unzip -v >/dev/null 2>&1") == 0; }

// Accepts both shapes of description: a GDTF root with a FixtureType child, or a document whose
// root is itself the fixture type. An empty document gives null, and the helpers below dereference
// the result, so parse successfully first.
const XMLElement* FixtureTypeOf(const XMLDocument& doc) {
    const XMLElement* root = doc.RootElement();
    return root && std::string_view(root->Name()) == "GDTF" ? root->FirstChildElement("FixtureType") : root;
}

// Null when the section, the property or its Value attribute is missing, which lets a test tell an
// absent property from an empty one. The text belongs to doc and is valid only while doc lives and
// is unchanged.
const char* PropertyValue(const XMLDocument& doc, const char* name) {
    const XMLElement* physical = FixtureTypeOf(doc)->FirstChildElement("PhysicalDescriptions");
    const XMLElement* properties = physical ? physical->FirstChildElement("Properties") : nullptr;
    const XMLElement* element = properties ? properties->FirstChildElement(name) : nullptr;
    return element ? element->Attribute("Value") : nullptr;
}

// Keeps document order, so back() is the revision written last in the file. The pointers belong to
// doc; a description without Revisions gives an empty list.
std::vector<const XMLElement*> RevisionsOf(const XMLDocument& doc) {
    std::vector<const XMLElement*> list;
    if (const XMLElement* revisions = FixtureTypeOf(doc)->FirstChildElement("Revisions")) {
        for (const XMLElement* r = revisions->FirstChildElement("Revision"); r; r = r->NextSiblingElement("Revision")) {
            list.push_back(r);
        }
    }
    return list;
}

class FixtureGdtfExport : public ::testing::Test {
protected:
    void SetUp() override {
        // TMPDIR must name an existing folder before an export looks for a temporary directory, so
        // the folder is created first.
        fs::create_directories(dir_ / "tmp");
        tmpEnv_ = std::make_unique<testsupport::ScopedEnv>("TMPDIR", (dir_ / "tmp").string());
    }
    void TearDown() override {
        // No scratch folder outlives an export.
        EXPECT_TRUE(gdtftest::ListGdtfScratchFolders().empty());
        // Reset after the scratch check, so the check still runs while TMPDIR names this test's
        // folder.
        tmpEnv_.reset();
    }
    // A writable copy of a corpus file, or empty (the test skips).
    fs::path CorpusCopy(const char* relative) {
        const auto source = testsupport::CorpusFile(relative);
        if (!source) {
            return {};
        }
        // Only the file name is kept, so the copy lies directly in dir_ whatever the depth of its
        // corpus path. A failed copy gives the same empty path as a missing corpus file.
        const fs::path copy = dir_ / source->filename();
        return gdtftest::CopyWritable(*source, copy) ? copy : fs::path();
    }
    static std::vector<std::string> FolderNames(const std::vector<std::string>& names) {
        std::vector<std::string> folders;
        for (const std::string& name : names) {
            // A ZIP folder entry is recognised by its trailing slash, as in "models/". The empty
            // check comes first because back() on an empty string is undefined.
            if (!name.empty() && name.back() == '/') {
                folders.push_back(name);
            }
        }
        return folders;
    }

    testsupport::TempDir dir_;
    // Declared after dir_, so it is destroyed before the folder that TMPDIR points into.
    std::unique_ptr<testsupport::ScopedEnv> tmpEnv_;
};

TEST_F(FixtureGdtfExport, CopyCarriesWeightPowerRevisionAndAuditUnderAnyLocale) {
    const fs::path source = CorpusCopy(gdtftest::kBoraCorpus);
    if (source.empty() || !HaveUnzip()) {
        GTEST_SKIP() << "Bora corpus file or unzip missing";
    }
    // Taken before the export, to be compared byte for byte at the end of the test.
    const std::string sourceBytes = testsupport::ReadFileBytes(source);
    const std::vector<std::string> sourceNames = gdtftest::ListZipNamesWithUnzip(source);
    const fs::path output = dir_ / "out" / "Bora.gdtf";
    fs::create_directories(output.parent_path());

    // German formatting writes a decimal comma. While it is in force, a number formatted through
    // the global locale would come out as 12,5, which the check for "12.5" below would catch.
    testsupport::ScopedGlobalLocale comma("de_DE.UTF-8");
    ASSERT_EQ(ExportGdtfWithPhysicalProperties(source.string(), output.string(), 12.5f, 300.0f), GdtfRewriteStatus::Ok);

    EXPECT_TRUE(gdtftest::UnzipTestPasses(output));
    const std::vector<std::string> names = gdtftest::ListZipNamesWithUnzip(output);
    std::set<std::string> expected;
    for (const std::string& name : sourceNames) {
        // Folder entries of the source are dropped from the expectation, since the export writes
        // files only.
        if (name.back() != '/') {
            expected.insert(name);
        }
    }
    // The count is checked beside the set because a set hides duplicates: a file stored twice
    // would leave the set equal but give 29 names.
    EXPECT_EQ(names.size(), 28u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
    EXPECT_TRUE(FolderNames(names).empty());

    XMLDocument doc;
    const std::string description = gdtftest::ReadEntryWithUnzip(output, "description.xml");
    // Asserted, not just expected, because the lookups below dereference elements of the parsed
    // document.
    ASSERT_EQ(doc.Parse(description.data(), description.size()), tinyxml2::XML_SUCCESS);
    EXPECT_STREQ(PropertyValue(doc, "Weight"), "12.5");
    EXPECT_STREQ(PropertyValue(doc, "PowerConsumption"), "300");
    const std::vector<const XMLElement*> revisions = RevisionsOf(doc);
    // Must stop the test on failure, since back() below needs a non-empty list. The added revision
    // is expected last.
    ASSERT_EQ(revisions.size(), 3u);
    EXPECT_STREQ(revisions.back()->Attribute("Text"),
                 "Exported fixture with updated physical properties from Corvalume");
    EXPECT_STREQ(revisions.back()->Attribute("ModifiedBy"), "Corvalume 1.0.0");
    EXPECT_EQ(gdtftest::CountChildren(FixtureTypeOf(doc), "CorvalumeMutationAudit"), 1);
    // The source is never changed.
    EXPECT_EQ(testsupport::ReadFileBytes(source), sourceBytes);
}

TEST_F(FixtureGdtfExport, WithoutValuesTheCopyKeepsTheEntriesAndRevisions) {
    const fs::path source = CorpusCopy(gdtftest::kVivaCorpus);
    if (source.empty() || !HaveUnzip()) {
        GTEST_SKIP() << "Viva corpus file or unzip missing";
    }
    const fs::path output = dir_ / "Viva.gdtf";
    ASSERT_EQ(ExportGdtfWithPhysicalProperties(source.string(), output.string(), std::nullopt, std::nullopt),
              GdtfRewriteStatus::Ok);
    const std::vector<std::string> names = gdtftest::ListZipNamesWithUnzip(output);
    EXPECT_EQ(names.size(), 21u);
    const std::vector<std::string> sourceNames = gdtftest::ListZipNamesWithUnzip(source);
    // Folder entries are not filtered out here, so the comparison relies on this source listing
    // none.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              std::set<std::string>(sourceNames.begin(), sourceNames.end()));
    XMLDocument doc;
    const std::string description = gdtftest::ReadEntryWithUnzip(output, "description.xml");
    ASSERT_EQ(doc.Parse(description.data(), description.size()), tinyxml2::XML_SUCCESS);
    EXPECT_EQ(RevisionsOf(doc).size(), 5u);
    // With neither weight nor power given there is no mutation to record, so no audit element
    // appears, while the export with values leaves exactly one.
    EXPECT_EQ(gdtftest::CountChildren(FixtureTypeOf(doc), "CorvalumeMutationAudit"), 0);
}

// One way an export can fail. The make function runs inside the test body, when the temporary
// folder exists, and returns an empty path if its corpus file is missing, which skips the case.
struct FailureCase {
    std::string name;
    // Writes the source below the folder and returns its path.
    std::function<fs::path(const fs::path& folder)> make;
    GdtfRewriteStatus expected;
};

// Inherits the TMPDIR set-up and the scratch folder check, so a failed export is also tested for
// cleaning up after itself.
class FixtureGdtfExportFailure : public FixtureGdtfExport, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FixtureGdtfExportFailure, LeavesAnExistingOutputAsItWas) {
    const fs::path source = GetParam().make(dir_.path());
    if (source.empty()) {
        GTEST_SKIP() << "corpus file missing";
    }
    const fs::path output = dir_ / "existing.gdtf";
    // Something must already be at the output path, so that a failed export which truncates,
    // replaces or deletes it shows up in the comparison below.
    ASSERT_TRUE(testsupport::WriteFileBytes(output, "earlier export"));
    EXPECT_EQ(ExportGdtfWithPhysicalProperties(source.string(), output.string(), 12.5f, 300.0f), GetParam().expected);
    EXPECT_EQ(testsupport::ReadFileBytes(output), "earlier export");
    for (const auto& item : fs::directory_iterator(dir_.path())) {
        // rfind with position 0 can match only at the start, so this is a prefix test: no file
        // named ".existing..." may be left beside the output.
        EXPECT_NE(item.path().filename().string().rfind(".existing", 0), 0u) << item.path();
    }
}

// Does the work of CorpusCopy as a free function, because the captureless lambdas in the parameter
// list have no fixture object to call it on.
fs::path CopyOf(const fs::path& folder, const char* relative) {
    const auto file = testsupport::CorpusFile(relative);
    if (!file) {
        return {};
    }
    const fs::path copy = folder / file->filename();
    return gdtftest::CopyWritable(*file, copy) ? copy : fs::path();
}

// A source that is absent or whose archive cannot be unpacked is expected as ReadFailed; one that
// unpacks but holds broken XML as ParseFailed. The case name becomes part of the test name.
INSTANTIATE_TEST_SUITE_P(
    Sources, FixtureGdtfExportFailure,
    ::testing::Values(
        FailureCase{"missing_source", [](const fs::path& f) { return f / "none.gdtf"; }, GdtfRewriteStatus::ReadFailed},
        FailureCase{"broken_description", [](const fs::path& f) { return CopyOf(f, gdtftest::kXmlBrokenCorpus); },
                    GdtfRewriteStatus::ParseFailed},
        FailureCase{"cut_inside_its_last_entry",
                    [](const fs::path& f) {
                        const auto file = testsupport::CorpusFile(gdtftest::kBoraCorpus);
                        if (!file) {
                            return fs::path();
                        }
                        std::string bytes = testsupport::ReadFileBytes(*file);
                        // Without the central directory and the end of the last entry's data.
                        const std::size_t directory = bytes.rfind(std::string("PK\x01\x02", 4));
                        // Searches backwards from the last central directory header, so it finds
                        // the last local header in front of it.
                        const std::size_t lastLocal = bytes.rfind(std::string("PK\x03\x04", 4), directory);
                        // Keeps half of the bytes between the two headers. With lastLocal at 1000
                        // and directory at 1600, the file ends at 1300 and the end record is gone.
                        bytes.resize(lastLocal + (directory - lastLocal) / 2);
                        const fs::path cut = f / "cut.gdtf";
                        return testsupport::WriteFileBytes(cut, bytes) ? cut : fs::path();
                    },
                    GdtfRewriteStatus::ReadFailed},
        FailureCase{"unknown_compression_method",
                    [](const fs::path& f) {
                        // Compression method 14 is LZMA, which the reader does not support; bzip2,
                        // method 12, has a test of its own below that must succeed.
                        const fs::path packed = f / "lzma.gdtf";
                        return testsupport::WriteFileBytes(packed, gdtftest::BuildGdtfWithDescriptionMethod(14))
                                   ? packed
                                   : fs::path();
                    },
                    GdtfRewriteStatus::ReadFailed}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return testsupport::TestNameFromText(info.param.name); });

TEST_F(FixtureGdtfExport, ABzip2EntryIsReadLikeAnyOther) {
    // An empty result means the archive could not be built here, so the test skips instead of
    // failing.
    const std::string bytes = gdtftest::BuildGdtfWithDescriptionMethod(12);
    if (bytes.empty()) {
        GTEST_SKIP() << "bzip2 tool missing";
    }
    const fs::path source = dir_ / "bzip2.gdtf";
    ASSERT_TRUE(testsupport::WriteFileBytes(source, bytes));
    const fs::path output = dir_ / "out.gdtf";
    // Only the weight is given. The status is checked even without unzip; the content checks below
    // need the tool.
    ASSERT_EQ(ExportGdtfWithPhysicalProperties(source.string(), output.string(), 2.0f, std::nullopt),
              GdtfRewriteStatus::Ok);
    if (HaveUnzip()) {
        XMLDocument doc;
        const std::string description = gdtftest::ReadEntryWithUnzip(output, "description.xml");
        ASSERT_EQ(doc.Parse(description.data(), description.size()), tinyxml2::XML_SUCCESS);
        EXPECT_STREQ(PropertyValue(doc, "Weight"), "2");
        // A value that was not passed must not be invented: the property stays absent, not "0".
        EXPECT_EQ(PropertyValue(doc, "PowerConsumption"), nullptr);
    }
}

// Folder entries and an entry that climbs out of the scratch folder are
// left out; the files keep their names.
TEST_F(FixtureGdtfExport, FoldersAndEntriesClimbingOutAreLeftOut) {
    const fs::path source = dir_ / "climb.gdtf";
    ASSERT_TRUE(gdtftest::WriteZip(source, {{"description.xml", gdtftest::GdtfDescription("Name=\"Climb\"", ""), true},
                                            {"models/", "", false},
                                            {"models/3ds/", "", false},
                                            {"../escaped.txt", "outside", false},
                                            {"models/3ds/base.3ds", "model", true}}));
    const fs::path output = dir_ / "out" / "climb.gdtf";
    fs::create_directories(output.parent_path());
    ASSERT_EQ(ExportGdtfWithPhysicalProperties(source.string(), output.string(), 1.0f, 1.0f), GdtfRewriteStatus::Ok);
    // From a scratch folder directly below TMPDIR, "../" leads to tmp itself. The next check
    // covers one level higher, beside the source.
    EXPECT_FALSE(fs::exists(dir_ / "tmp" / "escaped.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "escaped.txt"));
    if (HaveUnzip()) {
        const std::vector<std::string> names = gdtftest::ListZipNamesWithUnzip(output);
        // The inner parentheses keep the commas of the braced list from being read as separate
        // macro arguments.
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
                  (std::set<std::string>{"description.xml", "models/3ds/base.3ds"}));
    }
}

}  // namespace
