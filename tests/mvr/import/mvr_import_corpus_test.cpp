// Imports of real MVR files from the shared corpus.

#include <set>

#include "core/base/uuid_utils.h"

#include "tests/mvr/mvr_test_support.h"

namespace {

using mvrtest::ImportTest;

// Imports corpus files and compares the logged summary and the resulting scene with known counts.
// One test takes a generated file full of irregular data through its warnings and then imports it
// again, using the key set of the whole scene to show that the uuids are repeatable. The
// parameterized test runs the same count checks over a table of larger files. A file that the
// corpus lookup cannot supply skips its test.
std::set<std::string> Keys(const MvrScene& scene) {
    std::set<std::string> keys;
    // The letter in front keeps the kinds apart: a uuid present in two maps gives two keys, and an
    // object that changes its kind between imports changes the set.
    for (const auto& [uuid, item] : scene.fixtures)
        keys.insert("F" + uuid);
    for (const auto& [uuid, item] : scene.trusses)
        keys.insert("T" + uuid);
    for (const auto& [uuid, item] : scene.supports)
        keys.insert("S" + uuid);
    for (const auto& [uuid, item] : scene.sceneObjects)
        keys.insert("O" + uuid);
    for (const auto& [uuid, item] : scene.groupObjects)
        keys.insert("G" + uuid);
    return keys;
}

class CorpusImport : public ImportTest {};

TEST_F(CorpusImport, EveryNodeKindFileWithBadTimesDuplicateUuidAndZeroMatrices) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, "mvrdevelopment__libMVRgdtf/generated/testMvr.mvr");
    ASSERT_TRUE(Import(file));

    EXPECT_TRUE(Logged(Logger::INFO, "Parsed scene: 5 fixtures, 4 trusses, 2 supports, 1 objects"));
    EXPECT_TRUE(Logged(Logger::INFO, "MVR import preserved GroupObject count=1"));
    // The whole list is compared, so a second collision or a different fallback message would fail
    // as well.
    EXPECT_EQ(Lines(Logger::WARN, "MVR import: UUID collision"),
              std::vector<std::string>{"MVR import: UUID collision for Fixture "
                                       "'4f74b843-e8fc-4665-87b1-d12ca64f3c68'. Applying controlled fallback UUID."});
    // The contexts add up to the total: 5 + 4 + 2 + 2 + 2 + 2 + 1 = 18.
    EXPECT_TRUE(Logged(Logger::WARN,
                       "MVR import matrix anomalies: 18 suspicious matrices detected. Contexts: Child/Fixture=5, "
                       "Child/Truss=4, Child/FocusPoint=2, Child/Projector=2, Child/Support=2, Child/VideoScreen=2, "
                       "Child/SceneObject=1"));
    const std::vector<std::string> examples = Lines(Logger::WARN, "MVR import suspicious matrix example: ");
    // Ten example lines are expected for the 18 matrices counted above, so the examples are capped
    // while the summary is not.
    ASSERT_EQ(examples.size(), 10u);
    const std::string firstEnd = "Child/FocusPoint (|u|=0, |v|=0, |w|=0)";
    // Compares just the end of the line, which names the context and the three zero axis lengths.
    EXPECT_EQ(examples.front().substr(examples.front().size() - firstEnd.size()), firstEnd);

    const MvrScene& scene = Scene();
    ASSERT_EQ(scene.groupObjects.size(), 1u);
    const GroupObject& group = scene.groupObjects.begin()->second;
    EXPECT_NE(std::find(group.children.begin(), group.children.end(),
                        GroupChildRef{1, "c0b61f43-e8fc-4665-87b1-d12ca64f3c68"}),
              group.children.end());
    ASSERT_TRUE(scene.layers.count("layer_default"));
    EXPECT_EQ(scene.layers.at("layer_default").name, "No Layer");
    std::size_t typed = 0;
    for (const auto& [uuid, fixture] : scene.fixtures) {
        // A uuid that normalizes to itself is already in normal form. This covers the fallback
        // uuid given to the colliding fixture too.
        EXPECT_EQ(NormalizeUuid(uuid), uuid);
        if (fixture.gdtfSpec == "testGdtf.gdtf" && !fixture.typeName.empty())
            ++typed;
    }
    EXPECT_GT(typed, 0u);  // the package's GDTF names the fixture type

    // The console saw the same lines, deferred or not.
    EXPECT_NE(std::find(consoleLines_.begin(), consoleLines_.end(),
                        "Parsed scene: 5 fixtures, 4 trusses, 2 supports, 1 objects"),
              consoleLines_.end());

    // A second import gives the same uuids from a new scratch folder.
    const std::set<std::string> first = Keys(scene);
    // Taken as a copy, like the key set, because `scene` is a reference and the next import
    // changes the current scene.
    const std::string firstBase = scene.basePath;
    ASSERT_TRUE(Import(file));
    EXPECT_EQ(Keys(Scene()), first);
    EXPECT_NE(Scene().basePath, firstBase);
    // The folder of the first import is still there after the second one.
    EXPECT_EQ(ExtractionFolders().size(), 2u);
}

// The cases are filled by position and the counts share one type, so swapped numbers would still
// compile. Keep the order fixtures, trusses, supports, objects, groups, layers.
struct CorpusCase {
    const char* file;
    std::size_t fixtures, trusses, supports, objects;
    std::size_t groups;  // SIZE_MAX: not checked
    std::size_t layers;  // layer records of the file; SIZE_MAX: not checked
};

// ImportTest is already a test fixture, so just the parameter interface is added; TestWithParam
// would bring in a second Test base.
class CorpusCounts : public ImportTest, public ::testing::WithParamInterface<CorpusCase> {};

TEST_P(CorpusCounts, ParsedSceneCounts) {
    const CorpusCase& c = GetParam();
    CORVALUME_CORPUS_FILE_OR_SKIP(file, c.file);
    ASSERT_TRUE(Import(file));
    const std::string expected = "Parsed scene: " + std::to_string(c.fixtures) + " fixtures, " +
                                 std::to_string(c.trusses) + " trusses, " + std::to_string(c.supports) + " supports, " +
                                 std::to_string(c.objects) + " objects";
    // Trusses and supports are checked through this line alone, while fixtures and objects are
    // also counted in the scene below.
    EXPECT_TRUE(Logged(Logger::INFO, expected)) << expected;
    const MvrScene& scene = Scene();
    EXPECT_EQ(scene.fixtures.size(), c.fixtures);
    EXPECT_EQ(scene.sceneObjects.size(), c.objects);
    if (c.groups != SIZE_MAX) {
        EXPECT_EQ(scene.groupObjects.size(), c.groups);
    }
    if (c.layers != SIZE_MAX) {
        // count gives 0 or 1, so the default layer is taken off if the import added it. With 25
        // layer records, both 25 layers and 26 including the default one pass.
        EXPECT_EQ(scene.layers.size() - scene.layers.count("layer_default"), c.layers);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CorpusCounts,
                         ::testing::Values(
                             // STORED, 897 entries
                             CorpusCase{"open-stage__python-mvr/tests/demo_show.mvr", 76, 13, 0, 2078, 63, SIZE_MAX},
                             CorpusCase{"BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr", 146, 0, 0, 52,
                                        SIZE_MAX, 25},
                             // MVR 1.4 with an entry named ".3ds"
                             CorpusCase{"mvrdevelopment__spec/proposal/mvr-update-for-gdtf12/basic_gdtf.mvr", 4, 0, 0,
                                        8, SIZE_MAX, SIZE_MAX}),
                         [](const ::testing::TestParamInfo<CorpusCase>& info) {
                             // Test names within a suite must be unique, so two corpus files with
                             // the same stem cannot both be listed here.
                             return testsupport::TestNameFromFileStem(info.param.file);
                         });

}  // namespace
