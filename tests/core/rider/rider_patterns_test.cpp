// The shared rider patterns: which texts each one takes, with which groups,
// in the C locale and in a German UTF-8 locale.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "core/rider/rider_patterns.h"
#include "test_support.h"

namespace {

using rider::RiderPatterns;

// Picks the call a row goes through: Whole rows use rider::MatchesWhole and must match from first
// to last byte, Search rows use rider::FindIn and may match anywhere. So "24 x" fails P11 as
// Whole, while P2 finds LX12 inside "colgar en LX12" as Search.
enum class Use { Whole, Search };

struct PatternRow {
    const char* name;
    // A pointer to member, so a row names its pattern without needing the RiderPatterns object.
    // CheckPatternTable joins the two with the .* operator.
    const std::regex RiderPatterns::*pattern;
    Use use;
    std::string text;
    bool matches;
    // Only the groups listed here are compared, so a row may give fewer than its pattern has. The
    // P10 row matches and lists none. Rows that must not match leave it empty.
    std::vector<std::string> groups;  // expected groups from 1; "-" for a group that took no part
};

std::vector<PatternRow> PatternRows() {
    using R = RiderPatterns;
    // Accented letters are written as UTF-8 bytes in hex escapes. Such an escape runs on as long
    // as hex digits follow, so a new text with a digit or a letter from a to f right after one
    // needs its literal split in two.
    return {
        {"P2 telón", &R::P2, Use::Search, "tel\xC3\xB3n", true, {"tel\xC3\xB3n"}},
        {"P2 telon", &R::P2, Use::Search, "telon", true, {"telon"}},
        {"P2 TELON", &R::P2, Use::Search, "TELON", true, {"TELON"}},
        {"P2 TELÓN is another letter", &R::P2, Use::Search, "TEL\xC3\x93N", false, {}},
        {"P2 in a sentence", &R::P2, Use::Search, "colgar en LX12", true, {"LX12"}},
        {"P2 case ignored", &R::P2, Use::Search, "Screen 2", true, {"Screen"}},
        {"P2 bare LX", &R::P2, Use::Search, "LX", false, {}},
        {"P2 proyección", &R::P2, Use::Search, "la proyecci\xC3\xB3n", true, {"proyecci\xC3\xB3n"}},
        {"P2 accent alone is no letter o",
         &R::P2,
         Use::Search,
         "tel\xC3\xB3"
         "n",
         true,
         {"tel\xC3\xB3n"}},
        {"P2 bracket bytes alone", &R::P2, Use::Search, "tel\xC3n", false, {}},
        {"P11 count", &R::P11, Use::Whole, "24", true, {"24"}},
        {"P11 bulleted count", &R::P11, Use::Whole, "- 24", true, {"24"}},
        {"P11 count and text", &R::P11, Use::Whole, "24 x", false, {}},
        {"P1 count and name", &R::P1, Use::Whole, "24 PAR 64", true, {"24", "PAR 64"}},
        {"P1 starred bullet", &R::P1, Use::Whole, "* 6 Acme Wash", true, {"6", "Acme Wash"}},
        {"P1 count alone", &R::P1, Use::Whole, "24", false, {}},
        {"P3 header with free text", &R::P3, Use::Whole, "LX2 contra luz:", true, {"LX2"}},
        {"P3 needs the colon", &R::P3, Use::Whole, "LX2 contra luz", false, {}},
        {"P4 header with notes", &R::P4, Use::Whole, "LX1 [0.5] (2.5, 7):", true, {"LX1"}},
        {"P4 bridge of backdrop", &R::P4, Use::Whole, "Puente de tel\xC3\xB3n:", true, {"Puente de tel\xC3\xB3n"}},
        {"P4 free text is no note", &R::P4, Use::Whole, "LX2 contra luz", false, {}},
        {"P5 only a word", &R::P5, Use::Whole, " backdrop ", true, {"backdrop"}},
        {"P5 word and more", &R::P5, Use::Whole, "backdrop negro", false, {}},
        {"P6 comma weight", &R::P6, Use::Search, "1,5 Tn", true, {"1,5", "Tn"}},
        {"P6 unit needs its end", &R::P6, Use::Search, "3 tonnes", false, {}},
        {"P7 hoist line", &R::P7, Use::Whole, "- 2 hoists 1t", true, {"2", " 1t"}},
        {"P7 English plural motors", &R::P7, Use::Whole, "4 motors 500kg", false, {}},
        {"P8 target", &R::P8, Use::Search, "2 truss para LX3 (negro)", true, {"LX3 (negro)"}},
        {"P8 word inside a word", &R::P8, Use::Search, "platform LX3", false, {}},
        {"P9 metres", &R::P9, Use::Search, "truss de 6 metros", true, {"6"}},
        {"P10 pipe word", &R::P10, Use::Search, "2 VARAS", true, {}},
        {"P10 word inside a word", &R::P10, Use::Search, "pipeline", false, {}},
        {"P12 trailing word and note", &R::P12, Use::Search, "40x40 negro LX2 (frontal)", true, {"LX2", "(frontal)"}},
        {"P12 word without note", &R::P12, Use::Search, "40x40 floor", true, {"floor", "-"}},
        {"P13 target after para", &R::P13, Use::Whole, "1 truss 40x40 para backdrop", true, {"1", "40x40", "backdrop"}},
        {"P14 length and target", &R::P14, Use::Whole, "4 truss 40x40 3m para LX", true, {"4", "40x40", "3", "LX"}},
        {"P14 needs a description", &R::P14, Use::Whole, "2 truss 3m para LX1", false, {}},
        {"P15 short truss", &R::P15, Use::Search, "2 truss 3m para LX1", true, {"3"}},
    };
}

// Shared by both locale tests. The ASSERT leaves this function at the first row whose match result
// is wrong, so the rows after it are not run; a wrong group is only recorded and the loop goes on.
void CheckPatternTable() {
    const RiderPatterns& patterns = RiderPatterns::Get();
    for (const PatternRow& row : PatternRows()) {
        SCOPED_TRACE(row.name);
        const std::regex& re = patterns.*(row.pattern);
        std::smatch m;
        // The match results hold iterators into row.text, not copies. They stay valid because the
        // vector returned by PatternRows() lives until the loop ends.
        const bool found =
            row.use == Use::Whole ? rider::MatchesWhole(re, row.text, m) : rider::FindIn(re, row.text, m);
        ASSERT_EQ(found, row.matches);
        if (!found)
            continue;
        // Group 0 is the whole match, so the expected entry at index g belongs to group g + 1.
        for (std::size_t g = 0; g < row.groups.size(); ++g) {
            // An unused group and an empty one both read as "" through str(), so the matched flag
            // is tested instead. For "40x40 floor", P12 gives "floor" in group 1 and no group 2 at
            // all.
            if (row.groups[g] == "-") {
                EXPECT_FALSE(m[g + 1].matched) << "group " << g + 1;
            } else {
                EXPECT_EQ(m.str(g + 1), row.groups[g]) << "group " << g + 1;
            }
        }
    }
}

TEST(RiderPatterns, TableInTheClassicLocale) { CheckPatternTable(); }

// Run on its own (as CTest runs every test), this also compiles the patterns
// while the German locale is in force.
TEST(RiderPatterns, TableInAGermanUtf8Locale) {
    // Must come before the first call to RiderPatterns::Get() in the process, because a std::regex
    // takes the global locale when it is built. If another test has already built the patterns,
    // only the matching runs under the German locale.
    testsupport::ScopedGlobalLocale german("de_DE.UTF-8");
    if (!german.ok())
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    CheckPatternTable();
}

TEST(RiderPatterns, CompiledOncePerProcess) { EXPECT_EQ(&RiderPatterns::Get(), &RiderPatterns::Get()); }

TEST(RiderLineCut, CutsLongLinesOnACharacterBoundary) {
    struct Row {
        const char* name;
        std::string line;
        bool cut;
        // Expected length in bytes after the call; for a line that is not cut it equals the input
        // length.
        std::size_t size;
    };
    const std::string a4096(4096, 'a');
    const std::vector<Row> rows = {
        {"short line", "12 Acme Wash", false, 12},
        {"exactly the limit", a4096, false, 4096},
        {"one byte over", a4096 + "b", true, 4096},
        // "ó" at bytes 4095 and 4096 would be split: both go.
        {"sequence across the limit", std::string(4095, 'a') + "\xC3\xB3" + "zz", true, 4095},
        // A three-byte sign ending exactly at the limit stays whole.
        {"sequence ending at the limit", std::string(4093, 'a') + "\xE2\x82\xAC" + "zz", true, 4096},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // CutRiderLine shortens its argument in place, so it works on a copy and row.line stays
        // whole for the prefix comparison below.
        std::string line = row.line;
        EXPECT_EQ(rider::CutRiderLine(line), row.cut);
        EXPECT_EQ(line.size(), row.size);
        // What is left must be an unchanged prefix of the input, with nothing such as an ellipsis
        // put in place of the cut part.
        EXPECT_EQ(line, row.line.substr(0, row.size));
    }
    EXPECT_EQ(rider::OverlongLinesMessage(3), "Rider import: 3 over-long lines were cut to 4096 bytes.");
}

// The longest line that reaches the patterns must not exhaust the stack of
// the recursive matching engine, in whatever shape it has.
TEST(RiderLineCut, EveryPatternSurvivesTheLongestLine) {
    const RiderPatterns& p = RiderPatterns::Get();
    // Each line is filled to the limit or just under it: 3 + 4093 = 4096 bytes for the first, 14 +
    // 4070 + 3 = 4087 for the third. The long runs of one character are what makes a backtracking
    // engine go deep.
    const std::vector<std::string> lines = {
        "12 " + std::string(4093, 'x'),
        "1 truss " + std::string(4077, ' ') + "3m para LX1",
        "1 truss 40x40 " + std::string(4070, 'x') + " 3m",
        "LX1 " + std::string(4090, '('),
        "2 motores " + std::string(4080, 'k') + " 1t",
        std::string(4096, ' '),
    };
    for (const std::string& line : lines) {
        // Keeps the test lines honest: one above the limit would test an input that CutRiderLine
        // shortens. If the limit is lowered, this fails until the lines are refitted.
        ASSERT_LE(line.size(), rider::kMaxRiderLineBytes);
        // The list holds pointers so that no regex is copied. These eight are matched whole and
        // the seven below are searched, the same split as in the pattern table.
        for (const std::regex* re : {&p.P1, &p.P3, &p.P4, &p.P5, &p.P7, &p.P11, &p.P13, &p.P14}) {
            (void)rider::MatchesWhole(*re, line);
        }
        for (const std::regex* re : {&p.P2, &p.P6, &p.P8, &p.P9, &p.P10, &p.P12, &p.P15}) {
            (void)rider::FindIn(*re, line);
        }
    }
    // The match results are dropped on purpose. Running out of stack would kill the process
    // instead of failing a check, so getting here is the result.
    SUCCEED();
}

}  // namespace

namespace {

// The hand-written matchers give what their patterns give: match or not,
// and the same groups, on lines chosen where the patterns' backtracking,
// classes and word boundaries decide.
TEST(RiderHandMatchers, AgreeWithTheirPatterns) {
    // The patterns are the reference here, so no line below carries an expected result, and a new
    // case is just one more string.
    const RiderPatterns& p = RiderPatterns::Get();
    // Many neighbours differ by one character, to pin down where a match ends: "truss 3metros",
    // "truss 3metro" and "truss 3metrosx", or "12 " with one blank, two blanks, a tab or a
    // carriage return.
    const std::vector<std::string> lines = {
        "12 Acme Wash",
        "  - 4 Spot 300",
        "* 2 Beam",
        "-2 Beam",
        "--2 Beam",
        "- - 2 Beam",
        "12",
        "12 ",
        "12  ",
        "12 \t",
        "12 \r",
        "12  \r",
        "12 \n ",
        "12 \rabc",
        "12 a\rb",
        "12 x\n",
        "12Acme",
        "12\tAcme  ",
        " 007 x",
        "",
        " ",
        "-",
        "- 12",
        "12 \xC3\xB3",
        "x 12 Spot",
        "12 - 4",
        "\v12\f2",
        "1 truss 40x40 6m para LX1",
        "truss 12m",
        "truss 12 m",
        "truss 12.5m",
        "truss 12.5.3m",
        "truss x12.5.3m",
        "TRUSS 3M",
        "truss 3metros",
        "truss 3metro",
        "truss 3metrosx",
        "truss 3 meter",
        "truss 3 meters.",
        "truss 3mm",
        "truss 3m_",
        "truss 3m2",
        "pipes 4m",
        "varas de 6 m",
        "Vara 6m",
        "subtruss 6m",
        "truss 40x40 para LX 3m",
        "truss 3. m",
        "truss .5m",
        "truss 2m truss 9m",
        "pipe\n3m",
        "3m truss",
        "truss 1.5\tm",
        "truss 10m\xC3\xB3",
        "truss 6m\xC3\xA1rea",
        "LX1:",
        "  lx sides",
        "Screen",
        "proyecci\xC3\xB3n",
        "floor (2)",
        "Telon",
        "GROUND lanes",
        "12 LX",
        "colgar 6m de truss",
        "pipe 6",
        "pipe m",
        "pipe 0m",
        "vara 12,5m",
        "truss 12.m",
    };
    for (const std::string& line : lines) {
        std::smatch m;
        // The views are read only after a match, so what the matchers leave in them on failure is
        // not checked. Both count matchers write to count, which is why the P1 groups are compared
        // before MatchCountOnly runs.
        std::string_view count, text, metres;
        // Calls std::regex_match directly, so the reference does not depend on the rider wrappers.
        const bool p1 = std::regex_match(line, m, p.P1);
        ASSERT_EQ(rider::MatchCountAndText(line, count, text), p1) << "P1 [" << line << "]";
        if (p1) {
            EXPECT_EQ(std::string(count), m.str(1)) << line;
            EXPECT_EQ(std::string(text), m.str(2)) << line;
        }
        // Checked in one direction only: MayBeCountLine must accept each line that P1 or P11
        // matches, but it may also accept lines that neither does.
        if (p1)
            EXPECT_TRUE(rider::MayBeCountLine(line)) << line;
        const bool p11 = std::regex_match(line, m, p.P11);
        ASSERT_EQ(rider::MatchCountOnly(line, count), p11) << "P11 [" << line << "]";
        if (p11) {
            EXPECT_EQ(std::string(count), m.str(1)) << line;
            EXPECT_TRUE(rider::MayBeCountLine(line)) << line;
        }
        // A search can have several candidates, as in "truss 2m truss 9m", so the hand-written
        // matcher must also settle on the same one as the pattern.
        const bool p15 = std::regex_search(line, m, p.P15);
        ASSERT_EQ(rider::FindMentionedRunLength(line, metres), p15) << "P15 [" << line << "]";
        if (p15)
            EXPECT_EQ(std::string(metres), m.str(1)) << line;
        // Also one-way: a line that P3 or P4 takes must pass MayBeHeader, while a pass on other
        // lines is not an error.
        if (std::regex_match(line, p.P3) || std::regex_match(line, p.P4)) {
            EXPECT_TRUE(rider::MayBeHeader(line)) << line;
        }
    }
}

// The same on every line made of a few pieces that matter to the
// patterns, in every order of up to four.
TEST(RiderHandMatchers, AgreeOnEveryShortCombination) {
    const RiderPatterns& p = RiderPatterns::Get();
    // With 17 pieces the four rounds test 17 + 289 + 4913 + 83521 = 88740 lines, and each further
    // piece or round raises that steeply.
    const std::vector<std::string> pieces = {"1", "23",     " ", "\t", "\r", "-", "*",        "truss", "Pipe",
                                             "m", "metros", ".", "5",  "x",  "_", "\xC3\xB3", "LX"};
    // The empty line is only the seed for the first round and is not tested here; the list in the
    // test above has it.
    std::vector<std::string> lines = {""};
    for (int length = 1; length <= 4; ++length) {
        // Built apart from lines, since appending to the vector being looped over would invalidate
        // the loop's iterators.
        std::vector<std::string> longer;
        for (const std::string& start : lines) {
            for (const std::string& piece : pieces)
                longer.push_back(start + piece);
        }
        for (const std::string& line : longer) {
            std::smatch m;
            std::string_view a, b;
            const bool p1 = std::regex_match(line, m, p.P1);
            ASSERT_EQ(rider::MatchCountAndText(line, a, b), p1) << "P1 [" << line << "]";
            // Joining both groups with "|" compares them in one step. No piece contains that
            // character, so equal joined strings mean equal groups.
            if (p1)
                ASSERT_EQ(std::string(a) + "|" + std::string(b), m.str(1) + "|" + m.str(2)) << line;
            const bool p11 = std::regex_match(line, m, p.P11);
            ASSERT_EQ(rider::MatchCountOnly(line, a), p11) << "P11 [" << line << "]";
            if (p11)
                ASSERT_EQ(std::string(a), m.str(1)) << line;
            const bool p15 = std::regex_search(line, m, p.P15);
            ASSERT_EQ(rider::FindMentionedRunLength(line, a), p15) << "P15 [" << line << "]";
            if (p15)
                ASSERT_EQ(std::string(a), m.str(1)) << line;
            if (p1 || p11)
                ASSERT_TRUE(rider::MayBeCountLine(line)) << line;
        }
        // The lines of this round become the starts of the next, so round three extends each
        // two-piece line by one piece.
        lines = std::move(longer);
    }
}

}  // namespace
