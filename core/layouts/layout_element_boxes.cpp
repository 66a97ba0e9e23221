/*
 * Turns the texts and sizes of layout elements into lists of placed boxes, working out the fonts,
 * line breaks and shortened values on the way. Widths and heights of text come from the measurer
 * passed in, so measurer, target and element size have to share one box unit. An event table goes
 * from font sizes to column widths to a label and a value box per row. A text element is first
 * broken into final lines, word by word, and then measured again line by line to place its runs.
 * The line breaker carries its unfinished line from word to word; the other functions work from
 * their arguments alone.
 */
#include "core/layouts/layout_element_boxes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <string_view>

#include "core/base/text_utils.h"
#include "core/layouts/layout_render_cache.h"
#include "core/scene/key_color.h"

namespace layouts {

namespace {

// The print draws its table texts this much larger than the font rule says.
constexpr double kPrintTableFontFactor = 1.45;
// The inner margin of a text element, in box units.
constexpr double kTextInset = 4.0;

// Byte offsets where UTF-8 code points start, plus the text's length.
std::vector<std::size_t> CodePointStarts(const std::string& text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes have the bit pattern 10xxxxxx, so every other byte begins a
        // character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    }
    // The closing offset lets callers cut character n as starts[n] to starts[n + 1] without a
    // special case for the last one. The character count is therefore size() - 1: "aé" takes three
    // bytes and gives 0, 1, 3, and an empty text gives just 0.
    starts.push_back(text.size());
    return starts;
}

// The baseline is a place in the list's units like y, not a distance from the box's top. Width and
// height are the measured extent of the text, not the room it was given.
LayoutBox TextBox(double x, double y, std::string text, const BoxFont& font, double baseline, double width,
                  double height) {
    LayoutBox box;
    box.kind = LayoutBoxKind::Text;
    box.x = x;
    box.y = y;
    box.width = width;
    box.height = height;
    box.text = std::move(text);
    box.font = font;
    box.baseline = baseline;
    box.colour = kTableTextColour;
    return box;
}

}  // namespace

// --- Targets and the table font ------------------------------------------------------

double LayoutBoxTarget::Length(double points, double least) const {
    // Print lengths skip both the scale and the minimum. On screen 6 points at scale 1.5 become 9
    // pixels, and 0.2 points with a least of 1 become 1 pixel instead of vanishing.
    if (!IsScreen())
        return points;
    return std::max(least, static_cast<double>(std::lround(points * scale)));
}

double LayoutBoxTarget::Whole(double value) const {
    return IsScreen() ? static_cast<double>(std::lround(value)) : value;
}

double LayoutBoxTarget::TableFontSize(double points) const {
    if (!IsScreen())
        return points * kPrintTableFontFactor * scale;
    return std::max(1.0, static_cast<double>(std::lround(points * scale)));
}

// A row of 14 points gives 12 * 7/15 = 5.6. Rows of 8 points or less all give 2.8, and rows of 16
// or more all give about 6.53.
double LayoutTableFontPoints(double rowPoints) { return std::clamp(rowPoints - 2.0, 6.0, 14.0) * 0.4666666666666666; }

// Repeats the upper bound of the clamp in LayoutTableFontPoints, so the two have to change
// together.
const double kLayoutTableFontMaxPoints = 14.0 * 0.4666666666666666;

// --- Fitting texts -------------------------------------------------------------------------

std::string FitTextWithEllipsis(BoxTextMeasurer& measurer, const std::string& text, double maxWidth,
                                const BoxFont& font) {
    // Written as a negated comparison so that a width that is not a number also ends here.
    if (!(maxWidth > 0.0))
        return {};
    if (measurer.Width(text, font) <= maxWidth)
        return text;
    static const std::string ellipsis = "...";
    const double ellipsisWidth = measurer.Width(ellipsis, font);
    // With no room for text beside the dots, one dot still shows that a value exists.
    if (ellipsisWidth >= maxWidth)
        return ellipsis.substr(0, 1);
    std::string shortened = text;
    // Measures the whole remaining text after each removed character instead of subtracting
    // widths. The text may run empty, which leaves the dots alone; they are known to fit by now.
    while (!shortened.empty() && measurer.Width(shortened, font) + ellipsisWidth > maxWidth) {
        // Remove the whole last character, never a part of its UTF-8 bytes.
        std::size_t end = shortened.size() - 1;
        // Steps back over continuation bytes to the first byte of the last character, so that
        // erase cuts the character as a whole.
        while (end > 0 && (static_cast<unsigned char>(shortened[end]) & 0xC0u) == 0x80u)
            --end;
        shortened.erase(end);
    }
    return shortened + ellipsis;
}

double MeasureWithLegendPageFont(BoxTextMeasurer& measurer, const std::string& text, const BoxFont& pageFont) {
    return measurer.Width(text, pageFont);
}

std::pair<std::string, std::string> FitLegendTypeText(BoxTextMeasurer& measurer, const std::string& text,
                                                      const BoxFont& font, double limit, double fallback,
                                                      double fallbackScale) {
    if (!(limit > 0.0)) {
        // A fallback of 90 at scale 2 gives a limit of 45. A scale of 0 or less gives no width
        // instead of a division by zero.
        limit = fallbackScale > 0.0 ? std::max(0.0, static_cast<double>(std::lround(fallback / fallbackScale))) : 0.0;
    }
    if (!(limit > 0.0))
        return {};
    if (MeasureWithLegendPageFont(measurer, text, font) <= limit)
        return {text, std::string()};
    const std::vector<std::size_t> starts = CodePointStarts(text);
    const std::size_t length = starts.size() - 1;
    std::string first;
    // Walks back from the last character, so the first prefix that fits is the longest one ending
    // at a blank. It stops before character 0, where a blank would leave an empty first line.
    for (std::size_t i = length; i-- > 1;) {
        if (text[starts[i]] != ' ')
            continue;
        std::string prefix = text.substr(0, starts[i]);
        if (!prefix.empty() && MeasureWithLegendPageFont(measurer, prefix, font) <= limit) {
            first = std::move(prefix);
            break;
        }
    }
    if (first.empty()) {
        // No blank gave a fitting line, so the prefix grows by one character at a time and the
        // last one within the limit is kept.
        for (std::size_t n = 1; n <= length; ++n) {
            std::string prefix = text.substr(0, starts[n]);
            if (MeasureWithLegendPageFont(measurer, prefix, font) > limit)
                break;
            first = std::move(prefix);
        }
    }
    // Even the first character is too wide. Taking it anyway keeps the first line from being empty
    // while text is left.
    if (first.empty() && length > 0)
        first = text.substr(0, starts[1]);
    // The blank at the break still leads the remainder, so trimming keeps the second line from
    // starting with it.
    const std::string_view rest = TrimAsciiWhitespace(std::string_view(text).substr(first.size()));
    return {first, std::string(rest)};
}

// --- Colours -----------------------------------------------------------------------------

BoxColour ParseLegendColor(const std::optional<std::string>& colorHex) {
    // A missing colour and one that does not parse both end as nullopt and share the fallback
    // below.
    const std::optional<core::RgbBytes> rgb =
        colorHex ? core::ParseHexColor(*colorHex, core::kTypedHexColor) : std::nullopt;
    if (!rgb)
        return kLegendOutlineFill;
    return {(*rgb)[0] / 255.0, (*rgb)[1] / 255.0, (*rgb)[2] / 255.0};
}

// --- Frames ---------------------------------------------------------------------------------

PageFrameRect PageFrameOf(double pageHeight, double x, double y, double width, double height) {
    PageFrameRect rect;
    rect.left = x;
    rect.width = width;
    rect.height = height;
    // Layout y counts down from the page top while PDF y counts up from the bottom. On a page 800
    // high, y 100 and height 200 give a bottom of 500 and a top of 700.
    rect.bottom = pageHeight - y - height;
    rect.top = rect.bottom + height;
    return rect;
}

LayoutBoxList LayoutViewFrameBoxes(double width, double height, bool drawFrame) {
    LayoutBoxList list;
    list.width = width;
    list.height = height;
    list.background = true;
    list.border = drawFrame;
    return list;
}

LayoutBoxList LayoutImageFrameBoxes(double width, double height) {
    LayoutBoxList list;
    list.width = width;
    list.height = height;
    list.background = false;
    list.border = false;
    return list;
}

// --- Event tables ------------------------------------------------------------------------------

EventTableFontSizes ComputeEventTableFontSizes(int frameHeight, int pixelHeight, const LayoutBoxTarget& target) {
    EventTableFontSizes sizes;
    // A frame 110 points high gives rows of (110 - 12) / 7 = 14 points. The margins and gaps of
    // LayoutEventTableBoxes follow the same 6 points and seven rows.
    const double height = frameHeight > 0 ? frameHeight : pixelHeight;
    // Six points of margin above and below, seven rows between.
    sizes.rowHeightPoints = (height - 6.0 - 6.0) / 7.0;
    sizes.font = target.TableFontSize(LayoutTableFontPoints(sizes.rowHeightPoints));
    // Keeps the title at least one unit larger than the values; the factor 1.1 takes over above a
    // font size of 10. In print a font of 8.12 gives max(8.93, 9.12) = 9.12.
    sizes.title = std::max(sizes.font * 1.1, sizes.font + 1.0);
    // The font is already in whole pixels here, so rounding the product keeps the title whole as
    // well: 11 gives max(12, 12) = 12.
    if (target.IsScreen())
        sizes.title = std::max(sizes.font + 1.0, target.Whole(sizes.font * 1.1));
    return sizes;
}

LayoutBoxList LayoutEventTableBoxes(const std::array<std::string, 7>& texts, double width, double height,
                                    int frameHeight, const LayoutBoxTarget& target, BoxTextMeasurer& measurer) {
    LayoutBoxList list;
    list.width = width;
    list.height = height;
    list.border = !target.IsScreen();
    const EventTableFontSizes sizes =
        ComputeEventTableFontSizes(frameHeight, static_cast<int>(std::lround(height)), target);
    const BoxFont labelFont{sizes.font, true, false};
    const BoxFont valueFont{sizes.font, false, false};
    const BoxFont titleFont{sizes.title, true, false};

    // The value column starts after the widest label, so all labels are measured before any box is
    // placed.
    double labelWidth = 0.0;
    for (const char* label : kEventTableLabels)
        labelWidth = std::max(labelWidth, measurer.Width(label, labelFont));
    const double margin = target.Length(6.0, 0.0);
    const double gap = target.Length(10.0, 0.0);
    const double row = target.Length(sizes.rowHeightPoints, 1.0);
    const double labelX = margin;
    const double valueX = labelX + labelWidth + gap;
    // Goes to 0 when labels and margins use up the width; FitTextWithEllipsis then returns empty
    // values.
    const double valueWidth = std::max(width - margin - valueX, 0.0);
    // Each text centred in its row: on screen by its own extent in whole
    // pixels, in print by 1.2 of the label size.
    const double printInset = std::max((row - 1.2 * sizes.font) * 0.5, 0.0);
    const auto inset = [&](const BoxTextExtent& extent) {
        if (!target.IsScreen())
            return printInset;
        // The division is in whole numbers, so texts stay on whole pixels: a row of 28 with a text
        // 15 high gives 13 / 2 = 6. A text taller than its row gets a negative inset and sticks
        // out on both sides.
        return static_cast<double>(static_cast<int>(row - extent.height) / 2);
    };
    for (std::size_t i = 0; i < 7; ++i) {
        const double top = margin + static_cast<double>(i) * row;
        const BoxTextExtent labelExtent = measurer.Measure(kEventTableLabels[i], labelFont);
        const double labelTop = top + inset(labelExtent);
        // Each row adds its label and then its value, so box 2 * i is label i and box 2 * i + 1
        // its value.
        list.boxes.push_back(TextBox(labelX, labelTop, kEventTableLabels[i], labelFont, labelTop + labelFont.size,
                                     labelExtent.width, labelExtent.height));
        const BoxFont& font = i == 0 ? titleFont : valueFont;
        std::string value = FitTextWithEllipsis(measurer, texts[i], valueWidth, font);
        // An empty value is not measured but still gets a box without extent, which keeps the list
        // at two boxes per row.
        const BoxTextExtent valueExtent = value.empty() ? BoxTextExtent{} : measurer.Measure(value, font);
        const double valueTop = top + inset(valueExtent);
        list.boxes.push_back(TextBox(valueX, valueTop, std::move(value), font, valueTop + font.size, valueExtent.width,
                                     valueExtent.height));
    }
    return list;
}

// --- Text elements ------------------------------------------------------------------------------

namespace {

// Element sizes of 0 or less count as 12.
double LineSizeOf(const LayoutTextExportData& text, double fontScale) {
    return (text.fontSize > 0 ? text.fontSize : 12) * fontScale;
}

// A run without a size of its own takes the line size, which is already scaled, so only the run's
// own size is multiplied here.
BoxFont RunFont(const LayoutTextRun& run, double lineSize, double fontScale) {
    return {run.fontSize > 0 ? run.fontSize * fontScale : lineSize, run.bold, run.italic};
}

// The height of one line of runs: the largest of the element's font and
// its runs' fonts.
BoxLineMetrics LineMetrics(const std::vector<LayoutTextRun>& line, const LayoutTextExportData& text, double fontScale,
                           BoxTextMeasurer& measurer) {
    const double lineSize = LineSizeOf(text, fontScale);
    // Starting from the element's own font gives a line without runs a height, so empty lines
    // still take up room.
    BoxLineMetrics metrics = measurer.Metrics({lineSize, false, false});
    for (const LayoutTextRun& run : line) {
        const BoxLineMetrics runMetrics = measurer.Metrics(RunFont(run, lineSize, fontScale));
        metrics.ascent = std::max(metrics.ascent, runMetrics.ascent);
        metrics.lineHeight = std::max(metrics.lineHeight, runMetrics.lineHeight);
    }
    return metrics;
}

// Compares the look alone and not the text, as Append joins neighbouring pieces that look the
// same.
bool SameStyle(const LayoutTextRun& a, const LayoutTextRun& b) {
    return a.fontSize == b.fontSize && a.bold == b.bold && a.italic == b.italic;
}

// Breaks lines of runs at blanks into lines no wider than a limit.
class TextLineBreaker {
public:
    // Keeps references to the text and the measurer, so both have to outlive the breaker.
    TextLineBreaker(const LayoutTextExportData& text, double limit, double fontScale, BoxTextMeasurer& measurer)
        : text_(text), limit_(limit), fontScale_(fontScale), measurer_(measurer) {}

    // Adds one or more output lines for each input line. An empty input line gives one empty line,
    // so blank lines in the text survive the wrapping.
    void Break(const std::vector<LayoutTextRun>& line, std::vector<std::vector<LayoutTextRun>>& out) {
        current_.clear();
        for (const LayoutTextRun& run : line) {
            std::size_t i = 0;
            while (i < run.text.size()) {
                const bool blank = run.text[i] == ' ';
                // Cuts the run into alternating stretches of words and blanks: "ab  cd" gives
                // "ab", two blanks, "cd". A stretch never crosses into the next run, so a word
                // whose style changes halfway can be broken at that change.
                std::size_t end = i;
                while (end < run.text.size() && (run.text[end] == ' ') == blank)
                    ++end;
                Place(run, run.text.substr(i, end - i), blank, out);
                i = end;
            }
        }
        TrimEnd(current_);
        out.push_back(std::move(current_));
        // A moved-from vector has no promised content, so it is cleared before it is used again.
        current_.clear();
    }

    // Sums the runs measured one by one, the same way LayoutTextElementBoxes later adds up its box
    // widths.
    double Width(const std::vector<LayoutTextRun>& line) const {
        double total = 0.0;
        for (const LayoutTextRun& run : line)
            total += measurer_.Width(run.text, RunFont(run, LineSizeOf(text_, fontScale_), fontScale_));
        return total;
    }

    // The line shortened at a character boundary until it fits with "…"
    // after it.
    void EndWithEllipsis(std::vector<LayoutTextRun>& line) const {
        static const std::string ellipsis = "\u2026";
        if (line.empty()) {
            LayoutTextRun run;
            run.fontSize = text_.fontSize;
            run.bold = text_.bold;
            run.italic = text_.italic;
            line.push_back(run);
        }
        TrimEnd(line);
        while (true) {
            // The ellipsis is tried on a copy, so the line itself holds only text while it is
            // being shortened. The ellipsis joins the last remaining run and takes that run's
            // font.
            std::vector<LayoutTextRun> candidate = line;
            if (candidate.empty())
                candidate.push_back(LayoutTextRun{});
            candidate.back().text += ellipsis;
            if (Width(candidate) <= limit_ || line.empty()) {
                line = std::move(candidate);
                return;
            }
            std::string& last = line.back().text;
            if (last.empty()) {
                line.pop_back();
                continue;
            }
            // The first character stays, as a line always shows one.
            if (line.size() == 1 && CodePointStarts(last).size() <= 2) {
                line.back().text += ellipsis;
                return;
            }
            std::size_t end = last.size() - 1;
            while (end > 0 && (static_cast<unsigned char>(last[end]) & 0xC0u) == 0x80u)
                --end;
            last.erase(end);
            // Removes blanks laid bare by the cut, so that "one two" shortens to "one…" and not to
            // "one …".
            TrimEnd(line);
        }
    }

private:
    // Works backwards across runs: a last run of blanks alone is removed and the one before it is
    // trimmed next. A line of nothing but blanks ends up empty.
    static void TrimEnd(std::vector<LayoutTextRun>& line) {
        while (!line.empty()) {
            std::string& t = line.back().text;
            while (!t.empty() && t.back() == ' ')
                t.pop_back();
            if (!t.empty())
                return;
            line.pop_back();
        }
    }

    // Joining pieces of one style means they are measured as one text and later drawn as one box.
    void Append(std::vector<LayoutTextRun>& line, const LayoutTextRun& style, const std::string& piece) const {
        if (!line.empty() && SameStyle(line.back(), style)) {
            line.back().text += piece;
            return;
        }
        LayoutTextRun run = style;
        run.text = piece;
        line.push_back(std::move(run));
    }

    // Tells a line worth writing out from one that holds only leading blanks, which would
    // otherwise leave an empty line above a long word.
    bool HasText(const std::vector<LayoutTextRun>& line) const {
        for (const LayoutTextRun& run : line)
            if (run.text.find_first_not_of(' ') != std::string::npos)
                return true;
        return false;
    }

    // Adds one stretch to the current line, or finishes that line and starts the next. With a
    // limit of 10 and characters 1 wide, "hello wonderful" would need 15, so "hello" is written
    // out and "wonderful" begins the next line.
    void Place(const LayoutTextRun& style, const std::string& piece, bool blank,
               std::vector<std::vector<LayoutTextRun>>& out) {
        if (blank) {
            // Blanks where a line was broken are dropped; others stay.
            if (!current_.empty() || !broken_)
                Append(current_, style, piece);
            return;
        }
        // The word is tried on a copy, so that current_ can still be written out unchanged when
        // the word does not fit.
        std::vector<LayoutTextRun> candidate = current_;
        Append(candidate, style, piece);
        if (Width(candidate) <= limit_) {
            current_ = std::move(candidate);
            broken_ = false;
            return;
        }
        if (HasText(current_)) {
            TrimEnd(current_);
            out.push_back(std::move(current_));
            current_.clear();
            broken_ = true;
            candidate.clear();
            Append(candidate, style, piece);
            if (Width(candidate) <= limit_) {
                current_ = std::move(candidate);
                broken_ = false;
                return;
            }
        }
        // A word wider than the line: as many characters as fit (at least
        // one) on each line.
        current_.clear();
        const std::vector<std::size_t> starts = CodePointStarts(piece);
        const std::size_t count = starts.size() - 1;
        std::size_t from = 0;
        while (from < count) {
            std::size_t take = 1;
            // Looks one character ahead and stops before the one that would pass the limit. With a
            // limit of 10 and characters 1 wide, a word of 12 takes 10 characters, then 2.
            while (from + take < count) {
                std::vector<LayoutTextRun> grown;
                Append(grown, style, piece.substr(starts[from], starts[from + take + 1] - starts[from]));
                if (Width(grown) > limit_)
                    break;
                ++take;
            }
            Append(current_, style, piece.substr(starts[from], starts[from + take] - starts[from]));
            from += take;
            // Only full pieces are written out. The last one stays in current_, so the words after
            // it continue on the same line.
            if (from < count) {
                out.push_back(std::move(current_));
                current_.clear();
            }
        }
        broken_ = false;
    }

    const LayoutTextExportData& text_;
    double limit_;
    double fontScale_;
    BoxTextMeasurer& measurer_;
    std::vector<LayoutTextRun> current_;
    bool broken_ = false;
};

}  // namespace

LayoutTextExportData WrapTextElementLines(const LayoutTextExportData& text, double width, double height,
                                          double fontScale, BoxTextMeasurer& measurer) {
    // The copy keeps the element's font, alignment and frame settings; only its lines are
    // replaced.
    LayoutTextExportData wrapped = text;
    wrapped.lines.clear();
    // Makes LayoutTextElementBoxes take these lines as they are and not break them a second time.
    wrapped.linesFinal = true;
    const double room = std::max(height - 2.0 * kTextInset, 0.0);
    const double usableWidth = std::max(width - 2.0 * kTextInset, 0.0);
    TextLineBreaker breaker(text, usableWidth, fontScale, measurer);
    std::vector<std::vector<LayoutTextRun>> lines;
    for (const std::vector<LayoutTextRun>& line : text.lines)
        breaker.Break(line, lines);
    double used = 0.0;
    bool cut = false;
    for (std::vector<LayoutTextRun>& line : lines) {
        const double bottom = used + LineMetrics(line, text, fontScale, measurer).lineHeight;
        // A line that ends exactly at the limit is kept: a height of 50 leaves room for 42, so
        // three lines of 14 fit and a fourth is cut. The first line stays even when it is taller
        // than the room.
        if (bottom > room && !wrapped.lines.empty()) {
            cut = true;
            break;
        }
        used = bottom;
        wrapped.lines.push_back(std::move(line));
    }
    // Text that is still wider than the frame (a single character) or that
    // did not fit below shows that something is hidden.
    if (!wrapped.lines.empty() && (cut || breaker.Width(wrapped.lines.back()) > usableWidth)) {
        breaker.EndWithEllipsis(wrapped.lines.back());
    }
    return wrapped;
}

LayoutBoxList LayoutTextElementBoxes(const LayoutTextExportData& given, double width, double height,
                                     const LayoutBoxTarget& target, double fontScale, BoxTextMeasurer& measurer) {
    // Lines that are not final are wrapped here with the same size, scale and measurer, so
    // breaking and placing share one unit.
    const LayoutTextExportData text =
        given.linesFinal ? given : WrapTextElementLines(given, width, height, fontScale, measurer);
    LayoutBoxList list;
    list.width = width;
    list.height = height;
    list.background = text.drawBackground;
    list.border = text.drawBorder && !target.IsScreen();
    const double room = std::max(height - 2.0 * kTextInset, 0.0);
    const double usableWidth = std::max(width - 2.0 * kTextInset, 0.0);
    double used = 0.0;
    bool first = true;
    for (const std::vector<LayoutTextRun>& line : text.lines) {
        // The line's size is the largest of the element's and its runs';
        // its ascent and height the largest of their fonts'.
        double lineSize = (text.fontSize > 0 ? text.fontSize : 12) * fontScale;
        // The element's own font sets the smallest height of the line; larger runs raise it below.
        BoxLineMetrics metrics = measurer.Metrics({lineSize, false, false});
        for (const LayoutTextRun& run : line) {
            const double size = run.fontSize > 0 ? run.fontSize * fontScale : lineSize;
            lineSize = std::max(lineSize, size);
            const BoxLineMetrics runMetrics = measurer.Metrics({size, run.bold, run.italic});
            metrics.ascent = std::max(metrics.ascent, runMetrics.ascent);
            metrics.lineHeight = std::max(metrics.lineHeight, runMetrics.lineHeight);
        }
        const double bottom = used + metrics.lineHeight;
        if (bottom > room && !first && !text.linesFinal)
            break;
        first = false;
        // The runs are collected without their x, because centring and right alignment need the
        // total width first.
        std::vector<LayoutBox> runs;
        double total = 0.0;
        for (const LayoutTextRun& run : line) {
            LayoutBox box;
            box.kind = LayoutBoxKind::Run;
            box.text = run.text;
            box.font = {run.fontSize > 0 ? run.fontSize * fontScale : lineSize, run.bold, run.italic};
            box.width = measurer.Width(box.text, box.font);
            box.height = metrics.lineHeight;
            box.y = kTextInset + used;
            // All runs of a line use its largest ascent, so small and large texts stand on one
            // baseline.
            box.baseline = kTextInset + used + metrics.ascent;
            total += box.width;
            runs.push_back(std::move(box));
        }
        // Centred and right-aligned lines: the screen keeps a centred line
        // that is too wide at the inset, the print at the frame's edge.
        double x = kTextInset;
        if (text.alignment == 1) {
            // While the line fits between the insets both formulas agree: a width of 100 and a
            // total of 40 give 30 either way. A total of 110 starts at 4 on screen and at 0 in
            // print.
            x = target.IsScreen() ? std::max((usableWidth - total) / 2.0, 0.0) + kTextInset
                                  : std::max((width - total) * 0.5, 0.0);
        } else if (text.alignment == 2) {
            x = target.IsScreen() ? usableWidth - total + kTextInset : width - kTextInset - total;
        }
        for (LayoutBox& box : runs) {
            // Each run starts where the one before it ends, so the order of the runs has to stay
            // that of the line.
            box.x = x;
            x += box.width;
            list.boxes.push_back(std::move(box));
        }
        used = bottom;
    }
    return list;
}

}  // namespace layouts
