#pragma once
// Generated geometry: placeholder meshes by primitive name (millimetres, for
// missing models and primitive scene objects), the primitive data written as
// GLB files (metres), and the recognition and naming of primitive model
// references ("primitive:cube", "primitive:sphere", "primitive:cylinder;...").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/scene/mesh.h"

// Positions (x, y, z per vertex, metres) and a 16-bit triangle list.
struct PrimitiveMeshData {
    std::vector<float> positions;
    std::vector<std::uint16_t> indices;
};

// ---- placeholder meshes (millimetres) ----

// Builds the placeholder for a primitive name (case-insensitive): "cube",
// "base", "base1_1", "conventional", "conventional1_1" give a 1000 mm box;
// "cylinder", "yoke", "scanner", "scanner1_1", "pigtail" a cylinder of radius
// 500 and height 1000; "cylinder;top=..;bottom=..;height=.." (also after
// ",", "&" or "?") a tapered cylinder (millimetres, or metres when no size
// exceeds 20); "sphere", "head" a sphere of radius
// 500. Returns false and leaves `mesh` untouched for any other name.
bool BuildPrimitiveMesh(const std::string& name, Mesh& mesh);

// Box centred on the origin with the given sizes.
Mesh BuildBoxMesh(float sx, float sy, float sz);
// Cylinder along z centred on the origin; negative radii count as 0, fewer
// than 3 segments as 3. Triangles face outward.
Mesh BuildTaperedCylinderMesh(float topRadius, float bottomRadius, float height, int segments);
Mesh BuildCylinderMesh(float radius, float height, int segments);
// Sphere with poles on z; fewer than 3 rings or segments count as 3.
Mesh BuildSphereMesh(float radius, int rings, int segments);

// The number after the first "key=" in `spec` (up to ";", "," or "&"), or
// `fallback` when there is none, it is empty or it does not read as a number.
float GetPrimitiveParam(const std::string& spec, const std::string& key, float fallback);
// The same reading in double precision: the value of a parameter of a
// primitive specification (the object size dialogs read the cylinder sizes
// with it); the one reader behind both.
double GetSpecValue(std::string_view spec, std::string_view key, double fallback);
// The text after the first "key=" up to ";", "," or "&" (or the end).
std::optional<std::string_view> FindPrimitiveParamText(std::string_view spec, std::string_view key);

// The sizes of a cylinder text are millimetres, except when none of the three
// exceeds this: then they are metres.
inline constexpr float kLargestMetreSize = 20.0f;

// ---- primitive data for GLB files (metres) ----

PrimitiveMeshData BuildUnitCubeData();
PrimitiveMeshData BuildUnitSphereData();
// 32-segment cylinder; axis code 0 = x, 1 = y, anything else = z.
PrimitiveMeshData BuildCylinderData(float topRadius, float bottomRadius, float height, int axis);

// ---- primitive references ----

// Blanks at both ends removed, backslashes turned into "/", lower-cased.
std::string NormalizeModelRef(const std::string& ref);
// Take a normalised reference.
bool IsCubeRef(const std::string& normalized);
bool IsSphereRef(const std::string& normalized);
bool IsCylinderRef(const std::string& normalized);

// Reduces a primitive reference (a specification or the name of a generated
// file) to "primitive:sphere", "primitive:cube" or "primitive:cylinder".
// Returns false and leaves `spec` unchanged for anything else.
bool IdentifyPrimitiveSpec(const std::string& ref, std::string& spec);

namespace core {

// How the sizes of a cylinder specification are found in its text.
enum class CylinderSpecReading {
    // A text that begins with "primitive:cylinder" once trimmed and
    // lower-cased; after its first ";", parts "key=value" separated by ";"
    // ("top", "bottom", "height", "axis"). A size part counts when its value
    // reads as a positive finite float, a later one over an earlier one; an
    // axis part when its value is "x", "y" or "z".
    kParts,
    // Any text as written: the value after the first "key=" anywhere (up to
    // ";", "," or "&"), when it reads as a number (double precision; the
    // sign is not looked at). No axis.
    kFirstKey,
    // The same, in float precision (values beyond the float range do not
    // read).
    kFirstKeyFloat,
};

// What a cylinder specification names, as written (no unit turned, no
// default put in).
struct CylinderSpec {
    std::optional<double> top;
    std::optional<double> bottom;
    std::optional<double> height;
    // Whether a size part is there at all, read or not (kParts).
    bool namesSize = false;
    // 'x', 'y' or 'z'; 'y' when no axis part names one.
    char axis = 'y';
};

// The one reader of cylinder specifications ("primitive:cylinder;top=..;
// bottom=..;height=..;axis=x|y|z"). Nothing when the reading is kParts and
// the text is no "primitive:cylinder" specification.
std::optional<CylinderSpec> ReadCylinderSpec(std::string_view text,
                                             CylinderSpecReading reading = CylinderSpecReading::kParts);

// A cylinder as the generated meshes take a specification: radii and height
// in metres and the axis (0 x, 1 y, 2 z).
struct CylinderShape {
    float top = 0.5f;
    float bottom = 0.5f;
    float height = 1.0f;
    int axis = 1;
};
// The sizes that the specification does not name are 0.5, 0.5 and 1; when
// the largest of the three is above 20 all three are taken as millimetres
// and turned into metres.
CylinderShape CylinderShapeOf(const CylinderSpec& spec);

}  // namespace core

// The cylinder that a "primitive:cylinder" specification names, as the
// generated meshes take it: the sizes and the axis it does not name are
// 0.5, 0.5, 1 and y (all of them for any other text), millimetres turned
// into metres as CylinderShapeOf does.
core::CylinderShape ParseCylinderSpec(const std::string& spec);

// The leading decimal number of `text` when it reads, is finite and above 0;
// otherwise `fallback`.
float ParsePositiveFloat(const std::string& text, float fallback);

// Reads the longest leading decimal floating-point number of `text` (leading
// white space skipped, optional sign), independent of the process locale.
// False when none reads or it is outside the float range.
bool ParseLeadingFloat(std::string_view text, float& value);
bool ParseLeadingDouble(std::string_view text, double& value);

// ASCII letters and digits lower-cased, every other byte "_".
std::string SlugifyKey(const std::string& key);
// "primitive_<kind>_<slug>.glb" for a specification and a key; the default
// name when the slug is empty; empty for anything but a specification.
std::string MakePrimitiveGlbFileName(const std::string& spec, const std::string& key);
// "corvalume_primitive_<kind>.glb" for a specification, else empty.
std::string GetDefaultPrimitiveGlbFileName(const std::string& spec);
