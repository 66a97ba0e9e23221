// Fixture elements of a scene description: identity, ids, GDTF reference and
// the type data of that GDTF, position, colour, power and weight, invert
// flags, DMX address, category and the GDTF conflict rows.

#include "mvr/import/mvr_fixture_reader.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <string_view>
#include <vector>

#include "core/gdtf/fixture_classification.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/dictionaries/fixture_dictionary.h"
#include "core/base/text_utils.h"
#include "core/scene/dmx_address.h"
#include "mvr/import/mvr_element_readers.h"
#include "mvr/import/mvr_gdtf_refs.h"
#include "mvr/import/mvr_geometry.h"
#include "mvr/import/mvr_import_log.h"
#include "mvr/import/mvr_own_data.h"
#include "mvr/import/mvr_uuid.h"

using core::ReadDecimalPrefix;
using tinyxml2::XMLElement;

namespace {

// The child's text as written; null when the child or its text is missing.
const char* ChildText(const XMLElement& element, const char* name) {
    const XMLElement* child = element.FirstChildElement(name);
    return child ? child->GetText() : nullptr;
}

void ReadIntChild(const XMLElement& element, const char* name, int& value) {
    if (!ReadChildText(&element, name).empty())
        value = ReadDecimalPrefix(ChildText(element, name));
}

void ReadDmxAddress(const XMLElement& element, Fixture& fixture) {
    const XMLElement* addresses = element.FirstChildElement("Addresses");
    if (!addresses)
        return;
    for (const XMLElement* network = addresses->FirstChildElement("Network"); network;
         network = network->NextSiblingElement("Network"))
        fixture.addressNetworks.push_back(KeptElementText(*network, false));
    const XMLElement* address = addresses->FirstChildElement("Address");
    if (!address)
        return;
    if (const char* text = address->GetText()) {
        fixture.address = core::dmx::PatchTextOfMvrAddress(text);
        fixture.addressBreak = std::max(0, ReadDecimalPrefix(address->Attribute("break")));
    }
    // The further DMX breaks, as read; an address that names no channel
    // (unpatched in that break) or a break already taken is left out.
    std::vector<int> usedBreaks{fixture.addressBreak};
    for (const XMLElement* extra = address->NextSiblingElement("Address"); extra;
         extra = extra->NextSiblingElement("Address")) {
        const int dmxBreak = std::max(0, ReadDecimalPrefix(extra->Attribute("break")));
        const char* text = extra->GetText();
        core::dmx::Slot slot = core::dmx::Read(text ? text : "", core::dmx::Form::MvrAddress);
        if (!core::dmx::FitsMvr(slot) || std::find(usedBreaks.begin(), usedBreaks.end(), dmxBreak) != usedBreaks.end())
            continue;
        usedBreaks.push_back(dmxBreak);
        slot.dmxBreak = dmxBreak;
        fixture.breakAddresses.push_back(slot);
    }
}

// Children of a Fixture element that the record holds (or that are read as
// objects of their own, or are data blocks); every other child is kept as
// XML text.
bool IsModelledFixtureChild(std::string_view name) {
    static constexpr std::string_view kModelled[] = {
        "Matrix",   "GDTFSpec",  "GDTFMode",         "Focus",      "DMXInvertPan",    "DMXInvertTilt", "Position",
        "Function", "FixtureID", "FixtureIDNumeric", "UnitNumber", "Addresses",       "Color",         "CustomIdType",
        "CustomId", "ChildList", "UserData",         "Weight",     "PowerConsumption"};
    return std::find(std::begin(kModelled), std::end(kModelled), name) != std::end(kModelled);
}

void KeepUnmodelledChildren(const XMLElement& element, Fixture& fixture) {
    for (const XMLElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (!IsModelledFixtureChild(child->Name()))
            fixture.extraTexts.push_back(KeptElementText(*child, false));
    }
}

// The first FixtureInfo block of the first UserData, whatever the provider
// of its Data element.
const XMLElement* FindFixtureInfo(const XMLElement* element) { return FindUserDataBlock(element, "FixtureInfo"); }

// The export writes a fixture's name trimmed ("Fixture" when blank) and
// keeps the name as stored in its FixtureInfo: while the element still
// carries the name the export wrote, the stored one comes back.
void RestoreStoredName(const XMLElement& element, Fixture& fixture) {
    const XMLElement* info = FindFixtureInfo(&element);
    const XMLElement* script = info ? info->FirstChildElement("Script") : nullptr;
    const char* written = element.Attribute("name");
    if (!script || !script->GetText() || !written || std::string_view(script->GetText()) != written)
        return;
    const XMLElement* stored = info->FirstChildElement("InstanceName");
    fixture.name = stored && stored->GetText() ? stored->GetText() : "";
}

// Ids the export gave a fixture that had none: while the element still
// carries them, the fixture is read without ids again.
void ForgetAssignedIds(const XMLElement& element, Fixture& fixture) {
    const XMLElement* info = FindFixtureInfo(&element);
    const std::string assigned = info ? ReadChildText(info, "AssignedFixtureID") : std::string();
    if (assigned.empty() || assigned != std::to_string(fixture.fixtureIdNumeric))
        return;
    if (ReadChildText(info, "AssignedFixtureIDText") == fixture.fixtureIdText)
        fixture.fixtureIdText.clear();
    // As read without the number: the FixtureID text's number, if any.
    const int number = fixture.fixtureIdText.empty() ? 0 : ReadDecimalPrefix(fixture.fixtureIdText.c_str());
    fixture.fixtureIdNumeric = number;
    fixture.fixtureId = number;
}

// A fallback type that stood in, on export, for a GDTF file that was
// missing: the fixture gets its own reference and mode back, unless the
// element names another type by now.
void RestoreStoodInType(const XMLElement& element, Fixture& fixture) {
    const XMLElement* info = FindFixtureInfo(&element);
    const XMLElement* original = info ? info->FirstChildElement("OriginalGDTFSpec") : nullptr;
    const char* standIn = original ? original->Attribute("standIn") : nullptr;
    if (!original || !standIn || Trim(standIn) != fixture.gdtfSpec)
        return;
    fixture.gdtfSpec = Trim(original->GetText() ? original->GetText() : "");
    fixture.gdtfMode = ReadChildText(info, "OriginalGDTFMode");
}

// The classifier's verdict on the file a reference names, once per file in
// an import.
const FixtureCategoryResult& ClassifyLocatedGdtf(MvrImportContext& context, const std::string& reference) {
    const std::string path = LocateGdtfFile(context.scene, reference);
    auto it = context.categoryVerdicts.find(path);
    if (it == context.categoryVerdicts.end())
        it = context.categoryVerdicts.emplace(path, ClassifyGdtfFile(path)).first;
    return it->second;
}

// Steps of the category decision that follow the user data: the type's
// dictionary entry, the category already decided for the type in this
// import, or the classifier's verdict on the GDTF.
void DecideCategory(MvrImportContext& context, Fixture& fixture, const std::string& key,
                    const std::optional<FixtureDictionaryEntry>& entry) {
    FixtureImportState& state = context.fixtures;
    if (fixture.category.empty()) {
        if (!fixture.typeName.empty() && entry) {
            fixture.category = NormalizeFixtureCategory(entry->category);
            if (!fixture.category.empty()) {
                fixture.categorySource = "Manual";
                fixture.categoryReason.clear();
            }
        }
        if (fixture.category.empty() && !key.empty()) {
            if (const auto cached = state.categories.find(key); cached != state.categories.end()) {
                fixture.category = cached->second.category;
                fixture.categorySource = cached->second.source;
                fixture.categoryReason = cached->second.reason;
            }
        }
        if (fixture.category.empty()) {
            if (fixture.gdtfSpec.empty())
                return;
            const FixtureCategoryResult verdict = ClassifyLocatedGdtf(context, fixture.gdtfSpec);
            fixture.category = NormalizeFixtureCategory(verdict.category);
            if (fixture.category.empty())
                fixture.category = "Unknown";
            fixture.categorySource = "AutoFallback";
            fixture.categoryReason = verdict.reason;
            if (!key.empty())
                state.categories[key] = {fixture.category, "AutoFallback", fixture.categoryReason};
            LogMessage(Logger::INFO, "Auto category fallback: " + fixture.name + " -> " + fixture.category + " [" +
                                         fixture.categoryReason + "]");
            return;
        }
    }
    if (!key.empty())
        state.categories[key] = {fixture.category,
                                 fixture.categorySource.empty() ? std::string("Manual") : fixture.categorySource,
                                 fixture.categoryReason.empty() ? std::string("cached") : fixture.categoryReason};
    if (!fixture.category.empty() && !fixture.typeName.empty() && fixture.categorySource == "Manual")
        RecordFixtureCategoryInDictionary(state, fixture.typeName, fixture.category, entry);
}

}  // namespace

void ReadFixtureInfoUserData(const XMLElement* element, Fixture& fixture) {
    if (const XMLElement* info = FindFixtureInfo(element)) {
        if (const char* category = ChildText(*info, "Category"))
            fixture.category = NormalizeFixtureCategory(Trim(category));
        if (const char* source = ChildText(*info, "CategorySource"))
            fixture.categorySource = Trim(source);
        if (const char* reason = ChildText(*info, "CategoryReason"))
            fixture.categoryReason = Trim(reason);
        if (!fixture.category.empty() && fixture.categorySource.empty())
            fixture.categorySource = "Manual";
        if (fixture.categorySource == "Manual")
            fixture.categoryReason.clear();
    }
}

const std::optional<FixtureDictionaryEntry>& GetCachedDictionaryEntry(FixtureDictionaryMemo& cache,
                                                                      const std::string& typeName) {
    static const std::optional<FixtureDictionaryEntry> kNone;
    if (typeName.empty())
        return kNone;
    if (const auto it = cache.find(typeName); it != cache.end())
        return it->second;
    return cache.emplace(typeName, LookupFixtureDictionaryEntry(typeName)).first->second;
}

void RecordFixtureCategoryInDictionary(FixtureImportState& state, const std::string& typeName,
                                       const std::string& category,
                                       const std::optional<FixtureDictionaryEntry>& entry) {
    const std::string entryFile = entry ? entry->file : std::string();
    // Names with the same key form share one dictionary entry.
    const std::string key = NormalizeDictionaryKey(typeName);
    if (const auto it = state.writtenCategories.find(key); it != state.writtenCategories.end()) {
        if (it->second.category == category)
            return;
    } else if (entry && entry->file.empty() && entry->category == category) {
        // An entry without a file already holding the category: the write
        // would change nothing (no other entry shares a file with it).
        state.writtenCategories[key] = {category, entryFile};
        return;
    }
    SetFixtureDictionaryCategoryForType(typeName, category);
    // The write also gives the category to every entry of the same GDTF
    // file: what this import wrote for those before no longer holds.
    if (!entryFile.empty()) {
        for (auto it = state.writtenCategories.begin(); it != state.writtenCategories.end();) {
            const bool sameFile =
                IsSameGdtfFile(it->second.file, entryFile) || HasSameFileName(it->second.file, entryFile);
            if (it->first != key && sameFile && it->second.category != category)
                it = state.writtenCategories.erase(it);
            else
                ++it;
        }
    }
    state.writtenCategories[key] = {category, entryFile};
}

void ParseFixtureNode(MvrImportContext& context, const XMLElement& element, const std::string& layer,
                      const Matrix& world) {
    Fixture fixture;
    ReadObjectIdentity(context.usedUuids, "Fixture", element, layer, world, fixture);

    RestoreStoredName(element, fixture);

    fixture.fixtureIdText = ReadChildText(&element, "FixtureID");
    ReadIntChild(element, "FixtureIDNumeric", fixture.fixtureIdNumeric);
    int number = fixture.fixtureIdNumeric;
    if (number < 1 && !fixture.fixtureIdText.empty()) {
        number = ReadDecimalPrefix(fixture.fixtureIdText.c_str());
        fixture.fixtureIdNumeric = number;
    }
    fixture.fixtureId = number;
    ForgetAssignedIds(element, fixture);
    ReadIntChild(element, "UnitNumber", fixture.unitNumber);
    ReadIntChild(element, "CustomId", fixture.customId);
    ReadIntChild(element, "CustomIdType", fixture.customIdType);

    fixture.gdtfSpec = ReadChildText(&element, "GDTFSpec");
    fixture.gdtfMode = ReadChildText(&element, "GDTFMode");
    fixture.focus = ReadChildText(&element, "Focus");
    fixture.function = ReadChildText(&element, "Function");
    RestoreStoodInType(element, fixture);

    ResolveElementPosition(context, ReadChildText(&element, "Position"), fixture.position, fixture.positionName);

    if (const char* color = ChildText(element, "Color"))
        fixture.color = CieColorTextToHex(color);
    if (const char* power = ChildText(element, "PowerConsumption"))
        TryParseFloat(std::string(TrimAsciiWhitespace(power)), fixture.powerConsumptionW);
    if (const char* weight = ChildText(element, "Weight"))
        TryParseFloat(weight, fixture.weightKg);

    if (!fixture.gdtfSpec.empty()) {
        fixture.gdtfSpec = context.importer.RemapGdtfSpec(ConfineSceneReference(fixture.gdtfSpec, "GDTFSpec"));
        const std::string path = ResolveGdtfPathCached(context, fixture.gdtfSpec);
        // A reference to a file the package does not hold is kept as
        // written (case included), so the type is not lost.
        if (GdtfPathExists(context, path))
            fixture.gdtfSpec = ResolveGdtfSpecRelative(context, fixture.gdtfSpec);
        const GdtfTypeInfo& info = LookupGdtfTypeInfo(context, path);
        fixture.typeName = info.typeName;
        if (info.hasPhysicalValues) {
            if (fixture.weightKg == 0.0f)
                fixture.weightKg = info.weightKg;
            if (fixture.powerConsumptionW == 0.0f)
                fixture.powerConsumptionW = info.powerW;
        }
    }

    ReadFixtureInfoUserData(&element, fixture);
    const std::string key = fixture.typeName.empty() ? fixture.gdtfSpec : fixture.typeName;
    const std::optional<FixtureDictionaryEntry>& entry =
        GetCachedDictionaryEntry(context.fixtures.dictionaryEntries, fixture.typeName);
    DecideCategory(context, fixture, key, entry);

    if (const auto it = context.scene.positions.find(fixture.position); it != context.scene.positions.end())
        fixture.positionName = it->second;
    ReadChildFlag(&element, "DMXInvertPan", fixture.dmxInvertPan);
    ReadChildFlag(&element, "DMXInvertTilt", fixture.dmxInvertTilt);
    ReadDmxAddress(element, fixture);
    if (const char* matrix = ChildText(element, "Matrix"))
        fixture.matrixText = matrix;
    KeepUnmodelledChildren(element, fixture);

    if (context.resolveDictionary && !fixture.typeName.empty() && entry && !entry->file.empty() &&
        !context.fixtures.conflictRows.count(fixture.typeName))
        context.fixtures.conflictRows.emplace(fixture.typeName,
                                              GdtfConflict{fixture.typeName, fixture.gdtfSpec, entry->file});

    context.scene.fixtures[fixture.uuid] = std::move(fixture);
}
