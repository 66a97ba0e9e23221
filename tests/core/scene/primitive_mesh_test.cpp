/*
 * Checks the generated cubes, cylinders and spheres and the texts that ask for them. Names such as
 * "cylinder;top=100" go through BuildPrimitiveMesh and are measured with ExtentOf and RadiusAt,
 * while "primitive:" references are recognised, turned into file names and read into cylinder
 * sizes. The two families use different sizes: a named shape is 1000 across by default, a unit
 * shape 1. Table rows carry the edge cases, so a changed rule for defaults, clamping or separators
 * shows up as a failing row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/scene/primitive_mesh.h"

namespace {

struct Extent {
    float lo[3];
    float hi[3];
    float size(int a) const { return hi[a] - lo[a]; }
};

// Starts with the bounds inside out, so the first vertex sets both ends on each axis. It needs
// lowest() because min() of a float is the smallest positive normal value, which would hide
// negative maxima. An empty list leaves lo above hi, and an incomplete last triple is not read.
Extent ExtentOf(const std::vector<float>& xyz) {
    Extent e{{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max()},
             {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
              std::numeric_limits<float>::lowest()}};
    for (std::size_t k = 0; k + 2 < xyz.size(); k += 3) {
        for (int a = 0; a < 3; ++a) {
            e.lo[a] = std::min(e.lo[a], xyz[k + a]);
            e.hi[a] = std::max(e.hi[a], xyz[k + a]);
        }
    }
    return e;
}

// Largest distance from the z axis among vertices at the given height.
float RadiusAt(const Mesh& m, float z) {
    float r = 0.0f;
    for (std::size_t k = 0; k < m.VertexCount(); ++k) {
        // Cap centres match the height as well as rim vertices do, but they lie on the axis and
        // add 0, so the maximum is the rim radius.
        if (std::fabs(m.vertices[k * 3 + 2] - z) < 1e-3f) {
            r = std::max(r, std::hypot(m.vertices[k * 3], m.vertices[k * 3 + 1]));
        }
    }
    return r;
}

}  // namespace

TEST(BuildPrimitiveMesh, NamesGiveTheirShapes) {
    struct Case {
        const char* name;
        std::size_t vertices;
        std::size_t indices;
        float sx, sy, sz;
    };
    // The counts fix the tessellation. A cylinder of 24 segments has two rims and two cap centres,
    // 2 * 24 + 2 = 50 vertices, and four triangles per segment, 24 * 12 = 288 indices. A sphere of
    // 12 by 24 divisions has 13 * 25 = 325 vertices, the seam being doubled, and 12 * 24 * 6 =
    // 1728 indices.
    const Case cases[] = {
        {"Cube", 8, 36, 1000, 1000, 1000},     {"CONVENTIONAL1_1", 8, 36, 1000, 1000, 1000},
        {"base1_1", 8, 36, 1000, 1000, 1000},  {"Cylinder", 50, 288, 1000, 1000, 1000},
        {"Yoke", 50, 288, 1000, 1000, 1000},   {"pigtail", 50, 288, 1000, 1000, 1000},
        {"Head", 325, 1728, 1000, 1000, 1000}, {"sphere", 325, 1728, 1000, 1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh m;
        ASSERT_TRUE(BuildPrimitiveMesh(c.name, m));
        EXPECT_EQ(m.VertexCount(), c.vertices);
        EXPECT_EQ(m.indices.size(), c.indices);
        EXPECT_EQ(m.normals.size(), m.vertices.size());
        const Extent e = ExtentOf(m.vertices);
        EXPECT_NEAR(e.size(0), c.sx, 0.5f);
        EXPECT_NEAR(e.size(1), c.sy, 0.5f);
        EXPECT_NEAR(e.size(2), c.sz, 0.5f);
        EXPECT_TRUE(
            std::all_of(m.indices.begin(), m.indices.end(), [&](std::uint32_t i) { return i < m.VertexCount(); }));
    }
}

TEST(BuildPrimitiveMesh, CylinderParameters) {
    struct Case {
        const char* name;
        float top, bottom, height;
    };
    // Sizes that cannot be read or exceed the float range fall back to 500 for a radius and 1000
    // for the height. Readable ones are clamped instead: a height of 0 becomes 1 and a radius of
    // -5 becomes 0. Text after the number, as in "250mm", is ignored.
    const Case cases[] = {
        {"cylinder;top=100;height=2000", 100, 500, 2000},
        {"cylinder,bottom=250mm", 500, 250, 1000},
        {"cylinder&height=3000", 500, 500, 3000},
        {"cylinder?top=50", 50, 500, 1000},
        {"cylinder;stop=30", 30, 500, 1000},  // "top=" found inside "stop="
        {"cylinder;height=0", 500, 500, 1},
        {"cylinder;top=-5", 0, 500, 1000},
        {"cylinder;top=abc", 500, 500, 1000},
        {"cylinder;top=", 500, 500, 1000},
        {"cylinder;top=1e60", 500, 500, 1000},
        {"CYLINDER;TOP=200", 200, 500, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh m;
        ASSERT_TRUE(BuildPrimitiveMesh(c.name, m));
        EXPECT_EQ(m.VertexCount(), 50u);
        const Extent e = ExtentOf(m.vertices);
        EXPECT_NEAR(e.size(2), c.height, 1e-3f);
        // The cylinder is centred on the origin, so its caps lie at plus and minus half the
        // height. With "top=100;height=2000" the radius is 100 at z = 1000 and 500 at z = -1000.
        EXPECT_NEAR(RadiusAt(m, c.height / 2), c.top, 1e-2f);
        EXPECT_NEAR(RadiusAt(m, -c.height / 2), c.bottom, 1e-2f);
    }
}

TEST(BuildPrimitiveMesh, UnknownNamesLeaveTheMeshAlone) {
    // A shape name must be the whole text or be followed by an accepted separator. A blank and a
    // colon are not separators, and "cubes" is not taken as "cube".
    for (const char* name : {"Undefined", "cylinder top=100", "", "cubes", "cylinder:top=1"}) {
        SCOPED_TRACE(name);
        Mesh m;
        m.vertices = {1, 2, 3};
        m.indices = {0, 0, 0};
        m.hasColor = true;
        EXPECT_FALSE(BuildPrimitiveMesh(name, m));
        EXPECT_EQ(m.vertices, (std::vector<float>{1, 2, 3}));
        EXPECT_EQ(m.indices.size(), 3u);
        EXPECT_TRUE(m.hasColor);
    }
}

// Leftover texture coordinates would no longer match the new vertex count, and an old colour or
// texture would show on the new shape, so the build must not merge into what was there.
TEST(BuildPrimitiveMesh, ReplacesTheWholeMesh) {
    Mesh m;
    m.uvs = {0, 0};
    m.hasColor = true;
    m.texture = {1, 2, 3, 4};
    ASSERT_TRUE(BuildPrimitiveMesh("cube", m));
    EXPECT_TRUE(m.uvs.empty());
    EXPECT_TRUE(m.texture.empty());
    EXPECT_FALSE(m.hasColor);
}

TEST(PlaceholderMeshes, WindingAndSegmentLimits) {
    // The box winds inward, so its corner normals point to the centre.
    const Mesh box = BuildBoxMesh(2, 4, 6);
    for (std::size_t k = 0; k < box.VertexCount(); ++k) {
        for (int a = 0; a < 3; ++a) {
            // A negative product means that the normal and the corner have opposite signs on this
            // axis: a corner at positive x needs a negative normal x.
            EXPECT_LT(box.normals[k * 3 + a] * box.vertices[k * 3 + a], 0.0f);
        }
    }
    // The cylinder faces outward: the top centre's normal points up.
    const Mesh cyl = BuildCylinderMesh(1, 2, 8);
    // The cap centres are the first two vertices, top then bottom, so floats 2 and 5 are their
    // normals' z components.
    EXPECT_NEAR(cyl.normals[2], 1.0f, 1e-5f);
    EXPECT_NEAR(cyl.normals[5], -1.0f, 1e-5f);

    // Two segments would enclose no volume, so the count is raised to three: 2 * 3 + 2 = 8
    // vertices and 3 * 12 = 36 indices.
    const Mesh two = BuildTaperedCylinderMesh(1, 1, 1, 2);
    EXPECT_EQ(two.VertexCount(), 8u);  // three segments
    EXPECT_EQ(two.indices.size(), 36u);

    // Both 1 and 2 are raised to three divisions, which gives 4 * 4 = 16 vertices and 3 * 3 * 6 =
    // 54 indices.
    const Mesh sphere = BuildSphereMesh(10, 1, 2);
    EXPECT_EQ(sphere.VertexCount(), 16u);  // 3 rings, 3 segments
    EXPECT_EQ(sphere.indices.size(), 54u);
    EXPECT_NEAR(sphere.vertices[2], 10.0f, 1e-5f);  // first ring at the pole z = r
}

// The number starts right after "key=", may have blanks before it and ends at the first character
// that does not fit. Without the "=", or with infinity or a value too small for a float, the
// caller's default comes back.
TEST(GetPrimitiveParam, ReadsTheFirstOccurrence) {
    EXPECT_FLOAT_EQ(GetPrimitiveParam("cylinder;top=250mm", "top", 1), 250);
    EXPECT_FLOAT_EQ(GetPrimitiveParam("cylinder;top= 7;x=1", "top", 1), 7);
    EXPECT_FLOAT_EQ(GetPrimitiveParam("cylinder;top=.5", "top", 1), 0.5f);
    EXPECT_FLOAT_EQ(GetPrimitiveParam("cylinder;top=1,top=2", "top", 1), 1);
    EXPECT_FLOAT_EQ(GetPrimitiveParam("cylinder;height", "height", 3), 3);
    EXPECT_FLOAT_EQ(GetPrimitiveParam("cylinder;top=0x10", "top", 3), 0);  // "0", then stop
    EXPECT_FLOAT_EQ(GetPrimitiveParam("cylinder;top=inf", "top", 3), 3);
    EXPECT_FLOAT_EQ(GetPrimitiveParam("cylinder;top=1e-60", "top", 3), 3);
}

TEST(PrimitiveMeshData, UnitShapes) {
    const PrimitiveMeshData cube = BuildUnitCubeData();
    // 72 floats are 24 vertices, four for each of the six faces, unlike the named cube, whose 8
    // corners are shared between faces.
    EXPECT_EQ(cube.positions.size(), 72u);
    EXPECT_EQ(cube.indices.size(), 36u);
    const Extent ce = ExtentOf(cube.positions);
    for (int a = 0; a < 3; ++a)
        EXPECT_FLOAT_EQ(ce.size(a), 1.0f);

    const PrimitiveMeshData sphere = BuildUnitSphereData();
    EXPECT_EQ(sphere.positions.size() / 3, 325u);
    EXPECT_EQ(sphere.indices.size(), 1728u);
    EXPECT_FLOAT_EQ(sphere.positions[2], 0.5f);

    struct Case {
        int axis;
        int along;
    };
    // An axis outside 0 to 2 is treated as z, so 7 must give the same extents as 2.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{7, 2}}) {
        SCOPED_TRACE(c.axis);
        const PrimitiveMeshData d = BuildCylinderData(0.25f, 0.1f, 3.0f, c.axis);
        // The counts fit 32 segments whose side and cap rims are kept apart: 4 * 32 + 2 = 130
        // vertices and 32 * 12 = 384 indices.
        EXPECT_EQ(d.positions.size() / 3, 130u);
        EXPECT_EQ(d.indices.size(), 384u);
        const Extent e = ExtentOf(d.positions);
        EXPECT_FLOAT_EQ(e.hi[c.along], 1.5f);
        EXPECT_FLOAT_EQ(e.lo[c.along], -1.5f);
        EXPECT_TRUE(std::all_of(d.indices.begin(), d.indices.end(), [](std::uint16_t i) { return i < 130; }));
        // The top cap (+axis) has the top radius.
        EXPECT_NEAR(e.hi[(c.along + 1) % 3], 0.25f, 1e-6f);
    }
}

TEST(PrimitiveRefs, Recognition) {
    struct Case {
        const char* ref;
        const char* spec;  // nullptr: not a primitive
    };
    // References are trimmed, lowercased and given forward slashes before matching. A "primitive:"
    // reference must begin the text but may run on, so "primitive:cubeoid" is a cube and
    // parameters are dropped from the result.
    const Case cases[] = {
        {"  Primitive:Cube \t", "primitive:cube"},
        {"primitive:cubeoid", "primitive:cube"},
        {"C:\\Library\\Models\\CORVALUME_PRIMITIVE_CUBE.OBJ", "primitive:cube"},
        {"models/corvalume_primitive_sphere.glb", "primitive:sphere"},
        {"primitive:sphere;r=2", "primitive:sphere"},
        {"x/primitive_cylinder_truss.glb", "primitive:cylinder"},
        {"primitive:cylinder;top=0.2", "primitive:cylinder"},
        {"primitive_sphere_a_primitive_cube_b.glb", "primitive:sphere"},
        {"corvalume_primitive_cylinder.obj", nullptr},
        {"truss.3ds", nullptr},
        {"", nullptr},
        {"my primitive:cube", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ref);
        // The marker text shows that a failed match leaves the caller's string as it was.
        std::string out = "unchanged";
        EXPECT_EQ(IdentifyPrimitiveSpec(c.ref, out), c.spec != nullptr);
        EXPECT_EQ(out, c.spec ? c.spec : "unchanged");
    }
    // This name passes the cube test too, yet the table above expects a sphere, so the order in
    // which IdentifyPrimitiveSpec tries the shapes matters.
    EXPECT_TRUE(IsCubeRef(NormalizeModelRef("primitive_sphere_a_primitive_cube_b.glb")));
    EXPECT_EQ(NormalizeModelRef("\v A\\B \f"), "a/b");
}

TEST(PrimitiveRefs, FileNames) {
    // Each character outside a-z and 0-9 becomes its own underscore after lowercasing, and runs
    // are not merged: the blank and "#" in "Truss Base #2" give two.
    EXPECT_EQ(MakePrimitiveGlbFileName("primitive:cylinder;top=300", "Truss Base #2"),
              "primitive_cylinder_truss_base__2.glb");
    EXPECT_EQ(MakePrimitiveGlbFileName("primitive:cylinder;top=300", ""), "corvalume_primitive_cylinder.glb");
    EXPECT_EQ(MakePrimitiveGlbFileName(" Primitive:Sphere", "Ball"), "primitive_sphere_ball.glb");
    // Replacement goes byte by byte. Each accented letter is two bytes in UTF-8 and gives two
    // underscores, and the first pair follows the joining underscore, hence three in a row.
    EXPECT_EQ(MakePrimitiveGlbFileName("primitive:cube", "\xC3\xA9t\xC3\xA9"), "primitive_cube___t__.glb");
    // Only specifications give keyed names.
    EXPECT_EQ(MakePrimitiveGlbFileName("corvalume_primitive_cube.glb", "k"), "");
    EXPECT_EQ(MakePrimitiveGlbFileName("truss.3ds", ""), "");
    EXPECT_EQ(GetDefaultPrimitiveGlbFileName("PRIMITIVE:CUBE;x"), "corvalume_primitive_cube.glb");
    EXPECT_EQ(GetDefaultPrimitiveGlbFileName("primitive:sphere"), "corvalume_primitive_sphere.glb");
    EXPECT_EQ(GetDefaultPrimitiveGlbFileName("corvalume_primitive_cube.glb"), "");
    EXPECT_EQ(SlugifyKey("A-z 9"), "a_z_9");
}

TEST(ReadCylinderSpec, ValuesUnitsAndAxis) {
    struct Case {
        const char* spec;
        float top, bottom, height;
        int axis;
    };
    // The millimetre rule covers the whole shape: one size above 20 divides all three by 1000,
    // defaults included. With "top=0.05;height=25" the unnamed bottom goes from 0.5 to 0.0005. A
    // height of exactly 20 stays in metres. Axis numbers 0, 1 and 2 stand for x, y and z, with y
    // as the default.
    const Case cases[] = {
        {"primitive:cylinder", 0.5f, 0.5f, 1, 1},
        {"primitive:cylinder;", 0.5f, 0.5f, 1, 1},
        {"primitive:cylinder;top=250;bottom=250;height=3000", 0.25f, 0.25f, 3, 1},
        {"primitive:cylinder;top=0.2;height=20", 0.2f, 0.5f, 20, 1},
        {"Primitive:Cylinder;Axis=X", 0.5f, 0.5f, 1, 0},
        {"primitive:cylinder;axis=z;axis=w", 0.5f, 0.5f, 1, 2},
        {"primitive:cylinder;height=0", 0.5f, 0.5f, 1, 1},
        {"primitive:cylinder;height=-2", 0.5f, 0.5f, 1, 1},
        {"primitive:cylinder;height=abc", 0.5f, 0.5f, 1, 1},
        {"primitive:cylinder;height=inf", 0.5f, 0.5f, 1, 1},
        {"primitive:cylinder;height=1e39", 0.5f, 0.5f, 1, 1},
        {"primitive:cylinder;top = 3", 0.5f, 0.5f, 1, 1},
        {"primitive:cylinder;top=2;top=3;junk;k=v", 3, 0.5f, 1, 1},
        // Sizes above 20 count as millimetres: a 25 m pipe in metres is read
        // as 25 mm (kept for the files that rely on it).
        {"primitive:cylinder;top=0.05;height=25", 0.00005f, 0.0005f, 0.025f, 1},
        {"cylinder;top=3", 0.5f, 0.5f, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        const std::optional<core::CylinderSpec> spec = core::ReadCylinderSpec(c.spec);
        // rfind with position 0 is a prefix test. Texts without the prefix give no specification,
        // while ParseCylinderSpec still returns the default shape for them.
        EXPECT_EQ(spec.has_value(), std::string_view(c.spec).rfind("primitive:", 0) == 0 ||
                                        std::string_view(c.spec).rfind("Primitive:", 0) == 0);
        const core::CylinderShape shape = ParseCylinderSpec(c.spec);
        EXPECT_FLOAT_EQ(shape.top, c.top);
        EXPECT_FLOAT_EQ(shape.bottom, c.bottom);
        EXPECT_FLOAT_EQ(shape.height, c.height);
        EXPECT_EQ(shape.axis, c.axis);
    }
    EXPECT_FLOAT_EQ(ParsePositiveFloat("", 4), 4);
    EXPECT_FLOAT_EQ(ParsePositiveFloat(" 2.5m", 4), 2.5f);
    EXPECT_FLOAT_EQ(ParsePositiveFloat("nan", 4), 4);
}

// The three readings of one cylinder text side by side, on the texts where
// they part: the parts of the scene's own specifications (mesh files, MVR
// export), the first "key=" of the size dialogs and of the mesh names.
TEST(ReadCylinderSpec, TheReadingsPartOnTheSameTexts) {
    using R = core::CylinderSpecReading;
    using V = std::optional<double>;
    struct Case {
        const char* text;
        R reading;
        bool read;
        V top, bottom, height;
        // True only in the parts reading, once a top, bottom or height part appears, even if its
        // value is unusable.
        bool namesSize;
        char axis;
    };
    const V none;
    // Sizes come back as written, with no millimetre conversion: 300 stays 300 here, whereas
    // ParseCylinderSpec applies the rule for sizes above 20. An empty optional means that no
    // usable size was found, which differs from a size of 0 that was read.
    const Case cases[] = {
        {"primitive:cylinder;top=300;bottom=200;height=20", R::kParts, true, 300, 200, 20, true, 'y'},
        {"primitive:cylinder;top=300;bottom=200;height=20", R::kFirstKey, true, 300, 200, 20, false, 'y'},
        {"primitive:cylinder;top=300;bottom=200;height=20", R::kFirstKeyFloat, true, 300, 200, 20, false, 'y'},
        // A later part wins; the first "key=" does.
        {"primitive:cylinder;top=2;top=3", R::kParts, true, 3, none, none, true, 'y'},
        {"primitive:cylinder;top=2;top=3", R::kFirstKey, true, 2, none, none, false, 'y'},
        // A later part that does not read leaves the earlier one.
        {"primitive:cylinder;top=2;top=abc", R::kParts, true, 2, none, none, true, 'y'},
        // Only positive sizes count as parts; the first key takes any number.
        {"primitive:cylinder;top=0;bottom=-4", R::kParts, true, none, none, none, true, 'y'},
        {"primitive:cylinder;top=0;bottom=-4", R::kFirstKey, true, 0, -4, none, false, 'y'},
        // Other separators and keys inside other keys: only the first key.
        {"primitive:cylinder&height=2000,top=300", R::kParts, true, none, none, none, false, 'y'},
        {"primitive:cylinder&height=2000,top=300", R::kFirstKey, true, 300, none, 2000, false, 'y'},
        {"primitive:cylinder;xtop=5", R::kParts, true, none, none, none, false, 'y'},
        {"primitive:cylinder;xtop=5", R::kFirstKey, true, 5, none, none, false, 'y'},
        // Letter case, blanks around and the start: only the parts look.
        {" PRIMITIVE:CYLINDER;TOP=7;AXIS=Z ", R::kParts, true, 7, none, none, true, 'z'},
        {" PRIMITIVE:CYLINDER;TOP=7;AXIS=Z ", R::kFirstKey, true, none, none, none, false, 'y'},
        {"cylinder;top=7", R::kParts, false, none, none, none, false, 'y'},
        {"cylinder;top=7", R::kFirstKey, true, 7, none, none, false, 'y'},
        // Beyond the float range: read in double precision only.
        {"primitive:cylinder;top=1e60", R::kParts, true, none, none, none, true, 'y'},
        {"primitive:cylinder;top=1e60", R::kFirstKey, true, 1e60, none, none, false, 'y'},
        {"primitive:cylinder;top=1e60", R::kFirstKeyFloat, true, none, none, none, false, 'y'},
        // A size part named without a readable value still names a size.
        {"primitive:cylinder;height=abc;axis=x", R::kParts, true, none, none, none, true, 'x'},
        {"primitive:cylinder;axis=w", R::kParts, true, none, none, none, false, 'y'},
        {"primitive:cube;top=3", R::kParts, false, none, none, none, false, 'y'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " reading " + std::to_string(static_cast<int>(c.reading)));
        const std::optional<core::CylinderSpec> spec = core::ReadCylinderSpec(c.text, c.reading);
        ASSERT_EQ(spec.has_value(), c.read);
        if (!spec) {
            continue;
        }
        EXPECT_EQ(spec->top, c.top);
        EXPECT_EQ(spec->bottom, c.bottom);
        EXPECT_EQ(spec->height, c.height);
        EXPECT_EQ(spec->namesSize, c.namesSize);
        EXPECT_EQ(spec->axis, c.axis);
    }
    // Float sizes are kept as the float read them.
    EXPECT_EQ(core::ReadCylinderSpec("primitive:cylinder;top=0.1")->top, static_cast<double>(0.1f));
    // 0.1f widened to double is about 0.1000000015, not 0.1, so these exact comparisons tell a
    // float reading from the double reading checked last.
    EXPECT_EQ(core::ReadCylinderSpec("cylinder;top=0.1", R::kFirstKeyFloat)->top, static_cast<double>(0.1f));
    EXPECT_EQ(core::ReadCylinderSpec("cylinder;top=0.1", R::kFirstKey)->top, 0.1);
}
