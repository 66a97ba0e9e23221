#pragma once
// Reading context shared by the layout JSON readers: the optional report of
// the running read and the path text ("layout[Stage].legendViews[2]") that
// prefixes every warning. Readers are lenient: a value of the wrong JSON type
// is passed over, a number outside its bounds is clamped with a warning.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace layouts {

// What one document read accepted, dropped and warned about.
struct LayoutTemplateParseReport {
    std::int32_t layoutsRead = 0;
    std::int32_t layoutsSkipped = 0;
    std::uint64_t view2dCount = 0;
    std::uint64_t legendCount = 0;
    std::uint64_t eventTableCount = 0;
    std::uint64_t textCount = 0;
    std::uint64_t imageCount = 0;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
};

struct LayoutParseContext {
    LayoutTemplateParseReport* report = nullptr;  // absent when the read has none
    std::string path;

    // Appends "<path>: <message>" (the message alone for an empty path) to
    // the report's warnings; without a report does nothing.
    void AddWarning(const std::string& message) const;
    // Same report, the path followed directly by the suffix.
    LayoutParseContext Child(const std::string& suffix) const;
};

// Clamp with "Clamped '<field>' to minimum value." / "... maximum value.";
// the bounds themselves pass without a warning.
std::int32_t ClampIntWithWarning(std::int32_t value, std::int32_t lowest, std::int32_t highest,
                                 const LayoutParseContext& context, const std::string& fieldName);
float ClampFloatWithWarning(float value, float lowest, float highest, const LayoutParseContext& context,
                            const std::string& fieldName);

// The report of the document read running on this thread, or null.
LayoutTemplateParseReport* CurrentParseReport();

// Makes a report (or its absence) the current one of this thread for the
// lifetime of the object, then puts the previous one back.
class ScopedParseReport {
public:
    explicit ScopedParseReport(LayoutTemplateParseReport* report);
    ~ScopedParseReport();
    ScopedParseReport(const ScopedParseReport&) = delete;
    ScopedParseReport& operator=(const ScopedParseReport&) = delete;

private:
    LayoutTemplateParseReport* previous_;
};

// --- Lenient value access --------------------------------------------------

// A JSON number written without fraction or exponent, as a 32-bit value
// (values beyond 32 bits are saturated); nothing for any other value.
std::optional<std::int32_t> JsonToInt32(const nlohmann::json& value);
// Any JSON number as a 32-bit float (saturated to the float range).
std::optional<float> JsonToFloat(const nlohmann::json& value);

// The member of an object, or null when the object has no such key.
const nlohmann::json* FindMember(const nlohmann::json& object, const char* key);

// Each sets the field only when the key holds a value of the accepted type.
void ReadIntField(const nlohmann::json& object, const char* key, std::int32_t& field);
void ReadBoolField(const nlohmann::json& object, const char* key, bool& field);
void ReadStringField(const nlohmann::json& object, const char* key, std::string& field);
void ReadFloatField(const nlohmann::json& object, const char* key, float& field);
// Integers, clamped with a warning under the given clamp name.
void ReadClampedIntField(const nlohmann::json& object, const char* key, std::int32_t& field, std::int32_t lowest,
                         std::int32_t highest, const LayoutParseContext& context, const std::string& clampName);
// Any number, clamped with a warning under the given clamp name.
void ReadClampedFloatField(const nlohmann::json& object, const char* key, float& field, float lowest, float highest,
                           const LayoutParseContext& context, const std::string& clampName);

}  // namespace layouts
