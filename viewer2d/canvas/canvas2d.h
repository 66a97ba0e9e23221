#pragma once
// The 2D drawing interface onto which the renderer mirrors a plan frame, and
// the payload records of its drawing calls. Coordinates are plan metres,
// x to the right and y up; colours are red, green, blue, alpha in 0..1.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using CanvasColor = std::array<float, 4>;

// Outline of a figure: its colour and its width in pixels of the on-screen
// drawing (the value handed to OpenGL). A width of 0 or less means no outline.
struct CanvasStroke {
    CanvasColor color{0.0f, 0.0f, 0.0f, 1.0f};
    float width = 1.0f;
};

struct CanvasFill {
    CanvasColor color{0.0f, 0.0f, 0.0f, 1.0f};
};

// A point (x, y) is drawn at (x * scale + offsetX, y * scale + offsetY).
struct Transform2D {
    float scale = 1.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
};

// A point (x, y) is drawn at (a * x + c * y + tx, b * x + d * y + ty).
struct Affine2D {
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float tx = 0.0f;
    float ty = 0.0f;
};

struct TextStyle {
    std::string fontFamily;   // a name containing "bold" asks for the bold face
    float fontSize = 1.0f;    // drawing units (metres in a plan)
    float ascent = 0.0f;      // as measured when drawn; 0 = not measured
    float descent = 0.0f;     // positive; 0 = not measured
    float lineHeight = 0.0f;  // between the lines of a multi-line text; 0 = the font size
    float lineGap = 0.0f;     // added to lineHeight when that is set
    CanvasColor color{0.0f, 0.0f, 0.0f, 1.0f};
    CanvasColor outlineColor{0.0f, 0.0f, 0.0f, 1.0f};
    float outlineWidth = 0.0f;  // drawing units; 0 = no outline
    std::int32_t hAlign = 0;    // 0 left, 1 centre, 2 right
    std::int32_t vAlign = 0;    // 0 "Baseline", 1 "Middle", 2 "Top", 3 "Bottom"
};

class ICanvas2D {
public:
    virtual ~ICanvas2D() = default;

    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual void Save() = 0;
    virtual void Restore() = 0;
    virtual void SetTransform(const Transform2D& transform) = 0;
    // Names what the following commands draw; empty gives "unknown".
    virtual void SetSourceKey(const std::string& key) = 0;
    // Marks the start and the end of the drawing of one object.
    virtual void BeginObject(const std::string& key) = 0;
    virtual void EndObject(const std::string& key) = 0;
    // Places cached symbol `id`.
    virtual void SymbolInstance(std::uint32_t id, const Affine2D& placement) = 0;
    virtual void DrawLine(float x0, float y0, float x1, float y1, const CanvasStroke& stroke) = 0;
    // Points are x and y interleaved.
    virtual void DrawPolyline(const std::vector<float>& points, const CanvasStroke& stroke) = 0;
    // A closed figure: the last point joins the first.
    virtual void DrawPolygon(const std::vector<float>& points, const CanvasStroke& stroke,
                             const std::optional<CanvasFill>& fill) = 0;
    // Spans x to x + width and y to y + height.
    virtual void DrawRectangle(float x, float y, float width, float height, const CanvasStroke& stroke,
                               const std::optional<CanvasFill>& fill) = 0;
    virtual void DrawCircle(float cx, float cy, float radius, const CanvasStroke& stroke,
                            const std::optional<CanvasFill>& fill) = 0;
    // The text may hold line feeds, one text line each.
    virtual void DrawText(float x, float y, const std::string& text, const TextStyle& style) = 0;
};
