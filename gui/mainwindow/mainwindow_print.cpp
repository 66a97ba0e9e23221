// The print commands of the main window: Print Viewer 2D, Print Table, the
// Print chooser and Export CSV.
#include "gui/mainwindow/mainwindow_print.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include <wx/app.h>
#include <wx/choicdlg.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>

#include "core/scene/scene_view_refresh.h"
#include "core/base/features.h"
#include "core/base/logger.h"
#include "core/base/path_utils.h"
#include "core/base/text_utils.h"
#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/layouts/print_options.h"
#include "gui/console/console_panel.h"
#include "gui/dialogs/viewer2d_print_dialog.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/shell/export_place.h"
#include "gui/shell/file_chooser.h"
#include "gui/shell/wx_utf8.h"
#include "gui/tables/table_print.h"
#include "viewer2d/pdf/plan_pdf_export.h"
#include "viewer2d/pdf/print_diagnostics.h"
#include "viewer2d/pdf/print_jobs.h"

namespace {

constexpr const char* kPrint2DCaption = "Print Viewer 2D";
// The plan page's margin (points) and the longer side of its capture
// (pixels).
constexpr double kPlanPrintMargin = 36.0;
constexpr int kPlanPrintCaptureSide = 1600;

print_hooks::PlanExporter gPlanExporter;
print_hooks::PlanCapture gPlanCapture;

using gui::FromUtf8;

// The list of a choice dialog tall enough for every entry: the framework's
// list shows three rows and hides the rest below a scroll bar.
void ShowEveryChoice(wxSingleChoiceDialog& dialog, std::size_t entries) {
    for (wxWindow* child : dialog.GetChildren()) {
        auto* list = dynamic_cast<wxListBox*>(child);
        if (!list) {
            continue;
        }
        // A row of the toolkit's list: the text and its padding.
        const int rowHeight = list->GetCharHeight() + 14;
        const int frame = std::max(0, list->GetSize().GetHeight() - list->GetClientSize().GetHeight());
        const wxSize least(list->GetMinSize().GetWidth(), static_cast<int>(entries) * rowHeight + frame + 4);
        if (list->GetSize().GetHeight() < least.GetHeight()) {
            list->SetMinSize(least);
            dialog.Fit();
        }
    }
}

// The word of a table kind in the names of its exported files.
const char* CsvFileWord(int kind) {
    switch (kind) {
    case 1:
        return "trusses";
    case 2:
        return "hoists";
    case 3:
        return "objects";
    default:
        return "fixtures";
    }
}

// The tables the print and export commands offer, in this order.
struct OfferedTable {
    const char* label;
    SceneTablePanel* panel;
    int kind;
};

}  // namespace

namespace print_steps {

void SetStatus(wxFrame* frame, const wxString& text) {
    if (wxStatusBar* status = frame->GetStatusBar()) {
        status->SetStatusText(text, 0);
    }
}

std::optional<layouts::PrintOptions> SettlePrintOptions(wxWindow* parent, ConfigManager& config,
                                                        const layouts::LayoutDefinition* layout,
                                                        std::optional<bool> viewLandscape) {
    layouts::PrintOptions options = layouts::LoadPrintOptions(config);
    if (!layout && viewLandscape) {
        options.landscape = *viewLandscape;
    }
    if (layout) {
        options.pageSize = layout->pageSize;
        options.landscape = layout->landscape;
    }
    if (IsFeatureEnabled(FeatureId::PrintSetupDialog)) {
        // The layout's orientation is its own: no orientation box then.
        Viewer2DPrintDialog dialog(parent, options, layout == nullptr);
        if (dialog.ShowModal() != wxID_OK) {
            return std::nullopt;
        }
        options = dialog.GetOptions();
    }
    if (layout) {
        options.landscape = layout->landscape;
    }
    layouts::MakeDefaultPrintOptions(options);
    options.includeGrid = true;
    {
        // The options of the last print are remembered, but printing is no
        // change of the project: nobody is asked to save for it.
        ConfigManager::ScopedSuppressModified quiet(config);
        layouts::SavePrintOptions(options, config);
    }
    return options;
}

std::optional<std::string> ChooseDestination(wxWindow* parent, const DestinationTexts& texts, wxWindow* messageParent) {
    file_chooser::FileRequest request;
    request.title = texts.title;
    request.defaultDir = export_place::DefaultFolder();
    request.defaultFile = texts.defaultFile;
    request.defaultExtension = ".pdf";
    request.wildcard = "PDF files (*.pdf)|*.pdf";
    request.save = true;
    request.overwritePrompt = true;
    const std::optional<std::string> chosen = file_chooser::ChooseFile(parent, request);
    if (!chosen) {
        return std::nullopt;
    }
    std::string path = Trim(*chosen);
    if (path.empty()) {
        wxMessageBox(texts.blankMessage, texts.caption, wxOK | wxICON_WARNING, messageParent);
        return std::nullopt;
    }
    return path;
}

void ReportPrintOutcome(wxFrame* window, const PdfExportResult& result, const std::string& displayPath,
                        const OutcomeTexts& texts) {
    if (result.ok) {
        SetStatus(window, wxEmptyString);
        wxMessageBox(texts.savedPrefix + FromUtf8(displayPath), texts.caption, wxOK | wxICON_INFORMATION, window);
        return;
    }
    const wxString text = texts.failedPrefix + FromUtf8(result.message);
    SetStatus(window, kPrintFailedStatus);
    wxMessageBox(text, texts.caption, wxOK | wxICON_ERROR, window);
}

void CaptureFrame(Viewer2DPanel& panel, Viewer2DCaptureCallback callback, bool useSymbolInstances, bool includeGrid) {
    // The page places its labels itself: the capture records them all.
    panel.SetRecordEveryLabel(true);
    if (gPlanCapture) {
        gPlanCapture(panel, std::move(callback), useSymbolInstances, includeGrid);
    } else {
        panel.CaptureNextFrame(std::move(callback), useSymbolInstances, includeGrid);
    }
    panel.SetRecordEveryLabel(false);
}

}  // namespace print_steps

PdfExportResult RunPlanPrintJob(const PlanPrintJob& job) {
    return ExportPlanToPdf(job.buffer, job.view, job.options, job.path, job.symbols);
}

namespace print_hooks {
void SetPlanExporter(PlanExporter exporter) { gPlanExporter = std::move(exporter); }
void SetPlanCapture(PlanCapture capture) { gPlanCapture = std::move(capture); }
}  // namespace print_hooks

PrintJobRegistry& MainWindow::GetPrintJobs() {
    if (!printJobs_) {
        printJobs_ = std::make_unique<PrintJobRegistry>([](std::function<void()> call) {
            if (wxTheApp) {
                wxTheApp->CallAfter(std::move(call));
            }
        });
    }
    return *printJobs_;
}

bool MainWindow::ConfirmCloseWhilePrinting(bool canVeto) {
    if (!printJobs_ || !printJobs_->HasRunningJobs()) {
        return true;
    }
    if (canVeto) {
        wxMessageDialog question(this, wxString::FromUTF8("Printing in progress\xE2\x80\xA6"), "Print",
                                 wxYES_NO | wxYES_DEFAULT | wxICON_WARNING);
        question.SetExtendedMessage(
            "A PDF is still being written. Wait keeps the window open until it is done; Quit closes the window "
            "as soon as the file is complete.");
        question.SetYesNoLabels("Wait", "Quit");
        if (question.ShowModal() != wxID_NO) {
            return false;
        }
    }
    wxBusyCursor busy;
    printJobs_->Shutdown();
    return true;
}

void MainWindow::ReportPlanPrintResult(const PdfExportResult& result, const std::string& displayPath) {
    print_steps::ReportPrintOutcome(this, result, displayPath,
                                    {kPrint2DCaption, "2D view saved to ", "Failed to generate PDF plan: "});
}

void MainWindow::OnPrintViewer2D(wxCommandEvent&) {
    // What is printed is what the views show once every change is in.
    scene_views::Flush();
    // The capture borrows the plan's settings and gives them back: none of
    // it is a change of the project.
    ConfigManager::ScopedSuppressModified quiet(services_->GetConfigManager());
    Viewer2DOffscreenRenderer* renderer = GetViewer2DOffscreenRenderer();
    Viewer2DPanel* offscreen = renderer ? renderer->GetViewer() : nullptr;
    if (!renderer || !offscreen) {
        wxMessageBox("2D viewport is not available.", kPrint2DCaption, wxOK | wxICON_ERROR, nullptr);
        return;
    }

    wxSize size = viewport2D_ ? viewport2D_->GetClientSize() : GetClientSize();
    if (size.GetWidth() < 1 || size.GetHeight() < 1) {
        size = wxSize(1600, 900);
    }
    // The offscreen panel first takes the view the user sees, at its size:
    // the print shows the drawn plan as far as that view shows it.
    if (viewport2D_) {
        viewport2D_->SaveViewState();
    }
    renderer->SetCaptureSize(size);
    renderer->SyncFromConfig();
    const Viewer2DViewState shown = offscreen->GetViewState();
    const std::optional<std::array<float, 4>> extent = offscreen->PlanExtent();
    const auto frameFor = [&](std::optional<bool> landscape, int pageSize) {
        return FramePlanForPrint(extent, shown, landscape, layouts::PrintPageWidthPoints(pageSize, false),
                                 layouts::PrintPageHeightPoints(pageSize, false), kPlanPrintMargin,
                                 kPlanPrintCaptureSide);
    };
    // The page takes the orientation in which the plan is larger on it.
    const layouts::PrintOptions stored = layouts::LoadPrintOptions(services_->GetConfigManager());
    const std::optional<PlanPrintFrame> proposed = frameFor(std::nullopt, stored.pageSize);
    const std::optional<layouts::PrintOptions> settled =
        print_steps::SettlePrintOptions(this, services_->GetConfigManager(), nullptr,
                                        proposed ? proposed->landscape : size.GetWidth() >= size.GetHeight());
    if (!settled) {
        return;
    }
    const layouts::PrintOptions& options = *settled;
    const std::optional<std::string> chosen = print_steps::ChooseDestination(
        this,
        {"Save 2D view as", export_place::DefaultFileName("plan", ".pdf", "viewer2d.pdf"),
         "Please choose a destination file for the 2D view.", kPrint2DCaption},
        nullptr);
    if (!chosen) {
        return;
    }
    const std::string& displayPath = *chosen;

    PdfExportOptions pdf;
    pdf.pageWidth = layouts::PrintPageWidthPoints(options.pageSize, options.landscape);
    pdf.pageHeight = layouts::PrintPageHeightPoints(options.pageSize, options.landscape);
    pdf.margin = kPlanPrintMargin;
    pdf.scaleX = 1.0;
    pdf.scaleY = 1.0;
    pdf.landscape = options.landscape;
    pdf.compress = true;
    pdf.precision = 3;
    pdf.simplified = !options.detailed;
    pdf.includeGrid = options.includeGrid;

    print_steps::SetStatus(this, "Printing 2D view...");

    // The capture has the page's proportions and frames the printed part,
    // so that it fills the page inside its margins.
    if (const std::optional<PlanPrintFrame> frame = frameFor(options.landscape, options.pageSize)) {
        renderer->SetCaptureSize(wxSize(frame->width, frame->height));
        Viewer2DViewState framed = shown;
        framed.offsetX = frame->offsetX;
        framed.offsetY = frame->offsetY;
        framed.zoom = frame->zoom;
        offscreen->SetViewState(framed);
    }

    wxWeakRef<MainWindow> self(this);
    Viewer2DCaptureCallback onCapture = [self, offscreen, pdf, displayPath](CommandBuffer buffer,
                                                                            const Viewer2DViewState& view) {
        // The recorded symbols go to the worker whole; the rest of what the
        // capture made is given back once its frame is over, whether the
        // print goes on or not.
        SymbolSnapshot symbols = offscreen->TakeSymbolSnapshot();
        if (self) {
            wxWeakRef<Viewer2DPanel> panel(offscreen);
            self->CallAfter([panel] {
                if (panel) {
                    panel->ReleaseSceneMemory(true);
                }
            });
        }
        if (buffer.commands.empty()) {
            wxMessageBox("Unable to capture the 2D view for printing.", kPrint2DCaption, wxOK | wxICON_ERROR, nullptr);
            return;
        }
        // What the capture holds is for the developer: the log at DEBUG,
        // never the console (the user hears of the print when it is saved).
        const auto measureStart = std::chrono::steady_clock::now();
        const std::string diagnostics = BuildPrintDiagnostics(buffer, 5);
        const double measuredMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - measureStart).count();
        Logger::Instance().Log(Logger::DEBUG, SummarizePrintDiagnostics(diagnostics, measuredMs));
        Logger::Instance().Log(Logger::DEBUG, diagnostics);
        const std::string& debug = offscreen->GetCaptureDebugText();
        if (!debug.empty()) {
            Logger::Instance().Log(Logger::DEBUG, debug);
        }
        if (!self) {
            return;
        }
        PlanPrintJob job;
        job.buffer = std::move(buffer);
        job.view = view;
        job.options = pdf;
        job.path = PathFromUtf8(displayPath);
        job.displayPath = displayPath;
        job.symbols = std::move(symbols);
        MainWindow* window = self.get();
        auto work = [job = std::move(job)]() { return gPlanExporter ? gPlanExporter(job) : RunPlanPrintJob(job); };
        auto report = [window, displayPath](const PdfExportResult& result) {
            window->ReportPlanPrintResult(result, displayPath);
        };
        if (const std::optional<std::string> refused =
                window->GetPrintJobs().Start(displayPath, std::move(work), std::move(report))) {
            window->ReportPlanPrintResult({false, *refused}, displayPath);
        }
    };
    print_steps::CaptureFrame(*offscreen, std::move(onCapture), !options.detailed, options.includeGrid);
}

// Asks which table ("Select table"); the chosen table's control and kind,
// or nothing (no table, Cancel, or a table without a control).
std::optional<std::pair<wxDataViewListCtrl*, int>> MainWindow::ChooseDataTable(const wxString& caption) {
    const OfferedTable all[] = {{"Fixtures", fixturePanel_, 0},
                                {"Trusses", trussPanel_, 1},
                                {"Hoists", hoistPanel_, 2},
                                {"Objects", sceneObjectPanel_, 3}};
    std::vector<const OfferedTable*> offered;
    wxArrayString labels;
    for (const OfferedTable& table : all) {
        if (table.panel) {
            offered.push_back(&table);
            labels.Add(wxString::FromUTF8(table.label));
        }
    }
    if (offered.empty()) {
        return std::nullopt;
    }
    wxSingleChoiceDialog dialog(this, "Select table", caption, labels);
    ShowEveryChoice(dialog, labels.size());
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    const int chosen = dialog.GetSelection();
    if (chosen < 0 || chosen >= static_cast<int>(offered.size())) {
        return std::nullopt;
    }
    const OfferedTable& table = *offered[static_cast<std::size_t>(chosen)];
    wxDataViewListCtrl* control = table.panel->GetTableControl();
    if (!control) {
        return std::nullopt;
    }
    return std::make_pair(control, table.kind);
}

void MainWindow::OnPrintTable(wxCommandEvent&) {
    scene_views::Flush();
    ConfigManager::ScopedSuppressModified quiet(services_->GetConfigManager());
    if (const auto table = ChooseDataTable("Print Table")) {
        PrintDataViewTable(this, table->first, table->second, services_->GetConfigManager());
    }
}

void MainWindow::OnExportCsv(wxCommandEvent&) {
    scene_views::Flush();
    ConfigManager::ScopedSuppressModified quiet(services_->GetConfigManager());
    if (const auto table = ChooseDataTable("Export CSV")) {
        ExportDataViewTableCsv(this, table->first, table->second, services_->GetConfigManager(),
                               export_place::DefaultFolder(),
                               export_place::DefaultFileName(CsvFileWord(table->second), ".csv",
                                                             std::string(CsvFileWord(table->second)) + ".csv"));
    }
}

void MainWindow::OnPrint(wxCommandEvent&) {
    wxArrayString choices;
    choices.Add("Layout");
    choices.Add("2D View");
    choices.Add("Table");
    wxSingleChoiceDialog dialog(this, "Select what to print:", "Print", choices);
    ShowEveryChoice(dialog, choices.size());
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    wxCommandEvent fresh;
    switch (dialog.GetSelection()) {
    case 0:
        OnPrintLayout(fresh);
        break;
    case 1:
        OnPrintViewer2D(fresh);
        break;
    default:
        OnPrintTable(fresh);
        break;
    }
}
