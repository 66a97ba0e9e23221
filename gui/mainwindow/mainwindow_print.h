#pragma once
// The main window's print commands: the 2D plan to PDF on a worker thread,
// the table printout and the CSV export of a chosen table. The PDF workers
// hold only plain data (texts, the captured buffer, the view, the options
// and the shared symbol snapshot) and touch no window.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "core/layouts/layout_types.h"
#include "core/layouts/print_options.h"

#include <wx/weakref.h>

#include "viewer2d/canvas/command_buffer.h"
#include "viewer2d/canvas/symbol_cache.h"
#include "viewer2d/pdf/layout_pdf_export.h"
#include "viewer2d/pdf/pdf_writer.h"
#include "viewer2d/viewer2d_types.h"
#include "gui/viewer2d/viewer2d_panel.h"

class ConfigManager;
class MainWindow;
class wxFrame;
class wxWindow;

inline constexpr const char* kPrintFailedStatus = "Print failed. Please review the error and try again.";

// The steps the 2D and the layout print share.
namespace print_steps {

// Field 0 of the frame's status bar, when it has one.
void SetStatus(wxFrame* frame, const wxString& text);

// Reads the stored options, shows the print setup where the build has it
// (nothing when it is cancelled), forces A4, the grid and simplified
// footprints and stores the result. A layout print takes the layout's page
// size and orientation, and keeps that orientation whatever the setup says.
// A plan print given `viewLandscape` starts from that orientation (the one in
// which the plan is larger on the page) instead of the stored one, which the
// last layout print may have set.
std::optional<layouts::PrintOptions> SettlePrintOptions(wxWindow* parent, ConfigManager& config,
                                                        const layouts::LayoutDefinition* layout,
                                                        std::optional<bool> viewLandscape = std::nullopt);

struct DestinationTexts {
    const char* title;
    std::string defaultFile;  // UTF-8
    const char* blankMessage;
    const char* caption;
};
// The PDF file to write, trimmed (UTF-8), ".pdf" appended to a name without
// extension; nothing when the dialog is cancelled or the path is blank
// (then after the warning, parented as given). The dialog starts in the
// project's folder (export_place).
std::optional<std::string> ChooseDestination(wxWindow* parent, const DestinationTexts& texts, wxWindow* messageParent);

struct OutcomeTexts {
    const char* caption;
    const char* savedPrefix;
    const char* failedPrefix;
};
// The status text and the message box of a finished print.
void ReportPrintOutcome(wxFrame* window, const PdfExportResult& result, const std::string& displayPath,
                        const OutcomeTexts& texts);

// Asks the panel for one frame (CaptureNextFrame, unless a test replaced it
// with print_hooks::SetPlanCapture).
void CaptureFrame(Viewer2DPanel& panel, Viewer2DCaptureCallback callback, bool useSymbolInstances, bool includeGrid);

}  // namespace print_steps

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

// Everything the worker of one layout print needs, owned by it: the export
// records of the page (moved in, never copied), the options and the
// destination.
struct LayoutPrintJob {
    viewer2d::LayoutPdfPage page;
    PdfExportOptions options;
    std::filesystem::path path;
    std::string displayPath;  // UTF-8
};

// The worker body of the layout print: writes the job's PDF. Touches no
// window.
PdfExportResult RunLayoutPrintJob(LayoutPrintJob job);

// What a layout print starts from once its options and destination are
// settled: the layout (a copy; the print reads the collection no more), the
// print page, the scale factors, the offscreen renderer and its panel.
struct LayoutPrintRequest {
    wxWeakRef<MainWindow> window;
    layouts::LayoutDefinition layout;
    double pageWidth = 0.0;
    double pageHeight = 0.0;
    double sx = 1.0;
    double sy = 1.0;
    bool simplified = true;
    Viewer2DOffscreenRenderer* renderer = nullptr;
    wxWeakRef<Viewer2DPanel> panel;
    ConfigManager* config = nullptr;
    std::string displayPath;  // UTF-8, trimmed
};

// Raises the panel's layout-capture flag, captures every 2D view in turn
// under its own settings (dark mode off) and the legends' symbols, reads the
// texts and images, has the page's records built (BuildLayoutPrintPage) and
// hands them to a worker. A capture that does not call back ends the print
// with "Failed to generate layout PDF: Unable to capture one or more layout
// views.", the panel's settings back and its flag down.
//
// The captures run one per step, with the window's event loop running in
// between (each step starts kLayoutPrintStepPauseMs after the one before),
// so the window repaints while the print is prepared. One print is prepared
// at a time.
void StartLayoutCaptureChain(LayoutPrintRequest request);
inline constexpr int kLayoutPrintStepPauseMs = 10;
// True from StartLayoutCaptureChain until its worker has started (or the
// print ended without one).
bool LayoutPrintIsBeingPrepared();
// Ends the print `window` is preparing, if any, before its worker starts:
// its panel gets its settings back; nothing is written or reported.
void AbandonLayoutPrintOf(const MainWindow* window);

namespace print_hooks {

// What the worker runs (RunPlanPrintJob by default); tests hold the worker
// or make it fail. An empty function restores the default.
using PlanExporter = std::function<PdfExportResult(const PlanPrintJob& job)>;
void SetPlanExporter(PlanExporter exporter);

// How the print asks the offscreen panel for its frame (CaptureNextFrame by
// default); tests hand back buffers of their own.
using PlanCapture = std::function<void(Viewer2DPanel& panel, Viewer2DCaptureCallback callback, bool useSymbolInstances,
                                       bool includeGrid)>;
void SetPlanCapture(PlanCapture capture);

// What the layout worker runs (RunLayoutPrintJob by default); tests look at
// the job or hold the worker. An empty function restores the default.
using LayoutExporter = std::function<PdfExportResult(LayoutPrintJob& job)>;
void SetLayoutExporter(LayoutExporter exporter);

}  // namespace print_hooks
