// The truss GDTF writer: stable type ids, the description document and the
// archive layout.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/log.h>

#include "core/base/path_utils.h"
#include "core/scene/scene_types.h"
#include "core/dictionaries/truss_gdtf.h"
#include "core/dictionaries/truss_loader.h"
#include "core/base/uuid_utils.h"
#include "scoped_wx_app.h"
#include "truss_test_support.h"

namespace fs = std::filesystem;
using testsupport::RawZipEntry;
using testsupport::ReadFileBytes;
using trusstest::ArchiveEntryNames;

namespace {

// The corpus macros take these relative paths, and a test whose mesh or symbol cannot be found is
// skipped instead of failing.
constexpr const char kBase3ds[] = "mvrdevelopment__spec/meshes/1.1/primitivetype_base_1.1.3ds";
constexpr const char kCubeGlb[] = "mvrdevelopment__spec/meshes/1.2/cube.glb";
constexpr const char kBaseSvg[] = "mvrdevelopment__spec/media/svg/non-symetric/base.svg";

using TrussGdtfTest = trusstest::TrussFilesTest;

// Baseline that several tests change one field at a time. The geometry path need not exist,
// because the type key uses it as text only; tests that write an archive put a real file in its
// place. A change to any value here also changes the literal key in KnownAnswers.
TrussGdtfInput ExampleInput() {
    TrussGdtfInput input;
    input.manufacturer = "Acme GmbH.";
    input.model = "Box 30";
    input.geometryPath = "/lib/trusses/box 30.glb";
    input.lengthMm = 2000.0f;
    input.widthMm = 300.0f;
    input.heightMm = 300.0f;
    input.weightKg = 12.5f;
    return input;
}

// Collects the framework's log records with their source location.
class RecordingLog : public wxLog {
public:
    // The strings are owned copies, so a record can be checked after the log call that produced it
    // has returned.
    struct Record {
        wxLogLevel level;
        std::string text;
        std::string file;
        std::string function;
    };
    std::vector<Record> records;

protected:
    // This level of wxLog is overridden because it still receives the wxLogRecordInfo, which the
    // simpler text hooks do not pass on. The file and function pointers may be null, and a
    // std::string must not be built from null, hence the empty text in their place.
    void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo& info) override {
        records.push_back(
            {level, std::string(message.utf8_str()), info.filename ? info.filename : "", info.func ? info.func : ""});
    }
};

}  // namespace

// Pins the exact key text and hash. The key is a prefix, the type key, four slugs, then length,
// width, height and weight with three decimals, all joined by bars. An empty type key leaves its
// field empty, which gives the double bar, and an empty symbol path becomes the word symbol. Any
// change to this layout gives every truss type a new id.
TEST(TrussTypeId, KnownAnswers) {
    EXPECT_EQ(HashToUuidText("abc"), "998de13d-b92c-52c2-b3de-895c493a4d24");
    EXPECT_EQ(HashToUuidText("abc"), MakeNameBasedUuid("abc"));
    EXPECT_EQ(BuildStableFixtureTypeKey(ExampleInput()),
              "corvalume-truss-type:v2||acme_gmbh|box_30|lib_trusses_box_30_glb|symbol|2000.000|300.000|300.000|"
              "12.500");

    TrussGdtfInput other = ExampleInput();
    other.weightKg = 18.3f;
    other.typeKey = "Key A";
    other.manufacturer.clear();
    other.model.clear();
    other.geometryPath = "C:\\lib\\box.3ds";
    other.symbolPath = "plan.svg";
    // The type key goes in as written, capital and space included, while the other text fields are
    // slugged. Cleared manufacturer and model fall back to their field names, and the backslashes
    // and colon of the path collapse like slashes do.
    EXPECT_EQ(BuildStableFixtureTypeKey(other),
              "corvalume-truss-type:v2|Key A|manufacturer|model|c_lib_box_3ds|plan_svg|2000.000|300.000|300.000|"
              "18.300");
}

TEST(TrussTypeId, SlugsOfKeyFields) {
    const struct {
        const char* value;
        const char* expected;
    } cases[] = {
        {"  Acme GmbH. ", "acme_gmbh"},
        {"", "fallback"},
        {"/lib/trusses/box 30.glb", "lib_trusses_box_30_glb"},
        {"---", "fallback"},
        {"Caf\xC3\xA9 Tr\xC3\xBCss", "caf_tr_ss"},
        {"A__B", "a_b"},
    };
    // ASCII letters are lowered and digits kept; each run of other bytes becomes one underscore,
    // and underscores at either end are dropped. In the accented case the two UTF-8 bytes of the
    // first accented letter and the space after it form one run, so the result is caf_tr_ss. Text
    // with nothing left, such as three dashes, gives the fallback.
    for (const auto& c : cases)
        EXPECT_EQ(SlugifyIdPart(c.value, "fallback"), c.expected) << c.value;
}

TEST(TrussTypeId, StableForTheSameInputAndDifferentForChangedFields) {
    const std::string id = BuildStableFixtureTypeId(ExampleInput());
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(BuildStableFixtureTypeId(ExampleInput()), id);

    // A thousandth of a millimetre is the smallest step the key can show: 300.001 is written as
    // such, while a smaller change would round back to 300.000 and keep the id.
    TrussGdtfInput size = ExampleInput();
    size.widthMm = 300.001f;
    TrussGdtfInput key = ExampleInput();
    key.typeKey = "k";
    // Same file name in another folder. The slug covers the whole path, so moving the geometry
    // changes the id as well.
    TrussGdtfInput folder = ExampleInput();
    folder.geometryPath = "/lib/other/box 30.glb";
    for (const TrussGdtfInput* changed : {&size, &key, &folder})
        EXPECT_NE(BuildStableFixtureTypeId(*changed), id);
}

TEST(TrussTypeId, LogsTheGeneratedIdWithItsSourceLocation) {
    testsupport::ScopedWxApp app;
    auto* log = new RecordingLog;
    // SetActiveTarget hands back the old target without deleting it, so the test has to restore it
    // and delete its own recorder.
    wxLog* previous = wxLog::SetActiveTarget(log);
    TrussGdtfInput input = ExampleInput();
    input.typeKey = "box30";
    const std::string id = BuildStableFixtureTypeId(input);
    // Flushing while the recorder is still active delivers anything wxLog holds back. The old
    // target returns before the assertions, because a failing ASSERT leaves the test at once and
    // would otherwise leave the recorder installed.
    wxLog::FlushActive();
    wxLog::SetActiveTarget(previous);
    ASSERT_EQ(log->records.size(), 1u);
    EXPECT_EQ(log->records[0].level, wxLOG_Message);
    EXPECT_EQ(log->records[0].text, "Truss GDTF FixtureTypeID generated typeKey='box30' fixtureTypeId='" + id + "'");
    // File and function are compared as exact text, so the log call has to keep reporting this
    // name, which carries no extension.
    EXPECT_EQ(log->records[0].file, "core/truss_gdtf_builder");
    EXPECT_EQ(log->records[0].function, "BuildStableFixtureTypeId");
    delete log;
}

// Covers the defaults of an almost empty input. The description shows the name Truss and an empty
// manufacturer, whereas the key behind the id uses the fallback words model and manufacturer.
TEST(TrussDescription, GoldenText) {
    TrussGdtfInput input;
    input.geometryPath = "";
    input.lengthMm = 2000.0f;
    input.widthMm = 305.0f;
    input.heightMm = 290.0f;
    // The key is spelled out by hand rather than built with BuildStableFixtureTypeKey, so a change
    // in the key layout shows up here too.
    const std::string id =
        HashToUuidText("corvalume-truss-type:v2||manufacturer|model|geometry|symbol|2000.000|305.000|290.000|0.000");
    // Sizes are written in metres with up to eight significant digits: 2000 mm becomes 2, and 305
    // mm becomes 0.30500001 because 0.305 has no exact float value. The model's File value is the
    // bare stem main, with neither folder nor extension.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<GDTF DataVersion=\"1.2\">\n"
        "    <FixtureType Name=\"Truss\" ShortName=\"Truss\" Manufacturer=\"\" FixtureTypeID=\"" +
        id +
        "\">\n"
        "        <AttributeDefinitions>\n"
        "            <ActivationGroups/>\n"
        "            <FeatureGroups/>\n"
        "            <Features/>\n"
        "            <Attributes/>\n"
        "        </AttributeDefinitions>\n"
        "        <Models>\n"
        "            <Model Name=\"Main\" Length=\"2\" Width=\"0.30500001\" Height=\"0.28999999\" "
        "PrimitiveType=\"Base\" File=\"main\"/>\n"
        "        </Models>\n"
        "        <Geometries>\n"
        "            <Geometry Name=\"Root\" Model=\"Main\"/>\n"
        "        </Geometries>\n"
        "        <DMXModes>\n"
        "            <DMXMode Name=\"Default\" Geometry=\"Root\">\n"
        "                <DMXChannels/>\n"
        "                <Relations/>\n"
        "                <FTMacros/>\n"
        "            </DMXMode>\n"
        "        </DMXModes>\n"
        "        <PhysicalDescriptions>\n"
        "            <Properties>\n"
        "                <Weight Value=\"0\"/>\n"
        "            </Properties>\n"
        "        </PhysicalDescriptions>\n"
        "    </FixtureType>\n"
        "</GDTF>\n";
    EXPECT_EQ(BuildTrussDescriptionXml(input), expected);
}

// The ampersand must be escaped or the document would not parse. Weight stays in kilograms, so
// 12.5 is written unchanged, unlike the sizes.
TEST(TrussDescription, NamesAndWeightAreWritten) {
    TrussGdtfInput input = ExampleInput();
    input.manufacturer = "A & B";
    const std::string text = BuildTrussDescriptionXml(input);
    EXPECT_NE(text.find("Name=\"Box 30\" ShortName=\"Box 30\" Manufacturer=\"A &amp; B\""), std::string::npos);
    EXPECT_NE(text.find("<Weight Value=\"12.5\"/>"), std::string::npos);
}

TEST_F(TrussGdtfTest, RoundTripWithCorpusMeshes) {
    CORVALUME_CORPUS_FILE_OR_SKIP(mesh, kBase3ds);
    CORVALUME_CORPUS_FILE_OR_SKIP(svg, kBaseSvg);
    TrussGdtfInput input;
    input.manufacturer = "Acme";
    input.model = "Box 30";
    input.lengthMm = 2000.0f;
    input.widthMm = 305.0f;
    input.heightMm = 290.0f;
    input.weightKg = 12.5f;
    input.geometryPath = mesh;
    input.symbolPath = svg;
    // Neither out nor deeper exists yet, so the writer has to create the missing parent folders.
    // The space in the file name also tests the path handling.
    const fs::path output = Work() / "out" / "deeper" / "Box 30.gdtf";
    std::string error;
    ASSERT_TRUE(WriteTrussGdtf(input, output, &error)) << error;
    EXPECT_EQ(ArchiveEntryNames(output),
              (std::vector<std::string>{"description.xml", "models/3ds/main.3ds", "models/svg/main.svg"}));
    // No staging folder or temporary file stays behind.
    EXPECT_TRUE(TmpEntries().empty());
    // Counts the entries beside the output: exactly one means that only the finished archive is
    // there.
    EXPECT_EQ(std::distance(fs::directory_iterator(output.parent_path()), fs::directory_iterator()), 1);

    // A second opinion from a tool outside this project, since the project's own zip reader could
    // share a mistake with its writer. The quotes in the command are needed for the space in Box
    // 30.gdtf.
    if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
        const fs::path listing = Work() / "listing.txt";
        const std::string command = "unzip -l '" + output.string() + "' > '" + listing.string() + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::string text = ReadFileBytes(listing);
        const auto description = text.find("description.xml");
        const auto model = text.find("models/3ds/main.3ds");
        const auto symbol = text.find("models/svg/main.svg");
        ASSERT_NE(description, std::string::npos) << text;
        ASSERT_NE(model, std::string::npos) << text;
        ASSERT_NE(symbol, std::string::npos) << text;
        // Positions in the listing stand for the order of the entries: description first, then
        // model, then symbol.
        EXPECT_LT(description, model);
        EXPECT_LT(model, symbol);
    } else {
        std::cout << "unzip is not installed; the listing by unzip is not checked\n";
    }

    Truss truss;
    // Set beforehand to prove that reading replaces the whole record instead of filling in gaps.
    truss.uuid = "kept?";
    ASSERT_TRUE(ReadTrussGdtf(PathToUtf8String(output), truss));
    EXPECT_TRUE(truss.uuid.empty());
    EXPECT_EQ(truss.name, "Box 30");
    EXPECT_EQ(truss.model, "Box 30");
    EXPECT_EQ(truss.manufacturer, "Acme");
    // The sizes went from millimetres to metres as decimal text and back, so a small rounding
    // error is allowed.
    EXPECT_NEAR(truss.lengthMm, 2000.0f, 0.01f);
    EXPECT_NEAR(truss.widthMm, 305.0f, 0.01f);
    EXPECT_NEAR(truss.heightMm, 290.0f, 0.01f);
    EXPECT_FLOAT_EQ(truss.weightKg, 12.5f);
    EXPECT_EQ(truss.gdtfMode, "Default");
    // Both gdtfSpec and modelFile name the archive itself; symbolFile is the one that points to
    // the model extracted into the cache.
    EXPECT_EQ(truss.gdtfSpec, PathToUtf8String(output));
    EXPECT_EQ(truss.modelFile, PathToUtf8String(output));
    const fs::path cache = GetTrussGdtfCacheFolder(output);
    EXPECT_EQ(fs::path(truss.symbolFile), cache / "models/3ds/main.3ds");
    EXPECT_EQ(ReadFileBytes(truss.symbolFile), ReadFileBytes(mesh));

    // The second read finds the cached files and extracts nothing.
    ASSERT_TRUE(testsupport::WriteFileBytes(truss.symbolFile, "changed in the cache"));
    Truss again;
    ASSERT_TRUE(ReadTrussGdtf(PathToUtf8String(output), again));
    EXPECT_EQ(again.symbolFile, truss.symbolFile);
    EXPECT_EQ(ReadFileBytes(again.symbolFile), "changed in the cache");
    // Still one folder: altering a cached file does not change which folder belongs to the
    // archive.
    EXPECT_EQ(CacheFolders().size(), 1u);
}

TEST_F(TrussGdtfTest, GlbGeometryGoesToTheGltfFolder) {
    CORVALUME_CORPUS_FILE_OR_SKIP(mesh, kCubeGlb);
    TrussGdtfInput input = ExampleInput();
    input.geometryPath = mesh;
    input.symbolPath = WriteFile("plan.SVG", "<svg/>");  // not ".svg" as written: left out
    const fs::path output = Work() / "cube.gdtf";
    ASSERT_TRUE(WriteTrussGdtf(input, output));
    // An unsuitable symbol is dropped and the write still succeeds, whereas unsuitable geometry
    // makes the whole write fail, as the next test shows.
    EXPECT_EQ(ArchiveEntryNames(output), (std::vector<std::string>{"description.xml", "models/gltf/main.glb"}));
    Truss truss;
    ASSERT_TRUE(ReadTrussGdtf(PathToUtf8String(output), truss));
    EXPECT_EQ(fs::path(truss.symbolFile).filename(), "main.glb");
}

TEST_F(TrussGdtfTest, GeometryExtensionIsComparedAsWritten) {
    TrussGdtfInput input = ExampleInput();
    input.geometryPath = WriteFile("BOX.GLB", "glb");
    std::string error;
    EXPECT_FALSE(WriteTrussGdtf(input, Work() / "box.gdtf", &error));
    EXPECT_EQ(error, "Only .glb and .3ds truss geometry is supported");
    // A refused geometry must not leave an empty or partial archive at the destination.
    EXPECT_FALSE(fs::exists(Work() / "box.gdtf"));

    // The file sorter folds case, so an export picks it up and then fails.
    TrussGdtfInput sorted;
    EXPECT_TRUE(AssignTrussInputFile(sorted, PathToUtf8String(input.geometryPath)));
    EXPECT_EQ(sorted.geometryPath, input.geometryPath);
}

// The return value tells whether the file was taken as geometry, not whether it was used at all:
// the .svg is stored as the symbol and the call still returns false. Missing files and other
// extensions change nothing.
TEST_F(TrussGdtfTest, SortingFilesIntoTheInput) {
    const fs::path svg = WriteFile("s.svg", "<svg/>");
    const fs::path folderNamedGlb = Work() / "folder.glb";
    fs::create_directories(folderNamedGlb);
    TrussGdtfInput input;
    EXPECT_FALSE(AssignTrussInputFile(input, PathToUtf8String(svg)));
    EXPECT_EQ(input.symbolPath, svg);
    EXPECT_FALSE(AssignTrussInputFile(input, PathToUtf8String(Work() / "missing.glb")));
    EXPECT_FALSE(AssignTrussInputFile(input, PathToUtf8String(WriteFile("notes.txt", "x"))));
    EXPECT_TRUE(input.geometryPath.empty());
    EXPECT_TRUE(AssignTrussInputFile(input, PathToUtf8String(folderNamedGlb)));  // anything on disk counts
    EXPECT_EQ(input.geometryPath, folderNamedGlb);
}

TEST_F(TrussGdtfTest, ExportChoosesTheFilesOfATruss) {
    const fs::path a = WriteFile("a.glb", "glb a");
    const fs::path b = WriteFile("b.glb", "glb b");
    const fs::path s = WriteFile("s.svg", "<svg/>");
    const fs::path b3 = WriteFile("b.3ds", "3ds b");

    Truss truss;
    truss.name = "LX1 Truss";
    // Both fields name usable geometry, so this shows that symbolFile is preferred to modelFile.
    truss.symbolFile = PathToUtf8String(a);
    truss.modelFile = PathToUtf8String(b);
    const fs::path first = Work() / "first.gdtf";
    ASSERT_TRUE(ExportTrussGdtf(truss, first));
    Truss read;
    ASSERT_TRUE(ReadTrussGdtf(PathToUtf8String(first), read));
    EXPECT_EQ(ReadFileBytes(read.symbolFile), "glb a");
    EXPECT_EQ(read.name, "LX1 Truss");  // the name stands in for an empty model

    // With an .svg in symbolFile the two fields complement each other: the plan becomes the symbol
    // and modelFile supplies the geometry.
    truss.symbolFile = PathToUtf8String(s);
    truss.modelFile = PathToUtf8String(b3);
    const fs::path second = Work() / "second.gdtf";
    ASSERT_TRUE(ExportTrussGdtf(truss, second));
    EXPECT_EQ(ArchiveEntryNames(second),
              (std::vector<std::string>{"description.xml", "models/3ds/main.3ds", "models/svg/main.svg"}));

    // Neither path exists at this point, so there is nothing to export. The same record succeeds
    // further down once old.gtruss has been written, which shows that the legacy archive is the
    // last resort.
    truss.symbolFile = PathToUtf8String(Work() / "missing.glb");
    truss.modelFile = PathToUtf8String(Work() / "old.gtruss");
    std::string error;
    EXPECT_FALSE(ExportTrussGdtf(truss, Work() / "third.gdtf", &error));
    EXPECT_EQ(error, "No truss geometry file found");

    ASSERT_TRUE(
        testsupport::WriteRawZip(Work() / "old.gtruss", {{"Truss.json", R"({"Manufacturer": "Old", "Model": "T30"})"},
                                                         {"t30.3ds", "legacy 3ds"}}));
    error.clear();
    ASSERT_TRUE(ExportTrussGdtf(truss, Work() / "third.gdtf", &error)) << error;
    ASSERT_TRUE(ReadTrussGdtf(PathToUtf8String(Work() / "third.gdtf"), read));
    // Model and manufacturer come from the legacy metadata, although the truss has the name LX1
    // Truss, which stood in for the model in the first export.
    EXPECT_EQ(read.model, "T30");
    EXPECT_EQ(read.manufacturer, "Old");
    EXPECT_EQ(ReadFileBytes(read.symbolFile), "legacy 3ds");
    // Unpacking the legacy archive must leave nothing behind in TMPDIR.
    EXPECT_TRUE(TmpEntries().empty());
}

TEST_F(TrussGdtfTest, AFailedWriteKeepsTheFileThatWasThere) {
    const fs::path output = WriteFile("keep.gdtf", "previous archive");
    TrussGdtfInput input = ExampleInput();
    input.geometryPath = WriteFile("box.glb", "glb");
    ASSERT_TRUE(WriteZipFromFiles(output, {{"a.txt", input.geometryPath}}));
    EXPECT_EQ(ArchiveEntryNames(output), (std::vector<std::string>{"a.txt"}));  // an existing file is replaced

    // Taken after the successful replacement, so the comparison below is against a valid archive
    // and not the placeholder text.
    const std::string before = ReadFileBytes(output);
    std::string error;
    // The first source is readable and the second missing, so the failure concerns a later entry.
    // The old archive must survive byte for byte, which rules out writing straight into the
    // destination.
    EXPECT_FALSE(WriteZipFromFiles(output, {{"a.txt", input.geometryPath}, {"b.txt", Work() / "missing.bin"}}, &error));
    EXPECT_EQ(error, "Failed to read source file: " + PathToUtf8String(Work() / "missing.bin"));
    EXPECT_EQ(ReadFileBytes(output), before);
    // The two entries are keep.gdtf and box.glb; a third would be a leftover temporary file beside
    // the output.
    EXPECT_EQ(std::distance(fs::directory_iterator(Work()), fs::directory_iterator()), 2);
}

TEST_F(TrussGdtfTest, UnwritableDestinationIsReported) {
    // A plain file where the output's folder should be.
    const fs::path blocker = WriteFile("blocker", "a file");
    TrussGdtfInput input = ExampleInput();
    input.geometryPath = WriteFile("box.glb", "glb");
    std::string error;
    // The parent is a regular file, so no folder can be created there and no file opened below it.
    // Both the truss writer and the plain zip writer report this with the same message.
    EXPECT_FALSE(WriteTrussGdtf(input, blocker / "box.gdtf", &error));
    EXPECT_EQ(error, "Failed to open destination file");
    EXPECT_FALSE(WriteZipFromFiles(blocker / "box.gdtf", {{"a", input.geometryPath}}, &error));
    EXPECT_EQ(error, "Failed to open destination file");
    EXPECT_TRUE(TmpEntries().empty());
}
