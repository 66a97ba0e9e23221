// The rider's PDF text source over poppler's C++ interface: poppler decodes
// the fonts (ToUnicode maps, CID and Type 3 fonts, form XObjects, page
// rotation) and hands out the words of each page with their boxes.

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <cmath>
#include <mutex>

#include "core/rider/rider_pdf_text.h"

namespace rider {

namespace {

// poppler reports its messages through one process-wide function. While a
// document is read the last message is kept here (under the reading lock),
// so that it can name the reason of a failure; nothing is printed.
std::mutex& PopplerLock() {
    static std::mutex lock;
    return lock;
}

std::string& LastPopplerMessage() {
    static std::string message;
    return message;
}

void KeepPopplerMessage(const std::string& message, void*) { LastPopplerMessage() = message; }

void InstallMessageKeeper() {
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function(&KeepPopplerMessage, nullptr); });
}

std::string Utf8Of(const poppler::ustring& text) {
    const poppler::byte_array bytes = text.to_utf8();
    return std::string(bytes.begin(), bytes.end());
}

class PopplerPdfTextSource final : public RiderPdfTextSource {
public:
    ~PopplerPdfTextSource() override {
        document_.reset();
        if (lock_.owns_lock())
            lock_.unlock();
    }

    bool Open(const std::string& path, std::string& reason) override {
        lock_ = std::unique_lock<std::mutex>(PopplerLock());
        InstallMessageKeeper();
        LastPopplerMessage().clear();
        bool tooLarge = false;
        if (!ReadRegularFile(path, kMaxRiderPdfFileBytes, data_, tooLarge)) {
            reason = tooLarge ? "the file is larger than 64 MiB" : "cannot open document";
            return false;
        }
        document_.reset(poppler::document::load_from_raw_data(data_.data(), static_cast<int>(data_.size())));
        if (!document_ || document_->is_locked()) {
            reason = LastPopplerMessage();
            if (reason.empty())
                reason = document_ ? "the document needs a password" : "cannot open document";
            document_.reset();
            return false;
        }
        return true;
    }

    int PageCount() const override { return document_ ? document_->pages() : 0; }

    std::vector<RiderPdfTextPiece> PagePieces(int index) override {
        std::vector<RiderPdfTextPiece> pieces;
        if (!document_)
            return pieces;
        std::unique_ptr<poppler::page> page(document_->create_page(index));
        if (!page)
            return pieces;
        // Word boxes come in the page's displayed orientation with y growing
        // downwards from the top; the pieces have y growing upwards.
        const poppler::rectf crop = page->page_rect(poppler::crop_box);
        const poppler::page::orientation_enum turn = page->orientation();
        const bool sideways = turn == poppler::page::landscape || turn == poppler::page::seascape;
        const double height = sideways ? crop.width() : crop.height();

        bool previousSpaceAfter = false;
        for (const poppler::text_box& word : page->text_list()) {
            const poppler::rectf r = word.bbox();
            RiderPdfTextPiece piece;
            piece.utf8 = Utf8Of(word.text());
            piece.page = index;
            piece.x = r.x();
            piece.y = height - (r.y() + r.height());
            piece.length = r.width();
            piece.box = RiderPdfBox{piece.x, piece.y, r.width(), r.height()};
            // Words that poppler puts on one line with a space between them
            // are one piece, so their blank does not hang on the font size.
            if (previousSpaceAfter && word.rotation() == 0 && !pieces.empty()) {
                RiderPdfTextPiece& last = pieces.back();
                if (std::fabs(last.y - piece.y) <= 0.5 && piece.x >= last.box->GetRight() - 0.5) {
                    last.utf8 += ' ';
                    last.utf8 += piece.utf8;
                    last.box->width = piece.box->GetRight() - last.box->x;
                    last.length = last.box->width;
                    previousSpaceAfter = word.has_space_after();
                    continue;
                }
            }
            previousSpaceAfter = word.rotation() == 0 && word.has_space_after();
            pieces.push_back(std::move(piece));
        }
        return pieces;
    }

private:
    std::unique_lock<std::mutex> lock_;
    std::string data_;  // poppler reads the document from these bytes
    std::unique_ptr<poppler::document> document_;
};

}  // namespace

std::unique_ptr<RiderPdfTextSource> MakePopplerPdfTextSource() { return std::make_unique<PopplerPdfTextSource>(); }

}  // namespace rider
