/*
 * Turns loosely typed JSON members into plain fields, and collects warnings under a path that
 * names where in the document they arose. The Read functions share one route: FindMember looks the
 * key up, a JsonTo function or a type test accepts or rejects the value, and the field is written
 * only at the end, so a default set beforehand survives a missing or unusable member. The clamped
 * readers add a bounds check that reports through the context. The current report is kept per
 * thread.
 */
#include "core/layouts/layout_parse_context.h"

#include <cfloat>
#include <limits>

namespace layouts {

namespace {
// Held by ScopedParseReport objects as a chain: each one remembers the pointer it replaced, so
// they must end in reverse order and on the thread that made them.
thread_local LayoutTemplateParseReport* t_currentReport = nullptr;
}  // namespace

void LayoutParseContext::AddWarning(const std::string& message) const {
    if (!report)
        return;
    if (path.empty())
        report->warnings.push_back(message);
    else
        report->warnings.push_back(path + ": " + message);
}

// The suffix brings its own separator, as none is added: "layout[Stage]" with ".legendViews[2]"
// gives "layout[Stage].legendViews[2]".
LayoutParseContext LayoutParseContext::Child(const std::string& suffix) const {
    return LayoutParseContext{report, path + suffix};
}

namespace {
template <typename T>
T ClampWithWarning(T value, T lowest, T highest, const LayoutParseContext& context, const std::string& fieldName) {
    if (value < lowest) {
        context.AddWarning("Clamped '" + fieldName + "' to minimum value.");
        return lowest;
    }
    if (value > highest) {
        context.AddWarning("Clamped '" + fieldName + "' to maximum value.");
        return highest;
    }
    return value;
}
}  // namespace

std::int32_t ClampIntWithWarning(std::int32_t value, std::int32_t lowest, std::int32_t highest,
                                 const LayoutParseContext& context, const std::string& fieldName) {
    return ClampWithWarning(value, lowest, highest, context, fieldName);
}

float ClampFloatWithWarning(float value, float lowest, float highest, const LayoutParseContext& context,
                            const std::string& fieldName) {
    return ClampWithWarning(value, lowest, highest, context, fieldName);
}

LayoutTemplateParseReport* CurrentParseReport() { return t_currentReport; }

// A null report is allowed and hides an outer one until this object ends.
ScopedParseReport::ScopedParseReport(LayoutTemplateParseReport* report) : previous_(t_currentReport) {
    t_currentReport = report;
}

ScopedParseReport::~ScopedParseReport() { t_currentReport = previous_; }

std::optional<std::int32_t> JsonToInt32(const nlohmann::json& value) {
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    // Unsigned has to be tested first, because is_number_integer is true for unsigned values too:
    // 2^63 read as int64 would turn negative and saturate to the minimum instead of the maximum.
    // 3000000000 gives 2147483647 here.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        return v > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int32_t>(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v < kMin)
            return kMin;
        if (v > kMax)
            return kMax;
        return static_cast<std::int32_t>(v);
    }
    // Reached by 2.0 as well as by strings and booleans, since a number with a fraction is stored
    // as floating point.
    return std::nullopt;
}

std::optional<float> JsonToFloat(const nlohmann::json& value) {
    if (!value.is_number())
        return std::nullopt;
    // Read as double so that the range can be tested before narrowing; converting a double beyond
    // the float range is undefined. 1e300 becomes FLT_MAX.
    const double v = value.get<double>();
    if (v > FLT_MAX)
        return FLT_MAX;
    if (v < -FLT_MAX)
        return -FLT_MAX;
    return static_cast<float>(v);
}

const nlohmann::json* FindMember(const nlohmann::json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

void ReadIntField(const nlohmann::json& object, const char* key, std::int32_t& field) {
    if (const auto* member = FindMember(object, key))
        if (const auto v = JsonToInt32(*member))
            field = *v;
}

void ReadBoolField(const nlohmann::json& object, const char* key, bool& field) {
    if (const auto* member = FindMember(object, key); member && member->is_boolean())
        field = member->get<bool>();
}

void ReadStringField(const nlohmann::json& object, const char* key, std::string& field) {
    if (const auto* member = FindMember(object, key); member && member->is_string())
        field = member->get<std::string>();
}

void ReadFloatField(const nlohmann::json& object, const char* key, float& field) {
    if (const auto* member = FindMember(object, key))
        if (const auto v = JsonToFloat(*member))
            field = *v;
}

void ReadClampedIntField(const nlohmann::json& object, const char* key, std::int32_t& field, std::int32_t lowest,
                         std::int32_t highest, const LayoutParseContext& context, const std::string& clampName) {
    // JsonToInt32 saturates before the clamp, so a number beyond 32 bits still ends at the nearer
    // bound and gets its warning.
    if (const auto* member = FindMember(object, key))
        if (const auto v = JsonToInt32(*member))
            field = ClampIntWithWarning(*v, lowest, highest, context, clampName);
}

void ReadClampedFloatField(const nlohmann::json& object, const char* key, float& field, float lowest, float highest,
                           const LayoutParseContext& context, const std::string& clampName) {
    if (const auto* member = FindMember(object, key))
        if (const auto v = JsonToFloat(*member))
            field = ClampFloatWithWarning(*v, lowest, highest, context, clampName);
}

}  // namespace layouts
