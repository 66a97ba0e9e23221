#pragma once
// The rider import: an equipment rider (plain text or PDF, English or
// Spanish) read into text and reduced to the canonical text of hang
// positions, item lines and one "RIGGING" block. All operations are static.

#include <functional>
#include <string>

#include <utility>
#include <vector>

class Logger;
struct Truss;

// What one rider import made and which lines it could not use, for the
// user: one summary line "N fixtures, N trusses, N hoists; N lines not
// understood", and, when nothing was made, the first lines it could not read.
struct RiderImportReport {
    int fixtures = 0;
    int trusses = 0;
    int hoists = 0;
    int screens = 0;
    int pipes = 0;
    int notUnderstood = 0;
    int skippedBySection = 0;
    // The first lines not understood, with their line numbers in the rider
    // (0 for a line of the filtered text that has none).
    std::vector<std::pair<int, std::string>> firstNotUnderstood;
    // Fixtures whose type has no entry in the fixtures dictionary: they have
    // no GDTF file, so no DMX footprint (left unpatched) and no weight.
    int fixturesWithoutType = 0;
    std::vector<std::string> typesWithoutEntry;

    bool MadeNothing() const { return fixtures + trusses + hoists + screens + pipes == 0; }
    // "48 fixtures, 12 trusses, 4 hoists; 3 lines not understood" (singular
    // for 1).
    std::string SummaryLine() const;
    // The console lines of the report, each led by its level ("[INFO] ",
    // "[WARN] "): the summary, what else was made, what was skipped and the
    // first lines not understood.
    std::vector<std::string> ConsoleLines() const;
    // For a message box when nothing was made: that nothing was imported and
    // the first lines that could not be read.
    std::string NothingMadeText() const;
};

class RiderImporter {
public:
    RiderImporter() = delete;

    // The text of a rider file: a ".txt" file read whole (bytes as they are,
    // carriage returns included), a ".pdf" file's page text in reading order.
    // The extension is compared without ASCII case. "" for any other
    // extension, a file that cannot be read, bytes that hold no readable text
    // (a binary file, white space only), or a PDF without text (an image-only
    // scan) or that the PDF library cannot open (that one also writes one
    // line on standard error).
    static std::string LoadRiderText(const std::string& path);

    // Reduces a rider to its canonical text: position blocks ("LX1 (frontal)"
    // and its "12 Acme Wash" lines), an empty line between blocks, then one
    // "RIGGING" block of motor, truss and pipe lines. "" when nothing was kept.
    // Lines are separated by one line feed, none after the last. A pure
    // function of its input, except that lines longer than 4096 bytes are cut
    // first and counted in one INFO line of the process logger.
    static std::string FilterText(const std::string& text);
    // The same, telling `logger` about cut lines.
    static std::string FilterText(const std::string& text, Logger& logger);

    // One report of an import's progress: the stage text, its number (1 to 6)
    // and the number of stages (always 6).
    struct ProgressState {
        std::string message;
        int current = 0;
        int total = 6;
    };
    using ProgressCallback = std::function<void(const ProgressState&)>;

    // Reads a rider file and imports its text; false when it gives no text
    // (then nothing is reported or changed).
    static bool Import(const std::string& path, ProgressCallback progress);
    // Adds what a rider text asks for to the open scene as one undo step
    // "import rider". False only for an empty text (nothing reported, nothing
    // changed). Warnings and notes go to `logger` (the process logger when
    // none is given).
    static bool ImportText(const std::string& text, ProgressCallback progress);
    static bool ImportText(const std::string& text, ProgressCallback progress, Logger& logger);
    // The same, filling `report` with what the import made and the lines it
    // could not use.
    static bool ImportText(const std::string& text, ProgressCallback progress, Logger& logger,
                           RiderImportReport& report);
    static bool Import(const std::string& path, ProgressCallback progress, RiderImportReport& report);
};

namespace rider {

struct TrussLookupCache;

// Newline characters plus 1; 0 for the empty text.
int CountLines(const std::string& text);
// Lines between two progress reports: count / 30, at least 1.
int ProgressInterval(int lineCount);
// The file name's extension is ".3ds" or ".glb" (ASCII case ignored).
bool HasModelExtension(const std::string& path);
// The symbol file, made absolute against the model file's or the GDTF
// file's folder when it is relative and they are absolute.
std::string ResolveTrussSymbolPath(const Truss& truss);
// Makes an imported truss renderable from its model file, GDTF file or the
// truss dictionary, or logs one WARN line for its fallback to a box.
void ResolveImportedTruss(Truss& truss, Logger& logger);
// The same, asking the dictionary and the truss files through the import's
// cache.
void ResolveImportedTruss(TrussLookupCache& cache, Truss& truss, Logger& logger);

}  // namespace rider
