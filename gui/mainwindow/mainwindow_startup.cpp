// The end of start-up: New and Load stay locked while the start-up project
// loads, the title, the two start-up paths (the project-loaded event and the
// start-up load of the last project) and the completion that closes the
// splash once and opens the command-line file.
#include <filesystem>
#include <system_error>

#include "gui/viewer3d/viewer3d_panel.h"  // GL headers come first

#include <wx/app.h>
#include <wx/aui/aui.h>
#include <wx/aui/auibar.h>
#include <wx/menu.h>
#include <wx/weakref.h>

#include "core/base/open_trace.h"
#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/config/project_utils.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/mainwindow_io_controller.h"
#include "gui/shell/export_place.h"
#include "gui/shell/splash_screen.h"
#include "gui/shell/wx_utf8.h"

void MainWindow::SetStartupLoading(bool loading) {
    startupLoading_ = loading;
    wxMenuBar* bar = GetMenuBar();
    for (const gui::MainCommand& command : gui::MainCommands()) {
        if (command.availability != gui::CommandAvailability::AfterStartupLoading) {
            continue;
        }
        if (bar && bar->FindItem(command.id)) {
            bar->Enable(command.id, !loading);
        }
        if (wxAuiToolBar* toolbar = ToolbarOf(command.toolbar)) {
            toolbar->EnableTool(command.id, !loading);
            toolbar->Refresh();
        }
    }
}

void MainWindow::UpdateTitle() {
    wxString title = "Corvalume";
    std::string name;
    std::string folder;
    if (!projectPath_.empty()) {
        name = PathToUtf8String(PathFromUtf8(projectPath_).stem());
        folder = PathToUtf8String(PathFromUtf8(projectPath_).parent_path());
        title += " - " + wxString::FromUTF8(name);
    } else if (projectName_.empty()) {
        title += " - Untitled";
    } else {
        name = WxToUtf8(projectName_);
        title += " - " + projectName_;
    }
    if (projectPath_.empty() && !importedFrom_.empty()) {
        folder = PathToUtf8String(PathFromUtf8(importedFrom_).parent_path());
    }
    // The title follows every change of the project's name and file, and so
    // does the place where prints and exports are saved.
    export_place::SetProject(folder, name);
    // The marker of unsaved changes; the idle handler keeps it current.
    titleShowsUnsaved_ = services_ && services_->GetConfigManager().IsDirty();
    if (titleShowsUnsaved_) {
        title += " *";
    }
    SetTitle(title);
    if (!name.empty()) {
        open_trace::Mark("title");
    }
}

void MainWindow::LoadStartupProjectFromPath(const std::string& path) {
    startupLoadRequests_.push_back(path);
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(PathFromUtf8(path), ec)) {
        ReleaseStartupViewerHold();
        ProjectUtils::SaveLastProjectPath("");
        ResetProject();
        SetStartupLoading(false);
        ScheduleStartupCompletion();
        return;
    }
    // The splash closes once the loaded scene is on screen (or, when no
    // frame comes, once its symbols are made).
    postLoadCallback_ = [this] { ScheduleStartupCompletion(); };
    SplashScreen::SetStatus("Loading project file...");
    const wxWeakRef<MainWindow> self(this);
    wxTheApp->Yield(true);
    if (!self) {
        return;
    }
    const bool loaded = LoadProjectFromPath(path, false);
    ReleaseStartupViewerHold();
    if (loaded) {
        SetStartupLoading(false);
        return;
    }
    postLoadCallback_ = {};
    ProjectUtils::SaveLastProjectPath("");
    ResetProject();
    ScheduleStartupCompletion();
    SetStartupLoading(false);
}

void MainWindow::OnProjectLoaded(wxCommandEvent& event) {
    open_trace::Mark("start-up hand-over");
    const std::string path = WxToUtf8(event.GetString());
    Ensure3DViewport();
    ResetProject();
    if (!path.empty()) {
        pendingStartupFile_ = path;
        CallAfter([this] { CompleteStartupSplashInitialization(); });
    } else {
        ReleaseStartupViewerHold();
    }
    ScheduleStartupCompletion();
    SetStartupLoading(false);
}

void MainWindow::ScheduleStartupCompletion() {
    if (startupSplashPending_) {
        startupCompletionOnIdle_ = true;
    }
}

void MainWindow::OnIdle(wxIdleEvent& event) {
    event.Skip();
    if (services_ && services_->GetConfigManager().IsDirty() != titleShowsUnsaved_) {
        UpdateTitle();
    }
    if (startupCompletionOnIdle_) {
        startupCompletionOnIdle_ = false;
        CompleteStartupSplashInitialization();
    }
}

void MainWindow::CompleteStartupSplashInitialization() {
    if (!startupSplashPending_) {
        return;
    }
    startupSplashPending_ = false;
    open_trace::Mark("start-up complete");
    SplashScreen::SetStatus("Ready");
    SplashScreen::Close();
    if (pendingStartupFile_ && !pendingStartupFile_->empty()) {
        const std::string path = *pendingStartupFile_;
        pendingStartupFile_.reset();
        CallAfter([this, path] {
            if (ioController_) {
                ioController_->OpenStartupFile(path, true);
            }
            ReleaseStartupViewerHold();
        });
    } else {
        ReleaseStartupViewerHold();
    }
}

bool MainWindow::OpenStartupFile(const std::string& path) {
    return ioController_ && ioController_->OpenStartupFile(path);
}
