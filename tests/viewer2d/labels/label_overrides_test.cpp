// Label overrides kept in "label_fixture_overrides": what loads from stored
// texts, what the setters write, and the values that apply per view.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/config/config_manager.h"
#include "viewer2d/labels/label_overrides.h"

namespace {

// Follows label overrides from the JSON text in a ConfigManager into the LabelOverrides map, back
// into text through the setters, and into the value that applies in a view. Per-view values sit in
// three slots, 0 for top, 1 for front and 2 for side, and an empty slot means the view's own
// setting decides. The load cases only count the entries that survive, while the later tests look
// at slots and at the exact text written.
struct LoadCase {
    const char* name;
    std::optional<std::string> stored;
    std::size_t entries;
};

class LabelOverridesLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LabelOverridesLoad, StoredTextGivesTheEntriesItCan) {
    ConfigManager config;
    // The absent case must leave the setting out altogether; storing an empty string is a case of
    // its own.
    if (GetParam().stored)
        config.SetValue("label_fixture_overrides", *GetParam().stored);
    EXPECT_EQ(LoadLabelOverrides(config).size(), GetParam().entries);
}

// An entry counts only if at least one of its values could be read, so "A" with nothing but
// numbers for booleans gives 0. A bad entry does not harm its neighbour: "A":5 is passed over and
// "B" still makes 1. A text that fails to parse, as with the stray 0xff byte, loses everything,
// even the sound "A" in it. The lambda supplies the test names, which GoogleTest requires to be
// unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Texts, LabelOverridesLoad,
    ::testing::Values(LoadCase{"Absent", std::nullopt, 0}, LoadCase{"Empty", std::string(), 0},
                      LoadCase{"Array", std::string("[]"), 0}, LoadCase{"Unreadable", std::string("{"), 0},
                      LoadCase{"NumbersAreNoBooleans", std::string(R"({"A":{"showLabelId":[1,0,1]}})"), 0},
                      LoadCase{"FontSizeArrayIgnored", std::string(R"({"A":{"labelFontSizeName":[3,3,3]}})"), 0},
                      LoadCase{"EntryNotAnObject", std::string(R"({"A":5,"B":{"labelFontSizeId":2}})"), 1},
                      LoadCase{"InvalidUtf8", std::string("{\"A\":{\"labelFontSizeId\":2}\xff}"), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LabelOverrides, SlotsLoadPerViewAndFallBackToTheViewSetting) {
    ConfigManager config;
    config.SetValue(
        "label_fixture_overrides",
        R"({"A":{"showLabelName":[true,null,false],"labelOffsetAngle":[90,45.5,null,7],"labelFontSizeDmx":2.5}})");
    const LabelOverrides overrides = LoadLabelOverrides(config);
    ASSERT_EQ(overrides.count("A"), 1u);
    const LabelOverride& a = overrides.at("A");
    EXPECT_EQ(a.showName[0], std::optional<bool>(true));
    // A null in the list leaves the slot empty, which differs from the stored false in slot 2.
    EXPECT_FALSE(a.showName[1].has_value());
    EXPECT_EQ(a.showName[2], std::optional<bool>(false));
    EXPECT_EQ(a.offsetAngle[0], std::optional<float>(90.0f));
    // The stored list has a fourth value, 7, and still loads; the three slots come from the first
    // three.
    EXPECT_EQ(a.offsetAngle[1], std::optional<float>(45.5f));
    EXPECT_FALSE(a.offsetAngle[2].has_value());

    config.SetFloat("label_show_name_front", 0.0f);
    EXPECT_TRUE(GetEffectiveLabelShowName(config, &a, 0));
    EXPECT_FALSE(GetEffectiveLabelShowName(config, &a, 1));  // front falls back to its setting
    config.SetFloat("label_show_name_front", 1.0f);
    EXPECT_TRUE(GetEffectiveLabelShowName(config, &a, 1));
    EXPECT_FALSE(GetEffectiveLabelShowName(config, &a, 9));  // clamped to side
    // A view below the range is clamped to 0, so -3 reads the 90 of the top slot.
    EXPECT_FLOAT_EQ(GetEffectiveLabelOffsetAngle(config, &a, -3), 90.0f);
    // Slot 2 was null and no side setting is stored, so the default angle of 180 applies.
    EXPECT_FLOAT_EQ(GetEffectiveLabelOffsetAngle(config, &a, 2), 180.0f);
    EXPECT_FLOAT_EQ(GetEffectiveLabelFontSizeDmx(config, &a), 2.5f);
    // A null override is allowed and stands for an object without one; with no setting stored
    // either, the default of 4 is returned.
    EXPECT_FLOAT_EQ(GetEffectiveLabelFontSizeDmx(config, nullptr), 4.0f);
    EXPECT_FLOAT_EQ(GetEffectiveLabelOffsetDistance(config, nullptr, 1), 0.5f);

    config.SetFloat("label_show_dmx_top", 0.0f);
    EXPECT_FALSE(GetEffectiveLabelShowDmx(config, nullptr, 0));
    // A text that is no number reads as if nothing were stored, so the default, shown, replaces
    // the 0 set before.
    config.SetValue("label_show_dmx_top", "not a number");
    EXPECT_TRUE(GetEffectiveLabelShowDmx(config, nullptr, 0));
}

TEST(LabelOverrides, SettersWriteOnlyWhatTheyAreGiven) {
    ConfigManager config;
    // An empty list reads and writes nothing, even over an unreadable text.
    config.SetValue("label_fixture_overrides", "{");
    SetLabelShowNameOverride(config, {}, 0, true);
    EXPECT_EQ(config.GetValue("label_fixture_overrides"), std::optional<std::string>("{"));

    config.RemoveValue("label_fixture_overrides");
    // The empty name gets no entry. For "B" only slot 1 is set, and the other two are written as
    // null to keep the positions.
    SetLabelShowDmxOverride(config, {"", "B"}, 1, true);
    EXPECT_EQ(config.GetValue("label_fixture_overrides"),
              std::optional<std::string>(R"({"B":{"showLabelDmx":[null,true,null]}})"));

    // Views are clamped when writing too: 7 lands in slot 2 and -1 in slot 0. Each setter keeps
    // what the earlier ones stored, so the values add up in one text.
    SetLabelShowNameOverride(config, {"B"}, 7, false);
    SetLabelOffsetDistanceOverride(config, {"B"}, -1, 0.25f);
    SetLabelFontSizeIdOverride(config, {"C"}, 3.0f);
    EXPECT_EQ(
        config.GetValue("label_fixture_overrides"),
        std::optional<std::string>(R"({"B":{"labelOffsetDistance":[0.25,null,null],"showLabelDmx":[null,true,null],)"
                                   R"("showLabelName":[null,null,false]},"C":{"labelFontSizeId":3.0}})"));

    // The next setter drops what the reader passed over.
    config.SetValue("label_fixture_overrides", R"({"A":{"showLabelId":[1,0,1],"x":1},"B":{"labelFontSizeName":2}})");
    // "A" had only a refused list and an unknown field, so it disappears altogether, while the 2
    // of "B" is kept and written back as 2.0.
    SetLabelOffsetAngleOverride(config, {"B"}, 0, 90.0f);
    EXPECT_EQ(config.GetValue("label_fixture_overrides"),
              std::optional<std::string>(R"({"B":{"labelFontSizeName":2.0,"labelOffsetAngle":[90.0,null,null]}})"));
}

TEST(LabelOverrides, SavingNoValueRemovesTheSetting) {
    ConfigManager config;
    config.SetValue("label_fixture_overrides", R"({"B":{"labelFontSizeName":2}})");
    LabelOverrides overrides;
    // Indexing the map creates the entry, with all its slots empty. Saving writes no empty object
    // for it but removes the whole setting.
    overrides["B"];  // an entry without any value
    SaveLabelOverrides(config, overrides);
    EXPECT_FALSE(config.GetValue("label_fixture_overrides").has_value());

    overrides["B"].showDmx[1] = true;
    SaveLabelOverrides(config, overrides);
    EXPECT_EQ(config.GetValue("label_fixture_overrides"),
              std::optional<std::string>(R"({"B":{"showLabelDmx":[null,true,null]}})"));
    const LabelOverrides back = LoadLabelOverrides(config);
    ASSERT_EQ(back.count("B"), 1u);
    EXPECT_EQ(back.at("B").showDmx[1], std::optional<bool>(true));
}

}  // namespace
