/*
 * Decides the category of a fixture type from its names and from the XML description in its GDTF
 * file. ClassifyFixtureType reads the description, ScanFixtureTypeFeatures condenses it into
 * FixtureTypeFeatures, and ClassifyFixtureDescription tries the name rules before it hands the
 * features to ClassifyFeatures. Both rule sets return at the first match, so the order of their
 * rows and conditions is part of the result. Name matching works on lower-cased text throughout,
 * which the callers of NamesMatchAnyKeyword have to supply.
 */
#include "core/gdtf/fixture_classification.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include <tinyxml2.h>

#include "core/gdtf/gdtf_archive.h"
#include "core/gdtf/gdtf_description.h"
#include "core/base/text_utils.h"

namespace {

using Keywords = std::vector<std::string_view>;

// What one classification knows about a fixture type.
struct FixtureTypeFeatures {
    // True once an attribute text was scanned, whatever it said. While it is false,
    // ClassifyFixtureDescription does not consult the feature rules.
    bool hasAttributes = false;
    bool hasPan = false;
    bool hasTilt = false;
    bool hasZoom = false;
    bool hasFocus = false;
    bool hasIris = false;
    bool hasFrost = false;
    bool hasGobo = false;
    bool hasAnimation = false;
    bool hasBladeShaper = false;
    bool hasStrobe = false;
    bool hasFog = false;
    bool hasHaze = false;
    bool hasFan = false;
    bool hasVideo = false;
    bool hasPixel = false;
    bool hasLaserGeometry = false;
    // Kept apart from hasVideo, which attributes can set too: a display geometry means "Video"
    // even for a moving fixture, a video attribute does not.
    bool hasDisplayGeometry = false;
    bool hasSupportGeometry = false;
    // Set by a Type of "rope" on any geometry element, not necessarily on the support element
    // itself.
    bool hasRopeSupport = false;
    bool hasBeamGeometry = false;
    bool hasLedLamp = false;
    // The two start values stand for "no angle seen": the huge minimum fails the narrow test, and
    // the negative maximum fails the wide and zoom range tests.
    float minBeamAngle = std::numeric_limits<float>::max();
    float maxBeamAngle = -1.0f;
    std::set<std::string> beamTypes;
    std::string names;
};

bool Contains(std::string_view text, std::string_view keyword) { return text.find(keyword) != std::string_view::npos; }

bool ContainsAny(std::string_view text, std::initializer_list<std::string_view> keywords) {
    for (const std::string_view keyword : keywords) {
        if (Contains(text, keyword)) {
            return true;
        }
    }
    return false;
}

bool IsAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Tells which of the two matching ways a keyword gets: whole token when true, substring when
// false.
bool IsPlainToken(std::string_view keyword) {
    if (keyword.empty()) {
        return false;
    }
    for (const char c : keyword) {
        if (!IsAsciiAlnum(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

std::string AttributeText(const tinyxml2::XMLElement* element, const char* name) {
    const char* value = element->Attribute(name);
    return value ? std::string(value) : std::string();
}

std::string TrimmedLower(const char* value) { return ToLower(Trim(value ? std::string(value) : std::string())); }

void ScanAttributeText(const char* text, FixtureTypeFeatures& features) {
    if (!text) {
        return;
    }
    // Set for an empty text as well; only a missing attribute (null) leaves the features
    // untouched.
    features.hasAttributes = true;
    const std::string lower = ToLower(text);
    features.hasPan = features.hasPan || Contains(lower, "pan");
    features.hasTilt = features.hasTilt || Contains(lower, "tilt");
    features.hasZoom = features.hasZoom || Contains(lower, "zoom");
    features.hasFocus = features.hasFocus || Contains(lower, "focus");
    features.hasIris = features.hasIris || Contains(lower, "iris");
    features.hasFrost = features.hasFrost || Contains(lower, "frost");
    features.hasGobo = features.hasGobo || Contains(lower, "gobo");
    features.hasAnimation = features.hasAnimation || Contains(lower, "animation");
    features.hasBladeShaper = features.hasBladeShaper || ContainsAny(lower, {"blade", "shaper", "keystone"});
    features.hasStrobe = features.hasStrobe || Contains(lower, "strobe");
    // Fog, haze and fan must be whole tokens, unlike the substring tests around them; otherwise
    // "fan" would be found inside a longer word such as "fanfare".
    features.hasFog = features.hasFog || NamesMatchAnyKeyword(lower, {"fog"});
    features.hasHaze = features.hasHaze || NamesMatchAnyKeyword(lower, {"haze"});
    features.hasFan = features.hasFan || NamesMatchAnyKeyword(lower, {"blower", "fan"});
    features.hasVideo = features.hasVideo || ContainsAny(lower, {"video", "inputsource", "fov"});
    features.hasPixel = features.hasPixel || ContainsAny(lower, {"pixel", "ledzonemode"});
}

// Every element below the given one, depth-first in document order.
void ScanAttributeDefinitions(const tinyxml2::XMLElement* parent, FixtureTypeFeatures& features) {
    for (const auto* child = parent->FirstChildElement(); child; child = child->NextSiblingElement()) {
        // The blank keeps the two names apart, so no keyword can arise across their border. An
        // element with neither name still passes a text and so sets hasAttributes.
        const std::string text = AttributeText(child, "Name") + " " + AttributeText(child, "Pretty");
        ScanAttributeText(text.c_str(), features);
        ScanAttributeDefinitions(child, features);
    }
}

void NoteBeamAngle(const tinyxml2::XMLElement* element, const char* name, FixtureTypeFeatures& features) {
    const char* value = element->Attribute(name);
    float angle = 0.0f;
    // A missing, unreadable, infinite, zero or negative angle is ignored, so that it cannot pull
    // the minimum down and make the fixture look narrow.
    if (!value || !TryParseFloat(value, angle) || !std::isfinite(angle) || angle <= 0.0f) {
        return;
    }
    features.minBeamAngle = std::min(features.minBeamAngle, angle);
    features.maxBeamAngle = std::max(features.maxBeamAngle, angle);
}

void ScanGeometryElements(const tinyxml2::XMLElement* parent, FixtureTypeFeatures& features) {
    for (const auto* child = parent->FirstChildElement(); child; child = child->NextSiblingElement()) {
        // This is the tag of the XML element, not its Name attribute, so a user-chosen geometry
        // name has no influence.
        const std::string name = ToLower(child->Name() ? child->Name() : "");
        if (Contains(name, "beam")) {
            features.hasBeamGeometry = true;
        }
        if (Contains(name, "laser")) {
            features.hasLaserGeometry = true;
        }
        if (ContainsAny(name, {"display", "media"})) {
            features.hasVideo = true;
            features.hasDisplayGeometry = true;
        }
        if (Contains(name, "support")) {
            features.hasSupportGeometry = true;
        }
        if (const char* beamType = child->Attribute("BeamType")) {
            // Trimmed and lower-cased because ClassifyFeatures looks the types up by exact text
            // such as "wash" or "fresnel".
            features.beamTypes.insert(TrimmedLower(beamType));
        }
        // Both angles feed the same minimum and maximum. A single beam with a beam angle of 10 and
        // a field angle of 30 therefore yields a range of 20, which already counts as a zoom
        // range.
        NoteBeamAngle(child, "BeamAngle", features);
        NoteBeamAngle(child, "FieldAngle", features);
        if (const char* type = child->Attribute("Type"); type && TrimmedLower(type) == "rope") {
            features.hasRopeSupport = true;
        }
        ScanGeometryElements(child, features);
    }
}

// Accepts a FixtureType inside the GDTF root or, failing that, one that is itself at the top
// level. Null when there is neither.
const tinyxml2::XMLElement* FindFixtureTypeElement(const tinyxml2::XMLDocument& doc) {
    if (const auto* gdtf = doc.FirstChildElement("GDTF")) {
        if (const auto* fixtureType = gdtf->FirstChildElement("FixtureType")) {
            return fixtureType;
        }
    }
    return doc.FirstChildElement("FixtureType");
}

// Collects the features of one description. Text that does not parse or has no fixture type
// returns the defaults, with empty names and no attributes, which ends as "Unknown". The elements
// belong to the local document, so the features hold copies and no pointers into it.
FixtureTypeFeatures ScanFixtureTypeFeatures(const std::string& text) {
    FixtureTypeFeatures features;
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        return features;
    }
    // The names are only searched for hints here: cut silently, as the
    // type's own load names each cut text.
    CapGdtfDescriptionTexts(doc, std::string(), false);
    const tinyxml2::XMLElement* fixtureType = FindFixtureTypeElement(doc);
    if (!fixtureType) {
        return features;
    }
    // Joined with blanks so that the last word of one name and the first of the next stay separate
    // tokens. Lower-cased here because the matching expects it.
    features.names = ToLower(Trim(AttributeText(fixtureType, "Name") + " " + AttributeText(fixtureType, "ShortName") +
                                  " " + AttributeText(fixtureType, "LongName")));

    if (const auto* physical = fixtureType->FirstChildElement("PhysicalDescriptions")) {
        if (const auto* emitters = physical->FirstChildElement("Emitters")) {
            for (const auto* emitter = emitters->FirstChildElement("Emitter"); emitter;
                 emitter = emitter->NextSiblingElement("Emitter")) {
                if (const char* lamp = emitter->Attribute("LampType"); lamp && TrimmedLower(lamp) == "led") {
                    features.hasLedLamp = true;
                }
            }
        }
    }
    if (const auto* geometries = fixtureType->FirstChildElement("Geometries")) {
        ScanGeometryElements(geometries, features);
    }
    if (const auto* definitions = fixtureType->FirstChildElement("AttributeDefinitions")) {
        ScanAttributeDefinitions(definitions, features);
    }
    if (const auto* modes = fixtureType->FirstChildElement("DMXModes")) {
        // The features are the union over all modes: a gobo channel in one mode makes the whole
        // type count as having gobos.
        for (const auto* mode = modes->FirstChildElement("DMXMode"); mode; mode = mode->NextSiblingElement("DMXMode")) {
            const auto* channels = mode->FirstChildElement("DMXChannels");
            if (!channels) {
                continue;
            }
            for (const auto* channel = channels->FirstChildElement("DMXChannel"); channel;
                 channel = channel->NextSiblingElement("DMXChannel")) {
                for (const auto* logical = channel->FirstChildElement("LogicalChannel"); logical;
                     logical = logical->NextSiblingElement("LogicalChannel")) {
                    // The logical channel and its functions are both scanned, as either may carry
                    // the telling attribute; a missing one is passed as null and ignored.
                    ScanAttributeText(logical->Attribute("Attribute"), features);
                    for (const auto* function = logical->FirstChildElement("ChannelFunction"); function;
                         function = function->NextSiblingElement("ChannelFunction")) {
                        ScanAttributeText(function->Attribute("Attribute"), features);
                    }
                }
            }
        }
    }
    return features;
}

// One row of name rules: any matching keyword yields the category and reason.
struct NameHintRow {
    Keywords keywords;
    const char* category;
    const char* reason;
};

// Expects lower-cased names. An empty category means that the names say nothing; each caller then
// chooses its own fallback.
FixtureCategoryResult ClassifyByNameHints(const std::string& names) {
    if (names.empty()) {
        return {"", "no name hints"};
    }
    // These rows come before the count of optics, so "wash strobe" is "Strobe" and an explicit
    // hybrid keyword needs no second optic. The accented keyword is split into two literals
    // because the "b" would otherwise be read as part of the hex escape. Not being plain ASCII, it
    // matches as a substring.
    static const NameHintRow kBefore[] = {
        {{"hazer", "haze", "smoke", "humo", "fan", "turbina", "ventilador", "turbine", "fog"},
         "Smoke",
         "name hint smoke"},
        {{"strobe", "estrobo", "flash"}, "Strobe", "name hint strobe"},
        {{"hybrid", "hibrido",
          "h\xC3\xAD"
          "brido"},
         "Hybrid",
         "name hint hybrid keyword"},
    };
    // Reached with at most one optics group named. The row order settles mixed names: "par spot"
    // is "Spot", since that row stands before the conventional one.
    static const NameHintRow kAfter[] = {
        {{"beam"}, "Beam", "name hint beam"},
        {{"spot", "profile"}, "Spot", "name hint spot/profile"},
        {{"wash"}, "Wash", "name hint wash"},
        {{"fresnel", "fresnell", "pc", "par", "par64", "convencional"}, "Conventional", "name hint conventional"},
        {{"blinder", "cegadora", "molefay"}, "Blinder", "name hint blinder"},
    };
    for (const NameHintRow& row : kBefore) {
        if (NamesMatchAnyKeyword(names, row.keywords)) {
            return {row.category, row.reason};
        }
    }
    // Counts groups, not words: "beam wash" gives 1 + 0 + 1 = 2 and becomes "Hybrid", while "spot
    // profile" gives 1 and goes on to the table, where it is "Spot".
    const int opticsNamed = int{NamesMatchAnyKeyword(names, {"beam"})} +
                            int{NamesMatchAnyKeyword(names, {"spot", "profile"})} +
                            int{NamesMatchAnyKeyword(names, {"wash"})};
    if (opticsNamed >= 2) {
        return {"Hybrid", "name hint hybrid"};
    }
    for (const NameHintRow& row : kAfter) {
        if (NamesMatchAnyKeyword(names, row.keywords)) {
            return {row.category, row.reason};
        }
    }
    return {"", "no name hints"};
}

// Picks the category from the features alone, for types whose names matched no hint row. The first
// condition that holds decides, so each later one may rely on the earlier ones having failed.
FixtureCategoryResult ClassifyFeatures(const FixtureTypeFeatures& f) {
    const bool moving = f.hasPan && f.hasTilt;
    // Angles of 8 and 20 are both narrow and wide, which makes the optics hybrid although their
    // difference of 12 is below the zoom range of 15. Angles of 10 and 25 are not narrow, but
    // their difference of 15 is enough.
    const bool narrow = f.minBeamAngle > 0.0f && f.minBeamAngle <= 8.0f;
    const bool wide = f.maxBeamAngle >= 20.0f;
    const bool zoomRange = f.minBeamAngle > 0.0f && f.maxBeamAngle > 0.0f && f.maxBeamAngle - f.minBeamAngle >= 15.0f;
    const bool washBeam = f.beamTypes.count("wash") > 0 || f.beamTypes.count("glow") > 0;
    const bool conventionalBeam = f.beamTypes.count("pc") > 0 || f.beamTypes.count("fresnel") > 0;
    const bool hybridOptics = f.hasFrost || washBeam || zoomRange || (narrow && wide);
    // Both spellings are needed: "q7" is compared with whole tokens, whereas "q-7" holds a hyphen
    // and is searched as a substring. The tokens of "q-7" would be "q" and "7".
    const bool strobeName = NamesMatchAnyKeyword(f.names, {"q7", "q-7"});
    const bool pixelName = NamesMatchAnyKeyword(f.names, {"pixel", "bar", "strip", "panel"});

    // A support alone is not enough; it needs a rope type and no sign of light, video or fog, so
    // that a luminaire with a support geometry is not taken for a hoist.
    if (f.hasSupportGeometry && f.hasRopeSupport &&
        !(f.hasBeamGeometry || f.hasLaserGeometry || f.hasVideo || f.hasFog || f.hasHaze)) {
        return {"Hoist", "support geometry"};
    }
    // Limited to fixtures without both pan and tilt, so a moving light with a fan attribute is not
    // taken for a smoke machine.
    if (!moving && (f.hasFog || f.hasHaze || f.hasFan)) {
        return {"Smoke", "fog/haze signals"};
    }
    // The name is tested here because "laser" is not among the name hints.
    if (f.hasLaserGeometry || NamesMatchAnyKeyword(f.names, {"laser"})) {
        return {"Laser", "laser signals"};
    }
    // Video attributes count only for a static type without beam geometry, so a light with such an
    // attribute is still judged by its optics.
    if (f.hasDisplayGeometry || (!moving && f.hasVideo && !f.hasBeamGeometry)) {
        return {"Video", "video signals"};
    }
    // Every path in this block returns, so the rules after it see only fixtures that lack pan or
    // tilt.
    if (moving) {
        if (!f.hasGobo) {
            return {"Wash", "moving without gobo"};
        }
        // Tested before the narrow beam: angles of 5 and 25 give "Hybrid", angles of 5 and 7
        // without frost or a wash or glow beam type give "Beam".
        if (hybridOptics) {
            return {"Hybrid", "hybrid profile"};
        }
        // Needed because "followspot" is one token and does not equal the name hint "spot". It
        // precedes the narrow test, so a narrow followspot stays "Spot".
        if (NamesMatchAnyKeyword(f.names, {"followspot"})) {
            return {"Spot", "profile optics"};
        }
        if (narrow) {
            return {"Beam", "narrow beam"};
        }
        return {"Spot", "spot optics"};
    }
    if (!f.hasBeamGeometry && NamesMatchAnyKeyword(f.names, {"pyro", "confetti", "snow", "bubble", "flame"})) {
        return {"FX", "fx keyword"};
    }
    // A strobe attribute is not enough when the type also has gobo, iris, blades or focus. A pixel
    // name such as "bar" excludes it too, so an LED bar with a strobe channel can reach the next
    // rule.
    if ((f.hasStrobe || strobeName) && !(f.hasGobo || f.hasIris || f.hasBladeShaper || f.hasFocus || pixelName)) {
        return {"Strobe", "static strobe profile"};
    }
    // An LED lamp alone decides nothing, as it fits many kinds of fixture; it needs a name such as
    // "bar" or "panel" beside it.
    if (f.hasPixel || (f.hasLedLamp && pixelName)) {
        return {"LED", "pixel/led profile"};
    }
    if (conventionalBeam) {
        return {"Conventional", "static conventional profile"};
    }
    // A plain beam without any of these optics or video signals counts as conventional; one with
    // zoom, for instance, falls through to "Unknown".
    if (f.hasBeamGeometry &&
        !(f.hasVideo || f.hasGobo || f.hasAnimation || f.hasBladeShaper || f.hasIris || f.hasFocus || f.hasZoom)) {
        return {"Conventional", "static conventional profile"};
    }
    return {"Unknown", "static ambiguous"};
}

}  // namespace

// "MAC-700 Wash" gives "mac", "700" and "wash". Separators in a row add no empty tokens, and an
// empty text gives an empty list.
std::vector<std::string> SplitAlnumTokens(std::string_view text) {
    std::vector<std::string> tokens;
    std::string current;
    for (const char c : text) {
        if (IsAsciiAlnum(static_cast<unsigned char>(c))) {
            // Lower-cased by arithmetic on ASCII letters, so the result does not depend on the
            // locale.
            current.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        } else if (!current.empty()) {
            tokens.push_back(std::move(current));
            // A moved-from string is valid but its content is unspecified; clearing it makes sure
            // the next token starts empty.
            current.clear();
        }
    }
    // The last token has no separator after it and would be lost without this.
    if (!current.empty()) {
        tokens.push_back(std::move(current));
    }
    return tokens;
}

// The names must already be lower-case: the tokens are lowered on splitting, but the substring
// search runs on the text as it came. Keywords may have any case.
bool NamesMatchAnyKeyword(std::string_view names, const std::vector<std::string_view>& keywords) {
    std::vector<std::string> tokens;
    bool split = false;
    for (const std::string_view keyword : keywords) {
        const std::string lowered = ToLower(std::string(keyword));
        if (!IsPlainToken(lowered)) {
            // Searching for an empty string succeeds at position 0, so an empty keyword has to be
            // barred here or it would match every name.
            if (!lowered.empty() && Contains(names, lowered)) {
                return true;
            }
            continue;
        }
        // Split at the first plain keyword and reused for the others; a list without plain
        // keywords never splits.
        if (!split) {
            tokens = SplitAlnumTokens(names);
            split = true;
        }
        for (const std::string& token : tokens) {
            if (token == lowered) {
                return true;
            }
        }
    }
    return false;
}

bool ReadGdtfDescriptionText(const std::string& gdtfPath, std::string& text) {
    text.clear();
    const GdtfEntryRead read = ReadGdtfArchiveEntry(
        gdtfPath, [](const std::string& name) { return ToLower(name) == "description.xml"; }, kMaxGdtfDescriptionBytes,
        text);
    if (read != GdtfEntryRead::Read) {
        // Cleared again so that a failed read cannot leave part of an entry with the caller.
        text.clear();
        return false;
    }
    return !text.empty();
}

FixtureCategoryResult ClassifyFixtureDescription(const std::string& descriptionText) {
    const FixtureTypeFeatures features = ScanFixtureTypeFeatures(descriptionText);
    FixtureCategoryResult byName = ClassifyByNameHints(features.names);
    // A name hint wins before the attributes are checked, so a type called "Wash" gets its
    // category even from a description without attributes.
    if (!byName.category.empty()) {
        return byName;
    }
    if (!features.hasAttributes) {
        return {"Unknown", "empty attribute definitions"};
    }
    return ClassifyFeatures(features);
}

// Joins reading and deciding; a failed read gets its own reason, which tells it apart from a
// description that was read but holds no attributes.
FixtureCategoryResult ClassifyFixtureType(const std::string& gdtfPath) {
    std::string text;
    if (!ReadGdtfDescriptionText(gdtfPath, text)) {
        return {"Unknown", "missing description.xml"};
    }
    return ClassifyFixtureDescription(text);
}

FixtureCategoryResult ClassifyFixtureTypeName(const std::string& text) {
    FixtureCategoryResult result = ClassifyByNameHints(ToLower(Trim(text)));
    // The empty category of the name rules becomes "Unknown" here, the value
    // AutoAssignFixtureCategories tests before it turns to the file.
    if (result.category.empty()) {
        return {"Unknown", "name hints unavailable"};
    }
    return result;
}

std::string NormalizeFixtureCategory(const std::string& text) {
    struct Synonym {
        std::string_view text;
        const char* category;
    };
    // The keys must be lower-case, as they are compared with lowered text. A new category needs a
    // row here too, or AutoAssignFixtureCategories would store it as "Unknown".
    static const Synonym kSynonyms[] = {
        {"unknown", "Unknown"}, {"hoist", "Hoist"},
        {"smoke", "Smoke"},     {"haze", "Smoke"},
        {"fog", "Smoke"},       {"laser", "Laser"},
        {"video", "Video"},     {"display", "Video"},
        {"media", "Video"},     {"fx", "FX"},
        {"strobe", "Strobe"},   {"led", "LED"},
        {"blinder", "Blinder"}, {"cegadora", "Blinder"},
        {"molefay", "Blinder"}, {"conventional", "Conventional"},
        {"wash", "Wash"},       {"spot", "Spot"},
        {"beam", "Beam"},       {"hybrid", "Hybrid"},
    };
    const std::string key = ToLower(Trim(text));
    for (const Synonym& synonym : kSynonyms) {
        // The whole text must be equal: " Haze " becomes "Smoke", but "haze machine" is not
        // recognised and gives an empty result.
        if (key == synonym.text) {
            return synonym.category;
        }
    }
    return {};
}
