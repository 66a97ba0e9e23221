#pragma once
// Readers of the facts the cache keeps from a GDTF FixtureType: the type name,
// the DMX modes with one record per channel byte, and the physical values.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}  // namespace tinyxml2

// One DMX channel byte of a mode.
struct GdtfChannelInfo {
    // The byte's DMX offset within the mode as the file gives it (from 1);
    // 0 for a virtual channel (Offset absent, empty or "None"), which takes no
    // DMX address.
    int offset = 0;
    // What the channel does, with " (fine)", " (ultra fine)" or " (byte n)"
    // appended for the second and later bytes.
    std::string label;

    bool operator==(const GdtfChannelInfo&) const = default;
};

struct GdtfDmxTables {
    std::vector<std::string> modeNames;  // every named DMXMode, in file order
    std::unordered_map<std::string, std::vector<GdtfChannelInfo>> channelsByMode;
    // Footprint of each mode: the DMX slots it spans in its first break (see
    // GdtfModeLayout); a mode without offsets counts the records that take
    // a DMX address (none: virtual channels are listed but not counted).
    std::unordered_map<std::string, int> channelCountByMode;
    // Warnings about the file's DMX modes, each a complete log line: slots
    // claimed twice, geometry references without the Break a channel needs,
    // the first DMX value that does not parse.
    std::vector<std::string> warnings;
};

// One DMX slot taken by a byte of a mode's channel.
struct GdtfDmxSlot {
    int dmxBreak = 1;
    int offset = 0;       // within the break, from 1
    std::string channel;  // "<geometry>_<attribute>", after "<reference> -> " for a referenced geometry
    int byte = 1;         // which byte of the channel, 1 the most significant
    int bytes = 1;        // bytes of the channel

    bool operator==(const GdtfDmxSlot&) const = default;
};

// Where the channels of one DMX mode sit. A channel on a geometry that the
// mode's geometry instantiates through GeometryReferences takes its slots
// once per reference, in the break and at the offset that the reference's
// Break gives (its DMXOffset added to the channel's own offsets, less one);
// a channel with DMXBreak "Overwrite" takes the reference's last Break.
struct GdtfModeLayout {
    std::vector<GdtfDmxSlot> slots;  // in channel order, then reference order, then byte order
    int firstBreak = 0;              // the lowest break with a slot; 0 when there is none
    int footprint = 0;               // the highest offset in firstBreak; 0 without slots
};

// Name, else ShortName, else LongName of the FixtureType (the first present
// attribute, even when empty); empty text when none is present.
std::string ReadGdtfFixtureTypeName(const tinyxml2::XMLElement* fixtureType);

// Reads every named DMXMode of the FixtureType into the tables (cleared
// first). `source` names the file in the warnings.
void ReadGdtfDmxModes(const tinyxml2::XMLElement* fixtureType, GdtfDmxTables& tables, const std::string& source = {});

// The layout of the FixtureType's DMXMode named `modeName` (the first of
// that name), with the channel names filled in; empty when there is no such
// mode. Warnings (as in GdtfDmxTables) are appended when asked for.
GdtfModeLayout LayOutGdtfDmxMode(const tinyxml2::XMLElement* fixtureType, const std::string& modeName,
                                 std::vector<std::string>* warnings = nullptr, const std::string& source = {});

// The footprint of every named DMXMode of the FixtureType (what
// ReadGdtfDmxModes stores in channelCountByMode), without the channel lists;
// the warnings about slots and references are appended when asked for.
std::unordered_map<std::string, int> ComputeGdtfModeFootprints(const tinyxml2::XMLElement* fixtureType,
                                                               std::vector<std::string>* warnings = nullptr);

// The offsets of a DMXChannel's Offset text (null when the attribute is
// missing). Numbers may be separated by ",", "/", ";", "|" or white space;
// "None" and empty pieces are skipped; words that are not integers are
// reported on the console and skipped.
std::vector<int> ParseGdtfDmxOffsets(const char* offsetText);

// The label of one DMXChannel: one line per channel function (attribute,
// channel sets, mode master), joined by " | ".
std::string DescribeGdtfDmxChannel(const tinyxml2::XMLElement* dmxChannel);

// Fallback label: the DMXChannel's own attribute, else the first attribute
// found among its logical channels and their functions.
std::string GdtfChannelAttribute(const tinyxml2::XMLElement* dmxChannel);

// One label per ChannelSet of a ChannelFunction: its name (or "WheelSlot n"),
// "@" and its DMXFrom value; "unnamed" when nothing is known.
std::vector<std::string> GdtfChannelSetLabels(const tinyxml2::XMLElement* channelFunction);

// A GDTF DMX value such as "128/1" as a plain decimal number text; empty when
// missing or not a number.
std::string GdtfDmxValueText(const char* value);

// Blanks, tabs, carriage returns and line feeds removed at both ends.
std::string TrimGdtfText(std::string_view text);

// Weight (kg) and summed power consumption (W) from PhysicalDescriptions/
// Properties; the power falls back to the wiring consumers of the Geometries.
// Both 0 when absent.
void ReadGdtfPhysicalProperties(const tinyxml2::XMLElement* fixtureType, float& weight, float& powerConsumption);
