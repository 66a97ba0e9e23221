/*
 * Keeps the program's settings as a map of texts, and ties them to the open project's scene,
 * selection, layers and undo history. Values come from the user's file at construction or from a
 * project package; in both cases they pass one reader, replace the whole map, and are then
 * completed with defaults and brought into range. Later changes go through StoreValue, which
 * normalises numbers and tells whether anything changed, so that the project is marked modified
 * only for real changes. A suppress flag, held by scope objects, silences that marking during
 * loads and resets. Opening a project sets the user's machine settings aside and puts them back
 * afterwards, and saving leaves them out of the package.
 */
#include "core/config/config_manager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/base/atomic_file.h"
#include "core/base/json_text_caps.h"
#include "core/config/credential_scramble.h"
#include "core/config/credential_store.h"
#include "core/config/layouts_config_hook.h"
#include "core/base/logger.h"
#include "core/base/path_utils.h"
#include "core/config/project_scene_io.h"
#include "core/config/project_utils.h"
#include "core/base/string_set_json.h"
#include "core/base/text_caps.h"
#include "core/base/text_utils.h"

namespace {

// A value under this key never enters the settings map: the file reader sets it apart, StoreValue
// refuses it, and SettingsToJsonText leaves it out.
constexpr const char* kPasswordKey = "gdtf_password";
constexpr const char* kUsernameKey = "gdtf_username";
// Made once: the undo steps read and write this setting on every step.
const std::string& LayoutsKey() {
    static const std::string key = "layouts_collection";
    return key;
}
constexpr const char* kHiddenFixtureTypesKey = "view_hidden_fixture_types";
constexpr const char* kHiddenLayersKey = "view_hidden_layers";
constexpr const char* kDarkModeKey = "view2d_dark_mode";
// The folder each kind of file dialog last chose a file in: a JSON object
// from the dialog's kind to the folder (UTF-8).
constexpr const char* kFileDialogFoldersKey = "file_dialog_folders";
// The selection a project was saved with, one list per kind of item, the
// UUIDs separated by spaces.
constexpr const char* kSelectedFixturesKey = "selected_fixtures";
constexpr const char* kSelectedTrussesKey = "selected_trusses";
constexpr const char* kSelectedSupportsKey = "selected_supports";
constexpr const char* kSelectedSceneObjectsKey = "selected_scene_objects";
constexpr const char* kUserConfigFileName = "user_config.json";
constexpr const char* kRefusedSuffix = ".refused";

constexpr const char* kFixtureColumnsKey = "fixture_print_columns";
constexpr const char* kTrussColumnsKey = "truss_print_columns";
constexpr const char* kSupportColumnsKey = "support_print_columns";
constexpr const char* kSceneObjectColumnsKey = "sceneobject_print_columns";

// A default for a setting kept as plain text. Entries with resetToo false, such as
// rider_layer_mode, are filled in at construction but are absent after Reset.
struct TextDefault {
    const char* key;
    const char* value;
    bool resetToo;  // also seeded by Reset
};
constexpr TextDefault kTextDefaults[] = {
    {"ui_distance_unit_system", "metric", true},
    {"ui_weight_unit_system", "metric", true},
    {"rider_autopatch", "1", true},
    {"rider_layer_mode", "position", false},
    {"viewer3d_render_style", "standard", true},
};

// Column lists that are filled in whenever a settings file was loaded and at construction. Reset
// does not seed them, so the lists read as empty after it.
struct ColumnDefault {
    const char* key;
    const char* value;
};
constexpr ColumnDefault kColumnDefaults[] = {
    {kFixtureColumnsKey, "position,id,type"},
    {kTrussColumnsKey, "position,type,length"},
    {kSupportColumnsKey, "position,type,height"},
    {kSceneObjectColumnsKey, "position,name,type"},
};

// Construction must not come back to ConfigManager::Get (the process-wide
// object is still being built); this counts the constructions running on
// this thread so that a re-entry stops with a clear message instead of a
// dead lock.
thread_local int t_constructionDepth = 0;

// Counts down in the destructor, so the depth is right again even if the construction throws.
struct ConstructionScope {
    ConstructionScope() { ++t_constructionDepth; }
    ~ConstructionScope() { --t_constructionDepth; }
};

void LogWarning(const std::string& message) { Logger::Instance().Log(Logger::WARN, message); }

// Settings that hold a document of their own (the layouts, lists of items,
// the GDTF Share fixture list) are read whole up to kMaxSettingDocumentBytes
// and left out beyond it, as a cut document would not read; every other
// value is a short one (kMaxSettingTextBytes) and is cut.
bool IsSettingDocument(std::string_view key) {
    // A new setting that holds JSON or a long list belongs in this table, or the reader cuts its
    // text at the short limit and it no longer parses.
    static constexpr std::string_view kDocuments[] = {
        "layouts_collection",   "gdtf_fixture_list",     "label_fixture_overrides", kFileDialogFoldersKey,
        kHiddenFixtureTypesKey, kHiddenLayersKey,        kSelectedFixturesKey,      kSelectedTrussesKey,
        kSelectedSupportsKey,   kSelectedSceneObjectsKey};
    return std::find(std::begin(kDocuments), std::end(kDocuments), key) != std::end(kDocuments);
}

// Where the string value of a member `key` lies in `bytes`, from `from`
// on: the member's name starts at `name`, its value (quotes included) runs
// from `value` to `end` (one past the closing quote, or npos when the value
// is cut short by a line end or the end of the file).
struct MemberSpan {
    std::size_t name = std::string::npos;
    std::size_t value = std::string::npos;
    std::size_t end = std::string::npos;
};

// Works on raw text because it serves files that do not parse. It does not track nesting, so a
// member inside an inner object is found as well.
MemberSpan FindMember(const std::string& bytes, const std::string& key, std::size_t from) {
    const std::string quoted = "\"" + key + "\"";
    for (std::size_t at = bytes.find(quoted, from); at != std::string::npos; at = bytes.find(quoted, at + 1)) {
        std::size_t i = bytes.find_first_not_of(" \t\r\n", at + quoted.size());
        // The same quoted word may also be a value; without a colon after it, it is no member name
        // and the search goes on.
        if (i == std::string::npos || bytes[i] != ':')
            continue;
        MemberSpan span;
        span.name = at;
        i = bytes.find_first_not_of(" \t\r\n", i + 1);
        if (i == std::string::npos || bytes[i] != '"')
            return span;  // no string value to be seen: only the name is known
        span.value = i;
        std::size_t end = i + 1;
        // A backslash takes the next character with it, so an escaped quote does not end the
        // value. This can carry `end` past the last byte, which is why the size is tested again
        // below.
        while (end < bytes.size() && bytes[end] != '"' && bytes[end] != '\n')
            end += bytes[end] == '\\' ? 2 : 1;
        if (end < bytes.size() && bytes[end] == '"')
            span.end = end + 1;
        return span;
    }
    return {};
}

// The text of a string member `key` found anywhere in `bytes`, for a file
// that does not parse as a whole; nothing when no complete member is found.
std::optional<std::string> FindStringMember(const std::string& bytes, const std::string& key) {
    for (MemberSpan span = FindMember(bytes, key, 0); span.name != std::string::npos;
         span = FindMember(bytes, key, span.name + 1)) {
        // An incomplete member is passed over, as a later one with the same name may be whole.
        if (span.end == std::string::npos)
            continue;
        try {
            // Parsing the quoted piece alone turns its escapes into characters. If that fails, the
            // loop moves on to the next member of that name.
            return nlohmann::json::parse(bytes.substr(span.value, span.end - span.value)).get<std::string>();
        } catch (const nlohmann::json::exception&) {
        }
    }
    return std::nullopt;
}

// `bytes` without any "gdtf_password" member. A file that parses is written
// again without it; in one that does not, each member is cut out as text: a
// complete one with the comma after it, one cut short up to its line end.
std::string WithoutPasswordText(std::string bytes) {
    try {
        std::istringstream in(bytes);
        nlohmann::json document;
        in >> document;
        // A document that parses but is no object, such as an array, falls through to the text
        // search below.
        if (document.is_object()) {
            if (!document.contains(kPasswordKey))
                return bytes;
            document.erase(kPasswordKey);
            // The replace handler puts a substitute character for invalid UTF-8 instead of
            // throwing, so the copy can still be written.
            return document.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
        }
    } catch (const nlohmann::json::exception&) {
    }
    // The next search starts at the same position, since the erased text has moved the rest up.
    // Each round removes at least the member's name, so the loop ends.
    for (MemberSpan span = FindMember(bytes, kPasswordKey, 0); span.name != std::string::npos;
         span = FindMember(bytes, kPasswordKey, span.name)) {
        std::size_t end = span.end;
        if (end != std::string::npos) {
            // Taking the comma along keeps two commas from meeting: from {"gdtf_password": "x",
            // "a": "1"} what stays is { "a": "1"}.
            const std::size_t next = bytes.find_first_not_of(" \t", end);
            if (next != std::string::npos && bytes[next] == ',')
                end = next + 1;
        } else {
            // Without a closing quote the value's extent is unknown, so the rest of the line goes,
            // or the rest of the file if no line end follows.
            end = bytes.find('\n', span.name);
        }
        bytes.erase(span.name, end == std::string::npos ? std::string::npos : end - span.name);
    }
    return bytes;
}

std::string UtcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    // The caller's own structure is filled, so other threads that convert times do not share a
    // buffer with this one.
    gmtime_r(&now, &parts);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

// Writes `bytes` to a new file "<path>.refused-<UTC time>[-n]" readable by
// the user only; the path written, or empty.
std::filesystem::path KeepRefusedCopy(const std::filesystem::path& path, const std::string& bytes) {
    const std::string base = PathToUtf8String(path.filename()) + kRefusedSuffix + "-" + UtcStamp();
    // The first try has no number; if the name is taken, "-2" to "-999" follow, which covers
    // several refusals within one second.
    for (int n = 1; n < 1000; ++n) {
        const std::filesystem::path candidate =
            path.parent_path() / PathFromUtf8(n == 1 ? base : base + "-" + std::to_string(n));
        // O_EXCL makes the call fail if the name exists, so an earlier copy is never overwritten
        // and no check beforehand is needed. The mode applies from creation, leaving no moment in
        // which others could open the file.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return {};
        }
        const bool written = WriteAllToDescriptor(fd, bytes);
        const bool synced = ::fsync(fd) == 0;
        const bool closed = ::close(fd) == 0;
        // The three results are gathered first, so the descriptor is closed even after a failed
        // write. A copy that is not known to be complete on disk is removed rather than named to
        // the user.
        if (written && synced && closed)
            return candidate;
        std::error_code ignored;
        std::filesystem::remove(candidate, ignored);
        return {};
    }
    return {};
}

// False means the content is unusable, though `bytes` may already hold a part of it. An empty file
// is read successfully.
bool ReadFileBytes(const std::filesystem::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::string TrimSpacesAndTabs(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    // Cannot be npos here, as the first search has already found a character to keep.
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

// --- Number texts -----------------------------------------------------------

bool ReadWholeFloat(const std::string& text, float& value) {
    float parsed = 0.0f;
    // `value` is left alone on failure, which GetFloat relies on to keep its default. NaN counts
    // as unreadable because it compares false with both limits and would slip through a clamp.
    if (!TryParseFloat(text, parsed) || std::isnan(parsed))
        return false;
    value = parsed;
    return true;
}

std::string FormatSettingFloat(float value) {
    char buffer[64];
    // to_chars ignores the locale, so the decimal sign is a point everywhere. The longest finite
    // float takes 47 characters (sign, 39 digits, point, six decimals) and fits the buffer; 0.35f
    // becomes "0.350000".
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return "0.000000";
    return std::string(buffer, result.ptr);
}

std::optional<std::string> SettingsToJsonText(const std::unordered_map<std::string, std::string>& values) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : values) {
        if (key != kPasswordKey)
            object[key] = value;
    }
    // Strict handling throws on text that is not valid UTF-8. The callers then write nothing, and
    // the file on disk stays as it was.
    try {
        // The library's objects keep their keys in ascending byte order.
        return object.dump(4, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// --- Instance and construction --------------------------------------------

ConfigManager& ConfigManager::Get() {
    // Has to come before the static below: entering its initialisation again from the same thread
    // would hang or be undefined.
    if (t_constructionDepth > 0) {
        std::fputs("ConfigManager::Get was called while the settings store is being constructed.\n", stderr);
        std::abort();
    }
    static ConfigManager instance;
    return instance;
}

ConfigManager::ConfigManager() {
    // The order of the steps matters. Ranges are registered first, since storing and normalising
    // look them up. The file is read before the defaults, which only fill gaps, and the layouts
    // are read from the finished settings. The seeding is repeated after LoadUserConfig because
    // that returns early when there is no usable file. The revision is reset last, so a new store
    // starts without changes.
    ConstructionScope construction;
    ScopedSuppressModified suppress(*this);
    RegisterDefaultVariables();
    LoadUserConfig();
    SeedTextDefaults(/*includeConstructionOnly=*/true);
    SeedPrintColumns();
    NormalizeRegisteredNumbers();
    RunLayoutsLoadFromConfig(*this);
    layerState_.currentLayer = kNoLayerName;
    projectSession_.ResetRevision();
}

void ConfigManager::RegisterDefaultVariables() {
    // Wraps the registration for numbers: key, default, lower and upper limit, then the older or
    // alternative keys a value may be taken from.
    const auto reg = [this](const std::string& key, float def, float min, float max,
                            std::vector<std::string> aliases = {}) {
        RegisterVariable(key, "float", def, min, max, std::move(aliases));
    };
    reg("camera_yaw", 0, -180, 180);
    reg("camera_pitch", 20, -89, 89);
    reg("camera_distance", 30, 0.5f, 500);
    for (const char* axis : {"x", "y", "z"})
        reg(std::string("camera_target_") + axis, 0, -1000, 1000);
    const float heights[] = {10, 9.5f, 9, 8.5f, 9, 8.5f};
    // The keys count from 1 while the array counts from 0: rider_lx1_height gets 10 and
    // rider_lx4_height gets 8.5.
    for (int i = 0; i < 6; ++i)
        reg("rider_lx" + std::to_string(i + 1) + "_height", heights[i], 0, 100);
    const float positions[] = {-2, 2, 4, 6, 8, 10};
    for (int i = 0; i < 6; ++i)
        reg("rider_lx" + std::to_string(i + 1) + "_pos", positions[i], -100, 100);
    for (int i = 0; i < 6; ++i)
        reg("rider_lx" + std::to_string(i + 1) + "_margin", 0.2f, 0, 10);
    reg("grid_show", 1, 0, 1);
    reg("grid_style", 0, 0, 2);
    for (const char* channel : {"r", "g", "b"})
        reg(std::string("grid_color_") + channel, 0.35f, 0, 1);
    reg("grid_draw_above", 0, 0, 1);
    reg("ruler_show", 1, 0, 1);
    reg("ruler_tick_small_m", 0.1f, 0.01f, 10);
    reg("ruler_tick_large_m", 0.2f, 0.01f, 10);
    for (const char* axis : {"x", "y", "z"})
        reg(std::string("ruler_axis_") + axis + "_position", 0, -100, 100);
    // The two loops register nine keys, from ruler_axis_x_color_r to ruler_axis_z_color_b, each 0
    // by default.
    for (const char* axis : {"x", "y", "z"})
        for (const char* channel : {"r", "g", "b"})
            reg(std::string("ruler_axis_") + axis + "_color_" + channel, 0, 0, 1);
    reg("print_include_grid", 1, 0, 1);
    // The aliases are tried in the order given here, and only when the settings lack the key
    // itself.
    reg("print_viewer2d_page_size", 0, 0, 1, {"print_plan_page_size", "print_page_size"});
    reg("print_viewer2d_landscape", 0, 0, 1, {"print_plan_landscape", "print_landscape"});
    reg("print_use_simplified_footprints", 1, 0, 1, {"use_simplified_footprints"});
    for (const char* what : {"name", "id", "dmx"})
        reg(std::string("label_show_") + what, 1, 0, 1);
    // These nine switches per view, such as label_show_dmx_side, exist beside the three general
    // ones above and do not depend on them here.
    for (const char* what : {"name", "id", "dmx"})
        for (const char* view : {"top", "front", "side"})
            reg(std::string("label_show_") + what + "_" + view, 1, 0, 1);
    reg("label_font_size_name", 3, 1, 5);
    reg("label_font_size_id", 2, 1, 5);
    reg("label_font_size_dmx", 4, 1, 5);
    for (const char* view : {"top", "front", "side"}) {
        reg(std::string("label_offset_distance_") + view, 0.5f, 0, 1);
        reg(std::string("label_offset_angle_") + view, 180, 0, 360);
    }
    reg("view2d_offset_x", 0, -1000000, 1000000);
    reg("view2d_offset_y", 0, -1000000, 1000000);
    reg("view2d_zoom", 1, 0.1f, 100);
    reg("view2d_render_mode", 2, 0, 4);
    reg("view2d_view", 0, 0, 2);
    reg("view2d_dark_mode", 1, 0, 1);
    reg("view2d_top_fixtures_inverted", 1, 0, 1);
    reg("viewer3d_aa_quality", 1, 0, 2);
    for (const char* key :
         {"viewer3d_adaptive_line_profile", "viewer3d_skip_labels_when_moving", "viewer3d_skip_outlines_when_moving",
          "viewer3d_skip_capture_when_moving", "viewer3d_fast_interaction_mode", "viewer3d_ambient_occlusion",
          "viewer3d_ambient_occlusion_strength"})
        reg(key, 1, 0, 1);
    reg("render_culling_enabled", 1, 0, 1);
    reg("render_culling_min_pixels_3d", 2, 0, 64);
    reg("render_culling_min_pixels_2d", 1, 0, 64);
    reg("mvr_import_detailed_log", 0, 0, 1);
    reg("mvr_truss_geometry_authority", 0, 0, 1);
    reg("label_optimizations_enabled", 1, 0, 1);
    reg("label_max_fixtures", 250, 0, 5000);
    reg("label_max_trusses", 150, 0, 5000);
    reg("label_max_objects", 150, 0, 5000);
}

// --- Settings ---------------------------------------------------------------

std::optional<std::string> ConfigManager::GetValue(const std::string& key) const {
    // An absent setting gives nullopt, which differs from a setting that holds an empty text.
    auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

// Avoids the copy that GetValue makes. The pointer holds until the setting is removed or the map
// is cleared or replaced, so it must not be kept across a load or Reset.
const std::string* ConfigManager::FindValue(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

bool ConfigManager::HasValue(const std::string& key) const { return values_.find(key) != values_.end(); }

// True only when the stored text really changed. It does not touch the modified state; SetValue
// adds that, and seeding calls this method directly.
bool ConfigManager::StoreValue(const std::string& key, const std::string& value) {
    if (key == kPasswordKey)
        return false;
    // Only a number is written in another form than given; any other text
    // is compared as it is and copied only when it changes (the layouts
    // text, written back on every undo step, is usually unchanged).
    std::optional<std::string> number;
    auto var = variables_.find(key);
    if (var != variables_.end() && var->second.type == "float") {
        float parsed = 0.0f;
        // For camera_pitch, limited to -89 and 89, the text "95" is stored as "89.000000". A text
        // that is no number is stored as given, and GetFloat then answers with the default.
        if (ReadWholeFloat(value, parsed))
            number = FormatSettingFloat(std::clamp(parsed, var->second.minValue, var->second.maxValue));
    }
    const std::string& text = number ? *number : value;
    // try_emplace copies the text only if the key is new, and otherwise hands back the existing
    // entry for comparison.
    auto [it, inserted] = values_.try_emplace(key, text);
    if (inserted)
        return true;
    if (it->second == text)
        return false;
    it->second = text;
    return true;
}

void ConfigManager::MarkModifiedUnlessSuppressed(const std::string& key) {
    // The changed value itself is already stored at this point; suppression affects only the
    // project's modified state.
    if (suppressModified_)
        return;
    // The undo snapshots hold the layouts text, so undo brings it back with
    // the rest; no other setting is in them.
    if (key == LayoutsKey())
        projectSession_.MarkModified();
    else
        projectSession_.MarkChangedOutsideHistory();
}

void ConfigManager::SetValue(const std::string& key, const std::string& value) {
    // Setting grid_show to "1" while "1.000000" is stored gives the same normalised text, so it
    // does not mark the project.
    if (StoreValue(key, value))
        MarkModifiedUnlessSuppressed(key);
}

void ConfigManager::RemoveValue(const std::string& key) {
    // Removing a key that is not there changes nothing and marks nothing.
    if (values_.erase(key) > 0)
        MarkModifiedUnlessSuppressed(key);
}

float ConfigManager::GetFloat(const std::string& key) const {
    // The answer is the stored number if readable, else the registered default, else 0 for an
    // unregistered key. Nothing is clamped here, as StoreValue and NormalizeRegisteredNumbers have
    // done so on the way in.
    float result = 0.0f;
    auto var = variables_.find(key);
    if (var != variables_.end())
        result = var->second.defaultValue;
    auto it = values_.find(key);
    if (it != values_.end())
        ReadWholeFloat(it->second, result);
    return result;
}

void ConfigManager::SetFloat(const std::string& key, float value) {
    // An unregistered key has no limits and takes the number as it is. NaN is kept away from
    // clamp, whose comparisons have no meaning for it.
    auto var = variables_.find(key);
    if (var != variables_.end() && !std::isnan(value))
        value = std::clamp(value, var->second.minValue, var->second.maxValue);
    SetValue(key, FormatSettingFloat(value));
}

void ConfigManager::RegisterVariable(const std::string& key, const std::string& type, float defaultValue,
                                     float minValue, float maxValue, std::vector<std::string> aliases) {
    // Registering a key again replaces its definition but keeps its place, so variableOrder_ holds
    // each key once. A value already stored is not adjusted until the next normalisation.
    auto [it, inserted] = variables_.insert_or_assign(
        key, VariableDefinition{type, defaultValue, minValue, maxValue, std::move(aliases)});
    (void)it;
    if (inserted)
        variableOrder_.push_back(key);
}

const VariableDefinition* ConfigManager::FindVariable(const std::string& key) const {
    auto it = variables_.find(key);
    return it == variables_.end() ? nullptr : &it->second;
}

void ConfigManager::SeedTextDefaults(bool includeConstructionOnly) {
    for (const auto& entry : kTextDefaults) {
        // Fills only what is missing, so a value from the user's file wins. It goes through
        // StoreValue and therefore never marks the project as modified.
        if ((entry.resetToo || includeConstructionOnly) && !HasValue(entry.key))
            StoreValue(entry.key, entry.value);
    }
}

void ConfigManager::SeedPrintColumns() {
    for (const auto& entry : kColumnDefaults) {
        // Asks for the key and not for its content: a list that was deliberately stored empty
        // stays empty.
        if (!HasValue(entry.key))
            StoreValue(entry.key, entry.value);
    }
}

// Leaves each registered number present, in range and in the six-decimal form, whatever the file
// held. It has to run after values_ is replaced, because the file reader itself checks no ranges.
void ConfigManager::NormalizeRegisteredNumbers() {
    for (const auto& key : variableOrder_) {
        // Cannot fail, as RegisterVariable puts a key in the order list only together with its
        // definition.
        const VariableDefinition& var = variables_.at(key);
        float value = var.defaultValue;
        float read = 0.0f;
        auto it = values_.find(key);
        if (it != values_.end()) {
            // If the key exists but its text is no number, the default is used; the aliases are
            // not consulted in that case.
            if (ReadWholeFloat(it->second, read))
                value = std::clamp(read, var.minValue, var.maxValue);
        } else {
            // The first alias with a readable number wins. Its own entry stays in the map, and the
            // value is stored under the main key.
            for (const auto& alias : var.aliases) {
                auto aliasIt = values_.find(alias);
                if (aliasIt != values_.end() && ReadWholeFloat(aliasIt->second, read)) {
                    value = std::clamp(read, var.minValue, var.maxValue);
                    break;
                }
            }
        }
        StoreValue(key, FormatSettingFloat(value));
    }
}

// Remembers the flag it found instead of assuming false, so scopes can be nested: the inner one
// ends without lifting the outer one's suppression.
ConfigManager::ScopedSuppressModified::ScopedSuppressModified(ConfigManager& store)
    : store_(store), previous_(store.suppressModified_) {
    store_.suppressModified_ = true;
}

ConfigManager::ScopedSuppressModified::~ScopedSuppressModified() { store_.suppressModified_ = previous_; }

// --- Settings files -----------------------------------------------------------

ConfigManager::ReadResult ConfigManager::ReadSettingsFile(const std::filesystem::path& path) {
    ReadResult result;
    std::string bytes;
    // A path that is empty or cannot be read leaves the result's initial outcome. Refused is
    // reserved for files that were read but not accepted.
    if (path.empty() || !ReadFileBytes(path, bytes))
        return result;

    // Set in advance, so that every early return below means a refusal; only the end of the method
    // turns it into Loaded.
    result.outcome = ReadOutcome::Refused;
    nlohmann::json document;
    try {
        // A stream read takes one JSON value and leaves whatever follows it.
        std::istringstream in(bytes);
        in >> document;
    } catch (const nlohmann::json::exception& e) {
        // The reader's message quotes the text it read last ("; last read:
        // '…'"), which may be a secret of the file: the reason, which the
        // log and the console show, keeps only where and why.
        std::string what = e.what();
        if (const std::size_t quoted = what.find("; last read:"); quoted != std::string::npos)
            what.erase(quoted);
        result.reason = "not JSON: " + what;
        return result;
    }
    if (!document.is_object()) {
        result.reason = "not a JSON object";
        return result;
    }
    const std::string reader = "Settings " + PathToUtf8String(path.filename());
    // Documents get no limit here, since cutting would ruin them. Their own size test follows in
    // the loop, which drops them whole.
    for (const std::string& note : CutLongJsonTexts(document, reader, [](std::string_view key) {
             return IsSettingDocument(key) ? std::string::npos : kMaxSettingTextBytes;
         }))
        LogWarning(note);
    for (auto member = document.begin(); member != document.end(); ++member) {
        const std::string& key = member.key();
        nlohmann::json& value = member.value();
        if (!value.is_string()) {
            // Only the first wrong member is named, but the loop goes on: LoadUserConfig still
            // needs the user name and password from a refused file.
            if (result.reason.empty())
                result.reason = "member \"" + key + "\" is not a string";
            continue;
        }
        std::string& text = value.get_ref<std::string&>();
        // An oversized setting is dropped with a warning and does not refuse the file, unlike a
        // member of the wrong type.
        if (text.size() > kMaxSettingDocumentBytes) {
            LogWarning(reader + ": the setting \"" + key + "\" is " + std::to_string(text.size()) +
                       " bytes long, beyond its 16 MiB; it is left out.");
            continue;
        }
        // Kept outside fileValues, so it cannot reach the settings map or a file written from
        // these values.
        if (key == kPasswordKey)
            result.password = std::move(text);
        else
            result.fileValues.emplace(key, std::move(text));
    }
    if (!result.reason.empty())
        return result;
    result.outcome = ReadOutcome::Loaded;
    return result;
}

bool ConfigManager::LoadValuesFromJsonFile(const std::filesystem::path& path) {
    // The file is read completely before anything changes, so a missing or refused one leaves the
    // current settings in force.
    ReadResult read = ReadSettingsFile(path);
    if (read.outcome != ReadOutcome::Loaded)
        return false;
    // A password in a project's settings is dropped: it never enters the map.
    ++contentGeneration_;
    // The map is replaced, not merged: settings the file does not name are gone, apart from print
    // columns and registered numbers, which are filled in again.
    values_ = std::move(read.fileValues);
    SeedPrintColumns();
    NormalizeRegisteredNumbers();
    return true;
}

std::optional<std::string> ConfigManager::TakeRefusedSettingsNotice() {
    std::optional<std::string> notice;
    // The swap leaves the member empty, so the notice is handed out once and a second call gets
    // nothing.
    notice.swap(refusedNotice_);
    return notice;
}

bool ConfigManager::LoadUserConfig() {
    // The path is empty if the user data folder cannot be found; the store then runs on defaults.
    const std::filesystem::path path = GetUserConfigPath();
    if (path.empty())
        return false;
    ReadResult read = ReadSettingsFile(path);

    if (read.outcome == ReadOutcome::Refused) {
        // The refused file is kept beside the new one, which a later save
        // writes, under a name of its own (an earlier copy stays), readable by
        // the user only. A password it holds, even in a file that does not
        // parse, goes to the credential store and never into the copy.
        std::string bytes;
        // The bytes are read again because ReadSettingsFile returns only what it could interpret,
        // and the copy needs the original text.
        ReadFileBytes(path, bytes);
        // The parsed password has precedence; the text search helps where the file as a whole did
        // not parse.
        if (!read.password)
            read.password = FindStringMember(bytes, kPasswordKey);
        if (read.password) {
            std::string account;
            // Tested with count first, because the index operator would add an empty entry for a
            // missing name. The text search is the fallback, and without any name the secret is
            // stored under an empty account.
            if (read.fileValues.count(kUsernameKey))
                account = read.fileValues[kUsernameKey];
            else
                account = FindStringMember(bytes, kUsernameKey).value_or(std::string());
            GetCredentialStore()->StoreSecret(kGdtfShareCredentialService, account,
                                              UnscrambleCredential(*read.password));
        }
        // Has to come after the password was taken out and before the copy is written, as it
        // removes the only text the password could be found in.
        bytes = WithoutPasswordText(std::move(bytes));
        const std::filesystem::path kept = KeepRefusedCopy(path, bytes);
        std::string notice =
            "Settings file '" + PathToUtf8String(path) + "' was refused (" + read.reason + "); defaults are used";
        notice += kept.empty() ? "." : ", the file is kept as '" + PathToUtf8String(kept) + "'.";
        LogWarning(notice);
        // Held until the user interface collects it with TakeRefusedSettingsNotice, since this
        // runs during construction.
        refusedNotice_ = notice;
        // values_ is untouched, so at start-up the constructor's next steps fill it with defaults.
        // The refused file stays at its path until a later save replaces it.
        return false;
    }
    if (read.outcome != ReadOutcome::Loaded)
        return false;

    if (read.password) {
        // An older version kept the GDTF Share password here, scrambled: it
        // goes to the credential store in plain and the file is rewritten
        // without it at once (dropped even when no store keeps it; the user
        // types it again then).
        auto account = read.fileValues.count(kUsernameKey) ? read.fileValues[kUsernameKey] : std::string();
        GetCredentialStore()->StoreSecret(kGdtfShareCredentialService, account, UnscrambleCredential(*read.password));
        // The reader has already taken the password out of fileValues, so the text made from them
        // is the file without it.
        const auto text = SettingsToJsonText(read.fileValues);
        if (!text || !WriteFileAtomically(path, *text))
            LogWarning("Could not rewrite settings file '" + PathToUtf8String(path) + "' without its stored password.");
    }
    ++contentGeneration_;
    // Reached also when the rewrite above failed: the settings are usable, and the warning is the
    // only consequence.
    values_ = std::move(read.fileValues);
    SeedPrintColumns();
    NormalizeRegisteredNumbers();
    return true;
}

namespace {

bool WriteSettingsJsonFile(const std::filesystem::path& path,
                           const std::unordered_map<std::string, std::string>& values) {
    if (path.empty())
        return false;
    const auto text = SettingsToJsonText(values);
    // A value that cannot be written as JSON stops the save before the file is touched.
    if (!text)
        return false;
    return WriteFileAtomically(path, *text);
}

}  // namespace

bool ConfigManager::SaveValuesToJsonFile(const std::filesystem::path& path) const {
    return WriteSettingsJsonFile(path, values_);
}

bool ConfigManager::SaveUserConfig() { return SaveValuesToJsonFile(GetUserConfigPath()); }

std::filesystem::path ConfigManager::GetUserConfigPath() {
    const auto folder = ProjectUtils::GetUserDataPath();
    // The empty path is the signal for "no place to store"; loading and saving both answer it with
    // false.
    if (!folder)
        return {};
    return *folder / kUserConfigFileName;
}

// --- Reset ------------------------------------------------------------------

void ConfigManager::Reset() {
    // The suppression covers the whole method, so the hook and the seeding leave no trace in the
    // modified state. The user's machine settings are cleared with the others, unlike when a
    // project is opened.
    ScopedSuppressModified suppress(*this);
    ++contentGeneration_;
    values_.clear();
    projectSession_.GetScene().Clear();
    SeedTextDefaults(/*includeConstructionOnly=*/false);
    NormalizeRegisteredNumbers();
    // Runs after the map was cleared and filled, so whatever the hook stores is not wiped again.
    RunLayoutsResetToDefault(*this);
    selection_.Clear();
    layerState_.currentLayer = kNoLayerName;
    // The snapshots describe the scene just discarded, so an undo must not bring them back.
    history_.Clear();
    projectSession_.ResetRevision();
}

// --- Print columns and hidden fixture types ---------------------------------

std::vector<std::string> ConfigManager::GetColumns(const char* key) const {
    std::vector<std::string> columns;
    auto it = values_.find(key);
    if (it == values_.end())
        return columns;
    const std::string& text = it->second;
    std::size_t start = 0;
    // The bound is inclusive so that the text after the last comma gets its turn. "id,, type"
    // gives "id" and "type": the empty piece is dropped and the blanks are trimmed.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        std::string piece = TrimSpacesAndTabs(text.substr(start, comma - start));
        if (!piece.empty())
            columns.push_back(std::move(piece));
        start = comma + 1;
    }
    return columns;
}

void ConfigManager::SetColumns(const char* key, const std::vector<std::string>& columns) {
    std::string text;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
            text += ',';
        // Names are joined without escaping, so a column name must not contain a comma; GetColumns
        // would split it in two.
        text += columns[i];
    }
    // The project is marked whether or not the list differs from the stored one, unlike in
    // SetValue.
    StoreValue(key, text);
    MarkModifiedUnlessSuppressed(key);
}

std::vector<std::string> ConfigManager::GetFixturePrintColumns() const { return GetColumns(kFixtureColumnsKey); }
std::vector<std::string> ConfigManager::GetTrussPrintColumns() const { return GetColumns(kTrussColumnsKey); }
std::vector<std::string> ConfigManager::GetSupportPrintColumns() const { return GetColumns(kSupportColumnsKey); }
std::vector<std::string> ConfigManager::GetSceneObjectPrintColumns() const {
    return GetColumns(kSceneObjectColumnsKey);
}
void ConfigManager::SetFixturePrintColumns(const std::vector<std::string>& c) { SetColumns(kFixtureColumnsKey, c); }
void ConfigManager::SetTrussPrintColumns(const std::vector<std::string>& c) { SetColumns(kTrussColumnsKey, c); }
void ConfigManager::SetSupportPrintColumns(const std::vector<std::string>& c) { SetColumns(kSupportColumnsKey, c); }
void ConfigManager::SetSceneObjectPrintColumns(const std::vector<std::string>& c) {
    SetColumns(kSceneObjectColumnsKey, c);
}

std::unordered_set<std::string> ConfigManager::GetHiddenFixtureTypes() const {
    // Parses the stored text anew on each call, so nothing has to be kept in step with the
    // setting. Code that tests many types should fetch the set once.
    return ParseStringSetJson(GetValue(kHiddenFixtureTypesKey));
}

void ConfigManager::SetHiddenFixtureTypes(const std::unordered_set<std::string>& types) {
    SetValue(kHiddenFixtureTypesKey, StringSetToJson(types));
}

bool ConfigManager::IsFixtureTypeVisible(const std::string& typeName) const {
    return GetHiddenFixtureTypes().count(typeName) == 0;
}

// --- Selection ----------------------------------------------------------------

void ConfigManager::SetSelectedFixtures(const std::vector<std::string>& uuids) { selection_.fixtures = uuids; }
// The selection setters replace one list and touch neither the undo history nor the modified
// state; a caller who wants an undo step pushes it beforehand.
void ConfigManager::SetSelectedTrusses(const std::vector<std::string>& uuids) { selection_.trusses = uuids; }
void ConfigManager::SetSelectedSupports(const std::vector<std::string>& uuids) { selection_.supports = uuids; }
void ConfigManager::SetSelectedSceneObjects(const std::vector<std::string>& uuids) { selection_.sceneObjects = uuids; }

// --- Layers -------------------------------------------------------------------

namespace {

// Returns a reference to its argument or to a static text, so the argument must outlive the
// result. Through it an empty layer name and kNoLayerName mean the same layer.
const std::string& LayerOrNoLayer(const std::string& layer) {
    static const std::string noLayer = kNoLayerName;
    return layer.empty() ? noLayer : layer;
}

}  // namespace

void ConfigManager::SetHiddenLayers(const std::unordered_set<std::string>& layers) {
    // Kept apart from the settings map while the program runs; SaveProject writes the set into the
    // settings and LoadProject reads it back.
    layerState_.hiddenLayers = layers;
}

bool ConfigManager::IsLayerVisible(const std::string& layer) const {
    return layerState_.hiddenLayers.count(LayerOrNoLayer(layer)) == 0;
}

void ConfigManager::SetCurrentLayer(const std::string& layer) { layerState_.currentLayer = LayerOrNoLayer(layer); }

std::optional<std::string> ConfigManager::GetLayerColor(const std::string& layer) const {
    const std::string& name = LayerOrNoLayer(layer);
    for (const auto& [uuid, record] : GetScene().layers) {
        // Several layers may share a name. One without a colour is passed over, so that another of
        // that name can supply it.
        if (record.name == name && !record.color.empty())
            return record.color;
    }
    return std::nullopt;
}

void ConfigManager::SetLayerColor(const std::string& layer, const std::string& color) {
    const std::string& name = LayerOrNoLayer(layer);
    auto& layers = GetScene().layers;
    for (auto& [uuid, record] : layers) {
        // The first match with a UUID is changed and the search ends. Without a match, a new layer
        // record is made below to carry the colour.
        if (record.name == name && !uuid.empty()) {
            record.color = color;
            return;
        }
    }
    // Counting from the size usually hits a free key at once. With three layers the first try is
    // layer_4; if that is taken, layer_5 follows.
    std::size_t n = layers.size() + 1;
    std::string key = "layer_" + std::to_string(n);
    while (layers.count(key) > 0)
        key = "layer_" + std::to_string(++n);
    Layer record;
    record.uuid = key;
    record.name = name;
    record.color = color;
    layers.emplace(key, std::move(record));
}

std::vector<std::string> ConfigManager::GetLayerNames() const {
    // An ordered set gives sorted names without duplicates. Layers that only items refer to,
    // without a record of their own, are included.
    std::set<std::string> names;
    const MvrScene& scene = GetScene();
    for (const auto& [uuid, record] : scene.layers)
        names.insert(record.name);
    const auto addItems = [&names](const auto& items) {
        for (const auto& [uuid, item] : items) {
            if (!item.layer.empty())
                names.insert(item.layer);
        }
    };
    addItems(scene.fixtures);
    addItems(scene.trusses);
    addItems(scene.supports);
    addItems(scene.sceneObjects);
    // Added in any case, so the list is never empty even for an empty scene.
    names.insert(kNoLayerName);
    return {names.begin(), names.end()};
}

// --- Undo history -------------------------------------------------------------

void ConfigManager::PushUndoState(const std::string& description) {
    // Must be called before the change it is meant to undo, because it stores the state as it is
    // now. The revision is marked afterwards, so the snapshot keeps the one from before the
    // change.
    history_.Push(GetScene(), selection_, description, GetValue(LayoutsKey()), projectSession_.Revision());
    projectSession_.MarkModified();
}

void ConfigManager::PushSelectionUndoState(const std::string& description) {
    // Leaves the revision alone: a changed selection can be undone but does not make the project
    // count as modified.
    history_.Push(GetScene(), selection_, description, GetValue(LayoutsKey()), projectSession_.Revision());
}

bool ConfigManager::RevertNewestUndoState() {
    // Takes back a step whose action did not come about. The scene and selection return, but the
    // layouts setting stays as it is, unlike in Undo.
    UndoSnapshot* step = history_.Step(true, GetScene(), selection_);
    if (!step)
        return false;
    projectSession_.RestoreRevision(step->revision);
    // Comes after the revision was read from the step, which may be discarded here. Without it,
    // Redo would offer the abandoned action.
    history_.ClearRedo();
    return true;
}

std::string ConfigManager::StepHistory(bool undo) {
    UndoSnapshot* step = history_.Step(undo, GetScene(), selection_);
    if (!step)
        return {};
    // The restored state brings its revision back (undo to the saved state
    // leaves the project clean); the step keeps the current one for the way
    // back.
    const std::uint64_t current = projectSession_.Revision();
    projectSession_.RestoreRevision(step->revision);
    step->revision = current;
    // The setting's text and the step's change places in place: neither
    // layouts text is copied, and the key is looked up once.
    const auto it = values_.find(LayoutsKey());
    std::optional<std::string>& stepText = step->layoutsText;
    if (step->description.empty() && !stepText) {
        // A step without a name or a layouts text leaves the setting as it
        // is; the step keeps the current text for the way back.
        if (it != values_.end())
            stepText = it->second;
        return {};
    }
    // Three cases exchange the two texts: both present are swapped, one only in the step moves to
    // the settings, and one only in the settings moves to the step. If neither exists, there is
    // nothing to do.
    if (stepText && it != values_.end()) {
        it->second.swap(*stepText);
    } else if (stepText) {
        values_.emplace(LayoutsKey(), std::move(*stepText));
        // An optional that was moved from still counts as filled. Without the reset, the way back
        // would store a leftover text instead of removing the setting.
        stepText.reset();
    } else if (it != values_.end()) {
        stepText = std::move(it->second);
        // The state being restored had no layouts setting, so the key is removed rather than left
        // with an empty text.
        values_.erase(it);
    }
    // The layouts in use are a separate copy of the setting and have to be read again after it
    // changed.
    RunLayoutsLoadFromConfig(*this);
    return step->description;
}

std::string ConfigManager::Undo() { return StepHistory(/*undo=*/true); }

std::string ConfigManager::Redo() { return StepHistory(/*undo=*/false); }

// --- Project package ------------------------------------------------------------

namespace {

// Settings of the user and the machine rather than of the project: the GDTF
// Share credentials and address, and where the type dictionaries are read
// and written. They never travel in a package, and opening one keeps the
// user's values (a package cannot send the download command elsewhere).
constexpr const char* kMachineSettingKeys[] = {kUsernameKey,
                                               kPasswordKey,
                                               "gdtf_share_base_address",
                                               "fixtures_dictionary_active_path",
                                               "trusses_dictionary_active_path",
                                               kFileDialogFoldersKey};

}  // namespace

// The user's values of the machine settings, taken before a project is
// opened and put back afterwards (absent ones removed again), without
// marking the project modified.
class ConfigManager::MachineSettingsKeeper {
public:
    // Takes the values on construction, so it must be created before the settings are replaced;
    // later changes are not seen.
    explicit MachineSettingsKeeper(ConfigManager& store) : store_(store) {
        for (const char* key : kMachineSettingKeys)
            kept_.emplace_back(key, store.GetValue(key));
    }
    void Restore() {
        ScopedSuppressModified suppress(store_);
        // A setting the user did not have is removed, so that one brought along by the package
        // does not stay.
        for (const auto& [key, value] : kept_) {
            if (value)
                store_.SetValue(key, *value);
            else
                store_.RemoveValue(key);
        }
    }

private:
    ConfigManager& store_;
    std::vector<std::pair<std::string, std::optional<std::string>>> kept_;
};

// The user's dark-mode choice, which outlives every project opened.
class ConfigManager::DarkModeKeeper {
public:
    // GetFloat also answers for an absent setting, with the default, so `existed_` is needed to
    // tell a real choice from that.
    explicit DarkModeKeeper(ConfigManager& store)
        : store_(store), existed_(store.HasValue(kDarkModeKey)), value_(store.GetFloat(kDarkModeKey)) {}
    void Restore() {
        if (!existed_)
            return;
        ScopedSuppressModified suppress(store_);
        store_.SetFloat(kDarkModeKey, value_);
    }

private:
    ConfigManager& store_;
    bool existed_;
    float value_;
};

namespace {

std::string JoinSelection(const std::vector<std::string>& uuids) {
    std::string text;
    for (const std::string& uuid : uuids) {
        // The space is the separator in the stored text, so a UUID containing one would come back
        // as two; it is left out, as is an empty one.
        if (uuid.empty() || uuid.find(' ') != std::string::npos)
            continue;
        if (!text.empty())
            text += ' ';
        text += uuid;
    }
    return text;
}

// The stored UUIDs that name an item of the scene, once each, in their order.
template <typename Items>
std::vector<std::string> SplitSelection(const std::optional<std::string>& text, const Items& items) {
    std::vector<std::string> uuids;
    if (!text)
        return uuids;
    // Given the text "a b a c" and a scene with items a and b, the result is a, b: the second a
    // was seen before and c names no item.
    std::unordered_set<std::string> seen;
    std::size_t start = 0;
    while (start < text->size()) {
        std::size_t end = text->find(' ', start);
        if (end == std::string::npos)
            end = text->size();
        std::string uuid = text->substr(start, end - start);
        // The order of the tests avoids needless work: insert runs only for items the scene has,
        // and its result tells whether this one is new.
        if (!uuid.empty() && items.count(uuid) != 0 && seen.insert(uuid).second)
            uuids.push_back(std::move(uuid));
        start = end + 1;
    }
    return uuids;
}

}  // namespace

std::string ConfigManager::RememberedFolder(const std::string& kind) const {
    const std::string* text = FindValue(kFileDialogFoldersKey);
    if (!text || kind.empty())
        return {};
    // With exceptions switched off, broken text gives a discarded value, which is no object and so
    // ends in an empty answer.
    const nlohmann::json folders = nlohmann::json::parse(*text, nullptr, false);
    if (!folders.is_object())
        return {};
    const auto it = folders.find(kind);
    if (it == folders.end() || !it->is_string())
        return {};
    return it->get<std::string>();
}

void ConfigManager::RememberFolder(const std::string& kind, const std::string& folder) {
    if (kind.empty() || folder.empty())
        return;
    nlohmann::json folders = nlohmann::json::object();
    if (const std::string* text = FindValue(kFileDialogFoldersKey)) {
        // A stored text that is no JSON object is ignored, and the new entry starts a fresh object
        // that replaces it.
        nlohmann::json stored = nlohmann::json::parse(*text, nullptr, false);
        if (stored.is_object())
            folders = std::move(stored);
    }
    folders[kind] = folder;
    // Where the user looked for a file is no change of the project.
    ScopedSuppressModified quiet(*this);
    // Replaces invalid UTF-8 instead of throwing, as folder names need not be valid text.
    SetValue(kFileDialogFoldersKey, folders.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void ConfigManager::StoreSelectionInSettings() {
    // Uses StoreValue, so noting the selection while saving does not count as a change to the
    // project.
    StoreValue(kSelectedFixturesKey, JoinSelection(selection_.fixtures));
    StoreValue(kSelectedTrussesKey, JoinSelection(selection_.trusses));
    StoreValue(kSelectedSupportsKey, JoinSelection(selection_.supports));
    StoreValue(kSelectedSceneObjectsKey, JoinSelection(selection_.sceneObjects));
}

void ConfigManager::RestoreSelectionFromSettings() {
    // The scene must be loaded before this runs: stored UUIDs are kept only if the scene has an
    // item for them.
    const MvrScene& scene = GetScene();
    selection_.fixtures = SplitSelection(GetValue(kSelectedFixturesKey), scene.fixtures);
    selection_.trusses = SplitSelection(GetValue(kSelectedTrussesKey), scene.trusses);
    selection_.supports = SplitSelection(GetValue(kSelectedSupportsKey), scene.supports);
    selection_.sceneObjects = SplitSelection(GetValue(kSelectedSceneObjectsKey), scene.sceneObjects);
}

bool ConfigManager::LoadProject(const std::string& path, const ProgressCallback& progress) {
    // Both keepers read the user's values here, before the loader replaces the map.
    DarkModeKeeper darkMode(*this);
    MachineSettingsKeeper machineSettings(*this);

    const ProjectSession::SettingsLoader settingsLoader = [this](const std::string& configPath) {
        bool loaded = false;
        {
            // The inner block limits the suppression to replacing the settings and reading the
            // layouts from them.
            ScopedSuppressModified suppress(*this);
            loaded = LoadValuesFromJsonFile(PathFromUtf8(configPath));
            if (loaded)
                RunLayoutsLoadFromConfig(*this);
        }
        if (!loaded)
            std::cerr << "ConfigManager::LoadProject failed to load config.json from project package." << std::endl;
        return loaded;
    };
    ProjectSession::SceneLoader sceneLoader;
    const ProjectSceneIo io = GetProjectSceneIo();
    std::string sceneFailure;
    // Without an import function the scene loader stays empty and is passed on like that.
    if (io.importScene) {
        // Captures local variables by reference, which holds because the loader is used only
        // within the LoadProject call below.
        sceneLoader = [&io, &progress, &sceneFailure](const std::string& scenePath) {
            const bool imported =
                io.importScene(scenePath, [&progress](const std::string& message, int current, int total) {
                    if (progress)
                        progress("Scene import: " + message, current, total);
                });
            if (!imported) {
                std::cerr << "ConfigManager::LoadProject failed to import scene.mvr (check previous MVR "
                             "extraction/import log lines)."
                          << std::endl;
                if (io.lastImportFailure) {
                    sceneFailure = io.lastImportFailure();
                    // The scene lies in a scratch folder of the load: the
                    // user knows it as the package's scene.mvr.
                    for (std::size_t at = sceneFailure.find(scenePath); at != std::string::npos;
                         at = sceneFailure.find(scenePath, at))
                        sceneFailure.replace(at, scenePath.size(), "scene.mvr");
                }
            }
            return imported;
        };
    }

    projectLoadFailure_.clear();
    const bool loaded = projectSession_.LoadProject(path, settingsLoader, sceneLoader, progress);
    // Runs on success and on failure alike, as the settings may already have been replaced when a
    // later step of the load failed.
    machineSettings.Restore();
    if (!loaded) {
        // The session's reason comes first and the importer's explanation follows on a new line,
        // or stands alone if the session gave none.
        projectLoadFailure_ = projectSession_.LastLoadFailure();
        if (!sceneFailure.empty())
            projectLoadFailure_ += (projectLoadFailure_.empty() ? "" : "\n") + sceneFailure;
        return false;
    }

    // The hidden layers move from the settings into the live layer state; a missing setting is
    // parsed in the same way.
    SetHiddenLayers(ParseStringSetJson(GetValue(kHiddenLayersKey)));
    // Reading and writing the set again puts the text into this program's own form. The key exists
    // afterwards even if the package lacked it.
    SetValue(kHiddenFixtureTypesKey, StringSetToJson(ParseStringSetJson(GetValue(kHiddenFixtureTypesKey))));
    // Has to follow the load, whose settings would otherwise decide the mode. If the user had no
    // such setting, the project's value stays.
    darkMode.Restore();
    history_.Clear();
    // The selection the project was saved with comes back with it (no undo
    // step: the history starts here).
    selection_.Clear();
    RestoreSelectionFromSettings();
    // Comes last, because the SetValue above may mark a change; a project just opened starts from
    // a fresh revision.
    projectSession_.ResetRevision();
    return true;
}

bool ConfigManager::SaveProject(const std::string& path) {
    // The live layouts, selection and hidden sets are written into the settings first, since the
    // writer below copies the map as it stands when called.
    RunLayoutsSaveToConfig(*this);
    StoreSelectionInSettings();
    SetValue(kHiddenLayersKey, StringSetToJson(GetHiddenLayers()));
    SetValue(kHiddenFixtureTypesKey, StringSetToJson(GetHiddenFixtureTypes()));

    const ProjectSession::SettingsWriter settingsWriter = [this](const std::string& configPath) {
        // Works on a copy, so the machine settings are missing from the package but stay in force
        // for the running program.
        std::unordered_map<std::string, std::string> values = values_;
        for (const char* key : kMachineSettingKeys)
            values.erase(key);
        return WriteSettingsJsonFile(PathFromUtf8(configPath), values);
    };
    const ProjectSession::SceneWriter sceneWriter = GetProjectSceneIo().exportScene;
    // On failure the method returns before MarkSaved, so the project still counts as unsaved and
    // the user can try again.
    if (!projectSession_.SaveProject(path, settingsWriter, sceneWriter)) {
        Logger::Instance().Log(Logger::ERROR,
                               "Saving project '" + path + "' failed: " + projectSession_.LastSaveError() + ".");
        return false;
    }
    projectSession_.MarkSaved();
    return true;
}
