// The main window's type and scene file commands: the CSV export of a data
// table, the export of a fixture type's GDTF (with the fixture's weight and
// power written into the copy), of a truss as a truss GDTF and of a scene
// object's model file, and the two rider imports (a rider file, and the
// text gathered in "Create scene from text") with their busy messages and
// progress. The sources are never changed; every written file goes to a
// temporary name beside the chosen one first.
#include "gui/viewer3d/viewer3d_panel.h"  // GL headers come first

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <wx/busyinfo.h>
#include <wx/choicdlg.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>

#include "core/base/file_utils.h"
#include "core/scene/scene_view_refresh.h"
#include "core/base/atomic_file.h"
#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/config/project_utils.h"
#include "core/dictionaries/truss_loader.h"
#include "core/gdtf/gdtf_physical.h"
#include "core/scene_edit/scene_exports.h"
#include "gui/console/console_panel.h"
#include "gui/dialogs/export_list_dialogs.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/mainwindow_io_controller.h"
#include "gui/mainwindow/project_io.h"
#include "gui/rider/rider_text_dialog.h"
#include "gui/seams/rider_text_importer.h"
#include "gui/tables/table_print.h"

namespace {

void ShowInformation(const char* message, const char* caption) {
    wxMessageBox(wxString::FromUTF8(message), wxString::FromUTF8(caption), wxOK | wxICON_INFORMATION, nullptr);
}

void ShowError(const std::string& message) {
    wxMessageBox(wxString::FromUTF8(message), "Error", wxOK | wxICON_ERROR, nullptr);
}

void AppendConsoleLine(const std::string& line) { AppendConsoleMessage(wxString::FromUTF8(line)); }

// What a rider import made and could not read, in the console; a rider that
// made nothing also says so in a message.
void ReportRiderImport() {
    const RiderTextImporter::ImportSummary summary = GetRiderTextImporter().LastImportSummary();
    for (const std::string& line : summary.consoleLines)
        AppendConsoleLine(line);
    if (!summary.nothingMade.empty())
        wxMessageBox(wxString::FromUTF8(summary.nothingMade), "Import Rider", wxOK | wxICON_WARNING, nullptr);
}

bool RiderMadeNothing() { return !GetRiderTextImporter().LastImportSummary().nothingMade.empty(); }

// "Failed to import rider." and, when the importer knows it, why.
std::string RiderFailureText(const char* first) {
    const std::string why = GetRiderTextImporter().LastImportSummary().failure;
    return why.empty() ? std::string(first) : std::string(first) + "\n\n" + why;
}

// The save dialog of an export, in a folder of the writable library.
std::optional<std::string> ChooseExportFile(wxWindow* parent, const char* title, const char* libraryFolder,
                                            const std::string& defaultFile, const wxString& wildcard) {
    project_io::FileRequest request;
    request.title = wxString::FromUTF8(title);
    request.defaultDir = ProjectUtils::GetWritableLibraryPath(libraryFolder);
    request.defaultFile = defaultFile;
    request.wildcard = wildcard;
    request.save = true;
    request.overwritePrompt = true;
    return project_io::ChooseFile(parent, request);
}

template <typename Dialog>
std::optional<std::string> ChooseExportName(wxWindow* parent, const std::vector<std::string>& names) {
    Dialog dialog(parent, names);
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    return dialog.GetSelectedName();
}

// The window lock and the busy message of an import, the viewers held
// suspended until the last way out.
struct RiderImportScope {
    explicit RiderImportScope(MainWindow* frame) { state.window = frame; }
    ~RiderImportScope() {
        state.Release();
        ResumeViewers();
    }
    void Lock(const char* busyText) {
        state.windowLock = std::make_unique<wxWindowDisabler>();
        state.busyMessage = MakeBusyInfo(wxString::FromUTF8(busyText));
        wxTheApp->Yield(true);
    }
    void SuspendViewers() {
        if (state.window && !suspended) {
            state.window->SuspendViewers();
            suspended = true;
        }
    }
    void ResumeViewers() {
        if (suspended && state.window) {
            state.window->ResumeViewers();
        }
        suspended = false;
    }
    MvrImportState state;
    bool suspended = false;
};

void SetStatusField0(MainWindow* frame, const char* text) {
    if (wxStatusBar* status = frame->GetStatusBar()) {
        status->SetStatusText(wxString::FromUTF8(text), 0);
    }
}

// A rider that made nothing: the project is as it was (the importer took
// its step back), the console and a message say why, and so does the
// status bar.
void ReportNothingImported(MainWindow* frame) {
    SetStatusField0(frame, "Nothing was imported from the rider.");
    ReportRiderImport();
}

}  // namespace

// The text import's progress: nothing without a status bar; else the
// shared import progress with the text import's status prefix and title.
class RiderTextImportProgressReporter {
public:
    explicit RiderTextImportProgressReporter(MvrImportState& state) : state_(state) {}
    void operator()(const std::string& message, int current, int total) const {
        if (!state_.window || !state_.window->GetStatusBar()) {
            return;
        }
        ShowImportProgress(state_, message, current, total, "Text import", "Text scene creation progress");
    }

private:
    MvrImportState& state_;
};

void MainWindow::OnExportFixture(wxCommandEvent&) {
    const MvrScene& scene = services_->GetConfigManager().GetScene();
    const std::vector<std::string> names = FixtureTypeNamesForExport(scene);
    if (names.empty()) {
        ShowInformation("No fixture data available.", "Export Fixture");
        return;
    }
    const std::optional<std::string> chosen = ChooseExportName<ExportFixtureDialog>(this, names);
    if (!chosen) {
        return;
    }
    const Fixture* fixture = FindFixtureOfTypeForExport(scene, *chosen);
    if (!fixture || fixture->gdtfSpec.empty()) {
        return;
    }
    // Copies: the dialogs below run the event loop.
    const std::string gdtfPath = ResolveSceneFileForExport(scene.basePath, fixture->gdtfSpec);
    const std::optional<float> weight =
        fixture->weightKg != 0.0f ? std::optional<float>(fixture->weightKg) : std::nullopt;
    const std::optional<float> power =
        fixture->powerConsumptionW != 0.0f ? std::optional<float>(fixture->powerConsumptionW) : std::nullopt;
    if (!core::PathExists(PathFromUtf8(gdtfPath))) {
        ShowError("GDTF file not found.");
        return;
    }
    const std::optional<std::string> output =
        ChooseExportFile(this, "Save Fixture", "fixtures", *chosen + ".gdtf", "*.gdtf");
    if (!output) {
        return;
    }
    switch (ExportGdtfWithPhysicalProperties(gdtfPath, *output, weight, power)) {
    case GdtfRewriteStatus::Ok:
        ShowInformation("Fixture exported successfully.", "Export Fixture");
        return;
    case GdtfRewriteStatus::ReadFailed:
        ShowError("Failed to read GDTF.");
        return;
    case GdtfRewriteStatus::ParseFailed:
        ShowError("Failed to parse description.xml.");
        return;
    case GdtfRewriteStatus::WriteFailed:
        ShowError("Failed to write file.");
        return;
    }
}

void MainWindow::OnExportTruss(wxCommandEvent&) {
    const MvrScene& scene = services_->GetConfigManager().GetScene();
    const std::vector<std::string> names = TrussNamesForExport(scene);
    if (names.empty()) {
        ShowInformation("No truss data available.", "Export Truss");
        return;
    }
    const std::optional<std::string> chosen = ChooseExportName<ExportTrussDialog>(this, names);
    if (!chosen) {
        return;
    }
    const Truss* found = FindTrussForExport(scene, *chosen);
    if (!found) {
        return;
    }
    Truss truss = *found;
    const std::string basePath = scene.basePath;
    const std::optional<std::string> output =
        ChooseExportFile(this, "Save Truss", "trusses", *chosen + ".gdtf", "GDTF files (*.gdtf)|*.gdtf");
    if (!output) {
        return;
    }
    const std::string modelPath = ResolveSceneFileForExport(basePath, truss.symbolFile);
    if (!core::PathExists(PathFromUtf8(modelPath))) {
        ShowError("Model file not found.");
        return;
    }
    truss.symbolFile = modelPath;
    std::string error;
    if (ExportTrussGdtf(truss, PathFromUtf8(*output), &error)) {
        ShowInformation("Truss exported successfully.", "Export Truss");
    } else {
        ShowError(error.empty() ? "Failed to export truss GDTF." : error);
    }
}

void MainWindow::OnExportSceneObject(wxCommandEvent&) {
    const MvrScene& scene = services_->GetConfigManager().GetScene();
    const std::vector<std::string> names = SceneObjectNamesForExport(scene);
    if (names.empty()) {
        ShowInformation("No scene objects available.", "Export Scene Object");
        return;
    }
    const std::optional<std::string> chosen = ChooseExportName<ExportObjectDialog>(this, names);
    if (!chosen) {
        return;
    }
    const SceneObject* object = FindSceneObjectForExport(scene, *chosen);
    if (!object || object->modelFile.empty()) {
        return;
    }
    const std::string modelPath = ResolveSceneFileForExport(scene.basePath, object->modelFile);
    if (!core::PathExists(PathFromUtf8(modelPath))) {
        ShowError("Model file not found.");
        return;
    }
    const std::string extension = PathToUtf8String(PathFromUtf8(modelPath).extension());
    const std::optional<std::string> output = ChooseExportFile(
        this, "Save Object", "scene_objects", *chosen + extension, wxString::FromUTF8("*" + extension));
    if (!output) {
        return;
    }
    if (CopyFileAtomically(PathFromUtf8(modelPath), PathFromUtf8(*output))) {
        ShowInformation("Object exported successfully.", "Export Scene Object");
    } else {
        ShowError("Failed to copy file.");
    }
}

void MainWindow::OnImportRider(wxCommandEvent&) {
    project_io::FileRequest request;
    request.title = "Import Rider";
    request.defaultDir = ProjectUtils::GetWritableLibraryPath("misc");
    request.wildcard = "Rider files (*.txt;*.pdf)|*.txt;*.pdf";
    request.mustExist = true;
    const std::optional<std::string> chosen = project_io::ChooseFile(this, request);
    if (!chosen) {
        return;
    }
    const std::string path = *chosen;
    RiderImportScope scope(this);
    scope.Lock("Creating scene from rider...");
    scope.SuspendViewers();
    if (GetRiderTextImporter().ImportRiderFile(path, {})) {
        scope.state.Release();
        if (RiderMadeNothing()) {
            ReportNothingImported(this);
            return;
        }
        AppendConsoleLine("[INFO] Imported " + path);
        scope.Lock("Refreshing scene view...");
        scene_views::Notify(scene_views::kItemsChanged | scene_views::kSelectionChanged | scene_views::kLayersChanged);
        scope.state.Release();
        ReportRiderImport();
        return;
    }
    scope.state.Release();
    ShowError(RiderFailureText("Failed to import rider."));
    AppendConsoleLine("[ERROR] Failed to import " + path);
}

void MainWindow::OnImportRiderText(wxCommandEvent&) {
    std::string text;
    wxString suggestedName;
    // A text that makes nothing comes back into the dialog, so that nothing
    // the user typed is lost.
    while (true) {
        {
            RiderTextDialog dialog(this, wxString::FromUTF8(text), suggestedName);
            if (dialog.ShowModal() != wxID_OK) {
                return;
            }
            text = dialog.GetImportText();
            if (!dialog.GetSourceName().empty()) {
                suggestedName = dialog.GetSourceName();
            }
        }
        if (text.empty()) {
            ShowError("Rider text is empty.");
            return;
        }
        if (ImportRiderTextOnce(text, suggestedName)) {
            return;
        }
    }
}

bool MainWindow::ImportRiderTextOnce(const std::string& text, const wxString& suggestedName) {
    RiderImportScope scope(this);
    scope.SuspendViewers();
    scope.Lock("Generating scene from text...");
    const bool imported = GetRiderTextImporter().ImportRiderText(text, RiderTextImportProgressReporter(scope.state));
    if (imported && RiderMadeNothing()) {
        // Nothing was made: the dialog comes back with the text.
        scope.state.progressDialog.reset();
        scope.state.Release();
        ReportNothingImported(this);
        return false;
    }
    if (imported) {
        scope.state.progressDialog.reset();
        AppendConsoleLine("[INFO] Imported rider from text.");
        // The text made fixtures, trusses, hoists and objects on new layers
        // and replaced the selection: every view takes them in.
        scene_views::Notify(scene_views::kItemsChanged | scene_views::kSelectionChanged | scene_views::kLayersChanged);
        wxCommandEvent autoColor(wxEVT_MENU);
        OnAutoColor(autoColor);
        if (projectPath_.empty() && projectName_.empty() && !suggestedName.empty()) {
            projectName_ = suggestedName;
            UpdateTitle();
        }
        SetStatusField0(this, "Text import completed.");
        scope.state.Release();
        ReportRiderImport();
        return GetRiderTextImporter().LastImportSummary().nothingMade.empty();
    }
    scope.state.Release();
    ShowError("Failed to import rider text.");
    AppendConsoleLine("[ERROR] Failed to import rider from text.");
    SetStatusField0(this, "Text import failed.");
    return false;
}
