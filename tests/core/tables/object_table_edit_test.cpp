// The scene-object table's rows as texts and their write-back, without any
// window.

#include <cmath>

#include <gtest/gtest.h>

#include "core/scene/euler_angles.h"
#include "core/tables/object_table_edit.h"
#include "tests/core/tables/item_table_test_support.h"

namespace {

using namespace object_table;
using itemtest::MakeObject;
using itemtest::ObjectRows;
using itemtest::RecordingAdapter;

float Length(const std::array<float, 3>& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// Objects whose display forms all differ from their stored texts and values.
MvrScene ObjectScene() {
    MvrScene scene;
    scene.basePath = "/projects/show";
    SceneObject relative = MakeObject("R", "Stage", "No Layer", "models/stage.3ds");
    // 304.8001 mm is a hair over one foot and shows as "1.000" in imperial units. Reading that
    // back would give 304.8 and lose the stored value.
    relative.transform.o = {304.8001f, -1234.5678f, 12.3456f};
    // The model here is a description of a shape, not a path. The table shows a preview file in
    // its place, which must not be written back as the model.
    SceneObject primitive = MakeObject("P", "Box", "Set", "primitive:cylinder;top=0.2;bottom=0.3;height=1.5");
    primitive.transform = MatrixFromEulerDegrees(33.333f, -12.345f, 7.777f);
    primitive.transform.u = {primitive.transform.u[0] * 2, primitive.transform.u[1] * 2, primitive.transform.u[2] * 2};
    primitive.transform.o = {1.23456f, 2.34567f, 3.45678f};
    SceneObject parts = MakeObject("G", "Screen", "Video", "screen.glb");
    // The geometry's file is shown ahead of modelFile, so this row displays "panel.3ds" although
    // the object also stores "screen.glb".
    parts.geometries.push_back({"parts/panel.3ds", Matrix{}});
    SceneObject absolute = MakeObject("A", "Venue", "Venue", "/library/objects/venue.glb");
    for (auto* object : {&relative, &primitive, &parts, &absolute})
        scene.sceneObjects[object->uuid] = *object;
    return scene;
}

TEST(SceneObjectTableApply, UntouchedRowsChangeNothingInEitherUnitSystem) {
    for (const int units : {0, 1}) {
        SCOPED_TRACE(units ? "imperial" : "metric");
        RecordingAdapter adapter;
        adapter.scene = ObjectScene();
        adapter.distance = units;
        const MvrScene before = adapter.scene;
        ObjectRows rows;
        rows.Fill(adapter.scene, UnitSystemFromCode(units));
        EXPECT_FALSE(SceneObjectTableEditService::ApplyRows(adapter, rows, false).changed);
        EXPECT_TRUE(adapter.undoSteps.empty());
        // Exact equality covers the scaled axis, the relative path and the primitive text, each of
        // which the cells show in another form.
        EXPECT_EQ(adapter.scene.sceneObjects, before.sceneObjects);
    }
}

TEST(SceneObjectTableRows, DisplayForms) {
    SceneObject object = MakeObject("AB-12", "Cube 1", "No Layer", "primitive:cube");
    object.transform = MatrixFromEulerDegrees(90.0f, 0.0f, 0.0f);
    // 304.8 mm is exactly one foot, hence "1.000" in imperial units, while 1234 mm becomes "1.234"
    // in metres.
    object.transform.o = {304.8f, 1234.0f, 0.0f};
    const auto imperial = FormatSceneObjectRow(object, "", UnitSystem::Imperial, itemtest::FakePreviewPath);
    EXPECT_EQ(imperial.cells[kPosX], "1.000");
    EXPECT_EQ(imperial.cells[kLayer], "");
    EXPECT_EQ(imperial.cells[kModelFile], "ab_12.glb");
    EXPECT_EQ(imperial.cells[kRoll], "0.0\xC2\xB0");
    EXPECT_EQ(imperial.cells[kYaw], "90.0\xC2\xB0");
    const auto metric = FormatSceneObjectRow(object, "", UnitSystem::Metric, itemtest::FakePreviewPath);
    EXPECT_EQ(metric.cells[kPosY], "1.234");
    // No preview: the name the preview would have.
    const auto unwritable =
        FormatSceneObjectRow(object, "", UnitSystem::Metric, [](auto&&...) { return std::string(); });
    EXPECT_EQ(unwritable.modelPath, "");
    EXPECT_EQ(unwritable.cells[kModelFile], "primitive_cube_ab_12.glb");

    const MvrScene scene = ObjectScene();
    const auto parts = FormatSceneObjectRow(scene.sceneObjects.at("G"), scene.basePath, UnitSystem::Metric);
    EXPECT_EQ(parts.cells[kModelFile], "panel.3ds");
    // A relative path is joined to the scene's base path, whereas the absolute path of "A" below
    // passes through unchanged.
    EXPECT_EQ(parts.modelPath, "/projects/show/parts/panel.3ds");
    const auto absolute = FormatSceneObjectRow(scene.sceneObjects.at("A"), scene.basePath, UnitSystem::Metric);
    EXPECT_EQ(absolute.modelPath, "/library/objects/venue.glb");
    EXPECT_EQ(FormatSceneObjectRow(MakeObject("E", "Empty"), "", UnitSystem::Metric).cells[kModelFile], "");

    EXPECT_EQ(BuildSceneObjectColumnNames(UnitSystem::Imperial)[kPosX], "Pos X (ft)");
    EXPECT_EQ(BuildSceneObjectColumnNames(UnitSystem::Metric)[kPosZ], "Pos Z (m)");
}

TEST(SceneObjectTableRows, OrderByShownLayerThenName) {
    MvrScene scene;
    const std::vector<SceneObject> objects = {MakeObject("1", "Cube 10", "Truss 2"),
                                              MakeObject("2", "Cube 9", "Truss 2"), MakeObject("3", "Z", "Truss 10"),
                                              MakeObject("4", "Y", "No Layer"), MakeObject("5", "X", "")};
    for (const auto& object : objects)
        scene.sceneObjects[object.uuid] = object;
    ObjectRows rows;
    rows.Fill(scene, UnitSystem::Metric);
    // "5" and "4" both show an empty layer, so they come first, ordered by name: X before Y.
    // Numbers inside texts compare by value, which puts "Truss 2" before "Truss 10" and "Cube 9"
    // before "Cube 10".
    EXPECT_EQ(rows.Uuids(), (std::vector<std::string>{"5", "4", "2", "1", "3"}));
}

TEST(SceneObjectTableApply, TypedCellsAndPickedFiles) {
    RecordingAdapter adapter;
    adapter.scene = ObjectScene();
    ObjectRows rows;
    rows.Fill(adapter.scene, UnitSystem::Metric);
    const MvrScene before = adapter.scene;
    rows.Type("R", kName, "Stage Left");
    rows.Type("R", kLayer, "Set");
    rows.Type("R", kPosX, "2");            // 2 m
    // The text differs from the shown cell, so the row does count as retyped. It is the distance
    // from the stored value that decides that nothing moves.
    rows.Type("P", kPosZ, "0.0039");       // 0.42 mm away: no change
    rows.Type("P", kYaw, "10.0\xC2\xB0");  // turned: |u| stays 2
    rows.Type("A", kPosY, "abc");          // unreadable: kept
    // A picked file arrives through the record's path and not through a typed cell, so the path
    // alone must be enough to mark the change.
    rows.Record("G").modelPath = "/chosen/new.glb";
    // A row whose object is gone, retyped: skipped.
    core::SceneObjectTableRow gone = rows.lines[0].record;
    gone.uuid = "gone";
    rows.Add(gone);
    rows.Type("gone", kName, "Ghost");
    EXPECT_TRUE(SceneObjectTableEditService::ApplyRows(adapter, rows, false).changed);
    // Three objects change, yet one undo step covers them all.
    EXPECT_EQ(adapter.undoSteps, std::vector<std::string>{"edit scene object"});

    const SceneObject& stage = adapter.scene.sceneObjects.at("R");
    EXPECT_EQ(stage.name, "Stage Left");
    EXPECT_EQ(stage.layer, "Set");
    EXPECT_FLOAT_EQ(stage.transform.o[0], 2000.0f);
    EXPECT_EQ(stage.transform.o[1], before.sceneObjects.at("R").transform.o[1]);
    // Editing the name, layer and position leaves the model path relative, even though the row
    // holds the path resolved against the base path.
    EXPECT_EQ(stage.modelFile, "models/stage.3ds");

    const SceneObject& box = adapter.scene.sceneObjects.at("P");
    EXPECT_EQ(box.modelFile, before.sceneObjects.at("P").modelFile);  // the primitive text, not its preview
    EXPECT_EQ(box.transform.o, before.sceneObjects.at("P").transform.o);
    EXPECT_NEAR(PlacementEulerDegrees(box.transform).yaw, 10.0f, 1e-3f);
    // The new yaw replaces the old 33.333 degrees, while the doubled u axis keeps its length.
    EXPECT_NEAR(Length(box.transform.u), 2.0f, 1e-4f);

    const SceneObject& screen = adapter.scene.sceneObjects.at("G");
    EXPECT_EQ(screen.modelFile, "/chosen/new.glb");
    // Picking a file replaces modelFile only; the geometry list stays as it was.
    EXPECT_EQ(screen.geometries, before.sceneObjects.at("G").geometries);
    EXPECT_EQ(adapter.scene.sceneObjects.at("A"), before.sceneObjects.at("A"));
}

TEST(SceneObjectTableApply, MovesWithinHalfAMillimetreAreNoChange) {
    struct Case {
        const char* text;
        bool changes;
    };
    // The stored X is 1000 mm. "1.0004" is 0.4 mm away and ignored, "1.0006" is 0.6 mm away and
    // stored, and "1.000" repeats the shown text.
    for (const Case& c : {Case{"1.0004", false}, Case{"1.0006", true}, Case{"1.000", false}}) {
        SCOPED_TRACE(c.text);
        RecordingAdapter adapter;
        SceneObject object = MakeObject("O", "Cube");
        object.transform.o = {1000.0f, 0.0f, 0.0f};
        adapter.scene.sceneObjects["O"] = object;
        ObjectRows rows;
        rows.Fill(adapter.scene, UnitSystem::Metric);
        rows.Type("O", kPosX, c.text);
        EXPECT_EQ(SceneObjectTableEditService::ApplyRows(adapter, rows, false).changed, c.changes);
        // An ignored move must not leave an empty undo step behind, so the count follows the
        // expected change.
        EXPECT_EQ(adapter.undoSteps.size(), c.changes ? 1u : 0u);
    }
}

}  // namespace
