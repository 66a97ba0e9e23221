#include "viewer2d/labels/label_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace viewer2d {

bool LabelBoxesOverlap(const LabelBox& a, const LabelBox& b) {
    // A box without area (a block with nothing to measure) covers nothing.
    if (!(a.minX < a.maxX && a.minY < a.maxY && b.minX < b.maxX && b.minY < b.maxY))
        return false;
    return a.minX < b.maxX && b.minX < a.maxX && a.minY < b.maxY && b.minY < a.maxY;
}

namespace {

// The placed boxes in a uniform grid of cells, so that a new box is tested
// only against its neighbours (a plan may carry thousands of labels).
class PlacedGrid {
public:
    PlacedGrid(const std::vector<LabelBox>& boxes, float cell) : boxes_(boxes), cell_(cell) {}

    bool Overlaps(std::size_t index) const {
        const LabelBox& box = boxes_[index];
        bool hit = false;
        ForCells(box, [&](std::int64_t key) {
            const auto found = cells_.find(key);
            if (found == cells_.end())
                return;
            for (const std::size_t other : found->second) {
                if (LabelBoxesOverlap(box, boxes_[other])) {
                    hit = true;
                    return;
                }
            }
        });
        return hit;
    }

    void Add(std::size_t index) {
        ForCells(boxes_[index], [&](std::int64_t key) { cells_[key].push_back(index); });
    }

private:
    template <typename Visit>
    void ForCells(const LabelBox& box, Visit visit) const {
        const auto cellOf = [this](float value) {
            return static_cast<std::int64_t>(std::floor(std::clamp(value / cell_, -1.0e6f, 1.0e6f)));
        };
        const std::int64_t x0 = cellOf(box.minX), x1 = cellOf(box.maxX);
        const std::int64_t y0 = cellOf(box.minY), y1 = cellOf(box.maxY);
        for (std::int64_t y = y0; y <= y1; ++y)
            for (std::int64_t x = x0; x <= x1; ++x)
                visit(y * 4000003 + x);
    }

    const std::vector<LabelBox>& boxes_;
    float cell_;
    std::unordered_map<std::int64_t, std::vector<std::size_t>> cells_;
};

bool IsUsable(const LabelBox& box) {
    return std::isfinite(box.minX) && std::isfinite(box.minY) && std::isfinite(box.maxX) && std::isfinite(box.maxY) &&
           box.minX <= box.maxX && box.minY <= box.maxY;
}

}  // namespace

std::vector<bool> PlaceLabelBoxes(const std::vector<LabelBox>& boxes, const std::vector<bool>& kept) {
    std::vector<bool> placed(boxes.size(), false);
    // The cell: the mean box side, so that a box spans few cells.
    double sides = 0.0;
    std::size_t usable = 0;
    for (const LabelBox& box : boxes) {
        if (IsUsable(box)) {
            sides += (box.maxX - box.minX) + (box.maxY - box.minY);
            ++usable;
        }
    }
    const float cell = usable > 0 ? std::max(1.0f, static_cast<float>(sides / (2.0 * usable))) : 1.0f;
    PlacedGrid grid(boxes, cell);
    const auto isKept = [&](std::size_t i) { return i < kept.size() && kept[i]; };
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (isKept(i)) {
            placed[i] = true;
            if (IsUsable(boxes[i]))
                grid.Add(i);
        }
    }
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (isKept(i))
            continue;
        if (!IsUsable(boxes[i])) {
            placed[i] = true;  // nothing to measure it by: drawn as it comes
            continue;
        }
        if (grid.Overlaps(i))
            continue;
        placed[i] = true;
        grid.Add(i);
    }
    return placed;
}

}  // namespace viewer2d
