#pragma once
// The legend element as a box list: a header "Count", "Type" (and "Ch"),
// a grey rule, then one row per fixture type with up to three symbol cells
// (bottom, front, side), the count, the name on one or two lines and the
// channel count, as many rows as fit. Every size follows from the frame in
// page points and the target; the symbols themselves are found by the
// drawer, which hands in the extent of each cell's picture.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/layouts/layout_element_boxes.h"
#include "core/layouts/legend_rows.h"

namespace layouts {

// The picture of one legend cell as the drawer found it: a GDTF outline
// (which wins) or a captured plan symbol, with its bounds in its own units.
struct LegendPicture {
    enum class Kind { None, Outline, Captured };
    Kind kind = Kind::None;
    double minX = 0.0;
    double minY = 0.0;
    double width = 0.0;  // 0 or less: no extent, nothing drawn
    double height = 0.0;
};
// Bottom, front and side of one row; only the columns the row shows are
// looked at.
using LegendRowPictures = std::array<LegendPicture, 3>;

// A legend row's name on its first and second line (empty for none).
using LegendTypeLines = std::pair<std::string, std::string>;

struct LegendBoxInput {
    // The frame in page points (sides of 0 or less take the list's).
    double frameWidth = 0.0;
    double frameHeight = 0.0;
    // The list's size in box units: the image's pixels on screen, the frame
    // in print.
    double width = 0.0;
    double height = 0.0;
    bool showChannelColumn = true;
    std::vector<LegendRow> rows;
    std::vector<LegendRowPictures> pictures;  // one per row, or none
    // The lines each row's name was broken into where the legend was laid
    // out before (the print takes the page canvas's, so that a name breaks
    // at the same word on both): one per row, or none to break them here.
    std::vector<LegendTypeLines> typeLines;
};

// Where one layout put things, in box units (page points where named so).
struct LegendMeasures {
    double pixelFont = 0.0;  // the size of the table texts
    double pageFont = 0.0;   // screen: the font the names are broken with
    double separator = 0.0;
    double rowPitch = 0.0;
    double textHeight = 0.0;
    double bottomX = 0.0, frontX = 0.0, sideX = 0.0;
    double bottomWidth = 0.0, frontWidth = 0.0, sideWidth = 0.0;
    double countX = 0.0;
    double typeX = 0.0;
    double typeWidth = 0.0;
    double channelX = 0.0;      // when the channel column shows
    double channelWidth = 0.0;  // 0 when it is hidden
    double gap = 0.0;
    double typeWidthPoints = 0.0;
    int rowsDrawn = 0;
};

struct LegendBoxes {
    LayoutBoxList list;
    LegendMeasures measures;
    // Each row's name as it was broken (the second line empty for one);
    // rows below the frame's last one are broken too.
    std::vector<LegendTypeLines> typeLines;
};

// The legend's boxes on the target.
LegendBoxes LayoutLegendBoxes(const LegendBoxInput& input, const LayoutBoxTarget& target, BoxTextMeasurer& measurer);

}  // namespace layouts
