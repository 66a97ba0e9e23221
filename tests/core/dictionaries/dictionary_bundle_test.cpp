/*
 * Builds ZIP bundles of dictionary assets and checks what ImportDictionaryBundle makes of them. An
 * import unpacks the archive into a staging folder, checks the manifest and its assets, copies the
 * assets into the user's library and writes a dictionary whose entries point at those copies. That
 * dictionary lies in the staging folder, so it must be imported before RemoveBundleStagingFolder
 * is called. RemoveBundleLibraryCopies takes the copied files back. The tests share the temporary
 * folders of DictionaryLibraryTest and look in them for leftovers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/file_hash.h"
#include "core/dictionaries/dictionary_bundle.h"
#include "core/dictionaries/dictionary_import.h"
#include "core/dictionaries/fixture_dictionary.h"
#include "dictionary_test_library.h"
#include "gdtf_test_archives.h"

namespace fs = std::filesystem;
using gdtftest::ZipEntrySpec;
using nlohmann::json;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// Start of the staging folders' names; TempEntries uses it to find any that an import left behind.
const char* const kStagingPrefix = "corvalume-dictionary-bundle-";

// The checksum is taken from the bytes given here, not from the archive, so a test can list an
// asset that the archive lacks or holds with other content.
json Asset(const std::string& path, const std::string& bytes) {
    return {{"path", path}, {"checksum", FormatBundleChecksum(bytes)}};
}

json Manifest(const std::string& type, const json& entries, const json& assets) {
    return {
        {"kind", "corvalume.dictionary_bundle"}, {"dictionary_type", type}, {"entries", entries}, {"assets", assets}};
}

// Writes the bundles into the test folder and lists what arrives in the library. A bundle always
// gets its manifest as the first archive entry, which matters for the tests where unpacking stops
// part way.
class DictionaryBundleTest : public dictionarytest::DictionaryLibraryTest {
protected:
    fs::path WriteBundle(const std::string& name, const json& manifest, std::vector<ZipEntrySpec> files) {
        files.insert(files.begin(), ZipEntrySpec{"manifest.json", manifest.dump(), true});
        const fs::path path = dir / name;
        // EXPECT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(gdtftest::WriteZip(path, files));
        return path;
    }
    // A one-asset trusses bundle whose manifest can be bent by `edit`.
    template <typename Edit>
    fs::path TrussBundle(Edit edit) {
        json manifest =
            Manifest("trusses", {{"Truss A", "assets/a.gdtf"}}, json::array({Asset("assets/a.gdtf", "truss a")}));
        // The edit touches the manifest alone. The archive always holds "truss a" as
        // assets/a.gdtf, so any disagreement comes from the edit.
        edit(manifest);
        return WriteBundle("trusses.zip", manifest, {{"assets/a.gdtf", "truss a"}});
    }
    std::vector<std::string> LibraryFiles(const std::string& subfolder) const {
        std::vector<std::string> names;
        // With the error code a missing library folder gives an empty list instead of an
        // exception. The names are sorted below because the order of a directory listing is not
        // specified.
        std::error_code ec;
        for (const auto& item : fs::directory_iterator(writable / subfolder, ec)) {
            names.push_back(item.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace

// The sum is written as a prefix and sixteen lower-case hex digits and is compared as text. Any
// change to the sum or its form would make the import refuse bundles that already carry checksums.
TEST(DictionaryBundleChecksum, PinnedValues) {
    EXPECT_EQ(FormatBundleChecksum(""), "fnv1a64:43564c4d42444c31");  // the start value
    EXPECT_EQ(FormatBundleChecksum("a"), "fnv1a64:afeff7479a0dabf0");
    EXPECT_EQ(FormatBundleChecksum("corvalume"), "fnv1a64:b6b9c36e0f474ecf");
}

TEST_F(DictionaryBundleTest, FixturesBundleLandsInTheLibraryAndImports) {
    CORVALUME_CORPUS_FILE_OR_SKIP(china,
                                  "michaelhugi__gdtf_parser/test/China@36x10_Wash_LED_Moving_Light@2022-02-23-3.gdtf");
    CORVALUME_CORPUS_FILE_OR_SKIP(sgm, "michaelhugi__gdtf_parser/test/SGM_Light@G-7_Spot@Rev_A.gdtf");
    CORVALUME_CORPUS_FILE_OR_SKIP(bora, "heliostate__OpenGDTFLibrary/repacked/Ayrton@Bora.gdtf");
    const std::string chinaBytes = ReadFileBytes(china);
    const std::string sgmBytes = ReadFileBytes(sgm);
    const std::string boraBytes = ReadFileBytes(bora);
    // The three forms an entry may take: a plain path, an object with "path" and further fields
    // such as "mode", and an object with "file", which wins over "path".
    const json entries = {{"China Wash", "assets/china.gdtf"},
                          {"SGM G-7", {{"path", "gdtf/SGM_Light@G-7_Spot@Rev_A.gdtf"}, {"mode", "Standard"}}},
                          {"Bora", {{"file", "assets/Ayrton@Bora.gdtf"}, {"path", "ignored"}}}};
    const json assets =
        json::array({Asset("assets/china.gdtf", chinaBytes), Asset("gdtf/SGM_Light@G-7_Spot@Rev_A.gdtf", sgmBytes),
                     Asset("assets/Ayrton@Bora.gdtf", boraBytes)});
    const fs::path bundle = WriteBundle("fixtures.zip", Manifest("fixtures", entries, assets),
                                        {{"assets/china.gdtf", chinaBytes, true},
                                         {"gdtf/SGM_Light@G-7_Spot@Rev_A.gdtf", sgmBytes, true},
                                         {"assets/Ayrton@Bora.gdtf", boraBytes, true}});

    // The second argument chooses the dictionary: 0 stands for fixtures and 1 for trusses.
    const BundleImportResult result = ImportDictionaryBundle(bundle.string(), 0);
    ASSERT_TRUE(result.errors.empty()) << result.errors.front();
    EXPECT_TRUE(result.isBundle);
    ASSERT_FALSE(result.stagingFolder.empty());
    EXPECT_EQ(result.dictionaryPath, result.stagingFolder / "dictionary_rewritten.json");

    const fs::path library = writable / "fixtures";
    EXPECT_EQ(ReadFileBytes(library / "china.gdtf"), chinaBytes);
    EXPECT_EQ(ReadFileBytes(library / "SGM_Light@G-7_Spot@Rev_A.gdtf"), sgmBytes);
    EXPECT_EQ(ReadFileBytes(library / "Ayrton@Bora.gdtf"), boraBytes);

    const std::string text = ReadFileBytes(result.dictionaryPath);
    // Compares the start of the raw text, since parsing would hide the indentation and the order
    // of the keys.
    EXPECT_EQ(text.rfind("{\n  \"dictionary_type\": \"fixtures\",\n  \"entries\": {", 0), 0u) << text;
    const json rewritten = json::parse(text);
    EXPECT_EQ(rewritten.at("kind"), "corvalume.dictionary");
    EXPECT_EQ(rewritten.at("schema_version"), 1);
    EXPECT_EQ(rewritten.at("entries").at("China Wash"), (library / "china.gdtf").string());
    // The rewritten entry uses "file" whatever key the bundle used, and other fields such as
    // "mode" are carried over.
    EXPECT_EQ(rewritten.at("entries").at("SGM G-7"),
              json({{"file", (library / "SGM_Light@G-7_Spot@Rev_A.gdtf").string()}, {"mode", "Standard"}}));
    EXPECT_EQ(rewritten.at("entries").at("Bora"), json({{"file", (library / "Ayrton@Bora.gdtf").string()}}));

    // Keeps messages from the import and the lookups out of the test output; the captured text is
    // thrown away.
    testing::internal::CaptureStderr();
    const DictionaryImportSummary summary =
        ImportFixturesDictionary(result.dictionaryPath.string(), DictionaryImportPolicy::AddMissing);
    EXPECT_EQ(summary.added_count, 3u);
    EXPECT_TRUE(summary.errors.empty());
    // The lookup ignores case and blanks: "SGMG-7" finds "SGM G-7" and "china wash" finds "China
    // Wash".
    for (const auto& [name, file] : {std::pair<std::string, std::string>{"china wash", "china.gdtf"},
                                     {"SGMG-7", "SGM_Light@G-7_Spot@Rev_A.gdtf"},
                                     {"BORA", "Ayrton@Bora.gdtf"}}) {
        const auto entry = LookupFixtureDictionaryEntry(name);
        ASSERT_TRUE(entry.has_value()) << name;
        EXPECT_EQ(fs::path(entry->file).filename().string(), file);
        EXPECT_TRUE(fs::exists(entry->file));
    }
    testing::internal::GetCapturedStderr();

    RemoveBundleStagingFolder(result);
    EXPECT_FALSE(fs::exists(result.stagingFolder));
    EXPECT_TRUE(TempEntries(kStagingPrefix).empty());
}

// Two assets share the name lamp.gdtf, and the user already has a file of that name with other
// content. Both must get names of their own without touching the user's file, while an asset whose
// bytes equal the existing file reuses it.
TEST_F(DictionaryBundleTest, AssetsWithOneFileNameKeepTheirOwnFiles) {
    ASSERT_TRUE(WriteFileBytes(writable / "trusses/lamp.gdtf", "the user's own lamp"));
    ASSERT_TRUE(WriteFileBytes(writable / "trusses/same.gdtf", "same bytes"));
    const json entries = {{"First", "a/lamp.gdtf"}, {"Second", "b/lamp.gdtf"}, {"Same", "same.gdtf"}};
    const fs::path bundle =
        WriteBundle("lamps.zip",
                    Manifest("trusses", entries,
                             json::array({Asset("a/lamp.gdtf", "lamp a"), Asset("b/lamp.gdtf", "lamp b"),
                                          Asset("same.gdtf", "same bytes")})),
                    {{"a/lamp.gdtf", "lamp a"}, {"b/lamp.gdtf", "lamp b"}, {"same.gdtf", "same bytes"}});
    const BundleImportResult result = ImportDictionaryBundle(bundle.string(), 1);
    ASSERT_TRUE(result.errors.empty()) << result.errors.front();
    const json rewritten = json::parse(ReadFileBytes(result.dictionaryPath)).at("entries");
    const std::string first = rewritten.at("First");
    const std::string second = rewritten.at("Second");
    EXPECT_NE(first, second);
    EXPECT_EQ(ReadFileBytes(first), "lamp a");
    EXPECT_EQ(ReadFileBytes(second), "lamp b");
    EXPECT_EQ(rewritten.at("Same"), (writable / "trusses/same.gdtf").string());  // identical file reused
    EXPECT_EQ(ReadFileBytes(writable / "trusses/lamp.gdtf"), "the user's own lamp");
    // The user's lamp.gdtf and same.gdtf plus one renamed copy for each of the two lamp assets.
    EXPECT_EQ(LibraryFiles("trusses").size(), 4u);
    RemoveBundleStagingFolder(result);
}

// Runs one broken manifest after another and expects exactly one message for each, compared in
// full. A broken bundle still counts as a bundle, which tells it apart from a file that never was
// one.
TEST_F(DictionaryBundleTest, BrokenBundlesReportTheirFaultAndCopyNothing) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because none of the lambdas captures anything.
        void (*edit)(json&);
        std::string error;
    };
    const std::vector<Case> cases = {
        {"checksum off", [](json& m) { m["assets"][0]["checksum"] = FormatBundleChecksum("other"); },
         "Checksum mismatch for asset: assets/a.gdtf"},
        {"upper-case checksum",
         [](json& m) {
             // Raises the hex digits alone; substr(8) cuts off the "fnv1a64:" prefix, which stays
             // lower case. Checksums are compared with regard to case, so the right value in
             // capitals is a mismatch.
             std::string sum = FormatBundleChecksum("truss a");
             for (char& c : sum)
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             m["assets"][0]["checksum"] = "fnv1a64:" + sum.substr(8);
         },
         "Checksum mismatch for asset: assets/a.gdtf"},
        {"reference in other case", [](json& m) { m["entries"]["Truss A"] = "Assets/a.gdtf"; },
         "Entry 'Truss A' references unknown bundle asset: Assets/a.gdtf"},
        {"asset outside", [](json& m) { m["assets"].push_back(Asset("../outside.gdtf", "")); },
         "Bundle asset not found: ../outside.gdtf"},
        {"asset missing", [](json& m) { m["assets"].push_back(Asset("assets/missing.gdtf", "")); },
         "Bundle asset not found: assets/missing.gdtf"},
        {"asset not an object", [](json& m) { m["assets"].push_back(5); }, "Bundle manifest has invalid asset entry"},
        {"asset without checksum", [](json& m) { m["assets"][0].erase("checksum"); },
         "Bundle asset is missing required fields"},
        {"no type", [](json& m) { m.erase("dictionary_type"); }, "Bundle manifest missing 'dictionary_type'"},
        {"fixtures type", [](json& m) { m["dictionary_type"] = "fixtures"; },
         "Bundle dictionary_type mismatch (expected 'trusses')"},
        {"no entries", [](json& m) { m.erase("entries"); }, "Bundle manifest missing 'entries'"},
        {"assets not array", [](json& m) { m["assets"] = json::object(); }, "Bundle manifest missing 'assets' array"},
        {"entries a number", [](json& m) { m["entries"] = 3; }, "Bundle 'entries' must be an object or array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BundleImportResult result = ImportDictionaryBundle(TrussBundle(c.edit).string(), 1);
        EXPECT_TRUE(result.isBundle);
        EXPECT_EQ(result.errors, std::vector<std::string>{c.error});
        EXPECT_TRUE(result.dictionaryPath.empty());
        // Some cases put a bad asset behind the good one, so an empty library shows that the good
        // one did not stay either.
        EXPECT_TRUE(LibraryFiles("trusses").empty());
        RemoveBundleStagingFolder(result);
        EXPECT_TRUE(TempEntries(kStagingPrefix).empty());
    }

    // A trusses bundle picked for the fixtures dictionary.
    const BundleImportResult asFixtures = ImportDictionaryBundle(TrussBundle([](json&) {}).string(), 0);
    EXPECT_EQ(asFixtures.errors, std::vector<std::string>{"Bundle dictionary_type mismatch (expected 'fixtures')"});
    RemoveBundleStagingFolder(asFixtures);

    // The array form: an element without "name" is kept and not checked.
    const BundleImportResult array = ImportDictionaryBundle(
        TrussBundle([](json& m) {
            m["entries"] = json::array({{{"name", "Truss A"}, {"path", "assets/a.gdtf"}}, {{"path", "nowhere"}}});
        }).string(),
        1);
    ASSERT_TRUE(array.errors.empty()) << array.errors.front();
    const json entries = json::parse(ReadFileBytes(array.dictionaryPath)).at("entries");
    EXPECT_EQ(entries[0], json({{"name", "Truss A"}, {"file", (writable / "trusses/a.gdtf").string()}}));
    EXPECT_EQ(entries[1], json({{"path", "nowhere"}}));
    RemoveBundleStagingFolder(array);
}

TEST_F(DictionaryBundleTest, UnsafeArchiveEntryStopsTheExtraction) {
    const fs::path bundle = WriteBundle("evil.zip", Manifest("trusses", json::object(), json::array()),
                                        {{"../x", "escape"}, {"later.txt", "never written"}});
    const BundleImportResult result = ImportDictionaryBundle(bundle.string(), 1);
    // The manifest is valid and comes first in the archive, but unpacking fails before it is
    // evaluated, so the file is not yet known as a bundle.
    EXPECT_FALSE(result.isBundle);
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0], "Could not write extracted file: " + result.stagingFolder.string() + "/../x");
    // Where "../x" would land when followed out of a staging folder in tmp. The entry behind it
    // must be missing too, because unpacking ends at the first failure.
    EXPECT_FALSE(fs::exists(tmp / "x"));
    EXPECT_FALSE(fs::exists(result.stagingFolder / "later.txt"));
    // The staging folder is open to its owner alone, with no rights for group or others.
    EXPECT_EQ(fs::status(result.stagingFolder).permissions() & fs::perms::all, fs::perms::owner_all);
    RemoveBundleStagingFolder(result);
    EXPECT_TRUE(TempEntries(kStagingPrefix).empty());
}

TEST_F(DictionaryBundleTest, FilesThatAreNoBundle) {
    // This path hides the json type alias for the rest of the test.
    const fs::path json = dir / "plain.json";
    ASSERT_TRUE(WriteFileBytes(json, dictionarytest::DictionaryText("trusses", "{}")));
    ASSERT_TRUE(gdtftest::WriteZip(dir / "plain.zip", {{"readme.txt", "hello"}}));
    ASSERT_TRUE(gdtftest::WriteZip(dir / "dictionary.zip", {{"manifest.json", R"({"kind": "corvalume.dictionary"})"}}));
    ASSERT_TRUE(WriteFileBytes(dir / "broken.ZIP", "not a zip at all"));
    // 'broken.ZIP' counts as a ZIP by its extension; holding no entries, it
    // is no bundle either.
    for (const fs::path& path :
         {json, dir / "plain.zip", dir / "dictionary.zip", dir / "absent.zip", dir / "broken.ZIP"}) {
        SCOPED_TRACE(path.string());
        const BundleImportResult result = ImportDictionaryBundle(path.string(), 1);
        // No bundle and no errors together mean "something else", so a caller can go on to treat
        // the path as another kind of file. An absent file gives the same answer.
        EXPECT_FALSE(result.isBundle);
        EXPECT_TRUE(result.errors.empty());
        EXPECT_TRUE(result.stagingFolder.empty());
        EXPECT_TRUE(TempEntries(kStagingPrefix).empty());
    }
    // A bundle without the ".zip" extension is known by its first bytes; an
    // unreadable manifest makes a broken bundle.
    const fs::path dat = dir / "bundle.dat";
    ASSERT_TRUE(gdtftest::WriteZip(dat, {{"manifest.json", "{not json"}}));
    const BundleImportResult unreadable = ImportDictionaryBundle(dat.string(), 1);
    EXPECT_TRUE(unreadable.isBundle);
    ASSERT_EQ(unreadable.errors.size(), 1u);
    // Only the start of the message is compared, since the parser's own wording follows it.
    EXPECT_EQ(unreadable.errors[0].rfind(
                  "Could not parse JSON file '" + (unreadable.stagingFolder / "manifest.json").string() + "': ", 0),
              0u)
        << unreadable.errors[0];
    RemoveBundleStagingFolder(unreadable);
}

TEST_F(DictionaryBundleTest, CopiesOfAFailingImportAreRemoved) {
    ASSERT_TRUE(WriteFileBytes(writable / "trusses/kept.gdtf", "kept bytes"));
    // A folder where the rewritten dictionary belongs makes its write fail
    // after the assets were copied.
    const fs::path bundle =
        WriteBundle("blocked.zip",
                    Manifest("trusses", {{"New", "new.gdtf"}, {"Kept", "kept.gdtf"}},
                             json::array({Asset("new.gdtf", "new bytes"), Asset("kept.gdtf", "kept bytes")})),
                    {{"new.gdtf", "new bytes"}, {"kept.gdtf", "kept bytes"}, {"dictionary_rewritten.json/x", ""}});
    // The import copies new.gdtf and finds kept.gdtf already there with the same bytes. When the
    // write fails, the copy has to go again, but the user's own kept.gdtf must stay.
    const BundleImportResult result = ImportDictionaryBundle(bundle.string(), 1);
    EXPECT_TRUE(result.isBundle);
    EXPECT_EQ(result.errors, std::vector<std::string>{"Could not write rewritten dictionary snapshot"});
    EXPECT_TRUE(result.dictionaryPath.empty());
    EXPECT_EQ(LibraryFiles("trusses"), std::vector<std::string>{"kept.gdtf"});
    EXPECT_EQ(ReadFileBytes(writable / "trusses/kept.gdtf"), "kept bytes");
    RemoveBundleStagingFolder(result);
}

namespace {

// Names that lead out of the staging folder in four ways: by a parent folder, by an absolute path,
// by a backslash and by climbing back out of a subfolder. The same name is used for the entry, the
// asset and the archive file, so the manifest agrees with the archive and the name is the reason
// for the refusal.
TEST_F(DictionaryBundleTest, EntriesNamedOutsideTheStagingFolderAreRefused) {
    for (const std::string name : {"../x.gdtf", "/abs/x.gdtf", "..\\x.gdtf", "assets/../../x.gdtf"}) {
        SCOPED_TRACE(name);
        const fs::path bundle = WriteBundle(
            "evil.zip", Manifest("fixtures", {{"X", name}}, json::array({Asset(name, "escape")})), {{name, "escape"}});
        const BundleImportResult result = ImportDictionaryBundle(bundle.string(), 0);
        EXPECT_FALSE(result.errors.empty());
        EXPECT_TRUE(result.dictionaryPath.empty());
        EXPECT_TRUE(result.createdLibraryFiles.empty());
        EXPECT_FALSE(fs::exists(tmp / "x.gdtf"));
        EXPECT_FALSE(fs::exists("/abs/x.gdtf"));
        EXPECT_FALSE(fs::exists(dir / "x.gdtf"));
        // The library may hold its own dictionary file by now; what counts is that no asset was
        // added.
        EXPECT_TRUE(LibraryFiles("fixtures").empty() ||
                    LibraryFiles("fixtures") == std::vector<std::string>{"gdtf_dictionary.json"});
        RemoveBundleStagingFolder(result);
        EXPECT_TRUE(TempEntries(kStagingPrefix).empty());
    }
}

// One asset for each outcome: new.gdtf is copied as it is, kept.gdtf matches the user's file and
// is reused, and taken.gdtf meets a file with other bytes and is copied under another name.
TEST_F(DictionaryBundleTest, TheFilesAnImportCreatedCanBeTakenBack) {
    ASSERT_TRUE(WriteFileBytes(writable / "trusses/kept.gdtf", "kept bytes"));
    ASSERT_TRUE(WriteFileBytes(writable / "trusses/taken.gdtf", "other bytes"));
    const fs::path bundle =
        WriteBundle("three.zip",
                    Manifest("trusses", {{"New", "new.gdtf"}, {"Kept", "kept.gdtf"}, {"Taken", "taken.gdtf"}},
                             json::array({Asset("new.gdtf", "new bytes"), Asset("kept.gdtf", "kept bytes"),
                                          Asset("taken.gdtf", "taken bytes")})),
                    {{"new.gdtf", "new bytes"}, {"kept.gdtf", "kept bytes"}, {"taken.gdtf", "taken bytes"}});
    const BundleImportResult result = ImportDictionaryBundle(bundle.string(), 1);
    ASSERT_TRUE(result.errors.empty()) << result.errors[0];
    // The reused file is not the import's; the renamed copy of a namesake is.
    std::vector<std::string> created;
    for (const fs::path& path : result.createdLibraryFiles) {
        created.push_back(path.filename().string());
    }
    std::sort(created.begin(), created.end());
    // The new name is made from the file name and the SHA-256 of the asset's bytes, so the test
    // can work it out instead of searching the folder.
    const std::string hashed = MakeHashedFileName("taken.gdtf", ComputeSha256Hex("taken bytes"));
    EXPECT_EQ(created, (std::vector<std::string>{"new.gdtf", hashed}));
    // Deletes just the files listed in createdLibraryFiles. A reused file on that list would cost
    // the user a file they had before the import.
    RemoveBundleLibraryCopies(result);
    RemoveBundleStagingFolder(result);
    EXPECT_EQ(LibraryFiles("trusses"), (std::vector<std::string>{"kept.gdtf", "taken.gdtf"}));
    EXPECT_EQ(ReadFileBytes(writable / "trusses/kept.gdtf"), "kept bytes");
    EXPECT_EQ(ReadFileBytes(writable / "trusses/taken.gdtf"), "other bytes");
}

}  // namespace
