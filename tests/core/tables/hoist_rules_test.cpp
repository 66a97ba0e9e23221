// The hoist rules: capacity status, effective properties, range texts and
// the load-recalculation question.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/config/config_manager.h"
#include "core/scene/rigging.h"
#include "core/tables/hoist_load_rules.h"
#include "core/tables/hoist_rules.h"
#include "core/tables/thru_range.h"
#include "tests/core/tables/hoist_test_support.h"

using hoisttest::MakeSupport;

// Checks the hoist rules with plain calls, from capacity status to typed ranges, and then runs
// RecalculateHoistLoadsAfterAsking on the scene of the shared ConfigManager. There a ScriptedAsker
// takes the place of the user: it returns an answer set beforehand and keeps the texts it was
// given. Because that scene outlives a single test, HoistLoadPromptTest clears it both before and
// after each one.
TEST(HoistCapacityStatus, ThresholdsInSinglePrecision) {
    struct Case {
        float load;
        float capacity;
        int status;
    };
    // The limits are inclusive: 500 - 425 = 75 still warns, while 424.9 leaves 75.1 and does not.
    // A load of 499.9995 counts as having reached 500. A capacity of zero or less gives status 0
    // whatever the load, and a small hoist warns even when empty, since 50 - 0 is within 75.
    const Case cases[] = {{500, 500, 2}, {425, 500, 1}, {424.9f, 500, 0},    {600, 500, 2},
                          {1000, 0, 0},  {0, 50, 1},    {499.9995f, 500, 2}, {-5, -1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(HoistCapacityStatus(c.load, c.capacity), c.status) << c.load << " / " << c.capacity;
    }
    EXPECT_EQ(HoistCapacityStatusText(1), "Load is within 75 kg of hoist capacity.");
    EXPECT_EQ(HoistCapacityStatusText(2), "Load meets or exceeds hoist capacity.");
    EXPECT_EQ(HoistCapacityStatusText(0), "");
    // A status outside the known ones gives an empty text.
    EXPECT_EQ(HoistCapacityStatusText(7), "");
}

TEST(HoistEffectiveProperties, SourcesAndFilling) {
    // The second argument is the preset, whose values are marked "Inherited", and the third the
    // motor fixture, whose values are marked "Fixture". Either may be absent.
    HoistPropertySource preset;
    preset.motorName = "Preset motor";
    preset.motorModel = "PM";
    preset.capacityKg = 500;
    preset.weightKg = 30;
    preset.hoistFunction = "Audio";

    // Without motor defaults nothing is filled.
    Support off = MakeSupport("A", "A");
    off.useMotorDefaults = false;
    // Both sources are offered here and still leave the fields empty; the function falls back to
    // "Lighting".
    HoistEffectiveProperties p = ResolveHoistEffectiveProperties(off, preset, preset);
    EXPECT_EQ(p.motorName, "");
    EXPECT_EQ(p.capacityKg, 0.0f);
    EXPECT_EQ(p.hoistFunction, "Lighting");
    EXPECT_EQ(p.valueSource, "Inherited");

    // A manual summary source with empty field sources: all six manual.
    Support manual = MakeSupport("B", "B");
    // Blanks and letter case in a source are ignored, and the result comes back in the one form
    // "Manual".
    manual.valueSource = "  MANUAL ";
    // The summary source decides for a field whose own source is empty, so all six are cleared
    // first.
    for (std::string* s : {&manual.motorNameSource, &manual.motorManufacturerSource, &manual.motorModelSource,
                           &manual.capacitySource, &manual.weightSource, &manual.functionSource}) {
        s->clear();
    }
    p = ResolveHoistEffectiveProperties(manual, preset, std::nullopt);
    for (const std::string& s : {p.valueSource, p.motorNameSource, p.motorManufacturerSource, p.motorModelSource,
                                 p.capacitySource, p.weightSource, p.functionSource}) {
        EXPECT_EQ(s, "Manual");
    }
    // A manual field keeps its own value even when that is empty or zero; the preset does not fill
    // it.
    EXPECT_EQ(p.motorName, "");
    EXPECT_EQ(p.capacityKg, 0.0f);

    // A per-field source " manual " keeps only that field.
    Support partly = MakeSupport("C", "C");
    partly.capacitySource = " mAnUaL ";
    p = ResolveHoistEffectiveProperties(partly, preset, std::nullopt);
    // The manual capacity stays 0 although the preset offers 500, while the weight beside it is
    // filled with the preset's 30.
    EXPECT_EQ(p.capacityKg, 0.0f);
    EXPECT_EQ(p.capacitySource, "Manual");
    EXPECT_EQ(p.weightKg, 30.0f);

    // An explicit "Lighting" counts as unset.
    Support lighting = MakeSupport("D", "D");
    lighting.hoistFunction = "Lighting";
    p = ResolveHoistEffectiveProperties(lighting, preset, std::nullopt);
    EXPECT_EQ(p.hoistFunction, "Audio");
    EXPECT_EQ(p.functionSource, "Inherited");
    EXPECT_EQ(p.motorName, "Preset motor");

    // A motor fixture that gives only a capacity.
    HoistPropertySource capacityOnly;
    // One filled field is enough to turn the summary source to "Fixture". The fields that nobody
    // filled still read "Inherited".
    capacityOnly.capacityKg = 750;
    Support plain = MakeSupport("E", "E");
    p = ResolveHoistEffectiveProperties(plain, std::nullopt, capacityOnly);
    EXPECT_EQ(p.capacityKg, 750.0f);
    EXPECT_EQ(p.capacitySource, "Fixture");
    EXPECT_EQ(p.valueSource, "Fixture");
    EXPECT_EQ(p.motorNameSource, "Inherited");
    EXPECT_EQ(p.weightSource, "Inherited");
    EXPECT_EQ(p.functionSource, "Inherited");

    // The fixture fills first, the preset fills what is left.
    HoistPropertySource fixture;
    fixture.motorName = "Fixture motor";
    p = ResolveHoistEffectiveProperties(plain, preset, fixture);
    // Filling goes field by field: the name comes from the fixture, and the capacity it lacks
    // comes from the preset, each with its own source.
    EXPECT_EQ(p.motorName, "Fixture motor");
    EXPECT_EQ(p.motorNameSource, "Fixture");
    EXPECT_EQ(p.capacityKg, 500.0f);
    EXPECT_EQ(p.capacitySource, "Inherited");

    // The MVR function stands in for an empty hoist function.
    Support mvr = MakeSupport("F", "F");
    mvr.hoistFunction.clear();
    mvr.function = "video";
    // The function taken over is also brought to its standard spelling, "video" to "Video".
    EXPECT_EQ(ResolveHoistEffectiveProperties(mvr, std::nullopt, std::nullopt).hoistFunction, "Video");
}

TEST(HoistRowOrder, LayerPositionNameInNaturalOrder) {
    std::vector<Support> rows{MakeSupport("1", "H1", "LX1", "Truss 10"), MakeSupport("2", "H10", "LX1", "Truss 2"),
                              MakeSupport("3", "H2", "LX1", "Truss 2"), MakeSupport("4", "H1", "LX2", ""),
                              MakeSupport("5", "H1", "LX10", "Truss 2")};
    std::sort(rows.begin(), rows.end(), HoistRowLess);
    std::vector<std::string> order;
    for (const Support& s : rows)
        order.push_back(s.uuid);
    // The empty layer comes first, then "Truss 2" before "Truss 10". Within "Truss 2", LX1 comes
    // before LX10, and within LX1, H2 before H10.
    EXPECT_EQ(order, (std::vector<std::string>{"4", "3", "2", "5", "1"}));
}

TEST(ThruRange, SplitsRangeWords) {
    struct Case {
        std::string text;
        std::vector<std::string> parts;
        bool hasThru;
        bool endsWithThru;
    };
    // A single t counts as the range word even when squeezed between numbers, but not inside a
    // word such as "test". A minus sign stays with its number. A leading range word sets hasThru
    // without endsWithThru, and an escaped blank does not split a part.
    const Case cases[] = {
        {"1 THRU 5", {"1", "5"}, true, false},
        {"10 thru", {"10"}, true, true},
        {"1t5", {"1", "5"}, true, false},
        {"test", {"test"}, false, false},
        {"", {}, false, false},
        {"thru 5", {"5"}, true, false},
        {"2 t 4", {"2", "4"}, true, false},
        {"1 5", {"1", "5"}, false, false},
        {"-1T-5", {"-1", "-5"}, true, false},
        {"a\\ b c", {"a b", "c"}, false, false},
        // A backslash keeps whatever follows it.
        {"a\\b 5", {"ab", "5"}, false, false},
        {"  7  ", {"7"}, false, false},
    };
    for (const Case& c : cases) {
        const ThruRange range = ParseThruRange(c.text);
        EXPECT_EQ(range.parts, c.parts) << c.text;
        EXPECT_EQ(range.hasThru, c.hasThru) << c.text;
        EXPECT_EQ(range.endsWithThru, c.endsWithThru) << c.text;
    }
}

TEST(EditValueRequest, RangesIncrementsAndErrors) {
    using Error = EditValueRequest::Error;
    struct Case {
        std::string text;
        size_t targets;
        Error error;
        std::vector<double> values;
    };
    // Two numbers are spread evenly over the targets: "1 5" on three has a step of (5 - 1) / (3 -
    // 1) = 2 and gives 1, 3, 5. An open "10 thru" counts up by one, a lone number is repeated, and
    // a single target takes the first number. A wrong count or placement of numbers is
    // InvalidNumericValue; a part that is no number is InvalidValue.
    const Case cases[] = {
        {"1 thru 5", 5, Error::None, {1, 2, 3, 4, 5}},
        {"1 5", 3, Error::None, {1, 3, 5}},
        {"10 thru", 3, Error::None, {10, 11, 12}},
        {"2.5", 3, Error::None, {2.5, 2.5, 2.5}},
        {"1 thru 5", 1, Error::None, {1}},
        {"10 thru", 1, Error::None, {10}},
        {"thru 5", 3, Error::InvalidNumericValue, {}},
        {"1 2 3", 3, Error::InvalidNumericValue, {}},
        {"", 3, Error::InvalidNumericValue, {}},
        {"   ", 1, Error::InvalidNumericValue, {}},
        {"abc", 3, Error::InvalidValue, {}},
        {"1 x", 2, Error::InvalidValue, {}},
        {"++abc", 1, Error::InvalidValue, {}},
    };
    for (const Case& c : cases) {
        const EditValueRequest request = ParseEditValueRequest(c.text, c.targets);
        EXPECT_EQ(request.error, c.error) << c.text;
        // This also covers "++abc": a failed increment is not reported as one.
        EXPECT_FALSE(request.isIncrement) << c.text;
        EXPECT_EQ(request.values, c.values) << c.text;
    }
    // A doubled sign marks a change relative to the present values, with its direction in the sign
    // of increment: "--90" gives -90. Outer blanks are ignored.
    const EditValueRequest down = ParseEditValueRequest(" --90 ", 4);
    EXPECT_TRUE(down.isIncrement);
    EXPECT_EQ(down.increment, -90.0);
    const EditValueRequest up = ParseEditValueRequest("++0.5", 2);
    EXPECT_TRUE(up.isIncrement);
    EXPECT_EQ(up.increment, 0.5);
    EXPECT_EQ(EditValueErrorText(Error::InvalidNumericValue), "Invalid numeric value");
    EXPECT_EQ(EditValueErrorText(Error::InvalidValue), "Invalid value");
}

namespace {

// Says no unless a test sets answer. Questions and warnings share the titles list in order of
// arrival, so after a warning titles.back() is the warning's title.
class ScriptedAsker : public IHoistLoadAsker {
public:
    bool answer = false;
    std::vector<std::string> questions;
    std::vector<std::string> titles;
    std::vector<std::string> warnings;
    bool AskYesNo(const std::string& title, const std::string& text) override {
        titles.push_back(title);
        questions.push_back(text);
        return answer;
    }
    void Warn(const std::string& title, const std::string& text) override {
        titles.push_back(title);
        warnings.push_back(text);
    }
};

class HoistLoadPromptTest : public ::testing::Test {
protected:
    ConfigManager& config = ConfigManager::Get();
    hoisttest::ScopedProfiles profiles{hoisttest::kTwoPresets};
    ScriptedAsker asker;

    void SetUp() override {
        config.GetScene().Clear();
        // Drops the stored extra weights, so that the totals do not depend on a setting left in
        // the shared configuration.
        config.RemoveValue(kRiggingExtraWeightsSetting);
    }
    void TearDown() override { config.GetScene().Clear(); }
    MvrScene& Scene() { return config.GetScene(); }
};

}  // namespace

TEST_F(HoistLoadPromptTest, QuestionsAndNoAnswer) {
    // With no changed positions there is nothing to ask about.
    EXPECT_FALSE(RecalculateHoistLoadsAfterAsking(config, {}, asker));
    EXPECT_TRUE(asker.questions.empty());

    // No hoist hangs at the changed positions: no question.
    Scene().supports["H"] = MakeSupport("H", "H", "LX9");
    EXPECT_FALSE(RecalculateHoistLoadsAfterAsking(config, {"LX1"}, asker));
    EXPECT_TRUE(asker.questions.empty());

    Scene().supports["H"] = MakeSupport("H", "H", "LX1");
    // A load that no calculation here is meant to produce: the comparison of scenes after a "no"
    // would reveal it being overwritten.
    Scene().supports["H"].loadKg = 123.0f;
    Fixture fixture;
    fixture.uuid = "F";
    fixture.positionName = "LX1";
    fixture.weightKg = 100;
    Scene().fixtures["F"] = fixture;
    const MvrScene before = Scene();
    EXPECT_FALSE(RecalculateHoistLoadsAfterAsking(config, {"LX1", "LX2", "LX3"}, asker));
    ASSERT_EQ(asker.questions.size(), 1u);
    EXPECT_EQ(asker.titles[0], "Recalculate hoist loads");
    EXPECT_EQ(asker.questions[0],
              "3 positions with hoists were updated.\n\nDo you want to recalculate hoist loads using the updated "
              "rounded rigging totals?");
    // A single position is quoted by name, and the question uses the singular.
    EXPECT_FALSE(RecalculateHoistLoadsAfterAsking(config, {"LX1"}, asker));
    EXPECT_EQ(asker.questions[1],
              "Position \"LX1\" has hoists.\n\nDo you want to recalculate hoist loads using the updated rounded "
              "rigging total?");
    EXPECT_EQ(Scene(), before);
    EXPECT_TRUE(asker.warnings.empty());

    // A hoist without a position name counts as "Unassigned".
    Scene().supports["U"] = MakeSupport("U", "U", "");
    EXPECT_FALSE(RecalculateHoistLoadsAfterAsking(config, {"Unassigned"}, asker));
    EXPECT_EQ(asker.questions.size(), 3u);
}

// Five fixtures of 100 kg hang at the hoist's position, and the recalculated load is 525. The
// hoist itself has no capacity, so the warning depends on the 500 kg resolved from its preset: 525
// exceeds it.
TEST_F(HoistLoadPromptTest, YesRecalculatesAndWarnsByTheEffectiveCapacity) {
    Support hoist = MakeSupport("H", "H", "LX1");
    hoist.dummyProfileId = "p500";  // the only capacity: 500 kg from the preset
    Scene().supports["H"] = hoist;
    for (int i = 0; i < 5; ++i) {
        Fixture fixture;
        fixture.uuid = "F" + std::to_string(i);
        fixture.positionName = "LX1";
        fixture.weightKg = 100;
        Scene().fixtures[fixture.uuid] = fixture;
    }
    asker.answer = true;
    EXPECT_TRUE(RecalculateHoistLoadsAfterAsking(config, {"LX1"}, asker));
    EXPECT_FLOAT_EQ(Scene().supports["H"].loadKg, 525.0f);
    ASSERT_EQ(asker.warnings.size(), 1u);
    EXPECT_EQ(asker.warnings[0], "1 hoist(s) reached or exceeded capacity after recalculation.");
    EXPECT_EQ(asker.titles.back(), "Hoist load warning");

    // The first number counts hoists at or over capacity, the second those close to it; two zeros
    // give no text.
    EXPECT_EQ(HoistLoadWarningText(0, 2), "2 hoist(s) are within 75 kg of capacity after recalculation.");
    EXPECT_EQ(HoistLoadWarningText(1, 3),
              "1 hoist(s) reached or exceeded capacity and 3 hoist(s) are within 75 kg of capacity after "
              "recalculation.");
    EXPECT_EQ(HoistLoadWarningText(0, 0), "");

    // Within capacity: no warning.
    Scene().supports["H"].capacityKg = 2000;
    // The manual source makes the hoist's own 2000 kg count instead of the preset's 500. That
    // leaves 1475 kg, far more than the 75 kg margin.
    Scene().supports["H"].capacitySource = "Manual";
    // Warnings add up over the calls, so the earlier one has to go before checking that none
    // follows.
    asker.warnings.clear();
    // The return value tells that the loads were recalculated, not that a warning was given.
    EXPECT_TRUE(RecalculateHoistLoadsAfterAsking(config, {"LX1"}, asker));
    EXPECT_TRUE(asker.warnings.empty());
}
