/*
 * Turns chained calls into a CommandBuffer by building the matching command struct and passing it
 * to Add(), the one place that writes to the buffer. The shape calls derive their stroke flag from
 * the stroke width and their fill flag from whether a colour was given. The source key is state:
 * it stays in force until Source() is called again. Buffer() returns a reference into the builder,
 * so the builder must outlive its use.
 */
#pragma once
// Builds a CommandBuffer for tests: each call appends a command together
// with its source key and its (stroke, fill) flags, as the recorder does.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "viewer2d/canvas/command_buffer.h"

namespace testsupport {

class CommandBufferBuilder {
public:
    // The source key of the commands appended from now on.
    CommandBufferBuilder& Source(std::string key) {
        // Changes no command already appended, since Add() copies the key. Commands added before
        // the first call carry "unknown".
        source_ = std::move(key);
        return *this;
    }
    // Appends any command with explicit flags.
    CommandBufferBuilder& Add(CanvasCommand command, bool stroke = false, bool fill = false) {
        // The three lists are parallel: entry i of sources and flags belongs to command i. They
        // must grow together, or later entries would be read against the wrong command.
        buffer_.commands.push_back(std::move(command));
        buffer_.sources.push_back(source_);
        buffer_.flags.emplace_back(stroke, fill);
        return *this;
    }
    CommandBufferBuilder& Line(float x0, float y0, float x1, float y1, CanvasStroke stroke = {}) {
        // A stroke of width 0 still appends the command, only with its stroke flag off.
        return Add(LineCommand{x0, y0, x1, y1, stroke}, stroke.width > 0.0f, false);
    }
    CommandBufferBuilder& Polyline(std::vector<float> points, CanvasStroke stroke = {}) {
        return Add(PolylineCommand{std::move(points), stroke}, stroke.width > 0.0f, false);
    }
    CommandBufferBuilder& Polygon(std::vector<float> points, CanvasStroke stroke, std::optional<CanvasColor> fill) {
        // Without a fill the command still needs a colour, so it gets opaque black along with a
        // false has-fill value. The flag passed to Add() comes from the same optional, so the two
        // agree.
        return Add(PolygonCommand{std::move(points), stroke, fill.value_or(CanvasColor{0, 0, 0, 1}), fill.has_value()},
                   stroke.width > 0.0f, fill.has_value());
    }
    CommandBufferBuilder& Rectangle(float x, float y, float w, float h, CanvasStroke stroke,
                                    std::optional<CanvasColor> fill) {
        return Add(RectangleCommand{x, y, w, h, stroke, fill.value_or(CanvasColor{0, 0, 0, 1}), fill.has_value()},
                   stroke.width > 0.0f, fill.has_value());
    }
    CommandBufferBuilder& Circle(float cx, float cy, float r, CanvasStroke stroke, std::optional<CanvasColor> fill) {
        return Add(CircleCommand{cx, cy, r, stroke, fill.value_or(CanvasColor{0, 0, 0, 1}), fill.has_value()},
                   stroke.width > 0.0f, fill.has_value());
    }
    CommandBufferBuilder& Text(float x, float y, std::string text, TextStyle style) {
        // Leaves both flags at false, as do the state, transform and symbol calls below.
        return Add(TextCommand{x, y, std::move(text), std::move(style)});
    }
    CommandBufferBuilder& Save() { return Add(SaveCommand{}); }
    CommandBufferBuilder& Restore() { return Add(RestoreCommand{}); }
    CommandBufferBuilder& Transform(float scale, float offsetX, float offsetY) {
        return Add(TransformCommand{Transform2D{scale, offsetX, offsetY}});
    }
    CommandBufferBuilder& Symbol(std::uint32_t id, Affine2D placement) {
        return Add(SymbolInstanceCommand{id, placement});
    }

    const CommandBuffer& Buffer() const { return buffer_; }

private:
    CommandBuffer buffer_;
    std::string source_ = "unknown";
};

}  // namespace testsupport
