#include <gtest/gtest.h>

#include "core/scene/key_color.h"

TEST(KeyColor, KnownKeysGiveTheirColours) {
    // Worked out independently from the hash and the HSV conversion.
    struct Case {
        const char* key;
        const char* hex;
    };
    for (const Case& c : {Case{"type:Robe Spiider", "#EB5CA1"}, Case{"type:", "#9160EB"},
                          Case{"default", "#3FC1B4"}, Case{"type:MAC Aura", "#4F99E7"}}) {
        EXPECT_EQ(FormatHexColor(ColorFromKey(c.key)), c.hex) << c.key;
    }
    EXPECT_EQ(ColorFromKey(""), ColorFromKey("default"));
    EXPECT_EQ(DefaultFixtureTypeColorHex("Robe Spiider"), "#EB5CA1");
    EXPECT_EQ(DefaultFixtureTypeColorHex(""), "#9160EB");
}

TEST(KeyColor, HexTextsReadAndWrite) {
    RgbColor rgb{0.25f, 0.25f, 0.25f};
    struct Case {
        const char* text;
        bool ok;
        const char* back;  // written form of what was read
    };
    for (const Case& c : {Case{"#FF8000", true, "#FF8000"}, Case{"#ff8000", true, "#FF8000"},
                          Case{"#12345G", true, "#012345"}, Case{"# 00010", true, "#000010"},
                          Case{"#GGGGGG", false, ""}, Case{"#FFF", false, ""}, Case{"FF8000#", false, ""},
                          Case{"#FF80001", false, ""}, Case{"", false, ""}}) {
        RgbColor read = rgb;
        EXPECT_EQ(ParseHexColor(c.text, read), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(FormatHexColor(read), c.back) << c.text;
        } else {
            EXPECT_EQ(read, rgb) << c.text;
        }
    }
    EXPECT_EQ(FormatHexColor({-1.0f, 2.0f, 0.5f}), "#00FF80");
    EXPECT_EQ(FormatHexColor({1.0f / 255.0f * 0.5f, 0.0f, 0.0f}), "#010000");
}
