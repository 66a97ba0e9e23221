// Writing fixture table rows back into the scene: untouched rows change
// nothing, typed cells change only their field, with the lenient number,
// unit, address, rotation and position rules of the table.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/console/console_sink.h"
#include "core/scene/euler_angles.h"
#include "tests/core/tables/fixture_table_test_support.h"

namespace {

using namespace fixture_table;
using tabletest::MakeFixture;
using tabletest::RecordingAdapter;
using tabletest::SceneRows;

// Builds a scene in a RecordingAdapter, formats it into SceneRows, retypes cells or row records,
// and hands both to FixtureTableEditService::ApplyRows; the scene, undo steps and console lines
// are then compared with what was expected. ConsoleLines collects the console output while it is
// in scope. Fill takes the scene as it stands as the baseline and rebuilds the rows, so it comes
// after changes meant as stored state and before Type or Record. Further tests call
// FormatFixtureRow, FixtureRowLess and ParseDmxAddress directly.
struct ConsoleLines {
    std::vector<std::string> lines;
    // The lambda holds this, so the object must stay where it was built. Declared after lines, the
    // handler is destroyed first and cannot write to a vector that is already gone.
    console_sink::ScopedHandler handler{[this](const std::string& line) { lines.push_back(line); }};
};

// Length of one axis of a transform, which is the scale along it: {2, 0, 0} gives 2.
float Length(const std::array<float, 3>& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// Runs once per unit system, because the cell texts differ between them. The texts are rounded, so
// reading them back would lose digits: the weight 12.345 shows as 12.35 in metric and must still
// be 12.345 afterwards.
TEST(FixtureTableApply, UntouchedRowsChangeNothing) {
    for (const int units : {0, 1}) {
        SCOPED_TRACE(units ? "imperial" : "metric");
        RecordingAdapter adapter;
        adapter.scene = tabletest::RoundTripScene();
        // The adapter and Fill must be given the same units, or the shown texts and the apply
        // would measure in different ones.
        adapter.distance = units;
        adapter.weight = units;
        const MvrScene before = adapter.scene;
        SceneRows rows;
        rows.Fill(adapter.scene, static_cast<UnitSystem>(units), static_cast<UnitSystem>(units));
        ConsoleLines console;
        // An untouched apply must not record a category at all, so the writer itself fails the
        // test.
        adapter.categoryWriter = [](auto&&...) { ADD_FAILURE() << "dictionary written"; };
        const core::TableWriteBackResult result = FixtureTableEditService::ApplyRows(adapter, rows, true);
        EXPECT_FALSE(result.changed);
        EXPECT_TRUE(adapter.undoSteps.empty());
        EXPECT_TRUE(console.lines.empty());
        EXPECT_TRUE(result.changedPositions.empty());
        // Comparing fixture by fixture first names the one that differs; the comparison of whole
        // scenes below also covers the rest, such as the positions.
        for (const auto& [uuid, fixture] : before.fixtures) {
            EXPECT_EQ(adapter.scene.fixtures.at(uuid), fixture) << uuid;
        }
        EXPECT_EQ(adapter.scene, before);
    }
}

TEST(FixtureTableApply, EditedNamesAreOneStepAndOneLine) {
    RecordingAdapter adapter;
    adapter.scene = tabletest::RoundTripScene();
    const MvrScene before = adapter.scene;
    SceneRows rows;
    rows.Fill(adapter.scene, UnitSystem::Metric, UnitSystem::Metric);
    for (const char* uuid : {"A", "B", "C"}) {
        rows.Type(uuid, kName, std::string("New ") + uuid);
    }
    ConsoleLines console;
    FixtureTableEditService::ApplyRows(adapter, rows, true);
    EXPECT_EQ(adapter.undoSteps, std::vector<std::string>{"edit fixture"});
    EXPECT_EQ(console.lines, std::vector<std::string>{"Updated 3 fixtures"});
    // The expected fixture is the old one with the name replaced, so a rounded cell written back
    // along with the name fails here, for example the power 575.25 as 575.2.
    for (const auto& [uuid, old] : before.fixtures) {
        Fixture expected = old;
        expected.name = "New " + uuid;
        EXPECT_EQ(adapter.scene.fixtures.at(uuid), expected) << uuid;
    }

    // One fixture names itself; no console without the flag.
    rows.Fill(adapter.scene, UnitSystem::Metric, UnitSystem::Metric);
    // The typed name holds a two-byte UTF-8 character, which must reach the console line
    // unchanged; the line carries the new name, not the old one.
    rows.Type("B", kName, "Solo \xC3\xA9");
    FixtureTableEditService::ApplyRows(adapter, rows, true);
    EXPECT_EQ(console.lines.back(), "Updated fixture Solo \xC3\xA9 (UUID B)");
    rows.Fill(adapter.scene, UnitSystem::Metric, UnitSystem::Metric);
    rows.Type("C", kName, "Quiet");
    FixtureTableEditService::ApplyRows(adapter, rows, false);
    // The quiet apply adds no third line, yet it still pushes the third undo step.
    EXPECT_EQ(console.lines.size(), 2u);
    EXPECT_EQ(adapter.scene.fixtures.at("C").name, "Quiet");
    EXPECT_EQ(adapter.undoSteps.size(), 3u);
}

// One row of the table test. setup alters the fixture before the rows are filled, typed lists
// column and text pairs, and units serves for distance and weight alike. With changes false, check
// is not called and may stay empty; with changes true it must be set, because calling an empty
// std::function throws.
struct CellCase {
    const char* label;
    std::function<void(Fixture&)> setup;
    std::vector<std::pair<int, std::string>> typed;
    int units;
    std::function<void(const Fixture& after, const Fixture& before)> check;
    bool changes = true;
};

// Each case types its cells into one fixture and applies once. Text that is no number leaves the
// field as it was. Universe 0 clears the address, and a channel past 512 moves on to the next
// universe at channel 1: 1 / 600 becomes 2.1, not 2.88.
TEST(FixtureTableApply, TypedCells) {
    // Positions are stored in millimetres and typed in metres or feet: 1.5 m is 1500, and 5 ft is
    // 5 * 304.8 = 1524. Weights are stored in kilograms, so 22.0462 lb comes back as about 10.
    const CellCase cases[] = {
        {"metric x",
         {},
         {{kPosX, "1.5"}},
         0,
         [](const Fixture& f, const Fixture&) { EXPECT_FLOAT_EQ(f.transform.o[0], 1500.0f); }},
        {"imperial x",
         {},
         {{kPosX, "5"}},
         1,
         [](const Fixture& f, const Fixture&) { EXPECT_FLOAT_EQ(f.transform.o[0], 1524.0f); }},
        {"not a length", {}, {{kPosX, "abc"}}, 0, {}, false},
        {"yaw with degree sign",
         {},
         {{kYaw, "90\xC2\xB0"}},
         0,
         [](const Fixture& f, const Fixture&) { EXPECT_NEAR(PlacementEulerDegrees(f.transform).yaw, 90.0f, 1e-3); }},
        {"scale kept after yaw",
         [](Fixture& f) {
             // An axis of length 2 stands for a scaled fixture; typing an angle must turn the axes
             // without resetting that scale.
             f.transform.u = {2.0f, 0.0f, 0.0f};
         },
         {{kYaw, "45"}},
         0,
         [](const Fixture& f, const Fixture&) {
             // A matrix built from the angles alone has axes of length 1 and would fail on u,
             // while v shows that the scale does not spread to the other axes.
             EXPECT_NEAR(Length(f.transform.u), 2.0f, 1e-5);
             EXPECT_NEAR(Length(f.transform.v), 1.0f, 1e-5);
             EXPECT_NEAR(PlacementEulerDegrees(f.transform).yaw, 45.0f, 1e-3);
         }},
        {"roll not a number", {}, {{kRoll, "9O"}}, 0, {}, false},
        {"power not a number", [](Fixture& f) { f.powerConsumptionW = 575.25f; }, {{kPower, "lots"}}, 0, {}, false},
        {"universe 0",
         [](Fixture& f) { f.address = "1.5"; },
         {{kUniverse, "0"}},
         0,
         [](const Fixture& f, const Fixture&) { EXPECT_EQ(f.address, ""); }},
        {"2 / 101",
         {},
         {{kUniverse, "2"}, {kChannel, "101"}},
         0,
         [](const Fixture& f, const Fixture&) { EXPECT_EQ(f.address, "2.101"); }},
        {"1 / 600 wraps",
         {},
         {{kUniverse, "1"}, {kChannel, "600"}},
         0,
         [](const Fixture& f, const Fixture&) { EXPECT_EQ(f.address, "2.1"); }},
        {"empty category keeps source and reason",
         [](Fixture& f) {
             // The automatic source and its reason are set so that the check can see them survive:
             // clearing the cell empties the category and nothing else.
             f.category = "Spot";
             f.categorySource = "AutoFallback";
             f.categoryReason = "why";
         },
         {{kCategory, ""}},
         0,
         [](const Fixture& f, const Fixture&) {
             EXPECT_EQ(f.category, "");
             EXPECT_EQ(f.categorySource, "AutoFallback");
             EXPECT_EQ(f.categoryReason, "why");
         }},
        {"fixture id",
         [](Fixture& f) { f.fixtureIdNumeric = 4; },
         {{kFixtureId, "42"}},
         0,
         [](const Fixture& f, const Fixture&) {
             // Both id fields take the typed number; the 4 from the setup would show a numeric id
             // left behind.
             EXPECT_EQ(f.fixtureId, 42);
             EXPECT_EQ(f.fixtureIdNumeric, 42);
         }},
        {"fixture id not a number", {}, {{kFixtureId, "x"}}, 0, {}, false},
        {"weight in pounds",
         {},
         {{kWeight, "22.0462"}},
         1,
         [](const Fixture& f, const Fixture&) { EXPECT_NEAR(f.weightKg, 10.0f, 1e-3); }},
        {"colour",
         {},
         {{kColor, "#00FF00"}},
         0,
         [](const Fixture& f, const Fixture&) { EXPECT_EQ(f.color, "#00FF00"); }},
        {"accented name",
         {},
         {{kName, "Caf\xC3\xA9 \xC2\xB0"}},
         0,
         [](const Fixture& f, const Fixture&) { EXPECT_EQ(f.name, "Caf\xC3\xA9 \xC2\xB0"); }},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A new adapter for each case starts the undo count at zero.
        RecordingAdapter adapter;
        adapter.distance = c.units;
        adapter.weight = c.units;
        Fixture fixture = MakeFixture("F", "Spot", 1);
        // A nonzero origin gives the rejected texts something to lose: "abc" read as 0 would move
        // x from 100 to 0.
        fixture.transform.o = {100.0f, 200.0f, 300.0f};
        // The setup has to run before the fixture is copied into the scene and the rows are
        // filled, since its values are part of the state the edit starts from.
        if (c.setup)
            c.setup(fixture);
        adapter.scene.fixtures["F"] = fixture;
        SceneRows rows;
        rows.Fill(adapter.scene, static_cast<UnitSystem>(c.units), static_cast<UnitSystem>(c.units));
        for (const auto& [column, text] : c.typed)
            rows.Type("F", column, text);
        adapter.categoryWriter = [](auto&&...) {};
        EXPECT_EQ(FixtureTableEditService::ApplyRows(adapter, rows, false).changed, c.changes);
        const Fixture& after = adapter.scene.fixtures.at("F");
        if (c.changes) {
            // One apply is one undo step, even where two cells were typed, as in "2 / 101".
            EXPECT_EQ(adapter.undoSteps.size(), 1u);
            c.check(after, fixture);
        } else {
            EXPECT_TRUE(adapter.undoSteps.empty());
            EXPECT_EQ(after, fixture);
        }
    }
}

// A category typed by hand is stored with a capital, "wash" as "Wash", its source becomes "Manual"
// and the old reason is dropped. The dictionary receives the stored form, together with the type
// name and the GDTF reference.
TEST(FixtureTableApply, CategoryOfAnEditedRowIsManualAndRecorded) {
    RecordingAdapter adapter;
    Fixture fixture = MakeFixture("F", "Wash 1", 1);
    fixture.typeName = "Wash Type";
    fixture.gdtfSpec = "wash.gdtf";
    fixture.category = "Spot";
    fixture.categorySource = "AutoFallback";
    fixture.categoryReason = "guess";
    adapter.scene.fixtures["F"] = fixture;
    SceneRows rows;
    rows.Fill(adapter.scene, UnitSystem::Metric, UnitSystem::Metric);
    rows.Type("F", kCategory, "wash");
    std::vector<std::string> writes;
    // The mark sits in the row record, not in the cell, and Type does not set it. It must be set
    // after Fill, which replaces the records.
    rows.Record("F").categoryByHand = true;
    adapter.categoryWriter = [&](const std::string& type, const std::string& spec, const std::string& cat) {
        writes.push_back(type + "|" + spec + "|" + cat);
    };
    FixtureTableEditService::ApplyRows(adapter, rows, false);
    const Fixture& after = adapter.scene.fixtures.at("F");
    EXPECT_EQ(after.category, "Wash");
    EXPECT_EQ(after.categorySource, "Manual");
    EXPECT_EQ(after.categoryReason, "");
    EXPECT_EQ(writes, std::vector<std::string>{"Wash Type|wash.gdtf|Wash"});

    // An edited row whose category cell was not retyped still counts as
    // chosen by hand.
    adapter.scene.fixtures["F"].categorySource = "AutoFallback";
    // After this refill the category cell already shows "Wash", so no cell differs from its shown
    // text and the mark alone has to bring about the change.
    rows.Fill(adapter.scene, UnitSystem::Metric, UnitSystem::Metric);
    rows.Record("F").categoryByHand = true;
    adapter.categoryWriter = [&](auto&&...) { writes.push_back("again"); };
    FixtureTableEditService::ApplyRows(adapter, rows, false);
    EXPECT_EQ(adapter.scene.fixtures.at("F").categorySource, "Manual");
    // The second apply writes to the dictionary again although the category text stayed the same.
    EXPECT_EQ(writes.size(), 2u);
}

// The result names the positions whose weight changed, by position name. The change from 10 to 11
// reports "LX1"; the fixture moved to "LX9" at the same weight does not bring that name into the
// set.
TEST(FixtureTableApply, WeightChangesNameTheirPositions) {
    RecordingAdapter adapter;
    Fixture a = MakeFixture("A", "A", 1);
    a.positionName = "LX1";
    a.weightKg = 10.0f;
    Fixture b = MakeFixture("B", "B", 2);
    b.weightKg = 5.0f;
    Fixture c = MakeFixture("C", "C", 3);
    c.positionName = "LX1";
    adapter.scene.fixtures = {{"A", a}, {"B", b}, {"C", c}};
    SceneRows rows;
    rows.Fill(adapter.scene, UnitSystem::Metric, UnitSystem::Metric);
    rows.Type("A", kWeight, "11");
    rows.Type("B", kWeight, "5.0004");  // within a gram: unchanged
    rows.Type("C", kHangPos, "LX9");    // moved, same weight
    EXPECT_EQ(FixtureTableEditService::ApplyRows(adapter, rows, false).changedPositions,
              (std::set<std::string>{"LX1"}));
    // The typed 5.0004 is dropped, not stored: the difference of 0.0004 kg is below the tolerance.
    EXPECT_FLOAT_EQ(adapter.scene.fixtures.at("B").weightKg, 5.0f);

    rows.Fill(adapter.scene, UnitSystem::Metric, UnitSystem::Metric);
    // This fixture has no position name, so its change from 5 to 7 is reported under "Unassigned".
    rows.Type("B", kWeight, "7");
    EXPECT_EQ(FixtureTableEditService::ApplyRows(adapter, rows, false).changedPositions,
              (std::set<std::string>{"Unassigned"}));
}

// Fixtures and trusses refer to a shared position record by its id. Renaming that record for one
// fixture would carry along everything else that hangs on it, so a typed name has to move the
// fixture to another record while others still use the old one.
TEST(FixtureTableApply, PositionNameTypedForOneFixtureMovesOnlyIt) {
    RecordingAdapter adapter;
    // A reference into the adapter: what is changed through it is what ApplyRows sees.
    MvrScene& scene = adapter.scene;
    scene.positions = {{"P1", "LX1"}, {"P2", "LX2"}};
    Fixture a = MakeFixture("A", "A", 1);
    a.position = "P1";
    a.positionName = "LX1";
    // The copy needs its own UUID, since rows are found by UUID and not by the map key.
    Fixture b = a;
    b.uuid = "B";
    b.name = "B";
    b.fixtureId = 2;
    Fixture c = MakeFixture("C", "C", 3);
    c.position = "P1";
    c.positionName = "LX1";
    // The truss shares P1 and has no row in this table, so it shows whether users of the record
    // outside the edited rows are respected.
    Truss truss;
    truss.uuid = "T";
    truss.position = "P1";
    truss.positionName = "LX1";
    scene.trusses["T"] = truss;
    scene.fixtures = {{"A", a}, {"B", b}, {"C", c}};

    SceneRows rows;
    rows.Fill(scene, UnitSystem::Metric, UnitSystem::Metric);
    rows.Type("A", kHangPos, "LX2");  // an existing position
    rows.Type("B", kHangPos, "LX7");  // a new one
    FixtureTableEditService::ApplyRows(adapter, rows, false);
    EXPECT_EQ(scene.positions.at("P1"), "LX1");
    // The typed name matches an existing record, so the fixture takes its id, P2.
    EXPECT_EQ(scene.fixtures.at("A").position, "P2");
    // The id of a new record is not known beforehand, so it is read from the fixture and then used
    // to look up the name.
    const std::string moved = scene.fixtures.at("B").position;
    ASSERT_NE(moved, "P1");
    EXPECT_EQ(scene.positions.at(moved), "LX7");
    EXPECT_EQ(scene.fixtures.at("C").position, "P1");
    EXPECT_EQ(scene.trusses.at("T").position, "P1");

    // When every item on the record takes the new name, the record is renamed.
    scene.trusses.clear();
    // By now the other two fixtures have left P1 and the trusses are cleared, so one fixture is
    // its last user. The id therefore stays and the name behind it changes.
    rows.Fill(scene, UnitSystem::Metric, UnitSystem::Metric);
    rows.Type("C", kHangPos, "Front");
    FixtureTableEditService::ApplyRows(adapter, rows, false);
    EXPECT_EQ(scene.fixtures.at("C").position, "P1");
    EXPECT_EQ(scene.positions.at("P1"), "Front");
}

TEST(FixtureTableApply, PathsAndUnknownRows) {
    RecordingAdapter adapter;
    adapter.scene = tabletest::RoundTripScene();
    SceneRows rows;
    rows.Fill(adapter.scene, UnitSystem::Metric, UnitSystem::Metric);
    // A row of a fixture no longer in the scene is skipped.
    adapter.scene.fixtures.erase("B");
    // The row exists because the rows were filled before the fixture was erased. Filled
    // afterwards, RowOf would return lines.size() and Type would index past the end.
    rows.Type("B", kName, "Gone");
    EXPECT_FALSE(FixtureTableEditService::ApplyRows(adapter, rows, false).changed);
    EXPECT_TRUE(adapter.undoSteps.empty());
    // The typed name must not bring the erased fixture back into the scene.
    EXPECT_EQ(adapter.scene.fixtures.count("B"), 0u);
    // A path the row names that differs from the one it showed replaces the
    // GDTF reference.
    rows.Record("C").gdtfPath = "/library/Other.gdtf";
    EXPECT_TRUE(FixtureTableEditService::ApplyRows(adapter, rows, false).changed);
    EXPECT_EQ(adapter.scene.fixtures.at("C").gdtfSpec, "/library/Other.gdtf");
    // The row of this fixture shows the full path under the scene's base path, while the scene
    // stores a relative one; the stored form has to survive an apply that changes another row.
    EXPECT_EQ(adapter.scene.fixtures.at("A").gdtfSpec, "gdtf/Spot Type.gdtf");
}

// Shows how stored values lose digits on their way into the cells: x 1234.5 mm becomes "1.234" m,
// 33.33 degrees "33.3", and 575.25 W "575.2". This is why the apply must compare texts instead of
// parsing untouched cells.
TEST(FixtureTableRows, DisplayForms) {
    MvrScene scene = tabletest::RoundTripScene();
    // Stands in for the channel count lookup. The fixture without a GDTF reference shows a blank
    // count even though the lookup would answer 16.
    const auto none = [](const std::string&, const std::string&) { return 16; };
    const FixtureRowTexts a =
        FormatFixtureRow(scene.fixtures.at("A"), scene.basePath, UnitSystem::Metric, UnitSystem::Metric, none);
    EXPECT_EQ(a.gdtfPath, "/projects/show/gdtf/Spot Type.gdtf");
    EXPECT_EQ(a.cells[kType], "Spot Type");
    EXPECT_EQ(a.cells[kModelFile], "Spot Type.gdtf");
    // The stored layer "No Layer" shows as a blank cell.
    EXPECT_EQ(a.cells[kLayer], "");
    EXPECT_EQ(a.cells[kChannelCount], "16");
    EXPECT_EQ(a.cells[kPosX], "1.234");
    EXPECT_EQ(a.cells[kYaw], "33.3\xC2\xB0");
    EXPECT_EQ(a.cells[kPower], "575.2");
    EXPECT_EQ(a.cells[kWeight], "12.35");
    const FixtureRowTexts b =
        FormatFixtureRow(scene.fixtures.at("B"), "", UnitSystem::Imperial, UnitSystem::Imperial, none);
    // The matrix was built from yaw 10, pitch 90, roll 30. At a pitch of 90 yaw and roll turn
    // about the same axis, so only their difference is left: yaw shows 0 and roll 30 - 10 = 20.
    // The doubled u axis does not disturb the angles.
    EXPECT_EQ(b.cells[kYaw], "0.0\xC2\xB0");
    EXPECT_EQ(b.cells[kRoll], "20.0\xC2\xB0");
    EXPECT_EQ(b.cells[kPitch], "90.0\xC2\xB0");
    EXPECT_EQ(b.cells[kChannelCount], "");
    EXPECT_EQ(b.universe, 0);

    Fixture pitched = MakeFixture("P", "P", 1);
    pitched.transform = MatrixFromEulerDegrees(0.0f, 90.0f, 30.0f);
    // 304.8 mm is one foot, hence "1.000" in the x cell. Distance and weight units are separate
    // arguments and may differ, as in the call below.
    pitched.transform.o = {304.8f, 0.0f, 0.0f};
    const FixtureRowTexts p = FormatFixtureRow(pitched, "", UnitSystem::Imperial, UnitSystem::Metric, none);
    EXPECT_EQ(p.cells[kYaw], "0.0\xC2\xB0");
    EXPECT_EQ(p.cells[kRoll], "30.0\xC2\xB0");
    EXPECT_EQ(p.cells[kPosX], "1.000");
    // The names are indexed by the same column constants as the cells.
    EXPECT_EQ(BuildFixtureColumnNames(UnitSystem::Imperial, UnitSystem::Imperial)[kPosX], "Pos X (ft)");
    EXPECT_EQ(BuildFixtureColumnNames(UnitSystem::Metric, UnitSystem::Metric)[kWeight], "Weight (kg)");
    EXPECT_EQ(BuildFixtureColumnNames().size(), 20u);

    Fixture fallback = MakeFixture("F", "F", 1);
    fallback.categorySource = "AutoFallback";
    EXPECT_EQ(FormatAutoCategoryNote(fallback), "Category auto-assigned by fallback.");
    fallback.categoryReason = "no match";
    EXPECT_EQ(FormatAutoCategoryNote(fallback), "Category auto-assigned by fallback: no match.");
    // The reason is still set here, but a source other than "AutoFallback" gives no note.
    fallback.categorySource = "Manual";
    EXPECT_EQ(FormatAutoCategoryNote(fallback), "");
}

// A position the file gives no name carries its own UUID as its name: the
// Hang Pos cell shows blank, and the blank cell, untouched, keeps what is
// stored; a typed name still reaches the fixture.
TEST(FixtureTableRows, HangPosShowsNamesNeverThePositionUuid) {
    const std::string uuid = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
    struct Case {
        const char* label;
        std::string position;
        std::string positionName;
        std::string shown;
    };
    // The cell is blank when the name equals the fixture's own position reference, whatever the
    // case of the letters. The form of the text does not matter: "pos-1" is blank too, while the
    // UUID of another position is shown like a name.
    const Case cases[] = {
        {"named", uuid, "LX1", "LX1"},
        {"no name: its own uuid", uuid, uuid, ""},
        {"its own uuid in upper case", uuid, "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", ""},
        {"another position's uuid", uuid, "11111111-2222-3333-4444-555555555555",
         "11111111-2222-3333-4444-555555555555"},
        {"a reference that is no uuid", "pos-1", "pos-1", ""},
        {"no position", "", "", ""},
    };
    const auto none = [](const std::string&, const std::string&) { return -1; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Fixture fixture = MakeFixture("A", "Spot 1", 1);
        fixture.position = c.position;
        fixture.positionName = c.positionName;
        EXPECT_EQ(FormatFixtureRow(fixture, "", UnitSystem::Metric, UnitSystem::Metric, none).cells[kHangPos], c.shown);

        RecordingAdapter adapter;
        adapter.scene.fixtures["A"] = fixture;
        SceneRows rows;
        rows.Fill(adapter.scene, UnitSystem::Metric, UnitSystem::Metric);
        EXPECT_FALSE(FixtureTableEditService::ApplyRows(adapter, rows, false).changed);
        EXPECT_EQ(adapter.scene.fixtures.at("A").positionName, c.positionName);
        // The apply before changed nothing, so the rows still match the scene and need no refill.
        rows.Type("A", kHangPos, "Truss 2");
        EXPECT_TRUE(FixtureTableEditService::ApplyRows(adapter, rows, false).changed);
        // The scene holds no position record for the reference, and the typed name must reach the
        // fixture all the same.
        EXPECT_EQ(adapter.scene.fixtures.at("A").positionName, "Truss 2");
    }
}

TEST(FixtureTableRows, Order) {
    auto sorted = [](std::vector<Fixture> fixtures) {
        // std::sort may swap equal elements, so FixtureRowLess has to decide each expected order
        // completely.
        std::sort(fixtures.begin(), fixtures.end(), FixtureRowLess);
        std::vector<std::string> names;
        for (const Fixture& f : fixtures)
            names.push_back(f.name);
        return names;
    };
    EXPECT_EQ(sorted({MakeFixture("a", "3", 3), MakeFixture("b", "1", 1), MakeFixture("c", "2", 2)}),
              (std::vector<std::string>{"1", "2", "3"}));
    // All these fixtures share the id 5, so the order falls to the GDTF reference and then to the
    // address. The name joins both, which makes the sorted result readable.
    auto withSpec = [](const std::string& spec, const std::string& address = "") {
        Fixture f = MakeFixture(spec + address, spec + "@" + address, 5);
        f.gdtfSpec = spec;
        f.address = address;
        return f;
    };
    // Numbers inside the reference compare by value, so 9 comes before 10. With equal values the
    // form without a leading zero comes first. With the .gdtf ending the order is by character,
    // and "10" comes before "9".
    EXPECT_EQ(sorted({withSpec("Spot 10"), withSpec("Spot 9")}), (std::vector<std::string>{"Spot 9@", "Spot 10@"}));
    EXPECT_EQ(sorted({withSpec("Spot 01"), withSpec("Spot 1")}), (std::vector<std::string>{"Spot 1@", "Spot 01@"}));
    EXPECT_EQ(sorted({withSpec("Spot 9.gdtf"), withSpec("Spot 10.gdtf")}),
              (std::vector<std::string>{"Spot 10.gdtf@", "Spot 9.gdtf@"}));
    // Addresses compare as numbers, universe first: 1.9 comes before 1.10, which plain text order
    // would reverse.
    EXPECT_EQ(sorted({withSpec("S", "2.1"), withSpec("S", "1.9"), withSpec("S", "1.10")}),
              (std::vector<std::string>{"S@1.9", "S@1.10", "S@2.1"}));
}

// Without a dot both parts are 0, so "12" is not read as a universe. Otherwise each side gives its
// leading number and ignores what follows: "4x.9y" is 4 and 9, "1.2.3" is 1 and 2. A side with no
// number, or one too large for an int, gives 0 without spoiling the other side.
TEST(FixtureTableRows, DmxAddressTextOfTheTable) {
    struct Case {
        const char* text;
        int universe;
        int channel;
    } const cases[] = {
        {"", 0, 0},      {"12", 0, 0},  {"2.101", 2, 101}, {" 3.+7", 3, 7},
        {"4x.9y", 4, 9}, {"a.5", 0, 5}, {"1.2.3", 1, 2},   {"99999999999.1", 0, 1},
    };
    for (const Case& c : cases) {
        const core::dmx::Slot slot = ParseDmxAddress(c.text);
        EXPECT_EQ(slot.universe, c.universe) << c.text;
        EXPECT_EQ(slot.address, c.channel) << c.text;
    }
}

}  // namespace
