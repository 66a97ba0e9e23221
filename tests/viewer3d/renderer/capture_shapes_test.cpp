#include "viewer3d/renderer/capture_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/scene/primitive_mesh.h"

namespace {

using Xy = std::array<double, 2>;

// Rotates the mesh's points about x and then z (degrees) and projects them
// onto the top view.
std::vector<float> TopView(const Mesh& mesh, float aboutX, float aboutZ) {
    const double ax = aboutX * 3.14159265358979 / 180.0, az = aboutZ * 3.14159265358979 / 180.0;
    std::vector<float> xy;
    for (std::size_t i = 0; i + 2 < mesh.vertices.size(); i += 3) {
        const double x = mesh.vertices[i], y = mesh.vertices[i + 1], z = mesh.vertices[i + 2];
        const double y1 = y * std::cos(ax) - z * std::sin(ax);
        xy.push_back(static_cast<float>(x * std::cos(az) - y1 * std::sin(az)));
        xy.push_back(static_cast<float>(x * std::sin(az) + y1 * std::cos(az)));
    }
    return xy;
}

// How often the closed polygon winds around p (counter-clockwise positive).
int Winding(const std::vector<float>& polygon, const Xy& p) {
    int winding = 0;
    const std::size_t n = polygon.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
        const double x0 = polygon[2 * i], y0 = polygon[2 * i + 1];
        const double x1 = polygon[2 * ((i + 1) % n)], y1 = polygon[2 * ((i + 1) % n) + 1];
        const double side = (x1 - x0) * (p[1] - y0) - (p[0] - x0) * (y1 - y0);
        if (y0 <= p[1] && y1 > p[1] && side > 0)
            ++winding;
        else if (y0 > p[1] && y1 <= p[1] && side < 0)
            --winding;
    }
    return winding;
}

bool InTriangle(const Xy& a, const Xy& b, const Xy& c, const Xy& p) {
    const auto side = [](const Xy& u, const Xy& v, const Xy& q) {
        return (v[0] - u[0]) * (q[1] - u[1]) - (v[1] - u[1]) * (q[0] - u[0]);
    };
    const double d0 = side(a, b, p), d1 = side(b, c, p), d2 = side(c, a, p);
    return (d0 > 0 && d1 > 0 && d2 > 0) || (d0 < 0 && d1 < 0 && d2 < 0);
}

// Samples a grid over the drawing: a point is covered by the polygons (by
// the non-zero and by the even-odd rule of each polygon, as the PDF and the
// legend fill them) exactly where a triangle covers it. Points within
// `margin` of a triangle edge are not judged. Returns the points that differ.
std::size_t CoverageMismatches(const Mesh& mesh, const std::vector<float>& xy,
                               const std::vector<std::vector<float>>& polygons, double margin) {
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    for (std::size_t i = 0; i + 1 < xy.size(); i += 2) {
        minX = std::min<double>(minX, xy[i]);
        maxX = std::max<double>(maxX, xy[i]);
        minY = std::min<double>(minY, xy[i + 1]);
        maxY = std::max<double>(maxY, xy[i + 1]);
    }
    const auto at = [&xy](std::uint32_t v) { return Xy{xy[2 * v], xy[2 * v + 1]}; };
    const auto nearEdge = [margin](const Xy& a, const Xy& b, const Xy& p) {
        const double dx = b[0] - a[0], dy = b[1] - a[1];
        const double length2 = dx * dx + dy * dy;
        double t = length2 > 0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / length2 : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        return std::hypot(a[0] + t * dx - p[0], a[1] + t * dy - p[1]) < margin;
    };
    std::size_t mismatches = 0;
    const int steps = 61;
    for (int i = 0; i <= steps; ++i) {
        for (int j = 0; j <= steps; ++j) {
            const Xy p{minX - 0.1 + (maxX - minX + 0.2) * i / steps, minY - 0.1 + (maxY - minY + 0.2) * j / steps};
            bool covered = false, doubtful = false;
            for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
                const Xy a = at(mesh.indices[t]), b = at(mesh.indices[t + 1]), c = at(mesh.indices[t + 2]);
                covered = covered || InTriangle(a, b, c, p);
                doubtful = doubtful || nearEdge(a, b, p) || nearEdge(b, c, p) || nearEdge(c, a, p);
            }
            if (doubtful)
                continue;
            bool nonZero = false, evenOdd = false;
            for (const std::vector<float>& polygon : polygons) {
                const int w = Winding(polygon, p);
                nonZero = nonZero || w != 0;
                evenOdd = evenOdd || (w % 2) != 0;
            }
            mismatches += (nonZero != covered) + (evenOdd != covered);
        }
    }
    return mismatches;
}

std::size_t PointCount(const std::vector<std::vector<float>>& polygons) {
    std::size_t n = 0;
    for (const auto& p : polygons)
        n += p.size() / 2;
    return n;
}

// A flat square ring: outer side 2, hole side 1, eight triangles, each
// corner its own vertex per triangle (nothing shared by index).
Mesh SquareRing() {
    const float o = 1.0f, h = 0.5f;
    const std::array<std::array<float, 2>, 8> p = {
        {{-o, -o}, {o, -o}, {o, o}, {-o, o}, {-h, -h}, {h, -h}, {h, h}, {-h, h}}};
    const int quads[4][4] = {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    Mesh mesh;
    for (const auto& q : quads) {
        for (const int k : {q[0], q[1], q[2], q[0], q[2], q[3]}) {
            mesh.indices.push_back(static_cast<std::uint32_t>(mesh.vertices.size() / 3));
            mesh.vertices.insert(mesh.vertices.end(), {p[k][0], p[k][1], 0.0f});
        }
    }
    return mesh;
}

// Two quads meeting at a ridge along y, folded so that seen from above the
// second lies over the first (an open surface that overlaps itself).
Mesh FoldedSheet() {
    Mesh mesh;
    mesh.vertices = {0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 0.5f, 0, 0.2f, 0.5f, 1, 0.2f};
    mesh.indices = {0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3};
    return mesh;
}

TEST(CaptureShapes, PolygonsCoverWhatTheTrianglesCoverWithFewerPoints) {
    struct Case {
        std::string what;
        Mesh mesh;
        float aboutX, aboutZ;
        bool closed;
        std::size_t polygons;
        std::size_t maxPoints;
    };
    const std::vector<Case> cases = {
        {"box from above", BuildBoxMesh(2.0f, 1.0f, 0.5f), 0, 0, true, 1, 4},
        {"box turned", BuildBoxMesh(2.0f, 1.0f, 0.5f), 0, 30, true, 1, 4},
        {"box tilted", BuildBoxMesh(2.0f, 1.0f, 0.5f), 35, 20, true, 1, 6},
        {"cylinder lying", BuildCylinderMesh(0.3f, 2.0f, 16), 90, 0, true, 1, 8},
        {"cylinder tilted", BuildCylinderMesh(0.3f, 2.0f, 16), 35, 10, true, 1, 40},
        {"square ring", SquareRing(), 0, 0, false, 1, 12},
        {"folded sheet", FoldedSheet(), 0, 0, false, 2, 8},
    };
    for (const Case& c : cases) {
        const CaptureWeld weld = BuildCaptureWeld(c.mesh.vertices, c.mesh.indices);
        EXPECT_EQ(weld.closed, c.closed) << c.what;
        const std::vector<float> xy = TopView(c.mesh, c.aboutX, c.aboutZ);
        const std::vector<std::vector<float>> polygons = CaptureFillPolygons(weld, c.mesh.indices, xy);
        EXPECT_EQ(polygons.size(), c.polygons) << c.what;
        EXPECT_LE(PointCount(polygons), c.maxPoints) << c.what;
        EXPECT_EQ(CoverageMismatches(c.mesh, xy, polygons, 1e-3), 0u) << c.what;
    }
}

TEST(CaptureShapes, BrokenAndEdgeOnTrianglesAddNothing) {
    Mesh mesh = BuildBoxMesh(1.0f, 1.0f, 1.0f);
    // Seen from the side the top and bottom are edge-on: the side facing
    // the view is the one square left.
    std::vector<float> side;
    for (std::size_t i = 0; i + 2 < mesh.vertices.size(); i += 3) {
        side.push_back(-mesh.vertices[i + 1]);
        side.push_back(mesh.vertices[i + 2]);
    }
    const CaptureWeld weld = BuildCaptureWeld(mesh.vertices, mesh.indices);
    const auto square = CaptureFillPolygons(weld, mesh.indices, side);
    ASSERT_EQ(square.size(), 1u);
    EXPECT_EQ(square[0].size(), 8u);
    // An index past the vertex list breaks only its own triangle (and makes
    // the surface open, so both faces of the box are kept).
    Mesh broken = mesh;
    broken.indices.insert(broken.indices.end(), {0, 1, 999});
    const CaptureWeld brokenWeld = BuildCaptureWeld(broken.vertices, broken.indices);
    EXPECT_FALSE(brokenWeld.closed);
    const std::vector<float> xy = TopView(broken, 0, 0);
    const auto polygons = CaptureFillPolygons(brokenWeld, broken.indices, xy);
    EXPECT_EQ(polygons.size(), 2u) << "top and bottom";
    EXPECT_EQ(CoverageMismatches(mesh, xy, polygons, 1e-3), 0u);
    EXPECT_TRUE(CaptureFillPolygons(weld, {}, xy).empty());
    EXPECT_TRUE(CaptureFillPolygons(CaptureWeld{}, mesh.indices, {}).empty());
}

TEST(CaptureShapes, SegmentsOnOneLineMerge) {
    using S = std::array<float, 4>;
    struct Case {
        const char* what;
        std::vector<S> in;
        std::vector<S> out;
    };
    const std::vector<Case> cases = {
        {"overlapping", {{0, 0, 2, 0}, {1, 0, 3, 0}}, {{0, 0, 3, 0}}},
        {"touching, one reversed", {{0, 1, 1, 1}, {2, 1, 1, 1}}, {{0, 1, 2, 1}}},
        {"repeated", {{0, 0, 1, 1}, {1, 1, 0, 0}, {0, 0, 1, 1}}, {{0, 0, 1, 1}}},
        {"contained", {{0, 0, 0, 4}, {0, 1, 0, 2}}, {{0, 0, 0, 4}}},
        {"a gap stays", {{0, 0, 1, 0}, {1.5f, 0, 2, 0}}, {{0, 0, 1, 0}, {1.5f, 0, 2, 0}}},
        {"parallel stay", {{0, 0, 1, 0}, {0, 0.01f, 1, 0.01f}}, {{0, 0, 1, 0}, {0, 0.01f, 1, 0.01f}}},
        {"crossing stay", {{0, 0, 1, 1}, {0, 1, 1, 0}}, {{0, 0, 1, 1}, {0, 1, 1, 0}}},
        {"end-on edges drop", {{5, 5, 5, 5}, {0, 0, 1, 0}}, {{0, 0, 1, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<S> merged = MergeCaptureSegments(c.in);
        std::vector<S> expected = c.out;
        std::sort(merged.begin(), merged.end());
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(merged.size(), expected.size()) << c.what;
        for (std::size_t i = 0; i < merged.size(); ++i) {
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(merged[i][k], expected[i][k], 1e-6f) << c.what;
        }
    }
}

}  // namespace
