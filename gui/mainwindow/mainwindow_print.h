#pragma once
// The main window's print commands: the 2D plan to PDF on a worker thread,
// the table printout and the CSV export of a chosen table. The PDF workers
// hold only plain data (texts, the captured buffer, the view, the options
// and the shared symbol snapshot) and touch no window.

#include <filesystem>
#include <functional>
#include <string>

#include "viewer2d/canvas/command_buffer.h"
#include "viewer2d/canvas/symbol_cache.h"
#include "viewer2d/pdf/pdf_writer.h"
#include "viewer2d/viewer2d_types.h"
#include "viewer2d/viewer2dpanel/viewer2d_panel.h"

// Everything the worker of one 2D print needs, owned by it.
struct PlanPrintJob {
    CommandBuffer buffer;
    Viewer2DViewState view;
    PdfExportOptions options;
    std::filesystem::path path;  // the destination
    std::string displayPath;     // the destination as the messages show it (UTF-8)
    SymbolSnapshot symbols;
};

// The worker body: writes the job's PDF.
PdfExportResult RunPlanPrintJob(const PlanPrintJob& job);

namespace print_hooks {

// What the worker runs (RunPlanPrintJob by default); tests hold the worker
// or make it fail. An empty function restores the default.
using PlanExporter = std::function<PdfExportResult(const PlanPrintJob& job)>;
void SetPlanExporter(PlanExporter exporter);

// How the print asks the offscreen panel for its frame (CaptureNextFrame by
// default); tests hand back buffers of their own.
using PlanCapture =
    std::function<void(Viewer2DPanel& panel, Viewer2DCaptureCallback callback, bool useSymbolInstances,
                       bool includeGrid)>;
void SetPlanCapture(PlanCapture capture);

}  // namespace print_hooks
