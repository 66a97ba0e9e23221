/*
 * Checks the feature switches and the parsing, formatting and labelling of lengths and weights
 * against fixed tables. Lengths are held in millimetres and weights in kilograms, whatever unit
 * the text uses. The table checks are plain functions, so they run once under the default locale
 * and again under a German one, where the decimal comma must change nothing. The last test
 * compares fixed-point text with the C library, first on chosen edge cases and then over a sweep.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/base/features.h"
#include "core/base/units.h"
#include "test_support.h"

TEST(Features, OnlySymbolGenerationIsOn) {
    EXPECT_TRUE(IsFeatureEnabled(2));
    EXPECT_TRUE(IsFeatureEnabled(FeatureId::FixtureSymbolGeneration));
    // Numbers far outside the range, such as -1 and 1000, are answered with false and are no
    // error.
    for (const int off : {0, 1, 3, -1, 4, 1000}) {
        EXPECT_FALSE(IsFeatureEnabled(off)) << off;
    }
    EXPECT_FALSE(IsFeatureEnabled(FeatureId::PrintSetupDialog));
    EXPECT_FALSE(IsFeatureEnabled(FeatureId::AutoAssignCategories));
}

namespace {

constexpr auto kMetric = UnitSystem::Metric;
constexpr auto kImperial = UnitSystem::Imperial;

struct ParseCase {
    const char* text;
    UnitSystem system;
    std::optional<double> value;
};

// Takes the parser as a function pointer, so lengths and weights share one loop. The assertion on
// has_value ends the table at the first mismatch, which also keeps the dereference of the expected
// value below valid.
void ExpectParsed(const std::vector<ParseCase>& cases, std::optional<double> (*parse)(const std::string&, UnitSystem)) {
    for (const auto& c : cases) {
        const auto value = parse(c.text, c.system);
        ASSERT_EQ(value.has_value(), c.value.has_value()) << "'" << c.text << "'";
        if (value) {
            EXPECT_NEAR(*value, *c.value, 1e-9) << "'" << c.text << "'";
        }
    }
}

// A written unit wins over the unit system, and a bare number follows it: "3" is 3 m = 3000 or 3
// ft = 914.4. Feet and inches add up, so 5'6" is 1524 + 152.4 = 1676.4. A minus belongs to the
// feet alone: -1'6" is -304.8 + 152.4 = -152.4. Millimetres, inches marked only by a quote, a
// decimal comma and a leading plus are refused.
void ExpectParseLengthTable() {
    ExpectParsed(
        {
            {"5'6\"", kMetric, 1676.4},         {"5 ' 6 \"", kImperial, 1676.4},  {"5'", kMetric, 1524.0},
            {" 5 ' ", kImperial, 1524.0},       {"-1'6\"", kMetric, -152.4},      {"2.5m", kMetric, 2500.0},
            {"2.5 M", kImperial, 2500.0},       {"10ft", kMetric, 3048.0},        {"10 FT", kImperial, 3048.0},
            {"12in", kMetric, 304.8},           {"3", kMetric, 3000.0},           {"3", kImperial, 914.4},
            {"\t1.5e3 \n", kMetric, 1500000.0}, {"5mm", kMetric, std::nullopt},   {"6\"", kImperial, std::nullopt},
            {"1,5", kMetric, std::nullopt},     {"+2", kMetric, std::nullopt},    {"5ft6in", kImperial, std::nullopt},
            {"5'abc", kImperial, std::nullopt}, {"m", kMetric, std::nullopt},     {"inf", kMetric, std::nullopt},
            {"", kMetric, std::nullopt},        {"   ", kImperial, std::nullopt},
        },
        ParseLength);
}

// One pound is 0.45359237 kg, so 10 lb gives 4.5359237. Letter case and outer spaces do not
// matter, but a unit without a number is refused, and so are grams.
void ExpectParseWeightTable() {
    ExpectParsed(
        {
            {"10 lb", kMetric, 4.5359237},
            {"10LB", kImperial, 4.5359237},
            {"10", kMetric, 10.0},
            {"10", kImperial, 4.5359237},
            {"10kg", kImperial, 10.0},
            {" 2.5 Kg ", kMetric, 2.5},
            {"kg", kMetric, std::nullopt},
            {"1,5kg", kMetric, std::nullopt},
            {"10 g", kMetric, std::nullopt},
            {"", kImperial, std::nullopt},
        },
        ParseWeight);
}

void ExpectFormatTable() {
    struct Case {
        std::string text;
        const char* expected;
    };
    // The texts are made each time this function runs, so they reflect the locale set by the
    // caller. 1000 mm / 304.8 is 3.28084 ft, shown with three, two or four decimals for Standard,
    // Short and Fine. Weights use one decimal less, and an unknown precision value, here 7, acts
    // as Standard.
    const std::vector<Case> cases = {
        {FormatLength(1000, kImperial, UnitPrecision::Standard), "3.281"},
        {FormatLength(1000, kImperial, UnitPrecision::Short), "3.28"},
        {FormatLength(1000, kImperial, UnitPrecision::Fine), "3.2808"},
        {FormatLength(1500, kMetric, UnitPrecision::Standard), "1.500"},
        {FormatLength(1500, kMetric, static_cast<UnitPrecision>(7)), "1.500"},
        {FormatLength(-2500000, kMetric, UnitPrecision::Short), "-2500.00"},
        {FormatWeight(1, kImperial, UnitPrecision::Standard), "2.20"},
        {FormatWeight(1, kImperial, UnitPrecision::Short), "2.2"},
        {FormatWeight(10, kMetric, UnitPrecision::Standard), "10.00"},
        {FormatWeight(10, kMetric, UnitPrecision::Fine), "10.000"},
        {FormatFixed(1234567.5, 1), "1234567.5"},
        {FormatFixed(-0.0001, 2), "-0.00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, c.expected);
    }
}

}  // namespace

TEST(Units, ParseLength) { ExpectParseLengthTable(); }

TEST(Units, ParseWeight) { ExpectParseWeightTable(); }

TEST(Units, Format) { ExpectFormatTable(); }

TEST(Units, SameResultsUnderCommaDecimalLocale) {
    testsupport::ScopedGlobalLocale locale("de_DE.UTF-8");
    // A missing locale fails the test and does not skip it; without this check the tables would
    // pass under the default locale and prove nothing.
    ASSERT_TRUE(locale.ok()) << "de_DE.UTF-8 locale not installed";
    ExpectParseLengthTable();
    ExpectParseWeightTable();
    ExpectFormatTable();
}

TEST(Units, UnitSystemAndLabels) {
    EXPECT_EQ(IsImperialUnits(std::string("imperial")), kImperial);
    // Only the exact lower-case word selects imperial. An absent or empty value, a capital letter
    // or a stray space falls back to metric.
    for (const auto& value : std::vector<std::optional<std::string>>{std::nullopt, std::string(), std::string("metric"),
                                                                     std::string("Imperial"), std::string(" imperial"),
                                                                     std::string("imperial ")}) {
        EXPECT_EQ(IsImperialUnits(value), kMetric) << value.value_or("<absent>");
    }
    EXPECT_EQ(LengthUnitLabel(kImperial), "ft");
    // A value outside the enumeration gets the metric label.
    EXPECT_EQ(LengthUnitLabel(static_cast<UnitSystem>(5)), "m");
    EXPECT_EQ(WeightUnitLabel(kImperial), "lb");
    EXPECT_EQ(WeightUnitLabel(kMetric), "kg");
    EXPECT_EQ(LabelWithUnit("Weight", WeightUnitLabel(kMetric)), "Weight (kg)");
    EXPECT_DOUBLE_EQ(DisplayLengthToMm(2, kImperial), 609.6);
    EXPECT_DOUBLE_EQ(DisplayLengthToMm(2, kMetric), 2000.0);
    // The tolerance is inclusive: a difference of exactly 0.5 still counts as equal, and 0.51 does
    // not.
    EXPECT_TRUE(NearlyEqual(1000.0, 1000.5, 0.5));
    EXPECT_FALSE(NearlyEqual(1000.0, 1000.51, 0.5));
}

TEST(Units, ParseDecimalIsStrict) {
    EXPECT_EQ(ParseDecimal(" -1.5e2 "), -150.0);
    // Outer spaces and an exponent are accepted, but several forms that strtod would take are
    // refused, among them a leading plus, hexadecimal, nan and inf. So is 1e999, which overflows a
    // double.
    for (const char* bad : {"", " ", "+1", "1,5", "0x10", "1e999", "nan", "inf", "1.5.2", "1 2"}) {
        EXPECT_FALSE(ParseDecimal(bad).has_value()) << bad;
    }
}

// The fixed-point text is printf's "%.*f" in the classic locale: halfway
// cases of the binary value round to even, a negative value rounding to
// zero keeps its sign, and an earlier text in the target is replaced.
TEST(Units, FixedTextMatchesPrintf) {
    struct Case {
        double value;
        int decimals;
        const char* expected;
    };
    // 0.125 is exact in binary and a true tie, so it goes to the even 0.12, while 0.0005 is stored
    // slightly above the half and gives 0.001. Scaled by 1000, the two rows near 2147483.6 lie
    // around the largest signed 32-bit integer. A negative number of decimals counts as zero, so
    // -1.5 with -2 gives "-2".
    const Case cases[] = {
        {0.125, 2, "0.12"},
        {0.375, 2, "0.38"},
        {2.5, 0, "2"},
        {3.5, 0, "4"},
        {1.0005, 3, "1.000"},
        {1.0015, 3, "1.002"},
        {0.0005, 3, "0.001"},
        {-0.0, 1, "-0.0"},
        {-0.04, 1, "-0.0"},
        {-0.05, 1, "-0.1"},
        {0.0, 3, "0.000"},
        {9.9995, 3, "9.999"},
        {9.99951, 3, "10.000"},
        {2147483.6475, 3, "2147483.647"},
        {2147483.648, 3, "2147483.648"},
        {1e12, 2, "1000000000000.00"},
        {123.456, 0, "123"},
        {-7.25, 1, "-7.2"},
        {0.1, 9, "0.100000000"},
        {0.1, 12, "0.100000000000"},
        {-1.5, -2, "-2"},
    };
    std::string reused = "an earlier, longer text";
    for (const Case& c : cases) {
        EXPECT_EQ(FormatFixed(c.value, c.decimals), c.expected) << c.value << " " << c.decimals;
        FormatFixedInto(reused, c.value, c.decimals);
        EXPECT_EQ(reused, c.expected) << c.value << " " << c.decimals;
    }
    // A sweep of scene-like values (positions in metres and feet, angles)
    // against the C library's own conversion.
    char expected[64];
    for (int decimals = 0; decimals <= 4; ++decimals) {
        // Steps of 7 give 11429 positions, each tried as four values and with five numbers of
        // decimals.
        for (int step = -40000; step <= 40000; step += 7) {
            for (const double value : {step / 1000.0, step / 304.8, step * 0.0125, step * 1.0e-5}) {
                // snprintf follows the process's C locale, so this comparison needs one with a
                // decimal point.
                std::snprintf(expected, sizeof(expected), "%.*f", decimals, value);
                ASSERT_EQ(FormatFixed(value, decimals), expected) << value << " " << decimals;
            }
        }
    }
}
