/*
 * Feeds typed lines to the console command interpreter and checks what comes back: the replies,
 * the stored selections, the fixture positions, the undo history and the notices sent to views.
 * Most tests build a fresh ConsoleScene, run one or more lines through it and compare the replies
 * as a whole list, so an extra or missing reply fails too. A table of LineCase rows covers single
 * lines, and separate tests cover state that carries from one line to the next. The last part
 * calls the word classifier and the range tokenizer directly, which explains why the lines above
 * split as they do.
 */
#include <gtest/gtest.h>
#include <wx/arrstr.h>

#include <string>
#include <vector>

#include "console_test_scene.h"
#include "core/console/console_commands.h"
#include "core/console/markdown_help.h"

using consoletest::ConsoleScene;
using consoletest::Keys;
using Lines = std::vector<std::string>;

namespace {

// One row of the table: the selections to start from, the line to run and the state expected
// afterwards. Fixtures are numbered by id in the results, while the starting selections use keys
// such as "fix7".
struct LineCase {
    const char* name;
    std::vector<std::string> fixturesBefore;
    std::vector<std::string> trussesBefore;
    std::string line;
    // Order counts, because the vectors are compared element by element. With 7 and 8 selected, "f
    // 1-5" must give 7, 8, 1, 2, 3, 4, 5: new ids go behind the old ones.
    std::vector<int> fixtureIds;
    std::vector<int> trussIds;
    Lines replies;  // after the echo
    // Labels oldest first, one for each step pushed. Selecting pushes none, so "f 1-3 x 0 10"
    // expects a single "cli pos", while "x 1 y 2 rot z 5 pos 1,2,3" expects four.
    Lines undoSteps;
};

class ExecuteCommandLineCases : public ::testing::TestWithParam<LineCase> {};

TEST_P(ExecuteCommandLineCases, StoresSelectionAndReplies) {
    const LineCase& c = GetParam();
    ConsoleScene s;
    s.config->SetSelectedFixtures(c.fixturesBefore);
    s.config->SetSelectedTrusses(c.trussesBefore);
    // A support is selected in each row so that the check further down catches a command that
    // touches this selection, "clear" included.
    s.config->SetSelectedSupports({"sup1"});
    const Lines replies = s.Run(c.line);
    // The echo comes first and repeats the line unchanged, so rows list just what follows it.
    Lines expected = {"[CMD] " + c.line};
    expected.insert(expected.end(), c.replies.begin(), c.replies.end());
    EXPECT_EQ(replies, expected);
    EXPECT_EQ(s.SelectedFixtureIds(), c.fixtureIds);
    EXPECT_EQ(s.SelectedTrussIds(), c.trussIds);
    EXPECT_EQ(s.config->GetSelectedSupports(), Lines{"sup1"});
    Lines steps;
    // Undoing hands back the newest label first, hence the insertion at the front. This has to
    // come after the selection checks, since it rolls the scene back until no step is left.
    while (s.config->GetHistory().UndoCount() > 0) {
        steps.insert(steps.begin(), s.config->Undo());
    }
    EXPECT_EQ(steps, c.undoSteps);
}

const Lines kOk = {"[INFO] OK"};

// Two neighbouring ids form a range and a leftover one stands alone: "f 1 3 5" selects 1 to 3 and
// then 5. A sign ends the pair, so "- 3 5" removes 3, 4 and 5 but "- 3 - 5" leaves 4. Fixture
// commands add to the selection, while truss commands replace it, so "trusses 1 truss 2" leaves
// just 2. An unreadable id cancels its own command and the line goes on: "f 2 +3 truss 4" still
// selects truss 4. A syntax error ends the line, as in "5 f 1", where fixture 1 is not selected.
INSTANTIATE_TEST_SUITE_P(
    Console, ExecuteCommandLineCases,
    ::testing::Values(
        LineCase{"RemoveRange", {}, {}, "f 1-10 - 3 5", {1, 2, 6, 7, 8, 9, 10}, {}, kOk, {}},
        LineCase{"RemoveTwoSingles", {}, {}, "f 1-10 - 3 - 5", {1, 2, 4, 6, 7, 8, 9, 10}, {}, kOk, {}},
        LineCase{"RemoveThenAddAgain", {}, {}, "f 1-10 - 3 + 5", {1, 2, 4, 5, 6, 7, 8, 9, 10}, {}, kOk, {}},
        LineCase{"UpperCaseThru", {}, {}, "F 2 THRU 4", {2, 3, 4}, {}, kOk, {}},
        LineCase{"RangeWordsAndReversedRange", {}, {}, "f 1 t 3 fix 6thru7 f 9t8", {1, 2, 3, 6, 7, 8, 9}, {}, kOk, {}},
        LineCase{"PairingRule", {}, {}, "f 1 3 5", {1, 2, 3, 5}, {}, kOk, {}},
        LineCase{"FixturesAddToSelection",
                 Keys({7, 8}, "fix"),
                 Keys({7, 8}, "truss"),
                 "f 1-5",
                 {7, 8, 1, 2, 3, 4, 5},
                 {7, 8},
                 kOk,
                 {}},
        LineCase{"TrussesReplaceSelection",
                 Keys({7, 8}, "fix"),
                 Keys({7, 8}, "truss"),
                 "t 1-5",
                 {7, 8},
                 {1, 2, 3, 4, 5},
                 kOk,
                 {}},
        // A word fused to a command word is no command word: the line stops.
        LineCase{
            "FusedTrussWordEmptiesTrusses", {}, Keys({3}, "truss"), "f 1 t5", {1}, {3}, {"[ERROR] Syntax error"}, {}},
        LineCase{"ClearThenTruss", Keys({1}, "fix"), Keys({1}, "truss"), "clear t 2", {}, {2}, kOk, {"cli clear"}},
        LineCase{"InvalidId", Keys({1}, "fix"), {}, "f abc", {1}, {}, {"[ERROR] Invalid selection id: abc"}, {}},
        LineCase{"InvalidRangeEndChangesNothing",
                 Keys({1}, "fix"),
                 {},
                 "f 2 +3 truss 4",
                 {1},
                 {4},
                 {"[ERROR] Invalid selection id: +3"},
                 {}},
        LineCase{"UnknownCommand", {}, {}, "hello 3", {}, {}, {"[ERROR] Syntax error"}, {}},
        // Only the first word of a line can be unknown: every later word
        // that could start a command is one.
        LineCase{"NumberIsNoCommand", {}, {}, "5 f 1", {}, {}, {"[ERROR] Syntax error"}, {}},
        LineCase{"UnknownIdsIgnored",
                 {},
                 {},
                 "f 40 2147483647 2147483647",
                 {},
                 {},
                 {"[WARN] No fixture matches: 40-2147483647", "[WARN] No fixture matches: 2147483647"},
                 {}},
        LineCase{"SelectThenMove", {}, {}, "f 1-3 x 0 10", {1, 2, 3}, {}, kOk, {"cli pos"}},
        LineCase{"EachMovePushesItsStep",
                 {},
                 {},
                 "x 1 y 2 rot z 5 pos 1,2,3",
                 {},
                 {},
                 kOk,
                 {"cli pos", "cli pos", "cli rot", "cli pos"}},
        LineCase{"TripleOnlyFirst", {}, {}, "1,2,3 f 1", {1}, {}, kOk, {"cli pos"}},
        LineCase{"EveryFixtureWord", {}, {}, "fixtures 1 fixture 2 fix 3", {1, 2, 3}, {}, kOk, {}},
        LineCase{"EveryTrussWord", {}, {}, "trusses 1 truss 2", {}, {2}, kOk, {}},
        LineCase{"UnknownWordAfterFixtureLetter", Keys({1}, "fix"), {}, "fx 1", {1}, {}, {"[ERROR] Syntax error"}, {}},
        LineCase{
            "UnknownWordAfterTrussLetter", {}, Keys({2}, "truss"), "f 3 tr 4", {3}, {2}, {"[ERROR] Syntax error"}, {}},
        LineCase{"NoFixtureMatches", Keys({1}, "fix"), {}, "f 999", {1}, {}, {"[WARN] No fixture matches: 999"}, {}},
        LineCase{"NoTrussMatchesRange", {}, {}, "t 20-30", {}, {}, {"[WARN] No truss matches: 20-30"}, {}},
        LineCase{"RemovingAnUnknownIdIsQuiet", Keys({1}, "fix"), {}, "f - 999", {1}, {}, kOk, {}},
        LineCase{"PartlyMatchingRangeIsQuiet", {}, {}, "f 9-12", {9, 10}, {}, kOk, {}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(ConsoleCommandLine, BlankLineWritesNothing) {
    ConsoleScene s;
    // Whitespace alone counts as blank, line ends included, and then even the echo is left out.
    EXPECT_TRUE(s.Run(" \t \r\n").empty());
    EXPECT_TRUE(s.Run("").empty());
    EXPECT_EQ(s.config->GetHistory().UndoCount(), 0u);
}

TEST(ConsoleCommandLine, EchoKeepsLineAsTyped) {
    ConsoleScene s;
    // Surrounding spaces and upper case survive in the echo although the command itself ignores
    // both.
    EXPECT_EQ(s.Run("  F 1  "), (Lines{"[CMD]   F 1  ", "[INFO] OK"}));
}

// "help" and its short forms answer with the command reference, one reply
// per line; "OK" follows only a line that also ran another command.
TEST(ConsoleCommandLine, HelpRepliesTheReference) {
    Lines reference;
    // The zero escape character switches off wxSplit's escaping, so a backslash in the text stays
    // as it is and does not join two lines.
    for (const wxString& line : wxSplit(LoadConsoleHelpText(), '\n', '\0')) {
        reference.push_back(std::string(line.utf8_str()));
    }
    // Guards against a help text that failed to load: with an empty reference, the comparisons
    // below would prove almost nothing.
    ASSERT_GT(reference.size(), 3u);
    ASSERT_FALSE(reference.front().empty());
    const struct {
        const char* line;
        bool ok;
        std::vector<int> fixtureIds;
    } cases[] = {
        {"help", false, {}}, {"?", false, {}}, {"h", false, {}}, {"  HELP  ", false, {}}, {"help f 2", true, {2}},
    };
    for (const auto& c : cases) {
        // A new scene per case, so that the fixture selected by "help f 2" cannot leak into
        // another case.
        ConsoleScene s;
        Lines expected = {std::string("[CMD] ") + c.line};
        expected.insert(expected.end(), reference.begin(), reference.end());
        if (c.ok) {
            expected.push_back("[INFO] OK");
        }
        EXPECT_EQ(s.Run(c.line), expected) << c.line;
        EXPECT_EQ(s.SelectedFixtureIds(), c.fixtureIds) << c.line;
        EXPECT_EQ(s.config->GetHistory().UndoCount(), 0u) << c.line;
    }
    // Later in a line, the word is an argument like any other.
    ConsoleScene s;
    EXPECT_EQ(s.Run("f 1 help"), (Lines{"[CMD] f 1 help", "[ERROR] Invalid selection id: help"}));
}

// A line that replied an error or a warning ends without "OK", also when
// its other commands took effect.
TEST(ConsoleCommandLine, NoOkAfterTroubleInTheLine) {
    ConsoleScene s;
    EXPECT_EQ(s.Run("f 1 x abc"), (Lines{"[CMD] f 1 x abc", "[ERROR] Invalid value: abc"}));
    EXPECT_EQ(s.SelectedFixtureIds(), std::vector<int>{1});
    // The scene is shared on purpose. Fixture 1 is still selected from the line before, so "x 2"
    // moves it even though 999 matched nothing.
    EXPECT_EQ(s.Run("f 999 x 2"), (Lines{"[CMD] f 999 x 2", "[WARN] No fixture matches: 999"}));
    EXPECT_FLOAT_EQ(s.FixtureMatrix("fix1").o[0], 2000.0f);
    // Trouble is counted per line: after two troubled lines a good one ends with "OK" again.
    EXPECT_EQ(s.Run("x 3"), (Lines{"[CMD] x 3", "[INFO] OK"}));
}

TEST(ConsoleCommandLine, SharedIdAddsOneAndRemovesBoth) {
    ConsoleScene s;
    s.Run("f 5");
    ASSERT_EQ(s.config->GetSelectedFixtures().size(), 1u);
    const std::string first = s.config->GetSelectedFixtures()[0];
    // Two fixtures carry id 5, and either may be picked. The second "f 5" must then add nothing,
    // because that id is already represented in the selection.
    EXPECT_TRUE(first == "fix5" || first == "fix5b");
    s.Run("f 5");
    EXPECT_EQ(s.config->GetSelectedFixtures(), Lines{first});

    s.config->SetSelectedFixtures({"fix5", "fix1", "fix5b", "gone"});
    s.Run("f 1-9 - 5");
    // Ids 5, 1, 5 and -1 are selected at first. The range appends 2, 3, 4 and 6 to 9, and "- 5"
    // then drops both holders of id 5, leaving the rest in order.
    EXPECT_EQ(s.SelectedFixtureIds(), (std::vector<int>{1, -1, 2, 3, 4, 6, 7, 8, 9}));
    // An item that no longer exists counts as id -1.
    s.Run("f - -1");
    EXPECT_EQ(s.SelectedFixtureIds(), (std::vector<int>{1, 2, 3, 4, 6, 7, 8, 9}));
}

TEST(ConsoleCommandLine, MoveSpreadsOverTheSelection) {
    ConsoleScene s;
    // Two values are spread evenly from the first selected fixture to the last: 0, 5 and 10 for
    // three of them. Stored positions are a thousand times the typed value, and fixture 4 stays
    // put because it is not selected.
    s.Run("f 1-3 x 0 10");
    EXPECT_FLOAT_EQ(s.FixtureMatrix("fix1").o[0], 0.0f);
    EXPECT_FLOAT_EQ(s.FixtureMatrix("fix2").o[0], 5000.0f);
    EXPECT_FLOAT_EQ(s.FixtureMatrix("fix3").o[0], 10000.0f);
    EXPECT_FLOAT_EQ(s.FixtureMatrix("fix4").o[0], 0.0f);
}

TEST(ConsoleCommandLine, MovesAreUndoneButSelectingIsNoChange) {
    ConsoleScene s;
    // Sets the baseline for IsDirty, so that a later change of the flag can come only from the
    // lines run here.
    s.config->MarkSaved();
    s.Run("f 1-2");
    EXPECT_FALSE(s.config->IsDirty());
    EXPECT_FALSE(s.config->CanUndo());
    s.Run("x 4");
    EXPECT_TRUE(s.config->IsDirty());
    EXPECT_FLOAT_EQ(s.FixtureMatrix("fix2").o[0], 4000.0f);
    EXPECT_EQ(s.config->Undo(), "cli pos");
    EXPECT_FLOAT_EQ(s.FixtureMatrix("fix2").o[0], 0.0f);
    // Undoing the move restores the position and leaves the selection as it was.
    EXPECT_EQ(s.SelectedFixtureIds(), (std::vector<int>{1, 2}));
}

TEST(ConsoleCommandLine, SelectionIsStoredAndToldOnce) {
    ConsoleScene s;
    s.Run("f 2-3");
    EXPECT_EQ(s.config->GetSelectedFixtures(), Keys({2, 3}, "fix"));
    EXPECT_TRUE(s.config->GetSelectedTrusses().empty());
    // Comparing the whole list proves there was exactly one notice, although two fixtures were
    // added.
    EXPECT_EQ(s.views.notices, std::vector<scene_views::SceneChanges>{scene_views::kSelectionChanged});
}

TEST(ConsoleCommandLine, ClearLeavesTheHoistSelectionAlone) {
    ConsoleScene s;
    s.config->SetSelectedSceneObjects({"obj1"});
    s.config->SetSelectedSupports({"sup1"});
    s.Run("clear");
    EXPECT_TRUE(s.config->GetSelectedSceneObjects().empty());
    EXPECT_EQ(s.config->GetSelectedSupports(), Lines{"sup1"});
    EXPECT_EQ(s.views.notices, std::vector<scene_views::SceneChanges>{scene_views::kSelectionChanged});
}

TEST(ConsoleCommandLine, ExceptionIsReplied) {
    ConsoleScene s;
    s.views.throwOnNotice = true;
    // The exception does not escape to the caller: its text becomes the error reply, and no "OK"
    // follows.
    EXPECT_EQ(s.Run("t 1 f 1 t 2"), (Lines{"[CMD] t 1 f 1 t 2", "[ERROR] table went away"}));
    // The truss command before it stays done; the one after never ran.
    EXPECT_EQ(s.SelectedTrussIds(), std::vector<int>{1});
}

TEST(ConsoleCommandLine, WorksWithoutAnyView) {
    ConfigManager config;
    Fixture fixture;
    fixture.fixtureId = 1;
    config.GetScene().fixtures["a"] = fixture;
    Lines replies;
    // Here the interpreter gets just a config and a reply callback. The move runs before "clear",
    // so fixture 1 ends at 2000 while the selection ends empty.
    ExecuteConsoleCommandLine(config, "f 1 x 2 clear", [&](const std::string& l) { replies.push_back(l); });
    EXPECT_EQ(replies.back(), "[INFO] OK");
    EXPECT_FLOAT_EQ(config.GetScene().fixtures["a"].transform.o[0], 2000.0f);
    EXPECT_TRUE(config.GetSelectedFixtures().empty());
}

// Whether a word opens a new command depends on where it stands. With range words inside, "t"
// joins two ids, as in "f 1 t 3"; otherwise it starts a truss command. Axis words start a move
// only if the first flag allows it, which keeps the "z" of "rot z 5" with its rotation. "hello"
// starts nothing, so after "f" it would be read as an id, whereas the fused "t5" does start a
// command and ends in a syntax error.
TEST(ConsoleCommandStart, FollowsTheRules) {
    struct Case {
        const char* word;
        bool axisWordsStart;
        bool rangeWordsInside;
        bool starts;
    };
    const Case cases[] = {
        {"", true, true, false},      {"t", true, true, false},     {"thru", true, true, false},
        {"t", true, false, true},     {"thru", false, false, true}, {"clear", false, true, true},
        {"pos", false, false, true},  {"rot", true, true, true},    {"fixtures", false, false, true},
        {"t5", true, true, true},     {"x", true, false, true},     {"x", false, true, false},
        {"z", true, true, true},      {"1,2,3", true, true, false}, {"--group", true, true, false},
        {"++5", true, true, false},   {"+", true, true, false},     {"-", true, true, false},
        {"hello", true, true, false}, {"xy", true, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsCommandStart(c.word, c.axisWordsStart, c.rangeWordsInside), c.starts)
            << c.word << " " << c.axisWordsStart << c.rangeWordsInside;
    }
}

// Ranges are broken into their two ends and lone range words are dropped, since neighbouring ids
// pair up anyway: "1 t 3" and "1-3" both come down to 1 and 3. A hyphen splits only between
// unsigned numbers, so "-3-5" stays whole, while "-3thru-1" gives -3 and -1. Unreadable words,
// including 2147483648, which is too big for a 32-bit int, pass through unchanged so that the
// error reply can quote them.
TEST(ConsoleSelectionTokens, NormalisesRangesAndKeepsWhatItCannotRead) {
    const std::vector<std::pair<Lines, Lines>> cases = {
        {{"+", "-", "t", "thru"}, {"+", "-"}},
        {{"5thru", "5t", "1thru5", "1t5", "1-5"}, {"5", "5", "1", "5", "1", "5", "1", "5"}},
        {{"-3t", "-3thru-1", "-3--1", "1--5", "-3-5", "1-", "thru5"},
         {"-3", "-3", "-1", "-3--1", "1--5", "-3-5", "1-", "thru5"}},
        {{"abc", "+5", "2147483648", "2147483647t", "-2147483648-2147483647"},
         {"abc", "+5", "2147483648", "2147483647", "-2147483648-2147483647"}},
        {{"1t-2", "3-4t"}, {"1", "-2", "3-4t"}},
    };
    for (const auto& [words, tokens] : cases) {
        EXPECT_EQ(ParseSelectionTokens(words), tokens) << words.front();
    }
}

TEST(ConsoleSelection, WidestRangeSelectsEveryFixture) {
    ConsoleScene s;
    // The limits of a 32-bit int serve as range ends, so stepping through the range id by id would
    // be slow and could overflow at the top. Ten are selected, as the shared id 5 adds just one
    // fixture.
    s.Run("f -2147483648 2147483647");
    EXPECT_EQ(s.config->GetSelectedFixtures().size(), 10u);
    // The same range written backwards must remove just as much.
    s.Run("f - 2147483647 -2147483648");
    EXPECT_TRUE(s.config->GetSelectedFixtures().empty());
}

}  // namespace
