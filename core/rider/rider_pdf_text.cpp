#include "core/rider/rider_pdf_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>
#include <limits>

#include "core/base/logger.h"
#include "core/base/path_utils.h"
#include "core/rider/rider_importer.h"
#include "core/rider/rider_line_forms.h"

namespace rider {

namespace {

std::string MebibytesText(std::size_t bytes) { return std::to_string(bytes / (1024u * 1024u)) + " MiB"; }

void WriteFailureLine(std::FILE* errors, const std::string& path, const std::string& reason) {
    const std::string line = "Poppler failed to extract text from '" + path + "': " + reason + "\n";
    std::fwrite(line.data(), 1, line.size(), errors);
    std::fflush(errors);
}

struct PieceGeometry {
    double x;
    double y;
    double right;
};

PieceGeometry GeometryOf(const RiderPdfTextPiece& piece) {
    if (piece.box)
        return {piece.box->x, piece.box->y, piece.box->GetRight()};
    return {piece.x, piece.y, piece.x + piece.length};
}

// A gap between two pieces of one line that is wider than the blank between
// words: one and a half times the text's height, at least 15 units.
double ColumnGap(const RiderPdfTextPiece& piece) {
    const double height = piece.box ? piece.box->height : 0.0;
    return std::max(15.0, 1.5 * height);
}

}  // namespace

bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& content, bool& tooLarge) {
    content.clear();
    tooLarge = false;
    // Opened without waiting: a FIFO or a device is refused after fstat,
    // never read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > maxBytes) {
        ::close(fd);
        tooLarge = true;
        return false;
    }
    content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            content.clear();
            return false;
        }
        if (got == 0)
            break;
        // The file may have grown since fstat.
        if (content.size() + static_cast<std::size_t>(got) > maxBytes) {
            ::close(fd);
            content.clear();
            tooLarge = true;
            return false;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return true;
}

std::string ReadTextFile(const std::string& path) {
    std::string content;
    bool tooLarge = false;
    if (ReadRegularFile(path, kMaxRiderTextFileBytes, content, tooLarge))
        return content;
    if (tooLarge) {
        Logger::Instance().Log(Logger::WARN, "Rider import: '" + path + "' is larger than " +
                                                 MebibytesText(kMaxRiderTextFileBytes) + " and was not read.");
    }
    return std::string();
}

bool PdfReadingOrderLess(const RiderPdfTextPiece& a, const RiderPdfTextPiece& b) {
    if (std::fabs(a.y - b.y) > 2.0)
        return a.y > b.y;
    return a.x < b.x;
}

void SortPdfPieces(std::vector<RiderPdfTextPiece>& pieces) {
    // Bottom-up merge sort. Each merge step takes one piece from one side,
    // whatever the comparison says, so it ends after n steps, reads only
    // inside both runs and moves every piece exactly once.
    const std::size_t n = pieces.size();
    if (n < 2)
        return;
    std::vector<RiderPdfTextPiece> buffer(n);
    std::vector<RiderPdfTextPiece>* from = &pieces;
    std::vector<RiderPdfTextPiece>* to = &buffer;
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, n);
            const std::size_t hi = std::min(lo + 2 * width, n);
            std::size_t i = lo;
            std::size_t j = mid;
            std::size_t k = lo;
            while (i < mid && j < hi) {
                // The left piece goes first unless the right one is less:
                // equal pieces keep their order.
                if (PdfReadingOrderLess((*from)[j], (*from)[i])) {
                    (*to)[k++] = std::move((*from)[j++]);
                } else {
                    (*to)[k++] = std::move((*from)[i++]);
                }
            }
            while (i < mid)
                (*to)[k++] = std::move((*from)[i++]);
            while (j < hi)
                (*to)[k++] = std::move((*from)[j++]);
        }
        std::swap(from, to);
    }
    if (from != &pieces)
        pieces = std::move(*from);
}

std::string JoinPdfPage(std::vector<RiderPdfTextPiece> pieces) {
    SortPdfPieces(pieces);
    std::string text;
    double previousY = std::numeric_limits<double>::quiet_NaN();
    double previousRight = 0.0;
    for (const RiderPdfTextPiece& piece : pieces) {
        const PieceGeometry at = GeometryOf(piece);
        if (!std::isnan(previousY)) {
            if (std::fabs(at.y - previousY) > 2.0) {
                text += '\n';
            } else if (at.x - previousRight > ColumnGap(piece)) {
                // Far apart on one line: the next column of a table.
                text += '\t';
            } else if (at.x - previousRight > 2.0) {
                text += ' ';
            }
        }
        text += piece.utf8;
        previousY = at.y;
        previousRight = at.right;
    }
    return text;
}

std::string ExtractPdfText(const std::string& path, RiderPdfTextSource& source, std::FILE* errors) {
    if (!errors)
        errors = stderr;
    std::string text;
    try {
        std::string reason;
        if (!source.Open(path, reason)) {
            WriteFailureLine(errors, path, reason.empty() ? std::string("cannot open document") : reason);
            return std::string();
        }
        int pages = source.PageCount();
        if (pages > kMaxRiderPdfPages) {
            Logger::Instance().Log(Logger::WARN, "Rider import: only the first " + std::to_string(kMaxRiderPdfPages) +
                                                     " of " + std::to_string(pages) + " pages of '" + path +
                                                     "' were read.");
            pages = kMaxRiderPdfPages;
        }
        for (int page = 0; page < pages; ++page) {
            text += JoinPdfPage(source.PagePieces(page));
            text += '\n';
        }
    } catch (const std::exception& e) {
        WriteFailureLine(errors, path, e.what());
        return std::string();
    } catch (...) {
        WriteFailureLine(errors, path, "unknown error");
        return std::string();
    }
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

std::string ExtractPdfText(const std::string& path) {
    std::unique_ptr<RiderPdfTextSource> source = MakePopplerPdfTextSource();
    return ExtractPdfText(path, *source, stderr);
}

}  // namespace rider

std::string RiderImporter::LoadRiderText(const std::string& path) {
    // Rider file names are compared by the part from the last "." of the whole
    // path: a dot in a folder name counts when the file name has none.
    const std::string ext = core::LowerCaseExtension(PathFromUtf8(path), core::ExtensionRule::kLastDotOfPath);
    std::string text;
    if (ext == ".txt")
        text = rider::ReadTextFile(path);
    else if (ext == ".pdf")
        text = rider::ExtractPdfText(path);
    // Random bytes or a scan's empty pages are no rider text.
    if (!rider::HasReadableText(text))
        text.clear();
    return text;
}
