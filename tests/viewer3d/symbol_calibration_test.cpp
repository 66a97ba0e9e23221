// Calibrating traced symbol views onto the fixture type's model: the faces
// each view takes, the stretch, model bounds from test-made and real GDTF
// files, where a fixture's GDTF file is found, the failures, and the whole
// way from a captured picture to the SVG the reader takes back with the
// picture's top still on top.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/config/config_manager.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/symbols/svg_symbol_document.h"
#include "core/symbols/symbol_simplify.h"
#include "core/symbols/symbol_svg_writer.h"
#include "core/symbols/symbol_tracer.h"
#include "gdtf_test_archives.h"
#include "model_fixtures.h"
#include "test_support.h"
#include "tests/core/dictionaries/dictionary_test_library.h"
#include "viewer3d/gdtf_geometry.h"
#include "viewer3d/symbol_calibration.h"

namespace fs = std::filesystem;

namespace {

using gdtftest::ZipEntrySpec;
using testsupport::WriteFileBytes;

// A GDTF file with one geometry of the given model, placed at `position`
// (a GDTF matrix text, empty for none).
void WriteModelGdtf(const fs::path& path, const std::string& model, const std::string& position = {},
                    std::vector<ZipEntrySpec> files = {}) {
    // The geometry points at a model named "Body", so the model text passed in has to carry that
    // same name. Without a position the attribute is left out altogether rather than written
    // empty.
    const std::string geometry = "<Geometries><Geometry Name=\"Body\" Model=\"Body\"" +
                                 (position.empty() ? std::string() : " Position=\"" + position + "\"") +
                                 "/></Geometries>";
    // The description goes in ahead of the extra files, so it is the first entry of the archive.
    // The list is taken by value, which leaves the caller's own untouched.
    files.insert(files.begin(),
                 ZipEntrySpec{"description.xml",
                              gdtftest::GdtfDescription("Name=\"Test\"", "<Models>" + model + "</Models>" + geometry),
                              true});
    // A failed assertion in a helper returns from the helper only: the failure is recorded, but
    // the calling test goes on without its file.
    ASSERT_TRUE(gdtftest::WriteZip(path, files));
}

// Sizes are in metres and all differ, so bounds of 1000 x 500 x 250 mm show which size landed on
// which axis.
const char* kBoxModel = R"(<Model Name="Body" PrimitiveType="Cube" Length="1.0" Width="0.5" Height="0.25"/>)";

// A model whose vertices all lie at z = 0: a 3DS quad of 400 x 200 mm.
void WriteFlatGdtf(const fs::path& path) {
    // Four x, y, z corners and two triangles, 0-1-2 and 0-2-3, sharing the diagonal. The sides of
    // 400 and 200 agree with the 0.4 m and 0.2 m the model declares below.
    const std::string quad = fixtures::File3ds(
        fixtures::Object3ds("plate", {0, 0, 0, 400, 0, 0, 400, 200, 0, 0, 200, 0}, {0, 1, 2, 0, 2, 3}));
    // The entry is stored under the name that the model's File attribute refers to, with the
    // folder and extension added.
    WriteModelGdtf(path, R"(<Model Name="Body" File="plate" Length="0.4" Width="0.2" Height="0"/>)", {},
                   {{"models/3ds/plate.3ds", quad, true}});
}

// The one polyline runs from corner to corner of the bounds, so a test can tell whether the
// drawing itself moved and not just the recorded limits.
TracedSymbolView ViewWithBounds(SymbolViewSlot slot, float minX, float minY, float maxX, float maxY) {
    TracedSymbolView view;
    view.view = slot;
    view.minX = minX;
    view.minY = minY;
    view.maxX = maxX;
    view.maxY = maxY;
    view.hasBounds = true;
    view.polylines.push_back({{minX, minY}, {maxX, maxY}});
    return view;
}

SymbolModelBounds Box(float x0, float y0, float z0, float x1, float y1, float z1) {
    return {x0, y0, z0, x1, y1, z1, true};
}

// A picture (bottom row first, as the capture stores it) from text rows
// given top row first, as the picture looks; '#' is grey foreground.
SymbolCaptureImage Picture(const std::vector<std::string>& topFirst, SymbolViewSlot slot) {
    SymbolCaptureImage image;
    image.view = slot;
    // The width is that of the first row, so the list must not be empty and its rows must all be
    // equally long.
    image.width = static_cast<std::int32_t>(topFirst.front().size());
    image.height = static_cast<std::int32_t>(topFirst.size());
    // Walking the rows backwards puts the last text row first in memory. For the rows "##" and
    // ".." the two white pixels are stored before the two grey ones.
    for (auto row = topFirst.rbegin(); row != topFirst.rend(); ++row) {
        for (const char c : *row) {
            const std::uint8_t v = c == '#' ? 160 : 255;
            image.pixels.insert(image.pixels.end(), {v, v, v, 255});
        }
    }
    return image;
}

// Gathers outer rings and open lines; points of holes are not included.
std::vector<SymbolPoint> AllPoints(const TracedSymbolView& view) {
    std::vector<SymbolPoint> points;
    for (const TracedPolygon& polygon : view.polygons) {
        points.insert(points.end(), polygon.outer.begin(), polygon.outer.end());
    }
    for (const SymbolPointList& line : view.polylines) {
        points.insert(points.end(), line.begin(), line.end());
    }
    return points;
}

// The GDTF cache is one object for the whole process, so it is emptied both before and after each
// test. Otherwise a file parsed by one test could still answer for another.
class SymbolCalibrationTest : public dictionarytest::DictionaryLibraryTest {
protected:
    void SetUp() override {
        // The base class sets up first and is torn down last, so the cache is cleared while the
        // base's setup is still in place.
        DictionaryLibraryTest::SetUp();
        ClearCache();
    }
    void TearDown() override {
        ClearCache();
        DictionaryLibraryTest::TearDown();
    }
    static void ClearCache() {
        // The cache's own mutex is held while it is emptied, and released when the function
        // returns.
        std::lock_guard<std::recursive_mutex> lock(GdtfCache::Instance().mutex);
        GdtfCache::Instance().Clear();
    }
    void WriteUserDictionary(const std::string& entries) {
        ASSERT_TRUE(WriteFileBytes(UserFixturesPath(), dictionarytest::DictionaryText("fixtures", entries)));
    }
    // A fixture of the scene of `config` with the GDTF reference.
    Fixture& AddFixture(ConfigManager& config, const std::string& gdtfSpec, const std::string& type = "Test Type") {
        Fixture fixture;
        fixture.uuid = "fixture-1";
        fixture.typeName = type;
        fixture.gdtfSpec = gdtfSpec;
        // The assignment yields the entry stored in the scene, so the returned reference stays
        // good after the local fixture is gone. The uuid is fixed, so a second call on the same
        // configuration replaces the first fixture.
        return config.GetScene().fixtures[fixture.uuid] = fixture;
    }
};

TEST(SymbolCalibrationRect, EachViewTakesItsFaceOfTheModelBox) {
    // The half sizes 1, 2 and 3 all differ, so a mixed-up axis would show: Front takes x by z, Top
    // and Bottom x by y, Left y by z. The value 7 stands for a slot outside these four and must
    // give no rectangle.
    const SymbolModelBounds box = Box(-1, -2, -3, 1, 2, 3);
    struct Case {
        SymbolViewSlot slot;
        SymbolTargetRect rect;
    } cases[] = {
        {SymbolViewSlot::Front, {-1, -3, 1, 3, true}},         {SymbolViewSlot::Top, {-1, -2, 1, 2, true}},
        {SymbolViewSlot::Bottom, {-1, -2, 1, 2, true}},        {SymbolViewSlot::Left, {-2, -3, 2, 3, true}},
        {static_cast<SymbolViewSlot>(7), {0, 0, 0, 0, false}},
    };
    for (const Case& c : cases) {
        const SymbolTargetRect rect = SymbolTargetRectForView(c.slot, box);
        EXPECT_EQ(rect.valid, c.rect.valid) << static_cast<int>(c.slot);
        if (c.rect.valid) {
            EXPECT_EQ(rect.x0, c.rect.x0) << static_cast<int>(c.slot);
            EXPECT_EQ(rect.y0, c.rect.y0) << static_cast<int>(c.slot);
            EXPECT_EQ(rect.x1, c.rect.x1) << static_cast<int>(c.slot);
            EXPECT_EQ(rect.y1, c.rect.y1) << static_cast<int>(c.slot);
        }
    }
    // Bounds that were never filled in give no rectangle, even for a view that is otherwise known.
    EXPECT_FALSE(SymbolTargetRectForView(SymbolViewSlot::Top, SymbolModelBounds{}).valid);
}

TEST(SymbolCalibrationRect, ViewsAreStretchedOntoTheRectangle) {
    // 256 x 128 onto 1 x 0.25 means x / 256 - 0.5 and y / 512: each axis has its own scale. The
    // ring point (128, 64) becomes (0, 0.125) and the hole point (64, 32) becomes (-0.25, 0.0625).
    TracedSymbolView front = ViewWithBounds(SymbolViewSlot::Front, 0, 0, 256, 128);
    front.polygons.push_back({{{128, 64}, {256, 0}, {0, 128}}, {{{64, 32}, {128, 32}, {128, 96}}}});
    ASSERT_TRUE(FitSymbolViewToRect(front, {-0.5f, 0, 0.5f, 0.25f, true}));
    EXPECT_FLOAT_EQ(front.polygons[0].outer[0].x, 0.0f);
    EXPECT_FLOAT_EQ(front.polygons[0].outer[0].y, 0.125f);
    EXPECT_FLOAT_EQ(front.polygons[0].outer[1].x, 0.5f);
    EXPECT_FLOAT_EQ(front.polygons[0].outer[1].y, 0.0f);
    EXPECT_FLOAT_EQ(front.polygons[0].holes[0][0].x, -0.25f);
    EXPECT_FLOAT_EQ(front.polygons[0].holes[0][0].y, 0.0625f);
    // The line ended at the far corner (256, 128), so it must end at the far corner of the
    // rectangle.
    EXPECT_FLOAT_EQ(front.polylines[0][1].x, 0.5f);
    EXPECT_FLOAT_EQ(front.polylines[0][1].y, 0.25f);
    // The limits are compared exactly, unlike the points: after the fit they must equal the
    // rectangle's own numbers.
    EXPECT_EQ(front.minX, -0.5f);
    EXPECT_EQ(front.minY, 0.0f);
    EXPECT_EQ(front.maxX, 0.5f);
    EXPECT_EQ(front.maxY, 0.25f);
    EXPECT_TRUE(front.hasBounds);

    // A view without extent on an axis would need a division by zero to find its scale, and a
    // rectangle without height would squash the drawing to a line. Each of these has to be turned
    // down.
    struct Refused {
        const char* name;
        TracedSymbolView view;
        SymbolTargetRect rect;
    } refused[] = {
        {"zero-height view", ViewWithBounds(SymbolViewSlot::Front, 0, 5, 10, 5), {0, 0, 1, 1, true}},
        {"single point", ViewWithBounds(SymbolViewSlot::Front, 3, 3, 3, 3), {0, 0, 1, 1, true}},
        {"flat rectangle", ViewWithBounds(SymbolViewSlot::Front, 0, 0, 10, 10), {0, 2, 1, 2, true}},
        {"rectangle not valid", ViewWithBounds(SymbolViewSlot::Front, 0, 0, 10, 10), {0, 0, 1, 1, false}},
    };
    for (Refused& c : refused) {
        // The fit works in place, so a copy is kept to show that a refusal changes nothing.
        const TracedSymbolView before = c.view;
        EXPECT_FALSE(FitSymbolViewToRect(c.view, c.rect)) << c.name;
        EXPECT_EQ(c.view.polylines, before.polylines) << c.name;
        EXPECT_EQ(c.view.minY, before.minY) << c.name;
    }
    // The numbers alone would make a good 1 x 1 view; the flag decides that they do not count.
    TracedSymbolView noBounds = ViewWithBounds(SymbolViewSlot::Top, 0, 0, 1, 1);
    noBounds.hasBounds = false;
    EXPECT_FALSE(FitSymbolViewToRect(noBounds, {0, 0, 1, 1, true}));
}

TEST_F(SymbolCalibrationTest, MeshBoundsAreThePlacedModelInMillimetres) {
    const fs::path box = dir / "box.gdtf";
    const fs::path moved = dir / "moved.gdtf";
    WriteModelGdtf(box, kBoxModel);
    // The last column of the matrix is the shift in metres, so 0.1, 0.2 and 0.3 must come out as
    // 100, 200 and 300 mm.
    WriteModelGdtf(moved, kBoxModel, "{1,0,0,0.1}{0,1,0,0.2}{0,0,1,0.3}{0,0,0,1}");

    SymbolModelBounds a;
    SymbolModelBounds b;
    std::string error;
    ASSERT_TRUE(ComputeGdtfMeshBounds(box.string(), a, error)) << error;
    ASSERT_TRUE(ComputeGdtfMeshBounds(moved.string(), b, error)) << error;
    EXPECT_NEAR(a.maxX - a.minX, 1000.0f, 0.01f);
    EXPECT_NEAR(a.maxY - a.minY, 500.0f, 0.01f);
    EXPECT_NEAR(a.maxZ - a.minZ, 250.0f, 0.01f);
    // Taking the difference between the two files measures the shift without assuming where the
    // cube sits relative to its own origin.
    EXPECT_NEAR(b.minX - a.minX, 100.0f, 0.01f);
    EXPECT_NEAR(b.minY - a.minY, 200.0f, 0.01f);
    EXPECT_NEAR(b.minZ - a.minZ, 300.0f, 0.01f);
    EXPECT_NEAR(b.maxZ - b.minZ, 250.0f, 0.01f);

    // A quarter turn about z takes the length onto y.
    const fs::path turned = dir / "turned.gdtf";
    // The matrix maps x to y and y to -x, so the 1000 mm length is measured along y and the 500 mm
    // width along x.
    WriteModelGdtf(turned, kBoxModel, "{0,-1,0,0}{1,0,0,0}{0,0,1,0}{0,0,0,1}");
    SymbolModelBounds c;
    ASSERT_TRUE(ComputeGdtfMeshBounds(turned.string(), c, error)) << error;
    EXPECT_NEAR(c.maxX - c.minX, 500.0f, 0.01f);
    EXPECT_NEAR(c.maxY - c.minY, 1000.0f, 0.01f);
}

TEST_F(SymbolCalibrationTest, MeshBoundsOfRealFilesAndBrokenOnes) {
    for (const char* relative : {gdtftest::kAllWorkingCorpus, gdtftest::kBoraCorpus}) {
        const auto file = testsupport::CorpusFile(relative);
        if (!file) {
            // The skip leaves the whole test, so the checks on the broken file further down do not
            // run either.
            GTEST_SKIP() << "corpus file not available: " << relative;
        }
        SymbolModelBounds bounds;
        std::string error;
        ASSERT_TRUE(ComputeGdtfMeshBounds(file->string(), bounds, error)) << relative << ": " << error;
        for (const float v : {bounds.minX, bounds.minY, bounds.minZ, bounds.maxX, bounds.maxY, bounds.maxZ}) {
            EXPECT_TRUE(std::isfinite(v)) << relative;
        }
        // Width and height must be real extents; the depth along y is only required to be finite.
        EXPECT_GT(bounds.maxX - bounds.minX, 0.0f) << relative;
        EXPECT_GT(bounds.maxZ - bounds.minZ, 0.0f) << relative;
    }

    CORVALUME_CORPUS_FILE_OR_SKIP(broken, gdtftest::kXmlBrokenCorpus);
    // The loader is asked first for its own message, so that the bounds function can be held to
    // passing on exactly that text instead of one of its own.
    std::vector<GdtfModelPart> parts;
    std::string loaderText;
    ASSERT_FALSE(LoadGdtfGeometry(broken.string(), parts, &loaderText));
    ASSERT_FALSE(loaderText.empty());
    SymbolModelBounds bounds;
    std::string error;
    EXPECT_FALSE(ComputeGdtfMeshBounds(broken.string(), bounds, error));
    EXPECT_EQ(error, loaderText);
    EXPECT_FALSE(bounds.valid);

    // Emptied so that the message of the previous failure cannot satisfy the check for the absent
    // file.
    error.clear();
    EXPECT_FALSE(ComputeGdtfMeshBounds((dir / "absent.gdtf").string(), bounds, error));
    EXPECT_FALSE(error.empty());
}

TEST_F(SymbolCalibrationTest, FlatModelCalibratesOnlyTheViewsOfItsPlane) {
    const fs::path flat = dir / "flat.gdtf";
    WriteFlatGdtf(flat);
    ConfigManager config;
    AddFixture(config, flat.string());

    // The order matters below: index 0 is Front, 1 Top, 2 Bottom and 3 Left. The plate has no
    // height, so the faces that need z, Front and Left, have nothing to stretch onto.
    std::vector<TracedSymbolView> views = {
        ViewWithBounds(SymbolViewSlot::Front, 0, 0, 40, 20), ViewWithBounds(SymbolViewSlot::Top, 0, 0, 40, 20),
        ViewWithBounds(SymbolViewSlot::Bottom, 0, 0, 40, 20), ViewWithBounds(SymbolViewSlot::Left, 0, 0, 40, 20)};
    std::string error;
    // One view that fits is enough for success; refused views stay in the list unchanged.
    ASSERT_TRUE(CalibrateSymbolViews(config, "fixture-1", views, error)) << error;
    EXPECT_EQ(views[0].maxX, 40.0f);  // Front refused: still in pixels
    EXPECT_EQ(views[3].maxX, 40.0f);  // Left refused
    // 40 x 20 pixels become the plate's 400 x 200 mm.
    for (const int i : {1, 2}) {
        EXPECT_NEAR(views[i].maxX - views[i].minX, 400.0f, 0.01f) << i;
        EXPECT_NEAR(views[i].maxY - views[i].minY, 200.0f, 0.01f) << i;
    }

    // With Front alone no view is left to calibrate, so the same model that succeeded above now
    // counts as a failure.
    std::vector<TracedSymbolView> frontOnly = {ViewWithBounds(SymbolViewSlot::Front, 0, 0, 40, 20)};
    EXPECT_FALSE(CalibrateSymbolViews(config, "fixture-1", frontOnly, error));
    EXPECT_EQ(error, "No valid symbol views were available for physical calibration.");
    EXPECT_EQ(frontOnly[0].maxX, 40.0f);
}

TEST_F(SymbolCalibrationTest, FailuresSayWhyAndLeaveTheViewsInPixels) {
    const fs::path box = dir / "box.gdtf";
    WriteModelGdtf(box, kBoxModel);
    const fs::path noGeometry = dir / "no_geometry.gdtf";
    // A description that parses but holds neither models nor geometries, so the failure comes from
    // the loader and not from a missing file.
    ASSERT_TRUE(
        gdtftest::WriteZip(noGeometry, {{"description.xml", gdtftest::GdtfDescription("Name=\"X\"", ""), true}}));

    // The cases fail at successive stages: finding the fixture, finding its file, loading the
    // geometry, and fitting the views. An empty reference and a missing file share one message.
    struct Case {
        const char* name;
        std::string gdtfSpec;
        std::string uuid;
        std::vector<TracedSymbolView> views;
        std::string error;
    } cases[] = {
        {"unknown fixture",
         box.string(),
         "other",
         {ViewWithBounds(SymbolViewSlot::Top, 0, 0, 4, 4)},
         "Could not resolve selected fixture for symbol calibration."},
        {"empty reference",
         "",
         "fixture-1",
         {ViewWithBounds(SymbolViewSlot::Top, 0, 0, 4, 4)},
         "Could not resolve fixture GDTF path for symbol calibration."},
        {"missing file",
         (dir / "gone.gdtf").string(),
         "fixture-1",
         {ViewWithBounds(SymbolViewSlot::Top, 0, 0, 4, 4)},
         "Could not resolve fixture GDTF path for symbol calibration."},
        {"no model geometry",
         noGeometry.string(),
         "fixture-1",
         {ViewWithBounds(SymbolViewSlot::Top, 0, 0, 4, 4)},
         "No geometry with models found"},
        {"no view with bounds",
         box.string(),
         "fixture-1",
         {TracedSymbolView{}},
         "No valid symbol views were available for physical calibration."},
        {"only a flat view",
         box.string(),
         "fixture-1",
         {ViewWithBounds(SymbolViewSlot::Top, 0, 2, 4, 2)},
         "No valid symbol views were available for physical calibration."},
    };
    for (Case& c : cases) {
        // Each case has a configuration of its own, so no fixture is carried over. The fixture is
        // always stored as "fixture-1", which is why the uuid "other" finds nothing.
        ConfigManager config;
        AddFixture(config, c.gdtfSpec);
        std::string error;
        // Calibration writes into the list it is given, so the comparison needs a copy from before
        // the call.
        const std::vector<TracedSymbolView> before = c.views;
        EXPECT_FALSE(CalibrateSymbolViews(config, c.uuid, c.views, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(c.views[0].polylines, before[0].polylines) << c.name;
    }
}

TEST_F(SymbolCalibrationTest, GdtfFileIsFoundInOrder) {
    const fs::path scene = dir / "scene";
    const fs::path elsewhere = dir / "elsewhere";
    const fs::path library = installed / "fixtures";
    // Spot.gdtf exists in three folders, so the path that comes back tells which place was
    // searched first. The contents are not real archives, as only the lookup is tested.
    for (const fs::path& file : {scene / "Spot.gdtf", elsewhere / "Spot.gdtf", elsewhere / "Typed.gdtf",
                                 library / "Spot.gdtf", library / "Only.gdtf"}) {
        ASSERT_TRUE(WriteFileBytes(file, "gdtf"));
    }
    // "Stale Type" names a file in a folder that is never created. "Named Type" is there to be
    // found through its file name, Spot.gdtf, and not through its type.
    WriteUserDictionary(R"({
        "Typed Spot": {"file": ")" +
                        (elsewhere / "Typed.gdtf").string() + R"("},
        "Stale Type": {"file": ")" +
                        (dir / "gone" / "Only.gdtf").string() + R"("},
        "Named Type": {"file": ")" +
                        (elsewhere / "Spot.gdtf").string() + R"("}
    })");

    MvrScene withBase;
    withBase.basePath = scene.string();
    const MvrScene noBase;
    struct Case {
        const char* name;
        std::string reference;
        std::string type;
        // Held by reference, so both scenes must be declared before the table and outlive it.
        const MvrScene& scene;
        fs::path expected;
    } cases[] = {
        {"absolute reference first", (library / "Only.gdtf").string(), "Typed Spot", withBase, library / "Only.gdtf"},
        {"beside the scene before the dictionary", "Spot.gdtf", "Typed Spot", withBase, scene / "Spot.gdtf"},
        {"dictionary by type", "Unknown.gdtf", "Typed Spot", withBase, elsewhere / "Typed.gdtf"},
        {"dictionary by type, blanks and case aside", "Unknown.gdtf", "TYPEDSPOT", withBase, elsewhere / "Typed.gdtf"},
        {"dictionary by file name", "sub/Spot.gdtf", "No Such Type", noBase, elsewhere / "Spot.gdtf"},
        {"missing dictionary file passed over, then the library", "Only.gdtf", "Stale Type", noBase,
         library / "Only.gdtf"},
        {"nowhere", "Nowhere.gdtf", "No Such Type", withBase, {}},
        {"empty reference", "", "Typed Spot", withBase, {}},
    };
    // Together the rows fix the order: absolute path, scene folder, dictionary by type, dictionary
    // by file name, library. For "sub/Spot.gdtf" the library has a Spot.gdtf as well, yet the
    // dictionary's file must win. An empty reference finds nothing even when its type has a good
    // entry.
    for (const Case& c : cases) {
        Fixture fixture;
        fixture.gdtfSpec = c.reference;
        fixture.typeName = c.type;
        EXPECT_EQ(fs::path(ResolveFixtureGdtfPath(fixture, c.scene)), c.expected) << c.name;
    }
}

TEST_F(SymbolCalibrationTest, GdtfFileIsFoundInTheWorkingFolder) {
    const fs::path work = dir / "work";
    ASSERT_TRUE(WriteFileBytes(work / "Here.gdtf", "gdtf"));
    // The working folder belongs to the whole process, so the old one is remembered and put back
    // before the check.
    const fs::path previous = fs::current_path();
    fs::current_path(work);
    Fixture fixture;
    fixture.gdtfSpec = "Here.gdtf";
    const std::string found = ResolveFixtureGdtfPath(fixture, MvrScene{});
    fs::current_path(previous);
    // By now the working folder is the old one again, so a bare "Here.gdtf" would no longer lead
    // to the file: the path found has to hold from anywhere. Comparing the files and not the text
    // lets the temporary folder be spelled in different ways, for instance through a link.
    EXPECT_TRUE(fs::equivalent(fs::path(found), work / "Here.gdtf")) << found;
}

TEST(SymbolCalibrationDictionary, EntryOfTheTypeWhenItsFileExists) {
    testsupport::TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "a.gdtf", "gdtf"));
    // The dictionary is built in memory, so this test needs no dictionary file. Spot B names a
    // file that is never written, Spot C names none, and Spot D has no entry; all of them give an
    // empty path.
    FixtureDictionary dictionary;
    dictionary["Spot A"].file = (dir / "a.gdtf").string();
    dictionary["Spot B"].file = (dir / "b.gdtf").string();
    dictionary["Spot C"].file = "";
    EXPECT_EQ(FindDictionaryGdtfPath(dictionary, "Spot A"), (dir / "a.gdtf").string());
    EXPECT_EQ(FindDictionaryGdtfPath(dictionary, "Spot B"), "");
    EXPECT_EQ(FindDictionaryGdtfPath(dictionary, "Spot C"), "");
    EXPECT_EQ(FindDictionaryGdtfPath(dictionary, "Spot D"), "");
    EXPECT_EQ(FindDictionaryGdtfPath(dictionary, ""), "");
}

TEST_F(SymbolCalibrationTest, CapturedFrontKeepsItsTopOnTopThroughTheSvg) {
    // A "T" whose bar is the top fifth of the picture.
    std::vector<std::string> rows;
    // The bar fills rows 0 to 7 and columns 4 to 35, the stem rows 8 to 39 and columns 16 to 23.
    // The picture is lopsided from top to bottom on purpose, since a symmetric one would hide a
    // flip.
    for (int y = 0; y < 40; ++y) {
        std::string row(40, '.');
        if (y < 8) {
            std::fill(row.begin() + 4, row.begin() + 36, '#');
        } else {
            std::fill(row.begin() + 16, row.begin() + 24, '#');
        }
        rows.push_back(row);
    }
    std::vector<TracedSymbolView> views =
        TraceCaptureToOutlines({Picture(rows, SymbolViewSlot::Front)}, SymbolTraceOptions{});
    ASSERT_EQ(views.size(), 1u);
    TracedSymbolView& view = views[0];
    // Simplified while the coordinates are still pixels, before the stretch gives the two axes
    // different scales.
    SimplifySymbolView(view, 1.0f);
    ASSERT_TRUE(
        FitSymbolViewToRect(view, SymbolTargetRectForView(SymbolViewSlot::Front, Box(-500, -100, 0, 500, 100, 500))));
    // Columns 4 ... 36 span x -500 ... 500, so the stem (columns 16 ... 24)
    // spans -125 ... 125: points beyond lie on the bar only.
    const auto isBar = [](float x) { return x < -126.0f || x > 126.0f; };
    int barPoints = 0;
    for (const SymbolPoint& p : AllPoints(view)) {
        if (isBar(p.x)) {
            ++barPoints;
            // 40 rows over 500 mm make 12.5 mm a row, so the bar's lower edge lies 8 rows down, at
            // 500 - 100 = 400. Upside down, the bar would lie between 0 and 100 and fail here.
            EXPECT_GE(p.y, 400.0f - 0.01f) << p.x;
        }
    }
    // Without a count, the loop would also pass if it met no bar point at all.
    EXPECT_GT(barPoints, 0);
    EXPECT_EQ(view.minY, 0.0f);

    std::string text;
    std::string error;
    ASSERT_TRUE(BuildSymbolViewSvg(view, text, error)) << error;
    SvgSymbol symbol;
    ASSERT_TRUE(ParseSvgSymbolDocument(text.data(), text.size(), symbol));
    ASSERT_FALSE(symbol.polygons.empty());
    int readBack = 0;
    // The document's y grows downwards, so the lowest point is the one with the largest y.
    double lowest = 0.0;
    for (const SvgSymbolPolygon& polygon : symbol.polygons) {
        for (const SvgPoint& p : polygon.outer) {
            lowest = std::max(lowest, p.y);
            // The document's x starts at 0 where the model's starts at -500, so taking 500 off
            // allows the same bar test to be used again.
            if (isBar(static_cast<float>(p.x - 500.0))) {
                ++readBack;
                // The 400 ... 500 of the model, measured up from the foot, becomes 0 ... 100
                // measured down from the top.
                EXPECT_LE(p.y, 100.0 + 0.01) << p.x;
            }
        }
    }
    EXPECT_GT(readBack, 0);
    EXPECT_NEAR(lowest, 500.0, 0.01);  // the stem's foot at the bottom of the document
}

TEST_F(SymbolCalibrationTest, TopViewKeepsItsMarkerAtPlusY) {
    const fs::path box = dir / "box.gdtf";
    WriteModelGdtf(box, kBoxModel);
    ConfigManager config;
    AddFixture(config, box.string());

    // The body fills the picture but for its top rows, where a marker stands
    // out on the right: toward +y and +x of the fixture.
    std::vector<std::string> rows;
    // The marker takes rows 0 to 3 and columns 29 to 36, the body rows 4 to 18 and columns 1 to
    // 40. Row 19 and the outer columns stay empty, so the drawing is 40 columns by 19 rows and
    // that is what gets stretched onto the box.
    for (int y = 0; y < 20; ++y) {
        std::string row(42, '.');
        if (y < 4) {
            std::fill(row.begin() + 29, row.begin() + 37, '#');
        } else if (y < 19) {
            std::fill(row.begin() + 1, row.begin() + 41, '#');
        }
        rows.push_back(row);
    }
    std::vector<TracedSymbolView> views =
        TraceCaptureToOutlines({Picture(rows, SymbolViewSlot::Top)}, SymbolTraceOptions{});
    ASSERT_EQ(views.size(), 1u);
    SimplifySymbolView(views[0], 1.0f);
    std::string error;
    // Here the target comes from the fixture's GDTF file by way of the scene, not from a box
    // written in the test.
    ASSERT_TRUE(CalibrateSymbolViews(config, "fixture-1", views, error)) << error;
    SymbolModelBounds model;
    // The bounds are computed again from the file, so the limits below do not assume where the
    // cube lies around its origin.
    ASSERT_TRUE(ComputeGdtfMeshBounds(box.string(), model, error));

    // The body spans picture rows 4 ... 18 of 19, the marker rows 0 ... 3:
    // above a quarter of the height from the top of the box lies the marker only.
    const float markerBelow = model.maxY - 500.0f * 4.0f / 19.0f;
    int markerPoints = 0;
    for (const SymbolPoint& p : AllPoints(views[0])) {
        // The extra millimetre keeps points on the body's upper edge out of the count.
        if (p.y > markerBelow + 1.0f) {
            ++markerPoints;
            // The marker starts at column 29, which is 28 columns in from the body's left edge:
            // 1000 * 28 / 40 = 700 mm from minX. A picture flipped in y would bring the body's
            // left corners up here, and one mirrored in x would move the marker left; both would
            // fail.
            EXPECT_GT(p.x, model.minX + 1000.0f * 28.0f / 40.0f - 1.0f) << p.x << "," << p.y;
        }
    }
    EXPECT_GT(markerPoints, 0);
    EXPECT_NEAR(views[0].maxY, model.maxY, 0.01f);
}

}  // namespace
