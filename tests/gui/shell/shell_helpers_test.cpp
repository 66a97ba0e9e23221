// The window-free helpers of the shell: the start-up argument, the help
// text split, colour texts and the splash logo size.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>

#include "core/scene/color_text.h"
#include "core/scene/key_color.h"
#include "core/scene/scene_types.h"
#include "gui/shell/color_text.h"
#include "gui/console/help_text.h"
#include "gui/shell/splash_screen.h"
#include "gui/shell/wx_utf8.h"
#include "gui/app/startup_arguments.h"
#include "test_support.h"

namespace {

// Runs the search on an argument list that begins with the program's name, as a real one does. The
// list is taken by value, so the name does not end up in the caller's case.
std::optional<std::string> Find(std::vector<const wchar_t*> args, const std::string& folder) {
    args.insert(args.begin(), L"corvalume");
    return FindStartupProjectArgument(static_cast<int>(args.size()), args.data(), folder);
}

}  // namespace

// The test writes none of the named files, so the answers come from the texts and not from what
// exists. The extension is compared without case while the name keeps its own: "x.Mvr" matches and
// comes back as "x.Mvr" behind the folder.
TEST(StartupArgument, FirstProjectOrMvrArgumentMadeAbsolute) {
    testsupport::TempDir folderA;
    const std::string a = folderA.path().string();
    struct Case {
        const char* name;
        std::vector<const wchar_t*> args;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"upper-case extension", {L"SHOW.CVLM"}, a + "/SHOW.CVLM"},
        {"first match in order", {L"notes.txt", L"plan.mvr", L"other.cvlm"}, a + "/plan.mvr"},
        {"a name that is only the extension", {L".mvr"}, std::nullopt},
        {"a backup copy", {L"show.cvlm.bak"}, std::nullopt},
        {"a folder named like a project", {L"show.cvlm/"}, std::nullopt},
        {"empty arguments are skipped", {L"", L"x.Mvr"}, a + "/x.Mvr"},
        {"relative to the start-up folder", {L"sub/show.cvlm"}, a + "/sub/show.cvlm"},
        {"absolute stays", {L"/data/show.mvr"}, std::string("/data/show.mvr")},
        {"non-ASCII name", {L"B\u00FChne.cvlm"}, a + "/B\xC3\xBChne.cvlm"},
        {"no argument", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Find(c.args, a), c.expected);
    }
}

TEST(StartupArgument, RelativeArgumentIgnoresTheWorkingFolder) {
    // The working folder has become the executable's by then; the start-up
    // folder decides.
    testsupport::TempDir start;
    const auto found = Find({L"sub/show.cvlm"}, start.path().string());
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (start.path() / "sub" / "show.cvlm").string());
    EXPECT_NE(found->find(start.path().string()), std::string::npos);
    // Without a start-up folder the working folder is used.
    const auto againstCwd = Find({L"show.cvlm"}, "");
    ASSERT_TRUE(againstCwd);
    EXPECT_EQ(*againstCwd, (std::filesystem::current_path() / "show.cvlm").string());
}

// The extension starts at the last dot of the last path part, and a dot that opens the name does
// not count: "x.tar.GZ" gives ".gz", ".cvlm" nothing, and "dir.cvlm/plan" nothing, as its dot is
// the folder's. The names "." and ".." have none either.
TEST(StartupArgument, ExtensionRules) {
    EXPECT_EQ(LowerFileExtension("a/b/Plan.MVR"), ".mvr");
    EXPECT_EQ(LowerFileExtension("dir.cvlm/plan"), "");
    EXPECT_EQ(LowerFileExtension(".cvlm"), "");
    EXPECT_EQ(LowerFileExtension(".."), "");
    EXPECT_EQ(LowerFileExtension("a/."), "");
    EXPECT_EQ(LowerFileExtension("x.tar.GZ"), ".gz");
}

// Text before the first marker goes to neither language. Line breaks right behind a marker are
// dropped, those at the end of a part kept. A language whose part is missing or empty gets the
// whole text, markers included.
TEST(HelpText, SplitsLanguages) {
    struct Case {
        const char* name;
        std::string text;
        std::string english;
        std::string spanish;
        bool markers;
    };
    const std::string onlyEnglishAtEnd = "Preface\n<!-- LANG:en -->";
    const std::string onlyEnglish = "Intro\n<!-- LANG:en -->\nHello\n";
    const std::string noMarkers = "# Help\nPlain text\n";
    // The English part is "\r\n\n", nothing once its leading breaks are dropped, so it counts as
    // empty and English gets the whole text.
    const std::string breaksOnly = "<!-- LANG:en -->\r\n\n<!-- LANG:es -->\nHola";
    const std::vector<Case> cases = {
        {"preface in neither", "Preface\n<!-- LANG:en -->\nA<!-- LANG:es -->\r\nB", "A", "B", true},
        {"Spanish first with CR LF", "<!-- LANG:es -->\r\nHola<!-- LANG:en -->\n\nHello", "Hello", "Hola", true},
        {"English marker at the very end", onlyEnglishAtEnd, onlyEnglishAtEnd, onlyEnglishAtEnd, true},
        {"English only", onlyEnglish, "Hello\n", onlyEnglish, true},
        {"only Spanish", "<!-- LANG:es -->\nHola", "<!-- LANG:es -->\nHola", "Hola", true},
        {"a part of only line breaks", breaksOnly, breaksOnly, "Hola", true},
        {"no markers", noMarkers, noMarkers, noMarkers, false},
        {"too short for a marker", "<!-- LANG:en", "<!-- LANG:en", "<!-- LANG:en", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HelpLanguageTexts parts = SplitHelpLanguages(c.text);
        EXPECT_EQ(parts.english, c.english);
        EXPECT_EQ(parts.spanish, c.spanish);
        // The flag tells whether a marker was found, not whether both parts were: it is true for a
        // text with only Spanish.
        EXPECT_EQ(parts.hasLanguageMarkers, c.markers);
    }
}

TEST(HelpText, PageAndWindowSize) {
    const std::string page = WrapHelpHtml("<p>x</p>");
    EXPECT_EQ(page, "<html><head><meta charset=\"UTF-8\"></head><body><p>x</p></body></html>");
    // 47 is the length of what precedes the content: 6 each for opening html and head, 22 for the
    // meta tag, 7 to close the head and 6 to open the body.
    EXPECT_EQ(page.find("<p>"), 47u);
    // Each side is 85 percent of the one given, cut to a whole number, but at least 900 by 700:
    // 800 gives 680 and so 900, while 1001 gives 850.85 and so 850.
    const HelpWindowSize small = ComputeHelpWindowSize(800, 600);
    EXPECT_EQ(small.width, 900);
    EXPECT_EQ(small.height, 700);
    const HelpWindowSize large = ComputeHelpWindowSize(2000, 1200);
    EXPECT_EQ(large.width, 1700);
    EXPECT_EQ(large.height, 1020);
    const HelpWindowSize odd = ComputeHelpWindowSize(1999, 1001);
    EXPECT_EQ(odd.width, 1699);
    EXPECT_EQ(odd.height, 850);
}

// One "#" may lead, then three or six f in either case, or the word white; nothing is trimmed. So
// "##fff" fails on its second "#", "white " on its space and "#ffffffff" on its eight digits.
TEST(ColorText, WhiteTest) {
    for (const char* white : {"#FFF", "FFFFFF", "White", "#ffffff", "WHITE", "fff"}) {
        EXPECT_TRUE(IsWhiteColorText(white)) << white;
    }
    for (const char* other : {"#ffffffff", "##fff", " white", "#FEFEFE", "", "#", "white "}) {
        EXPECT_FALSE(IsWhiteColorText(other)) << other;
    }
}

// The windows read colour texts as the framework read them before they went
// through the one colour reader: every row is checked against the
// framework's own reading of the text.
TEST(ColorText, WindowsReadColourTextsAsTheFrameworkDoes) {
    struct Case {
        const char* text;
        std::optional<std::array<int, 3>> rgb;
    };
    using C = std::array<int, 3>;
    // Six characters behind "#" are read as one hexadecimal number that ends at the first
    // character that does not fit, and its low 24 bits are the colour: "12345G" is 0x012345, so 1,
    // 35, 69, and "-00001" is minus one, so 255 three times.
    const Case cases[] = {
        {"#FF8000", C{255, 128, 0}},
        {"#ff8000", C{255, 128, 0}},
        // "#" and six characters: one hexadecimal number, as read by the
        // framework's "#" form too.
        {"#12345G", C{1, 35, 69}},
        {"# 00010", C{0, 0, 16}},
        {"#-00001", C{255, 255, 255}},
        {"#0x1234", C{0, 18, 52}},
        // "0x" without a digit: the framework reads 0 where a stream fails.
        {"#0xg000", C{0, 0, 0}},
        {"#GGGGGG", std::nullopt},
        // Forms the framework reads besides: names, three digits, rgb().
        {"red", C{255, 0, 0}},
        {"#FFF", C{255, 255, 255}},
        {"#abc", C{170, 187, 204}},
        {"rgb(1, 2, 3)", C{1, 2, 3}},
        // Seven bytes but six characters: no "#" form for the framework.
        {"#1\xC3\xA9"
         "345",
         std::nullopt},
        {"#12345\xC3\xA9", C{1, 35, 69}},
        {"FF8000", std::nullopt},
        {" #FF8000", std::nullopt},
        {"#FF80001", std::nullopt},
        {"no colour", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<wxColour> read = gui::ColourFromText(c.text);
        const wxColour framework(gui::FromUtf8(c.text));
        ASSERT_EQ(read.has_value(), framework.IsOk()) << "'" << c.text << "'";
        // Agreement with the framework is not enough: were both readings to change together, only
        // the value written in the row would show it.
        EXPECT_EQ(read.has_value(), c.rgb.has_value()) << "'" << c.text << "'";
        if (read && c.rgb) {
            EXPECT_EQ(*read, framework) << "'" << c.text << "'";
            EXPECT_EQ((C{read->Red(), read->Green(), read->Blue()}), *c.rgb) << "'" << c.text << "'";
            EXPECT_EQ(read->Alpha(), 255) << "'" << c.text << "'";
        }
    }
    EXPECT_EQ(gui::ColourText(wxColour(0, 171, 255)), "#00ABFF");
    EXPECT_EQ(gui::ColourText(wxColour(1, 2, 3, 4)), "#010203");
    EXPECT_EQ(gui::ColourText(wxColour(255, 128, 0)),
              WxToUtf8(wxColour(255, 128, 0).GetAsString(wxC2S_HTML_SYNTAX).Upper()));
    EXPECT_EQ(gui::ToWxColour({1, 2, 3}), wxColour(1, 2, 3));
}

TEST(ColorText, HexFormsAndTypeKey) {
    std::mt19937 a(7);
    // Both generators start from the same seed, so b foretells what RandomColorText draws from a.
    // This holds only while the function makes the same three draws from 0 to 255, with the first
    // going last into the colour.
    std::mt19937 b(7);
    std::uniform_int_distribution<int> d(0, 255);
    const int first = d(b);
    const int second = d(b);
    const int third = d(b);
    const core::RgbBytes drawn{static_cast<std::uint8_t>(third), static_cast<std::uint8_t>(second),
                               static_cast<std::uint8_t>(first)};
    EXPECT_EQ(RandomColorText(a), core::FormatHexColor(drawn));

    Fixture spot;
    spot.gdtfSpec = "Spot.gdtf";
    spot.gdtfMode = "Mode 1";
    Fixture otherMode = spot;
    // The copy differs in the mode alone, so the keys can differ only if the mode is part of them:
    // two modes of one file are two types.
    otherMode.gdtfMode = "Mode 2";
    EXPECT_EQ(FixtureTypeColorKey(spot), "Spot.gdtf\nMode 1");
    EXPECT_NE(FixtureTypeColorKey(spot), FixtureTypeColorKey(otherMode));
}

// The longer side is brought down to 180 and the other follows in proportion, cut to a whole
// number: 181 by 10 gives 10 * 180 / 181 = 9.94, so 9. Smaller sizes are not enlarged, and one
// with a zero width comes back as it is, even 500 high.
TEST(SplashLogo, ScaledToAtMost180Pixels) {
    struct Case {
        wxSize in;
        wxSize out;
    };
    for (const Case& c : std::vector<Case>{{{400, 200}, {180, 90}},
                                           {{100, 50}, {100, 50}},
                                           {{181, 10}, {180, 9}},
                                           {{256, 256}, {180, 180}},
                                           {{10, 1000}, {1, 180}},
                                           {{180, 180}, {180, 180}},
                                           {{0, 500}, {0, 500}}}) {
        EXPECT_EQ(SplashScreen::ScaledLogoSize(c.in), c.out) << c.in.x << "x" << c.in.y;
    }
}
