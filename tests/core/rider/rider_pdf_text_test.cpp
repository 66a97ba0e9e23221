// Rider files: text files read whole, PDF pages joined in reading order, on
// pieces of a fake source and on PDFs written in the test with PoDoFo, cairo
// and by hand.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/rider/rider_importer.h"
#include "core/rider/rider_pdf_text.h"
#include "rider_test_pdfs.h"
#include "test_support.h"

namespace {

using rider::RiderPdfBox;
using rider::RiderPdfTextPiece;
using ridertest::DrawnText;
using ridertest::HelveticaWidth;

namespace fs = std::filesystem;

// Leaves box at its default, so the join has only the piece's own x, y and length to go by. A
// piece ends at x + length: "LX1:" at 10 with length 20 ends at 30, and the gaps in the tables
// below are counted from there. y grows upwards, so a larger y stands higher on the page.
RiderPdfTextPiece Piece(std::string text, double x, double y, double length) {
    RiderPdfTextPiece piece;
    piece.utf8 = std::move(text);
    piece.x = x;
    piece.y = y;
    piece.length = length;
    return piece;
}

// Sets the own length to 0 on purpose of the comparison: own values and box then give different
// gaps, and a result shows which of the two was used.
RiderPdfTextPiece BoxedPiece(std::string text, double x, double y, RiderPdfBox box) {
    RiderPdfTextPiece piece = Piece(std::move(text), x, y, 0.0);
    piece.box = box;
    return piece;
}

// Pages of pieces as a library would hand them out; a page index in
// `throwAt` throws.
class FakeSource : public rider::RiderPdfTextSource {
public:
    // Takes one inner vector per page. The default -1 equals no page index, so without a second
    // argument PagePieces doesn't throw.
    explicit FakeSource(std::vector<std::vector<RiderPdfTextPiece>> pages, int throwAt = -1)
        : pages_(std::move(pages)), throwAt_(throwAt) {}
    // Writes a reason only when it fails. failOpen_ has to be set before the source is handed to
    // ExtractPdfText, since the answer is read at this call.
    bool Open(const std::string&, std::string& reason) override {
        if (failOpen_)
            reason = "bad xref";
        return !failOpen_;
    }
    int PageCount() const override { return static_cast<int>(pages_.size()); }
    // Compares with throwAt_ before it touches pages_, and returns a copy, so a page can be read
    // again. The index isn't checked: a caller has to stay below PageCount().
    std::vector<RiderPdfTextPiece> PagePieces(int page) override {
        if (page == throwAt_)
            throw std::runtime_error("broken content stream");
        return pages_[page];
    }
    bool failOpen_ = false;

private:
    std::vector<std::vector<RiderPdfTextPiece>> pages_;
    int throwAt_;
};

// Everything written to a temporary error stream.
class ErrorStream {
public:
    ErrorStream() : file_(std::tmpfile()) {}
    // Closing a std::tmpfile() handle also removes its file. The object owns the handle; get()
    // only lends it, so the code that writes to it must not close it.
    ~ErrorStream() { std::fclose(file_); }
    std::FILE* get() { return file_; }
    // Returns everything written since construction, not just what is new since the last call. A
    // test can therefore check for "" first and for the full list of messages later, on the same
    // stream.
    std::string Text() {
        // Output still in the buffer has to be flushed before the stream turns from writing to
        // reading.
        std::fflush(file_);
        std::rewind(file_);
        std::string text;
        char buffer[512];
        std::size_t got;
        // Reads until fread gives 0, which leaves the position at the end of the file. C allows
        // writing straight after a read that met the end, so later messages are appended behind
        // the earlier ones.
        while ((got = std::fread(buffer, 1, sizeof(buffer), file_)) > 0)
            text.append(buffer, got);
        return text;
    }

private:
    std::FILE* file_;
};

// Makes a fresh source and a fresh stream on each call and replaces errors, so the caller sees the
// messages of this one extraction, even when it passes the same string again.
std::string ExtractWithErrors(const fs::path& path, std::string& errors) {
    std::unique_ptr<rider::RiderPdfTextSource> source = rider::MakePopplerPdfTextSource();
    ErrorStream stream;
    std::string text = rider::ExtractPdfText(path.string(), *source, stream.get());
    errors = stream.Text();
    return text;
}

TEST(RiderPdfJoin, PiecesOfOnePage) {
    struct Row {
        const char* name;
        std::vector<RiderPdfTextPiece> pieces;
        std::string expected;
    };
    // The gap is the next x minus the end of the piece before. 35 - 30 = 5 gives a blank, 31 - 30
    // = 1 nothing, and 22 - 20 = 2 still nothing, so a blank needs more than 2. 34 - 20 = 14 is a
    // blank and 36 - 20 = 16 a tab, but with boxes 20 high a gap of 45 - 20 = 25 is still a blank.
    // Where the box wins, 10 + 50 = 60 leaves a gap of 2, while the own length of 0 would leave
    // 52.
    const std::vector<Row> rows = {
        {"gap of 5 is a blank", {Piece("LX1:", 10, 700, 20), Piece("12 Acme Wash", 35, 700, 60)}, "LX1: 12 Acme Wash"},
        {"gap of 1 joins", {Piece("LX1:", 10, 700, 20), Piece("12 Acme Wash", 31, 700, 60)}, "LX1:12 Acme Wash"},
        {"gap of exactly 2 joins", {Piece("a", 10, 700, 10), Piece("b", 22, 700, 5)}, "ab"},
        {"higher first whatever x", {Piece("low", 10, 700, 10), Piece("high", 300, 703, 10)}, "high\nlow"},
        {"close heights left to right", {Piece("right", 300, 701.5, 10), Piece("left", 10, 700, 10)}, "left\tright"},
        {"a gap of 14 is a blank", {Piece("a", 10, 700, 10), Piece("b", 34, 700, 5)}, "a b"},
        {"a column gap is a tab", {Piece("12", 10, 700, 10), Piece("Robe Spiider", 36, 700, 50)}, "12\tRobe Spiider"},
        {"a tall text needs a wider gap for a column",
         {BoxedPiece("a", 10, 700, {10, 700, 10, 20}), BoxedPiece("b", 45, 700, {45, 700, 5, 20})},
         "a b"},
        {"box wins over the own values",
         {BoxedPiece("a", 10, 700, {10, 700, 50, 10}), BoxedPiece("b", 62, 700, {62, 700, 5, 10})},
         "ab"},
        // The order uses the own y (700 and 702.5 are on two lines: the higher
        // first, though it stands further right), the join the box y (both
        // 700: no line feed between them).
        {"order by own y, join by box y",
         {BoxedPiece("second", 10, 700, {10, 700, 20, 10}), BoxedPiece("first", 100, 702.5, {100, 700, 20, 10})},
         "firstsecond"},
        {"no pieces", {}, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(rider::JoinPdfPage(row.pieces), row.expected) << row.name;
}

TEST(RiderPdfJoin, PagesNulBytesAndFailures) {
    // Pages are joined by one line feed, and an empty page keeps its place: "a", "" and "c" give
    // two line feeds in a row.
    FakeSource three({{Piece("a", 0, 0, 5)}, {}, {Piece("c", 0, 0, 5)}});
    ErrorStream errors;
    EXPECT_EQ(rider::ExtractPdfText("three.pdf", three, errors.get()), "a\n\nc");

    // The length 5 is passed because a string built from the bare literal would end at the NUL.
    // The expected text has lost the NUL but kept the letters on both sides, and its last line
    // feed comes from the empty second page.
    FakeSource nul({{Piece(std::string("ab\0cd", 5), 0, 0, 5)}, {}});
    EXPECT_EQ(rider::ExtractPdfText("nul.pdf", nul, errors.get()), "abcd\n");
    EXPECT_EQ(errors.Text(), "");

    FakeSource closed(std::vector<std::vector<RiderPdfTextPiece>>(1));
    closed.failOpen_ = true;
    EXPECT_EQ(rider::ExtractPdfText("closed.pdf", closed, errors.get()), "");
    // Page 0 can be read and page 1 throws. The result is "" and not "a": a failure part of the
    // way drops the pages already read.
    FakeSource throwing({{Piece("a", 0, 0, 5)}, {Piece("b", 0, 0, 5)}}, 1);
    EXPECT_EQ(rider::ExtractPdfText("throwing.pdf", throwing, errors.get()), "");
    // Both failures went to the same stream, so this one comparison checks their order, the path
    // as it was passed in, and that each gives exactly one line.
    EXPECT_EQ(errors.Text(), "Poppler failed to extract text from 'closed.pdf': bad xref\n"
                             "Poppler failed to extract text from 'throwing.pdf': broken content stream\n");
}

TEST(RiderPdfJoin, PagesAfterTheLimitAreNotRead) {
    // One page more than the limit, each with a single "p", so that counting the letter counts the
    // pages that were read.
    std::vector<std::vector<RiderPdfTextPiece>> pages(rider::kMaxRiderPdfPages + 1, {Piece("p", 0, 0, 1)});
    // The page after the limit would throw when asked for.
    FakeSource many(pages, rider::kMaxRiderPdfPages);
    ErrorStream errors;
    const std::string text = rider::ExtractPdfText("many.pdf", many, errors.get());
    // Had the page at index kMaxRiderPdfPages been asked for, its exception would have emptied the
    // text and written an error line. The count and the empty stream together show that reading
    // stopped before it and that stopping there isn't reported.
    EXPECT_EQ(std::count(text.begin(), text.end(), 'p'), rider::kMaxRiderPdfPages);
    EXPECT_EQ(errors.Text(), "");
}

// Pieces 1.5 apart in height chain across the page: the comparison has no
// consistent order for them. The sort must still end inside the list and
// keep every piece once.
TEST(RiderPdfJoin, SortEndsOnAChainTheComparisonCannotOrder) {
    std::vector<RiderPdfTextPiece> pieces;
    for (int i = 0; i < 200; ++i) {
        // Neighbours differ by 1.5 in height, which counts as one line, but i and i + 2 differ by
        // 3, which counts as two. So "on the same line" doesn't carry over from one pair to the
        // next. 37 and 200 share no factor, so the x values are 0 to 199, each once, in mixed
        // order: 0, 37, 74, and 22 for i = 6.
        pieces.push_back(Piece("p" + std::to_string(i), (i * 37) % 200, 100.0 + 1.5 * i, 1));
    }
    // The sort works in place, so the unsorted list is kept for comparing sizes.
    std::vector<RiderPdfTextPiece> sorted = pieces;
    rider::SortPdfPieces(sorted);
    ASSERT_EQ(sorted.size(), pieces.size());
    std::map<std::string, int> seen;
    for (const RiderPdfTextPiece& piece : sorted)
        ++seen[piece.utf8];
    // The texts "p0" to "p199" are all different. 200 keys, each counted once, mean that the sort
    // lost no piece and doubled none; the order itself is left open here.
    EXPECT_EQ(seen.size(), pieces.size());
    for (const auto& [text, count] : seen)
        EXPECT_EQ(count, 1) << text;

    // A well-ordered page comes out in reading order.
    std::vector<RiderPdfTextPiece> page = {Piece("c", 5, 10, 1), Piece("b", 50, 20, 1), Piece("a", 5, 20, 1)};
    rider::SortPdfPieces(page);
    EXPECT_EQ(page[0].utf8 + page[1].utf8 + page[2].utf8, "abc");
}

// GoogleTest builds a new fixture object for each test, so each has a dir_ of its own and file
// names may recur between tests. Path only puts a name together and creates nothing, which is why
// it also serves for files meant to be missing.
class RiderFiles : public ::testing::Test {
protected:
    testsupport::TempDir dir_;
    fs::path Path(const std::string& name) const { return dir_ / name; }
};

TEST_F(RiderFiles, ExtensionsDecideTheReader) {
    // The five text files get the same content, so a different result can only come from the name.
    const std::string text = "LX1:\r\n12 Acme Wash\r\n";
    ASSERT_TRUE(ridertest::PodofoPdf(Path("RIDER.PDF"), {{{72, 700, "LX1: 12 Acme Wash"}}}));
    // The dot of "a.b/rider" belongs to the folder, and the file itself has no extension. A search
    // for the last dot in the whole path would wrongly find one.
    fs::create_directories(Path("a.b"));
    for (const char* name : {"rider.Txt", "rider.txt.bak", "rider.docx", "rider", "a.b/rider"}) {
        ASSERT_TRUE(testsupport::WriteFileBytes(Path(name), text));
    }
    struct Row {
        const char* name;
        std::string expected;
    };
    // Capitals in the extension don't matter, and only the last extension counts: "rider.txt.bak"
    // gives nothing. Text files keep their CR LF line ends.
    const std::vector<Row> rows = {
        {"RIDER.PDF", "LX1: 12 Acme Wash"},
        {"rider.Txt", text},
        {"rider.txt.bak", ""},
        {"rider.docx", ""},
        {"rider", ""},
        {"a.b/rider", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(RiderImporter::LoadRiderText(Path(row.name).string()), row.expected) << row.name;
}

TEST_F(RiderFiles, TextFilesAreReadAsBytesAndOnlyWhenRegular) {
    // The count of 35 keeps the NUL inside the string: 16 bytes for the first line, 15 for the
    // second, and 4 more for the NUL and "tai". The literal is split after \xB1 because the "e"
    // that follows is a hex digit and would be read as part of the escape.
    const std::string bytes = std::string("LX1 (frontal):\r\n4 Foco A\xC3\xB1"
                                          "ejo\r\n\0tail\r\n",
                                          35);
    ASSERT_TRUE(testsupport::WriteFileBytes(Path("crlf.txt"), bytes));
    EXPECT_EQ(RiderImporter::LoadRiderText(Path("crlf.txt").string()), bytes);

    fs::create_directories(Path("folder.txt"));
    // Opening a FIFO for reading normally waits until someone opens it for writing, and nobody
    // does here. The reader must see that it isn't a regular file before it opens it in that way.
    ASSERT_EQ(::mkfifo(Path("pipe.txt").c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RiderImporter::LoadRiderText(Path("pipe.txt").string()), "");
    EXPECT_EQ(RiderImporter::LoadRiderText(Path("pipe.pdf").string()), "");  // missing
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "waited on a FIFO";
    EXPECT_EQ(RiderImporter::LoadRiderText(Path("folder.txt").string()), "");
    EXPECT_EQ(RiderImporter::LoadRiderText("/dev/zero.txt"), "");
    // Called directly because a path without an extension wouldn't reach the text reader through
    // LoadRiderText. The device yields zero bytes without end, so reading up to the end of the
    // file would not finish.
    EXPECT_EQ(rider::ReadTextFile("/dev/zero"), "");
    EXPECT_EQ(RiderImporter::LoadRiderText(Path("missing.txt").string()), "");

    {
        std::ofstream big(Path("big.txt"), std::ios::binary);
        // Seeking to N and writing one byte makes a file of N + 1 bytes, one over the limit,
        // without writing the bytes before it. The block closes the stream, so the byte is on file
        // before the size is looked at.
        big.seekp(static_cast<std::streamoff>(rider::kMaxRiderTextFileBytes));
        big.put('x');
    }
    EXPECT_EQ(rider::ReadTextFile(Path("big.txt").string()), "");
    {
        std::ofstream limit(Path("limit.txt"), std::ios::binary);
        // N - 1 and one byte more make exactly N, the largest size that is still read, and it has
        // to come back whole.
        limit.seekp(static_cast<std::streamoff>(rider::kMaxRiderTextFileBytes - 1));
        limit.put('x');
    }
    EXPECT_EQ(rider::ReadTextFile(Path("limit.txt").string()).size(), rider::kMaxRiderTextFileBytes);
}

// Two pieces on one baseline, the second drawn a given distance after the
// first one's end, in both writers' fonts.
TEST_F(RiderFiles, PdfPiecesApartOnOneBaseline) {
    struct Row {
        double gap;
        std::string expected;
    };
    for (const Row& row : std::vector<Row>{{5.0, "LX1: 12 Acme Wash"}, {1.0, "LX1:12 Acme Wash"}}) {
        const fs::path podofo = Path("podofo.pdf");
        // The second x is the first x plus the width of "LX1:" plus the gap. The width must come
        // from the font this writer draws with, or the gap in the file would not be the one in the
        // row.
        ASSERT_TRUE(ridertest::PodofoPdf(
            podofo, {{{72, 700, "LX1:"}, {72 + HelveticaWidth("LX1:") + row.gap, 700, "12 Acme Wash"}}}));
        EXPECT_EQ(rider::ExtractPdfText(podofo.string()), row.expected) << "PoDoFo, gap " << row.gap;
        const fs::path cairo = Path("cairo.pdf");
        // The same layout with the width in cairo's font. Both writers must agree with the limits
        // of the join table: 5 gives a blank, 1 gives none.
        ASSERT_TRUE(ridertest::CairoPdf(
            cairo, {{{72, 700, "LX1:"}, {72 + ridertest::DejaVuWidth("LX1:") + row.gap, 700, "12 Acme Wash"}}}));
        EXPECT_EQ(rider::ExtractPdfText(cairo.string()), row.expected) << "cairo, gap " << row.gap;
    }
}

TEST_F(RiderFiles, PdfLinesPagesAndLetters) {
    struct Row {
        const char* name;
        ridertest::PdfPageTexts pages;
        std::string expected;
    };
    // The first two rows draw the same texts in opposite order and expect the same result, so the
    // place on the page decides and not the order in the file. Heights 3 apart make two lines, 1.5
    // apart one.
    const std::vector<Row> rows = {
        {"3 units lower is the next line", {{{300, 700, "low"}, {50, 703, "high"}}}, "high\nlow"},
        {"drawn the other way round", {{{50, 703, "high"}, {300, 700, "low"}}}, "high\nlow"},
        // Far apart on one line: the next column of a table.
        {"1.5 units apart is one line", {{{300, 701.5, "right"}, {50, 700, "left"}}}, "left\tright"},
        {"empty middle page", {{{72, 700, "a"}}, {}, {{72, 700, "c"}}}, "a\n\nc"},
        {"accented capital", {{{72, 700, "ILUMINACI\xC3\x93N"}}}, "ILUMINACI\xC3\x93N"},
        {"accented small letters",
         {{{72, 700,
            "Foco A\xC3\xB1"
            "ejo"}}},
         "Foco A\xC3\xB1"
         "ejo"},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(ridertest::PodofoPdf(Path("p.pdf"), row.pages));
        EXPECT_EQ(rider::ExtractPdfText(Path("p.pdf").string()), row.expected) << "PoDoFo: " << row.name;
        ASSERT_TRUE(ridertest::CairoPdf(Path("c.pdf"), row.pages));
        EXPECT_EQ(rider::ExtractPdfText(Path("c.pdf").string()), row.expected) << "cairo: " << row.name;
    }
}

TEST_F(RiderFiles, RawStreamsEncryptionAndEmptyDocuments) {
    // The content stream is 37 bytes long with both NULs counted; without the length it would end
    // after "(ab". The NULs sit inside the shown string and have to vanish from the text without
    // an error.
    ASSERT_TRUE(ridertest::RawPdf(Path("nul.pdf"), {std::string("BT /F1 10 Tf 72 700 Td (ab\0cd\0) Tj ET", 37)}));
    std::string errors;
    EXPECT_EQ(ExtractWithErrors(Path("nul.pdf"), errors), "abcd");
    EXPECT_EQ(errors, "");

    const ridertest::PdfPageTexts pages = {{{72, 700, "ILUMINACI\xC3\x93N"}, {72, 680, "LX1: 12 Acme Wash"}}};
    ASSERT_TRUE(ridertest::PodofoPdf(Path("plain.pdf"), pages));
    ASSERT_TRUE(ridertest::PodofoPdf(Path("locked.pdf"), pages, true));
    // Makes sure that the file really is encrypted. Otherwise the next checks would pass on a
    // plain PDF and prove nothing.
    ASSERT_NE(testsupport::ReadFileBytes(Path("locked.pdf")).find("/Encrypt"), std::string::npos);
    EXPECT_EQ(ExtractWithErrors(Path("locked.pdf"), errors), "ILUMINACI\xC3\x93N\nLX1: 12 Acme Wash");
    EXPECT_EQ(errors, "");
    // Both calls write to errors, in an order that C++ leaves open, so only the two texts are
    // compared here.
    EXPECT_EQ(ExtractWithErrors(Path("locked.pdf"), errors), ExtractWithErrors(Path("plain.pdf"), errors));

    // Nothing to read is no failure.
    ASSERT_TRUE(ridertest::RawPdf(Path("nopages.pdf"), {}));
    ASSERT_TRUE(ridertest::CairoImageOnlyPdf(Path("image.pdf")));
    ASSERT_TRUE(ridertest::PodofoPdf(Path("blank.pdf"), {{}, {}, {}}));
    for (const char* name : {"nopages.pdf", "image.pdf", "blank.pdf"}) {
        const std::string text = ExtractWithErrors(Path(name), errors);
        // Empty pages still bring their line feeds, so a text of line feeds alone is accepted as
        // well as "". Only some other character would be wrong.
        EXPECT_EQ(text.find_first_not_of('\n'), std::string::npos) << name << ": " << text;
        EXPECT_EQ(errors, "") << name;
    }
}

TEST_F(RiderFiles, DamagedPdfGivesNothingAndOneErrorLine) {
    ASSERT_TRUE(ridertest::PodofoPdf(Path("whole.pdf"), {{{72, 700, "LX1: 12 Acme Wash"}}}));
    const std::string bytes = testsupport::ReadFileBytes(Path("whole.pdf"));
    // A PDF keeps its cross-reference data and trailer at the end, so a third of the file lacks
    // them, 20 bytes hold little more than the header, and 0 is an empty file.
    for (std::size_t keep : {bytes.size() / 3, std::size_t{20}, std::size_t{0}}) {
        const fs::path cut = Path("cut" + std::to_string(keep) + ".pdf");
        ASSERT_TRUE(testsupport::WriteFileBytes(cut, bytes.substr(0, keep)));
        std::string errors;
        EXPECT_EQ(ExtractWithErrors(cut, errors), "") << keep;
        const std::string prefix = "Poppler failed to extract text from '" + cut.string() + "': ";
        // rfind with position 0 can match only at the start, so this asks whether the message
        // begins with the prefix.
        EXPECT_EQ(errors.rfind(prefix, 0), 0u) << errors;
        // The 1 stands for the line feed at the end: something has to come between it and the
        // prefix.
        EXPECT_GT(errors.size(), prefix.size() + 1) << "a reason is named";
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_EQ(errors.back(), '\n');
    }
}

TEST_F(RiderFiles, OversizedPdfIsRefusedUnread) {
    {
        std::ofstream big(Path("big.pdf"), std::ios::binary);
        // One byte over the limit. The file has no PDF content, so an attempt to parse it would
        // fail for another reason than its size, and the exact message below tells the two apart.
        big.seekp(static_cast<std::streamoff>(rider::kMaxRiderPdfFileBytes));
        big.put('x');
    }
    std::string errors;
    EXPECT_EQ(ExtractWithErrors(Path("big.pdf"), errors), "");
    EXPECT_EQ(errors, "Poppler failed to extract text from '" + Path("big.pdf").string() +
                          "': the file is larger than 64 MiB\n");
}

TEST_F(RiderFiles, CompositeRiderPdfGivesItsText) {
    const std::string rider =
        "SONIDO\n4 Acme Speaker\n8 motores 1t para PA\nILUMINACION\nLX1 (frontal):\n12 Acme Wash + 4 Spot 300\n"
        "LX2:\n6\nAcme Zoom\nRIGGING\n4 truss 40x40 3m para LX\n5 motores 500kg para LX";
    ASSERT_TRUE(testsupport::WriteFileBytes(Path("rider.txt"), rider));
    const std::string fromText = RiderImporter::LoadRiderText(Path("rider.txt").string());
    // The text read from the plain file is the yardstick for the PDFs below, so it has to be right
    // before they are compared with it.
    ASSERT_EQ(fromText, rider);
    for (bool twoPerLine : {false, true}) {
        ASSERT_TRUE(ridertest::PodofoPdf(Path("rider.pdf"), ridertest::LinesAsStrings(rider, twoPerLine, false)));
        EXPECT_EQ(RiderImporter::LoadRiderText(Path("rider.pdf").string()), fromText) << "PoDoFo " << twoPerLine;
        ASSERT_TRUE(ridertest::CairoPdf(Path("rider2.pdf"), ridertest::LinesAsStrings(rider, twoPerLine, true)));
        EXPECT_EQ(RiderImporter::LoadRiderText(Path("rider2.pdf").string()), fromText) << "cairo " << twoPerLine;
    }
    // rider.pdf is by now the one from the last turn of the loop, written by PoDoFo with
    // twoPerLine set.
    EXPECT_EQ(RiderImporter::FilterText(RiderImporter::LoadRiderText(Path("rider.pdf").string())),
              RiderImporter::FilterText(fromText));
}

}  // namespace
