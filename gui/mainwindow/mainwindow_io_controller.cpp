#include "gui/viewer3d/viewer3d_panel.h"  // GL headers come first

#include "gui/mainwindow/mainwindow_io_controller.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include <wx/msgdlg.h>
#include <wx/statusbr.h>

#include "core/scene/scene_view_refresh.h"
#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/base/logger.h"
#include "core/base/open_trace.h"
#include "core/base/path_utils.h"
#include "core/config/project_utils.h"
#include "core/console/console_sink.h"
#include "core/layouts/layout_collection.h"
#include "gui/console/console_panel.h"
#include "gui/layouts/layout_panel.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/project_io.h"
#include "gui/shell/export_place.h"
#include "gui/shell/splash_screen.h"
#include "gui/shell/wx_utf8.h"

namespace {

// How long an imported scene is on screen before its symbols are made: the
// user sees and can move about the new rig first.
constexpr int kImportSymbolDelayMs = 1000;

constexpr const char* kImportBusyText = "Importing MVR file...";
constexpr const char* kMvrWildcard = "MVR files (*.mvr)|*.mvr";

void AppendConsole(const wxString& line) { AppendConsoleMessage(line); }

void SetStatus(MainWindow* frame, const wxString& text) {
    if (wxStatusBar* status = frame->GetStatusBar()) {
        status->SetStatusText(text, 0);
    }
}

wxString FileName(const std::string& path) {
    return wxString::FromUTF8(PathToUtf8String(PathFromUtf8(path).filename()));
}

// Releases whatever the import still holds on every way out.
struct ReleaseOnExit {
    MvrImportState& state;
    ~ReleaseOnExit() { state.Release(); }
};

// Resumes the viewers on every way out once they were suspended, while the
// frame exists.
struct ResumeOnExit {
    wxWeakRef<MainWindow>& window;
    bool armed = true;
    void Resume() {
        if (armed && window) {
            window->ResumeViewers();
        }
        armed = false;
    }
    ~ResumeOnExit() { Resume(); }
};

}  // namespace

std::unique_ptr<wxBusyInfo> MakeBusyInfo(const wxString& text) { return std::make_unique<wxBusyInfo>(text); }

void ShowImportStatus(const wxWeakRef<MainWindow>& window, const wxString& text) {
    if (!window) {
        return;
    }
    if (wxStatusBar* status = window->GetStatusBar()) {
        status->SetStatusText(text, 0);
        status->Refresh();
        status->Update();
    }
}

void MvrImportState::Release() {
    progressDialog.reset();
    busyMessage.reset();
    windowLock.reset();
}

bool ShouldShowImportProgress(const MvrImportState& state, int current, int total,
                              std::chrono::steady_clock::time_point now) {
    const bool intervalPassed = !state.lastShown || now - *state.lastShown >= kProgressShowInterval;
    if (total < 1) {
        return intervalPassed;
    }
    if (!state.progressDialog) {
        return now - state.began >= kProgressDialogDelay && intervalPassed;
    }
    return intervalPassed || current >= total;
}

void ShowImportProgress(MvrImportState& state, const std::string& text, int current, int total,
                        const char* statusPrefix, const char* dialogTitle) {
    if (!state.window) {
        return;
    }
    const wxString message = wxString::FromUTF8(text);
    const wxString prefix = wxString::FromUTF8(statusPrefix);
    if (total < 1) {
        if (state.progressDialog) {
            state.progressDialog->Pulse(message);
        }
        ShowImportStatus(state.window, prefix + ": " + message);
        return;
    }
    const int maximum = total;
    const int value = std::clamp(current, 0, maximum);
    if (state.progressDialog) {
        state.progressDialog->SetRange(maximum);
    } else {
        state.busyMessage.reset();
        state.progressDialog =
            std::make_unique<wxProgressDialog>(wxString::FromUTF8(dialogTitle), message, maximum, state.window.get(),
                                               wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_SMOOTH);
    }
    if (!state.window) {
        return;
    }
    state.progressDialog->Update(value, message);
    ShowImportStatus(state.window, wxString::Format("%s: %s (%d/%d)", prefix, message, value, maximum));
}

void MvrImportProgressReporter::operator()(const MvrImporter::ProgressState& progress) const {
    if (!state_.window) {
        return;
    }
    if (progress.message == "Conflict dialog:show") {
        state_.Release();
        return;
    }
    if (progress.message == "Conflict dialog:hide") {
        state_.windowLock = std::make_unique<wxWindowDisabler>();
        state_.busyMessage = MakeBusyInfo(kImportBusyText);
        state_.progressDialog.reset();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!ShouldShowImportProgress(state_, progress.current, progress.total, now)) {
        return;
    }
    state_.lastShown = now;
    ShowImportProgress(state_, progress.message, progress.current, progress.total, "MVR import", "MVR import progress");
}

void MainWindowIoController::ImportMvr() {
    project_io::FileRequest request;
    request.title = "Import MVR file";
    request.defaultDir = ProjectUtils::GetWritableLibraryPath("misc");
    request.wildcard = kMvrWildcard;
    request.mustExist = true;
    const std::optional<std::string> chosen = project_io::ChooseFile(frame_, request);
    if (chosen) {
        ConfirmAndImportMvr(*chosen);
    }
}

bool MainWindowIoController::ConfirmAndImportMvr(const std::string& path) {
    if (!frame_->ConfirmSaveChanges(frame_, "importing an MVR file", "Import MVR")) {
        return false;
    }
    return ImportMvrFromPath(path);
}

bool MainWindowIoController::OpenStartupFile(const std::string& path, bool duringStartup) {
    openedStartupFiles_.push_back(path);
    startupMessagesDeferred_ = duringStartup;
    struct EndDeferral {
        bool& flag;
        ~EndDeferral() { flag = false; }
    } endDeferral{startupMessagesDeferred_};
    const std::string extension = core::LowerCaseExtension(PathFromUtf8(path), core::ExtensionRule::kLastDotOfName);
    if (extension == ".cvlm") {
        if (!frame_->ConfirmSaveChanges(frame_, "loading a project", "Open Project")) {
            return false;
        }
        if (frame_->LoadProjectFromPath(path, true)) {
            SetStatus(frame_, "Project loaded: " + FileName(path));
            return true;
        }
        SetStatus(frame_, "Project load failed.");
        ShowErrorOnWindow(frame_->ProjectLoadFailureMessage());
        AppendConsole("Failed to load " + wxString::FromUTF8(path));
        return false;
    }
    if (extension == ".mvr") {
        return ConfirmAndImportMvr(path);
    }
    SetStatus(frame_, "Unsupported startup file format.");
    AppendConsole("Unsupported startup file: " + wxString::FromUTF8(path));
    wxMessageBox(wxString("Unsupported startup file. Use ") + ".cvlm" + " or .mvr files.", "Unsupported file",
                 wxOK | wxICON_WARNING, frame_);
    return false;
}

bool MainWindowIoController::ImportMvrFromPath(const std::string& path) {
    open_trace::Begin("MVR import of " + path);
    MvrImportState state;
    state.window = frame_;
    ReleaseOnExit release{state};
    ShowImportStatus(state.window, "MVR import: preparing...");
    SplashScreen::Close();
    state.windowLock = std::make_unique<wxWindowDisabler>();
    state.busyMessage = MakeBusyInfo(kImportBusyText);
    if (!state.window) {
        return false;
    }

    ConfigManager& config = frame_->GetServices().GetConfigManager();
    // The importer starts from a fresh configuration; the user's own
    // preferences survive a successful import as they survive New.
    const std::vector<std::pair<std::string, std::string>> kept = CollectKeptPreferences(config);
    frame_->SuspendViewers();
    ResumeOnExit resume{state.window};
    bool imported = false;
    std::string failure;
    try {
        imported = project_io::ImportMvr(path, true, true, MvrImportProgressReporter(state), &failure);
    } catch (...) {
        // The importer may have replaced part of the project: it is no
        // longer the file it was loaded from.
        state.Release();
        resume.Resume();
        if (MainWindow* frame = state.window.get()) {
            SetStatus(frame, "MVR import failed.");
            frame->SetProjectPath("");
            frame->SetProjectName("");
            frame->ReloadProjectPanels();
        }
        throw;
    }
    if (!state.window) {
        return false;
    }
    open_trace::Mark("import done");

    // The viewers stay suspended until the import's last step: no frame is
    // drawn of the scene while the import's progress still shows.
    // The scene before, when it was replaced, no longer needs its files.
    frame_->ReleaseReplacedSceneFolders();
    if (imported) {
        RestoreKeptPreferences(config, kept);
        ShowImportStatus(state.window, "MVR import: refreshing panels...");
        AppendConsole("Imported " + wxString::FromUTF8(path));
        frame_->SetProjectPath("");
        frame_->SetProjectName(wxString::FromUTF8(PathToUtf8String(PathFromUtf8(path).stem())));
        frame_->SetImportedFrom(path);
        ProjectUtils::SaveLastProjectPath("");
        frame_->UpdateTitle();
        // A new scene: every view takes it in on the next turn.
        scene_views::Notify(scene_views::kEverythingChanged);
        // The importer reset the layouts with the rest of the configuration;
        // an imported rig starts from the library's default layouts, as a new
        // project does (the bare "Layout 1" only when the library has none).
        // They come with the import, not as an edit of the user's.
        {
            const ConfigManager::ScopedSuppressModified quiet(config);
            layouts::LayoutCollection::Instance().LoadDefaultLayouts(config);
        }
        // The layouts pane and the page show the new ones, so that no edit
        // goes into the page of the project before.
        if (LayoutPanel* layouts = frame_->GetLayoutPanel()) {
            layouts->ReloadLayouts();
        }
        // The colouring belongs to the import: a freshly imported scene
        // has no unsaved change of the user's (its step stays undoable).
        // The user was asked about the project before, which the import
        // replaced with all its changes.
        wxCommandEvent autoColor(wxEVT_MENU);
        frame_->OnAutoColor(autoColor);
        config.MarkSaved();
        frame_->UpdateTitle();
        // The tables and panes take the new scene in now, while the viewers
        // still wait: they show it before the first frame reads its models.
        scene_views::Flush();
        state.Release();
        resume.Resume();
        SetStatus(frame_, "MVR imported: " + FileName(path));
        // The imported types get their plan symbols as a loaded project's
        // do, once the new scene has been on screen for a moment.
        frame_->StartFixtureSymbolAutoUpdateAfterFirstFrame(kImportSymbolDelayMs);
        return true;
    }
    state.Release();
    resume.Resume();
    SetStatus(frame_, "MVR import failed.");
    wxString message = "Failed to import MVR file.";
    if (!failure.empty()) {
        message += "\n\n" + wxString::FromUTF8(failure);
    }
    // Through the sink, so that the line follows the importer's own lines,
    // which reach the console on a later turn.
    console_sink::Append(Logger::ERROR, "Failed to import " + path);
    ShowErrorOnWindow(message);
    return false;
}

void MainWindowIoController::ShowErrorOnWindow(const wxString& message) {
    const wxWeakRef<MainWindow> window(frame_);
    const auto show = [window, message] {
        if (MainWindow* frame = window.get()) {
            wxMessageDialog box(frame, message, "Error", wxOK | wxICON_ERROR | wxCENTRE);
            box.CentreOnParent();
            box.ShowModal();
        }
    };
    if (!startupMessagesDeferred_) {
        show();
        return;
    }
    // A file named on the command line is opened while the main window is
    // still being placed: the box waits for the window, so that it opens on
    // it rather than in a corner of the screen.
    frame_->CallAfter([window, show] {
        if (MainWindow* frame = window.get()) {
            frame->Raise();
            frame->CallAfter(show);
        }
    });
}

void MainWindowIoController::ExportMvr() {
    project_io::FileRequest request;
    request.title = "Export MVR file";
    request.defaultDir = export_place::DefaultFolder();
    request.defaultFile = export_place::DefaultFileName("", ".mvr", "");
    request.defaultExtension = ".mvr";
    request.wildcard = kMvrWildcard;
    request.save = true;
    request.overwritePrompt = true;
    const std::optional<std::string> chosen = project_io::ChooseFile(frame_, request);
    if (!chosen) {
        return;
    }
    frame_->ApplyPendingEdits();
    if (project_io::ExportMvr(*chosen)) {
        wxMessageBox("MVR file exported successfully.", "Success", wxOK | wxICON_INFORMATION, nullptr);
        AppendConsole("[INFO] Exported " + wxString::FromUTF8(*chosen));
    } else {
        wxMessageBox("Failed to export MVR file.", "Error", wxOK | wxICON_ERROR, nullptr);
        AppendConsole("[ERROR] Failed to export " + wxString::FromUTF8(*chosen));
    }
}

// The File menu's two MVR commands.
void MainWindow::OnImportMvr(wxCommandEvent&) {
    if (ioController_) {
        ioController_->ImportMvr();
    }
}

void MainWindow::OnExportMvr(wxCommandEvent&) {
    if (ioController_) {
        ioController_->ExportMvr();
    }
}
