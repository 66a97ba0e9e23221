/*
 * Does the arithmetic of editing a page by dragging: which handle or element lies under a point,
 * how a drag changes a frame, and how the result is snapped and held on the page. The frame
 * functions keep no state and return a changed copy, so their steps can be chained. LayoutHitIndex
 * does keep state: Rebuild must run after the layout changes and before TopmostAt is asked.
 */
#include "core/layouts/layout_editing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace layouts {

namespace {

constexpr int kMaxPoints = 1000000;

bool InSquare(int x, int y, int left, int top) {
    return x >= left && x < left + kHandleHitSize && y >= top && y < top + kHandleHitSize;
}

// Clamping comes before lround so that the result fits an int. Halves go away from zero: 2.5 gives
// 3 and -2.5 gives -3.
int RoundHalfAway(double value) {
    const double clamped = std::clamp(value, -static_cast<double>(kMaxPoints), static_cast<double>(kMaxPoints));
    return static_cast<int>(std::lround(clamped));
}

int ClampPoints(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, -kMaxPoints, kMaxPoints));
}

// The flag says whether low and high hold a value yet and is carried from list to list. Without it
// the initial 0 would count, and zIndex 3 and 5 would give 0 to 5.
template <typename Element>
void Frames(const std::vector<Element>& elements, int& low, int& high, bool& any) {
    for (const Element& element : elements) {
        low = any ? std::min(low, element.zIndex) : element.zIndex;
        high = any ? std::max(high, element.zIndex) : element.zIndex;
        any = true;
    }
}

}  // namespace

// Handles are tested before the body, and where their squares overlap on a small frame the corner
// wins, then the right side. For a 100 by 60 frame at 0,0 the squares start at 88,48 (corner),
// 88,19 (right) and 39,48 (bottom).
int HitTestFrameHandles(int x, int y, const ScreenRect& rect) {
    const int left = rect.x;
    const int top = rect.y;
    const int w = rect.width;
    const int h = rect.height;
    if (InSquare(x, y, left + w - 12, top + h - 12))
        return kHandleCorner;
    if (InSquare(x, y, left + w - 12, top + h / 2 - 11))
        return kHandleRight;
    if (InSquare(x, y, left + w / 2 - 11, top + h - 12))
        return kHandleBottom;
    if (x >= left && x < left + w && y >= top && y < top + h)
        return kHandleMove;
    return kHandleNone;
}

int PixelsToPoints(int pixels, double zoom) {
    // Written as a negated comparison so that a NaN zoom also gives 0.
    if (!(zoom > 0.0))
        return 0;
    return RoundHalfAway(static_cast<double>(pixels) / zoom);
}

int SnapToGrid(int value) { return RoundHalfAway(static_cast<double>(value) / kEditGridPoints) * kEditGridPoints; }

int SnapSide(int value) {
    const int snapped = SnapToGrid(value);
    // The test looks at the snapped value, so a side that rounds down below 25 becomes
    // kMinEditSidePoints.
    return snapped < 25 ? kMinEditSidePoints : snapped;
}

// dx and dy count from the start frame, not from the previous step, and the top left corner stays
// put. With an aspect ratio (width over height) one side follows the drag and the other is
// derived: 200 by 100 at ratio 2, pulled right by 50, becomes 250 by 125.
LayoutFrame ResizeFrame(int handle, const LayoutFrame& start, int dx, int dy, float aspectRatio) {
    LayoutFrame frame = start;
    const auto side = [](std::int64_t value) { return std::max(ClampPoints(value), kMinEditSidePoints); };
    if (aspectRatio > 0.0f) {
        // At the corner the larger movement drives, with the width winning a tie: dx 10 and dy -30
        // change the height.
        const bool heightDrives = handle == kHandleBottom || (handle == kHandleCorner && std::abs(dy) > std::abs(dx));
        if (heightDrives) {
            frame.height = side(static_cast<std::int64_t>(start.height) + dy);
            frame.width = std::max(RoundHalfAway(frame.height * static_cast<double>(aspectRatio)), kMinEditSidePoints);
        } else {
            frame.width = side(static_cast<std::int64_t>(start.width) + dx);
            frame.height = std::max(RoundHalfAway(frame.width / static_cast<double>(aspectRatio)), kMinEditSidePoints);
        }
        return frame;
    }
    if (handle == kHandleRight || handle == kHandleCorner) {
        frame.width = side(static_cast<std::int64_t>(start.width) + dx);
    }
    if (handle == kHandleBottom || handle == kHandleCorner) {
        frame.height = side(static_cast<std::int64_t>(start.height) + dy);
    }
    return frame;
}

LayoutFrame MoveFrame(const LayoutFrame& start, int dx, int dy) {
    LayoutFrame frame = start;
    frame.x = ClampPoints(static_cast<std::int64_t>(start.x) + dx);
    frame.y = ClampPoints(static_cast<std::int64_t>(start.y) + dy);
    return frame;
}

LayoutFrame SnapResizedFrame(const LayoutFrame& frame) {
    LayoutFrame snapped = frame;
    snapped.width = SnapSide(frame.width);
    snapped.height = SnapSide(frame.height);
    return snapped;
}

LayoutFrame SnapMovedFrame(const LayoutFrame& frame) {
    LayoutFrame snapped = frame;
    snapped.x = SnapToGrid(frame.x);
    snapped.y = SnapToGrid(frame.y);
    return snapped;
}

LayoutFrame KeepFrameOnPage(const LayoutFrame& frame, double pageWidth, double pageHeight) {
    const int width = static_cast<int>(std::floor(pageWidth));
    const int height = static_cast<int>(std::floor(pageHeight));
    if (width < 1 || height < 1) {
        return frame;
    }
    LayoutFrame kept = frame;
    // Shrinking comes first so that the upper limit of the position clamp is never under 0. On a
    // page 595 wide, a frame at x 500 with width 200 moves to x 395.
    kept.width = std::min(kept.width, width);
    kept.height = std::min(kept.height, height);
    kept.x = std::clamp(kept.x, 0, width - kept.width);
    kept.y = std::clamp(kept.y, 0, height - kept.height);
    return kept;
}

std::pair<int, int> ZIndexRange(const LayoutDefinition& layout) {
    int low = 0;
    int high = 0;
    bool any = false;
    Frames(layout.view2dViews, low, high, any);
    Frames(layout.legendViews, low, high, any);
    Frames(layout.eventTables, low, high, any);
    Frames(layout.textViews, low, high, any);
    Frames(layout.imageViews, low, high, any);
    return {low, high};
}

void LayoutHitIndex::Rebuild(const LayoutDefinition& layout) {
    entries_ = BuildZOrderedElements(layout);
    for (auto& map : positions_)
        map.clear();
    auto index = [this](int kind, const auto& elements) {
        auto& map = positions_[kind];
        map.reserve(elements.size());
        for (std::size_t i = 0; i < elements.size(); ++i) {
            map.try_emplace(elements[i].id, i);  // the first with an id wins
        }
    };
    index(kLayoutElement2DView, layout.view2dViews);
    index(kLayoutElementLegend, layout.legendViews);
    index(kLayoutElementEventTable, layout.eventTables);
    index(kLayoutElementText, layout.textViews);
    index(kLayoutElementImage, layout.imageViews);
}

std::optional<std::size_t> LayoutHitIndex::PositionOf(int kind, int id) const {
    if (kind < kLayoutElement2DView || kind > kLayoutElementImage)
        return std::nullopt;
    const auto it = positions_[kind].find(id);
    if (it == positions_[kind].end())
        return std::nullopt;
    return it->second;
}

const LayoutFrame* ElementFrameAt(const LayoutDefinition& layout, int kind, std::size_t position) {
    auto frameOf = [position](const auto& elements) -> const LayoutFrame* {
        return position < elements.size() ? &elements[position].frame : nullptr;
    };
    switch (kind) {
    case kLayoutElement2DView:
        return frameOf(layout.view2dViews);
    case kLayoutElementLegend:
        return frameOf(layout.legendViews);
    case kLayoutElementEventTable:
        return frameOf(layout.eventTables);
    case kLayoutElementText:
        return frameOf(layout.textViews);
    case kLayoutElementImage:
        return frameOf(layout.imageViews);
    default:
        return nullptr;
    }
}

std::optional<LayoutSelection> LayoutHitIndex::TopmostAt(const LayoutDefinition& layout, const PagePlacement& placement,
                                                         int x, int y) const {
    // Walks from the last entry to the first, so the latest in the order wins. The layout must
    // match the one given to Rebuild: a stored position that now belongs to another element would
    // still be in range and test the wrong frame.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        const std::optional<std::size_t> position = PositionOf(it->kind, it->id);
        if (!position)
            continue;
        const LayoutFrame* frame = ElementFrameAt(layout, it->kind, *position);
        if (frame == nullptr)
            continue;
        const std::optional<ScreenRect> rect = placement.FrameToScreen(*frame);
        if (!rect || !rect->Contains(x, y))
            continue;
        return LayoutSelection{it->kind, it->id};
    }
    return std::nullopt;
}

// The last valid pixel is one below the size, so 900 in a client 800 wide gives 799; the inner max
// keeps the limit at 0 for an empty client.
std::pair<int, int> ClampToClient(int x, int y, int clientWidth, int clientHeight) {
    return {std::clamp(x, 0, std::max(clientWidth - 1, 0)), std::clamp(y, 0, std::max(clientHeight - 1, 0))};
}

}  // namespace layouts
