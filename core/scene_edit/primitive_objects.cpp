#include "core/scene_edit/primitive_objects.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

#include "core/base/uuid_utils.h"
#include "core/config/config_manager.h"
#include "core/scene_edit/scene_add.h"

namespace scene_object_primitives {

namespace {

constexpr double kMinimumLength = 0.01;

float AtLeastMinimum(double metres) { return static_cast<float>(std::max(metres, kMinimumLength)); }

Matrix Diagonal(float x, float y, float z) {
    Matrix matrix;
    matrix.u = {x, 0.0f, 0.0f};
    matrix.v = {0.0f, y, 0.0f};
    matrix.w = {0.0f, 0.0f, z};
    return matrix;
}

// "%f" in the classic locale, whatever the process's locale.
std::string Millimetres(double metres) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::fixed << std::setprecision(6) << std::max(metres, kMinimumLength) * 1000.0;
    return out.str();
}

void AddPrimitives(ConfigManager& config, const std::string& baseName, const std::string& spec,
                   const Matrix& geometry, int count) {
    MvrScene& scene = config.GetScene();
    EnsureLayer(scene, kPrimitiveLayer);
    CreatePrimitiveObjects(scene, kPrimitiveLayer, baseName, spec, geometry, count);
}

}  // namespace

Matrix CubeScaleMatrix(double length, double height, double width) {
    return Diagonal(AtLeastMinimum(length), AtLeastMinimum(height), AtLeastMinimum(width));
}

Matrix CylinderScaleMatrix(double radius, double height) {
    const float diameter = 2.0f * AtLeastMinimum(radius);
    return Diagonal(diameter, diameter, AtLeastMinimum(height));
}

Matrix SphereScaleMatrix(double radius) {
    const float diameter = 2.0f * AtLeastMinimum(radius);
    return Diagonal(diameter, diameter, diameter);
}

std::string BuildTaperedCylinderSpec(double topRadius, double bottomRadius, double height) {
    return std::string(kCylinderSpec) + ";top=" + Millimetres(topRadius) + ";bottom=" + Millimetres(bottomRadius) +
           ";height=" + Millimetres(height);
}

void EnsureLayer(MvrScene& scene, const std::string& layerName) {
    for (const auto& [uuid, layer] : scene.layers) {
        if (layer.name == layerName) {
            return;
        }
    }
    Layer layer;
    layer.uuid = GenerateRandomUuid();
    layer.name = layerName;
    scene.layers[layer.uuid] = layer;
}

void CreatePrimitiveObjects(MvrScene& scene, const std::string& layerName, const std::string& baseName,
                            const std::string& spec, const Matrix& geometry, int count) {
    for (int i = 0; i < count; ++i) {
        SceneObject object;
        object.uuid = GenerateRandomUuid();
        object.name = CopyName(baseName, count, i);
        object.layer = layerName;
        object.geometries.push_back({spec, geometry});
        scene.sceneObjects[object.uuid] = std::move(object);
    }
}

void AddCubes(ConfigManager& config, const CubeParameters& parameters) {
    AddPrimitives(config, "Cube", kCubeSpec,
                  CubeScaleMatrix(parameters.length, parameters.height, parameters.width), parameters.count);
}

void AddCylinders(ConfigManager& config, const CylinderParameters& parameters) {
    if (std::fabs(parameters.topRadius - parameters.bottomRadius) < 0.000001) {
        AddPrimitives(config, "Cylinder", kCylinderSpec,
                      CylinderScaleMatrix(parameters.topRadius, parameters.height), parameters.count);
        return;
    }
    AddPrimitives(config, "Cylinder",
                  BuildTaperedCylinderSpec(parameters.topRadius, parameters.bottomRadius, parameters.height),
                  Matrix{}, parameters.count);
}

void AddSpheres(ConfigManager& config, const SphereParameters& parameters) {
    AddPrimitives(config, "Sphere", kSphereSpec, SphereScaleMatrix(parameters.radius), parameters.count);
}

}  // namespace scene_object_primitives
