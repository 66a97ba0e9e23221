// Generated cubes, cylinders and spheres as scene objects on "3D Objects".

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/scene_edit/primitive_objects.h"
#include "scene_edit_test_support.h"

namespace {

using sceneedittest::SceneEditTest;
namespace sop = scene_object_primitives;

Matrix Diagonal(float x, float y, float z) {
    Matrix m;
    m.u = {x, 0, 0};
    m.v = {0, y, 0};
    m.w = {0, 0, z};
    return m;
}

std::vector<const SceneObject*> ObjectsByName(const MvrScene& scene) {
    std::vector<const SceneObject*> objects;
    for (const auto& [uuid, object] : scene.sceneObjects) {
        objects.push_back(&object);
    }
    std::sort(objects.begin(), objects.end(), [](auto* a, auto* b) { return a->name < b->name; });
    return objects;
}

TEST_F(SceneEditTest, PrimitivesAreNamedPlacedAndSizedByTheirGeometryPart) {
    struct Case {
        std::function<void()> add;
        std::vector<std::string> names;
        std::string spec;
        Matrix geometry;
    };
    const Case cases[] = {
        {[&] { sop::AddCubes(config, {2.0, 1.0, 0.5, 3}); }, {"Cube 1", "Cube 2", "Cube 3"}, "primitive:cube",
         Diagonal(2.0f, 1.0f, 0.5f)},
        {[&] { sop::AddCubes(config, {0.0, -1.0, 1.0, 1}); }, {"Cube"}, "primitive:cube",
         Diagonal(0.01f, 0.01f, 1.0f)},
        {[&] { sop::AddCylinders(config, {0.5, 0.5000001, 2.0, 1}); }, {"Cylinder"}, "primitive:cylinder",
         Diagonal(1.0f, 1.0f, 2.0f)},
        {[&] { sop::AddCylinders(config, {0.25, 0.5, 1.0, 2}); }, {"Cylinder 1", "Cylinder 2"},
         "primitive:cylinder;top=250.000000;bottom=500.000000;height=1000.000000", Matrix{}},
        {[&] { sop::AddSpheres(config, {1.0, 1}); }, {"Sphere"}, "primitive:sphere", Diagonal(2.0f, 2.0f, 2.0f)},
    };
    for (const Case& c : cases) {
        config.GetScene().Clear();
        c.add();
        const std::vector<const SceneObject*> objects = ObjectsByName(config.GetScene());
        ASSERT_EQ(objects.size(), c.names.size()) << c.spec;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const SceneObject& object = *objects[i];
            EXPECT_EQ(object.name, c.names[i]);
            EXPECT_EQ(object.layer, "3D Objects");
            EXPECT_TRUE(object.modelFile.empty());
            EXPECT_EQ(object.transform, Matrix{});
            ASSERT_EQ(object.geometries.size(), 1u);
            EXPECT_EQ(object.geometries[0].fileName, c.spec);
            EXPECT_EQ(object.geometries[0].transform, c.geometry) << c.spec;
            EXPECT_EQ(config.GetScene().sceneObjects.count(object.uuid), 1u);
        }
        ASSERT_EQ(config.GetScene().layers.size(), 1u);
        EXPECT_EQ(config.GetScene().layers.begin()->second.name, "3D Objects");
    }
    EXPECT_EQ(UndoSteps(), 0u);  // the caller pushes the step
}

TEST_F(SceneEditTest, ThePrimitiveLayerIsMadeOnceAndNamesCompareExactly) {
    Layer lower;
    lower.uuid = "lower";
    lower.name = "3d objects";
    config.GetScene().layers["lower"] = lower;
    sop::AddSpheres(config, {1.0, 0});
    EXPECT_TRUE(config.GetScene().sceneObjects.empty());
    EXPECT_EQ(config.GetScene().layers.size(), 2u);
    sop::AddSpheres(config, {1.0, 2});
    EXPECT_EQ(config.GetScene().layers.size(), 2u);
    EXPECT_EQ(config.GetScene().sceneObjects.size(), 2u);
}

}  // namespace
