// Canonical hang-position names and the target, weight and motor phrases of
// rider lines, one table per function with exact results.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/rider/rider_position_names.h"

namespace {

using namespace rider;

// One row for the functions that turn a string into a string. The results are compared exactly, so
// blanks and letter case count.
struct TextRow {
    std::string input;
    std::string expected;
};

TEST(RiderPositionNames, NormalizePositionName) {
    // Order matters where several words match: "side floor" and "calle suelo" are floor, and "SIDE
    // FILL" is not taken for a side. Only ASCII letters change case, so the lower-case accented
    // word keeps its small letter and isn't known, while the one in capitals becomes SCREEN. Notes
    // in closed brackets are dropped, and an open bracket stays in the name.
    const std::vector<TextRow> rows = {
        {"  (detr\xC3\xA1s) [7m]  ", ""},
        {"", ""},
        {"LX3 [7m]", "LX3"},
        {"Pantalla LED", "PANTALLA LED"},
        {"SIDE FILL", "SIDEFILL"},
        {"sidefill", "SIDEFILL"},
        {"side", "LX SIDES"},
        {"side floor", "FLOOR"},
        {"P.A", "PA"},
        {"p.a. (sonido)", "PA"},
        {"proyecci\xC3\xB3n", "PROYECCI\xC3\xB3N"},
        {"PROYECCI\xC3\x93N", "SCREEN"},
        {"calle", "LX SIDES"},
        {"calle suelo", "FLOOR"},
        {"lx1", "LX1"},
        {"Puente LX1 (frontal)", "LX1"},
        {"Puentes LX2", "LX2"},
        {"calle izquierda", "LX SIDES"},
        {"Side R", "LX SIDES"},
        {"Calles a suelo", "FLOOR"},
        {"efectos", "FLOOR"},
        {"ground lane", "FLOOR"},
        {"puente de telon", "DE TELON"},
        {"telones", "BACKDROP"},
        {"LEDSCREEN", "SCREEN"},
        {"LED SCREEN", "LED SCREEN"},
        {"(a) LX4 [b] (c)", "LX4"},
        {"LX5 (open", "LX5 (OPEN"},
    };
    for (const TextRow& row : rows) {
        EXPECT_EQ(NormalizePositionName(row.input), row.expected) << "input: " << row.input;
    }
}

TEST(RiderPositionNames, IsLxNumberName) {
    // Takes capital LX followed by digits and nothing else. Zero is accepted; a missing number, a
    // trailing letter, a blank or small letters are not.
    const std::vector<std::pair<std::string, bool>> rows = {
        {"LX12", true}, {"LX", false}, {"LX1A", false}, {"lx1", false}, {"LX 1", false}, {"LX0", true},
    };
    for (const auto& [name, expected] : rows)
        EXPECT_EQ(IsLxNumberName(name), expected) << name;
    // This one takes free text rather than a canonical name, and a floor word outweighs the word
    // for side.
    EXPECT_TRUE(IsLxSidesName("calle derecha"));
    EXPECT_FALSE(IsLxSidesName("calle a suelo"));
}

TEST(RiderPositionNames, ExtractTargetPosition) {
    // With several "para" the text after the last one counts, so LX2 wins. Without any, the whole
    // text is the target, normalized like other names, and "LX1 + LX2" stays in one piece.
    const std::vector<TextRow> rows = {
        {"para backdrop (negro)", "BACKDROP"}, {"for LX2", "LX2"},         {"", ""},
        {"para LX1 + para LX2", "LX2"},        {"LX1 + LX2", "LX1 + LX2"}, {"  pantalla ", "SCREEN"},
    };
    for (const TextRow& row : rows)
        EXPECT_EQ(ExtractTargetPosition(row.input), row.expected) << row.input;
}

TEST(RiderPositionNames, ContainsNoCaseAndPositionKinds) {
    struct Row {
        std::string text;
        std::string word;
        bool expected;
    };
    // Case is ignored for ASCII letters only, so an accented capital doesn't match the plain
    // letter. An empty word is found in "abc" but not in an empty text.
    const std::vector<Row> rows = {
        {"ILUMINACION", "ilumin", true},
        {"ROB\xC3\x93TICA", "robotica", false},
        {"abc", "", true},
        {"", "", false},
        {"ab", "abc", false},
        {"xCoNtRoL", "control", true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ContainsNoCase(row.text, row.word), row.expected) << row.text;
    EXPECT_TRUE(IsFloorPositionText("Ground Lanes"));
    // "ground" alone isn't a floor word, yet it keeps "side ground" from being a side. "inside"
    // counts as a side because the word is looked for anywhere in the text.
    EXPECT_FALSE(IsFloorPositionText("ground"));
    EXPECT_TRUE(IsSidePositionText("inside"));
    EXPECT_FALSE(IsSidePositionText("side ground"));
}

TEST(RiderPositionNames, ParseWeightKg) {
    struct Row {
        std::string text;
        float kg;
    };
    // 0 means that no weight was found, also for a unit that isn't known, such as "tonnes". Tonnes
    // are multiplied by 1000, with a comma or a point for decimals: 1,5 gives 1500. In "2 x 500kg"
    // the number next to the unit counts.
    const std::vector<Row> rows = {
        {"250kg", 250.0f},   {"1 t", 1000.0f},      {"1,5 Tn", 1500.0f},     {"0.5 toneladas", 500.0f},
        {"sin peso", 0.0f},  {"2 x 500kg", 500.0f}, {"1 tonelada", 1000.0f}, {"3 ton", 3000.0f},
        {"20 kilos", 20.0f}, {"7 KGS", 7.0f},       {"5 tonnes", 0.0f},      {"", 0.0f},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ParseWeightKg(row.text), row.kg) << row.text;
}

TEST(RiderPositionNames, ParseHoistLine) {
    struct Row {
        std::string line;
        std::string defaultPosition;
        std::optional<HoistRequest> expected;
    };
    // A request needs a count above zero and a weight. The position in the line goes before the
    // default, and with neither it is "LX". A floor position gives no request, nor does a count
    // too large for an int.
    const std::vector<Row> rows = {
        {"0 motores 500kg", "", std::nullopt},
        {"motores 500kg", "", std::nullopt},
        {"- 2 hoists 1t", "", HoistRequest{2, 1000.0f, "LX"}},
        {"8 motores 1t para LX", "LX3", HoistRequest{8, 1000.0f, "LX"}},
        {"4 hoists 500 kg", "LX3", HoistRequest{4, 500.0f, "LX3"}},
        {"2 motores", "LX1", std::nullopt},
        {"2 motores 250kg para floor", "", std::nullopt},
        {"4 motors 500kg", "", std::nullopt},
        {"8 motores 1t para PA", "", HoistRequest{8, 1000.0f, "PA"}},
        {"99999999999 motores 1t", "", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ParseHoistLine(row.line, row.defaultPosition), row.expected) << row.line;
}

TEST(RiderPositionNames, SplitTrailingPosition) {
    struct Row {
        std::string description;
        bool split;
        std::string rest;
        std::string name;
        std::string note;
    };
    // The position may be the tail of a longer word: "inside" is cut into "in" and "side". The
    // name comes back as it was written, not normalized, and the note keeps its brackets.
    const std::vector<Row> rows = {
        {"40x40 negro LX2 (frontal)", true, "40x40 negro", "LX2", "(frontal)"},
        {"40x40 negro", false, "40x40 negro", "", ""},
        {"truss inside", true, "truss in", "side", ""},
        {"52x52 pantalla [6m] ", true, "52x52", "pantalla", "[6m]"},
    };
    for (const Row& row : rows) {
        // The function shortens its argument in place, so it works on a copy. The "unchanged"
        // marks show that a line without a position leaves name and note alone.
        std::string description = row.description;
        std::string name = "unchanged";
        std::string note = "unchanged";
        EXPECT_EQ(SplitTrailingPosition(description, name, note), row.split) << row.description;
        EXPECT_EQ(description, row.rest);
        EXPECT_EQ(name, row.split ? row.name : "unchanged");
        EXPECT_EQ(note, row.split ? row.note : "unchanged");
    }
}

TEST(RiderPositionNames, RemoveStarredNotesAndSplitOnPlus) {
    // A note runs from "*(" to ")*" and is replaced by one blank, so the blanks around it add up
    // to three. "*(a)" has no star after its bracket and stays, while "*(c)*" goes.
    const std::vector<TextRow> notes = {
        {"", ""},
        {"12 Acme Wash *(opcional)*", "12 Acme Wash"},
        {"a *(x)* b *(y)* c", "a   b   c"},
        {"*(a)b*(c)* d", "*(a)b  d"},
        {"keep (this) *note", "keep (this) *note"},
        {"*(open", "*(open"},
    };
    for (const TextRow& row : notes)
        EXPECT_EQ(RemoveStarredNotes(row.input), row.expected) << row.input;

    // Parts are trimmed and empty ones dropped, so plus signs at the ends or in a row add nothing.
    const std::vector<std::pair<std::string, std::vector<std::string>>> plus = {
        {"para LX1 + para LX2", {"para LX1", "para LX2"}},
        {"LX1 + LX2", {"LX1", "LX2"}},
        {" + a ++ b + ", {"a", "b"}},
        {"", {}},
    };
    for (const auto& [text, parts] : plus)
        EXPECT_EQ(SplitOnPlus(text), parts) << text;
}

}  // namespace
