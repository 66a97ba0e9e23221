// Generated cubes, cylinders and spheres as scene objects on "3D Objects".

#include <algorithm>
#include <functional>
#include <iostream>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/scene/primitive_mesh.h"
#include "core/scene_edit/primitive_objects.h"
#include "scene_edit_test_support.h"
#include "test_support.h"

namespace {

using sceneedittest::SceneEditTest;
namespace sop = scene_object_primitives;

// Checks how generated shapes are described, both as objects in a scene and as plain spec text.
// The scene tests call the Add functions and then look at names, the layer and the single geometry
// part, where the size sits either in a scale matrix or in the text itself. The spec tests need no
// scene: they build texts, read them back into metres, feed them to the mesh builder and try odd
// input against fallbacks and the 0.01 m minimum. Matrix{} serves as the unscaled case, which
// reads as a cylinder of radius 0.5 and height 1.
Matrix Diagonal(float x, float y, float z) {
    Matrix m;
    m.u = {x, 0, 0};
    m.v = {0, y, 0};
    m.w = {0, 0, z};
    return m;
}

// The pointers lead into the scene's own map, so they hold only until the scene is cleared or the
// objects are removed. Sorting is by bytes, which matches the numbering only up to nine copies:
// "Cube 10" would come before "Cube 2".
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
        {[&] {
             sop::AddCubes(config, {2.0, 1.0, 0.5, 3});
         },
         {"Cube 1", "Cube 2", "Cube 3"},
         "primitive:cube",
         Diagonal(2.0f, 1.0f, 0.5f)},
        {[&] {
             // Zero and negative edges are raised to the minimum of 0.01, while the valid third
             // edge of 1.0 is kept.
             sop::AddCubes(config, {0.0, -1.0, 1.0, 1});
         },
         {"Cube"},
         "primitive:cube",
         Diagonal(0.01f, 0.01f, 1.0f)},
        {[&] {
             // Radii that differ by only 0.0000001 count as equal, so this is a plain cylinder
             // whose matrix holds the diameter 1.0 and the height 2.0.
             sop::AddCylinders(config, {0.5, 0.5000001, 2.0, 1});
         },
         {"Cylinder"},
         "primitive:cylinder",
         Diagonal(1.0f, 1.0f, 2.0f)},
        {[&] {
             // Clearly different radii cannot be expressed by scaling a plain cylinder, so the
             // text carries the sizes in millimetres and the matrix stays unscaled.
             sop::AddCylinders(config, {0.25, 0.5, 1.0, 2});
         },
         {"Cylinder 1", "Cylinder 2"},
         "primitive:cylinder;top=250.000000;bottom=500.000000;height=1000.000000",
         Matrix{}},
        {[&] {
             // The parameter is a radius, so 1.0 gives a scale of 2.0 along each axis.
             sop::AddSpheres(config, {1.0, 1});
         },
         {"Sphere"},
         "primitive:sphere",
         Diagonal(2.0f, 2.0f, 2.0f)},
    };
    for (const Case& c : cases) {
        // Clearing also drops the layer of the previous case, so each case has to create its own;
        // the layer count of 1 below relies on that.
        config.GetScene().Clear();
        c.add();
        const std::vector<const SceneObject*> objects = ObjectsByName(config.GetScene());
        ASSERT_EQ(objects.size(), c.names.size()) << c.spec;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const SceneObject& object = *objects[i];
            EXPECT_EQ(object.name, c.names[i]);
            EXPECT_EQ(object.layer, "3D Objects");
            EXPECT_TRUE(object.modelFile.empty());
            // The object itself stays unscaled at the origin; the size belongs to its geometry
            // part alone.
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
    // A count of 0 adds no object but still creates the layer. "3d objects" differs in case and is
    // not reused, which makes two layers.
    sop::AddSpheres(config, {1.0, 0});
    EXPECT_TRUE(config.GetScene().sceneObjects.empty());
    EXPECT_EQ(config.GetScene().layers.size(), 2u);
    sop::AddSpheres(config, {1.0, 2});
    EXPECT_EQ(config.GetScene().layers.size(), 2u);
    EXPECT_EQ(config.GetScene().sceneObjects.size(), 2u);
}

TEST(PrimitiveSpecs, TaperedTextsAreClassicMillimetresOrMetresWhenTiny) {
    struct Case {
        double top, bottom, height;
        std::string text;
    };
    const Case cases[] = {
        {0.25, 0.5, 1.0, "primitive:cylinder;top=250.000000;bottom=500.000000;height=1000.000000"},
        // A length below the minimum is raised to 0.01 m first.
        {0.0, -1.0, 2.0, "primitive:cylinder;top=10.000000;bottom=10.000000;height=2000.000000"},
        // All three at most 20 mm: the readers take such texts as metres.
        {0.01, 0.015, 0.02, "primitive:cylinder;top=0.010000;bottom=0.015000;height=0.020000"},
        {0.01, 0.015, 0.021, "primitive:cylinder;top=10.000000;bottom=15.000000;height=21.000000"},
    };
    // Changes the global locale for the rest of the test, since the written texts must keep a
    // decimal point even where numbers are normally printed with a comma.
    testsupport::ScopedGlobalLocale comma("de_DE.UTF-8");
    if (!comma.ok()) {
        std::cout << "no comma-decimal locale installed: texts checked in the C locale only\n";
    }
    for (const Case& c : cases) {
        const std::string text = sop::BuildTaperedCylinderSpec(c.top, c.bottom, c.height);
        EXPECT_EQ(text, c.text);
        // What is written reads back as what was asked (after the minimum).
        const sop::CylinderParameters back = sop::ReadCylinderParameters(text, Matrix{});
        EXPECT_NEAR(back.topRadius, std::max(c.top, 0.01), 1e-9) << text;
        EXPECT_NEAR(back.bottomRadius, std::max(c.bottom, 0.01), 1e-9) << text;
        EXPECT_NEAR(back.height, std::max(c.height, 0.01), 1e-9) << text;
        // The text holds no number of copies, so reading it back gives a count of 1.
        EXPECT_EQ(back.count, 1);
    }
}

TEST(PrimitiveSpecs, TheRendererMeshOfATinyTaperedCylinderHasItsOwnSize) {
    // Both texts name a cylinder 20 mm high; the mesh builder works in mm.
    for (const std::string text : {sop::BuildTaperedCylinderSpec(0.01, 0.005, 0.02),
                                   std::string("primitive:cylinder;top=300;bottom=200;height=20")}) {
        Mesh mesh;
        // The mesh builder expects the text without its "primitive:" prefix.
        ASSERT_TRUE(BuildPrimitiveMesh(text.substr(std::string("primitive:").size()), mesh)) << text;
        float low = std::numeric_limits<float>::max(), high = std::numeric_limits<float>::lowest();
        // Vertices are stored flat as x, y, z, so starting at 2 and stepping by 3 visits just the
        // z values.
        for (std::size_t i = 2; i < mesh.vertices.size(); i += 3) {
            low = std::min(low, mesh.vertices[i]);
            high = std::max(high, mesh.vertices[i]);
        }
        EXPECT_NEAR(high - low, 20.0f, 1e-3f) << text;
    }
}

TEST(PrimitiveSpecs, SpecValuesReadAnyOrderAndSeparatorWithFallbacks) {
    const std::string mixed = "primitive:cylinder&height=2000,top=300";
    struct Case {
        std::string spec, key;
        double expected;
    };
    // No text contains -7, so that result can only be the fallback. It is returned for a missing
    // key, an empty value, letters and a number too large for a double, while "12.5mm" still
    // yields its leading number.
    const Case cases[] = {
        {mixed, "top", 300},
        {mixed, "height", 2000},
        {mixed, "bottom", -7},
        {"primitive:cylinder;top=;bottom=abc", "top", -7},
        {"primitive:cylinder;top=;bottom=abc", "bottom", -7},
        {"primitive:cylinder;top=12.5mm", "top", 12.5},
        {"primitive:cylinder;top=1e400", "top", -7},   // beyond the double range
        {"primitive:cylinder;top=1e60", "top", 1e60},  // beyond float, within double
        {"", "top", -7},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(GetSpecValue(c.spec, c.key, -7), c.expected) << c.spec << " " << c.key;
    }
}

TEST(PrimitiveSpecs, KindsFollowTheTrimmedLowerCasedStart) {
    using K = sop::PrimitiveKind;
    // Only the start has to match: "cube_large" is still a cube, but a path in front of the prefix
    // makes the text no primitive at all.
    const std::pair<std::string, K> cases[] = {
        {" PRIMITIVE:CUBE ", K::Cube},
        {"primitive:cube_large", K::Cube},
        {"\tprimitive:sphere", K::Sphere},
        {"PRIMITIVE:CYLINDER;TOP=1;BOTTOM=2;HEIGHT=3", K::Cylinder},
        {"primitive:cone", K::None},
        {"models/primitive:cube", K::None},
        {"", K::None},
    };
    for (const auto& [text, kind] : cases) {
        EXPECT_EQ(sop::IdentifyPrimitiveKind(text), kind) << "'" << text << "'";
    }
    // Only ASCII letters are lowered; the two bytes of the accented capital pass through
    // unchanged, so the UTF-8 text stays intact.
    EXPECT_EQ(sop::TrimAndLower("  Pipe \xC3\x89 3\n"), "pipe \xC3\x89 3");
}

TEST(PrimitiveSpecs, CylinderParametersFromTextOrMatrixNeverBelowTheMinimum) {
    Matrix zeros;
    zeros.u = zeros.v = zeros.w = {0, 0, 0};
    Matrix rotated = sop::CylinderScaleMatrix(0.3, 2.0);
    // Radii are taken from the lengths of the axis vectors, not from the diagonal: a u of length
    // 0.6 gives radius 0.3 wherever it points.
    rotated.u = {0, 0.6f, 0};  // the same lengths along other axes
    rotated.v = {-0.6f, 0, 0};
    struct Case {
        std::string spec;
        Matrix geometry;
        double top, bottom, height;
    };
    // A key that is missing or unreadable falls back to the matrix, one value at a time: "top=300"
    // gives 0.3 from the text, with 0.5 and 1.0 from the unscaled matrix. The minimum is applied
    // last, so zero axes and negative numbers both end at 0.01.
    const Case cases[] = {
        {"primitive:cylinder", sop::CylinderScaleMatrix(0.5, 2.0), 0.5, 0.5, 2.0},
        {"primitive:cylinder", rotated, 0.3, 0.3, 2.0},
        {"primitive:cylinder;top=300", Matrix{}, 0.3, 0.5, 1.0},
        {"primitive:cylinder;top=abc;bottom=250", Matrix{}, 0.5, 0.25, 1.0},
        {"primitive:cylinder;top=abc", zeros, 0.01, 0.01, 0.01},
        {"primitive:cylinder;top=0;bottom=-4;height=0", Matrix{}, 0.01, 0.01, 0.01},
    };
    for (const Case& c : cases) {
        const sop::CylinderParameters p = sop::ReadCylinderParameters(c.spec, c.geometry);
        EXPECT_NEAR(p.topRadius, c.top, 1e-6) << c.spec;
        EXPECT_NEAR(p.bottomRadius, c.bottom, 1e-6) << c.spec;
        EXPECT_NEAR(p.height, c.height, 1e-6) << c.spec;
        EXPECT_TRUE(std::isfinite(p.topRadius) && std::isfinite(p.bottomRadius) && std::isfinite(p.height));
    }
}

}  // namespace
