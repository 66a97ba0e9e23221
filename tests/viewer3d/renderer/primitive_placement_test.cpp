// Generated cylinders through the renderer's own mesh builder with the part
// and placement matrices it draws them with: a cylinder's height runs along
// its part's z, so a rider pipe lies along the axis its placement turns z
// onto, and a tapered cylinder is as large as its text says.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "core/scene_edit/primitive_objects.h"
#include "viewer3d/renderer/viewer3d_controller.h"
#include "viewer3d/resources/scene_bounds.h"

namespace {

// The world box, in metres, of a part mesh (millimetres) drawn with the
// part matrix under the placement (offset in millimetres).
std::array<float, 6> WorldBox(const Mesh& mesh, const Matrix& placement, const Matrix& part) {
    const Matrix world = MultiplyMatrix(PlacementInMetres(placement), part);
    std::array<float, 6> box{std::numeric_limits<float>::max(),    std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::max(),    std::numeric_limits<float>::lowest(),
                             std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
    for (std::size_t i = 0; i + 2 < mesh.vertices.size(); i += 3) {
        const std::array<float, 3> p = TransformPoint(world, mesh.vertices[i] * 0.001f, mesh.vertices[i + 1] * 0.001f,
                                                      mesh.vertices[i + 2] * 0.001f);
        for (int k = 0; k < 3; ++k) {
            box[k] = std::min(box[k], p[k]);
            box[k + 3] = std::max(box[k + 3], p[k]);
        }
    }
    return box;
}

TEST(PrimitivePlacement, PipesAndTaperedCylindersHaveTheirSizeAlongTheirAxes) {
    Viewer3DController controller;
    Matrix pipePlacement;  // as the rider import places a pipe: w onto x
    pipePlacement.u = {0, 0, -1};
    pipePlacement.v = {0, 1, 0};
    pipePlacement.w = {1, 0, 0};
    pipePlacement.o = {3000, 2000, 9000};
    Matrix pipePart = scene_object_primitives::CylinderScaleMatrix(0.025, 14.0);

    struct Case {
        std::string spec;
        Matrix placement;
        Matrix part;
        std::array<float, 3> centre, size;
    };
    const Case cases[] = {
        {"primitive:cylinder", pipePlacement, pipePart, {3, 2, 9}, {14, 0.05f, 0.05f}},
        {scene_object_primitives::BuildTaperedCylinderSpec(0.25, 0.5, 1.0), Matrix{}, Matrix{}, {0, 0, 0}, {1, 1, 1}},
        {scene_object_primitives::BuildTaperedCylinderSpec(0.005, 0.01, 0.02),
         Matrix{},
         Matrix{},
         {0, 0, 0},
         {0.02f, 0.02f, 0.02f}},
    };
    for (const Case& c : cases) {
        Mesh* mesh = controller.GetPrimitiveGeometryMesh(c.spec);
        ASSERT_TRUE(mesh) << c.spec;
        const std::array<float, 6> box = WorldBox(*mesh, c.placement, c.part);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(box[k + 3] - box[k], c.size[k], c.size[k] * 0.02f) << c.spec << " axis " << k;
            EXPECT_NEAR((box[k + 3] + box[k]) / 2, c.centre[k], 1e-3f) << c.spec << " axis " << k;
        }
    }
}

}  // namespace
