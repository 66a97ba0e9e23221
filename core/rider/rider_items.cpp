/*
 * Turns one item line into fixtures in the scene or into queued screen requests. BuildFixtureLine
 * cuts the line at "+", settles a count and a description for a part, and calls AddFixture or
 * AddScreenRequest once per item. Both work on RiderImportState, which carries the current
 * position and layer, the name counters and the dictionary and GDTF caches from line to line, so
 * the position must be set before the items are built. A fixture's type is settled before its
 * layer, because the layer name may be made from the type name.
 */
#include "core/rider/rider_items.h"

#include <algorithm>
#include <exception>
#include <regex>

#include "core/base/text_utils.h"
#include "core/base/uuid_utils.h"
#include "core/config/config_manager.h"
#include "core/dictionaries/fixture_dictionary.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/rider/rider_fixture_types.h"
#include "core/rider/rider_import_state.h"
#include "core/rider/rider_line_forms.h"
#include "core/rider/rider_patterns.h"
#include "core/rider/rider_position_geometry.h"
#include "core/rider/rider_position_names.h"
#include "core/scene/scene_types.h"

namespace rider {
namespace {

// Two numbers with "," or "." decimals around an "x", each with an optional unit. It is static so
// that the regex is compiled once.
const std::regex& ScreenSizePattern() {
    static const std::regex pattern(
        R"((\d+(?:[\.,]\d+)?)\s*(?:m|metros?)?\s*[xX]\s*(\d+(?:[\.,]\d+)?)\s*(?:m|metros?)?)", std::regex::icase);
    return pattern;
}

const std::optional<FixtureDictionaryEntry>& DictionaryEntry(RiderImportState& state, const std::string& typeName) {
    auto found = state.fixtureDictionaryEntries.find(typeName);
    if (found == state.fixtureDictionaryEntries.end()) {
        std::optional<FixtureDictionaryEntry> entry;
        try {
            entry = LookupFixtureDictionaryEntry(typeName);
        } catch (const std::exception&) {
            entry.reset();  // a dictionary that does not read types nothing
        }
        // A miss or a failed read is stored too, as an empty entry, so the same name is not looked
        // up again for the next item.
        found = state.fixtureDictionaryEntries.emplace(typeName, std::move(entry)).first;
    }
    return found->second;
}

// The dictionary's GDTF file, mode, colour and category, then the GDTF's own
// type name, weight and power.
void TypeFromDictionary(RiderImportState& state, Fixture& fixture) {
    // The lookup needs the rider's own wording, which `typeName` still holds here; the GDTF's name
    // may replace it further down.
    const std::optional<FixtureDictionaryEntry>& entry = DictionaryEntry(state, fixture.typeName);
    if (!entry)
        return;
    fixture.gdtfSpec = entry->file;
    fixture.gdtfMode = entry->mode;
    if (!entry->color.empty())
        fixture.color = entry->color;
    const std::string category = Trim(entry->category);
    if (!category.empty()) {
        fixture.category = category;
        fixture.categorySource = "Manual";
        fixture.categoryReason.clear();
    }
    const std::string path = ResolveGdtfSpecPath(state.scene, fixture.gdtfSpec);
    // Without a file path the spec, mode, colour and category set above still stand.
    if (path.empty())
        return;
    auto facts = state.gdtfFacts.find(path);
    if (facts == state.gdtfFacts.end()) {
        RiderImportState::GdtfFacts read;
        try {
            read.typeName = Trim(GetGdtfFixtureTypeName(path));
            read.hasPhysical = GetGdtfPhysicalProperties(path, read.weight, read.power);
        } catch (const std::exception&) {
            // The name is stored before the physical values are read, so a throw in the second
            // call would leave half a record; both parts are cleared and the empty record is
            // cached.
            read = {};  // a GDTF that does not read leaves the rider's type name
        }
        facts = state.gdtfFacts.emplace(path, std::move(read)).first;
    }
    const RiderImportState::GdtfFacts& known = facts->second;
    if (!known.typeName.empty())
        fixture.typeName = known.typeName;
    if (known.hasPhysical) {
        // Zero or less counts as not given, so a positive weight or power already on the fixture
        // wins over the GDTF's.
        if (fixture.weightKg <= 0.0f)
            fixture.weightKg = known.weight;
        if (fixture.powerConsumptionW <= 0.0f)
            fixture.powerConsumptionW = known.power;
    }
}

std::string ItemLayer(const RiderImportState& state, const char* prefix, const std::string& byType) {
    if (state.layerByType)
        return byType.empty() ? state.currentLayer : prefix + byType;
    return state.currentPosition.empty() ? state.currentLayer : "pos " + state.currentPosition;
}

// Fixtures and screens share these counters, and they run on across lines: two lines of "2 Spot"
// give "Spot 1" to "Spot 4".
int NextNumber(RiderImportState& state, const std::string& description) {
    return ++state.descriptionCounters[description];
}

void AddFixture(RiderImportState& state, const std::string& description) {
    Fixture fixture;
    fixture.uuid = GenerateRandomUuid();
    fixture.name = description + " " + std::to_string(NextNumber(state, description));
    fixture.typeName = description;
    // This order matters: the name above keeps the rider's wording, while the type list and the
    // layer below use the type name as the dictionary and GDTF leave it.
    TypeFromDictionary(state, fixture);
    ResolveFixtureType(state.scene, fixture, state.fixtureTypes);
    // `second` is true only on the first insertion, so the order list holds a type name once, in
    // order of first appearance.
    if (state.seenFixtureTypes.insert(fixture.typeName).second)
        state.fixtureTypeOrder.push_back(fixture.typeName);
    fixture.positionName = state.currentPosition;
    fixture.transform.o[1] = ImportPositionDepth(state, state.currentPosition);
    fixture.transform.o[2] = ImportPositionHeight(state, state.currentPosition);
    const std::string layer = ItemLayer(state, "fix ", fixture.typeName);
    fixture.layer = layer.empty() ? "No Layer" : layer;
    // Copied out because the fixture is moved into the scene before its uuid and layer are needed
    // again.
    const std::string uuid = fixture.uuid;
    const std::string layerName = fixture.layer;
    state.scene.fixtures.emplace(uuid, std::move(fixture));
    state.newFixtureUuids.push_back(uuid);
    state.fixtureCreationIndex[uuid] = state.fixtureCreationCounter++;
    AssignItemToImportLayer(state, layerName, uuid);
}

// Queues the screen without touching the scene. When layers go by type the position's name stands
// in the "obj " layer; sizes are in mm.
void AddScreenRequest(RiderImportState& state, const std::string& description, float width, float height) {
    ScreenRequest request;
    request.name = description + " " + std::to_string(NextNumber(state, description));
    if (state.layerByType)
        request.layer = "obj " + state.currentPosition;
    else
        request.layer = state.currentPosition.empty() ? state.currentLayer : "pos " + state.currentPosition;
    request.position = state.currentPosition;
    request.width = width;
    request.height = height;
    state.screenRequests.push_back(std::move(request));
}

}  // namespace

bool ParseScreenSize(const std::string& text, float& widthMm, float& heightMm) {
    std::smatch m;
    if (!std::regex_search(text, m, ScreenSizePattern()))
        return false;
    // The first pair in the text counts: "6 x 3,5 m" gives "6" and "3,5", then 6 and 3.5, then
    // 6000 and 3500 mm.
    std::string first = m[1].str();
    std::string second = m[2].str();
    std::replace(first.begin(), first.end(), ',', '.');
    std::replace(second.begin(), second.end(), ',', '.');
    float width = 0.0f;
    float height = 0.0f;
    if (!TryParseFloat(first, width) || !TryParseFloat(second, height) || !(width > 0.0f) || !(height > 0.0f))
        return false;
    widthMm = width * 1000.0f;
    heightMm = height * 1000.0f;
    return true;
}

void BuildFixtureLine(RiderImportState& state, int defaultCount, const std::string& itemText) {
    for (const std::string& part : SplitOnPlus(itemText)) {
        int count = defaultCount;
        std::string description = part;
        std::string_view number;
        std::string_view text;
        if (MayBeCountLine(part) && MatchCountAndText(part, number, text)) {
            // A number that does not parse falls back to the default count, but its digits are
            // still gone from the description.
            if (!TryParseInt(number, count))
                count = defaultCount;
            description = Trim(std::string(text));
        }
        // Dropping a leftover "x " lets "x LED Wash" and "LED Wash" share one counter and one
        // dictionary lookup.
        description = WithoutLeadingMultiplier(description);
        const std::string lowered = ToLower(description);
        if (!lowered.empty()) {
            // Noted before the count checks below, so a part that is skipped for its count still
            // marks a repeat at this position. Case is ignored.
            auto& seen = state.positionDescriptions[state.currentPosition];
            if (!seen.insert(lowered).second)
                state.repeatedDescriptionPositions.insert(state.currentPosition);
        }
        if (count > kMaxRiderItemsPerLine) {
            WarnRiderLine(state, "count " + std::to_string(count) + " above " + std::to_string(kMaxRiderItemsPerLine));
            // An oversized count drops this part whole instead of being cut to the limit; the
            // other parts of the line are still read.
            continue;
        }
        // Both the position and the wording must say screen; another item hung at "SCREEN" becomes
        // a fixture.
        const bool screen = NormalizePositionName(state.currentPosition) == "SCREEN" &&
                            (ContainsNoCase(description, "pantalla") || ContainsNoCase(description, "screen"));
        // Default size in mm, kept when the description gives no usable size, since
        // ParseScreenSize writes nothing on failure.
        float width = 8000.0f;
        float height = 5000.0f;
        if (screen)
            ParseScreenSize(description, width, height);
        for (int i = 0; i < count; ++i) {
            // Asked before each item, so a large count stops partway at the limit, and the return
            // gives up the later parts as well. A count of 0 makes nothing.
            if (!state.MayCreate())
                return;
            if (screen)
                AddScreenRequest(state, description, width, height);
            else
                AddFixture(state, description);
        }
    }
}

}  // namespace rider
