// Matrices, symbols, model and GDTF references, and the import's log lines,
// called directly on small documents and scene folders.

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "mvr/import/mvr_gdtf_refs.h"
#include "mvr/import/mvr_geometry.h"
#include "mvr/import/mvr_package.h"
#include "tests/mvr/mvr_test_support.h"

namespace fs = std::filesystem;

namespace {

using mvrtest::ImportTest;

// Parses one element from text; the document lives as long as the object.
struct Xml {
    // EXPECT is used because ASSERT returns from the function on failure, which a constructor
    // doesn't allow. A text that doesn't parse fails the test but still gives an object.
    explicit Xml(const std::string& text) { EXPECT_EQ(doc.Parse(text.c_str()), tinyxml2::XML_SUCCESS) << text; }
    // The pointer belongs to doc, so it must not be used after this object is gone.
    const tinyxml2::XMLElement* root() const { return doc.RootElement(); }
    tinyxml2::XMLDocument doc;
};

std::string WithMatrix(const std::string& matrix) { return "<E><Matrix>" + matrix + "</Matrix></E>"; }

class References : public ImportTest {
protected:
    References() : context_(importer_, scene_) { scene_.basePath = PathToUtf8String(Work() / "scene"); }
    fs::path Base() const { return PathFromUtf8(scene_.basePath); }
    // ASSERT leaves only this helper and not the calling test, which goes on without the file.
    void Touch(const std::string& relative) {
        ASSERT_TRUE(testsupport::WriteFileBytes(Base() / PathFromUtf8(relative), "x"));
    }

    // The order of these members matters: the context is built from the importer and the scene,
    // and members are constructed in the order they are declared.
    MvrImporter importer_;
    MvrScene scene_;
    MvrImportContext context_;
};

TEST_F(References, MatrixChecksCountTinyGeometryScalesAndReportAnomalies) {
    struct Case {
        std::string matrix;
        std::string context;
        // Accepted and anomaly are separate counts. A matrix with both false lies in the ordinary
        // range and is counted nowhere, like the scale of 9 below.
        bool accepted;
        // The same scale of 0.001 is accepted for a geometry or a symbol but is an anomaly for a
        // fixture, so the context decides. A geometry with 1, 1 and 0.05 isn't excused, because
        // its axes differ. The upper limit lies between 9 and 12, and an axis of length zero is
        // reported as well.
        bool anomaly;
    } cases[] = {
        {"{0.001,0,0}{0,0.001,0}{0,0,0.001}{0,0,0}", "Truss/Geometry3D", true, false},
        {"{0.001,0,0}{0,0.001,0}{0,0,0.001}{0,0,0}", "Symbol", true, false},
        {"{0.001,0,0}{0,0.001,0}{0,0,0.001}{0,0,0}", "Child/Fixture", false, true},
        {"{1,0,0}{0,1,0}{0,0,0.05}{0,0,0}", "SceneObject/Geometry3D", false, true},
        {"{12,0,0}{0,12,0}{0,0,12}{0,0,0}", "Child/Truss", false, true},
        {"{9,0,0}{0,9,0}{0,0,9}{5,5,5}", "Child/Truss", false, false},
        {"{1,0,0}{0,0,0}{0,0,1}{0,0,0}", "Child/Support", false, true},
    };
    for (const Case& c : cases) {
        // A new state for each case, so that the counts can be compared with 0 and 1.
        MatrixCheckState state;
        Xml xml(WithMatrix(c.matrix));
        ReadMatrixElement(state, xml.root(), "Matrix", c.context, true);
        EXPECT_EQ(state.stats.acceptedCount, c.accepted ? 1u : 0u) << c.matrix << " " << c.context;
        EXPECT_EQ(state.stats.anomalyCount, c.anomaly ? 1u : 0u) << c.matrix << " " << c.context;
    }

    MatrixCheckState state;
    Xml tiny(WithMatrix("{0.001,0,0}{0,0.001,0}{0,0,0.001}{0,0,0}"));
    // Eleven is one more than the number of examples kept: the count goes on to 11 while the list
    // stops at 10, so a large scene can't make the log grow without bound.
    for (int i = 0; i < 11; ++i)
        ReadMatrixElement(state, tiny.root(), "Matrix", "Child/Fixture", true);
    EXPECT_EQ(state.stats.anomalyCount, 11u);
    ASSERT_EQ(state.stats.examples.size(), 10u);
    // The example gives the lengths of the three axis vectors, here 0.001 each, after the context.
    EXPECT_EQ(state.stats.examples[0], "Child/Fixture (|u|=0.001, |v|=0.001, |w|=0.001)");
    // Checks off: read, not counted.
    ReadMatrixElement(state, tiny.root(), "Matrix", "Child/Fixture", false);
    EXPECT_EQ(state.stats.anomalyCount, 11u);
}

TEST_F(References, UnreadableMatricesAreLoggedAndGiveIdentity) {
    MatrixCheckState state;
    // Two groups in place of four. The log line repeats the raw text so that the element can be
    // found in the file.
    Xml bad(WithMatrix("{1,0,0}{0,1,0}"));
    EXPECT_EQ(ReadMatrixElement(state, bad.root(), "Matrix", "Child/Truss", true), Matrix{});
    EXPECT_TRUE(Logged(Logger::INFO, "Failed to parse matrix in Child/Truss: {1,0,0}{0,1,0}"));
    // No matrix child and no parent element are both allowed and give the identity, so callers
    // need no check of their own.
    Xml none("<E/>");
    EXPECT_EQ(ReadMatrixElement(state, none.root(), "Matrix", "Child/Truss", true), Matrix{});
    EXPECT_EQ(ReadMatrixElement(state, nullptr, "Matrix", "Child/Truss", true), Matrix{});
    Xml full(WithMatrix("{1,0,0}{0,1,0}{0,0,1}{10,20,30}"));
    EXPECT_EQ(ReadMatrixElement(state, full.root(), "Matrix", "Child/Truss", true).o,
              (std::array<float, 3>{10, 20, 30}));
    // A matrix that can't be read is no scale anomaly; the two are reported in different ways.
    EXPECT_EQ(state.stats.anomalyCount, 0u);
}

TEST_F(References, ContextCountsAndSmallReaders) {
    EXPECT_EQ(FormatContextCounts({}), "none");
    // Higher counts come first and equal counts go by name: the two contexts with 3 end up as
    // Fixture before Truss, although they were given the other way round.
    EXPECT_EQ(FormatContextCounts({{"Child/Truss", 3}, {"Symbol", 5}, {"Child/Fixture", 3}}),
              "Symbol=5, Child/Fixture=3, Child/Truss=3");
    // With a tolerance of 0.05, a difference of 0.04 passes and 0.06 doesn't. NaN must come out as
    // not equal, since comparisons with it are false.
    EXPECT_TRUE(NearlyEqualRelative(1.0f, 1.04f, 0.05f));
    EXPECT_FALSE(NearlyEqualRelative(1.0f, 1.06f, 0.05f));
    EXPECT_FALSE(NearlyEqualRelative(std::nanf(""), 1.0f, 0.05f));

    // Blanks around the word are ignored, but the word must match in full: the beginning "Native"
    // gives Unknown.
    EXPECT_EQ(ParseTrussRepresentation(" NativeCorvalume "), TrussRepresentation::NativeCorvalume);
    EXPECT_EQ(ParseTrussRepresentation("Native"), TrussRepresentation::Unknown);

    Xml xml("<E><Flag>TRUE</Flag><One>1</One><Text>  spaced  </Text><Empty/></E>");
    // Starts as true, so that the false expected next proves a write. "TRUE" in capitals isn't
    // read as true, while "1" is.
    bool flag = true;
    ReadChildFlag(xml.root(), "Flag", flag);
    EXPECT_FALSE(flag);
    ReadChildFlag(xml.root(), "One", flag);
    EXPECT_TRUE(flag);
    // A missing or empty element leaves the caller's value alone, so a default set beforehand
    // survives.
    ReadChildFlag(xml.root(), "Missing", flag);
    ReadChildFlag(xml.root(), "Empty", flag);
    EXPECT_TRUE(flag);
    EXPECT_EQ(ReadChildText(xml.root(), "Text"), "spaced");
    EXPECT_EQ(ReadChildText(xml.root(), "Empty"), "");
    Xml other("<F><Text>fallback</Text></F>");
    // With no first element the second one is read. A name found in neither gives an empty text.
    EXPECT_EQ(ReadChildTextWithFallback(nullptr, other.root(), "Text"), "fallback");
    EXPECT_EQ(ReadChildTextWithFallback(xml.root(), other.root(), "Missing"), "");
}

TEST_F(References, SymbolInstancesExpandTheirDefinitions) {
    // The blanks around the file name must be gone in the result, and the empty type here lets the
    // type of the second geometry, "Truss", stand for the whole symbol.
    SymdefGeometry a{" parts/a.glb ", "", Matrix{}};
    SymdefGeometry b{"b.3ds", "Truss", Matrix{}};
    scene_.symdefGeometries["S1"] = {a, b};
    scene_.symdefGeometries["S2"] = {SymdefGeometry{"c.glb", "", Matrix{}}};
    // S3 has no geometry list, just one file and a type. The reader must build a single geometry
    // from the two.
    scene_.symdefFiles["S3"] = "single.glb";
    scene_.symdefTypes["S3"] = "Marker";

    MatrixCheckState state;
    std::vector<SymdefGeometry> list;
    std::string type;
    Matrix placement;
    Xml s1("<Symbol symdef=\"S1\"><Matrix>{1,0,0}{0,1,0}{0,0,1}{5,0,0}</Matrix></Symbol>");
    ReadSymbolInstance(state, scene_, s1.root(), list, type, placement);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].fileName, "parts/a.glb");
    EXPECT_EQ(type, "Truss");
    EXPECT_EQ(placement.o, (std::array<float, 3>{5, 0, 0}));

    Xml s2("<Symbol symdef=\"S2\"/>");
    // The same output variables are passed again on purpose: the list shrinks from two entries to
    // one and the type becomes empty, so old results are replaced and not added to.
    ReadSymbolInstance(state, scene_, s2.root(), list, type, placement);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(type, "");

    Xml s3("<Symbol symdef=\"S3\"/>");
    ReadSymbolInstance(state, scene_, s3.root(), list, type, placement);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].fileName, "single.glb");
    EXPECT_EQ(list[0].geometryType, "Marker");
    EXPECT_EQ(type, "Marker");

    Xml unknown("<Symbol/>");
    // Without a symdef the list is emptied, so the geometry of the symbol read before can't be
    // attached to this one.
    ReadSymbolInstance(state, scene_, unknown.root(), list, type, placement);
    EXPECT_TRUE(list.empty());
}

TEST_F(References, ModelReferencesResolveInsideTheSceneFolderOnly) {
    Touch("truss.glb");
    Touch("models/Box.3ds");
    // Blanks are trimmed and the extension is filled in from the file that exists. When nothing is
    // found the name gets ".3ds", as in "missing".
    EXPECT_EQ(ResolveModelFile(context_, " truss "), "truss.glb");
    EXPECT_EQ(ResolveModelFile(context_, "models/Box.3ds"), "models/Box.3ds");
    EXPECT_EQ(ResolveModelFile(context_, "missing"), "missing.3ds");
    // The parameters after the semicolon are dropped, and a primitive is not looked up as a file.
    EXPECT_EQ(ResolveModelFile(context_, "primitive:cylinder;top=0.2"), "primitive:cylinder");
    EXPECT_EQ(ResolveModelFile(context_, ""), "");

    // Absolute and climbing references are cut to their file name, with one
    // warning each.
    EXPECT_EQ(ResolveModelFile(context_, "/somewhere/else/truss.glb"), "truss.glb");
    // The file name is all that remains, even though the scene holds the file in "models": the cut
    // reference isn't searched for in subfolders.
    EXPECT_EQ(ResolveModelFile(context_, "..\\..\\models\\Box.3ds"), "Box.3ds");
    EXPECT_EQ(Lines(Logger::WARN, "MVR import: model reference '").size(), 2u);

    // The working folder is never searched.
    const fs::path cwdFolder = Work() / "cwd";
    fs::create_directories(cwdFolder);
    ASSERT_TRUE(testsupport::WriteFileBytes(cwdFolder / "only_here.glb", "x"));
    // The working folder belongs to the whole process, so it is put back before the result is
    // checked and later tests are not affected.
    const fs::path previous = fs::current_path();
    fs::current_path(cwdFolder);
    const std::string resolved = ResolveModelFile(context_, "only_here.glb");
    fs::current_path(previous);
    // The reference comes back as it stood and not as a path into the working folder.
    EXPECT_EQ(resolved, "only_here.glb");
}

TEST_F(References, ModelReferencesAskedAgainGiveTheSameAnswer) {
    Touch("truss.glb");
    Touch("models/Box.3ds");
    // Each reference asked twice, in a row and after the others; one that
    // leaves the scene folder is warned about every time.
    const std::vector<std::string> references = {
        " truss ",    "truss", "models/Box.3ds", "missing", "", "primitive:cube", "/somewhere/else/truss.glb",
        "models\\Box"};
    std::vector<std::string> first;
    for (const std::string& reference : references) {
        first.push_back(ResolveModelFile(context_, reference));
        // The second call in a row may be answered from memory, and the loop below asks again
        // after the other references have been through.
        EXPECT_EQ(ResolveModelFile(context_, reference), first.back()) << reference;
    }
    for (std::size_t i = 0; i < references.size(); ++i)
        EXPECT_EQ(ResolveModelFile(context_, references[i]), first[i]) << references[i];
    EXPECT_EQ(first[0], "truss.glb");
    EXPECT_EQ(first[1], "truss.glb");
    EXPECT_EQ(first[3], "missing.3ds");
    EXPECT_EQ(first[6], "truss.glb");
    // One reference of the list leaves the scene folder and it was asked three times, twice above
    // and once in the second loop. A remembered answer must not swallow the warning.
    EXPECT_EQ(Lines(Logger::WARN, "MVR import: model reference '").size(), 3u);
    // Another scene folder asks again.
    scene_.basePath = PathToUtf8String(Work() / "other");
    // truss.glb lies in the first folder alone. An answer kept from there would give "truss.glb",
    // so the memory has to depend on the scene folder.
    EXPECT_EQ(ResolveModelFile(context_, "truss"), "truss.3ds");
}

TEST_F(References, ScenePathsJoinAsTheFileSystemJoinsThem) {
    for (const std::string base : {"", "/show", "/show/", "show/folder", "/show/./x", "/"}) {
        MvrScene scene;
        scene.basePath = base;
        for (const std::string path : {"", "x.glb", "sub/x.glb", "/abs/x.glb", "./x", "../x", "a//b"}) {
            const fs::path value = PathFromUtf8(path);
            // The expected value comes from the standard library's own join, and an absolute path
            // or an empty base leaves the reference as it was. "/show/" and "x.glb" give
            // "/show/x.glb" with one slash, and "/show" with an empty path gives "/show/". Dots
            // and doubled slashes must be kept, not tidied away.
            const std::string expected =
                value.is_relative() && !base.empty() ? PathToUtf8String(PathFromUtf8(base) / value) : path;
            EXPECT_EQ(ResolveAgainstSceneFolder(scene, path), expected) << "'" << base << "' '" << path << "'";
        }
    }
}

TEST_F(References, GdtfReferencesAreFoundByKeyCaseAndStem) {
    // The stem has to match as a whole: "Spot" must find SPOT.gdtf, not this file, which merely
    // ends in the same word.
    Touch("acme spot.gdtf");
    Touch("SPOT.gdtf");
    Touch("Wash.gdtf");
    Touch("Corvalume/truss_types/Box Truss.gdtf");
    struct Case {
        const char* reference;
        const char* relative;
    } cases[] = {
        {"ACME Spot .GDTF", "acme spot.gdtf"},                                             // exact join of the key
        {"fixtures\\Spot.gdtf", "SPOT.gdtf"},                                              // folder scan by stem
        {"Wash", "Wash.gdtf"},                                                             // no extension
        {"Corvalume/truss_types/Box Truss.gdtf", "Corvalume/truss_types/Box Truss.gdtf"},  // subfolders, any case
        {"CORVALUME\\TRUSS_TYPES\\box truss .gdtf", "Corvalume/truss_types/Box Truss.gdtf"},
        {"Fixtures\\Missing Thing.GDTF", "fixtures/missing thing.gdtf"},  // nothing found: the key form
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResolveGdtfSpecRelative(context_, c.reference), c.relative) << c.reference;
    }
    EXPECT_EQ(ResolveGdtfPathCached(context_, ""), "");
    EXPECT_EQ(FindGdtfInSceneFolder(scene_, "Wash"), PathToUtf8String(Base() / "Wash.gdtf"));
    EXPECT_EQ(LocateGdtfFile(scene_, "wash.GDTF"), PathToUtf8String(Base() / "Wash.gdtf"));
    EXPECT_EQ(LocateGdtfFile(scene_, ""), "");
    // The six references above make five keys. The empty one is not stored, and the direct lookups
    // take the scene and not the context, so they add nothing.
    EXPECT_EQ(context_.gdtfPathCache.size(), 5u);  // the two truss spellings share a key
}

TEST_F(References, OneListingPerFolderAnswersAsAWalkOfTheFolder) {
    // Names that match a key the same way (ties), a file that shares a
    // folder's name, key forms with blanks before the extension.
    for (const char* relative : {"Spot.gdtf", "SPOT.gdtf", "Wash .gdtf", "wash.GDTF", "Types/Box.gdtf",
                                 "types/Other.gdtf", "RIG", "Rig/Deep/Par.gdtf", "Rig2/x.gdtf"})
        Touch(relative);
    const std::vector<std::string> keys = {"spot.gdtf",        "wash.gdtf",          "wash .gdtf", "types/box.gdtf",
                                           "types/other.gdtf", "rig/deep/par.gdtf",  "rig",        "rig2/x.gdtf",
                                           "missing.gdtf",     "types/missing.gdtf", "spot.gdtf/x"};
    // The answers are first taken without the memo and serve as the expected values. Where several
    // names match one key, the order of a folder listing isn't defined by the standard, so the
    // test compares the two ways and names no winner.
    std::vector<std::optional<fs::path>> direct;
    for (const std::string& key : keys)
        direct.push_back(FindPathIgnoringCase(Base(), key));
    EXPECT_TRUE(direct[0].has_value());
    // "rig/deep/par.gdtf" must be found through the folder "Rig", although the plain file "RIG"
    // matches the first part of the key just as well.
    EXPECT_TRUE(direct[5].has_value());
    EXPECT_FALSE(direct[8].has_value());
    {
        // Listings are remembered while this object lives. The first round fills the memory and
        // the second is answered from it; the closing brace ends it before the new file is made.
        FolderListingMemoScope memo;
        for (int round = 0; round < 2; ++round) {
            for (std::size_t i = 0; i < keys.size(); ++i)
                EXPECT_EQ(FindPathIgnoringCase(Base(), keys[i]), direct[i]) << keys[i] << " " << round;
        }
    }
    // Outside the scope a new file is seen again.
    Touch("Late.gdtf");
    EXPECT_EQ(FindPathIgnoringCase(Base(), "late.gdtf"), Base() / "Late.gdtf");
}

TEST_F(References, KeysAndScenePaths) {
    // The key has forward slashes, lower case and no blanks at the end or before the extension.
    // The blank inside the name stays.
    EXPECT_EQ(NormalizeGdtfKey("Fixtures\\ACME Spot  .GDTF "), "fixtures/acme spot.gdtf");
    EXPECT_EQ(NormalizeGdtfKey(" .gdtf"), ".gdtf");
    // This key drops the folder. A name without an extension gets ".gdtf", another extension is
    // kept, and blanks alone give an empty key and not a bare ".gdtf".
    EXPECT_EQ(MakeGdtfFileNameKey("Dir/ Spot .GDTF"), "spot.gdtf");
    EXPECT_EQ(MakeGdtfFileNameKey("Spot"), "spot.gdtf");
    EXPECT_EQ(MakeGdtfFileNameKey("models/Box.3DS"), "box.3ds");
    EXPECT_EQ(MakeGdtfFileNameKey("  "), "");

    fs::create_directories(Base());
    EXPECT_EQ(MakeScenePathRelative(scene_, PathToUtf8String(Base() / "sub" / "a.gdtf")), "sub/a.gdtf");
    // A file beside the scene folder is still expressed relative to it, by way of "..".
    EXPECT_EQ(MakeScenePathRelative(scene_, PathToUtf8String(Work() / "lib" / "b.gdtf")), "../lib/b.gdtf");
    EXPECT_EQ(MakeScenePathRelative(scene_, "already/relative.gdtf"), "already/relative.gdtf");
    EXPECT_EQ(ResolveAgainstSceneFolder(scene_, "x.glb"), PathToUtf8String(Base() / "x.glb"));
    EXPECT_EQ(ResolveAgainstSceneFolder(scene_, "/abs/x.glb"), "/abs/x.glb");
    // With an empty base there is nothing to be relative to, so the path is returned unchanged.
    MvrScene noBase;
    EXPECT_EQ(MakeScenePathRelative(noBase, "/abs/x.glb"), "/abs/x.glb");
}

TEST_F(References, ReferencesLeavingTheSceneFolderKeepOnlyTheirFileName) {
    struct Case {
        const char* reference;
        const char* confined;
    } cases[] = {
        {"../../etc/passwd.gdtf", "passwd.gdtf"},
        {"/home/user/show/Spot.gdtf", "Spot.gdtf"},
        {"C:\\Shows\\Spot.gdtf", "Spot.gdtf"},
        {"C:Spot.gdtf", "Spot.gdtf"},
        {"..", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConfineSceneReference(c.reference, "GDTFSpec"), c.confined) << c.reference;
    EXPECT_EQ(Lines(Logger::WARN, "MVR import: GDTFSpec reference '").size(), std::size(cases));
    ClearLines();
    // A reference that stays inside comes back byte for byte, its backslash included. Two dots
    // within a name are not a step upwards, and neither case may log a line.
    EXPECT_EQ(ConfineSceneReference("sub\\Spot.gdtf", "GDTFSpec"), "sub\\Spot.gdtf");
    EXPECT_EQ(ConfineSceneReference("Spot..v2.gdtf", "GDTFSpec"), "Spot..v2.gdtf");
    EXPECT_TRUE(lines_.empty());
}

TEST_F(References, GdtfTypeDataIsReadOncePerFile) {
    CORVALUME_CORPUS_FILE_OR_SKIP(gdtf, "mvrdevelopment__libMVRgdtf/generated/testGdtf.gdtf");
    const std::string path = PathToUtf8String(gdtf);
    // The result is a reference to the cached entry; the check below compares addresses to show
    // that a second lookup returns the very same object.
    const GdtfTypeInfo& info = LookupGdtfTypeInfo(context_, path);
    EXPECT_FALSE(info.typeName.empty());
    EXPECT_TRUE(info.hasPhysicalValues);
    EXPECT_EQ(&LookupGdtfTypeInfo(context_, path), &info);
    const GdtfTypeInfo& missing = LookupGdtfTypeInfo(context_, PathToUtf8String(Work() / "none.gdtf"));
    EXPECT_TRUE(missing.typeName.empty());
    EXPECT_FALSE(missing.hasPhysicalValues);
    EXPECT_TRUE(LookupGdtfTypeInfo(context_, "").typeName.empty());
    // The file and the missing path each have an entry, so a missing file is remembered too. The
    // empty path adds none.
    EXPECT_EQ(context_.gdtfTypeInfoCache.size(), 2u);
}

class ImportLog : public ImportTest {};

TEST_F(ImportLog, DebugLinesFollowTheDetailedLogSetting) {
    ConfigManager& config = ConfigManager::Get();
    // 0.4 and 0.5 stand on either side of the switch: detail lines appear from 0.5 upwards.
    for (float value : {0.0f, 0.4f, 0.5f, 1.0f}) {
        ClearLines();
        config.SetFloat("mvr_import_detailed_log", value);
        LogMessage(Logger::DEBUG, "detail");
        LogMessage(Logger::INFO, "always");
        const bool shown = value >= 0.5f;
        EXPECT_EQ(Logged(Logger::DEBUG, "detail"), shown) << value;
        const std::vector<std::string> expected =
            shown ? std::vector<std::string>{"detail", "always"} : std::vector<std::string>{"always"};
        EXPECT_EQ(consoleLines_, expected) << value;
    }
    // A value that isn't a number counts as off and must not raise an error from within logging.
    config.SetValue("mvr_import_detailed_log", "not a number");
    ClearLines();
    LogMessage(Logger::DEBUG, "detail");
    EXPECT_TRUE(lines_.empty());
    // The settings object is shared by the whole process, so the switch is turned off again for
    // later tests.
    config.SetFloat("mvr_import_detailed_log", 0.0f);
}

TEST_F(ImportLog, LongLinesAreCutForTheConsoleOnly) {
    const std::string text(10000, 'x');
    LogMessage(Logger::WARN, text);
    ASSERT_EQ(lines_.size(), 1u);
    // The log keeps the full 10000 bytes; the cut is made for the console alone.
    EXPECT_EQ(lines_[0].text, text);
    ASSERT_EQ(consoleLines_.size(), 1u);
    EXPECT_EQ(consoleLines_[0].size(), 8192u);
    // The note takes 15 of the 8192 bytes, which leaves 8177 for the text. A line of exactly 8192
    // bytes fits and must stay as it is.
    EXPECT_EQ(consoleLines_[0].substr(8177), "... (truncated)");
    EXPECT_EQ(MakeImportConsoleText(std::string(8192, 'y')), std::string(8192, 'y'));

    // A cut inside a two-byte character keeps the character out whole.
    const std::string accented = std::string(8176, 'a') + "\xC3\xA9" + std::string(100, 'b');
    const std::string cut = MakeImportConsoleText(accented);
    EXPECT_EQ(cut, std::string(8176, 'a') + "... (truncated)");
}

TEST_F(ImportLog, TrussDescriptions) {
    // The name is left empty at first, so that the placeholder "(unnamed)" shows; once it is set,
    // the real name must take its place.
    Truss truss;
    truss.uuid = "u";
    truss.model = "M";
    truss.modelFile = "m.gdtf";
    truss.gdtfSpec = "g.gdtf";
    truss.symbolFile = "s.glb";
    EXPECT_EQ(DescribeTrussForLog(truss),
              "uuid='u', name='(unnamed)', model='M', modelFile='m.gdtf', gdtfSpec='g.gdtf', symbolFile='s.glb'");
    truss.name = "Front truss";
    EXPECT_NE(DescribeTrussForLog(truss).find("name='Front truss'"), std::string::npos);
}

}  // namespace
