#pragma once
// The PDF document writer of the exports: every object of a one-page PDF 1.4
// document is kept as a byte string in memory, numbered in the order it was
// added, and the file is written in one pass at the end (header, objects,
// classic cross-reference table, trailer). The trailer names the document
// information dictionary when one was added; no /ID is written.
// Nothing here depends on the process locale or touches a window.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The settings of one export.
struct PdfExportOptions {
    std::string title;                   // the document title; empty takes the file name without extension
    double pageWidth = 595.2755905512;   // points; the MediaBox width, positive
    double pageHeight = 841.8897637795;  // points; the MediaBox height, positive
    double margin = 36.0;                // points kept blank around the plan drawing
    double scaleX = 1.0;                 // layout prints: print page width / layout page width
    double scaleY = 1.0;
    bool landscape = false;      // informative only
    bool compress = true;        // deflate the data of stream objects
    std::int32_t precision = 3;  // decimals of every real number (clamped to 0..6)
    bool simplified = false;     // simplified fixture footprints in the plan
    bool includeGrid = true;
};

struct PdfExportResult {
    bool ok = false;
    std::string message;  // empty on success
};

// The one message of every failure to write the destination file.
inline constexpr std::string_view kPdfWriteFailedMessage = "Unable to open the destination file for writing.";

// The object bodies of one document: the number of a body is its position
// plus one. Bodies are never removed or replaced.
class PdfObjectList {
public:
    // Appends a body (everything between "N 0 obj\n" and "\nendobj") and
    // returns its number, which is also the new size of the list.
    std::size_t Add(std::string body);
    std::size_t Size() const { return bodies_.size(); }
    // The number the next added body will get.
    std::size_t NextNumber() const { return bodies_.size() + 1; }
    // The body of object `number` (1-based).
    const std::string& Body(std::size_t number) const { return bodies_.at(number - 1); }
    const std::vector<std::string>& Bodies() const { return bodies_; }
    // The document information dictionary the trailer names; 0 for none.
    void SetInfo(std::size_t number) { info_ = number; }
    std::size_t Info() const { return info_; }

private:
    std::vector<std::string> bodies_;
    std::size_t info_ = 0;
};

// What the element writers of one export share.
struct PdfWriteContext {
    int precision = 3;  // already clamped
    const PdfExportOptions& options;
    PdfObjectList& objects;
};

// 0 for negative values, 6 above 6, the value otherwise.
int ClampPdfPrecision(int precision);

// `value` in fixed notation with exactly `precision` (clamped) decimals, a
// point as separator, no grouping and no exponent, whatever the locale; no
// point at precision 0. A negative value that rounds to zero keeps its sign
// ("-0.000"). A value that is not finite is written as 0.
std::string FormatPdfNumber(int precision, double value);
// The same, appended to `out`.
void AppendPdfNumber(std::string& out, int precision, double value);

// `value` rounded to `precision` (clamped) decimals and written with the
// fewest characters that keep that rounding: no trailing zeros, no point
// for whole numbers, no sign for a value that rounds to zero ("1.5", "-2",
// "0"). A value that is not finite is written as 0. For drawing operators,
// where the page resolution is all that matters.
void AppendPdfShortNumber(std::string& out, int precision, double value);

// Deflates `data` at level 1 into `out`. Empty data gives empty output and
// true. On failure `error` becomes "compress2 failed", `out` is left as it
// was and the result is false.
bool DeflatePdfStream(std::string_view data, std::string& out, std::string& error);

// A stream object body: "<<", the dictionary entries (each with a leading
// blank, e.g. " /Type /XObject"), " /Length N", " /Filter /FlateDecode" when
// the data was compressed, " >>\nstream\n", the data and "endstream". With
// `compress` the data is deflated; empty data and data that fails to deflate
// are written as they are, without a filter (zero bytes are no zlib stream).
std::string BuildPdfStreamObject(std::string_view entries, std::string_view data, bool compress);

// The page's /Resources dictionary: fonts F1 and F2 and, when any was
// registered, the XObjects (resource name to object number).
std::string BuildPdfPageResources(std::size_t f1Object, std::size_t f2Object,
                                  const std::map<std::string, std::size_t>& xObjects);

// The same with every font resource (name to object number).
std::string BuildPdfPageResources(const std::map<std::string, std::size_t>& fonts,
                                  const std::map<std::string, std::size_t>& xObjects);

// What the information dictionary of a document says.
struct PdfDocumentInfo {
    std::string title;  // UTF-8
    std::string creator = "Corvalume";
    std::string creationDate;  // a PDF date; empty takes the current time
};

// The current time as a PDF date in UTC: "D:YYYYMMDDHHmmSSZ".
std::string PdfDateNow();
// UTF-8 text as a PDF text string: a literal string when it is printable
// ASCII, else UTF-16BE in hex behind the byte order mark.
std::string PdfTextString(std::string_view utf8);
// Adds the information dictionary (/Title, /Creator, /Producer and
// /CreationDate) and makes it the one the trailer names; returns its number.
std::size_t AddPdfDocumentInfo(PdfObjectList& objects, const PdfDocumentInfo& info);
// The title of an export: the options' title, else the file name of `path`
// without its extension.
std::string PdfExportTitle(const PdfExportOptions& options, const std::filesystem::path& path);

// Adds the content stream, the page, the page tree and the catalog, in this
// order, and returns the catalog's number (the document root).
std::size_t BuildPdfPageTail(PdfObjectList& objects, const PdfExportOptions& options, int precision,
                             std::string_view content, std::string_view resources);

// The bytes of the whole file: "%PDF-1.4\n", every object, the
// cross-reference table and the trailer, ending in "\n%%EOF". False when an
// offset does not fit the ten digits of a cross-reference entry.
bool SerializePdfDocument(const PdfObjectList& objects, std::size_t root, std::string& out);

// Writes the document to `path`. A regular file is replaced through a
// temporary file in the same folder, so a failure leaves an earlier file as
// it was; an existing destination that is no regular file (a device, a pipe)
// is written in place. Every write, the flush and the close are checked; any
// failure gives ok false with kPdfWriteFailedMessage.
PdfExportResult WritePdfDocument(const std::filesystem::path& path, const PdfObjectList& objects, std::size_t root);
