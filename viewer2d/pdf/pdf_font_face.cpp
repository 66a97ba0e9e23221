/*
 * Loads a TrueType font through FreeType, hands out text codes for the glyphs in use and writes
 * the font into a PDF as a subset. Load checks the tables that later steps read, Use then collects
 * glyphs and their texts in first-use order, and Write turns that state into PDF objects. A
 * glyph's code is its index in subsetGlyphs_, and BuildSubset keeps that index as the new glyph
 * number, so page text, widths and embedded outlines agree without a mapping table. Use therefore
 * has to run for the texts before Write does.
 */
#include "viewer2d/pdf/pdf_font_face.h"

#include <cmath>
#include <fstream>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

namespace {

// Reads big-endian, as sfnt tables are stored. A read past the end gives 0 instead of failing, so
// callers can use offsets taken from font data without checking each one.
std::uint32_t U16(const std::string& d, std::size_t at) {
    if (at + 2 > d.size()) {
        return 0;
    }
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(d[at])) << 8) | static_cast<unsigned char>(d[at + 1]);
}

// The cast to 16 bits restores the sign: 0xFFFF becomes -1.
std::int32_t S16(const std::string& d, std::size_t at) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(U16(d, at)));
}

std::uint32_t U32(const std::string& d, std::size_t at) { return (U16(d, at) << 16) | U16(d, at + 2); }

// A write that would pass the end is dropped whole, so the string never grows here and keeps its
// table layout.
void Put16(std::string& d, std::size_t at, std::uint32_t v) {
    if (at + 2 > d.size()) {
        return;
    }
    d[at] = static_cast<char>((v >> 8) & 0xFF);
    d[at + 1] = static_cast<char>(v & 0xFF);
}

void Put32(std::string& d, std::size_t at, std::uint32_t v) {
    Put16(d, at, v >> 16);
    Put16(d, at + 2, v & 0xFFFF);
}

void Append16(std::string& d, std::uint32_t v) {
    d += static_cast<char>((v >> 8) & 0xFF);
    d += static_cast<char>(v & 0xFF);
}

void Append32(std::string& d, std::uint32_t v) {
    Append16(d, v >> 16);
    Append16(d, v & 0xFFFF);
}

// Sums big-endian 32-bit words with wraparound and fills a short last word with zero bytes: 00 01
// 02 03 04 gives 0x00010203 + 0x04000000 = 0x04010203. The sum is thus the same whether or not the
// data has been padded to four bytes.
std::uint32_t Checksum(const std::string& data) {
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at < data.size(); at += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            word = (word << 8) | (at + k < data.size() ? static_cast<unsigned char>(data[at + k]) : 0u);
        }
        sum += word;
    }
    return sum;
}

// Converts font units to the thousandths of an em that PDF font metrics use: 1229 in a 2048-unit
// font becomes 600.
std::int32_t Scaled(std::int32_t value, std::int32_t unitsPerEm) {
    const double s = unitsPerEm < 1 ? 1.0 : 1000.0 / unitsPerEm;
    return static_cast<std::int32_t>(std::lround(value * s));
}

void AppendHex4(std::string& out, std::uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += kDigits[(value >> shift) & 0xF];
    }
}

// The characters as UTF-16 code units in hex.
std::string Utf16Hex(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        // Lone surrogates and values past the Unicode range have no UTF-16 form, so they turn into
        // the replacement character.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            c = 0xFFFD;
        }
        if (c >= 0x10000) {
            // Splits a character beyond 16 bits into a surrogate pair: U+1F600 leaves 0xF600,
            // giving D83D and DE00.
            const char32_t v = c - 0x10000;
            AppendHex4(out, 0xD800 + (v >> 10));
            AppendHex4(out, 0xDC00 + (v & 0x3FF));
        } else {
            AppendHex4(out, c);
        }
    }
    return out;
}

// The ToUnicode CMap of codes to texts; with `keepEmpty` codes with an empty
// text map to no character.
std::string ToUnicodeCMap(const std::map<std::uint16_t, std::u32string>& texts, bool keepEmpty = false) {
    std::string cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                       "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                       "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<std::pair<std::uint16_t, std::string>> entries;
    for (const auto& [code, text] : texts) {
        if (!text.empty() || keepEmpty) {
            entries.emplace_back(code, Utf16Hex(text));
        }
    }
    // A bfchar block may hold at most 100 entries, so 250 codes are written as blocks of 100, 100
    // and 50.
    for (std::size_t start = 0; start < entries.size(); start += 100) {
        const std::size_t end = std::min(entries.size(), start + 100);
        cmap += std::to_string(end - start) + " beginbfchar\n";
        for (std::size_t i = start; i < end; ++i) {
            cmap += '<';
            AppendHex4(cmap, entries[i].first);
            cmap += "> <" + entries[i].second + ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return cmap;
}

// A character map that maps nothing: the subset is shown by glyph number.
std::string EmptyCmapTable() {
    std::string t;
    Append16(t, 0);   // version
    Append16(t, 1);   // one encoding record
    Append16(t, 3);   // Windows
    Append16(t, 1);   // Unicode BMP
    Append32(t, 12);  // subtable offset
    Append16(t, 4);   // format 4
    Append16(t, 24);  // length
    Append16(t, 0);   // language
    Append16(t, 2);   // segCountX2
    Append16(t, 2);   // searchRange
    Append16(t, 0);   // entrySelector
    Append16(t, 0);   // rangeShift
    // The only segment ends and starts at 0xFFFF, the terminator format 4 requires. With the delta
    // of 1 it wraps to glyph 0, so even that code reaches no real glyph.
    Append16(t, 0xFFFF);
    Append16(t, 0);  // reserved pad
    Append16(t, 0xFFFF);
    Append16(t, 1);  // idDelta
    Append16(t, 0);  // idRangeOffset
    return t;
}

// A version 3 post table (no glyph names) keeping the original's angle,
// underline and pitch.
std::string PostTable(const std::string& original) {
    std::string t;
    Append32(t, 0x00030000);
    // Copies the twelve bytes after the version, or writes zeros when the original is too short to
    // hold them.
    for (std::size_t at = 4; at < 16; at += 4) {
        Append32(t, original.size() >= 16 ? U32(original, at) : 0);
    }
    // The four memory-use fields stay zero, which fills the header to its fixed 32 bytes.
    t.append(16, '\0');
    return t;
}

}  // namespace

// Owns the FreeType objects. The face goes first because it belongs to the library, and the null
// checks let a partly completed Load clean up through the same destructor.
struct PdfFontFace::FreeTypeHandles {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~FreeTypeHandles() {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }
};

// Defaulted here, where FreeTypeHandles is a complete type, so that destroying ft_ can run its
// destructor.
PdfFontFace::~PdfFontFace() = default;

std::shared_ptr<PdfFontFace> PdfFontFace::LoadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return nullptr;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // Also catches a failed tellg, which reports -1. A file of exactly 64 MiB is still accepted.
    if (size <= 0 || size > 64ll * 1024 * 1024) {
        return nullptr;
    }
    in.seekg(0, std::ios::beg);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!in.read(bytes.data(), size)) {
        return nullptr;
    }
    return Load(std::move(bytes));
}

// Returns null unless the data is an sfnt font with a Unicode character map, glyf and loca
// outlines and usable horizontal metrics. The bytes move into the object before the face is
// opened, because FreeType reads from that buffer for as long as the face lives and does not copy
// it.
std::shared_ptr<PdfFontFace> PdfFontFace::Load(std::string bytes) {
    std::shared_ptr<PdfFontFace> face(new PdfFontFace());
    face->bytes_ = std::move(bytes);
    face->ft_ = std::make_unique<FreeTypeHandles>();
    FreeTypeHandles& ft = *face->ft_;
    if (FT_Init_FreeType(&ft.library) != 0) {
        // Reset so that the destructor does not release a handle that was never created; the face
        // below is treated the same way.
        ft.library = nullptr;
        return nullptr;
    }
    if (FT_New_Memory_Face(ft.library, reinterpret_cast<const FT_Byte*>(face->bytes_.data()),
                           static_cast<FT_Long>(face->bytes_.size()), 0, &ft.face) != 0) {
        ft.face = nullptr;
        return nullptr;
    }
    FT_Face f = ft.face;
    if (!FT_IS_SFNT(f) || FT_Select_Charmap(f, FT_ENCODING_UNICODE) != 0 || f->units_per_EM == 0) {
        return nullptr;
    }
    // BuildSubset copies outlines out of these two tables, so a font with another outline format,
    // such as CFF, is turned down here.
    for (const FT_ULong tag : {TTAG_glyf, TTAG_loca}) {
        FT_ULong length = 0;  // 0 asks for the length only
        if (FT_Load_Sfnt_Table(f, tag, 0, nullptr, &length) != 0) {
            return nullptr;
        }
    }
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(f, FT_SFNT_HHEA));
    face->hmtx_ = face->Table("hmtx");
    // Advance subtracts one from the metric count and reads four bytes per entry; a count of at
    // least one and a table this long keep both in range.
    if (hhea == nullptr || hhea->number_Of_HMetrics == 0 || face->hmtx_.size() < 4u * hhea->number_Of_HMetrics) {
        return nullptr;
    }
    face->numberOfHMetrics_ = hhea->number_Of_HMetrics;
    face->glyphCount_ = static_cast<std::uint32_t>(f->num_glyphs);
    face->unitsPerEm_ = f->units_per_EM;
    face->ascender_ = f->ascender;
    face->descender_ = f->descender;
    face->bbox_[0] = static_cast<std::int32_t>(f->bbox.xMin);
    face->bbox_[1] = static_cast<std::int32_t>(f->bbox.yMin);
    face->bbox_[2] = static_cast<std::int32_t>(f->bbox.xMax);
    face->bbox_[3] = static_cast<std::int32_t>(f->bbox.yMax);
    // The ascender stands in unless OS/2 gives a height. That field exists from version 2 on, and
    // FreeType uses version 0xFFFF to mark a missing table.
    face->capHeight_ = face->ascender_;
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2))) {
        if (os2->version >= 2 && os2->version != 0xFFFF && os2->sCapHeight != 0) {
            face->capHeight_ = os2->sCapHeight;
        }
    }
    if (const char* name = FT_Get_Postscript_Name(f)) {
        for (const char* c = name; *c != '\0'; ++c) {
            // The name may end up inside a PDF name, where a space or slash would end it, so other
            // characters become underscores: "Foo Bar" gives "Foo_Bar".
            const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                               *c == '-' || *c == '_';
            face->postScriptName_ += plain ? *c : '_';
        }
    }
    return face;
}

// Asks FreeType for the length first, then for the data. A missing, empty or unreadable table
// gives an empty string, so callers test for emptiness only. The tag must have four characters,
// padded with spaces as in "cvt ".
std::string PdfFontFace::Table(const char* tag) const {
    const FT_ULong t = FT_MAKE_TAG(tag[0], tag[1], tag[2], tag[3]);
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(ft_->face, t, 0, nullptr, &length) != 0 || length == 0) {
        return {};
    }
    std::string data(length, '\0');
    if (FT_Load_Sfnt_Table(ft_->face, t, 0, reinterpret_cast<FT_Byte*>(data.data()), &length) != 0) {
        return {};
    }
    data.resize(length);
    return data;
}

// Glyph 0, the font's missing-glyph shape, is the answer for characters the font does not map.
std::uint32_t PdfFontFace::GlyphOf(char32_t character) const {
    const FT_UInt glyph = FT_Get_Char_Index(ft_->face, static_cast<FT_ULong>(character));
    return glyph < glyphCount_ ? glyph : 0;
}

std::int32_t PdfFontFace::Advance(std::uint32_t glyph) const {
    if (glyph >= glyphCount_) {
        return 0;
    }
    // Glyphs past the last full entry share its advance: with 3 entries, glyph 7 reads entry 2, at
    // byte 8.
    const std::uint32_t entry = glyph < numberOfHMetrics_ ? glyph : numberOfHMetrics_ - 1;
    return static_cast<std::int32_t>(U16(hmtx_, 4u * entry));
}

// Gives the glyph its code in the page text, the same one on every call. A glyph number out of
// range is treated as glyph 0.
std::uint16_t PdfFontFace::Use(std::uint32_t glyph, const std::u32string& text) {
    used_ = true;
    if (glyph >= glyphCount_) {
        glyph = 0;
    }
    auto found = codes_.find(glyph);
    if (found == codes_.end()) {
        // Codes are 16-bit and the subset's glyph count must fit 16 bits too, so once 0xFFFF
        // glyphs are held, a new one falls back to code 0.
        if (subsetGlyphs_.size() >= 0xFFFF) {
            return 0;
        }
        const auto code = static_cast<std::uint16_t>(subsetGlyphs_.size());
        subsetGlyphs_.push_back(glyph);
        found = codes_.emplace(glyph, code).first;
    }
    // emplace keeps the first text given for a code, so a glyph reached from several characters
    // extracts as the first of them. Glyph 0 gets no text, since it stands for no particular
    // character.
    if (glyph != 0 && !text.empty()) {
        texts_.emplace(found->second, text);
    }
    return found->second;
}

// Derives the six capital letters that PDF puts before a subset font's name. They depend on the
// base name and on the glyphs in code order, so equal input repeats the tag and a different subset
// normally gets another.
std::string PdfFontFace::SubsetTag(const std::string& baseName) const {
    std::uint64_t hash = 1469598103934665603ull;
    auto mix = [&](std::uint64_t byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };
    for (const char c : baseName) {
        mix(static_cast<unsigned char>(c));
    }
    for (const std::uint32_t glyph : subsetGlyphs_) {
        for (int shift = 0; shift < 32; shift += 8) {
            mix((glyph >> shift) & 0xFF);
        }
    }
    std::string tag;
    for (int i = 0; i < 6; ++i) {
        tag += static_cast<char>('A' + hash % 26);
        hash /= 26;
    }
    return tag;
}

// Builds a standalone TrueType file with just the used glyphs and the components they refer to.
// Returns nothing when a required table is missing or too short, or when components push the glyph
// count past 16 bits.
std::optional<std::string> PdfFontFace::BuildSubset() const {
    std::string head = Table("head");
    std::string hhea = Table("hhea");
    std::string maxp = Table("maxp");
    const std::string loca = Table("loca");
    const std::string glyf = Table("glyf");
    if (head.size() < 54 || hhea.size() < 36 || maxp.size() < 6 || loca.empty()) {
        return std::nullopt;
    }
    // Short loca entries store half the byte offset, so a stored 0x0100 means byte 512; long
    // entries store the offset itself.
    const bool longOffsets = S16(head, 50) != 0;
    auto offsetOf = [&](std::uint32_t glyph) -> std::uint64_t {
        return longOffsets ? U32(loca, 4ull * glyph) : 2ull * U16(loca, 2ull * glyph);
    };
    const std::uint64_t locaEntries = loca.size() / (longOffsets ? 4 : 2);

    // Works on a copy, so components appended below take numbers after the existing codes and
    // leave subsetGlyphs_ unchanged.
    std::vector<std::uint32_t> glyphs = subsetGlyphs_;
    std::map<std::uint32_t, std::uint32_t> numbers;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        numbers.emplace(glyphs[i], static_cast<std::uint32_t>(i));
    }
    std::string newGlyf;
    std::string newLoca;
    // The size is read again on each pass because the list grows inside the loop; components that
    // are composites themselves are thereby processed as well.
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        Append32(newLoca, static_cast<std::uint32_t>(newGlyf.size()));
        const std::uint32_t old = glyphs[i];
        // A glyph's end is the next loca entry, so both must exist. Skipping here or below leaves
        // two equal offsets in the new loca, which is how an empty glyph such as a space is
        // stored.
        if (old >= glyphCount_ || old + 1 >= locaEntries) {
            continue;
        }
        const std::uint64_t start = offsetOf(old);
        const std::uint64_t end = offsetOf(old + 1);
        if (end <= start || end > glyf.size()) {
            continue;
        }
        std::string data = glyf.substr(start, end - start);
        // A negative contour count marks a composite; its component records start after the
        // 10-byte glyph header.
        if (data.size() >= 10 && S16(data, 0) < 0) {
            // A composite glyph: each component's glyph joins the subset
            // and is renumbered in place.
            std::size_t at = 10;
            while (at + 4 <= data.size()) {
                const std::uint32_t flags = U16(data, at);
                const std::uint32_t component = U16(data, at + 2);
                auto found = numbers.find(component);
                if (found == numbers.end()) {
                    if (glyphs.size() >= 0xFFFF) {
                        return std::nullopt;
                    }
                    found = numbers.emplace(component, static_cast<std::uint32_t>(glyphs.size())).first;
                    glyphs.push_back(component);
                }
                Put16(data, at + 2, found->second);
                // Steps over the flags, the glyph number and two arguments, held as words or
                // bytes, then over an optional scale of one, two or four 16-bit values. Flags
                // 0x0023 mean word arguments, no scale and another record to follow, so the
                // position moves from 10 to 18.
                at += 4 + ((flags & 0x0001u) ? 4 : 2);
                if (flags & 0x0008u) {
                    at += 2;
                } else if (flags & 0x0040u) {
                    at += 4;
                } else if (flags & 0x0080u) {
                    at += 8;
                }
                if (!(flags & 0x0020u)) {
                    break;
                }
            }
        }
        newGlyf += data;
        while (newGlyf.size() % 4 != 0) {
            newGlyf += '\0';
        }
    }
    // loca needs one entry more than there are glyphs, because the last one marks where the final
    // outline ends.
    Append32(newLoca, static_cast<std::uint32_t>(newGlyf.size()));

    std::string newHmtx;
    for (const std::uint32_t old : glyphs) {
        Append16(newHmtx, static_cast<std::uint32_t>(Advance(old)));
        std::int32_t lsb = 0;
        // Glyphs past the full entries have only a side bearing, in an array behind them: with 3
        // entries, glyph 7 reads byte 12 + 2 * 4 = 20.
        if (old < numberOfHMetrics_) {
            lsb = S16(hmtx_, 4ull * old + 2);
        } else if (old < glyphCount_) {
            lsb = S16(hmtx_, 4ull * numberOfHMetrics_ + 2ull * (old - numberOfHMetrics_));
        }
        Append16(newHmtx, static_cast<std::uint32_t>(lsb) & 0xFFFFu);
    }
    const auto count = static_cast<std::uint32_t>(glyphs.size());
    Put32(head, 8, 0);  // checksum adjustment, set when the file is assembled
    // These fields must match the rebuilt tables: loca now has 32-bit offsets, and hmtx holds a
    // full entry for every glyph, so hhea and maxp carry the same count.
    Put16(head, 50, 1);
    Put16(hhea, 34, count);
    Put16(maxp, 4, count);

    std::map<std::string, std::string> tables = {
        {"head", head},
        {"hhea", hhea},
        {"maxp", maxp},
        {"hmtx", newHmtx},
        {"loca", newLoca},
        {"glyf", newGlyf},
        {"cmap", EmptyCmapTable()},
        {"post", PostTable(Table("post"))},
    };
    // Outlines are copied with their hinting instructions, which depend on the control values and
    // programs in the first three tables. Tables the font lacks are left out.
    for (const char* tag : {"cvt ", "fpgm", "prep", "OS/2"}) {
        std::string data = Table(tag);
        if (!data.empty()) {
            tables.emplace(tag, std::move(data));
        }
    }
    return AssembleSfnt(tables);
}

// Joins the tables into one font file: header, directory, then the bodies. The map's byte order
// supplies the ascending tag order the directory needs, with "OS/2" ahead of "cmap".
std::string AssembleSfnt(const std::map<std::string, std::string>& tables) {
    const auto n = static_cast<std::uint32_t>(tables.size());
    std::uint32_t power = 1;
    std::uint32_t log2 = 0;
    // Finds the largest power of two not above the table count, for the header's binary search
    // fields. Twelve tables give 8 and 3, so the fields become 128, 3 and 64.
    while (power * 2 <= n) {
        power *= 2;
        ++log2;
    }
    std::string out;
    Append32(out, 0x00010000);
    Append16(out, n);
    Append16(out, power * 16);
    Append16(out, log2);
    Append16(out, n * 16 - power * 16);
    std::size_t offset = 12 + 16ull * n;
    std::size_t headAt = 0;
    std::string body;
    for (const auto& [tag, data] : tables) {
        std::string entryTag = tag;
        entryTag.resize(4, ' ');
        out += entryTag;
        Append32(out, Checksum(data));
        Append32(out, static_cast<std::uint32_t>(offset + body.size()));
        // The directory records the length without padding, while the body is padded so that the
        // next table starts on a four-byte boundary.
        Append32(out, static_cast<std::uint32_t>(data.size()));
        if (tag == "head") {
            headAt = offset + body.size();
        }
        body += data;
        while (body.size() % 4 != 0) {
            body += '\0';
        }
    }
    out += body;
    // The adjustment makes the whole file sum to the fixed constant. It has to come last and
    // relies on the field being zero until then, as BuildSubset leaves it, since both the head
    // checksum and the file sum are taken in that state.
    if (tables.count("head") != 0 && headAt + 12 <= out.size()) {
        Put32(out, headAt + 8, 0xB1B0AFBAu - Checksum(out));
    }
    return out;
}

// Adds the font's objects and returns the number of the Type0 font that page resources refer to.
// If no subset can be built it returns 0, adds nothing and leaves the outline value untouched.
std::size_t PdfFontFace::Write(PdfObjectList& objects, const std::string& baseName, bool compress,
                               std::size_t* outline) const {
    const std::optional<std::string> subset = BuildSubset();
    if (!subset) {
        return 0;
    }
    const std::string name = SubsetTag(baseName) + "+" + baseName;
    // References are computed from this count: n + 1 is the font file, n + 2 the descriptor, n + 3
    // the CID font, n + 4 the ToUnicode map and n + 5 the font. Reordering or inserting an Add
    // call would make them point at the wrong objects.
    const std::size_t n = objects.Size();
    const auto scaled = [&](std::int32_t v) { return std::to_string(Scaled(v, unitsPerEm_)); };

    // Length1 is the size of the font program before compression, so it comes from the subset and
    // not from the stored stream.
    objects.Add(BuildPdfStreamObject(" /Length1 " + std::to_string(subset->size()), *subset, compress));
    // The descent is written as negative whichever sign the font stores: -410 and 410 in a
    // 2048-unit font both give -200.
    objects.Add("<< /Type /FontDescriptor /FontName /" + name + " /Flags 32 /FontBBox [" + scaled(bbox_[0]) + " " +
                scaled(bbox_[1]) + " " + scaled(bbox_[2]) + " " + scaled(bbox_[3]) + "] /Ascent " + scaled(ascender_) +
                " /Descent -" + scaled(std::abs(descender_)) + " /CapHeight " + scaled(capHeight_) +
                " /ItalicAngle 0 /StemV 80 /FontFile2 " + std::to_string(n + 1) + " 0 R >>");
    // One run of widths starting at code 0, in code order. Glyphs that BuildSubset pulls in only
    // as components get none, because no code shows them.
    std::string widths = "[0 [";
    for (std::size_t code = 0; code < subsetGlyphs_.size(); ++code) {
        if (code > 0) {
            widths += ' ';
        }
        widths += scaled(Advance(subsetGlyphs_[code]));
    }
    widths += "]]";
    objects.Add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
                " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
                std::to_string(n + 2) + " 0 R /DW " + scaled(Advance(0)) + " /W " + widths +
                " /CIDToGIDMap /Identity >>");
    objects.Add(BuildPdfStreamObject({}, ToUnicodeCMap(texts_), compress));
    const std::size_t font =
        objects.Add("<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts [" +
                    std::to_string(n + 3) + " 0 R] /ToUnicode " + std::to_string(n + 4) + " 0 R >>");
    // The optional second font shares the descendant font, and so its outlines and widths. Only
    // its ToUnicode map differs: it gives every code an empty text, so strings drawn with it look
    // the same but carry no characters for extraction.
    if (outline != nullptr) {
        std::map<std::uint16_t, std::u32string> nothing;
        for (std::size_t code = 0; code < subsetGlyphs_.size(); ++code) {
            nothing.emplace(static_cast<std::uint16_t>(code), std::u32string());
        }
        objects.Add(BuildPdfStreamObject({}, ToUnicodeCMap(nothing, true), compress));
        *outline = objects.Add("<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
                               " /Encoding /Identity-H /DescendantFonts [" + std::to_string(n + 3) +
                               " 0 R] /ToUnicode " + std::to_string(n + 6) + " 0 R >>");
    }
    return font;
}
