#pragma once
// The legend, event-table and text elements of a layout page, drawn as
// plain operators into the page's content stream (no objects, no errors),
// with the text and symbol helpers they share. Every real number goes
// through FormatPdfNumber at the export's precision; every text is turned
// into WinAnsi bytes before it is measured or written.

#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/symbols/svg_symbol_document.h"
#include "viewer2d/legend/legend_lookup.h"
#include "viewer2d/pdf/layout_pdf_export.h"

// The SVG views of GDTF files read during one layout export, failures
// included: each (model key, view) is read at most once.
using PdfOutlineSymbolCache = LegendSvgSymbolCache;

// What the layout export hands to every block.
struct LayoutPdfBlockContext {
    double pageHeight = 0.0;
    std::string* content = nullptr;  // appended to
    int precision = 3;               // already clamped
    double blockScale = 1.0;         // mean of the page's scale factors, at least 0.1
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

// The values with FormatPdfNumber, separated by single blanks.
void AppendPdfNumberList(std::string& out, int precision, std::initializer_list<double> values);

// The bytes as the inside of a PDF literal string: "(", ")" and "\" get a
// backslash, the control bytes 08, 09, 0A, 0C and 0D become \b \t \n \f \r,
// every other byte outside 0x20..0x7E becomes a backslash and three octal
// digits.
std::string EscapePdfString(std::string_view bytes);

// A text object of one line of WinAnsi bytes at (x, y) in the given font
// resource, size and fill colour (the legend's texts are written the same
// way).
void WriteEventTableText(std::string& out, int precision, double x, double y, std::string_view text,
                      std::string_view font, double size, double r, double g, double b);
// A text-block run of WinAnsi bytes in black; italic runs slant their glyphs by 0.2 through
// the text matrix.
void WriteTextBlockRun(std::string& out, int precision, double x, double y, std::string_view text,
                       std::string_view font, double size, bool italic);

// Ascender plus descender of the font's own metrics at `size`, else 1.2 of
// the size.
double PdfFontLineHeight(const EmbeddedPdfFont* font, double size);

// A WinAnsi name over two lines at `size`: the first fits `maxWidth` (it
// ends at the last blank that leaves a fitting line, else holds as many
// bytes as fit, at least one), the second is the rest without its leading
// blanks and is not shortened.
std::pair<std::string, std::string> SplitLegendName(const std::string& text, double maxWidth, double size,
                                                    const EmbeddedPdfFont* font);
// The WinAnsi text, or its longest fitting start followed by "..."; "."
// when not even "..." fits and empty for no room.
std::string FitPdfTextWithEllipsis(const std::string& text, double maxWidth, double size,
                                   const EmbeddedPdfFont* font);

// Red, green and blue (0..1) of a colour read as typed
// (`core::kTypedHexColor`: the "#" optional, white space ignored); light grey
// 0.878 for anything else and for no colour.
std::array<double, 3> ParseLegendColor(const std::optional<std::string>& colorHex);

// Whether the text names a file whose extension is ".gdtf" in any case.
bool IsGdtfPath(const std::string& text);
// The outline of a GDTF model key in the view, read once per export; none
// for keys that are no GDTF path.
const SvgSymbol* LookupPdfOutlineSymbol(PdfOutlineSymbolCache& cache, const std::string& modelKey,
                                        SymbolViewKind view);

struct OutlineBounds {
    bool valid = false;
    double minX = 0.0;
    double minY = 0.0;
    double maxY = 0.0;
    double width = 0.0;
    double height = 0.0;
};
// The extent of every point of the outline moved by its offset.
OutlineBounds ComputeOutlineBounds(const SvgSymbol& outline);
