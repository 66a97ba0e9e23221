#include "viewer2d/pdf/pdf_fonts.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <tuple>
#include <sstream>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include "core/base/logger.h"
#include "core/base/path_utils.h"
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

std::uint32_t GetU16(const std::string& d, std::size_t at) {
    return (static_cast<unsigned char>(d[at]) << 8) | static_cast<unsigned char>(d[at + 1]);
}
std::uint32_t GetU32(const std::string& d, std::size_t at) { return (GetU16(d, at) << 16) | GetU16(d, at + 2); }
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
    const std::uint32_t numTables = GetU16(font, 4);
    for (std::uint32_t i = 0; i < numTables; ++i) {
        if (font.compare(12 + 16 * i, 4, tag) == 0) {
            return 12 + 16 * i;
        }
    }
    ADD_FAILURE() << "no table " << tag;
    return 0;
}
std::size_t TableOffset(const std::string& font, const char* tag) {
    return GetU32(font, DirectoryEntry(font, tag) + 8);
}

using testsupport::CapturedLog;

std::size_t CountContaining(const std::vector<std::string>& lines, const std::string& text) {
    std::size_t n = 0;
    for (const std::string& line : lines) {
        n += line.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
}

std::string NormalizeBlanks(const std::string& text) {
    std::string out;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        out += (out.empty() ? "" : " ") + word;
    }
    return out;
}

// Writes a one-page document with the fonts set up from `candidates`.
PdfFontPair WriteFontDocument(const std::vector<PdfFontCandidate>& candidates, const std::filesystem::path& path,
                              Logger& logger, PdfObjectList& objects) {
    PdfFontPair fonts = SetUpPdfFonts(objects, candidates, logger);
    PdfExportOptions options;
    const std::string content = "BT\n/F1 12.000 Tf\n10.000 10.000 Td\n(Regular) Tj\nET\n"
                                "BT\n/F2 12.000 Tf\n10.000 30.000 Td\n(Bold) Tj\nET\n";
    const std::size_t root = BuildPdfPageTail(
        objects, options, 3, content, BuildPdfPageResources(fonts.regular.objectNumber, fonts.bold.objectNumber, {}));
    const PdfExportResult result = WritePdfDocument(path, objects, root);
    EXPECT_TRUE(result.ok) << result.message;
    return fonts;
}

TEST(PdfFonts, BothFacesEmbeddedWhole) {
    FONT_BYTES_OR_SKIP(regular, kLiberationRegular);
    FONT_BYTES_OR_SKIP(bold, kLiberationBold);
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "r.ttf", regular));
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "b.ttf", bold));
    CapturedLog log;
    PdfObjectList objects;
    const auto path = dir / "fonts.pdf";
    const PdfFontPair fonts =
        WriteFontDocument({{PathToUtf8String((dir / "missing.ttf")), PathToUtf8String(dir / "missing-bold.ttf")},
                           {PathToUtf8String(dir / "r.ttf"), PathToUtf8String(dir / "b.ttf")}},
                          path, log.logger(), objects);
    EXPECT_EQ(objects.Size(), 6u + 4u);
    EXPECT_EQ(fonts.regular.objectNumber, 3u);
    EXPECT_EQ(fonts.bold.objectNumber, 6u);
    EXPECT_TRUE(fonts.regular.embedded);
    EXPECT_TRUE(fonts.bold.embedded);
    EXPECT_EQ(CountContaining(log.Lines(), "falling back"), 0u);
    EXPECT_NE(objects.Body(8).find("/Resources << /Font << /F1 3 0 R /F2 6 0 R >> >>"), std::string::npos)
        << objects.Body(8);

    // The font file is the whole file, uncompressed, with one added line feed.
    const std::string& file = objects.Body(1);
    const std::string head = "<< /Length " + std::to_string(regular.size() + 1) + " /Length1 " +
                             std::to_string(regular.size()) + " >>\nstream\n";
    ASSERT_EQ(file.rfind(head, 0), 0u);
    EXPECT_EQ(file.substr(head.size()), regular + "\nendstream");
    EXPECT_NE(objects.Body(2).find("/FontName /CorvalumeSans /Flags 32"), std::string::npos);
    EXPECT_NE(objects.Body(2).find("/FontFile2 1 0 R"), std::string::npos);
    EXPECT_NE(objects.Body(3).find("/BaseFont /CorvalumeSans /FirstChar 32 /LastChar 255"), std::string::npos);
    EXPECT_NE(objects.Body(3).find("/FontDescriptor 2 0 R /Encoding /WinAnsiEncoding >>"), std::string::npos);
    EXPECT_NE(objects.Body(6).find("/BaseFont /CorvalumeSansBold "), std::string::npos);

    CORVALUME_RUN_TOOL_OR_SKIP(pdffonts, "pdffonts", "", path);
    const std::string listing = NormalizeBlanks(pdffonts.output);
    EXPECT_NE(listing.find("CorvalumeSans TrueType WinAnsi yes no"), std::string::npos) << pdffonts.output;
    EXPECT_NE(listing.find("CorvalumeSansBold TrueType WinAnsi yes no"), std::string::npos) << pdffonts.output;
    CORVALUME_RUN_TOOL_OR_SKIP(qpdf, "qpdf", "--check", path);
    EXPECT_EQ(qpdf.exitCode, 0) << qpdf.output;
    EXPECT_EQ(qpdf.output.find("WARNING"), std::string::npos) << qpdf.output;
}

TEST(PdfFonts, MissingBoldSharesTheRegularObjects) {
    FONT_BYTES_OR_SKIP(regular, kLiberationRegular);
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "r.ttf", regular));
    CapturedLog log;
    PdfObjectList objects;
    const PdfFontPair fonts = WriteFontDocument({{PathToUtf8String(dir / "r.ttf"), PathToUtf8String(dir / "b.ttf")}},
                                                dir / "fonts.pdf", log.logger(), objects);
    EXPECT_EQ(objects.Size(), 3u + 4u);
    EXPECT_EQ(fonts.regular.objectNumber, 3u);
    EXPECT_EQ(fonts.bold.objectNumber, 3u);
    EXPECT_TRUE(fonts.bold.embedded);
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
    EXPECT_EQ(objects.Body(1), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    EXPECT_EQ(fonts.regular.objectNumber, 1u);
    EXPECT_EQ(fonts.bold.objectNumber, 1u);
    EXPECT_FALSE(fonts.regular.embedded);
    EXPECT_FALSE(fonts.bold.embedded);
    EXPECT_EQ(fonts.regular.baseFontName, "Helvetica");
    const auto lines = log.Lines();
    EXPECT_EQ(CountContaining(lines, "PDF export: falling back to Type1 Helvetica (embedded font not found)"), 1u);
    EXPECT_EQ(CountContaining(lines, "falling back"), 1u);
    CORVALUME_RUN_TOOL_OR_SKIP(qpdf, "qpdf", "--check", path);
    EXPECT_EQ(qpdf.exitCode, 0) << qpdf.output;
}

TEST(PdfFonts, DejaVuCapHeightIsTheAscender) {
    FONT_BYTES_OR_SKIP(dejavu, kDejaVuRegular);
    // DejaVu's OS/2 table is version 1, 86 bytes: too short for a cap height.
    const std::size_t os2 = DirectoryEntry(dejavu, "OS/2");
    ASSERT_EQ(GetU32(dejavu, os2 + 12), 86u);
    ASSERT_EQ(GetU16(dejavu, GetU32(dejavu, os2 + 8)), 1u);
    TrueTypeFontMetrics metrics;
    ASSERT_TRUE(ParseTrueTypeFontData(dejavu, metrics));
    EXPECT_EQ(metrics.capHeight, metrics.ascender);
    EXPECT_GT(metrics.ascender, 0);

    FONT_BYTES_OR_SKIP(liberation, kLiberationRegular);
    ASSERT_TRUE(ParseTrueTypeFontData(liberation, metrics));
    EXPECT_NE(metrics.capHeight, metrics.ascender) << "Liberation's OS/2 table has a cap height";
}

TEST(PdfFonts, WidthsMatchFreeTypeAdvances) {
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    for (const char* file : {kLiberationRegular, kLiberationBold, kDejaVuRegular, kDejaVuBold}) {
        const std::string bytes = testsupport::ReadFileBytes(file);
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
            const FT_UInt glyph = (unicode == 0 && c != 0) ? 0 : FT_Get_Char_Index(face, unicode);
            ASSERT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE), 0);
            const long advance = face->glyph->metrics.horiAdvance;
            EXPECT_EQ(metrics.advances[c], advance) << file << " code " << c;
            EXPECT_EQ(metrics.widths[c], std::lround(advance * 1000.0 / face->units_per_EM)) << file << " " << c;
        }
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

struct Corruption {
    const char* name;
    std::function<void(std::string&)> apply;
};

const std::vector<Corruption> kCorruptions = {
    {"truncated to 11 bytes", [](std::string& f) { f.resize(11); }},
    {"a table past the end of the file",
     [](std::string& f) { PutU32(f, DirectoryEntry(f, "head") + 8, static_cast<std::uint32_t>(f.size() - 10)); }},
    {"a directory longer than the file",
     [](std::string& f) {
         PutU16(f, 4, 0xFFFF);
         f.resize(12 + 16 * 3);
     }},
    {"cmap renamed", [](std::string& f) { f[DirectoryEntry(f, "cmap") + 3] = 'q'; }},
    {"(3,1) changed to (3,2)",
     [](std::string& f) {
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
        std::string broken = liberation;
        c.apply(broken);
        TrueTypeFontMetrics metrics;
        EXPECT_FALSE(ParseTrueTypeFontData(broken, metrics));
        EXPECT_FALSE(metrics.loaded);
        EXPECT_TRUE(metrics.fontData.empty());

        testsupport::TempDir dir;
        ASSERT_TRUE(testsupport::WriteFileBytes(dir / "broken.ttf", broken));
        ASSERT_TRUE(testsupport::WriteFileBytes(dir / "dejavu.ttf", dejavu));
        const std::string brokenPath = PathToUtf8String(dir / "broken.ttf");

        // To the next candidate.
        EmbeddedPdfFont next = MakePdfFontRecord(false);
        ASSERT_TRUE(
            LoadPdfFontMetrics(next, false, {{brokenPath, brokenPath}, {PathToUtf8String(dir / "dejavu.ttf"), ""}}));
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
    ASSERT_TRUE(testsupport::WriteFileBytes(PathFromUtf8(name), "x"));
    const std::vector<PdfFontCandidate> list = {{PathToUtf8String(dir / "none.ttf"), ""}, {name, name}};
    EXPECT_EQ(FindPdfFontFile(false, list), PathFromUtf8(name));
    EXPECT_EQ(FindPdfFontFile(true, list), PathFromUtf8(name));
    EXPECT_TRUE(FindPdfFontFile(false, {{PathToUtf8String(dir / "none.ttf"), ""}}).empty());
}

struct WinAnsiCase {
    const char* name;
    std::string input;
    std::vector<int> expected;
};

TEST(PdfFonts, Utf8ToWinAnsi) {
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
            bytes.push_back(static_cast<unsigned char>(b));
        }
        EXPECT_EQ(bytes, c.expected) << c.name;
    }
}

TEST(PdfFonts, MeasureAndSelect) {
    EmbeddedPdfFont fallback = MakePdfFontRecord(false);
    EXPECT_DOUBLE_EQ(MeasurePdfTextWidth("0123456789", 10.0, nullptr), 60.0);
    EXPECT_DOUBLE_EQ(MeasurePdfTextWidth("01234\n6789", 10.0, &fallback), 60.0);

    EmbeddedPdfFont embedded = MakePdfFontRecord(false);
    embedded.embedded = true;
    embedded.metrics.unitsPerEm = 2000;
    embedded.metrics.advances.fill(1000);
    EXPECT_DOUBLE_EQ(MeasurePdfTextWidth("01234\n6789", 10.0, &embedded), 45.0);

    EmbeddedPdfFont bold = MakePdfFontRecord(true);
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

}  // namespace
