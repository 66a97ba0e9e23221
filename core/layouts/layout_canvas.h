#pragma once
// The arithmetic of the layout page canvas, without a window: where the page
// and its elements lie on screen at a zoom and pan, how far the page may be
// zoomed, the pixel size an element image is rendered at and the limits that
// keep it bounded, the drawing order of the elements, which element is
// selected when a page is shown, whether two pages have the same content,
// the texture rows made from an element image, and whether textures may be
// uploaded through a pixel buffer object.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/layouts/layout_types.h"

class Logger;

namespace layouts {

// Element images never exceed these: pixels a side, pixels in all, and
// bytes of their RGBA buffer.
inline constexpr int kMaxRenderSide = 8192;
inline constexpr std::int64_t kMaxRenderPixels = 16777216;
inline constexpr std::int64_t kMaxRenderBytes = 67108864;

// The canvas zoom (pixels per page point) stays within these.
inline constexpr double kMinCanvasZoom = 0.25;
inline constexpr double kMaxCanvasZoom = 10.0;

// The kinds of element, as selection, drawing order and caches number them.
enum LayoutElementKind : int {
    kLayoutElementNone = 0,
    kLayoutElement2DView = 1,
    kLayoutElementLegend = 2,
    kLayoutElementEventTable = 3,
    kLayoutElementText = 4,
    kLayoutElementImage = 5,
};

// One element in drawing order; `order` is its place in the collection
// order (2D views, legends, event tables, texts, images, each in list
// order), counted from 0.
struct LayoutZOrderEntry {
    int kind = kLayoutElementNone;
    int id = -1;
    int zIndex = 0;
    std::uint64_t order = 0;

    bool operator==(const LayoutZOrderEntry&) const = default;
};

// Every element, sorted stably by zIndex: equal values keep the collection
// order. The last entry is drawn last and lies on top.
std::vector<LayoutZOrderEntry> BuildZOrderedElements(const LayoutDefinition& layout);

// A rectangle in window pixels.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    // Inclusive of the first and last pixel of each side.
    bool Contains(int px, int py) const { return px >= x && px <= x + width - 1 && py >= y && py <= y + height - 1; }
    bool operator==(const ScreenRect&) const = default;
};

// The page in the window: page size in points, zoom, pan (how far the page
// centre lies from the window centre, in pixels) and client size.
struct PagePlacement {
    double pageWidth = 0.0;
    double pageHeight = 0.0;
    double zoom = 1.0;
    int panX = 0;
    int panY = 0;
    int clientWidth = 0;
    int clientHeight = 0;

    // Top-left corner of the page in window pixels.
    int PageLeft() const;
    int PageTop() const;
    // The frame's rectangle; none when its width or height is below 1.
    std::optional<ScreenRect> FrameToScreen(const LayoutFrame& frame) const;
};

// The zoom that fits the page into the client area with 20 pixels on each
// side, within the canvas limits; none when a size is not positive.
std::optional<double> FitZoomForPage(double pageWidth, double pageHeight, int clientWidth, int clientHeight);

// How far the canvas may zoom for an element of this frame before its image
// passes the render limits, within the canvas limits; the upper limit for a
// frame without area.
double MaxZoomForFrame(const LayoutFrame& frame);
// The smallest of MaxZoomForFrame over every element; the upper canvas
// limit for a page without elements.
double MaxZoomForLayout(const LayoutDefinition& layout);

// The new pan that keeps the page point under the mouse in place when the
// zoom goes from `placement.zoom` to `newZoom`.
void PanForZoomAround(const PagePlacement& placement, int mouseX, int mouseY, double newZoom, int& panX, int& panY);

struct RenderPixelSize {
    int width = 0;
    int height = 0;

    bool IsEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const RenderPixelSize&) const = default;
};

// The pixel size of an element image at a zoom; 0 x 0 when it may not be
// rendered (no area, a side beyond 8192 pixels, more than 16,777,216 pixels).
RenderPixelSize ComputeRenderPixelSize(const LayoutFrame& frame, double zoom);

// Sizes `buffer` to width x height RGBA bytes; false when a side is not
// positive or the buffer would pass kMaxRenderBytes or cannot be had, each
// refusal logged at INFO with the kind's name ("legend", "text", ...).
bool AllocateRenderBuffer(std::vector<std::uint8_t>& buffer, int width, int height, const std::string& kindName,
                          Logger& log);

// A straight colour channel from one premultiplied by `alpha`.
std::uint8_t UnpremultiplyChannel(std::uint8_t channel, std::uint8_t alpha);

// RGBA texture rows from an image's RGB bytes and alpha bytes (null:
// opaque), the image's last row first. With `unpremultiply`, pixels of
// alpha 1 to 254 get straight colours (texts on a transparent background).
void FillTextureRows(const std::uint8_t* rgb, const std::uint8_t* alpha, int width, int height, bool unpremultiply,
                     std::uint8_t* out);

// Whether the OpenGL driver uploads through pixel buffer objects: version
// 2.1 or later, or the "GL_ARB_pixel_buffer_object" extension. No version
// string means no.
bool DecidePixelBufferSupport(const char* version, const char* extensions);

// The process-wide answer of DecidePixelBufferSupport, decided by the first
// upload that asks and kept for the rest of the run.
class PixelBufferSupport {
public:
    template <typename VersionFn, typename ExtensionsFn>
    bool Get(VersionFn&& version, ExtensionsFn&& extensions) {
        if (!decided_) {
            const char* versionText = version();
            decided_ = versionText != nullptr && DecidePixelBufferSupport(versionText, extensions());
        }
        return *decided_;
    }
    bool IsDecided() const { return decided_.has_value(); }
    void Reset() { decided_.reset(); }

private:
    std::optional<bool> decided_;
};

// Whether two pages show the same thing (the name is not compared): page
// size, orientation and every element's head and content, the legends'
// channel column and per-type settings included.
bool IsSameLayoutContent(const LayoutDefinition& shown, const LayoutDefinition& next);

struct LayoutSelection {
    int kind = kLayoutElementNone;
    int id = -1;

    bool operator==(const LayoutSelection&) const = default;
};

// The selection once `layout` is shown: `current` when the page holds an
// element of that kind and id, else its first 2D view, legend, event table,
// text or image, else none.
LayoutSelection SelectionForLayout(const LayoutDefinition& layout, const LayoutSelection& current);
// The element `after` holds and `before` does not (kind and id), the last
// one of the kinds in the order 2D views, legends, event tables, texts,
// images; none when no element was added.
std::optional<LayoutSelection> AddedElement(const LayoutDefinition& before, const LayoutDefinition& after);
// Whether the page holds an element of that kind and id.
bool HasElement(const LayoutDefinition& layout, int kind, int id);
// The frame of that element, when the page holds it (the first with the id).
std::optional<LayoutFrame> FindElementFrame(const LayoutDefinition& layout, int kind, int id);

// 64-bit keys of everything that changes an element's image.
std::uint64_t EventTableCacheKey(const LayoutEventTableDefinition& table);
std::uint64_t TextCacheKey(const LayoutTextDefinition& text);
std::uint64_t ImageCacheKey(const LayoutImageDefinition& image);
// A hash of a 2D view's definition: camera, render options, hidden lists and
// frame size.
std::uint64_t ViewDefinitionHash(const Layout2DViewDefinition& view);

}  // namespace layouts
