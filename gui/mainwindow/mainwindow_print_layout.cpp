// The layout print: File > Print Layout... captures the shown layout's 2D
// views on the GUI thread, one after another through the offscreen plan
// panel, each under the view's own settings, and the legends' symbols; the
// page's records are built from the layout and those captures without a
// window (BuildLayoutPrintPage) and written as a PDF on a worker thread.
#include "gui/mainwindow/mainwindow_print.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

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
constexpr const char* kLayoutPrintBusyMessage = "A layout print is being prepared. Please wait until it has started.";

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
// Every capture is a step of its own, and the window's event loop runs
// between two steps (a short one-shot timer starts each), so the window
// repaints while the print is being prepared (the area of the closed file
// dialog first) instead of freezing until the worker starts. A capture is
// never started from inside the panel's callback: the callback runs inside
// the panel's frame, and a capture started there would draw the panel while
// it is still drawing.
class LayoutCaptureChain {
public:
    explicit LayoutCaptureChain(LayoutPrintRequest request) : request_(std::move(request)) {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Step(); });
    }
    ~LayoutCaptureChain() { timer_.Stop(); }

    // The print page, the scale factors and, as they are made, the captures.
    viewer2d::LayoutPrintInputs inputs;

    // Schedules the first step.
    void Start() { ScheduleNext(); }
    // Ends the print before its worker starts: the panel gets its settings
    // back and its flag down; nothing is written or reported.
    void Abandon();
    MainWindow* Window() const { return request_.window.get(); }

private:
    // One step: the next view's capture, then the legends' symbols (the top
    // view, then the front view), then the final step that starts the
    // worker.
    void Step();
    // The capture of view `index`; false when the panel did not call back.
    bool CaptureView(std::size_t index);
    void Finish();
    void Fail();
    void ReleaseScopes();
    void ScheduleNext() { timer_.StartOnce(kLayoutPrintStepPauseMs); }
    // The window, its offscreen renderer and panel are still the print's.
    bool TargetsAlive() const;
    // Ends the chain: it is freed once the current event has returned.
    void End();

    LayoutPrintRequest request_;
    std::vector<std::shared_ptr<viewer2d::ScopedViewer2DState>> scopes_;
    std::size_t next_ = 0;
    int legendViewsTaken_ = 0;
    bool ended_ = false;
    wxTimer timer_;
};

namespace {

// The layout print being prepared (one at a time: its captures use the one
// offscreen panel).
std::unique_ptr<LayoutCaptureChain>& RunningLayoutChain() {
    static std::unique_ptr<LayoutCaptureChain> running;
    return running;
}

}  // namespace

bool LayoutPrintIsBeingPrepared() { return RunningLayoutChain() != nullptr; }

void AbandonLayoutPrintOf(const MainWindow* window) {
    std::unique_ptr<LayoutCaptureChain>& running = RunningLayoutChain();
    if (running && (running->Window() == nullptr || running->Window() == window)) {
        running->Abandon();
        running.reset();
    }
}

void LayoutCaptureChain::Abandon() {
    ended_ = true;
    timer_.Stop();
    std::optional<ConfigManager::ScopedSuppressModified> quiet;
    if (request_.config) {
        quiet.emplace(*request_.config);
    }
    ReleaseScopes();
    if (Viewer2DPanel* panel = request_.panel.get()) {
        panel->layoutRender = false;
    }
}

bool LayoutCaptureChain::TargetsAlive() const {
    MainWindow* window = request_.window.get();
    return window != nullptr && !window->IsBeingDeleted() && !wxTheApp->IsScheduledForDestruction(window) &&
           request_.panel.get() != nullptr && window->GetViewer2DOffscreenRenderer() == request_.renderer;
}

void LayoutCaptureChain::End() {
    ended_ = true;
    timer_.Stop();
    // Not freed here: this runs inside the chain's own timer event.
    LayoutCaptureChain* self = this;
    wxTheApp->CallAfter([self] {
        if (RunningLayoutChain().get() == self) {
            RunningLayoutChain().reset();
        }
    });
}

void LayoutCaptureChain::Step() {
    if (ended_) {
        return;
    }
    // Each step borrows the plan's settings and the last gives them back:
    // printing is no change of the project.
    std::optional<ConfigManager::ScopedSuppressModified> quiet;
    if (request_.config) {
        quiet.emplace(*request_.config);
    }
    if (!TargetsAlive()) {
        // The window or its plan went while the print waited: nothing is
        // written, and what is left of the panel gets its settings back.
        Abandon();
        End();
        return;
    }
    if (next_ < request_.layout.view2dViews.size()) {
        if (!CaptureView(next_)) {
            Fail();
            End();
            return;
        }
        ++next_;
        ScheduleNext();
        return;
    }
    // The legends' symbols: the top view, then the front view, a step each.
    if (legendViewsTaken_ < 2) {
        const int view =
            legendViewsTaken_ == 0 ? static_cast<int>(Viewer2DView::Top) : static_cast<int>(Viewer2DView::Front);
        ++legendViewsTaken_;
        if (Viewer2DPanel* panel = request_.panel.get()) {
            // The panel gathers the symbols of both views; the legends get
            // those of the scene's fixture types once both are recorded.
            if (legendViewsTaken_ == 1 || request_.layout.legendViews.empty()) {
                const std::vector<std::string> none;
                CaptureLegendSymbolView(panel, *request_.config, view, &none);
            } else {
                const std::vector<std::string> keys =
                    LegendModelKeys(viewer2d::BuildSharedLayoutLegendItems(request_.config->GetScene()));
                inputs.legendSymbols = CaptureLegendSymbolView(panel, *request_.config, view, &keys);
            }
        }
        ScheduleNext();
        return;
    }
    Finish();
    ReleaseScopes();
    End();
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
    viewer2d::FrameDefaultLayoutView(*panel, definition, size.width, size.height);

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
            capture.symbols = weakPanel->GetSymbolSnapshotFor(capture.commands);
        }
        inputs.views.push_back(std::move(capture));
    };
    // Up again for every capture: the page canvas may have used the panel
    // for a capture of its own between two steps.
    panel->layoutRender = true;
    print_steps::CaptureFrame(*panel, std::move(onCapture), request_.simplified, true);
    call->open = false;
    return call->called;
}

void LayoutCaptureChain::Finish() {
    Viewer2DPanel* panel = request_.panel.get();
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
    RunningLayoutChain() = std::move(chain);
    RunningLayoutChain()->Start();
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
    if (LayoutPrintIsBeingPrepared()) {
        Inform(this, kLayoutPrintBusyMessage, wxICON_INFORMATION);
        return;
    }
    ConfigManager& config = services_->GetConfigManager();
    ConfigManager::ScopedSuppressModified quiet(config);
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
