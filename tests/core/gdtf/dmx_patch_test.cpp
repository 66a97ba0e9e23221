// DMX start addresses: the sequential allocator and the patch of a whole
// scene by hanging position and type.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/gdtf/dmx_patch.h"
#include "core/scene/scene_types.h"
#include "gdtf_test_archives.h"
#include "test_support.h"

namespace {

// Checks how DMX start addresses are handed out, first by the bare allocator on lists of
// footprints and then by the patch of a scene whose fixtures point at small GDTF archives written
// to a temporary folder. Slots are compared as "universe.address" text. The test class holds one
// scene that a test fills with Add, patches and reads back by UUID, and tests with several scenes
// clear its fixtures in between. Where a run of equal footprints is expected, the expected list
// comes from the allocator itself, so those patch tests rest on the allocator tests.
std::vector<std::string> SlotTexts(const std::vector<core::dmx::Slot>& slots) {
    std::vector<std::string> texts;
    for (const core::dmx::Slot& slot : slots) {
        texts.push_back(std::to_string(slot.universe) + "." + std::to_string(slot.address));
    }
    return texts;
}

// A fixture must lie inside one universe. It fits if address + footprint - 1 is at most 512: 16
// channels from 497 end on 512, while 16 from 500 would end on 515 and so start at channel 1 of
// the next universe.
TEST(DmxSequentialAddresses, BoundaryRule) {
    struct Case {
        const char* label;
        std::vector<int> footprints;
        int universe;
        int address;
        std::vector<std::string> expected;
    };
    // Universe and address are raised to 1 when they are lower, and so is a footprint, so 0 and -7
    // both take one channel. After a fixture that ends exactly on 512 the next one gets channel 1
    // of the following universe.
    const Case cases[] = {
        {"16, 16 from 1.497", {16, 16}, 1, 497, {"1.497", "2.1"}},
        {"16 from 1.500", {16}, 1, 500, {"2.1"}},
        {"ends exactly on 512", {12, 1}, 3, 501, {"3.501", "4.1"}},
        {"start 0, -5", {10, 10}, 0, -5, {"1.1", "1.11"}},
        {"footprints below 1 count as 1", {0, 0, 0}, 1, 1, {"1.1", "1.2", "1.3"}},
        {"negative footprint", {-7, 2}, 1, 1, {"1.1", "1.2"}},
        // A footprint above 512 never fits: its universe stays empty and the
        // next fixture starts two universes on.
        {"oversize", {600, 1}, 1, 1, {"2.1", "3.1"}},
        {"empty", {}, 1, 1, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SlotTexts(AssignSequentialDmxAddresses(c.footprints, c.universe, c.address)), c.expected) << c.label;
    }
}

// Start plus footprint would exceed the int range on the first entry. The expected slots follow
// the same rule as the oversize row above: 2.1, then 4.1 with universe 3 skipped, then 5.1 for the
// small fixture.
TEST(DmxSequentialAddresses, HugeFootprintsDoNotOverflow) {
    const auto slots = AssignSequentialDmxAddresses({2147483647, 2147483647, 5}, 1, 2147483647);
    EXPECT_EQ(SlotTexts(slots), (std::vector<std::string>{"2.1", "4.1", "5.1"}));
}

// GDTF files with modes "M<n>" of n channels each.
class DmxAutoPatch : public ::testing::Test {
protected:
    // Writes one mode per footprint, with offsets running from 1 to n without gaps, so the mode's
    // footprint equals the number in its name. A fixture picks its size through its mode string,
    // for example "M20" for 20 channels.
    std::string MakeType(const std::string& fileName, const std::vector<int>& footprints) {
        std::string modes = "<DMXModes>";
        for (const int n : footprints) {
            modes += "<DMXMode Name=\"M" + std::to_string(n) + "\"><DMXChannels>";
            for (int i = 1; i <= n; ++i) {
                modes += "<DMXChannel Offset=\"" + std::to_string(i) +
                         "\"><LogicalChannel Attribute=\"Dimmer\"/>"
                         "</DMXChannel>";
            }
            modes += "</DMXChannels></DMXMode>";
        }
        modes += "</DMXModes>";
        const auto path = dir_ / fileName;
        // EXPECT and not ASSERT, because ASSERT_TRUE can only be used in a function that returns
        // void. After a failed write the path is still returned and the test goes on.
        EXPECT_TRUE(gdtftest::WriteZip(
            path, {{"description.xml", gdtftest::GdtfDescription("Name=\"" + fileName + "\"", modes)}}));
        return path.string();
    }

    // Returns a reference into the scene so that a caller can set the address in the same
    // statement. Adding a UUID that is already there overwrites the fields below but leaves its
    // address as it was, so scenes are cleared before names are used again.
    Fixture& Add(const std::string& uuid, const std::string& gdtf, const std::string& mode, float x, float y,
                 const std::string& position = "", const std::string& typeName = "Type") {
        Fixture& fixture = scene_.fixtures[uuid];
        fixture.uuid = uuid;
        fixture.gdtfSpec = gdtf;
        fixture.gdtfMode = mode;
        fixture.typeName = typeName;
        fixture.position = position;
        fixture.transform.o = {x, y, 0.0f};
        return fixture;
    }

    std::string Address(const std::string& uuid) { return scene_.fixtures.at(uuid).address; }

    std::vector<std::string> Addresses(const std::string& prefix, int count) {
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i) {
            out.push_back(Address(prefix + std::to_string(i)));
        }
        return out;
    }

    // Gives the addresses of count fixtures of step channels that follow each other directly, with
    // no block moved as a whole.
    static std::vector<std::string> Expected(int universe, int address, int step, int count) {
        return SlotTexts(AssignSequentialDmxAddresses(std::vector<int>(count, step), universe, address));
    }

    testsupport::TempDir dir_;
    MvrScene scene_;
};

TEST_F(DmxAutoPatch, BlocksOfOneTypeAndPosition) {
    const std::string type20 = MakeType("t20.gdtf", {20, 16});

    // Ten fixtures of 20 channels share type and position and so form one block of 200. From 400
    // to 512 only 113 channels are free, enough for five of them but not for the block.
    for (int i = 0; i < 10; ++i) {
        Add("f" + std::to_string(i), type20, "M20", static_cast<float>(i) * 500.0f, 0.0f, "pos");
    }
    AutoPatchFixtures(scene_, 1, 400);
    // 200 channels no longer fit after 399: the whole block starts universe 2.
    EXPECT_EQ(Addresses("f", 10), Expected(2, 1, 20, 10));

    scene_.fixtures.clear();
    // 30 times 20 is 600 channels, more than a universe holds, so moving the block could not keep
    // it together.
    for (int i = 0; i < 30; ++i) {
        Add("g" + std::to_string(i), type20, "M20", static_cast<float>(i) * 500.0f, 0.0f, "pos");
    }
    AutoPatchFixtures(scene_, 1, 400);
    // 600 channels are never moved as a block; each fixture stays whole.
    EXPECT_EQ(Addresses("g", 30), Expected(1, 400, 20, 30));
    // The fifth fixture starts at 400 + 4 * 20 = 480 and ends on 499. The sixth would need 500 to
    // 519 and therefore opens universe 2.
    EXPECT_EQ(Address("g4"), "1.480");
    EXPECT_EQ(Address("g5"), "2.1");

    scene_.fixtures.clear();
    // Same type on two positions makes two blocks of 16, so the first may stay in universe 1 while
    // the second moves on.
    Add("a", type20, "M16", 0.0f, 0.0f, "p1", "A");
    Add("b", type20, "M16", 0.0f, 0.0f, "p2", "A");
    AutoPatchFixtures(scene_, 1, 497);
    EXPECT_EQ(Address("a"), "1.497");
    EXPECT_EQ(Address("b"), "2.1");

    // The scene still has the addresses of the previous run. They have no influence, since a
    // whole-scene patch starts from the address it is given.
    AutoPatchFixtures(scene_, 1, 500);
    EXPECT_EQ(Address("a"), "2.1");
    EXPECT_EQ(Address("b"), "2.17");

    AutoPatchFixtures(scene_, 0, -5);
    EXPECT_EQ(Address("a"), "1.1");
    EXPECT_EQ(Address("b"), "1.17");
}

// A fixture whose channel count can't be read from its file and mode is left alone and takes no
// room in the sequence.
TEST_F(DmxAutoPatch, FixturesWithoutFootprintKeepTheirAddress) {
    const std::string type = MakeType("t.gdtf", {8});
    Add("patched", type, "M8", 0.0f, 0.0f).address = "9.9";
    Add("unknown mode", type, "M99", 0.0f, 0.0f).address = "7.100";
    Add("missing file", (dir_ / "absent.gdtf").string(), "M8", 0.0f, 0.0f).address = "3.3";
    Add("no mode", type, "", 0.0f, 0.0f).address = "";
    // This address is the one "patched" receives below. A whole-scene patch does not step around
    // addresses that are kept, so both end up on 1.1.
    Add("no file", "", "M8", 0.0f, 0.0f).address = "1.1";
    // ASSERT, because without this file the last case would only repeat the missing file case.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir_ / "broken.gdtf", "not an archive"));
    Add("broken file", (dir_ / "broken.gdtf").string(), "M8", 0.0f, 0.0f).address = "2.2";

    AutoPatchFixtures(scene_, 1, 1);
    EXPECT_EQ(Address("patched"), "1.1");
    EXPECT_EQ(Address("unknown mode"), "7.100");
    EXPECT_EQ(Address("missing file"), "3.3");
    EXPECT_EQ(Address("no mode"), "");
    EXPECT_EQ(Address("no file"), "1.1");
    EXPECT_EQ(Address("broken file"), "2.2");
}

TEST_F(DmxAutoPatch, ReferencesResolveAgainstTheBaseFolder) {
    MakeType("relative.gdtf", {4});
    const std::string absolute = MakeType("absolute.gdtf", {6});
    // The relative reference can only be found once the base folder is set, so this must come
    // before the patch. The types A and B fix the order: 4 channels from 1.1, then 1.5.
    scene_.basePath = dir_.path().string();
    Add("rel", "relative.gdtf", "M4", 0.0f, 0.0f, "", "A");
    Add("abs", absolute, "M6", 0.0f, 0.0f, "", "B");
    AutoPatchFixtures(scene_, 1, 1);
    EXPECT_EQ(Address("rel"), "1.1");
    EXPECT_EQ(Address("abs"), "1.5");

    // The join works without these files being present. An empty reference stays empty and does
    // not turn into the base folder, and an absolute one ignores the base.
    EXPECT_EQ(JoinSceneGdtfPath("", "a.gdtf"), "a.gdtf");
    EXPECT_EQ(JoinSceneGdtfPath("/base", "sub/a.gdtf"), "/base/sub/a.gdtf");
    EXPECT_EQ(JoinSceneGdtfPath("/base", "/abs/a.gdtf"), "/abs/a.gdtf");
    EXPECT_EQ(JoinSceneGdtfPath("/base", ""), "");
}

TEST_F(DmxAutoPatch, OrderByPositionThenTypeThenX) {
    const std::string type = MakeType("t.gdtf", {16, 10});
    // Truss A's fixtures hang at slightly different y; Truss B's UUID sorts
    // first, but A's smallest y is lower, so A comes first and stays whole.
    const std::string trussA = "zz-truss-a";
    const std::string trussB = "aa-truss-b";
    // Sorting by each fixture's own y would give a2, a0, b0, b1, a3, a1 and tear truss A apart.
    // Kept whole, A takes 4 * 16 = 64 channels and B starts at 65.
    Add("a0", type, "M16", 0.0f, 5000.0f, trussA);
    Add("a1", type, "M16", 1000.0f, 5000.2f, trussA);
    Add("a2", type, "M16", 2000.0f, 4999.9f, trussA);
    Add("a3", type, "M16", 3000.0f, 5000.1f, trussA);
    Add("b0", type, "M16", 500.0f, 5000.05f, trussB);
    Add("b1", type, "M16", 1500.0f, 5000.05f, trussB);
    AutoPatchFixtures(scene_, 1, 1);
    EXPECT_EQ((std::vector<std::string>{Address("a0"), Address("a1"), Address("a2"), Address("a3"), Address("b0"),
                                        Address("b1")}),
              (std::vector<std::string>{"1.1", "1.17", "1.33", "1.49", "1.65", "1.81"}));

    // Equal y on two positions: the position UUIDs decide, not x. Within a
    // position, types are kept apart (by name) and ordered by x.
    scene_.fixtures.clear();
    Add("q1", type, "M10", 100.0f, 0.0f, "pos-q", "Wash");
    Add("p1", type, "M10", 900.0f, 0.0f, "pos-p", "Wash");
    Add("p2", type, "M10", 300.0f, 0.0f, "pos-p", "Wash");
    Add("p3", type, "M10", 200.0f, 0.0f, "pos-p", "Beam");
    // No position and the lowest y, so it comes first.
    Add("loose", type, "M10", 0.0f, -100.0f);
    AutoPatchFixtures(scene_, 1, 1);
    EXPECT_EQ(Address("loose"), "1.1");
    EXPECT_EQ(Address("p3"), "1.11");
    EXPECT_EQ(Address("p2"), "1.21");
    EXPECT_EQ(Address("p1"), "1.31");
    // q1 has a smaller x than the three fixtures on pos-p and is still patched after them.
    EXPECT_EQ(Address("q1"), "1.41");

    // Running again over the same scene gives the same addresses.
    const MvrScene first = scene_;
    // Every address is overwritten first, so the comparison below fails if the second run leaves
    // one out. Comparing whole scenes also shows a change to any other compared field.
    for (auto& [uuid, fixture] : scene_.fixtures) {
        fixture.address = "5.5";
    }
    AutoPatchFixtures(scene_, 1, 1);
    EXPECT_EQ(scene_, first);
}

// Position, type and coordinates are equal here and the insertion order is mixed, which leaves
// only the UUID to give a repeatable order.
TEST_F(DmxAutoPatch, TiesBreakByUuid) {
    const std::string type = MakeType("t.gdtf", {10});
    for (const char* uuid : {"c", "a", "d", "b"}) {
        Add(uuid, type, "M10", 0.0f, 0.0f, "pos");
    }
    AutoPatchFixtures(scene_, 1, 1);
    EXPECT_EQ((std::vector<std::string>{Address("a"), Address("b"), Address("c"), Address("d")}),
              (std::vector<std::string>{"1.1", "1.11", "1.21", "1.31"}));
}

TEST_F(DmxAutoPatch, CorpusPanelMode) {
    CORVALUME_CORPUS_FILE_OR_SKIP(panel, gdtftest::kEclPanelCorpus);
    for (int i = 0; i < 12; ++i) {
        Add("f" + std::to_string(i), panel.string(), "15ch_Theatre", static_cast<float>(i) * 100.0f, 0.0f);
    }
    AutoPatchFixtures(scene_, 1, 1);
    EXPECT_EQ(Addresses("f", 12), Expected(1, 1, 15, 12));
    // Eleven fixtures of 15 channels come before it: 11 * 15 + 1 = 166.
    EXPECT_EQ(Address("f11"), "1.166");
}

}  // namespace

namespace {

TEST(DmxAddressRule, WrapAndLenientReading) {
    struct WrapCase {
        int universe;
        int channel;
        std::string expected;
    };
    // A channel above 512 selects a later universe but restarts at 1: 600 becomes 2.1 and not
    // 2.88, because the channels of a fixture can't begin in the middle of an overflow. 1025 is
    // (1025 - 1) / 512 = 2 universes on. Channels below 1 become 1 in the same universe.
    const WrapCase wraps[] = {
        {2, 101, "2.101"}, {1, 512, "1.512"}, {1, 513, "2.1"}, {1, 600, "2.1"},
        {1, 1025, "3.1"},  {3, 0, "3.1"},     {3, -4, "3.1"},
    };
    for (const WrapCase& c : wraps) {
        EXPECT_EQ(SlotTexts({core::dmx::WrapChannel(c.universe, c.channel)})[0], c.expected)
            << c.universe << "/" << c.channel;
    }
    struct ParseCase {
        const char* text;
        int universe;
        int channel;
    };
    // Each side of the dot is read on its own, skipping leading blanks and ignoring what follows
    // the digits. A side that is empty, not a number or too large gives 0 while the other side is
    // still used. Without a dot both are 0. Negative numbers are not corrected here.
    const ParseCase parses[] = {
        {"2.101", 2, 101}, {"", 0, 0},      {"17", 0, 0}, {" 3.4x", 3, 4},
        {"a.5", 0, 5},     {"-1.2", -1, 2}, {"1.", 1, 0}, {"99999999999.1", 0, 1},
    };
    for (const ParseCase& c : parses) {
        const core::dmx::Slot slot = core::dmx::Read(c.text, core::dmx::Form::Table);
        EXPECT_EQ(slot.universe, c.universe) << c.text;
        EXPECT_EQ(slot.address, c.channel) << c.text;
    }
}

}  // namespace

namespace {

// Patching only new fixtures keeps every address the user set and starts
// after the last channel already in use; on a scene of new fixtures only it
// gives what the whole-scene patch from 1.1 gives.
TEST_F(DmxAutoPatch, OnlyTheListedFixturesAfterTheUsedChannels) {
    const std::string type = MakeType("t.gdtf", {10, 16});
    Add("old1", type, "M10", 0.0f, 0.0f).address = "1.5";    // uses 1.5 to 1.14
    Add("old2", type, "M16", 0.0f, 0.0f).address = "2.100";  // uses 2.100 to 2.115
    Add("bare", type, "M10", 0.0f, 0.0f).address = "";       // not patched, not listed
    Add("new0", type, "M10", 0.0f, 0.0f);
    Add("new1", type, "M10", 500.0f, 0.0f);
    // This overload takes no start address. The highest used channel is 2.115, so the new fixtures
    // get 2.116 and 2.126; the free channels after 1.14 are not filled.
    AutoPatchFixtures(scene_, std::vector<std::string>{"new0", "new1"});
    EXPECT_EQ(Address("old1"), "1.5");
    EXPECT_EQ(Address("old2"), "2.100");
    EXPECT_EQ(Address("bare"), "");
    EXPECT_EQ(Addresses("new", 2), (std::vector<std::string>{"2.116", "2.126"}));

    // The last used channel is 512: the new ones start the next universe.
    scene_.fixtures.clear();
    // 497 + 16 - 1 = 512, which leaves nothing free in universe 4.
    Add("old", type, "M16", 0.0f, 0.0f).address = "4.497";
    Add("new0", type, "M10", 0.0f, 0.0f);
    AutoPatchFixtures(scene_, std::vector<std::string>{"new0"});
    EXPECT_EQ(Address("new0"), "5.1");

    scene_.fixtures.clear();
    for (int i = 0; i < 6; ++i)
        Add("a" + std::to_string(i), type, i % 2 ? "M10" : "M16", static_cast<float>(i) * 300.0f, 0.0f, "p");
    // Copied before either patch, so that both overloads start from the same unpatched scene.
    MvrScene whole = scene_;
    AutoPatchFixtures(whole, 1, 1);
    std::vector<std::string> all;
    for (int i = 0; i < 6; ++i)
        all.push_back("a" + std::to_string(i));
    AutoPatchFixtures(scene_, all);
    EXPECT_TRUE(scene_ == whole);
    // Without this check two scenes that were both left unpatched would also compare equal.
    EXPECT_EQ(Address("a0"), "1.1");
}

}  // namespace
