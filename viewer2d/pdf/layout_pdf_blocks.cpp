#include "viewer2d/pdf/layout_pdf_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "core/scene/key_color.h"
#include "viewer2d/pdf/pdf_content.h"

namespace {

constexpr double kLegendGrey = 0.08;
constexpr double kDefaultOutlineGrey = 0.878;

struct BlockFrame {
    double x = 0.0, bottom = 0.0, width = 0.0, height = 0.0, top = 0.0;
};

BlockFrame MakeBlockFrame(double pageHeight, double x, double y, double w, double h) {
    BlockFrame f;
    f.x = x;
    f.width = w;
    f.height = h;
    f.bottom = pageHeight - y - h;
    f.top = f.bottom + h;
    return f;
}

BlockFrame MakeBlockFrame(double pageHeight, const LayoutExportFrame& frame) {
    return MakeBlockFrame(pageHeight, frame[0], frame[1], frame[2], frame[3]);
}

void AppendRect(std::string& out, int precision, const BlockFrame& f) {
    AppendPdfNumberList(out, precision, {f.x, f.bottom, f.width, f.height});
}

void BeginClip(std::string& out, int precision, const BlockFrame& f) {
    out += "q\n";
    AppendRect(out, precision, f);
    out += " re W n\n";
}

void WhiteBackground(std::string& out, int precision, const BlockFrame& f) {
    out += "1 1 1 rg ";
    AppendRect(out, precision, f);
    out += " re f\n";
}

void Border(std::string& out, int precision, const BlockFrame& f) {
    out += "q\n0 0 0 RG 0.5 w ";
    AppendRect(out, precision, f);
    out += " re S\nQ\n";
}

double Width(std::string_view bytes, double size, const EmbeddedPdfFont* font) {
    return MeasurePdfTextWidth(bytes, size, font);
}

bool MetricsUsable(const EmbeddedPdfFont* font) {
    return font != nullptr && font->metrics.loaded && font->metrics.unitsPerEm > 0;
}

// Ascent and line height of a font at `size` from its own metrics, else
// 0.8 and 1.2 of the size.
std::pair<double, double> FontAscentAndLineHeight(const EmbeddedPdfFont* font, double size) {
    double ascent = 0.8 * size;
    double line = 1.2 * size;
    if (MetricsUsable(font)) {
        const TrueTypeFontMetrics& m = font->metrics;
        const double a = std::max(m.ascender, 0) / static_cast<double>(m.unitsPerEm) * size;
        const double g = (std::max(m.ascender, 0) + std::abs(std::min(m.descender, 0))) /
                         static_cast<double>(m.unitsPerEm) * size;
        if (a > 0.0) {
            ascent = a;
        }
        if (g > 0.0) {
            line = g;
        }
    }
    return {ascent, line};
}

// ---- legend symbols ----------------------------------------------------------

struct OutlinePlacement {
    double minX = 0.0, maxY = 0.0, scale = 0.0, x = 0.0, y = 0.0, offsetX = 0.0, offsetY = 0.0;
    double PageX(const SvgPoint& p) const { return (p.x + offsetX - minX) * scale + x; }
    double PageY(const SvgPoint& p) const { return (maxY - (p.y + offsetY)) * scale + y; }
};

void WriteLegendOutlineRing(std::string& out, int precision, const SvgPointList& ring,
                            const OutlinePlacement& place) {
    for (std::size_t i = 0; i < ring.size(); ++i) {
        AppendPdfNumberList(out, precision, {place.PageX(ring[i]), place.PageY(ring[i])});
        out += i == 0 ? " m\n" : " l\n";
    }
    out += "h\n";
}

double FitLegendOutlineScale(const OutlineBounds& bounds, double box) {
    if (!bounds.valid) {
        return 0.0;
    }
    return std::min(box / bounds.height, box / bounds.width);
}

void DrawLegendOutlineSymbol(std::string& out, int precision, const SvgSymbol& outline,
                             const std::optional<std::string>& colorHex, double x, double y, double box) {
    const OutlineBounds bounds = ComputeOutlineBounds(outline);
    const double s = FitLegendOutlineScale(bounds, box);
    if (!bounds.valid || !(s > 0.0)) {
        return;
    }
    const std::array<double, 3> fill = ParseLegendColor(colorHex);
    AppendPdfNumberList(out, precision, {fill[0], fill[1], fill[2]});
    out += " rg\n";
    OutlinePlacement place{bounds.minX, bounds.maxY, s, x, y, outline.offsetX, outline.offsetY};
    for (const SvgSymbolPolygon& polygon : outline.polygons) {
        if (polygon.outer.size() < 3) {
            continue;
        }
        WriteLegendOutlineRing(out, precision, polygon.outer, place);
        for (const SvgPointList& hole : polygon.holes) {
            if (hole.size() >= 3) {
                WriteLegendOutlineRing(out, precision, hole, place);
            }
        }
        out += polygon.holes.empty() ? "f\n" : "f*\n";
    }
    out += "0 0 0 RG ";
    AppendPdfNumber(out, precision, 0.75);
    out += " w\n";
    for (const SvgPointList& line : outline.polylines) {
        if (line.size() < 2) {
            continue;
        }
        for (std::size_t i = 0; i < line.size(); ++i) {
            AppendPdfNumberList(out, precision, {place.PageX(line[i]), place.PageY(line[i])});
            out += i == 0 ? " m\n" : " l\n";
        }
        out += "S\n";
    }
}

// Scale of a captured symbol in a box of `box` points; 0 when it has no
// extent.
double SnapshotSymbolScale(const SymbolDefinition& definition, double box) {
    const double w = static_cast<double>(definition.bounds[2]) - definition.bounds[0];
    const double h = static_cast<double>(definition.bounds[3]) - definition.bounds[1];
    if (!(w > 0.0) || !(h > 0.0)) {
        return 0.0;
    }
    return std::min(box / w, box / h);
}

void DrawLegendSnapshotSymbol(std::string& out, int precision, const SymbolDefinition& definition, double x,
                              double y, double box, double strokeFactor) {
    const double s = SnapshotSymbolScale(definition, box);
    if (!(s > 0.0)) {
        return;
    }
    PdfPagePlacement placement;
    placement.minX = definition.bounds[0];
    placement.minY = definition.bounds[1];
    placement.scale = s;
    placement.offsetX = x + definition.bounds[0] * s;
    placement.offsetY = y;
    PdfRenderContext render;
    render.drawTexts = false;
    render.symbolIdForms = nullptr;
    render.fonts = nullptr;
    render.strokeFactor = strokeFactor;
    out += RenderCommandsToPdf(definition.buffer, placement, precision, render);
}

// The symbol a legend cell shows: the GDTF outline wins, the captured
// symbol is the fallback.
struct LegendCell {
    const SvgSymbol* outline = nullptr;
    const SymbolDefinition* captured = nullptr;
    double drawnWidth = 0.0;
    double drawnHeight = 0.0;
};

enum LegendColumn { kBottomColumn = 0, kFrontColumn = 1, kSideColumn = 2, kColumnCount = 3 };

struct LegendRowSymbols {
    std::array<LegendCell, kColumnCount> cells;
};

bool ShowsColumn(const LegendRow& row, int column) {
    switch (column) {
        case kBottomColumn:
            return row.showBottomSymbol;
        case kFrontColumn:
            return row.showFrontSymbol;
        default:
            return row.showSideSymbol;
    }
}

LegendRowSymbols FindRowSymbols(const LegendRow& row, const SymbolSnapshot& snapshot,
                                PdfOutlineSymbolCache* outlines, bool sideColumn, double outlineBox,
                                double capturedBox) {
    LegendRowSymbols symbols;
    if (row.modelKey.empty()) {
        return symbols;
    }
    static constexpr SymbolViewKind kViews[kColumnCount] = {SymbolViewKind::Bottom, SymbolViewKind::Front,
                                                            SymbolViewKind::SideSecond};
    const bool haveSnapshot = snapshot && !snapshot->empty();
    for (int column = 0; column < kColumnCount; ++column) {
        if (!ShowsColumn(row, column) || (column == kSideColumn && !sideColumn)) {
            continue;
        }
        LegendCell& cell = symbols.cells[column];
        if (outlines != nullptr) {
            cell.outline = LookupPdfOutlineSymbol(*outlines, row.modelKey, kViews[column]);
        }
        if (haveSnapshot) {
            cell.captured = column == kBottomColumn ? FindLegendSymbol(snapshot, row.modelKey, kViews[column])
                                                    : FindExactLegendSymbol(snapshot, row.modelKey, kViews[column]);
        }
        if (cell.outline != nullptr) {
            cell.captured = nullptr;
            const OutlineBounds bounds = ComputeOutlineBounds(*cell.outline);
            const double s = FitLegendOutlineScale(bounds, outlineBox);
            if (bounds.valid && s > 0.0) {
                cell.drawnWidth = s * bounds.width;
                cell.drawnHeight = s * bounds.height;
            }
        } else if (cell.captured != nullptr) {
            const double s = SnapshotSymbolScale(*cell.captured, capturedBox);
            if (s > 0.0) {
                cell.drawnWidth = s * (static_cast<double>(cell.captured->bounds[2]) - cell.captured->bounds[0]);
                cell.drawnHeight = s * (static_cast<double>(cell.captured->bounds[3]) - cell.captured->bounds[1]);
            }
        }
    }
    return symbols;
}

std::string CountText(std::int32_t count) { return std::to_string(count); }

std::string ChannelText(const std::optional<std::int32_t>& channels) {
    return channels ? std::to_string(*channels) : std::string("-");
}

}  // namespace

// ---- text helpers --------------------------------------------------------------

void AppendPdfNumberList(std::string& out, int precision, std::initializer_list<double> values) {
    bool first = true;
    for (const double value : values) {
        if (!first) {
            out += ' ';
        }
        first = false;
        AppendPdfNumber(out, precision, value);
    }
}

std::string EscapePdfString(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        switch (b) {
            case 0x08: out += "\\b"; break;
            case 0x09: out += "\\t"; break;
            case 0x0A: out += "\\n"; break;
            case 0x0C: out += "\\f"; break;
            case 0x0D: out += "\\r"; break;
            case '(':
            case ')':
            case '\\':
                out += '\\';
                out += c;
                break;
            default:
                if (b < 0x20 || b > 0x7E) {
                    char octal[8];
                    std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(b));
                    out += octal;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

void WriteEventTableText(std::string& out, int precision, double x, double y, std::string_view text,
                      std::string_view font, double size, double r, double g, double b) {
    out += "BT\n/";
    out += font;
    out += ' ';
    AppendPdfNumber(out, precision, size);
    out += " Tf\n";
    AppendPdfNumberList(out, precision, {r, g, b});
    out += " rg\n";
    AppendPdfNumberList(out, precision, {x, y});
    out += " Td\n(";
    out += EscapePdfString(text);
    out += ") Tj\nET\n";
}

void WriteTextBlockRun(std::string& out, int precision, double x, double y, std::string_view text,
                       std::string_view font, double size, bool italic) {
    out += "BT\n/";
    out += font;
    out += ' ';
    AppendPdfNumber(out, precision, size);
    out += " Tf\n0 0 0 rg\n";
    if (italic) {
        out += "1 0 ";
        AppendPdfNumber(out, precision, 0.2);
        out += " 1 ";
        AppendPdfNumberList(out, precision, {x, y});
        out += " Tm\n(";
    } else {
        AppendPdfNumberList(out, precision, {x, y});
        out += " Td\n(";
    }
    out += EscapePdfString(text);
    out += ") Tj\nET\n";
}

double PdfFontLineHeight(const EmbeddedPdfFont* font, double size) {
    if (MetricsUsable(font)) {
        const TrueTypeFontMetrics& m = font->metrics;
        const double d = std::max(m.ascender, 0) + std::abs(std::min(m.descender, 0));
        if (d > 0.0) {
            return d / m.unitsPerEm * size;
        }
    }
    return 1.2 * size;
}

std::pair<std::string, std::string> SplitLegendName(const std::string& text, double maxWidth, double size,
                                                    const EmbeddedPdfFont* font) {
    if (!(maxWidth > 0.0)) {
        return {};
    }
    const auto fits = [&](std::string_view part) { return Width(part, size, font) <= maxWidth; };
    if (fits(text)) {
        return {text, std::string()};
    }
    std::size_t cut = 0;
    for (std::size_t i = text.size() - 1; i >= 1; --i) {
        if (text[i] == ' ' && fits(std::string_view(text).substr(0, i))) {
            cut = i;
            break;
        }
    }
    if (cut == 0) {
        cut = 1;
        while (cut < text.size() && fits(std::string_view(text).substr(0, cut + 1))) {
            ++cut;
        }
    }
    std::size_t rest = cut;
    while (rest < text.size() && text[rest] == ' ') {
        ++rest;
    }
    return {text.substr(0, cut), text.substr(rest)};
}

std::string FitPdfTextWithEllipsis(const std::string& text, double maxWidth, double size,
                                   const EmbeddedPdfFont* font) {
    if (!(maxWidth > 0.0)) {
        return {};
    }
    if (Width(text, size, font) <= maxWidth) {
        return text;
    }
    const double ellipsis = Width("...", size, font);
    if (ellipsis >= maxWidth) {
        return ".";
    }
    std::string_view rest(text);
    while (!rest.empty() && Width(rest, size, font) + ellipsis > maxWidth) {
        rest.remove_suffix(1);
    }
    return std::string(rest) + "...";
}

std::array<double, 3> ParseLegendColor(const std::optional<std::string>& colorHex) {
    const std::optional<core::RgbBytes> rgb =
        colorHex ? core::ParseHexColor(*colorHex, core::kTypedHexColor) : std::nullopt;
    if (!rgb) {
        return {kDefaultOutlineGrey, kDefaultOutlineGrey, kDefaultOutlineGrey};
    }
    return {(*rgb)[0] / 255.0, (*rgb)[1] / 255.0, (*rgb)[2] / 255.0};
}

bool IsGdtfPath(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    const std::string name = std::filesystem::path(text).filename().string();
    const std::size_t dot = name.rfind('.');
    if (name == "." || name == ".." || dot == std::string::npos) {
        return false;
    }
    std::string extension = name.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return extension == ".gdtf";
}

const SvgSymbol* LookupPdfOutlineSymbol(PdfOutlineSymbolCache& cache, const std::string& modelKey,
                                        SymbolViewKind view) {
    if (!IsGdtfPath(modelKey)) {
        return nullptr;
    }
    return LookupLegendSvgSymbol(cache, modelKey, view);
}

OutlineBounds ComputeOutlineBounds(const SvgSymbol& outline) {
    bool any = false;
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
    const auto add = [&](const SvgPointList& points) {
        for (const SvgPoint& p : points) {
            const double x = p.x + outline.offsetX;
            const double y = p.y + outline.offsetY;
            if (!any) {
                minX = maxX = x;
                minY = maxY = y;
                any = true;
            } else {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    };
    for (const SvgSymbolPolygon& polygon : outline.polygons) {
        add(polygon.outer);
        for (const SvgPointList& hole : polygon.holes) {
            add(hole);
        }
    }
    for (const SvgPointList& line : outline.polylines) {
        add(line);
    }
    OutlineBounds bounds;
    if (!any) {
        return bounds;
    }
    bounds.minX = minX;
    bounds.minY = minY;
    bounds.maxY = maxY;
    bounds.width = std::max(maxX - minX, 0.0);
    bounds.height = std::max(maxY - minY, 0.0);
    bounds.valid = bounds.width > 0.0 && bounds.height > 0.0;
    return bounds;
}

// ---- blocks --------------------------------------------------------------------

void DrawLegendBlock(const LayoutPdfBlockContext& context, const LayoutLegendExportData& legend) {
    const BlockFrame f = MakeBlockFrame(context.pageHeight, legend.frame);
    if (!(f.width > 0.0) || !(f.height > 0.0)) {
        return;
    }
    std::string& out = *context.content;
    const int p = context.precision;
    const EmbeddedPdfFont* font = context.regular;
    BeginClip(out, p, f);
    WhiteBackground(out, p, f);

    const std::size_t n = legend.rows.size();
    const double rowHeight = (f.height - 2.0) / static_cast<double>(n + 1);
    const double base = std::clamp(rowHeight - 2.0, 6.0, 14.0);
    const double size0 = base * 0.4666666666666666 * 1.45 * context.blockScale;
    const double half = (rowHeight - 2.0) * 0.5;
    const double line0 = PdfFontLineHeight(font, size0);
    const double size = (half > 0.0 && line0 > half) ? half / line0 * size0 : size0;
    const double lineHeight = PdfFontLineHeight(font, size);

    const double v = std::clamp(size0 / 6.533333333333332, 0.0, 1.0);
    const double sym = std::max(v * 44.8, 4.0);
    const double capturedBox = std::max(2.0 * sym, 4.0);
    const double outlineBox = std::max(0.4 * sym, 4.0);
    const long m = std::lround(1.45 * sym);
    const double cap = static_cast<double>(std::max((2 * std::max(m, 4L)) / 5, 4L));

    double countW = Width("Count", size, font);
    double chW = Width("Ch", size, font);
    for (const LegendRow& row : legend.rows) {
        countW = std::max(countW, Width(CountText(row.count), size, font));
        chW = std::max(chW, Width(ChannelText(row.channelCount), size, font));
    }
    const double zeroW = Width("0", size, font);
    const double inset1 = std::max((rowHeight - lineHeight) * 0.5, 0.0);
    const double inset2 = std::max((rowHeight - (2.0 * lineHeight + 2.0)) * 0.5, 0.0);

    const SymbolSnapshot& snapshot = (legend.symbols && !legend.symbols->empty()) ? legend.symbols
                                                                                  : context.documentSymbols;
    // The side column is there only when some row shows it, so a legend
    // without side symbols keeps the two-column geometry exactly.
    const bool sideColumn = std::any_of(legend.rows.begin(), legend.rows.end(),
                                        [](const LegendRow& row) { return row.showSideSymbol; });
    std::vector<LegendRowSymbols> rowSymbols;
    rowSymbols.reserve(n);
    std::array<double, kColumnCount> widest{};
    bool anyOutline = false;
    bool anyFallback = false;
    for (const LegendRow& row : legend.rows) {
        rowSymbols.push_back(
            FindRowSymbols(row, snapshot, context.outlines, sideColumn, outlineBox, capturedBox));
        for (int column = 0; column < kColumnCount; ++column) {
            const LegendCell& cell = rowSymbols.back().cells[column];
            widest[column] = std::max(widest[column], cell.drawnWidth);
            anyOutline = anyOutline || cell.outline != nullptr;
            anyFallback = anyFallback || cell.captured != nullptr;
        }
    }
    std::array<double, kColumnCount> columnW{};
    for (int column = 0; column < kColumnCount; ++column) {
        columnW[column] = std::ceil(std::min(cap, widest[column]));
    }
    const bool spaced = anyOutline && !anyFallback;
    const double pad = spaced ? 2.0 : 0.0;
    const double gap = spaced ? 2.5 : 0.0;

    std::array<double, kColumnCount> columnX{};
    columnX[kBottomColumn] = f.x + pad;
    columnX[kFrontColumn] = columnX[kBottomColumn] + columnW[kBottomColumn] + gap;
    double countX = columnX[kFrontColumn] + columnW[kFrontColumn] + 6.0;
    if (sideColumn) {
        columnX[kSideColumn] = columnX[kFrontColumn] + columnW[kFrontColumn] + gap;
        countX = columnX[kSideColumn] + columnW[kSideColumn] + 6.0;
    }
    const double nameX = countX + countW + 6.0;
    double chX = 0.0;
    double nameW = 0.0;
    if (legend.showChannelColumn) {
        chX = std::max(nameX + 6.0, f.x + f.width - (zeroW + chW));
        nameW = chX - nameX - 6.0;
    } else {
        nameW = f.x + f.width - nameX;
    }
    nameW = std::max(nameW, 0.0);

    const double headerY = f.top - inset1 - size;
    WriteEventTableText(out, p, countX, headerY, "Count", "F2", size, kLegendGrey, kLegendGrey, kLegendGrey);
    WriteEventTableText(out, p, nameX, headerY, "Type", "F2", size, kLegendGrey, kLegendGrey, kLegendGrey);
    if (legend.showChannelColumn) {
        WriteEventTableText(out, p, chX, headerY, "Ch", "F2", size, kLegendGrey, kLegendGrey, kLegendGrey);
    }
    out += "0.784 0.784 0.784 RG 1 w ";
    AppendPdfNumberList(out, p, {columnX[kBottomColumn], f.top - rowHeight});
    out += " m ";
    AppendPdfNumberList(out, p, {f.x + f.width, f.top - rowHeight});
    out += " l S\n";

    double rowTop = f.top - rowHeight - 2.0;
    for (std::size_t i = 0; i < n; ++i) {
        const LegendRow& row = legend.rows[i];
        const double rowBottom = rowTop - rowHeight;
        if (f.bottom > rowBottom + 0.000001) {
            break;
        }
        const auto [first, second] = SplitLegendName(Utf8ToWinAnsi(row.displayName), nameW, size, font);
        for (int column = 0; column < kColumnCount; ++column) {
            const LegendCell& cell = rowSymbols[i].cells[column];
            if (!(cell.drawnWidth > 0.0)) {
                continue;
            }
            const double y = (rowHeight - cell.drawnHeight) * 0.5 + rowBottom;
            if (cell.outline != nullptr) {
                const double x = std::max((columnW[column] - cell.drawnWidth) * 0.5, 0.0) + columnX[column];
                DrawLegendOutlineSymbol(out, p, *cell.outline, row.colorHex, x, y, outlineBox);
            } else if (cell.captured != nullptr) {
                DrawLegendSnapshotSymbol(out, p, *cell.captured, columnW[column] * 0.5 + columnX[column], y,
                                         capturedBox, context.symbolStrokeFactor);
            }
        }
        const double oneLineY = rowTop - inset1 - size;
        const double twoLineY = rowTop - inset2 - size;
        WriteEventTableText(out, p, countX, oneLineY, CountText(row.count), "F1", size, kLegendGrey, kLegendGrey,
                         kLegendGrey);
        const auto writeName = [&](const std::string& bytes, double y) {
            WriteEventTableText(out, p, nameX, y, bytes, "F1", size, kLegendGrey, kLegendGrey, kLegendGrey);
        };
        if (!second.empty()) {
            writeName(first, twoLineY);
            writeName(second, twoLineY - lineHeight);
        } else {
            writeName(first, oneLineY);
        }
        if (legend.showChannelColumn) {
            WriteEventTableText(out, p, chX, oneLineY, ChannelText(row.channelCount), "F1", size, kLegendGrey,
                             kLegendGrey, kLegendGrey);
        }
        rowTop = rowBottom;
    }
    out += "Q\n";
    Border(out, p, f);
}

void DrawEventTableBlock(const LayoutPdfBlockContext& context, const LayoutEventTableExportData& table) {
    const BlockFrame f = MakeBlockFrame(context.pageHeight, table.frame);
    if (!(f.width > 0.0) || !(f.height > 0.0)) {
        return;
    }
    std::string& out = *context.content;
    const int p = context.precision;
    BeginClip(out, p, f);
    WhiteBackground(out, p, f);

    static constexpr const char* kLabels[7] = {"Venue:",   "Location:", "Date:", "Stage:",
                                               "Version:", "Design:",   "Mail:"};
    const double rowHeight = (f.height - 6.0 - 6.0) / 7.0;
    const double base = std::clamp(rowHeight - 2.0, 6.0, 14.0);
    const double labelSize = base * 0.4666666666666666 * 1.45 * context.blockScale;
    const double firstSize = std::max(labelSize * 1.1, labelSize + 1.0);
    double labelW = 0.0;
    for (const char* label : kLabels) {
        labelW = std::max(labelW, Width(label, labelSize, context.bold));
    }
    const double labelX = f.x + 6.0;
    const double valueX = labelX + labelW + 10.0;
    const double valueW = std::max(f.x + f.width - 6.0 - valueX, 0.0);
    const double inset = std::max((rowHeight - 1.2 * labelSize) * 0.5, 0.0);
    for (int i = 0; i < 7; ++i) {
        const double top = f.top - 6.0 - i * rowHeight - inset;
        WriteEventTableText(out, p, labelX, top - labelSize, kLabels[i], "F2", labelSize, kLegendGrey, kLegendGrey,
                         kLegendGrey);
        const double size = i == 0 ? firstSize : labelSize;
        const EmbeddedPdfFont* font = i == 0 ? context.bold : context.regular;
        const std::string value = FitPdfTextWithEllipsis(Utf8ToWinAnsi(table.texts[i]), valueW, size, font);
        WriteEventTableText(out, p, valueX, top - size, value, i == 0 ? "F2" : "F1", size, kLegendGrey, kLegendGrey,
                         kLegendGrey);
    }
    out += "Q\n";
    Border(out, p, f);
}

void DrawTextBlock(const LayoutPdfBlockContext& context, const LayoutTextExportData& text) {
    const BlockFrame f = MakeBlockFrame(context.pageHeight, text.x, text.y, text.width, text.height);
    if (!(f.width > 0.0) || !(f.height > 0.0)) {
        return;
    }
    std::string& out = *context.content;
    const int p = context.precision;
    BeginClip(out, p, f);
    if (text.solidBackground) {
        WhiteBackground(out, p, f);
    }
    const double room = std::max(f.height - 8.0, 0.0);
    double used = 0.0;
    for (const std::vector<LayoutTextRun>& line : text.lines) {
        double fontSize = (text.fontSize > 0 ? text.fontSize : 12) * context.blockScale;
        auto [ascent, lineHeight] = FontAscentAndLineHeight(context.regular, fontSize);
        for (const LayoutTextRun& run : line) {
            const double s = run.fontSize > 0 ? run.fontSize * context.blockScale : fontSize;
            fontSize = std::max(fontSize, s);
            const auto [a, g] = FontAscentAndLineHeight(run.bold ? context.bold : context.regular, s);
            ascent = std::max(ascent, a);
            lineHeight = std::max(lineHeight, g);
        }
        const double bottomOfLine = used + lineHeight;
        if (bottomOfLine > room && used > 0.0) {
            break;
        }
        std::vector<double> sizes;
        std::vector<double> widths;
        std::vector<std::string> bytes;
        double sum = 0.0;
        for (const LayoutTextRun& run : line) {
            sizes.push_back(run.fontSize > 0 ? run.fontSize * context.blockScale : fontSize);
            bytes.push_back(Utf8ToWinAnsi(run.text));
            widths.push_back(Width(bytes.back(), sizes.back(), run.bold ? context.bold : context.regular));
            sum += widths.back();
        }
        double x = f.x + 4.0;
        if (text.alignment == 1) {
            x = f.x + std::max((f.width - sum) * 0.5, 0.0);
        } else if (text.alignment == 2) {
            x = f.x + f.width - 4.0 - sum;
        }
        const double y = f.top - 4.0 - used - ascent;
        for (std::size_t i = 0; i < line.size(); ++i) {
            WriteTextBlockRun(out, p, x, y, bytes[i], line[i].bold ? "F2" : "F1", sizes[i], line[i].italic);
            x += widths[i];
        }
        used = bottomOfLine;
    }
    out += "Q\n";
    if (text.drawFrame) {
        Border(out, p, f);
    }
}
