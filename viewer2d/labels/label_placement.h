#pragma once
// Which 2D plan labels are drawn so that none covers another: each label
// block is a box in window pixels; the blocks that must show (the selected
// and hovered fixtures') are placed first, the others in their order, and a
// block whose box overlaps a block already placed is left out. Zooming in
// spreads the boxes apart and brings the left-out labels back.

#include <vector>

namespace viewer2d {

// A label block's box in window pixels (y down); min below max.
struct LabelBox {
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
};

// True when the two boxes share more than an edge; a box without area
// meets none.
bool LabelBoxesOverlap(const LabelBox& a, const LabelBox& b);

// One flag per box: drawn or left out. `kept` (same length as `boxes`, or
// empty for none) marks the blocks that are drawn whatever they cover; the
// other blocks yield to them and to every block placed before them.
std::vector<bool> PlaceLabelBoxes(const std::vector<LabelBox>& boxes, const std::vector<bool>& kept);

}  // namespace viewer2d
