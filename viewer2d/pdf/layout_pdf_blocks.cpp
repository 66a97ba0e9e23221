/*
 * Turns the legend, event-table and text elements of a layout page into content-stream operators
 * appended to one string. A block function works out its page frame, returns without output when
 * that has no area, has the layout code split the element into boxes measured by PdfBoxMeasurer,
 * and hands the list to DrawPdfBoxList. That function writes the clip, background, boxes and
 * border, and sends texts through one shared text object writer. Measuring and writing have to use
 * the same font records, or the laid-out widths would not match the glyphs on the page.
 */
#include "viewer2d/pdf/layout_pdf_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/scene/key_color.h"
#include "viewer2d/pdf/pdf_content.h"

namespace {

using layouts::LayoutBox;
using layouts::LayoutBoxKind;
using layouts::LayoutBoxList;
using layouts::PageFrameRect;

// The frame's entries are x, y, width and height in that order, the order ScaleLayoutExportFrame
// fills them in.
PageFrameRect FrameOf(double pageHeight, const LayoutExportFrame& frame) {
    return layouts::PageFrameOf(pageHeight, frame[0], frame[1], frame[2], frame[3]);
}

// Writes only the four operands of "re", lower-left corner first; the caller adds the operator, so
// the same rectangle can clip, fill or stroke.
void AppendRect(std::string& out, int precision, const PageFrameRect& f) {
    AppendPdfNumberList(out, precision, {f.left, f.bottom, f.width, f.height});
}

// The test for unitsPerEm above 0 protects the divisions in Metrics and PdfFontLineHeight; a face
// that fails it gets their size-based fallbacks.
bool MetricsUsable(const EmbeddedPdfFont* font) {
    return font != nullptr && font->metrics.loaded && font->metrics.unitsPerEm > 0;
}

// ---- legend symbols ----------------------------------------------------------

// A point (px, py) of an outline lands at page x = (px + offsetX - minX) *
// scale + x and page y = (maxY - (py + offsetY)) * scale + y: the outline's
// downward y axis turns upwards and its bounds' lower-left corner lands on
// (x, y).
struct OutlinePlacement {
    // DrawLegendOutlineSymbol fills these fields by position, so their order must not change. With
    // minX 10, maxY 50, scale 2, x 100, y 200 and no offset, the point (15, 40) lands at (110,
    // 220).
    double minX = 0.0, maxY = 0.0, scale = 0.0, x = 0.0, y = 0.0, offsetX = 0.0, offsetY = 0.0;
    double PageX(const SvgPoint& p) const { return (p.x + offsetX - minX) * scale + x; }
    double PageY(const SvgPoint& p) const { return (maxY - (p.y + offsetY)) * scale + y; }
};

// Closes the ring but does not paint it, so that an outer ring and its holes gather in one path
// for a single fill operator. The ring must have points, since "h" without an "m" before it closes
// nothing.
void WriteLegendOutlineRing(std::string& out, int precision, const SvgPointList& ring, const OutlinePlacement& place) {
    for (std::size_t i = 0; i < ring.size(); ++i) {
        AppendPdfNumberList(out, precision, {place.PageX(ring[i]), place.PageY(ring[i])});
        out += i == 0 ? " m\n" : " l\n";
    }
    out += "h\n";
}

// Polygons filled in `fill`, then black polylines 0.75 wide; nothing is
// wrapped in q/Q, so the colours and the width stay set.
void DrawLegendOutlineSymbol(std::string& out, int precision, const SvgSymbol& outline, const layouts::BoxColour& fill,
                             double x, double y, double scale) {
    const OutlineBounds bounds = ComputeOutlineBounds(outline);
    // Written as a negated comparison so that a NaN scale is turned away along with zero and
    // negative ones, before anything is written.
    if (!bounds.valid || !(scale > 0.0)) {
        return;
    }
    AppendPdfNumberList(out, precision, {fill.r, fill.g, fill.b});
    out += " rg\n";
    OutlinePlacement place{bounds.minX, bounds.maxY, scale, x, y, outline.offsetX, outline.offsetY};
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
        // The even-odd rule of "f*" leaves holes empty whichever way their rings wind; plain "f"
        // would fill a hole that winds the same way as the outer ring.
        out += polygon.holes.empty() ? "f\n" : "f*\n";
    }
    out += "0 0 0 RG ";
    // The points are already mapped to the page and no matrix is set here, so this width is in
    // page units and does not grow with the symbol's scale.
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

// A captured symbol whose bounds' left and bottom land on (x, y) at `scale`.
void DrawLegendSnapshotSymbol(std::string& out, int precision, const SymbolDefinition& definition, double x, double y,
                              double scale, double strokeFactor) {
    // The bounds hold left, bottom, right and top, so their first two entries become the origin
    // that moves to (x, y). Texts are off, which is why no fonts are handed over, and the commands
    // go straight into the page content instead of being placed as a form.
    PdfPagePlacement placement;
    placement.minX = definition.bounds[0];
    placement.minY = definition.bounds[1];
    placement.scale = scale;
    placement.offsetX = x;
    placement.offsetY = y;
    PdfRenderContext render;
    render.drawTexts = false;
    render.symbolIdForms = nullptr;
    render.fonts = nullptr;
    render.strokeFactor = strokeFactor;
    out += RenderCommandsToPdf(definition.buffer, placement, precision, render);
}

// ---- box lists -----------------------------------------------------------------

// A line width as the rule writes it: whole widths without decimals.
void AppendLineWidth(std::string& out, int precision, double width) {
    // A width of 1.0 becomes "1", while 0.5 goes through the number formatter. The limit of 1e9
    // keeps the cast to an integer in range and also sends infinity, which equals its own floor,
    // to the other branch.
    if (width == std::floor(width) && std::fabs(width) < 1e9) {
        out += std::to_string(static_cast<long long>(width));
    } else {
        AppendPdfNumber(out, precision, width);
    }
}

}  // namespace

void viewer2d::DrawPdfBoxList(std::string& out, int p, const PageFrameRect& f, const LayoutBoxList& list,
                              const PdfBoxFonts& fonts, const std::function<void(const LayoutBox&)>& drawSymbol,
                              const std::function<void()>& inside, PdfTextLineWriter writeText) {
    // The saved state confines the clip, colours and line widths set below to this element; the
    // matching "Q" after `inside` has to stay in balance with it.
    out += "q\n";
    AppendRect(out, p, f);
    // "W" marks the rectangle as the clip and "n" ends the path without painting it.
    out += " re W n\n";
    if (list.background) {
        out += "1 1 1 rg ";
        AppendRect(out, p, f);
        out += " re f\n";
    }
    const auto pieces = [&](const LayoutBox& box) {
        // The record is chosen by the same bold flag as PdfBoxMeasurer::FontOf uses. Without a
        // record, the first piece is given the plain resource name F1 or F2; front() relies on
        // EncodePdfText returning at least one piece in that case.
        const EmbeddedPdfFont* record = box.font.bold ? fonts.bold : fonts.regular;
        std::vector<PdfTextPiece> encoded = EncodePdfText(record, box.text);
        if (record == nullptr) {
            encoded.front().resource = box.font.bold ? "F2" : "F1";
        }
        return encoded;
    };
    for (const LayoutBox& box : list.boxes) {
        switch (box.kind) {
        case LayoutBoxKind::Text:
            // Box positions count downwards from the frame's top while page y grows upwards, hence
            // the subtraction: a top of 700 and a baseline of 12 give y 688.
            writeText(out, p, f.left + box.x, f.top - box.baseline, pieces(box), box.font.size, box.colour.r,
                      box.colour.g, box.colour.b);
            break;
        case LayoutBoxKind::Run:
            // Runs bypass `writeText` and the box's colour, because WriteTextBlockRun sets black
            // itself; it is also the writer that can slant italic text.
            WriteTextBlockRun(out, p, f.left + box.x, f.top - box.baseline, pieces(box), box.font.size,
                              box.font.italic);
            break;
        case LayoutBoxKind::Rule:
            // The line goes from the box's upper-left corner to its lower-right one, so a height
            // of 0 gives a horizontal rule and a width of 0 a vertical one.
            AppendPdfNumberList(out, p, {box.colour.r, box.colour.g, box.colour.b});
            out += " RG ";
            AppendLineWidth(out, p, box.lineWidth);
            out += " w ";
            AppendPdfNumberList(out, p, {f.left + box.x, f.top - box.y});
            out += " m ";
            AppendPdfNumberList(out, p, {f.left + box.x + box.width, f.top - box.y - box.height});
            out += " l S\n";
            break;
        case LayoutBoxKind::Symbol:
            // Callers whose lists hold no symbols pass no callback, and a symbol box is then
            // skipped.
            if (drawSymbol) {
                drawSymbol(box);
            }
            break;
        }
    }
    // Called after the boxes and before "Q", so what it appends to the same string lies over the
    // boxes and is still cut at the frame.
    if (inside) {
        inside();
    }
    out += "Q\n";
    // A stroke is centred on its path, so 0.25 of the 0.5 width falls outside the frame. Drawing
    // the border inside the clip would cut that half away, hence its own "q" and "Q" after the
    // clip has ended.
    if (list.border) {
        out += "q\n0 0 0 RG 0.5 w ";
        AppendRect(out, p, f);
        out += " re S\nQ\n";
    }
}

// ---- measuring -------------------------------------------------------------------

layouts::BoxTextExtent viewer2d::PdfBoxMeasurer::Measure(const std::string& utf8, const layouts::BoxFont& font) {
    const EmbeddedPdfFont* face = FontOf(font);
    return {MeasurePdfUtf8Width(utf8, font.size, face), PdfFontLineHeight(face, font.size)};
}

layouts::BoxLineMetrics viewer2d::PdfBoxMeasurer::Metrics(const layouts::BoxFont& font) {
    const EmbeddedPdfFont* face = FontOf(font);
    // With an ascender of 900 in 1000 units, size 10 gives 9; a face that is unusable or has no
    // positive ascender keeps 0.8 of the size, here 8. The cast to double prevents an integer
    // division.
    double ascent = 0.8 * font.size;
    if (MetricsUsable(face)) {
        const double a =
            std::max(face->metrics.ascender, 0) / static_cast<double>(face->metrics.unitsPerEm) * font.size;
        if (a > 0.0) {
            ascent = a;
        }
    }
    return {ascent, PdfFontLineHeight(face, font.size)};
}

// ---- text helpers --------------------------------------------------------------

void AppendPdfNumberList(std::string& out, int precision, std::initializer_list<double> values) {
    // No blank follows the last value, so callers start the operator that comes next with one.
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
        // Plain char may be signed; the conversion keeps bytes from 0x80 up positive, so that 0xE9
        // is written as \351.
        const unsigned char b = static_cast<unsigned char>(c);
        switch (b) {
        case 0x08:
            out += "\\b";
            break;
        case 0x09:
            out += "\\t";
            break;
        case 0x0A:
            out += "\\n";
            break;
        case 0x0C:
            out += "\\f";
            break;
        case 0x0D:
            out += "\\r";
            break;
        case '(':
        case ')':
        case '\\':
            out += '\\';
            out += c;
            break;
        default:
            // The octal form is padded to three digits so that a digit following in the text
            // cannot be read as part of the escape: byte 0x01 before "2" gives \0012.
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
    // Wrapping the bytes as a single piece lets both overloads share one writer. They must already
    // be WinAnsi, since nothing is encoded here.
    WriteEventTableText(out, precision, x, y, {{std::string(font), false, std::string(text)}}, size, r, g, b);
}

void WriteTextBlockRun(std::string& out, int precision, double x, double y, std::string_view text,
                       std::string_view font, double size, bool italic) {
    WriteTextBlockRun(out, precision, x, y, {{std::string(font), false, std::string(text)}}, size, italic);
}

namespace {

// "BT", the first piece's font at `size`, what `place` writes (colour and
// position), the pieces and "ET".
template <typename Place>
void WriteTextObject(std::string& out, int precision, const std::vector<PdfTextPiece>& pieces, double size,
                     Place place) {
    // A font must be set even when there are no pieces, hence F1. The name and the formatted size
    // are passed on to AppendPdfTextPieces, so that font switches start from the font already set
    // and keep the same size.
    std::string current = pieces.empty() ? std::string("F1") : pieces.front().resource;
    std::string sizeText;
    AppendPdfNumber(sizeText, precision, size);
    out += "BT\n/";
    out += current;
    out += ' ';
    out += sizeText;
    out += " Tf\n";
    // Position and colour have to be set before the first glyphs are shown, so this runs between
    // the font and the pieces.
    place();
    AppendPdfTextPieces(out, pieces, current, sizeText, &EscapePdfString);
    out += "ET\n";
}

}  // namespace

void WriteEventTableText(std::string& out, int precision, double x, double y, const std::vector<PdfTextPiece>& pieces,
                         double size, double r, double g, double b) {
    WriteTextObject(out, precision, pieces, size, [&] {
        AppendPdfNumberList(out, precision, {r, g, b});
        out += " rg\n";
        // "BT" resets the text matrix, so this single move counts from the page origin and not
        // from the line written before.
        AppendPdfNumberList(out, precision, {x, y});
        out += " Td\n";
    });
}

void WriteTextBlockRun(std::string& out, int precision, double x, double y, const std::vector<PdfTextPiece>& pieces,
                       double size, bool italic) {
    WriteTextObject(out, precision, pieces, size, [&] {
        out += "0 0 0 rg\n";
        if (italic) {
            // The matrix 1 0 0.2 1 x y shifts a point by 0.2 of its height above the baseline, so
            // the top of a glyph 10 high moves 2 to the right. It carries the position too, so no
            // "Td" follows.
            out += "1 0 ";
            AppendPdfNumber(out, precision, 0.2);
            out += " 1 ";
            AppendPdfNumberList(out, precision, {x, y});
            out += " Tm\n";
        } else {
            AppendPdfNumberList(out, precision, {x, y});
            out += " Td\n";
        }
    });
}

void WriteLegendText(std::string& out, int precision, double x, double y, const std::vector<PdfTextPiece>& pieces,
                     double size, double r, double g, double b) {
    WriteEventTableText(out, precision, x, y, pieces, size, r, g, b);
}

double PdfFontLineHeight(const EmbeddedPdfFont* font, double size) {
    if (MetricsUsable(font)) {
        const TrueTypeFontMetrics& m = font->metrics;
        // An ascender of 800 and a descender of -200 in 1000 units give 10 at size 10. A negative
        // ascender or a positive descender counts as 0, and when both do, the fallback of 1.2
        // keeps lines from collapsing onto each other.
        const double d = std::max(m.ascender, 0) + std::abs(std::min(m.descender, 0));
        if (d > 0.0) {
            return d / m.unitsPerEm * size;
        }
    }
    return 1.2 * size;
}

// ---- legend symbol look-ups -----------------------------------------------------

OutlineBounds ComputeOutlineBounds(const SvgSymbol& outline) { return viewer2d::ComputeSvgSymbolBounds(outline); }

const SvgSymbol* LookupPdfOutlineSymbol(PdfOutlineSymbolCache& cache, const std::string& modelKey,
                                        SymbolViewKind view) {
    return LookupLegendSvgSymbol(cache, modelKey, view);
}

// ---- blocks --------------------------------------------------------------------

viewer2d::LegendBlockBoxes viewer2d::LayoutLegendBlock(const LayoutPdfBlockContext& context,
                                                       const LayoutLegendExportData& legend) {
    LegendBlockBoxes result;
    const PageFrameRect f = FrameOf(context.pageHeight, legend.frame);
    if (!(f.width > 0.0) || !(f.height > 0.0)) {
        return result;
    }
    // A legend's own symbols win, but an empty set counts as none, so the document's symbols are
    // used instead.
    const SymbolSnapshot& snapshot =
        (legend.symbols && !legend.symbols->empty()) ? legend.symbols : context.documentSymbols;
    PdfOutlineSymbolCache ownOutlines;
    result.pictures =
        viewer2d::FindLegendPictures(legend.rows, context.outlines ? *context.outlines : ownOutlines, snapshot);
    layouts::LegendBoxInput input;
    input.frameWidth = f.width;
    input.frameHeight = f.height;
    input.width = f.width;
    input.height = f.height;
    input.showChannelColumn = legend.showChannelColumn;
    input.rows = legend.rows;
    input.pictures = result.pictures.pictures;
    // Type lines are passed on only when there is exactly one per row, so that a line and its row
    // share an index.
    if (legend.typeLines.size() == legend.rows.size())
        input.typeLines = legend.typeLines;
    PdfBoxMeasurer measurer(context.regular, context.bold);
    result.boxes = layouts::LayoutLegendBoxes(input, layouts::LayoutBoxTarget::Print(context.blockScale), measurer);
    return result;
}

void DrawLegendBlock(const LayoutPdfBlockContext& context, const LayoutLegendExportData& legend) {
    const PageFrameRect f = FrameOf(context.pageHeight, legend.frame);
    if (!(f.width > 0.0) || !(f.height > 0.0)) {
        return;
    }
    // Boxes and pictures come from one call because a symbol box names its picture only by row and
    // column; the callback below reads both from this object.
    const viewer2d::LegendBlockBoxes laid = viewer2d::LayoutLegendBlock(context, legend);
    std::string& out = *context.content;
    const int p = context.precision;
    const auto drawSymbol = [&](const LayoutBox& box) {
        const viewer2d::LegendCellSymbols& cell =
            laid.pictures.symbols[static_cast<std::size_t>(box.row)][static_cast<std::size_t>(box.column)];
        const double left = f.left + box.x;
        // The symbol functions want the lower-left corner: a frame top of 700, a box y of 30 and a
        // height of 20 give 650.
        const double bottom = f.top - box.y - box.height;
        // The box decides which picture of the cell is drawn, and that pointer is followed without
        // a test, so the layout must set the flag to match what the cell holds.
        if (box.outline) {
            DrawLegendOutlineSymbol(out, p, *cell.outline, box.colour, left, bottom, box.scale);
        } else {
            DrawLegendSnapshotSymbol(out, p, *cell.captured, left, bottom, box.scale, context.symbolStrokeFactor);
        }
    };
    viewer2d::DrawPdfBoxList(out, p, f, laid.boxes.list, {context.regular, context.bold}, drawSymbol, {},
                             &WriteLegendText);
}

void DrawEventTableBlock(const LayoutPdfBlockContext& context, const LayoutEventTableExportData& table) {
    const PageFrameRect f = FrameOf(context.pageHeight, table.frame);
    if (!(f.width > 0.0) || !(f.height > 0.0)) {
        return;
    }
    viewer2d::PdfBoxMeasurer measurer(context.regular, context.bold);
    const LayoutBoxList list = layouts::LayoutEventTableBoxes(
        table.texts, f.width, f.height, table.frame[3], layouts::LayoutBoxTarget::Print(context.blockScale), measurer);
    viewer2d::DrawPdfBoxList(*context.content, context.precision, f, list, {context.regular, context.bold});
}

// A text element keeps its position and size in separate fields, so it calls PageFrameOf directly.
// The block scale is passed twice, once within the print target and once for the text layout
// itself.
void DrawTextBlock(const LayoutPdfBlockContext& context, const LayoutTextExportData& text) {
    const PageFrameRect f = layouts::PageFrameOf(context.pageHeight, text.x, text.y, text.width, text.height);
    if (!(f.width > 0.0) || !(f.height > 0.0)) {
        return;
    }
    viewer2d::PdfBoxMeasurer measurer(context.regular, context.bold);
    const LayoutBoxList list = layouts::LayoutTextElementBoxes(
        text, f.width, f.height, layouts::LayoutBoxTarget::Print(context.blockScale), context.blockScale, measurer);
    viewer2d::DrawPdfBoxList(*context.content, context.precision, f, list, {context.regular, context.bold});
}
