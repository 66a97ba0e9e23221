// The renderer's symbol cache: ids per distinct key, creators called once,
// clearing, snapshots and handing the recordings over.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "viewer2d/canvas/symbol_cache.h"

namespace {

// The tests fill a cache through creator callbacks and check which ids, keys and recordings come
// back. A lookup that misses takes the next id, passes it to the creator and stores the result
// under the cache's own key and id; a later lookup returns the stored definition. Snapshots are
// maps from id to definition that stay valid when the cache changes, is cleared or gives its
// recordings away. Ids start again at 1 after that, so an id has a meaning only together with the
// snapshot it came from.
TEST(SymbolCache, HandsOutIdsPerKeyAndCallsTheCreatorOncePerKey) {
    SymbolCache cache;
    int calls = 0;
    const SymbolCache::Creator creator = [&](const SymbolKey& key, std::uint32_t id) {
        ++calls;
        SymbolDefinition definition;
        definition.key.modelKey = "ignored";  // the cache keeps its own key
        definition.bounds = {0, 0, 1, 1};
        // The canvas writes straight into the definition's buffer, so the definition has to
        // outlive it. Declared second, the canvas is destroyed first.
        auto canvas = CreateRecordingCanvas(definition.buffer);
        // Putting the key and id into the recording lets the test prove later which call made it.
        canvas->SetSourceKey(key.modelKey + "#" + std::to_string(id));
        canvas->DrawLine(0, 0, 1, 1, CanvasStroke{});
        return definition;
    };
    const SymbolKey top{"truss.glb", SymbolViewKind::Top, 1};
    EXPECT_EQ(cache.GetOrCreate(top, creator).id, 1u);
    EXPECT_EQ(cache.GetOrCreate({"truss.glb", SymbolViewKind::Front, 1}, creator).id, 2u);
    // The same model and view with another third value is a key of its own, so it gets a new id
    // and a creator call.
    EXPECT_EQ(cache.GetOrCreate({"truss.glb", SymbolViewKind::Top, 0x01FF0000}, creator).id, 3u);
    const SymbolDefinition& again = cache.GetOrCreate(top, creator);
    EXPECT_EQ(again.id, 1u);
    EXPECT_EQ(again.key, top);
    // The repeated lookup still shows the first recording, made with id 1, and the counter stays
    // at 3 after four lookups.
    EXPECT_EQ(again.buffer.sources.front(), "truss.glb#1");
    EXPECT_EQ(calls, 3);

    // An empty creator is allowed: the entry gets its id and key as usual, with a drawing that has
    // no commands.
    const SymbolDefinition& empty = cache.GetOrCreate({"box:1x2x3", SymbolViewKind::Side, 1}, {});
    EXPECT_EQ(empty.id, 4u);
    EXPECT_EQ(empty.key.modelKey, "box:1x2x3");
    EXPECT_TRUE(empty.buffer.commands.empty());
    EXPECT_EQ(empty.buffer.currentSource, "unknown");
}

TEST(SymbolCache, SnapshotsKeepTheirIdsAcrossLaterChangesAndClears) {
    SymbolCache cache;
    EXPECT_TRUE(cache.Snapshot()->empty());
    cache.GetOrCreate({"a", SymbolViewKind::Top, 1}, {});
    const SymbolSnapshot before = cache.Snapshot();
    cache.GetOrCreate({"b", SymbolViewKind::Top, 1}, {});
    // The snapshot was taken before "b" was added and still has one entry, so it doesn't follow
    // the cache.
    EXPECT_EQ(before->size(), 1u);
    EXPECT_EQ(before->at(1).key.modelKey, "a");

    // The exception has to reach the caller, and the failed key must not stop later lookups. Ids
    // aren't given back: "a", "b" and the failure used 1 to 3.
    EXPECT_THROW(cache.GetOrCreate({"c", SymbolViewKind::Top, 1},
                                   [](const SymbolKey&, std::uint32_t) -> SymbolDefinition {
                                       throw std::runtime_error("no drawing");
                                   }),
                 std::runtime_error);
    EXPECT_EQ(cache.GetOrCreate({"d", SymbolViewKind::Top, 1}, {}).id, 4u);  // the throwing miss used id 3

    cache.Clear();
    // "b" had id 2 before the clear and gets 1 now, while id 1 in the old snapshot still means
    // "a".
    EXPECT_EQ(cache.GetOrCreate({"b", SymbolViewKind::Top, 1}, {}).id, 1u);
    EXPECT_EQ(before->at(1).key.modelKey, "a");
}

// A print takes the recordings with it: the snapshot has every definition
// under its id with its drawing, and the cache is as after Clear.
TEST(SymbolCache, TakenSnapshotHoldsEveryRecordingAndLeavesTheCacheEmpty) {
    SymbolCache cache;
    const auto drawing = [](int lines) {
        // The count is captured by value because the returned creator outlives this call's
        // parameter.
        return [lines](const SymbolKey&, std::uint32_t) {
            SymbolDefinition definition;
            definition.bounds = {0, 0, 2, 1};
            auto canvas = CreateRecordingCanvas(definition.buffer);
            for (int i = 0; i < lines; ++i) {
                canvas->DrawLine(0, 0, 1, static_cast<float>(i), CanvasStroke{});
            }
            return definition;
        };
    };
    cache.GetOrCreate({"a", SymbolViewKind::Top, 1}, drawing(1));
    cache.GetOrCreate({"b", SymbolViewKind::Front, 1}, drawing(3));
    // This copy has to be made before the recordings are taken, since the cache has nothing left
    // to compare with afterwards.
    const SymbolSnapshot copy = cache.Snapshot();

    const SymbolSnapshot taken = cache.TakeSnapshot();
    ASSERT_EQ(taken->size(), 2u);
    // The sizes are equal and each id of the copy is found in the taken map, where at() throws on
    // a missing one, so the two hold the same ids.
    for (const auto& [id, definition] : *copy) {
        const SymbolDefinition& moved = taken->at(id);
        EXPECT_EQ(moved.key, definition.key);
        EXPECT_EQ(moved.id, id);
        EXPECT_EQ(moved.bounds, definition.bounds);
        EXPECT_EQ(moved.buffer.commands.size(), definition.buffer.commands.size());
    }
    EXPECT_EQ(taken->at(2).buffer.commands.size(), 3u);

    EXPECT_TRUE(cache.Snapshot()->empty());
    int calls = 0;
    // The key is known from before, but its entry left with the snapshot, so the creator runs
    // again and the numbering restarts at 1.
    const SymbolDefinition& again =
        cache.GetOrCreate({"b", SymbolViewKind::Front, 1}, [&](const SymbolKey&, std::uint32_t) {
            ++calls;
            return SymbolDefinition{};
        });
    EXPECT_EQ(again.id, 1u);
    EXPECT_EQ(calls, 1);
    // The new entry under id 1 leaves the taken snapshot alone, where "b" keeps id 2.
    EXPECT_EQ(taken->at(2).key.modelKey, "b");
}

// A view that keeps a few symbols gets those and every symbol they place,
// however deep (a cycle ends), with the same ids and drawings; nothing else.
TEST(SymbolCache, ASelectiveSnapshotHoldsTheChosenSymbolsAndAllTheyPlace) {
    SymbolCache cache;
    // Each symbol draws one line and places the given ids.
    const auto placing = [](std::vector<std::uint32_t> ids) {
        // The id list is captured by value, since the returned creator is used after the parameter
        // is gone.
        return [ids](const SymbolKey&, std::uint32_t) {
            SymbolDefinition definition;
            auto canvas = CreateRecordingCanvas(definition.buffer);
            canvas->DrawLine(0, 0, 1, 1, CanvasStroke{});
            for (const std::uint32_t id : ids) {
                canvas->SymbolInstance(id, Affine2D{});
            }
            return definition;
        };
    };
    // Ids follow the order of these calls, so this symbol can place 3 before that one exists; a
    // placement records just the number. Reordering the calls would change what the numbers refer
    // to.
    cache.GetOrCreate({"fixture", SymbolViewKind::Top, 1}, placing({3, 3}));  // 1
    cache.GetOrCreate({"fixture", SymbolViewKind::Front, 1}, placing({}));    // 2
    cache.GetOrCreate({"lens", SymbolViewKind::Top, 1}, placing({4, 1}));     // 3, back to 1
    cache.GetOrCreate({"dot", SymbolViewKind::Top, 1}, placing({}));          // 4
    cache.GetOrCreate({"truss", SymbolViewKind::Top, 1}, placing({99}));      // 5, an id of no symbol

    struct Case {
        const char* what;
        std::function<bool(const SymbolDefinition&)> keep;
        std::set<std::uint32_t> ids;
    };
    const auto model = [](std::string key) {
        return [key](const SymbolDefinition& definition) { return definition.key.modelKey == key; };
    };
    // Choosing "fixture" starts with 1 and 2. Symbol 1 places 3, and 3 places 4 and again 1, which
    // is already in the set, so the search ends with {1, 2, 3, 4}. The id 99 has no definition and
    // is left out. An empty function chooses nothing, unlike the snapshot call without an
    // argument, which gives everything.
    const std::vector<Case> cases = {
        {"a type with a nested symbol that places the first again", model("fixture"), {1, 2, 3, 4}},
        {"a symbol placing an id the cache does not have", model("truss"), {5}},
        {"a symbol placing nothing", model("dot"), {4}},
        {"nothing chosen", [](const SymbolDefinition&) { return false; }, {}},
        {"no choice", {}, {}},
        {"everything", [](const SymbolDefinition&) { return true; }, {1, 2, 3, 4, 5}},
    };
    const SymbolSnapshot whole = cache.Snapshot();
    for (const Case& c : cases) {
        const SymbolSnapshot kept = cache.Snapshot(c.keep);
        // Even when nothing is chosen the result is an empty map and not a null pointer, so
        // callers can loop over it directly.
        ASSERT_TRUE(kept) << c.what;
        std::set<std::uint32_t> ids;
        for (const auto& [id, definition] : *kept) {
            ids.insert(id);
            EXPECT_EQ(definition.id, id) << c.what;
            // Comparing with the full snapshot under the same id shows that the selection doesn't
            // renumber, which matters because placements inside the drawings refer to these ids.
            EXPECT_EQ(definition.key, whole->at(id).key) << c.what;
            EXPECT_EQ(definition.buffer.commands.size(), whole->at(id).buffer.commands.size()) << c.what;
        }
        EXPECT_EQ(ids, c.ids) << c.what;
    }
    // The ids come in the order of their first placement, 4 before 1, and not sorted.
    EXPECT_EQ(PlacedSymbolIds(whole->at(3).buffer), (std::vector<std::uint32_t>{4, 1}));
    EXPECT_EQ(PlacedSymbolIds(whole->at(1).buffer), (std::vector<std::uint32_t>{3})) << "each id once";
    EXPECT_TRUE(PlacedSymbolIds(whole->at(2).buffer).empty());
}

}  // namespace
