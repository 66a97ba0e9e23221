#include "viewer2d/pdf/print_diagnostics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "viewer2d/pdf/pdf_writer.h"

namespace {

constexpr std::size_t kKinds = std::variant_size_v<CanvasCommand>;

// FixedThreeDecimalsLength with the common case (below 10 in magnitude)
// inline; anything else, not-a-number included, takes the full path.
inline std::uint64_t Len3(double value) {
    if (std::fabs(value) * 1000.0 < 9999.5) {
        return std::signbit(value) ? 6 : 5;
    }
    return FixedThreeDecimalsLength(value);
}

// "R G B" + op + "\n": three numbers, two blanks, the operator and the line feed.
std::uint64_t ColourLine(const CanvasColor& colour, std::size_t operatorLength) {
    return Len3(colour[0]) + Len3(colour[1]) +
           Len3(colour[2]) + 2 + operatorLength + 1;
}

// "N3 N3 m\n" (two-letter operators add one more)
std::uint64_t PointLine(double x, double y) { return Len3(x) + Len3(y) + 4; }

// "R G B RG\n" and "W w\n".
std::uint64_t StrokePart(const CanvasStroke& stroke) {
    return ColourLine(stroke.color, 3) + Len3(stroke.width) + 3;
}

// "R G B rg\n".
std::uint64_t FillPart(const CanvasColor& fill) { return ColourLine(fill, 3); }

// The paint of a closed shape, with its line feed.
std::uint64_t Paint(const CanvasStroke& stroke, bool filled) {
    if (!filled) {
        return StrokePart(stroke) + 2;  // "S\n"
    }
    return stroke.width > 0.0f ? StrokePart(stroke) + 2 : 2;  // "B\n" or "f\n"
}

std::uint64_t PathPoints(const std::vector<float>& points, std::size_t count) {
    std::uint64_t bytes = 0;
    for (std::size_t p = 0; p < count; ++p) {
        bytes += PointLine(points[2 * p], points[2 * p + 1]);
    }
    return bytes;
}

struct Contribution {
    std::uint64_t polygons = 0;
    std::uint64_t vertices = 0;
};

}  // namespace

std::size_t FixedThreeDecimalsLength(double value) {
    if (!std::isfinite(value)) {
        return 5;  // written as 0.000
    }
    const std::size_t sign = std::signbit(value) ? 1 : 0;
    // Thousandths, exact for the floats of a recording (24-bit mantissas
    // times 1000 fit a double); the rounded value has one more whole digit
    // from each power of ten it reaches, and no tie of such a value lies on
    // one of these bounds.
    const double thousandths = std::fabs(value) * 1000.0;
    static constexpr double kBounds[] = {9999.5,   99999.5,   999999.5,   9999999.5,   99999999.5,
                                         999999999.5, 9999999999.5, 99999999999.5, 999999999999.5,
                                         9999999999999.5, 99999999999999.5, 999999999999999.5};
    std::size_t digits = 1;
    for (const double bound : kBounds) {
        if (thousandths < bound) {
            return sign + digits + 4;
        }
        ++digits;
    }
    return FormatPdfNumber(3, value).size();
}

std::uint64_t EstimateCommandContentBytes(const CanvasCommand& command) {
    return std::visit(
        [](const auto& c) -> std::uint64_t {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, LineCommand>) {
                return StrokePart(c.stroke) + PointLine(c.x0, c.y0) + PointLine(c.x1, c.y1) + 2;
            } else if constexpr (std::is_same_v<T, PolylineCommand>) {
                const std::size_t n = c.points.size() / 2;
                return n < 2 ? 0 : StrokePart(c.stroke) + PathPoints(c.points, n) + 2;
            } else if constexpr (std::is_same_v<T, PolygonCommand>) {
                const std::size_t n = c.points.size() / 2;
                if (n < 3) {
                    return 0;
                }
                return (c.hasFill ? FillPart(c.fill) : 0) + PathPoints(c.points, n) + 2 + Paint(c.stroke, c.hasFill);
            } else if constexpr (std::is_same_v<T, RectangleCommand>) {
                const std::uint64_t re = Len3(c.x) + Len3(c.y) +
                                         Len3(c.width) + Len3(c.height) +
                                         3 + 4;  // three blanks, " re\n"
                return (c.hasFill ? FillPart(c.fill) : 0) + re + Paint(c.stroke, c.hasFill);
            } else if constexpr (std::is_same_v<T, CircleCommand>) {
                return (c.hasFill ? FillPart(c.fill) : 0) + PointLine(c.cx, c.cy) + Paint(c.stroke, c.hasFill);
            } else if constexpr (std::is_same_v<T, TextCommand>) {
                // "BT\n", "/F1 S Tf\n", "R G B rg\n", "X Y Td\n", "(text) Tj\n", "ET\n"
                return 3 + (4 + Len3(c.style.fontSize) + 4) + ColourLine(c.style.color, 3) +
                       PointLine(c.x, c.y) + 1 + (c.text.size() + 6) + 3;
            } else {
                return 0;
            }
        },
        command);
}

std::string BuildPrintDiagnostics(const CommandBuffer& buffer, unsigned topCount) {
    std::array<std::uint64_t, kKinds> kindCounts{};
    // Polygons by corner count: small counts in an array, the rest in a map.
    std::array<std::uint64_t, 64> smallHistogram{};
    std::map<int, std::uint64_t> histogram;
    std::unordered_map<std::string_view, Contribution> contributors;
    std::uint64_t estimate = 0;

    // Consecutive commands mostly share their source: the last entry is kept.
    std::string_view lastSource;
    Contribution* lastEntry = nullptr;
    auto contributorOf = [&](std::size_t index) -> Contribution& {
        std::string_view source = "unknown";
        if (index < buffer.sources.size() && !buffer.sources[index].empty()) {
            source = buffer.sources[index];
        }
        if (lastEntry == nullptr || source != lastSource) {
            lastEntry = &contributors[source];
            lastSource = source;
        }
        return *lastEntry;
    };

    const std::size_t count = buffer.commands.size();
    for (std::size_t i = 0; i < count; ++i) {
        const CanvasCommand& command = buffer.commands[i];
        ++kindCounts[command.index()];
        estimate += EstimateCommandContentBytes(command);
        if (const auto* polygon = std::get_if<PolygonCommand>(&command)) {
            const int v = static_cast<int>(polygon->points.size() / 2);
            if (v < static_cast<int>(smallHistogram.size())) {
                ++smallHistogram[static_cast<std::size_t>(v)];
            } else {
                ++histogram[v];
            }
            Contribution& entry = contributorOf(i);
            ++entry.polygons;
            entry.vertices += static_cast<std::uint64_t>(v);
        } else if (std::holds_alternative<RectangleCommand>(command)) {
            ++smallHistogram[4];
            Contribution& entry = contributorOf(i);
            ++entry.polygons;
            entry.vertices += 4;
        }
    }

    std::vector<std::pair<std::string_view, Contribution>> ranked(contributors.begin(), contributors.end());
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        if (a.second.vertices != b.second.vertices) {
            return a.second.vertices > b.second.vertices;
        }
        return a.first < b.first;
    });

    for (std::size_t v = 0; v < smallHistogram.size(); ++v) {
        if (smallHistogram[v] != 0) {
            histogram[static_cast<int>(v)] += smallHistogram[v];
        }
    }
    std::uint64_t fivePlus = 0;
    for (const auto& [vertices, shapes] : histogram) {
        if (vertices > 4) {
            fivePlus += shapes;
        }
    }
    const auto entry = [&histogram](int key) -> std::uint64_t {
        const auto found = histogram.find(key);
        return found == histogram.end() ? 0 : found->second;
    };

    std::string report = "Print Viewer 2D diagnostics\n";
    report += "Total commands: " + std::to_string(count) + "\n";
    report += "Command counts:\n";
    // Kind lines in the order of the kinds; one instance names its kind.
    static const std::array<CanvasCommand, kKinds> kSamples = {
        LineCommand{},  PolylineCommand{}, PolygonCommand{}, RectangleCommand{},  CircleCommand{},
        TextCommand{},  SaveCommand{},     RestoreCommand{}, TransformCommand{}, SymbolInstanceCommand{}};
    for (std::size_t kind = 0; kind < kKinds; ++kind) {
        if (kindCounts[kind] != 0) {
            report += "  ";
            report += CommandKindName(kSamples[kind]);
            report += ": " + std::to_string(kindCounts[kind]) + "\n";
        }
    }
    report += "Polygon histogram:\n";
    report += "  Triangles: " + std::to_string(entry(3)) + "\n";
    report += "  Quads: " + std::to_string(entry(4)) + "\n";
    report += "  5+ verts: " + std::to_string(fivePlus) + "\n";
    report += "Top polygon contributors:\n";
    if (ranked.empty()) {
        report += "  (no polygon data)\n";
    } else {
        const std::size_t shown = std::min<std::size_t>(ranked.size(), topCount);
        for (std::size_t i = 0; i < shown; ++i) {
            report += "  ";
            report += ranked[i].first;
            report += ": " + std::to_string(ranked[i].second.polygons) + " polygons / " +
                      std::to_string(ranked[i].second.vertices) + " verts\n";
        }
    }
    report += "Estimated content bytes: " + std::to_string(estimate) + "\n";
    return report;
}
