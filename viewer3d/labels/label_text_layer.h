#pragma once
// The text layer of the labels and screen texts: fonts read with FreeType,
// measured without OpenGL, and drawn as textured quads from one glyph atlas.
// One layer belongs to one renderer core and its OpenGL context.
//
// Size is the pixel distance from the font's ascender line to its descender
// line (not the em size). Vertical bounds come from the line metrics, never
// from the ink, so every line of one size is equally high. TOP puts the
// ascender line at y, MIDDLE the middle between ascender and descender;
// CENTER centres the advance on x. A text box starts at x (its left edge),
// rows a line height apart, words broken at blanks and inside a word only
// when the word alone is wider than the box.
//
// Drawing between BeginFrame and EndFrame is collected and sent to OpenGL
// at EndFrame in one draw, which restores every OpenGL state it changed
// (attributes, client arrays, matrices, program, vertex array, buffer and
// texture bindings).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

enum class LabelHAlign { Left, Center };
enum class LabelVAlign { Top, Middle };

struct LabelTextBounds {
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
};

struct LabelTextMetrics {
    float ascender = 0.0f;   // above the baseline, positive
    float descender = 0.0f;  // below the baseline, negative
    float lineHeight = 0.0f;
};

using LabelColor = std::array<float, 4>;

class LabelTextLayer {
public:
    // Needs no OpenGL: texture and buffers are made at the first drawn frame.
    static std::unique_ptr<LabelTextLayer> Create();
    ~LabelTextLayer();
    LabelTextLayer(const LabelTextLayer&) = delete;
    LabelTextLayer& operator=(const LabelTextLayer&) = delete;

    // The font in the file under a name; its id (0 or more), or -1 when the
    // file cannot be read as a scalable font.
    int CreateFont(const std::string& name, const std::string& path);
    // The id of a font created under the name, or -1.
    int FindFont(const std::string& name) const;

    // Window pixels of a width x height view, origin top left, y down.
    void BeginFrame(int width, int height, float pixelRatio);
    void EndFrame();
    // Between these, frames of the same view size collect their quads and
    // the last end sends them all in one draw: a pass of many label blocks
    // (one frame each) costs one draw. Nothing else may draw in between.
    void BeginBatch();
    void EndBatch();
    void Save();
    void Restore();

    void FontSize(float pixels);
    void FontFaceId(int font);
    void TextAlign(LabelHAlign h, LabelVAlign v);
    // Measuring needs no open frame and no OpenGL. Returns the advance.
    float TextBounds(float x, float y, std::string_view text, LabelTextBounds* bounds);
    LabelTextMetrics TextMetrics();
    LabelTextBounds TextBoxBounds(float x, float y, float breakWidth, std::string_view text);

    void FillColor(const LabelColor& color);
    void StrokeColor(const LabelColor& color);
    void StrokeWidth(float width);

    void Text(float x, float y, std::string_view text);
    void TextBox(float x, float y, float breakWidth, std::string_view text);
    void BeginPath();
    void Rect(float x, float y, float w, float h);
    void Fill();
    void Stroke();

    // Frees the texture (call with the owner's context current); the next
    // frame makes it again.
    void ReleaseGlObjects();
    // Quads collected by the frames so far (glyphs and rectangles).
    std::uint64_t DrawnQuadCount() const { return drawnQuads_; }

    struct Impl;

private:
    LabelTextLayer();
    std::unique_ptr<Impl> impl_;
    std::uint64_t drawnQuads_ = 0;
};
