/*
 * Pins down the exact results of the helpers for numbers, trimming, lower case, extensions, UUIDs
 * and UTF-8 paths, mostly through tables. The integer and float tables sit in functions so that
 * they can run twice, in the default locale and in one with a decimal comma, with the same results
 * expected. The stream-like number reader has no table of results; it is compared with
 * std::istringstream itself.
 */
#include <gtest/gtest.h>

#include <locale>
#include <optional>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "core/base/path_utils.h"
#include "core/base/text_utils.h"
#include "core/base/uuid_utils.h"
#include "core/base/wx_string_adapter.h"
#include "test_support.h"

namespace {

// After trimming, the whole text has to be one number, so "12abc" and "1 2" fail, and so does a
// leading plus. Values beyond int are refused, not clamped: 2147483647 passes and 2147483648 does
// not.
void ExpectIntTable() {
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {" 42 ", 42},
        {"-2147483648", -2147483647 - 1},
        {"2147483647", 2147483647},
        {"\t-7\n", -7},
        {"007", 7},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"+5", std::nullopt},
        {"-", std::nullopt},
        {"12abc", std::nullopt},
        {"1 2", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"1.0", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        // No row yields 12345, so it reveals a failed parse that wrote to `value`; on failure the
        // caller's value has to stay as it was.
        int value = 12345;
        const bool ok = TryParseInt(text, value);
        EXPECT_EQ(ok, expected.has_value()) << "'" << text << "'";
        EXPECT_EQ(value, expected.value_or(12345)) << "'" << text << "'";
    }
}

// The same contract for floats: vertical tab and form feed are trimmed as well, and a number too
// large for float, such as 1e99, is a failure and not infinity. Hexadecimal and a decimal comma
// are refused.
void ExpectFloatTable() {
    const std::vector<std::pair<std::string, std::optional<float>>> cases = {
        {" 2.5 ", 2.5f},        {"1e3", 1000.0f},     {"-0.125", -0.125f},    {"\v3\f", 3.0f},
        {"1.5x", std::nullopt}, {"+1", std::nullopt}, {"0x10", std::nullopt}, {"1e99", std::nullopt},
        {"1,5", std::nullopt},  {"", std::nullopt},   {" ", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        float value = -99.0f;
        const bool ok = TryParseFloat(text, value);
        EXPECT_EQ(ok, expected.has_value()) << "'" << text << "'";
        EXPECT_EQ(value, expected.value_or(-99.0f)) << "'" << text << "'";
    }
}

}  // namespace

// Trim takes only space, tab, carriage return and line feed, so a leading vertical tab stays and
// shields the space behind it. TrimAsciiWhitespace takes \v and \f too.
TEST(TextUtils, TrimRemovesFourCharacters) {
    EXPECT_EQ(Trim(" \tname \r\n"), "name");
    EXPECT_EQ(Trim("\v x"), "\v x");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim(""), "");
    EXPECT_EQ(TrimAsciiWhitespace("\v x\f"), "x");
}

TEST(TextUtils, ToLowerOnlyTouchesAsciiLetters) {
    EXPECT_EQ(ToLower("Truss A"), "truss a");
    // É is the two bytes C3 89 in UTF-8. Neither is an ASCII letter, so it stays a capital and the
    // text remains valid UTF-8.
    EXPECT_EQ(ToLower("\xC3\x89t\xC3\xA9"), "\xC3\x89t\xC3\xA9");
    // Every byte value is tried, since char may be signed and bytes from 128 up then turn
    // negative. 'Z' (90) becomes 'z' (122), while the neighbours '@' and '[' stay.
    for (int c = 0; c < 256; ++c) {
        const char byte = static_cast<char>(c);
        const char lowered = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : byte;
        EXPECT_EQ(core::LowerAscii(byte), lowered) << c;
        EXPECT_EQ(ToLower(std::string(1, byte)), std::string(1, lowered)) << c;
    }
}

// The three places where an extension may begin, on the names where they
// part: dot files, dots in folder names, "." and "..".
TEST(PathText, ExtensionRules) {
    using R = core::ExtensionRule;
    struct Case {
        const char* path;
        const char* standard;
        const char* lastDotOfName;
        const char* lastDotOfPath;
    };
    // In "a/.mvr" the standard rule sees a dot file without an extension, while the other two take
    // ".mvr". In "my.folder/noext" only the last rule finds a dot, in the folder's name, and
    // returns ".folder/noext". "x.mvr/" has an empty file name, so again only the last rule
    // returns something.
    const Case cases[] = {
        {"a/B.GLB", ".glb", ".glb", ".glb"},
        {"Scene.Final.MVR", ".mvr", ".mvr", ".mvr"},
        {"a/noext", "", "", ""},
        {"my.folder/noext", "", "", ".folder/noext"},
        {"my.folder/x.PDF", ".pdf", ".pdf", ".pdf"},
        {"a/.mvr", "", ".mvr", ".mvr"},
        {".bashrc", "", ".bashrc", ".bashrc"},
        {"a/file.", ".", ".", "."},
        {"a/..", "", ".", "."},
        {"x.mvr/", "", "", ".mvr/"},
        {"\xC3\x89T\xC3\x89.TXT", ".txt", ".txt", ".txt"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        const std::filesystem::path path = PathFromUtf8(c.path);
        // Leaving the rule out has to mean kStandard.
        EXPECT_EQ(core::LowerCaseExtension(path), c.standard) << c.path;
        EXPECT_EQ(core::LowerCaseExtension(path, R::kStandard), c.standard) << c.path;
        EXPECT_EQ(core::LowerCaseExtension(path, R::kLastDotOfName), c.lastDotOfName) << c.path;
        EXPECT_EQ(core::LowerCaseExtension(path, R::kLastDotOfPath), c.lastDotOfPath) << c.path;
    }
}

TEST(TextUtils, NumberParsing) {
    ExpectIntTable();
    ExpectFloatTable();
}

TEST(TextUtils, NumberParsingIgnoresCommaDecimalLocale) {
    // A parser that followed the global locale would now accept "1,5" and stop at the dot of
    // "2.5"; the tables demand the opposite.
    testsupport::ScopedGlobalLocale locale("de_DE.UTF-8");
    // A missing locale fails the test and does not skip it, because the tables would then only
    // repeat the run above.
    ASSERT_TRUE(locale.ok()) << "de_DE.UTF-8 locale not installed";
    ExpectIntTable();
    ExpectFloatTable();
}

TEST(TextUtils, CountsWithSeparators) {
    // 999 and 1000 lie on either side of the first comma, and 1234567 needs two.
    const std::vector<std::pair<std::size_t, std::string>> cases = {
        {0, "0"},        {7, "7"},          {999, "999"},        {1000, "1,000"},
        {9999, "9,999"}, {20000, "20,000"}, {100000, "100,000"}, {1234567, "1,234,567"},
    };
    for (const auto& [count, text] : cases)
        EXPECT_EQ(FormatCountWithSeparators(count), text) << count;
}

// Case, hyphens and whitespace may vary, but exactly 32 hex digits have to be there: 31 or 33 give
// an empty string, as do braces or a letter such as G. The result is lower case with its hyphens
// in place.
TEST(Uuid, NormalizeTable) {
    const std::string canonical = "6f9619ff-8b86-d011-b42d-00c04fc964ff";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"6F9619FF-8B86-D011-B42D-00C04FC964FF", canonical},
        {"6F9619FF8B86D011B42D00C04FC964FF", canonical},
        {"6F9619FF 8B86 D011 B42D 00C04FC964FF", canonical},
        {"\t6f9619ff-8b86-d011-b42d-00c04fc964ff\n", canonical},
        {"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", ""},
        {"6F9619FF-8B86-D011-B42D-00C04FC964F", ""},
        {"6F9619FF-8B86-D011-B42D-00C04FC964FFA", ""},
        {"6G9619FF-8B86-D011-B42D-00C04FC964FF", ""},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(NormalizeUuid(in), out) << in;
    }
}

TEST(Uuid, NameBasedIsFixedForASeed) {
    // The literal ids catch any change in how a seed is turned into an id, which would give known
    // seeds new ids.
    EXPECT_EQ(MakeNameBasedUuid(""), "8a527609-0cd7-5f96-96d7-a18d5449e8cc");
    EXPECT_EQ(MakeNameBasedUuid("abc"), "998de13d-b92c-52c2-b3de-895c493a4d24");
    const std::string seeded = MakeNameBasedUuid("mvr-export-fixture:x");
    // Normalizing changes nothing, so the id is already in canonical form.
    EXPECT_EQ(NormalizeUuid(seeded), seeded);
    EXPECT_NE(seeded, MakeNameBasedUuid("mvr-export-fixture:y"));
}

TEST(Uuid, RandomAreCanonicalAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string id = GenerateRandomUuid();
        ASSERT_EQ(id.size(), 36u);
        for (std::size_t k = 0; k < id.size(); ++k) {
            // Groups of 8, 4, 4, 4 and 12 digits put the hyphens at these four indices of the 36
            // characters.
            if (k == 8 || k == 13 || k == 18 || k == 23) {
                EXPECT_EQ(id[k], '-') << id;
            } else {
                EXPECT_TRUE((id[k] >= '0' && id[k] <= '9') || (id[k] >= 'a' && id[k] <= 'f')) << id;
            }
        }
        seen.insert(id);
    }
    // The set drops duplicates, so a size of 64 means that no id came twice.
    EXPECT_EQ(seen.size(), 64u);
}

TEST(PathText, NonAsciiNamesPassIntactInTheCLocale) {
    testsupport::TempDir dir;
    const std::string name = "Sc\xC3\xA8ne \xE2\x80\x94 B\xC3\xBChne.mvr";
    const std::filesystem::path path = dir.path() / PathFromUtf8(name);
    ASSERT_TRUE(testsupport::WriteFileBytes(path, "x"));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(PathToUtf8String(path.filename()), name);
    EXPECT_EQ(PathFromUtf8(PathToUtf8String(path)), path);

    const wxString wx = PathToWxString(path.filename());
    // "Scène — Bühne.mvr" is 17 characters in 21 bytes: è and ü take two bytes each and the dash
    // three.
    EXPECT_EQ(wx.length(), 17u);  // characters, not bytes
    EXPECT_EQ(std::string(wx.ToUTF8().data()), name);
    EXPECT_EQ(WxStringToPath(PathToWxString(path)), path);
    EXPECT_EQ(WxStringToPath(wxString::FromUTF8(name)), PathFromUtf8(name));
}

// Numbers read as a classic-locale stream reads them, checked against the
// stream itself: every value read and where the reading stops.
TEST(TextUtils, ReadClassicNumberReadsAsTheStreamDoes) {
    const char* const texts[] = {
        "1 2.5 -3",
        "  1e3\t-0.125",
        "+4 .5 5.",
        "1.5.3",
        "1e5e3",
        "1e",
        "1e+",
        "0x1A",
        "inf 1",
        "nan",
        "-",
        ".",
        ".e5",
        "007 -0",
        "3.4e38 3.5e38",
        "1e-50 2",
        "-1e39",
        "1,2",
        "\v7\f8\r9\n",
        "",
        "12abc 4",
        "1.79e308 1e309",
        "1e-40 -1.4e-45 1e-320",
        "+.5e-3 -0.0 +0",
        "0.1 0.2 0.3 16777217 3.14159265358979323846",
        "123456789012345678901234567890 2.2250738585072011e-308",
        "1E2 1e+02 -1E-2 4.9e-324",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(std::string("'") + text + "'");
        const std::string input(text);
        {
            std::istringstream in(input);
            // A new stream starts with the global locale, so the classic one is set explicitly to
            // keep the expected values independent of it.
            in.imbue(std::locale::classic());
            std::vector<float> expected;
            for (float v = 0.0f; in >> v;)
                expected.push_back(v);
            std::vector<float> read;
            const char* p = input.data();
            // The reader moves `p` past each number it reads, so the next round starts where the
            // last one stopped. Equal lists therefore check the stopping places as well as the
            // values.
            for (float v = 0.0f; ReadClassicNumber(p, input.data() + input.size(), v);)
                read.push_back(v);
            EXPECT_EQ(read, expected);
        }
        {
            // Double gets its own pass because the limits differ: 3.5e38 and -1e39 are too large
            // for float but ordinary doubles, while 1e309 is too large for both.
            std::istringstream in(input);
            in.imbue(std::locale::classic());
            std::vector<double> expected;
            for (double v = 0.0; in >> v;)
                expected.push_back(v);
            std::vector<double> read;
            const char* p = input.data();
            for (double v = 0.0; ReadClassicNumber(p, input.data() + input.size(), v);)
                read.push_back(v);
            EXPECT_EQ(read, expected);
        }
    }
}
