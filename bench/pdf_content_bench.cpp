// Writing a plan PDF of 100,000 recorded commands (lines, polygons and texts
// over 500 source keys): RenderCommandsToPdf plus WritePdfDocument, against
// a bare baseline that formats the same operators with std::to_chars into
// one string, deflates it once with compress2 and writes it. The gap shows
// what the batching, the graphics-state cache and the document structure
// cost on top of formatting and compressing the same bytes.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>
#include <zlib.h>

#include "bench_pdf_baseline.h"
#include "viewer2d/pdf/pdf_content.h"
#include "viewer2d/pdf/pdf_writer.h"

namespace {

constexpr int kCommands = 100000;
// The keys come in runs: 100,000 commands at 200 per key give exactly 500 runs, so the modulo in
// MakeBuffer never wraps at these sizes.
constexpr int kSources = 500;

// Fills three parallel lists, commands, flags and sources, with one entry each per command; a new
// case must push to both commands and flags, or the later entries no longer line up. The kinds
// rotate line, polygon, text, so neighbouring commands never share a kind.
CommandBuffer MakeBuffer() {
    CommandBuffer buffer;
    buffer.commands.reserve(kCommands);
    for (int i = 0; i < kCommands; ++i) {
        // Lays the commands out on a grid 400 wide and 250 high; command 805 lands at x = 5, y =
        // 2.
        const float x = static_cast<float>(i % 400);
        const float y = static_cast<float>(i / 400);
        const std::string source = "fixture-" + std::to_string((i / 200) % kSources);
        // The colour follows i % 3, as the kind does, so all lines share one colour and all
        // polygons another. The width follows i % 2, so successive lines (i = 0, 3, 6) alternate
        // between widths 1, 2 and 1.
        CanvasStroke stroke{{0.1f * (i % 3), 0.2f, 0.3f, 1.0f}, 1.0f + (i % 2)};
        switch (i % 3) {
        case 0:
            buffer.commands.push_back(LineCommand{x, y, x + 1.0f, y + 0.5f, stroke});
            buffer.flags.emplace_back(true, false);
            break;
        case 1:
            buffer.commands.push_back(
                PolygonCommand{{x, y, x + 1, y, x + 1, y + 1, x, y + 1}, stroke, {1.0f, 0.5f, 0.0f, 1.0f}, true});
            buffer.flags.emplace_back(true, true);
            break;
        default: {
            TextStyle style;
            style.fontSize = 0.3f;
            buffer.commands.push_back(TextCommand{x, y, "Spot " + std::to_string(i), style});
            buffer.flags.emplace_back(false, false);
            break;
        }
        }
        buffer.sources.push_back(source);
    }
    return buffer;
}

std::filesystem::path OutputPath(const char* name) { return bench::PdfOutputPath(name); }

void Put(std::string& out, double v) { bench::PutFixed3(out, v); }

// The operator string brings its own leading space and line end, so a caller can chain a second
// operator, as " l\nS\n" does.
void Put(std::string& out, double a, double b, const char* op) {
    Put(out, a);
    out += ' ';
    Put(out, b);
    out += op;
}

// The same operators, formatted straight into one string.
std::string BareOperators(const CommandBuffer& buffer, double scale) {
    std::string out;
    for (const CanvasCommand& command : buffer.commands) {
        if (const auto* line = std::get_if<LineCommand>(&command)) {
            Put(out, line->x0 * scale, line->y0 * scale, " m\n");
            Put(out, line->x1 * scale, line->y1 * scale, " l\nS\n");
        } else if (const auto* polygon = std::get_if<PolygonCommand>(&command)) {
            // The outline is written twice, first closed and stroked, then closed and filled,
            // because S and f each consume the current path. At scale 2, command 1 (x = 1, y = 0)
            // starts at 2 0 and runs through 4 0 and 4 2 to 2 2.
            for (int pass = 0; pass < 2; ++pass) {
                for (std::size_t p = 0; p + 1 < polygon->points.size(); p += 2) {
                    Put(out, polygon->points[p] * scale, polygon->points[p + 1] * scale, p == 0 ? " m\n" : " l\n");
                }
                out += pass == 0 ? "h\nS\n" : "h\nf\n";
            }
        } else if (const auto* text = std::get_if<TextCommand>(&command)) {
            out += "BT\n/F1 ";
            Put(out, text->style.fontSize * scale);
            out += " Tf\n";
            Put(out, text->x * scale, text->y * scale, " Td\n(");
            // The text goes in unescaped; the "Spot N" labels hold no parentheses or backslashes
            // that would break the PDF string.
            out += text->text;
            out += ") Tj\nET\n";
        }
    }
    return out;
}

void BM_BareFormatDeflateWrite(benchmark::State& state) {
    // Built before the loop, so recording the commands is not part of the measured time.
    const CommandBuffer buffer = MakeBuffer();
    const auto path = OutputPath("bench-pdf-bare");
    for (auto _ : state) {
        const std::string text = BareOperators(buffer, 2.0);
        uLongf length = compressBound(static_cast<uLong>(text.size()));
        std::string deflated(length, '\0');
        // On entry length is the capacity from compressBound, on return the bytes really written;
        // without the resize below, the unused tail would go into the file too.
        compress2(reinterpret_cast<Bytef*>(deflated.data()), &length, reinterpret_cast<const Bytef*>(text.data()),
                  static_cast<uLong>(text.size()), 1);
        deflated.resize(length);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(deflated.data(), 1, deflated.size(), file);
        std::fclose(file);
        benchmark::DoNotOptimize(deflated.data());
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_BareFormatDeflateWrite)->Unit(benchmark::kMillisecond);

void BM_RenderAndWritePdf(benchmark::State& state) {
    const CommandBuffer buffer = MakeBuffer();
    const auto path = OutputPath("bench-pdf-writer");
    PdfExportOptions options;
    for (auto _ : state) {
        // The object list and render context start fresh in each iteration, so no objects or state
        // carry over. The order matters: the font's index goes into the page resources, and the
        // root returned by BuildPdfPageTail goes to WritePdfDocument.
        PdfObjectList objects;
        const std::size_t font =
            objects.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
        PdfRenderContext context;
        const std::string content = RenderCommandsToPdf(buffer, {0, 0, 2.0, 0, 0}, 3, context);
        const std::size_t root = BuildPdfPageTail(objects, options, 3, content, BuildPdfPageResources(font, font, {}));
        const PdfExportResult result = WritePdfDocument(path, objects, root);
        benchmark::DoNotOptimize(result.ok);
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_RenderAndWritePdf)->Unit(benchmark::kMillisecond);

}  // namespace
