/*
 * Turns a view into SVG text in memory and, for an export, hands the finished text to the atomic
 * file writer. BuildSymbolViewSvg checks the bounds, then writes polygons, holes and polylines
 * through the same WritePoints, which moves each point into document coordinates.
 * ExportSymbolViewSvg builds first and writes second, so a view that cannot be drawn never touches
 * the file.
 */
#include "core/symbols/symbol_svg_writer.h"

#include <algorithm>
#include <locale>
#include <sstream>

#include "core/base/atomic_file.h"
#include "core/base/path_utils.h"

namespace {

std::ostringstream ClassicStream() {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    return out;
}

// With minX 2 and maxY 10, the point (5, 4) is written as 3,6. The bounds must cover the points,
// or coordinates fall outside the viewBox.
void WritePoints(std::ostream& out, const SymbolPointList& points, const TracedSymbolView& view) {
    bool first = true;
    for (const SymbolPoint& p : points) {
        const float x = p.x - view.minX;
        const float y = view.maxY - p.y;
        if (!first) {
            out << ' ';
        }
        first = false;
        out << x << ',' << y;
    }
}

}  // namespace

std::string FormatSymbolPoints(const SymbolPointList& points, const TracedSymbolView& view) {
    std::ostringstream out = ClassicStream();
    WritePoints(out, points, view);
    return out.str();
}

bool BuildSymbolViewSvg(const TracedSymbolView& view, std::string& text, std::string& error) {
    if (!view.hasBounds) {
        error = "The selected view has no drawable symbol.";
        return false;
    }
    const float width = view.maxX - view.minX;
    const float height = view.maxY - view.minY;
    // The negated comparison refuses a NaN extent along with zero and negative ones.
    if (!(width > 0.0f) || !(height > 0.0f)) {
        error = "The selected view has invalid bounds.";
        return false;
    }
    std::ostringstream out = ClassicStream();
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" viewBox=\"0 0 " << width << ' ' << height
        << "\">\n";
    for (const TracedPolygon& polygon : view.polygons) {
        if (polygon.outer.size() < 3) {
            continue;
        }
        out << "  <polygon points=\"";
        WritePoints(out, polygon.outer, view);
        out << "\" fill=\"#e0e0e0\" stroke=\"none\"/>\n";
        // A hole is no cut-out but a white shape painted over the grey, so it has to come after
        // its own outline and before a later polygon that lies inside it.
        for (const SymbolPointList& hole : polygon.holes) {
            if (hole.size() < 3) {
                continue;
            }
            out << "  <polygon points=\"";
            WritePoints(out, hole, view);
            out << "\" fill=\"#ffffff\" stroke=\"none\"/>\n";
        }
    }
    // SVG does not allow a negative stroke width, so it is raised to 0.
    const float strokeWidth = std::max(0.0f, view.strokeWidth);
    for (const SymbolPointList& line : view.polylines) {
        if (line.size() < 2) {
            continue;
        }
        out << "  <polyline points=\"";
        WritePoints(out, line, view);
        out << "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"" << strokeWidth << "\"/>\n";
    }
    out << "</svg>\n";
    if (!out) {
        error = "Could not write the SVG data to disk.";
        return false;
    }
    // Only a complete document reaches text; the failures above leave it as it was.
    text = out.str();
    return true;
}

bool ExportSymbolViewSvg(const TracedSymbolView& view, const std::string& path, std::string& error) {
    std::string text;
    if (!BuildSymbolViewSvg(view, text, error)) {
        return false;
    }
    switch (WriteFileAtomicallyWithStatus(PathFromUtf8(path), text)) {
    case AtomicWriteStatus::Ok:
        return true;
    case AtomicWriteStatus::OpenFailed:
        error = "Could not open the output file.";
        return false;
    default:
        error = "Could not write the output file.";
        return false;
    }
}
