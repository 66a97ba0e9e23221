// Loading truss files into truss records, the per-user extraction cache and
// the conversion of legacy archives.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/base/path_utils.h"
#include "core/scene/scene_types.h"
#include "core/dictionaries/truss_gdtf.h"
#include "core/dictionaries/truss_loader.h"
#include "truss_test_support.h"

namespace fs = std::filesystem;
using testsupport::RawZipEntry;
using testsupport::ReadFileBytes;
using trusstest::TrussDescription;

namespace {

using TrussLoaderTest = trusstest::TrussFilesTest;

// A record as it looks inside a scene, with id, layer and position set. Tests pass it in to see
// whether loading clears these fields or, on failure, leaves them alone.
Truss PlacedRecord() {
    Truss truss;
    truss.uuid = "0b5e4a58-0000-4000-8000-000000000001";
    truss.layer = "Rig";
    truss.transform.o = {1.0f, 2.0f, 3.0f};
    return truss;
}

}  // namespace

TEST_F(TrussLoaderTest, OtherExtensionsNameTheFileWithoutReadingIt) {
    // None of these files exists, yet loading succeeds: for such extensions, or none at all, the
    // name is simply stored. Whether the file can be read has to be found out later by whoever
    // uses the path.
    for (const char* name : {"x.glb", "/nowhere/y.3ds", "z"}) {
        Truss truss = PlacedRecord();
        ASSERT_TRUE(LoadTrussDefinition(name, truss));
        Truss expected;
        expected.symbolFile = name;
        expected.modelFile = name;
        // The whole record is compared, so this also proves that uuid, layer and transform went
        // back to their defaults.
        EXPECT_EQ(truss, expected) << name;
    }
}

// The upper-case extension shows that the file type is recognised without regard to case. Sizes
// are read as metres and stored as millimetres, so 2.5 becomes 2500, and the absent Height
// attribute gives 0.
TEST_F(TrussLoaderTest, ReadsTheFieldsOfATrussGdtf) {
    const fs::path gdtf = WriteZip(
        "Box.GDTF",
        {{"description.xml",
          TrussDescription(
              R"(Length="2.5" Width="0.3" File="frame")",
              R"(<PhysicalDescriptions><Properties><Weight Value="18.25"/></Properties></PhysicalDescriptions>)"),
          true},
         {"models/3ds/frame.3ds", "3ds data"}});
    Truss truss = PlacedRecord();
    ASSERT_TRUE(LoadTrussDefinition(PathToUtf8String(gdtf), truss));
    // Placement belongs to the scene and not to the type file, so the caller has to put uuid,
    // layer and transform back after loading.
    EXPECT_TRUE(truss.uuid.empty());
    EXPECT_TRUE(truss.layer.empty());
    EXPECT_EQ(truss.transform, Matrix{});
    EXPECT_EQ(truss.name, "Box 30");
    EXPECT_EQ(truss.model, "Box 30");
    EXPECT_EQ(truss.manufacturer, "Acme");
    EXPECT_FLOAT_EQ(truss.lengthMm, 2500.0f);
    EXPECT_FLOAT_EQ(truss.widthMm, 300.0f);
    EXPECT_EQ(truss.heightMm, 0.0f);
    EXPECT_FLOAT_EQ(truss.weightKg, 18.25f);
    EXPECT_EQ(truss.gdtfMode, "Default");  // no DMX mode
    // The File value frame is a stem; the reader finds the extension by looking for matching files
    // in the extracted model folders.
    EXPECT_EQ(fs::path(truss.symbolFile), GetTrussGdtfCacheFolder(gdtf) / "models/3ds/frame.3ds");
}

// The model has no File attribute here, so the stem main is searched for. The glTF file wins over
// the 3ds file, an .svg alone is enough for success, and other.3ds is not considered because its
// stem differs.
TEST_F(TrussLoaderTest, ModelSearchOrderAndMissingModels) {
    const std::string withMode = R"(<DMXModes><DMXMode Name="Mode A"/></DMXModes>)";
    const struct {
        const char* name;
        std::vector<RawZipEntry> models;
        bool result;
        const char* symbol;  // relative to the cache folder, "" for none
    } cases[] = {
        {"both.gdtf", {{"models/3ds/main.3ds", "3"}, {"models/gltf/main.glb", "g"}}, true, "models/gltf/main.glb"},
        {"svg.gdtf", {{"models/svg/main.svg", "<svg/>"}}, true, "models/svg/main.svg"},
        {"none.gdtf", {{"models/3ds/other.3ds", "3"}}, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RawZipEntry> entries{{"description.xml", TrussDescription(R"(Length="1")", withMode)}};
        entries.insert(entries.end(), c.models.begin(), c.models.end());
        const fs::path gdtf = WriteZip(c.name, entries);
        Truss truss;
        EXPECT_EQ(ReadTrussGdtf(PathToUtf8String(gdtf), truss), c.result);
        // Testing the first character separates a real relative path from the empty string.
        // Without that test, the empty case would expect the cache folder itself instead of no
        // symbol file.
        EXPECT_EQ(truss.symbolFile,
                  *c.symbol ? PathToUtf8String(GetTrussGdtfCacheFolder(gdtf) / c.symbol) : std::string());
        // What the description holds is filled in either way.
        EXPECT_EQ(truss.name, "Box 30");
        // A false result therefore does not mean an empty record: when only the model is missing,
        // the caller still gets name, sizes and mode.
        EXPECT_FLOAT_EQ(truss.lengthMm, 1000.0f);
        EXPECT_EQ(truss.gdtfMode, "Mode A");
        EXPECT_EQ(truss.gdtfSpec, PathToUtf8String(gdtf));
    }
}

TEST_F(TrussLoaderTest, UnreadableArchivesGiveFalse) {
    Truss truss = PlacedRecord();
    EXPECT_FALSE(ReadTrussGdtf(PathToUtf8String(Work() / "missing.gdtf"), truss));
    // Only the missing file is checked for leaving the record as it was. The cases below check the
    // return value alone, so callers should not count on old contents after those failures.
    EXPECT_EQ(truss, PlacedRecord());  // untouched

    const fs::path notZip = WriteFile("text.gdtf", "not an archive");
    EXPECT_FALSE(ReadTrussGdtf(PathToUtf8String(notZip), truss));
    // Well-formed XML without a FixtureType is refused just like the truncated document below.
    const fs::path noType = WriteZip("notype.gdtf", {{"description.xml", "<GDTF/>"}});
    EXPECT_FALSE(ReadTrussGdtf(PathToUtf8String(noType), truss));
    const fs::path brokenXml = WriteZip("broken.gdtf", {{"description.xml", "<GDTF><FixtureType"}});
    EXPECT_FALSE(ReadTrussGdtf(PathToUtf8String(brokenXml), truss));
}

TEST_F(TrussLoaderTest, CorpusBrokenXmlIsNoTrussType) {
    CORVALUME_CORPUS_FILE_OR_SKIP(broken, "mvrdevelopment__libMVRgdtf/unittest/files/XMLBroken.gdtf");
    Truss truss;
    EXPECT_FALSE(LoadTrussDefinition(PathToUtf8String(broken), truss));
}

TEST_F(TrussLoaderTest, ClimbingEntryFailsEveryReadAndLeavesNoCache) {
    // The climbing entry comes last, after a description and model that would be enough by
    // themselves, so one bad entry has to fail the whole archive.
    const fs::path gdtf = WriteZip(
        "evil.gdtf",
        {{"description.xml", TrussDescription("")}, {"models/gltf/main.glb", "glb"}, {"../evil.txt", "outside"}});
    // The second attempt matters: if the first left a partly extracted folder, the next read could
    // take it for a finished cache and succeed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Truss truss;
        EXPECT_FALSE(ReadTrussGdtf(PathToUtf8String(gdtf), truss)) << "attempt " << attempt;
    }
    EXPECT_TRUE(CacheFolders().empty());
    // From a folder directly below the cache base, the entry would land in the cache base itself.
    // The level above is checked too, in case extraction starts from a different depth.
    EXPECT_FALSE(fs::exists(CacheBase().parent_path() / "evil.txt"));
    EXPECT_FALSE(fs::exists(CacheBase() / "evil.txt"));
}

TEST_F(TrussLoaderTest, CacheFolderIsPrivateAndFollowsTheFileVersion) {
    const fs::path gdtf =
        WriteZip("box.gdtf", {{"description.xml", TrussDescription("")}, {"models/gltf/main.glb", "first"}});
    Truss truss;
    ASSERT_TRUE(ReadTrussGdtf(PathToUtf8String(gdtf), truss));
    const fs::path first = GetTrussGdtfCacheFolder(gdtf);
    EXPECT_EQ(first.parent_path(), CacheBase());
    struct stat info {};
    ASSERT_EQ(::stat(CacheBase().c_str(), &info), 0);
    // The mask keeps only the permission bits. Owner-only access is expected on the base as well
    // as on the folder of the single archive.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(first.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A rewritten file gets a folder of its own.
    ASSERT_TRUE(testsupport::WriteRawZip(
        gdtf, {{"description.xml", TrussDescription("")}, {"models/gltf/main.glb", "second"}}));
    // Both writes can fall within one timestamp step of the file system, so the time is moved on
    // by five seconds to make the change certain to be seen.
    fs::last_write_time(gdtf, fs::last_write_time(gdtf) + std::chrono::seconds(5));
    ASSERT_TRUE(ReadTrussGdtf(PathToUtf8String(gdtf), truss));
    EXPECT_NE(GetTrussGdtfCacheFolder(gdtf), first);
    EXPECT_EQ(ReadFileBytes(truss.symbolFile), "second");
    // The folder of the earlier version stays in place; reading a newer version does not clear it
    // away.
    EXPECT_EQ(CacheFolders().size(), 2u);
}

TEST_F(TrussLoaderTest, HalfWrittenCacheFolderIsExtractedAgain) {
    const fs::path gdtf =
        WriteZip("box.gdtf", {{"description.xml", TrussDescription("")}, {"models/gltf/main.glb", "glb"}});
    // The folder can be worked out before any read, because it depends on the archive and not on
    // what has been extracted.
    const fs::path cache = GetTrussGdtfCacheFolder(gdtf);
    // Creates the cache folder with a file in it but without a finished extraction. The mere
    // existence of the folder must therefore not count as a cache hit.
    ASSERT_TRUE(testsupport::WriteFileBytes(cache / "models/gltf/stale.glb", "stale"));
    Truss truss;
    ASSERT_TRUE(ReadTrussGdtf(PathToUtf8String(gdtf), truss));
    EXPECT_EQ(ReadFileBytes(truss.symbolFile), "glb");
    // The stale file is gone, so the folder is rebuilt from scratch and not merged with what was
    // there.
    EXPECT_FALSE(fs::exists(cache / "models/gltf/stale.glb"));
}

TEST_F(TrussLoaderTest, LegacyArchivesAreConverted) {
    // Sizes may be whole or fractional numbers and are already in millimetres. An unknown member
    // of another type, such as the array, is ignored.
    const std::string metadata =
        R"({"Manufacturer": "Old Co", "Name": "T30", "Length_mm": 3000, "Width_mm": 290, "Height_mm": 290.5,
            "Weight_kg": 14, "Other": [1]})";
    // The metadata is found by its file name at any depth, here two folders down, and entries of
    // unrelated types are skipped.
    const fs::path archive = WriteZip("truss.GTRUSS", {{"nested/deeper/Truss.json", metadata},
                                                       {"models/a.3ds", "first"},
                                                       {"b.glb", "geometry"},
                                                       {"plan.svg", "<svg/>"},
                                                       {"readme.txt", "skipped"}});
    Truss truss = PlacedRecord();
    ASSERT_TRUE(LoadTrussDefinition(PathToUtf8String(archive), truss));
    // The converted file goes next to the archive with the same stem and a lower-case extension,
    // so truss.GTRUSS gives truss.gdtf.
    const fs::path sibling = Work() / "truss.gdtf";
    EXPECT_TRUE(fs::exists(sibling));
    // After conversion the record refers to the new file and no longer to the legacy archive.
    EXPECT_EQ(truss.modelFile, PathToUtf8String(sibling));
    EXPECT_EQ(truss.gdtfSpec, PathToUtf8String(sibling));
    EXPECT_EQ(truss.manufacturer, "Old Co");
    EXPECT_EQ(truss.model, "T30");  // "Name" stands in for a missing "Model"
    EXPECT_NEAR(truss.lengthMm, 3000.0f, 0.01f);
    EXPECT_NEAR(truss.heightMm, 290.5f, 0.01f);
    EXPECT_FLOAT_EQ(truss.weightKg, 14.0f);
    EXPECT_EQ(ReadFileBytes(truss.symbolFile), "geometry");  // the later model wins
    EXPECT_EQ(trusstest::ArchiveEntryNames(sibling),
              (std::vector<std::string>{"description.xml", "models/gltf/main.glb", "models/svg/main.svg"}));
    EXPECT_TRUE(TmpEntries().empty());
}

// The archive's content is plain text, so success is only possible if the sibling is used. This
// also means that later changes to the archive have no effect while the sibling exists.
TEST_F(TrussLoaderTest, AnExistingSiblingIsReadWithoutOpeningTheArchive) {
    const fs::path archive = WriteFile("frame.gtruss", "not even an archive");
    ASSERT_TRUE(testsupport::WriteRawZip(Work() / "frame.gdtf",
                                         {{"description.xml", TrussDescription("")}, {"models/gltf/main.glb", "glb"}}));
    Truss truss;
    ASSERT_TRUE(LoadTrussDefinition(PathToUtf8String(archive), truss));
    EXPECT_EQ(truss.gdtfSpec, PathToUtf8String(Work() / "frame.gdtf"));
}

// Entry names are matched exactly, so truss.json and a.GLB count as missing although the archive's
// own extension may be in any case. Metadata of the wrong type is refused and not converted: the
// text 3000 is no length and the number 30 is no model name.
TEST_F(TrussLoaderTest, LegacyArchiveErrors) {
    const struct {
        const char* name;
        std::vector<RawZipEntry> entries;
        const char* error;
    } cases[] = {
        {"lower.gtruss",
         {{"truss.json", R"({"Model": "T"})"}, {"a.glb", "g"}},
         "Legacy archive is missing Truss.json or geometry"},
        {"nomodel.gtruss",
         {{"Truss.json", R"({"Model": "T"})"}, {"plan.svg", "<svg/>"}},
         "Legacy archive is missing Truss.json or geometry"},
        {"upper.gtruss",
         {{"Truss.json", R"({"Model": "T"})"}, {"a.GLB", "g"}},
         "Legacy archive is missing Truss.json or geometry"},
        {"textsize.gtruss",
         {{"Truss.json", R"({"Length_mm": "3000"})"}, {"a.glb", "g"}},
         "Invalid Truss.json metadata"},
        {"textname.gtruss", {{"Truss.json", R"({"Model": 30})"}, {"a.glb", "g"}}, "Invalid Truss.json metadata"},
        {"array.gtruss", {{"Truss.json", R"([1, 2])"}, {"a.glb", "g"}}, "Invalid Truss.json metadata"},
        {"syntax.gtruss", {{"Truss.json", R"({"Model": )"}, {"a.glb", "g"}}, "Invalid Truss.json metadata"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path archive = WriteZip(c.name, c.entries);
        TrussGdtfInput input;
        std::string error;
        // Each archive goes through all three entry points: unpacking into an input, converting to
        // a file, and loading into a record. The two that report errors must give the same text.
        EXPECT_FALSE(ConvertLegacyTrussArchive(archive, input, &error));
        EXPECT_EQ(error, c.error);
        // Cleared so that the next check cannot pass on the message left by the first call.
        error.clear();
        EXPECT_FALSE(ConvertLegacyTrussToGdtf(archive, Work() / "out.gdtf", &error));
        EXPECT_EQ(error, c.error);
        Truss truss;
        EXPECT_FALSE(LoadTrussDefinition(PathToUtf8String(archive), truss));
    }
    // A failed conversion must not create the output file or leave unpacked files in TMPDIR.
    EXPECT_FALSE(fs::exists(Work() / "out.gdtf"));
    EXPECT_TRUE(TmpEntries().empty());

    std::string error;
    TrussGdtfInput input;
    EXPECT_FALSE(ConvertLegacyTrussArchive(Work() / "missing.gtruss", input, &error));
    EXPECT_EQ(error, "Failed to open legacy truss archive");
}

TEST_F(TrussLoaderTest, LegacyConversionFailsInAFolderThatCannotBeWritten) {
    // Root may write regardless of permission bits, so the failure this test relies on would not
    // happen.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not apply to root";
    const fs::path archive = WriteZip("locked/frame.gtruss", {{"Truss.json", R"({"Model": "F"})"}, {"f.glb", "g"}});
    // Read and execute let the archive be found and opened, but without write permission the
    // sibling cannot be created. Loading then fails as a whole instead of using the unpacked
    // geometry.
    fs::permissions(archive.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    Truss truss;
    EXPECT_FALSE(LoadTrussDefinition(PathToUtf8String(archive), truss));
    // Restored before the final check so that the folder can be emptied when the test's temporary
    // directory is removed.
    fs::permissions(archive.parent_path(), fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(archive.parent_path() / "frame.gdtf"));
}

TEST(TrussLoaderHelpers, PathHelpers) {
    EXPECT_EQ(core::LowerCaseExtension("a/B.GLB"), ".glb");
    EXPECT_EQ(core::LowerCaseExtension("a/noext"), "");
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "models/3ds/main.3ds", "x"));
    // Candidates are tried in the given order and the first one on disk is returned joined to the
    // base folder. When none exists the result is an empty path, which callers have to test for.
    EXPECT_EQ(FindFirstExistingPath(dir.path(), {"models/gltf/main.glb", "models/3ds/main.3ds"}),
              dir.path() / "models/3ds/main.3ds");
    EXPECT_EQ(FindFirstExistingPath(dir.path(), {"models/gltf/main.glb"}), fs::path());
}
