// Scene resource loading: each model and GDTF file read once per scene
// folder, uploads and releases through the callbacks, failures reported
// once, unreadable GDTF files read three times between changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/base/text_utils.h"
#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "gdtf_test_archives.h"
#include "tests/viewer3d/model_fixtures.h"
#include "mvr/import/mvr_importer.h"
#include "resource_test_tree.h"
#include "viewer3d/resources/model_path_resolver.h"
#include "viewer3d/resources/scene_resources.h"

namespace {

using resourcetest::ResourceTree;

// One triangle, 1 m on a side.
std::string Triangle3ds() {
    // Nine floats make three vertices and the index triple joins them into one face, so a correct
    // read gives a VertexCount() of 3, which the first resource test checks.
    return fixtures::File3ds(fixtures::Object3ds("tri", {0, 0, 0, 1000, 0, 0, 0, 1000, 0}, {0, 1, 2}));
}

// Reads and uploads counted per path through the loader callbacks, with the
// real readers behind them.
struct Counting {
    // Keyed by the path handed to the reader, which is the resolved file and not the reference
    // written in the scene. A file that is rejected before reading, or never found, leaves no key
    // here.
    std::map<std::string, int> modelReads;
    std::map<std::string, int> gdtfReads;
    int uploads = 0;
    int releases = 0;
    // Texts sent to the message callback, in the order they were written. Warnings have a callback
    // of their own, which is not set here; the part cap tests add one that fills a separate list.
    std::vector<std::string> lines;

    // The lambdas hold this object's address, so a Counting must outlive the callbacks made from
    // it and must not move. Assigning a fresh Counting{} to the same variable is fine: the counts
    // restart and callbacks made earlier go on counting into it.
    ResourceLoadCallbacks Callbacks() {
        ResourceLoadCallbacks callbacks;
        // Upload and release only count and leave the mesh as it is, so the tests need no graphics
        // context and the GPU fields keep whatever the loader gave them.
        callbacks.upload = [this](Mesh&) { ++uploads; };
        callbacks.release = [this](Mesh&) { ++releases; };
        callbacks.message = [this](const std::string& line) { lines.push_back(line); };
        // The count goes up before the read, so a failed read counts too. Setting a reader
        // callback also makes the loader read model files one by one, so the plain map needs no
        // lock in an ordinary update; tests that read ahead on worker threads wrap the readers in
        // a mutex.
        callbacks.readModel = [this](const std::string& path, const std::string& base, Mesh& mesh) {
            ++modelReads[path];
            return ReadModelFile(path, base, mesh);
        };
        // The reader's error text is passed back through `error`, and the loader puts it at the
        // end of the failure line, after the file and the fixture count.
        callbacks.readGdtf = [this](const std::string& path, std::vector<GdtfModelPart>& parts, std::string& error) {
            ++gdtfReads[path];
            return LoadGdtfGeometry(path, parts, &error);
        };
        return callbacks;
    }
    int TotalModelReads() const {
        int total = 0;
        for (const auto& [path, n] : modelReads) {
            total += n;
        }
        return total;
    }
};

// A scene and the visible lists over all its items.
struct SceneLists {
    MvrScene scene;
    // The three lists point at entries inside the maps of `scene`. Erasing entries, replacing the
    // scene or copying this struct leaves them stale until Collect() runs again.
    std::vector<const TrussEntry*> trusses;
    std::vector<const SceneObjectEntry*> objects;
    std::vector<const FixtureEntry*> fixtures;

    // The lists follow the containers' own iteration order. Tests that depend on uuid order sort
    // the fixture list after this call and then call LoadSceneResources directly instead of
    // Load().
    void Collect() {
        trusses.clear();
        objects.clear();
        fixtures.clear();
        for (const auto& entry : scene.trusses)
            trusses.push_back(&entry);
        for (const auto& entry : scene.sceneObjects)
            objects.push_back(&entry);
        for (const auto& entry : scene.fixtures)
            fixtures.push_back(&entry);
    }
    // The reference is stored exactly as given and is resolved against the scene's base path only
    // at load. Using a uuid a second time replaces the earlier truss.
    void AddTruss(const std::string& uuid, const std::string& file) {
        Truss truss;
        truss.uuid = uuid;
        truss.symbolFile = file;
        scene.trusses[uuid] = truss;
    }
    void AddFixture(const std::string& uuid, const std::string& gdtf) {
        Fixture fixture;
        fixture.uuid = uuid;
        fixture.gdtfSpec = gdtf;
        scene.fixtures[uuid] = fixture;
    }
    // One update, as one repaint would do it. The lists are rebuilt first because tests add, erase
    // and replace items between updates; `state` carries the caches and the reports from one call
    // to the next, so passing the same state again means the next update of the same viewer.
    SceneResourceLoadResult Load(SceneResourceState& state, const ResourceLoadCallbacks& callbacks) {
        Collect();
        return LoadSceneResources(scene, trusses, objects, fixtures, state, callbacks);
    }
};

// Placements are hashed in thousandths, so noise below that step must not look like a change of
// the scene. 1000.0001 and 1000.0004 both round to 1,000,000 thousandths and hash alike, while
// 1000.002 gives 1,000,002 and a different hash.
TEST(SceneResourceHash, RoundedPlacementsHashAlikeAndOrderMatters) {
    Matrix a;
    a.o = {1000.0001f, 2.0f, 3.0f};
    Matrix b = a;
    b.o[0] = 1000.0004f;
    EXPECT_EQ(HashRoundedMatrix(a), HashRoundedMatrix(b));
    b.o[0] = 1000.002f;
    EXPECT_NE(HashRoundedMatrix(a), HashRoundedMatrix(b));
    EXPECT_EQ(HashRoundedFloat(0.0015f), HashRoundedFloat(0.0024f));  // both 2 thousandths
    // The sign has to survive the rounding, or an item mirrored across the origin would look as if
    // it had not moved.
    EXPECT_NE(HashRoundedFloat(-0.0015f), HashRoundedFloat(0.0015f));
    // The two fixed values pin the text hash itself: a different algorithm fails here even if it
    // tells texts apart just as well.
    EXPECT_EQ(HashText(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(HashText("a"), 0xaf63dc4c8601ec8cull);
    // Combining 1 then 2 must differ from 2 then 1. A combination that ignored order would give
    // the same hash after two values had changed places.
    EXPECT_NE(HashCombine(HashCombine(0, 1), 2), HashCombine(HashCombine(0, 2), 1));
    // Values beyond the integer range and not-a-number hash without trouble.
    EXPECT_EQ(HashRoundedFloat(1e30f), HashRoundedFloat(3e30f));
    EXPECT_NO_THROW(HashRoundedFloat(std::numeric_limits<float>::quiet_NaN()));
}

// Six file references, one of them a primitive, come down to three reads and two uploads. The test
// follows them through the path cache, the reader counts, the model cache and the report, then
// repeats the update to show that nothing is done twice.
TEST(SceneResources, SharedModelIsReadAndUploadedOnceAndPartsReplaceTheOwnModel) {
    ResourceTree tree;
    tree.Write("shows/tour/scene/truss.3ds", Triangle3ds());
    tree.Write("shows/tour/scene/part.3ds", Triangle3ds());
    tree.Write("shows/tour/scene/own.3ds", Triangle3ds());
    // The file has to exist so that the reference resolves and the reader is reached. The failure
    // then comes from its content, and the upper-case extension shows that the reader is chosen
    // without regard to case.
    tree.Write("shows/tour/scene/upper.GLB", "not really a glb");
    SceneLists lists;
    lists.scene.basePath = tree.Base();
    lists.AddTruss("t1", "truss.3ds");
    // A leading space, quotes and "./" must not make this another file. Both trusses have to end
    // at one resolved path, or the model would be read and uploaded twice.
    lists.AddTruss("t2", " \"./truss.3ds\"");
    SceneObject object;
    object.uuid = "o1";
    object.modelFile = "own.3ds";
    // With geometries present, the object's own modelFile is not loaded: own.3ds is on disk but is
    // missing from the reads expected below. "primitive:cube" names a built-in shape, so it causes
    // no file read either.
    object.geometries = {{"part.3ds", Matrix{}}, {"primitive:cube", Matrix{}}};
    lists.scene.sceneObjects["o1"] = object;
    lists.AddTruss("t3", "upper.GLB");

    SceneResourceState state;
    Counting counting;
    const SceneResourceLoadResult first = lists.Load(state, counting.Callbacks());
    EXPECT_TRUE(first.resourcesChanged);
    EXPECT_TRUE(first.modelsChanged);
    // Both spellings of the truss share one resolution (the text tested
    // first).
    const std::string truss = LookupResolvedPath(state.modelPathCache, "truss.3ds");
    EXPECT_EQ(LookupResolvedPath(state.modelPathCache, "./truss.3ds"), truss);
    // Compared in normal form because the stored path comes from whichever spelling was resolved
    // first and may still contain the "./".
    EXPECT_EQ(PathFromUtf8(truss).lexically_normal(), (tree.BasePath() / "truss.3ds").lexically_normal());
    const std::string part = PathToUtf8String(tree.BasePath() / "part.3ds");
    const std::string upper = PathToUtf8String(tree.BasePath() / "upper.GLB");
    EXPECT_EQ(counting.modelReads, (std::map<std::string, int>{{part, 1}, {truss, 1}, {upper, 1}}));
    // truss.3ds and part.3ds are uploaded. upper.GLB was read once but failed, so it reaches
    // neither the upload nor the model cache.
    EXPECT_EQ(counting.uploads, 2);
    EXPECT_EQ(state.modelCache.size(), 2u);
    EXPECT_EQ(state.modelCache.at(truss).VertexCount(), 3u);
    // ".GLB" went to the glTF reader, which rejected the bytes.
    EXPECT_EQ(counting.lines, (std::vector<std::string>{"Failed to load model: " + upper}));

    const SceneResourceLoadResult again = lists.Load(state, counting.Callbacks());
    EXPECT_FALSE(again.resourcesChanged);
    EXPECT_FALSE(again.modelsChanged);
    // Still three reads in total: with nothing changed in the scene, the file that failed is not
    // tried again either.
    EXPECT_EQ(counting.TotalModelReads(), 3);
    EXPECT_EQ(counting.uploads, 2);
}

TEST(SceneResources, UnsupportedModelsAreReportedOnceUntilTheResourcesChange) {
    ResourceTree tree;
    // What is in the two files does not matter, since they are turned down by extension. They
    // exist so that the references resolve and the failure line can name the full path.
    tree.Write("shows/tour/scene/x.gltf", "{}");
    tree.Write("shows/tour/scene/y.obj", "v 0 0 0");
    SceneLists lists;
    lists.scene.basePath = tree.Base();
    lists.AddTruss("t1", "x.gltf");
    SceneObject object;
    object.uuid = "o1";
    object.modelFile = "y.obj";
    lists.scene.sceneObjects["o1"] = object;

    SceneResourceState state;
    Counting counting;
    for (int update = 0; update < 3; ++update) {
        lists.Load(state, counting.Callbacks());
    }
    const std::string gltf = PathToUtf8String(tree.BasePath() / "x.gltf");
    const std::string obj = PathToUtf8String(tree.BasePath() / "y.obj");
    // One line per file after three updates. The order is fixed: truss models are handled before
    // those of scene objects.
    EXPECT_EQ(counting.lines,
              (std::vector<std::string>{"Failed to load model: " + gltf, "Failed to load model: " + obj}));
    EXPECT_TRUE(counting.modelReads.empty());  // neither extension is read at all
    EXPECT_TRUE(state.modelCache.empty());

    // Moving an item retries the files; the failure was already reported.
    lists.scene.trusses["t1"].transform.o[0] = 500.0f;
    EXPECT_TRUE(lists.Load(state, counting.Callbacks()).resourcesChanged);
    EXPECT_EQ(counting.lines.size(), 2u);
}

// The reported text includes the number of fixtures that name the file, so the same missing file
// gives a new line when that number changes, going from 3 to 2 to 1 here, and stays silent while
// it is unchanged.
TEST(SceneResources, MissingGdtfIsReportedOnceWithItsFixtureCount) {
    ResourceTree tree;
    SceneLists lists;
    lists.scene.basePath = tree.Base();
    for (const char* uuid : {"f1", "f2", "f3"}) {
        lists.AddFixture(uuid, "gone.gdtf");
    }
    // A fixture without a GDTF reference is no failure. It adds no entry to the path cache, which
    // holds only gone.gdtf below, and does not raise the count of three.
    lists.AddFixture("f4", "");
    SceneResourceState state;
    Counting counting;
    for (int update = 0; update < 3; ++update) {
        lists.Load(state, counting.Callbacks());
    }
    // The line names the reference as written in the scene because there is no resolved path to
    // show. A file that is found but cannot be read is reported with its full path instead. The
    // reader is never called for a missing file.
    EXPECT_EQ(counting.lines,
              (std::vector<std::string>{"Failed to load GDTF gone.gdtf (3 fixtures): GDTF file not found"}));
    EXPECT_TRUE(counting.gdtfReads.empty());
    EXPECT_EQ(state.gdtfPathCache.size(), 1u);

    // One fixture fewer changes the count, which is reported.
    lists.scene.fixtures.erase("f3");
    lists.Load(state, counting.Callbacks());
    ASSERT_EQ(counting.lines.size(), 2u);
    EXPECT_EQ(counting.lines[1], "Failed to load GDTF gone.gdtf (2 fixtures): GDTF file not found");
    lists.scene.fixtures.erase("f2");
    lists.Load(state, counting.Callbacks());
    // With a single fixture left, the count in brackets is dropped from the line altogether.
    EXPECT_EQ(counting.lines.back(), "Failed to load GDTF gone.gdtf: GDTF file not found");
}

// Two viewers of one load, each with its own caches, share the reports: each
// line is written once, a changed count once more, and a new load (another
// scene folder) writes its lines again.
TEST(SceneResources, ViewersOfOneLoadWriteEachFailureLineOnce) {
    ResourceTree tree;
    tree.Write("shows/tour/scene/x.gltf", "{}");
    SceneLists lists;
    lists.scene.basePath = tree.Base();
    for (const char* uuid : {"f1", "f2"}) {
        lists.AddFixture(uuid, "gone.gdtf");
    }
    lists.AddTruss("t1", "x.gltf");
    // The one object the viewers have in common. Each SceneResourceState still meets the failures
    // by itself; what keeps a line from appearing twice is the claim made here.
    SharedResourceReports reports;
    std::vector<std::string> lines;
    // Gives one viewer's callbacks. `load` is captured by value because the lambda outlives this
    // call, while `reports` and `lines` are shared by reference between the viewers. No reader
    // callback is set, so the built-in readers are used.
    const auto viewer = [&](const std::string& load) {
        ResourceLoadCallbacks callbacks;
        callbacks.message = [&lines](const std::string& line) { lines.push_back(line); };
        // A line is written only if this returns true. The key says what the line is about and the
        // line is its current text, so a changed fixture count passes while a repetition is held
        // back.
        callbacks.claimReport = [&reports, load](const std::string& key, const std::string& line) {
            return reports.Claim(load, key, line);
        };
        return callbacks;
    };
    const std::string missing = "Failed to load GDTF gone.gdtf (2 fixtures): GDTF file not found";
    SceneResourceState first;
    SceneResourceState second;
    lists.Load(first, viewer("load-1"));
    lists.Load(second, viewer("load-1"));
    lists.Load(first, viewer("load-1"));
    // Two lines from three updates: one for the model and one for the GDTF file. The second viewer
    // starts with empty caches and runs into both failures, but its claims are refused.
    ASSERT_EQ(lines.size(), 2u);
    // Only the start is compared, since the rest is the path inside the temporary tree; rfind with
    // position 0 tests for a prefix.
    EXPECT_EQ(lines[0].rfind("Failed to load model: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], missing);

    // One fixture fewer: the new count once, from whichever viewer is first.
    lists.scene.fixtures.erase("f2");
    lists.Load(second, viewer("load-1"));
    lists.Load(first, viewer("load-1"));
    // The erased fixture makes both viewers look at their resources again, yet only the GDTF line
    // has new text. The model line is unchanged and is not written a second time.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "Failed to load GDTF gone.gdtf: GDTF file not found");

    // Another load reports again, once.
    lines.clear();
    SceneResourceState third;
    lists.Load(third, viewer("load-2"));
    lists.Load(first, viewer("load-2"));
    lists.Load(second, viewer("load-2"));
    // The scene is the same and only the name of the load differs. That is enough for both lines
    // to be written again, once among the three viewers.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Failed to load model: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "Failed to load GDTF gone.gdtf: GDTF file not found");

    // The record itself: the same line for a key is new only once per load.
    struct Claim {
        const char* load;
        const char* key;
        const char* line;
        bool isNew;
    };
    // The record keeps the last line per key, and only for the latest load. "one" is new again
    // after "two" because only the last text is compared, and the final claim for load "a" is new
    // although "one" was its last text there, because load "b" came in between.
    const Claim claims[] = {
        {"a", "k", "one", true}, {"a", "k", "one", false}, {"a", "j", "one", true},  {"a", "k", "two", true},
        {"a", "k", "one", true}, {"b", "k", "one", true},  {"b", "k", "one", false}, {"a", "k", "one", true},
    };
    SharedResourceReports record;
    for (const Claim& claim : claims) {
        EXPECT_EQ(record.Claim(claim.load, claim.key, claim.line), claim.isNew)
            << claim.load << " " << claim.key << " " << claim.line;
    }
}

// A file that cannot be read might still be in the middle of being written, so it gets a few more
// tries, but not one per repaint for ever. The limit is three reads as long as the scene stays the
// same.
TEST(SceneResources, UnreadableGdtfIsReadThreeTimesThenSkippedUntilAnItemMoves) {
    ResourceTree tree;
    // Write() returns the path in the form the loader uses, so it serves directly as key into the
    // read counts and the attempt counts.
    const std::string bad = tree.Write("shows/tour/scene/bad.gdtf", "not a zip archive");
    SceneLists lists;
    lists.scene.basePath = tree.Base();
    lists.AddFixture("f1", "bad.gdtf");
    lists.AddFixture("f2", "bad.gdtf");
    SceneResourceState state;
    Counting counting;
    std::vector<bool> modelsChanged;
    for (int update = 0; update < 5; ++update) {
        modelsChanged.push_back(lists.Load(state, counting.Callbacks()).modelsChanged);
    }
    EXPECT_EQ(counting.gdtfReads.at(bad), 3);
    // Updates that try the file report a change of models even though the read fails. Once the
    // third attempt is used up, the update does nothing and says so.
    EXPECT_EQ(modelsChanged, (std::vector<bool>{true, true, true, false, false}));
    ASSERT_EQ(counting.lines.size(), 1u);
    // Three attempts but a single line, and it carries the full path, because the file was found
    // and only its content was refused.
    EXPECT_EQ(counting.lines[0].rfind("Failed to load GDTF " + bad + " (2 fixtures): ", 0), 0u) << counting.lines[0];
    EXPECT_EQ(state.gdtfLoadAttempts.at(bad), 3u);

    lists.scene.fixtures["f1"].transform.o[2] = 1000.0f;
    lists.Load(state, counting.Callbacks());
    // Moving a fixture opens the file to reading again, so this update makes the fourth read. The
    // failure text is the same as before, so no second line follows.
    EXPECT_EQ(counting.gdtfReads.at(bad), 4);
    EXPECT_EQ(counting.lines.size(), 1u);
}

TEST(SceneResources, GdtfGeometryIsReadOnceAndANewSceneFolderReleasesEverything) {
    // Makes `viper` the path of a real fixture file, or skips the test on machines without the
    // corpus.
    CORVALUME_CORPUS_FILE_OR_SKIP(viper, gdtftest::kViperCorpus);
    ResourceTree tree;
    ASSERT_TRUE(gdtftest::CopyWritable(viper, tree.BasePath() / "viper.gdtf"));
    tree.Write("shows/tour/scene/truss.3ds", Triangle3ds());
    SceneLists lists;
    lists.scene.basePath = tree.Base();
    lists.AddFixture("f1", "viper.gdtf");
    lists.AddFixture("f2", "viper.gdtf");
    lists.AddTruss("t1", "truss.3ds");
    SceneResourceState state;
    Counting counting;
    lists.Load(state, counting.Callbacks());
    lists.Load(state, counting.Callbacks());
    const std::string path = PathToUtf8String(tree.BasePath() / "viper.gdtf");
    // Two fixtures of the type and two updates, one read: the parts are cached by resolved path
    // and not per fixture.
    EXPECT_EQ(counting.gdtfReads, (std::map<std::string, int>{{path, 1}}));
    ASSERT_EQ(state.gdtfPartsCache.count(path), 1u);
    const std::size_t parts = state.gdtfPartsCache.at(path).size();
    EXPECT_GT(parts, 0u);
    // In this file no two parts share a mesh, so there is one upload per part, plus one for the
    // truss model.
    EXPECT_EQ(counting.uploads, static_cast<int>(parts) + 1);
    EXPECT_TRUE(counting.lines.empty()) << counting.lines.front();

    // Nothing exists in the new folder. The changed base path alone must empty the caches, since
    // the same relative reference may mean another file there.
    lists.scene.basePath = tree.At("elsewhere");
    const SceneResourceLoadResult moved = lists.Load(state, counting.Callbacks());
    EXPECT_TRUE(moved.modelsChanged);
    // Exactly as many releases as uploads: a smaller number would leak GPU objects and a larger
    // one would free some of them twice.
    EXPECT_EQ(counting.releases, static_cast<int>(parts) + 1);
    EXPECT_TRUE(state.modelCache.empty());
    EXPECT_TRUE(state.gdtfPartsCache.empty());
    EXPECT_EQ(state.resourceBasePath, tree.At("elsewhere"));
    // Resolved again against the new folder: nothing there.
    EXPECT_EQ(state.gdtfPathCache.at("viper.gdtf").resolvedPath, "");
}

// A renderer that gives its memory back keeps the scene: every mesh is
// released once (a type's parts share one), and the next update in the same
// folder reads and uploads everything again.
TEST(SceneResources, DroppedResourcesAreReleasedOnceAndReadAgainInTheSameFolder) {
    ResourceTree tree;
    // Six geometries of the type show one primitive model: one mesh.
    tree.Write("shows/tour/scene/shared.gdtf", gdtftest::BuildManyGeometriesGdtf(5));
    tree.Write("shows/tour/scene/truss.3ds", Triangle3ds());
    SceneLists lists;
    lists.scene.basePath = tree.Base();
    lists.AddFixture("f1", "shared.gdtf");
    lists.AddFixture("f2", "shared.gdtf");
    lists.AddTruss("t1", "truss.3ds");
    lists.AddTruss("t2", "truss.3ds");
    SceneResourceState state;
    Counting counting;
    lists.Load(state, counting.Callbacks());
    const std::string gdtf = PathToUtf8String(tree.BasePath() / "shared.gdtf");
    ASSERT_EQ(state.gdtfPartsCache.count(gdtf), 1u) << (counting.lines.empty() ? "" : counting.lines.front());
    // A reference into the cache, which is emptied by DropSceneResources() further down. The part
    // count is copied out beforehand because it is still needed for the comparison at the end.
    const std::vector<GdtfModelPart>& parts = state.gdtfPartsCache.at(gdtf);
    ASSERT_GT(parts.size(), 1u);
    const std::size_t partCount = parts.size();
    ASSERT_TRUE(std::all_of(parts.begin(), parts.end(),
                            [&](const GdtfModelPart& part) { return part.mesh == parts.front().mesh; }));
    ASSERT_EQ(state.modelCache.size(), 1u);
    // One upload for the mesh shared by all parts of the type and one for the truss model,
    // although there are several parts and two items of each kind.
    ASSERT_EQ(counting.uploads, 2);

    DropSceneResources(state, counting.Callbacks());
    // Releasing per part instead of per mesh would give one release for every part of the type and
    // free the shared mesh again and again.
    EXPECT_EQ(counting.releases, 2);
    EXPECT_TRUE(state.modelCache.empty());
    EXPECT_TRUE(state.gdtfPartsCache.empty());

    // Neither folder nor items have changed since the last update. Dropping must therefore also
    // make the state forget that it is up to date, or this update would be skipped and the scene
    // would stay empty.
    const SceneResourceLoadResult again = lists.Load(state, counting.Callbacks());
    EXPECT_TRUE(again.modelsChanged);
    // Totals over both rounds: one model read and one GDTF read before the drop and the same after
    // it, which also takes the uploads from two to four.
    EXPECT_EQ(counting.TotalModelReads(), 2);
    EXPECT_EQ(counting.gdtfReads.at(gdtf), 2);
    EXPECT_EQ(counting.uploads, 4);
    EXPECT_EQ(state.modelCache.size(), 1u);
    ASSERT_EQ(state.gdtfPartsCache.count(gdtf), 1u);
    EXPECT_EQ(state.gdtfPartsCache.at(gdtf).size(), partCount);
    EXPECT_TRUE(counting.lines.empty()) << counting.lines.front();
}

// Read by its own reader, a fixture type keeps its walked tree beside its
// parts: the same meshes, the axis and beam nodes named, forgotten with the
// parts.
TEST(SceneResources, GdtfTypesKeepTheirGeometryTreeBesideTheParts) {
    ResourceTree tree;
    // A 4x4 matrix written row by row with the offset in the last column, here 0.5 along z. The
    // rest is the identity, so the effect on the child node is easy to check.
    const std::string position = "{1,0,0,0}{0,1,0,0}{0,0,1,0.5}{0,0,0,1}";
    const std::string description = gdtftest::GdtfDescription(
        "Name=\"T\" ShortName=\"T\" LongName=\"T\" Manufacturer=\"M\" Description=\"\" "
        "FixtureTypeID=\"00000000-0000-0000-0000-000000000002\" RefFT=\"\" Thumbnail=\"\"",
        "<AttributeDefinitions/><Wheels/><PhysicalDescriptions/>"
        "<Models><Model Name=\"m\" Length=\"0.2\" Width=\"0.2\" Height=\"0.2\" PrimitiveType=\"Cube\"/></Models>"
        "<Geometries><Geometry Name=\"Base\" Model=\"m\"><Axis Name=\"Yoke\" Position=\"" +
            position + "\"><Beam Name=\"Head\" Model=\"m\"/></Axis></Geometry></Geometries><DMXModes/>");
    tree.Write("shows/tour/scene/moving.gdtf", gdtftest::BuildZip({{"description.xml", description, true}}));
    SceneLists lists;
    lists.scene.basePath = tree.Base();
    lists.AddFixture("f1", "moving.gdtf");
    SceneResourceState state;
    std::vector<std::string> lines;
    // No GDTF reader callback is set, on purpose: such a callback hands back only a list of parts
    // and has no place for a tree, so the tree comes from the built-in reader.
    ResourceLoadCallbacks callbacks;
    int uploads = 0;
    callbacks.upload = [&](Mesh&) { ++uploads; };
    callbacks.message = [&](const std::string& line) { lines.push_back(line); };
    lists.Load(state, callbacks);
    const std::string path = PathToUtf8String(tree.BasePath() / "moving.gdtf");
    ASSERT_EQ(state.gdtfPartsCache.count(path), 1u) << (lines.empty() ? "" : lines.front());
    ASSERT_EQ(state.gdtfTreeCache.count(path), 1u);
    const std::vector<GdtfModelPart>& parts = state.gdtfPartsCache.at(path);
    const GdtfGeometryTree& kept = state.gdtfTreeCache.at(path);
    // Nodes are stored parent before child: 0 is Base, 1 is the axis Yoke and 2 is the beam Head.
    // The index lists for axes and beams refer to these positions.
    ASSERT_EQ(kept.nodes.size(), 3u);
    EXPECT_EQ(kept.axisIndices, std::vector<std::int32_t>{1});
    EXPECT_EQ(kept.beamIndices, std::vector<std::int32_t>{2});
    EXPECT_FALSE(kept.nodes[1].hasMesh);
    // Head has no position of its own, so its 0.5 comes entirely from Yoke. This shows that a
    // node's world matrix includes its parents' placement even when the parent shows no mesh.
    EXPECT_FLOAT_EQ(kept.nodes[2].worldMatrix.o[2], 0.5f);
    // Parts exist only for nodes with a mesh. Yoke names no model, so part 1 belongs to node 2,
    // and part indices must not be used as node indices.
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].mesh, kept.nodes[0].mesh);
    EXPECT_EQ(parts[1].mesh, kept.nodes[2].mesh);
    EXPECT_TRUE(parts[1].isLens);
    EXPECT_EQ(uploads, 1);  // both parts show one model at one size

    lists.scene.basePath = tree.At("elsewhere");
    lists.Load(state, callbacks);
    EXPECT_TRUE(state.gdtfPartsCache.empty());
    EXPECT_TRUE(state.gdtfTreeCache.empty());
}

// A model file that another viewer holds for the same scene folder is
// copied from its caches (one file read here, or many read side by side),
// without that viewer's GPU objects, and uploaded here; a viewer of another
// scene folder, or one that comes after the holder went, reads the file.
TEST(SceneResources, AModelAnotherViewerHoldsForTheSceneIsCopiedWithoutItsGpuObjects) {
    // The files written here hold one plain triangle without this number, so finding it in another
    // state proves that the mesh was copied and not read from disk.
    constexpr float kMark = 4242.0f;  // set on the holder's meshes only
    // One file takes the direct route and twelve the one that reads side by side; both have to
    // look at the other viewer first.
    for (const int files : {1, 12}) {
        SCOPED_TRACE(files);
        ResourceTree tree;
        SceneLists lists;
        lists.scene.basePath = tree.Base();
        for (int i = 0; i < files; ++i) {
            const std::string name = "truss" + std::to_string(i) + ".3ds";
            tree.Write("shows/tour/scene/" + name, Triangle3ds());
            lists.AddTruss("t" + std::to_string(i), name);
        }
        ResourceLoadCallbacks plain;
        int uploads = 0;
        // The vertex array must already be 0 on entry. A name taken over from another viewer would
        // make this one draw with, or later delete, an object that is not its own.
        plain.upload = [&uploads](Mesh& mesh) {
            ++uploads;
            EXPECT_EQ(mesh.vao, 0u);
        };
        // On the heap so that it can be destroyed in the middle of the test. It is never passed to
        // the later loads: they find it themselves through the scene folder.
        auto holder = std::make_unique<SceneResourceState>();
        lists.Load(*holder, plain);
        ASSERT_EQ(holder->modelCache.size(), static_cast<std::size_t>(files));
        for (auto& [path, mesh] : holder->modelCache) {
            mesh.vertices[0] = kMark;
            // Made-up GPU names, since the upload callback creates none. They are all different
            // from zero, so any that slipped into the copy would show.
            mesh.vao = 7;
            mesh.vertexBuffer = 8;
            mesh.indexBuffer = 9;
            mesh.textureId = 10;
            mesh.indexCount = 3;
            mesh.gpuReady = true;
            // What the holder worked out of the mesh (the winding, whether it
            // closes an outward surface) goes with the copy: the copying
            // viewer does not work it out again in its first frame.
            mesh.windingChecked = true;
            mesh.closedOutward = true;
        }
        const auto marked = [](const SceneResourceState& state) {
            return std::count_if(state.modelCache.begin(), state.modelCache.end(),
                                 [](const auto& entry) { return entry.second.vertices[0] == kMark; });
        };

        uploads = 0;
        auto copying = std::make_unique<SceneResourceState>();
        lists.Load(*copying, plain);
        ASSERT_EQ(copying->modelCache.size(), static_cast<std::size_t>(files));
        EXPECT_EQ(marked(*copying), files);
        // A copy saves the file read but not the upload: each viewer needs its own GPU objects.
        EXPECT_EQ(uploads, files);
        for (const auto& [path, mesh] : copying->modelCache) {
            EXPECT_EQ(mesh.vertices, holder->modelCache.at(path).vertices);
            EXPECT_EQ(mesh.indices, holder->modelCache.at(path).indices);
            EXPECT_EQ(mesh.normals, holder->modelCache.at(path).normals);
            EXPECT_FALSE(mesh.gpuReady);
            // One sum checks four unsigned fields. Had they been copied from the holder, it would
            // be 8 + 9 + 10 + 3 = 30.
            EXPECT_EQ(mesh.vertexBuffer + mesh.indexBuffer + mesh.textureId + mesh.indexCount, 0u);
            EXPECT_TRUE(mesh.windingChecked);
            EXPECT_EQ(mesh.closedOutward, std::optional<bool>(true));
        }

        // The same files named by their full path from another scene folder.
        SceneLists elsewhere = lists;
        // The parent folder becomes the base path and each reference becomes a full path, so the
        // same files are loaded on behalf of a different scene folder.
        elsewhere.scene.basePath = PathToUtf8String(tree.BasePath().parent_path());
        for (auto& [uuid, truss] : elsewhere.scene.trusses) {
            truss.symbolFile = tree.Base() + "/" + truss.symbolFile;
        }
        SceneResourceState otherFolder;
        // The copied lists still point into the first scene at this moment. Load() collects them
        // anew before it uses them.
        elsewhere.Load(otherFolder, plain);
        EXPECT_EQ(otherFolder.modelCache.size(), static_cast<std::size_t>(files));
        // Both marked states are still alive here, so the match goes by scene folder and not by
        // file path alone.
        EXPECT_EQ(marked(otherFolder), 0);

        // Both have to go, because `copying` carries the mark as well and would serve as a source
        // just like the first holder.
        holder.reset();
        copying.reset();
        SceneResourceState later;
        lists.Load(later, plain);
        EXPECT_EQ(later.modelCache.size(), static_cast<std::size_t>(files));
        EXPECT_EQ(marked(later), 0);
    }
}

TEST(SceneResources, MeshesEnterTheCachesSafeToDraw) {
    ResourceTree tree;
    tree.Write("shows/tour/scene/bad.3ds", "placeholder");
    SceneLists lists;
    lists.scene.basePath = tree.Base();
    lists.AddTruss("t1", "bad.3ds");
    ResourceLoadCallbacks callbacks;
    std::vector<std::uint32_t> uploaded;
    callbacks.upload = [&](Mesh& mesh) { uploaded = mesh.indices; };
    // Hands back a mesh with a different defect in nearly each array and reports success, so that
    // what ends up in the cache shows only the loader's own cleaning.
    callbacks.readModel = [](const std::string&, const std::string&, Mesh& mesh) {
        mesh.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0, 5};  // a stray float
        mesh.indices = {0, 1, 2, 0, 1, 3, 2, 1};         // vertex 3 is missing; a partial triangle
        // One normal for three vertices does not match and the array is dropped. The six uv floats
        // are two for each of the three vertices and are kept.
        mesh.normals = {0, 0, 1};
        mesh.uvs = {0, 0, 1, 0, 0, 1};
        // Three bytes are not accepted for a 1 by 1 image. Pixels and size are cleared together,
        // so the size never speaks of data that is not there.
        mesh.texture = {1, 2, 3};
        mesh.textureWidth = 1;
        mesh.textureHeight = 1;
        return true;
    };
    SceneResourceState state;
    // Calls the loader directly with a list of one truss, pointing at the entry inside the scene's
    // map, and with no objects or fixtures.
    LoadSceneResources(lists.scene, {&*lists.scene.trusses.begin()}, {}, {}, state, callbacks);
    const Mesh& mesh = state.modelCache.at(PathToUtf8String(tree.BasePath() / "bad.3ds"));
    // Ten floats are cut to nine, three whole vertices. The eight indices are taken in triples: 0
    // 1 2 stays, 0 1 3 names a fourth vertex and goes, and the remaining 2 1 is no full triangle.
    EXPECT_EQ(mesh.vertices.size(), 9u);
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2}));
    // The upload saw the same indices that the cache holds, so the cleaning comes before the
    // upload. The other way round, the GPU could be told to read past the vertex buffer.
    EXPECT_EQ(uploaded, mesh.indices);
    EXPECT_TRUE(mesh.normals.empty());
    EXPECT_EQ(mesh.uvs.size(), 6u);
    EXPECT_TRUE(mesh.texture.empty());
    EXPECT_EQ(mesh.textureWidth, 0);
}

TEST(SceneResources, ThrowingReadersCountAsFailures) {
    ResourceTree tree;
    // Both files must exist, because an unresolved reference never gets as far as the throwing
    // readers.
    tree.Write("shows/tour/scene/a.glb", "x");
    tree.Write("shows/tour/scene/a.gdtf", "x");
    SceneLists lists;
    lists.scene.basePath = tree.Base();
    lists.AddTruss("t1", "a.glb");
    lists.AddFixture("f1", "a.gdtf");
    ResourceLoadCallbacks callbacks;
    std::vector<std::string> lines;
    callbacks.message = [&](const std::string& line) { lines.push_back(line); };
    // The return type is spelled out because the body only throws, and the lambda would otherwise
    // return void and not fit the callback.
    callbacks.readModel = [](const std::string&, const std::string&, Mesh&) -> bool {
        throw std::filesystem::filesystem_error("stat", std::make_error_code(std::errc::permission_denied));
    };
    callbacks.readGdtf = [](const std::string&, std::vector<GdtfModelPart>&, std::string&) -> bool {
        throw std::runtime_error("broken archive");
    };
    SceneResourceState state;
    EXPECT_NO_THROW(lists.Load(state, callbacks));
    // Both failures come through in one update: an exception from the model reader does not keep
    // the GDTF files from being tried. The text of the exception is used as the reason in the GDTF
    // line, while the model line names only the file.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Failed to load model: " + PathToUtf8String(tree.BasePath() / "a.glb"));
    EXPECT_EQ(lines[1], "Failed to load GDTF " + PathToUtf8String(tree.BasePath() / "a.gdtf") + ": broken archive");
}

// Many new files are read side by side with the built-in readers; what
// enters the caches, reaches the upload and is reported is what the one-by-one
// reading (a reader callback) gives, in the order of the first references.
TEST(SceneResources, ManyModelsReadSideBySideMatchTheOneByOneReading) {
    ResourceTree tree;
    SceneLists lists;
    lists.scene.basePath = tree.Base();
    std::vector<std::string> expectedFailures;
    for (int i = 0; i < 60; ++i) {
        const std::string name = "m" + std::to_string(i) + (i % 7 == 3 ? ".glb" : ".3ds");
        // True for i = 3, 10, 17 and so on up to 59, which makes nine broken files spread among 51
        // good ones. Failures thus fall between successes in the work of the reading threads.
        if (i % 7 == 3) {
            tree.Write("shows/tour/scene/" + name, "no glb");
            expectedFailures.push_back("Failed to load model: " + PathToUtf8String(tree.BasePath() / name));
        } else {
            // i + 1 triangles, so every file has its own vertex count.
            std::vector<float> xyz;
            std::vector<std::uint16_t> faces;
            for (int t = 0; t <= i; ++t) {
                const float x = static_cast<float>(t) * 10.0f;
                xyz.insert(xyz.end(), {x, 0, 0, x + 1000, 0, 0, x, 1000, 0});
                faces.insert(faces.end(), {static_cast<std::uint16_t>(3 * t), static_cast<std::uint16_t>(3 * t + 1),
                                           static_cast<std::uint16_t>(3 * t + 2)});
            }
            tree.Write("shows/tour/scene/" + name, fixtures::File3ds(fixtures::Object3ds("obj", xyz, faces)));
        }
        // Two trusses per file, the second one later in the list.
        lists.AddTruss("t" + std::to_string(1000 + i), name);
        // Adding 1000 gives every uuid the same length, so text order equals number order. The
        // second truss per file checks that a file is read, uploaded and, if broken, reported only
        // once.
        lists.AddTruss("u" + std::to_string(1000 + i), name);
    }

    struct Outcome {
        std::map<std::string, std::size_t> vertices;
        std::vector<std::string> lines;
        int uploads = 0;
        // `prepare` runs on the reading threads, so its count must be atomic. An atomic can be
        // neither copied nor moved, and the shared pointer lets Outcome be returned by value all
        // the same.
        std::shared_ptr<std::atomic<int>> prepared = std::make_shared<std::atomic<int>>(0);
        int preparedUploads = 0;
    };
    // `prepared`: the upload in two shares, the first on the reading threads.
    const auto load = [&](bool oneByOne, bool prepared = false) {
        Outcome outcome;
        ResourceLoadCallbacks callbacks;
        // This upload is set in every variant. When the two-part callbacks are set as well, they
        // take its place, and `uploads` is expected to stay 0.
        callbacks.upload = [&](Mesh& mesh) {
            ++outcome.uploads;
            EXPECT_FALSE(mesh.vertices.empty());
        };
        if (prepared) {
            // The first share's result names its mesh: the upload gets the
            // one made for the same mesh.
            callbacks.prepare = [&](Mesh& mesh) {
                ++*outcome.prepared;
                return std::vector<std::uint32_t>{static_cast<std::uint32_t>(mesh.VertexCount())};
            };
            callbacks.uploadPrepared = [&](Mesh& mesh, const std::vector<std::uint32_t>& made) {
                ++outcome.preparedUploads;
                EXPECT_EQ(made, std::vector<std::uint32_t>{static_cast<std::uint32_t>(mesh.VertexCount())});
            };
        }
        callbacks.message = [&](const std::string& line) { outcome.lines.push_back(line); };
        if (oneByOne) {
            // Calls the same reader as the built-in route. The callback is there only because its
            // presence makes the loader read one by one.
            callbacks.readModel = [](const std::string& path, const std::string& base, Mesh& mesh) {
                return ReadModelFile(path, base, mesh);
            };
        }
        // Local to this call and gone when it returns. If it lived on, the next variant would find
        // a state for the same scene folder and copy its meshes instead of reading the files.
        SceneResourceState state;
        const SceneResourceLoadResult result = lists.Load(state, callbacks);
        EXPECT_TRUE(result.modelsChanged);
        for (const auto& [path, mesh] : state.modelCache) {
            outcome.vertices[path] = mesh.VertexCount();
        }
        // Failures are kept per file: nine paths, although eighteen trusses refer to them.
        EXPECT_EQ(state.failedModelPaths.size(), expectedFailures.size());
        return outcome;
    };
    const Outcome sideBySide = load(false);
    const Outcome oneByOne = load(true);
    const Outcome twoShares = load(false, true);
    const Outcome oneByOneTwoShares = load(true, true);
    EXPECT_EQ(oneByOneTwoShares.vertices, oneByOne.vertices);
    EXPECT_EQ(oneByOneTwoShares.lines, oneByOne.lines);
    // Each good mesh is uploaded through the second share, also when files are read one by one, so
    // the two-part upload does not depend on the side by side reading.
    EXPECT_EQ(oneByOneTwoShares.preparedUploads, oneByOne.uploads);
    EXPECT_EQ(oneByOneTwoShares.uploads, 0);
    EXPECT_EQ(twoShares.vertices, sideBySide.vertices);
    EXPECT_EQ(twoShares.lines, sideBySide.lines);
    // Meshes of failed files never get to `prepare`: 51 calls for the 51 good files.
    EXPECT_EQ(twoShares.prepared->load(), sideBySide.uploads);
    EXPECT_EQ(twoShares.preparedUploads, sideBySide.uploads);
    EXPECT_EQ(twoShares.uploads, 0);
    EXPECT_EQ(sideBySide.vertices, oneByOne.vertices);
    EXPECT_EQ(sideBySide.vertices.size(), 60u - expectedFailures.size());
    const auto last = sideBySide.vertices.find(PathToUtf8String(tree.BasePath() / "m58.3ds"));
    ASSERT_NE(last, sideBySide.vertices.end());
    EXPECT_EQ(last->second, 177u);  // 59 triangles
    EXPECT_EQ(sideBySide.uploads, static_cast<int>(sideBySide.vertices.size()));
    EXPECT_EQ(sideBySide.uploads, oneByOne.uploads);
    // The same lines in the same order (that of the truss list), each
    // failing file once.
    EXPECT_EQ(sideBySide.lines, oneByOne.lines);
    // The order of the report follows the truss list, which need not be the order in which the
    // files were made. Order is compared between the two routes above; here only the content is
    // checked, so both sides are sorted.
    std::vector<std::string> sorted = sideBySide.lines;
    std::sort(sorted.begin(), sorted.end());
    std::sort(expectedFailures.begin(), expectedFailures.end());
    EXPECT_EQ(sorted, expectedFailures);
}

TEST(SceneResources, ExtensionsAreLowerCasedFromTheLastDotOfTheFileName) {
    struct Case {
        const char* path;
        const char* extension;
    };
    // In "/a.v2/model" the dot belongs to the folder, so there is no extension. The backslash
    // counts as a separator too, whatever the platform, since scene files may carry Windows paths.
    // Of "b.tar.3DS" only the last part counts.
    for (const Case& c : std::vector<Case>{{"/a/b.GLB", ".glb"},
                                           {"/a/b.tar.3DS", ".3ds"},
                                           {"/a.v2/model", ""},
                                           {"C:\\a.v2\\model", ""},
                                           {"noext", ""}}) {
        EXPECT_EQ(ModelFileExtension(c.path), c.extension) << c.path;
    }
}

// The corpus show: imported, then loaded three times like three repaints.
TEST(SceneResourcesCorpus, FestivalReportsEachMissingGdtfOnceAndReadsEachModelOnce) {
    CORVALUME_CORPUS_FILE_OR_SKIP(festival, "BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr");
    ResourceTree tree;
    std::vector<std::string> importLines;
    {
        // Takes the console lines written during the import, so that they do not mix with the test
        // output. The inner block ends the handler before any resources are loaded.
        console_sink::ScopedHandler quiet([&](const std::string& line) { importLines.push_back(line); });
        ASSERT_TRUE(MvrImporter::ImportFromFile(PathToUtf8String(festival), false, false));
    }
    SceneLists lists;
    lists.scene = ConfigManager::Get().GetScene();
    // The counts further down hold only for this scene, so an import that gives a different number
    // of fixtures stops the test here rather than failing later in a less clear way.
    ASSERT_EQ(lists.scene.fixtures.size(), 146u);
    SceneResourceState state;
    Counting counting;
    for (int update = 0; update < 3; ++update) {
        lists.Load(state, counting.Callbacks());
    }
    const auto countStarting = [&](const std::string& prefix) {
        int n = 0;
        for (const std::string& line : counting.lines) {
            n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    };
    std::string all;
    for (const std::string& line : counting.lines) {
        all += line + "\n";
    }
    // The lines name the references as the scene holds them (the import
    // writes unresolved ones in lower case).
    const auto specLike = [&](const std::string& lowerName) {
        // Compares in lower case but returns the name as the fixture carries it, which is what the
        // report prints. Without a match the text returned can occur in no line, so the check
        // fails and names what was missing.
        for (const auto& [uuid, fixture] : lists.scene.fixtures) {
            if (ToLower(fixture.gdtfSpec) == lowerName) {
                return fixture.gdtfSpec;
            }
        }
        return std::string("(no fixture names ") + lowerName + ")";
    };
    const std::string esprite = specLike("robe lighting@robin esprite.gdtf");
    const std::string cluster = specLike("cluster s2");
    EXPECT_EQ(countStarting("Failed to load GDTF " + esprite + " (3 fixtures): GDTF file not found"), 1) << all;
    // The colon directly after the name means a single fixture, since a larger number would stand
    // between them in brackets. The reason is left open.
    EXPECT_EQ(countStarting("Failed to load GDTF " + cluster + ": "), 1) << all;
    for (const auto& [path, reads] : counting.modelReads) {
        EXPECT_EQ(reads, 1) << path;
    }
    for (const auto& [path, reads] : counting.gdtfReads) {
        // A readable file is read once and an unreadable one up to three times, all within the
        // three updates above.
        EXPECT_LE(reads, 3) << path;
    }
    const std::vector<std::string> afterThree = counting.lines;
    lists.Load(state, counting.Callbacks());
    // A fourth update of an unchanged scene writes nothing new.
    EXPECT_EQ(counting.lines, afterThree);
}

TEST(SceneResourcesCorpus, ObjectPartWithThe3dsExtensionIsReadAs3ds) {
    CORVALUME_CORPUS_FILE_OR_SKIP(show, "mvrdevelopment__spec/proposal/mvr-update-for-gdtf12/basic_gdtf.mvr");
    ResourceTree tree;
    {
        console_sink::ScopedHandler quiet([](const std::string&) {});
        ASSERT_TRUE(MvrImporter::ImportFromFile(PathToUtf8String(show), false, false));
    }
    SceneLists lists;
    lists.scene = ConfigManager::Get().GetScene();
    std::vector<std::string> parts3ds;
    for (const auto& [uuid, object] : lists.scene.sceneObjects) {
        for (const SceneObjectGeometry& part : object.geometries) {
            if (ModelFileExtension(part.fileName) == ".3ds") {
                parts3ds.push_back(part.fileName);
            }
        }
    }
    // Without any such part the loop at the end would run zero times and the test would pass
    // without checking anything.
    ASSERT_FALSE(parts3ds.empty());
    SceneResourceState state;
    Counting counting;
    lists.Load(state, counting.Callbacks());
    for (const std::string& reference : parts3ds) {
        const std::string path = LookupResolvedPath(state.modelPathCache, reference);
        ASSERT_FALSE(path.empty()) << reference;
        // The lookup with [] yields 0 for a path that was never read, so that case shows up as a
        // failed comparison and not as an exception.
        EXPECT_EQ(counting.modelReads[path], 1) << path;
        ASSERT_EQ(state.modelCache.count(path), 1u) << path;
        EXPECT_GT(state.modelCache.at(path).VertexCount(), 0u);
    }
}

}  // namespace

namespace {

// Fixtures of one type of `partsPerFixture` parts (one shared mesh of
// `trianglesPerPart` triangles) and trusses of one model (one triangle):
// which fixtures the scene's caps on parts and triangles leave out, and the
// one warning that says so.
struct PartCapCase {
    const char* name;
    std::size_t partsPerFixture;
    std::size_t fixtures;
    std::size_t trusses;
    std::size_t leftOut;  // the last ones by uuid
    std::size_t trianglesPerPart = 1;
    const char* limit = "parts";  // the cap the warning names: "parts", "triangles" or "both"
};

class SceneResourcesPartCap : public ::testing::TestWithParam<PartCapCase> {};

// Loads a made-up type with the part and triangle numbers of the case, then compares the fixtures
// left out and the warning with values worked out from the same numbers. Afterwards it moves a
// fixture, removes the fixtures and brings them back, to see when the warning is repeated.
TEST_P(SceneResourcesPartCap, FixturesPastTheCapDrawTheirBoxWithOneWarning) {
    const PartCapCase& c = GetParam();
    ResourceTree tree;
    // Only the existence of the file matters, as the reader callback below makes up its parts.
    tree.Write("shows/tour/scene/geo.gdtf", "stand-in");
    tree.Write("shows/tour/scene/truss.3ds", Triangle3ds());
    SceneLists lists;
    lists.scene.basePath = tree.Base();
    char uuid[32];
    for (std::size_t i = 0; i < c.fixtures; ++i) {
        // Padded to five digits so that text order is number order. The cap leaves out the last
        // fixtures by uuid, and the expected set below is built from the highest numbers in the
        // same format.
        std::snprintf(uuid, sizeof uuid, "f%05zu", i);
        lists.AddFixture(uuid, "geo.gdtf");
    }
    for (std::size_t i = 0; i < c.trusses; ++i) {
        std::snprintf(uuid, sizeof uuid, "t%05zu", i);
        lists.AddTruss(uuid, "truss.3ds");
    }
    Counting counting;
    ResourceLoadCallbacks callbacks = counting.Callbacks();
    std::vector<std::string> warnings;
    callbacks.warning = [&warnings](const std::string& line) { warnings.push_back(line); };
    // Replaces the counting reader from Counting, so it has to count for itself. It always
    // succeeds.
    callbacks.readGdtf = [&](const std::string& path, std::vector<GdtfModelPart>& parts, std::string&) {
        ++counting.gdtfReads[path];
        const auto mesh = std::make_shared<Mesh>();
        mesh->vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        // Repeats the same three indices, which gives a mesh of any number of triangles with just
        // three vertices.
        for (std::size_t t = 0; t < c.trianglesPerPart; ++t) {
            mesh->indices.insert(mesh->indices.end(), {0, 1, 2});
        }
        // Every part gets the same mesh pointer. The parts and their triangles count in full
        // towards the caps, yet there is only one mesh to upload.
        parts.assign(c.partsPerFixture, GdtfModelPart{mesh, Matrix{}, false});
        return true;
    };
    SceneResourceState state;
    lists.Load(state, callbacks);
    // The type is read and its one mesh uploaded once for all its fixtures.
    EXPECT_EQ(counting.gdtfReads.size(), 1u);
    // One upload for the type's mesh and one for the truss model if there is a truss. The number
    // holds even where every fixture is left out: the cap decides what is drawn, not what is
    // loaded.
    EXPECT_EQ(counting.uploads, c.trusses > 0 ? 2 : 1);

    std::set<std::string> expected;
    for (std::size_t i = c.fixtures - c.leftOut; i < c.fixtures; ++i) {
        std::snprintf(uuid, sizeof uuid, "f%05zu", i);
        expected.insert(uuid);
    }
    EXPECT_EQ(std::set<std::string>(state.fixturesPastPartCap.begin(), state.fixturesPastPartCap.end()), expected);
    std::vector<std::string> expectedWarnings;
    if (c.leftOut > 0) {
        const std::string parts = FormatCountWithSeparators(kMaxSceneDrawnParts) + " parts";
        const std::string triangles = FormatCountWithSeparators(kMaxSceneDrawnTriangles) + " triangles";
        const std::string limit = std::string(c.limit) == "parts"       ? parts
                                  : std::string(c.limit) == "triangles" ? triangles
                                                                        : parts + " or " + triangles;
        // For HeavyParts this gives "2 fixtures (20 parts) drawn as boxes": two fixtures left out
        // with ten parts each. The limit text names the cap, or both caps, that the case says were
        // passed.
        expectedWarnings.push_back("3D view: the scene draws more than " + limit + "; " +
                                   FormatCountWithSeparators(c.leftOut) +
                                   (c.leftOut == 1 ? " fixture (" : " fixtures (") +
                                   FormatCountWithSeparators(c.leftOut * c.partsPerFixture) + " parts) drawn as boxes");
    }
    EXPECT_EQ(warnings, expectedWarnings);

    // A later update of the same scene repeats nothing; a scene without the
    // overflow clears the set, and the warning is written again once the
    // overflow is back.
    lists.scene.fixtures.begin()->second.transform.o[0] += 1000.0f;
    lists.Load(state, callbacks);
    EXPECT_EQ(warnings, expectedWarnings);
    if (c.leftOut > 0) {
        // A copy of the whole scene, kept so that the very same overflow can be brought back after
        // an update without fixtures.
        const MvrScene full = lists.scene;
        lists.scene.fixtures.clear();
        lists.Load(state, callbacks);
        EXPECT_TRUE(state.fixturesPastPartCap.empty());
        lists.scene = full;
        lists.Load(state, callbacks);
        // The first warning and one more. The update without overflow in between is what allows
        // the same text to be written again.
        EXPECT_EQ(warnings.size(), 2u);
        EXPECT_EQ(state.fixturesPastPartCap.size(), c.leftOut);
    }
}

// Trusses are counted before fixtures: four fixtures of a quarter of the cap fit exactly, but one
// truss part pushes out the last. With one part more than the cap per fixture not even the first
// fits, so both go. HugeType uses whole-number division to get how many fixtures fit. In
// HeavyParts each fixture has 10 x 100,000 triangles, four fill the cap and two of six are left
// out.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneResourcesPartCap,
    ::testing::Values(PartCapCase{"UnderTheCap", 100, 300, 5, 0},
                      PartCapCase{"ExactlyAtTheCap", kMaxSceneDrawnParts / 4, 4, 0, 0},
                      PartCapCase{"TrussesCountFirst", kMaxSceneDrawnParts / 4, 4, 1, 1},
                      PartCapCase{"HugeType", kMaxGdtfGeometryNodes, 300, 0,
                                  300 - kMaxSceneDrawnParts / kMaxGdtfGeometryNodes},
                      PartCapCase{"OneFixturePastTheCap", kMaxSceneDrawnParts + 1, 2, 0, 2},
                      // Ten parts of 100,000 triangles: four fixtures fill the
                      // triangle cap exactly.
                      PartCapCase{"ExactlyAtTheTriangleCap", 10, 4, 0, 0, kMaxSceneDrawnTriangles / 40, "parts"},
                      PartCapCase{"HeavyParts", 10, 6, 0, 2, kMaxSceneDrawnTriangles / 40, "triangles"},
                      // The truss's triangle counts first.
                      PartCapCase{"TrussTrianglesCountFirst", 10, 4, 1, 1, kMaxSceneDrawnTriangles / 40, "triangles"},
                      PartCapCase{"OnePartPastTheTriangleCap", 1, 2, 0, 2, kMaxSceneDrawnTriangles + 1, "triangles"},
                      PartCapCase{"PastBothCaps", kMaxSceneDrawnParts + 1, 2, 0, 2, 100, "both"}),
    [](const ::testing::TestParamInfo<PartCapCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// An update that runs out of time after every GDTF file it reads: the files
// arrive one per update, each read once, and the failure line is written
// once, with the whole fixture count, after the last file; the caches end as
// one uninterrupted update leaves them. A change of the items in the middle
// starts the pass over without reading a file twice.
class SceneResourcesOverSeveralUpdates : public ::testing::Test {
protected:
    void SetUp() override {
        // The files hold no GDTF data; the reader callback goes by path. Write() returns the full
        // path, and `paths` lets the tests look it up by the short name.
        for (const char* name : {"a.gdtf", "b.gdtf", "bad.gdtf", "c.gdtf"}) {
            paths[name] = tree.Write(std::string("shows/tour/scene/") + name, "stand-in");
        }
        lists.scene.basePath = tree.Base();
        // In uuid order: a, a, b, bad, bad, c.
        lists.AddFixture("f1", "a.gdtf");
        lists.AddFixture("f2", "a.gdtf");
        lists.AddFixture("f3", "b.gdtf");
        lists.AddFixture("f4", "bad.gdtf");
        lists.AddFixture("f5", "bad.gdtf");
        lists.AddFixture("f6", "c.gdtf");
    }

    ResourceLoadCallbacks Callbacks(bool outOfTime) {
        ResourceLoadCallbacks callbacks = counting.Callbacks();
        callbacks.readGdtf = [this](const std::string& path, std::vector<GdtfModelPart>& parts, std::string& error) {
            ++counting.gdtfReads[path];
            // The one file that always fails. Its reason is the fixed word "broken", so the whole
            // report line can be compared.
            if (path == paths["bad.gdtf"]) {
                error = "broken";
                return false;
            }
            const auto mesh = std::make_shared<Mesh>();
            mesh->vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
            mesh->indices = {0, 1, 2};
            // One part with its own mesh per file, so the three good files make three uploads.
            parts.assign(1, GdtfModelPart{mesh, Matrix{}, false});
            return true;
        };
        if (outOfTime) {
            // Time is up whenever the loader asks. An update still reads one file before it stops,
            // so the pass moves forward however little time there is.
            callbacks.timeUp = [](std::chrono::steady_clock::duration) { return true; };
        }
        return callbacks;
    }

    // One update over the fixtures in uuid order.
    SceneResourceLoadResult Load(SceneResourceState& state, bool outOfTime) {
        lists.Collect();
        // The order of the files in a pass comes from this list. Without the sort, which file an
        // interrupted update has reached would depend on the container.
        std::sort(lists.fixtures.begin(), lists.fixtures.end(),
                  [](const FixtureEntry* a, const FixtureEntry* b) { return a->first < b->first; });
        return LoadSceneResources(lists.scene, lists.trusses, lists.objects, lists.fixtures, state,
                                  Callbacks(outOfTime));
    }

    // Updates until nothing is left; the pending flag of each update.
    std::vector<bool> LoadAll(SceneResourceState& state) {
        std::vector<bool> pending;
        do {
            pending.push_back(Load(state, true).pending);
        } while (pending.back() && pending.size() < 20);
        return pending;
    }

    // Names only the files that were read successfully, as a failed one gets no parts. This makes
    // the caches of two states comparable without looking at the meshes.
    std::set<std::string> CachedFiles(const SceneResourceState& state) const {
        std::set<std::string> files;
        for (const auto& [path, parts] : state.gdtfPartsCache) {
            files.insert(path);
        }
        return files;
    }

    ResourceTree tree;
    std::map<std::string, std::string> paths;
    SceneLists lists;
    Counting counting;
    // A deque because adding a state leaves references to the earlier ones valid.
    std::deque<SceneResourceState> states;
};

TEST_F(SceneResourcesOverSeveralUpdates, FilesArriveOneByOneAndFailuresAreReportedOnceAtTheEnd) {
    SceneResourceState whole;
    EXPECT_FALSE(Load(whole, false).pending);
    // Copied before `counting` is reset, as the reference result that the interrupted updates must
    // arrive at.
    const std::vector<std::string> wholeLines = counting.lines;
    ASSERT_EQ(wholeLines.size(), 1u);
    EXPECT_EQ(wholeLines[0], "Failed to load GDTF " + paths["bad.gdtf"] + " (2 fixtures): broken");
    counting = Counting{};

    SceneResourceState state;
    const SceneResourceLoadResult first = Load(state, true);
    EXPECT_TRUE(first.pending);
    EXPECT_TRUE(first.modelsChanged);
    // What is read so far is in the caches and drawn; nothing is reported yet.
    EXPECT_EQ(CachedFiles(state), (std::set<std::string>{paths["a.gdtf"]}));
    EXPECT_TRUE(counting.lines.empty());

    // a (first update), b, bad, c: the last read ends the pass.
    EXPECT_EQ(LoadAll(state), (std::vector<bool>{true, true, false}));
    // The interrupted pass goes on where it stopped. The file that fails is also read just once,
    // and its failure waits for the end of the pass.
    for (const char* name : {"a.gdtf", "b.gdtf", "bad.gdtf", "c.gdtf"}) {
        EXPECT_EQ(counting.gdtfReads[paths[name]], 1) << name;
    }
    EXPECT_EQ(counting.lines, wholeLines);
    EXPECT_EQ(CachedFiles(state), CachedFiles(whole));
    // The record of the unfinished pass must be gone, or the next update would believe there was
    // still something to read.
    EXPECT_FALSE(state.pendingGdtfPass.has_value());
    EXPECT_EQ(counting.uploads, 3);
}

// GDTF files read on worker threads: the update that starts them stores no
// fixture geometry and reports nothing; once they are read, the next update
// (read ahead or at once) stores them without reading again and ends as one
// uninterrupted update does.
TEST_F(SceneResourcesOverSeveralUpdates, FilesReadAheadAreStoredByALaterUpdateWithoutASecondRead) {
    SceneResourceState whole;
    EXPECT_FALSE(Load(whole, false).pending);
    const std::vector<std::string> wholeLines = counting.lines;
    // The reader runs on several threads here, while the maps in Counting are plain ones, so each
    // read takes this lock.
    std::mutex mutex;
    // Holds the reading threads back until the test lets them go. That makes the state "started
    // but not finished" certain and not a matter of speed.
    std::atomic<bool> released{false};
    for (const bool laterReadsAhead : {true, false}) {
        SCOPED_TRACE(laterReadsAhead ? "stored by an update that reads ahead"
                                     : "stored by an update that reads at once");
        counting = Counting{};
        released.store(false);
        SceneResourceState& state = states.emplace_back();
        const auto update = [&](bool ahead) {
            lists.Collect();
            std::sort(lists.fixtures.begin(), lists.fixtures.end(),
                      [](const FixtureEntry* a, const FixtureEntry* b) { return a->first < b->first; });
            ResourceLoadCallbacks callbacks = Callbacks(false);
            // The counting reader is copied into `read` before the callback is replaced, so the
            // new reader wraps the old one instead of calling itself.
            callbacks.readGdtf = [&, read = callbacks.readGdtf](const std::string& path,
                                                                std::vector<GdtfModelPart>& parts, std::string& error) {
                // The wait comes before the lock is taken, so a waiting thread does not block the
                // others.
                while (!released.load()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                std::lock_guard<std::mutex> lock(mutex);
                return read(path, parts, error);
            };
            callbacks.readGdtfAhead = ahead;
            return LoadSceneResources(lists.scene, lists.trusses, lists.objects, lists.fixtures, state, callbacks);
        };
        EXPECT_TRUE(update(true).pending);
        EXPECT_TRUE(IsReadingGdtfAhead(state));
        EXPECT_TRUE(CachedFiles(state).empty());
        EXPECT_EQ(counting.uploads, 0);
        EXPECT_TRUE(counting.lines.empty());
        // Still being read: a second update waits on, reading nothing.
        EXPECT_TRUE(update(true).pending);
        released.store(true);
        // An update that reads ahead never waits and would just report pending again, so the test
        // first waits for the threads to finish. The update that reads at once is called right
        // away and has to wait for them itself.
        if (laterReadsAhead) {
            while (IsReadingGdtfAhead(state)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        EXPECT_FALSE(update(laterReadsAhead).pending);
        EXPECT_FALSE(IsReadingGdtfAhead(state));
        for (const char* name : {"a.gdtf", "b.gdtf", "bad.gdtf", "c.gdtf"}) {
            // One read per file in each round, although `whole`, and in the second round also the
            // state of the first, already holds the same types.
            EXPECT_EQ(counting.gdtfReads[paths[name]], 1) << name;
        }
        EXPECT_EQ(CachedFiles(state), CachedFiles(whole));
        EXPECT_EQ(counting.lines, wholeLines);
        EXPECT_EQ(counting.uploads, 3);
        EXPECT_FALSE(state.gdtfReadAhead) << "nothing kept once stored";
    }
}

// A state that holds nothing reads its model and GDTF files ahead on worker
// threads, storing and reporting nothing; the next update stores what it
// asked for without a second read, with the lines and caches of an update
// that read everything itself, and reads what was not read ahead (an item
// added meanwhile). A state that holds resources reads nothing ahead.
TEST_F(SceneResourcesOverSeveralUpdates, AStateThatHoldsNothingReadsAheadAndTheNextUpdateOnlyStores) {
    for (const char* name : {"t1.3ds", "t2.3ds", "t3.3ds"}) {
        paths[name] = tree.Write(std::string("shows/tour/scene/") + name, Triangle3ds());
    }
    lists.AddTruss("t1", "t1.3ds");
    lists.AddTruss("t2", "t2.3ds");
    std::set<std::string> wholeFiles;
    std::vector<std::string> wholeLines;
    {
        // Gone before the state below reads: it would copy from this one.
        SceneResourceState whole;
        // The third truss is there for the reference result and is taken out again, so that the
        // reading ahead does not know of it.
        lists.AddTruss("t3", "t3.3ds");
        Load(whole, false);
        lists.scene.trusses.erase("t3");
        wholeFiles = CachedFiles(whole);
        wholeLines = counting.lines;
    }
    counting = Counting{};
    // One mutex for both kinds of reader, because model and GDTF files may be read at the same
    // time and count into the same Counting.
    std::mutex mutex;
    ResourceLoadCallbacks callbacks = Callbacks(false);
    callbacks.readModel = [&mutex, read = callbacks.readModel](const std::string& path, const std::string& base,
                                                               Mesh& mesh) {
        std::lock_guard<std::mutex> lock(mutex);
        return read(path, base, mesh);
    };
    callbacks.readGdtf = [&mutex, read = callbacks.readGdtf](const std::string& path, std::vector<GdtfModelPart>& parts,
                                                             std::string& error) {
        std::lock_guard<std::mutex> lock(mutex);
        return read(path, parts, error);
    };
    const auto collect = [this] {
        lists.Collect();
        std::sort(lists.fixtures.begin(), lists.fixtures.end(),
                  [](const FixtureEntry* a, const FixtureEntry* b) { return a->first < b->first; });
    };
    SceneResourceState state;
    collect();
    // May return while the files are still being read. The caches are empty in either case, since
    // storing is left to the next update.
    ReadSceneResourcesAhead(lists.scene, lists.trusses, lists.objects, lists.fixtures, state, callbacks);
    EXPECT_TRUE(state.modelCache.empty());
    EXPECT_TRUE(state.gdtfPartsCache.empty());
    lists.AddTruss("t3", "t3.3ds");
    // The lists were collected before the third truss was added, so they have to be rebuilt for
    // the update to see it.
    collect();
    EXPECT_FALSE(
        LoadSceneResources(lists.scene, lists.trusses, lists.objects, lists.fixtures, state, callbacks).pending);
    // t1 and t2 come from the reading ahead and t3 is read by the update itself. A count of 2
    // would mean that a result read ahead was thrown away or not waited for.
    for (const char* name : {"t1.3ds", "t2.3ds", "t3.3ds"}) {
        EXPECT_EQ(counting.modelReads[paths[name]], 1) << name;
    }
    for (const char* name : {"a.gdtf", "b.gdtf", "bad.gdtf", "c.gdtf"}) {
        EXPECT_EQ(counting.gdtfReads[paths[name]], 1) << name;
    }
    EXPECT_EQ(state.modelCache.size(), 3u);
    EXPECT_EQ(CachedFiles(state), wholeFiles);
    EXPECT_EQ(counting.lines, wholeLines);
    EXPECT_EQ(counting.uploads, 6);  // three models, three GDTF files' meshes
    EXPECT_FALSE(state.modelReadAhead) << "nothing kept once stored";
    EXPECT_FALSE(state.gdtfReadAhead);

    // The state now holds meshes, so this call must start nothing: no reading ahead is kept and
    // the number of model reads stays at three.
    ReadSceneResourcesAhead(lists.scene, lists.trusses, lists.objects, lists.fixtures, state, callbacks);
    EXPECT_FALSE(state.modelReadAhead);
    EXPECT_FALSE(state.gdtfReadAhead);
    EXPECT_EQ(counting.TotalModelReads(), 3);
}

TEST_F(SceneResourcesOverSeveralUpdates, AChangeInTheMiddleStartsThePassOver) {
    SceneResourceState state;
    EXPECT_TRUE(Load(state, true).pending);
    // After two updates a.gdtf and b.gdtf have been read, while bad.gdtf and c.gdtf are still to
    // come.
    EXPECT_TRUE(Load(state, true).pending);
    // A fixture of a file not read yet moves: the pass starts over.
    lists.scene.fixtures["f6"].transform.o[0] = 500.0f;
    LoadAll(state);
    // The pass starts again from the first fixture but finds a.gdtf and b.gdtf in the cache, so
    // only the other two files are read.
    for (const char* name : {"a.gdtf", "b.gdtf", "bad.gdtf", "c.gdtf"}) {
        EXPECT_EQ(counting.gdtfReads[paths[name]], 1) << name;
    }
    // One line with the full count of two: starting over neither reports the failure early nor
    // counts fixtures twice.
    EXPECT_EQ(counting.lines,
              (std::vector<std::string>{"Failed to load GDTF " + paths["bad.gdtf"] + " (2 fixtures): broken"}));
    EXPECT_EQ(CachedFiles(state), (std::set<std::string>{paths["a.gdtf"], paths["b.gdtf"], paths["c.gdtf"]}));
}

}  // namespace
