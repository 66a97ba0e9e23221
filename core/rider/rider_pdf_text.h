#pragma once
// Rider files: plain text read whole, PDF text joined in reading order.
//
// A PDF reaches the rider import as positioned text pieces, page by page,
// from a RiderPdfTextSource (the PDF library's view of the file). The order
// and the joining of the pieces are ours: pieces are sorted top to bottom and
// left to right, a new line starts where the text moves down by more than 2
// units, and a blank stands where two pieces on one line are more than 2
// units apart, a tab where they are apart as the columns of a table are (at
// least 15 units, and one and a half times the text's height).

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rider {

// A rectangle in PDF units, y growing upwards.
struct RiderPdfBox {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    double GetRight() const { return x + width; }
};

// One positioned text piece of a page: its UTF-8 text, the page (from 0), the
// start of its baseline and its length along it, and its bounding box when
// the library knows one.
struct RiderPdfTextPiece {
    std::string utf8;
    int page = 0;
    double x = 0.0;
    double y = 0.0;
    double length = 0.0;
    std::optional<RiderPdfBox> box;
};

// The pages of one PDF as text pieces. Open is called once; the other calls
// only after it succeeded. Any call may throw; ExtractPdfText takes a throw
// as a failure of the library.
class RiderPdfTextSource {
public:
    virtual ~RiderPdfTextSource() = default;
    // False, with the library's reason, when the document cannot be read.
    virtual bool Open(const std::string& path, std::string& reason) = 0;
    virtual int PageCount() const = 0;
    virtual std::vector<RiderPdfTextPiece> PagePieces(int page) = 0;
};

// The source over the poppler library. Only one document is read at a time
// in the process; poppler's messages are kept (the last one is the reason of
// a failure), never printed.
std::unique_ptr<RiderPdfTextSource> MakePopplerPdfTextSource();

// The largest rider files that are read: text files and PDF files.
inline constexpr std::size_t kMaxRiderTextFileBytes = 16u * 1024u * 1024u;
inline constexpr std::size_t kMaxRiderPdfFileBytes = 64u * 1024u * 1024u;
// PDF pages after this many are not read.
inline constexpr int kMaxRiderPdfPages = 1000;

// The whole content of a regular file of at most kMaxRiderTextFileBytes, as
// bytes; "" for anything else (missing, a folder, a FIFO or a device, which
// are never waited on, or a larger file).
std::string ReadTextFile(const std::string& path);

// The content of a regular file of at most `maxBytes`; false when the path is
// no regular file, cannot be read or is larger. Never blocks on a FIFO or a
// device.
bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& content, bool& tooLarge);

// The text of a PDF in reading order, pages separated by a line feed, NUL
// bytes removed, no line feed at the end. When the library fails, `errors`
// gets "Poppler failed to extract text from '<path>': <reason>" and the
// result is "".
std::string ExtractPdfText(const std::string& path);
std::string ExtractPdfText(const std::string& path, RiderPdfTextSource& source, std::FILE* errors);

// The reading order of the pieces of one page: the higher one first when
// their own y differ by more than 2, else the one further left. Not a strict
// weak order (pieces close in height chain across larger steps): never hand
// it to std::sort; SortPdfPieces is made for it.
bool PdfReadingOrderLess(const RiderPdfTextPiece& a, const RiderPdfTextPiece& b);

// Sorts by PdfReadingOrderLess with a merge sort that ends, stays within the
// list and keeps every piece once, whatever the comparison answers.
void SortPdfPieces(std::vector<RiderPdfTextPiece>& pieces);

// The pieces of one page (any order) joined into its text, without the line
// feed that ends the page.
std::string JoinPdfPage(std::vector<RiderPdfTextPiece> pieces);

}  // namespace rider
