/*
 * Turns the DMXModes of a GDTF fixture type into mode names, labelled channel lists, footprints
 * and slot layouts, and reads its weight and power. ReadGdtfDmxModes fills the tables in one walk,
 * while LayOutGdtfDmxMode and ComputeGdtfModeFootprints give the layout or footprints alone. These
 * three share DmxLayoutBuilder, which indexes the geometry tree once and then takes one mode at a
 * time through BeginMode, AddChannel per channel and EndMode. Channel offsets are parsed to
 * integers first; an empty list marks a virtual channel that takes no slots. Labels are built
 * separately from the logical channels, their functions and channel sets. Unreadable values cost a
 * warning or fall back to a default, so reading carries on.
 */
#include "core/gdtf/gdtf_dmx.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include <tinyxml2.h>

#include "core/console/console_sink.h"
#include "core/gdtf/gdtf_description.h"
#include "core/base/text_utils.h"
#include "core/scene/dmx_address.h"

namespace {

using tinyxml2::XMLElement;

// The attribute "Attribute", or "attribute" when that is absent; empty when
// neither is present.
std::string AttributeText(const XMLElement* element) {
    // Presence decides here, not content: an "Attribute" that is there but empty is returned as it
    // is, and the lower-case spelling is not looked at. Callers that want to go on after an empty
    // text test for that themselves.
    if (const char* text = element->Attribute("Attribute")) {
        return text;
    }
    if (const char* text = element->Attribute("attribute")) {
        return text;
    }
    return {};
}

// Keeps empty pieces: "1,,2" gives "1", "" and "2", and an empty text gives one empty piece. The
// result therefore holds one piece more than there are separators, and callers skip the blanks.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        // At the last piece find returns npos, which must reach substr unchanged as the length;
        // npos - start would only work by accident of the clamping in substr.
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
    // A word at the very end has no space after it to flush it, so it is added here. Runs of
    // spaces add nothing, because a word is pushed only when it holds characters.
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

// Names the later bytes of a channel in a label. The count starts at 1 for the first byte, which
// ReadGdtfDmxModes leaves without a suffix, so the numbers passed in start at 2.
std::string ByteSuffix(size_t byteNumber) {
    if (byteNumber == 2) {
        return " (fine)";
    }
    if (byteNumber == 3) {
        return " (ultra fine)";
    }
    // A 64-bit number has at most 20 digits, so the longest text is 28 characters plus the
    // terminator and fits the 32 bytes.
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), " (byte %zu)", byteNumber);
    return buffer;
}

// Where the channels of a fixture type's modes sit: the geometry tree's
// top-level geometries and references, read once per fixture type, and
// the slots of one mode at a time.
class DmxLayoutBuilder {
public:
    // Both the source string and the warnings vector are kept by reference or pointer, and the
    // names are views into the XML document. All of them must outlive the builder, and the
    // document must not change while it is in use. A null fixture type or one without Geometries
    // gives an empty index, so channels are then placed at their own offsets.
    DmxLayoutBuilder(const XMLElement* fixtureType, const std::string& source, std::vector<std::string>* warnings)
        : source_(source), warnings_(warnings) {
        const XMLElement* geometries = fixtureType ? fixtureType->FirstChildElement("Geometries") : nullptr;
        if (!geometries) {
            return;
        }
        for (const XMLElement* top = geometries->FirstChildElement(); top; top = top->NextSiblingElement()) {
            const char* name = top->Attribute("Name");
            if (!name) {
                continue;
            }
            topLevel_.emplace_back(name, top);
            // The top-level geometry owns itself, so a channel can name it directly. emplace keeps
            // the first entry for a name, which means that a name used twice belongs to the
            // geometry that comes first in the file.
            owner_.emplace(name, name);
            IndexOwner(top, name);
        }
    }

    // Starts the layout of one mode.
    void BeginMode(const XMLElement* mode, bool withNames) {
        withNames_ = withNames;
        // Clearing both lists is what lets one builder serve several modes. It also puts names_
        // back into a known state after EndMode has moved its content out.
        slots_.clear();
        names_.clear();
        const char* geometry = mode->Attribute("Geometry");
        modeGeometry_ = geometry ? geometry : "";
        // AddChannel reads through this pointer, so BeginMode has to run before the first channel.
        // The geometry index, the reference cache and the record of given warnings stay from mode
        // to mode.
        references_ = &ReferencesOf(modeGeometry_);
    }

    // Adds the slots of one DMXChannel with its parsed offsets.
    void AddChannel(const XMLElement* channel, const std::vector<int>& offsets) {
        // A virtual channel has no slot to place, so it must not raise a warning about a Break
        // either.
        if (offsets.empty()) {
            return;
        }
        // Both attributes in one pass over the channel's attributes.
        const char* breakText = nullptr;
        const char* geometryText = nullptr;
        for (const tinyxml2::XMLAttribute* a = channel->FirstAttribute(); a; a = a->Next()) {
            const std::string_view attributeName = a->Name();
            if (attributeName == "DMXBreak") {
                breakText = a->Value();
            } else if (attributeName == "Geometry") {
                geometryText = a->Value();
            }
        }
        // DMXBreak is either a number or the word "Overwrite", which leaves the choice of break to
        // each geometry reference. Without the attribute the channel belongs to break 1.
        bool overwrite = false;
        int dmxBreak = 1;
        if (breakText) {
            const std::string_view trimmed = TrimAsciiWhitespace(breakText);
            if (trimmed == "Overwrite") {
                overwrite = true;
            } else {
                TryParseInt(trimmed, dmxBreak);
            }
        }
        const std::string_view geometry = geometryText ? geometryText : "";
        std::string channelName;
        if (withNames_) {
            channelName = std::string(geometry) + "_";
            if (const XMLElement* logical = channel->FirstChildElement("LogicalChannel")) {
                channelName += AttributeText(logical);
            }
        }
        const std::vector<Instance>* instances = nullptr;
        // A channel may name a geometry deep inside a referenced tree, while references name only
        // the top of that tree. The lookup therefore goes through the owner. A channel whose owner
        // is the mode's own geometry exists once and is placed directly, even if references to
        // that geometry exist.
        if (const auto owner = owner_.find(geometry); owner != owner_.end() && owner->second != modeGeometry_) {
            if (const auto found = references_->find(owner->second); found != references_->end()) {
                instances = &found->second;
            }
        }
        if (!instances) {
            // With no reference to multiply it, the channel is placed once at the offsets it
            // states. "Overwrite" has no reference to take a break from here, so it counts as
            // break 1.
            AddSlots(overwrite ? 1 : dmxBreak, 0, offsets, channelName);
            return;
        }
        // The channel is repeated for each reference to its top-level geometry, which is why a
        // mode can take far more slots than it lists channels.
        for (const Instance& instance : *instances) {
            const Break* chosen = nullptr;
            if (overwrite) {
                // An overwritten channel takes the last Break of the reference, so the order in
                // which the Breaks are stored matters. For a numbered break the first match wins.
                chosen = instance.breaks.empty() ? nullptr : &instance.breaks.back();
            } else {
                for (const Break& b : instance.breaks) {
                    if (b.number == dmxBreak) {
                        chosen = &b;
                        break;
                    }
                }
            }
            if (!chosen) {
                WarnMissingBreak(instance, overwrite, dmxBreak);
                // Only this reference loses the channel; the other references still place theirs.
                continue;
            }
            // DMX offsets count from 1, so the shift is one less than the Break's offset. A
            // channel with offsets 1 and 2 under a Break at 11 is shifted by 10 and takes slots 11
            // and 12; a Break at 1 moves nothing.
            AddSlots(chosen->number, chosen->offset - 1, offsets,
                     withNames_ ? std::string(instance.name) + " -> " + channelName : std::string());
        }
    }

    // Ends the mode: its layout, and one warning for the first slot that two
    // channel bytes claim.
    GdtfModeLayout EndMode(const std::string& modeName) {
        GdtfModeLayout layout;
        if (!slots_.empty()) {
            // The footprint covers the lowest break alone, so the first loop must finish before
            // the second one measures. Slots (1,1), (1,5) and (2,30) give firstBreak 1 and
            // footprint 5: gaps count, and the slot in break 2 does not.
            layout.firstBreak = slots_.front().first;
            for (const auto& slot : slots_) {
                layout.firstBreak = std::min(layout.firstBreak, slot.first);
            }
            for (const auto& [dmxBreak, offset] : slots_) {
                if (dmxBreak == layout.firstBreak) {
                    layout.footprint = std::max(layout.footprint, offset);
                }
            }
            if (warnings_) {
                WarnFirstClash(modeName);
            }
        }
        if (withNames_) {
            layout.slots = std::move(names_);
        }
        return layout;
    }

private:
    // One Break of a GeometryReference: the break and the DMX offset it gives.
    struct Break {
        // A Break that leaves out its attributes reads as break 1 at offset 1, the second of which
        // means no shift.
        int number = 1;
        int offset = 1;
    };
    // One GeometryReference with its Breaks in file order.
    struct Instance {
        const XMLElement* element = nullptr;
        std::string_view name;
        std::vector<Break> breaks;
    };
    using ReferenceMap = std::unordered_map<std::string_view, std::vector<Instance>>;

    // Records the top-level geometry for every named element at any depth, in file order. An
    // element without a name is skipped itself, but its children are still indexed under the same
    // top.
    void IndexOwner(const XMLElement* element, std::string_view top) {
        for (const XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
            if (const char* name = child->Attribute("Name")) {
                owner_.emplace(name, top);
            }
            IndexOwner(child, top);
        }
    }

    // The GeometryReferences below the mode's geometry (below every
    // top-level geometry when the mode names none that exists), by the
    // geometry they reference, in file order.
    const ReferenceMap& ReferencesOf(std::string_view modeGeometry) {
        // The result is cached under the mode's geometry name, so modes that share a geometry walk
        // the tree once. The fallback over all top-level geometries is cached under the unknown
        // name in the same way.
        const auto known = referencesByMode_.find(modeGeometry);
        if (known != referencesByMode_.end()) {
            return known->second;
        }
        ReferenceMap& map = referencesByMode_[modeGeometry];
        bool found = false;
        for (const auto& [name, top] : topLevel_) {
            if (name == modeGeometry) {
                CollectReferences(top, map);
                found = true;
                break;
            }
        }
        if (!found) {
            for (const auto& entry : topLevel_) {
                CollectReferences(entry.second, map);
            }
        }
        return map;
    }

    // Groups the references by the geometry they point at, in the order they are met. A reference
    // that names no target cannot place a channel and is left out.
    static void CollectReferences(const XMLElement* element, ReferenceMap& map) {
        for (const XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
            if (std::string_view(child->Name()) == "GeometryReference") {
                if (const char* target = child->Attribute("Geometry")) {
                    const char* name = child->Attribute("Name");
                    Instance instance{child, name ? name : "", {}};
                    for (const XMLElement* b = child->FirstChildElement("Break"); b;
                         b = b->NextSiblingElement("Break")) {
                        // The order of the Breaks has to be kept, since AddChannel takes the last
                        // one for overwritten channels.
                        instance.breaks.push_back({BreakNumber(b), BreakOffset(b)});
                    }
                    map[target].push_back(std::move(instance));
                }
                // The children of a reference are its Breaks, already read above, so the walk does
                // not go down into it.
                continue;
            }
            CollectReferences(child, map);
        }
    }

    static int BreakNumber(const XMLElement* element) {
        int number = 1;
        if (const char* text = element->Attribute("DMXBreak")) {
            TryParseInt(TrimAsciiWhitespace(text), number);
        }
        return number;
    }

    // DMXOffset, a DMX address: a plain number, or universe.address; one
    // beyond 32 bits counts as unreadable.
    static int BreakOffset(const XMLElement* element) {
        const char* text = element->Attribute("DMXOffset");
        if (!text) {
            return 1;
        }
        const long long offset = core::dmx::Absolute(core::dmx::Read(text, core::dmx::Form::GdtfOffset));
        // The range is checked before the cast because the address is computed in 64 bits. Falling
        // back to 1 gives a shift of 0, so the channel keeps the offsets it states.
        return offset < INT_MIN || offset > INT_MAX ? 1 : static_cast<int>(offset);
    }

    // Adds one slot for each byte of the channel. With names, each entry also holds the byte's
    // place from 1 and the channel's byte count, so a two-byte channel gives 1 of 2 and 2 of 2.
    void AddSlots(int dmxBreak, int shift, const std::vector<int>& offsets, const std::string& name) {
        for (size_t i = 0; i < offsets.size(); ++i) {
            slots_.emplace_back(dmxBreak, offsets[i] + shift);
            if (withNames_) {
                names_.push_back(
                    {dmxBreak, offsets[i] + shift, name, static_cast<int>(i) + 1, static_cast<int>(offsets.size())});
            }
        }
    }

    // One warning naming the lowest slot that two channel bytes claim.
    void WarnFirstClash(const std::string& modeName) {
        // Most slots lie in the first breaks and universes: a bitmap finds
        // the repeats there; the rest is sorted.
        constexpr int kBreaks = 8;
        constexpr int kSpan = 2048;
        // The buffer is 8 * 2048 = 16384 flags, zeroed when it is first sized and then kept for
        // later modes. Each call relies on finding it all zero.
        seen_.resize(kBreaks * kSpan);
        std::vector<std::pair<int, int>> others;
        std::optional<std::pair<int, int>> clash;
        for (const auto& slot : slots_) {
            const auto [dmxBreak, offset] = slot;
            if (dmxBreak < 1 || dmxBreak > kBreaks || offset < 1 || offset > kSpan) {
                others.push_back(slot);
                continue;
            }
            // Break and offset both count from 1. Break 1, offset 1 is index 0, break 2, offset 1
            // is index 2048, and break 8, offset 2048 is the last index, 16383.
            char& seen = seen_[(dmxBreak - 1) * kSpan + (offset - 1)];
            // Slots arrive in channel order, not sorted, so a later repeat can still be the lower
            // one. Pairs compare by break first and then by offset.
            if (seen && (!clash || slot < *clash)) {
                clash = slot;
            }
            seen = 1;
        }
        // Resetting only the flags that were set is cheaper than wiping the whole buffer for each
        // mode. The range test must match the one above, or flags would stay set and show up as
        // clashes in the next mode.
        for (const auto& [dmxBreak, offset] : slots_) {
            if (dmxBreak >= 1 && dmxBreak <= kBreaks && offset >= 1 && offset <= kSpan) {
                seen_[(dmxBreak - 1) * kSpan + (offset - 1)] = 0;
            }
        }
        std::sort(others.begin(), others.end());
        // After sorting, equal slots are neighbours and the first pair found is the lowest. It
        // replaces the bitmap's clash only when it is lower, for example when its break is below
        // 1.
        if (const auto repeat = std::adjacent_find(others.begin(), others.end());
            repeat != others.end() && (!clash || *repeat < *clash)) {
            clash = *repeat;
        }
        if (clash) {
            warnings_->push_back("GDTF: mode '" + modeName + "' of " + source_ + " uses DMX offset " +
                                 std::to_string(clash->second) + " twice");
        }
    }

    void WarnMissingBreak(const Instance& instance, bool overwrite, int dmxBreak) {
        // Every overwritten channel shares the key -1, and numbered breaks use their own number.
        // The set lives as long as the builder, so a reference used by many channels and modes
        // gives one warning per break. The element pointer tells apart references that share a
        // name.
        const int key = overwrite ? -1 : dmxBreak;
        if (!warnings_ || !warnedReferences_.emplace(instance.element, key).second) {
            return;
        }
        warnings_->push_back("GDTF: geometry reference '" + std::string(instance.name) + "' of " + source_ +
                             (overwrite ? std::string(" has no Break for its overwritten channels")
                                        : " has no Break for DMX break " + std::to_string(dmxBreak)));
    }

    const std::string& source_;
    // Null when the caller wants no warnings; the search for clashes is then skipped altogether.
    std::vector<std::string>* warnings_;
    std::vector<std::pair<std::string_view, const XMLElement*>> topLevel_;
    std::unordered_map<std::string_view, std::string_view> owner_;  // geometry name to its top-level geometry
    // An unordered_map keeps its elements in place when it grows, so references_ stays valid while
    // further modes add entries.
    std::unordered_map<std::string_view, ReferenceMap> referencesByMode_;
    std::set<std::pair<const XMLElement*, int>> warnedReferences_;
    std::string_view modeGeometry_;
    const ReferenceMap* references_ = nullptr;
    bool withNames_ = false;
    std::vector<std::pair<int, int>> slots_;  // (break, offset)
    std::vector<char> seen_;                  // slots met so far, while looking for a clash
    std::vector<GdtfDmxSlot> names_;
};

// A DMX value as GDTF writes it: a number, optionally "/" and its byte
// count with an optional "s"; older files write a fraction ("128.5").
// Values of four bytes do not fit an int: only the digits are checked.
bool IsDmxValueText(std::string_view text) {
    const auto digits = [](std::string_view part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    text = TrimAsciiWhitespace(text);
    // An empty value and "None" count as valid, since they state no number that could be wrong.
    if (text.empty() || text == "None") {
        return true;
    }
    // The byte count is split off first, then a leading minus and the fraction. "128.5/1s" leaves
    // "5", "128" and "1" to check and passes; "255/" fails because nothing is left after the
    // slash, and ".5" fails because no digit stands before the dot.
    const size_t slash = text.find('/');
    std::string_view number = text.substr(0, slash);
    if (!number.empty() && number.front() == '-') {
        number.remove_prefix(1);
    }
    if (const size_t dot = number.find('.'); dot != std::string_view::npos) {
        if (!digits(number.substr(dot + 1))) {
            return false;
        }
        number = number.substr(0, dot);
    }
    if (!digits(number)) {
        return false;
    }
    if (slash == std::string_view::npos) {
        return true;
    }
    std::string_view bytes = text.substr(slash + 1);
    if (!bytes.empty() && bytes.back() == 's') {
        bytes.remove_suffix(1);
    }
    return digits(bytes);
}

// The first DMX value of a DMXChannel (its own, its channel functions' and
// their channel sets') that does not parse; null when all do.
const char* FindInvalidDmxValue(const XMLElement* channel, int& line) {
    // Attributes that are absent are passed over. The line is written only together with a
    // returned text, so callers may read it only when the result is not null. The text belongs to
    // the XML document.
    const auto check = [&line](const XMLElement* element, std::initializer_list<const char*> names) -> const char* {
        for (const char* name : names) {
            const char* text = element->Attribute(name);
            if (text && !IsDmxValueText(text)) {
                line = element->GetLineNum();
                return text;
            }
        }
        return nullptr;
    };
    // The channel's own values come first, then each function before its channel sets, so the
    // value reported is the first in this order.
    if (const char* bad = check(channel, {"Default", "Highlight"})) {
        return bad;
    }
    for (const XMLElement* logical = channel->FirstChildElement("LogicalChannel"); logical;
         logical = logical->NextSiblingElement("LogicalChannel")) {
        for (const XMLElement* function = logical->FirstChildElement("ChannelFunction"); function;
             function = function->NextSiblingElement("ChannelFunction")) {
            if (const char* bad = check(function, {"DMXFrom", "Default", "ModeFrom", "ModeTo"})) {
                return bad;
            }
            for (const XMLElement* set = function->FirstChildElement("ChannelSet"); set;
                 set = set->NextSiblingElement("ChannelSet")) {
                if (const char* bad = check(set, {"DMXFrom"})) {
                    return bad;
                }
            }
        }
    }
    return nullptr;
}

}  // namespace

std::string TrimGdtfText(std::string_view text) { return Trim(std::string(text)); }

std::string ReadGdtfFixtureTypeName(const XMLElement* fixtureType) {
    if (!fixtureType) {
        return {};
    }
    // The first attribute that is present wins, even when its text is empty.
    for (const char* name : {"Name", "ShortName", "LongName"}) {
        if (const char* text = fixtureType->Attribute(name)) {
            return text;
        }
    }
    return {};
}

// Returns the offsets in the order written, which gives each byte its place: the second entry
// becomes the fine byte. An empty result means a virtual channel. An entry that does not parse is
// logged and dropped, so "1,x,3" gives 1 and 3.
std::vector<int> ParseGdtfDmxOffsets(const char* offsetText) {
    std::vector<int> offsets;
    if (!offsetText) {
        return offsets;
    }
    std::string text = TrimGdtfText(offsetText);
    if (text.empty() || text == "None") {
        return offsets;
    }
    // Bringing every separator to a comma leaves one split to do: "1/2;3" becomes "1,2,3". Spaces
    // inside a piece separate offsets as well, so "1 2" gives two.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '/' || c == ';' || c == '|'; }, ',');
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

// Keeps the whole number alone: "255/1" gives "255" and "128.5" gives "128". A text that is not a
// number, such as "None", gives an empty string, which callers take as no value.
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

// Gives one label per channel set, in file order. A set named "Open" with DMXFrom "0/1" reads
// "Open@0", an unnamed one with wheel slot 2 from 128 reads "WheelSlot 2@128", one with only a
// value reads as that value, and one with nothing reads "unnamed".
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

// The first text that is not empty wins: the channel's own attribute, then for each logical
// channel the attributes of its functions, and only after them the logical channel's own.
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

// Builds one part per channel function, joined with " | ". A function with two sets and a mode
// master reads like "Shutter1 [sets: Open@0, Closed@128] [mode master: Dimmer 0-127]".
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
            // The function starts from the logical channel's attribute and replaces it with its
            // own "Attribute". The lower-case spelling, the name and finally "Function" are tried
            // only while the text is still empty, so each function yields a part.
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
                // A master that is not among this channel's functions, such as one in another
                // channel, is shown by the text of the link itself.
                const std::string master = found != functionAttributes.end() ? found->second : masterText;
                const std::string from = GdtfDmxValueText(function->Attribute("ModeFrom"));
                const std::string to = GdtfDmxValueText(function->Attribute("ModeTo"));
                std::string range;
                // One known end is enough to show the range: ModeFrom "0/1" without a ModeTo gives
                // "0-?".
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
    // Reached when no logical channel gave a function or an attribute, so only the channel's own
    // attribute can still supply a text.
    return GdtfChannelAttribute(dmxChannel);
}

void ReadGdtfDmxModes(const XMLElement* fixtureType, GdtfDmxTables& tables, const std::string& source) {
    // The tables are emptied before anything is checked, so a fixture type without modes leaves no
    // entries from an earlier read.
    tables.modeNames.clear();
    tables.channelsByMode.clear();
    tables.channelCountByMode.clear();
    tables.warnings.clear();
    const XMLElement* modes = fixtureType ? fixtureType->FirstChildElement("DMXModes") : nullptr;
    if (!modes) {
        return;
    }
    // One builder serves all modes, so the geometry tree is indexed once and a reference without a
    // fitting Break is reported once for the fixture type, not once per mode.
    DmxLayoutBuilder layout(fixtureType, source, &tables.warnings);
    bool invalidValueReported = false;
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
        layout.BeginMode(mode, false);
        if (const XMLElement* list = mode->FirstChildElement("DMXChannels")) {
            for (const XMLElement* channel = list->FirstChildElement("DMXChannel"); channel;
                 channel = channel->NextSiblingElement("DMXChannel")) {
                const std::vector<int> offsets = ParseGdtfDmxOffsets(channel->Attribute("Offset"));
                const std::string label = DescribeGdtfDmxChannel(channel);
                layout.AddChannel(channel, offsets);
                // Only the first invalid value of the whole fixture type is reported; after that
                // the check is skipped for the remaining channels and modes.
                if (!invalidValueReported) {
                    int line = 0;
                    if (const char* bad = FindInvalidDmxValue(channel, line)) {
                        tables.warnings.push_back("GDTF: invalid DMX value '" + std::string(bad) + "' in " + source +
                                                  ", line " + std::to_string(line));
                        invalidValueReported = true;
                    }
                }
                if (offsets.empty()) {
                    // A virtual channel: listed, but it takes no DMX address.
                    channels.push_back({0, label});
                    continue;
                }
                for (size_t i = 0; i < offsets.size(); ++i) {
                    // Each byte gets its own row with the offset as the channel states it, not
                    // shifted by geometry references. Offsets 3 and 4 with the label "Dimmer" give
                    // "Dimmer" at 3 and "Dimmer (fine)" at 4; without a label no suffix is added.
                    channels.push_back({offsets[i], i == 0 || label.empty() ? label : label + ByteSuffix(i + 1)});
                    ++count;
                }
            }
        }
        const GdtfModeLayout modeLayout = layout.EndMode(name);
        tables.channelsByMode.emplace(name, std::move(channels));
        // The footprint is preferred because it includes gaps and repeated geometries: offsets 1
        // and 5 are two bytes but take 5 addresses. The byte count steps in when no positive
        // footprint comes out, for example when no reference could place the channels.
        tables.channelCountByMode[name] = modeLayout.footprint > 0 ? modeLayout.footprint : count;
    }
}

namespace {

// Lays out one mode on its own (channel offsets parsed afresh); `count`
// receives the number of channel bytes with an offset.
GdtfModeLayout LayOutMode(DmxLayoutBuilder& layout, const XMLElement* mode, const std::string& name, bool withNames,
                          int& count) {
    count = 0;
    layout.BeginMode(mode, withNames);
    if (const XMLElement* list = mode->FirstChildElement("DMXChannels")) {
        for (const XMLElement* channel = list->FirstChildElement("DMXChannel"); channel;
             channel = channel->NextSiblingElement("DMXChannel")) {
            const std::vector<int> offsets = ParseGdtfDmxOffsets(channel->Attribute("Offset"));
            // Counts the bytes before references repeat them, so a channel used by ten references
            // still adds only its own bytes. Virtual channels add 0.
            count += static_cast<int>(offsets.size());
            layout.AddChannel(channel, offsets);
        }
    }
    return layout.EndMode(name);
}

}  // namespace

GdtfModeLayout LayOutGdtfDmxMode(const XMLElement* fixtureType, const std::string& modeName,
                                 std::vector<std::string>* warnings, const std::string& source) {
    const XMLElement* modes = fixtureType ? fixtureType->FirstChildElement("DMXModes") : nullptr;
    for (const XMLElement* mode = modes ? modes->FirstChildElement("DMXMode") : nullptr; mode;
         mode = mode->NextSiblingElement("DMXMode")) {
        const char* name = mode->Attribute("Name");
        if (name && modeName == name) {
            // The first mode with this exact name is used, and the builder lives only for this one
            // layout. Names are switched on here, since the caller gets the slots and not just
            // their extent. An unknown mode or a null fixture type gives a default layout.
            DmxLayoutBuilder layout(fixtureType, source, warnings);
            int count = 0;
            return LayOutMode(layout, mode, modeName, true, count);
        }
    }
    return {};
}

std::unordered_map<std::string, int> ComputeGdtfModeFootprints(const XMLElement* fixtureType,
                                                               std::vector<std::string>* warnings) {
    std::unordered_map<std::string, int> footprints;
    const XMLElement* modes = fixtureType ? fixtureType->FirstChildElement("DMXModes") : nullptr;
    const std::string source;
    // The builder keeps a reference to source, so that string has to be declared before it and
    // live as long. A null fixture type is fine: the builder stays empty, the loop does not run
    // and the map comes back empty.
    DmxLayoutBuilder layout(fixtureType, source, warnings);
    for (const XMLElement* mode = modes ? modes->FirstChildElement("DMXMode") : nullptr; mode;
         mode = mode->NextSiblingElement("DMXMode")) {
        if (const char* name = mode->Attribute("Name")) {
            int count = 0;
            const GdtfModeLayout modeLayout = LayOutMode(layout, mode, name, false, count);
            // Must follow the same rule as channelCountByMode in ReadGdtfDmxModes, or the two
            // would give different sizes for the same mode.
            footprints[name] = modeLayout.footprint > 0 ? modeLayout.footprint : count;
        }
    }
    return footprints;
}

void ReadGdtfPhysicalProperties(const XMLElement* fixtureType, float& weight, float& powerConsumption) {
    // Both results are set to 0 first, so a fixture type without Properties reports 0 for each,
    // and so does a value that cannot be read.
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
        // Several PowerConsumption elements add up, so 300 and 50 give 350. Zero and negative
        // values are left out and cannot lower the sum.
        if (ReadGdtfFloatAttribute(element, {"Value", "PowerConsumption", "value"}, value) && value > 0.0f) {
            power += value;
        }
    }
    // The consumers in the geometry tree are a fallback only. Adding them to a stated
    // PowerConsumption would count the same load twice.
    if (!(power > 0.0f)) {
        float consumers = 0.0f;
        SumGdtfConsumerPower(fixtureType->FirstChildElement("Geometries"), consumers);
        if (consumers > 0.0f) {
            power = consumers;
        }
    }
    powerConsumption = power;
}
