#pragma once
// The two font resources of every PDF the exports write: /F1 for regular and
// /F2 for bold text. A sans-serif TrueType face from the candidate list is
// embedded whole with WinAnsi widths read from its own tables; when no
// candidate parses, F1 falls back to the built-in Type1 Helvetica and F2
// shares whatever F1 became.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer2d/pdf/pdf_writer.h"

class Logger;

struct TrueTypeFontMetrics {
    std::int32_t unitsPerEm = 1000;
    std::int32_t ascender = 0;
    std::int32_t descender = 0;
    std::int32_t lineGap = 0;
    std::int32_t capHeight = 0;
    std::int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::array<std::int32_t, 256> advances{};  // font units, per WinAnsi code
    std::array<std::int32_t, 256> widths{};    // thousandths of an em
    std::string fontData;                      // the whole font file
    bool loaded = false;
};

struct EmbeddedPdfFont {
    std::string resourceName;  // "F1" or "F2"
    std::string family;        // "sans" or "sans-bold"
    std::string baseFontName;  // "CorvalumeSans", "CorvalumeSansBold" or "Helvetica"
    std::size_t objectNumber = 0;
    bool embedded = false;
    TrueTypeFontMetrics metrics;
};

// The F1 and F2 records of one export.
struct PdfFontPair {
    EmbeddedPdfFont regular;
    EmbeddedPdfFont bold;
};

// One candidate pair of font files (UTF-8 paths).
struct PdfFontCandidate {
    std::string regular;
    std::string bold;
};

// The ordered candidate list of the installation: "pdf_fonts.json" in the
// resources folder, else the built-in list (the Windows Arial pair, then
// Debian's Liberation Sans and DejaVu Sans).
const std::vector<PdfFontCandidate>& DefaultPdfFontCandidates();
// The built-in list.
std::vector<PdfFontCandidate> BuiltInPdfFontCandidates();
// Reads a candidate list file: {"candidates": [{"regular": …, "bold": …}, …]}.
// Nothing when the file cannot be read or is not such a list; pairs with a
// missing member are skipped.
std::optional<std::vector<PdfFontCandidate>> LoadPdfFontCandidates(const std::filesystem::path& file);

// The bold or regular member of the first candidate that exists on disk
// (links followed); empty when none does. A file-system error other than a
// missing file or folder throws std::filesystem::filesystem_error.
std::filesystem::path FindPdfFontFile(bool bold, const std::vector<PdfFontCandidate>& candidates);

// Reads a whole file; false when it cannot be opened or read, or is larger
// than `maxBytes`.
bool ReadFileBytes(const std::filesystem::path& path, std::string& bytes, std::uint64_t maxBytes = 64ull * 1024 * 1024);

// Reads the TrueType tables of a font file (head, hhea, maxp, hmtx, cmap
// format 4 of platform 3 encoding 0 or 1, OS/2 when present). False, with
// default metrics, for a file that cannot be read, is over 64 MiB, is a
// collection, has CFF outlines or no glyf/loca tables, or has a table that
// is missing, truncated or inconsistent. Every offset is checked against the
// file size.
bool ParseTrueTypeFont(const std::filesystem::path& path, TrueTypeFontMetrics& metrics);
// The same over bytes in memory (which the metrics keep as the font data).
bool ParseTrueTypeFontData(std::string data, TrueTypeFontMetrics& metrics);

// The F1 or F2 record before anything is loaded.
EmbeddedPdfFont MakePdfFontRecord(bool bold);

// Loads the bold or regular face into the record: the first candidate
// member that exists and parses wins (a broken file falls through to the
// next candidate). False when none does.
bool LoadPdfFontMetrics(EmbeddedPdfFont& font, bool bold, const std::vector<PdfFontCandidate>& candidates);

// Adds the font file, the descriptor and the font dictionary of a loaded
// record; false (nothing added) for a record without metrics or data.
bool WriteEmbeddedTrueTypeFont(PdfObjectList& objects, EmbeddedPdfFont& font);
// Adds a Type1 standard font with WinAnsi encoding.
void WriteType1FallbackFont(PdfObjectList& objects, EmbeddedPdfFont& font, const std::string& name);

// Adds the font objects of loaded records (F1 first, then F2): F1 falls back
// to Type1 Helvetica with one information line on `logger`; an unloaded F2
// shares F1's objects, metrics and embedded flag.
void WritePdfFontObjects(PdfObjectList& objects, PdfFontPair& fonts, Logger& logger);

// The whole font set-up of an export: both records, both faces loaded (an
// unloaded bold face measures like the regular one), the objects added.
PdfFontPair SetUpPdfFonts(PdfObjectList& objects, const std::vector<PdfFontCandidate>& candidates, Logger& logger);

// The Unicode character of a WinAnsi code, 0 for the five unassigned codes.
char32_t WinAnsiToUnicode(std::uint8_t code);

// UTF-8 text as WinAnsi bytes: characters WinAnsi cannot express and
// malformed sequences (lone continuation bytes, truncated, overlong or
// surrogate sequences) become "?", and decoding goes on with the next byte
// that a valid sequence would not have consumed.
std::string Utf8ToWinAnsi(std::string_view text);

// Width in points of WinAnsi bytes at `size`: the font's advances for an
// embedded font (line feeds not counted), else 0.6 of the size a byte.
double MeasurePdfTextWidth(std::string_view bytes, double size, const EmbeddedPdfFont* font);

// The regular record (the bold one when there is no regular one); the bold
// one when the family's lower-case form contains "bold" and it exists.
const EmbeddedPdfFont* SelectPdfFontForFamily(const EmbeddedPdfFont* regular, const EmbeddedPdfFont* bold,
                                              const std::string& family);
