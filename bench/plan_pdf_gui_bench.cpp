// The plan PDF of basic_festival's 2D capture (Top, 1600 x 900, symbol
// instances and grid as the print uses them) through ExportPlanToPdf,
// against a bare baseline that writes the same vector paths raw: the
// operators of the plan and of each placed symbol formatted into one string,
// deflated once with compress2 and written with one fwrite. The export
// should stay within 1.5x the baseline. Also BuildPrintDiagnostics of that
// capture against one pass that counts its commands per kind (within 1.2x),
// and beside them a pass that only reads what the diagnostics read.
#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <array>
#include <bit>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>

#include <unistd.h>
#include <wx/frame.h>
#include <zlib.h>

#include "bench_frame_scenes.h"
#include "bench_gui_main.h"
#include "bench_pdf_baseline.h"
#include "viewer2d/pdf/plan_pdf_export.h"
#include "viewer2d/pdf/print_diagnostics.h"
#include "viewer2d/viewer2dpanel/viewer2d_panel.h"

namespace {

wxFrame* gHost = nullptr;

struct Capture {
    CommandBuffer buffer;
    Viewer2DViewState view;
    SymbolSnapshot symbols;
    bool ok = false;
};

Capture& FestivalCapture() {
    static Capture capture = [] {
        Capture c;
        bench::BenchScene& scene = bench::Festival();
        if (!scene.ok) {
            return c;
        }
        ConfigManager::Get().GetScene() = scene.scene;
        Viewer2DOffscreenRenderer renderer(gHost);
        Viewer2DPanel* panel = renderer.GetViewer();
        panel->SetViewState(0, 0, 1, Viewer2DView::Top, Viewer2DRenderMode::ByDeviceType);
        console_sink::ScopedHandler quiet([](const std::string&) {});
        renderer.SetCaptureSize(wxSize(1600, 900));
        panel->ZoomToFit();
        panel->CaptureNextFrame(
            [&c](CommandBuffer buffer, const Viewer2DViewState& view) {
                c.buffer = std::move(buffer);
                c.view = view;
            },
            true, true);
        c.symbols = panel->GetSymbolSnapshot();
        c.ok = !c.buffer.commands.empty();
        return c;
    }();
    return capture;
}

std::filesystem::path OutputPath(const char* name) { return bench::PdfOutputPath(name); }

void Put(std::string& out, double v) { bench::PutFixed3(out, v); }

void Point(std::string& out, double x, double y, double scale, const char* op) {
    Put(out, x * scale);
    out += ' ';
    Put(out, y * scale);
    out += op;
}

void Rgb(std::string& out, const CanvasColor& c, const char* op) {
    Put(out, c[0]);
    out += ' ';
    Put(out, c[1]);
    out += ' ';
    Put(out, c[2]);
    out += op;
}

void Points(std::string& out, const std::vector<float>& points, double scale, bool close) {
    for (std::size_t p = 0; p + 1 < points.size(); p += 2) {
        Point(out, points[p], points[p + 1], scale, p == 0 ? " m\n" : " l\n");
    }
    if (close) {
        out += "h\n";
    }
}

// Every drawing operator of the buffer, without state tracking or batching.
void BareOperators(std::string& out, const CommandBuffer& buffer, double scale) {
    for (const CanvasCommand& command : buffer.commands) {
        if (const auto* line = std::get_if<LineCommand>(&command)) {
            Rgb(out, line->stroke.color, " RG\n");
            Point(out, line->x0, line->y0, scale, " m\n");
            Point(out, line->x1, line->y1, scale, " l\nS\n");
        } else if (const auto* polyline = std::get_if<PolylineCommand>(&command)) {
            Rgb(out, polyline->stroke.color, " RG\n");
            Points(out, polyline->points, scale, false);
            out += "S\n";
        } else if (const auto* polygon = std::get_if<PolygonCommand>(&command)) {
            if (polygon->hasFill) {
                Rgb(out, polygon->fill, " rg\n");
            }
            Points(out, polygon->points, scale, true);
            out += polygon->hasFill ? "B\n" : "S\n";
        } else if (const auto* rect = std::get_if<RectangleCommand>(&command)) {
            Point(out, rect->x, rect->y, scale, " ");
            Point(out, rect->width, rect->height, scale, " re\nS\n");
        } else if (const auto* circle = std::get_if<CircleCommand>(&command)) {
            Point(out, circle->cx, circle->cy, scale, " m\n");
            Put(out, circle->radius * scale);
            out += " 0 0 1 0 0 c\nS\n";
        } else if (const auto* text = std::get_if<TextCommand>(&command)) {
            out += "BT\n/F1 ";
            Put(out, text->style.fontSize * scale);
            out += " Tf\n";
            Point(out, text->x, text->y, scale, " Td\n(");
            out += text->text;
            out += ") Tj\nET\n";
        } else if (const auto* symbol = std::get_if<SymbolInstanceCommand>(&command)) {
            out += "q\n";
            Point(out, symbol->placement.tx, symbol->placement.ty, scale, " cm\n/S Do\nQ\n");
        }
    }
}

PdfExportOptions Options() {
    PdfExportOptions options;
    options.pageWidth = 595.2755905512;
    options.pageHeight = 841.8897637795;
    options.margin = 36.0;
    return options;
}

void BM_BarePlanPaths(benchmark::State& state) {
    Capture& capture = FestivalCapture();
    if (!capture.ok) {
        state.SkipWithError("festival capture not available");
        return;
    }
    const auto path = OutputPath("bench-plan-bare");
    for (auto _ : state) {
        std::string text;
        BareOperators(text, capture.buffer, 12.0);
        if (capture.symbols) {
            for (const auto& [id, definition] : *capture.symbols) {
                BareOperators(text, definition.buffer, 1.0);
            }
        }
        uLongf length = compressBound(static_cast<uLong>(text.size()));
        std::string deflated(length, '\0');
        compress2(reinterpret_cast<Bytef*>(deflated.data()), &length, reinterpret_cast<const Bytef*>(text.data()),
                  static_cast<uLong>(text.size()), 1);
        deflated.resize(length);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(deflated.data(), 1, deflated.size(), file);
        std::fclose(file);
        benchmark::DoNotOptimize(deflated.data());
    }
    state.counters["commands"] = static_cast<double>(capture.buffer.commands.size());
    std::filesystem::remove(path);
}
BENCHMARK(BM_BarePlanPaths)->Unit(benchmark::kMillisecond);

void BM_ExportPlanToPdf(benchmark::State& state) {
    Capture& capture = FestivalCapture();
    if (!capture.ok) {
        state.SkipWithError("festival capture not available");
        return;
    }
    const auto path = OutputPath("bench-plan-export");
    const PdfExportOptions options = Options();
    for (auto _ : state) {
        const PdfExportResult result = ExportPlanToPdf(capture.buffer, capture.view, options, path, capture.symbols);
        if (!result.ok) {
            state.SkipWithError(result.message.c_str());
            break;
        }
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_ExportPlanToPdf)->Unit(benchmark::kMillisecond);

void BM_CountCommands(benchmark::State& state) {
    Capture& capture = FestivalCapture();
    if (!capture.ok) {
        state.SkipWithError("festival capture not available");
        return;
    }
    for (auto _ : state) {
        std::array<std::uint64_t, std::variant_size_v<CanvasCommand>> counts{};
        for (const CanvasCommand& command : capture.buffer.commands) {
            ++counts[command.index()];
        }
        benchmark::DoNotOptimize(counts.data());
    }
}
BENCHMARK(BM_CountCommands)->Unit(benchmark::kMicrosecond);

// Not a target, a floor: one plain pass that counts the commands and reads
// every number the estimate needs (and the source key of each polygon and
// rectangle), adding them up instead of measuring them. The counting pass
// reads a command's kind only; the diagnostics cannot do with less than this.
void BM_ReadDiagnosticsInputs(benchmark::State& state) {
    Capture& capture = FestivalCapture();
    if (!capture.ok) {
        state.SkipWithError("festival capture not available");
        return;
    }
    const CommandBuffer& buffer = capture.buffer;
    for (auto _ : state) {
        std::array<std::uint64_t, std::variant_size_v<CanvasCommand>> counts{};
        // Folded by exclusive or: no chain of float additions to wait on.
        std::uint32_t bits = 0;
        const auto read = [&bits](std::initializer_list<float> values) {
            for (const float v : values) {
                bits ^= std::bit_cast<std::uint32_t>(v);
            }
        };
        const auto points = [&bits](const std::vector<float>& values) {
            for (const float v : values) {
                bits ^= std::bit_cast<std::uint32_t>(v);
            }
        };
        const auto stroke = [&read](const CanvasStroke& s) { read({s.color[0], s.color[1], s.color[2], s.width}); };
        const auto key = [&](std::size_t i) {
            bits ^= i < buffer.sources.size() ? static_cast<std::uint32_t>(buffer.sources[i].size()) : 0u;
        };
        for (std::size_t i = 0; i < buffer.commands.size(); ++i) {
            const CanvasCommand& command = buffer.commands[i];
            ++counts[command.index()];
            if (const auto* line = std::get_if<LineCommand>(&command)) {
                read({line->x0, line->y0, line->x1, line->y1});
                stroke(line->stroke);
            } else if (const auto* polyline = std::get_if<PolylineCommand>(&command)) {
                points(polyline->points);
                stroke(polyline->stroke);
            } else if (const auto* polygon = std::get_if<PolygonCommand>(&command)) {
                points(polygon->points);
                read({polygon->fill[0], polygon->fill[1], polygon->fill[2]});
                stroke(polygon->stroke);
                key(i);
            } else if (const auto* rect = std::get_if<RectangleCommand>(&command)) {
                read({rect->x, rect->y, rect->width, rect->height, rect->fill[0], rect->fill[1], rect->fill[2]});
                stroke(rect->stroke);
                key(i);
            } else if (const auto* circle = std::get_if<CircleCommand>(&command)) {
                read({circle->cx, circle->cy, circle->fill[0], circle->fill[1], circle->fill[2]});
                stroke(circle->stroke);
            } else if (const auto* text = std::get_if<TextCommand>(&command)) {
                read({text->x, text->y, text->style.fontSize, text->style.color[0], text->style.color[1],
                      text->style.color[2]});
                bits ^= static_cast<std::uint32_t>(text->text.size());
            }
        }
        benchmark::DoNotOptimize(counts.data());
        benchmark::DoNotOptimize(bits);
    }
}
BENCHMARK(BM_ReadDiagnosticsInputs)->Unit(benchmark::kMicrosecond);

void BM_BuildPrintDiagnostics(benchmark::State& state) {
    Capture& capture = FestivalCapture();
    if (!capture.ok) {
        state.SkipWithError("festival capture not available");
        return;
    }
    for (auto _ : state) {
        std::string report = BuildPrintDiagnostics(capture.buffer, 5);
        benchmark::DoNotOptimize(report.data());
    }
}
BENCHMARK(BM_BuildPrintDiagnostics)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunGuiBenchmarks(
        argc, argv, [] { gHost = new wxFrame(nullptr, wxID_ANY, "plan pdf bench"); },
        [] {
            FestivalCapture().symbols.reset();
            if (gHost) {
                gHost->Destroy();
                gHost = nullptr;
            }
        });
}
