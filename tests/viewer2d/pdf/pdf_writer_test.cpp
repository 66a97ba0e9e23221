/*
 * Checks the PDF writer from the bottom up: number text, stream and page objects, the assembled
 * file, then writing to disk. Most file tests start from SampleDocument, which fills an object
 * list and returns the catalog's number through root; that pair then goes to SerializePdfDocument
 * for byte checks or to WritePdfDocument for a real file. Object numbers are the positions in the
 * list counted from 1, so the order of the Add calls decides the references expected in the text.
 * Outside tools read the written files as a second opinion, and tests depending on them or on a
 * German locale can skip.
 */
#include "viewer2d/pdf/pdf_writer.h"

#include <clocale>
#include <cmath>
#include <limits>
#include <random>
#include <csignal>
#include <locale>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include "pdf_check_tools.h"
#include "test_support.h"

namespace {

struct NumberCase {
    int precision;
    double value;
    const char* expected;
};

// Precision goes in unclamped: 7 gives the six decimals of 6, and -1 rounds to a whole number like
// 0. The sign survives rounding to zero, so -0.0004 gives "-0.000". 0.125 is exact in binary, a
// true tie at two decimals, and goes to the even digit, "0.12".
const std::vector<NumberCase> kNumberCases = {
    {3, 841.8897637795, "841.890"}, {3, -0.0004, "-0.000"},         {3, 12.0, "12.000"}, {3, 0.5, "0.500"},
    {7, 1.0 / 3.0, "0.333333"},     {6, 1.0 / 3.0, "0.333333"},     {-1, 2.6, "3"},      {0, 2.4, "2"},
    {0, -1234567.0, "-1234567"},    {3, 1e12, "1000000000000.000"}, {3, 1e-9, "0.000"},  {2, 0.125, "0.12"},
};

// Kept apart from its test so that the same table can run again under another global locale.
void ExpectNumberTable() {
    for (const NumberCase& c : kNumberCases) {
        EXPECT_EQ(FormatPdfNumber(c.precision, c.value), c.expected) << c.precision << " " << c.value;
    }
}

TEST(PdfNumbers, ClampKeepsPrecisionBetweenZeroAndSix) {
    const std::vector<std::pair<int, int>> cases = {{-5, 0}, {-1, 0}, {0, 0}, {3, 3}, {6, 6}, {7, 6}, {100, 6}};
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(ClampPdfPrecision(input), expected) << input;
    }
}

TEST(PdfNumbers, FixedDecimalsWithSignAndNoPointAtZero) {
    ExpectNumberTable();
    // PDF has no notation for NaN or infinity, so both must come out as a plain zero at the asked
    // precision.
    EXPECT_EQ(FormatPdfNumber(3, std::numeric_limits<double>::quiet_NaN()), "0.000");
    EXPECT_EQ(FormatPdfNumber(3, std::numeric_limits<double>::infinity()), "0.000");
}

// Drawing numbers: the fewest characters that keep the rounding to the
// precision, and the value they stand for reads back within half a unit of
// the last decimal for any magnitude.
TEST(PdfNumbers, ShortNumbersKeepTheRoundingWithFewestCharacters) {
    // Trailing zeros go only after a point: 999.9996 rounds to 1000.000 and becomes "1000",
    // keeping the zeros of the whole part. Unlike the fixed format, a value that rounds to zero
    // loses its sign, so -0.0004 gives "0". The empty expectation of 1e300 is never compared; the
    // loop handles that value separately.
    const struct {
        int precision;
        double value;
        const char* expected;
    } cases[] = {{3, 0.0, "0"},
                 {3, -0.0, "0"},
                 {3, -0.0004, "0"},
                 {3, 1.0, "1"},
                 {3, -2.0, "-2"},
                 {3, 1.5, "1.5"},
                 {3, 0.05, "0.05"},
                 {3, -0.0006, "-0.001"},
                 {3, 12.3456, "12.346"},
                 {3, 999.9996, "1000"},
                 {3, 595.276, "595.276"},
                 {0, 2.6, "3"},
                 {6, 0.1234565, "0.123457"},
                 {9, 1.25, "1.25"},
                 {-1, 7.4, "7"},
                 {3, 1e300, ""},
                 {3, std::numeric_limits<double>::quiet_NaN(), "0"},
                 {3, -std::numeric_limits<double>::infinity(), "0"}};
    for (const auto& c : cases) {
        // The starting "x" proves that the number is appended and that earlier text in the string
        // stays.
        std::string out = "x";
        AppendPdfShortNumber(out, c.precision, c.value);
        // 1e300 is written as a long run of digits without an exponent, so just its first digit
        // and the absence of a point are checked.
        if (c.value == 1e300) {
            EXPECT_EQ(out.find('.'), std::string::npos) << "no trailing point";
            EXPECT_EQ(out.substr(0, 2), "x1");
            continue;
        }
        EXPECT_EQ(out, std::string("x") + c.expected) << c.value;
    }
    // The fixed seed makes a failing value come back on the next run.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> magnitude(-7.0, 7.0);
    // The exponent is drawn evenly, so sizes from 1e-7 to 1e7 are equally represented, including
    // many that round to zero at three decimals. Odd rounds are negative.
    for (int i = 0; i < 2000; ++i) {
        const double value = std::pow(10.0, magnitude(random)) * (i % 2 ? -1.0 : 1.0);
        std::string out;
        AppendPdfShortNumber(out, 3, value);
        ASSERT_NE(out.back(), '.');
        // A final zero is wasteful only behind a point; in "1000" it belongs to the value.
        if (out.find('.') != std::string::npos) {
            ASSERT_NE(out.back(), '0') << out;
        }
        // 0.0005 is half a unit of the third decimal. The relative term allows for the rounding of
        // doubles, which matters for the large values.
        EXPECT_LE(std::fabs(std::stod(out) - value), 0.0005 + std::fabs(value) * 1e-15) << out;
        // The short and the fixed form must round alike. For -0.0004 they read "0" and "-0.000",
        // which still compare equal as doubles.
        EXPECT_EQ(std::stod(out), std::stod(FormatPdfNumber(3, value)) + 0.0) << value;
    }
}

TEST(PdfNumbers, GermanLocaleChangesNothing) {
    // German writes a decimal comma, which would break PDF syntax, so the table must give the same
    // points with this locale in place.
    testsupport::ScopedGlobalLocale german("de_DE.UTF-8");
    if (!german.ok()) {
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    }
    ExpectNumberTable();
}

// A document of one font, two forms (one of them empty) and a content
// stream, as the exports build it.
PdfObjectList SampleDocument(bool compress, std::size_t& root) {
    // The same compress flag goes into the options and the direct stream calls, so the page
    // content and the forms agree.
    PdfExportOptions options;
    options.compress = compress;
    PdfObjectList objects;
    // The font becomes object 1, the forms 2 and 3. The page tail then adds content 4, page 5,
    // page tree 6 and catalog 7, so root ends as 7.
    const std::size_t font =
        objects.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const std::size_t form = objects.Add(
        BuildPdfStreamObject(" /Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 m\n10 10 l\nS\n", compress));
    const std::size_t empty =
        objects.Add(BuildPdfStreamObject(" /Type /XObject /Subtype /Form /BBox [0 0 10 10]", "", compress));
    // One font object serves as both /F1 and /F2.
    const std::string resources = BuildPdfPageResources(font, font, {{"S1", form}, {"S2", empty}});
    root = BuildPdfPageTail(objects, options, 3, "q\n/S1 Do\nQ\n/S2 Do\nBT\n/F1 12.000 Tf\n10 10 Td\n(Hi) Tj\nET\n",
                            resources);
    return objects;
}

// Reads decimal digits from at up to the first other character or the end of the text, and gives 0
// if there are none. Leading zeros do no harm, so "0000000017 00000 n" reads as 17.
std::uint64_t ParseNumber(const std::string& text, std::size_t at) {
    std::uint64_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
        ++at;
    }
    return value;
}

TEST(PdfDocument, CrossReferenceAndTrailerPointAtTheirBytes) {
    for (const bool compress : {true, false}) {
        std::size_t root = 0;
        const PdfObjectList objects = SampleDocument(compress, root);
        std::string bytes;
        ASSERT_TRUE(SerializePdfDocument(objects, root, bytes));
        const std::size_t n = objects.Size();
        EXPECT_EQ(root, n) << "the catalog is the last object";
        EXPECT_EQ(bytes.rfind("%PDF-1.4\n", 0), 0u);

        // Searched from the end, because the last startxref is the one a reader follows. The 10
        // added below is the length of "startxref\n".
        const std::size_t startxrefAt = bytes.rfind("startxref\n");
        ASSERT_NE(startxrefAt, std::string::npos);
        const std::uint64_t xref = ParseNumber(bytes, startxrefAt + 10);
        ASSERT_EQ(bytes.compare(xref, 5, "xref\n"), 0);
        const std::string header = "xref\n0 " + std::to_string(n + 1) + "\n";
        ASSERT_EQ(bytes.compare(xref, header.size(), header), 0);
        // Entries are exactly 20 bytes: a ten-digit offset, a space, a five-digit generation, a
        // space, a letter, a space and a newline. Entry 0 heads the free list, so object i sits at
        // entries + 20 * i. With 7 objects there are 8 entries, and the trailer starts 160 bytes
        // on.
        const std::size_t entries = xref + header.size();
        EXPECT_EQ(bytes.substr(entries, 20), "0000000000 65535 f \n");
        for (std::size_t i = 1; i <= n; ++i) {
            const std::string entry = bytes.substr(entries + 20 * i, 20);
            ASSERT_EQ(entry.size(), 20u);
            EXPECT_EQ(entry.substr(10), " 00000 n \n");
            const std::uint64_t offset = ParseNumber(entry, 0);
            const std::string objectLine = std::to_string(i) + " 0 obj\n";
            EXPECT_EQ(bytes.compare(offset, objectLine.size(), objectLine), 0) << "object " << i;
        }
        EXPECT_EQ(bytes.compare(entries + 20 * (n + 1), 8, "trailer\n"), 0);
        EXPECT_NE(bytes.find("<< /Size " + std::to_string(n + 1) + " /Root " + std::to_string(root) + " 0 R >>"),
                  std::string::npos);
        // Guards the subtraction below, which would wrap around for a shorter string.
        ASSERT_GE(bytes.size(), 6u);
        EXPECT_EQ(bytes.substr(bytes.size() - 6), "\n%%EOF");
        EXPECT_EQ(bytes.find("/Info"), std::string::npos);
        EXPECT_EQ(bytes.find("/ID"), std::string::npos);
        EXPECT_EQ(bytes.find("/Filter") != std::string::npos, compress);
    }
}

TEST(PdfDocument, StreamBodiesAndPageTail) {
    // The length counts the data alone, here 6 bytes with its newline; endstream follows directly,
    // with no line break added.
    EXPECT_EQ(BuildPdfStreamObject({}, "0 0 m\n", false), "<< /Length 6 >>\nstream\n0 0 m\nendstream");
    // Empty data is no zlib stream: it is written without a filter.
    EXPECT_EQ(BuildPdfStreamObject({}, "", true), "<< /Length 0 >>\nstream\nendstream");

    const std::string data(2000, 'a');
    const std::string body = BuildPdfStreamObject(" /Type /XObject", data, true);
    const std::string prefix = "<< /Type /XObject /Length ";
    ASSERT_EQ(body.rfind(prefix, 0), 0u);
    const std::size_t length = ParseNumber(body, prefix.size());
    const std::string afterLength = " /Filter /FlateDecode >>\nstream\n";
    // The data offset depends on how many digits the length has, so it is computed from the parsed
    // value. The 9 in the size check is the length of "endstream", which shows that nothing else
    // follows the compressed bytes.
    const std::size_t dataAt = prefix.size() + std::to_string(length).size() + afterLength.size();
    ASSERT_EQ(body.compare(dataAt - afterLength.size(), afterLength.size(), afterLength), 0);
    ASSERT_EQ(body.size(), dataAt + length + 9);
    EXPECT_EQ(body.substr(body.size() - 9), "endstream");
    std::string inflated(data.size(), '\0');
    // Goes in as the room available and comes back as the number of bytes written.
    uLongf inflatedLength = inflated.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &inflatedLength,
                         reinterpret_cast<const Bytef*>(body.data() + dataAt), length),
              Z_OK);
    EXPECT_EQ(inflated.substr(0, inflatedLength), data);

    EXPECT_EQ(BuildPdfPageResources(3, 6, {}), "<< /Font << /F1 3 0 R /F2 6 0 R >> >>");
    EXPECT_EQ(BuildPdfPageResources(3, 3, {{"S7", 9}}),
              "<< /Font << /F1 3 0 R /F2 3 0 R >> /XObject << /S7 9 0 R >> >>");

    PdfObjectList objects;
    // A placeholder takes number 1, so the tail occupies 2 to 5: content, page, page tree,
    // catalog. The page must name its parent as 4 before that object is added.
    objects.Add("<< >>");
    PdfExportOptions options;
    options.compress = false;
    EXPECT_EQ(BuildPdfPageTail(objects, options, 3, "S\n", "<< >>"), 5u);
    EXPECT_EQ(objects.Body(2), "<< /Length 2 >>\nstream\nS\nendstream");
    EXPECT_EQ(objects.Body(3),
              "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 595.276 841.890] /Contents 2 0 R /Resources << >> >>");
    EXPECT_EQ(objects.Body(4), "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    EXPECT_EQ(objects.Body(5), "<< /Type /Catalog /Pages 4 0 R >>");
}

TEST(PdfDocument, DeflateIsLevelOneZlib) {
    // The old text must be gone even when there is nothing to compress.
    std::string out = "old";
    std::string error;
    ASSERT_TRUE(DeflatePdfStream("", out, error));
    EXPECT_TRUE(out.empty());
    const std::string data = "1 0 0 RG\n0 0 m\n10 10 l\nS\n";
    ASSERT_TRUE(DeflatePdfStream(data, out, error));
    // compressBound gives the worst-case size; length then shrinks to the real one and the buffer
    // is cut to it. Comparing bytes, not just inflated text, pins the compression level.
    std::string expected(compressBound(data.size()), '\0');
    uLongf length = expected.size();
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(expected.data()), &length, reinterpret_cast<const Bytef*>(data.data()),
                        data.size(), 1),
              Z_OK);
    expected.resize(length);
    EXPECT_EQ(out, expected);
    EXPECT_TRUE(error.empty());
}

TEST(PdfDocument, CheckersAcceptTheFile) {
    for (const bool compress : {true, false}) {
        testsupport::TempDir dir;
        std::size_t root = 0;
        const PdfObjectList objects = SampleDocument(compress, root);
        const auto path = dir / "sample.pdf";
        const PdfExportResult result = WritePdfDocument(path, objects, root);
        ASSERT_TRUE(result.ok) << result.message;
        EXPECT_TRUE(result.message.empty());

        CORVALUME_RUN_TOOL_OR_SKIP(qpdf, "qpdf", "--check", path);
        EXPECT_EQ(qpdf.exitCode, 0) << qpdf.output;
        EXPECT_EQ(qpdf.output.find("WARNING"), std::string::npos) << qpdf.output;

        // Drawing makes the tool interpret the content stream and the forms, which a structure
        // check alone does not do.
        CORVALUME_RUN_TOOL_OR_SKIP(mutool, "mutool", "draw -o /dev/null", path);
        EXPECT_EQ(mutool.exitCode, 0) << mutool.output;
        EXPECT_EQ(testsupport::MutoolComplaints(mutool.output), "") << "compress " << compress;
    }
}

TEST(PdfDocument, WriteFailuresAreReportedAndKeepTheOldFile) {
    std::size_t root = 0;
    const PdfObjectList objects = SampleDocument(true, root);

    // A full device: the write fails after a successful open.
    const PdfExportResult full = WritePdfDocument("/dev/full", objects, root);
    EXPECT_FALSE(full.ok);
    EXPECT_EQ(full.message, "Unable to open the destination file for writing.");

    testsupport::TempDir dir;
    const PdfExportResult missing = WritePdfDocument(dir / "no-such-folder" / "plan.pdf", objects, root);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.message, "Unable to open the destination file for writing.");
    EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));

    // A write that fails midway (the file size limit) leaves the earlier
    // PDF as it was and no temporary file behind.
    const auto path = dir / "plan.pdf";
    const std::string old = "%PDF-1.4\nold\n%%EOF";
    ASSERT_TRUE(testsupport::WriteFileBytes(path, old));
    PdfObjectList big;
    // 64 KiB is well over the 4096-byte limit set below, so the write cannot complete.
    big.Add(std::string(64 * 1024, 'x'));
    // By default SIGXFSZ ends the process. Once ignored, the oversized write returns an error that
    // the writer can report.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    // Only the soft limit drops; the hard limit stays, so the process may raise it back without
    // privileges.
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const PdfExportResult cut = WritePdfDocument(path, big, 1);
    // Limit and handler are restored before the checks, so a failed check cannot carry them into
    // later tests.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.message, "Unable to open the destination file for writing.");
    EXPECT_EQ(testsupport::ReadFileBytes(path), old);
    // A leftover temporary file would show up as a second name, whatever it is called.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"plan.pdf"});
}

TEST(PdfDocument, InformationDictionaryAndTextStrings) {
    // Plain ASCII becomes a literal with parentheses and backslashes escaped. Other text, even a
    // newline, becomes hexadecimal UTF-16BE behind the mark FEFF. U+1F600 needs a surrogate pair:
    // less 0x10000 it is 0xF600, giving D83D and DE00. The invalid byte FF turns into FFFD. One
    // literal is split before "d" because the letter would otherwise be read as part of the hex
    // escape.
    const std::vector<std::pair<std::string, std::string>> strings = {
        {"plan", "(plan)"},
        {"a(b)\\c", "(a\\(b\\)\\\\c)"},
        {"", "()"},
        {"\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "<FEFF014100F30064017A>"},
        {"\xF0\x9F\x98\x80", "<FEFFD83DDE00>"},
        {"a\nb", "<FEFF0061000A0062>"},
        {"\xFF", "<FEFFFFFD>"},
    };
    for (const auto& [utf8, written] : strings) {
        EXPECT_EQ(PdfTextString(utf8), written) << utf8;
    }
    // Fourteen digits for date and time to the second, with Z for UTC; the pattern holds for years
    // 2000 to 2099.
    EXPECT_TRUE(std::regex_match(PdfDateNow(), std::regex("D:20[0-9]{12}Z")));

    PdfExportOptions options;
    // Without a title in the options, the file name serves, stripped of folder and extension.
    EXPECT_EQ(PdfExportTitle(options, "/tmp/Main stage.pdf"), "Main stage");
    options.title = "Rig";
    EXPECT_EQ(PdfExportTitle(options, "/tmp/Main stage.pdf"), "Rig");

    std::size_t root = 0;
    PdfObjectList objects = SampleDocument(true, root);
    // A separate list with a fixed date allows an exact comparison of the dictionary.
    PdfObjectList named;
    const std::size_t info = AddPdfDocumentInfo(named, {"T\xC3\xBCr", "Corvalume", "D:20260102030405Z"});
    EXPECT_EQ(named.Body(info), "<< /Title <FEFF005400FC0072> /Creator (Corvalume) /Producer (Corvalume) /CreationDate "
                                "(D:20260102030405Z) >>");
    EXPECT_EQ(named.Info(), info);
    // The date is left empty here, yet pdfinfo must still find a creation date below.
    const std::size_t number = AddPdfDocumentInfo(objects, {"Plot", "Corvalume", ""});
    // The sample already has a page tail, so this adds a second one and root moves to its catalog.
    // The dictionary is object 8 and the new tail 9 to 12; the trailer must name both 12 and 8.
    root = BuildPdfPageTail(objects, options, 3, "S\n", "<< >>");
    std::string bytes;
    ASSERT_TRUE(SerializePdfDocument(objects, root, bytes));
    EXPECT_NE(bytes.find("/Root " + std::to_string(root) + " 0 R /Info " + std::to_string(number) + " 0 R >>"),
              std::string::npos);
    testsupport::TempDir dir;
    const auto path = dir / "named.pdf";
    ASSERT_TRUE(WritePdfDocument(path, objects, root).ok);
    CORVALUME_RUN_TOOL_OR_SKIP(pdfinfo, "pdfinfo", "", path);
    EXPECT_NE(pdfinfo.output.find("Title:           Plot\n"), std::string::npos) << pdfinfo.output;
    EXPECT_NE(pdfinfo.output.find("Creator:         Corvalume\n"), std::string::npos) << pdfinfo.output;
    EXPECT_NE(pdfinfo.output.find("CreationDate:"), std::string::npos) << pdfinfo.output;
    CORVALUME_RUN_TOOL_OR_SKIP(qpdf, "qpdf", "--check", path);
    EXPECT_EQ(qpdf.exitCode, 0) << qpdf.output;
}

}  // namespace
