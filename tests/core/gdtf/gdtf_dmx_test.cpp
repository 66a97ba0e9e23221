// Reading the type name, DMX modes with their channel records, and the
// physical values of a FixtureType.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tinyxml2.h>

#include "core/console/console_sink.h"
#include "core/gdtf/gdtf_dmx.h"

namespace {

using Records = std::vector<GdtfChannelInfo>;

// The element lives inside doc, so the document has to outlast every use of the pointer.
const tinyxml2::XMLElement* Parse(tinyxml2::XMLDocument& doc, const std::string& xml) {
    EXPECT_EQ(doc.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
    return doc.RootElement();
}

// Wraps the given modes in a minimal FixtureType and returns the filled tables. doc is destroyed
// on return, so the tables must hold their own copies of all text and never point into the XML.
GdtfDmxTables ReadModes(const std::string& modesXml) {
    tinyxml2::XMLDocument doc;
    GdtfDmxTables tables;
    ReadGdtfDmxModes(Parse(doc, "<FixtureType><DMXModes>" + modesXml + "</DMXModes></FixtureType>"), tables);
    return tables;
}

// Each row reads one mode and compares its records in order. Labels of several functions are
// joined with " | ". A function without an Attribute shows the logical channel's attribute in one
// row and its own Name in another, and the word Function when it has neither.
TEST(GdtfDmxModes, ChannelRecordsAndLabels) {
    struct Case {
        const char* name;
        // The mode master row traces references between functions. ModeMaster "Spin" names a
        // function of the same channel and is shown by that function's attribute, Gobo1WheelSpin;
        // "Base_Other" matches none and stays as written. The range 128/1 to an empty ModeTo
        // prints as 128-?, and a master with neither bound prints without a range.
        std::string channels;
        // Channel sets follow the label in brackets as name@start. A set without a name shows its
        // wheel slot if it has one, otherwise "unnamed". A DMXFrom that is missing or not a number
        // drops the @ part, so "bad" yields just "unnamed".
        Records expected;
        int count;  // the footprint: the highest offset of the one mode
    };
    const std::string dimmer =
        R"(<LogicalChannel Attribute="Dimmer"><ChannelFunction Name="Dimmer" Attribute="Dimmer"/></LogicalChannel>)";
    // A channel gives one record per offset, in file order: the first has the plain label, then
    // come "(fine)", "(ultra fine)" and, for the fourth, "(byte 4)". An empty label gets no
    // suffix, so three offsets give three empty texts.
    const Case cases[] = {
        {"fine", R"(<DMXChannel Offset="1,2">)" + dimmer + "</DMXChannel>", {{1, "Dimmer"}, {2, "Dimmer (fine)"}}, 2},
        {"sets",
         R"(<DMXChannel Offset="5"><LogicalChannel><ChannelFunction Attribute="Shutter1">
              <ChannelSet Name="Closed" DMXFrom="0/1"/><ChannelSet Name="Open" DMXFrom="32/1"/>
            </ChannelFunction></LogicalChannel></DMXChannel>)",
         {{5, "Shutter1 [sets: Closed@0, Open@32]"}},
         5},
        {"four bytes",
         R"(<DMXChannel Offset="7,8,9,10"><LogicalChannel Attribute="Pan"/></DMXChannel>)",
         {{7, "Pan"}, {8, "Pan (fine)"}, {9, "Pan (ultra fine)"}, {10, "Pan (byte 4)"}},
         10},
        {"two logical channels",
         R"(<DMXChannel Offset="3"><LogicalChannel><ChannelFunction Attribute="Gobo1"/></LogicalChannel>
            <LogicalChannel><ChannelFunction Attribute="Gobo1WheelSpin"/></LogicalChannel></DMXChannel>)",
         {{3, "Gobo1 | Gobo1WheelSpin"}},
         3},
        {"empty label, three bytes", R"(<DMXChannel Offset="1 2 3"/>)", {{1, ""}, {2, ""}, {3, ""}}, 3},
        {"offsets in file order",
         R"(<DMXChannel Offset="4/2"><LogicalChannel Attribute="Tilt"/></DMXChannel>)",
         {{4, "Tilt"}, {2, "Tilt (fine)"}},
         4},
        {"name, then Function",
         R"(<DMXChannel Offset="1"><LogicalChannel><ChannelFunction Name="Raw"/><ChannelFunction/>
            </LogicalChannel></DMXChannel>)",
         {{1, "Raw | Function"}},
         1},
        {"lower-case attribute and wheel slots",
         R"(<DMXChannel Offset="2"><LogicalChannel attribute="Color1"><ChannelFunction>
              <ChannelSet WheelSlotIndex="3" DMXFrom="10/1"/><ChannelSet Name="" /><ChannelSet DMXFrom="bad"/>
            </ChannelFunction></LogicalChannel></DMXChannel>)",
         {{2, "Color1 [sets: WheelSlot 3@10, unnamed, unnamed]"}},
         2},
        {"mode master resolved through the channel's functions",
         R"(<DMXChannel Offset="9"><LogicalChannel><ChannelFunction Name="Spin" Attribute="Gobo1WheelSpin"/>
              <ChannelFunction Attribute="Gobo1Pos" ModeMaster="Spin" ModeFrom="128/1" ModeTo=""/>
              <ChannelFunction Attribute="Shake" ModeMaster="Base_Other" ModeFrom="0/1" ModeTo="65535/2"/>
              <ChannelFunction Attribute="Plain" ModeMaster="Other"/>
            </LogicalChannel></DMXChannel>)",
         {{9,
           "Gobo1WheelSpin | Gobo1Pos [mode master: Gobo1WheelSpin 128-?] | Shake [mode master: Base_Other 0-65535] | "
           "Plain [mode master: Other]"}},
         9},
        {"fallback to the channel's attribute", R"(<DMXChannel Offset="1" Attribute="Zoom"/>)", {{1, "Zoom"}}, 1},
        // A virtual channel (no DMX address) is listed with offset 0 and does
        // not count towards the footprint.
        {"virtual channels",
         R"(<DMXChannel Offset="1"><LogicalChannel Attribute="Dimmer"/></DMXChannel>
            <DMXChannel Offset="None"><LogicalChannel Attribute="NoFeature"/></DMXChannel>
            <DMXChannel Offset=""><LogicalChannel Attribute="Virtual"/></DMXChannel>
            <DMXChannel><LogicalChannel Attribute="Absent"/></DMXChannel>
            <DMXChannel Offset="2"><LogicalChannel Attribute="Red"/></DMXChannel>)",
         {{1, "Dimmer"}, {0, "NoFeature"}, {0, "Virtual"}, {0, "Absent"}, {2, "Red"}},
         2},
    };
    for (const Case& c : cases) {
        const GdtfDmxTables tables =
            ReadModes(std::string("<DMXMode Name=\"M\"><DMXChannels>") + c.channels + "</DMXChannels></DMXMode>");
        ASSERT_EQ(tables.modeNames, std::vector<std::string>{"M"}) << c.name;
        EXPECT_EQ(tables.channelsByMode.at("M"), c.expected) << c.name;
        // The count is the highest offset, not the number of records. Offsets "4/2" give two
        // records but a footprint of 4, and the five channels of the virtual row give 2.
        EXPECT_EQ(tables.channelCountByMode.at("M"), c.count) << c.name;
    }
}

TEST(GdtfDmxModes, ModeTables) {
    const GdtfDmxTables tables = ReadModes(R"(
        <DMXMode Name="Std"><DMXChannels><DMXChannel Offset="1"/></DMXChannels></DMXMode>
        <DMXMode><DMXChannels><DMXChannel Offset="1"/></DMXChannels></DMXMode>
        <DMXMode Name=""><DMXChannels><DMXChannel Offset="1"/><DMXChannel Offset="2"/></DMXChannels></DMXMode>
        <DMXMode Name="No channels"/>
        <DMXMode Name="Std"><DMXChannels><DMXChannel Offset="1"/><DMXChannel Offset="2"/><DMXChannel Offset="3"/>
        </DMXChannels></DMXMode>)");
    // Five modes go in and four names come out. The mode with no Name attribute is left out, while
    // the one with an empty Name is kept under the empty key; its count of 2 below shows which of
    // the two was read. A repeated name is listed twice.
    EXPECT_EQ(tables.modeNames, (std::vector<std::string>{"Std", "", "No channels", "Std"}));
    EXPECT_EQ(tables.channelCountByMode.at(""), 2);
    // at() throws for an absent key, so these two checks also prove that a mode without
    // DMXChannels still gets an entry in both maps.
    EXPECT_EQ(tables.channelCountByMode.at("No channels"), 0);
    EXPECT_TRUE(tables.channelsByMode.at("No channels").empty());
    // A repeated name keeps the first channel list and the last count.
    EXPECT_EQ(tables.channelsByMode.at("Std").size(), 1u);
    EXPECT_EQ(tables.channelCountByMode.at("Std"), 3);

    tinyxml2::XMLDocument doc;
    GdtfDmxTables none;
    // Seeded with an old name to show that the reader empties the tables it is given, even when
    // the FixtureType has no DMXModes to read.
    none.modeNames.push_back("stale");
    ReadGdtfDmxModes(Parse(doc, "<FixtureType/>"), none);
    EXPECT_TRUE(none.modeNames.empty());
}

TEST(GdtfDmxOffsets, SeparatorsAndInvalidWords) {
    std::vector<std::string> lines;
    console_sink::ScopedHandler record([&](const std::string& line) { lines.push_back(line); });
    // Commas, slashes, semicolons, bars and white space all separate offsets, also in runs. The
    // word None is skipped without a warning, which the empty lines check after the loop confirms.
    for (const char* text : {"1,2", "1/2", "1;2", "1|2", "1 2", " 1 , None, 2 ", "\t1\r\n2"}) {
        EXPECT_EQ(ParseGdtfDmxOffsets(text), (std::vector<int>{1, 2})) << text;
    }
    EXPECT_TRUE(lines.empty());
    // An invalid word is reported and dropped while its neighbours are kept, so one bad offset
    // does not lose the whole channel.
    EXPECT_EQ(ParseGdtfDmxOffsets("1 x 2"), (std::vector<int>{1, 2}));
    EXPECT_EQ(lines, std::vector<std::string>{"GDTF: invalid DMX channel offset 'x'"});
    EXPECT_TRUE(ParseGdtfDmxOffsets(nullptr).empty());
    EXPECT_TRUE(ParseGdtfDmxOffsets("  None ").empty());
    EXPECT_TRUE(ParseGdtfDmxOffsets("none").empty());  // reported: only "None" is the keyword
    // A leading plus sign is not accepted as part of an offset.
    EXPECT_TRUE(ParseGdtfDmxOffsets("+1").empty());

    // A channel whose offsets are all invalid is a channel without offsets.
    const GdtfDmxTables tables = ReadModes(
        R"(<DMXMode Name="M"><DMXChannels><DMXChannel Offset="a,b"><LogicalChannel Attribute="X"/></DMXChannel>
           </DMXChannels></DMXMode>)");
    // Two invalid words still give a single record: offset 0 with the label kept, the same form as
    // a virtual channel.
    EXPECT_EQ(tables.channelsByMode.at("M"), (Records{{0, "X"}}));
}

TEST(GdtfDmxValue, PlainNumbers) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Only the part before the slash is used, so 32/2 gives 32 and the byte count does not scale
    // it. Fractions are cut, not rounded: 7.5 becomes 7. Text without a leading number gives an
    // empty string, which is distinct from "0".
    const Case cases[] = {{"128/1", "128"}, {" 32/2 ", "32"}, {"7.5", "7"}, {"-4", "-4"},
                          {"abc", ""},      {"", ""},         {"/1", ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(GdtfDmxValueText(c.text), c.expected) << c.text;
    }
    EXPECT_EQ(GdtfDmxValueText(nullptr), "");
    EXPECT_EQ(TrimGdtfText(" \t x \r\n"), "x");
    // Only spaces, tabs, carriage returns and line feeds are trimmed. The vertical tab stops the
    // trimming, so the space behind it stays too.
    EXPECT_EQ(TrimGdtfText("\v x"), "\v x");
}

TEST(GdtfFixtureTypeName, FirstPresentNameAttribute) {
    struct Case {
        const char* attributes;
        const char* expected;
    };
    // The order is Name, ShortName, LongName, and presence decides, not content: an empty Name
    // wins over a filled ShortName and gives an empty result.
    const Case cases[] = {{"Name=\"Spot\" ShortName=\"S\"", "Spot"},
                          {"Name=\"\" ShortName=\"S\"", ""},
                          {"ShortName=\"S\" LongName=\"Long\"", "S"},
                          {"LongName=\"Long\"", "Long"},
                          {"", ""}};
    for (const Case& c : cases) {
        tinyxml2::XMLDocument doc;
        EXPECT_EQ(ReadGdtfFixtureTypeName(Parse(doc, std::string("<FixtureType ") + c.attributes + "/>")), c.expected)
            << c.attributes;
    }
}

TEST(GdtfPhysicalProperties, WeightPowerAndConsumerFallback) {
    // Two consumers of 50 each, so a fallback that ran must report 100. That differs from the 10
    // stated in the row where the fallback must not run.
    const std::string consumers =
        R"(<Geometries><Geometry><WiringObject ComponentType="Consumer" ElectricalPayLoad="50"/>
           <WiringObject ComponentType="Consumer" ElectricalPayLoad="50"/></Geometry></Geometries>)";
    struct Case {
        const char* name;
        std::string content;
        float weight;
        float power;
    };
    // Several PowerConsumption entries are added up, as in 40 + 60 = 100, and the -5 is ignored
    // where a plain sum would give 95. Consumers are summed only when Properties exists but states
    // no power; without Properties the power stays 0 even though consumers are there.
    const Case cases[] = {
        {"values",
         R"(<PhysicalDescriptions><Properties><Weight Value="12.5"/><PowerConsumption Value="100"/>
            <PowerConsumption Value="0"/></Properties></PhysicalDescriptions>)",
         12.5f, 100.0f},
        {"summed and alternative names",
         R"(<PhysicalDescriptions><Properties><Weight value="3"/><PowerConsumption PowerConsumption="40"/>
            <PowerConsumption value="60"/><PowerConsumption Value="-5"/></Properties></PhysicalDescriptions>)",
         3.0f, 100.0f},
        {"consumers", "<PhysicalDescriptions><Properties/></PhysicalDescriptions>" + consumers, 0.0f, 100.0f},
        {"stated power wins",
         R"(<PhysicalDescriptions><Properties><PowerConsumption Value="10"/></Properties>
            </PhysicalDescriptions>)" +
             consumers,
         0.0f, 10.0f},
        {"no properties, no fallback", consumers, 0.0f, 0.0f},
        {"nothing", "", 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        tinyxml2::XMLDocument doc;
        // Both outputs start at -1, which no row expects, so the reader has to write each of them
        // even for an empty FixtureType.
        float weight = -1.0f;
        float power = -1.0f;
        ReadGdtfPhysicalProperties(Parse(doc, "<FixtureType>" + c.content + "</FixtureType>"), weight, power);
        EXPECT_FLOAT_EQ(weight, c.weight) << c.name;
        EXPECT_FLOAT_EQ(power, c.power) << c.name;
    }
}

}  // namespace
