// The kept symbol views of a session: what counts as the same fixture type
// (the GDTF's bytes, the mode, the scale; not the file's place or the
// fixture's rotation) and what a full memo lets go.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/symbols/symbol_views_memo.h"
#include "test_support.h"

namespace {

// Keys are built for fixtures that differ in one respect at a time and compared with the key of
// this base fixture, and a memo is filled one entry past its capacity. KeyFor reads the file and
// combines its content with fixture data, giving no key when the file cannot be read. Views are
// then kept and found under plain text keys.
Fixture Spot() {
    Fixture fixture;
    fixture.gdtfMode = "Standard";
    fixture.transform.u = {2.0f, 0.0f, 0.0f};
    return fixture;
}

TEST(SymbolViewsMemo, TheSameBytesModeAndScaleAreTheSameType) {
    testsupport::TempDir folder;
    ASSERT_TRUE(testsupport::WriteFileBytes(folder / "spot.gdtf", "spot bytes"));
    const std::optional<std::string> base = SymbolViewsMemo::KeyFor((folder / "spot.gdtf").string(), Spot());
    // Stops the test before the cases dereference base.
    ASSERT_TRUE(base);

    struct Case {
        const char* name;
        std::string bytes;                     // of the file looked at
        std::function<void(Fixture&)> change;  // to the fixture
        bool same;
    } cases[] = {
        {"a copy elsewhere", "spot bytes", [](Fixture&) {}, true},
        {"turned and moved", "spot bytes",
         [](Fixture& f) {
             // A quarter turn about z: u keeps its length 2 and v its length 1, so the scale is
             // unchanged, and o only moves the fixture.
             f.transform.u = {0.0f, 2.0f, 0.0f};
             f.transform.v = {-1.0f, 0.0f, 0.0f};
             f.transform.o = {500.0f, 0.0f, 3000.0f};
         },
         true},
        {"another colour and name", "spot bytes",
         [](Fixture& f) {
             f.color = "#ff0000";
             f.name = "Spot 7";
         },
         true},
        {"one byte changed", "spot bytez", [](Fixture&) {}, false},
        {"another mode", "spot bytes", [](Fixture& f) { f.gdtfMode = "Extended"; }, false},
        {"scaled", "spot bytes",
         [](Fixture& f) {
             // Length 1.5 along w changes the scale.
             f.transform.w = {0.0f, 0.0f, 1.5f};
         },
         false},
    };
    for (const Case& c : cases) {
        // Every case rewrites this same path, so a key remembered by path alone would miss the
        // changed byte.
        const auto copy = folder / "copy" / "other.gdtf";
        ASSERT_TRUE(testsupport::WriteFileBytes(copy, c.bytes)) << c.name;
        Fixture fixture = Spot();
        c.change(fixture);
        const std::optional<std::string> key = SymbolViewsMemo::KeyFor(copy.string(), fixture);
        ASSERT_TRUE(key) << c.name;
        EXPECT_EQ(*key == *base, c.same) << c.name;
    }
    // No file content means no key, rather than a key shared by all unreadable files.
    EXPECT_FALSE(SymbolViewsMemo::KeyFor((folder / "missing.gdtf").string(), Spot()));
    EXPECT_FALSE(SymbolViewsMemo::KeyFor("", Spot()));
}

TEST(SymbolViewsMemo, AFullMemoLetsTheOldestHalfGoAndKeepsTheNewest) {
    SymbolViewsMemo memo;
    const auto views = [](float stamp) {
        std::vector<TracedSymbolView> list(4);
        // The stamp marks which call stored the list, so a later lookup can tell entries apart.
        list[0].strokeWidth = stamp;
        return list;
    };
    // The <= stores kCapacity + 1 entries, one more than fits, which forces exactly the overflow
    // under test.
    for (std::size_t i = 0; i <= SymbolViewsMemo::kCapacity; ++i) {
        memo.Remember("type " + std::to_string(i), views(static_cast<float>(i)));
    }
    EXPECT_LE(memo.Size(), SymbolViewsMemo::kCapacity);
    // The lower bound makes sure that an overflow does not empty the memo.
    EXPECT_GE(memo.Size(), SymbolViewsMemo::kCapacity / 2);
    EXPECT_EQ(memo.Find("type 0"), nullptr);
    const std::string newest = "type " + std::to_string(SymbolViewsMemo::kCapacity);
    // Checked first because the next line dereferences the result.
    ASSERT_NE(memo.Find(newest), nullptr);
    EXPECT_EQ(memo.Find(newest)->at(0).strokeWidth, static_cast<float>(SymbolViewsMemo::kCapacity));
    // Kept again under a key it had: the new views replace the old ones.
    memo.Remember(newest, views(-1.0f));
    EXPECT_EQ(memo.Find(newest)->at(0).strokeWidth, -1.0f);
    memo.Clear();
    EXPECT_EQ(memo.Size(), 0u);
}

}  // namespace
