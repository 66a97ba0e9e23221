#pragma once
// Scene objects whose shape is a generated cube, cylinder or sphere: the
// parameter records of their dialogs, the specification texts stored as the
// file of their one geometry part, the scale matrices that size the unit
// meshes, and the adders. Nothing here pushes an undo step or refreshes a
// view; the caller does both.

#include <array>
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
// "primitive:cylinder;top=T;bottom=B;height=H", millimetres in "%f" form
// (classic locale). When none of the three exceeds 20 mm they are written in
// metres instead, since every reader takes such small sizes as metres.
std::string BuildTaperedCylinderSpec(double topRadius, double bottomRadius, double height);

// What a specification text names.
enum class PrimitiveKind : int { None = 0, Sphere = 1, Cube = 2, Cylinder = 3 };

// Blanks at both ends removed, ASCII letters lower-cased.
std::string TrimAndLower(const std::string& text);
// The kind whose specification the trimmed, lower-cased text begins with.
PrimitiveKind IdentifyPrimitiveKind(const std::string& text);
// The radii and height of a cylinder (metres, count 1): the text's values
// (`core::CylinderSpecReading::kFirstKey`) in millimetres (metres when none of
// those given exceeds 20), else what the geometry matrix's axes give; never
// below 0.01 m.
CylinderParameters ReadCylinderParameters(const std::string& spec, const Matrix& geometry);

// Adds a layer record of that name (random UUID, no colour) unless one has
// exactly that name.
void EnsureLayer(MvrScene& scene, const std::string& layerName);
// `count` objects with random UUIDs on the layer, each with the one geometry
// part (specification, matrix) at the origin: the base name alone for one
// object, else "<base> 1", "<base> 2", ... Nothing for a count below 1.
void CreatePrimitiveObjects(MvrScene& scene, const std::string& layerName, const std::string& baseName,
                            const std::string& spec, const Matrix& geometry, int count);

// The vector divided by its own length and multiplied by `length`; (length,
// 0, 0) when the vector is shorter than 0.000001.
std::array<float, 3> ScaledDirection(const std::array<float, 3>& vector, double length);
// The length of an axis, 0 when it is not finite.
double AxisLength(const std::array<float, 3>& axis);
// The length of a geometry part's axis as the placement shows it.
double PlacedAxisLength(const Matrix& placement, const std::array<float, 3>& partAxis);
// The part axis rescaled so that the placement shows it `length` long; a
// part axis that shows no length becomes ScaledDirection of it.
std::array<float, 3> PartAxisWithPlacedLength(const Matrix& placement, const std::array<float, 3>& partAxis,
                                              double length);

// On the layer "3D Objects" (made when missing): "Cube", "Cylinder" (plain
// when both radii agree within 0.000001, else tapered with an identity
// geometry matrix) and "Sphere" objects.
void AddCubes(ConfigManager& config, const CubeParameters& parameters);
void AddCylinders(ConfigManager& config, const CylinderParameters& parameters);
void AddSpheres(ConfigManager& config, const SphereParameters& parameters);

}  // namespace scene_object_primitives
