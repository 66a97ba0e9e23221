#pragma once
// The arithmetic of editing elements on the layout page canvas, without a
// window: which resize handle or element lies under the mouse, the 5-point
// editing grid with its 24-point smallest side, resizing by a handle (images
// keep their aspect ratio), the zIndex range the z-order commands work from,
// and the z-ordered index that hit tests walk.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/layouts/layout_canvas.h"
#include "core/layouts/layout_types.h"

namespace layouts {

// The editing grid and the smallest side a drag leaves, in page points.
inline constexpr int kEditGridPoints = 5;
inline constexpr int kMinEditSidePoints = 24;
// The resize handles as hit tests see them: squares of this many pixels.
inline constexpr int kHandleHitSize = 22;

// What lies under the mouse of a selected element; also the drag mode.
enum LayoutHandle : int {
    kHandleNone = 0,
    kHandleMove = 1,
    kHandleRight = 2,
    kHandleBottom = 3,
    kHandleCorner = 4,
};

// The handle under the point for an element drawn at `rect`: the corner
// square, then the right edge square, then the bottom edge square (each
// reaching 12 pixels into the element and 10 beyond it), then the inside.
int HitTestFrameHandles(int x, int y, const ScreenRect& rect);

// A mouse movement in pixels as page points at the zoom (halves away from
// zero); movements beyond a million points are held there.
int PixelsToPoints(int pixels, double zoom);
// The nearest multiple of the grid (halves away from zero).
int SnapToGrid(int value);
// A side snapped to the grid, and 24 when that gives less than 25.
int SnapSide(int value);

// The frame a resize by `handle` (right, bottom or corner) gives, from the
// frame at the press and the movement in points. With an aspect ratio above
// 0 (an image: width / height) the size keeps it: the height drives for the
// bottom handle and for the corner when the movement is mostly vertical,
// else the width. No side falls below 24 points. Position stays.
LayoutFrame ResizeFrame(int handle, const LayoutFrame& start, int dx, int dy, float aspectRatio);
// The frame a move gives; coordinates are held within a million points.
LayoutFrame MoveFrame(const LayoutFrame& start, int dx, int dy);
// The frame a release leaves: a resize snaps width and height, a move
// snaps x and y.
LayoutFrame SnapResizedFrame(const LayoutFrame& frame);
LayoutFrame SnapMovedFrame(const LayoutFrame& frame);

// The frame kept on a page of that size in points, so that the screen shows
// what prints: a side larger than the page is cut to it, then the frame is
// moved until it lies inside. A page without area leaves the frame as it is.
LayoutFrame KeepFrameOnPage(const LayoutFrame& frame, double pageWidth, double pageHeight);

// The lowest and highest zIndex over every element; (0, 0) without one.
std::pair<int, int> ZIndexRange(const LayoutDefinition& layout);

// The elements in drawing order with where each lives in its kind's list,
// for hit tests; rebuilt when elements are added, removed or reordered.
class LayoutHitIndex {
public:
    void Rebuild(const LayoutDefinition& layout);
    bool Empty() const { return entries_.empty(); }
    const std::vector<LayoutZOrderEntry>& Entries() const { return entries_; }
    // The element's place in its kind's list; none when it is not indexed.
    std::optional<std::size_t> PositionOf(int kind, int id) const;
    // The topmost element whose rectangle holds the point: highest zIndex,
    // among equal ones the later in collection order. Elements without a
    // rectangle are skipped.
    std::optional<LayoutSelection> TopmostAt(const LayoutDefinition& layout, const PagePlacement& placement, int x,
                                             int y) const;

private:
    std::vector<LayoutZOrderEntry> entries_;
    std::unordered_map<int, std::size_t> positions_[6];
};

// The frame of the element at that place of its kind's list.
const LayoutFrame* ElementFrameAt(const LayoutDefinition& layout, int kind, std::size_t position);

// A mouse point held inside the client area, so hit tests never see
// coordinates far outside the canvas.
std::pair<int, int> ClampToClient(int x, int y, int clientWidth, int clientHeight);

}  // namespace layouts
