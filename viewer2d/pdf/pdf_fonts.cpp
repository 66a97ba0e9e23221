/*
 * Finds and parses the TrueType fonts of a PDF export, turns UTF-8 text into the pieces that
 * content streams show, and writes the font objects. LoadPdfFonts picks a regular and a bold file
 * from candidate lists, reads their metrics and opens their faces. EncodePdfText then chooses a
 * glyph for each character, going to fallback faces where the own face has none, and records it
 * with the face that shows it. WritePdfFontObjects has to run after the text was encoded, because
 * a subset holds only the glyphs recorded by then. Both records share one set of fallback faces,
 * and measuring makes the same glyph choice without recording it.
 */
#include "viewer2d/pdf/pdf_fonts.h"

#include <cmath>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/base/logger.h"
#include "core/base/path_utils.h"
#include "core/base/text_utils.h"
#include "core/config/project_utils.h"

namespace {

// Windows code page 1252 for WinAnsi codes 128..159; 0 marks the five
// unassigned codes.
constexpr char32_t kWinAnsiHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Big-endian read without a bounds check: the caller must know that at + 1 is inside the data. The
// casts through unsigned char keep bytes from 0x80 up from being sign-extended.
std::uint32_t U16(const std::string& d, std::uint64_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(d[at])) << 8) | static_cast<unsigned char>(d[at + 1]);
}

// Reads the same two bytes as a signed value, so 0xFFFF gives -1; descenders and bounding box
// corners need this.
std::int32_t S16(const std::string& d, std::uint64_t at) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(U16(d, at)));
}

// Needs four readable bytes; the first pair forms the upper half.
std::uint32_t U32(const std::string& d, std::uint64_t at) { return (U16(d, at) << 16) | U16(d, at + 2); }

// A table's place as absolute offsets into the font file. It is filled only when the whole range
// lies inside the file, so later checks need to compare only against the length.
struct TableRef {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    bool present = false;
};

// The format 4 subtable chosen from the cmap, as offsets into the font data.
struct Cmap4 {
    // Borrowed, not owned: the string must neither move nor change while lookups run.
    const std::string* data = nullptr;
    std::uint64_t tableStart = 0;
    // End of the whole cmap table, not of the subtable; it is the limit for reads from the glyph
    // index array.
    std::uint64_t tableEnd = 0;
    std::uint32_t segCount = 0;
    // Absolute positions of the four parallel arrays, each with one 16-bit entry per segment.
    std::uint64_t endCodes = 0, startCodes = 0, idDeltas = 0, idRangeOffsets = 0;
};

// Scans the segments in order and lets the first one that contains the code decide. It returns
// glyph 0 when none does. The caller must have checked that the four segment arrays lie inside the
// table, since they are read here without a check.
std::uint32_t LookupCmapFormat4Glyph(const Cmap4& cmap, std::uint32_t code) {
    const std::string& d = *cmap.data;
    for (std::uint32_t s = 0; s < cmap.segCount; ++s) {
        const std::uint32_t end = U16(d, cmap.endCodes + 2ull * s);
        const std::uint32_t start = U16(d, cmap.startCodes + 2ull * s);
        if (code < start || code > end) {
            continue;
        }
        const std::uint32_t delta = U16(d, cmap.idDeltas + 2ull * s);
        const std::uint64_t rangeAt = cmap.idRangeOffsets + 2ull * s;
        const std::uint32_t rangeOffset = U16(d, rangeAt);
        if (rangeOffset == 0) {
            // Deltas work modulo 65536, which is how a negative shift is stored: code 65 with
            // delta 65507 gives 65572, masked to glyph 36.
            return (code + delta) & 0xFFFFu;
        }
        // The range offset counts from the position of its own entry, not from the start of the
        // subtable. With the entry at 1000, an offset of 20 and the fourth code of the segment,
        // the glyph is read at 1000 + 20 + 6 = 1026.
        const std::uint64_t at = rangeAt + rangeOffset + 2ull * (code - start);
        // The offset comes from the file and can point anywhere, so a read past the cmap counts as
        // a missing glyph.
        if (at + 2 > cmap.tableEnd) {
            return 0;
        }
        const std::uint32_t value = U16(d, at);
        // A stored 0 means no glyph and must stay 0; adding the delta would turn it into some
        // unrelated glyph.
        return value == 0 ? 0 : (value + delta) & 0xFFFFu;
    }
    return 0;
}

// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
std::int32_t RoundHalfAway(double value) { return static_cast<std::int32_t>(std::lround(value)); }

// Expects the caller to have checked that "candidates" is an array. Entries without both paths as
// strings are skipped, and the order of the rest is kept because it is the order of preference.
std::vector<PdfFontCandidate> CandidatesFromJson(const nlohmann::json& json) {
    std::vector<PdfFontCandidate> list;
    for (const auto& entry : json.at("candidates")) {
        if (entry.is_object() && entry.contains("regular") && entry.contains("bold") && entry["regular"].is_string() &&
            entry["bold"].is_string()) {
            list.push_back({entry["regular"].get<std::string>(), entry["bold"].get<std::string>()});
        }
    }
    return list;
}

}  // namespace

// The codes 129, 141, 143, 144 and 157 give 0, so a caller has to tell them apart from code 0
// itself. Outside 128 to 159 the code equals the character; 128 gives 0x20AC.
char32_t WinAnsiToUnicode(std::uint8_t code) {
    if (code >= 128 && code < 160) {
        return kWinAnsiHigh[code - 128];
    }
    return code;
}

// Order is preference: LoadPdfFontMetrics tries the pairs from the top, separately for regular and
// bold.
std::vector<PdfFontCandidate> BuiltInPdfFontCandidates() {
    return {
        {"C:/Windows/Fonts/arial.ttf", "C:/Windows/Fonts/arialbd.ttf"},
        {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
         "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
    };
}

// An empty bold path makes FaceFor and FirstFace use the regular file for bold text too. A
// collection can stand here because fallbacks are opened through PdfFontFace, while
// ParseTrueTypeFontData turns collections away.
std::vector<PdfFontCandidate> BuiltInPdfFallbackFonts() {
    return {
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
        {"/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf", ""},
        {"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", ""},
        {"C:/Windows/Fonts/seguisym.ttf", ""},
    };
}

// Gives nothing when the file cannot be read, is not valid JSON or has no "fallbacks" array. An
// empty array is a valid answer and yields an empty list. Unlike the main candidates, an entry may
// lack its bold path, which then becomes empty.
std::optional<std::vector<PdfFontCandidate>> LoadPdfFallbackFonts(const std::filesystem::path& file) {
    std::string text;
    if (!ReadFileBytes(file, text, 1024 * 1024)) {
        return std::nullopt;
    }
    try {
        const nlohmann::json json = nlohmann::json::parse(text);
        if (!json.is_object() || !json.contains("fallbacks") || !json["fallbacks"].is_array()) {
            return std::nullopt;
        }
        std::vector<PdfFontCandidate> list;
        for (const auto& entry : json["fallbacks"]) {
            if (entry.is_object() && entry.contains("regular") && entry["regular"].is_string()) {
                const bool hasBold = entry.contains("bold") && entry["bold"].is_string();
                list.push_back({entry["regular"].get<std::string>(), hasBold ? entry["bold"].get<std::string>() : ""});
            }
        }
        return list;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// Decided once, on the first call, and kept for the life of the process, so later changes to the
// file have no effect. A loaded list replaces the built-in one completely, even when it is empty.
const std::vector<PdfFontCandidate>& DefaultPdfFallbackFonts() {
    static const std::vector<PdfFontCandidate> fallbacks = [] {
        const std::filesystem::path resources = ProjectUtils::GetResourcesPath();
        if (!resources.empty()) {
            if (auto loaded = LoadPdfFallbackFonts(resources / "pdf_fonts.json")) {
                return *loaded;
            }
        }
        return BuiltInPdfFallbackFonts();
    }();
    return fallbacks;
}

// Reads its own key from the file, so a file without "candidates" can still supply the fallbacks,
// and the other way round. Here an entry needs both a regular and a bold path.
std::optional<std::vector<PdfFontCandidate>> LoadPdfFontCandidates(const std::filesystem::path& file) {
    std::string text;
    if (!ReadFileBytes(file, text, 1024 * 1024)) {
        return std::nullopt;
    }
    try {
        const nlohmann::json json = nlohmann::json::parse(text);
        if (!json.is_object() || !json.contains("candidates") || !json["candidates"].is_array()) {
            return std::nullopt;
        }
        return CandidatesFromJson(json);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// Evaluated once like the fallback list, and from the same file; the built-in pairs serve only
// when loading gives nothing.
const std::vector<PdfFontCandidate>& DefaultPdfFontCandidates() {
    static const std::vector<PdfFontCandidate> candidates = [] {
        const std::filesystem::path resources = ProjectUtils::GetResourcesPath();
        if (!resources.empty()) {
            if (auto loaded = LoadPdfFontCandidates(resources / "pdf_fonts.json")) {
                return *loaded;
            }
        }
        return BuiltInPdfFontCandidates();
    }();
    return candidates;
}

// Returns the first path that exists, without looking at the content, or an empty path when none
// does.
std::filesystem::path FindPdfFontFile(bool bold, const std::vector<PdfFontCandidate>& candidates) {
    for (const PdfFontCandidate& candidate : candidates) {
        const std::string& member = bold ? candidate.bold : candidate.regular;
        if (member.empty()) {
            continue;
        }
        const std::filesystem::path path = PathFromUtf8(member);
        std::error_code ec;
        const bool exists = std::filesystem::exists(path, ec);
        // A missing file just moves the search on. Other probe errors, such as a denied directory,
        // throw, and LoadPdfFontMetrics does not catch them.
        if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
            throw std::filesystem::filesystem_error("cannot probe font file", path, ec);
        }
        if (exists) {
            return path;
        }
    }
    return {};
}

// Fills the output only on success; on failure the caller's string keeps its old content. An empty
// file counts as success.
bool ReadFileBytes(const std::filesystem::path& path, std::string& bytes, std::uint64_t maxBytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // The position is -1 when the stream cannot tell its size, so the sign is checked before the
    // cast; the size limit is applied before memory is reserved.
    if (size < 0 || static_cast<std::uint64_t>(size) > maxBytes) {
        return false;
    }
    in.seekg(0, std::ios::beg);
    std::string data(static_cast<std::size_t>(size), '\0');
    if (size > 0 && !in.read(data.data(), size)) {
        return false;
    }
    bytes = std::move(data);
    return true;
}

bool ParseTrueTypeFont(const std::filesystem::path& path, TrueTypeFontMetrics& metrics) {
    metrics = TrueTypeFontMetrics{};
    std::string data;
    if (!ReadFileBytes(path, data)) {
        return false;
    }
    return ParseTrueTypeFontData(std::move(data), metrics);
}

// Takes the font bytes by value so that they can move into the metrics at the end without a copy.
// On failure the metrics are back at their defaults or not marked as loaded. The 12 bytes asked
// for at least are the file header in front of the table directory.
bool ParseTrueTypeFontData(std::string data, TrueTypeFontMetrics& metrics) {
    metrics = TrueTypeFontMetrics{};
    const std::uint64_t size = data.size();
    if (size < 12 || size > 64ull * 1024 * 1024 || data.compare(0, 4, "ttcf") == 0) {
        return false;
    }
    const std::uint32_t numTables = U16(data, 4);
    // Looks a tag up in the table directory, whose 16-byte entries start at byte 12: the third one
    // is at 12 + 32 = 44. An entry that reaches past the end of the file is passed over and the
    // search goes on. The 64-bit sums cannot wrap, as both values have 32 bits.
    auto find = [&](std::string_view tag, TableRef& ref) {
        for (std::uint32_t i = 0; i < numTables; ++i) {
            const std::uint64_t entry = 12ull + 16ull * i;
            if (entry + 16 > size) {
                return false;
            }
            if (data.compare(entry, 4, tag) != 0) {
                continue;
            }
            const std::uint64_t offset = U32(data, entry + 8);
            const std::uint64_t length = U32(data, entry + 12);
            if (offset + length <= size) {
                ref = {offset, length, true};
                return true;
            }
        }
        return false;
    };
    TableRef head, hhea, maxp, hmtx, cmap, os2, glyf, loca, cff;
    if (!find("head", head) || !find("hhea", hhea) || !find("maxp", maxp) || !find("hmtx", hmtx) ||
        !find("cmap", cmap)) {
        return false;
    }
    // This table is optional, so the result is ignored and os2.present tells later whether it was
    // found.
    find("OS/2", os2);
    // The embedded file must carry TrueType outlines.
    if (find("CFF ", cff) || !find("glyf", glyf) || !find("loca", loca)) {
        return false;
    }
    // These lengths cover the fixed fields read below: the last one in hhea ends at byte 36 and
    // the one in maxp at byte 6.
    if (head.length < 54 || hhea.length < 36 || maxp.length < 6) {
        return false;
    }
    const std::uint32_t unitsPerEm = U16(data, head.offset + 18);
    metrics.xMin = S16(data, head.offset + 36);
    metrics.yMin = S16(data, head.offset + 38);
    metrics.xMax = S16(data, head.offset + 40);
    metrics.yMax = S16(data, head.offset + 42);
    metrics.ascender = S16(data, hhea.offset + 4);
    metrics.descender = S16(data, hhea.offset + 6);
    metrics.lineGap = S16(data, hhea.offset + 8);
    const std::uint32_t numberOfHMetrics = U16(data, hhea.offset + 34);
    const std::uint32_t numGlyphs = U16(data, maxp.offset + 4);
    // Each metric takes four bytes, an advance and a side bearing. The check keeps the loop below
    // inside the data, and a zero count would leave no advance to repeat.
    if (numGlyphs == 0 || numberOfHMetrics == 0 || hmtx.offset + 4ull * numberOfHMetrics > size) {
        metrics = TrueTypeFontMetrics{};
        return false;
    }
    std::vector<std::int32_t> glyphAdvances(numGlyphs, 0);
    std::int32_t last = 0;
    // Glyphs past the metrics repeat the last advance, as in fonts where the trailing glyphs share
    // one width. With three metrics of 500, 600 and 700, glyph 7 gets 700.
    for (std::uint32_t g = 0; g < numGlyphs; ++g) {
        if (g < numberOfHMetrics) {
            last = static_cast<std::int32_t>(U16(data, hmtx.offset + 4ull * g));
        }
        glyphAdvances[g] = last;
    }

    // The cap height occupies bytes 88 and 89 and exists only from version 2 of the table on. When
    // it is missing or 0, the ascender stands in for it.
    if (os2.present && os2.length >= 90 && os2.offset + 90 <= size && U16(data, os2.offset) >= 2) {
        metrics.capHeight = S16(data, os2.offset + 88);
    }
    if (metrics.capHeight == 0) {
        metrics.capHeight = metrics.ascender;
    }

    // cmap: the first (3, 0) or (3, 1) record with a format 4 subtable.
    const std::uint64_t cmapEnd = cmap.offset + cmap.length;
    if (cmap.length < 4) {
        metrics = TrueTypeFontMetrics{};
        return false;
    }
    const std::uint32_t numSubtables = U16(data, cmap.offset + 2);
    std::uint64_t chosen = 0;
    bool found = false;
    for (std::uint32_t k = 0; k < numSubtables && !found; ++k) {
        const std::uint64_t record = cmap.offset + 4 + 8ull * k;
        // Records lie one after the other, so once one crosses the end the later ones do too. A
        // bad subtable offset concerns only its own record, which is why that case goes on to the
        // next.
        if (record + 8 > cmapEnd) {
            break;
        }
        const std::uint32_t platform = U16(data, record);
        const std::uint32_t encoding = U16(data, record + 2);
        const std::uint64_t subtable = U32(data, record + 4);
        if (cmap.offset + subtable + 2 > cmapEnd) {
            continue;
        }
        if (platform == 3 && (encoding == 0 || encoding == 1) && U16(data, cmap.offset + subtable) == 4) {
            chosen = subtable;
            found = true;
        }
    }
    // Offset 0 would point back at the cmap header. The 14 bytes are the fixed fields in front of
    // the end codes.
    if (!found || chosen == 0 || cmap.offset + chosen + 14 > cmapEnd) {
        metrics = TrueTypeFontMetrics{};
        return false;
    }
    Cmap4 table;
    table.data = &data;
    table.tableStart = cmap.offset;
    table.tableEnd = cmapEnd;
    const std::uint64_t sub = cmap.offset + chosen;
    // The file stores twice the segment count. The extra 2 behind the end codes skips a padding
    // word. With three segments and the subtable at 1000, the arrays start at 1014, 1022, 1028 and
    // 1034.
    table.segCount = U16(data, sub + 6) / 2;
    table.endCodes = sub + 14;
    table.startCodes = table.endCodes + 2ull * table.segCount + 2;
    table.idDeltas = table.startCodes + 2ull * table.segCount;
    table.idRangeOffsets = table.idDeltas + 2ull * table.segCount;
    // The range offsets are the last of the four arrays, so this one test covers them all and lets
    // the lookup read them unchecked.
    if (table.idRangeOffsets + 2ull * table.segCount > cmapEnd) {
        metrics = TrueTypeFontMetrics{};
        return false;
    }

    metrics.unitsPerEm = static_cast<std::int32_t>(unitsPerEm);
    for (int c = 0; c < 256; ++c) {
        const char32_t unicode = WinAnsiToUnicode(static_cast<std::uint8_t>(c));
        std::uint32_t glyph = 0;
        // The unassigned codes stay at glyph 0 and so get its advance; code 0 is looked up as a
        // real character.
        if (unicode != 0 || c == 0) {
            glyph = LookupCmapFormat4Glyph(table, static_cast<std::uint32_t>(unicode));
        }
        // A cmap can name a glyph that the font does not have; it then gets the advance of glyph 0
        // instead of a read past the vector.
        metrics.advances[c] = glyph < numGlyphs ? glyphAdvances[glyph] : glyphAdvances[0];
        // PDF widths are in thousandths of the font size: an advance of 1139 at 2048 units per em
        // gives 556.15, rounded to 556. The unrounded advances are kept beside them for measuring.
        metrics.widths[c] =
            unitsPerEm < 1 ? 0 : RoundHalfAway(metrics.advances[c] * 1000.0 / static_cast<double>(unitsPerEm));
    }
    // Must come after the last lookup, because the cmap view points at this string.
    metrics.fontData = std::move(data);
    metrics.loaded = unitsPerEm > 0;
    if (!metrics.loaded) {
        metrics = TrueTypeFontMetrics{};
    }
    return metrics.loaded;
}

// The resource name is what content streams select the font by, and the bold flag later decides
// which fallback files are tried.
EmbeddedPdfFont MakePdfFontRecord(bool bold) {
    EmbeddedPdfFont font;
    font.resourceName = bold ? "F2" : "F1";
    font.family = bold ? "sans-bold" : "sans";
    font.bold = bold;
    font.baseFontName = bold ? "CorvalumeSansBold" : "CorvalumeSans";
    return font;
}

// Takes the first candidate that both exists and parses. Offering FindPdfFontFile one candidate at
// a time is what lets the search continue behind a file that exists but cannot be used.
bool LoadPdfFontMetrics(EmbeddedPdfFont& font, bool bold, const std::vector<PdfFontCandidate>& candidates) {
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::vector<PdfFontCandidate> rest(candidates.begin() + static_cast<std::ptrdiff_t>(i),
                                                 candidates.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        const std::filesystem::path path = FindPdfFontFile(bold, rest);
        if (!path.empty() && ParseTrueTypeFont(path, font.metrics)) {
            font.file = path;
            return true;
        }
    }
    font.metrics = TrueTypeFontMetrics{};
    return false;
}

// Adds three objects in a fixed order: font file, descriptor and font dictionary. They refer to
// each other by number, as n + 1 and n + 2 counted from the list's size at the start, so nothing
// else may be added in between.
bool WriteEmbeddedTrueTypeFont(PdfObjectList& objects, EmbeddedPdfFont& font) {
    const TrueTypeFontMetrics& m = font.metrics;
    if (!m.loaded || m.fontData.empty()) {
        return false;
    }
    const double s = m.unitsPerEm < 1 ? 1.0 : 1000.0 / m.unitsPerEm;
    auto scaled = [&](std::int32_t v) { return std::to_string(RoundHalfAway(v * s)); };
    const std::size_t n = objects.Size();

    // The added line feed puts "endstream" on a line of its own. It counts in Length but not in
    // Length1, which is the size of the font itself: 100 bytes without a final line feed give 101
    // and 100.
    const bool addLineFeed = m.fontData.back() != '\n';
    const std::size_t length = m.fontData.size() + (addLineFeed ? 1 : 0);
    std::string file;
    file.reserve(length + 64);
    file += "<< /Length " + std::to_string(length) + " /Length1 " + std::to_string(m.fontData.size()) + " >>\nstream\n";
    file += m.fontData;
    if (addLineFeed) {
        file += '\n';
    }
    file += "endstream";
    objects.Add(std::move(file));

    // The sign of the descent is written here, so a descender stored as positive or negative comes
    // out the same: 434 or -434 at 2048 units per em gives -212.
    objects.Add("<< /Type /FontDescriptor /FontName /" + font.baseFontName + " /Flags 32 /FontBBox [" + scaled(m.xMin) +
                " " + scaled(m.yMin) + " " + scaled(m.xMax) + " " + scaled(m.yMax) + "] /Ascent " + scaled(m.ascender) +
                " /Descent -" + scaled(std::abs(m.descender)) + " /CapHeight " + scaled(m.capHeight) +
                " /ItalicAngle 0 /StemV 80 /FontFile2 " + std::to_string(n + 1) + " 0 R >>");

    std::string dict =
        "<< /Type /Font /Subtype /TrueType /BaseFont /" + font.baseFontName + " /FirstChar 32 /LastChar 255 /Widths [";
    // The array must match FirstChar and LastChar, one width for each code from 32 to 255, which
    // makes 224 entries.
    for (int c = 32; c < 256; ++c) {
        if (c > 32) {
            dict += ' ';
        }
        dict += std::to_string(m.widths[c]);
    }
    dict += "] /FontDescriptor " + std::to_string(n + 2) + " 0 R /Encoding /WinAnsiEncoding >>";
    font.objectNumber = objects.Add(std::move(dict));
    font.embedded = true;
    return true;
}

// Clearing the embedded flag makes the measuring functions use their estimate, since there are no
// advances for this font.
void WriteType1FallbackFont(PdfObjectList& objects, EmbeddedPdfFont& font, const std::string& name) {
    font.objectNumber =
        objects.Add("<< /Type /Font /Subtype /Type1 /BaseFont /" + name + " /Encoding /WinAnsiEncoding >>");
    font.embedded = false;
    font.baseFontName = name;
}

// Only loads; nothing is written until WritePdfFontObjects. That leaves room to measure and encode
// text with the faces first.
PdfFontPair LoadPdfFonts(const std::vector<PdfFontCandidate>& candidates,
                         const std::vector<PdfFontCandidate>& fallbacks) {
    PdfFontPair fonts{MakePdfFontRecord(false), MakePdfFontRecord(true)};
    const bool regularLoaded = LoadPdfFontMetrics(fonts.regular, false, candidates);
    const bool boldLoaded = LoadPdfFontMetrics(fonts.bold, true, candidates);
    std::vector<std::filesystem::path> own;
    for (EmbeddedPdfFont* font : {&fonts.regular, &fonts.bold}) {
        if (font->metrics.loaded) {
            // The face can be null although the metrics were read; the record then works with
            // WinAnsi text, and WriteFace embeds the whole file. The flag is set already here
            // because measuring depends on it.
            font->face = PdfFontFace::Load(font->metrics.fontData);
            font->embedded = true;
            own.push_back(font->file);
        }
    }
    if (!boldLoaded) {
        // Without a bold file, bold text borrows the regular metrics and the same face object, so
        // both collect glyphs in one subset. The cleared loaded flag marks that bold has no file
        // of its own to write.
        fonts.bold.metrics = fonts.regular.metrics;
        fonts.bold.metrics.loaded = false;
        fonts.bold.face = fonts.regular.face;
        fonts.bold.embedded = regularLoaded;
    }
    if (fonts.regular.face || fonts.bold.face) {
        // One shared object means that a fallback file needed by both weights is opened and
        // embedded once. The own files are passed along to keep them from being opened again as
        // fallbacks.
        auto shared = std::make_shared<PdfFallbackFaces>(fallbacks, own);
        fonts.regular.fallbacks = shared;
        fonts.bold.fallbacks = shared;
    }
    return fonts;
}

namespace {

// Writes a record's own face: the Type 0 subset when it has a face, the
// whole WinAnsi TrueType file when it has metrics only.
bool WriteFace(PdfObjectList& objects, EmbeddedPdfFont& font, bool compress, std::size_t& outline) {
    // Returns false when no font was added, and the caller then substitutes another one. The
    // outline number is set only on the Type 0 path and stays 0 for a whole embedded file.
    if (font.face) {
        const std::size_t number = font.face->Write(objects, font.baseFontName, compress, &outline);
        if (number != 0) {
            font.objectNumber = number;
            font.embedded = true;
            return true;
        }
        return false;
    }
    return font.metrics.loaded && WriteEmbeddedTrueTypeFont(objects, font);
}

}  // namespace

// Writes the fonts and returns the resource names with their object numbers for the page
// resources. The records are updated too, so that they describe the font that was really written.
std::map<std::string, std::size_t> WritePdfFontObjects(PdfObjectList& objects, PdfFontPair& fonts, Logger& logger,
                                                       bool compress) {
    std::size_t regularOutline = 0;
    std::size_t boldOutline = 0;
    if (!fonts.regular.embedded || !WriteFace(objects, fonts.regular, compress, regularOutline)) {
        logger.Info("PDF export: falling back to Type1 Helvetica (embedded font not found)");
        // Without a face, any later EncodePdfText call gives WinAnsi bytes, which is the encoding
        // of the Type 1 font. A bold record that borrowed the face no longer matches and takes
        // over this font below.
        fonts.regular.face.reset();
        WriteType1FallbackFont(objects, fonts.regular, "Helvetica");
    }
    // Two null faces do not count as shared; that case goes through the branch below, where bold
    // can still have a file of its own.
    const bool sharesRegular = fonts.bold.face != nullptr && fonts.bold.face == fonts.regular.face;
    if (sharesRegular) {
        fonts.bold.objectNumber = fonts.regular.objectNumber;
        boldOutline = regularOutline;
    } else if (!fonts.bold.metrics.loaded || !WriteFace(objects, fonts.bold, compress, boldOutline)) {
        // Bold has nothing to write or could not be written, so both resource names lead to the
        // regular font object, and the bold metrics follow to keep widths in step with it.
        boldOutline = regularOutline;
        fonts.bold.objectNumber = fonts.regular.objectNumber;
        fonts.bold.embedded = fonts.regular.embedded;
        fonts.bold.metrics = fonts.regular.metrics;
        fonts.bold.baseFontName = fonts.regular.baseFontName;
        fonts.bold.face = fonts.regular.face;
    }
    std::map<std::string, std::size_t> resources = {{fonts.regular.resourceName, fonts.regular.objectNumber},
                                                    {fonts.bold.resourceName, fonts.bold.objectNumber}};
    if (regularOutline != 0) {
        resources[PdfOutlineResourceName(fonts.regular.resourceName)] = regularOutline;
    }
    if (boldOutline != 0) {
        resources[PdfOutlineResourceName(fonts.bold.resourceName)] = boldOutline;
    }
    // Looking at the regular record is enough, as both records hold the same fallback object.
    if (fonts.regular.fallbacks) {
        std::size_t index = 0;
        for (const auto& entry : fonts.regular.fallbacks->Entries()) {
            // Counted before the skip, so a made-up name follows the position in the list: an
            // unnamed face in third place gets the number 3 even if the first two are not written.
            ++index;
            if (!entry->face || !entry->face->Used()) {
                continue;
            }
            const std::string& name = entry->face->PostScriptName();
            const std::string baseName = name.empty() ? "CorvalumeFallback" + std::to_string(index) : name;
            std::size_t outline = 0;
            if (const std::size_t number = entry->face->Write(objects, baseName, compress, &outline)) {
                resources[entry->resourceName] = number;
                resources[PdfOutlineResourceName(entry->resourceName)] = outline;
            }
        }
    }
    return resources;
}

PdfFontPair SetUpPdfFonts(PdfObjectList& objects, const std::vector<PdfFontCandidate>& candidates, Logger& logger) {
    PdfFontPair fonts = LoadPdfFonts(candidates);
    WritePdfFontObjects(objects, fonts, logger);
    return fonts;
}

// ---- fallback faces ------------------------------------------------------------

PdfFallbackFaces::PdfFallbackFaces(std::vector<PdfFontCandidate> candidates, std::vector<std::filesystem::path> exclude)
    : candidates_(std::move(candidates)) {
    // Canonical paths let a link or a relative path match the same file later; when one cannot be
    // resolved, it is compared as given.
    for (const std::filesystem::path& path : exclude) {
        std::error_code ec;
        const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
        exclude_.push_back(ec ? path : canonical);
    }
}

// Opens a file on its first request and remembers the outcome by path. Failures are remembered
// too, as an entry without a face, so a missing file is not tried for each character. Entries are
// held by pointer, so those handed out earlier stay valid when the list grows.
const PdfFallbackFaces::Entry* PdfFallbackFaces::Get(const std::string& path) {
    for (const auto& entry : entries_) {
        if (entry->path == path) {
            return entry.get();
        }
    }
    auto entry = std::make_unique<Entry>();
    entry->path = path;
    const std::filesystem::path file = PathFromUtf8(path);
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(file, ec);
    if (ec) {
        canonical = file;
    }
    bool excluded = false;
    // An excluded file is the document's own regular or bold font, which is asked before any
    // fallback.
    for (const std::filesystem::path& own : exclude_) {
        excluded = excluded || own == canonical;
    }
    if (!excluded && std::filesystem::exists(file, ec)) {
        entry->face = PdfFontFace::LoadFile(file);
    }
    // Only a face that opened uses up a number, so the names follow the order of first successful
    // use without gaps.
    if (entry->face) {
        entry->resourceName = "F" + std::to_string(nextResource_++);
    }
    entries_.push_back(std::move(entry));
    return entries_.back().get();
}

// Tries the files in order and stops at the first with a glyph for the character, so files further
// down are not opened until needed. When a bold file is named but cannot be opened, the search
// moves to the next candidate, not to the regular file of the same one.
const PdfFallbackFaces::Entry* PdfFallbackFaces::FaceFor(char32_t character, bool bold) {
    for (const PdfFontCandidate& candidate : candidates_) {
        const std::string& path = bold && !candidate.bold.empty() ? candidate.bold : candidate.regular;
        if (path.empty()) {
            continue;
        }
        const Entry* entry = Get(path);
        if (entry->face && entry->face->GlyphOf(character) != 0) {
            return entry;
        }
    }
    return nullptr;
}

// Gives the first face that opens, whatever characters it has; ChooseGlyph uses it to show a
// missing character.
const PdfFallbackFaces::Entry* PdfFallbackFaces::FirstFace(bool bold) {
    for (const PdfFontCandidate& candidate : candidates_) {
        const std::string& path = bold && !candidate.bold.empty() ? candidate.bold : candidate.regular;
        if (path.empty()) {
            continue;
        }
        const Entry* entry = Get(path);
        if (entry->face) {
            return entry;
        }
    }
    return nullptr;
}

// ---- text ------------------------------------------------------------------------

namespace {

// Holds borrowed pointers into the font record or a fallback entry, valid as long as those live.
struct GlyphChoice {
    PdfFontFace* face = nullptr;
    std::uint32_t glyph = 0;
    const std::string* resource = nullptr;
};

// The face and glyph that show a character in a record with a face.
GlyphChoice ChooseGlyph(const EmbeddedPdfFont& font, char32_t character) {
    // Control characters, tab and line feed among them, are looked up as a space, so they do not
    // show as a missing glyph.
    if (character < 0x20 || character == 0x7F) {
        character = U' ';
    }
    const std::uint32_t own = font.face->GlyphOf(character);
    if (own != 0 || !font.fallbacks) {
        return {font.face.get(), own, &font.resourceName};
    }
    if (const PdfFallbackFaces::Entry* entry = font.fallbacks->FaceFor(character, font.bold)) {
        return {entry->face.get(), entry->face->GlyphOf(character), &entry->resourceName};
    }
    // No face has the character: glyph 0 of the first usable fallback is shown, and glyph 0 of the
    // own face only if no fallback opens.
    if (const PdfFallbackFaces::Entry* entry = font.fallbacks->FirstFace(font.bold)) {
        return {entry->face.get(), 0, &entry->resourceName};
    }
    return {font.face.get(), 0, &font.resourceName};
}

}  // namespace

// Splits text into runs of one font resource each. Two characters from the own face, one from a
// fallback and one more from the own face give three pieces. Without a face the whole text becomes
// a single WinAnsi piece. Although the record is const, the call changes the face behind it by
// recording glyphs.
std::vector<PdfTextPiece> EncodePdfText(const EmbeddedPdfFont* font, std::string_view utf8) {
    if (font == nullptr || !font->face) {
        return {{font != nullptr ? font->resourceName : std::string("F1"), false, Utf8ToWinAnsi(utf8)}};
    }
    std::vector<PdfTextPiece> pieces;
    for (const char32_t character : DecodePdfUtf8(utf8)) {
        const GlyphChoice choice = ChooseGlyph(*font, character);
        const std::uint16_t code = choice.face->Use(choice.glyph, std::u32string(1, character));
        if (pieces.empty() || pieces.back().resource != *choice.resource) {
            pieces.push_back({*choice.resource, true, {}});
        }
        // Two bytes for each code, high byte first, as Identity-H reads them: code 258 becomes
        // 0x01 0x02.
        pieces.back().bytes += static_cast<char>(code >> 8);
        pieces.back().bytes += static_cast<char>(code & 0xFF);
    }
    // Empty text still gives one piece, so the result is never empty.
    if (pieces.empty()) {
        pieces.push_back({font->resourceName, true, {}});
    }
    return pieces;
}

// Swaps the leading letter, so "F3" becomes "O3". Writing and lookup must both go through here to
// agree on the name; other names come back unchanged.
std::string PdfOutlineResourceName(const std::string& resource) {
    if (resource.size() > 1 && resource[0] == 'F') {
        return "O" + resource.substr(1);
    }
    return resource;
}

// Writes the show operators, with a font operator only where the resource differs from the current
// one. That state belongs to the caller and carries over between calls. It does not include the
// size, so a caller that changes the size has to clear it to get a new font operator.
void AppendPdfTextPieces(std::string& out, const std::vector<PdfTextPiece>& pieces, std::string& current,
                         std::string_view sizeText, std::string (*escape)(std::string_view)) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (const PdfTextPiece& piece : pieces) {
        if (piece.resource != current) {
            out += '/';
            out += piece.resource;
            out += ' ';
            out += sizeText;
            out += " Tf\n";
            current = piece.resource;
        }
        if (piece.glyphCodes) {
            out += '<';
            // Glyph codes go out as hex digits, which need no escaping; 0x9C becomes the digits 9
            // and C. The unsigned cast keeps both indexes between 0 and 15.
            for (const char c : piece.bytes) {
                const auto b = static_cast<unsigned char>(c);
                out += kDigits[b >> 4];
                out += kDigits[b & 0xF];
            }
            out += "> Tj\n";
        } else {
            out += '(';
            out += escape(piece.bytes);
            out += ") Tj\n";
        }
    }
}

// Uses the same glyph choice as EncodePdfText, so the width fits what is shown, fallbacks
// included. It does not call Use, so text that is only measured does not enlarge the subset.
double MeasurePdfUtf8Width(std::string_view utf8, double size, const EmbeddedPdfFont* font) {
    if (font == nullptr || !font->face || !font->embedded) {
        return MeasurePdfTextWidth(Utf8ToWinAnsi(utf8), size, font);
    }
    double width = 0.0;
    for (const char32_t character : DecodePdfUtf8(utf8)) {
        // Skipped before the glyph choice, which would turn it into a space and add that width.
        if (character == U'\n') {
            continue;
        }
        const GlyphChoice choice = ChooseGlyph(*font, character);
        // Asked per face, because a fallback can use other units than the own font. An advance of
        // 1139 at 2048 units and size 12 adds about 6.67.
        const std::int32_t unitsPerEm = choice.face->UnitsPerEm();
        if (unitsPerEm > 0) {
            width += static_cast<double>(choice.face->Advance(choice.glyph)) / unitsPerEm * size;
        }
    }
    return width;
}

// Decodes without ever failing: malformed input becomes question marks and decoding goes on. The
// bytes E2 82 AC give 0x02, then 0x82, then 0x20AC as six bits are shifted in at a time.
std::u32string DecodePdfUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto isContinuation = [&](std::size_t at) {
        return at < n && (static_cast<unsigned char>(text[at]) & 0xC0u) == 0x80u;
    };
    while (i < n) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        char32_t cp = 0;
        std::size_t extra = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0u) == 0xC0u) {
            cp = lead & 0x1Fu;
            extra = 1;
            minimum = 0x80;
        } else if ((lead & 0xF0u) == 0xE0u) {
            cp = lead & 0x0Fu;
            extra = 2;
            minimum = 0x800;
        } else if ((lead & 0xF8u) == 0xF0u) {
            cp = lead & 0x07u;
            extra = 3;
            minimum = 0x10000;
        } else {
            // A stray continuation byte, or one from 0xF8 up, cannot start a sequence and is
            // replaced alone.
            out += U'?';
            ++i;
            continue;
        }
        std::size_t valid = 0;
        while (valid < extra && isContinuation(i + 1 + valid)) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + 1 + valid]) & 0x3Fu);
            ++valid;
        }
        if (valid < extra) {
            // A truncated sequence is one "?"; the byte that broke it starts anew.
            out += U'?';
            // Only the valid part is skipped: E2 82 41 gives a question mark and then "A".
            i += 1 + valid;
            continue;
        }
        i += 1 + extra;
        // Refuses values written longer than needed, such as C0 80 for 0, as well as surrogates
        // and values past the Unicode range. The full sequence is used up and gives one question
        // mark.
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += U'?';
            continue;
        }
        out += cp;
    }
    return out;
}

// Gives one byte per decoded character, which is what the width function for bytes relies on.
// Characters outside the code page become a question mark, and so do 0x80 to 0x9F, since WinAnsi
// uses those codes for other characters.
std::string Utf8ToWinAnsi(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t cp : DecodePdfUtf8(text)) {
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        char mapped = '?';
        for (int k = 0; k < 32; ++k) {
            if (kWinAnsiHigh[k] != 0 && kWinAnsiHigh[k] == cp) {
                mapped = static_cast<char>(128 + k);
                break;
            }
        }
        out += mapped;
    }
    return out;
}

// Adds up advances in font units and scales once at the end, so the rounding of the PDF widths
// does not build up.
double MeasurePdfTextWidth(std::string_view bytes, double size, const EmbeddedPdfFont* font) {
    if (font != nullptr && font->embedded && font->metrics.unitsPerEm > 0) {
        double sum = 0.0;
        for (const char b : bytes) {
            if (b != '\n') {
                sum += font->metrics.advances[static_cast<unsigned char>(b)];
            }
        }
        return sum / font->metrics.unitsPerEm * size;
    }
    // Rough estimate for fonts without metrics: 0.6 of the size per byte, so 10 bytes at size 10
    // measure 60.
    return static_cast<double>(bytes.size()) * size * 0.6;
}

// Bold is chosen when the family name contains "bold" in any case, as in "Sans-Bold". Otherwise
// the regular font is used, or the bold one if there is no regular; the result is null only when
// both are.
const EmbeddedPdfFont* SelectPdfFontForFamily(const EmbeddedPdfFont* regular, const EmbeddedPdfFont* bold,
                                              const std::string& family) {
    const EmbeddedPdfFont* chosen = regular != nullptr ? regular : bold;
    if (!family.empty() && bold != nullptr && ToLower(family).find("bold") != std::string::npos) {
        chosen = bold;
    }
    return chosen;
}
