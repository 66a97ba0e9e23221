#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/scene/key_color.h"

TEST(KeyColor, KnownKeysGiveTheirColours) {
    // Worked out independently from the hash and the HSV conversion.
    struct Case {
        const char* key;
        const char* hex;
    };
    for (const Case& c : {Case{"type:Robe Spiider", "#EB5CA1"}, Case{"type:", "#9160EB"}, Case{"default", "#3FC1B4"},
                          Case{"type:MAC Aura", "#4F99E7"}}) {
        EXPECT_EQ(core::FormatHexColor(core::ToRgbBytes(ColorFromKey(c.key))), c.hex) << c.key;
    }
    EXPECT_EQ(ColorFromKey(""), ColorFromKey("default"));
    EXPECT_EQ(DefaultFixtureTypeColorHex("Robe Spiider"), "#EB5CA1");
    EXPECT_EQ(DefaultFixtureTypeColorHex(""), "#9160EB");
}

TEST(KeyColor, HexTextsReadAndWrite) {
    // The viewers' rule: seven bytes beginning with "#", the rest read as one
    // number by an input stream.
    struct Case {
        const char* text;
        bool ok;
        const char* back;  // written form of what was read
    };
    for (const Case& c :
         {Case{"#FF8000", true, "#FF8000"}, Case{"#ff8000", true, "#FF8000"}, Case{"#12345G", true, "#012345"},
          Case{"# 00010", true, "#000010"}, Case{"#GGGGGG", false, ""}, Case{"#FFF", false, ""},
          Case{"FF8000#", false, ""}, Case{"#FF80001", false, ""}, Case{"", false, ""}}) {
        const std::optional<core::RgbBytes> read = core::ParseHexColor(c.text, core::kStreamHexColor);
        EXPECT_EQ(read.has_value(), c.ok) << c.text;
        if (read) {
            EXPECT_EQ(core::FormatHexColor(*read), c.back) << c.text;
        }
    }
    EXPECT_EQ(core::FormatHexColor(core::ToRgbBytes({-1.0f, 2.0f, 0.5f})), "#00FF80");
    EXPECT_EQ(core::FormatHexColor(core::ToRgbBytes({1.0f / 255.0f * 0.5f, 0.0f, 0.0f})), "#010000");
    EXPECT_EQ(core::FormatHexColor({0, 171, 255}), "#00ABFF");
    EXPECT_EQ(core::ToRgbColor({255, 128, 0}), (RgbColor{1.0f, 128 / 255.0f, 0.0f}));
}

// The rules the places that read colour texts differ in, side by side: a
// text each rule reads differently from another is a row of its own.
TEST(KeyColor, EveryRuleOnTheTextsWhereTheRulesDiffer) {
    struct Case {
        const char* text;
        // What each rule reads ("" for nothing): exact, typed, stream,
        // leading digits, pairs.
        const char* exact;
        const char* typed;
        const char* stream;
        const char* leading;
        const char* pairs;
    };
    const Case cases[] = {
        {"#FF8000", "#FF8000", "#FF8000", "#FF8000", "#FF8000", "#FF8000"},
        {"#a1b2c3", "#A1B2C3", "#A1B2C3", "#A1B2C3", "#A1B2C3", "#A1B2C3"},
        // Without "#" or with blanks: only a typed colour.
        {"a1b2c3", "", "#A1B2C3", "", "", ""},
        {" #a1b2c3 ", "", "#A1B2C3", "", "", ""},
        {"#AA BB CC", "", "#AABBCC", "", "", ""},
        {" # F F 0 0 a a ", "", "#FF00AA", "", "", ""},
        {"\t#00ff00\n", "", "#00FF00", "", "", ""},
        // A digit short after the blanks go: no rule reads it.
        {"#ff 00a", "", "", "#0000FF", "#0000FF", "#FF000A"},
        // Not a digit at the end: the stream and the leading digits stop
        // there, six digits are needed by the others.
        {"#12345G", "", "", "#012345", "#012345", "#123405"},
        {"#FFzzzz", "", "", "#0000FF", "#0000FF", ""},
        {"#ff00ag", "", "", "#0FF00A", "#0FF00A", "#FF000A"},
        // No digit at all: only the leading digits read (black).
        {"#GGGGGG", "", "", "", "#000000", ""},
        {"#zzzzzz", "", "", "", "#000000", ""},
        {"#      ", "", "", "", "#000000", ""},
        // What the stream skips before its number: blanks, a sign, "0x".
        {"# 00010", "", "", "#000010", "#000000", "#000010"},
        {"#\t1234F", "", "", "#01234F", "#000000", "#01234F"},
        {"#+FFFFF", "", "", "#0FFFFF", "#000000", "#0FFFFF"},
        {"#-00001", "", "", "#FFFFFF", "#000000", "#000001"},
        {"#-00010", "", "", "#FFFFF0", "#000000", "#000010"},
        // A negative pair reads as 0.
        {"#-1ff00", "", "", "#FE0100", "#000000", "#00FF00"},
        {"#0x1234", "", "", "#001234", "#000000", "#001234"},
        {"#0XFFFF", "", "", "#00FFFF", "#000000", "#00FFFF"},
        // "0x" with no digit after it fails the stream's read.
        {"#0xg000", "", "", "", "#000000", ""},
        {"# 0x   ", "", "", "", "#000000", ""},
        {"#00x123", "", "", "#000000", "#000000", ""},
        {"#+-1234", "", "", "", "#000000", ""},
        // Seven bytes: a multi-byte character counts as its bytes.
        {"#1\xC3\xA9"
         "345",
         "", "", "#000001", "#000001", ""},
        // Lengths and "#" places no rule takes.
        {"#abc", "", "", "", "", ""},
        {"#FFF", "", "", "", "", ""},
        {"##a1b2c3", "", "", "", "", ""},
        {"#a1b2c3d4", "", "", "", "", ""},
        {"#FF80001", "", "", "", "", ""},
        {"FF8000#", "", "", "", "", ""},
        {"#12", "", "", "", "", ""},
        {"#", "", "", "", "", ""},
        {"red", "", "", "", "", ""},
        {"", "", "", "", "", ""},
        {"   ", "", "", "", "", ""},
    };
    const core::HexColorRule rules[] = {core::kExactHexColor, core::kTypedHexColor, core::kStreamHexColor,
                                        core::kLeadingDigitsHexColor, core::kPairwiseHexColor};
    const char* const names[] = {"exact", "typed", "stream", "leading digits", "pairs"};
    for (const Case& c : cases) {
        const char* const expected[] = {c.exact, c.typed, c.stream, c.leading, c.pairs};
        for (int r = 0; r < 5; ++r) {
            const std::optional<std::string> read = core::NormalizeHexColor(c.text, rules[r]);
            EXPECT_EQ(read.value_or(""), expected[r]) << "'" << c.text << "' by the " << names[r] << " rule";
            EXPECT_EQ(core::ParseHexColor(c.text, rules[r]).has_value(), read.has_value());
        }
    }
    // The exact rule is the default.
    EXPECT_TRUE(core::ParseHexColor("#a1b2c3"));
    EXPECT_FALSE(core::ParseHexColor("a1b2c3"));
}

// The pairwise rule reads each pair as the C library's strtol reads a
// hexadecimal number, which the SVG symbols' fill colours were read by: every
// pair of a set of characters that covers digits, letters, blanks, signs and
// "0x", in the first, middle and last place.
TEST(KeyColor, PairsReadAsStrtolReadsThem) {
    const std::string characters = "09afAFgxX \t\n+-.z\xC3";
    for (const char a : characters) {
        for (const char b : characters) {
            const std::string pair{a, b};
            char* end = nullptr;
            const long number = std::strtol(pair.c_str(), &end, 16);
            const bool reads = end != pair.c_str();
            const int expected = number < 0 ? 0 : static_cast<int>(number);
            for (int place = 0; place < 3; ++place) {
                std::string text = "#101010";
                text.replace(1 + 2 * static_cast<std::size_t>(place), 2, pair);
                const std::optional<core::RgbBytes> read = core::ParseHexColor(text, core::kPairwiseHexColor);
                ASSERT_EQ(read.has_value(), reads) << "'" << text << "'";
                if (read) {
                    for (int channel = 0; channel < 3; ++channel) {
                        EXPECT_EQ((*read)[channel], channel == place ? expected : 0x10) << "'" << text << "'";
                    }
                }
            }
        }
    }
}
