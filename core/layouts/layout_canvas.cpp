/*
 * Converts page points to window pixels, bounds zooms and image sizes, fills texture rows and
 * looks up elements by kind and id. The code here keeps no state between calls. Placement and
 * PanForZoomAround use the same truncated half page, so a pan worked out here agrees with where
 * the page is then placed. A size accepted by ComputeRenderPixelSize also passes the byte limit of
 * AllocateRenderBuffer, because 16,777,216 pixels at 4 bytes each are exactly 67,108,864. The
 * selection functions rest on FindElementFrame, which settles whether an element exists.
 */
#include "core/layouts/layout_canvas.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "core/base/logger.h"
#include "core/layouts/layout_render_cache.h"

namespace layouts {

namespace {

// A double held within the int range, so extreme frames never overflow.
int ClampToInt(double value) {
    // Only NaN differs from itself; it would pass through the clamp, and casting it to int is
    // undefined.
    if (!(value == value))
        return 0;
    return static_cast<int>(std::clamp(value, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

// Nearest integer, halves away from zero, within the int range.
int RoundToInt(double value) { return ClampToInt(std::round(value)); }

int TruncToInt(double value) { return ClampToInt(std::trunc(value)); }

template <typename Element>
void AppendEntries(const std::vector<Element>& elements, int kind, std::vector<LayoutZOrderEntry>& entries) {
    // The order is the list size before the push, so numbering runs on across calls that share
    // `entries`.
    for (const Element& element : elements)
        entries.push_back({kind, element.id, element.zIndex, static_cast<std::uint64_t>(entries.size())});
}

template <typename Element>
const Element* FindById(const std::vector<Element>& elements, int id) {
    // With duplicate ids the first in list order wins. The pointer points into the vector and
    // lasts only until that changes.
    for (const Element& element : elements) {
        if (element.id == id)
            return &element;
    }
    return nullptr;
}

}  // namespace

std::vector<LayoutZOrderEntry> BuildZOrderedElements(const LayoutDefinition& layout) {
    std::vector<LayoutZOrderEntry> entries;
    entries.reserve(layout.view2dViews.size() + layout.legendViews.size() + layout.eventTables.size() +
                    layout.textViews.size() + layout.imageViews.size());
    // These five calls fix the collection order, and with it who wins a tie: a 2D view and a text
    // both at zIndex 0 come out view first, text on top.
    AppendEntries(layout.view2dViews, kLayoutElement2DView, entries);
    AppendEntries(layout.legendViews, kLayoutElementLegend, entries);
    AppendEntries(layout.eventTables, kLayoutElementEventTable, entries);
    AppendEntries(layout.textViews, kLayoutElementText, entries);
    AppendEntries(layout.imageViews, kLayoutElementImage, entries);
    // The comparison looks at zIndex alone, so the sort must be a stable one to keep the
    // collection order among equals.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const LayoutZOrderEntry& a, const LayoutZOrderEntry& b) { return a.zIndex < b.zIndex; });
    return entries;
}

// Both halves drop their fraction: a client width of 801, a page 595 wide, zoom 1 and no pan give
// 400 - 297 = 103.
int PagePlacement::PageLeft() const { return panX + clientWidth / 2 - TruncToInt(pageWidth * zoom * 0.5); }

int PagePlacement::PageTop() const { return panY + clientHeight / 2 - TruncToInt(pageHeight * zoom * 0.5); }

std::optional<ScreenRect> PagePlacement::FrameToScreen(const LayoutFrame& frame) const {
    if (frame.width < 1 || frame.height < 1)
        return std::nullopt;
    ScreenRect rect;
    // The sum is made in double so that large pans and offsets cannot overflow int before the
    // clamp. With pan 10, client 800, frame x 50, zoom 2 and page width 600 it is 10 + 400 + 100 -
    // 600 = -90.
    rect.x = ClampToInt(static_cast<double>(panX) + clientWidth / 2 + RoundToInt(frame.x * zoom) -
                        TruncToInt(zoom * pageWidth * 0.5));
    rect.y = ClampToInt(static_cast<double>(panY) + clientHeight / 2 + RoundToInt(frame.y * zoom) -
                        TruncToInt(zoom * pageHeight * 0.5));
    // A small frame can round to 0 pixels, as 1 x 0.25 does; ScreenRect::Contains then matches no
    // point.
    rect.width = RoundToInt(frame.width * zoom);
    rect.height = RoundToInt(frame.height * zoom);
    return rect;
}

std::optional<double> FitZoomForPage(double pageWidth, double pageHeight, int clientWidth, int clientHeight) {
    // The negated comparisons also turn away NaN page sizes.
    if (!(pageWidth > 0.0) || !(pageHeight > 0.0) || clientWidth <= 0 || clientHeight <= 0)
        return std::nullopt;
    // The tighter side decides: an 800 x 600 client and a 595 x 842 page give min(1.277, 0.665) =
    // 0.665. A client under 40 pixels gives a negative zoom, which the clamp lifts to 0.25.
    const double zoom = std::min((clientWidth - 40) / pageWidth, (clientHeight - 40) / pageHeight);
    return std::clamp(zoom, kMinCanvasZoom, kMaxCanvasZoom);
}

double MaxZoomForFrame(const LayoutFrame& frame) {
    if (frame.width <= 0 || frame.height <= 0)
        return kMaxCanvasZoom;
    const double width = frame.width;
    const double height = frame.height;
    // Two side limits and one area limit; the area falls with the square of the zoom, hence the
    // root. A 1000 x 1000 frame gives 8.192, 8.192 and 4.096, so 4.096 holds.
    const double limit = std::min({kMaxRenderSide / width, kMaxRenderSide / height,
                                   std::sqrt(static_cast<double>(kMaxRenderPixels) / (width * height))});
    // The lower bound wins over the render limits: a side of 40000 allows 0.2048, is raised to
    // 0.25, and ComputeRenderPixelSize then returns an empty size.
    return std::clamp(limit, kMinCanvasZoom, kMaxCanvasZoom);
}

double MaxZoomForLayout(const LayoutDefinition& layout) {
    double limit = kMaxCanvasZoom;
    layout.ForEachElement([&](const auto& element) { limit = std::min(limit, MaxZoomForFrame(element.frame)); });
    return std::clamp(limit, kMinCanvasZoom, kMaxCanvasZoom);
}

void PanForZoomAround(const PagePlacement& placement, int mouseX, int mouseY, double newZoom, int& panX, int& panY) {
    // The page point under the mouse, then the pan that puts it there at the
    // new zoom, rounded: within half a pixel, whatever the page edge's own
    // truncation does at either zoom.
    const double pointX = (mouseX - placement.PageLeft()) / placement.zoom;
    // Both page points are taken before either pan is written, so the outputs may be the
    // placement's own pan fields. The old zoom must not be 0.
    const double pointY = (mouseY - placement.PageTop()) / placement.zoom;
    // This is PageLeft solved for the pan at the new zoom. With client 800, page 600, pan 0 and
    // the mouse at 250, zoom 1 to 2 has point 150 and pan 250 - 300 - 400 + 600 = 150; the page
    // then starts at -50, and -50 + 300 is 250 again.
    panX = RoundToInt(mouseX - pointX * newZoom - placement.clientWidth / 2 +
                      TruncToInt(placement.pageWidth * newZoom * 0.5));
    panY = RoundToInt(mouseY - pointY * newZoom - placement.clientHeight / 2 +
                      TruncToInt(placement.pageHeight * newZoom * 0.5));
}

RenderPixelSize ComputeRenderPixelSize(const LayoutFrame& frame, double zoom) {
    if (frame.width <= 0 || frame.height <= 0 || !(zoom > 0.0))
        return {};
    const double width = frame.width * zoom;
    const double height = frame.height * zoom;
    // Tested before the casts below, and negated so that NaN is refused as well. A side of 8192.3
    // fails here although it would round to 8192.
    if (!(width <= kMaxRenderSide) || !(height <= kMaxRenderSide))
        return {};
    const int w = static_cast<int>(std::round(width));
    const int h = static_cast<int>(std::round(height));
    // A side may have rounded to 0, and two permitted sides may still have too many pixels: 4096 x
    // 4096 just passes, 8192 x 4096 does not.
    if (w < 1 || h < 1 || w > kMaxRenderSide || h > kMaxRenderSide ||
        static_cast<std::int64_t>(w) * h > kMaxRenderPixels)
        return {};
    return {w, h};
}

bool AllocateRenderBuffer(std::vector<std::uint8_t>& buffer, int width, int height, const std::string& kindName,
                          Logger& log) {
    if (width <= 0 || height <= 0)
        return false;
    // Widened before multiplying: 30000 x 30000 x 4 is 3.6 billion, too much for a 32-bit int.
    const std::int64_t bytes = static_cast<std::int64_t>(width) * height * 4;
    if (bytes > kMaxRenderBytes) {
        log.Info("LayoutViewerPanel: " + kindName + " render buffer exceeds kMaxRenderBytes (" + std::to_string(bytes) +
                 " > " + std::to_string(kMaxRenderBytes) + ") for " + std::to_string(width) + "x" +
                 std::to_string(height) + ".");
        return false;
    }
    try {
        // Bytes already in the buffer keep their old values, so the caller has to overwrite all of
        // them. After a refusal the buffer is unchanged and may have another size, which leaves
        // the return value as the only sign.
        buffer.resize(static_cast<std::size_t>(bytes));
    } catch (const std::bad_alloc&) {
        log.Info("LayoutViewerPanel: " + kindName + " render buffer allocation failed.");
        return false;
    } catch (const std::length_error&) {
        log.Info("LayoutViewerPanel: " + kindName + " render buffer allocation failed.");
        return false;
    }
    return true;
}

std::uint8_t UnpremultiplyChannel(std::uint8_t channel, std::uint8_t alpha) {
    // Alpha 0 would divide by zero, and at 255 both forms are equal.
    if (alpha == 0 || alpha == 255)
        return channel;
    // Channel 64 at alpha 128 gives 16320 / 128 = 127, rounded down. A channel above its alpha
    // would pass 255, as 200 at alpha 100 gives 510, so it is capped.
    return static_cast<std::uint8_t>(std::min(255, channel * 255 / alpha));
}

// The caller provides width x height x 3 bytes in `rgb`, width x height in `alpha` when it is not
// null, and width x height x 4 in `out`. The width must not be negative, since it becomes an
// unsigned row length.
void FillTextureRows(const std::uint8_t* rgb, const std::uint8_t* alpha, int width, int height, bool unpremultiply,
                     std::uint8_t* out) {
    const std::size_t rowPixels = static_cast<std::size_t>(width);
    for (int row = 0; row < height; ++row) {
        // Counts source rows from the bottom: with height 3, target row 0 reads row 2, which
        // starts at pixel 2 x width.
        const std::size_t source = static_cast<std::size_t>(height - 1 - row) * rowPixels;
        std::uint8_t* target = out + static_cast<std::size_t>(row) * rowPixels * 4;
        for (std::size_t x = 0; x < rowPixels; ++x) {
            const std::uint8_t* colour = rgb + (source + x) * 3;
            const std::uint8_t a = alpha ? alpha[source + x] : 255;
            std::uint8_t* pixel = target + x * 4;
            if (unpremultiply && a >= 1 && a <= 254) {
                pixel[0] = UnpremultiplyChannel(colour[0], a);
                pixel[1] = UnpremultiplyChannel(colour[1], a);
                pixel[2] = UnpremultiplyChannel(colour[2], a);
            } else {
                pixel[0] = colour[0];
                pixel[1] = colour[1];
                pixel[2] = colour[2];
            }
            pixel[3] = a;
        }
    }
}

bool DecidePixelBufferSupport(const char* version, const char* extensions) {
    if (version == nullptr)
        return false;
    int major = 0;
    int minor = 0;
    // Reads only the leading numbers and ignores what follows: "2.1 text" passes, while "2.0" or a
    // string that starts with letters goes on to the extension list.
    if (std::sscanf(version, "%d.%d", &major, &minor) == 2 && (major > 2 || (major == 2 && minor > 0)))
        return true;
    if (extensions == nullptr)
        return false;
    return std::strstr(extensions, "GL_ARB_pixel_buffer_object") != nullptr;
}

// The lists are compared in order, so the same elements in another sequence count as a change.
bool IsSameLayoutContent(const LayoutDefinition& shown, const LayoutDefinition& next) {
    // Every field of every element counts, the legends' channel column and
    // per-type settings too: a shown copy that kept old legend settings
    // would write them back with the next drag.
    return shown.pageSize == next.pageSize && shown.landscape == next.landscape &&
           shown.view2dViews == next.view2dViews && shown.legendViews == next.legendViews &&
           shown.eventTables == next.eventTables && shown.textViews == next.textViews &&
           shown.imageViews == next.imageViews;
}

bool HasElement(const LayoutDefinition& layout, int kind, int id) {
    return FindElementFrame(layout, kind, id).has_value();
}

std::optional<LayoutFrame> FindElementFrame(const LayoutDefinition& layout, int kind, int id) {
    // Generic because each list has its own element type. It returns a copy, so the frame stays
    // valid when the layout changes.
    auto frameOf = [](const auto* element) -> std::optional<LayoutFrame> {
        if (element == nullptr)
            return std::nullopt;
        return element->frame;
    };
    switch (kind) {
    case kLayoutElement2DView:
        return frameOf(FindById(layout.view2dViews, id));
    case kLayoutElementLegend:
        return frameOf(FindById(layout.legendViews, id));
    case kLayoutElementEventTable:
        return frameOf(FindById(layout.eventTables, id));
    case kLayoutElementText:
        return frameOf(FindById(layout.textViews, id));
    case kLayoutElementImage:
        return frameOf(FindById(layout.imageViews, id));
    default:
        return std::nullopt;
    }
}

LayoutSelection SelectionForLayout(const LayoutDefinition& layout, const LayoutSelection& current) {
    if (HasElement(layout, current.kind, current.id))
        return current;
    // front() is the first in the list, not the topmost on the page.
    if (!layout.view2dViews.empty())
        return {kLayoutElement2DView, layout.view2dViews.front().id};
    if (!layout.legendViews.empty())
        return {kLayoutElementLegend, layout.legendViews.front().id};
    if (!layout.eventTables.empty())
        return {kLayoutElementEventTable, layout.eventTables.front().id};
    if (!layout.textViews.empty())
        return {kLayoutElementText, layout.textViews.front().id};
    if (!layout.imageViews.empty())
        return {kLayoutElementImage, layout.imageViews.front().id};
    return {};
}

std::optional<LayoutSelection> AddedElement(const LayoutDefinition& before, const LayoutDefinition& after) {
    // Overwritten by each find, so the last one stays. If `after` adds 2D view 2 and text 1, the
    // result is text 1. Ids are compared within a kind only.
    std::optional<LayoutSelection> added;
    auto scan = [&](const auto& elements, int kind) {
        for (const auto& element : elements) {
            if (!HasElement(before, kind, element.id))
                added = LayoutSelection{kind, element.id};
        }
    };
    scan(after.view2dViews, kLayoutElement2DView);
    scan(after.legendViews, kLayoutElementLegend);
    scan(after.eventTables, kLayoutElementEventTable);
    scan(after.textViews, kLayoutElementText);
    scan(after.imageViews, kLayoutElementImage);
    return added;
}

std::uint64_t EventTableCacheKey(const LayoutEventTableDefinition& table) { return ComputeEventTableContentKey(table); }

std::uint64_t TextCacheKey(const LayoutTextDefinition& text) { return ComputeTextContentKey(text); }

std::uint64_t ImageCacheKey(const LayoutImageDefinition& image) { return ComputeImageContentKey(image); }

std::uint64_t ViewDefinitionHash(const Layout2DViewDefinition& view) {
    // The frame's width and height are mixed in on top of the definition's hash; its x and y are
    // not added here.
    std::uint64_t hash = ComputeViewDefinitionHash(view);
    hash = CombineHash(hash, HashIntValue(view.frame.width));
    return CombineHash(hash, HashIntValue(view.frame.height));
}

}  // namespace layouts
