// The import driver and the package extraction: hostile archives, long
// names, the description's name, caps, and failures that must keep the
// current project.

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include <sys/stat.h>

#include "core/base/atomic_file.h"
#include "core/base/uuid_utils.h"
#include "mvr/import/mvr_package.h"
#include "mvr/import/mvr_scene_reader.h"
#include "tests/mvr/mvr_test_support.h"

namespace fs = std::filesystem;

namespace {

using mvrtest::ImportTest;
using mvrtest::LayerXml;
using mvrtest::SceneXml;
using testsupport::RawZipEntry;

// Computed here apart from the importer, so the expected "_long" names don't come from the code
// under test. The XOR comes before the multiply, which is the order that sets FNV-1a apart from
// FNV-1. An empty string returns the start value unchanged.
std::uint64_t ReferenceFnv1a(const std::string& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    // Reading as unsigned char matters: a byte of 0x80 or more taken as a signed char would be
    // sign-extended and flip the upper 56 bits of the hash.
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// The spec goes into the XML unescaped, so callers must pass names free of characters such as &
// and <.
std::string FixtureWithSpec(const std::string& uuid, const std::string& spec) {
    return "<Fixture uuid=\"" + uuid + "\" name=\"F\"><GDTFSpec>" + spec + "</GDTFSpec></Fixture>";
}

class Package : public ImportTest {};

TEST_F(Package, HostileNamesAreSkippedAndNothingLandsOutsideTheScratchFolder) {
    const std::string longName = std::string(295, 'L') + ".gdtf";  // 300 bytes, one component
    const std::string xml = SceneXml(LayerXml("L", FixtureWithSpec("11111111-0000-0000-0000-000000000001", longName)));
    // The asset names climb with a slash, climb with a backslash, start at the root or carry a
    // drive letter. The last one stays inside the folder but is too long for a usual file system,
    // where a single name ends at 255 bytes.
    const fs::path file = WriteMvr(xml, {{"../evil.txt", "x"},
                                         {"..\\evil.txt", "x"},
                                         {"/abs.txt", "x"},
                                         {"C:\\x.txt", "x"},
                                         {longName, "long gdtf", true}});
    ASSERT_TRUE(Import(file));

    // The log shows entry names with forward slashes, so "..\\evil.txt" is reported as
    // "../evil.txt". That is why the same text stands in the list twice.
    for (const char* name : {"../evil.txt", "../evil.txt", "/abs.txt", "C:/x.txt"}) {
        const auto warns =
            Lines(Logger::WARN, std::string("Cannot create file while extracting MVR entry. entry='") + name + "'");
        ASSERT_FALSE(warns.empty()) << name;
        EXPECT_NE(warns.front().find("(asset entry skipped, continuing import)"), std::string::npos);
    }
    // Everything below TMPDIR lies in the one scratch folder.
    const std::vector<fs::path> folders = ExtractionFolders();
    ASSERT_EQ(folders.size(), 1u);
    // The walk starts at the temporary folder rather than the scratch folder, so a file that
    // escaped by one level would be met here. Work() files are not part of the claim, just what
    // lies below Tmp().
    for (const auto& item : fs::recursive_directory_iterator(Tmp())) {
        // A path outside the scratch folder gets a relative form that begins with "..", for
        // example "../evil.txt". The folder itself is allowed by the separate comparison, as the
        // walk meets it too.
        const fs::path relative = item.path().lexically_relative(folders.front());
        EXPECT_TRUE(item.path() == folders.front() || (!relative.empty() && *relative.begin() != "..")) << item.path();
        EXPECT_NE(item.path().filename(), "evil.txt");
        EXPECT_NE(item.path().filename(), "abs.txt");
    }
    const std::string folderName = folders.front().filename().string();
    // The name has a fixed length of 13 characters, and the mode checked below gives read, write
    // and search rights to the owner alone.
    EXPECT_EQ(folderName.size(), 13u);
    struct stat st {};
    ASSERT_EQ(::stat(folders.front().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The over-long entry went to "_long" under its FNV-1a hash and the
    // fixture's reference finds it there.
    const std::string hashed = "_long/" + std::to_string(ReferenceFnv1a(std::string(295, 'l') + ".gdtf")) + ".gdtf";
    // originalLength in the warning counts the full target path, folder and separator included,
    // not just the 300 bytes of the entry name.
    const std::string target = PathToUtf8String(folders.front() / PathFromUtf8(longName));
    EXPECT_TRUE(Logged(Logger::WARN, "MVR extraction remapped long path entry. entry='" + longName + "', remapped='" +
                                         hashed + "', originalLength=" + std::to_string(target.size())));
    const Fixture& fixture = Scene().fixtures.at("11111111-0000-0000-0000-000000000001");
    // The fixture's spec is rewritten to the remapped path, so later lookups below the scene
    // folder need no knowledge of the original name.
    EXPECT_EQ(fixture.gdtfSpec, hashed);
    EXPECT_EQ(testsupport::ReadFileBytes(folders.front() / hashed), "long gdtf");
}

TEST_F(Package, TargetPathsUpTo244BytesAreWrittenDirectly) {
    const fs::path folder = Tmp() / "x";
    fs::create_directories(folder);
    // Length of the folder path plus one separator: the bytes that stand before each entry name in
    // its target path.
    const std::size_t base = PathToUtf8String(folder).size() + 1;
    // Keeps the unsigned subtraction in nameOf from wrapping: it takes base and 8 more bytes from
    // the total, so base + 10 below 244 leaves at least three filler letters.
    ASSERT_LT(base + 10, 244u);
    auto nameOf = [&](std::size_t total) {
        // "dir/" and ".bin" take 4 bytes each. With a base of 30 and a total of 244 that leaves
        // 206 letters: 30 + 4 + 206 + 4 = 244. The file name alone stays below 255 bytes, so it is
        // the whole path's length that decides.
        std::string name = "dir/" + std::string(total - base - 4 - 4, 'n') + ".bin";
        EXPECT_EQ(base + name.size(), total);
        return name;
    };
    const std::string at244 = nameOf(244);
    const std::string at245 = nameOf(245);
    const fs::path archive = Work() / "edge.mvr";
    // Besides the two names on either side of the limit, the archive holds a long name without an
    // extension, two names that differ in case alone, and an entry for an empty folder.
    ASSERT_TRUE(testsupport::WriteRawZip(archive, {{at244, "a"},
                                                   {at245, "b"},
                                                   {"NoExt" + std::string(250, 'e'), "c"},
                                                   {"Case/A.GDTF", "first"},
                                                   {"case/a.gdtf", "second"},
                                                   {"empty/folder/", ""}}));
    MvrImporter importer;
    ASSERT_TRUE(importer.ExtractPackage(PathToUtf8String(archive), PathToUtf8String(folder)));
    EXPECT_EQ(testsupport::ReadFileBytes(folder / PathFromUtf8(at244)), "a");
    // One byte more and the entry is not written under its own name; its bytes are found through
    // the remap instead.
    EXPECT_FALSE(fs::exists(folder / PathFromUtf8(at245)));
    const auto& remap = importer.GetLongPathRemap();
    // The remap is keyed by the normalized name, so a lookup with the raw entry name could miss as
    // soon as the case or the slashes differ.
    ASSERT_TRUE(remap.count(NormalizeGdtfKey(at245)));
    const std::string longB = remap.at(NormalizeGdtfKey(at245));
    EXPECT_EQ(longB, "_long/" + std::to_string(ReferenceFnv1a(NormalizeGdtfKey(at245))) + ".bin");
    EXPECT_EQ(testsupport::ReadFileBytes(folder / longB), "b");
    EXPECT_EQ(importer.RemapGdtfSpec(at245), longB);
    // A name the remap doesn't hold comes back unchanged, so the call can be made for any spec,
    // remapped or not.
    EXPECT_EQ(importer.RemapGdtfSpec("Other.gdtf"), "Other.gdtf");
    // Without an extension the "_long" name is digits only.
    const std::string noExt = remap.at(NormalizeGdtfKey("NoExt" + std::string(250, 'e')));
    // The search starts at 6 to step over "_long/". Finding nothing but digits from there on also
    // rules out a stray dot at the end.
    EXPECT_EQ(noExt.find_first_not_of("0123456789", 6), std::string::npos) << noExt;
    EXPECT_TRUE(fs::is_directory(folder / "empty" / "folder"));
    // Both spellings normalize to one key, yet each short name is written as it stands, so neither
    // file overwrites the other. This expects a file system that tells upper from lower case.
    EXPECT_EQ(testsupport::ReadFileBytes(folder / "case" / "a.gdtf"), "second");
    EXPECT_EQ(testsupport::ReadFileBytes(folder / "Case" / "A.GDTF"), "first");
}

// What the import asks of its own folder is answered from what the
// extraction wrote, exactly as the file system would answer, and paths it
// cannot answer plainly are left to the file system.
TEST_F(Package, ExtractedPathsAnswerAsTheFolderDoes) {
    const fs::path folder = Tmp() / "x";
    fs::create_directories(folder);
    const std::string longName = "deep/" + std::string(260, 'n') + ".3ds";
    // An asset with a wrong checksum doesn't fail the extraction, but it must not be answered as
    // present afterwards, as the "broken.3ds" case below checks.
    RawZipEntry damaged{"models/broken.3ds", "bytes"};
    damaged.badCrc = true;
    const fs::path archive = Work() / "paths.mvr";
    // "models/truss.3ds" comes twice, so a repeated entry must still leave the path answered as
    // present.
    ASSERT_TRUE(testsupport::WriteRawZip(archive, {{"models/truss.3ds", "m"},
                                                   {"Case/A.GDTF", "g"},
                                                   {"empty/folder/", ""},
                                                   {longName, "long"},
                                                   damaged,
                                                   {"models/truss.3ds", "again"}}));
    MvrImporter importer;
    ASSERT_TRUE(importer.ExtractPackage(PathToUtf8String(archive), PathToUtf8String(folder)));
    const std::string base = PathToUtf8String(folder);
    const std::string longTarget = importer.GetLongPathRemap().at(NormalizeGdtfKey(longName));
    struct Case {
        std::string path;
        // No value means the extraction declines to answer and the caller has to ask the file
        // system; false is a firm "not there".
        std::optional<bool> expected;
    };
    // The first twelve paths get a firm answer. Case counts, a folder above a written file exists,
    // and the long entry is present under its remapped name alone, though its folder "deep" was
    // still made. "truss.3ds.glb" and "truss.3ds/inner" guard against matching by prefix. Paths
    // with "..", ".", a doubled or trailing slash, the folder itself and places outside it get no
    // answer; "xy/models" merely begins with the same letters as the folder.
    const std::vector<Case> cases = {
        {base + "/models/truss.3ds", true},
        {base + "/models", true},
        {base + "/Case/A.GDTF", true},
        {base + "/case/a.gdtf", false},
        {base + "/empty/folder", true},
        {base + "/empty", true},
        {base + "/" + longTarget, true},
        {base + "/" + longName, false},
        {base + "/deep", true},
        {base + "/models/broken.3ds", false},
        {base + "/models/truss.3ds.glb", false},
        {base + "/models/truss.3ds/inner", false},
        {base + "/models/../Case/A.GDTF", std::nullopt},
        {base + "/./models/truss.3ds", std::nullopt},
        {base + "//models/truss.3ds", std::nullopt},
        {base + "/models/", std::nullopt},
        {base, std::nullopt},
        {base + "y/models/truss.3ds", std::nullopt},
        {PathToUtf8String(Work() / "paths.mvr"), std::nullopt},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.path);
        const std::optional<bool> answer = importer.ExtractedPathExists(item.path);
        EXPECT_EQ(answer, item.expected);
        // The overload with an error code returns false where the other one would throw, as for
        // the 264-byte name in longName.
        std::error_code ec;  // a component too long for the file system: not there
        if (answer)
            EXPECT_EQ(*answer, fs::exists(PathFromUtf8(item.path), ec));
    }
}

// Deep folder names: every folder above a file is answered (the files
// themselves, too long to write in place, go to the folder of long names).
TEST_F(Package, DeepFolderNamesAreAnsweredFolderByFolder) {
    const fs::path folder = Tmp() / "x";
    fs::create_directories(folder);
    // "top" and 700 times "/d" give 1403 bytes, far beyond the 244 bytes a target path may have,
    // while each single folder name stays short.
    std::string deep = "top";
    for (int level = 0; level < 700; ++level)
        deep += "/d";
    const fs::path archive = Work() / "deep.mvr";
    ASSERT_TRUE(testsupport::WriteRawZip(archive, {{deep + "/one.txt", "1"}, {deep + "/two.txt", "2"}}));
    MvrImporter importer;
    ASSERT_TRUE(importer.ExtractPackage(PathToUtf8String(archive), PathToUtf8String(folder)));
    const std::string base = PathToUtf8String(folder) + "/";
    // The full depth, one level less, "top/d" and "top": the deepest, the one above it and the two
    // uppermost folders stand for the chain.
    for (const std::string& path : {deep, deep.substr(0, deep.size() - 2), deep.substr(0, 5), std::string("top")}) {
        SCOPED_TRACE(path.size());
        EXPECT_EQ(importer.ExtractedPathExists(base + path), std::optional<bool>(true));
        EXPECT_TRUE(fs::is_directory(PathFromUtf8(base + path)));
    }
    // The two files went to the "_long" folder, so they are absent here. "/d" would be one level
    // deeper than what was made and must not be taken for present either.
    for (const std::string& file : {std::string("/one.txt"), std::string("/two.txt"), std::string("/d")})
        EXPECT_EQ(importer.ExtractedPathExists(base + deep + file), std::optional<bool>(false)) << file;
    EXPECT_EQ(importer.GetLongPathRemap().size(), 2u);
}

// The scene lists every file the package brought, below any depth and under
// the name it was written as, but not the description itself nor the lock
// file that marks the folder as in use.
TEST_F(Package, TheSceneListsEveryFileThePackageBrought) {
    // 300 levels make the path of c.txt longer than the limit, so the list must show the "_long"
    // name and not the name in the archive.
    std::string deep = "deep";
    for (int level = 0; level < 300; ++level)
        deep += "/d";
    const std::string xml = SceneXml(LayerXml("L", ""));
    // The folder entry "empty/" brings no file and so must not turn up in the expected list.
    ASSERT_TRUE(Import(WriteMvr(xml, {{"models/a.3ds", "a"},
                                      {"b.gdtf", "b", true},
                                      {"empty/", ""},
                                      {deep + "/c.txt", "c"},
                                      {"models/sub/e.glb", "e"}})));
    const std::string longName = "_long/" + std::to_string(ReferenceFnv1a(NormalizeGdtfKey(deep + "/c.txt"))) + ".txt";
    std::vector<std::string> expected = {"b.gdtf", "models/a.3ds", "models/sub/e.glb", longName};
    // packageFiles is compared as a sorted list. The "_long" name sorts first, because '_' comes
    // before the lower-case letters.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Scene().packageFiles, expected);
}

TEST_F(Package, TheDescriptionIsFoundWhateverItsCaseButNotInASubfolder) {
    const std::string xml = SceneXml(LayerXml("L", "<Fixture name=\"A\"/>"));
    ASSERT_TRUE(Import(WriteMvr(xml, {}, "lower.mvr", "generalscenedescription.xml")));
    EXPECT_EQ(Scene().fixtures.size(), 1u);

    // Drops the lines of the import before, so that the checks below can be met by the second
    // import alone.
    ClearLines();
    EXPECT_FALSE(Import(WriteMvr(xml, {}, "sub.mvr", "sub/GeneralSceneDescription.xml")));
    EXPECT_TRUE(Logged(Logger::ERROR, "Missing GeneralSceneDescription.xml in MVR."));
    // The fixture is still the one from the first import: a package without a description is
    // refused before the scene is replaced.
    EXPECT_EQ(Scene().fixtures.size(), 1u);
}

TEST_F(Package, AnUnwritableOrDamagedDescriptionAbortsTheImport) {
    const std::string xml = SceneXml("");
    // A climbing asset is skipped with a warning, but here the file name marks the entry as the
    // description, without which there is no scene. The same failure therefore becomes an error
    // and ends the import.
    EXPECT_FALSE(Import(WriteMvr(xml, {}, "climb.mvr", "../GeneralSceneDescription.xml")));
    const auto errors = Lines(Logger::ERROR, "Cannot create file while extracting MVR entry.");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors.front().find("(required scene XML; aborting import)"), std::string::npos);
    EXPECT_TRUE(Logged(Logger::ERROR, "Failed to extract MVR file."));

    ClearLines();
    const fs::path damaged = Work() / "damaged.mvr";
    // The last flag damages the entry, as badCrc does in the path test. For an asset that is
    // tolerated; for the description it ends the import.
    ASSERT_TRUE(testsupport::WriteRawZip(damaged, {{"GeneralSceneDescription.xml", xml, true, false, true}}));
    EXPECT_FALSE(Import(damaged));
    EXPECT_EQ(Lines(Logger::ERROR, "Damaged MVR entry while extracting.").size(), 1u);
}

TEST_F(Package, CapsOnEntriesAndBytesStopTheImport) {
    const fs::path file = WriteMvr(SceneXml(""), {{"a.bin", std::string(100, 'a')}, {"b.bin", "b"}, {"c.bin", "c"}});
    MvrImporter importer;
    // The limits are given as bytes, then entries. The description and three assets make four
    // entries, one over the cap, while their bytes stay far below the million.
    importer.SetExtractionLimits({1000000, 3});
    EXPECT_FALSE(importer.ImportPackage(PathToUtf8String(file), false, true, {}));
    EXPECT_TRUE(Logged(Logger::ERROR, "MVR extraction stopped: the archive holds more than 3 entries."));
    EXPECT_TRUE(Logged(Logger::ERROR, "Failed to extract MVR file."));

    ClearLines();
    // Now the entry cap is out of reach and the bytes decide: the assets hold 102 bytes, and the
    // description takes the sum past 150. Using the same importer also shows that new limits
    // replace the earlier ones.
    importer.SetExtractionLimits({150, 100});
    EXPECT_FALSE(importer.ImportPackage(PathToUtf8String(file), false, true, {}));
    EXPECT_EQ(Lines(Logger::ERROR, "MVR extraction stopped: the archive's data exceeds 150 bytes").size(), 1u);
}

TEST_F(Package, EveryImportStartsWithItsOwnFolderAndAnEmptyRemap) {
    const std::string longName = std::string(300, 'x') + ".gdtf";
    const fs::path withLong = WriteMvr(SceneXml(""), {{longName, "g"}}, "long.mvr");
    const fs::path plain = WriteMvr(SceneXml(""), {}, "plain.mvr");
    // One importer runs both imports on purpose: a new one would start with an empty remap anyway
    // and prove nothing.
    MvrImporter importer;
    ASSERT_TRUE(importer.ImportPackage(PathToUtf8String(withLong), false, true, {}));
    EXPECT_EQ(importer.GetLongPathRemap().size(), 1u);
    ASSERT_TRUE(importer.ImportPackage(PathToUtf8String(plain), false, true, {}));
    EXPECT_TRUE(importer.GetLongPathRemap().empty());
    // The second import doesn't remove the folder of the first; both remain side by side.
    EXPECT_EQ(ExtractionFolders().size(), 2u);
}

TEST_F(Package, DriverFailuresLeaveSceneSelectionAndSettingsUntouched) {
    ConfigManager& config = ConfigManager::Get();
    config.Reset();
    // The scene, a setting and the selection each get a mark of their own, so a failure that
    // resets just one of them is noticed.
    Fixture kept;
    kept.uuid = "ffffffff-0000-0000-0000-000000000002";
    config.GetScene().fixtures[kept.uuid] = kept;
    config.SetValue("driver_sentinel", "kept");
    config.SetSelectedFixtures({kept.uuid});
    // A full copy, taken after the marks are set. The comparison at the end covers the whole
    // scene, not only the one fixture.
    const MvrScene before = config.GetScene();

    const std::string missing = PathToUtf8String(Work() / "x.txt");
    EXPECT_FALSE(Import(Work() / "x.txt"));
    EXPECT_TRUE(Logged(Logger::ERROR, "MVR file does not exist: " + missing));
    // The file is missing and its extension is wrong too. Existence is checked first, so one
    // complaint appears and not both.
    EXPECT_TRUE(Lines(Logger::ERROR, "MVR file has invalid extension").empty());

    // Without an extension the message ends after the colon and the space. In "y.Mvr.txt" the last
    // extension counts, so ".Mvr" in the middle doesn't help.
    ASSERT_TRUE(testsupport::WriteFileBytes(Work() / "x", "not a package"));
    EXPECT_FALSE(Import(Work() / "x"));
    EXPECT_TRUE(Logged(Logger::ERROR, "MVR file has invalid extension: "));
    ASSERT_TRUE(testsupport::WriteFileBytes(Work() / "y.Mvr.txt", "no"));
    EXPECT_FALSE(Import(Work() / "y.Mvr.txt"));
    EXPECT_TRUE(Logged(Logger::ERROR, "MVR file has invalid extension: .txt"));

    ASSERT_TRUE(testsupport::WriteFileBytes(Work() / "junk.mvr", "this is no zip archive"));
    EXPECT_FALSE(Import(Work() / "junk.mvr"));
    // The folder has the right extension and exists, so it passes both earlier checks and needs a
    // message of its own.
    fs::create_directories(Work() / "folder.mvr");
    ClearLines();
    EXPECT_FALSE(Import(Work() / "folder.mvr"));
    EXPECT_TRUE(Logged(Logger::ERROR, PathToUtf8String(Work() / "folder.mvr") + " is a folder, not an MVR file."));
    EXPECT_EQ(MvrImporter::LastFailure(), PathToUtf8String(Work() / "folder.mvr") + " is a folder, not an MVR file.");

    if (const auto festival = testsupport::CorpusFile("BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr")) {
        // A ZIP archive keeps its directory at the end, so the first 8192 bytes of a larger
        // package hold entries but no way to list them. The step is left out where the sample file
        // isn't available.
        const std::string head = testsupport::ReadFileBytes(*festival).substr(0, 8192);
        ASSERT_TRUE(testsupport::WriteFileBytes(Work() / "cut.mvr", head));
        EXPECT_FALSE(Import(Work() / "cut.mvr"));
    }

    EXPECT_EQ(config.GetScene(), before);
    EXPECT_EQ(config.GetValue("driver_sentinel"), "kept");
    EXPECT_EQ(config.GetSelectedFixtures(), std::vector<std::string>{kept.uuid});
    // Looks at the lines since the last ClearLines, so it covers the folder and, where available,
    // the cut package.
    EXPECT_TRUE(Lines(Logger::INFO, "Parsed scene").empty());
}

TEST_F(Package, CapitalExtensionsAreAcceptedAndExceptionsBecomeOneErrorLine) {
    const fs::path upper = WriteMvr(SceneXml(LayerXml("L", "<Fixture name=\"A\"/>")), {}, "SHOW.MVR");
    EXPECT_TRUE(Import(upper));

    ClearLines();
    // The same file was just imported, so pointing TMPDIR at a folder that doesn't exist is the
    // one thing that changed. The standard library reports such a temporary folder by an
    // exception, which the driver must turn into a single error line.
    testsupport::ScopedEnv noTemp("TMPDIR", PathToUtf8String(Tmp() / "missing"));
    EXPECT_FALSE(Import(upper));
    const auto errors = Lines(Logger::ERROR, "MVR import failed: ");
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(Package, FileSystemErrorsInTheReadersLeaveParseSceneXml) {
    // A reference that cannot be examined (a symbolic link loop) is no
    // "missing file": the error leaves the reader.
    const fs::path folder = Work() / "scene";
    fs::create_directories(folder);
    // The link names itself, so following it ends in a loop error and not in "no such file". A
    // check that treats both alike would report the reference as missing.
    fs::create_symlink("loop.gdtf", folder / "loop.gdtf");
    const fs::path xml = folder / "GeneralSceneDescription.xml";
    ASSERT_TRUE(testsupport::WriteFileBytes(
        xml, SceneXml(LayerXml("L", FixtureWithSpec("22222222-0000-0000-0000-000000000001", "loop.gdtf")))));
    MvrImporter importer;
    // ParseSceneXml is called directly, because the full import catches exceptions and logs them,
    // which would hide that this one left the reader.
    EXPECT_THROW(importer.ParseSceneXml(PathToUtf8String(xml), false, true, {}), fs::filesystem_error);
}

TEST_F(Package, EntryNamesInCodePage437AndUtf8ReachTheirReferences) {
    const std::string xml =
        SceneXml(LayerXml("L", FixtureWithSpec("33333333-0000-0000-0000-000000000001", "Caf\xC3\xA9 Spot.gdtf") +
                                   FixtureWithSpec("33333333-0000-0000-0000-000000000002", "M\xC3\xBCnchen.gdtf")));
    // Byte 0x82 is é in code page 437, while the XML writes the same letter as the UTF-8 pair C3
    // A9, so the entry name has to be converted before the reference can match. The second name is
    // UTF-8 already and must come through unchanged; converted again, its ü would turn into two
    // other characters.
    ASSERT_TRUE(Import(WriteMvr(xml, {{"Caf\x82 Spot.gdtf", "cp437"}, {"M\xC3\xBCnchen.gdtf", "utf8", false, true}})));
    EXPECT_EQ(Scene().fixtures.at("33333333-0000-0000-0000-000000000001").gdtfSpec, "Caf\xC3\xA9 Spot.gdtf");
    EXPECT_EQ(Scene().fixtures.at("33333333-0000-0000-0000-000000000002").gdtfSpec, "M\xC3\xBCnchen.gdtf");
    EXPECT_TRUE(fs::exists(PathFromUtf8(Scene().basePath) / PathFromUtf8("Caf\xC3\xA9 Spot.gdtf")));
}

}  // namespace

namespace {

struct OpenFailureCase {
    const char* name;
    std::string bytes;
    std::string reason;  // the text before the path; empty: the line is `missing`
};

// Bytes that look like nothing: no "PK" anywhere.
std::string Noise(std::size_t size) {
    std::string bytes;
    // A fixed start value makes the noise the same on each run, so a failure can be repeated.
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps at 32 bits by definition, which this generator relies on.
        state = state * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        char c = static_cast<char>(state >> 24);
        // With each 'P' turned into 'Q' no "PK" can form, so a search for ZIP signatures finds
        // nothing to hold on to.
        bytes += c == 'P' ? 'Q' : c;
    }
    return bytes;
}

class OpenFailure : public ImportTest {};

TEST_F(OpenFailure, EachFailureSaysWhy) {
    const std::string xml = SceneXml(LayerXml("L", "<Fixture name=\"A\"/>"));
    const std::string archive =
        testsupport::BuildRawZip({{"GeneralSceneDescription.xml", xml, true}, {"asset.bin", Noise(4000)}});
    const std::string missing = "Missing GeneralSceneDescription.xml in MVR.";
    // The file names serve as labels in the failure output. Taking 10 bytes off the end cuts into
    // the end record, which is at least 22 bytes long, so it can no longer be found although the
    // entries are whole. The checksum case has an intact directory and must name the damaged entry
    // instead. The archive without a description is sound as a ZIP file and gets the plain
    // "missing" line.
    const OpenFailureCase cases[] = {
        {"empty.mvr", "", "Not an MVR file (no ZIP archive): "},
        {"noise.mvr", Noise(3000), "Not an MVR file (no ZIP archive): "},
        {"text.mvr", "this is no zip archive", "Not an MVR file (no ZIP archive): "},
        {"cut.mvr", archive.substr(0, archive.size() / 2),
         "Damaged MVR file (no end of central directory record, the file is cut short): "},
        {"cut_in_directory.mvr", archive.substr(0, archive.size() - 10),
         "Damaged MVR file (no end of central directory record, the file is cut short): "},
        {"bad_checksum.mvr", testsupport::BuildRawZip({{"GeneralSceneDescription.xml", xml, true, false, true}}),
         "Damaged MVR file (entry 'GeneralSceneDescription.xml' is damaged): "},
        {"no_description.mvr", testsupport::BuildRawZip({{"asset.bin", "x"}}), ""},
    };
    for (const auto& c : cases) {
        ClearLines();
        const fs::path path = Work() / c.name;
        ASSERT_TRUE(testsupport::WriteFileBytes(path, c.bytes));
        const std::string expected = c.reason.empty() ? missing : c.reason + PathToUtf8String(path);
        // Declared before the handler that writes into it by reference, so it is destroyed after
        // the handler has been removed.
        std::vector<console_sink::Line> shown;
        console_sink::ScopedHandler console([&](const console_sink::Line& line) { shown.push_back(line); });
        EXPECT_FALSE(Import(path)) << c.name;
        const auto errors = Lines(Logger::ERROR);
        ASSERT_FALSE(errors.empty()) << c.name;
        // Other error lines may come earlier, so the last one is compared: it, LastFailure and the
        // console must carry the same text.
        EXPECT_EQ(errors.back(), expected) << c.name;
        EXPECT_EQ(MvrImporter::LastFailure(), expected) << c.name;
        ASSERT_FALSE(shown.empty()) << c.name;
        EXPECT_EQ(console_sink::DisplayText(shown.back()), "[ERROR] " + expected) << c.name;
        // A refused file never reads as a missing description, and leaves
        // no scratch folder behind.
        if (!c.reason.empty()) {
            EXPECT_TRUE(Lines(Logger::ERROR, missing).empty()) << c.name;
        }
        // This holds for the missing description too, where the archive itself could be unpacked.
        EXPECT_TRUE(ExtractionFolders().empty()) << c.name;
    }
    ASSERT_TRUE(Import(WriteMvr(xml)));
    // A success clears the reason left by the last failure, so an old message can't be shown for a
    // good file. Its scratch folder stays, as the scene refers to the files in it.
    EXPECT_TRUE(MvrImporter::LastFailure().empty());
    EXPECT_EQ(ExtractionFolders().size(), 1u);
}

}  // namespace

namespace {

class SceneFailure : public ImportTest {};

// Failures found once the package is open give their reason, never a
// scratch path; a project package handed to the MVR import points to the
// command that opens it.
TEST_F(SceneFailure, EachFailureSaysWhy) {
    const std::string xml = SceneXml(LayerXml("L", "<Fixture name=\"A\"/>"));
    // The 100000 elements are never closed. The nesting limit must be reported first, not the
    // missing end tags, and without running out of stack.
    std::string deep = "<?xml version=\"1.0\"?>\n<GeneralSceneDescription>\n";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    const fs::path project = Work() / "show.cvlm";
    // "scene.mvr" holds two bytes and can't be opened as an archive, so the project must be
    // recognized without reading it.
    ASSERT_TRUE(testsupport::WriteRawZip(project, {{"config.json", "{}"}, {"scene.mvr", "PK"}}));
    // The same bytes under the .mvr extension: the hint has to come from the content, while
    // show.cvlm must get it in place of the complaint about its extension.
    const fs::path projectAsMvr = Work() / "show-renamed.mvr";
    fs::copy_file(project, projectAsMvr);
    const std::string projectText = "This is a Corvalume project: open it with File > Load...";
    struct Case {
        fs::path file;
        std::string reason;
        // Set where the message goes on with a number, a line or a limit, that the test leaves
        // open.
        bool prefixOnly;
    };
    const Case cases[] = {
        {WriteMvr(xml.substr(0, xml.size() / 2), {}, "cut.mvr"),
         "The scene description is damaged or cut short: its XML cannot be read at line ", true},
        {WriteMvr(deep, {}, "deep.mvr"), "The scene description nests its elements deeper than ", true},
        {WriteMvr("<?xml version=\"1.0\"?><Foo/>", {}, "foo.mvr"),
         "The scene description has no GeneralSceneDescription element.", false},
        {project, projectText, false},
        {projectAsMvr, projectText, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PathToUtf8String(c.file));
        EXPECT_FALSE(Import(c.file));
        const std::string& failure = MvrImporter::LastFailure();
        if (c.prefixOnly)
            EXPECT_EQ(failure.substr(0, c.reason.size()), c.reason) << failure;
        else
            EXPECT_EQ(failure, c.reason);
        EXPECT_EQ(failure.find(PathToUtf8String(fs::temp_directory_path())), std::string::npos) << failure;
    }

    // A member beyond the extraction caps names the cap.
    const fs::path large = WriteMvr(xml, {{"unused.bin", std::string(4000, 'u')}}, "large.mvr");
    MvrImporter importer;
    importer.SetExtractionLimits({1000, 100});
    EXPECT_FALSE(importer.ImportPackage(PathToUtf8String(large), false, true, {}));
    // Searching backwards from position 0 can match at the start alone, so this is a "begins with"
    // check.
    EXPECT_EQ(importer.Failure().rfind("The MVR file is too large to unpack safely: the archive's data exceeds ", 0),
              0u)
        << importer.Failure();
    // The same file passes with the default limits, which shows that the refusal came from the
    // caps and not from the archive.
    ASSERT_TRUE(MvrImporter::ImportFromFile(PathToUtf8String(large), false, true, {}));
}

}  // namespace

namespace {

class LongText : public ImportTest {};

// A name far beyond any real one is cut to its first 4 KiB (on a whole
// UTF-8 character) with a warning naming the element; the rest of the scene
// reads as usual, also when the description is read piece by piece.
TEST_F(LongText, AnOverlongNameIsCutWithAWarning) {
    // The single "x" puts each two-byte é at an odd offset. One of them covers bytes 4095 and
    // 4096, so a cut at 4096 would split it, and the name must end at 4095 bytes.
    std::string name = "x";
    for (int i = 0; i < 3000; ++i)
        name += "\xC3\xA9";  // é
    // 8 << 20 is 8388608 bytes, the number the warning must give. The letters take one byte each,
    // so this name keeps the full 4096.
    const std::string huge(8u << 20, 'n');
    const std::string objects = "<SceneObject uuid=\"5c000000-0000-4000-8000-000000000001\" name=\"" + name +
                                "\"><Matrix>{1,0,0}{0,1,0}{0,0,1}{0,0,0}</Matrix></SceneObject>"
                                "<SceneObject uuid=\"5c000000-0000-4000-8000-000000000002\" name=\"" +
                                huge + "\"><Matrix>{1,0,0}{0,1,0}{0,0,1}{0,0,0}</Matrix></SceneObject>";
    const fs::path file = WriteMvr(SceneXml(LayerXml("L", objects)), {}, "long.mvr");
    // Both ways of reading must give the same names and warnings.
    for (const bool piecewise : {true, false}) {
        SCOPED_TRACE(piecewise ? "piece by piece" : "as one document");
        SetPiecewiseSceneReading(piecewise);
        ClearLines();
        ASSERT_TRUE(Import(file));
        const auto& objectsRead = Scene().sceneObjects;
        ASSERT_EQ(objectsRead.size(), 2u);
        EXPECT_EQ(objectsRead.at("5c000000-0000-4000-8000-000000000001").name, name.substr(0, 4095));
        EXPECT_EQ(objectsRead.at("5c000000-0000-4000-8000-000000000002").name, huge.substr(0, 4096));
        const auto warnings = Lines(Logger::WARN, "MVR import: the name of SceneObject (uuid ");
        ASSERT_EQ(warnings.size(), 2u);
        // Both warnings share the searched opening, so the uuid and the length tie one of them to
        // the second object.
        EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                                [](const std::string& line) {
                                    return line.find("5c000000-0000-4000-8000-000000000002) is 8388608 bytes long; "
                                                     "only its first 4096 bytes are read.") != std::string::npos;
                                }),
                  1);
    }
    // The setting outlasts the test, so it is left on for the tests that follow.
    SetPiecewiseSceneReading(true);
}

}  // namespace

namespace {

class FullTemporaryFolder : public ImportTest {};

// A good MVR file whose scene description cannot be written into a full
// temporary folder is not called damaged.
TEST_F(FullTemporaryFolder, TheImportSaysTheFolderIsFullNotTheFile) {
    const fs::path file = WriteMvr(SceneXml(LayerXml("L", "<Fixture name=\"A\"/>")), {}, "good.mvr");
    // Stands in for the write call and fails as the system's own does on a full disk: it returns
    // -1 with errno set to ENOSPC, from which the importer must take the reason.
    SetDescriptorWriteForTests([](int, const void*, std::size_t) -> long {
        errno = ENOSPC;
        return -1;
    });
    const bool imported = Import(file);
    // Removed before the checks, so that the second import below writes normally again.
    SetDescriptorWriteForTests(nullptr);
    EXPECT_FALSE(imported);
    EXPECT_EQ(MvrImporter::LastFailure(), "The temporary folder " + PathToUtf8String(fs::temp_directory_path()) +
                                              " has no space left; the MVR file is not damaged.");
    // The very same file now imports, which bears out the message that it isn't damaged.
    EXPECT_TRUE(Import(file));
}

}  // namespace
