/*
 * Moves label overrides between one JSON text in the configuration and typed records, and chooses
 * between a record and the global setting when a value is asked for. Loading and saving walk the
 * same tables, which pair each stored key with a member pointer, so the two directions share one
 * spelling of the keys. A setter loads the whole map, changes one field in the listed records and
 * writes the whole map back; nothing is cached between calls. The effective getters do not parse
 * the JSON: the caller passes in a record it has loaded, or null for a fixture without one.
 */
#include "viewer2d/labels/label_overrides.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/config/config_manager.h"

namespace {

constexpr const char* kSetting = "label_fixture_overrides";
// Indexed by the clamped view, so this order fixes the meaning of the slots too: slot 1 of every
// per-view array is front.
const char* const kViewSuffix[3] = {"top", "front", "side"};

// The stored keys of the fields.
const std::pair<const char*, std::array<std::optional<bool>, 3> LabelOverride::*> kFlagKeys[] = {
    {"showLabelName", &LabelOverride::showName},
    {"showLabelId", &LabelOverride::showId},
    {"showLabelDmx", &LabelOverride::showDmx}};
// A row added here is loaded and saved without further code, but HasAnyValue names the fields by
// hand and must grow with it; otherwise a record holding just the new field is dropped on load and
// on save.
const std::pair<const char*, std::array<std::optional<float>, 3> LabelOverride::*> kOffsetKeys[] = {
    {"labelOffsetDistance", &LabelOverride::offsetDistance}, {"labelOffsetAngle", &LabelOverride::offsetAngle}};
// One number per fixture instead of one per view, hence ReadNumber and WriteNumber and not the
// slot functions.
const std::pair<const char*, std::optional<float> LabelOverride::*> kSizeKeys[] = {
    {"labelFontSizeName", &LabelOverride::fontSizeName},
    {"labelFontSizeId", &LabelOverride::fontSizeId},
    {"labelFontSizeDmx", &LabelOverride::fontSizeDmx}};

// A view of -1 becomes 0 and 7 becomes 2. The results index arrays of three, so an unclamped view
// would reach past their ends.
int ClampView(int view) { return std::clamp(view, 0, 2); }

template <typename T>
bool AnySlot(const std::array<std::optional<T>, 3>& slots) {
    // Asks for presence, not truth: a slot holding false counts, which lets a fixture hide a line
    // that the view's setting shows.
    return std::any_of(slots.begin(), slots.end(), [](const auto& slot) { return slot.has_value(); });
}

// The position in the JSON array is the view. [true, null, false] sets slots 0 and 2 and leaves
// slot 1 unset; a shorter array leaves the rest unset, and elements after the third are ignored.
void ReadBoolSlots(const nlohmann::json& entry, const char* key, std::array<std::optional<bool>, 3>& slots) {
    const auto found = entry.find(key);
    if (found == entry.end() || !found->is_array())
        return;
    for (std::size_t i = 0; i < 3 && i < found->size(); ++i) {
        // get<bool> throws on another JSON type, so this test keeps one odd element from ending
        // the whole load. It also passes over the nulls that WriteSlots puts in for unset slots.
        if ((*found)[i].is_boolean())
            slots[i] = (*found)[i].get<bool>();
    }
}

// Like ReadBoolSlots, but is_number admits integers as well as fractions: [1, 0.5, null] gives
// 1.0, 0.5 and an unset slot.
void ReadNumberSlots(const nlohmann::json& entry, const char* key, std::array<std::optional<float>, 3>& slots) {
    const auto found = entry.find(key);
    if (found == entry.end() || !found->is_array())
        return;
    for (std::size_t i = 0; i < 3 && i < found->size(); ++i) {
        if ((*found)[i].is_number())
            slots[i] = (*found)[i].get<float>();
    }
}

void ReadNumber(const nlohmann::json& entry, const char* key, std::optional<float>& field) {
    const auto found = entry.find(key);
    if (found != entry.end() && found->is_number())
        field = found->get<float>();
}

// Once one slot is set all three positions are written, because the position carries the view: a
// value for front alone becomes [null, value, null]. With no slot set the key is left out of the
// entry.
template <typename T>
void WriteSlots(nlohmann::json& entry, const char* key, const std::array<std::optional<T>, 3>& slots) {
    if (!AnySlot(slots))
        return;
    nlohmann::json array = nlohmann::json::array();
    for (const auto& slot : slots) {
        if (slot) {
            if constexpr (std::is_same_v<T, float>) {
                // The JSON library holds fractions as double. 0.1f is therefore written as
                // 0.10000000149011612, which narrows back to the same float on loading.
                array.push_back(static_cast<double>(*slot));
            } else {
                array.push_back(*slot);
            }
        } else {
            array.push_back(nullptr);
        }
    }
    entry[key] = std::move(array);
}

void WriteNumber(nlohmann::json& entry, const char* key, const std::optional<float>& field) {
    if (field)
        entry[key] = static_cast<double>(*field);
}

// Loads once and saves once however many fixtures are listed. Indexing the map creates an empty
// record for a fixture that had none, and a UUID listed twice is just set twice to the same value.
template <typename Set>
void ApplyToAll(ConfigManager& config, const std::vector<std::string>& uuids, Set&& set) {
    if (uuids.empty())
        return;
    LabelOverrides overrides = LoadLabelOverrides(config);
    for (const std::string& uuid : uuids) {
        if (!uuid.empty())
            set(overrides[uuid]);
    }
    SaveLabelOverrides(config, overrides);
}

}  // namespace

// Load and save both use this to drop records that override nothing. The font sizes are tested as
// optionals, so a size of 0 still counts as a value.
bool LabelOverride::HasAnyValue() const {
    return AnySlot(showName) || AnySlot(showId) || AnySlot(showDmx) || AnySlot(offsetDistance) ||
           AnySlot(offsetAngle) || fontSizeName || fontSizeId || fontSizeDmx;
}

LabelOverrides LoadLabelOverrides(const ConfigManager& config) {
    LabelOverrides overrides;
    const std::optional<std::string> text = config.GetValue(kSetting);
    if (!text || text->empty())
        return overrides;
    // With exceptions switched off, malformed text comes back as a discarded value, which the next
    // test catches, instead of a throw.
    const nlohmann::json root = nlohmann::json::parse(*text, nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return overrides;
    for (const auto& [uuid, entry] : root.items()) {
        if (!entry.is_object())
            continue;
        LabelOverride record;
        for (const auto& [key, member] : kFlagKeys)
            ReadBoolSlots(entry, key, record.*member);
        for (const auto& [key, member] : kOffsetKeys)
            ReadNumberSlots(entry, key, record.*member);
        for (const auto& [key, member] : kSizeKeys)
            ReadNumber(entry, key, record.*member);
        // An entry with nothing recognised in it is not kept. As saving rebuilds the object from
        // the records alone, such entries, and unknown keys inside kept ones, vanish from the
        // setting at the next save.
        if (record.HasAnyValue())
            overrides.emplace(uuid, std::move(record));
    }
    return overrides;
}

void SaveLabelOverrides(ConfigManager& config, const LabelOverrides& overrides) {
    // The library's default object sorts its keys, so equal overrides give the same text whatever
    // order the unordered map yields them in.
    nlohmann::json root = nlohmann::json::object();
    for (const auto& [uuid, record] : overrides) {
        if (!record.HasAnyValue())
            continue;
        nlohmann::json entry = nlohmann::json::object();
        for (const auto& [key, member] : kFlagKeys)
            WriteSlots(entry, key, record.*member);
        for (const auto& [key, member] : kOffsetKeys)
            WriteSlots(entry, key, record.*member);
        for (const auto& [key, member] : kSizeKeys)
            WriteNumber(entry, key, record.*member);
        // An entry can be empty here only if HasAnyValue counts a field that none of the tables
        // lists.
        if (!entry.empty())
            root[uuid] = std::move(entry);
    }
    if (root.empty()) {
        config.RemoveValue(kSetting);
    } else {
        // dump throws when a UUID is not valid UTF-8; that happens before SetValue is called, so
        // the setting then keeps its former text.
        config.SetValue(kSetting, root.dump());
    }
}

// The view is clamped once and captured, so every listed fixture changes the same slot. The other
// slots and fields are written back as they were loaded.
void SetLabelShowNameOverride(ConfigManager& config, const std::vector<std::string>& uuids, int view, bool value) {
    const int v = ClampView(view);
    ApplyToAll(config, uuids, [&](LabelOverride& o) { o.showName[v] = value; });
}
void SetLabelShowIdOverride(ConfigManager& config, const std::vector<std::string>& uuids, int view, bool value) {
    const int v = ClampView(view);
    ApplyToAll(config, uuids, [&](LabelOverride& o) { o.showId[v] = value; });
}
void SetLabelShowDmxOverride(ConfigManager& config, const std::vector<std::string>& uuids, int view, bool value) {
    const int v = ClampView(view);
    ApplyToAll(config, uuids, [&](LabelOverride& o) { o.showDmx[v] = value; });
}
void SetLabelOffsetDistanceOverride(ConfigManager& config, const std::vector<std::string>& uuids, int view,
                                    float value) {
    const int v = ClampView(view);
    ApplyToAll(config, uuids, [&](LabelOverride& o) { o.offsetDistance[v] = value; });
}
// The angle is stored as given, without wrapping: 370 stays 370.
void SetLabelOffsetAngleOverride(ConfigManager& config, const std::vector<std::string>& uuids, int view, float value) {
    const int v = ClampView(view);
    ApplyToAll(config, uuids, [&](LabelOverride& o) { o.offsetAngle[v] = value; });
}
void SetLabelFontSizeNameOverride(ConfigManager& config, const std::vector<std::string>& uuids, float value) {
    ApplyToAll(config, uuids, [&](LabelOverride& o) { o.fontSizeName = value; });
}
void SetLabelFontSizeIdOverride(ConfigManager& config, const std::vector<std::string>& uuids, float value) {
    ApplyToAll(config, uuids, [&](LabelOverride& o) { o.fontSizeId = value; });
}
void SetLabelFontSizeDmxOverride(ConfigManager& config, const std::vector<std::string>& uuids, float value) {
    ApplyToAll(config, uuids, [&](LabelOverride& o) { o.fontSizeDmx = value; });
}

namespace {

// The override's slot for the clamped view when it has a value, else the
// view's setting ("<prefix><top|front|side>").
template <typename T>
T EffectiveSlot(const ConfigManager& config, const LabelOverride* override,
                std::array<std::optional<T>, 3> LabelOverride::*field, const char* prefix, int view) {
    const int v = ClampView(view);
    // The condition tests whether the slot is filled, not its value, so an override of false wins
    // over a setting of 1.
    if (override && (override->*field)[v])
        return *(override->*field)[v];
    // Flags are kept as numbers as well, so both kinds are read with GetFloat: view 1 and the
    // prefix "label_show_name_" read "label_show_name_front".
    const float stored = config.GetFloat(std::string(prefix) + kViewSuffix[v]);
    if constexpr (std::is_same_v<T, bool>) {
        return stored != 0.0f;  // a NaN counts as shown
    } else {
        return stored;
    }
}

}  // namespace

// The member pointer decides the template type, and with it whether the stored number is returned
// as it is or turned into a flag.
bool GetEffectiveLabelShowName(const ConfigManager& config, const LabelOverride* override, int view) {
    return EffectiveSlot(config, override, &LabelOverride::showName, "label_show_name_", view);
}
bool GetEffectiveLabelShowId(const ConfigManager& config, const LabelOverride* override, int view) {
    return EffectiveSlot(config, override, &LabelOverride::showId, "label_show_id_", view);
}
bool GetEffectiveLabelShowDmx(const ConfigManager& config, const LabelOverride* override, int view) {
    return EffectiveSlot(config, override, &LabelOverride::showDmx, "label_show_dmx_", view);
}
float GetEffectiveLabelOffsetDistance(const ConfigManager& config, const LabelOverride* override, int view) {
    return EffectiveSlot(config, override, &LabelOverride::offsetDistance, "label_offset_distance_", view);
}
float GetEffectiveLabelOffsetAngle(const ConfigManager& config, const LabelOverride* override, int view) {
    return EffectiveSlot(config, override, &LabelOverride::offsetAngle, "label_offset_angle_", view);
}
// An override of 0 is returned as 0; just a null record or an unset field falls back to the global
// size.
float GetEffectiveLabelFontSizeName(const ConfigManager& config, const LabelOverride* override) {
    return override && override->fontSizeName ? *override->fontSizeName : config.GetFloat("label_font_size_name");
}
float GetEffectiveLabelFontSizeId(const ConfigManager& config, const LabelOverride* override) {
    return override && override->fontSizeId ? *override->fontSizeId : config.GetFloat("label_font_size_id");
}
float GetEffectiveLabelFontSizeDmx(const ConfigManager& config, const LabelOverride* override) {
    return override && override->fontSizeDmx ? *override->fontSizeDmx : config.GetFloat("label_font_size_dmx");
}
