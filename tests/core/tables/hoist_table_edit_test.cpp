// Writing the hoist table's rows back: untouched rows change nothing, typed
// cells become the hoist's own values, placements keep their scale.

#include <cmath>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/scene/euler_angles.h"
#include "core/tables/hoist_table_edit.h"
#include "tests/core/tables/fixture_table_test_support.h"
#include "tests/core/tables/hoist_test_support.h"

using hoisttest::MakeSupport;
using namespace hoist_table;

namespace {

// Measures how far an axis of a placement matrix is scaled: 1 for a plain rotation, 2 for the axis
// that RoundingScene doubles.
float Length(const std::array<float, 3>& axis) {
    return std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
}

// Supports whose display forms all differ from the stored values.
MvrScene RoundingScene() {
    MvrScene scene;
    // A names its preset by profile id alone and stores no capacity, weight or motor of its own,
    // so those cells show the profile's values while the sources stay inherited.
    Support a = MakeSupport("A", "Hoist 1", "LX1", "Truss 1");
    a.dummyProfileId = "p1000lb";  // 453.592 kg, 20.123 kg
    a.chainLength = 12.345f;
    a.loadKg = 321.4567f;
    a.transform = MatrixFromEulerDegrees(33.33f, 0.0f, 0.0f);
    a.transform.o = {1234.56f, -77.77f, 8000.1f};
    // B's layer text is shown as an empty cell, so an untouched row must not write that empty text
    // over "No Layer".
    Support b = MakeSupport("B", "Hoist 2", "LX1", "No Layer");
    b.dummyPreset = "P500";
    // At pitch 90 yaw and roll turn about the same axis, so the angles read from the matrix are
    // not unique. Rebuilding the matrix from the shown angles could disturb it, which makes B a
    // hard case for an untouched row.
    b.transform = MatrixFromEulerDegrees(0.0f, 90.0f, 30.0f);
    // Doubling one axis adds a scale that angles alone cannot express. A write-back that rebuilt
    // the matrix from the angle cells would lose it.
    b.transform.u = {b.transform.u[0] * 2, b.transform.u[1] * 2, b.transform.u[2] * 2};
    Support c = MakeSupport("C", "Hoist 3", "");
    c.valueSource = "Manual";
    SetAllFieldValueSources(c, "Manual");
    // Rounded to two decimals, as the capacity cells checked in DisplayForms are, 999.9999 would
    // come back as 1000, so writing the shown text back would alter the stored value.
    c.capacityKg = 999.9999f;
    c.weightKg = 0.0004f;
    c.motorName = "Own";
    scene.supports = {{"A", a}, {"B", b}, {"C", c}};
    return scene;
}

}  // namespace

TEST(HoistTableEdit, UntouchedRowsChangeNothingInEitherUnitSystem) {
    hoisttest::ScopedProfiles profiles{hoisttest::kTwoPresets};
    for (int units : {0, 1}) {
        tabletest::RecordingAdapter adapter;
        adapter.scene = RoundingScene();
        // The adapter's unit codes must match the unit systems given to Fill (0 metric, 1
        // imperial). Otherwise the cells would be formatted in one unit and read back in another.
        adapter.distance = units;
        adapter.weight = units;
        hoisttest::SceneRows rows;
        rows.Fill(adapter.scene, units ? UnitSystem::Imperial : UnitSystem::Metric,
                  units ? UnitSystem::Imperial : UnitSystem::Metric);
        // The copy is taken after Fill, because Fill normalizes the value sources of the scene's
        // own supports. A copy from before Fill could differ from the result without ApplyRows
        // having done anything.
        const MvrScene before = adapter.scene;
        const core::TableWriteBackResult result = HoistTableEditService::ApplyRows(adapter, rows, false);
        EXPECT_FALSE(result.changed);
        const std::set<std::string>& positions = result.changedPositions;
        EXPECT_TRUE(adapter.undoSteps.empty());
        EXPECT_TRUE(positions.empty());
        EXPECT_EQ(adapter.scene, before) << units;
        // A's capacity cell shows the profile's number. Applying the untouched row must not adopt
        // that number as a manual value.
        EXPECT_EQ(adapter.scene.supports["A"].capacitySource, "Inherited");
    }
}

TEST(HoistTableEdit, DisplayForms) {
    hoisttest::ScopedProfiles profiles{hoisttest::kTwoPresets};
    MvrScene scene = RoundingScene();
    hoisttest::SceneRows rows;
    rows.Fill(scene, UnitSystem::Imperial, UnitSystem::Imperial);
    const auto& b = rows.Record("B").shown.cells;
    EXPECT_EQ(b[kLayer], "");
    EXPECT_EQ(b[kDummyPreset], "P500");
    // B stores no capacity; its preset gives 500 kg, and 500 × 2.20462 is 1102.31 lb.
    EXPECT_EQ(b[kCapacity], "1102.31");
    EXPECT_EQ(b[kMotor], "Hoist 500");
    // Pitch +90 with roll 30 reads back as roll 30.
    EXPECT_EQ(b[kRoll], "30.0\xC2\xB0");
    EXPECT_EQ(b[kPitch], "90.0\xC2\xB0");
    EXPECT_EQ(b[kYaw], "0.0\xC2\xB0");
    const auto& a = rows.Record("A").shown.cells;
    // A holds only the id "p1000lb", yet the cell shows the profile's display name. Its 453.592 kg
    // likewise appears as 1000.00 lb below.
    EXPECT_EQ(a[kDummyPreset], "P1000LB");
    EXPECT_EQ(a[kFunction], "Audio");
    EXPECT_EQ(a[kCapacity], "1000.00");
    // Chain length stays in metres under imperial units, as its header below confirms: 12.345 is
    // rounded to "12.35" and not converted to feet.
    EXPECT_EQ(a[kChainLength], "12.35");
    EXPECT_EQ(a[kPosX], FormatLength(1234.56, UnitSystem::Imperial, UnitPrecision::Standard));
    EXPECT_EQ(BuildHoistColumnNames(UnitSystem::Imperial, UnitSystem::Imperial)[kLoad], "Load (lb)");
    EXPECT_EQ(BuildHoistColumnNames(UnitSystem::Imperial, UnitSystem::Imperial)[kChainLength], "Chain Length (m)");
    EXPECT_EQ(BuildHoistColumnNames(UnitSystem::Metric, UnitSystem::Metric)[kPosX], "Pos X (m)");
}

TEST(HoistTableEdit, TypedCellsBecomeTheHoistsOwn) {
    hoisttest::ScopedProfiles profiles{hoisttest::kTwoPresets};
    tabletest::RecordingAdapter adapter;
    adapter.scene = RoundingScene();
    adapter.scene.positions["P1"] = "LX1";
    // A hangs from the record P1, while B carries only the text "LX1" and no record. That leaves A
    // as the one support on P1 in this scene.
    adapter.scene.supports["A"].position = "P1";
    hoisttest::SceneRows rows;
    rows.Fill(adapter.scene, UnitSystem::Metric, UnitSystem::Metric);
    const MvrScene before = adapter.scene;

    rows.Type("A", kPosX, "5.000");        // moves A only
    rows.Type("B", kYaw, "45.0\xC2\xB0");  // turns B, keeps |u| = 2
    rows.Type("C", kWeight, "abc");        // unreadable: kept
    rows.Type("A", kHangPos, "LX7");
    core::TableWriteBackResult result = HoistTableEditService::ApplyRows(adapter, rows, false);
    EXPECT_TRUE(result.changed);
    std::set<std::string> positions = result.changedPositions;
    // Three accepted cells on two hoists make a single undo step, so one undo takes back the whole
    // edit.
    EXPECT_EQ(adapter.undoSteps, (std::vector<std::string>{"edit support"}));
    // Moving, turning or renaming the hang position reports no changed positions; the weight edit
    // further down does.
    EXPECT_TRUE(positions.empty());

    const Support& a = adapter.scene.supports["A"];
    const Support& a0 = before.supports.at("A");
    EXPECT_FLOAT_EQ(a.transform.o[0], 5000.0f);
    // The other coordinates are compared exactly. Typing Pos X must not push Y and Z through their
    // rounded cell texts, which would turn -77.77 mm into a rounded figure.
    EXPECT_EQ(a.transform.o[1], a0.transform.o[1]);
    EXPECT_EQ(a.transform.u, a0.transform.u);
    EXPECT_EQ(a.transform.v, a0.transform.v);
    EXPECT_EQ(a.transform.w, a0.transform.w);
    EXPECT_EQ(a.capacityKg, a0.capacityKg);
    EXPECT_EQ(a.capacitySource, "Inherited");
    EXPECT_EQ(a.chainLength, 12.345f);
    // The record itself takes the new name here, since no other item hangs from it. Where P1 is
    // shared, as in HangPosTypedForOneHoistMovesOnlyIt, it keeps its name.
    EXPECT_EQ(adapter.scene.positions["P1"], "LX7");

    const Support& b = adapter.scene.supports["B"];
    EXPECT_NEAR(Length(b.transform.u), 2.0f, 1e-5f);
    EXPECT_NEAR(Length(b.transform.v), 1.0f, 1e-5f);
    // The typed yaw of 45 joins the pitch 90 and roll 30 that the row shows. The u axis is halved
    // before comparing, because the expected matrix has no scale.
    const Matrix expected = MatrixFromEulerDegrees(45.0f, 90.0f, 30.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(b.transform.u[i] / 2.0f, expected.u[i], 1e-4f);
        EXPECT_NEAR(b.transform.w[i], expected.w[i], 1e-4f);
    }
    EXPECT_EQ(b.transform.o, before.supports.at("B").transform.o);
    // B's motor name is shown from the preset. Turning the hoist must leave the stored name empty
    // and its source inherited, or later preset changes would no longer reach it.
    EXPECT_EQ(b.motorName, "");
    EXPECT_EQ(b.motorNameSource, "Inherited");
    // Unreadable text is dropped without clearing the weight or touching another member, so C
    // equals its earlier copy in full.
    EXPECT_EQ(adapter.scene.supports["C"], before.supports.at("C"));

    // A weight typed away from the effective one becomes manual and names
    // both positions.
    rows.Fill(adapter.scene, UnitSystem::Metric, UnitSystem::Metric);
    // 40 kg differs from the 36.5 kg B inherits from P500, so it is stored and its source becomes
    // manual. The rows were refilled first so that they show the scene as the first edit left it.
    rows.Type("B", kWeight, "40");
    rows.Type("B", kFunction, "scenic");
    // A unit in the text overrides the table's own: the table is metric, yet "1100 lb" is stored
    // as about 498.95 kg.
    rows.Type("B", kCapacity, "1100 lb");
    adapter.undoSteps.clear();
    result = HoistTableEditService::ApplyRows(adapter, rows, false);
    EXPECT_TRUE(result.changed);
    positions = result.changedPositions;
    const Support& b2 = adapter.scene.supports["B"];
    EXPECT_EQ(b2.weightKg, 40.0f);
    EXPECT_EQ(b2.weightSource, "Manual");
    EXPECT_EQ(b2.hoistFunction, "Scenic");
    EXPECT_EQ(b2.functionSource, "Manual");
    EXPECT_NEAR(b2.capacityKg, 1100 / kPoundsPerKg, 0.001);
    EXPECT_EQ(b2.capacitySource, "Manual");
    // B hangs from "LX1" by name alone, without a record, and that name is what gets reported.
    EXPECT_EQ(positions, (std::set<std::string>{"LX1"}));
}

TEST(HoistTableEdit, DataSourceAndPresetCells) {
    hoisttest::ScopedProfiles profiles{hoisttest::kTwoPresets};
    tabletest::RecordingAdapter adapter;
    adapter.scene = RoundingScene();
    hoisttest::SceneRows rows;
    rows.Fill(adapter.scene, UnitSystem::Imperial, UnitSystem::Imperial);

    // "Manual" stores what the row shows, exactly.
    rows.Type("A", kDataSource, "Manual");
    // Back to "Inherited" keeps the stored values, sources inherited.
    rows.Type("C", kDataSource, "Inherited");
    rows.Type("B", kDummyPreset, "P1000LB");
    EXPECT_TRUE(HoistTableEditService::ApplyRows(adapter, rows, false).changed);
    const Support& a = adapter.scene.supports["A"];
    EXPECT_EQ(a.valueSource, "Manual");
    for (const std::string& s : {a.motorNameSource, a.motorManufacturerSource, a.motorModelSource, a.capacitySource,
                                 a.weightSource, a.functionSource}) {
        EXPECT_EQ(s, "Manual");
    }
    EXPECT_EQ(a.motorName, "Hoist 1000 lb");
    // The stored capacity is the profile's 453.592 kg and not the shown text read back: 1000.00 lb
    // would give 453.59237 kg, which is outside the tolerance of EXPECT_FLOAT_EQ.
    EXPECT_FLOAT_EQ(a.capacityKg, 453.592f);
    EXPECT_FLOAT_EQ(a.weightKg, 20.123f);
    EXPECT_EQ(a.hoistFunction, "Audio");
    const Support& c = adapter.scene.supports["C"];
    EXPECT_EQ(c.valueSource, "Inherited");
    EXPECT_EQ(c.capacitySource, "Inherited");
    // Only the sources change. The stored 999.9999 kg stays as it was, so it is neither rounded
    // nor overwritten when the hoist returns to inherited values.
    EXPECT_EQ(c.capacityKg, 999.9999f);
    EXPECT_EQ(c.motorName, "Own");
    const Support& b = adapter.scene.supports["B"];
    // The typed display name sets both the preset name and the profile id, so the two cannot point
    // at different profiles.
    EXPECT_EQ(b.dummyPreset, "P1000LB");
    EXPECT_EQ(b.dummyProfileId, "p1000lb");
    EXPECT_EQ(adapter.undoSteps.size(), 1u);
}

// A Hang Pos typed for one item moves only that item: to the record of that
// name when there is one, to a new record otherwise, off its record when
// empty. The record it hung from, and every other item on it, keep their name.
TEST(HoistTableEdit, HangPosTypedForOneHoistMovesOnlyIt) {
    hoisttest::ScopedProfiles profiles{hoisttest::kTwoPresets};
    const struct {
        std::string typed;
        std::string position;  // "new": a record made for the name
    } cases[] = {{"LX2", "P2"}, {"LX7", "new"}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE("typed '" + c.typed + "'");
        tabletest::RecordingAdapter adapter;
        // This refers to the adapter's own scene, so the checks below see what ApplyRows wrote.
        MvrScene& scene = adapter.scene;
        scene.positions = {{"P1", "LX1"}, {"P2", "LX2"}};
        for (const char* uuid : {"A", "B"}) {
            Support hoist = MakeSupport(uuid, std::string("Hoist ") + uuid, "LX1");
            hoist.position = "P1";
            scene.supports[uuid] = hoist;
        }
        // A fixture on P1 shows that the record counts as shared across item kinds, not just among
        // hoists.
        Fixture fixture = tabletest::MakeFixture("F", "Spot", 1);
        fixture.position = "P1";
        fixture.positionName = "LX1";
        scene.fixtures["F"] = fixture;
        hoisttest::SceneRows rows;
        rows.Fill(scene, UnitSystem::Metric, UnitSystem::Metric);
        rows.Type("A", kHangPos, c.typed);
        EXPECT_TRUE(HoistTableEditService::ApplyRows(adapter, rows, false).changed);

        const Support& a = scene.supports.at("A");
        EXPECT_EQ(a.positionName, c.typed);
        if (c.position == "new") {
            EXPECT_EQ(scene.positions.size(), 3u);
            // The key of a new record is not known in advance, so it is looked up through the
            // hoist. The assertion stops the test before at() would throw on a missing key.
            ASSERT_TRUE(scene.positions.count(a.position));
            EXPECT_EQ(scene.positions.at(a.position), c.typed);
        } else {
            EXPECT_EQ(a.position, c.position);
            // Neither joining P2 nor leaving P1 adds or removes a record, so the count stays at
            // two.
            EXPECT_EQ(scene.positions.size(), 2u);
        }
        EXPECT_EQ(scene.positions.at("P1"), "LX1");
        EXPECT_EQ(scene.positions.at("P2"), "LX2");
        EXPECT_EQ(scene.supports.at("B").position, "P1");
        EXPECT_EQ(scene.fixtures.at("F").position, "P1");
    }
}
