/*
 * Turns sizes in metres into scene objects with generated shapes, and reads cylinder sizes back.
 * Each adder builds a pair of specification text and geometry matrix and hands it to
 * AddPrimitives, which sees to the layer before it creates the objects. Cubes, spheres and plain
 * cylinders carry their size in the matrix; a tapered cylinder carries it in the text.
 * ReadCylinderParameters therefore takes each size from the text first and from the matrix
 * otherwise.
 */
#include "core/scene_edit/primitive_objects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

#include "core/base/uuid_utils.h"
#include "core/config/config_manager.h"
#include "core/scene/primitive_mesh.h"
#include "core/scene_edit/scene_add.h"

namespace scene_object_primitives {

namespace {

constexpr double kMinimumLength = 0.01;

// Zero and negative sizes become 0.01 m, which keeps such input from producing a matrix axis
// without length or direction.
float AtLeastMinimum(double metres) { return static_cast<float>(std::max(metres, kMinimumLength)); }

Matrix Diagonal(float x, float y, float z) {
    Matrix matrix;
    matrix.u = {x, 0.0f, 0.0f};
    matrix.v = {0.0f, y, 0.0f};
    matrix.w = {0.0f, 0.0f, z};
    return matrix;
}

// "%f" in the classic locale, whatever the process's locale.
std::string FixedSix(double value) {
    std::ostringstream out;
    // A locale with decimal commas and digit grouping could write 1500 as "1.500,000000", and the
    // stored text has to read the same everywhere.
    out.imbue(std::locale::classic());
    out << std::fixed << std::setprecision(6) << value;
    return out.str();
}

void AddPrimitives(ConfigManager& config, const std::string& baseName, const std::string& spec, const Matrix& geometry,
                   int count) {
    MvrScene& scene = config.GetScene();
    EnsureLayer(scene, kPrimitiveLayer);
    CreatePrimitiveObjects(scene, kPrimitiveLayer, baseName, spec, geometry, count);
}

}  // namespace

// Squares in double, since a float axis of 1e30 would overflow when squared in float. An axis
// holding NaN or infinity measures 0, which sends the callers below into their no-length branches.
double AxisLength(const std::array<float, 3>& axis) {
    const double x = axis[0], y = axis[1], z = axis[2];
    const double length = std::sqrt(x * x + y * y + z * z);
    return std::isfinite(length) ? length : 0.0;
}

// Keeps the direction and replaces the length: (0, 3, 4) with length 10 has own length 5, so
// factor 2 makes it (0, 6, 8). Too short a vector has no usable direction, so X is taken.
std::array<float, 3> ScaledDirection(const std::array<float, 3>& vector, double length) {
    const double own = AxisLength(vector);
    if (own < 0.000001) {
        return {static_cast<float>(length), 0.0f, 0.0f};
    }
    const double factor = length / own;
    return {static_cast<float>(vector[0] * factor), static_cast<float>(vector[1] * factor),
            static_cast<float>(vector[2] * factor)};
}

namespace {

std::array<float, 3> Placed(const Matrix& placement, const std::array<float, 3>& axis) {
    Matrix part;
    part.u = axis;
    return MultiplyMatrix(placement, part).u;
}

}  // namespace

double PlacedAxisLength(const Matrix& placement, const std::array<float, 3>& partAxis) {
    return AxisLength(Placed(placement, partAxis));
}

// The placed length grows in proportion to the part axis, so one division finds the factor. Under
// a placement that doubles, a part axis 1.5 long shows 3; asked for 6, the factor is 2 and the
// part axis becomes 3 long.
std::array<float, 3> PartAxisWithPlacedLength(const Matrix& placement, const std::array<float, 3>& partAxis,
                                              double length) {
    const double shown = PlacedAxisLength(placement, partAxis);
    if (shown < 0.000001) {
        return ScaledDirection(partAxis, length);
    }
    const double factor = length / shown;
    return {static_cast<float>(partAxis[0] * factor), static_cast<float>(partAxis[1] * factor),
            static_cast<float>(partAxis[2] * factor)};
}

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

// The unit is chosen for the three sizes together, as the reader does. 0.012, 0.015 and 0.018 m
// give 12, 15 and 18, all within the metre limit, and are written as 0.012000, 0.015000 and
// 0.018000; a height of 1 m gives 1000 and keeps all three in millimetres.
std::string BuildTaperedCylinderSpec(double topRadius, double bottomRadius, double height) {
    double values[] = {std::max(topRadius, kMinimumLength) * 1000.0, std::max(bottomRadius, kMinimumLength) * 1000.0,
                       std::max(height, kMinimumLength) * 1000.0};
    if (std::max({values[0], values[1], values[2]}) <= kLargestMetreSize) {
        for (double& value : values)
            value /= 1000.0;
    }
    return std::string(kCylinderSpec) + ";top=" + FixedSix(values[0]) + ";bottom=" + FixedSix(values[1]) +
           ";height=" + FixedSix(values[2]);
}

std::string TrimAndLower(const std::string& text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    std::string out = text.substr(begin, end - begin);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Only the beginning counts, so "primitive:cylinder;top=500" is a cylinder. The prefixes must be
// lower-case, as the text is lowered first.
PrimitiveKind IdentifyPrimitiveKind(const std::string& text) {
    const std::string n = TrimAndLower(text);
    const auto begins = [&](const char* prefix) { return n.rfind(prefix, 0) == 0; };
    if (begins(kSphereSpec))
        return PrimitiveKind::Sphere;
    if (begins(kCubeSpec))
        return PrimitiveKind::Cube;
    if (begins(kCylinderSpec))
        return PrimitiveKind::Cylinder;
    return PrimitiveKind::None;
}

CylinderParameters ReadCylinderParameters(const std::string& spec, const Matrix& geometry) {
    // The u and v axes hold diameters, so half their average is the radius: axes 2 and 2 long give
    // 4 / 4 = 1 m, kept here as 1000 mm.
    const double radiusFallback =
        std::max(kMinimumLength, (AxisLength(geometry.u) + AxisLength(geometry.v)) / 4.0) * 1000.0;
    const double heightFallback = std::max(kMinimumLength, AxisLength(geometry.w)) * 1000.0;
    const core::CylinderSpec read =
        core::ReadCylinderSpec(spec, core::CylinderSpecReading::kFirstKey).value_or(core::CylinderSpec{});
    const std::optional<double> written[] = {read.top, read.bottom, read.height};
    const double fallbacks[] = {radiusFallback, radiusFallback, heightFallback};
    double values[3];
    bool given[3];
    // Stays at -1 when the text gives no finite size, which rules out the metre reading below.
    double largestGiven = -1.0;
    for (int i = 0; i < 3; ++i) {
        values[i] = written[i].value_or(std::nan(""));
        given[i] = std::isfinite(values[i]);
        if (given[i]) {
            largestGiven = std::max(largestGiven, values[i]);
        } else {
            values[i] = fallbacks[i];
        }
    }
    // The writer puts sizes of at most 20 mm down in metres.
    const bool givenInMetres = largestGiven >= 0.0 && largestGiven <= kLargestMetreSize;
    for (int i = 0; i < 3; ++i) {
        // Only written values can be in metres; the fallbacks already are millimetres. With just
        // "top=0.5" given, the top becomes 500 mm and then 0.5 m, while a fallback of 15 mm is
        // left as 15.
        const double millimetres = given[i] && givenInMetres ? values[i] * 1000.0 : values[i];
        values[i] = std::max(kMinimumLength, millimetres / 1000.0);
    }
    return {values[0], values[1], values[2], 1};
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
    AddPrimitives(config, "Cube", kCubeSpec, CubeScaleMatrix(parameters.length, parameters.height, parameters.width),
                  parameters.count);
}

void AddCylinders(ConfigManager& config, const CylinderParameters& parameters) {
    // Equal radii use the plain specification and let the matrix size it. Otherwise the text holds
    // the real sizes, and a scale matrix on top would apply them a second time.
    if (std::fabs(parameters.topRadius - parameters.bottomRadius) < 0.000001) {
        AddPrimitives(config, "Cylinder", kCylinderSpec, CylinderScaleMatrix(parameters.topRadius, parameters.height),
                      parameters.count);
        return;
    }
    AddPrimitives(config, "Cylinder",
                  BuildTaperedCylinderSpec(parameters.topRadius, parameters.bottomRadius, parameters.height), Matrix{},
                  parameters.count);
}

void AddSpheres(ConfigManager& config, const SphereParameters& parameters) {
    AddPrimitives(config, "Sphere", kSphereSpec, SphereScaleMatrix(parameters.radius), parameters.count);
}

}  // namespace scene_object_primitives
