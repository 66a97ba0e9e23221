/*
 * Writes the small PDF files that the tests read, by three routes: through PoDoFo, through cairo,
 * and byte by byte from raw content streams. Text comes as pages of placed strings whose y runs up
 * from the bottom edge, and both library writers accept the same pages. The width functions
 * measure with the font setup that the matching writer draws with, which lets LinesAsStrings put
 * two strings side by side as if they were one line. Each writer returns whether it succeeded, so
 * a test should check that before it reads the file.
 */
#include "rider_test_pdfs.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <podofo/podofo.h>

#include <cstdio>
#include <sstream>

#include <gtest/gtest.h>

#include "test_support.h"

namespace ridertest {

namespace {

// The cast selects the constructor that reads UTF-8. As a plain char pointer the bytes would be
// taken in a single-byte encoding, and a degree sign would become two characters.
PoDoFo::PdfString Utf8String(const std::string& utf8) {
    return PoDoFo::PdfString(reinterpret_cast<const PoDoFo::pdf_utf8*>(utf8.c_str()));
}

// The document owns the font, so the pointer must not be deleted and is good only while doc lives.
PoDoFo::PdfFont* Helvetica(PoDoFo::PdfDocument& doc) {
    PoDoFo::PdfFont* font =
        doc.CreateFont("Helvetica", false, PoDoFo::PdfEncodingFactory::GlobalWinAnsiEncodingInstance(),
                       PoDoFo::PdfFontCache::eFontCreationFlags_AutoSelectBase14, false);
    font->SetFontSize(static_cast<float>(kFontSize));
    return font;
}

// Font and size belong to one cairo context, so each new context needs this call before it
// measures or shows text.
void SelectDejaVu(cairo_t* cr) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kFontSize);
}

}  // namespace

double HelveticaWidth(const std::string& utf8) {
    PoDoFo::PdfMemDocument doc;
    return Helvetica(doc)->GetFontMetrics()->StringWidth(Utf8String(utf8));
}

double DejaVuWidth(const std::string& utf8) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
    cairo_t* cr = cairo_create(surface);
    SelectDejaVu(cr);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, utf8.c_str(), &extents);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // The advance, not the ink width, because a trailing blank has no ink and LinesAsStrings
    // measures a word together with the blank after it.
    return extents.x_advance;
}

// A page with no strings is still created, which is how a blank document is made. PoDoFo errors
// become a test failure and a false result, so no PdfError leaves this function.
bool PodofoPdf(const std::filesystem::path& path, const PdfPageTexts& pages, bool encrypt) {
    try {
        PoDoFo::PdfMemDocument doc;
        PoDoFo::PdfFont* font = Helvetica(doc);
        for (const std::vector<DrawnText>& texts : pages) {
            PoDoFo::PdfPage* page = doc.CreatePage(PoDoFo::PdfRect(0, 0, kPageWidth, kPageHeight));
            PoDoFo::PdfPainter painter;
            painter.SetPage(page);
            painter.SetFont(font);
            for (const DrawnText& text : texts)
                painter.DrawText(text.x, text.y, Utf8String(text.utf8));
            // Puts the collected drawing into the page, so it has to come before the next page and
            // before Write.
            painter.FinishPage();
        }
        // Has to be set before Write, which applies the encryption while it puts out the objects.
        if (encrypt) {
            // AES-256: the RC4 that the older revisions need is not offered
            // by this platform's OpenSSL.
            doc.SetEncrypted("", "owner secret", PoDoFo::PdfEncrypt::ePdfPermissions_Print,
                             PoDoFo::PdfEncrypt::ePdfEncryptAlgorithm_AESV3R6, PoDoFo::PdfEncrypt::ePdfKeyLength_256);
        }
        doc.Write(path.string().c_str());
        return true;
    } catch (const PoDoFo::PdfError& e) {
        ADD_FAILURE() << "PoDoFo: " << e.what() << " " << e.GetError();
        return false;
    }
}

bool CairoPdf(const std::filesystem::path& path, const PdfPageTexts& pages) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.string().c_str(), kPageWidth, kPageHeight);
    cairo_t* cr = cairo_create(surface);
    SelectDejaVu(cr);
    for (const std::vector<DrawnText>& texts : pages) {
        for (const DrawnText& text : texts) {
            // Cairo measures y down from the top edge, so the value is turned round: on a page 842
            // high, y = 800 becomes 42.
            cairo_move_to(cr, text.x, kPageHeight - text.y);
            cairo_show_text(cr, text.utf8.c_str());
        }
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Finishing writes the rest of the file, and an error may show only then. The status is
    // therefore read after this call and before the surface is destroyed.
    cairo_surface_finish(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

// The page shows one filled square as a picture and no text call is made, so a reader finds a page
// without any characters, as in a scan.
bool CairoImageOnlyPdf(const std::filesystem::path& path) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.string().c_str(), kPageWidth, kPageHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 64);
    cairo_t* pc = cairo_create(picture);
    cairo_set_source_rgb(pc, 0.8, 0.2, 0.1);
    cairo_paint(pc);
    cairo_destroy(pc);
    cairo_set_source_surface(cr, picture, 100, 100);
    cairo_paint(cr);
    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    cairo_surface_destroy(picture);
    return ok;
}

// Objects are numbered by their place in the list: 1 catalog, 2 page tree, 3 font, then a page and
// its content in turn, 4 and 5, 6 and 7. The references are written out from this scheme, so the
// order of the push_back calls must not change.
bool RawPdf(const std::filesystem::path& path, const std::vector<std::string>& contentStreams) {
    std::vector<std::string> objects;
    std::string kids;
    const int firstPage = 4;
    for (std::size_t i = 0; i < contentStreams.size(); ++i)
        kids += std::to_string(firstPage + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contentStreams.size()) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (std::size_t i = 0; i < contentStreams.size(); ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                          "/Contents " +
                          std::to_string(firstPage + 2 * i + 1) + " 0 R >>");
        // The length covers the stream's own bytes only; the line break before endstream is not
        // counted.
        objects.push_back("<< /Length " + std::to_string(contentStreams[i].size()) + " >>\nstream\n" +
                          contentStreams[i] + "\nendstream");
    }
    std::string file = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it is the byte position where the object starts,
        // as the xref table needs.
        offsets.push_back(file.size());
        file += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = file.size();
    file += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char entry[32];
        // An xref entry must be exactly 20 bytes long, and the blank before the line break is one
        // of them.
        std::snprintf(entry, sizeof(entry), "%010zu 00000 n \n", offset);
        file += entry;
    }
    file += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    return testsupport::WriteFileBytes(path, file);
}

PdfPageTexts LinesAsStrings(const std::string& text, bool twoPerLine, bool dejaVu) {
    std::vector<DrawnText> page;
    std::istringstream lines(text);
    std::string line;
    double y = 800.0;
    const double x = 56.0;
    while (std::getline(lines, line)) {
        const std::size_t blank = line.find(' ');
        // Splits at the first blank only: "4 Robe Spiider" becomes "4" and "Robe Spiider". The
        // blank is in neither string and shows only as the gap between them, so dejaVu must match
        // the writer used. A line without a blank stays whole.
        if (twoPerLine && blank != std::string::npos) {
            const std::string first = line.substr(0, blank);
            const std::string second = line.substr(blank + 1);
            const double gap = dejaVu ? DejaVuWidth(first + " ") : HelveticaWidth(first + " ");
            page.push_back({x, y, first});
            page.push_back({x + gap, y, second});
        } else {
            page.push_back({x, y, line});
        }
        y -= 14.0;
    }
    return {page};
}

}  // namespace ridertest
