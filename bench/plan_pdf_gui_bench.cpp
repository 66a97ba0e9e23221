// The plan PDF of basic_festival's 2D capture (Top, 1600 x 900, symbol
// instances and grid as the print uses them) through ExportPlanToPdf,
// against a bare baseline that writes the same vector paths raw: the
// operators of the plan and of each placed symbol formatted into one string,
// deflated once with compress2 and written with one fwrite. The export
// should stay within 1.2x the baseline ("pdf_bytes" is its file). Also BuildPrintDiagnostics of that
// capture against one pass that counts its commands per kind (within 1.2x),
// and beside them a pass that only reads what the diagnostics read. The
// diagnostics run on the threads they choose (argument 0) and on 1, 2, 4
// and 8; their CPU time counts every thread of the process, the time column
// is the wall time, which swings with the machine's load. Last, one whole
// print of the plan (capture and PDF) against one plan frame, for the
// festival and for 5,000 generated fixtures.
#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <system_error>
#include <string>
#include <vector>

#include <unistd.h>
#include <wx/frame.h>
#include <zlib.h>

#include "bench_frame_scenes.h"
#include "bench_gui_main.h"
#include "bench_pdf_baseline.h"
#include "bench_plan_capture.h"
#include "viewer2d/pdf/plan_pdf_export.h"
#include "viewer2d/pdf/print_diagnostics.h"
#include "gui/viewer2d/viewer2d_panel.h"

namespace {

wxFrame* gHost = nullptr;

// With repetitions, the fastest run beside the mean and median: on a busy
// machine the median of a threaded pass swings with the load.
double Fastest(const std::vector<double>& runs) { return *std::min_element(runs.begin(), runs.end()); }

using bench::PlanCapture;

PlanCapture& FestivalCapture() {
    static PlanCapture capture = bench::CaptureFestivalPlan(gHost);
    return capture;
}

std::filesystem::path OutputPath(const char* name) { return bench::PdfOutputPath(name); }

using bench::BareOperators;

PdfExportOptions Options() {
    PdfExportOptions options;
    options.pageWidth = 595.2755905512;
    options.pageHeight = 841.8897637795;
    options.margin = 36.0;
    return options;
}

void BM_BarePlanPaths(benchmark::State& state) {
    PlanCapture& capture = FestivalCapture();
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
        const std::string deflated = bench::Deflate(text);
        bench::WriteOnce(path, deflated);
        benchmark::DoNotOptimize(deflated.data());
    }
    state.counters["commands"] = static_cast<double>(capture.buffer.commands.size());
    std::filesystem::remove(path);
}
BENCHMARK(BM_BarePlanPaths)->Unit(benchmark::kMillisecond);

void BM_ExportPlanToPdf(benchmark::State& state) {
    PlanCapture& capture = FestivalCapture();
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
    std::error_code ec;
    state.counters["pdf_bytes"] = static_cast<double>(std::filesystem::file_size(path, ec));
    std::filesystem::remove(path);
}
BENCHMARK(BM_ExportPlanToPdf)->Unit(benchmark::kMillisecond);

// One print of a scene's plan against one frame of it: the offscreen panel
// (Top, 1600 x 900, zoomed to fit) either draws a frame read back as pixels,
// or records a frame with symbol instances and grid and ExportPlanToPdf
// writes it: a repeated print finds the symbols of the last one, a cold one
// (its symbol cache emptied first) records every symbol again, as after a
// change of the scene. The print should take at most 1.5x the frame. The
// counters tell what the print drew and how large it is.
void PlanFrameOrPrint(benchmark::State& state, bench::BenchScene& scene, bool print, bool cold = true) {
    if (!scene.ok) {
        state.SkipWithError("scene not available");
        return;
    }
    ConfigManager::Get().GetScene() = scene.scene;
    Viewer2DOffscreenRenderer renderer(gHost);
    Viewer2DPanel* panel = renderer.GetViewer();
    panel->SetViewState(0, 0, 1, Viewer2DView::Top, Viewer2DRenderMode::ByDeviceType);
    console_sink::ScopedHandler quiet([](const std::string&) {});
    renderer.SetCaptureSize(wxSize(1600, 900));
    panel->ZoomToFit();
    std::vector<std::uint8_t> pixels;
    int w = 0, h = 0;
    if (!panel->CapturePixels(pixels, w, h)) {  // uploads everything
        state.SkipWithError("no offscreen panel context");
        return;
    }
    const auto path = OutputPath(print ? "bench-plan-print" : "bench-plan-frame");
    const PdfExportOptions options = Options();
    std::size_t commands = 0, instances = 0;
    for (auto _ : state) {
        if (!print) {
            panel->CapturePixels(pixels, w, h);
            continue;
        }
        if (cold) {
            panel->ClearSymbolCache();
        }
        CommandBuffer buffer;
        Viewer2DViewState view;
        panel->CaptureNextFrame(
            [&](CommandBuffer b, const Viewer2DViewState& v) {
                buffer = std::move(b);
                view = v;
            },
            true, true);
        const PdfExportResult result = ExportPlanToPdf(buffer, view, options, path, panel->GetSymbolSnapshot());
        if (!result.ok) {
            state.SkipWithError(result.message.c_str());
            break;
        }
        commands = buffer.commands.size();
        instances =
            static_cast<std::size_t>(std::count_if(buffer.commands.begin(), buffer.commands.end(), [](const auto& c) {
                return std::holds_alternative<SymbolInstanceCommand>(c);
            }));
    }
    if (print) {
        std::error_code ec;
        state.counters["pdf_bytes"] = static_cast<double>(std::filesystem::file_size(path, ec));
        state.counters["commands"] = static_cast<double>(commands);
        state.counters["instances"] = static_cast<double>(instances);
        state.counters["symbols"] =
            static_cast<double>(panel->GetSymbolSnapshot() ? panel->GetSymbolSnapshot()->size() : 0);
        std::filesystem::remove(path);
    }
}

void BM_PlanFrame_Festival(benchmark::State& state) { PlanFrameOrPrint(state, bench::Festival(), false); }
void BM_PlanPrint_Festival(benchmark::State& state) { PlanFrameOrPrint(state, bench::Festival(), true); }
void BM_PlanPrintAgain_Festival(benchmark::State& state) { PlanFrameOrPrint(state, bench::Festival(), true, false); }
void BM_PlanFrame_5000Fixtures(benchmark::State& state) { PlanFrameOrPrint(state, bench::Generated(), false); }
void BM_PlanPrint_5000Fixtures(benchmark::State& state) { PlanFrameOrPrint(state, bench::Generated(), true); }
void BM_PlanPrintAgain_5000Fixtures(benchmark::State& state) {
    PlanFrameOrPrint(state, bench::Generated(), true, false);
}
BENCHMARK(BM_PlanFrame_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanPrint_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanPrintAgain_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanFrame_5000Fixtures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanPrint_5000Fixtures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanPrintAgain_5000Fixtures)->Unit(benchmark::kMillisecond);

void BM_CountCommands(benchmark::State& state) {
    PlanCapture& capture = FestivalCapture();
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
BENCHMARK(BM_CountCommands)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->ComputeStatistics("min", Fastest)
    ->Unit(benchmark::kMicrosecond);

// Not a target, a floor: one plain pass that counts the commands and reads
// every number the estimate needs (and the source key of each polygon and
// rectangle), adding them up instead of measuring them. The counting pass
// reads a command's kind only; the diagnostics cannot do with less than this.
void BM_ReadDiagnosticsInputs(benchmark::State& state) {
    PlanCapture& capture = FestivalCapture();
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
BENCHMARK(BM_ReadDiagnosticsInputs)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->ComputeStatistics("min", Fastest)
    ->Unit(benchmark::kMicrosecond);

void BM_BuildPrintDiagnostics(benchmark::State& state) {
    PlanCapture& capture = FestivalCapture();
    if (!capture.ok) {
        state.SkipWithError("festival capture not available");
        return;
    }
    const auto threads = static_cast<unsigned>(state.range(0));
    if (threads != 1 &&
        BuildPrintDiagnostics(capture.buffer, 5, threads) != BuildPrintDiagnostics(capture.buffer, 5, 1)) {
        state.SkipWithError("the threaded report differs from the single pass");
        return;
    }
    for (auto _ : state) {
        std::string report = BuildPrintDiagnostics(capture.buffer, 5, threads);
        benchmark::DoNotOptimize(report.data());
    }
}
BENCHMARK(BM_BuildPrintDiagnostics)
    ->ArgName("threads")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->ComputeStatistics("min", Fastest)
    ->Unit(benchmark::kMicrosecond);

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
