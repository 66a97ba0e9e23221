/*
 * Turns drawing content into the bytes of a PDF file and puts them on disk. The helpers format
 * numbers, text and streams into object bodies, and the numbers that PdfObjectList hands out serve
 * as the references between those bodies. Fonts and XObjects are added before the page tail,
 * because the resources text passed to it already holds their numbers; the catalog number it
 * returns is the root for WritePdfDocument. Document information has to be added before that last
 * call to reach the trailer. Serialization finishes in memory before the destination is opened.
 */
#include "viewer2d/pdf/pdf_writer.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "core/base/atomic_file.h"
#include "core/base/path_utils.h"

std::size_t PdfObjectList::Add(std::string body) {
    bodies_.push_back(std::move(body));
    return bodies_.size();
}

int ClampPdfPrecision(int precision) {
    if (precision < 0) {
        return 0;
    }
    return precision > 6 ? 6 : precision;
}

void AppendPdfNumber(std::string& out, int precision, double value) {
    precision = ClampPdfPrecision(precision);
    if (!std::isfinite(value)) {
        value = 0.0;
    }
    // The largest finite double has 309 integer digits.
    char buffer[340];
    // With a sign, the point and six decimals the text is at most 317 characters, so the
    // conversion cannot run out of room and its error code needs no check.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, precision);
    out.append(buffer, result.ptr);
}

void AppendPdfShortNumber(std::string& out, int precision, double value) {
    // The clamp also keeps the index into the seven entries of kPowers in range.
    precision = ClampPdfPrecision(precision);
    if (!std::isfinite(value)) {
        value = 0.0;
    }
    static constexpr double kPowers[] = {1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0, 1000000.0};
    const double scaled = std::fabs(value) * kPowers[precision];
    // Below this limit, which is just under 2^53, a double still holds whole numbers exactly, so
    // the rounded value can be handled as an integer.
    if (scaled >= 9.0e15) {
        // Beyond exact integers: the fixed notation, trimmed.
        AppendPdfNumber(out, precision, value);
        if (precision > 0) {
            // The point stops this loop, so zeros of the integer part survive: "100.000" becomes
            // "100." and then "100".
            while (out.back() == '0') {
                out.pop_back();
            }
            if (out.back() == '.') {
                out.pop_back();
            }
        }
        return;
    }
    // Halves round away from zero. The sign was dropped by fabs and is put back later from
    // `value`; -1.5 at precision 3 gives 1500 units here.
    auto units = static_cast<std::uint64_t>(std::llround(scaled));
    // Testing for zero before the sign is written is what prevents "-0" for a tiny negative value.
    if (units == 0) {
        out += '0';
        return;
    }
    int decimals = precision;
    // Each trailing zero removed takes one decimal with it: 1500 units with 3 decimals become 15
    // with 1, which prints as "1.5".
    while (decimals > 0 && units % 10 == 0) {
        units /= 10;
        --decimals;
    }
    char digits[24];
    int n = 0;
    // Digits are collected lowest first. The second condition pads with zeros until one digit
    // stands before the point: 0.05 at precision 2 is 5 units, stored as 5, 0, 0 and printed
    // backwards as "0.05".
    while (units != 0 || n <= decimals) {
        digits[n++] = static_cast<char>('0' + units % 10);
        units /= 10;
    }
    if (value < 0.0) {
        out += '-';
    }
    for (int i = n - 1; i >= 0; --i) {
        out += digits[i];
        if (i == decimals && decimals > 0) {
            out += '.';
        }
    }
}

std::string FormatPdfNumber(int precision, double value) {
    std::string out;
    AppendPdfNumber(out, precision, value);
    return out;
}

bool DeflatePdfStream(std::string_view data, std::string& out, std::string& error) {
    if (data.empty()) {
        out.clear();
        return true;
    }
    // zlib's length type can be narrower than size_t, and the casts below would then cut the size
    // short.
    if (data.size() > std::numeric_limits<uLong>::max()) {
        error = "compress2 failed";
        return false;
    }
    // The bound covers the worst case, so data that does not shrink still fits. compress2 replaces
    // `length` with the size it really used.
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    std::string buffer(length, '\0');
    const int rc = compress2(reinterpret_cast<Bytef*>(buffer.data()), &length,
                             reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 1);
    if (rc != Z_OK) {
        error = "compress2 failed";
        return false;
    }
    // Working in a separate buffer until this point keeps `out` unchanged when compression fails.
    buffer.resize(length);
    out = std::move(buffer);
    return true;
}

std::string BuildPdfStreamObject(std::string_view entries, std::string_view data, bool compress) {
    std::string deflated;
    bool compressed = false;
    if (compress && !data.empty()) {
        std::string error;
        compressed = DeflatePdfStream(data, deflated, error);
    }
    // The view points into `deflated` or the caller's data, so both must outlive the assembly of
    // the body. A failed deflate drops its error text and falls back to the raw bytes.
    const std::string_view written = compressed ? std::string_view(deflated) : data;
    std::string body;
    body.reserve(entries.size() + written.size() + 64);
    body += "<<";
    body += entries;
    body += " /Length ";
    body += std::to_string(written.size());
    if (compressed) {
        body += " /Filter /FlateDecode";
    }
    body += " >>\nstream\n";
    body += written;
    body += "endstream";
    return body;
}

std::string BuildPdfPageResources(std::size_t f1Object, std::size_t f2Object,
                                  const std::map<std::string, std::size_t>& xObjects) {
    std::string text =
        "<< /Font << /F1 " + std::to_string(f1Object) + " 0 R /F2 " + std::to_string(f2Object) + " 0 R >>";
    if (!xObjects.empty()) {
        text += " /XObject << ";
        // The map iterates in name order, so the same resources give the same text whatever order
        // they were registered in.
        for (const auto& [name, number] : xObjects) {
            text += "/" + name + " " + std::to_string(number) + " 0 R ";
        }
        text += ">>";
    }
    text += " >>";
    return text;
}

std::string BuildPdfPageResources(const std::map<std::string, std::size_t>& fonts,
                                  const std::map<std::string, std::size_t>& xObjects) {
    std::string text = "<< /Font <<";
    for (const auto& [name, number] : fonts) {
        text += " /" + name + " " + std::to_string(number) + " 0 R";
    }
    text += " >>";
    if (!xObjects.empty()) {
        text += " /XObject << ";
        for (const auto& [name, number] : xObjects) {
            text += "/" + name + " " + std::to_string(number) + " 0 R ";
        }
        text += ">>";
    }
    text += " >>";
    return text;
}

std::string PdfDateNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "D:%Y%m%d%H%M%SZ", &utc);
    return buffer;
}

std::string PdfTextString(std::string_view utf8) {
    bool plain = true;
    for (const char c : utf8) {
        // Bytes of multi-byte UTF-8 fail this test whether char is signed (negative) or unsigned
        // (above 0x7F). Control characters fail it too, while empty text stays plain and gives
        // "()".
        plain = plain && c >= 0x20 && c < 0x7F;
    }
    if (plain) {
        std::string out = "(";
        for (const char c : utf8) {
            if (c == '(' || c == ')' || c == '\\') {
                out += '\\';
            }
            out += c;
        }
        return out + ")";
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out = "<FEFF";
    auto unit = [&](std::uint32_t u) {
        for (int shift = 12; shift >= 0; shift -= 4) {
            out += kDigits[(u >> shift) & 0xF];
        }
    };
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte tells how many continuation bytes follow; 9 marks a byte that cannot start
        // a sequence.
        std::size_t extra = lead < 0x80             ? 0
                            : (lead & 0xE0) == 0xC0 ? 1
                            : (lead & 0xF0) == 0xE0 ? 2
                            : (lead & 0xF8) == 0xF0 ? 3
                                                    : 9;
        std::uint32_t cp = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
        // The last continuation byte must lie inside the text, which also keeps the reads in the
        // loop below in bounds.
        bool ok = extra != 9 && i + extra < utf8.size() + (extra == 0 ? 1 : 0);
        if (ok) {
            for (std::size_t k = 1; k <= extra; ++k) {
                const auto b = static_cast<unsigned char>(utf8[i + k]);
                ok = ok && (b & 0xC0) == 0x80;
                cp = (cp << 6) | (b & 0x3F);
            }
        }
        // A bad sequence gives U+FFFD and consumes just its first byte, so decoding resumes at the
        // next one: the encoded surrogate ED A0 80 yields three replacement characters.
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            cp = 0xFFFD;
            extra = 0;
        }
        i += 1 + extra;
        // Characters above U+FFFF need a surrogate pair: U+1F600 leaves 0xF600 after the
        // subtraction and is written as D83D DE00.
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out + ">";
}

std::size_t AddPdfDocumentInfo(PdfObjectList& objects, const PdfDocumentInfo& info) {
    const std::string date = info.creationDate.empty() ? PdfDateNow() : info.creationDate;
    const std::size_t number =
        objects.Add("<< /Title " + PdfTextString(info.title) + " /Creator " + PdfTextString(info.creator) +
                    " /Producer " + PdfTextString(info.creator) + " /CreationDate " + PdfTextString(date) + " >>");
    objects.SetInfo(number);
    return number;
}

std::string PdfExportTitle(const PdfExportOptions& options, const std::filesystem::path& path) {
    if (!options.title.empty()) {
        return options.title;
    }
    return PathToUtf8String(path.stem());
}

std::size_t BuildPdfPageTail(PdfObjectList& objects, const PdfExportOptions& options, int precision,
                             std::string_view content, std::string_view resources) {
    // The references below count on the four objects getting consecutive numbers, so nothing may
    // be added between these calls. With content 5, the page is 6, the page tree 7 and the catalog
    // 8.
    const std::size_t k = objects.Add(BuildPdfStreamObject({}, content, options.compress));
    std::string page = "<< /Type /Page /Parent " + std::to_string(k + 2) + " 0 R /MediaBox [0 0 ";
    AppendPdfNumber(page, precision, options.pageWidth);
    page += ' ';
    AppendPdfNumber(page, precision, options.pageHeight);
    page += "] /Contents " + std::to_string(k) + " 0 R /Resources ";
    page += resources;
    page += " >>";
    objects.Add(std::move(page));
    objects.Add("<< /Type /Pages /Kids [" + std::to_string(k + 1) + " 0 R] /Count 1 >>");
    return objects.Add("<< /Type /Catalog /Pages " + std::to_string(k + 2) + " 0 R >>");
}

namespace {

constexpr std::uint64_t kLargestXrefOffset = 9999999999ULL;

// Writes exactly ten digits, so 1234 becomes "0000001234". Higher digits would be lost silently,
// which is why the caller checks kLargestXrefOffset first.
void AppendPadded(std::string& out, std::uint64_t value) {
    char digits[10];
    for (int i = 9; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(digits, 10);
}

// A destination that exists and is no regular file (followed through links).
bool IsSpecialFile(const std::filesystem::path& path) {
    // A status error, a missing path and a directory all give false, which sends them to the
    // atomic write.
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
           !std::filesystem::is_directory(status);
}

}  // namespace

bool SerializePdfDocument(const PdfObjectList& objects, std::size_t root, std::string& out) {
    const auto& bodies = objects.Bodies();
    // An estimate for the reservation alone; a low guess costs a reallocation and does not affect
    // the output.
    std::uint64_t total = 9 + 64 + 20 * (bodies.size() + 1);
    for (const std::string& body : bodies) {
        total += body.size() + 40;
    }
    out.clear();
    out.reserve(static_cast<std::size_t>(total));
    out += "%PDF-1.4\n";
    std::vector<std::uint64_t> offsets;
    offsets.reserve(bodies.size());
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        // The offset must be taken before the "N 0 obj" header, where a reader expects the object
        // to begin.
        offsets.push_back(out.size());
        out += std::to_string(i + 1);
        out += " 0 obj\n";
        out += bodies[i];
        out += "\nendobj\n";
    }
    const std::uint64_t xref = out.size();
    // The table follows all the objects, so checking its own offset covers theirs as well.
    if (xref > kLargestXrefOffset) {
        out.clear();
        return false;
    }
    out += "xref\n0 ";
    out += std::to_string(bodies.size() + 1);
    // Entry 0 is the head of the free list, so the counts here and in /Size are one more than the
    // number of bodies. Entries are exactly 20 bytes long, including the blank before the line
    // feed, because readers locate them by multiplication.
    out += "\n0000000000 65535 f \n";
    for (const std::uint64_t offset : offsets) {
        AppendPadded(out, offset);
        out += " 00000 n \n";
    }
    out += "trailer\n<< /Size ";
    out += std::to_string(bodies.size() + 1);
    out += " /Root ";
    out += std::to_string(root);
    out += " 0 R";
    if (objects.Info() != 0) {
        out += " /Info ";
        out += std::to_string(objects.Info());
        out += " 0 R";
    }
    out += " >>\nstartxref\n";
    out += std::to_string(xref);
    out += "\n%%EOF";
    return true;
}

PdfExportResult WritePdfDocument(const std::filesystem::path& path, const PdfObjectList& objects, std::size_t root) {
    const PdfExportResult failed{false, std::string(kPdfWriteFailedMessage)};
    std::string bytes;
    if (!SerializePdfDocument(objects, root, bytes)) {
        return failed;
    }
    if (IsSpecialFile(path)) {
        // Opened in place, since a rename would put a regular file where the device or pipe was.
        // Without O_CREAT, a destination that has vanished since the test is a failure.
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) {
            return failed;
        }
        const bool written = WriteAllToDescriptor(fd, bytes);
        // Closing in its own statement releases the descriptor even after a failed write, and an
        // error reported only at close still counts.
        const bool closed = ::close(fd) == 0;
        return written && closed ? PdfExportResult{true, {}} : failed;
    }
    if (!WriteFileAtomically(path, bytes)) {
        return failed;
    }
    return {true, {}};
}
