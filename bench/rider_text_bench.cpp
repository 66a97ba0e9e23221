// Rider text in: the filter of a generated 500-line rider against a bare
// split into lines with one compiled P1 search per line, and the PDF text of
// a generated 20-page rider against poppler's own text_list() of the same
// pages.
#include <benchmark/benchmark.h>
#include <podofo/podofo.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "bench_private_folders.h"
#include "core/rider/rider_importer.h"
#include "core/rider/rider_patterns.h"

namespace {

// Blocks of a header, "+" items, a count on its own line, prose, trusses and
// motors, repeated to the given number of lines.
std::string GeneratedRider(int lines) {
    // The "%" marks the place of the block number. A block has 10 lines, so 500 lines make LX1 to
    // LX50 and the 1,000 lines of the PDF make LX1 to LX100.
    static const char* const kBlock[] = {
        "LX%:",
        "12 Acme Wash + 4 Spot 300",
        "6",
        "Acme Zoom (LED)",
        "- 8 Acme Beam *(si hay)*",
        "2 truss 40x40 3m para LX%",
        "2 motores 500kg para LX%",
        "Colgar a la altura indicada por el director tecnico.",
        "1 vara para LX%",
        "",
    };
    std::string text;
    int written = 0;
    for (int block = 1; written < lines; ++block) {
        for (const char* pattern : kBlock) {
            // Stops inside a block when the count is not a multiple of 10: 15 lines end after the
            // fifth line of block 2.
            if (written == lines)
                break;
            std::string line = pattern;
            const std::size_t mark = line.find('%');
            if (mark != std::string::npos)
                line.replace(mark, 1, std::to_string(block));
            text += line;
            // The last line gets its newline too; the PDF loop below relies on finding one for
            // each line.
            text += '\n';
            ++written;
        }
    }
    return text;
}

const std::string& Rider500() {
    static const std::string text = GeneratedRider(500);
    return text;
}

void BM_FilterText500Lines(benchmark::State& state) {
    const std::string& text = Rider500();
    for (auto _ : state)
        benchmark::DoNotOptimize(RiderImporter::FilterText(text));
    // Both text benchmarks count the same bytes per iteration, so their throughputs compare
    // directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The bare baseline: the same lines, one search of the compiled P1 each.
void BM_BaselineSplitAndP1Search(benchmark::State& state) {
    const std::string& text = Rider500();
    // Fetched before the loop, so that compiling the patterns is not timed.
    const std::regex& p1 = rider::RiderPatterns::Get().P1;
    for (auto _ : state) {
        int found = 0;
        std::size_t start = 0;
        // With <= the piece after the final newline is taken as well, so 500 lines give 501
        // searches, the last on an empty string.
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            // Without this, end + 1 would wrap from npos to 0 and the loop would start over for
            // ever.
            if (end == std::string::npos)
                end = text.size();
            // A named copy, because the match results hold iterators into the string that was
            // searched.
            const std::string line = text.substr(start, end - start);
            std::smatch m;
            if (std::regex_search(line, m, p1))
                ++found;
            start = end + 1;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// A 20-page rider PDF of 50 lines a page, two strings on every line.
const std::string& Pdf20Pages() {
    // Static like the path below and made before it, since the file is written into this folder
    // and both PDF benchmarks read it.
    static bench::PrivateFolders folders("cvbench_rider_");
    static const std::string path = [] {
        const std::string file = (folders.root / "rider20.pdf").string();
        PoDoFo::PdfMemDocument doc;
        PoDoFo::PdfFont* font =
            doc.CreateFont("Helvetica", false, PoDoFo::PdfEncodingFactory::GlobalWinAnsiEncodingInstance(),
                           PoDoFo::PdfFontCache::eFontCreationFlags_AutoSelectBase14, false);
        // Set before any text is placed, as the StringWidth call below measures at this size.
        font->SetFontSize(10.0f);
        // Exactly 20 pages of 50 lines, so the find below meets a newline every time and never
        // returns npos.
        const std::string rider = GeneratedRider(1000);
        std::size_t start = 0;
        for (int page = 0; page < 20; ++page) {
            PoDoFo::PdfPage* pdfPage = doc.CreatePage(PoDoFo::PdfRect(0, 0, 595, 842));
            PoDoFo::PdfPainter painter;
            painter.SetPage(pdfPage);
            painter.SetFont(font);
            for (int line = 0; line < 50; ++line) {
                std::size_t end = rider.find('\n', start);
                const std::string text = rider.substr(start, end - start);
                start = end + 1;
                // Baselines run from 800 on the first line down to 800 - 15 * 49 = 65 on the last,
                // inside the page height of 842.
                const double y = 800.0 - 15.0 * line;
                const std::size_t blank = text.find(' ');
                // Lines without a blank, such as "LX1:", "6" and the empty one, are drawn as one
                // string.
                if (blank == std::string::npos) {
                    painter.DrawText(56, y, PoDoFo::PdfString(text.c_str()));
                } else {
                    const std::string first = text.substr(0, blank);
                    painter.DrawText(56, y, PoDoFo::PdfString(first.c_str()));
                    // The rest starts where it would stand in unbroken text: for "12 Acme Wash + 4
                    // Spot 300", "12" is drawn at 56 and "Acme Wash..." at 56 plus the width of
                    // "12 ". The reader has to join the two strings into one line again.
                    const double x = 56 + font->GetFontMetrics()->StringWidth((first + " ").c_str());
                    painter.DrawText(x, y, PoDoFo::PdfString(text.substr(blank + 1).c_str()));
                }
            }
            painter.FinishPage();
        }
        doc.Write(file.c_str());
        return file;
    }();
    return path;
}

void BM_LoadRiderText20PagePdf(benchmark::State& state) {
    // The first call writes the PDF, here ahead of the loop and so outside the timing.
    const std::string& path = Pdf20Pages();
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string text = RiderImporter::LoadRiderText(path);
        size = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["text_bytes"] = static_cast<double>(size);
}

// poppler on its own: open the document and list the words of every page.
void BM_PopplerTextList20Pages(benchmark::State& state) {
    const std::string& path = Pdf20Pages();
    std::size_t words = 0;
    for (auto _ : state) {
        // Opened anew in each iteration, because LoadRiderText is also given just the path each
        // time.
        std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
        // Starts again from zero, so the counter shows the words of one pass and not a sum over
        // the iterations.
        words = 0;
        for (int i = 0; i < doc->pages(); ++i) {
            // The caller owns the page; it is freed at the end of each turn, before its document.
            std::unique_ptr<poppler::page> page(doc->create_page(i));
            words += page->text_list().size();
        }
        benchmark::DoNotOptimize(words);
    }
    state.counters["words"] = static_cast<double>(words);
}

}  // namespace

// The two benchmarks of a pair share a unit, microseconds for the filter and milliseconds for the
// PDF, so their ratio can be read straight from the report.
BENCHMARK(BM_FilterText500Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BaselineSplitAndP1Search)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadRiderText20PagePdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PopplerTextList20Pages)->Unit(benchmark::kMillisecond);
