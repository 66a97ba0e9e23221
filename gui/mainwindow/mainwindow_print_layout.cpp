// The layout print: File > Print Layout... captures the shown layout's 2D
// views on the GUI thread, one after another through the offscreen plan
// panel, each under the view's own settings, and the legends' symbols; the
// page's records are built from the layout and those captures without a
// window (BuildLayoutPrintPage) and written as a PDF on a worker thread.
#include "gui/mainwindow/mainwindow_print.h"

#include <memory>
#include <utility>
#include <vector>

#include <wx/msgdlg.h>

#include "core/scene/scene_view_refresh.h"
#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/layouts/layout_collection.h"
#include "gui/layouts/layout_legend_capture.h"
#include "gui/layouts/layout_print_elements.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/shell/export_place.h"
#include "viewer2d/pdf/layout_print_page.h"
#include "viewer2d/pdf/print_jobs.h"
#include "gui/viewer2d/viewer2d_settings_scope.h"

namespace {

constexpr const char* kLayoutCaption = "Print Layout";
constexpr const char* kCaptureFailedMessage = "Unable to capture one or more layout views.";

print_hooks::LayoutExporter gLayoutExporter;

void Inform(wxWindow* parent, const char* message, long icon) {
    wxMessageBox(message, kLayoutCaption, wxOK | icon, parent);
}

}  // namespace

namespace print_hooks {
void SetLayoutExporter(LayoutExporter exporter) { gLayoutExporter = std::move(exporter); }
}  // namespace print_hooks

PdfExportResult RunLayoutPrintJob(LayoutPrintJob job) { return ExportLayoutToPdf(job.page, job.options, job.path); }

void MainWindow::ReportLayoutPrintResult(const PdfExportResult& result, const std::string& displayPath) {
    print_steps::ReportPrintOutcome(this, result, displayPath,
                                    {kLayoutCaption, "Layout saved to ", "Failed to generate layout PDF: "});
}

// The view captures of one layout print, one after another through the
// offscreen panel. Each view is captured under a settings scope of its own,
// made over the scopes of the views before it; the scopes are released
// latest first once every capture is done, so the panel ends as it began.
// The next capture starts when the previous one has returned, not from
// inside its callback: the callback runs inside the panel's frame, and a
// capture started there would draw the panel while it is still drawing.
class LayoutCaptureChain {
public:
    explicit LayoutCaptureChain(LayoutPrintRequest request) : request_(std::move(request)) {}

    // The print page, the scale factors and, as they are made, the captures.
    viewer2d::LayoutPrintInputs inputs;

    // Every capture step, then the final step; a capture that does not call
    // back stops the print with its failure.
    void Run();

private:
    // The capture of view `index`; false when the panel did not call back.
    bool CaptureView(std::size_t index);
    void Finish();
    void Fail();
    void ReleaseScopes();

    LayoutPrintRequest request_;
    std::vector<std::shared_ptr<viewer2d::ScopedViewer2DState>> scopes_;
};

void LayoutCaptureChain::Run() {
    for (std::size_t index = 0; index < request_.layout.view2dViews.size(); ++index) {
        if (!CaptureView(index)) {
            Fail();
            return;
        }
    }
    Finish();
    ReleaseScopes();
}

bool LayoutCaptureChain::CaptureView(std::size_t index) {
    Viewer2DPanel* panel = request_.panel.get();
    if (!panel) {
        return false;
    }
    const layouts::Layout2DViewDefinition& definition = request_.layout.view2dViews[index];
    Viewer2DSettings settings = viewer2d::MakeViewer2DSettings(definition);
    settings.ResolveTopFixturesInverted(*request_.config);
    settings.darkMode = false;

    const layouts::LayoutCaptureSize size = layouts::LayoutViewCaptureSize(definition);
    if (request_.renderer) {
        request_.renderer->SetCaptureSize(wxSize(size.width, size.height));
        request_.renderer->SyncFromConfig();
    }
    // The panel is its own source, so that its settings go back to it (and
    // not to the interactive viewer) when the scope is released.
    scopes_.push_back(std::make_shared<viewer2d::ScopedViewer2DState>(panel, nullptr, *request_.config, settings, panel,
                                                                      nullptr, false));

    // Open while the capture runs: a callback that comes later is ignored.
    struct Call {
        bool open = true;
        bool called = false;
    };
    auto call = std::make_shared<Call>();
    wxWeakRef<Viewer2DPanel> weakPanel(panel);
    Viewer2DCaptureCallback onCapture = [this, call, weakPanel](CommandBuffer commands,
                                                                const Viewer2DViewState& state) {
        if (!call->open || call->called) {
            return;
        }
        call->called = true;
        viewer2d::LayoutViewPrintCapture capture;
        capture.commands = std::move(commands);
        capture.view = state;
        if (weakPanel) {
            capture.symbols = weakPanel->GetSymbolSnapshot();
        }
        inputs.views.push_back(std::move(capture));
    };
    print_steps::CaptureFrame(*panel, std::move(onCapture), request_.simplified, true);
    call->open = false;
    return call->called;
}

void LayoutCaptureChain::Finish() {
    Viewer2DPanel* panel = request_.panel.get();
    if (panel) {
        inputs.legendSymbols = CaptureLegendSymbolSnapshotWithAllLayers(panel, *request_.config, true);
    }
    gui::ReadLayoutPrintElements(request_.layout, inputs);

    LayoutPrintJob job;
    job.options = viewer2d::MakeLayoutPrintOptions(inputs, request_.layout.landscape);
    job.page = viewer2d::BuildLayoutPrintPage(request_.layout, request_.config->GetScene(), std::move(inputs));
    job.path = PathFromUtf8(request_.displayPath);
    job.displayPath = request_.displayPath;

    if (MainWindow* window = request_.window.get()) {
        // Held by pointer, so that the worker gets the records themselves and
        // every copy of the closure shares them.
        auto owned = std::make_shared<LayoutPrintJob>(std::move(job));
        auto work = [owned]() {
            return gLayoutExporter ? gLayoutExporter(*owned) : RunLayoutPrintJob(std::move(*owned));
        };
        wxWeakRef<MainWindow> self(window);
        const std::string displayPath = request_.displayPath;
        auto report = [self, displayPath](const PdfExportResult& result) {
            if (self) {
                self->ReportLayoutPrintResult(result, displayPath);
            }
        };
        if (const std::optional<std::string> refused =
                window->GetPrintJobs().Start(displayPath, std::move(work), std::move(report))) {
            window->ReportLayoutPrintResult({false, *refused}, displayPath);
        }
    }
    if (panel) {
        panel->layoutRender = false;
    }
}

void LayoutCaptureChain::ReleaseScopes() {
    while (!scopes_.empty()) {
        scopes_.back()->Restore();
        scopes_.pop_back();
    }
}

// A capture that did not call back: no worker, the scopes released, the
// capture flag down and the failure reported.
void LayoutCaptureChain::Fail() {
    ReleaseScopes();
    if (Viewer2DPanel* panel = request_.panel.get()) {
        panel->layoutRender = false;
    }
    if (MainWindow* window = request_.window.get()) {
        window->ReportLayoutPrintResult({false, kCaptureFailedMessage}, request_.displayPath);
    }
}

void StartLayoutCaptureChain(LayoutPrintRequest request) {
    auto chain = std::make_unique<LayoutCaptureChain>(request);
    chain->inputs.pageWidth = request.pageWidth;
    chain->inputs.pageHeight = request.pageHeight;
    chain->inputs.sx = request.sx;
    chain->inputs.sy = request.sy;
    chain->inputs.simplified = request.simplified;
    chain->inputs.views.reserve(request.layout.view2dViews.size());
    if (Viewer2DPanel* panel = request.panel.get()) {
        panel->layoutRender = true;
    }
    if (MainWindow* window = request.window.get()) {
        print_steps::SetStatus(window, "Printing layout...");
    }
    chain->Run();
}

void MainWindow::OnPrintLayout(wxCommandEvent&) {
    scene_views::Flush();
    const std::string& name = GetCurrentLayoutName();
    if (name.empty()) {
        Inform(this, "No layout is selected.", wxICON_WARNING);
        return;
    }
    const layouts::LayoutDefinition* found = nullptr;
    for (const layouts::LayoutDefinition& layout : layouts::LayoutCollection::Instance().GetLayouts()) {
        if (layout.name == name) {
            found = &layout;
            break;
        }
    }
    if (!found) {
        Inform(this, "Selected layout is not available.", wxICON_INFORMATION);
        return;
    }
    // From here on the print works on its own copy of the layout.
    const layouts::LayoutDefinition layout = *found;
    if (!layout.HasElements()) {
        Inform(this, "The selected layout is empty.", wxICON_INFORMATION);
        return;
    }
    Viewer2DOffscreenRenderer* renderer = GetViewer2DOffscreenRenderer();
    Viewer2DPanel* panel = renderer ? renderer->GetViewer() : nullptr;
    if (!renderer || !panel) {
        Inform(this, "2D viewport is not available.", wxICON_INFORMATION);
        return;
    }
    ConfigManager& config = services_->GetConfigManager();
    const std::optional<layouts::PrintOptions> options = print_steps::SettlePrintOptions(this, config, &layout);
    if (!options) {
        return;
    }
    const std::optional<std::string> chosen = print_steps::ChooseDestination(
        this,
        {"Save layout as",
         export_place::DefaultFileName(layout.name.empty() ? "layout" : layout.name, ".pdf", "layout.pdf"),
         "Please choose a destination file for the layout.", kLayoutCaption},
        this);
    if (!chosen) {
        return;
    }

    LayoutPrintRequest request;
    request.window = this;
    request.layout = layout;
    request.pageWidth = layouts::PrintPageWidthPoints(options->pageSize, layout.landscape);
    request.pageHeight = layouts::PrintPageHeightPoints(options->pageSize, layout.landscape);
    const layouts::LayoutPrintScale scale = layouts::ComputeLayoutPrintScale(layout, options->pageSize);
    request.sx = scale.sx;
    request.sy = scale.sy;
    request.simplified = !options->detailed;
    request.renderer = renderer;
    request.panel = panel;
    request.config = &config;
    request.displayPath = *chosen;
    StartLayoutCaptureChain(std::move(request));
}
