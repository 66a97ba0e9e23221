// Show files imported, saved as a project and opened again: the same
// objects, addresses, placements, layers and groups come back, the opened
// project saves again, and no scratch folder stays behind.

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/config/config_manager.h"
#include "core/base/path_utils.h"
#include "mvr/import/mvr_importer.h"
#include "mvr/project/mvr_project_io.h"
#include "tests/mvr/export/mvr_export_test_support.h"
#include "project_package_test_support.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// What a project must keep of its scene, by object UUID.
struct SceneSummary {
    // Values are the address text, or "unpatched" where Patched() rejects it, so an empty address
    // and "1.0" compare as equal.
    std::map<std::string, std::string> fixtureAddresses;
    std::map<std::string, Matrix> placements;  // fixtures, trusses, supports, objects
    // Holds groups as well as the placed items, while placements has no groups. Its keys therefore
    // show an object that appeared or vanished, even where the counts happen to agree.
    std::map<std::string, std::string> layerOf;
    std::set<std::string> layerNames;
    // Children are a set, so their order is not compared. A group without children gets no entry
    // here and shows only in the group count and in layerOf.
    std::map<std::string, std::set<std::string>> groupChildren;
    std::size_t fixtures = 0, trusses = 0, supports = 0, objects = 0, groups = 0;
};

// An address with a channel: an unpatched fixture (address 0) has no address
// (older imports held "1.0" for it).
bool Patched(const std::string& address) {
    const auto dot = address.find('.');
    // Looks for a digit other than 0 after the dot: "1.0" has none and is unpatched, "1.10" finds
    // its 1 and is patched. "12" has no dot and "1." has nothing after it, so both count as
    // unpatched.
    return dot != std::string::npos && address.find_first_not_of('0', dot + 1) != std::string::npos;
}

SceneSummary Summarise(const MvrScene& scene) {
    SceneSummary s;
    s.fixtures = scene.fixtures.size();
    s.trusses = scene.trusses.size();
    s.supports = scene.supports.size();
    s.objects = scene.sceneObjects.size();
    s.groups = scene.groupObjects.size();
    // Generic, because the four tables hold different item types that share the transform and
    // layer members. They write into the same two maps, which relies on a UUID being unique across
    // the tables.
    const auto take = [&s](const auto& table) {
        for (const auto& [uuid, item] : table) {
            s.placements[uuid] = item.transform;
            s.layerOf[uuid] = item.layer;
        }
    };
    take(scene.fixtures);
    take(scene.trusses);
    take(scene.supports);
    take(scene.sceneObjects);
    for (const auto& [uuid, fixture] : scene.fixtures)
        s.fixtureAddresses[uuid] = Patched(fixture.address) ? fixture.address : std::string("unpatched");
    for (const auto& [uuid, layer] : scene.layers)
        s.layerNames.insert(layer.name);
    for (const auto& [uuid, group] : scene.groupObjects) {
        s.layerOf[uuid] = group.layer;
        for (const GroupChildRef& child : group.children)
            s.groupChildren[uuid].insert(child.uuid);
    }
    return s;
}

// Within 1e-3 mm, plus `relative` of the value.
bool Near(const Matrix& a, const Matrix& b, float relative) {
    // Pointers to members let one loop walk the three axes and the origin, twelve numbers in all.
    const std::array<float, 3> Matrix::*axes[] = {&Matrix::u, &Matrix::v, &Matrix::w, &Matrix::o};
    for (const auto axis : axes) {
        for (int i = 0; i < 3; ++i) {
            const float expected = (b.*axis)[i];
            // Written as a negated "<=" so that a NaN counts as a difference, since comparisons
            // with NaN are false. With relative 5e-6 an expected 10000 may be off by 0.001 + 0.05
            // = 0.051; with relative 0 only the 0.001 is left.
            if (!(std::abs((a.*axis)[i] - expected) <= 1e-3f + std::abs(expected) * relative))
                return false;
        }
    }
    return true;
}

// The loop below walks only the placements of `before`. An object that exists only in `after` is
// caught by the counts and by the layerOf comparison.
void ExpectSameScene(const SceneSummary& after, const SceneSummary& before, float relative) {
    EXPECT_EQ(after.fixtures, before.fixtures);
    EXPECT_EQ(after.trusses, before.trusses);
    EXPECT_EQ(after.supports, before.supports);
    EXPECT_EQ(after.objects, before.objects);
    EXPECT_EQ(after.groups, before.groups);
    EXPECT_EQ(after.fixtureAddresses, before.fixtureAddresses);
    EXPECT_EQ(after.layerNames, before.layerNames);
    EXPECT_EQ(after.layerOf, before.layerOf);
    EXPECT_EQ(after.groupChildren, before.groupChildren);
    int misplaced = 0;
    for (const auto& [uuid, placement] : before.placements) {
        const auto found = after.placements.find(uuid);
        // Guards the dereference of `found` below. A failed ASSERT leaves only this function, so
        // RoundTrip carries on with its next step.
        ASSERT_NE(found, after.placements.end()) << uuid;
        // The count rises only for a placement that is off, because && stops at the first false
        // operand. The first five are printed and the rest are just counted, which keeps a wholly
        // shifted scene readable.
        if (!Near(found->second, placement, relative) && ++misplaced <= 5)
            ADD_FAILURE() << uuid << ": " << MatrixToString(found->second) << " is not " << MatrixToString(placement);
    }
    EXPECT_EQ(misplaced, 0);
}

class ProjectRoundTripTest : public ::testing::Test {
protected:
    // Points TMPDIR at a folder of this test, so the scratch folders made during import, save and
    // load can be listed without meeting those of other processes. Members are built in
    // declaration order, so tmp_ must stay declared before tmpEnv_, which takes its path.
    ProjectRoundTripTest() : tmpEnv_("TMPDIR", PathToUtf8String(tmp_.path())) {
        mvrtest::UseSourceLibraryFallbackGdtf();
        InstallMvrProjectSceneIo();
        ConfigManager::Get().Reset();
    }
    // ConfigManager is one shared instance, so the scene and settings of this test would otherwise
    // reach the next one.
    ~ProjectRoundTripTest() override { ConfigManager::Get().Reset(); }

    void RoundTrip(const fs::path& show) {
        ConfigManager& config = ConfigManager::Get();
        ASSERT_TRUE(MvrImporter::ImportFromFile(PathToUtf8String(show), false, true));
        const SceneSummary before = Summarise(config.GetScene());
        // Two empty scenes would compare as equal, so an import that yields nothing must stop
        // here.
        ASSERT_GT(before.fixtures + before.trusses + before.objects, 0u);

        // The package goes into work_ rather than tmp_, apart from the scratch entries counted at
        // the end. "demo_show.mvr" becomes "demo_show.cvlm".
        const fs::path package = work_.path() / (show.stem().string() + ".cvlm");
        ASSERT_TRUE(config.SaveProject(PathToUtf8String(package)));
        EXPECT_FALSE(config.IsDirty());
        EXPECT_TRUE(projecttest::IsProjectPackage(package));
        // Empties the manager before loading, so that what is compared next comes from the package
        // and not from the scene still in memory.
        config.Reset();
        ASSERT_TRUE(config.LoadProject(PathToUtf8String(package)));
        const SceneSummary after = Summarise(config.GetScene());
        // Placements come back exactly (mvr_round_trip_test checks to the
        // bit); the tolerance is the one of six-digit files.
        ExpectSameScene(after, before, 5e-6f);

        // The opened project saves again, and opens as it was saved.
        ASSERT_TRUE(config.SaveProject(PathToUtf8String(package)));
        config.Reset();
        ASSERT_TRUE(config.LoadProject(PathToUtf8String(package)));
        // Compared with the first reopened scene, not with the import, and without the relative
        // part: a second pass may not add drift of its own.
        ExpectSameScene(Summarise(config.GetScene()), after, 0.0f);
        EXPECT_TRUE(projecttest::EntriesWithPrefix(tmp_.path(), "cvp_").empty());
    }

    testsupport::TempDir tmp_;
    testsupport::TempDir work_;
    testsupport::ScopedEnv tmpEnv_;
};

TEST_F(ProjectRoundTripTest, DemoShow) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, "open-stage__python-mvr/tests/demo_show.mvr");
    RoundTrip(file);
}

TEST_F(ProjectRoundTripTest, FestivalWithMissingGdtfFiles) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, "BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr");
    RoundTrip(file);
}

TEST_F(ProjectRoundTripTest, GeneratedLibraryFile) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, "mvrdevelopment__libMVRgdtf/generated/testMvr.mvr");
    RoundTrip(file);
}

TEST_F(ProjectRoundTripTest, ProposalWithGdtf12) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, "mvrdevelopment__spec/proposal/mvr-update-for-gdtf12/basic_gdtf.mvr");
    RoundTrip(file);
}

TEST_F(ProjectRoundTripTest, SaveWhoseSceneCannotBeWrittenKeepsTheOldPackage) {
    // A model file named like the scene description cannot go into the MVR
    // file: the export fails, and with it the save.
    mvrtest::WxLogCapture wxLog;
    const fs::path model = work_.path() / "models" / "GeneralSceneDescription.xml";
    ASSERT_TRUE(testsupport::WriteFileBytes(model, "not a model"));
    SceneObject object;
    object.uuid = "e0000000-0000-4000-8000-000000000001";
    object.modelFile = PathToUtf8String(model);
    // Put straight into the scene without an import, so the object with the unwritable model is
    // all the test adds to it.
    ConfigManager::Get().GetScene().sceneObjects[object.uuid] = object;

    const fs::path package = work_.path() / "show.cvlm";
    // Any bytes will do, as the file is never opened as a project. They only have to be
    // recognisable after the failed save.
    ASSERT_TRUE(testsupport::WriteFileBytes(package, "previous package"));
    EXPECT_FALSE(ConfigManager::Get().SaveProject(PathToUtf8String(package)));
    EXPECT_EQ(testsupport::ReadFileBytes(package), "previous package");
    // The empty prefix matches whatever the folder holds, so a half-written package left beside
    // the old one would fail this comparison.
    EXPECT_EQ(projecttest::EntriesWithPrefix(work_.path(), ""), (std::vector<std::string>{"models", "show.cvlm"}));
    EXPECT_TRUE(projecttest::EntriesWithPrefix(tmp_.path(), "cvp_").empty());
}

}  // namespace
