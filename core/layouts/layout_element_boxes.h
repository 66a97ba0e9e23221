#pragma once
// What a layout element draws, measured once per kind and drawn the same way
// on the page canvas and in the layout PDF: a box list of texts, rules and
// symbol cells in the units of its drawing target (image pixels on screen,
// page points in print), with their fonts, colours and places, computed
// behind a text measurer. The rules of the table fonts, the margins and
// gaps, the ellipsis of a value and the two-line split of a legend name
// stand here once; the screen and the print differ only where their targets
// do (whole pixels on screen, the larger print font), and each such
// difference is named where it is made.

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/layouts/layout_text_export.h"
#include "core/layouts/layout_types.h"

namespace layouts {

// --- Drawing targets -----------------------------------------------------------

// Where a box list is drawn.
struct LayoutBoxTarget {
    enum class Kind { Screen, Print };
    Kind kind = Kind::Screen;
    // Screen: image pixels per page point. Print: the block scale (the mean
    // of the page's two scale factors, at least 0.1); boxes are in points.
    double scale = 1.0;

    static LayoutBoxTarget Screen(double pixelsPerPoint) { return {Kind::Screen, pixelsPerPoint}; }
    static LayoutBoxTarget Print(double blockScale) { return {Kind::Print, blockScale}; }
    bool IsScreen() const { return kind == Kind::Screen; }
    // Box units per page point: the scale on screen, 1 in print.
    double UnitsPerPoint() const { return IsScreen() ? scale : 1.0; }
    // A length of `points` in box units: whole pixels and at least `least`
    // on screen; the points themselves in print.
    double Length(double points, double least) const;
    // A value rounded to whole pixels on screen; as it is in print.
    double Whole(double value) const;
    // The size of a table font whose rule gives `points`: whole pixels and
    // at least 1 on screen; 1.45 times the points and times the block scale
    // in print.
    double TableFontSize(double points) const;
};

// The font of the legend and event-table texts for a row `rowPoints` high:
// (row - 2) clamped to 6..14, times 7/15.
double LayoutTableFontPoints(double rowPoints);
// The largest table font, (14 times 7/15) points.
extern const double kLayoutTableFontMaxPoints;

// --- Measuring -----------------------------------------------------------------

// A font of a box list: its size in the target's font unit, weight, slant.
struct BoxFont {
    double size = 0.0;
    bool bold = false;
    bool italic = false;

    bool operator==(const BoxFont&) const = default;
};

struct BoxTextExtent {
    double width = 0.0;
    double height = 0.0;
};

struct BoxLineMetrics {
    double ascent = 0.0;
    double lineHeight = 0.0;
};

// Measures UTF-8 texts for one drawing target, in its box units.
class BoxTextMeasurer {
public:
    virtual ~BoxTextMeasurer() = default;
    // The extent the text takes drawn in the font.
    virtual BoxTextExtent Measure(const std::string& utf8, const BoxFont& font) = 0;
    // The ascent and the height of one line of the font.
    virtual BoxLineMetrics Metrics(const BoxFont& font) = 0;
    double Width(const std::string& utf8, const BoxFont& font) { return Measure(utf8, font).width; }
};

// The text, or the text shortened at a character boundary and followed by
// "..." so that it fits `maxWidth`; "." when not even the ellipsis fits, ""
// for a maximum of 0 or less.
std::string FitTextWithEllipsis(BoxTextMeasurer& measurer, const std::string& text, double maxWidth,
                                const BoxFont& font);

// The width of a legend type name in the legend's page font, as the
// breaking of type names measures it.
double MeasureWithLegendPageFont(BoxTextMeasurer& measurer, const std::string& text, const BoxFont& pageFont);

// Splits a type name over at most two lines that fit `limit` (when not above
// 0, `fallback` divided by `fallbackScale`, rounded). The first line ends at
// the last blank that leaves a fitting line, else holds as many characters
// as fit, at least one; the second line is the rest, trimmed, and is not
// shortened further. Two empty lines when no width is left. Characters are
// UTF-8 code points.
std::pair<std::string, std::string> FitLegendTypeText(BoxTextMeasurer& measurer, const std::string& text,
                                                      const BoxFont& font, double limit, double fallback = 0.0,
                                                      double fallbackScale = 1.0);

// --- The box list ----------------------------------------------------------------

// Red, green and blue from 0 to 1.
struct BoxColour {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;

    bool operator==(const BoxColour&) const = default;
};

// The grey of the table texts, of the rule under a legend's header, and the
// fill of an outline symbol whose row has no colour.
inline constexpr BoxColour kTableTextColour{0.08, 0.08, 0.08};
inline constexpr BoxColour kLegendRuleColour{0.784, 0.784, 0.784};
inline constexpr BoxColour kLegendOutlineFill{0.878, 0.878, 0.878};

// Red, green and blue of "#RRGGBB" (the "#" optional, white space ignored);
// the outline grey for anything else and for no colour.
BoxColour ParseLegendColor(const std::optional<std::string>& colorHex);

enum class LayoutBoxKind {
    Text,    // a line of text in one font and colour
    Run,     // a run of a text element: black, may be slanted
    Rule,    // a line from (x, y) to (x + width, y + height)
    Symbol,  // the picture of a legend cell
};

// One thing an element draws. Places are in the list's units from the
// element's top-left corner, y growing downwards.
struct LayoutBox {
    LayoutBoxKind kind = LayoutBoxKind::Text;
    // Texts and runs: the text's left and top and its extent; symbols: the
    // drawn extent of the picture.
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    std::string text;  // UTF-8
    BoxFont font;
    double baseline = 0.0;   // texts and runs: where the print puts the baseline
    BoxColour colour;        // texts and rules; the fill of an outline symbol
    double lineWidth = 0.0;  // rules
    // Symbols: the legend row and column (0 bottom, 1 front, 2 side), whether
    // the picture is a GDTF outline (else a captured plan symbol), and the
    // scale of its own units into box units.
    int row = -1;
    int column = -1;
    bool outline = false;
    double scale = 0.0;
};

struct LayoutBoxList {
    double width = 0.0;  // the element in box units
    double height = 0.0;
    bool background = true;  // white under the boxes
    bool border = false;     // a black outline around the element (print)
    std::vector<LayoutBox> boxes;
};

// --- Frames -----------------------------------------------------------------------

// An element frame in PDF coordinates: its left and bottom on a page
// `pageHeight` high (y growing upwards), its width, height and top.
struct PageFrameRect {
    double left = 0.0;
    double bottom = 0.0;
    double width = 0.0;
    double height = 0.0;
    double top = 0.0;
};
PageFrameRect PageFrameOf(double pageHeight, double x, double y, double width, double height);

// The frame of a 2D view (a white ground, the border when the view draws its
// frame) and of an image (the picture fills it, nothing else), in points.
LayoutBoxList LayoutViewFrameBoxes(double width, double height, bool drawFrame);
LayoutBoxList LayoutImageFrameBoxes(double width, double height);

// --- Event tables -------------------------------------------------------------------

struct EventTableFontSizes {
    double rowHeightPoints = 0.0;
    double font = 1.0;   // labels (bold) and values
    double title = 2.0;  // the first value (bold)
};
// The font sizes of an event table of this frame height in points (frame
// heights of 0 or less take `pixelHeight`) on the target.
EventTableFontSizes ComputeEventTableFontSizes(int frameHeight, int pixelHeight, const LayoutBoxTarget& target);

// The seven labels and values of an event table `width` x `height` units
// large (the frame height in points, 0 or less to take the list height),
// values shortened with "...".
LayoutBoxList LayoutEventTableBoxes(const std::array<std::string, 7>& texts, double width, double height,
                                    int frameHeight, const LayoutBoxTarget& target, BoxTextMeasurer& measurer);

// --- Text elements ---------------------------------------------------------------------

// The text's lines broken for a frame `width` x `height` units large (the
// insets of 4 units taken off): each line wraps at blanks so that it fits
// the width (a word wider than the line breaks between characters), lines
// follow while they fit the height (the first always), and when text is
// left out the last line kept ends in "\u2026". Returns the text with those
// lines, marked final. `fontScale` multiplies every size.
LayoutTextExportData WrapTextElementLines(const LayoutTextExportData& text, double width, double height,
                                          double fontScale, BoxTextMeasurer& measurer);

// The runs of a text element `width` x `height` units large: its lines
// wrapped as WrapTextElementLines breaks them (unless they are final
// already, as the screen and the print break them once, in page units),
// each run at its size (sizes of 0 take the line's), the lines aligned as
// the element says, 4 units in from the frame. `fontScale` multiplies every
// size (the print's block scale).
LayoutBoxList LayoutTextElementBoxes(const LayoutTextExportData& text, double width, double height,
                                     const LayoutBoxTarget& target, double fontScale, BoxTextMeasurer& measurer);

}  // namespace layouts
