#pragma once
// A TrueType face as the PDF exports embed it: read with FreeType (characters
// to glyphs, advances, vertical metrics), the glyphs one document shows from
// it, and the face written as a Type 0 font with Identity-H encoding whose
// CIDFontType2 descendant carries a subset of the font file (only the glyphs
// shown, renumbered in the order they were first shown, composite glyphs
// with their components) compressed, and a ToUnicode map, so that text
// search and copy give back the characters.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "viewer2d/pdf/pdf_writer.h"

class PdfFontFace {
public:
    // The face in `bytes`: a TrueType file or the first face of a
    // collection. Null when FreeType cannot read it or the face has no
    // Unicode character map or no TrueType outlines (glyf and loca).
    static std::shared_ptr<PdfFontFace> Load(std::string bytes);
    // The same for a file (at most 64 MiB); null when it cannot be read.
    static std::shared_ptr<PdfFontFace> LoadFile(const std::filesystem::path& path);

    ~PdfFontFace();
    PdfFontFace(const PdfFontFace&) = delete;
    PdfFontFace& operator=(const PdfFontFace&) = delete;

    // The face's glyph for a character; 0 (.notdef) when it has none.
    std::uint32_t GlyphOf(char32_t character) const;
    // A glyph's advance in font units (that of the last metric for glyphs
    // past the metrics table, 0 past the glyph count).
    std::int32_t Advance(std::uint32_t glyph) const;
    std::int32_t UnitsPerEm() const { return unitsPerEm_; }
    std::int32_t Ascender() const { return ascender_; }
    std::int32_t Descender() const { return descender_; }
    std::uint32_t GlyphCount() const { return glyphCount_; }
    // The face's PostScript name, or empty.
    const std::string& PostScriptName() const { return postScriptName_; }

    // Records that the document shows `glyph` for `text` (the characters it
    // stands for; the first text recorded for a glyph wins) and returns the
    // code that content strings write for it: its number in the subset.
    // Glyph 0 is always code 0.
    std::uint16_t Use(std::uint32_t glyph, const std::u32string& text);
    // Whether anything was shown with the face.
    bool Used() const { return used_; }
    // The subset's glyphs in code order (original glyph numbers).
    const std::vector<std::uint32_t>& SubsetGlyphs() const { return subsetGlyphs_; }

    // The subset font file of the glyphs used so far; composite glyphs get
    // their components appended (and renumbered inside the glyph data).
    // Nothing when the face's tables cannot be read.
    std::optional<std::string> BuildSubset() const;

    // Adds the font file, the descriptor, the CIDFont, the ToUnicode map and
    // the Type 0 font, in this order, and returns the Type 0 font's number;
    // 0 (nothing added) when the subset cannot be built. The font name is
    // `baseName` behind a six-letter tag that the glyph set decides. With
    // `outline`, a map of every code to no character and a second Type 0
    // font of the same glyphs with it follow; `outline` gets its number.
    std::size_t Write(PdfObjectList& objects, const std::string& baseName, bool compress,
                      std::size_t* outline = nullptr) const;

    // The tag of the subset: six capital letters.
    std::string SubsetTag(const std::string& baseName) const;

private:
    PdfFontFace() = default;
    std::string Table(const char* tag) const;

    struct FreeTypeHandles;
    std::unique_ptr<FreeTypeHandles> ft_;
    std::string bytes_;
    std::string hmtx_;
    std::uint32_t numberOfHMetrics_ = 0;
    std::uint32_t glyphCount_ = 0;
    std::int32_t unitsPerEm_ = 1000;
    std::int32_t ascender_ = 0;
    std::int32_t descender_ = 0;
    std::int32_t capHeight_ = 0;
    std::int32_t bbox_[4] = {0, 0, 0, 0};
    std::string postScriptName_;

    bool used_ = false;
    std::vector<std::uint32_t> subsetGlyphs_{0};
    std::map<std::uint32_t, std::uint16_t> codes_{{0, 0}};
    std::map<std::uint16_t, std::u32string> texts_;
};

// The sfnt file of the given tables (tag to data), with the directory,
// the padding and the checksums (head's checksum adjustment included).
std::string AssembleSfnt(const std::map<std::string, std::string>& tables);
