/*
 * Builds boxes, cylinders and spheres, either as millimetre meshes with normals or as bare metre
 * positions with 16-bit indices, and reads the texts that name them. Number texts end in one
 * parser that works apart from the locale, and cylinder texts in one reader whose result keeps
 * "not named" distinct from a value until a caller puts in its defaults. Model references must be
 * normalised before they are tested, because the tests compare byte for byte with lower-case text.
 * Nothing is kept between calls.
 */
#include "core/scene/primitive_mesh.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <system_error>

#include "core/base/text_utils.h"

namespace {

bool StartsWith(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

bool IsOneOf(const std::string& text, std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return text == n; });
}

void PushTriangle(Mesh& m, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    m.indices.insert(m.indices.end(), {a, b, c});
}

// Narrows each index to 16 bits, so a shape built with it must stay within 65,536 vertices; the
// largest here, the unit sphere, has 325.
void PushTriangle(PrimitiveMeshData& d, int a, int b, int c) {
    d.indices.insert(d.indices.end(),
                     {static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b), static_cast<std::uint16_t>(c)});
}

void PushVertex(std::vector<float>& out, float x, float y, float z) { out.insert(out.end(), {x, y, z}); }

// The three primitive kinds in the order in which specifications are tested.
struct PrimitiveKind {
    std::string_view spec;         // "primitive:sphere"
    std::string_view defaultFile;  // "corvalume_primitive_sphere.glb"
    std::string_view keyedPrefix;  // "primitive_sphere_"
};

// None of the three specifications is the beginning of another, so a text can match one entry at
// most.
constexpr PrimitiveKind kKinds[] = {
    {"primitive:sphere", "corvalume_primitive_sphere.glb", "primitive_sphere_"},
    {"primitive:cube", "corvalume_primitive_cube.glb", "primitive_cube_"},
    {"primitive:cylinder", "corvalume_primitive_cylinder.glb", "primitive_cylinder_"},
};

// Expects a normalised text and looks at its beginning alone, so "primitive:cylinder;top=1" finds
// the cylinder entry. The pointer leads into the constant table and stays valid; null means no
// kind matched.
const PrimitiveKind* SpecKind(const std::string& normalized) {
    for (const PrimitiveKind& k : kKinds) {
        if (StartsWith(normalized, k.spec)) {
            return &k;
        }
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Placeholder meshes

namespace {

// The longest leading plain decimal number (no hexadecimal, infinity or NaN
// words), in the classic form whatever the process locale.
template <typename T>
bool ParseLeadingNumber(std::string_view text, T& value) {
    // std::from_chars neither skips white space nor takes a plus sign, so both are consumed here
    // before it runs.
    std::size_t pos = 0;
    while (pos < text.size() && IsAsciiSpace(text[pos])) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // Demanding a digit or a point keeps std::from_chars from accepting "inf" or "nan", and turns
    // away a second sign as in "+-5".
    if (pos >= text.size() || !(std::isdigit(static_cast<unsigned char>(text[pos])) || text[pos] == '.')) {
        return false;
    }
    T parsed = 0;
    const char* first = text.data() + pos;
    // Reading stops at the first character that cannot continue the number: "12.5mm" gives 12.5,
    // "1e3" gives 1000 and "0x10" gives 0. A lone "." or a value outside the range of T is an
    // error, and the caller's variable then keeps its old value.
    const auto result = std::from_chars(first, text.data() + text.size(), parsed, std::chars_format::general);
    if (result.ec != std::errc{} || result.ptr == first) {
        return false;
    }
    value = negative ? -parsed : parsed;
    return true;
}

}  // namespace

bool ParseLeadingFloat(std::string_view text, float& value) { return ParseLeadingNumber(text, value); }

bool ParseLeadingDouble(std::string_view text, double& value) { return ParseLeadingNumber(text, value); }

// The returned view points into `spec`, so that text must outlive it. For
// "cylinder;top=3,bottom=4" the key "top" gives "3". A key followed directly by a separator gives
// an empty view rather than nullopt, which is why callers test for both.
std::optional<std::string_view> FindPrimitiveParamText(std::string_view spec, std::string_view key) {
    const std::string needle = std::string(key) + "=";
    const std::size_t at = spec.find(needle);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t start = at + needle.size();
    const std::size_t end = spec.find_first_of(";,&", start);
    return spec.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

double GetSpecValue(std::string_view spec, std::string_view key, double fallback) {
    const std::optional<std::string_view> value = FindPrimitiveParamText(spec, key);
    double parsed = 0.0;
    if (!value || value->empty() || !ParseLeadingDouble(*value, parsed)) {
        return fallback;
    }
    return parsed;
}

// Parses as float from the start instead of narrowing a double, so a value such as 1e39, which a
// double could hold, yields the fallback.
float GetPrimitiveParam(const std::string& spec, const std::string& key, float fallback) {
    const std::optional<std::string_view> value = FindPrimitiveParamText(spec, key);
    float parsed = 0.0f;
    if (!value || value->empty() || !ParseLeadingFloat(*value, parsed)) {
        return fallback;
    }
    return parsed;
}

Mesh BuildBoxMesh(float sx, float sy, float sz) {
    Mesh m;
    const float a = sx / 2.0f, b = sy / 2.0f, c = sz / 2.0f;
    // Corners 0 to 3 go round the face at -c and 4 to 7 lie above them in the same order; the
    // index list relies on this. Three faces share each corner, so its normal is a blend of
    // theirs.
    m.vertices = {-a, -b, -c, a, -b, -c, a, b, -c, -a, b, -c, -a, -b, c, a, -b, c, a, b, c, -a, b, c};
    m.indices = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1,
                 1, 5, 6, 1, 6, 2, 2, 6, 7, 2, 7, 3, 3, 7, 4, 3, 4, 0};
    ComputeNormals(m);
    return m;
}

Mesh BuildTaperedCylinderMesh(float topRadius, float bottomRadius, float height, int segments) {
    const int n = std::max(segments, 3);
    const float half = height / 2.0f;
    const float rt = std::max(topRadius, 0.0f);
    const float rb = std::max(bottomRadius, 0.0f);
    Mesh m;
    m.vertices.reserve(static_cast<std::size_t>(2 + 2 * n) * 3);
    // Vertices 0 and 1 are the cap centres. Segment i then owns the pair 2 + 2i (top rim) and 3 +
    // 2i (bottom rim), and the index loop depends on this order.
    PushVertex(m.vertices, 0.0f, 0.0f, half);
    PushVertex(m.vertices, 0.0f, 0.0f, -half);
    for (int i = 0; i < n; ++i) {
        const float theta = static_cast<float>(i) * 6.2831855f / static_cast<float>(n);
        const float c = std::cos(theta), s = std::sin(theta);
        PushVertex(m.vertices, c * rt, s * rt, half);
        PushVertex(m.vertices, c * rb, s * rb, -half);
    }
    for (int i = 0; i < n; ++i) {
        const auto t = static_cast<std::uint32_t>(2 + 2 * i);
        const auto b = t + 1;
        // The remainder joins the last segment to the first without repeated vertices: with n = 24
        // and i = 23, t is 48 and t2 is 2.
        const auto t2 = static_cast<std::uint32_t>(2 + 2 * ((i + 1) % n));
        const auto b2 = t2 + 1;
        // Caps and side use the same rim vertices, so normals are smoothed over the rim. With a
        // radius of 0 a rim shrinks to one point, and its zero-area triangles add nothing to the
        // normals.
        PushTriangle(m, 0, t, t2);
        PushTriangle(m, 1, b2, b);
        PushTriangle(m, t, b, t2);
        PushTriangle(m, t2, b, b2);
    }
    ComputeNormals(m);
    return m;
}

Mesh BuildCylinderMesh(float radius, float height, int segments) {
    return BuildTaperedCylinderMesh(radius, radius, height, segments);
}

Mesh BuildSphereMesh(float radius, int rings, int segments) {
    const int R = std::max(rings, 3);
    const int S = std::max(segments, 3);
    Mesh m;
    // Each ring holds S + 1 vertices because the last column repeats the position of the first,
    // and each pole is a whole ring of vertices at practically one point. That keeps the grid
    // regular, so the index loop needs no special case for seam or poles.
    m.vertices.reserve(static_cast<std::size_t>(R + 1) * (S + 1) * 3);
    for (int i = 0; i <= R; ++i) {
        const float theta = (static_cast<float>(i) / static_cast<float>(R)) * 3.1415927f;
        for (int j = 0; j <= S; ++j) {
            const float phi = (static_cast<float>(j) / static_cast<float>(S)) * 2.0f * 3.1415927f;
            const float st = std::sin(theta);
            PushVertex(m.vertices, st * radius * std::cos(phi), st * radius * std::sin(phi), std::cos(theta) * radius);
        }
    }
    for (int i = 0; i < R; ++i) {
        for (int j = 0; j < S; ++j) {
            // Vertex c is at ring i, column j, and c + s1 is the vertex below it on the next ring.
            // With S = 24, ring 1 starts at index 25.
            const auto c = static_cast<std::uint32_t>(i * (S + 1) + j);
            const auto s1 = static_cast<std::uint32_t>(S + 1);
            PushTriangle(m, c, c + s1, c + 1);
            PushTriangle(m, c + 1, c + s1, c + s1 + 1);
        }
    }
    ComputeNormals(m);
    return m;
}

bool BuildPrimitiveMesh(const std::string& name, Mesh& mesh) {
    const std::string lower = ToLower(name);
    // Built aside and moved over at the end, so an unknown name leaves the caller's mesh alone. A
    // match replaces the whole Mesh, GPU handles included, without releasing them; a caller whose
    // mesh has GPU objects must deal with those first.
    Mesh built;
    if (IsOneOf(lower, {"cube", "base", "base1_1", "conventional", "conventional1_1"})) {
        built = BuildBoxMesh(1000.0f, 1000.0f, 1000.0f);
    } else if (IsOneOf(lower, {"cylinder", "yoke", "scanner", "scanner1_1", "pigtail"})) {
        built = BuildCylinderMesh(500.0f, 1000.0f, 24);
    } else if (StartsWith(lower, "cylinder;") || StartsWith(lower, "cylinder,") || StartsWith(lower, "cylinder&") ||
               StartsWith(lower, "cylinder?")) {
        // This reading always returns a specification, so value_or merely unwraps it. It is used
        // because the text starts with "cylinder" rather than "primitive:cylinder" and may be
        // separated by "," or "&", neither of which the kParts reading takes.
        const core::CylinderSpec spec =
            core::ReadCylinderSpec(lower, core::CylinderSpecReading::kFirstKeyFloat).value_or(core::CylinderSpec{});
        // The defaults are millimetres and take part in the metre test below, so sizes count as
        // metres only if all three are named: top=1, bottom=1, height=2 becomes 1000, 1000, 2000.
        float top = static_cast<float>(spec.top.value_or(500.0));
        float bottom = static_cast<float>(spec.bottom.value_or(500.0));
        float height = static_cast<float>(spec.height.value_or(1000.0));
        // Sizes of at most 20 are metres, as every reader of the text takes them.
        if (std::max({top, bottom, height}) <= kLargestMetreSize) {
            top *= 1000.0f;
            bottom *= 1000.0f;
            height *= 1000.0f;
        }
        // Limits apply after the unit is settled: negative radii become 0, and a height below 1 mm
        // becomes 1 mm so that the cylinder keeps some thickness.
        built = BuildTaperedCylinderMesh(std::max(top, 0.0f), std::max(bottom, 0.0f), std::max(height, 1.0f), 24);
    } else if (IsOneOf(lower, {"sphere", "head"})) {
        built = BuildSphereMesh(500.0f, 12, 24);
    } else {
        return false;
    }
    mesh = std::move(built);
    return true;
}

// ---------------------------------------------------------------------------
// Primitive data (metres)

PrimitiveMeshData BuildUnitCubeData() {
    constexpr float h = 0.5f;
    PrimitiveMeshData d;
    // Each face has four vertices of its own, 24 in all, and face f starts at index 4f, so faces
    // share no vertices at the edges.
    d.positions = {
        -h, -h, -h, h,  -h, -h, h,  h,  -h, -h, h,  -h,  // z = -0.5
        -h, -h, h,  h,  -h, h,  h,  h,  h,  -h, h,  h,   // z = +0.5
        -h, -h, -h, -h, -h, h,  h,  -h, h,  h,  -h, -h,  // y = -0.5
        h,  -h, -h, h,  -h, h,  h,  h,  h,  h,  h,  -h,  // x = +0.5
        -h, h,  -h, h,  h,  -h, h,  h,  h,  -h, h,  h,   // y = +0.5
        -h, -h, -h, -h, h,  -h, -h, h,  h,  -h, -h, h,   // x = -0.5
    };
    d.indices = {0,  2,  1,  0,  3,  2,  4,  5,  6,  4,  6,  7,  8,  9,  10, 8,  10, 11,
                 12, 14, 13, 12, 15, 14, 16, 18, 17, 16, 19, 18, 20, 22, 21, 20, 23, 22};
    return d;
}

PrimitiveMeshData BuildCylinderData(float topRadius, float bottomRadius, float height, int axis) {
    constexpr int kSegments = 32;
    const float half = height * 0.5f;
    PrimitiveMeshData d;
    // Places a point by its distance along the chosen axis and its two coordinates across it, so
    // the loops below are the same for all axes.
    auto put = [&](float along, float p, float q) {
        if (axis == 0) {
            PushVertex(d.positions, along, p, q);
        } else if (axis == 1) {
            PushVertex(d.positions, p, along, q);
        } else {
            PushVertex(d.positions, p, q, along);
        }
    };
    float cosT[kSegments], sinT[kSegments];
    for (int i = 0; i < kSegments; ++i) {
        // 0.03125 is 1/32, the reciprocal of kSegments, so the two must be changed together.
        const float theta = static_cast<float>(i) * 2.0f * 3.1415927f * 0.03125f;
        cosT[i] = std::cos(theta);
        sinT[i] = std::sin(theta);
    }
    // Vertex order, on which the fixed indices below depend: 0 to 63 are side pairs (top even,
    // bottom odd), 64 to 95 the top cap ring, 96 its centre, 97 to 128 the bottom cap ring and 129
    // its centre. The rims are repeated so that caps and side share no vertices. Another segment
    // count would shift all these numbers.
    for (int i = 0; i < kSegments; ++i) {
        put(half, cosT[i] * topRadius, sinT[i] * topRadius);
        put(-half, cosT[i] * bottomRadius, sinT[i] * bottomRadius);
    }
    for (int i = 0; i < kSegments; ++i) {
        put(half, cosT[i] * topRadius, sinT[i] * topRadius);
    }
    put(half, 0.0f, 0.0f);
    for (int i = 0; i < kSegments; ++i) {
        put(-half, cosT[i] * bottomRadius, sinT[i] * bottomRadius);
    }
    put(-half, 0.0f, 0.0f);
    for (int i = 0; i < kSegments; ++i) {
        const int n = (i + 1) % kSegments;
        PushTriangle(d, 2 * i, 2 * n + 1, 2 * i + 1);
        PushTriangle(d, 2 * i, 2 * n, 2 * n + 1);
    }
    for (int i = 0; i < kSegments; ++i) {
        PushTriangle(d, 96, 64 + (i + 1) % kSegments, 64 + i);
    }
    for (int i = 0; i < kSegments; ++i) {
        PushTriangle(d, 129, 97 + i, 97 + (i + 1) % kSegments);
    }
    return d;
}

PrimitiveMeshData BuildUnitSphereData() {
    PrimitiveMeshData d;
    // 13 rings of 25 vertices, the last column repeating the first. The 25 and 26 in the index
    // loop are this row length and one more, so they follow the column count; the highest index is
    // 298 + 26 = 324.
    for (int i = 0; i <= 12; ++i) {
        const float theta = static_cast<float>(i) / 12.0f * 3.1415927f;
        for (int j = 0; j <= 24; ++j) {
            const float phi = static_cast<float>(j) / 24.0f * 2.0f * 3.1415927f;
            const float r = std::sin(theta) * 0.5f;
            PushVertex(d.positions, r * std::cos(phi), r * std::sin(phi), std::cos(theta) * 0.5f);
        }
    }
    for (int i = 0; i < 12; ++i) {
        for (int j = 0; j < 24; ++j) {
            const int c = 25 * i + j;
            PushTriangle(d, c, c + 25, c + 1);
            PushTriangle(d, c + 1, c + 25, c + 26);
        }
    }
    return d;
}

// ---------------------------------------------------------------------------
// Primitive references

std::string NormalizeModelRef(const std::string& ref) {
    std::string out(TrimAsciiWhitespace(ref));
    std::replace(out.begin(), out.end(), '\\', '/');
    return ToLower(std::move(out));
}

// A specification must stand at the start, while a file name may appear anywhere, so a folder in
// front does no harm. The default name needs its own test because "cube" is followed by "." there,
// which "primitive_cube_" does not match.
bool IsCubeRef(const std::string& n) {
    return StartsWith(n, "primitive:cube") || Contains(n, "corvalume_primitive_cube.glb") ||
           Contains(n, "corvalume_primitive_cube.obj") || Contains(n, "primitive_cube_");
}

bool IsSphereRef(const std::string& n) {
    return StartsWith(n, "primitive:sphere") || Contains(n, "corvalume_primitive_sphere.glb") ||
           Contains(n, "corvalume_primitive_sphere.obj") || Contains(n, "primitive_sphere_");
}

bool IsCylinderRef(const std::string& n) {
    return StartsWith(n, "primitive:cylinder") || Contains(n, "corvalume_primitive_cylinder.glb") ||
           Contains(n, "primitive_cylinder_");
}

// The first matching kind wins, so the order decides for a path that contains the names of two
// kinds. Parameters are dropped: "primitive:cylinder;top=2" becomes "primitive:cylinder".
bool IdentifyPrimitiveSpec(const std::string& ref, std::string& spec) {
    const std::string n = NormalizeModelRef(ref);
    if (IsSphereRef(n)) {
        spec = "primitive:sphere";
    } else if (IsCubeRef(n)) {
        spec = "primitive:cube";
    } else if (IsCylinderRef(n)) {
        spec = "primitive:cylinder";
    } else {
        return false;
    }
    return true;
}

// Text after the number is ignored, so "2.5m" gives 2.5. The fallback is returned unchecked, which
// lets ReadCylinderSpec pass 0 to mean that nothing usable was read.
float ParsePositiveFloat(const std::string& text, float fallback) {
    float value = 0.0f;
    if (text.empty() || !ParseLeadingFloat(text, value) || !std::isfinite(value) || !(value > 0.0f)) {
        return fallback;
    }
    return value;
}

namespace core {

std::optional<CylinderSpec> ReadCylinderSpec(std::string_view text, CylinderSpecReading reading) {
    CylinderSpec spec;
    if (reading != CylinderSpecReading::kParts) {
        // A number that reads is never NaN.
        const auto value = [&](const char* key) -> std::optional<double> {
            // NaN serves as the fallback and so marks a missing or unreadable value, which becomes
            // nullopt; 0 or a negative number is kept as written.
            const double read = reading == CylinderSpecReading::kFirstKeyFloat
                                    ? GetPrimitiveParam(std::string(text), key, std::nanf(""))
                                    : GetSpecValue(text, key, std::nan(""));
            return std::isnan(read) ? std::nullopt : std::optional<double>(read);
        };
        spec.top = value("top");
        spec.bottom = value("bottom");
        spec.height = value("height");
        return spec;
    }
    const std::string n = NormalizeModelRef(std::string(text));
    if (!StartsWith(n, "primitive:cylinder")) {
        return std::nullopt;
    }
    // A specification without parameters is still a valid one, so it returns with its sizes unset
    // instead of nullopt.
    const std::size_t semi = n.find(';');
    if (semi == std::string::npos || semi + 1 >= n.size()) {
        return spec;
    }
    std::size_t start = semi + 1;
    // The last part sets `end` to the text's length, so the next start lies beyond it and ends the
    // loop. In "primitive:cylinder;top=2" the part runs from 19 to 24 and start becomes 25. A
    // closing ";" adds one empty part, which is skipped for lack of "=".
    while (start <= n.size()) {
        std::size_t end = n.find(';', start);
        if (end == std::string::npos) {
            end = n.size();
        }
        const std::string piece = n.substr(start, end - start);
        const std::size_t eq = piece.find('=');
        if (eq != std::string::npos) {
            const std::string key = piece.substr(0, eq);
            const std::string value = piece.substr(eq + 1);
            // Keys must match exactly; blanks around them are not trimmed, so "top =2" names no
            // size.
            std::optional<double>* size = key == "top"      ? &spec.top
                                          : key == "bottom" ? &spec.bottom
                                          : key == "height" ? &spec.height
                                                            : nullptr;
            if (size) {
                // Set before the value is read, so "top=abc" counts as naming a size though `top`
                // stays unset. An unreadable part also leaves an earlier value standing:
                // "top=2;top=abc" keeps 2.
                spec.namesSize = true;
                const float parsed = ParsePositiveFloat(value, 0.0f);
                if (parsed > 0.0f) {
                    *size = parsed;
                }
            } else if (key == "axis" && (value == "x" || value == "y" || value == "z")) {
                spec.axis = value[0];
            }
        }
        start = end + 1;
    }
    return spec;
}

CylinderShape CylinderShapeOf(const CylinderSpec& spec) {
    // The fresh shape supplies the defaults through its own members. These are metres, unlike the
    // millimetre defaults in BuildPrimitiveMesh.
    CylinderShape shape;
    shape.top = static_cast<float>(spec.top.value_or(shape.top));
    shape.bottom = static_cast<float>(spec.bottom.value_or(shape.bottom));
    shape.height = static_cast<float>(spec.height.value_or(shape.height));
    shape.axis = spec.axis == 'x' ? 0 : spec.axis == 'z' ? 2 : 1;
    // Sizes above 20 are taken as millimetres, so all three are.
    if (std::max({shape.top, shape.bottom, shape.height}) > kLargestMetreSize) {
        // 300, 300 and 1000 become 0.3, 0.3 and 1. Defaults are divided as well, so a millimetre
        // text needs to name all three sizes.
        shape.top /= 1000.0f;
        shape.bottom /= 1000.0f;
        shape.height /= 1000.0f;
    }
    return shape;
}

}  // namespace core

// A text that is no cylinder specification yields the default cylinder, with no sign of the
// mismatch; a caller that must tell the two apart needs ReadCylinderSpec.
core::CylinderShape ParseCylinderSpec(const std::string& spec) {
    return core::CylinderShapeOf(core::ReadCylinderSpec(spec).value_or(core::CylinderSpec{}));
}

// Writes one byte for each byte read, so the slug is empty only for an empty key, and a multi-byte
// UTF-8 character becomes several underscores. Different keys can share a slug: "a-b" and "a b"
// both give "a_b".
std::string SlugifyKey(const std::string& key) {
    std::string out;
    out.reserve(key.size());
    for (const char ch : key) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 'A' && c <= 'Z') {
            out.push_back(static_cast<char>(c - 'A' + 'a'));
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out.push_back(ch);
        } else {
            out.push_back('_');
        }
    }
    return out;
}

std::string GetDefaultPrimitiveGlbFileName(const std::string& spec) {
    const PrimitiveKind* kind = SpecKind(NormalizeModelRef(spec));
    return kind ? std::string(kind->defaultFile) : std::string();
}

// "primitive:cube" with the key "Big Box" gives "primitive_cube_big_box.glb", a name that
// IsCubeRef recognises again. The result is empty for an unknown specification, with or without a
// key, so callers must check it before using it as a file name.
std::string MakePrimitiveGlbFileName(const std::string& spec, const std::string& key) {
    const std::string slug = SlugifyKey(key);
    if (slug.empty()) {
        return GetDefaultPrimitiveGlbFileName(spec);
    }
    const PrimitiveKind* kind = SpecKind(NormalizeModelRef(spec));
    return kind ? std::string(kind->keyedPrefix) + slug + ".glb" : std::string();
}
