#pragma once
// Display units: lengths are stored in millimetres and weights in kilograms;
// users read and type metres or feet, kilograms or pounds. All functions are
// stateless, safe on any thread and independent of the process locale.

#include <optional>
#include <string>
#include <string_view>

// Imperial (feet, pounds) or metric (metres, kilograms). Any value other
// than Imperial counts as metric.
enum class UnitSystem : int {
    Metric = 0,
    Imperial = 1,
};

// Decimals of a formatted value: lengths 3/2/4, weights 2/1/3. Any value
// other than Short and Fine counts as Standard.
enum class UnitPrecision : int {
    Standard = 0,
    Short = 1,
    Fine = 2,
};

inline constexpr double kMmPerFoot = 304.8;
inline constexpr double kMmPerMetre = 1000.0;
inline constexpr double kMmPerInch = 25.4;
inline constexpr double kInchesPerFoot = 12.0;
inline constexpr double kPoundsPerKg = 2.2046226218487757;

// Imperial only for the exact text "imperial"; absent, empty, "metric" or any
// variant of "imperial" (capitals, padding) is metric.
UnitSystem IsImperialUnits(const std::optional<std::string>& setting);

// "ft" / "m" and "lb" / "kg".
std::string LengthUnitLabel(UnitSystem system);
std::string WeightUnitLabel(UnitSystem system);

// "Weight (kg)": the label, a blank and the unit in parentheses.
std::string LabelWithUnit(const std::string& label, const std::string& unit);

// Fixed-point text with exactly `decimals` decimals and a point as decimal
// separator, whatever the process locale.
std::string FormatFixed(double value, int decimals);
// The same text written over `out` (its storage reused).
void FormatFixedInto(std::string& out, double value, int decimals);

// Millimetres shown in metres or feet; no unit is appended.
std::string FormatLength(double mm, UnitSystem system, UnitPrecision precision);
void FormatLengthInto(std::string& out, double mm, UnitSystem system, UnitPrecision precision);

// Kilograms shown in kilograms or pounds; no unit is appended.
std::string FormatWeight(double kg, UnitSystem system, UnitPrecision precision);

// A whole text (blanks around it allowed) read as one finite number: optional
// "-", digits with an optional point, optional exponent. Anything else,
// including "+", a comma or hexadecimal, gives nothing.
std::optional<double> ParseDecimal(std::string_view text);

// A typed length in millimetres: feet and inches (5'6"), a number with "m",
// "ft" or "in", or a bare number in the display unit.
std::optional<double> ParseLength(const std::string& text, UnitSystem system);

// A typed weight in kilograms: a number with "kg" or "lb", or a bare number in
// the display unit.
std::optional<double> ParseWeight(const std::string& text, UnitSystem system);

// A value in the display length unit, in millimetres.
double DisplayLengthToMm(double value, UnitSystem system);

// |a - b| <= tolerance.
bool NearlyEqual(double a, double b, double tolerance);
