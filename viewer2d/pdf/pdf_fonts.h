#pragma once
// The font resources of every PDF the exports write: /F1 for regular and /F2
// for bold text, and one more for each fallback face that draws a character
// the two faces lack. A sans-serif TrueType face from the candidate list is
// embedded as a Type 0 font (Identity-H) whose subset holds only the glyphs
// the document shows, with a ToUnicode map; its metrics are read from its
// own tables. When no candidate parses, F1 falls back to the built-in Type1
// Helvetica with WinAnsi text and F2 shares whatever F1 became.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer2d/pdf/pdf_font_face.h"
#include "viewer2d/pdf/pdf_writer.h"

class Logger;
class PdfFallbackFaces;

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
    // The face read with FreeType: text is then written as glyph codes of
    // its Type 0 font. Null for the Type1 fallback (and for records that
    // carry metrics only), which write WinAnsi bytes.
    std::shared_ptr<PdfFontFace> face;
    // The faces for characters `face` lacks, shared by F1 and F2.
    std::shared_ptr<PdfFallbackFaces> fallbacks;
    bool bold = false;           // which member of a fallback pair it takes
    std::filesystem::path file;  // the font file `metrics` came from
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

// The fallback faces of the installation, tried in order for a character
// the chosen face lacks: the "fallbacks" list of "pdf_fonts.json" (pairs as
// in "candidates"), else the built-in list (DejaVu Sans, then faces with
// Chinese, Japanese and Korean characters).
const std::vector<PdfFontCandidate>& DefaultPdfFallbackFonts();
std::vector<PdfFontCandidate> BuiltInPdfFallbackFonts();
// The "fallbacks" list of a candidate list file; nothing when the file has
// none.
std::optional<std::vector<PdfFontCandidate>> LoadPdfFallbackFonts(const std::filesystem::path& file);

// The fallback faces of one document, each read when a character first
// needs it (a file that does not load is tried once). Every face that
// loads gets its own font resource, "F3", "F4", … in load order.
class PdfFallbackFaces {
public:
    struct Entry {
        std::string path;
        std::shared_ptr<PdfFontFace> face;  // null when the file did not load
        std::string resourceName;
    };

    // `exclude`: the files of the document's own faces, never loaded again.
    PdfFallbackFaces(std::vector<PdfFontCandidate> candidates, std::vector<std::filesystem::path> exclude);

    // The first face, bold or regular member of each pair, that has a glyph
    // for the character; null when none has.
    const Entry* FaceFor(char32_t character, bool bold);
    // The first face that loads (its .notdef draws what no face has); null
    // when none does.
    const Entry* FirstFace(bool bold);
    // The faces tried so far, in load order.
    const std::vector<std::unique_ptr<Entry>>& Entries() const { return entries_; }

private:
    const Entry* Get(const std::string& path);

    std::vector<PdfFontCandidate> candidates_;
    std::vector<std::filesystem::path> exclude_;
    std::vector<std::unique_ptr<Entry>> entries_;
    int nextResource_ = 3;
};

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

// Both records with their faces loaded, before anything is written: a
// loaded face is read with FreeType too and counts as embedded from here
// on, so that texts are measured and encoded with it; an unloaded bold face
// measures and draws like the regular one. The fallback faces are shared by
// both records.
PdfFontPair LoadPdfFonts(const std::vector<PdfFontCandidate>& candidates,
                         const std::vector<PdfFontCandidate>& fallbacks = DefaultPdfFallbackFonts());

// Adds the font objects once the document's texts are written (F1 first,
// then F2, then every fallback face that drew something): each face as a
// Type 0 font subset to the glyphs its texts used, the font file deflated
// with `compress`. F1 falls back to Type1 Helvetica with one information
// line on `logger`; an unloaded F2 shares F1's objects, metrics and
// embedded flag. Every Type 0 font "Fn" also gets its copy "On" whose
// glyphs map to no character. Returns the font resources (name to object
// number).
std::map<std::string, std::size_t> WritePdfFontObjects(PdfObjectList& objects, PdfFontPair& fonts, Logger& logger,
                                                       bool compress = true);

// Loads both records and adds their objects at once: for callers that only
// measure with the records (the subsets hold no glyph).
PdfFontPair SetUpPdfFonts(PdfObjectList& objects, const std::vector<PdfFontCandidate>& candidates, Logger& logger);

// One piece of a text shown in one font resource: two-byte glyph codes of
// a Type 0 font, or WinAnsi bytes.
struct PdfTextPiece {
    std::string resource;
    bool glyphCodes = false;
    std::string bytes;
};

// The pieces that show one line of UTF-8 text in `font` (the glyphs are
// recorded as used): with a face, every character in the face's glyph, else
// in the first fallback face that has it, else in the fallback's .notdef
// (control characters show as blanks); without a face, one piece of
// WinAnsi bytes (Utf8ToWinAnsi) in the record's resource ("F1" without a
// record). Never empty.
std::vector<PdfTextPiece> EncodePdfText(const EmbeddedPdfFont* font, std::string_view utf8);

// The resource of the same glyphs without characters, for drawn copies of a
// text that a search must not find: "O3" for "F3"; other names stay.
std::string PdfOutlineResourceName(const std::string& resource);

// Appends each piece as "<operand> Tj\n": glyph codes in hex, WinAnsi bytes
// as a literal string escaped by `escape`. A piece in another resource than
// `current` is preceded by "/<resource> <size> Tf\n" and becomes current.
void AppendPdfTextPieces(std::string& out, const std::vector<PdfTextPiece>& pieces, std::string& current,
                         std::string_view sizeText, std::string (*escape)(std::string_view));

// Width in points of UTF-8 text at `size` as EncodePdfText shows it: the
// advances of the glyphs it picks (line feeds not counted) for a record
// with a face, else MeasurePdfTextWidth of its WinAnsi bytes.
double MeasurePdfUtf8Width(std::string_view utf8, double size, const EmbeddedPdfFont* font);

// The characters of UTF-8 text; malformed sequences become "?" as in
// Utf8ToWinAnsi.
std::u32string DecodePdfUtf8(std::string_view text);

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
