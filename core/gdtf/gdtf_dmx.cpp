#include "core/gdtf/gdtf_dmx.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include <tinyxml2.h>

#include "core/console/console_sink.h"
#include "core/gdtf/gdtf_description.h"
#include "core/base/text_utils.h"

namespace {

using tinyxml2::XMLElement;

// The attribute "Attribute", or "attribute" when that is absent; empty when
// neither is present.
std::string AttributeText(const XMLElement* element) {
    if (const char* text = element->Attribute("Attribute")) {
        return text;
    }
    if (const char* text = element->Attribute("attribute")) {
        return text;
    }
    return {};
}

std::vector<std::string> SplitAt(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return pieces;
        }
        start = end + 1;
    }
}

std::vector<std::string> SplitWords(const std::string& text) {
    std::vector<std::string> words;
    std::string current;
    for (char c : text) {
        if (IsAsciiSpace(c)) {
            if (!current.empty()) {
                words.push_back(current);
                current.clear();
            }
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) {
        words.push_back(current);
    }
    return words;
}

std::string Join(const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += parts[i];
    }
    return out;
}

std::string ByteSuffix(size_t byteNumber) {
    if (byteNumber == 2) {
        return " (fine)";
    }
    if (byteNumber == 3) {
        return " (ultra fine)";
    }
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), " (byte %zu)", byteNumber);
    return buffer;
}

}  // namespace

std::string TrimGdtfText(std::string_view text) { return Trim(std::string(text)); }

std::string ReadGdtfFixtureTypeName(const XMLElement* fixtureType) {
    if (!fixtureType) {
        return {};
    }
    for (const char* name : {"Name", "ShortName", "LongName"}) {
        if (const char* text = fixtureType->Attribute(name)) {
            return text;
        }
    }
    return {};
}

std::vector<int> ParseGdtfDmxOffsets(const char* offsetText) {
    std::vector<int> offsets;
    if (!offsetText) {
        return offsets;
    }
    std::string text = TrimGdtfText(offsetText);
    if (text.empty() || text == "None") {
        return offsets;
    }
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '/' || c == ';' || c == '|'; }, ',');
    for (const std::string& rawPiece : SplitAt(text, ',')) {
        const std::string piece = TrimGdtfText(rawPiece);
        if (piece.empty() || piece == "None") {
            continue;
        }
        for (const std::string& word : SplitWords(piece)) {
            if (word == "None") {
                continue;
            }
            int value = 0;
            if (TryParseInt(word, value)) {
                offsets.push_back(value);
            } else {
                console_sink::Append(Logger::WARN, "GDTF: invalid DMX channel offset '" + word + "'");
            }
        }
    }
    return offsets;
}

std::string GdtfDmxValueText(const char* value) {
    if (!value || !*value) {
        return {};
    }
    std::string text = TrimGdtfText(value);
    const size_t cut = text.find_first_of("/.");
    if (cut != std::string::npos) {
        text.erase(cut);
    }
    int number = 0;
    if (!TryParseInt(text, number)) {
        return {};
    }
    return std::to_string(number);
}

std::vector<std::string> GdtfChannelSetLabels(const XMLElement* channelFunction) {
    std::vector<std::string> labels;
    if (!channelFunction) {
        return labels;
    }
    for (const XMLElement* set = channelFunction->FirstChildElement("ChannelSet"); set;
         set = set->NextSiblingElement("ChannelSet")) {
        std::string label;
        if (const char* name = set->Attribute("Name")) {
            label = name;
        }
        if (label.empty()) {
            if (const char* slot = set->Attribute("WheelSlotIndex")) {
                label = std::string("WheelSlot ") + slot;
            }
        }
        const std::string from = GdtfDmxValueText(set->Attribute("DMXFrom"));
        if (!from.empty()) {
            if (!label.empty()) {
                label += "@";
            }
            label += from;
        }
        labels.push_back(label.empty() ? "unnamed" : label);
    }
    return labels;
}

std::string GdtfChannelAttribute(const XMLElement* dmxChannel) {
    if (!dmxChannel) {
        return {};
    }
    if (std::string own = AttributeText(dmxChannel); !own.empty()) {
        return own;
    }
    for (const XMLElement* logical = dmxChannel->FirstChildElement("LogicalChannel"); logical;
         logical = logical->NextSiblingElement("LogicalChannel")) {
        for (const XMLElement* function = logical->FirstChildElement("ChannelFunction"); function;
             function = function->NextSiblingElement("ChannelFunction")) {
            if (std::string text = AttributeText(function); !text.empty()) {
                return text;
            }
        }
        if (std::string text = AttributeText(logical); !text.empty()) {
            return text;
        }
    }
    return {};
}

std::string DescribeGdtfDmxChannel(const XMLElement* dmxChannel) {
    if (!dmxChannel) {
        return {};
    }
    // Names of this channel's functions, for resolving mode masters.
    std::map<std::string, std::string> functionAttributes;
    for (const XMLElement* logical = dmxChannel->FirstChildElement("LogicalChannel"); logical;
         logical = logical->NextSiblingElement("LogicalChannel")) {
        for (const XMLElement* function = logical->FirstChildElement("ChannelFunction"); function;
             function = function->NextSiblingElement("ChannelFunction")) {
            const char* nameText = function->Attribute("Name");
            const std::string name = nameText ? nameText : "";
            const std::string attribute = AttributeText(function);
            if (!name.empty() && !attribute.empty()) {
                functionAttributes[name] = attribute;
            }
            if (!attribute.empty()) {
                functionAttributes[attribute] = attribute;
            }
        }
    }

    std::vector<std::string> lines;
    for (const XMLElement* logical = dmxChannel->FirstChildElement("LogicalChannel"); logical;
         logical = logical->NextSiblingElement("LogicalChannel")) {
        std::string logicalAttribute;
        if (const char* text = logical->Attribute("Attribute")) {
            logicalAttribute = text;
        }
        if (logicalAttribute.empty()) {
            if (const char* text = logical->Attribute("attribute")) {
                logicalAttribute = text;
            }
        }
        const XMLElement* function = logical->FirstChildElement("ChannelFunction");
        if (!function) {
            if (!logicalAttribute.empty()) {
                lines.push_back(logicalAttribute);
            }
            continue;
        }
        for (; function; function = function->NextSiblingElement("ChannelFunction")) {
            std::string line = logicalAttribute;
            if (const char* text = function->Attribute("Attribute")) {
                line = text;
            }
            if (line.empty()) {
                if (const char* text = function->Attribute("attribute")) {
                    line = text;
                }
            }
            if (line.empty()) {
                if (const char* text = function->Attribute("Name")) {
                    line = text;
                }
            }
            if (line.empty()) {
                line = "Function";
            }
            const std::vector<std::string> sets = GdtfChannelSetLabels(function);
            if (!sets.empty()) {
                line += " [sets: " + Join(sets, ", ") + "]";
            }
            const char* masterText = function->Attribute("ModeMaster");
            if (masterText && *masterText) {
                const auto found = functionAttributes.find(masterText);
                const std::string master = found != functionAttributes.end() ? found->second : masterText;
                const std::string from = GdtfDmxValueText(function->Attribute("ModeFrom"));
                const std::string to = GdtfDmxValueText(function->Attribute("ModeTo"));
                std::string range;
                if (!from.empty() || !to.empty()) {
                    range = " " + (from.empty() ? std::string("?") : from) + "-" + (to.empty() ? std::string("?") : to);
                }
                line += " [mode master: " + master + range + "]";
            }
            lines.push_back(line);
        }
    }
    if (!lines.empty()) {
        return Join(lines, " | ");
    }
    return GdtfChannelAttribute(dmxChannel);
}

void ReadGdtfDmxModes(const XMLElement* fixtureType, GdtfDmxTables& tables) {
    tables.modeNames.clear();
    tables.channelsByMode.clear();
    tables.channelCountByMode.clear();
    const XMLElement* modes = fixtureType ? fixtureType->FirstChildElement("DMXModes") : nullptr;
    if (!modes) {
        return;
    }
    for (const XMLElement* mode = modes->FirstChildElement("DMXMode"); mode;
         mode = mode->NextSiblingElement("DMXMode")) {
        const char* nameText = mode->Attribute("Name");
        if (!nameText) {
            continue;
        }
        const std::string name = nameText;
        tables.modeNames.push_back(name);

        std::vector<GdtfChannelInfo> channels;
        int count = 0;
        if (const XMLElement* list = mode->FirstChildElement("DMXChannels")) {
            for (const XMLElement* channel = list->FirstChildElement("DMXChannel"); channel;
                 channel = channel->NextSiblingElement("DMXChannel")) {
                const std::vector<int> offsets = ParseGdtfDmxOffsets(channel->Attribute("Offset"));
                const std::string label = DescribeGdtfDmxChannel(channel);
                if (offsets.empty()) {
                    // A virtual channel: listed, but it takes no DMX address.
                    channels.push_back({0, label});
                    continue;
                }
                for (size_t i = 0; i < offsets.size(); ++i) {
                    channels.push_back({offsets[i], i == 0 || label.empty() ? label : label + ByteSuffix(i + 1)});
                    ++count;
                }
            }
        }
        tables.channelsByMode.emplace(name, std::move(channels));
        tables.channelCountByMode[name] = count;
    }
}

void ReadGdtfPhysicalProperties(const XMLElement* fixtureType, float& weight, float& powerConsumption) {
    weight = 0.0f;
    powerConsumption = 0.0f;
    const XMLElement* physical = fixtureType ? fixtureType->FirstChildElement("PhysicalDescriptions") : nullptr;
    const XMLElement* properties = physical ? physical->FirstChildElement("Properties") : nullptr;
    if (!properties) {
        return;
    }
    if (const XMLElement* weightElement = properties->FirstChildElement("Weight")) {
        ReadGdtfFloatAttribute(weightElement, {"Value", "value"}, weight);
    }
    float power = 0.0f;
    for (const XMLElement* element = properties->FirstChildElement("PowerConsumption"); element;
         element = element->NextSiblingElement("PowerConsumption")) {
        float value = 0.0f;
        if (ReadGdtfFloatAttribute(element, {"Value", "PowerConsumption", "value"}, value) && value > 0.0f) {
            power += value;
        }
    }
    if (!(power > 0.0f)) {
        float consumers = 0.0f;
        SumGdtfConsumerPower(fixtureType->FirstChildElement("Geometries"), consumers);
        if (consumers > 0.0f) {
            power = consumers;
        }
    }
    powerConsumption = power;
}
