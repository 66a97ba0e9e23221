#pragma once
// Small PDFs for the rider tests, written in the test: with PoDoFo (base-14
// Helvetica, WinAnsi), with cairo (DejaVu Sans embedded as a subset with a
// ToUnicode map, as word processors write them) and by hand (raw content
// streams).

#include <filesystem>
#include <string>
#include <vector>

namespace ridertest {

// One string drawn at a baseline point (PDF units, y upwards).
struct DrawnText {
    double x;
    double y;
    std::string utf8;
};

using PdfPageTexts = std::vector<std::vector<DrawnText>>;

inline constexpr double kFontSize = 10.0;
inline constexpr double kPageWidth = 595.0;
inline constexpr double kPageHeight = 842.0;

// Width of `utf8` in the Helvetica that PodofoPdf draws with, at kFontSize.
double HelveticaWidth(const std::string& utf8);
// Width of `utf8` in the DejaVu Sans that CairoPdf draws with, at kFontSize.
double DejaVuWidth(const std::string& utf8);

// Writes the pages (one list of strings a page) with PoDoFo; encrypted with
// an empty user password when `encrypt` is set.
bool PodofoPdf(const std::filesystem::path& path, const PdfPageTexts& pages, bool encrypt = false);
// Writes the pages with cairo.
bool CairoPdf(const std::filesystem::path& path, const PdfPageTexts& pages);
// A page of cairo that holds only a painted picture.
bool CairoImageOnlyPdf(const std::filesystem::path& path);
// A PDF with one page per content stream, each stream used as it stands,
// with the font /F1 (Helvetica, WinAnsi) in its resources; no pages for an
// empty list.
bool RawPdf(const std::filesystem::path& path, const std::vector<std::string>& contentStreams);

// The rider drawn one string a line from the top of one page, and with the
// lines that hold a blank drawn as two strings, the second one a space's
// width after the first, in PoDoFo's Helvetica or cairo's DejaVu Sans.
PdfPageTexts LinesAsStrings(const std::string& text, bool twoPerLine, bool dejaVu);

}  // namespace ridertest
