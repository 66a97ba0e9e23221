#include "core/base/units.h"

#include <charconv>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>
#include <system_error>

#include "core/base/text_utils.h"

namespace {

bool IsImperial(UnitSystem system)
{
    return system == UnitSystem::Imperial;
}

struct Decimals {
    int length;
    int weight;
};

Decimals DecimalsFor(UnitPrecision precision)
{
    switch (precision) {
    case UnitPrecision::Short:
        return {2, 1};
    case UnitPrecision::Fine:
        return {4, 3};
    case UnitPrecision::Standard:
        break;
    }
    return {3, 2};
}

std::string WithoutWhitespace(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        if (!IsAsciiSpace(c)) {
            result.push_back(c);
        }
    }
    return result;
}

bool EndsWith(const std::string& text, std::string_view suffix)
{
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

struct UnitSuffix {
    std::string_view suffix;
    double factor;       // multiplies the number before the suffix
    double divisor = 1.0;  // then divides it
};

// The first suffix that ends the text (and leaves something before it)
// decides; when its number does not read, the text is rejected.
// `matched` tells whether a suffix decided at all.
std::optional<double> ParseWithSuffix(const std::string& text,
                                      std::initializer_list<UnitSuffix> suffixes, bool& matched)
{
    matched = false;
    for (const auto& s : suffixes) {
        if (text.size() > s.suffix.size() && EndsWith(text, s.suffix)) {
            matched = true;
            const auto number = ParseDecimal(std::string_view(text).substr(0, text.size() - s.suffix.size()));
            if (!number) {
                return std::nullopt;
            }
            return *number * s.factor / s.divisor;
        }
    }
    return std::nullopt;
}

// Feet and inches: "5'6\"", "5'", "-1' 6". Nothing when the text has no
// apostrophe or the parts are no numbers.
std::optional<double> ParseFeetAndInches(const std::string& text)
{
    const auto apostrophe = text.find('\'');
    if (apostrophe == std::string::npos) {
        return std::nullopt;
    }
    const auto feet = ParseDecimal(std::string_view(text).substr(0, apostrophe));
    if (!feet) {
        return std::nullopt;
    }
    std::string rest = Trim(text.substr(apostrophe + 1));
    if (!rest.empty() && rest.back() == '"') {
        rest.pop_back();
    }
    rest = Trim(rest);
    if (rest.empty()) {
        return *feet * kInchesPerFoot * kMmPerInch;
    }
    const auto inches = ParseDecimal(rest);
    if (!inches) {
        return std::nullopt;
    }
    return (*feet * kInchesPerFoot + *inches) * kMmPerInch;
}

}  // namespace

UnitSystem IsImperialUnits(const std::optional<std::string>& setting)
{
    return setting && *setting == "imperial" ? UnitSystem::Imperial : UnitSystem::Metric;
}

std::string LengthUnitLabel(UnitSystem system)
{
    return IsImperial(system) ? "ft" : "m";
}

std::string WeightUnitLabel(UnitSystem system)
{
    return IsImperial(system) ? "lb" : "kg";
}

std::string LabelWithUnit(const std::string& label, const std::string& unit)
{
    return label + " (" + unit + ")";
}

std::string FormatFixed(double value, int decimals)
{
    const int precision = decimals < 0 ? 0 : decimals;
    // Correctly rounded like printf's "%.*f", never localised, no stream.
    char buffer[128];
    if (std::isfinite(value) && std::fabs(value) < 1e30) {
        const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, precision);
        if (result.ec == std::errc()) {
            return std::string(buffer, result.ptr);
        }
    }
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::fixed << std::setprecision(precision) << value;
    return out.str();
}

std::string FormatLength(double mm, UnitSystem system, UnitPrecision precision)
{
    const double value = IsImperial(system) ? mm / kMmPerFoot : mm / kMmPerMetre;
    return FormatFixed(value, DecimalsFor(precision).length);
}

std::string FormatWeight(double kg, UnitSystem system, UnitPrecision precision)
{
    const double value = IsImperial(system) ? kg * kPoundsPerKg : kg;
    return FormatFixed(value, DecimalsFor(precision).weight);
}

std::optional<double> ParseDecimal(std::string_view text)
{
    const std::string trimmed = Trim(std::string(text));
    if (trimmed.empty()) {
        return std::nullopt;
    }
    double value = 0.0;
    const char* end = trimmed.data() + trimmed.size();
    const auto result = std::from_chars(trimmed.data(), end, value, std::chars_format::general);
    // Words for infinity and not-a-number are refused: every caller stores
    // the value where only finite numbers belong.
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> ParseLength(const std::string& text, UnitSystem system)
{
    const std::string lowered = Trim(ToLower(text));
    if (lowered.empty()) {
        return std::nullopt;
    }
    if (const auto feetInches = ParseFeetAndInches(lowered)) {
        return feetInches;
    }
    const std::string compact = WithoutWhitespace(lowered);
    bool matched = false;
    const auto suffixed = ParseWithSuffix(
        compact, {{"m", kMmPerMetre}, {"ft", kMmPerFoot}, {"in", kMmPerInch}}, matched);
    if (matched) {
        return suffixed;
    }
    const auto bare = ParseDecimal(compact);
    if (!bare) {
        return std::nullopt;
    }
    return DisplayLengthToMm(*bare, system);
}

std::optional<double> ParseWeight(const std::string& text, UnitSystem system)
{
    const std::string lowered = Trim(ToLower(text));
    if (lowered.empty()) {
        return std::nullopt;
    }
    const std::string compact = WithoutWhitespace(lowered);
    bool matched = false;
    const auto suffixed =
        ParseWithSuffix(compact, {{"kg", 1.0}, {"lb", 1.0, kPoundsPerKg}}, matched);
    if (matched) {
        return suffixed;
    }
    const auto bare = ParseDecimal(compact);
    if (!bare) {
        return std::nullopt;
    }
    return IsImperial(system) ? *bare / kPoundsPerKg : *bare;
}

double DisplayLengthToMm(double value, UnitSystem system)
{
    return IsImperial(system) ? value * kMmPerFoot : value * kMmPerMetre;
}

bool NearlyEqual(double a, double b, double tolerance)
{
    return std::fabs(a - b) <= tolerance;
}
