// The plan PDF of basic_festival's 2D capture (Top, 1600 x 900, symbol
// instances and grid as the print uses them) through ExportPlanToPdf,
// against a bare baseline that writes the same vector paths raw: the
// operators of the plan and of each placed symbol formatted into one string,
// deflated once with compress2 and written with one fwrite. The export
// should stay within 1.5x the baseline. Also BuildPrintDiagnostics of that
// capture against one pass that counts its commands per kind (within 1.2x).
#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>
#include <wx/frame.h>
#include <zlib.h>

#include "bench_frame_scenes.h"
#include "bench_gui_main.h"
#include "bench_pdf_baseline.h"
#include "bench_plan_capture.h"
#include "viewer2d/pdf/plan_pdf_export.h"
#include "viewer2d/pdf/print_diagnostics.h"
#include "viewer2d/viewer2dpanel/viewer2d_panel.h"

namespace {

wxFrame* gHost = nullptr;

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
    std::filesystem::remove(path);
}
BENCHMARK(BM_ExportPlanToPdf)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_CountCommands)->Unit(benchmark::kMicrosecond);

void BM_BuildPrintDiagnostics(benchmark::State& state) {
    PlanCapture& capture = FestivalCapture();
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
