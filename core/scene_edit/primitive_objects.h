#pragma once
// Scene objects whose shape is a generated cube, cylinder or sphere: the
// parameter records of their dialogs, the specification texts stored as the
// file of their one geometry part, the scale matrices that size the unit
// meshes, and the adders. Nothing here pushes an undo step or refreshes a
// view; the caller does both.

#include <string>

#include "core/scene/scene_types.h"

class ConfigManager;

namespace scene_object_primitives {

inline constexpr const char* kPrimitiveLayer = "3D Objects";
inline constexpr const char* kCubeSpec = "primitive:cube";
inline constexpr const char* kCylinderSpec = "primitive:cylinder";
inline constexpr const char* kSphereSpec = "primitive:sphere";

// Lengths in metres.
struct CubeParameters {
    double length = 1.0;
    double height = 1.0;
    double width = 1.0;
    int count = 1;
};
struct CylinderParameters {
    double topRadius = 0.5;
    double bottomRadius = 0.5;
    double height = 1.0;
    int count = 1;
};
struct SphereParameters {
    double radius = 1.0;
    int count = 1;
};

// Diagonal scale matrices; every length is first raised to at least 0.01 m.
Matrix CubeScaleMatrix(double length, double height, double width);
Matrix CylinderScaleMatrix(double radius, double height);
Matrix SphereScaleMatrix(double radius);
// "primitive:cylinder;top=T;bottom=B;height=H", millimetres in "%f" form.
std::string BuildTaperedCylinderSpec(double topRadius, double bottomRadius, double height);

// Adds a layer record of that name (random UUID, no colour) unless one has
// exactly that name.
void EnsureLayer(MvrScene& scene, const std::string& layerName);
// `count` objects with random UUIDs on the layer, each with the one geometry
// part (specification, matrix) at the origin: the base name alone for one
// object, else "<base> 1", "<base> 2", ... Nothing for a count below 1.
void CreatePrimitiveObjects(MvrScene& scene, const std::string& layerName, const std::string& baseName,
                            const std::string& spec, const Matrix& geometry, int count);

// On the layer "3D Objects" (made when missing): "Cube", "Cylinder" (plain
// when both radii agree within 0.000001, else tapered with an identity
// geometry matrix) and "Sphere" objects.
void AddCubes(ConfigManager& config, const CubeParameters& parameters);
void AddCylinders(ConfigManager& config, const CylinderParameters& parameters);
void AddSpheres(ConfigManager& config, const SphereParameters& parameters);

}  // namespace scene_object_primitives
