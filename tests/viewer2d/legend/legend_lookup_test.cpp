/*
 * Checks how a legend row gets from a fixture's file spec to a drawable symbol, using real files
 * in a temporary tree. The tests place files in a scene folder and a library folder, let
 * LegendFileSearch resolve a spec against both, turn the result into a model key and pass that key
 * to the SVG symbol cache. A search remembers its answers, misses included, so a test that changes
 * the files and expects a new answer builds a new search. The last test needs no files: it checks
 * which captured symbol a snapshot yields for a model key and a view.
 */
#include "viewer2d/legend/legend_lookup.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/path_key.h"
#include "core/base/path_utils.h"
#include "core/scene/scene_types.h"
#include "gdtf_test_archives.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// The tests pass paths whose parent folders do not exist yet, so the write has to create them. A
// failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
void Touch(const fs::path& path) { ASSERT_TRUE(testsupport::WriteFileBytes(path, "x")); }

// Expected paths go through the same conversion as the folders given to the search, so results can
// be compared as plain strings.
std::string Text(const fs::path& path) { return PathToUtf8String(path); }

// A scene folder and a library folder, each in a temporary tree of its own.
class LegendFileSearchTest : public ::testing::Test {
protected:
    fs::path Scene() const { return root_ / "scene"; }
    fs::path Library() const { return root_ / "library" / "fixtures"; }
    // Only the base path is filled in, since relative specs are resolved against it.
    MvrScene SceneAt() const {
        MvrScene scene;
        scene.basePath = Text(Scene());
        return scene;
    }
    void SetUp() override {
        fs::create_directories(Scene());
        fs::create_directories(Library());
    }

    // GoogleTest builds a new fixture object for each test, so files left by one test cannot
    // satisfy a lookup in another.
    testsupport::TempDir root_;
};

// The spec carries surrounding quotes and a %20 that must be undone before any path matches. The
// order is the path relative to the scene, the top of the library, deeper in the library, then
// anywhere else in the scene.
TEST_F(LegendFileSearchTest, QuotedSpecWithFolderFollowsTheSearchOrder) {
    const std::string spec = "\"fixtures/Spot%20Beam.gdtf\"";
    const MvrScene scene = SceneAt();
    // Each step removes the earlier candidate, so the next one must be found.
    Touch(Scene() / "fixtures" / "Spot Beam.gdtf");
    // A decoy in the folder the spec names. It is still there after the loop, when the answer must
    // be empty, so a neighbour with another stem is not accepted.
    Touch(Scene() / "fixtures" / "Other.gdtf");
    Touch(Library() / "Spot Beam.GDTF");
    Touch(Library() / "deep" / "Spot Beam.gdtf");
    Touch(Scene() / "elsewhere" / "Spot Beam.gdtf");

    const std::vector<fs::path> expected{Scene() / "fixtures" / "Spot Beam.gdtf", Library() / "Spot Beam.GDTF",
                                         Library() / "deep" / "Spot Beam.gdtf",
                                         Scene() / "elsewhere" / "Spot Beam.gdtf"};
    for (const fs::path& path : expected) {
        // A new search for each step, because the previous one would repeat its remembered path
        // after the file is gone.
        LegendFileSearch search(Text(Library()));
        EXPECT_EQ(search.ResolveFixtureTypeFile(scene, spec), Text(path));
        fs::remove(path);
    }
    LegendFileSearch search(Text(Library()));
    EXPECT_EQ(search.ResolveFixtureTypeFile(scene, spec), "");
}

TEST_F(LegendFileSearchTest, SiblingsMatchOnlyWithTheSameStem) {
    // The entry Spot Beam.GDTF matches the wanted Spot Beam.gdtf; an entry
    // spot beam.gdtf does not.
    Touch(Scene() / "fixtures" / "spot beam.gdtf");
    LegendFileSearch search(Text(Library()));
    EXPECT_EQ(search.ResolveFixtureTypeFile(SceneAt(), "fixtures/Spot Beam.gdtf"), "");
    Touch(Scene() / "fixtures" / "Spot Beam.GDTF");
    // The first search has already remembered this spec as missing, so the new file can only be
    // seen by a second one.
    LegendFileSearch again(Text(Library()));
    EXPECT_EQ(again.ResolveFixtureTypeFile(SceneAt(), "fixtures/Spot Beam.gdtf"),
              Text(Scene() / "fixtures" / "Spot Beam.GDTF"));
}

TEST_F(LegendFileSearchTest, BackslashedAbsoluteAndLibraryOnlySpecsResolve) {
    Touch(Scene() / "fixtures" / "Spot.gdtf");
    Touch(root_ / "abs" / "Wash.gdtf");
    Touch(Library() / "Only Here.gdtf");
    struct Case {
        std::string spec;
        fs::path expected;
    };
    // Backslashes count as separators, an absolute path is taken as it is, and its extension may
    // differ in case from the file on disk. The last two rows exist only in the library: for the
    // foreign absolute path just the decoded file name, Only Here.gdtf, leads to a match.
    const std::vector<Case> cases{
        {"fixtures\\Spot.gdtf", Scene() / "fixtures" / "Spot.gdtf"},
        {Text(root_ / "abs" / "Wash.gdtf"), root_ / "abs" / "Wash.gdtf"},
        {Text(root_ / "abs" / "Wash.GDTF"), root_ / "abs" / "Wash.gdtf"},
        {"Only Here.gdtf", Library() / "Only Here.gdtf"},
        {"C:\\Users\\someone\\Only%20Here.gdtf", Library() / "Only Here.gdtf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        LegendFileSearch search(Text(Library()));
        EXPECT_EQ(search.ResolveFixtureTypeFile(SceneAt(), c.spec), Text(c.expected));
    }
}

// Three rounds with two specs make six calls, but only two distinct specs are resolved. The count
// covers the miss as well as the hit, so a missing file does not cost a new directory walk for
// each row.
TEST_F(LegendFileSearchTest, EachSpecIsLookedForOncePerSearch) {
    Touch(Scene() / "a" / "Found.gdtf");
    LegendFileSearch search(Text(Library()));
    const MvrScene scene = SceneAt();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(search.ResolveFixtureTypeFile(scene, "Found.gdtf"), Text(Scene() / "a" / "Found.gdtf"));
        EXPECT_EQ(search.ResolveFixtureTypeFile(scene, "Missing.gdtf"), "");
    }
    EXPECT_EQ(search.ResolvedSpecs(), 2u);
    // A miss is remembered: a file that appears later is not seen by the
    // same search, but by the next refresh's.
    Touch(Scene() / "Missing.gdtf");
    EXPECT_EQ(search.ResolveFixtureTypeFile(scene, "Missing.gdtf"), "");
    LegendFileSearch next(Text(Library()));
    EXPECT_EQ(next.ResolveFixtureTypeFile(scene, "Missing.gdtf"), Text(Scene() / "Missing.gdtf"));
}

TEST_F(LegendFileSearchTest, RecursiveSearchFollowsNoFolderLinkAndStopsAtTheLimit) {
    Touch(root_ / "outside" / "Linked.gdtf");
    fs::create_directory_symlink(root_ / "outside", Scene() / "link");
    // The file can be reached only through the link, so an empty result shows that the link was
    // not entered.
    EXPECT_EQ(FindFileRecursive(Text(Scene()), "Linked.gdtf"), "");
    // A folder that links to its parent does not loop.
    fs::create_directory_symlink(Scene(), Scene() / "loop");
    EXPECT_EQ(FindFileRecursive(Text(Scene()), "Nothing.gdtf"), "");

    // A single chain d1/d2/d3/Deep.gdtf is four entries deep.
    Touch(root_ / "chain" / "d1" / "d2" / "d3" / "Deep.gdtf");
    // The last argument bounds the depth: with 3 the walk ends at d3 and does not see the file
    // inside it, with 4 it does.
    EXPECT_EQ(FindFileRecursive(Text(root_ / "chain"), "Deep.gdtf", 3), "");
    EXPECT_EQ(FindFileRecursive(Text(root_ / "chain"), "Deep.gdtf", 4),
              Text(root_ / "chain" / "d1" / "d2" / "d3" / "Deep.gdtf"));

    LegendFileSearch search(Text(Library()));
    // The member function keeps results by folder and name. This line asks twice for the same pair
    // and the next one asks for a new name, so three calls add up to two walks.
    EXPECT_EQ(search.FindFileRecursive(Text(root_ / "chain"), "Deep.gdtf"),
              search.FindFileRecursive(Text(root_ / "chain"), "Deep.gdtf"));
    EXPECT_EQ(search.FindFileRecursive(Text(root_ / "chain"), "None.gdtf"), "");
    EXPECT_EQ(search.RecursiveSearches(), 2u);
}

TEST_F(LegendFileSearchTest, UnreadableOrMissingFoldersMeanNotFound) {
    EXPECT_EQ(FindFileOrSibling(""), "");
    EXPECT_EQ(FindFileOrSibling(Text(root_ / "nowhere" / "X.gdtf")), "");
    EXPECT_EQ(FindFileRecursive("", "X.gdtf"), "");
    EXPECT_EQ(FindFileRecursive(Text(root_ / "nowhere"), "X.gdtf"), "");
    // A regular file where a folder is expected. Both the recursive walk and the sibling lookup
    // must report not found instead of throwing.
    Touch(Scene() / "plain");
    EXPECT_EQ(FindFileRecursive(Text(Scene() / "plain"), "X.gdtf"), "");
    EXPECT_EQ(FindFileOrSibling(Text(Scene() / "plain" / "X.gdtf")), "");
}

// The key comes from the first source that yields something: the resolved file, the cleaned spec,
// the type name, and finally the word unknown.
TEST_F(LegendFileSearchTest, ModelKeyFallsBackAndAgreesWithTheRendererKey) {
    Touch(Scene() / "fixtures" / "Spot.gdtf");
    LegendFileSearch search(Text(Library()));
    const MvrScene scene = SceneAt();
    struct Case {
        std::string spec;
        std::string typeName;
        std::string expected;
    };
    // The second row resolves to no file, so the spec itself becomes the key, without its blanks
    // and quotes and with backslashes as separators.
    const std::vector<Case> cases{
        {"fixtures/Spot.gdtf", "Spot", PathKey(Text(Scene() / "fixtures" / "Spot.gdtf"))},
        {" \"gone/Missing.gdtf\" ", "Spot", "gone\\Missing.gdtf"},
        {"", "Spot", "Spot"},
        {"", "", "unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        Fixture fixture;
        fixture.gdtfSpec = c.spec;
        fixture.typeName = c.typeName;
        EXPECT_EQ(ResolveLegendModelKey(fixture, scene, &search), c.expected);
    }
    // The key is the comparison form; its native form names the file again.
    Fixture fixture;
    fixture.gdtfSpec = "fixtures\\Spot.gdtf";
    const std::string key = ResolveLegendModelKey(fixture, scene, &search);
    // The key holds backslashes on every platform, so it cannot be opened directly where the
    // separator is a slash. NativePath has to be applied first.
    EXPECT_NE(key.find('\\'), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(PathFromUtf8(NativePath(key))));
}

TEST_F(LegendFileSearchTest, SvgSymbolsLoadThroughTheModelKeyOncePerView) {
    const std::string svg = R"(<svg viewBox="0 0 100 100"><polygon points="0,0 100,0 100,100" fill="#ccc"/></svg>)";
    // The archive is written straight to this path, so its folder is created beforehand.
    fs::create_directories(Scene() / "fixtures");
    ASSERT_TRUE(gdtftest::WriteZip(
        Scene() / "fixtures" / "Spot Beam.gdtf",
        {{"description.xml", gdtftest::GdtfDescription("Name=\"Spot\"", R"(<Models><Model Name="Body"/></Models>)")},
         {"models/svg_front/Body.svg", svg}}));
    // A single byte is no ZIP archive: the spec resolves to an existing file, but loading a symbol
    // from it fails.
    Touch(Scene() / "fixtures" / "Broken.gdtf");
    LegendFileSearch search(Text(Library()));
    Fixture fixture;
    fixture.gdtfSpec = "fixtures/Spot%20Beam.gdtf";
    const std::string key = ResolveLegendModelKey(fixture, SceneAt(), &search);

    LegendSvgSymbolCache cache;
    const SvgSymbol* front = LookupLegendSvgSymbol(cache, key, SymbolViewKind::Front);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->path, "models/svg_front/Body.svg");
    EXPECT_EQ(front->polygons.size(), 1u);
    // The same pointer comes back, so the second lookup is served from the cache and the first
    // result stays valid.
    EXPECT_EQ(LookupLegendSvgSymbol(cache, key, SymbolViewKind::Front), front);

    fixture.gdtfSpec = "fixtures/Broken.gdtf";
    const std::string broken = ResolveLegendModelKey(fixture, SceneAt(), &search);
    EXPECT_EQ(LookupLegendSvgSymbol(cache, broken, SymbolViewKind::Bottom), nullptr);
    EXPECT_EQ(LookupLegendSvgSymbol(cache, broken, SymbolViewKind::Bottom), nullptr);
    EXPECT_EQ(LookupLegendSvgSymbol(cache, "", SymbolViewKind::Bottom), nullptr);
    // Five lookups cause two reads, one for each archive. The failed read is remembered too, and
    // the empty key reads nothing.
    EXPECT_EQ(cache.Reads(), 2u);
}

// Builds a snapshot with ids counting up from 1 in the order given. The ids are the map keys, so
// two entries with the same model and view can coexist.
SymbolSnapshot SnapshotOf(const std::vector<std::pair<std::string, SymbolViewKind>>& keys) {
    auto map = std::make_shared<std::unordered_map<std::uint32_t, SymbolDefinition>>();
    std::uint32_t id = 1;
    for (const auto& [model, view] : keys) {
        SymbolDefinition definition;
        definition.key = SymbolKey{model, view, 1};
        definition.id = id;
        map->emplace(id++, definition);
    }
    return map;
}

// An exact view wins. Otherwise the rank decides and not the insertion order: SideSecond is stored
// before Side and Top in some rows, yet Side beats it and Top beats both.
TEST(FindLegendSymbolTest, ExactViewElseTheBestRankedView) {
    using V = SymbolViewKind;
    struct Case {
        std::vector<V> views;
        V asked;
        // Set in every row, because the loop dereferences it without a check.
        std::optional<V> fallback;  // FindLegendSymbol
        bool exact;                 // FindSnapshotSymbolExact finds one
    };
    const std::vector<Case> cases{
        {{V::Front, V::Side}, V::Bottom, V::Front, false},
        {{V::SideSecond, V::Side}, V::Bottom, V::Side, false},
        {{V::SideSecond, V::Side, V::Top}, V::Bottom, V::Top, false},
        {{V::Bottom, V::Top}, V::Bottom, V::Bottom, true},
        {{V::Side}, V::Front, V::Side, false},
        {{V::Front}, V::Front, V::Front, true},
        {{V::SideSecond}, V::SideSecond, V::SideSecond, true},
        {{V::Front}, V::SideSecond, V::Front, false},
    };
    for (const Case& c : cases) {
        // The first entry has the wanted view under another model key, so a lookup that ignored
        // the key would return it.
        std::vector<std::pair<std::string, V>> keys{{"other", c.asked}};
        for (V view : c.views) {
            keys.emplace_back("key", view);
        }
        const SymbolSnapshot snapshot = SnapshotOf(keys);
        const SymbolDefinition* found = FindLegendSymbol(snapshot, "key", c.asked);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->key.modelKey, "key");
        EXPECT_EQ(found->key.viewKind, *c.fallback);
        const SymbolDefinition* exact = FindSnapshotSymbolExact(snapshot, "key", c.asked);
        EXPECT_EQ(exact != nullptr, c.exact);
        if (exact) {
            EXPECT_EQ(exact->key.viewKind, c.asked);
        }
    }
    // An empty key, a key that differs only in case, a null snapshot and an empty one all give a
    // null pointer.
    const SymbolSnapshot snapshot = SnapshotOf({{"key", V::Top}});
    EXPECT_EQ(FindLegendSymbol(snapshot, "", V::Top), nullptr);
    EXPECT_EQ(FindLegendSymbol(snapshot, "Key", V::Top), nullptr);
    EXPECT_EQ(FindLegendSymbol(SymbolSnapshot(), "key", V::Top), nullptr);
    EXPECT_EQ(FindLegendSymbol(SnapshotOf({}), "key", V::Top), nullptr);
}

}  // namespace
