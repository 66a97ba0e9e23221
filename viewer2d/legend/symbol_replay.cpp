/*
 * Draws a recorded command buffer through a drawing backend, fitted into a box on the target. Run
 * gathers consecutive drawing commands into a group, and a flush sends the group's strokes and
 * then its fills. Commands that change the transform or place a symbol flush first, because points
 * are mapped only when they are drawn. A placed symbol is replayed by a nested Replay with the
 * combined affine, on the same backend and in the same box. CanvasColorToRgba8 separately turns a
 * float colour into bytes.
 */
#include "viewer2d/legend/symbol_replay.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <type_traits>
#include <variant>

using viewer2d::BackendPoint;
using viewer2d::IViewer2DCommandBackend;

namespace {

// The half of a group being drawn; a flush sets exactly one of the two flags per pass.
struct ReplayPass {
    bool stroke = false;
    bool fill = false;
};

// Replays one buffer. Buffer, snapshot, backend and placement are held by reference and must
// outlive the object; the affine is a copy, so a composed temporary may be passed.
class Replay {
public:
    Replay(const CommandBuffer& buffer, const Affine2D& affine, const SymbolSnapshot& snapshot,
           IViewer2DCommandBackend& backend, const LegendReplayPlacement& placement, int depth)
        : buffer_(buffer), affine_(affine), snapshot_(snapshot), backend_(backend), placement_(placement),
          depth_(depth) {}

    void Run() {
        const std::size_t count = buffer_.commands.size();
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t kind = buffer_.commands[i].index();
            // Relies on the order of the alternatives in CanvasCommand: indexes 0 to 4 must be the
            // drawing commands that ReplayCommand handles. If another type is put among them, this
            // test has to change too.
            if (kind <= 4) {
                const bool hasSource = i < buffer_.sources.size();
                // A new source closes the group, so its shapes lie over the finished ones before
                // it: for sources A, A, B the strokes and fills of both A commands come before any
                // of B. A command without a source entry joins the group that is open.
                if (hasSource) {
                    const std::string& source = buffer_.sources[i];
                    if (pending_.empty()) {
                        currentSource_ = source;
                    } else if (source != currentSource_) {
                        FlushLegendCommandGroup();
                        currentSource_ = source;
                    }
                }
                pending_.push_back(i);
                continue;
            }
            // Must come before the visit: Map reads `transform_` at drawing time, so pending
            // commands would otherwise move with the new transform, or land on top of a symbol
            // placed after them.
            FlushLegendCommandGroup();
            std::visit(
                [this](const auto& command) {
                    using Command = std::decay_t<decltype(command)>;
                    if constexpr (std::is_same_v<Command, SaveCommand>) {
                        stack_.push_back(transform_);
                    } else if constexpr (std::is_same_v<Command, RestoreCommand>) {
                        // A restore without a matching save leaves the transform as it is.
                        if (!stack_.empty()) {
                            transform_ = stack_.back();
                            stack_.pop_back();
                        }
                    } else if constexpr (std::is_same_v<Command, TransformCommand>) {
                        // Replaces the current transform; it is not combined with the one before.
                        transform_ = command.transform;
                    } else if constexpr (std::is_same_v<Command, SymbolInstanceCommand>) {
                        DrawInstance(command);
                    }
                },
                buffer_.commands[i]);
        }
        // Draws what follows the last state command; a buffer of drawing commands alone may be
        // drawn entirely here.
        FlushLegendCommandGroup();
    }

private:
    // A command beyond the end of the flag list takes part in both passes.
    bool StrokeFlag(std::size_t i) const { return i >= buffer_.flags.size() || buffer_.flags[i].first; }
    bool FillFlag(std::size_t i) const { return i >= buffer_.flags.size() || buffer_.flags[i].second; }

    // Strokes of the whole group go first, so where shapes of one group overlap, a fill covers the
    // lines of its neighbours and the inner edge of its own. The backend is told of each pass
    // before its commands arrive.
    void FlushLegendCommandGroup() {
        if (pending_.empty()) {
            return;
        }
        backend_.SetPasses(true, false);
        for (std::size_t i : pending_) {
            if (StrokeFlag(i)) {
                ReplayCommand(buffer_.commands[i], ReplayPass{true, false});
            }
        }
        backend_.SetPasses(false, true);
        for (std::size_t i : pending_) {
            if (FillFlag(i)) {
                ReplayCommand(buffer_.commands[i], ReplayPass{false, true});
            }
        }
        pending_.clear();
    }

    // Applies the symbol's affine, then the buffer's transform, then the placement, which turns y
    // over so that `minY` lies at the bottom of the box. With top 5, height 20, scale 10 and minY
    // 0, v = 0 maps to 25 and v = 2 to 5.
    BackendPoint Map(float x, float y) const {
        const float ax = affine_.a * x + affine_.c * y + affine_.tx;
        const float ay = affine_.b * x + affine_.d * y + affine_.ty;
        const double u = static_cast<double>(ax) * transform_.scale + transform_.offsetX;
        const double v = static_cast<double>(ay) * transform_.scale + transform_.offsetY;
        return {(u - placement_.minX) * placement_.scale + placement_.left,
                placement_.top + placement_.height - (v - placement_.minY) * placement_.scale};
    }

    std::vector<BackendPoint> MapPoints(const std::vector<float>& flat) const {
        std::vector<BackendPoint> points;
        points.reserve(flat.size() / 2);
        // A last value without a partner is dropped: five floats give two points.
        for (std::size_t j = 0; j + 1 < flat.size(); j += 2) {
            points.push_back(Map(flat[j], flat[j + 1]));
        }
        return points;
    }

    // Only the placement scales line widths, so a symbol enlarged by its affine or transform keeps
    // its line weight. A width of 0.5 at scale 4 becomes 2.
    double Width(const CanvasStroke& stroke) const { return static_cast<double>(stroke.width) * placement_.scale; }

    std::optional<CanvasColor> FillOf(ReplayPass pass, bool hasFill, const CanvasColor& fill) const {
        if (pass.fill && hasFill) {
            return fill;
        }
        return std::nullopt;
    }

    void ReplayPolyline(const PolylineCommand& c, ReplayPass pass) {
        // Four floats are two points, the least that make a line.
        if (pass.stroke && c.points.size() >= 4) {
            backend_.DrawPolyline(MapPoints(c.points), c.stroke.color, Width(c.stroke));
        }
    }

    void ReplayPolygon(const PolygonCommand& c, ReplayPass pass) {
        // Six floats are three points. In the fill pass a polygon without a fill is left out.
        if (c.points.size() >= 6 && (pass.stroke || c.hasFill)) {
            backend_.DrawPolygon(MapPoints(c.points), c.stroke.color, FillOf(pass, c.hasFill, c.fill), Width(c.stroke));
        }
    }

    void ReplayRectangle(const RectangleCommand& c, ReplayPass pass) {
        if (pass.stroke || c.hasFill) {
            // The corners are mapped one by one and sent as a polygon, because the affine may turn
            // or skew the rectangle.
            const std::vector<BackendPoint> corners{Map(c.x, c.y), Map(c.x + c.width, c.y),
                                                    Map(c.x + c.width, c.y + c.height), Map(c.x, c.y + c.height)};
            backend_.DrawPolygon(corners, c.stroke.color, FillOf(pass, c.hasFill, c.fill), Width(c.stroke));
        }
    }

    void ReplayCircle(const CircleCommand& c, ReplayPass pass) {
        if (pass.stroke || c.hasFill) {
            // The backend takes one radius, so an uneven affine is evened out to the mean length
            // of its two columns. Lengths 1 and 3 give 2, and a radius of 1.5 then becomes 3
            // before the other two scales.
            const double columns = (std::hypot(static_cast<double>(affine_.a), static_cast<double>(affine_.b)) +
                                    std::hypot(static_cast<double>(affine_.c), static_cast<double>(affine_.d))) /
                                   2.0;
            const double radius = static_cast<double>(c.radius) * columns * transform_.scale * placement_.scale;
            backend_.DrawCircle(Map(c.cx, c.cy), radius, c.stroke.color, FillOf(pass, c.hasFill, c.fill),
                                Width(c.stroke));
        }
    }

    void ReplayCommand(const CanvasCommand& command, ReplayPass pass) {
        std::visit(
            [&](const auto& c) {
                using Command = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<Command, LineCommand>) {
                    if (pass.stroke) {
                        backend_.DrawLine(Map(c.x0, c.y0), Map(c.x1, c.y1), c.stroke.color, Width(c.stroke));
                    }
                } else if constexpr (std::is_same_v<Command, PolylineCommand>) {
                    ReplayPolyline(c, pass);
                } else if constexpr (std::is_same_v<Command, PolygonCommand>) {
                    ReplayPolygon(c, pass);
                } else if constexpr (std::is_same_v<Command, RectangleCommand>) {
                    ReplayRectangle(c, pass);
                } else if constexpr (std::is_same_v<Command, CircleCommand>) {
                    ReplayCircle(c, pass);
                }
            },
            command);
    }

    void DrawInstance(const SymbolInstanceCommand& instance) {
        // The depth limit ends the recursion when a symbol contains itself, directly or through
        // others.
        if (!snapshot_ || depth_ >= kMaxLegendSymbolNesting) {
            return;
        }
        const auto found = snapshot_->find(instance.symbolId);
        if (found == snapshot_->end()) {
            return;
        }
        const Affine2D& a = affine_;
        const Affine2D& p = instance.placement;
        // The placement acts first and the current affine second. With a current scale of 2 and tx
        // 10, a placement moved by tx 3 gives 2 * 3 + 10 = 16.
        const Affine2D composed{a.a * p.a + a.c * p.b, a.b * p.a + a.d * p.b,          a.a * p.c + a.c * p.d,
                                a.b * p.c + a.d * p.d, a.a * p.tx + a.c * p.ty + a.tx, a.b * p.tx + a.d * p.ty + a.ty};
        // The nested replay has its own transform, stack and group, so nothing in the symbol's
        // buffer changes the state here.
        Replay(found->second.buffer, composed, snapshot_, backend_, placement_, depth_ + 1).Run();
    }

    const CommandBuffer& buffer_;
    Affine2D affine_;
    const SymbolSnapshot& snapshot_;
    IViewer2DCommandBackend& backend_;
    const LegendReplayPlacement& placement_;
    int depth_ = 0;
    Transform2D transform_;
    std::vector<Transform2D> stack_;
    std::string currentSource_;
    // Indexes into the buffer's commands in recorded order, not copies, so that the flags can be
    // looked up under the same index.
    std::vector<std::size_t> pending_;
};

}  // namespace

void ReplayCommandBuffer(const CommandBuffer& buffer, const Affine2D& affine, const SymbolSnapshot& snapshot,
                         IViewer2DCommandBackend& backend, const LegendReplayPlacement& placement) {
    Replay(buffer, affine, snapshot, backend, placement, 0).Run();
}

std::array<std::uint8_t, 4> CanvasColorToRgba8(const CanvasColor& color) {
    std::array<std::uint8_t, 4> out{};
    for (std::size_t i = 0; i < 4; ++i) {
        // NaN counts as 0.
        const float clamped = color[i] > 0.0f ? std::min(color[i], 1.0f) : 0.0f;
        // The cast cuts off the fraction: 0.5 gives 127.5 and so 127, and 1.0 gives 255.
        out[i] = static_cast<std::uint8_t>(clamped * 255.0f);
    }
    return out;
}
