// What a rider as people write it makes, and what the import tells about
// the lines it could not use: headings, counts with a multiplier, hoists with
// their weight first, screens, fixture ids in rider order, the summary and
// the files that hold no text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/base/logger.h"
#include "core/config/config_manager.h"
#include "core/rider/rider_importer.h"
#include "core/rider/rider_line_forms.h"
#include "core/scene/scene_types.h"
#include "core/tables/fixture_table_rows.h"
#include "rider_import_fixture.h"
#include "rider_test_pdfs.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

using RiderReportTest = ridertest::RiderImportFixture;

// What a rider made, in a form a table row can state.
struct Made {
    // Keyed by type name alone, so the same type hung at several positions adds up in one entry.
    std::map<std::string, int> fixtures;  // type name -> count
    // The defaulted comparison below takes this float exactly. That holds for the table rows
    // because they expect 0 or 10000, not a fraction.
    float trussMm = 0;                    // total length of the new trusses
    // One entry per hoist, not per rider line: "2 x 1T chain hoist for LX1" stands here as "LX1
    // 1000" twice. Repeated entries must stay, since they carry the count.
    std::vector<std::string> hoists;      // "position capacity", sorted
    // Left in the order in which the scene yields them, unlike the hoists. The riders below expect
    // one screen at most, so the order does not matter yet.
    std::vector<std::string> screens;     // "width x height", mm
    int notUnderstood = 0;
    // Counts rider lines, not items: "4 Spot" under RIGGING adds 1, not 4.
    int skipped = 0;

    // Compares every member, so a member added to the struct joins each row's check by itself. Add
    // it to PrintTo as well, or a failure may show two values that look the same.
    bool operator==(const Made&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Made.
// Without it a failed comparison would print the raw bytes of the struct.
void PrintTo(const Made& m, std::ostream* os) {
    *os << "fixtures {";
    for (const auto& [type, n] : m.fixtures)
        *os << "\"" << type << "\": " << n << ", ";
    *os << "} truss " << m.trussMm << " mm, hoists {";
    for (const std::string& h : m.hoists)
        *os << h << ", ";
    *os << "} screens {";
    for (const std::string& s : m.screens)
        *os << s << ", ";
    *os << "} not understood " << m.notUnderstood << ", skipped " << m.skipped;
}

// Reduces the scene to names, counts and sizes. The uuid keys are left out on purpose, as a table
// row cannot state them. The two line counts come from the report, because lines that made nothing
// leave no trace in the scene.
Made WhatWasMade(const MvrScene& scene, const RiderImportReport& report) {
    Made made;
    for (const auto& [uuid, f] : scene.fixtures)
        ++made.fixtures[f.typeName];
    for (const auto& [uuid, t] : scene.trusses)
        made.trussMm += t.lengthMm;
    // The cast cuts the capacity to whole kilograms, so a hoist written as 250 kg for LX2 reads
    // "LX2 250".
    for (const auto& [uuid, s] : scene.supports)
        made.hoists.push_back(s.positionName + " " + std::to_string(static_cast<int>(s.capacityKg)));
    // Scene order is not rider order, so both sides are compared sorted. The order is that of the
    // text: "LX2 250" comes before "LX3 500". Expected lists must be written the same way.
    std::sort(made.hoists.begin(), made.hoists.end());
    for (const auto& [uuid, o] : scene.sceneObjects) {
        // Leaving off the first letter lets the search match both "Screen" and "screen" without
        // folding case.
        if (o.name.find("creen") == std::string::npos)
            continue;
        // The size is read back from the transform: u[0] holds the width and w[2] the height, and
        // times 1000 they become mm. A line with "6 x 3.5m" is thus expected as "6000 x 3500". An
        // object with several geometries would give one entry for each.
        for (const auto& g : o.geometries)
            made.screens.push_back(std::to_string(static_cast<int>(g.transform.u[0] * 1000.0f)) + " x " +
                                   std::to_string(static_cast<int>(g.transform.w[2] * 1000.0f)));
    }
    made.notUnderstood = report.notUnderstood;
    made.skipped = report.skippedBySection;
    return made;
}

// Each row imports one short rider and compares the whole outcome, so a line that makes something
// extra fails as surely as one that makes nothing.
TEST_F(RiderReportTest, RiderLinesAndTheSceneTheyMake) {
    struct Row {
        const char* label;
        std::string rider;
        Made made;
    };
    // The members of made follow the struct: fixtures, truss mm, hoists, screens, lines not
    // understood, lines skipped. In the last row the speaker line under SONIDO is the one skipped,
    // while the motor line of the same section still gives eight hoists. Its "12 Acme Wash + 4
    // Spot 300" splits at the plus sign into two types, and the 300 stays part of the name.
    const std::vector<Row> rows = {
        // The title lines above the first item are no lines left unread.
        {"a title naming lighting and rigging opens no rigging block",
         "THE NORTHERN LIGHTS - WORLD TOUR 2026\nTECHNICAL RIDER (LIGHTING & RIGGING)\n12 x Robe Spiider\n"
         "6x profile 26\xC2\xB0\n",
         {{{"Robe Spiider", 12}, {"profile 26\xC2\xB0", 6}}, 0, {}, {}, 0, 0}},
        {"LIGHTING is the heading of the fixture block",
         "SOUND\n4 x d&b V8\nLIGHTING\nLX1:\n8 x LED wash on truss 1\n",
         {{{"LED wash on truss 1", 8}}, 0, {}, {}, 0, 1}},
        {"a heading of lighting and rigging keeps the fixtures",
         "LIGHTING & RIGGING\n4 Acme Spot\n",
         {{{"Acme Spot", 4}}, 0, {}, {}, 0, 0}},
        {"a prose line that mentions rigging is no heading",
         "All rigging by the venue.\nLX2:\n2 \xC3\x97 Acme Beam\n",
         {{{"Acme Beam", 2}}, 0, {}, {}, 0, 0}},
        {"a truss after the floor block is not dropped",
         "FLOOR:\n2 Hazer\nRIGGING\nTruss: 2 x 10m\n",
         {{{"Hazer", 2}}, 10000, {}, {}, 0, 0}},
        {"hoists with their weight first",
         "RIGGING\n2 x 1T chain hoist for LX1\n2 x 500kg hoist for LX3\n1 x 250 kg CM Lodestar motors for LX2\n",
         {{}, 0, {"LX1 1000", "LX1 1000", "LX2 250", "LX3 500", "LX3 500"}, {}, 0, 0}},
        {"hoist lines for the floor or without a weight make no fixtures",
         "LX1:\n2 x 1T hoist for floor\n2 motores 250kg para floor\n2 motores\n",
         {{}, 0, {}, {}, 3, 0}},
        {"an LED screen line in the video section",
         "VIDEO\nLED screen 6 x 3.5m upstage\n",
         {{}, 0, {}, {"6000 x 3500"}, 0, 0}},
        {"a counted screen at another position",
         "LX3:\n1 x LED screen 5x3m\n4 Spot\n",
         {{{"Spot", 4}}, 0, {}, {"5000 x 3000"}, 0, 0}},
        {"a truss without a length is reported",
         "LX1:\n4 Spot\n2 truss 40x40 para LX1\n",
         {{{"Spot", 4}}, 0, {}, {}, 1, 0}},
        {"fixture lines under a rigging heading are counted as skipped",
         "RIGGING\n4 Spot\n1 motor 500kg para LX1\n",
         {{}, 0, {"LX1 500"}, {}, 0, 1}},
        {"Spanish sections as before",
         "SONIDO\n4 Acme Speaker\n8 motores 1t para PA\nILUMINACION\nLX1 (frontal):\n12 Acme Wash + 4 Spot 300\n",
         {{{"Acme Wash", 12}, {"Spot 300", 4}}, 0, std::vector<std::string>(8, "PA 1000"), {}, 0, 1}},
    };
    for (const Row& row : rows) {
        // All rows run through the same expectations, so only the label tells which rider failed.
        SCOPED_TRACE(row.label);
        // The rows share one test object. What an earlier row made has to go first, or it would be
        // counted again in this one.
        ClearAll();
        const RiderImportReport report = Import(row.rider);
        EXPECT_EQ(WhatWasMade(Scene(), report), row.made);
        // The report's own counters must agree with the scene. These three checks hold only for an
        // import into an empty scene, since the containers would also hold what was there before.
        EXPECT_EQ(report.fixtures, static_cast<int>(Scene().fixtures.size()));
        EXPECT_EQ(report.trusses, static_cast<int>(Scene().trusses.size()));
        EXPECT_EQ(report.hoists, static_cast<int>(Scene().supports.size()));
    }
}

TEST_F(RiderReportTest, TheLinesNotUnderstoodAreNamedWithTheirNumbers) {
    const RiderImportReport report =
        Import("TOUR 2026\n\nLX1:\n4 Spot\nPlease call the production manager.\n6x profile 26\xC2\xB0\n"
               "2 truss 40x40 para LX1\n");
    // "TOUR 2026" is the rider's title, not a line left unread.
    ASSERT_EQ(report.firstNotUnderstood.size(), 2u);
    // The size is asserted first because indexing past the end of the vector would be undefined.
    // The text is kept as the rider wrote it, without the line break.
    EXPECT_EQ(report.firstNotUnderstood[0], (std::pair<int, std::string>{5, "Please call the production manager."}));
    EXPECT_EQ(report.firstNotUnderstood[1], (std::pair<int, std::string>{7, "2 truss 40x40 para LX1"}));
    EXPECT_EQ(report.SummaryLine(), "10 fixtures, 0 trusses, 0 hoists; 2 lines not understood");
    const std::vector<std::string> lines = report.ConsoleLines();
    ASSERT_FALSE(lines.empty());
    // The summary comes first and is marked [INFO] here because something was made. When nothing
    // is made it is a [WARN] and moves to second place, as the next test shows.
    EXPECT_EQ(lines[0], "[INFO] 10 fixtures, 0 trusses, 0 hoists; 2 lines not understood");
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "[WARN] Not understood, line 5: Please call the production manager."),
        lines.end());
    // The types have no dictionary entry: no GDTF, so no patch and no weight.
    EXPECT_EQ(report.fixturesWithoutType, 10);
    // Ten fixtures but two names: a type is listed once, however many fixtures use it.
    EXPECT_EQ(report.typesWithoutEntry, (std::vector<std::string>{"Spot", "profile 26\xC2\xB0"}));
}

TEST_F(RiderReportTest, ARiderThatMakesNothingSaysSoAndListsItsFirstLines) {
    std::string prose;
    // Seven lines are two more than the five that the report quotes, so the closing line with the
    // number left over has to appear too.
    for (int i = 1; i <= 7; ++i)
        prose += "Paragraph " + std::to_string(i) + " of the contract.\n";
    const RiderImportReport report = Import(prose);
    EXPECT_TRUE(report.MadeNothing());
    // All seven count. A title above the first item is passed over in the other riders, but here
    // no item follows, so nothing may be written off as a title.
    EXPECT_EQ(report.notUnderstood, 7);
    const std::vector<std::string> lines = report.ConsoleLines();
    // The whole list is compared, so the order, the level tags and the cut after five lines are
    // all fixed by this test.
    const std::vector<std::string> expected = {
        "[WARN] Nothing was imported from the rider: no line gave a fixture, truss or hoist.",
        "[WARN] 0 fixtures, 0 trusses, 0 hoists; 7 lines not understood",
        "[WARN] Not understood, line 1: Paragraph 1 of the contract.",
        "[WARN] Not understood, line 2: Paragraph 2 of the contract.",
        "[WARN] Not understood, line 3: Paragraph 3 of the contract.",
        "[WARN] Not understood, line 4: Paragraph 4 of the contract.",
        "[WARN] Not understood, line 5: Paragraph 5 of the contract.",
        "[WARN] ... and 2 more lines not understood."};
    EXPECT_EQ(lines, expected);
    // The single-string form quotes the same five lines, but closes with a bare "..." in place of
    // the number left over, and has no line break at its end.
    EXPECT_EQ(report.NothingMadeText(),
              "Nothing was imported from the rider: no line gave a fixture, truss or hoist.\n\n"
              "Lines that could not be read:\nline 1: Paragraph 1 of the contract.\n"
              "line 2: Paragraph 2 of the contract.\nline 3: Paragraph 3 of the contract.\n"
              "line 4: Paragraph 4 of the contract.\nline 5: Paragraph 5 of the contract.\n...");
}

// The line is built from the four counters alone, so the report is filled by hand and no rider is
// imported. Only 1 takes the singular; 0 takes the plural, and each count chooses its own form.
TEST(RiderReportSummary, CountsInTheSummaryLine) {
    struct Row {
        int fixtures, trusses, hoists, notUnderstood;
        const char* line;
    };
    for (const Row& row : std::vector<Row>{
             {48, 12, 4, 3, "48 fixtures, 12 trusses, 4 hoists; 3 lines not understood"},
             {1, 1, 1, 1, "1 fixture, 1 truss, 1 hoist; 1 line not understood"},
             {0, 0, 0, 0, "0 fixtures, 0 trusses, 0 hoists; 0 lines not understood"},
         }) {
        RiderImportReport report;
        report.fixtures = row.fixtures;
        report.trusses = row.trusses;
        report.hoists = row.hoists;
        report.notUnderstood = row.notUnderstood;
        EXPECT_EQ(report.SummaryLine(), row.line);
    }
}

// Ids from 101, the next type at the next hundred, in the order the types
// first appear in the rider; the fixture table lists them in that order.
TEST_F(RiderReportTest, FixtureIdsFollowTheRiderOrder) {
    // The names are chosen so that the alphabet would give another result: Alpha Wash comes second
    // in the rider and gets the 200s. The two Zeta Spots of LX2 continue the first block with 104
    // and 105 and do not open a new one.
    Import("LX1:\n3 Zeta Spot\n2 Alpha Wash\nLX2:\n2 Zeta Spot\n1 Mid Beam\n");
    // These pointers lead into the scene, so what the check needs is copied to listed before the
    // scene is changed below.
    std::vector<const Fixture*> rows;
    for (const auto& [uuid, f] : Scene().fixtures)
        rows.push_back(&f);
    SortFixtureRows(rows);
    std::vector<std::string> listed;
    for (const Fixture* f : rows) {
        // A fresh import fills both id fields with the same number. The second half of the test
        // pulls them apart.
        EXPECT_EQ(f->fixtureId, f->fixtureIdNumeric) << f->name;
        listed.push_back(std::to_string(f->fixtureId) + " " + f->typeName);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"101 Zeta Spot", "102 Zeta Spot", "103 Zeta Spot", "104 Zeta Spot",
                                                "105 Zeta Spot", "201 Alpha Wash", "202 Alpha Wash", "301 Mid Beam"}));

    // A second rider continues after the hundreds in use, whichever of the
    // two id fields the existing fixtures carry.
    for (auto& [uuid, f] : Scene().fixtures) {
        // Zeroing this field leaves only fixtureId to show which hundreds are taken. It also marks
        // the old fixtures, so that the new ones can be told from them afterwards. Moving 301 to
        // 350 checks that the next block starts at a full hundred, 401, and not at the highest id
        // plus one.
        f.fixtureIdNumeric = 0;
        if (f.fixtureId == 301)
            f.fixtureId = 350;
    }
    // Zeta Spot already has the block from 101, yet a new import opens a new block for it and does
    // not go on at 106.
    Import("LX3:\n2 Zeta Spot\n");
    std::vector<int> added;
    for (const auto& [uuid, f] : Scene().fixtures) {
        // Only fixtures of the second import still have a number here.
        if (f.fixtureIdNumeric > 0)
            added.push_back(f.fixtureId);
    }
    std::sort(added.begin(), added.end());
    EXPECT_EQ(added, (std::vector<int>{401, 402}));
}

TEST(RiderSectionHeadings, OnlyLinesOfHeadingWordsAreHeadings) {
    using K = rider::SectionHeading::Kind;
    struct Row {
        const char* line;
        K kind;
        bool control;
    };
    // A heading may carry a number, dashes, brackets, a colon or accents, but one foreign word
    // makes it an ordinary line: "TECHNICAL RIDER" or "desk" is enough. Where lighting and rigging
    // stand together, lighting wins. "CONTROL DE ILUMINACION" contains a lighting word and is
    // still Other, with the control flag set.
    for (const Row& row : std::vector<Row>{
             {"LIGHTING", K::Lighting, false},
             {"Lighting equipment:", K::Lighting, false},
             {"2. RIGGING", K::Rigging, false},
             {"RIGGING", K::Rigging, false},
             {"- SOUND -", K::Other, false},
             {"MONITORS & MICROPHONES", K::Other, false},
             {"Monitores", K::Other, false},
             {"Sonido y video", K::Other, false},
             {"CONTROL DE ILUMINACION", K::Other, true},
             {"Control de p.a.", K::Other, true},
             {"PANTALLA VIDEO:", K::Other, false},
             {"Iluminaci\xC3\xB3n", K::Lighting, false},
             {"LIGHTING & RIGGING", K::Lighting, false},
             {"(LIGHTING)", K::Lighting, false},
             {"ROB\xC3\x93TICA", K::None, false},
             {"TECHNICAL RIDER (LIGHTING & RIGGING)", K::None, false},
             {"All rigging by the venue.", K::None, false},
             {"Lighting desk: grandMA3 light", K::None, false},
             {"4 Spot", K::None, false},
         }) {
        // The second argument tells whether a control section came before. It is false here, so
        // each line is judged on its own.
        const rider::SectionHeading heading = rider::ReadSectionHeading(row.line, false);
        EXPECT_EQ(heading.kind, row.kind) << row.line;
        EXPECT_EQ(heading.control, row.control) << row.line;
    }
    // After a control section, lighting words open nothing.
    EXPECT_EQ(rider::ReadSectionHeading("Iluminaci\xC3\xB3n", true).kind, K::None);
    // With the flag set only the lighting half is ignored, so the line falls back to Rigging and
    // not to None.
    EXPECT_EQ(rider::ReadSectionHeading("LIGHTING & RIGGING", true).kind, K::Rigging);
}

// The multiplier goes only when it follows a leading count and has a blank and more text after it.
// "6 X4 Bar" keeps its X4, which belongs to the name, and "4 x" has nothing left to count. In
// "Truss: 2 x 10m" the number does not lead the line, so the measure stays whole.
TEST(RiderLineForms, MultipliersAndReadableText) {
    for (const auto& [line, plain] : std::vector<std::pair<std::string, std::string>>{
             {"12 x Robe Spiider", "12 Robe Spiider"},
             {"6x profile 26\xC2\xB0", "6 profile 26\xC2\xB0"},
             {"- 4 X Wash", "- 4 Wash"},
             {"2 \xC3\x97 Beam", "2 Beam"},
             {"6 X4 Bar", "6 X4 Bar"},
             {"4 x", "4 x"},
             {"Truss: 2 x 10m", "Truss: 2 x 10m"},
             {"1 Screen 8x5m", "1 Screen 8x5m"},
         }) {
        EXPECT_EQ(rider::WithoutCountMultiplier(line), plain) << line;
    }
    // The same rule for text whose count has already been taken off: a lone x goes, while an x
    // joined to a digit stays.
    EXPECT_EQ(rider::WithoutLeadingMultiplier("x LED wash"), "LED wash");
    EXPECT_EQ(rider::WithoutLeadingMultiplier("X4 Bar"), "X4 Bar");

    std::string random;
    unsigned state = 12345;
    for (int i = 0; i < 4096; ++i) {
        // A fixed seed gives the same bytes on every run. Unsigned arithmetic wraps by definition,
        // and the byte is taken from bit 16 up because the low bits of such a generator repeat
        // after few steps.
        state = state * 1103515245u + 12345u;
        random += static_cast<char>((state >> 16) & 0xFF);
    }
    EXPECT_FALSE(rider::HasReadableText(random));
    EXPECT_FALSE(rider::HasReadableText(" \n\n\t"));
    EXPECT_FALSE(rider::HasReadableText(""));
    EXPECT_TRUE(rider::HasReadableText("LX1\n4 Spot\n"));
    // The literal is split because \0 followed by 4 would be read as one octal escape. The
    // explicit length is needed since a plain C string would end at the NUL; 11 bytes reach to the
    // last letter of "Spot".
    EXPECT_TRUE(rider::HasReadableText(std::string("LX1\n\0"
                                                   "4 Spot\n",
                                                   11)));     // one stray NUL
    // A single 0xF3 before an n is not valid UTF-8, so validity as UTF-8 cannot be the test for
    // readable text.
    EXPECT_TRUE(rider::HasReadableText("Iluminaci\xF3n\n"));  // Latin-1
}

TEST_F(RiderReportTest, FilesWithoutTextGiveNoRiderText) {
    std::string random;
    unsigned state = 99;
    for (int i = 0; i < 2048; ++i) {
        state = state * 1103515245u + 12345u;
        random += static_cast<char>((state >> 16) & 0xFF);
    }
    // The files are asserted to exist, since a file that was never written might also give no text
    // and pass for the wrong reason.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "noise.txt", random));
    ASSERT_TRUE(ridertest::CairoImageOnlyPdf(dir / "scan.pdf"));
    // Two pages with no strings at all, unlike the scan, whose page carries a picture.
    ASSERT_TRUE(ridertest::PodofoPdf(dir / "blank.pdf", {{}, {}}));
    for (const char* name : {"noise.txt", "scan.pdf", "blank.pdf"}) {
        EXPECT_EQ(RiderImporter::LoadRiderText((dir / name).string()), "") << name;
        RiderImportReport report;
        EXPECT_FALSE(RiderImporter::Import((dir / name).string(), {}, report)) << name;
    }
    // Checked after all three files: a failed import must leave no undo step behind.
    EXPECT_FALSE(config.CanUndo());
}

// A whole rider as an English touring production writes it: a title that
// names lighting and rigging, prose, blocks per truss, a rigging list and a
// video section.
TEST_F(RiderReportTest, AWholeEnglishRider) {
    const std::string rider = "THE NORTHERN LIGHTS \xE2\x80\x93 WORLD TOUR 2026\n"
                              "TECHNICAL RIDER (LIGHTING & RIGGING)\n"
                              "Version 3, 12 March 2026\n"
                              "\n"
                              "Contact: Jane Doe, lighting designer, jane@example.com\n"
                              "\n"
                              "LIGHTING\n"
                              "All fixtures must be DMX controlled and patched by the local crew.\n"
                              "\n"
                              "LX1 (downstage truss):\n"
                              "12 x Robe Spiider\n"
                              "6x profile 26\xC2\xB0\n"
                              "4 x Martin MAC Aura XB\n"
                              "\n"
                              "LX2:\n"
                              "8 x LED wash on truss 1\n"
                              "6 x Robe MegaPointe\n"
                              "2 x Molefay 8-lite blinder\n"
                              "\n"
                              "LX3:\n"
                              "10 x Robe Spiider\n"
                              "6 x Robe MegaPointe\n"
                              "\n"
                              "FLOOR:\n"
                              "4 x Robe Spiider (floor, upstage)\n"
                              "2 x MDG ATMe hazer\n"
                              "\n"
                              "RIGGING\n"
                              "Truss: 2 x 10m\n"
                              "2 x 1T chain hoist for LX1\n"
                              "2 x 1T chain hoist for LX2\n"
                              "2 x 500kg hoist for LX3\n"
                              "1 truss 40x40 12m for LX1\n"
                              "1 truss 40x40 12m for LX2\n"
                              "1 truss 40x40 10m for LX3\n"
                              "\n"
                              "VIDEO\n"
                              "LED screen 6 x 3.5 m upstage, supplied by the video vendor\n"
                              "\n"
                              "CONTROL\n"
                              "1 x grandMA3 light\n"
                              "\n";
    const RiderImportReport report = Import(rider);
    // The title block (lines 1 to 3) and the contact line are no equipment
    // left unread; the prose line of the lighting section is.
    EXPECT_EQ(report.SummaryLine(), "60 fixtures, 16 trusses, 6 hoists; 1 line not understood");
    const Made made = WhatWasMade(Scene(), report);
    // Robe Spiider adds up over three blocks, 12 + 10 + 4 = 26, and the bracketed note on the
    // floor line does not become part of its name. "LED wash on truss 1" stays a fixture although
    // it contains words that also occur in screen and truss lines. All seven types together give
    // the 60 of the summary.
    const std::map<std::string, int> fixtures = {
        {"Robe Spiider", 26},    {"profile 26\xC2\xB0", 6},     {"Martin MAC Aura XB", 4}, {"LED wash on truss 1", 8},
        {"Robe MegaPointe", 12}, {"Molefay 8-lite blinder", 2}, {"MDG ATMe hazer", 2}};
    EXPECT_EQ(made.fixtures, fixtures);
    // A sum of many floats may be off in the last digits, so this allows the few units of rounding
    // that the exact comparison of Made would not.
    EXPECT_FLOAT_EQ(made.trussMm, 10000 + 12000 + 12000 + 10000);
    EXPECT_EQ(made.hoists,
              (std::vector<std::string>{"LX1 1000", "LX1 1000", "LX2 1000", "LX2 1000", "LX3 500", "LX3 500"}));
    EXPECT_EQ(made.screens, (std::vector<std::string>{"6000 x 3500"}));
    EXPECT_EQ(report.skippedBySection, 1);  // the lighting desk under CONTROL
    std::vector<int> firstIds;
    for (const auto& [uuid, f] : Scene().fixtures) {
        // Seven types give exactly seven first units, so units are numbered per type through the
        // whole rider. Were they numbered per truss, the Spiiders of LX3 would add another id to
        // the list.
        if (f.unitNumber == 1)
            firstIds.push_back(f.fixtureId);
    }
    std::sort(firstIds.begin(), firstIds.end());
    EXPECT_EQ(firstIds, (std::vector<int>{101, 201, 301, 401, 501, 601, 701}));
    const std::vector<int> numbers = {8};
    ASSERT_EQ(report.firstNotUnderstood.size(), numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(report.firstNotUnderstood[i].first, numbers[i]) << report.firstNotUnderstood[i].second;
}

}  // namespace
