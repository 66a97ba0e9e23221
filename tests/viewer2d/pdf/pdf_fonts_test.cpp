/*
 * Checks how the PDF export finds, parses, embeds and measures TrueType fonts, using installed
 * Liberation and DejaVu files and FreeType as the independent reference. Byte helpers read and
 * patch font tables, and WriteFontDocument takes candidates through loading, text encoding, font
 * objects and a finished file. Text has to be encoded before the font objects are written, because
 * a face collects the glyphs for its subset as they are used. Further tests cover damaged fonts,
 * the JSON font lists, conversion to WinAnsi and the fallback faces for characters a font lacks.
 */
#include "viewer2d/pdf/pdf_fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <functional>
#include <memory>
#include <tuple>
#include <sstream>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <zlib.h>

#include "core/base/logger.h"
#include "core/base/path_utils.h"
#include "viewer2d/pdf/layout_pdf_blocks.h"
#include "captured_log.h"
#include "pdf_check_tools.h"
#include "test_support.h"

namespace {

const char* kLiberationRegular = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char* kLiberationBold = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";
const char* kDejaVuRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The bytes of a Debian font, or a skip when the package is missing.
#define FONT_BYTES_OR_SKIP(var, path)                                                                                  \
    const std::string var = testsupport::ReadFileBytes(path);                                                          \
    if (var.empty()) {                                                                                                 \
        GTEST_SKIP() << path << " is not installed";                                                                   \
    }

// Font tables store numbers high byte first. The casts matter because char may be signed: a byte
// of 0x80 would otherwise widen to a negative value. There is no range check, so at + 1 must lie
// inside the data.
std::uint32_t GetU16(const std::string& d, std::size_t at) {
    return (static_cast<unsigned char>(d[at]) << 8) | static_cast<unsigned char>(d[at + 1]);
}
std::uint32_t GetU32(const std::string& d, std::size_t at) { return (GetU16(d, at) << 16) | GetU16(d, at + 2); }
// Overwrites two bytes in place and never grows the string. Bits above the low 16 are dropped.
void PutU16(std::string& d, std::size_t at, std::uint32_t v) {
    d[at] = static_cast<char>((v >> 8) & 0xFF);
    d[at + 1] = static_cast<char>(v & 0xFF);
}
void PutU32(std::string& d, std::size_t at, std::uint32_t v) {
    PutU16(d, at, v >> 16);
    PutU16(d, at + 2, v & 0xFFFF);
}

// Offset of the directory entry of a table.
std::size_t DirectoryEntry(const std::string& font, const char* tag) {
    // The table count sits at offset 4, and after a 12-byte header come 16-byte entries: tag,
    // checksum, offset, length. The third entry therefore starts at 12 + 16 * 2 = 44.
    const std::uint32_t numTables = GetU16(font, 4);
    for (std::uint32_t i = 0; i < numTables; ++i) {
        // Tags are four bytes, padded with a blank where needed, as in "CFF ".
        if (font.compare(12 + 16 * i, 4, tag) == 0) {
            return 12 + 16 * i;
        }
    }
    // ADD_FAILURE marks the test as failed but does not stop it, so a caller carries on with
    // offset 0, the start of the file.
    ADD_FAILURE() << "no table " << tag;
    return 0;
}
std::size_t TableOffset(const std::string& font, const char* tag) {
    // The table's offset is the third field of its entry, after the 4-byte tag and the 4-byte
    // checksum.
    return GetU32(font, DirectoryEntry(font, tag) + 8);
}

using testsupport::CapturedLog;

// Counts lines, not occurrences: a line holding the text twice adds one.
std::size_t CountContaining(const std::vector<std::string>& lines, const std::string& text) {
    std::size_t n = 0;
    for (const std::string& line : lines) {
        n += line.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
}

// Turns each run of spaces and line breaks into one space, so the padded columns of a tool's
// listing can be searched with a fixed string.
std::string NormalizeBlanks(const std::string& text) {
    std::string out;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        out += (out.empty() ? "" : " ") + word;
    }
    return out;
}

// Writes a one-page document with the fonts loaded from `candidates`: a
// regular and a bold line, then the fonts, then the page.
PdfFontPair WriteFontDocument(const std::vector<PdfFontCandidate>& candidates, const std::filesystem::path& path,
                              Logger& logger, PdfObjectList& objects,
                              const std::vector<PdfFontCandidate>& fallbacks = {},
                              const std::string& regularText = "Regular", const std::string& boldText = "Bold") {
    PdfFontPair fonts = LoadPdfFonts(candidates, fallbacks);
    PdfExportOptions options;
    std::string content;
    for (const auto& [font, text, y] :
         {std::make_tuple(&fonts.regular, regularText, 10), std::make_tuple(&fonts.bold, boldText, 30)}) {
        // EncodePdfText returns at least one piece even for an empty text, which makes front()
        // valid here.
        const std::vector<PdfTextPiece> pieces = EncodePdfText(font, text);
        // Starting with the resource of the first piece means AppendPdfTextPieces adds a Tf only
        // where a later piece switches fonts.
        std::string current = pieces.front().resource;
        content += "BT\n/" + current + " 12 Tf\n10 " + std::to_string(y) + " Td\n";
        AppendPdfTextPieces(content, pieces, current, "12", &EscapePdfString);
        content += "ET\n";
    }
    // This also stores the object numbers in the font records, which is why the returned pair can
    // be checked against the object list. With a fresh list the font objects start at 1 and the
    // page objects follow them.
    const std::map<std::string, std::size_t> resources = WritePdfFontObjects(objects, fonts, logger);
    const std::size_t root = BuildPdfPageTail(objects, options, 3, content, BuildPdfPageResources(resources, {}));
    const PdfExportResult result = WritePdfDocument(path, objects, root);
    // An ASSERT would not compile in a function that returns a value, so a failed write is only
    // recorded and the fonts are still returned.
    EXPECT_TRUE(result.ok) << result.message;
    return fonts;
}

// The data of a stream object body, inflated when it carries the filter.
std::string StreamData(const std::string& body) {
    // The end is searched from the back because compressed data may contain any bytes. A line
    // break in front of endstream would stay in the data; uncompress stops at the end of its own
    // stream and ignores what follows.
    const std::size_t start = body.find(">>\nstream\n");
    const std::size_t end = body.rfind("endstream");
    if (start == std::string::npos || end == std::string::npos) {
        ADD_FAILURE() << "no stream";
        return {};
    }
    // 10 is the length of the marker found above: two brackets, a newline, the six letters of
    // "stream" and another newline.
    const std::string data = body.substr(start + 10, end - start - 10);
    if (body.find("/Filter /FlateDecode") == std::string::npos) {
        return data;
    }
    // uncompress needs its whole output buffer up front and fails if it is too small, so 64 MiB is
    // reserved. The call then sets length to the real size and the string is cut to it.
    std::string out(64 * 1024 * 1024, '\0');
    uLongf length = out.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.data()),
                         data.size()),
              Z_OK);
    out.resize(length);
    return out;
}

TEST(PdfFonts, BothFacesEmbeddedAsCompressedSubsets) {
    FONT_BYTES_OR_SKIP(regular, kLiberationRegular);
    FONT_BYTES_OR_SKIP(bold, kLiberationBold);
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "r.ttf", regular));
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "b.ttf", bold));
    CapturedLog log;
    PdfObjectList objects;
    const auto path = dir / "fonts.pdf";
    // Neither file of the first candidate exists, so both faces must come from the second.
    const PdfFontPair fonts =
        WriteFontDocument({{PathToUtf8String((dir / "missing.ttf")), PathToUtf8String(dir / "missing-bold.ttf")},
                           {PathToUtf8String(dir / "r.ttf"), PathToUtf8String(dir / "b.ttf")}},
                          path, log.logger(), objects);
    // Font file, descriptor, CIDFont, ToUnicode and Type 0 font for each
    // face, and the face's copy without characters (its map and its Type 0
    // font), then the page.
    EXPECT_EQ(objects.Size(), 14u + 4u);
    // Each face takes seven objects in a row: file, descriptor, CIDFont, ToUnicode, Type 0 font,
    // blank map and the copy's Type 0 font. The regular face has 1 to 7 with its font at 5 and its
    // copy at 7; bold has 8 to 14 with 12 and 14.
    EXPECT_EQ(fonts.regular.objectNumber, 5u);
    EXPECT_EQ(fonts.bold.objectNumber, 12u);
    EXPECT_TRUE(fonts.regular.embedded);
    EXPECT_TRUE(fonts.bold.embedded);
    EXPECT_EQ(CountContaining(log.Lines(), "falling back"), 0u);
    EXPECT_NE(objects.Body(16).find("/Resources << /Font << /F1 5 0 R /F2 12 0 R /O1 7 0 R /O2 14 0 R >> >>"),
              std::string::npos)
        << objects.Body(16);

    // The font file: deflated, a subset of the seven letters of "Regular"
    // and .notdef, with the whole file's metrics.
    const std::string& file = objects.Body(1);
    EXPECT_NE(file.find("/Filter /FlateDecode"), std::string::npos);
    const std::string subset = StreamData(file);
    // Length1 must state the size of the font program before compression, hence the comparison
    // with the inflated data.
    EXPECT_NE(file.find("/Length1 " + std::to_string(subset.size()) + " "), std::string::npos) << file.substr(0, 80);
    EXPECT_LT(subset.size(), regular.size() / 20);
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    // FreeType reads the font from the caller's memory without copying it, so subset has to stay
    // alive and unchanged until FT_Done_Face.
    ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(subset.data()),
                                 static_cast<FT_Long>(subset.size()), 0, &face),
              0);
    // The letters R, e, g, u, l, a and r are all different, which with .notdef makes eight glyphs.
    EXPECT_EQ(face->num_glyphs, 8);
    EXPECT_EQ(face->units_per_EM, 2048);
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    const std::string& descriptor = objects.Body(2);
    std::smatch name;
    // A subset's name carries a tag of six capitals and a plus sign. The captured name is reused
    // below, since the descriptor, the CIDFont and the Type 0 font must all agree on it.
    ASSERT_TRUE(std::regex_search(descriptor, name, std::regex("/FontName /([A-Z]{6}\\+CorvalumeSans) /Flags 32")))
        << descriptor;
    EXPECT_NE(descriptor.find("/FontFile2 1 0 R"), std::string::npos);
    EXPECT_NE(objects.Body(3).find("/Subtype /CIDFontType2 /BaseFont /" + name[1].str()), std::string::npos);
    EXPECT_NE(objects.Body(3).find("/CIDToGIDMap /Identity"), std::string::npos);
    EXPECT_NE(objects.Body(5).find("/Subtype /Type0 /BaseFont /" + name[1].str() +
                                   " /Encoding /Identity-H /DescendantFonts [3 0 R] /ToUnicode 4 0 R >>"),
              std::string::npos)
        << objects.Body(5);
    EXPECT_NE(objects.Body(12).find("+CorvalumeSansBold "), std::string::npos);
    // The copy: the same glyphs, every code mapped to no character.
    EXPECT_NE(objects.Body(7).find("/BaseFont /" + name[1].str() +
                                   " /Encoding /Identity-H /DescendantFonts [3 0 R] /ToUnicode 6 0 R >>"),
              std::string::npos)
        << objects.Body(7);
    // The blank map lists the eight codes 0 to 7 without a character. 0052 is the code point of R
    // and would appear if the copy still carried the text.
    const std::string blank = StreamData(objects.Body(6));
    EXPECT_NE(blank.find("8 beginbfchar\n<0000> <>\n<0001> <>\n"), std::string::npos) << blank;
    EXPECT_EQ(blank.find("<0052>"), std::string::npos) << blank;

    CORVALUME_RUN_TOOL_OR_SKIP(pdffonts, "pdffonts", "", path);
    const std::string listing = NormalizeBlanks(pdffonts.output);
    // The three columns of yes say that the font is embedded, is a subset and has a ToUnicode map.
    EXPECT_NE(listing.find(name[1].str() + " CID TrueType Identity-H yes yes yes"), std::string::npos)
        << pdffonts.output;
    EXPECT_NE(listing.find("+CorvalumeSansBold CID TrueType Identity-H yes yes yes"), std::string::npos)
        << pdffonts.output;
    CORVALUME_RUN_TOOL_OR_SKIP(qpdf, "qpdf", "--check", path);
    EXPECT_EQ(qpdf.exitCode, 0) << qpdf.output;
    EXPECT_EQ(qpdf.output.find("WARNING"), std::string::npos) << qpdf.output;
    CORVALUME_RUN_TOOL_OR_SKIP(text, "pdftotext", "", path);
    EXPECT_EQ(text.exitCode, 0) << text.output;
    // Without an output name pdftotext writes its text beside the PDF, here as fonts.txt.
    const std::string words = NormalizeBlanks(testsupport::ReadFileBytes(dir / "fonts.txt"));
    EXPECT_NE(words.find("Bold"), std::string::npos) << words;
    EXPECT_NE(words.find("Regular"), std::string::npos) << words;
}

TEST(PdfFonts, MissingBoldSharesTheRegularObjects) {
    FONT_BYTES_OR_SKIP(regular, kLiberationRegular);
    testsupport::TempDir dir;
    // Only the regular file is written, so the bold path in the candidate leads nowhere.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "r.ttf", regular));
    CapturedLog log;
    PdfObjectList objects;
    const PdfFontPair fonts = WriteFontDocument({{PathToUtf8String(dir / "r.ttf"), PathToUtf8String(dir / "b.ttf")}},
                                                dir / "fonts.pdf", log.logger(), objects);
    // One face's seven objects serve both weights, followed by the four objects of the page.
    EXPECT_EQ(objects.Size(), 7u + 4u);
    EXPECT_EQ(fonts.regular.objectNumber, 5u);
    EXPECT_EQ(fonts.bold.objectNumber, 5u);
    EXPECT_TRUE(fonts.bold.embedded);
    // The bold record keeps its own resource name and family although it shares the regular face's
    // objects and widths, so content that selects F2 still finds a font.
    EXPECT_EQ(fonts.bold.resourceName, "F2");
    EXPECT_EQ(fonts.bold.family, "sans-bold");
    EXPECT_EQ(fonts.bold.metrics.widths, fonts.regular.metrics.widths);
    EXPECT_EQ(CountContaining(log.Lines(), "falling back"), 0u);
}

TEST(PdfFonts, NoUsableFileFallsBackToHelvetica) {
    testsupport::TempDir dir;
    CapturedLog log;
    PdfObjectList objects;
    const auto path = dir / "fonts.pdf";
    const PdfFontPair fonts = WriteFontDocument({{PathToUtf8String(dir / "r.ttf"), PathToUtf8String(dir / "b.ttf")}},
                                                path, log.logger(), objects);
    // Helvetica needs no font file: one Type 1 object is enough and both weights point to it.
    EXPECT_EQ(objects.Body(1), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    EXPECT_EQ(fonts.regular.objectNumber, 1u);
    EXPECT_EQ(fonts.bold.objectNumber, 1u);
    EXPECT_FALSE(fonts.regular.embedded);
    EXPECT_FALSE(fonts.bold.embedded);
    EXPECT_EQ(fonts.regular.baseFontName, "Helvetica");
    const auto lines = log.Lines();
    EXPECT_EQ(CountContaining(lines, "PDF export: falling back to Type1 Helvetica (embedded font not found)"), 1u);
    // The warning is given once for the pair, not once for each weight.
    EXPECT_EQ(CountContaining(lines, "falling back"), 1u);
    CORVALUME_RUN_TOOL_OR_SKIP(qpdf, "qpdf", "--check", path);
    EXPECT_EQ(qpdf.exitCode, 0) << qpdf.output;
}

TEST(PdfFonts, DejaVuCapHeightIsTheAscender) {
    FONT_BYTES_OR_SKIP(dejavu, kDejaVuRegular);
    // DejaVu's OS/2 table is version 1, 86 bytes: too short for a cap height.
    const std::size_t os2 = DirectoryEntry(dejavu, "OS/2");
    // In the directory entry, + 12 is the table's length and + 8 its offset. The cap height would
    // start at byte 88 of OS/2, beyond these 86 bytes, so the parser has to use the ascender
    // instead.
    ASSERT_EQ(GetU32(dejavu, os2 + 12), 86u);
    ASSERT_EQ(GetU16(dejavu, GetU32(dejavu, os2 + 8)), 1u);
    TrueTypeFontMetrics metrics;
    ASSERT_TRUE(ParseTrueTypeFontData(dejavu, metrics));
    EXPECT_EQ(metrics.capHeight, metrics.ascender);
    EXPECT_GT(metrics.ascender, 0);

    FONT_BYTES_OR_SKIP(liberation, kLiberationRegular);
    // The same metrics object is parsed into again, so the values checked next must be
    // Liberation's and not left over from DejaVu.
    ASSERT_TRUE(ParseTrueTypeFontData(liberation, metrics));
    EXPECT_NE(metrics.capHeight, metrics.ascender) << "Liberation's OS/2 table has a cap height";
}

TEST(PdfFonts, WidthsMatchFreeTypeAdvances) {
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    for (const char* file : {kLiberationRegular, kLiberationBold, kDejaVuRegular, kDejaVuBold}) {
        const std::string bytes = testsupport::ReadFileBytes(file);
        // A font that is not installed is passed over, and the others are still compared.
        if (bytes.empty()) {
            continue;
        }
        TrueTypeFontMetrics metrics;
        ASSERT_TRUE(ParseTrueTypeFontData(bytes, metrics)) << file;
        FT_Face face = nullptr;
        ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                     static_cast<FT_Long>(bytes.size()), 0, &face),
                  0);
        ASSERT_EQ(FT_Select_Charmap(face, FT_ENCODING_UNICODE), 0);
        EXPECT_EQ(metrics.unitsPerEm, face->units_per_EM) << file;
        EXPECT_EQ(metrics.ascender, face->ascender) << file;
        EXPECT_EQ(metrics.descender, face->descender) << file;
        EXPECT_EQ(metrics.xMin, face->bbox.xMin) << file;
        EXPECT_EQ(metrics.yMax, face->bbox.yMax) << file;
        for (int c = 0; c < 256; ++c) {
            const char32_t unicode = WinAnsiToUnicode(static_cast<std::uint8_t>(c));
            // WinAnsiToUnicode returns 0 for codes without a character. Those must use glyph 0,
            // .notdef; code 0 itself is the exception and is looked up as U+0000.
            const FT_UInt glyph = (unicode == 0 && c != 0) ? 0 : FT_Get_Char_Index(face, unicode);
            // FT_LOAD_NO_SCALE keeps the values in font units, the unit of metrics.advances.
            ASSERT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE), 0);
            const long advance = face->glyph->metrics.horiAdvance;
            EXPECT_EQ(metrics.advances[c], advance) << file << " code " << c;
            // PDF widths are thousandths of the em: an advance of 1000 at 2048 units per em is
            // 488.28 and rounds to 488.
            EXPECT_EQ(metrics.widths[c], std::lround(advance * 1000.0 / face->units_per_EM)) << file << " " << c;
        }
        // Code 150 is the en dash and 129 is unassigned. Equal advances would suggest that the
        // codes from 128 up were not mapped to Unicode before the glyph lookup.
        EXPECT_NE(metrics.advances[150], metrics.advances[129]) << "the en dash is not .notdef in " << file;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    const std::string liberation = testsupport::ReadFileBytes(kLiberationRegular);
    if (!liberation.empty()) {
        TrueTypeFontMetrics metrics;
        ASSERT_TRUE(ParseTrueTypeFontData(liberation, metrics));
        // Liberation's .notdef is 750 wide, its en dash 556.
        EXPECT_EQ(metrics.widths[129], 750);
        EXPECT_EQ(metrics.widths[150], 556);
    }
}

// One way to damage a font. apply edits the bytes of a valid file in place, so it needs a copy and
// finds the tables by their real tags.
struct Corruption {
    const char* name;
    std::function<void(std::string&)> apply;
};

// Each entry breaks one thing the parser depends on and leaves the rest of the font intact. The
// fixed offsets are fields within their tables: numberOfHMetrics at 34 in hhea and unitsPerEm at
// 18 in head.
const std::vector<Corruption> kCorruptions = {
    {"truncated to 11 bytes", [](std::string& f) { f.resize(11); }},
    {"a table past the end of the file",
     [](std::string& f) { PutU32(f, DirectoryEntry(f, "head") + 8, static_cast<std::uint32_t>(f.size() - 10)); }},
    {"a directory longer than the file",
     [](std::string& f) {
         // The header claims 65535 entries, while the file is cut to 12 + 16 * 3 = 60 bytes and
         // holds just three.
         PutU16(f, 4, 0xFFFF);
         f.resize(12 + 16 * 3);
     }},
    {"cmap renamed", [](std::string& f) { f[DirectoryEntry(f, "cmap") + 3] = 'q'; }},
    {"(3,1) changed to (3,2)",
     [](std::string& f) {
         // The cmap header is 4 bytes with the record count at + 2. Each 8-byte record then starts
         // with platform and encoding. Encodings 0 and 1 of platform 3 both become 2, which leaves
         // no Windows symbol or basic Unicode map to choose.
         const std::size_t cmap = TableOffset(f, "cmap");
         const std::uint32_t records = GetU16(f, cmap + 2);
         for (std::uint32_t k = 0; k < records; ++k) {
             const std::size_t r = cmap + 4 + 8 * k;
             if (GetU16(f, r) == 3 && GetU16(f, r + 2) <= 1) {
                 PutU16(f, r + 2, 2);
             }
         }
     }},
    {"numberOfHMetrics 0", [](std::string& f) { PutU16(f, TableOffset(f, "hhea") + 34, 0); }},
    {"hmtx past the end",
     [](std::string& f) { PutU32(f, DirectoryEntry(f, "hmtx") + 8, static_cast<std::uint32_t>(f.size() + 4)); }},
    {"zero unitsPerEm", [](std::string& f) { PutU16(f, TableOffset(f, "head") + 18, 0); }},
    {"CFF outlines",
     [](std::string& f) {
         // The file then looks like an OpenType font with CFF outlines: the signature changes, and
         // the glyf and loca tables vanish under other tags. Each lookup uses a tag that has not
         // been replaced yet.
         f.replace(0, 4, "OTTO");
         f.replace(DirectoryEntry(f, "glyf"), 4, "CFF ");
         f.replace(DirectoryEntry(f, "loca"), 4, "locx");
     }},
    {"a font collection", [](std::string& f) { f.replace(0, 4, "ttcf"); }},
};

TEST(PdfFonts, BrokenCandidatesFallThrough) {
    FONT_BYTES_OR_SKIP(liberation, kLiberationRegular);
    FONT_BYTES_OR_SKIP(dejavu, kDejaVuRegular);
    for (const Corruption& c : kCorruptions) {
        SCOPED_TRACE(c.name);
        // Every corruption starts from a fresh copy, so the damage does not add up from case to
        // case.
        std::string broken = liberation;
        c.apply(broken);
        TrueTypeFontMetrics metrics;
        EXPECT_FALSE(ParseTrueTypeFontData(broken, metrics));
        // A failed parse must leave nothing behind: neither the loaded flag nor the font bytes,
        // which a later step could otherwise embed.
        EXPECT_FALSE(metrics.loaded);
        EXPECT_TRUE(metrics.fontData.empty());

        testsupport::TempDir dir;
        ASSERT_TRUE(testsupport::WriteFileBytes(dir / "broken.ttf", broken));
        ASSERT_TRUE(testsupport::WriteFileBytes(dir / "dejavu.ttf", dejavu));
        const std::string brokenPath = PathToUtf8String(dir / "broken.ttf");

        // To the next candidate.
        EmbeddedPdfFont next = MakePdfFontRecord(false);
        // Only the regular weight is asked for here, so the second candidate can leave its bold
        // path empty.
        ASSERT_TRUE(
            LoadPdfFontMetrics(next, false, {{brokenPath, brokenPath}, {PathToUtf8String(dir / "dejavu.ttf"), ""}}));
        // The record holds the complete bytes of the file that was accepted, which shows which
        // candidate won.
        EXPECT_EQ(next.metrics.fontData, dejavu);

        // Or to Helvetica, and the export still succeeds.
        CapturedLog log;
        PdfObjectList objects;
        const auto path = dir / "out.pdf";
        const PdfFontPair fonts = WriteFontDocument({{brokenPath, brokenPath}}, path, log.logger(), objects);
        EXPECT_FALSE(fonts.regular.embedded);
        EXPECT_EQ(fonts.regular.baseFontName, "Helvetica");
        EXPECT_EQ(CountContaining(log.Lines(), "falling back to Type1 Helvetica"), 1u);
        EXPECT_TRUE(std::filesystem::exists(path));
    }
}

TEST(PdfFonts, CandidateListResource) {
    // The shipped list and the built-in one must match entry by entry and in the same order, so a
    // change to either has to be made in both.
    const auto shipped = LoadPdfFontCandidates(testsupport::SourceRoot() / "resources" / "pdf_fonts.json");
    ASSERT_TRUE(shipped.has_value());
    const std::vector<PdfFontCandidate> builtIn = BuiltInPdfFontCandidates();
    ASSERT_EQ(shipped->size(), builtIn.size());
    for (std::size_t i = 0; i < builtIn.size(); ++i) {
        EXPECT_EQ((*shipped)[i].regular, builtIn[i].regular);
        EXPECT_EQ((*shipped)[i].bold, builtIn[i].bold);
    }
    EXPECT_EQ(builtIn.front().regular, "C:/Windows/Fonts/arial.ttf");
    EXPECT_EQ(builtIn.front().bold, "C:/Windows/Fonts/arialbd.ttf");

    testsupport::TempDir dir;
    // In the first text the entry whose regular is a number is dropped and the good one is kept. A
    // candidates value that is no array, broken JSON and a top level that is no object each give
    // no list at all.
    const std::vector<std::pair<std::string, bool>> files = {
        {"{\"candidates\": [{\"regular\": \"/a.ttf\", \"bold\": \"/b.ttf\"}, {\"regular\": 3}]}", true},
        {"{\"candidates\": 3}", false},
        {"not json", false},
        {"[]", false},
    };
    for (const auto& [text, ok] : files) {
        ASSERT_TRUE(testsupport::WriteFileBytes(dir / "list.json", text));
        const auto list = LoadPdfFontCandidates(dir / "list.json");
        EXPECT_EQ(list.has_value(), ok) << text;
        if (list) {
            ASSERT_EQ(list->size(), 1u);
            EXPECT_EQ(list->front().bold, "/b.ttf");
        }
    }
    EXPECT_FALSE(LoadPdfFontCandidates(dir / "missing.json").has_value());
}

TEST(PdfFonts, FindTakesTheFirstExistingMemberThroughUtf8Paths) {
    testsupport::TempDir dir;
    const std::string name = PathToUtf8String(dir.path()) + "/Schrift \xC3\xA9t\xC3\xA9.ttf";
    // The search only asks whether the file exists, so one byte that is no font will do. The
    // accented name checks that the UTF-8 text is converted to a native path and not passed on as
    // raw bytes.
    ASSERT_TRUE(testsupport::WriteFileBytes(PathFromUtf8(name), "x"));
    const std::vector<PdfFontCandidate> list = {{PathToUtf8String(dir / "none.ttf"), ""}, {name, name}};
    EXPECT_EQ(FindPdfFontFile(false, list), PathFromUtf8(name));
    EXPECT_EQ(FindPdfFontFile(true, list), PathFromUtf8(name));
    // With no existing member the result is an empty path, not an error.
    EXPECT_TRUE(FindPdfFontFile(false, {{PathToUtf8String(dir / "none.ttf"), ""}}).empty());
}

struct WinAnsiCase {
    const char* name;
    std::string input;
    std::vector<int> expected;
};

TEST(PdfFonts, Utf8ToWinAnsi) {
    // A malformed sequence gives one question mark as a whole, and the byte after it is kept: E2
    // 82 followed by b yields "?b". The literals are split before b because a hex escape would
    // take that letter as another digit. The case of the extra characters lists 25 codes; the
    // other two, 128 and 150, are in the first case.
    const std::vector<WinAnsiCase> cases = {
        {"accents, en dash and euro",
         "caf\xC3\xA9 \xE2\x80\x93 5 \xE2\x82\xAC",
         {99, 97, 102, 233, 32, 150, 32, 53, 32, 128}},
        {"a CJK character", "\xE4\xB8\xAD", {'?'}},
        {"a lone continuation byte",
         "a\x80"
         "b",
         {'a', '?', 'b'}},
        {"an overlong slash",
         "\xC0\xAF"
         "b",
         {'?', 'b'}},
        {"an overlong three-byte form",
         "\xE0\x80\xAF"
         "b",
         {'?', 'b'}},
        {"a truncated sequence",
         "\xE2\x82"
         "b",
         {'?', 'b'}},
        {"a sequence cut at the end", "a\xE2\x82", {'a', '?'}},
        {"a surrogate",
         "\xED\xA0\x80"
         "b",
         {'?', 'b'}},
        {"C1 controls", "\xC2\x80\xC2\x81\xC2\x9F", {'?', '?', '?'}},
        {"unassigned 0x81 and 0x9D", "\xC2\x81\xC2\x9D", {'?', '?'}},
        {"the 27 extra characters keep their codes",
         "\xE2\x80\x9A\xC6\x92\xE2\x80\x9E\xE2\x80\xA6\xE2\x80\xA0\xE2\x80\xA1\xCB\x86\xE2\x80\xB0\xC5\xA0\xE2\x80\xB9"
         "\xC5\x92\xC5\xBD\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\xA2\xE2\x80\x94\xCB\x9C\xE2\x84\xA2"
         "\xC5\xA1\xE2\x80\xBA\xC5\x93\xC5\xBE\xC5\xB8",
         {130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 142, 145,
          146, 147, 148, 149, 151, 152, 153, 154, 155, 156, 158, 159}},
        {"Latin-1 upper half", "\xC2\xA0\xC3\xBF", {160, 255}},
        {"a four-byte character",
         "\xF0\x9F\x98\x80"
         "b",
         {'?', 'b'}},
        {"a byte that starts nothing",
         "\xFF"
         "b",
         {'?', 'b'}},
    };
    for (const WinAnsiCase& c : cases) {
        const std::string out = Utf8ToWinAnsi(c.input);
        std::vector<int> bytes;
        for (const char b : out) {
            // Going through unsigned char gives 233 for é, where a signed char would give -23.
            bytes.push_back(static_cast<unsigned char>(b));
        }
        EXPECT_EQ(bytes, c.expected) << c.name;
    }
}

TEST(PdfFonts, MeasureAndSelect) {
    EmbeddedPdfFont fallback = MakePdfFontRecord(false);
    // Without an embedded font every character counts 0.6 of the size, so ten characters at size
    // 10 are 60 wide. In the next check the newline counts as one of the ten.
    EXPECT_DOUBLE_EQ(MeasurePdfTextWidth("0123456789", 10.0, nullptr), 60.0);
    EXPECT_DOUBLE_EQ(MeasurePdfTextWidth("01234\n6789", 10.0, &fallback), 60.0);

    EmbeddedPdfFont embedded = MakePdfFontRecord(false);
    embedded.embedded = true;
    embedded.metrics.unitsPerEm = 2000;
    embedded.metrics.advances.fill(1000);
    // With embedded metrics the newline adds nothing: nine digits of 1000 / 2000 * 10 = 5 make 45.
    EXPECT_DOUBLE_EQ(MeasurePdfTextWidth("01234\n6789", 10.0, &embedded), 45.0);

    EmbeddedPdfFont bold = MakePdfFontRecord(true);
    // "bold" anywhere in the family selects the bold record, whatever its case; other names, the
    // empty one included, select the regular. If the wanted record is null the other is returned,
    // and null only when both are.
    const std::vector<std::tuple<std::string, const EmbeddedPdfFont*, const EmbeddedPdfFont*, const EmbeddedPdfFont*>>
        cases = {
            {"Sans-Bold", &embedded, &bold, &bold}, {"sans", &embedded, &bold, &embedded},
            {"", &embedded, &bold, &embedded},      {"sans-bold", &embedded, nullptr, &embedded},
            {"sans", nullptr, &bold, &bold},        {"BOLD", nullptr, nullptr, nullptr},
        };
    for (const auto& [family, regular, boldRecord, expected] : cases) {
        EXPECT_EQ(SelectPdfFontForFamily(regular, boldRecord, family), expected) << family;
    }
}

// The outline of a loaded glyph: its points and contour ends.
struct Outline {
    std::vector<std::pair<long, long>> points;
    std::vector<short> contours;
    long advance = 0;
    bool operator==(const Outline& other) const {
        return points == other.points && contours == other.contours && advance == other.advance;
    }
};

Outline LoadOutline(FT_Face face, FT_UInt glyph) {
    Outline outline;
    // Loading without scaling or hinting gives the raw font units, so outlines from two different
    // files can be compared exactly.
    EXPECT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
    const FT_Outline& o = face->glyph->outline;
    // The points are copied because the glyph slot belongs to the face and is overwritten by the
    // next load.
    for (int i = 0; i < o.n_points; ++i) {
        outline.points.emplace_back(o.points[i].x, o.points[i].y);
    }
    outline.contours.assign(o.contours, o.contours + o.n_contours);
    outline.advance = face->glyph->metrics.horiAdvance;
    return outline;
}

// Every glyph a text shows comes out of the subset with the outline and
// advance it has in the whole font, composite glyphs (DejaVu builds its
// accented letters from components) included.
TEST(PdfFontFaces, SubsetKeepsTheOutlinesOfTheShownGlyphs) {
    FONT_BYTES_OR_SKIP(dejavu, kDejaVuRegular);
    const std::shared_ptr<PdfFontFace> face = PdfFontFace::Load(dejavu);
    ASSERT_TRUE(face);
    const std::u32string text = U"\u0141\u00F3d\u017A \u010Capek \u01FA\u00E9 \u2192\u2265\u03A9";
    std::vector<std::pair<char32_t, std::uint16_t>> codes;
    for (const char32_t c : text) {
        // Use registers the glyph for the subset together with its ToUnicode text and returns the
        // code to show it by. Every glyph must be registered before BuildSubset is called.
        codes.emplace_back(c, face->Use(face->GlyphOf(c), std::u32string(1, c)));
    }
    const std::optional<std::string> subset = face->BuildSubset();
    ASSERT_TRUE(subset);
    EXPECT_LT(subset->size(), dejavu.size() / 20);

    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face whole = nullptr;
    FT_Face part = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(dejavu.data()),
                                 static_cast<FT_Long>(dejavu.size()), 0, &whole),
              0);
    ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(subset->data()),
                                 static_cast<FT_Long>(subset->size()), 0, &part),
              0);
    // Components were added beyond the shown glyphs.
    EXPECT_GT(static_cast<std::size_t>(part->num_glyphs), face->SubsetGlyphs().size());
    for (const auto& [c, code] : codes) {
        SCOPED_TRACE(static_cast<std::uint32_t>(c));
        const FT_UInt original = FT_Get_Char_Index(whole, c);
        ASSERT_NE(original, 0u);
        // A code is also the glyph's index in the subset, which is why it is used directly to load
        // the outline below; SubsetGlyphs leads from it back to the index in the whole font.
        EXPECT_EQ(face->SubsetGlyphs().at(code), original);
        const Outline expected = LoadOutline(whole, original);
        // Only the blank may have no points. Without this check two empty outlines would compare
        // equal and hide a lost glyph.
        EXPECT_FALSE(expected.points.empty() && c != U' ');
        EXPECT_TRUE(LoadOutline(part, code) == expected);
    }
    // Both faces are closed before the library that owns them.
    FT_Done_Face(part);
    FT_Done_Face(whole);
    FT_Done_FreeType(library);

    // A glyph shown twice keeps its code; the ToUnicode text is the first.
    EXPECT_EQ(face->Use(face->GlyphOf(U'd'), U"d"), codes[2].second);
    // Glyph 0 keeps the reserved code 0, whatever text is passed with it.
    EXPECT_EQ(face->Use(0, U"x"), 0);
}

std::string Hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // A negative char would index outside the digit table, hence the casts.
    for (const char c : bytes) {
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    return out;
}

// A character the face lacks comes from the first fallback face that has
// it (its own resource), one that no face has from the fallback's
// .notdef; without a face the text stays WinAnsi in F1 or F2.
TEST(PdfFontFaces, FallbackFacesDrawWhatTheFaceLacks) {
    FONT_BYTES_OR_SKIP(liberation, kLiberationRegular);
    FONT_BYTES_OR_SKIP(dejavu, kDejaVuRegular);
    PdfFontPair fonts = LoadPdfFonts({{kLiberationRegular, kLiberationBold}}, {{kDejaVuRegular, kDejaVuBold}});
    ASSERT_TRUE(fonts.regular.face);
    // These two checks guard the cases below: if Liberation had either glyph, no fallback would be
    // needed and the expected pieces would be wrong.
    ASSERT_EQ(fonts.regular.face->GlyphOf(U'\u2603'), 0u) << "Liberation Sans has no snowman";
    ASSERT_EQ(fonts.regular.face->GlyphOf(U'\u65E5'), 0u);

    struct Case {
        const char* name;
        const EmbeddedPdfFont* font;
        std::string text;
        std::vector<std::pair<std::string, std::size_t>> pieces;  // resource, glyph count
    };
    // F3 and F4 are the regular and bold faces of the first fallback. Neighbouring characters from
    // one face share a piece, so the snowman and the CJK character form a single F3 piece of two
    // glyphs between two F1 pieces. An empty text still gives one piece, with no glyphs.
    const std::vector<Case> cases = {
        {"the face's own", &fonts.regular, "Ab", {{"F1", 2}}},
        {"a snowman from DejaVu, CJK from its .notdef",
         &fonts.regular,
         "a\xE2\x98\x83\xE6\x97\xA5"
         "b",
         {{"F1", 1}, {"F3", 2}, {"F1", 1}}},
        {"bold takes the bold fallback", &fonts.bold, "\xE2\x98\x83", {{"F4", 1}}},
        {"a tab shows as a blank", &fonts.regular, "a\tb", {{"F1", 3}}},
        {"empty", &fonts.regular, "", {{"F1", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PdfTextPiece> pieces = EncodePdfText(c.font, c.text);
        ASSERT_EQ(pieces.size(), c.pieces.size());
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].resource, c.pieces[i].first);
            EXPECT_TRUE(pieces[i].glyphCodes);
            // Each glyph code takes two bytes, high byte first.
            EXPECT_EQ(pieces[i].bytes.size(), 2 * c.pieces[i].second);
        }
    }
    // The CJK character is DejaVu's .notdef: code 0 after the snowman.
    const std::vector<PdfTextPiece> mixed = EncodePdfText(&fonts.regular, "\xE2\x98\x83\xE6\x97\xA5");
    ASSERT_EQ(mixed.size(), 1u);
    // The first four hex digits are the snowman's code, so the rest belongs to the CJK character.
    EXPECT_EQ(Hex(mixed[0].bytes).substr(4), "0000");
    // The blank of "a\tb" is the face's space.
    EXPECT_EQ(Hex(EncodePdfText(&fonts.regular, "\t")[0].bytes), Hex(EncodePdfText(&fonts.regular, " ")[0].bytes));

    // Widths follow the face that draws each glyph.
    const double snowman = MeasurePdfUtf8Width("\xE2\x98\x83", 10.0, &fonts.regular);
    const std::shared_ptr<PdfFontFace> dejavuFace = PdfFontFace::Load(dejavu);
    EXPECT_NEAR(snowman, dejavuFace->Advance(dejavuFace->GlyphOf(U'\u2603')) * 10.0 / dejavuFace->UnitsPerEm(), 1e-9);
    // The width taken from the face and the width from the WinAnsi metrics must agree for text
    // both can express. The trailing newline adds no width.
    EXPECT_NEAR(MeasurePdfUtf8Width("caf\xC3\xA9\n", 10.0, &fonts.regular),
                MeasurePdfTextWidth(Utf8ToWinAnsi("caf\xC3\xA9"), 10.0, &fonts.regular), 1e-9);

    // Without a face: one WinAnsi piece in the record's resource.
    EmbeddedPdfFont helvetica = MakePdfFontRecord(true);
    // The é becomes the single byte E9 and the CJK character, which WinAnsi lacks, a question
    // mark. No fallback face steps in for a record without a face of its own.
    const std::vector<PdfTextPiece> plain = EncodePdfText(&helvetica, "caf\xC3\xA9 \xE6\x97\xA5");
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].resource, "F2");
    EXPECT_FALSE(plain[0].glyphCodes);
    EXPECT_EQ(plain[0].bytes, "caf\xE9 ?");
    EXPECT_EQ(EncodePdfText(nullptr, "x")[0].resource, "F1");

    // The shown pieces: a font switch where the resource changes.
    std::string out;
    // current is read and updated. Starting at F1, the first piece needs no Tf, the second
    // switches to F3, and the third stays there. Glyph codes are written in hex and plain bytes as
    // an escaped string.
    std::string current = "F1";
    AppendPdfTextPieces(
        out, {{"F1", true, std::string("\x00\x01", 2)}, {"F3", true, std::string("\x00\x02", 2)}, {"F3", false, "(a)"}},
        current, "9", &EscapePdfString);
    EXPECT_EQ(out, "<0001> Tj\n/F3 9 Tf\n<0002> Tj\n(\\(a\\)) Tj\n");
    EXPECT_EQ(current, "F3");

    // Written: the fallback faces that drew something get their objects
    // and resources; the others none.
    PdfObjectList objects;
    CapturedLog log;
    const std::map<std::string, std::size_t> resources = WritePdfFontObjects(objects, fonts, log.logger());
    // Four faces with two names each: the F name for shown text and the O name for its copy
    // without characters. F2 is listed although none of the pieces above used it.
    EXPECT_EQ(resources.size(), 8u);
    for (const char* name : {"F1", "F2", "F3", "F4", "O1", "O2", "O3", "O4"}) {
        EXPECT_EQ(resources.count(name), 1u) << name;
    }
    // Only F followed by a number is renamed; a bare F and the form name S7 come back unchanged.
    EXPECT_EQ(PdfOutlineResourceName("F3"), "O3");
    EXPECT_EQ(PdfOutlineResourceName("F"), "F");
    EXPECT_EQ(PdfOutlineResourceName("S7"), "S7");
    EXPECT_NE(objects.Body(resources.at("F3")).find("+DejaVuSans "), std::string::npos)
        << objects.Body(resources.at("F3"));
}

TEST(PdfFontFaces, FallbackListResource) {
    // The shipped file names no fallbacks: the built-in list, DejaVu first.
    EXPECT_FALSE(LoadPdfFallbackFonts(testsupport::SourceRoot() / "resources" / "pdf_fonts.json").has_value());
    const std::vector<PdfFontCandidate> builtIn = BuiltInPdfFallbackFonts();
    ASSERT_FALSE(builtIn.empty());
    EXPECT_EQ(builtIn.front().regular, kDejaVuRegular);
    EXPECT_EQ(builtIn.front().bold, kDejaVuBold);

    testsupport::TempDir dir;
    // An entry without a regular path is dropped, and a missing bold path becomes an empty string.
    // An empty expected list stands for no value being returned.
    const std::vector<std::pair<std::string, std::vector<PdfFontCandidate>>> files = {
        {R"({"fallbacks": [{"regular": "/a.ttf", "bold": "/b.ttf"}, {"regular": "/c.ttc"}, {"bold": "/d.ttf"}]})",
         {{"/a.ttf", "/b.ttf"}, {"/c.ttc", ""}}},
        {R"({"candidates": []})", {}},
        {R"({"fallbacks": 3})", {}},
        {"not json", {}},
    };
    for (const auto& [text, expected] : files) {
        ASSERT_TRUE(testsupport::WriteFileBytes(dir / "list.json", text));
        const auto list = LoadPdfFallbackFonts(dir / "list.json");
        EXPECT_EQ(list.has_value(), !expected.empty()) << text;
        if (list) {
            ASSERT_EQ(list->size(), expected.size()) << text;
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ((*list)[i].regular, expected[i].regular);
                EXPECT_EQ((*list)[i].bold, expected[i].bold);
            }
        }
    }

    // A fallback file that is one of the document's own faces is not
    // loaded again; one that does not exist is tried once.
    FONT_BYTES_OR_SKIP(dejavu, kDejaVuRegular);
    // The second argument names the files already in use as the document's own faces.
    PdfFallbackFaces faces({{kDejaVuRegular, ""}, {PathToUtf8String(dir / "none.ttf"), ""}}, {kDejaVuRegular});
    EXPECT_EQ(faces.FaceFor(U'\u2603', false), nullptr);
    EXPECT_EQ(faces.FirstFace(false), nullptr);
    // Both entries stay in the list although neither has a face, so a caller has to check face
    // before using one.
    ASSERT_EQ(faces.Entries().size(), 2u);
    EXPECT_FALSE(faces.Entries()[0]->face);
    EXPECT_FALSE(faces.Entries()[1]->face);
}

}  // namespace
