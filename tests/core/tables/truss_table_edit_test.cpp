// The truss table's rows as texts and their write-back, without any window:
// untouched rows, typed cells and sizes passed on within a type.

#include <cmath>

#include <gtest/gtest.h>

#include "core/console/console_sink.h"
#include "core/scene/euler_angles.h"
#include "core/tables/truss_table_edit.h"
#include "tests/core/tables/item_table_test_support.h"

namespace {

using namespace truss_table;
using itemtest::MakeTruss;
using itemtest::RecordingAdapter;
using itemtest::TrussRows;

// Collects console output while it is in scope. The handler captures this, so the object must stay
// where it was built. lines is declared before handler, so it exists before the handler can write
// to it and is destroyed after it.
struct ConsoleLines {
    std::vector<std::string> lines;
    console_sink::ScopedHandler handler{[this](const std::string& line) { lines.push_back(line); }};
};

float Length(const std::array<float, 3>& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

core::TableWriteBackResult Apply(RecordingAdapter& adapter, const TrussRows& rows, bool log = true) {
    return TrussTableEditService::ApplyRows(adapter, rows, log);
}

// Trusses whose display forms all differ from their stored values.
MvrScene TrussScene() {
    // The values are picked so that their texts lose digits: 2000.4 mm reads 2.000 m, 3.14159 kg
    // reads 3.14. A write-back that parsed every cell would therefore alter the scene, which the
    // tests would notice.
    MvrScene scene;
    scene.basePath = "/projects/show";
    Truss heavy = MakeTruss("H", "Truss 1", "Maker", "F34", 2000.4f);
    heavy.weightKg = 12.5f;
    heavy.widthMm = 290.04f;
    heavy.modelFile = "trusses/f34.glb";
    heavy.layer = "No Layer";
    heavy.transform = MatrixFromEulerDegrees(12.345f, 1.234f, -7.891f);
    heavy.transform.o = {304.8001f, 5.5f, -3.25f};
    Truss symbolOnly = MakeTruss("S", "Truss 2");
    symbolOnly.symbolFile = "symbols/plan.svg";
    symbolOnly.weightKg = 3.14159f;
    // The map takes copies, so later changes must go through scene.trusses and not through the
    // local trusses.
    for (auto* truss : {&heavy, &symbolOnly})
        scene.trusses[truss->uuid] = *truss;
    return scene;
}

// Filling the rows and applying them with nothing typed must be a no-op: no change flag, no undo
// step, no console line. Parsing the shown text would fail this, as 12.5 kg shows as 27.56 lb,
// which converts back to about 12.501 kg.
TEST(TrussTableApply, UntouchedRowsChangeNothingInEitherUnitSystem) {
    for (const int units : {0, 1}) {
        SCOPED_TRACE(units ? "imperial" : "metric");
        RecordingAdapter adapter;
        adapter.scene = TrussScene();
        // The adapter's units must match the ones the rows are filled with below, as the typed
        // texts carry no unit system of their own.
        adapter.distance = adapter.weight = units;
        const MvrScene before = adapter.scene;
        TrussRows rows;
        rows.Fill(adapter.scene, UnitSystemFromCode(units), UnitSystemFromCode(units));
        if (units == 1) {
            EXPECT_EQ(rows.Cell("H", kWeight), "27.56");
        }
        ConsoleLines console;
        const auto result = Apply(adapter, rows);
        EXPECT_FALSE(result.changed);
        EXPECT_TRUE(adapter.undoSteps.empty());
        EXPECT_TRUE(console.lines.empty());
        // Compares the complete truss records, so a rounding error in a field the other checks do
        // not look at fails here too.
        EXPECT_EQ(adapter.scene.trusses, before.trusses);
    }
}

TEST(TrussTableRows, DisplayForms) {
    Truss zero = MakeTruss("Z", "Zero");
    // The first angle is the yaw: 90 given here is expected in the kYaw cell, with roll and pitch
    // at zero.
    zero.transform = MatrixFromEulerDegrees(90.0f, 0.0f, 0.0f);
    const auto row = FormatTrussRow(zero, "", UnitSystem::Metric, UnitSystem::Metric);
    EXPECT_EQ(row.cells[kLength], "0.000");
    // Width and height are blank here, while length and weight show a formatted zero.
    EXPECT_EQ(row.cells[kWidth], "");
    EXPECT_EQ(row.cells[kHeight], "");
    EXPECT_EQ(row.cells[kWeight], "0.00");
    EXPECT_EQ(row.cells[kRoll], "0.0\xC2\xB0");
    EXPECT_EQ(row.cells[kPitch], "0.0\xC2\xB0");
    EXPECT_EQ(row.cells[kYaw], "90.0\xC2\xB0");
    EXPECT_EQ(row.cells[kModelFile], "");

    const MvrScene scene = TrussScene();
    const auto symbol = FormatTrussRow(scene.trusses.at("S"), scene.basePath, UnitSystem::Metric, UnitSystem::Metric);
    // Without a model file the symbol file stands in, both for the name in the cell and for the
    // full path resolved against the scene's base path.
    EXPECT_EQ(symbol.cells[kModelFile], "plan.svg");
    EXPECT_EQ(symbol.modelPath, "/projects/show/symbols/plan.svg");
    EXPECT_EQ(symbol.symbolPath, "/projects/show/symbols/plan.svg");
    const auto heavy =
        FormatTrussRow(scene.trusses.at("H"), scene.basePath, UnitSystem::Imperial, UnitSystem::Imperial);
    // The stored layer name "No Layer" is displayed as an empty cell.
    EXPECT_EQ(heavy.cells[kLayer], "");
    // 304.8001 mm divided by 304.8 mm per foot gives 1.0000003, shown with three decimals.
    EXPECT_EQ(heavy.cells[kPosX], "1.000");
    EXPECT_EQ(heavy.cells[kModelFile], "f34.glb");
    // The fallback works one way only: a truss with just a model file gets no symbol path.
    EXPECT_EQ(heavy.symbolPath, "");

    const auto names = BuildTrussColumnNames(UnitSystem::Imperial, UnitSystem::Imperial);
    EXPECT_EQ(names.size(), static_cast<size_t>(kColumnCount));
    EXPECT_EQ(names[kLength], "Length (ft)");
    EXPECT_EQ(names[kWeight], "Weight (lb)");
    EXPECT_EQ(BuildTrussColumnNames(UnitSystem::Metric, UnitSystem::Metric)[kPosY], "Pos Y (m)");
}

// Layer outranks position and position outranks name: truss 3 is named "A" but follows both
// "Truss" rows because it has a position and they sort ahead of it. Digits compare as numbers, so
// "Truss 2" precedes "Truss 10" and layer A2 precedes A10.
TEST(TrussTableRows, OrderByLayerPositionAndName) {
    MvrScene scene;
    Truss a = MakeTruss("1", "Truss 10");
    Truss b = MakeTruss("2", "Truss 2");
    Truss c = MakeTruss("3", "A");
    c.positionName = "LX2";
    Truss d = MakeTruss("4", "A");
    d.layer = "A10";
    Truss e = MakeTruss("5", "B");
    e.layer = "A2";
    for (auto* t : {&a, &b, &c, &d, &e})
        scene.trusses[t->uuid] = *t;
    TrussRows rows;
    rows.Fill(scene, UnitSystem::Metric, UnitSystem::Metric);
    EXPECT_EQ(rows.Uuids(), (std::vector<std::string>{"2", "1", "3", "5", "4"}));
}

TEST(TrussTableApply, TypedCellsWriteTheirFields) {
    RecordingAdapter adapter;
    adapter.scene = TrussScene();
    // A reference into the adapter's scene, so the lines below prepare the stored truss itself.
    // This has to happen before the copy in before and before the rows are filled.
    Truss& hung = adapter.scene.trusses.at("S");
    hung.position = "P1";
    hung.positionName = "LX1";
    // An axis of length 2 makes the placement scaled, which lets the test see whether a typed
    // angle keeps the scale.
    hung.transform.u = {2.0f, 0.0f, 0.0f};
    hung.transform.o = {1000.0f, 0.0f, 0.0f};
    adapter.scene.positions["P1"] = "LX1";
    const MvrScene before = adapter.scene;
    TrussRows rows;
    rows.Fill(adapter.scene, UnitSystem::Metric, UnitSystem::Metric);
    // Only S is given P1 and no record is called LX2 yet, so the record P1 is renamed instead of a
    // second one being made.
    rows.Type("S", kHangPos, "LX2");
    rows.Type("S", kYaw, "30.0\xC2\xB0");
    rows.Type("S", kWeight, "4");
    rows.Type("H", kLength, "++5");   // no length: kept
    rows.Type("H", kPosX, "0.3052");  // 0.4 mm: no move
    ConsoleLines console;
    const auto result = Apply(adapter, rows);
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(adapter.undoSteps, std::vector<std::string>{"edit truss"});
    const Truss& s = adapter.scene.trusses.at("S");
    EXPECT_EQ(s.positionName, "LX2");
    EXPECT_EQ(adapter.scene.positions.at("P1"), "LX2");
    EXPECT_NEAR(PlacementEulerDegrees(s.transform).yaw, 30.0f, 1e-3f);
    // The new yaw turns the axis but must keep its length of 2, and the next check requires the
    // origin to stay exactly as it was.
    EXPECT_NEAR(Length(s.transform.u), 2.0f, 1e-4f);
    EXPECT_EQ(s.transform.o, before.trusses.at("S").transform.o);
    EXPECT_FLOAT_EQ(s.weightKg, 4.0f);
    // The model cell of S shows plan.svg, borrowed from the symbol. Editing other cells must not
    // store that borrowed name as a model file.
    EXPECT_EQ(s.symbolFile, "symbols/plan.svg");
    EXPECT_EQ(s.modelFile, "");
    // Both the old and the new name are reported, not just the one typed.
    EXPECT_EQ(result.changedPositions, (std::set<std::string>{"LX1", "LX2"}));
    // H had two cells typed, yet neither counts as an edit, so its whole record is unchanged and
    // it gets no console line.
    EXPECT_EQ(adapter.scene.trusses.at("H"), before.trusses.at("H"));
    EXPECT_EQ(console.lines, std::vector<std::string>{"Updated truss Truss 2 (UUID S)"});

    // A 0.6 mm move rebuilds the placement.
    TrussRows again;
    again.Fill(adapter.scene, UnitSystem::Metric, UnitSystem::Metric);
    again.Type("H", kPosX, "0.3054");
    EXPECT_TRUE(Apply(adapter, again, false).changed);
    EXPECT_NEAR(adapter.scene.trusses.at("H").transform.o[0], 305.4f, 1e-3f);
}

TEST(TrussTableApply, PickedFilesReplaceOnlyThatTrussesFiles) {
    RecordingAdapter adapter;
    adapter.scene = TrussScene();
    TrussRows rows;
    rows.Fill(adapter.scene, UnitSystem::Metric, UnitSystem::Metric);
    // Picked files are set as paths on the row's record, not typed into a cell. Both are stored as
    // given, even though they lie outside the scene's base path.
    rows.Record("S").modelPath = "/library/trusses/new.gdtf";
    rows.Record("S").symbolPath = "/cache/new.glb";
    EXPECT_TRUE(Apply(adapter, rows).changed);
    EXPECT_EQ(adapter.scene.trusses.at("S").modelFile, "/library/trusses/new.gdtf");
    EXPECT_EQ(adapter.scene.trusses.at("S").symbolFile, "/cache/new.glb");
    EXPECT_EQ(adapter.scene.trusses.at("H").modelFile, "trusses/f34.glb");
}

// Sizes spread only to trusses of the same type, and only when that type was edited in this call.
// The trusses start with different lengths, F0 to F2 at 2000, 3000 and 4000 mm and T0 to T2 at
// 1000, 1500 and 2000 mm, so any unwanted levelling shows.
TEST(TrussTableApply, SizesPassOnWithinATypeChangedInThisCall) {
    RecordingAdapter adapter;
    for (int i = 0; i < 3; ++i) {
        Truss truss = MakeTruss("F" + std::to_string(i), "F34", "Maker", "F34-3m", 2000.0f + 1000.0f * i);
        adapter.scene.trusses[truss.uuid] = truss;
        Truss plain = MakeTruss("T" + std::to_string(i), "Truss", "", "", 1000.0f + 500.0f * i);
        adapter.scene.trusses[plain.uuid] = plain;
    }
    Truss other = MakeTruss("O", "Other", "Maker", "Box");
    adapter.scene.trusses["O"] = other;

    // An edit elsewhere leaves both types as they are.
    TrussRows rows;
    rows.Fill(adapter.scene, UnitSystem::Metric, UnitSystem::Metric);
    rows.Type("O", kName, "Renamed");
    EXPECT_TRUE(Apply(adapter, rows).changed);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(adapter.scene.trusses.at("F" + std::to_string(i)).lengthMm, 2000.0f + 1000.0f * i);
        EXPECT_FLOAT_EQ(adapter.scene.trusses.at("T" + std::to_string(i)).lengthMm, 1000.0f + 500.0f * i);
    }

    // A length typed on one truss of a type without a model stays its own.
    adapter.undoSteps.clear();
    // Filled again from the changed scene, so that the cell typed next is the only difference
    // between the rows and the scene.
    rows.Fill(adapter.scene, UnitSystem::Metric, UnitSystem::Metric);
    rows.Type("T0", kLength, "7");
    // T0 to T2 share a name but have no maker or model, which is not enough to pass a size on: T1
    // keeps its 1500 mm.
    EXPECT_TRUE(Apply(adapter, rows).propagatedRows.empty());
    EXPECT_FLOAT_EQ(adapter.scene.trusses.at("T0").lengthMm, 7000.0f);
    EXPECT_FLOAT_EQ(adapter.scene.trusses.at("T1").lengthMm, 1500.0f);

    // Length 5 on one "F34": all three, one step, one line.
    adapter.undoSteps.clear();
    rows.Fill(adapter.scene, UnitSystem::Metric, UnitSystem::Metric);
    rows.Type("F1", kLength, "5");
    ConsoleLines console;
    const auto result = Apply(adapter, rows);
    EXPECT_EQ(adapter.undoSteps, std::vector<std::string>{"edit truss"});
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(adapter.scene.trusses.at("F" + std::to_string(i)).lengthMm, 5000.0f);
    }
    // Lists the rows changed by passing on, without F1, whose own cell was typed.
    EXPECT_EQ(result.propagatedRows, (std::vector<size_t>{rows.RowOf("F0"), rows.RowOf("F2")}));
    // With several trusses changed, the console gets one line with their count in place of a line
    // for each.
    EXPECT_EQ(console.lines, std::vector<std::string>{"Updated 3 trusses"});
}

}  // namespace

// A Hang Pos typed for one item moves only that item: to the record of that
// name when there is one, to a new record otherwise, off its record when
// empty. The record it hung from, and every other item on it, keep their name.
TEST(TrussTableApply, HangPosTypedForOneTrussMovesOnlyIt) {
    // The three cases cover a name that has a record, a name that has none and an empty name.
    const struct {
        std::string typed;
        std::string position;  // "new": a record made for the name
    } cases[] = {{"LX2", "P2"}, {"LX7", "new"}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE("typed '" + c.typed + "'");
        RecordingAdapter adapter;
        // Refers to the adapter's own scene, so the checks after Apply see the result without
        // fetching it again.
        MvrScene& scene = adapter.scene;
        scene.positions = {{"P1", "LX1"}, {"P2", "LX2"}};
        for (const char* uuid : {"A", "B"}) {
            Truss truss = MakeTruss(uuid, std::string("Truss ") + uuid);
            truss.position = "P1";
            truss.positionName = "LX1";
            scene.trusses[uuid] = truss;
        }
        // A support on the same record shows that items of other kinds count as sharing it, not
        // just trusses.
        Support hoist;
        hoist.uuid = "H";
        hoist.position = "P1";
        hoist.positionName = "LX1";
        scene.supports["H"] = hoist;
        TrussRows rows;
        rows.Fill(scene, UnitSystem::Metric, UnitSystem::Metric);
        rows.Type("A", kHangPos, c.typed);
        EXPECT_TRUE(Apply(adapter, rows, false).changed);

        const Truss& a = scene.trusses.at("A");
        EXPECT_EQ(a.positionName, c.typed);
        if (c.position == "new") {
            // The key of a new record is not known beforehand, so it is looked up through the
            // truss. The ASSERT stops the test before at() could throw on a missing key.
            EXPECT_EQ(scene.positions.size(), 3u);
            ASSERT_TRUE(scene.positions.count(a.position));
            EXPECT_EQ(scene.positions.at(a.position), c.typed);
        } else {
            EXPECT_EQ(a.position, c.position);
            // Covers the empty name too: taking the truss off its record neither removes nor adds
            // one.
            EXPECT_EQ(scene.positions.size(), 2u);
        }
        // P1 is still in use by B and the hoist, so it must not be renamed here, unlike a record
        // with a single item.
        EXPECT_EQ(scene.positions.at("P1"), "LX1");
        EXPECT_EQ(scene.positions.at("P2"), "LX2");
        EXPECT_EQ(scene.trusses.at("B").position, "P1");
        EXPECT_EQ(scene.supports.at("H").position, "P1");
    }
}
