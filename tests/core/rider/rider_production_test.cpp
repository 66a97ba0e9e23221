// Riders laid out as touring productions and festivals write them: headings
// that name their truss in parentheses, rigging lines that give pieces by
// their length ("4 x 3m truss for LX1"), equipment tables with quantity,
// equipment, position and notes columns (as text and as a PDF), and what the
// import says of the lines it could not use.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/base/logger.h"
#include "core/config/config_manager.h"
#include "core/rider/rider_importer.h"
#include "core/rider/rider_table_rows.h"
#include "core/scene/scene_types.h"
#include "rider_import_fixture.h"
#include "rider_test_pdfs.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

using RiderProductionTest = ridertest::RiderImportFixture;

// The trusses of one position: piece lengths left to right, and the depth and
// height they hang at.
struct Row {
    std::vector<float> pieces;
    // y and z are read from the leftmost piece alone; pieces of one position that hang at
    // different depths or heights wouldn't show here.
    float y = 0.0f;
    float z = 0.0f;
};

std::map<std::string, Row> TrussRows(const MvrScene& scene) {
    // Holds pointers into the scene, which stays untouched until the function returns. The rows
    // copy the numbers, so they can outlive the scene.
    std::map<std::string, std::vector<const Truss*>> byPosition;
    for (const auto& [uuid, truss] : scene.trusses)
        byPosition[truss.positionName].push_back(&truss);
    std::map<std::string, Row> rows;
    for (auto& [position, trusses] : byPosition) {
        // The scene is keyed by uuid, which says nothing about place. Sorting by x makes the
        // lengths come out from left to right, so a test can compare them as a list.
        std::sort(trusses.begin(), trusses.end(),
                  [](const Truss* a, const Truss* b) { return a->transform.o[0] < b->transform.o[0]; });
        Row& row = rows[position];
        for (const Truss* truss : trusses)
            row.pieces.push_back(truss->lengthMm);
        // front() is sound because a position gets its entry only when a truss is added to it.
        row.y = trusses.front()->transform.o[1];
        row.z = trusses.front()->transform.o[2];
    }
    return rows;
}

// No two pieces overlap along a row, and rows of different positions stand
// at different places.
void ExpectEveryPieceInAPlaceOfItsOwn(const MvrScene& scene) {
    std::vector<const Truss*> trusses;
    for (const auto& [uuid, truss] : scene.trusses)
        trusses.push_back(&truss);
    for (std::size_t i = 0; i < trusses.size(); ++i) {
        // Starting at i + 1 looks at each pair once and doesn't compare a piece with itself. The
        // position names play no part, so two rows of different positions on one spot are caught
        // too.
        for (std::size_t j = i + 1; j < trusses.size(); ++j) {
            const Truss& a = *trusses[i];
            const Truss& b = *trusses[j];
            // Two pieces are on one line when depth and height both differ by less than 1 mm,
            // which leaves room for float rounding.
            const bool sameLine = std::fabs(a.transform.o[1] - b.transform.o[1]) < 1.0f &&
                                  std::fabs(a.transform.o[2] - b.transform.o[2]) < 1.0f;
            // The origin is taken as the left end of the piece, which reaches lengthMm to the
            // right of it.
            const float aEnd = a.transform.o[0] + a.lengthMm;
            const float bEnd = b.transform.o[0] + b.lengthMm;
            // The 1 mm of slack lets pieces touch. With starts at 0 and 3000 and lengths of 3000,
            // 3000 < 2999 is false, so they don't overlap; a second start at 2990 would.
            const bool overlap = a.transform.o[0] < bEnd - 1.0f && b.transform.o[0] < aEnd - 1.0f;
            EXPECT_FALSE(sameLine && overlap) << a.positionName << " at " << a.transform.o[0] << " and "
                                              << b.positionName << " at " << b.transform.o[0];
        }
    }
}

// type -> (position, count)
std::map<std::string, std::map<std::string, int>> FixturesByType(const MvrScene& scene) {
    std::map<std::string, std::map<std::string, int>> types;
    // An entry appears only when a fixture is counted. Comparing the whole map with an expected
    // one therefore also finds types and positions that should not be there.
    for (const auto& [uuid, fixture] : scene.fixtures)
        ++types[fixture.typeName][fixture.positionName];
    return types;
}

const std::string kTouringRider = "NORTHERN LIGHTS TOUR 2027\n"
                                  "LIGHTING RIDER\n"
                                  "\n"
                                  "LIGHTING\n"
                                  "Front truss (LX1):\n"
                                  "12 x Robe Spiider\n"
                                  "6 x Martin MAC Aura XB\n"
                                  "Mid truss (LX2):\n"
                                  "10 x Robe MegaPointe\n"
                                  "Back truss (LX3):\n"
                                  "14 x Robe Spiider\n"
                                  "Floor:\n"
                                  "2 x MDG ATMe hazer\n"
                                  "\n"
                                  "RIGGING\n"
                                  "4 x 3m truss (Prolyte H30V) for LX1\n"
                                  "4 x 3m truss for LX2\n"
                                  "3 x 4m truss for LX3\n"
                                  "4 x 500kg chain hoists for LX3\n";

TEST_F(RiderProductionTest, HeadingsAndForLinesPutEachFixtureOnItsTruss) {
    const RiderImportReport report = Import(kTouringRider);
    // 12 + 6 + 10 + 14 + 2 = 44 fixtures, 4 + 4 + 3 = 11 truss pieces and 4 hoists. The title
    // lines have to pass without being counted as not understood.
    EXPECT_EQ(report.SummaryLine(), "44 fixtures, 11 trusses, 4 hoists; 0 lines not understood");

    const std::map<std::string, std::map<std::string, int>> expected = {{"Robe Spiider", {{"LX1", 12}, {"LX3", 14}}},
                                                                        {"Martin MAC Aura XB", {{"LX1", 6}}},
                                                                        {"Robe MegaPointe", {{"LX2", 10}}},
                                                                        {"MDG ATMe hazer", {{"FLOOR", 2}}}};
    EXPECT_EQ(FixturesByType(Scene()), expected);

    const std::map<std::string, Row> rows = TrussRows(Scene());
    // Stops the test if a position is missing, because the at() calls below would throw.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.at("LX1").pieces, (std::vector<float>{3000, 3000, 3000, 3000}));
    EXPECT_EQ(rows.at("LX2").pieces, (std::vector<float>{3000, 3000, 3000, 3000}));
    EXPECT_EQ(rows.at("LX3").pieces, (std::vector<float>{4000, 4000, 4000}));
    ExpectEveryPieceInAPlaceOfItsOwn(Scene());
    for (const auto& [uuid, truss] : Scene().trusses) {
        // Only the line for LX1 names a model in parentheses, and that model has to end up in the
        // names of its pieces.
        if (truss.positionName == "LX1")
            EXPECT_NE(truss.name.find("Prolyte H30V"), std::string::npos) << truss.name;
    }

    // Fixtures hang on their truss (on its front, at its height), spread
    // along it; the floor's stand on the floor.
    for (const auto& [uuid, fixture] : Scene().fixtures) {
        // Has to come before the look-up: there is no truss on the floor, so rows.at("FLOOR")
        // would throw.
        if (fixture.positionName == "FLOOR") {
            EXPECT_LT(fixture.transform.o[2], 1000.0f);
            continue;
        }
        const Row& row = rows.at(fixture.positionName);
        EXPECT_NEAR(fixture.transform.o[1], row.y, 500.0f) << fixture.name;
        EXPECT_NEAR(fixture.transform.o[2], row.z, 500.0f) << fixture.name;
    }
    // The hoists spread along LX3's truss, none at one point with another.
    std::set<std::pair<int, int>> points;
    for (const auto& [uuid, hoist] : Scene().supports) {
        EXPECT_EQ(hoist.positionName, "LX3");
        // Three pieces of 4 m make 12 m, which is 6000 on either side of x = 0. A hoist beyond
        // that would hang next to the truss.
        EXPECT_GE(hoist.transform.o[0], -6000.0f);
        EXPECT_LE(hoist.transform.o[0], 6000.0f);
        EXPECT_NEAR(hoist.transform.o[2], rows.at("LX3").z, 1.0f);
        // emplace reports false when the point is already in the set. The points are cut to whole
        // millimetres, so hoists less than that apart would usually count as one.
        EXPECT_TRUE(
            points.emplace(static_cast<int>(hoist.transform.o[0]), static_cast<int>(hoist.transform.o[1])).second);
    }
}

// The filter's canonical text is itself a rider: filtering it again and
// importing it give the same scene.
TEST_F(RiderProductionTest, TheCanonicalTextOfAPieceRunReadsBackTheSame) {
    const std::string canonical = RiderImporter::FilterText(kTouringRider);
    // The parentheses and the "for" are gone and the position stands last, but count and piece
    // length stay apart: "4 x 3m" isn't added up to 12 m, which would lose the lengths.
    EXPECT_NE(canonical.find("4 x 3m TRUSS Prolyte H30V LX1"), std::string::npos) << canonical;
    EXPECT_NE(canonical.find("3 x 4m TRUSS LX3"), std::string::npos) << canonical;
    // Filtering the filtered text must change nothing, or a text that goes through the filter
    // twice would drift.
    EXPECT_EQ(RiderImporter::FilterText(canonical), canonical);
    Import(canonical);
    // Three pieces of 4 m, as in the source. One truss of 12 m, cut up anew, could come back in
    // other lengths, as the 3 m pieces of the festival table show.
    EXPECT_EQ(TrussRows(Scene()).at("LX3").pieces, (std::vector<float>{4000, 4000, 4000}));
}

TEST_F(RiderProductionTest, PieceRunsAndForPositionsLineByLine) {
    struct Case {
        const char* rider;
        std::map<std::string, std::vector<float>> pieces;  // position -> piece lengths
        std::map<std::string, std::map<std::string, int>> fixtures;
    };
    // Each case lists all the trusses and fixtures expected, and an empty map means none. On the
    // bare "LX" the three pieces go one each to LX1, LX2 and LX3. The "floor" line makes no truss
    // at all. A decimal length is kept: 2.5m is 2500. In the row continued by a second line, the 2
    // m piece comes last, at the right end.
    const std::vector<Case> cases = {
        {"2 x 2.5m truss for LX4\n", {{"LX4", {2500, 2500}}}, {}},
        {"RIGGING\n3 x 3m truss for LX\n", {{"LX1", {3000}}, {"LX2", {3000}}, {"LX3", {3000}}}, {}},
        {"2 x 3m truss for floor\n", {}, {}},
        // A second line for one position continues its row.
        {"2 x 3m truss for LX2\n1 x 2m truss for LX2\n", {{"LX2", {3000, 3000, 2000}}}, {}},
        {"LIGHTING\n12 x Acme Spot for LX2\n4 x Acme Wash para LX1\n",
         {},
         {{"Acme Spot", {{"LX2", 12}}}, {"Acme Wash", {{"LX1", 4}}}}},
        // "for" followed by no position word stays part of the name.
        {"LIGHTING\n2 x Hazer for smoke effects\n", {}, {{"Hazer for smoke effects", {{"FLOOR", 2}}}}},
    };
    for (const Case& c : cases) {
        // Adds the rider's text to the failures inside the helper functions as well, which
        // otherwise wouldn't tell the case.
        SCOPED_TRACE(c.rider);
        // The cases run in one test and share its scene, so it is emptied first; trusses left over
        // from the case before would spoil the comparison.
        ClearAll();
        Import(c.rider);
        std::map<std::string, std::vector<float>> pieces;
        for (const auto& [position, row] : TrussRows(Scene()))
            pieces[position] = row.pieces;
        EXPECT_EQ(pieces, c.pieces);
        EXPECT_EQ(FixturesByType(Scene()), c.fixtures);
        ExpectEveryPieceInAPlaceOfItsOwn(Scene());
    }
}

// The notes of the second and third rows contain the word "truss", which must not make one. In the
// truss row only a single blank parts the positions from the note, so a split at wide gaps alone
// would take "PROLYTE S52" for part of the position.
const std::string kFestivalTable = "SUMMER FESTIVAL 2027 - MAIN STAGE LIGHTING SPEC\n"
                                   "\n"
                                   "QTY   EQUIPMENT                    POSITION              NOTES\n"
                                   "12    Robe MegaPointe              LX1                   Mode 1\n"
                                   "8     GLP JDC1                     LX2                   strobe / 2 per truss\n"
                                   "6     ETC Source Four 26deg        FOH                   truss gel L201\n"
                                   "16    Robe Spiider                 LX3\n"
                                   "4     Truss 52x52 12m              LX1 / LX2 / LX3 / FOH PROLYTE S52\n"
                                   "10    1T chain hoist               LX1 / LX2\n";

// Shared by the text and the PDF test, so both readings are held to the same scene.
void ExpectFestivalScene(const MvrScene& scene) {
    const std::map<std::string, std::map<std::string, int>> expected = {{"Robe MegaPointe", {{"LX1", 12}}},
                                                                        {"GLP JDC1", {{"LX2", 8}}},
                                                                        {"ETC Source Four 26deg", {{"FOH", 6}}},
                                                                        {"Robe Spiider", {{"LX3", 16}}}};
    EXPECT_EQ(FixturesByType(scene), expected);
    const std::map<std::string, Row> rows = TrussRows(scene);
    // An ASSERT leaves only this function, and the calling test goes on after it. Inside, it
    // guards the at() calls that follow.
    ASSERT_EQ(rows.size(), 4u);
    std::set<std::pair<int, int>> places;
    for (const char* position : {"LX1", "LX2", "LX3", "FOH"}) {
        ASSERT_TRUE(rows.count(position)) << position;
        // Four trusses over four positions make one each, and the 12 m of each is built from four
        // pieces of 3 m.
        EXPECT_EQ(rows.at(position).pieces, (std::vector<float>{3000, 3000, 3000, 3000})) << position;
        EXPECT_GT(rows.at(position).z, 0.0f) << position;
        places.emplace(static_cast<int>(rows.at(position).y), static_cast<int>(rows.at(position).z));
    }
    // Depth and height go into the set as a pair, so four entries mean that no two rows hang on
    // the same line, even where one of the two numbers is equal.
    EXPECT_EQ(places.size(), 4u);
    ExpectEveryPieceInAPlaceOfItsOwn(scene);
    std::map<std::string, int> hoists;
    for (const auto& [uuid, hoist] : scene.supports) {
        ++hoists[hoist.positionName];
        // "1T" in the equipment cell is the capacity of each hoist, 1000 kg, and not part of the
        // count.
        EXPECT_FLOAT_EQ(hoist.capacityKg, 1000.0f);
        EXPECT_NEAR(hoist.transform.o[2], rows.at(hoist.positionName).z, 1.0f);
    }
    // The 10 hoists are shared out over the two positions in the cell, 5 each, rather than given
    // to both in full.
    EXPECT_EQ(hoists, (std::map<std::string, int>{{"LX1", 5}, {"LX2", 5}}));
}

TEST_F(RiderProductionTest, ATableTakesCountTypeAndPositionFromItsColumns) {
    const RiderImportReport report = Import(kFestivalTable);
    ExpectFestivalScene(Scene());
    // The title, the header and the notes have to be recognized for what they are; none of them
    // may be counted as a line that couldn't be used.
    EXPECT_EQ(report.notUnderstood, 0);
}

TEST_F(RiderProductionTest, ATablePdfReadsAsTheText) {
    // One string per cell, at the columns' x, as a spreadsheet prints it.
    const double columns[] = {40, 80, 240, 370};
    ridertest::PdfPageTexts pages(1);
    double y = 800;
    for (const std::string& line :
         {std::string("QTY\tEQUIPMENT\tPOSITION\tNOTES"), std::string("12\tRobe MegaPointe\tLX1\tMode 1"),
          std::string("8\tGLP JDC1\tLX2\tstrobe / 2 per truss"),
          std::string("6\tETC Source Four 26deg\tFOH\ttruss gel L201"), std::string("16\tRobe Spiider\tLX3"),
          std::string("4\tTruss 52x52 12m\tLX1 / LX2 / LX3 / FOH\tPROLYTE S52"),
          std::string("10\t1T chain hoist\tLX1 / LX2")}) {
        std::size_t start = 0;
        // The <= lets the last cell through, which has no tab behind it: find gives npos, min
        // turns that into the length, and start then ends one past it. For "16", "Robe Spiider"
        // and "LX3", 19 characters with the tabs, start runs 0, 3, 16 and then 20, which ends the
        // loop.
        for (int column = 0; start <= line.size(); ++column) {
            const std::size_t tab = std::min(line.find('\t', start), line.size());
            pages[0].push_back({columns[column], y, line.substr(start, tab - start)});
            start = tab + 1;
        }
        // PDF heights grow upwards, so the next line of the table is lower by 14, well over what
        // still counts as one line.
        y -= 14;
    }
    const fs::path pdf = dir / "festival.pdf";
    ASSERT_TRUE(ridertest::PodofoPdf(pdf, pages));
    RiderImportReport report;
    // Imports from the path, so the page is read, joined and then parsed as a table in one go.
    ASSERT_TRUE(RiderImporter::Import(pdf.string(), {}, report));
    ExpectFestivalScene(Scene());
}

TEST(RiderTableRows, HeadersAndRows) {
    EXPECT_FALSE(rider::ReadRiderTableHeader("QTY EQUIPMENT"));  // one field
    // Position and notes alone don't make a header, although both words are known.
    EXPECT_FALSE(rider::ReadRiderTableHeader("POSITION   NOTES"));
    // One unknown heading is enough to refuse the whole line, even with quantity and equipment in
    // it.
    EXPECT_FALSE(rider::ReadRiderTableHeader("QTY   EQUIPMENT   PRICE"));
    const auto spanish = rider::ReadRiderTableHeader("CANT.\tEQUIPO\tPOSICI\xC3\x93N\tNOTAS");
    EXPECT_FALSE(spanish);  // "POSICIÓN" in capitals is another word than "posición"
    const auto header = rider::ReadRiderTableHeader("Cant.   Equipo   Posici\xC3\xB3n   Observaciones");
    ASSERT_TRUE(header);
    // The kinds come in the order of the headings, which is how a column is tied to its meaning.
    EXPECT_EQ(header->kinds, (std::vector<rider::RiderTableColumn>{
                                 rider::RiderTableColumn::Quantity, rider::RiderTableColumn::Equipment,
                                 rider::RiderTableColumn::Position, rider::RiderTableColumn::Notes}));

    // The headings begin at 0, 6, 23 and 34, and the rows below are laid out to match these
    // places.
    const auto columns = rider::ReadRiderTableHeader("QTY   EQUIPMENT        POSITION   NOTES");
    ASSERT_TRUE(columns);
    struct Case {
        const char* line;
        bool row;
        int count;
        const char* equipment;
        const char* position;
    };
    // "4x" counts as 4. The Hazer's text stands under NOTES, so its position is empty instead of
    // "on the floor". "PROLYTE" begins at 33, one blank after the positions, and still isn't taken
    // for one of them. A line that doesn't start with a number is no row.
    const Case cases[] = {
        {"12    Robe MegaPointe  LX1        Mode 1", true, 12, "Robe MegaPointe", "LX1"},
        {"16    Robe Spiider     LX3", true, 16, "Robe Spiider", "LX3"},
        {"4x    Acme Spot        FOH", true, 4, "Acme Spot", "FOH"},
        {"2     Hazer                       on the floor", true, 2, "Hazer", ""},
        {"4     Truss 12m        LX1 / FOH PROLYTE", true, 4, "Truss 12m", "LX1 / FOH"},
        {"All  trusses  by the venue", false, 0, "", ""},
    };
    for (const Case& c : cases) {
        const auto row = rider::ReadRiderTableRow(*columns, c.line);
        // A row found or missed against expectation stops the test here, before the fields are
        // read.
        ASSERT_EQ(row.has_value(), c.row) << c.line;
        // Lines that rightly give no row have no fields to compare, and an empty optional must not
        // be dereferenced.
        if (!row)
            continue;
        EXPECT_EQ(row->count, c.count) << c.line;
        EXPECT_EQ(row->equipment, c.equipment) << c.line;
        EXPECT_EQ(row->position, c.position) << c.line;
    }
    // Slash, comma and ampersand all separate positions, and the blanks around them are dropped.
    EXPECT_EQ(rider::SplitRiderPositionCell("LX1 / LX2, LX3 & FOH"),
              (std::vector<std::string>{"LX1", "LX2", "LX3", "FOH"}));
    // 10 over 4 is 2 each with 2 left over, and the first positions get one more each: 3, 3, 2, 2.
    // The shares add up to the count again.
    EXPECT_EQ(rider::ShareRiderCount(10, 4), (std::vector<int>{3, 3, 2, 2}));
    EXPECT_EQ(rider::ShareRiderCount(4, 4), (std::vector<int>{1, 1, 1, 1}));
}

// Trusses of positions the settings give no place to stand apart, at the
// bridges' trim, never on one spot at the floor.
TEST_F(RiderProductionTest, PositionsWithoutSettingsStandApart) {
    Import("RIGGING\n1 truss 40x40 12m for LX7\n1 truss 40x40 12m for LX8\n1 truss 40x40 12m for FOH\n"
           "1 truss 40x40 12m for LX1\n");
    const std::map<std::string, Row> rows = TrussRows(Scene());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_FLOAT_EQ(rows.at("LX1").y, -2000.0f);
    EXPECT_FLOAT_EQ(rows.at("LX1").z, 10000.0f);
    // Only the order is checked for these: FOH lies at a smaller y than LX1, and LX8 at a larger
    // one than LX7.
    EXPECT_LT(rows.at("FOH").y, rows.at("LX1").y);
    EXPECT_GT(rows.at("LX8").y, rows.at("LX7").y);
    for (const char* position : {"LX7", "LX8", "FOH"})
        EXPECT_GT(rows.at(position).z, 0.0f) << position;
    ExpectEveryPieceInAPlaceOfItsOwn(Scene());
}

TEST_F(RiderProductionTest, LinesThatMakeNothingAreCountedFromTheSource) {
    // The numbers beside the lines are the ones the report has to give. They start at 1 and
    // include blank lines, so they fit the text as the user sees it.
    const std::string rider = "WINTER TOUR\n"                         // 1 title
                              "Contact: Ana Ruiz, ana@example.com\n"  // 2 contact
                              "\n"                                    // 3
                              "LIGHTING\n"                            // 4
                              "LX1:\n"                                // 5
                              "8 x Acme Spot\n"                       // 6
                              "Spots to be focused by our crew\n"     // 7 not understood
                              "2 truss 40x40 para LX1\n"              // 8 not understood
                              "\n"                                    // 9
                              "SOUND\n"                               // 10
                              "PA system supplied by the venue\n"     // 11 ignored section
                              "4 x d&b V8\n"                          // 12 skipped
                              "RIGGING\n"                             // 13
                              "hoists as required\n";                 // 14 not understood
    const RiderImportReport report = Import(rider);
    EXPECT_EQ(report.SummaryLine(), "8 fixtures, 0 trusses, 0 hoists; 3 lines not understood");
    // Each entry pairs the line number with the text of the line, in the order of the source.
    EXPECT_EQ(report.firstNotUnderstood,
              (std::vector<std::pair<int, std::string>>{
                  {7, "Spots to be focused by our crew"}, {8, "2 truss 40x40 para LX1"}, {14, "hoists as required"}}));
    const std::vector<std::string> lines = report.ConsoleLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[WARN] Not understood, line 14: hoists as required"), lines.end());
    // Of the two lines under the sound heading only the one with a count and a name is counted as
    // skipped.
    EXPECT_EQ(report.skippedBySection, 1);
}

}  // namespace
