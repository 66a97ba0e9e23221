// The footprint of a GDTF mode (the DMX slots it spans in its first break,
// geometry references included), the warnings about modes that claim a slot
// twice or hold unreadable DMX values, and the failure texts that name why a
// GDTF file does not load.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "core/gdtf/dmx_patch.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/gdtf/gdtf_dmx.h"
#include "core/gdtf/gdtf_log.h"
#include "core/scene/scene_types.h"
#include "gdtf_test_archives.h"
#include "raw_zip_writer.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Small GDTF archives built from XML pieces, or corpus files, are queried for a mode's channel
// count, channel records, names and full slot layout. The builders nest: Channel makes one
// DMXChannel, OneMode and PixelBar wrap channels in geometries and a mode, and Write zips the
// result as description.xml. WarningsOf collects what is logged meanwhile. Loads go through the
// process-wide GdtfCache, which remembers failures too, so the first query of a path is the one
// that logs, and the fixture clears the cache around a test. Cache entries are read with its mutex
// held.
constexpr const char* kLayoutFolder = "Firionus__opengdtf/tests/example_files/examples/channel_layout_test/";

// The first argument goes into the tag as raw XML attributes, so a test can set Offset, DMXBreak,
// Geometry or Default, or leave them out. Channel("") has no Offset and so takes no DMX address.
// The second argument names both the logical channel and its function.
std::string Channel(const std::string& attributes, const std::string& attribute = "Dimmer") {
    return "<DMXChannel " + attributes + "><LogicalChannel Attribute=\"" + attribute +
           "\"><ChannelFunction Attribute=\"" + attribute + "\" DMXFrom=\"0/1\"/></LogicalChannel></DMXChannel>";
}

// A bar whose geometry "Body" instantiates "Pixel" once per DMX offset, each
// reference with one Break in `dmxBreak`; the pixel has one 24-bit channel in
// the same break, the body a dimmer in break 1 when `bodyDimmer` is set.
std::string PixelBar(const std::vector<int>& offsets, int dmxBreak, bool bodyDimmer,
                     const std::string& modeGeometry = " Geometry=\"Body\"") {
    // "Pixel" stands beside "Body" and is reached only through the references. The channel sits on
    // its child "Led", so a layout has to look for channels below the referenced geometry, not
    // just on it.
    std::string geometries = "<Geometries><Geometry Name=\"Pixel\"><Geometry Name=\"Led\"/></Geometry>"
                             "<Geometry Name=\"Body\">";
    for (size_t i = 0; i < offsets.size(); ++i) {
        // References are numbered from 1, which gives them distinct names, "Pixel 1", "Pixel 2"
        // and so on, while all point to the same geometry.
        geometries += "<GeometryReference Name=\"Pixel " + std::to_string(i + 1) +
                      "\" Geometry=\"Pixel\"><Break DMXBreak=\"" + std::to_string(dmxBreak) + "\" DMXOffset=\"" +
                      std::to_string(offsets[i]) + "\"/></GeometryReference>";
    }
    geometries += "</Geometry></Geometries>";
    std::string channels;
    if (bodyDimmer) {
        channels += Channel("Offset=\"1\" Geometry=\"Body\"");
    }
    // A reference at DMXOffset n shifts the channel's offsets 1, 2, 3 by n - 1. Offsets {1, 4, 7,
    // 10} therefore cover 1-3, 4-6, 7-9 and 10-12: twelve slots from a single channel.
    channels +=
        Channel("DMXBreak=\"" + std::to_string(dmxBreak) + "\" Offset=\"1,2,3\" Geometry=\"Led\"", "ColorAdd_R");
    // modeGeometry is inserted as raw text with its own leading space, so passing "" yields a
    // DMXMode without a Geometry attribute.
    return geometries + "<DMXModes><DMXMode Name=\"Pixels\"" + modeGeometry + "><DMXChannels>" + channels +
           "</DMXChannels></DMXMode></DMXModes>";
}

// The channels are joined as given into mode "M" on geometry "Body", with no geometry references,
// so an offset in a channel is the final offset in the mode.
std::string OneMode(const std::string& channels) {
    return "<Geometries><Geometry Name=\"Body\"/></Geometries><DMXModes><DMXMode Name=\"M\" Geometry=\"Body\">"
           "<DMXChannels>" +
           channels + "</DMXChannels></DMXMode></DMXModes>";
}

// Records of a channel list that take a DMX address.
int AddressedRecords(const std::vector<GdtfChannelInfo>& channels) {
    // The list has one record per channel byte, so Offset "1,2" counts as 2. Virtual channels have
    // no positive offset and are left out. References do not multiply records: four pixels of
    // three bytes still give 3.
    return static_cast<int>(
        std::count_if(channels.begin(), channels.end(), [](const GdtfChannelInfo& c) { return c.offset > 0; }));
}

class GdtfFootprintTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "tmp");
        tmpEnv_ = std::make_unique<testsupport::ScopedEnv>("TMPDIR", (dir_ / "tmp").string());
        // The cache outlives a single test. An entry left from an earlier one could answer a query
        // without loading, and the warnings expected from that load would not appear.
        GdtfCache::Instance().Clear();
    }
    void TearDown() override {
        // Cleared while the test's files still exist, so no entry for a path in the temporary
        // folder is left for the next test.
        GdtfCache::Instance().Clear();
        tmpEnv_.reset();
    }

    // A GDTF file holding a description with the given FixtureType content.
    std::string Write(const std::string& name, const std::string& content) {
        const fs::path path = dir_ / name;
        // The name serves as file name and as the FixtureType's Name. EXPECT is used because
        // ASSERT returns without a value, which a function returning a string does not allow.
        EXPECT_TRUE(gdtftest::WriteZip(
            path, {{"description.xml", gdtftest::GdtfDescription("Name=\"" + name + "\"", content), true}}));
        return path.string();
    }

    // The warnings logged while `load` runs.
    template <typename Load>
    std::vector<std::string> WarningsOf(Load load) {
        std::vector<std::string> warnings;
        // Declared after the list it writes to, so the observer is gone before the list is. It
        // lasts for this call only; a warning logged earlier or later is not collected.
        ScopedGdtfWarningObserver observe([&](const std::string& text) { warnings.push_back(text); });
        load();
        return warnings;
    }

    testsupport::TempDir dir_;
    std::unique_ptr<testsupport::ScopedEnv> tmpEnv_;
};

TEST_F(GdtfFootprintTest, FootprintsOfTestMadeTypes) {
    // Footprint is the highest offset reached in the mode's lowest used break, gaps included;
    // records counts channel bytes as listed. With pixels in break 2 and a body dimmer in break 1,
    // the footprint is 1 but the records are 1 + 3 = 4. With references at 2 and 10, the last
    // pixel covers 10-12, giving 12 although slots in between are unused. For the overwritten
    // break, the last Break at 20 shifts offset 2 to 21.
    const struct {
        const char* name;
        std::string content;
        const char* mode;
        int footprint;
        int records;  // channel-list records with an address: what the count was before
    } cases[] = {
        {"four references in break 1", PixelBar({1, 4, 7, 10}, 1, false), "Pixels", 12, 3},
        {"the same references in break 2", PixelBar({1, 4, 7, 10}, 2, true), "Pixels", 1, 4},
        {"references found without a mode geometry", PixelBar({1, 4, 7, 10}, 1, false, ""), "Pixels", 12, 3},
        {"references leaving gaps", PixelBar({2, 10}, 1, true), "Pixels", 12, 4},
        {"offsets 1-3 and 5-10",
         OneMode(Channel("Offset=\"1\"") + Channel("Offset=\"2\"") + Channel("Offset=\"3\"") +
                 Channel("Offset=\"5,6\"") + Channel("Offset=\"7\"") + Channel("Offset=\"8,9,10\"")),
         "M", 10, 9},
        {"8 bit", OneMode(Channel("Offset=\"1\"")), "M", 1, 1},
        {"16 bit", OneMode(Channel("Offset=\"1,2\"")), "M", 2, 2},
        {"24 bit", OneMode(Channel("Offset=\"1,2,3\"")), "M", 3, 3},
        {"24 bit, bytes in any order", OneMode(Channel("Offset=\"3,1,2\"")), "M", 3, 3},
        {"virtual channels only", OneMode(Channel("Offset=\"None\"") + Channel("")), "M", 0, 0},
        {"channels of break 2 only", OneMode(Channel("DMXBreak=\"2\" Offset=\"4\"")), "M", 4, 1},
        {"overwritten break: the reference's last Break",
         "<Geometries><Geometry Name=\"Cell\"/><Geometry Name=\"Body\">"
         "<GeometryReference Name=\"A\" Geometry=\"Cell\"><Break DMXOffset=\"1\"/><Break DMXOffset=\"20\"/>"
         "</GeometryReference></Geometry></Geometries>"
         "<DMXModes><DMXMode Name=\"M\" Geometry=\"Body\"><DMXChannels>" +
             Channel("Offset=\"1\" Geometry=\"Cell\"") +
             Channel("DMXBreak=\"Overwrite\" Offset=\"2\" Geometry=\"Cell\"") + "</DMXChannels></DMXMode></DMXModes>",
         "M", 21, 2},
    };
    for (const auto& c : cases) {
        const std::string path = Write(std::string(c.name) + ".gdtf", c.content);
        // The first query of the path triggers the load, so it has to run inside WarningsOf; the
        // record query below then finds the file in the cache.
        std::vector<std::string> warnings =
            WarningsOf([&] { EXPECT_EQ(GetGdtfModeChannelCount(path, c.mode), c.footprint) << c.name; });
        EXPECT_TRUE(warnings.empty()) << c.name << ": " << (warnings.empty() ? "" : warnings.front());
        EXPECT_EQ(AddressedRecords(GetGdtfModeChannels(path, c.mode)), c.records) << c.name;
    }
}

// A Break's DMXOffset is a DMX address: an absolute one, or universe.address
// counted from universe 1; an unreadable one, or one beyond 32 bits, counts
// as 1. One channel at offset 1 of the referenced geometry lands on the
// break's offset; one that lands at 0 or below leaves the footprint at the
// mode's channel count.
TEST_F(GdtfFootprintTest, BreakOffsetsAsDmxAddresses) {
    // The absolute address is (universe - 1) * 512 + address: "2.1" gives 512 + 1 = 513 and "3.17"
    // gives 1024 + 17 = 1041. "1.0" gives 0 and "0.5" gives -507, so both fall back to the channel
    // count, 1. "4194305.1" would be 2147483649, past the largest signed 32-bit value, and counts
    // as 1. Spaces around a number are accepted, a plus sign is not.
    const struct {
        const char* offset;
        int footprint;
    } cases[] = {{"7", 7},   {" 7 ", 7}, {"513", 513}, {"2.1", 513}, {"1.512", 512}, {"3.17", 1041},  {"x", 1},
                 {"1.x", 1}, {"+3", 1},  {"", 1},      {"1.0", 1},   {"0.5", 1},     {"4194305.1", 1}};
    int n = 0;
    for (const auto& c : cases) {
        const std::string content = "<Geometries><Geometry Name=\"Cell\"/><Geometry Name=\"Body\">"
                                    "<GeometryReference Name=\"A\" Geometry=\"Cell\"><Break DMXOffset=\"" +
                                    std::string(c.offset) +
                                    "\"/></GeometryReference></Geometry></Geometries>"
                                    "<DMXModes><DMXMode Name=\"M\" Geometry=\"Body\"><DMXChannels>" +
                                    Channel("Offset=\"1\" Geometry=\"Cell\"") + "</DMXChannels></DMXMode></DMXModes>";
        // A numbered file for each offset, so no case can be answered from the cache entry of the
        // one before.
        const std::string path = Write("offset" + std::to_string(++n) + ".gdtf", content);
        EXPECT_EQ(GetGdtfModeChannelCount(path, "M"), c.footprint) << "'" << c.offset << "'";
    }
}

TEST_F(GdtfFootprintTest, FootprintsOfCorpusTypes) {
    // Where the two numbers differ, the cause is gaps or references. Bora's "Basic_540" reaches
    // offset 30 with 27 records, so three offsets are unused. Astera's "18: RGB RGB" lists 3
    // records but spans 12 slots, because the same three bytes are instantiated again at further
    // offsets.
    const struct {
        const char* file;
        const char* mode;
        int footprint;
        int records;  // the count before: equal wherever the mode has no references and no gaps
    } cases[] = {
        // Without geometry references and without unused offsets: unchanged.
        {gdtftest::kViperCorpus, "Basic", 20, 20},
        {gdtftest::kViperCorpus, "Extended", 28, 28},
        {gdtftest::kVivaCorpus, "Mode 1 - Standard 16 bit", 32, 32},
        {gdtftest::kVivaCorpus, "Mode 2 - Reduced 8 bit", 26, 26},
        {gdtftest::kTriParCorpus, "4 CH", 4, 4},
        {gdtftest::kTriParCorpus, "6 CH", 6, 6},
        {gdtftest::kTriParCorpus, "9 CH", 0, 0},
        {gdtftest::kAllWorkingCorpus, "Standard Mode (32 ch)", 32, 32},
        {gdtftest::kAltmanCorpus, "DMX Mode", 1, 1},
        {"michaelhugi__gdtf_parser/test/ACME@ACME_AE-610_BEAM@ACME_AE-610_BEAM.gdtf", "Mode 1 12 DMX", 12, 12},
        {"michaelhugi__gdtf_parser/test/SGM_Light@G-7_Spot@Rev_A.gdtf", "Extended", 29, 29},
        {"michaelhugi__gdtf_parser/test/China@36x10_Wash_LED_Moving_Light@2022-02-23-3.gdtf", "16ch", 16, 16},
        {"MomentFactory__Omniverse-MVR-GDTF-converter/resources/test.gdtf", "DMX Mode", 16, 16},
        {"heliostate__OpenGDTFLibrary/repacked/Martin@VDO_Sceptron_10_1000mm.gdtf", "DMX_Pixel", 307, 307},
        {"heliostate__OpenGDTFLibrary/repacked/Martin@VDO_Sceptron_10_1000mm.gdtf", "P3_PixelMap 100 Segments", 300,
         300},
        // References whose geometries carry no channels of the mode: unchanged.
        {gdtftest::kEclPanelCorpus, "1ch_Theatre", 1, 1},
        {gdtftest::kEclPanelCorpus, "Pixel 8", 35, 35},
        {gdtftest::kVirtualChannelCorpus, "Default", 2, 2},
        // Unused offsets: the highest offset counts.
        {gdtftest::kBoraCorpus, "Basic_540", 30, 27},
        {gdtftest::kBoraCorpus, "Standard_540", 32, 29},
        {gdtftest::kBoraCorpus, "Extended_540", 52, 49},
        {"michaelhugi__gdtf_parser/test/Shenzhen@Mini_Led_Spot_60W@REV1.0TEST.gdtf", "Default", 11, 10},
        // Pixels instantiated through geometry references.
        {gdtftest::kAsteraPixelBarCorpus, "1: RGB", 3, 3},
        {gdtftest::kAsteraPixelBarCorpus, "18: RGB RGB", 12, 3},
        {gdtftest::kAsteraPixelBarCorpus, "42: RGB RGB", 48, 3},
        {gdtftest::kAsteraPixelBarCorpus, "113: D16 CCT GM C RGB", 128, 8},
    };
    // Counts the files found. A missing one is passed over, and the test skips only when none is
    // there, so a partial corpus still checks what it has.
    int available = 0;
    for (const auto& c : cases) {
        const auto path = testsupport::CorpusFile(c.file);
        if (!path) {
            continue;
        }
        ++available;
        EXPECT_EQ(GetGdtfModeChannelCount(path->string(), c.mode), c.footprint) << c.file << " " << c.mode;
        EXPECT_EQ(AddressedRecords(GetGdtfModeChannels(path->string(), c.mode)), c.records) << c.file << " " << c.mode;
    }
    if (available == 0) {
        GTEST_SKIP() << "corpus not available";
    }
}

TEST_F(GdtfFootprintTest, AutoPatchLeavesNoOverlapBetweenPixelBars) {
    // Twelve slots per bar but only three channel records. Patching by records would start the
    // second bar at 1.4, inside the first one.
    const std::string bar = Write("Bar.gdtf", PixelBar({1, 4, 7, 10}, 1, false));
    MvrScene scene;
    for (int i = 0; i < 4; ++i) {
        Fixture& fixture = scene.fixtures["bar" + std::to_string(i)];
        fixture.uuid = "bar" + std::to_string(i);
        fixture.gdtfSpec = bar;
        fixture.gdtfMode = "Pixels";
        fixture.typeName = "Bar";
        fixture.position = "truss";
        // The x position grows with the number in the key, so sorting by place and sorting by key
        // give the same order, bar0 to bar3.
        fixture.transform.o = {static_cast<float>(i) * 1000.0f, 0.0f, 0.0f};
    }
    AutoPatchFixtures(scene, 1, 1);
    std::vector<std::string> addresses;
    for (int i = 0; i < 4; ++i) {
        addresses.push_back(scene.fixtures.at("bar" + std::to_string(i)).address);
    }
    // Each start is 12 after the one before: 1, 13, 25, 37, with neither overlap nor gap. The
    // parentheses keep the commas of the list out of the macro's argument splitting.
    EXPECT_EQ(addresses, (std::vector<std::string>{"1.1", "1.13", "1.25", "1.37"}));
}

// The layout as expected_channel_layout.md writes it: "<break>.<offset>"
// and the channel name, with "(byte/bytes)" for channels of several bytes.
std::vector<std::string> LayoutLines(const GdtfModeLayout& layout) {
    // Finds the highest break first, then the highest offset in each break, and writes one line
    // per offset up to it. An unused offset gives a bare "1.4", and a break without slots gives no
    // line. A 16-bit Dimmer at offsets 1 and 2 of break 1 gives "1.1 Dimmer (1/2)" and "1.2 Dimmer
    // (2/2)".
    std::vector<std::string> lines;
    int lastBreak = 0;
    for (const GdtfDmxSlot& slot : layout.slots) {
        lastBreak = std::max(lastBreak, slot.dmxBreak);
    }
    for (int b = 1; b <= lastBreak; ++b) {
        int highest = 0;
        for (const GdtfDmxSlot& slot : layout.slots) {
            if (slot.dmxBreak == b) {
                highest = std::max(highest, slot.offset);
            }
        }
        for (int offset = 1; offset <= highest; ++offset) {
            std::string line = std::to_string(b) + "." + std::to_string(offset);
            for (const GdtfDmxSlot& slot : layout.slots) {
                // The slots need not be sorted. If several share an offset, their names are put on
                // the same line in the order of the list, so a clash shows up in the comparison.
                if (slot.dmxBreak == b && slot.offset == offset) {
                    line += " " + slot.channel;
                    if (slot.bytes > 1) {
                        line += " (" + std::to_string(slot.byte) + "/" + std::to_string(slot.bytes) + ")";
                    }
                }
            }
            lines.push_back(line);
        }
    }
    return lines;
}

// The lines inside the first fenced block of a Markdown file.
std::vector<std::string> FencedLines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        // A prefix test, so an opening fence with a language name after it counts too. The first
        // such line opens the block and the second ends the reading. A file that cannot be opened
        // gives an empty list.
        if (line.rfind("```", 0) == 0) {
            if (inside) {
                break;
            }
            inside = true;
            continue;
        }
        if (inside) {
            lines.push_back(line);
        }
    }
    return lines;
}

TEST_F(GdtfFootprintTest, ChannelLayoutTypesOfTheCorpus) {
    CORVALUME_CORPUS_FILE_OR_SKIP(expectedFile, std::string(kLayoutFolder) + "expected_channel_layout.md");
    const std::vector<std::string> expected = FencedLines(expectedFile);
    // Stops here if the Markdown file was missing its block or was cut short, before both archives
    // are compared with a wrong list.
    ASSERT_EQ(expected.size(), 20u);
    for (const char* file : {"Test@Channel_Layout_Test@v1_first_try.gdtf",
                             "Test@Channel_Layout_Test_v1-2@replicated_v1-1_channel_layout_test.gdtf"}) {
        CORVALUME_CORPUS_FILE_OR_SKIP(path, std::string(kLayoutFolder) + file);
        // Asked before the layout is taken from the cache, so that this call does the loading and
        // its warnings are seen.
        std::vector<std::string> warnings =
            WarningsOf([&] { EXPECT_EQ(GetGdtfModeChannelCount(path.string(), "Mode 1"), 11) << file; });
        EXPECT_TRUE(warnings.empty()) << file;
        // The entry is a pointer into the cache, so the mutex is held for as long as it is used,
        // until the end of this loop pass.
        std::lock_guard<std::recursive_mutex> lock(GdtfCache::Instance().mutex);
        const GdtfCacheEntry* entry = GetOrLoadGdtf(path.string());
        ASSERT_NE(entry, nullptr);
        const GdtfModeLayout layout = LayOutGdtfDmxMode(entry->fixtureType, "Mode 1");
        EXPECT_EQ(LayoutLines(layout), expected) << file;
        EXPECT_EQ(layout.firstBreak, 1);
        // The 20 expected lines span more than one break. Break 1 ends at offset 11 and is the
        // footprint; the other 9 lines belong to later breaks and do not count.
        EXPECT_EQ(layout.footprint, 11);
    }

    // Element 2 lacks its Break for break 2: loaded, break 1 unchanged, one
    // warning.
    CORVALUME_CORPUS_FILE_OR_SKIP(missing,
                                  std::string(kLayoutFolder) +
                                      "Test@Channel_Layout_Test@v1_first_try.missing_break_in_geometry_reference.gdtf");
    // Two queries, one warning: the second is answered from the cache and must not report the
    // missing Break again.
    std::vector<std::string> warnings = WarningsOf([&] {
        EXPECT_EQ(GetGdtfModeChannelCount(missing.string(), "Mode 1"), 11);
        EXPECT_EQ(GetGdtfModeChannelCount(missing.string(), "Mode 1"), 11);
    });
    EXPECT_EQ(warnings, std::vector<std::string>{"GDTF: geometry reference 'Element 2' of " + missing.string() +
                                                 " has no Break for DMX break 2"});

    // An archive without any entry: a failure naming the cause, once.
    CORVALUME_CORPUS_FILE_OR_SKIP(empty,
                                  std::string(kLayoutFolder) + "Test@Channel_Layout_Test@v1_first_try.empty.gdtf");
    // A file that fails to load gives -1 as its count, distinct from 0 for a mode with virtual
    // channels only, and an empty list of names. The two queries together log a single warning.
    warnings = WarningsOf([&] {
        EXPECT_EQ(GetGdtfModeChannelCount(empty.string(), "Mode 1"), -1);
        EXPECT_TRUE(GetGdtfModeNames(empty.string()).empty());
    });
    EXPECT_EQ(warnings, std::vector<std::string>{
                            "GDTF: Missing or invalid description.xml inside GDTF file: no description.xml in " +
                            empty.string()});
}

TEST_F(GdtfFootprintTest, ClashesAndInvalidDmxValuesLoadWithOneWarningEach) {
    // Four channels give 1 + 1 + 1 + 2 = 5 records, and the highest offset is 4. Three channels
    // use offset 3, yet one warning is expected, not one for each further use. The unused offset 2
    // is not reported.
    const std::string clash = Write("Clash.gdtf", OneMode(Channel("Offset=\"1\"") + Channel("Offset=\"3\"") +
                                                          Channel("Offset=\"3\"") + Channel("Offset=\"4,3\"")));
    std::vector<std::string> warnings = WarningsOf([&] {
        EXPECT_EQ(GetGdtfModeChannelCount(clash, "M"), 4);
        EXPECT_EQ(GetGdtfModeChannels(clash, "M").size(), 5u);
    });
    EXPECT_EQ(warnings, std::vector<std::string>{"GDTF: mode 'M' of " + clash + " uses DMX offset 3 twice"});

    // Two pixel references on the same offsets clash as well.
    const std::string twice = Write("Twice.gdtf", PixelBar({1, 1}, 1, false));
    // Both references put the pixel on offsets 1 to 3, so the footprint stays 3. All three slots
    // clash, but the warning names only the first, offset 1.
    warnings = WarningsOf([&] { EXPECT_EQ(GetGdtfModeChannelCount(twice, "Pixels"), 3); });
    EXPECT_EQ(warnings, std::vector<std::string>{"GDTF: mode 'Pixels' of " + twice + " uses DMX offset 1 twice"});

    // Unreadable DMX values are read as before (no set value), reported once
    // per file with the line of the first one.
    const std::string content =
        OneMode("<DMXChannel Offset=\"1\" Default=\"0/1\" Highlight=\"None\"><LogicalChannel Attribute=\"Shutter1\">"
                "<ChannelFunction Attribute=\"Shutter1\" DMXFrom=\"0/1\">\n"
                "<ChannelSet Name=\"Open\" DMXFrom=\"128/1s\"/><ChannelSet Name=\"Full\" DMXFrom=\"4294967295/4\"/>\n"
                "<ChannelSet Name=\"Odd\" DMXFrom=\"asdasd0asd/2asdasdasd\"/>\n"
                "<ChannelSet Name=\"Worse\" DMXFrom=\"12x\"/>\n"
                "</ChannelFunction></LogicalChannel></DMXChannel>" +
                Channel("Offset=\"2\" Default=\"junk\""));
    const std::string bad = Write("BadValue.gdtf", content);
    // Rebuilds the text that Write stored, with the same Name and content, so that line numbers
    // counted in it match those of the file.
    const std::string description = gdtftest::GdtfDescription("Name=\"BadValue.gdtf\"", content);
    // A line number is the count of newlines before the text, plus one. Counting it here keeps the
    // expectation right if the header written by GdtfDescription changes length.
    const int line = static_cast<int>(
        std::count(description.begin(), description.begin() + description.find("asdasd0asd"), '\n') + 1);
    warnings = WarningsOf([&] {
        EXPECT_EQ(GetGdtfModeChannelCount(bad, "M"), 2);
        // Only "Open" shows a number, 128, read from "128/1s". "Full" shows none although its
        // four-byte value is not the one reported; "Odd" and "Worse" show none because theirs do
        // not read.
        EXPECT_EQ(GetGdtfModeChannels(bad, "M").front().label, "Shutter1 [sets: Open@128, Full, Odd, Worse]");
    });
    // "None", "128/1s" and "4294967295/4" stand before the reported value and pass. "12x" and
    // "junk" come after it and add no warning of their own.
    EXPECT_EQ(warnings, std::vector<std::string>{"GDTF: invalid DMX value 'asdasd0asd/2asdasdasd' in " + bad +
                                                 ", line " + std::to_string(line)});

    // Values as GDTF writes them pass.
    const std::string good = Write("Good.gdtf", OneMode("<DMXChannel Offset=\"1\" Default=\"255/1\" Highlight=\"None\">"
                                                        "<LogicalChannel Attribute=\"Dimmer\"><ChannelFunction "
                                                        "DMXFrom=\"0/2\" Default=\" 65535/2 \" ModeFrom=\"12.5/1\" "
                                                        "ModeTo=\"7\"/></LogicalChannel></DMXChannel>"));
    // Spaces around a value, a fraction such as "12.5/1" and a number without a byte count such as
    // "7" are accepted without a warning.
    EXPECT_TRUE(WarningsOf([&] { GetGdtfModeChannelCount(good, "M"); }).empty());
}

TEST_F(GdtfFootprintTest, FailureTextsNameTheCause) {
    // Shared by most of the archives below, so that differences in the outcome come from the
    // packing. Mode "Std" takes two bytes and one byte, three slots in all; "Short" takes one.
    const std::string description =
        gdtftest::GdtfDescription("Name=\"Spot\"", "<DMXModes><DMXMode Name=\"Std\"><DMXChannels>" +
                                                       Channel("Offset=\"1,2\"") + Channel("Offset=\"3\"", "Pan") +
                                                       "</DMXChannels></DMXMode><DMXMode Name=\"Short\">"
                                                       "<DMXChannels>" +
                                                       Channel("Offset=\"1\"") + "</DMXChannels></DMXMode></DMXModes>");
    const auto write = [&](const std::string& name, const std::vector<testsupport::RawZipEntry>& entries) {
        EXPECT_TRUE(testsupport::WriteRawZip(dir_ / name, entries));
        return (dir_ / name).string();
    };
    const std::string deflated = write("Deflate.gdtf", {{"description.xml", description, true}});
    // The trailing number is the ZIP compression method. Method 12, bzip2, has to load like the
    // deflated file; method 14, LZMA, has to be refused with the number named in the text.
    const std::string bzip2 = write("Bzip2.gdtf", {{"description.xml", description, false, false, false, 12}});
    const std::string lzma = write("Lzma.gdtf", {{"description.xml", description, false, false, false, 14}});
    const std::string none = write("None.gdtf", {{"models/body.3ds", "model"}});
    const std::string broken =
        write("Broken.gdtf", {{"description.xml", "<?xml version=\"1.0\"?>\n<GDTF>\n<FixtureType></GDTF>\n", true}});
    const std::string badCrc = write("BadCrc.gdtf", {{"description.xml", description, true, false, true}});
    const std::string truncated = (dir_ / "Truncated.gdtf").string();
    const std::string whole = testsupport::ReadFileBytes(deflated);
    // Keeps the first two thirds, for example 600 of 900 bytes. The end of central directory
    // record lies at the end of a ZIP file, so it is lost, and that is the cause the failure must
    // name.
    ASSERT_TRUE(testsupport::WriteFileBytes(truncated, whole.substr(0, whole.size() * 2 / 3)));

    // A description that is missing or does not read: the failure, then what was found.
    const std::string kInvalid = "Missing or invalid description.xml inside GDTF file: ";
    // The failure text is compared twice: as the error handed back to the caller, and with "GDTF:
    // " in front as the logged warning. Changing the wording in one place only breaks the test.
    const struct {
        const char* name;
        std::string path;
        std::string failure;  // empty: loads
    } cases[] = {
        {"deflate", deflated, ""},
        {"bzip2", bzip2, ""},
        {"truncated", truncated, kInvalid + "damaged archive (no end of central directory record found): " + truncated},
        {"LZMA", lzma, kInvalid + "description.xml uses compression method 14, which is not supported: " + lzma},
        {"no description", none, kInvalid + "no description.xml in " + none},
        {"broken XML", broken,
         kInvalid + "description.xml of " + broken + " is not XML (line 3: XML_ERROR_MISMATCHED_ELEMENT)"},
        {"bad checksum", badCrc, kInvalid + "damaged archive (description.xml: CRC-32 mismatch): " + badCrc},
    };
    // Held until the end of the test, as the entries belong to the cache. The mode queries after
    // the loop run under it as well; the mutex is recursive, so locking it again on this thread
    // does not block.
    std::lock_guard<std::recursive_mutex> lock(GdtfCache::Instance().mutex);
    for (const auto& c : cases) {
        std::string error;
        GdtfCacheEntry* entry = nullptr;
        // The entry is handed out through a captured variable, because WarningsOf returns the
        // warnings and not the result of the load.
        const std::vector<std::string> warnings =
            WarningsOf([&] { entry = GetOrLoadGdtf(c.path, nullptr, nullptr, &error); });
        // An empty failure marks a file that must load, with an entry and no warning. The checks
        // further down concern failures only, so the pass ends here.
        if (c.failure.empty()) {
            EXPECT_NE(entry, nullptr) << c.name << ": " << error;
            EXPECT_TRUE(warnings.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(entry, nullptr) << c.name;
        EXPECT_EQ(error, c.failure) << c.name;
        EXPECT_EQ(warnings, std::vector<std::string>{"GDTF: " + c.failure}) << c.name;
        // Remembered: the same text again, without another warning.
        bool cached = false;
        EXPECT_TRUE(WarningsOf([&] { GetOrLoadGdtf(c.path, &cached, nullptr, &error); }).empty()) << c.name;
        // The flag starts as false, so true can only come from the call itself, which shows that
        // the failure was remembered and the archive not tried again.
        EXPECT_TRUE(cached) << c.name;
        EXPECT_EQ(error, c.failure) << c.name;
    }

    // The bzip2 entry gives what the deflated one gives.
    EXPECT_EQ(GetGdtfModeNames(bzip2), GetGdtfModeNames(deflated));
    // Fixes the names and their document order. Comparing the two files alone would also pass if
    // both gave an empty list.
    ASSERT_EQ(GetGdtfModeNames(bzip2), (std::vector<std::string>{"Std", "Short"}));
    for (const std::string mode : {"Std", "Short"}) {
        // Compares the complete records, not just how many there are, for the bzip2 and the
        // deflated copy of one description.
        EXPECT_EQ(GetGdtfModeChannels(bzip2, mode), GetGdtfModeChannels(deflated, mode)) << mode;
        EXPECT_EQ(GetGdtfModeChannelCount(bzip2, mode), GetGdtfModeChannelCount(deflated, mode)) << mode;
    }
    // Ties the equal counts to a real value: offsets 1 and 2 of the first channel and 3 of the
    // second. Two failed loads would agree as well, at -1.
    EXPECT_EQ(GetGdtfModeChannelCount(bzip2, "Std"), 3);
    EXPECT_EQ(GetGdtfFixtureTypeName(bzip2), "Spot");
}

}  // namespace
