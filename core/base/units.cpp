#include "core/base/units.h"

#include <charconv>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>
#include <system_error>

#include "core/base/text_utils.h"

namespace {

bool IsImperial(UnitSystem system) { return system == UnitSystem::Imperial; }

struct Decimals {
    int length;
    int weight;
};

Decimals DecimalsFor(UnitPrecision precision) {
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

std::string WithoutWhitespace(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        if (!IsAsciiSpace(c)) {
            result.push_back(c);
        }
    }
    return result;
}

bool EndsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

struct UnitSuffix {
    std::string_view suffix;
    double factor;         // multiplies the number before the suffix
    double divisor = 1.0;  // then divides it
};

// The first suffix that ends the text (and leaves something before it)
// decides; when its number does not read, the text is rejected.
// `matched` tells whether a suffix decided at all.
std::optional<double> ParseWithSuffix(const std::string& text, std::initializer_list<UnitSuffix> suffixes,
                                      bool& matched) {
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
std::optional<double> ParseFeetAndInches(const std::string& text) {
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

UnitSystem IsImperialUnits(const std::optional<std::string>& setting) {
    return setting && *setting == "imperial" ? UnitSystem::Imperial : UnitSystem::Metric;
}

std::string LengthUnitLabel(UnitSystem system) { return IsImperial(system) ? "ft" : "m"; }

std::string WeightUnitLabel(UnitSystem system) { return IsImperial(system) ? "lb" : "kg"; }

std::string LabelWithUnit(const std::string& label, const std::string& unit) { return label + " (" + unit + ")"; }

namespace {

// Values whose scaled form stays below this are rounded in double
// arithmetic: the product's error is then far below the margin kept from
// a halfway point.
constexpr double kFastScaledLimit = 2147483648.0;  // 2^31
constexpr double kHalfwayMargin = 1e-6;
constexpr double kPowersOfTen[] = {1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// The correctly rounded text of the common case (a few decimals, a value of
// a scene) without the general conversion; false when the value lies too
// near a halfway point to decide here, or is out of range.
bool TryFormatFixedFast(double value, int decimals, char* buffer, std::size_t& length) {
    if (decimals > 9 || !std::isfinite(value))
        return false;
    const double scaled = std::fabs(value) * kPowersOfTen[decimals];
    if (!(scaled < kFastScaledLimit))
        return false;
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (std::fabs(fraction - 0.5) <= kHalfwayMargin)
        return false;
    unsigned long long digits = static_cast<unsigned long long>(whole) + (fraction > 0.5 ? 1 : 0);
    // Digits from the right: the decimals, the point, the whole part.
    char reversed[32];
    std::size_t count = 0;
    for (int i = 0; i < decimals; ++i) {
        reversed[count++] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    }
    if (decimals > 0)
        reversed[count++] = '.';
    do {
        reversed[count++] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    } while (digits != 0);
    // printf keeps the sign of a negative value that rounds to zero.
    if (std::signbit(value))
        reversed[count++] = '-';
    for (std::size_t i = 0; i < count; ++i)
        buffer[i] = reversed[count - 1 - i];
    length = count;
    return true;
}

}  // namespace

void FormatFixedInto(std::string& out, double value, int decimals) {
    const int precision = decimals < 0 ? 0 : decimals;
    // Correctly rounded like printf's "%.*f", never localised, no stream.
    char buffer[128];
    std::size_t length = 0;
    if (TryFormatFixedFast(value, precision, buffer, length)) {
        out.assign(buffer, length);
        return;
    }
    if (std::isfinite(value) && std::fabs(value) < 1e30) {
        const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, precision);
        if (result.ec == std::errc()) {
            out.assign(buffer, result.ptr);
            return;
        }
    }
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << std::fixed << std::setprecision(precision) << value;
    out = stream.str();
}

std::string FormatFixed(double value, int decimals) {
    std::string text;
    FormatFixedInto(text, value, decimals);
    return text;
}

void FormatLengthInto(std::string& out, double mm, UnitSystem system, UnitPrecision precision) {
    const double value = IsImperial(system) ? mm / kMmPerFoot : mm / kMmPerMetre;
    FormatFixedInto(out, value, DecimalsFor(precision).length);
}

std::string FormatLength(double mm, UnitSystem system, UnitPrecision precision) {
    std::string text;
    FormatLengthInto(text, mm, system, precision);
    return text;
}

std::string FormatWeight(double kg, UnitSystem system, UnitPrecision precision) {
    const double value = IsImperial(system) ? kg * kPoundsPerKg : kg;
    return FormatFixed(value, DecimalsFor(precision).weight);
}

std::optional<double> ParseDecimal(std::string_view text) {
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

std::optional<double> ParseLength(const std::string& text, UnitSystem system) {
    const std::string lowered = Trim(ToLower(text));
    if (lowered.empty()) {
        return std::nullopt;
    }
    if (const auto feetInches = ParseFeetAndInches(lowered)) {
        return feetInches;
    }
    const std::string compact = WithoutWhitespace(lowered);
    bool matched = false;
    const auto suffixed =
        ParseWithSuffix(compact, {{"m", kMmPerMetre}, {"ft", kMmPerFoot}, {"in", kMmPerInch}}, matched);
    if (matched) {
        return suffixed;
    }
    const auto bare = ParseDecimal(compact);
    if (!bare) {
        return std::nullopt;
    }
    return DisplayLengthToMm(*bare, system);
}

std::optional<double> ParseWeight(const std::string& text, UnitSystem system) {
    const std::string lowered = Trim(ToLower(text));
    if (lowered.empty()) {
        return std::nullopt;
    }
    const std::string compact = WithoutWhitespace(lowered);
    bool matched = false;
    const auto suffixed = ParseWithSuffix(compact, {{"kg", 1.0}, {"lb", 1.0, kPoundsPerKg}}, matched);
    if (matched) {
        return suffixed;
    }
    const auto bare = ParseDecimal(compact);
    if (!bare) {
        return std::nullopt;
    }
    return IsImperial(system) ? *bare / kPoundsPerKg : *bare;
}

double DisplayLengthToMm(double value, UnitSystem system) {
    return IsImperial(system) ? value * kMmPerFoot : value * kMmPerMetre;
}

bool NearlyEqual(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }
