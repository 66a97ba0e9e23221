/*
 * Exercises the step before packing, where GDTF archives are copied with patched metadata and
 * archive entries are redirected to those copies. Patched files live in folders owned by an
 * ExportScratchFolders object, so they must be read before it goes out of scope. The test fixture
 * points TMPDIR at its own folder, which lets a test list exactly what an export left behind.
 * Results are checked by unpacking the copy again and reading its description.xml. Tests based on
 * corpus files skip, or leave out that part, when the files are absent.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "mvr/export/mvr_export_archive.h"
#include "mvr/export/mvr_export_prepare.h"
#include "mvr_export_test_support.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

constexpr const char* kChannelLayout =
    "Firionus__opengdtf/tests/example_files/examples/channel_layout_test/Test@Channel_Layout_Test@v1_first_try.gdtf";

// The description.xml of a GDTF file, parsed.
bool LoadDescription(const std::string& gdtf, const fs::path& scratch, tinyxml2::XMLDocument& doc) {
    // Unpacks into the given folder first, then parses from disk. Both a failed extraction and
    // malformed XML give false, so callers assert on the result before looking at elements.
    fs::create_directories(scratch);
    if (!ExtractArchiveToFolder(gdtf, scratch.string())) {
        return false;
    }
    return doc.LoadFile((scratch / "description.xml").string().c_str()) == tinyxml2::XML_SUCCESS;
}

// Null when the GDTF root or its FixtureType is missing. The element belongs to doc, so doc has to
// outlive the returned pointer.
const tinyxml2::XMLElement* FixtureTypeOf(const tinyxml2::XMLDocument& doc) {
    const tinyxml2::XMLElement* gdtf = doc.FirstChildElement("GDTF");
    return gdtf ? gdtf->FirstChildElement("FixtureType") : nullptr;
}

// A private temporary folder for the scratch folders of one test.
class MvrExportPrepare : public ::testing::Test {
protected:
    // Must stay declared before tmp: members are initialised in declaration order, and tmp's
    // initialiser reads dir.
    TempDir dir;
    ScopedEnv tmp{"TMPDIR", (dir / "tmp").string()};
    // The folder has to exist before TmpEntries runs, since directory_iterator throws on a missing
    // path.
    void SetUp() override { fs::create_directories(dir / "tmp"); }
    // Directory order is unspecified, so the result suits comparisons with no entry or a single
    // one; sort it before comparing more.
    std::vector<fs::path> TmpEntries() const {
        std::vector<fs::path> out;
        for (const auto& entry : fs::directory_iterator(dir / "tmp")) {
            out.push_back(entry.path());
        }
        return out;
    }
};

TEST_F(MvrExportPrepare, PatchedCopyOfACorpusGdtf) {
    CORVALUME_CORPUS_FILE_OR_SKIP(source, kChannelLayout);
    const std::string before = ReadFileBytes(source);
    GdtfExportPatch patch;
    patch.weight = 12.5f;
    // Sizes in the patch are a thousand times those in the file: 12000 is expected back as "12".
    patch.length = 12000.0f;
    std::string patched;
    {
        // The inner block ends the life of the scratch folders, so that the checks after it can
        // see them gone. The path in patched is declared outside to survive it.
        ExportScratchFolders scratch;
        patched = PatchGdtfForExport(source.string(), patch, scratch);
        ASSERT_FALSE(patched.empty());
        ASSERT_EQ(scratch.Folders().size(), 1u);
        // rfind with position 0 matches only at the start, which makes this a starts-with test:
        // the copy lies directly under the tracked folder.
        EXPECT_EQ(patched.rfind(scratch.Folders()[0] + "/", 0), 0u);

        tinyxml2::XMLDocument doc;
        // Unpacked beside tmp and not inside it, otherwise the check's own files would show up in
        // TmpEntries below.
        ASSERT_TRUE(LoadDescription(patched, dir / "check", doc));
        const tinyxml2::XMLElement* type = FixtureTypeOf(doc);
        ASSERT_NE(type, nullptr);
        const tinyxml2::XMLElement* weight = type->FirstChildElement("PhysicalDescriptions")
                                                 ->FirstChildElement("Properties")
                                                 ->FirstChildElement("Weight");
        ASSERT_NE(weight, nullptr);
        EXPECT_FLOAT_EQ(weight->FloatAttribute("Value"), 12.5f);
        const tinyxml2::XMLElement* model = type->FirstChildElement("Models")->FirstChildElement("Model");
        ASSERT_NE(model, nullptr);
        EXPECT_STREQ(model->Attribute("Length"), "12");
        // The patch sets no width, so no Width attribute may appear, not even a zero.
        EXPECT_EQ(model->Attribute("Width"), nullptr);
        // The type keeps its name and maker when the patch has none.
        EXPECT_STREQ(type->Attribute("Name"), "Channel Layout Test");
        EXPECT_STREQ(type->Attribute("Manufacturer"), "Test");
        // The patch adds its revision after the existing ones, hence the last child.
        const tinyxml2::XMLElement* revision = type->FirstChildElement("Revisions")->LastChildElement("Revision");
        ASSERT_NE(revision, nullptr);
        EXPECT_STREQ(revision->Attribute("Text"), "Patched fixture metadata for MVR export");
        EXPECT_STREQ(revision->Attribute("ModifiedBy"), "Corvalume 1.0.0");
        EXPECT_NE(type->FirstChildElement("CorvalumeMutationAudit"), nullptr);
    }
    EXPECT_EQ(ReadFileBytes(source), before);
    // The scratch folders went with the export.
    EXPECT_FALSE(fs::exists(patched));
    EXPECT_TRUE(TmpEntries().empty());
}

TEST_F(MvrExportPrepare, NameManufacturerAndAllSizes) {
    const fs::path source = dir / "truss.gdtf";
    // The smallest input that can be patched: it has no Models and no PhysicalDescriptions, so the
    // Model element read below must have been created by the patch. The 3ds entry is there to show
    // that other files are carried over.
    ASSERT_TRUE(mvrtest::WriteZip(
        source,
        {{"description.xml", R"(<?xml version="1.0"?><GDTF DataVersion="1.2"><FixtureType Name="Box"/></GDTF>)"},
         {"models/3ds/box.3ds", "3ds"}}));
    GdtfExportPatch patch;
    patch.length = 2000.0f;
    patch.width = 300.0f;
    // Zero is a given value, unlike an unset field: Height is written as "0", whereas the previous
    // test expects an unset Width to be left out.
    patch.height = 0.0f;
    patch.manufacturer = "Maker";
    patch.name = "F34 2m";
    ExportScratchFolders scratch;
    const std::string patched = PatchGdtfForExport(source.string(), patch, scratch);
    ASSERT_FALSE(patched.empty());
    tinyxml2::XMLDocument doc;
    ASSERT_TRUE(LoadDescription(patched, dir / "check", doc));
    const tinyxml2::XMLElement* type = FixtureTypeOf(doc);
    EXPECT_STREQ(type->Attribute("Name"), "F34 2m");
    EXPECT_STREQ(type->Attribute("Manufacturer"), "Maker");
    const tinyxml2::XMLElement* model = type->FirstChildElement("Models")->FirstChildElement("Model");
    EXPECT_STREQ(model->Attribute("Length"), "2");
    // Compared as text, so 300 / 1000 has to come out as the short "0.3" without trailing float
    // digits.
    EXPECT_STREQ(model->Attribute("Width"), "0.3");
    EXPECT_STREQ(model->Attribute("Height"), "0");
    EXPECT_EQ(type->FirstChildElement("PhysicalDescriptions"), nullptr);  // no weight given
    EXPECT_EQ(ReadFileBytes(dir / "check/models/3ds/box.3ds"), "3ds");
}

TEST_F(MvrExportPrepare, UnpatchableFilesGiveNoCopy) {
    ExportScratchFolders scratch;
    GdtfExportPatch patch;
    patch.weight = 3.0f;
    ASSERT_TRUE(mvrtest::WriteZip(dir / "notype.gdtf", {{"description.xml", "<GDTF><Other/></GDTF>"}}));
    // An empty path is the failure signal. It is returned for a description without FixtureType,
    // an archive without description.xml and a file that does not exist.
    EXPECT_EQ(PatchGdtfForExport((dir / "notype.gdtf").string(), patch, scratch), "");
    ASSERT_TRUE(mvrtest::WriteZip(dir / "nodesc.gdtf", {{"model.glb", "glb"}}));
    EXPECT_EQ(PatchGdtfForExport((dir / "nodesc.gdtf").string(), patch, scratch), "");
    EXPECT_EQ(PatchGdtfForExport((dir / "missing.gdtf").string(), patch, scratch), "");

    const auto broken = testsupport::CorpusFile("mvrdevelopment__libMVRgdtf/unittest/files/XMLBroken.gdtf");
    const auto empty = testsupport::CorpusFile("Firionus__opengdtf/tests/example_files/examples/channel_layout_test/"
                                               "Test@Channel_Layout_Test@v1_first_try.empty.gdtf");
    // The corpus part runs only if both files are present; the generated cases above run
    // regardless.
    if (broken && empty) {
        const std::string brokenBefore = ReadFileBytes(*broken);
        EXPECT_EQ(PatchGdtfForExport(broken->string(), patch, scratch), "");
        EXPECT_EQ(PatchGdtfForExport(empty->string(), patch, scratch), "");
        EXPECT_EQ(ReadFileBytes(*broken), brokenBefore);
    }
}

TEST_F(MvrExportPrepare, ScratchFoldersArePrivateAndRemoved) {
    std::string kept;
    {
        ExportScratchFolders scratch;
        const std::string first = scratch.Make();
        const std::string second = scratch.Make();
        EXPECT_NE(first, second);
        for (const std::string& folder : {first, second}) {
            // The folder comes back as a resolved path, so the expected parent is resolved too; a
            // plain comparison would fail where the temporary folder is reached through a symlink.
            EXPECT_EQ(fs::path(folder).parent_path(), fs::weakly_canonical(dir / "tmp"));
            EXPECT_EQ(fs::path(folder).filename().string().rfind("GDTF_", 0), 0u);
            struct stat info {};
            ASSERT_EQ(::stat(folder.c_str(), &info), 0);
            // The mask drops the file type bits; what remains must give access to the owner alone.
            EXPECT_EQ(info.st_mode & 0777, 0700u);
        }
        // Puts a file in a subfolder, so the cleanup has to remove folders recursively and not
        // just empty ones.
        ASSERT_TRUE(WriteFileBytes(fs::path(first) / "a/b.glb", "glb"));
        kept = MakeGdtfScratchFolder();  // not tracked: stays
    }
    EXPECT_EQ(TmpEntries(), std::vector<fs::path>{fs::path(kept)});
    fs::remove_all(kept);
}

TEST_F(MvrExportPrepare, ArchiveEntryCountsAndPatchedSources) {
    CORVALUME_CORPUS_FILE_OR_SKIP(source, kChannelLayout);
    // Has a patch but is no ZIP archive, so patching fails and the entry must keep its source
    // path.
    ASSERT_TRUE(WriteFileBytes(dir / "plain.gdtf", "not an archive"));
    ASSERT_TRUE(WriteFileBytes(dir / "GeneralSceneDescription.xml", "<x/>"));
    std::vector<ExportResourceEntry> entries = {
        {source.string(), "Corvalume/truss_types/truss 12m.gdtf"},
        {(dir / "plain.gdtf").string(), "plain.gdtf"},
        {(dir / "missing.glb").string(), "missing.glb"},
        {(dir / "GeneralSceneDescription.xml").string(), "GeneralSceneDescription.xml"},
    };
    GdtfExportPatch patch;
    patch.weight = 40.0f;
    GdtfPatchesByEntry patches{{"Corvalume/truss_types/truss 12m.gdtf", patch}, {"plain.gdtf", patch}};
    ExportScratchFolders scratch;
    // Works on entries in place: sourcePath is replaced where a patched copy could be made, while
    // entry names stay as they are.
    const ArchiveEntryCounts counts = PrepareArchiveEntries(entries, patches, scratch);
    // The scene description reaches 2 with a single entry in the list, so one count comes from
    // outside the list. missing.glb has no count because its source does not exist.
    EXPECT_EQ(counts,
              (ArchiveEntryCounts{
                  {"GeneralSceneDescription.xml", 2}, {"Corvalume/truss_types/truss 12m.gdtf", 1}, {"plain.gdtf", 1}}));
    EXPECT_NE(entries[0].sourcePath, source.string());
    // The copy exists only as long as scratch does, so packing has to happen within its lifetime.
    EXPECT_TRUE(fs::exists(entries[0].sourcePath));
    EXPECT_EQ(entries[1].sourcePath, (dir / "plain.gdtf").string());  // packed unchanged
    EXPECT_EQ(entries[2].sourcePath, (dir / "missing.glb").string());
}

}  // namespace
