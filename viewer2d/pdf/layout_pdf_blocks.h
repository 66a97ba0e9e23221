#pragma once
// The legend, event-table and text elements of a layout page, drawn as
// plain operators into the page's content stream (no objects, no errors),
// with the text and symbol helpers they share. Every real number goes
// through FormatPdfNumber at the export's precision; every text is turned
// into WinAnsi bytes before it is measured or written.

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/layouts/layout_element_boxes.h"
#include "core/layouts/layout_legend_boxes.h"
#include "core/symbols/svg_symbol_document.h"
#include "viewer2d/legend/legend_lookup.h"
#include "viewer2d/legend/legend_pictures.h"
#include "viewer2d/pdf/layout_pdf_export.h"

// The SVG views of GDTF files read during one layout export, failures
// included: each (model key, view) is read at most once.
using PdfOutlineSymbolCache = LegendSvgSymbolCache;

// The values with FormatPdfNumber, separated by single blanks.
void AppendPdfNumberList(std::string& out, int precision, std::initializer_list<double> values);

// The bytes as the inside of a PDF literal string: "(", ")" and "\" get a
// backslash, the control bytes 08, 09, 0A, 0C and 0D become \b \t \n \f \r,
// every other byte outside 0x20..0x7E becomes a backslash and three octal
// digits.
std::string EscapePdfString(std::string_view bytes);

// A text object of one line of WinAnsi bytes at (x, y) in the given font
// resource, size and fill colour.
void WriteEventTableText(std::string& out, int precision, double x, double y, std::string_view text,
                         std::string_view font, double size, double r, double g, double b);
// A text-block run of WinAnsi bytes in black; italic runs slant their glyphs by 0.2 through
// the text matrix.
void WriteTextBlockRun(std::string& out, int precision, double x, double y, std::string_view text,
                       std::string_view font, double size, bool italic);
// The same two with the pieces of EncodePdfText: the text object opens in the
// first piece's font and switches where the pieces do.
void WriteEventTableText(std::string& out, int precision, double x, double y, const std::vector<PdfTextPiece>& pieces,
                         double size, double r, double g, double b);
void WriteTextBlockRun(std::string& out, int precision, double x, double y, const std::vector<PdfTextPiece>& pieces,
                       double size, bool italic);
// A legend's text line: the same text object, in the legend's font size.
void WriteLegendText(std::string& out, int precision, double x, double y, const std::vector<PdfTextPiece>& pieces,
                     double size, double r, double g, double b);
// Writes one text line of a box list (WriteEventTableText or
// WriteLegendText).
using PdfTextLineWriter = void (*)(std::string& out, int precision, double x, double y,
                                   const std::vector<PdfTextPiece>& pieces, double size, double r, double g, double b);

// Ascender plus descender of the font's own metrics at `size`, else 1.2 of
// the size.
double PdfFontLineHeight(const EmbeddedPdfFont* font, double size);

// The bounds of an outline's points moved by its offset (valid when both
// sides are above 0), as the legend sizes and places its outlines.
using OutlineBounds = viewer2d::SvgSymbolBounds;
OutlineBounds ComputeOutlineBounds(const SvgSymbol& outline);

// The SVG outline of the GDTF file a legend row's model key names, seen as
// `view`, read once per export through `cache`; none for a key that names
// no ".gdtf" file or a file without that view.
const SvgSymbol* LookupPdfOutlineSymbol(PdfOutlineSymbolCache& cache, const std::string& modelKey, SymbolViewKind view);

// What the layout export hands to every block.
struct LayoutPdfBlockContext {
    double pageHeight = 0.0;
    std::string* content = nullptr;            // appended to
    int precision = 3;                         // already clamped
    double blockScale = 1.0;                   // mean of the page's scale factors, at least 0.1
    const EmbeddedPdfFont* regular = nullptr;  // F1; null measures like an unembedded font
    const EmbeddedPdfFont* bold = nullptr;     // F2
    // Legends only: the symbols used when a legend has none of its own, the
    // export's outline cache and the stroke factor of captured symbols.
    SymbolSnapshot documentSymbols;
    PdfOutlineSymbolCache* outlines = nullptr;
    double symbolStrokeFactor = 0.03;
};

void DrawLegendBlock(const LayoutPdfBlockContext& context, const LayoutLegendExportData& legend);
void DrawEventTableBlock(const LayoutPdfBlockContext& context, const LayoutEventTableExportData& table);
void DrawTextBlock(const LayoutPdfBlockContext& context, const LayoutTextExportData& text);

namespace viewer2d {

// Measures WinAnsi forms of UTF-8 texts with the embedded fonts (bold with
// F2, else F1; null fonts measure like an unembedded font), in points.
class PdfBoxMeasurer : public layouts::BoxTextMeasurer {
public:
    PdfBoxMeasurer(const EmbeddedPdfFont* regular, const EmbeddedPdfFont* bold) : regular_(regular), bold_(bold) {}
    layouts::BoxTextExtent Measure(const std::string& utf8, const layouts::BoxFont& font) override;
    // The font's own ascent and line height at its size, else 0.8 and 1.2
    // of the size.
    layouts::BoxLineMetrics Metrics(const layouts::BoxFont& font) override;

private:
    const EmbeddedPdfFont* FontOf(const layouts::BoxFont& font) const { return font.bold ? bold_ : regular_; }

    const EmbeddedPdfFont* regular_;
    const EmbeddedPdfFont* bold_;
};

// The boxes the legend block draws (an empty list for a frame without
// area), with the pictures its symbol boxes name.
struct LegendBlockBoxes {
    layouts::LegendBoxes boxes;
    viewer2d::LegendPictures pictures;
};
LegendBlockBoxes LayoutLegendBlock(const LayoutPdfBlockContext& context, const LayoutLegendExportData& legend);

// The font records a box list's texts are written with (null records write
// WinAnsi bytes in F1 and F2).
struct PdfBoxFonts {
    const EmbeddedPdfFont* regular = nullptr;
    const EmbeddedPdfFont* bold = nullptr;
};

// Draws an element's box list into its frame on the page: clipped to the
// frame, on white when the list has a background, its texts (F2 when bold,
// else F1, with their fallback faces, each line by `writeText`), runs and
// rules, its symbol boxes through `drawSymbol`, then what `inside` adds
// within the clip, and the black border when the list has one.
void DrawPdfBoxList(std::string& out, int precision, const layouts::PageFrameRect& frame,
                    const layouts::LayoutBoxList& list, const PdfBoxFonts& fonts,
                    const std::function<void(const layouts::LayoutBox&)>& drawSymbol = {},
                    const std::function<void()>& inside = {}, PdfTextLineWriter writeText = &WriteEventTableText);

}  // namespace viewer2d
