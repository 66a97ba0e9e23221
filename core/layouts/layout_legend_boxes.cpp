#include "core/layouts/layout_legend_boxes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace layouts {

namespace {

// The side of a symbol box at the largest font: 44 pixels a point on
// screen, 44.8 points in print.
constexpr double kScreenSymbolPoints = 44.0;
constexpr double kPrintSymbolPoints = 44.8;

std::string Decimal(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

// `line` cut to fit `width` in `font`, with an ellipsis where it was cut;
// a line that fits stays whole. A line whose first character alone is too
// wide keeps that character, so a row never loses its name entirely.
std::string FitLineToWidth(BoxTextMeasurer& measurer, const std::string& line, const BoxFont& font, double width) {
    if (line.empty() || measurer.Width(line, font) <= width)
        return line;
    static const std::string kEllipsis = "\xE2\x80\xA6";
    std::size_t end = line.size();
    while (end > 0) {
        // Back to the start of the code point before `end`.
        do {
            --end;
        } while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80);
        if (end == 0)
            break;
        std::string candidate = line.substr(0, end);
        while (!candidate.empty() && candidate.back() == ' ')
            candidate.pop_back();
        candidate += kEllipsis;
        if (measurer.Width(candidate, font) <= width)
            return candidate;
    }
    std::size_t first = 1;
    while (first < line.size() && (static_cast<unsigned char>(line[first]) & 0xC0) == 0x80)
        ++first;
    return line.substr(0, first);
}

// The scale that fits a width x height box into `box` x `box`; 0 for none.
double FitScale(double box, double width, double height) {
    if (!(width > 0.0) || !(height > 0.0))
        return 0.0;
    return std::min(box / height, box / width);
}

// The drawn size of a cell's picture: outlines fit `outlineBox`, captured
// symbols `capturedBox`.
struct CellSize {
    double scale = 0.0;
    double width = 0.0;
    double height = 0.0;
};

CellSize SizeOf(const LegendPicture& picture, double outlineBox, double capturedBox) {
    CellSize size;
    if (picture.kind == LegendPicture::Kind::None)
        return size;
    const double box = picture.kind == LegendPicture::Kind::Outline ? outlineBox : capturedBox;
    size.scale = FitScale(box, picture.width, picture.height);
    if (size.scale > 0.0) {
        size.width = size.scale * picture.width;
        size.height = size.scale * picture.height;
    }
    return size;
}

}  // namespace

LegendBoxes LayoutLegendBoxes(const LegendBoxInput& input, const LayoutBoxTarget& target, BoxTextMeasurer& measurer) {
    LegendBoxes result;
    LayoutBoxList& list = result.list;
    LegendMeasures& m = result.measures;
    list.width = input.width;
    list.height = input.height;
    list.border = !target.IsScreen();
    const bool screen = target.IsScreen();
    const double s = target.UnitsPerPoint();
    const std::vector<LegendRow>& rows = input.rows;

    // The font follows the natural row height in points; the header counts
    // as a row.
    const int lines = static_cast<int>(rows.size()) + 1;
    const double available = (input.frameHeight > 0 ? input.frameHeight : input.height) - 2.0;
    const double rowPoints = available / lines;
    const double fontPoints = LayoutTableFontPoints(rowPoints);
    const double sep = target.Length(2.0, 1.0);

    // The text size and the row pitch. On screen the pixel font shrinks
    // until a line of it fits a row; in print it is made smaller until two
    // lines fit a row.
    double size = target.TableFontSize(fontPoints);
    double symbolFont = size;  // the size the symbol boxes follow
    double lineHeight = 0.0;
    double pitch = 0.0;
    if (screen) {
        const int rowPixels = std::max(1, std::max(1, static_cast<int>(input.height - sep)) / lines);
        lineHeight = measurer.Measure("Hg", {size, false, false}).height;
        while (lineHeight > rowPixels && size > 1.0) {
            size -= 1.0;
            lineHeight = measurer.Measure("Hg", {size, false, false}).height;
        }
        pitch = std::max(1.0, std::min(static_cast<double>(rowPixels),
                                       std::max(2.0 * lineHeight + sep, target.Whole(available / lines * s))));
        symbolFont = size;
    } else {
        const double half = (rowPoints - 2.0) * 0.5;
        const double natural = measurer.Metrics({size, false, false}).lineHeight;
        if (half > 0.0 && natural > half)
            size = half / natural * size;
        lineHeight = measurer.Metrics({size, false, false}).lineHeight;
        pitch = rowPoints;
    }
    const BoxFont regular{size, false, false};
    const BoxFont bold{size, true, false};

    // The names are broken in points: on screen with a page font of the
    // rule's size measured as if one point were one pixel, in print with
    // the text font itself.
    BoxFont breakFont = regular;
    if (screen) {
        breakFont.size = std::max(1.0, static_cast<double>(std::lround(fontPoints)));
        const double pageRow = std::max(1.0, std::floor(available / lines));
        while (measurer.Measure("Hg", breakFont).height > pageRow && breakFont.size > 1.0)
            breakFont.size -= 1.0;
    }

    std::vector<std::string> counts;
    std::vector<std::string> channels;
    for (const LegendRow& row : rows) {
        counts.push_back(Decimal(row.count));
        channels.push_back(row.channelCount ? Decimal(*row.channelCount) : std::string("-"));
    }
    const auto widest = [&](const char* header, const std::vector<std::string>& texts, const BoxFont& font) {
        double width = measurer.Width(header, font);
        for (const std::string& text : texts)
            width = std::max(width, measurer.Width(text, font));
        return width;
    };
    const double countWidth = widest("Count", counts, regular);
    const double channelWidth =
        input.showChannelColumn ? widest("Ch", channels, regular) + measurer.Width("0", regular) : 0.0;

    // Symbol boxes.
    const double ratio = std::clamp(symbolFont / (s * kLayoutTableFontMaxPoints), 0.0, 1.0);
    const double symbol = screen ? std::max(4.0, static_cast<double>(std::lround(s * kScreenSymbolPoints * ratio)))
                                 : std::max(ratio * kPrintSymbolPoints, 4.0);
    const double capturedBox = std::max(2.0 * symbol, 4.0);
    const double outlineBox = std::max(0.4 * symbol, 4.0);
    const double cap = std::max(4L, (2 * std::max(4L, std::lround(1.45 * symbol))) / 5);

    // Column widths: the widest picture of each column, capped.
    std::array<double, 3> largest{0.0, 0.0, 0.0};
    std::array<bool, 3> columnHasOutline{false, false, false};
    bool anyOutline = false;
    bool anyCaptured = false;
    bool anySide = false;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        anySide = anySide || rows[r].showSideSymbol;
        if (rows[r].modelKey.empty() || r >= input.pictures.size())
            continue;
        for (int column = 0; column < 3; ++column) {
            if (!LegendRowShowsColumn(rows[r], static_cast<std::size_t>(column)))
                continue;
            const LegendPicture& picture = input.pictures[r][static_cast<std::size_t>(column)];
            const auto c = static_cast<std::size_t>(column);
            largest[c] = std::max(largest[c], SizeOf(picture, outlineBox, capturedBox).width);
            if (picture.kind == LegendPicture::Kind::Outline) {
                columnHasOutline[c] = true;
                anyOutline = true;
            } else if (picture.kind == LegendPicture::Kind::Captured) {
                anyCaptured = true;
            }
        }
    }
    std::array<double, 3> columnWidth{};
    for (std::size_t c = 0; c < 3; ++c)
        columnWidth[c] = std::max(0.0, std::ceil(std::min(cap, largest[c])));

    // Outlines alone get a left pad and gaps between the symbol columns (on
    // screen also a least width); a captured symbol anywhere takes them away.
    const double gap = target.Length(6.0, 0.0);
    double symbolGap = 0.0;
    double leftPad = 0.0;
    if (anyOutline && !anyCaptured) {
        if (screen) {
            const double least = std::max(4.0, static_cast<double>(std::lround(0.55 * symbol)));
            for (std::size_t c = 0; c < 3; ++c) {
                if (columnHasOutline[c])
                    columnWidth[c] = std::max(columnWidth[c], least);
            }
        }
        symbolGap = target.Length(2.5, 1.0);
        leftPad = target.Length(2.0, 1.0);
    }

    // Columns from the left. The screen always keeps the side column's
    // place; the print only when a row shows side symbols.
    const bool sideColumn = screen || anySide;
    const double bottomX = leftPad;
    const double frontX = bottomX + columnWidth[0] + symbolGap;
    const double sideX = frontX + columnWidth[1] + symbolGap;
    const std::array<double, 3> columnX{bottomX, frontX, sideX};
    const double countX = sideColumn ? sideX + columnWidth[2] + gap : frontX + columnWidth[1] + gap;
    const double typeX = countX + countWidth + gap;
    double channelX = 0.0;
    double typeWidth = 0.0;
    if (input.showChannelColumn) {
        channelX = std::max(typeX + gap, list.width - channelWidth);
        typeWidth = std::max(0.0, channelX - typeX - gap);
    } else {
        typeWidth = std::max(0.0, list.width - typeX);
    }

    // The width the names are broken to, in points.
    double breakWidth = typeWidth;
    if (screen) {
        const auto points = [&](double pixels) { return std::max(0.0, static_cast<double>(std::lround(pixels / s))); };
        const double countPoints = widest("Count", counts, breakFont);
        const double channelPoints =
            input.showChannelColumn ? widest("Ch", channels, breakFont) + measurer.Width("0", breakFont) : 0.0;
        const double fixed = points(leftPad) + points(columnWidth[0]) + points(symbolGap) + points(columnWidth[1]) +
                             points(symbolGap) + points(columnWidth[2]) + 6.0 + countPoints + 6.0;
        const double frameWidth = input.frameWidth > 0 ? input.frameWidth : input.width;
        breakWidth = input.showChannelColumn
                         ? std::max(0.0, std::max(fixed + 6.0, frameWidth - channelPoints) - fixed - 6.0)
                         : std::max(0.0, frameWidth - fixed);
    }

    // Text offsets inside a row, for one line and for two.
    double oneLine = 0.0;
    double twoLines = 0.0;
    double secondLine = 0.0;
    if (screen) {
        oneLine = std::max(0, static_cast<int>(pitch - lineHeight) / 2);
        twoLines = std::max(0, static_cast<int>(pitch - 2 * lineHeight - sep) / 2);
        secondLine = lineHeight + sep;
    } else {
        oneLine = std::max((pitch - lineHeight) * 0.5, 0.0);
        twoLines = std::max((pitch - (2.0 * lineHeight + 2.0)) * 0.5, 0.0);
        secondLine = lineHeight;
    }
    const auto text = [&](double x, double top, std::string value, const BoxFont& font) {
        LayoutBox box;
        box.kind = LayoutBoxKind::Text;
        box.x = x;
        box.y = top;
        box.height = lineHeight;
        box.text = std::move(value);
        box.width = measurer.Width(box.text, font);
        box.font = font;
        box.baseline = top + font.size;
        box.colour = kTableTextColour;
        list.boxes.push_back(std::move(box));
    };

    // The header and the rule under it.
    text(countX, oneLine, "Count", bold);
    text(typeX, oneLine, "Type", bold);
    if (input.showChannelColumn)
        text(channelX, oneLine, "Ch", bold);
    LayoutBox rule;
    rule.kind = LayoutBoxKind::Rule;
    rule.x = bottomX;
    rule.y = pitch;
    rule.width = list.width - bottomX;
    rule.height = 0.0;
    rule.colour = kLegendRuleColour;
    rule.lineWidth = 1.0;
    list.boxes.push_back(rule);

    // A name on one line or two, each cut to the width it is broken to (a
    // second line that would not fit ends in an ellipsis): what is decided
    // here, in points, is what the print takes over.
    const auto breakName = [&](const std::string& name) {
        LegendTypeLines lines = FitLegendTypeText(measurer, name, breakFont, breakWidth, screen ? typeWidth : 0.0, s);
        const double limit =
            breakWidth > 0.0 ? breakWidth : (screen && s > 0.0 ? std::max(0.0, std::round(typeWidth / s)) : 0.0);
        lines.first = FitLineToWidth(measurer, lines.first, breakFont, limit);
        lines.second = FitLineToWidth(measurer, lines.second, breakFont, limit);
        return lines;
    };

    // The rows that fit below it.
    double top = pitch + sep;
    int drawn = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (top + pitch > list.height + 0.000001)
            break;
        const LegendRow& row = rows[r];
        const LegendTypeLines broken = r < input.typeLines.size() ? input.typeLines[r] : breakName(row.displayName);
        result.typeLines.push_back(broken);
        // Each line stays inside its column, clear of the channel column and
        // of the frame's border. Lines taken over from the page canvas keep
        // their words: one that comes out a little wider in the print's font
        // is set a little smaller instead.
        const bool given = r < input.typeLines.size();
        const auto fitted = [&](const std::string& line) -> std::pair<std::string, BoxFont> {
            const double width = line.empty() ? 0.0 : measurer.Width(line, regular);
            if (width <= typeWidth || !(width > 0.0))
                return {line, regular};
            if (given && !screen && typeWidth > 0.0) {
                // Down to half the size; a line that needs more is cut.
                BoxFont smaller = regular;
                double measured = width;
                for (int step = 0; step < 4 && smaller.size >= 0.5 * regular.size; ++step) {
                    smaller.size *= typeWidth / measured * 0.995;
                    measured = measurer.Width(line, smaller);
                    if (measured <= typeWidth && smaller.size >= 0.5 * regular.size)
                        return {line, smaller};
                }
            }
            return {FitLineToWidth(measurer, line, regular, typeWidth), regular};
        };
        const auto [first, firstFont] = fitted(broken.first);
        const auto [second, secondFont] = fitted(broken.second);
        if (!row.modelKey.empty() && r < input.pictures.size()) {
            for (int column = 0; column < 3; ++column) {
                const auto c = static_cast<std::size_t>(column);
                const LegendPicture& picture = input.pictures[r][c];
                const CellSize cell = SizeOf(picture, outlineBox, capturedBox);
                if (!LegendRowShowsColumn(row, static_cast<std::size_t>(column)) || !(cell.width > 0.0))
                    continue;
                LayoutBox box;
                box.kind = LayoutBoxKind::Symbol;
                box.row = static_cast<int>(r);
                box.column = column;
                box.outline = picture.kind == LegendPicture::Kind::Outline;
                box.scale = cell.scale;
                box.width = cell.width;
                box.height = cell.height;
                box.y = top + (pitch - cell.height) * 0.5;
                // An outline is centred in its column; a captured symbol has
                // its origin on the column's middle and may reach beyond it.
                box.x = box.outline ? columnX[c] + std::max(0.0, (columnWidth[c] - cell.width) * 0.5)
                                    : columnX[c] + columnWidth[c] * 0.5 + picture.minX * cell.scale;
                if (box.outline)
                    box.colour = ParseLegendColor(row.colorHex);
                list.boxes.push_back(std::move(box));
            }
        }
        text(countX, top + oneLine, counts[r], regular);
        if (second.empty()) {
            text(typeX, top + oneLine, first, firstFont);
        } else {
            text(typeX, top + twoLines, first, firstFont);
            text(typeX, top + twoLines + secondLine, second, secondFont);
        }
        if (input.showChannelColumn)
            text(channelX, top + oneLine, channels[r], regular);
        top += pitch;
        ++drawn;
    }
    // The rows below the last one that fits, broken as they would be.
    for (std::size_t r = result.typeLines.size(); r < rows.size(); ++r)
        result.typeLines.push_back(r < input.typeLines.size() ? input.typeLines[r] : breakName(rows[r].displayName));

    m.pixelFont = size;
    m.pageFont = breakFont.size;
    m.separator = sep;
    m.rowPitch = pitch;
    m.textHeight = lineHeight;
    m.bottomX = bottomX;
    m.frontX = frontX;
    m.sideX = sideX;
    m.bottomWidth = columnWidth[0];
    m.frontWidth = columnWidth[1];
    m.sideWidth = columnWidth[2];
    m.countX = countX;
    m.typeX = typeX;
    m.typeWidth = typeWidth;
    m.channelX = channelX;
    m.channelWidth = channelWidth;
    m.gap = gap;
    m.typeWidthPoints = breakWidth;
    m.rowsDrawn = drawn;
    return result;
}

}  // namespace layouts
