/*
 * Lays out UTF-8 text with FreeType and draws it, along with plain rectangles, as textured quads
 * through fixed-function OpenGL. Calls between BeginFrame and EndFrame append quads to one vertex
 * list, so text and rectangles blend in call order; Flush uploads the changed atlas rows and draws
 * the list. EndFrame flushes at once, or leaves the quads to EndBatch while a batch is open.
 * Measuring and drawing share one walk over the glyphs, so their widths agree. Font, size,
 * alignment and colours come from the top of a state stack that BeginFrame resets, so callers set
 * them after it.
 */
#include <GL/glew.h>

#include "viewer3d/labels/label_text_layer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "viewer3d/contexts/gl_current.h"

namespace {

constexpr int kAtlasSize = 1024;
// Counts the base state too, so 31 nested saves fit.
constexpr std::size_t kMaxStates = 32;
constexpr char32_t kReplacement = 0xFFFD;

// One code point from UTF-8 at `pos`, never reading past `text`; a byte that
// starts no valid sequence gives the replacement character and moves one byte.
char32_t NextCodePoint(std::string_view text, std::size_t& pos) {
    // The lead byte is read unchecked, so the caller must keep `pos` below the text's size.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int length = 0;
    char32_t cp = 0;
    // Smallest value that needs this many bytes; anything lower is an overlong form.
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, least = 0x10000;
    } else {
        ++pos;
        return kReplacement;
    }
    if (pos + length > text.size()) {
        ++pos;
        return kReplacement;
    }
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return kReplacement;
        }
        // Six bits per continuation byte: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are refused. C0 80 would decode to 0,
    // below the least 0x80 for two bytes.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += length;
    return cp;
}

// Kept unscaled, so one cached entry serves the font at any size. Advance and extents stay zero
// when the glyph fails to load.
struct GlyphMetrics {
    FT_UInt index = 0;
    float advance = 0.0f;  // font units
    float xMin = 0.0f;
    float xMax = 0.0f;
};

// Place of a rendered glyph in the atlas, in texels, and its offset from the pen: `left` to the
// right, `top` upwards from the baseline. `empty` stays true for blanks, failed renders and
// oversized glyphs; those are cached too, so they are not tried again.
struct AtlasGlyph {
    bool empty = true;
    int x = 0, y = 0, w = 0, h = 0;
    int left = 0, top = 0;
};

struct LayerState {
    // Height from ascender to descender in pixels, not the em size; Raster converts between the
    // two.
    float size = 16.0f;
    // An index into the fonts; -1 selects none, and text is then neither measured nor drawn.
    int font = -1;
    LabelHAlign hAlign = LabelHAlign::Left;
    LabelVAlign vAlign = LabelVAlign::Top;
    LabelColor fill{1.0f, 1.0f, 1.0f, 1.0f};
    LabelColor stroke{0.0f, 0.0f, 0.0f, 1.0f};
    float strokeWidth = 1.0f;
};

// The layout Flush hands to the client-array pointers: x and y in window pixels from the top left,
// u and v in atlas coordinates 0..1.
struct Vertex {
    float x, y, u, v;
    std::uint8_t rgba[4];
};

}  // namespace

// Owns the FreeType library and faces, the CPU copy of the atlas and the quads not yet drawn. The
// CPU copy is the master: the texture can be lost and rebuilt from it.
struct LabelTextLayer::Impl {
    struct Font {
        std::string name;
        // Released by ~Impl. Font has no destructor of its own, so moving fonts when the vector
        // grows leaves the handle open.
        FT_Face face = nullptr;
        float ascender = 0.0f;  // font units
        float descender = 0.0f;
        float lineHeight = 0.0f;
        bool hasKerning = false;
        std::unordered_map<char32_t, GlyphMetrics> glyphs;
    };

    FT_Library library = nullptr;
    std::vector<Font> fonts;
    // Never empty, since state() reads back() unchecked: resets leave one entry and Restore keeps
    // the last.
    std::vector<LayerState> states{LayerState{}};

    bool inFrame = false;
    bool batching = false;
    int frameWidth = 0;
    int frameHeight = 0;
    // Four vertices a quad, waiting for Flush. Their texture coordinates refer to the present
    // atlas packing, so the atlas must not be repacked while quads wait.
    std::vector<Vertex> vertices;
    std::vector<LabelTextBounds> path;

    // Atlas: texel (0, 0) to (1, 1) is opaque for rectangles; glyphs are
    // packed on shelves with one texel of padding.
    std::vector<std::uint8_t> atlas = std::vector<std::uint8_t>(kAtlasSize * kAtlasSize, 0);
    std::unordered_map<std::uint64_t, AtlasGlyph> atlasGlyphs;
    // The first shelf starts at x 4, beside the opaque texels; later shelves lie below them and
    // start at x 1.
    int shelfX = 4, shelfY = 1, shelfHeight = 0;
    // Atlas rows changed since the last upload, `dirtyMax` excluded; the range is empty when
    // `dirtyMax` is not above `dirtyMin`.
    int dirtyMin = 0, dirtyMax = kAtlasSize;
    GLuint texture = 0;
    bool textureStale = true;

    Impl() {
        atlas[0] = atlas[1] = atlas[kAtlasSize] = atlas[kAtlasSize + 1] = 255;
        // The result is not checked here: on failure `library` stays null, which Create tests.
        FT_Init_FreeType(&library);
    }
    ~Impl() {
        // Faces belong to the library, so they must go before it does.
        for (Font& font : fonts) {
            FT_Done_Face(font.face);
        }
        if (library)
            FT_Done_FreeType(library);
    }

    LayerState& state() { return states.back(); }
    // Null when no valid font is selected. The pointer goes into `fonts`, so it must not be kept
    // across CreateFont, which may move the vector.
    Font* CurrentFont() {
        const int id = state().font;
        return id >= 0 && id < static_cast<int>(fonts.size()) ? &fonts[static_cast<std::size_t>(id)] : nullptr;
    }
    // The size measured and drawn, in tenths of a pixel as the glyph cache
    // keys it.
    int TenthSize() const { return static_cast<int>(std::max(0.0f, states.back().size) * 10.0f); }
    // Pixels per font unit, 0 for a font without height. With ascender 1900 and descender -500 the
    // extent is 2400, so size 24 gives 0.01. A size of 12.37 counts as 12.3, the size Raster
    // renders.
    float Scale(const Font& font) const {
        const float extent = font.ascender - font.descender;
        return extent > 0.0f ? (static_cast<float>(TenthSize()) / 10.0f) / extent : 0.0f;
    }

    // The returned reference survives later insertions, because an unordered_map does not move its
    // elements when it grows.
    const GlyphMetrics& Metrics(Font& font, char32_t cp) {
        const auto found = font.glyphs.find(cp);
        if (found != font.glyphs.end()) {
            return found->second;
        }
        GlyphMetrics metrics;
        // A missing glyph keeps the font's own missing-glyph (index 0).
        metrics.index = FT_Get_Char_Index(font.face, cp);
        // Loading without scale makes the result independent of the size Raster last set on the
        // same face.
        if (FT_Load_Glyph(font.face, metrics.index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0) {
            const FT_Glyph_Metrics& m = font.face->glyph->metrics;
            metrics.advance = static_cast<float>(m.horiAdvance);
            metrics.xMin = static_cast<float>(m.horiBearingX);
            metrics.xMax = static_cast<float>(m.horiBearingX + m.width);
        }
        return font.glyphs.emplace(cp, metrics).first->second;
    }

    // Kerning between two glyphs in whole pixels. Index 0 means the start of a line or a missing
    // glyph, and neither is kerned.
    float Kerning(Font& font, FT_UInt previous, FT_UInt current, float scale) {
        if (!font.hasKerning || previous == 0 || current == 0)
            return 0.0f;
        FT_Vector delta{};
        if (FT_Get_Kerning(font.face, previous, current, FT_KERNING_UNSCALED, &delta) != 0)
            return 0.0f;
        // Rounds to the nearest pixel: -80 units at scale 0.01 is -0.8, which becomes -1.
        return std::floor(static_cast<float>(delta.x) * scale + 0.5f);
    }

    // Walks the glyphs of one line from pen x 0: calls `visit(metrics, penX)`
    // for each and returns the advance. Advances are whole pixels.
    template <typename Visit>
    float Walk(Font& font, std::string_view text, float scale, Visit&& visit) {
        float pen = 0.0f;
        FT_UInt previous = 0;
        std::size_t pos = 0;
        while (pos < text.size()) {
            const char32_t cp = NextCodePoint(text, pos);
            const GlyphMetrics& metrics = Metrics(font, cp);
            // Kerning moves the pen before the visit, so the visitor sees the glyph's final place.
            pen += Kerning(font, previous, metrics.index, scale);
            visit(metrics, pen);
            // Rounded glyph by glyph, not once at the end: an advance of 1139 units at scale 0.01
            // moves the pen by 11 pixels, not 11.39.
            pen += std::floor(metrics.advance * scale + 0.5f);
            previous = metrics.index;
        }
        return pen;
    }

    // Distance from the given y down to the baseline. With ascender 1900, descender -500 and scale
    // 0.01, Top gives 19; otherwise it is 7, which puts the text from 12 above y to 12 below it.
    float VerticalOffset(const Font& font, float scale) const {
        return states.back().vAlign == LabelVAlign::Top ? font.ascender * scale
                                                        : (font.ascender + font.descender) * 0.5f * scale;
    }

    struct Row {
        // A view into the caller's text, which must outlive the row.
        std::string_view text;
        float width = 0.0f;  // advance
        float minX = 0.0f;
        float maxX = 0.0f;
    };

    float Advance(Font& font, std::string_view text, float scale) {
        return Walk(font, text, scale, [](const GlyphMetrics&, float) {});
    }

    // Measures one row without breaking it; the extents are relative to a pen starting at 0,
    // before any alignment.
    Row MakeRow(Font& font, std::string_view text, float scale) {
        Row row;
        row.text = text;
        bool any = false;
        row.width = Walk(font, text, scale, [&](const GlyphMetrics& m, float pen) {
            // Blanks have no ink and leave the extent alone, though Walk still counts their
            // advance.
            if (m.xMax <= m.xMin)
                return;
            const float x0 = pen + m.xMin * scale;
            const float x1 = pen + m.xMax * scale;
            row.minX = any ? std::min(row.minX, x0) : x0;
            row.maxX = any ? std::max(row.maxX, x1) : x1;
            any = true;
        });
        // The extent covers the ink and the advance, so that a box as wide
        // as a line's bounds holds that line.
        if (any || row.width > 0.0f) {
            // Ink from 1 to 9 with an advance of 10 gives 0 to 10; ink starting at -1 keeps -1 as
            // its left edge.
            row.minX = any ? std::min(row.minX, 0.0f) : 0.0f;
            row.maxX = any ? std::max(row.maxX, row.width) : row.width;
        }
        return row;
    }

    // Rows of a text box: line feeds end rows; words fill a row while they
    // fit; a word wider than the box alone is broken between characters.
    std::vector<Row> BreakLines(Font& font, std::string_view text, float breakWidth, float scale) {
        std::vector<Row> rows;
        const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
        std::size_t lineStart = 0;
        // `<=` lets a final line feed open one more, empty line: "a\n" gives two rows, and an
        // empty text gives one.
        while (lineStart <= text.size()) {
            std::size_t lineEnd = text.find('\n', lineStart);
            if (lineEnd == std::string_view::npos)
                lineEnd = text.size();
            const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
            // The open row runs from `rowStart` to `rowEnd`, and npos means none is open. `rowEnd`
            // stops at the last word that fitted, so blanks at a break are dropped.
            std::size_t rowStart = std::string_view::npos;
            std::size_t rowEnd = 0;
            std::size_t pos = 0;
            bool emitted = false;
            while (pos < line.size()) {
                while (pos < line.size() && isBlank(line[pos]))
                    ++pos;
                if (pos >= line.size())
                    break;
                std::size_t wordEnd = pos;
                while (wordEnd < line.size() && !isBlank(line[wordEnd]))
                    ++wordEnd;
                // Measured from the row's first word, blanks between words included. In a box of
                // 100, with words of 40 and blanks of 5, two words take 85 and stay; a third would
                // make 130, so the row is closed and that word starts the next.
                if (rowStart != std::string_view::npos &&
                    Advance(font, line.substr(rowStart, wordEnd - rowStart), scale) <= breakWidth) {
                    rowEnd = wordEnd;
                    pos = wordEnd;
                    continue;
                }
                if (rowStart != std::string_view::npos) {
                    rows.push_back(MakeRow(font, line.substr(rowStart, rowEnd - rowStart), scale));
                    emitted = true;
                    rowStart = std::string_view::npos;
                }
                // The word starts a row; alone too wide, it is cut where it
                // stops fitting (at least one character a row).
                while (pos < wordEnd && Advance(font, line.substr(pos, wordEnd - pos), scale) > breakWidth) {
                    // The first character is taken unmeasured, so the loop advances even when the
                    // box is narrower than one character. A word of 25 characters, each 10 wide,
                    // in a box of 100 gives two rows of 100 and a rest of 50 that later words may
                    // join.
                    std::size_t end = pos;
                    NextCodePoint(line, end);
                    while (end < wordEnd) {
                        std::size_t probe = end;
                        NextCodePoint(line, probe);
                        if (Advance(font, line.substr(pos, probe - pos), scale) > breakWidth)
                            break;
                        end = probe;
                    }
                    rows.push_back(MakeRow(font, line.substr(pos, end - pos), scale));
                    emitted = true;
                    pos = end;
                }
                if (pos < wordEnd) {
                    rowStart = pos;
                    rowEnd = wordEnd;
                }
                pos = wordEnd;
            }
            if (rowStart != std::string_view::npos) {
                rows.push_back(MakeRow(font, line.substr(rowStart, rowEnd - rowStart), scale));
            } else if (!emitted) {
                // An empty or blank line still takes a row, which keeps its height in the box.
                rows.push_back(Row{line.substr(0, 0)});
            }
            if (lineEnd == text.size())
                break;
            lineStart = lineEnd + 1;
        }
        return rows;
    }

    const AtlasGlyph& Raster(Font& font, const GlyphMetrics& metrics, int tenthSize);
    void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, const LabelColor& color);
    void Flush();
    void DrawLine(float x, float y, std::string_view text);
};

// Finds or renders a glyph at one size. The font must be an element of `fonts`, since its index is
// part of the key. The reference holds until the atlas is next cleared, so callers use it before
// asking for another glyph.
const AtlasGlyph& LabelTextLayer::Impl::Raster(Font& font, const GlyphMetrics& metrics, int tenthSize) {
    // Font index from bit 48, size in tenths from bit 32, glyph index below: font 1 at 12.5 pixels
    // stores 1, 125 and the index.
    const std::uint64_t key = (static_cast<std::uint64_t>(&font - fonts.data()) << 48) |
                              (static_cast<std::uint64_t>(tenthSize) << 32) | metrics.index;
    const auto found = atlasGlyphs.find(key);
    if (found != atlasGlyphs.end()) {
        return found->second;
    }
    AtlasGlyph glyph;
    const float extent = font.ascender - font.descender;
    // FreeType sizes a face by its em, so the ascender-to-descender height is converted: size 24
    // with 2048 units per em and an extent of 2400 gives an em of 20.48 pixels.
    const float em = static_cast<float>(tenthSize) / 10.0f * static_cast<float>(font.face->units_per_EM) / extent;
    // FreeType takes 1/64 points, and at 72 dpi a point is a pixel: 20.48 becomes 1311.
    if (em > 0.0f && FT_Set_Char_Size(font.face, 0, static_cast<FT_F26Dot6>(std::lround(em * 64.0f)), 72, 72) == 0 &&
        FT_Load_Glyph(font.face, metrics.index, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) == 0) {
        const FT_GlyphSlot slot = font.face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        const int w = static_cast<int>(bitmap.width);
        const int h = static_cast<int>(bitmap.rows);
        // Blank or oversized bitmaps are left `empty`: nothing is drawn, but the pen still moves
        // past them.
        if (w > 0 && h > 0 && w + 2 < kAtlasSize && h + 2 < kAtlasSize) {
            // No room left on this shelf: the next one starts below the tallest glyph here, plus
            // one texel of padding.
            if (shelfX + w + 1 > kAtlasSize) {
                shelfX = 1;
                shelfY += shelfHeight + 1;
                shelfHeight = 0;
            }
            if (shelfY + h + 1 > kAtlasSize) {
                // Full: what was collected is drawn, then the atlas starts
                // again.
                Flush();
                // The waiting quads had to be drawn first, because their texture coordinates point
                // at the glyphs erased here.
                atlasGlyphs.clear();
                std::fill(atlas.begin(), atlas.end(), 0);
                atlas[0] = atlas[1] = atlas[kAtlasSize] = atlas[kAtlasSize + 1] = 255;
                shelfX = 4, shelfY = 1, shelfHeight = 0;
                dirtyMin = 0, dirtyMax = kAtlasSize;
            }
            glyph.empty = false;
            glyph.x = shelfX;
            glyph.y = shelfY;
            glyph.w = w;
            glyph.h = h;
            glyph.left = slot->bitmap_left;
            glyph.top = slot->bitmap_top;
            for (int row = 0; row < h; ++row) {
                // A negative pitch means rows stored bottom first, so the source row is mirrored:
                // with 10 rows, row 0 reads stored row 9. The pitch may exceed the width, hence
                // the copy of `w` bytes a row.
                const int pitchRow = bitmap.pitch >= 0 ? row : h - 1 - row;
                const unsigned char* src =
                    bitmap.buffer + static_cast<std::ptrdiff_t>(pitchRow) * std::abs(bitmap.pitch);
                std::copy(src, src + w, atlas.begin() + (shelfY + row) * kAtlasSize + shelfX);
            }
            dirtyMin = std::min(dirtyMin, shelfY);
            dirtyMax = std::max(dirtyMax, shelfY + h);
            shelfX += w + 1;
            shelfHeight = std::max(shelfHeight, h);
        }
    }
    return atlasGlyphs.emplace(key, glyph).first->second;
}

// Queues a rectangle clockwise from its top left corner as seen on screen, the corner order
// GL_QUADS needs. Nothing reaches OpenGL before Flush.
void LabelTextLayer::Impl::Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                                const LabelColor& color) {
    std::uint8_t rgba[4];
    for (int i = 0; i < 4; ++i) {
        // Clamped before scaling, as a value outside 0..1 would wrap in a byte; 0.5 becomes 128.
        rgba[i] =
            static_cast<std::uint8_t>(std::lround(std::clamp(color[static_cast<std::size_t>(i)], 0.0f, 1.0f) * 255.0f));
    }
    vertices.push_back({x0, y0, u0, v0, {rgba[0], rgba[1], rgba[2], rgba[3]}});
    vertices.push_back({x1, y0, u1, v0, {rgba[0], rgba[1], rgba[2], rgba[3]}});
    vertices.push_back({x1, y1, u1, v1, {rgba[0], rgba[1], rgba[2], rgba[3]}});
    vertices.push_back({x0, y1, u0, v1, {rgba[0], rgba[1], rgba[2], rgba[3]}});
}

// Queues one line without breaking it. No font, an empty text or a size that truncates to zero
// tenths draws nothing.
void LabelTextLayer::Impl::DrawLine(float x, float y, std::string_view text) {
    Font* font = CurrentFont();
    if (!font || text.empty())
        return;
    const float scale = Scale(*font);
    if (scale <= 0.0f)
        return;
    const int tenth = TenthSize();
    float startX = x;
    if (state().hAlign == LabelHAlign::Center) {
        // Centres on the advance, not on the ink, as TextBounds does.
        startX -= Advance(*font, text, scale) * 0.5f;
    }
    const float baseline = y + VerticalOffset(*font, scale);
    const LabelColor color = state().fill;
    const float texel = 1.0f / static_cast<float>(kAtlasSize);
    Walk(*font, text, scale, [&](const GlyphMetrics& metrics, float pen) {
        // Must come before Quad: it may flush and repack the atlas, and the coordinates below have
        // to describe the new packing.
        const AtlasGlyph& glyph = Raster(*font, metrics, tenth);
        if (glyph.empty)
            return;
        // Snapped to whole pixels so that, with nearest filtering, one texel covers one pixel. A
        // baseline at 20.4 with `top` 9 puts the glyph's first row at 11.
        const float qx = std::floor(startX + pen + static_cast<float>(glyph.left));
        const float qy = std::floor(baseline - static_cast<float>(glyph.top));
        Quad(qx, qy, qx + static_cast<float>(glyph.w), qy + static_cast<float>(glyph.h),
             static_cast<float>(glyph.x) * texel, static_cast<float>(glyph.y) * texel,
             static_cast<float>(glyph.x + glyph.w) * texel, static_cast<float>(glyph.y + glyph.h) * texel, color);
    });
}

// Draws the waiting quads over the scene and puts the caller's OpenGL state back. Without a
// current context the quads are dropped, not kept for later; the dirty rows stay marked. The
// viewport is left as the caller set it, so it has to match the frame size.
void LabelTextLayer::Impl::Flush() {
    if (vertices.empty() || !HasCurrentGlContext()) {
        vertices.clear();
        return;
    }
    // Read by hand and restored at the end, in addition to what the attribute stacks save.
    GLint program = 0, vertexArray = 0, arrayBuffer = 0, elementBuffer = 0, activeTexture = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    // Program 0 selects the fixed-function pipeline used below. GLEW leaves entry points null
    // where the context lacks them, hence the tests.
    if (glUseProgram)
        glUseProgram(0);
    if (glBindVertexArray)
        glBindVertexArray(0);
    // The element buffer binding belongs to the vertex array object, so it is read after array 0
    // is bound.
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
    // With a buffer bound, the vertex pointers below would be taken as offsets into it instead of
    // addresses.
    if (glBindBuffer)
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (glActiveTexture)
        glActiveTexture(GL_TEXTURE0);
    GLint boundTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);

    // Row length or skips left by the caller would make the uploads read the wrong atlas bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    // An id this context does not know is replaced, and the new texture then gets the whole atlas.
    if (texture == 0 || !glIsTexture(texture)) {
        glGenTextures(1, &texture);
        textureStale = true;
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    if (textureStale) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, kAtlasSize, kAtlasSize, 0, GL_ALPHA, GL_UNSIGNED_BYTE, atlas.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        textureStale = false;
    } else if (dirtyMax > dirtyMin) {
        // Whole rows are sent: rows 20 to 35 changed means 16 rows, read from byte 20480.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, dirtyMin, kAtlasSize, dirtyMax - dirtyMin, GL_ALPHA, GL_UNSIGNED_BYTE,
                        atlas.data() + static_cast<std::ptrdiff_t>(dirtyMin) * kAtlasSize);
    }
    // An empty range, so the next Flush uploads nothing unless Raster marks rows again.
    dirtyMin = kAtlasSize;
    dirtyMax = 0;

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_FOG);
    glDisable(GL_COLOR_MATERIAL);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_TEXTURE_2D);
    // With an alpha-only texture, modulate keeps the vertex colour and multiplies its alpha by the
    // glyph's coverage.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Puts the origin at the top left with y downwards, one unit a pixel, matching the queued
    // vertices.
    glOrtho(0.0, frameWidth, frameHeight, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    glDisableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // These point straight into `vertices`, which must not change until glDrawArrays returns.
    glVertexPointer(2, GL_FLOAT, sizeof(Vertex), &vertices[0].x);
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &vertices[0].u);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), vertices[0].rgba);
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(vertices.size()));

    // The matrix stacks are not part of the attribute stack. They are popped while unit 0 is still
    // active, because the texture matrix was pushed on that unit.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();

    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(boundTexture));
    glPopClientAttrib();
    glPopAttrib();
    if (glActiveTexture)
        glActiveTexture(static_cast<GLenum>(activeTexture));
    if (glBindBuffer)
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
    if (glBindVertexArray)
        glBindVertexArray(static_cast<GLuint>(vertexArray));
    // Needed for array 0 alone; another vertex array object brings its own element buffer back
    // when bound.
    if (glBindBuffer && vertexArray == 0)
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(elementBuffer));
    if (glUseProgram)
        glUseProgram(static_cast<GLuint>(program));
    vertices.clear();
}

// ---- LabelTextLayer ----

LabelTextLayer::LabelTextLayer() : impl_(std::make_unique<Impl>()) {}

// Gives null when FreeType did not start, so a layer handed out has a working library.
std::unique_ptr<LabelTextLayer> LabelTextLayer::Create() {
    std::unique_ptr<LabelTextLayer> layer(new LabelTextLayer());
    if (!layer->impl_->library) {
        return nullptr;
    }
    return layer;
}

LabelTextLayer::~LabelTextLayer() {
    if (impl_->texture != 0 && HasCurrentGlContext()) {
        ReleaseGlObjects();
    }
}

// The CPU atlas and its glyph table stay, so the layer remains usable: the next Flush makes a new
// texture and uploads everything. Without a current context the id is forgotten without a delete.
void LabelTextLayer::ReleaseGlObjects() {
    if (impl_->texture != 0 && HasCurrentGlContext() && glIsTexture(impl_->texture)) {
        glDeleteTextures(1, &impl_->texture);
    }
    impl_->texture = 0;
    impl_->textureStale = true;
}

// Returns the id for FontFaceId, or -1 when the file is missing or unusable. Ids are positions in
// `fonts`, which never shrinks, so they hold for the layer's life.
int LabelTextLayer::CreateFont(const std::string& name, const std::string& path) {
    std::error_code error;
    // The error_code overload reports a bad path as false instead of throwing.
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
        return -1;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(impl_->library, path.c_str(), 0, &face) != 0) {
        return -1;
    }
    // Bitmap-only faces have no outlines to measure in font units, and Scale and Raster divide by
    // this height.
    if (!FT_IS_SCALABLE(face) || face->ascender - face->descender <= 0) {
        FT_Done_Face(face);
        return -1;
    }
    Impl::Font font;
    font.name = name;
    font.face = face;
    font.ascender = static_cast<float>(face->ascender);
    font.descender = static_cast<float>(face->descender);
    font.lineHeight = static_cast<float>(face->height);
    font.hasKerning = FT_HAS_KERNING(face);
    impl_->fonts.push_back(std::move(font));
    return static_cast<int>(impl_->fonts.size()) - 1;
}

// When a name was registered twice, the first font wins.
int LabelTextLayer::FindFont(const std::string& name) const {
    for (std::size_t i = 0; i < impl_->fonts.size(); ++i) {
        if (impl_->fonts[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

// Starts a frame with default state and no path. Sizes below 1 are raised to 1, which keeps the
// projection in Flush valid.
void LabelTextLayer::BeginFrame(int width, int height, float) {
    impl_->states.assign(1, LayerState{});
    impl_->path.clear();
    width = std::max(1, width);
    height = std::max(1, height);
    // A batch keeps what earlier frames collected unless the size changed.
    if (!impl_->batching || width != impl_->frameWidth || height != impl_->frameHeight) {
        // Must precede the new size: one Flush uses one projection, so quads collected for 800 x
        // 600 have to be drawn before the frame becomes 1024 x 768.
        impl_->Flush();
    }
    impl_->frameWidth = width;
    impl_->frameHeight = height;
    impl_->inFrame = true;
}

void LabelTextLayer::EndFrame() {
    if (!impl_->inFrame)
        return;
    if (!impl_->batching)
        impl_->Flush();
    impl_->inFrame = false;
    impl_->states.assign(1, LayerState{});
}

void LabelTextLayer::BeginBatch() { impl_->batching = true; }

// Needs no open frame: the quads are drawn with the size of the last one.
void LabelTextLayer::EndBatch() {
    impl_->batching = false;
    impl_->Flush();
}

void LabelTextLayer::Save() {
    if (impl_->states.size() < kMaxStates)
        impl_->states.push_back(impl_->states.back());
}

// The base state is never popped, so a Restore without a Save does nothing.
void LabelTextLayer::Restore() {
    if (impl_->states.size() > 1)
        impl_->states.pop_back();
}

void LabelTextLayer::FontSize(float pixels) { impl_->state().size = pixels; }
void LabelTextLayer::FontFaceId(int font) { impl_->state().font = font; }
void LabelTextLayer::TextAlign(LabelHAlign h, LabelVAlign v) {
    impl_->state().hAlign = h;
    impl_->state().vAlign = v;
}
void LabelTextLayer::FillColor(const LabelColor& color) { impl_->state().fill = color; }
void LabelTextLayer::StrokeColor(const LabelColor& color) { impl_->state().stroke = color; }
void LabelTextLayer::StrokeWidth(float width) { impl_->state().strokeWidth = width; }

// Returns the advance of the unbroken line; `bounds` may be null. The box is at least as wide as
// the advance and as tall as the font's line height, whatever the ink. It needs a font, but no
// frame.
float LabelTextLayer::TextBounds(float x, float y, std::string_view text, LabelTextBounds* bounds) {
    Impl::Font* font = impl_->CurrentFont();
    if (!font) {
        if (bounds)
            *bounds = LabelTextBounds{x, y, x, y};
        return 0.0f;
    }
    const float scale = impl_->Scale(*font);
    const Impl::Row row = impl_->MakeRow(*font, text, scale);
    LabelTextBounds result{x, y, x, y};
    if (row.maxX > row.minX) {
        result.minX = x + row.minX;
        result.maxX = x + row.maxX;
    }
    if (impl_->state().hAlign == LabelHAlign::Center) {
        result.minX -= row.width * 0.5f;
        result.maxX -= row.width * 0.5f;
    }
    const float baseline = y + impl_->VerticalOffset(*font, scale);
    // With ascender 1900, descender -500, line height 2600 and scale 0.01, Top gives y to y + 26;
    // otherwise y - 12 to y + 14.
    result.minY = baseline - font->ascender * scale;
    result.maxY = result.minY + font->lineHeight * scale;
    if (bounds)
        *bounds = result;
    return row.width;
}

LabelTextMetrics LabelTextLayer::TextMetrics() {
    Impl::Font* font = impl_->CurrentFont();
    if (!font)
        return {};
    const float scale = impl_->Scale(*font);
    return {font->ascender * scale, font->descender * scale, font->lineHeight * scale};
}

// Box around the rows TextBox would draw. It starts as the point (x, y) and only grows, so a
// centred text still has its left edge at x or further left.
LabelTextBounds LabelTextLayer::TextBoxBounds(float x, float y, float breakWidth, std::string_view text) {
    LabelTextBounds result{x, y, x, y};
    Impl::Font* font = impl_->CurrentFont();
    if (!font)
        return result;
    const float scale = impl_->Scale(*font);
    const float lineHeight = font->lineHeight * scale;
    const float rowMinY = impl_->VerticalOffset(*font, scale) - font->ascender * scale;
    const float rowMaxY = rowMinY + lineHeight;
    const bool center = impl_->state().hAlign == LabelHAlign::Center;
    float rowY = y;
    for (const Impl::Row& row : impl_->BreakLines(*font, text, breakWidth, scale)) {
        // Centres within the box, not on x: a row of 60 in a box of 100 starts 20 to the right.
        const float dx = center ? breakWidth * 0.5f - row.width * 0.5f : 0.0f;
        if (row.maxX > row.minX) {
            result.minX = std::min(result.minX, x + row.minX + dx);
            result.maxX = std::max(result.maxX, x + row.maxX + dx);
        }
        result.minY = std::min(result.minY, rowY + rowMinY);
        result.maxY = std::max(result.maxY, rowY + rowMaxY);
        rowY += lineHeight;
    }
    return result;
}

void LabelTextLayer::Text(float x, float y, std::string_view text) {
    if (!impl_->inFrame)
        return;
    const std::size_t before = impl_->vertices.size();
    impl_->DrawLine(x, y, text);
    // Four vertices a quad, so five inked letters add 5. Raster may empty the list while the line
    // is drawn, and the test keeps the unsigned difference from wrapping.
    drawnQuads_ += (impl_->vertices.size() >= before ? impl_->vertices.size() - before : 0) / 4;
}

// Vertical alignment applies row by row: unless it is Top, the first row is centred on y, not the
// whole block.
void LabelTextLayer::TextBox(float x, float y, float breakWidth, std::string_view text) {
    Impl::Font* font = impl_->CurrentFont();
    if (!impl_->inFrame || !font)
        return;
    const float scale = impl_->Scale(*font);
    const float lineHeight = font->lineHeight * scale;
    const bool center = impl_->state().hAlign == LabelHAlign::Center;
    // Rows are drawn left-aligned at their place inside the box.
    const LabelHAlign saved = impl_->state().hAlign;
    // `dx` already centres the row; with Center still set, DrawLine would shift it a second time.
    impl_->state().hAlign = LabelHAlign::Left;
    float rowY = y;
    for (const Impl::Row& row : impl_->BreakLines(*font, text, breakWidth, scale)) {
        const float dx = center ? breakWidth * 0.5f - row.width * 0.5f : 0.0f;
        Text(x + dx, rowY, row.text);
        rowY += lineHeight;
    }
    impl_->state().hAlign = saved;
}

void LabelTextLayer::BeginPath() { impl_->path.clear(); }

// Kept as corners until BeginPath or BeginFrame. Fill and Stroke leave the path in place, so both
// can use the same rectangles.
void LabelTextLayer::Rect(float x, float y, float w, float h) { impl_->path.push_back({x, y, x + w, y + h}); }

void LabelTextLayer::Fill() {
    if (!impl_->inFrame)
        return;
    const float t = 1.0f / static_cast<float>(kAtlasSize);
    for (const LabelTextBounds& r : impl_->path) {
        // From the centre of texel 0 to the centre of texel 1, inside the opaque block, so the
        // quad takes the plain colour and shares the glyphs' texture and draw call.
        impl_->Quad(r.minX, r.minY, r.maxX, r.maxY, t * 0.5f, t * 0.5f, t * 1.5f, t * 1.5f, impl_->state().fill);
        ++drawnQuads_;
    }
}

void LabelTextLayer::Stroke() {
    if (!impl_->inFrame)
        return;
    const float t = 1.0f / static_cast<float>(kAtlasSize);
    const float half = impl_->state().strokeWidth * 0.5f;
    const LabelColor color = impl_->state().stroke;
    const auto quad = [&](float x0, float y0, float x1, float y1) {
        impl_->Quad(x0, y0, x1, y1, t * 0.5f, t * 0.5f, t * 1.5f, t * 1.5f, color);
        ++drawnQuads_;
    };
    // Centred on the edges, as a stroked path.
    for (const LabelTextBounds& r : impl_->path) {
        // Top and bottom bars include the corners and the side bars fit between them, so a
        // translucent stroke does not blend twice there. For (10, 10) to (50, 30) and width 2, the
        // top bar covers 9..51 by 9..11 and the left bar 9..11 by 11..29.
        quad(r.minX - half, r.minY - half, r.maxX + half, r.minY + half);
        quad(r.minX - half, r.maxY - half, r.maxX + half, r.maxY + half);
        quad(r.minX - half, r.minY + half, r.minX + half, r.maxY - half);
        quad(r.maxX - half, r.minY + half, r.maxX + half, r.maxY - half);
    }
}
