// The cylinder texts the export turns into the metre form of its GLB
// files: millimetre texts are divided, texts whose sizes are all at most 20
// (metres already, as the size dialog writes small cylinders) are kept.

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "core/scene_edit/primitive_objects.h"
#include "mvr/export/mvr_export_writers.h"

namespace {

TEST(ExportCylinderUnits, MillimetresAreDividedAndMetreTextsKept) {
    const std::pair<std::string, std::string> cases[] = {
        {"primitive:cylinder;top=250.000000;bottom=500.000000;height=1000.000000",
         "primitive:cylinder;top=0.250000;bottom=0.500000;height=1.000000"},
        {"Primitive:Cylinder;top=50;bottom=20;height=100;axis=x",
         "primitive:cylinder;top=0.050000;bottom=0.020000;height=0.100000;axis=x"},
        {scene_object_primitives::BuildTaperedCylinderSpec(0.01, 0.015, 0.02),
         "primitive:cylinder;top=0.010000;bottom=0.015000;height=0.020000"},
        {"primitive:cylinder", "primitive:cylinder"},
        {"primitive:cylinder;axis=z", "primitive:cylinder;axis=z"},
    };
    for (const auto& [text, converted] : cases) {
        EXPECT_EQ(ConvertCylinderSpecToMetres(text), converted) << text;
    }
}

}  // namespace
