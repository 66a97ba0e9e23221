// The rules of the item passes that need no OpenGL: universe colours, colour
// variants, model keys, the square-to-view test, symbol placements and the
// SVG symbol definitions recorded from test-made GDTF archives.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/scene/euler_angles.h"
#include "core/symbols/corvalume_svg_symbol.h"
#include "gdtf_test_archives.h"
#include "test_support.h"
#include "viewer2d/canvas/command_buffer.h"
#include "viewer3d/renderer/fixture_pass.h"
#include "viewer3d/renderer/pass_support.h"
#include "viewer3d/renderer/scene_object_pass.h"
#include "viewer3d/renderer/svg_symbols.h"
#include "viewer3d/renderer/truss_pass.h"
#include "viewer3d/resources/model_path_resolver.h"

namespace fs = std::filesystem;

namespace {

// Follows an address text through both steps: ParseUniverseFromAddress takes the whole number
// before the dot, and UniverseColor turns it into RGB. Texts that give no universe end up white
// instead of failing, so the colour step has to accept -1.
TEST(FixturePassColors, UniversesFromAddressTextsAndThePalette) {
    struct Case {
        const char* address;
        std::array<float, 3> color;
    };
    for (const Case& c : std::vector<Case>{{"1.001", {0.95f, 0.15f, 0.15f}},
                                           {"2.101", {0.10f, 0.82f, 0.18f}},
                                           {"16.5", {0.82f, 0.42f, 0.18f}},
                                           {"17.1", {0.710f, 0.489f, 0.043f}},
                                           {".1", {1, 1, 1}},
                                           {"1", {1, 1, 1}},
                                           {"x.1", {1, 1, 1}},
                                           {"1a.1", {1, 1, 1}},
                                           {"0.5", {1, 1, 1}},
                                           {"", {1, 1, 1}}}) {
        const std::array<float, 3> got = UniverseColor(ParseUniverseFromAddress(c.address));
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], c.color[k], 0.001f) << c.address << " channel " << k;
    }
    // No universe is -1.
    for (const char* none : {"12", "0.5", "1a.1", ".1", "", "-1.1", " 1.1"})
        EXPECT_EQ(ParseUniverseFromAddress(none), -1) << none;
    // The channel after the dot plays no part in the result, and leading zeros are read as
    // decimal, so "0012.3" is universe 12.
    EXPECT_EQ(ParseUniverseFromAddress("2.101"), 2);
    EXPECT_EQ(ParseUniverseFromAddress("0012.3"), 12);
    // Twenty nines exceed even an unsigned 64-bit integer, so the parser has to detect the
    // overflow while reading digits.
    EXPECT_EQ(ParseUniverseFromAddress("99999999999999999999.1"), -1) << "no overflow into a small universe";
    // Every generated colour stays a colour.
    for (int index = 17; index < 400; ++index) {
        for (float channel : UniverseColor(index)) {
            EXPECT_GE(channel, 0.0f);
            // The small allowance absorbs float rounding in channels that reach full brightness.
            EXPECT_LE(channel, 1.0f + 1e-6f);
        }
    }
}

// The packed form is 0x01RRGGBB. The top byte stays 1 even for black, so no colour packs to zero.
TEST(FixturePassColors, PackedSymbolVariants) {
    EXPECT_EQ(PackSymbolColor(1, 1, 1), 0x01FFFFFFu);
    // 0.95 * 255 is 242.25, which rounds to 242, or 0xF2.
    EXPECT_EQ(PackSymbolColor(0.95f, 0.95f, 0.95f), 0x01F2F2F2u);
    // Channels are clamped before scaling: -1 gives 00 and 2 gives FF. 0.5 * 255 is 127.5 and must
    // round up to 0x80, where truncation would give 0x7F.
    EXPECT_EQ(PackSymbolColor(-1, 2, 0.5f), 0x0100FF80u);
    EXPECT_EQ(PackSymbolColor(0, 0, 0), 0x01000000u);
    // NaN needs its own handling, because it fails every ordered comparison and can slip through a
    // plain clamp, and converting it to an integer is undefined.
    EXPECT_EQ(PackSymbolColor(NAN, 0, 0), 0x01000000u);
}

// Builds a pure rotation from degrees, turning about x first, then y, then z, and leaves the
// origin at its default. Rotated(0, 0, 90) gives u close to (0, 1, 0) and v close to (-1, 0, 0);
// float trigonometry leaves tiny residues instead of exact zeros.
Matrix Rotated(float xDeg, float yDeg, float zDeg) {
    Matrix m;
    const auto rad = [](float d) { return d * 3.14159265358979f / 180.0f; };
    const float cx = std::cos(rad(xDeg)), sx = std::sin(rad(xDeg));
    const float cy = std::cos(rad(yDeg)), sy = std::sin(rad(yDeg));
    const float cz = std::cos(rad(zDeg)), sz = std::sin(rad(zDeg));
    // R = Rz * Ry * Rx; columns are the item's axes.
    const float r[3][3] = {{cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx},
                           {sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx},
                           {-sy, cy * sx, cy * cx}};
    for (int row = 0; row < 3; ++row) {
        m.u[row] = r[row][0];
        m.v[row] = r[row][1];
        m.w[row] = r[row][2];
    }
    return m;
}

TEST(PassSupport, SquareToTheViewAndTheSymbolPlacement) {
    struct Case {
        const char* what;
        Matrix m;
        bool top, front, side;
    };
    // The rows fit one rule: Top and Bottom need the item's w axis along world z, Front needs v
    // along y and Side needs u along x, with either sign accepted, as the upside-down row shows.
    // The tolerance is pinned from both ends: a half turn leaves a sine of about 1e-7 that must
    // pass, while 0.01 degrees gives about 0.00017 that must not. The cosine of that small angle
    // rounds to 1 in float, so the off-axis components have to be checked.
    for (const Case& c : std::vector<Case>{{"identity", Matrix{}, true, true, true},
                                           {"90 about z", Rotated(0, 0, 90), true, false, false},
                                           {"90 about x", Rotated(90, 0, 0), false, false, true},
                                           {"0.01 about x", Rotated(0.01f, 0, 0), false, false, true},
                                           {"90 about y", Rotated(0, 90, 0), false, true, false},
                                           {"upside down", Rotated(180, 0, 0), true, true, true}}) {
        EXPECT_EQ(IsSquareToView(c.m, Viewer2DView::Top), c.top) << c.what;
        EXPECT_EQ(IsSquareToView(c.m, Viewer2DView::Bottom), c.top) << c.what;
        EXPECT_EQ(IsSquareToView(c.m, Viewer2DView::Front), c.front) << c.what;
        EXPECT_EQ(IsSquareToView(c.m, Viewer2DView::Side), c.side) << c.what;
    }
    // A point recorded in the item's own axes and placed through the symbol
    // placement lands where the placed point projects, in every view the
    // item is square to.
    const auto project = [](const std::array<float, 3>& p, Viewer2DView view) -> std::array<float, 2> {
        switch (view) {
        case Viewer2DView::Front:
            return {p[0], p[2]};
        case Viewer2DView::Side:
            // The side view's horizontal axis is world -y, so a point at y = -0.7 is drawn at
            // +0.7.
            return {-p[1], p[2]};
        default:
            return {p[0], p[1]};
        }
    };
    for (const Matrix& base : {Matrix{}, Rotated(0, 0, 90), Rotated(90, 0, 0), Rotated(0, 90, 0)}) {
        Matrix m = base;
        // The offset differs on each axis, so a placement that takes its translation from the
        // wrong axis or with the wrong sign is caught.
        m.o = {1.5f, -2.0f, 3.25f};
        for (const Viewer2DView view : {Viewer2DView::Top, Viewer2DView::Front, Viewer2DView::Side}) {
            // When the item is not square to the view, its depth coordinate leaks into the
            // drawing, and no 2D transform of the recorded symbol can reproduce that.
            if (!IsSquareToView(m, view))
                continue;
            const Affine2D a = SymbolPlacementForView(m, view);
            const std::array<float, 3> local{0.3f, -0.7f, 0.2f};
            const std::array<float, 2> s = project(local, view);
            // For the quarter turn about z seen from the top, the local point (0.3, -0.7, 0.2)
            // turns to (0.7, 0.3, 0.2) and moves to (2.2, -1.7, 3.45), so both routes must give
            // (2.2, -1.7).
            const std::array<float, 2> expected = project(TransformPoint(m, local[0], local[1], local[2]), view);
            // The affine maps x to a*x + c*y + tx and y to b*x + d*y + ty, so a and b form the
            // first column.
            EXPECT_NEAR(a.a * s[0] + a.c * s[1] + a.tx, expected[0], 1e-5f) << static_cast<int>(view);
            EXPECT_NEAR(a.b * s[0] + a.d * s[1] + a.ty, expected[1], 1e-5f) << static_cast<int>(view);
        }
    }
}

// The key names the geometry an object is drawn with: its model file, its list of parts, or a
// fallback shape picked by name. "My pipe" shows that the word pipe inside a name is not enough.
TEST(SceneObjectPassKeys, PipesScreensAndModelKeys) {
    SceneObject pipe;
    pipe.name = "Pipe 3";
    EXPECT_TRUE(IsPipeObject(pipe));
    EXPECT_EQ(MakeSceneObjectModelKey(pipe, {}), "fallback:pipe-cylinder");
    SceneObject myPipe;
    myPipe.name = "My pipe";
    EXPECT_FALSE(IsPipeObject(myPipe));
    EXPECT_EQ(MakeSceneObjectModelKey(myPipe, {}), "fallback:cube");
    // A model file outranks the name, so this copy stops counting as a pipe. Its key carries the
    // path with backslashes, which gives both slash styles the same key.
    SceneObject modelPipe = pipe;
    modelPipe.modelFile = "models/pipe.3ds";
    EXPECT_FALSE(IsPipeObject(modelPipe));
    EXPECT_EQ(MakeSceneObjectModelKey(modelPipe, {}), "model:models\\pipe.3ds");

    // Screen words match regardless of case and anywhere in the name, unlike the pipe rule above.
    for (const char* name : {"LED Screen left", "Pantalla central", "SCREEN"}) {
        SceneObject screen;
        screen.name = name;
        EXPECT_TRUE(IsScreenObject(screen)) << name;
    }
    SceneObject scr;
    scr.name = "Scrim";
    EXPECT_FALSE(IsScreenObject(scr));

    Matrix along;
    along.o = {1000.0f, 0.0f, 0.0f};
    // The key holds the part count, then each part's name and its u, v, w and o vectors with six
    // decimals. Placement is included so that the same files arranged differently get different
    // keys; an empty file name is written as a marker.
    EXPECT_EQ(MakeSceneObjectModelKey(SceneObject{}, {{"", Matrix{}}, {"models\\a.glb", along}}),
              "parts:2|<unnamed>@1.000000,0.000000,0.000000;0.000000,1.000000,0.000000;0.000000,0.000000,1.000000;"
              "0.000000,0.000000,0.000000|models\\a.glb@1.000000,0.000000,0.000000;0.000000,1.000000,0.000000;"
              "0.000000,0.000000,1.000000;1000.000000,0.000000,0.000000");
}

TEST(TrussPassKeys, ModelOrTheDrawnBox) {
    Truss truss;
    truss.symbolFile = "missing.glb";
    truss.lengthMm = 3000.0f;
    // With no model found, the key describes the box by length, width and height, and the unset
    // width and height count as 400. The symbol file's name does not enter the key.
    EXPECT_EQ(MakeTrussModelKey(truss, "", false), "box:3000x400x400");
    truss.lengthMm = 1000.0f;
    truss.widthMm = 290.0f;
    truss.heightMm = 2999.5f;
    // Fractions are kept but trailing zeros are dropped, hence 2999.5 here and a plain 3000 above.
    EXPECT_EQ(MakeTrussModelKey(truss, "", false), "box:1000x290x2999.5");
    truss.lengthMm = 0.0f;
    EXPECT_EQ(MakeTrussModelKey(truss, "", false), "box:300x290x2999.5") << "the bounds' length";
    // Once the model is found, its path alone is the key, with backslashes, and the sizes still
    // set on the truss are ignored.
    EXPECT_EQ(MakeTrussModelKey(truss, "/lib/trusses/a.glb", true), "\\lib\\trusses\\a.glb");
}

// A GDTF whose Body model has a top and a front view of one drawing.
std::string WriteSvgGdtf(const fs::path& path, const std::string& svg, bool front = true) {
    std::vector<gdtftest::ZipEntrySpec> entries = {
        {"description.xml",
         gdtftest::GdtfDescription("Name=\"T\"", R"(<Models><Model Name="Body" File="Body"/></Models>)")},
        {"models/svg/Body.svg", svg}};
    if (front)
        entries.push_back({"models/svg_front/Body.svg", svg});
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed write is recorded
    // here and the caller carries on with the path.
    EXPECT_TRUE(gdtftest::WriteZip(path, entries));
    return path.string();
}

// SVG y grows downwards, so the right angle sits at the top left of this 100 by 50 drawing. The
// uneven sides make a flipped or swapped axis visible.
const char* kTriangleSvg = R"(<svg viewBox="0 0 100 50"><polygon points="0,0 100,0 0,50"/></svg>)";

std::vector<float> PolygonPoints(const SymbolDefinition& d, std::size_t index = 0) {
    // at() throws on a missing command and std::get throws on one that is not a polygon;
    // GoogleTest reports either as a failure of the calling test.
    return std::get<PolygonCommand>(d.buffer.commands.at(index)).points;
}

void ExpectPoints(const std::vector<float>& got, const std::vector<float>& expected, const char* what) {
    // The fatal check guards the indexing below, but it only leaves this helper; the calling test
    // goes on.
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-6f) << what << " " << i;
}

TEST(SvgSymbolDefinitions, TriangleTopUpAndFrontHangingBelowTheFixture) {
    testsupport::TempDir dir;
    const std::string path = WriteSvgGdtf(dir.path() / "tri.gdtf", kTriangleSvg);
    SymbolDefinition top;
    ASSERT_TRUE(BuildSvgSymbolDefinition(path, SymbolViewKind::Top, 7, {0.2f, 0.4f, 0.6f}, top));
    EXPECT_EQ(top.id, 7u);
    // Points are centred on the drawing, y is flipped and the units are divided by 1000: (0, 0)
    // becomes (-50, 25) and then (-0.05, 0.025).
    ExpectPoints(PolygonPoints(top), {-0.05f, 0.025f, 0.05f, 0.025f, -0.05f, -0.025f}, "top");
    EXPECT_EQ(top.buffer.sources.at(0), "svg_fill");
    // The pair is stroke, then fill: a filled polygon has only the second set, and the polyline in
    // the next test only the first.
    EXPECT_EQ(top.buffer.flags.at(0), (std::pair<bool, bool>{false, true}));
    const auto& fill = std::get<PolygonCommand>(top.buffer.commands[0]);
    EXPECT_TRUE(fill.hasFill);
    EXPECT_FLOAT_EQ(fill.fill[2], 0.6f);

    SymbolDefinition front;
    ASSERT_TRUE(BuildSvgSymbolDefinition(path, SymbolViewKind::Front, 8, {1, 1, 1}, front));
    // The front view is centred in x only. The drawing's top edge sits at y = 0 and the rest hangs
    // below, so (0, 50) lands at y = -0.05.
    ExpectPoints(PolygonPoints(front), {-0.05f, 0.0f, 0.05f, 0.0f, -0.05f, -0.05f}, "front");
    // Padding by half the outline width in drawing units (see CommandBufferBounds).
    EXPECT_NEAR(front.bounds[3], 0.5f, 1e-6f);
    // The lowest point, -0.05, less the padding of 0.5 gives -0.55; the padding is not scaled down
    // with the points.
    EXPECT_NEAR(front.bounds[1], -0.55f, 1e-6f);

    SymbolDefinition none;
    EXPECT_FALSE(
        BuildSvgSymbolDefinition((dir.path() / "absent.gdtf").string(), SymbolViewKind::Top, 1, {1, 1, 1}, none));
}

TEST(SvgSymbolDefinitions, ShortRingsHolesAndLonePoints) {
    SvgSymbol symbol;
    symbol.width = 100;
    symbol.height = 100;
    SvgSymbolPolygon square;
    square.outer = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    square.holes = {{{10, 10}, {20, 10}}, {{40, 40}, {60, 40}, {60, 60}}};
    SvgSymbolPolygon twoPoints;
    twoPoints.outer = {{0, 0}, {5, 5}};
    // The degenerate ring comes first, so the square turning up as command 0 shows that a bad
    // polygon is skipped without ending the loop.
    symbol.polygons = {twoPoints, square};
    symbol.polylines = {{{0, 0}, {100, 100}}};
    SymbolDefinition d;
    ASSERT_TRUE(BuildSvgSymbolDefinition(symbol, SymbolViewKind::Top, 1, {1, 0, 0}, d));
    ASSERT_EQ(d.buffer.commands.size(), 3u) << "the 2-point ring and the 2-point hole are skipped";
    EXPECT_EQ(d.buffer.sources, (std::vector<std::string>{"svg_fill", "svg_hole", "svg_stroke"}));
    ExpectPoints(PolygonPoints(d, 0), {-0.05f, 0.05f, 0.05f, 0.05f, 0.05f, -0.05f, -0.05f, -0.05f}, "square");
    // A hole is its own polygon command after its outer ring and uses the same mapping: (40, 40)
    // is 10 units left of and above the centre, giving (-0.01, 0.01).
    ExpectPoints(PolygonPoints(d, 1), {-0.01f, 0.01f, 0.01f, 0.01f, 0.01f, -0.01f}, "hole");
    EXPECT_EQ(d.buffer.flags[2], (std::pair<bool, bool>{true, false}));

    SvgSymbol lonePoint;
    lonePoint.width = lonePoint.height = 10;
    lonePoint.polylines = {{{3, 3}}};
    // A single point makes no line, so nothing is recorded, and an empty symbol counts as a
    // failure.
    EXPECT_FALSE(BuildSvgSymbolDefinition(lonePoint, SymbolViewKind::Top, 1, {1, 1, 1}, d));
    SvgSymbol sizeless = symbol;
    // Zero width alone is refused, even though the copied polygons could be drawn.
    sizeless.width = 0;
    EXPECT_FALSE(BuildSvgSymbolDefinition(sizeless, SymbolViewKind::Top, 1, {1, 1, 1}, d));

    // Candidates are listed in order of preference. Top and Bottom stand in for each other and
    // Front falls back to Top, while the two side views accept no substitute.
    EXPECT_EQ(SymbolViewCandidates(SymbolViewKind::Top),
              (std::vector<SymbolViewKind>{SymbolViewKind::Top, SymbolViewKind::Bottom}));
    EXPECT_EQ(SymbolViewCandidates(SymbolViewKind::Bottom),
              (std::vector<SymbolViewKind>{SymbolViewKind::Bottom, SymbolViewKind::Top}));
    EXPECT_EQ(SymbolViewCandidates(SymbolViewKind::Front),
              (std::vector<SymbolViewKind>{SymbolViewKind::Front, SymbolViewKind::Top}));
    EXPECT_EQ(SymbolViewCandidates(SymbolViewKind::Side), (std::vector<SymbolViewKind>{SymbolViewKind::Side}));
    EXPECT_EQ(SymbolViewCandidates(SymbolViewKind::SideSecond),
              (std::vector<SymbolViewKind>{SymbolViewKind::SideSecond}));
}

TEST(FixtureGdtfPaths, FoundBesideTheSceneOrByNameElseTheKeyForm) {
    testsupport::TempDir dir;
    fs::create_directories(dir.path() / "gdtf");
    { std::ofstream(dir.path() / "gdtf" / "Spot.gdtf") << "x"; }
    { std::ofstream(dir.path() / "Wash.gdtf") << "x"; }
    const std::string base = dir.path().string();
    EXPECT_EQ(ResolveFixtureGdtfPath("gdtf\\Spot.gdtf", base), NormalizeModelPath(base + "/gdtf/Spot.gdtf"));
    // The quotes are stripped, and as the named folder does not exist, the file is found by its
    // bare name in the scene folder.
    EXPECT_EQ(ResolveFixtureGdtfPath("\"elsewhere/Wash.gdtf\"", base), NormalizeModelPath(base + "/Wash.gdtf"));
    // When nothing is found, the cleaned text comes back with %20 decoded and without the base
    // folder.
    EXPECT_EQ(ResolveFixtureGdtfPath("none%20here.gdtf", base), "none here.gdtf");
    EXPECT_EQ(ResolveFixtureGdtfPath("", base), "");
    EXPECT_EQ(FindFileByNameInFolder(base, "gdtf"), "") << "a folder is no file";
}

}  // namespace
