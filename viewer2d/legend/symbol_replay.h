#pragma once
// Replays a recorded plan symbol (a CommandBuffer with nested symbol
// instances) into a small pixel box, for the legend of a layout page. Every
// coordinate is mapped into pixels here; the backend only draws primitives.
// Within one group of commands (a run sharing one source key) every outline
// is drawn before every fill. Texts and symbol groups are not drawn.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "viewer2d/canvas/command_buffer.h"
#include "viewer2d/canvas/symbol_cache.h"

namespace viewer2d {

struct BackendPoint {
    double x = 0.0;
    double y = 0.0;
};

// Where the replay draws. Points, radii and widths are pixels; colours are
// red, green, blue, alpha in 0..1.
class IViewer2DCommandBackend {
public:
    virtual ~IViewer2DCommandBackend() = default;
    // Which parts of the figures the following calls draw: the replay sets
    // outlines only, then fills only, for every group it draws.
    virtual void SetPasses(bool strokeEnabled, bool fillEnabled) = 0;
    virtual void DrawLine(BackendPoint start, BackendPoint end, const CanvasColor& stroke, double width) = 0;
    virtual void DrawPolyline(const std::vector<BackendPoint>& points, const CanvasColor& stroke, double width) = 0;
    virtual void DrawPolygon(const std::vector<BackendPoint>& points, const CanvasColor& stroke,
                             const std::optional<CanvasColor>& fill, double width) = 0;
    virtual void DrawCircle(BackendPoint centre, double radius, const CanvasColor& stroke,
                            const std::optional<CanvasColor>& fill, double width) = 0;
};

}  // namespace viewer2d

// The box a symbol is drawn into: the symbol point (minX, minY) lands at the
// lower left of a box `height` pixels high whose top is `top`; `scale` is
// pixels per symbol unit. The symbol's y axis points up, the pixels' down.
struct LegendReplayPlacement {
    double minX = 0.0;
    double minY = 0.0;
    double scale = 1.0;
    double left = 0.0;
    double top = 0.0;
    double height = 0.0;
};

// How deep symbol instances nest before the replay stops following them (a
// symbol that places itself would never end otherwise).
inline constexpr int kMaxLegendSymbolNesting = 16;

// Draws the whole buffer with `affine` applied first (the identity for a
// symbol of its own). Instances are looked up in `snapshot` (may be empty)
// and draw nothing when their id is missing. Stroke widths are the recorded
// widths times the placement scale.
void ReplayCommandBuffer(const CommandBuffer& buffer, const Affine2D& affine, const SymbolSnapshot& snapshot,
                         viewer2d::IViewer2DCommandBackend& backend, const LegendReplayPlacement& placement);

// The 8-bit form of a colour: each channel clamped to 0..1, times 255,
// truncated (0.5 gives 127).
std::array<std::uint8_t, 4> CanvasColorToRgba8(const CanvasColor& color);
