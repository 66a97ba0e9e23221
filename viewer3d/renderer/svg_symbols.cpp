/*
 * Turns the SVG drawing of a fixture view into plan graphics, either painted at once with OpenGL
 * or recorded as commands for a cached symbol. Both ways share the size and shape checks and map
 * points through PlanPointMapper, so the painted and the recorded drawing line up. Painting sends
 * fills through the GLU tessellator and needs a current GL context with the fixture's placement
 * already in the model-view matrix. Recording stores the points as read, then maps the finished
 * buffer to metres and takes its bounds.
 */
#include <GL/glew.h>

#include "viewer3d/renderer/svg_symbols.h"

#include <GL/glu.h>

#include <algorithm>
#include <deque>
#include <limits>

#include "core/symbols/corvalume_svg_symbol.h"

namespace {

bool HasSize(const SvgSymbol& symbol) { return symbol.width > 0.0 && symbol.height > 0.0; }

bool HasShapes(const SvgSymbol& symbol) { return !symbol.polygons.empty() || !symbol.polylines.empty(); }

// This overload serves painting and the next one recording; they must name the same views, or a
// symbol would hang at another height than the painted drawing.
bool UsesTopEdge(Viewer2DView view) { return view == Viewer2DView::Front || view == Viewer2DView::Side; }

bool UsesTopEdge(SymbolViewKind kind) { return kind == SymbolViewKind::Front || kind == SymbolViewKind::Side; }

// A point relative to the reference, y turned upwards, millimetres.
struct PlanPointMapper {
    double dx = 0.0;  // offset x - reference x
    double dy = 0.0;  // offset y
    double ry = 0.0;  // reference y
    double X(const SvgPoint& p) const { return p.x + dx; }
    double Y(const SvgPoint& p) const { return ry - (p.y + dy); }
};

// The reference already includes the symbol's offsets, so the mapper adds them to each point as
// well. With offset x 5 and raw x from 0 to 20 the reference x is 15 and dx is -10, so raw x 10
// lands on 0.
PlanPointMapper MapperFor(const SvgSymbol& symbol, bool topEdge) {
    const std::array<double, 2> ref = SvgSymbolReference(symbol, topEdge);
    return {symbol.offsetX - ref[0], symbol.offsetY, ref[1]};
}

// The fixture's 3D point of a plan point (millimetres) in a view.
std::array<double, 3> ToFixtureSpace(double x, double y, Viewer2DView view) {
    // The front view fills the x-z plane, the side view the y-z plane with plan x running against
    // the fixture's y: a side point (100, -50) becomes (0, -100, -50).
    switch (view) {
    case Viewer2DView::Front:
        return {x, 0.0, y};
    case Viewer2DView::Side:
        return {0.0, -x, y};
    default:
        return {x, y, 0.0};
    }
}

// Vertices handed to the tessellator by combine: a deque keeps each at its
// address until the polygon is finished.
using CombineStore = std::deque<std::array<double, 3>>;

void GLAPIENTRY TessBegin(GLenum type, void*) { glBegin(type); }
void GLAPIENTRY TessVertex(void* data, void*) { glVertex3dv(static_cast<const GLdouble*>(data)); }
void GLAPIENTRY TessEnd(void*) { glEnd(); }
void GLAPIENTRY TessError(GLenum, void*) {}
// GLU calls this where contours cross or points merge and it needs a new vertex. Storing the
// position is enough: a fill has one colour, so there is nothing to blend by the weights.
void GLAPIENTRY TessCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* polygonData) {
    auto* store = static_cast<CombineStore*>(polygonData);
    store->push_back({coords[0], coords[1], coords[2]});
    *out = store->back().data();
}

void AppendSvgContourVertices(const SvgPointList& ring, const PlanPointMapper& map, Viewer2DView view,
                              std::vector<std::array<double, 3>>& vertices) {
    if (ring.size() < 3)
        return;
    for (const SvgPoint& p : ring)
        vertices.push_back(ToFixtureSpace(map.X(p), map.Y(p), view));
}

void DrawSvgFill(const SvgSymbolPolygon& polygon, const PlanPointMapper& map, Viewer2DView view) {
    // Without a usable outer ring the holes are dropped too; under the odd rule a lone hole would
    // come out filled.
    if (polygon.outer.size() < 3)
        return;
    GLUtesselator* tess = gluNewTess();
    if (!tess)
        return;
    // A point inside the outer ring alone is enclosed once and filled; one inside a hole as well
    // is enclosed twice and left open. The direction in which a ring is listed does not matter.
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    using Callback = void(GLAPIENTRY*)();
    // The _DATA variants pass on the pointer given to gluTessBeginPolygon, through which
    // TessCombine reaches its store.
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&TessBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&TessVertex));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<Callback>(&TessEnd));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&TessCombine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&TessError));

    // Complete before tessellation starts: GLU keeps the addresses.
    std::vector<std::array<double, 3>> vertices;
    // Splits the single vertex list into rings: an outer ring of 4 points and a hole of 3 give {4,
    // 3}, and `next` runs from 0 to 3, then from 4 to 6. Holes too short to add vertices get no
    // entry.
    std::vector<std::size_t> contourSizes;
    const std::size_t before = vertices.size();
    AppendSvgContourVertices(polygon.outer, map, view, vertices);
    contourSizes.push_back(vertices.size() - before);
    for (const SvgPointList& hole : polygon.holes) {
        const std::size_t start = vertices.size();
        AppendSvgContourVertices(hole, map, view, vertices);
        if (vertices.size() > start)
            contourSizes.push_back(vertices.size() - start);
    }
    // Has to outlive gluTessEndPolygon, during which the callbacks still read combined vertices.
    CombineStore store;
    gluTessBeginPolygon(tess, &store);
    std::size_t next = 0;
    for (const std::size_t count : contourSizes) {
        gluTessBeginContour(tess);
        for (std::size_t i = 0; i < count; ++i, ++next) {
            gluTessVertex(tess, vertices[next].data(), vertices[next].data());
        }
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
}

std::vector<float> RawPoints(const SvgPointList& ring) {
    std::vector<float> points;
    points.reserve(ring.size() * 2);
    for (const SvgPoint& p : ring) {
        points.push_back(static_cast<float>(p.x));
        points.push_back(static_cast<float>(p.y));
    }
    return points;
}

// The three lists run in parallel, one entry per command, so they must grow together to keep their
// indices matched.
void Append(CommandBuffer& buffer, CanvasCommand command, const char* source, bool stroke, bool fill) {
    buffer.commands.push_back(std::move(command));
    buffer.sources.emplace_back(source);
    buffer.flags.emplace_back(stroke, fill);
}

void RecordSvgFill(const SvgSymbolPolygon& polygon, const std::array<float, 3>& color, CommandBuffer& buffer) {
    if (polygon.outer.size() >= 3) {
        PolygonCommand fill;
        fill.points = RawPoints(polygon.outer);
        fill.stroke = CanvasStroke{{0, 0, 0, 1}, 1.0f};
        fill.fill = {color[0], color[1], color[2], 1.0f};
        fill.hasFill = true;
        Append(buffer, std::move(fill), "svg_fill", false, true);
    }
    // Holes are painted rather than punched here, so they have to follow the outer fill; recorded
    // earlier, they would be covered by it.
    for (const SvgPointList& ring : polygon.holes) {
        if (ring.size() < 3)
            continue;
        PolygonCommand hole;
        hole.points = RawPoints(ring);
        hole.stroke = CanvasStroke{{1, 1, 1, 1}, 0.0f};
        hole.fill = {1, 1, 1, 1};
        hole.hasFill = true;
        Append(buffer, std::move(hole), "svg_hole", false, true);
    }
}

void RecordSvgStroke(const SvgPointList& line, CommandBuffer& buffer) {
    if (line.size() < 2)
        return;
    PolylineCommand stroke;
    stroke.points = RawPoints(line);
    stroke.stroke = CanvasStroke{{0, 0, 0, 1}, 1.0f};
    Append(buffer, std::move(stroke), "svg_stroke", true, false);
}

}  // namespace

std::vector<SymbolViewKind> SymbolViewCandidates(SymbolViewKind kind) {
    switch (kind) {
    case SymbolViewKind::Top:
        return {SymbolViewKind::Top, SymbolViewKind::Bottom};
    case SymbolViewKind::Bottom:
        return {SymbolViewKind::Bottom, SymbolViewKind::Top};
    case SymbolViewKind::Front:
        return {SymbolViewKind::Front, SymbolViewKind::Top};
    default:
        return {kind};
    }
}

std::array<double, 2> SvgSymbolReference(const SvgSymbol& symbol, bool topEdge) {
    // The box starts inside out, so the first point sets both ends of each axis. A symbol without
    // points keeps minX above maxX, which the check below relies on.
    double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX, maxY = -minX;
    const auto add = [&](const SvgPointList& ring) {
        for (const SvgPoint& p : ring) {
            const double x = p.x + symbol.offsetX, y = p.y + symbol.offsetY;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    };
    for (const SvgSymbolPolygon& polygon : symbol.polygons) {
        add(polygon.outer);
        for (const SvgPointList& hole : polygon.holes)
            add(hole);
    }
    for (const SvgPointList& line : symbol.polylines)
        add(line);
    if (minX > maxX)
        return {0.0, 0.0};
    // For points spanning (10, 20) to (30, 60) this gives (20, 20) with the top edge and (20, 40)
    // without.
    return {(minX + maxX) * 0.5, topEdge ? minY : (minY + maxY) * 0.5};
}

bool DrawSvgSymbol(const SvgSymbol& symbol, Viewer2DView view, float r, float g, float b) {
    if (!HasSize(symbol) || !HasShapes(symbol))
        return false;
    const PlanPointMapper map = MapperFor(symbol, UsesTopEdge(view));
    // Keeps the scaling away from the caller's matrix; the colour and line width set below are not
    // put back.
    glPushMatrix();
    glScalef(0.001f, 0.001f, 0.001f);
    glColor3f(r, g, b);
    for (const SvgSymbolPolygon& polygon : symbol.polygons)
        DrawSvgFill(polygon, map, view);
    glColor3f(0.0f, 0.0f, 0.0f);
    glLineWidth(1.0f);
    for (const SvgPointList& line : symbol.polylines) {
        if (line.size() < 2)
            continue;
        glBegin(GL_LINE_STRIP);
        for (const SvgPoint& p : line) {
            const std::array<double, 3> q = ToFixtureSpace(map.X(p), map.Y(p), view);
            glVertex3d(q[0], q[1], q[2]);
        }
        glEnd();
    }
    glPopMatrix();
    return true;
}

bool BuildSvgSymbolDefinition(const SvgSymbol& symbol, SymbolViewKind kind, std::uint32_t id,
                              const std::array<float, 3>& color, SymbolDefinition& out) {
    if (!HasSize(symbol) || !HasShapes(symbol))
        return false;
    const PlanPointMapper map = MapperFor(symbol, UsesTopEdge(kind));
    SymbolDefinition definition;
    definition.id = id;
    definition.buffer.currentSource = "svg";
    for (const SvgSymbolPolygon& polygon : symbol.polygons)
        RecordSvgFill(polygon, color, definition.buffer);
    for (const SvgPointList& line : symbol.polylines)
        RecordSvgStroke(line, definition.buffer);
    // Shapes can be present and still yield no command, such as a single polyline of one point.
    if (definition.buffer.commands.empty())
        return false;
    // Recorded as read; moved to metres about the reference, y upwards.
    for (CanvasCommand& command : definition.buffer.commands) {
        std::vector<float>* points = nullptr;
        if (auto* polygon = std::get_if<PolygonCommand>(&command))
            points = &polygon->points;
        if (auto* polyline = std::get_if<PolylineCommand>(&command))
            points = &polyline->points;
        if (!points)
            continue;
        for (std::size_t i = 0; i + 1 < points->size(); i += 2) {
            const SvgPoint p{(*points)[i], (*points)[i + 1]};
            (*points)[i] = static_cast<float>(map.X(p) * 0.001);
            (*points)[i + 1] = static_cast<float>(map.Y(p) * 0.001);
        }
    }
    // Taken after the move, so that the bounds are in metres like the points. `out` is written on
    // success alone.
    definition.bounds = CommandBufferBounds(definition.buffer);
    out = std::move(definition);
    return true;
}

bool BuildSvgSymbolDefinition(const std::string& gdtfPath, SymbolViewKind kind, std::uint32_t id,
                              const std::array<float, 3>& color, SymbolDefinition& out) {
    SvgSymbol symbol;
    // Asks for the given kind alone; the alternatives from SymbolViewCandidates are not tried
    // here.
    if (!LoadCorvalumeSvgSymbolFromGdtf(gdtfPath, kind, symbol, nullptr))
        return false;
    return BuildSvgSymbolDefinition(symbol, kind, id, color, out);
}
