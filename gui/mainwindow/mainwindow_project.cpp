// The project life cycle of the main window: New, Load, Save, Save As and
// Close with the question to save unsaved changes, the guard that holds New
// and Load back while the start-up project loads, the project load with its
// progress, the reset to an empty project that keeps the user's
// preferences, the refreshes after the scene changed and the saving of the
// view settings.
#include "gui/viewer3d/viewer3d_panel.h"  // GL headers come first

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include <wx/app.h>
#include <wx/aui/aui.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/statusbr.h>

#include "core/scene/scene_view_refresh.h"
#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/scene/key_color.h"
#include "core/layouts/layout_collection.h"
#include "core/base/logger.h"
#include "core/base/open_trace.h"
#include "core/base/path_utils.h"
#include "core/base/process_memory.h"
#include "core/base/scratch_folders.h"
#include "core/config/project_utils.h"
#include "core/gdtf/gdtf_cache.h"
#include "gui/console/console_panel.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/mainwindow_io_controller.h"
#include "gui/mainwindow/project_io.h"
#include "gui/shell/splash_screen.h"
#include "gui/layouts/layout_panel.h"
#include "gui/layouts/layout_viewer_panel.h"
#include "gui/panels/layer_panel.h"
#include "gui/panels/rigging_panel.h"
#include "gui/panels/summary_panel.h"
#include "gui/tables/object_table_panel.h"
#include "gui/tables/truss_table_panel.h"
#include "gui/viewer2d/viewer2d_settings_scope.h"
#include "gui/shell/wx_utf8.h"

namespace {

constexpr const char* kProjectExtension = ".cvlm";
// Open and Save As share the folder they last chose a project in.
constexpr const char* kProjectFolderKind = "project";

wxString ProjectWildcard() { return wxString("Corvalume files (*") + kProjectExtension + ")|*" + kProjectExtension; }

// The settings a new project keeps from the one before: the user's unit
// systems, rider defaults and render style, the chosen dictionaries and the
// GDTF Share address.
const std::vector<std::string>& KeptPreferenceKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> list = {"rider_autopatch", "rider_layer_mode", "ui_distance_unit_system",
                                         "ui_weight_unit_system", "viewer3d_render_style"};
        for (const char* kind : {"height", "pos", "margin"}) {
            for (int i = 1; i <= 6; ++i) {
                list.push_back("rider_lx" + std::to_string(i) + "_" + kind);
            }
        }
        list.push_back("fixtures_dictionary_active_path");
        list.push_back("trusses_dictionary_active_path");
        list.push_back("gdtf_share_base_address");
        list.push_back("file_dialog_folders");
        return list;
    }();
    return keys;
}

std::string DefaultProjectFolder() {
    if (const std::optional<std::string> last = ProjectUtils::LoadLastProjectPath()) {
        return PathToUtf8String(PathFromUtf8(*last).parent_path());
    }
    return ProjectUtils::GetWritableLibraryPath("projects");
}

void AppendConsole(const wxString& line) { AppendConsoleMessage(line); }

void SetStatus(wxFrame* frame, const wxString& text) {
    if (wxStatusBar* status = frame->GetStatusBar()) {
        status->SetStatusText(text, 0);
    }
}

}  // namespace

std::vector<std::pair<std::string, std::string>> CollectKeptPreferences(const ConfigManager& config) {
    std::vector<std::pair<std::string, std::string>> kept;
    for (const std::string& key : KeptPreferenceKeys()) {
        if (std::optional<std::string> value = config.GetValue(key)) {
            kept.emplace_back(key, *value);
        }
    }
    return kept;
}

void RestoreKeptPreferences(ConfigManager& config, const std::vector<std::pair<std::string, std::string>>& kept) {
    for (const auto& [key, value] : kept) {
        config.SetValue(key, value);
    }
}

// The progress of one project load: a dialog in an interactive load, the
// splash screen during start-up, and the status bar in both.
class ProjectLoadProgress {
public:
    ProjectLoadProgress(MainWindow* frame, bool interactive) : frame_(frame), interactive_(interactive) {}
    ~ProjectLoadProgress() { DestroyDialog(); }

    void Report(const std::string& message, bool advance, int current, int total) {
        if (advance) {
            step_ = std::min(step_ + 1, kSteps);
        }
        const wxString text = wxString::FromUTF8(message);
        if (wxStatusBar* status = frame_->GetStatusBar()) {
            status->SetStatusText(text, 0);
        }
        if (!interactive_) {
            SplashScreen::SetStatus(text);
            return;
        }
        if (!dialog_) {
            dialog_ = std::make_unique<wxProgressDialog>("Project loading", text, kSteps, frame_,
                                                         wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_SMOOTH);
        }
        if (total >= 1) {
            dialog_->SetRange(total);
            dialog_->Update(std::clamp(current, 0, total), text);
        } else {
            dialog_->Pulse(text);
        }
    }
    // A report of the loader: shown at most once per kProgressShowInterval,
    // since each one repaints the dialog (or the splash) at once.
    void ReportLoaderStep(const std::string& message, int current, int total) {
        const auto now = std::chrono::steady_clock::now();
        if (lastLoaderReport_ && now - *lastLoaderReport_ < kProgressShowInterval) {
            return;
        }
        lastLoaderReport_ = now;
        Report(message, false, current, total);
    }
    void Step(const std::string& message) { Report(message, true, -1, -1); }
    void Show(const std::string& message) { Report(message, false, -1, -1); }
    void Finish() { step_ = kSteps; }
    void DestroyDialog() { dialog_.reset(); }

private:
    static constexpr int kSteps = 10;
    MainWindow* frame_;
    bool interactive_;
    int step_ = 0;
    std::unique_ptr<wxProgressDialog> dialog_;
    std::optional<std::chrono::steady_clock::time_point> lastLoaderReport_;
};

// --- Confirmations -----------------------------------------------------------

bool MainWindow::ConfirmSaveChanges(wxWindow* parent, const wxString& action, const wxString& caption) {
    ConfigManager& config = services_->GetConfigManager();
    if (!config.IsDirty()) {
        return true;
    }
    const int answer = wxMessageBox("Do you want to save changes before " + action + "?", caption,
                                    wxYES_NO | wxCANCEL | wxICON_QUESTION, parent);
    if (answer == wxYES) {
        wxCommandEvent save;
        OnSaveProject(save);
        return !config.IsDirty();
    }
    return answer == wxNO;
}

bool MainWindow::GuardStartupLoading(const wxString& action) {
    if (!startupLoading_) {
        return true;
    }
    wxMessageBox("Please wait until the startup project loading finishes before " + action + ".",
                 "Corvalume is still loading", wxOK | wxICON_INFORMATION, this);
    return false;
}

// --- Commands ----------------------------------------------------------------------

void MainWindow::OnNewProject(wxCommandEvent&) {
    if (!GuardStartupLoading("creating a new project") ||
        !ConfirmSaveChanges(this, "creating a new project", "New Project")) {
        return;
    }
    ResetProject();
    // The empty project reads no GDTF file: the parsed descriptions and
    // model meshes of the old one go (read again when a file is used).
    {
        GdtfCache& gdtf = GdtfCache::Instance();
        std::lock_guard<std::recursive_mutex> lock(gdtf.mutex);
        if (gdtf.preload == nullptr) {
            gdtf.Clear();
        }
    }
    // The views let go of the old scene now (meshes, captures, GL contexts
    // with nothing left to draw), and what they freed goes back to the
    // system instead of staying with the allocator.
    scene_views::Flush();
    ReturnFreedMemoryToSystem();
}

void MainWindow::OnLoadProject(wxCommandEvent&) {
    if (!GuardStartupLoading("opening another project") ||
        !ConfirmSaveChanges(this, "loading a project", "Open Project")) {
        return;
    }
    project_io::FileRequest request;
    request.title = "Open Project";
    request.folderKind = kProjectFolderKind;
    request.defaultDir = DefaultProjectFolder();
    request.wildcard = ProjectWildcard();
    request.mustExist = true;
    const std::optional<std::string> chosen = project_io::ChooseFile(this, request);
    if (!chosen) {
        return;
    }
    if (!LoadProjectFromPath(*chosen, true)) {
        wxMessageBox(ProjectLoadFailureMessage(), "Error", wxOK | wxICON_ERROR, this);
    }
}

void MainWindow::OnSaveProject(wxCommandEvent& event) {
    if (projectPath_.empty()) {
        OnSaveProjectAs(event);
        return;
    }
    SaveToProjectPath(this, false);
}

void MainWindow::OnSaveProjectAs(wxCommandEvent&) {
    project_io::FileRequest request;
    request.title = "Save Project";
    request.folderKind = kProjectFolderKind;
    request.save = true;
    request.overwritePrompt = true;
    request.wildcard = ProjectWildcard();
    if (!projectPath_.empty()) {
        const std::filesystem::path current = PathFromUtf8(projectPath_);
        request.defaultDir = PathToUtf8String(current.parent_path());
        request.preferDefaultDir = true;
        request.defaultFile = PathToUtf8String(current.stem()) + kProjectExtension;
    } else {
        request.defaultDir = DefaultProjectFolder();
        if (!projectName_.empty() && projectName_ != "Untitled") {
            request.defaultFile = WxToUtf8(projectName_) + kProjectExtension;
        }
    }
    const std::optional<std::string> chosen = project_io::ChooseFile(this, request);
    if (!chosen || chosen->empty()) {
        return;
    }
    std::string path = *chosen;
    if (!PathFromUtf8(path).has_extension()) {
        path += kProjectExtension;
        // The dialog asked about the name as typed; the name written is
        // another one, so ask again when that one exists.
        std::error_code ec;
        if (std::filesystem::exists(PathFromUtf8(path), ec)) {
            const wxString name = wxString::FromUTF8(PathToUtf8String(PathFromUtf8(path).filename()));
            if (wxMessageBox(name + " already exists.\nDo you want to replace it?", "Save Project",
                             wxYES_NO | wxICON_WARNING, this) != wxYES) {
                return;
            }
        }
    }
    projectPath_ = path;
    projectName_.clear();
    SaveToProjectPath(nullptr, true);
}

void MainWindow::SaveToProjectPath(wxWindow* errorParent, bool updateTitle) {
    ConfigManager& config = services_->GetConfigManager();
    // Another running instance that has the file open holds its lock.
    if (!projectLock_.Acquire(projectPath_) && ProjectLock::HeldElsewhere(projectPath_)) {
        const wxString name = wxString::FromUTF8(PathToUtf8String(PathFromUtf8(projectPath_).filename()));
        if (wxMessageBox(name + " is open in another Corvalume window; save anyway?", "Save Project",
                         wxYES_NO | wxICON_WARNING, errorParent ? errorParent : this) != wxYES) {
            return;
        }
    }
    bool saved = false;
    {
        // The busy box and the disabled windows end before any message box
        // opens, so that nothing covers its text.
        wxWindowDisabler disabler;
        std::unique_ptr<wxBusyInfo> busy = MakeBusyInfo("Saving project...");
        wxTheApp->Yield(true);
        ApplyPendingEdits();
        SaveViewSettings();
        saved = project_io::SaveProject(config, projectPath_);
    }
    if (saved) {
        ProjectUtils::SaveLastProjectPath(projectPath_);
        AppendConsole("[INFO] Saved " + wxString::FromUTF8(projectPath_));
    } else {
        // The reason, when known, goes on a line of its own.
        const std::string reason = config.LastSaveError();
        wxString message = "Failed to save project.";
        if (!reason.empty()) {
            message += "\n" + wxString::FromUTF8(reason);
            AppendConsole("[ERROR] Failed to save " + wxString::FromUTF8(projectPath_) + ": " +
                          wxString::FromUTF8(reason));
        }
        wxMessageBox(message, "Error", wxOK | wxICON_ERROR, errorParent);
    }
    if (updateTitle) {
        UpdateTitle();
    }
}

void MainWindow::OnCloseMenu(wxCommandEvent&) { Close(false); }

void MainWindow::OnCloseWindow(wxCloseEvent& event) {
    // A PDF still being written is finished before anything goes.
    if (!ConfirmCloseWhilePrinting(event.CanVeto())) {
        event.Veto();
        return;
    }
    // Keeping the camera and the pane arrangement is no change of the
    // user's: a project without changes closes without the question.
    const bool hadChanges = services_->GetConfigManager().IsDirty();
    SaveViewSettings();
    if (!hadChanges) {
        services_->GetConfigManager().MarkSaved();
    }
    if (!ConfirmSaveChanges(this, "exiting", "Exit") && event.CanVeto()) {
        event.Veto();
        return;
    }
    viewSettingsSaved_ = true;
    if (viewport3D_) {
        viewport3D_->StopRefreshThread();
    }
    viewport3D_ = nullptr;
    Destroy();
}

// --- Loading -----------------------------------------------------------------------

bool MainWindow::LoadProjectFromPath(const std::string& path, bool interactive) {
    open_trace::Begin("project load of " + path);
    ConfigManager& config = services_->GetConfigManager();
    ProjectLoadProgress progress(this, interactive);
    if (interactive) {
        loadWindowLock_.reset();
        loadWindowLock_ = std::make_unique<wxWindowDisabler>();
    }
    progress.Show("Loading project file...");
    SuspendViewers();
    // The symbols of the scene being replaced are not made in its place.
    const bool symbolsWereUnderway = IsFixtureSymbolAutoUpdateRunning() || IsFixtureSymbolAutoUpdateAwaitingFrame();
    ClearFixtureSymbolAutoUpdate();
    const std::uint64_t generationBefore = config.ContentGeneration();
    bool loaded = false;
    projectLoadFailure_.clear();
    try {
        loaded = project_io::LoadProject(
            config, path,
            [&progress](const std::string& message, int current, int total) {
                progress.ReportLoaderStep(message, current, total);
            },
            &projectLoadFailure_);
    } catch (const std::exception& error) {
        projectLoadFailure_ = error.what();
        Logger::Instance().Log(Logger::ERROR, std::string("Project load failed: ") + error.what());
    } catch (...) {
        Logger::Instance().Log(Logger::ERROR, "Project load failed.");
    }
    if (!loaded) {
        progress.DestroyDialog();
        ReleaseLoadWindowLock();
        ResumeViewers();
        if (config.ContentGeneration() != generationBefore) {
            // The loader replaced the scene or the settings before it gave
            // up: the project is no longer the file's, so a later Save must
            // not write over that file.
            projectPath_.clear();
            projectName_.clear();
            ReloadProjectPanels();
            ReleaseReplacedSceneFolders();
        } else if (symbolsWereUnderway) {
            // The open project, left as it was, gets the rest of its symbols.
            StartFixtureSymbolAutoUpdateForLoadedScene();
        }
        // Refused before anything was read: the open project stays as it
        // was, path, name, title and modified flag included.
        SetStatus(this, "Project load failed.");
        return false;
    }
    ReleaseReplacedSceneFolders();

    progress.Step("Building scene...");
    Ensure3DViewport();
    projectPath_ = path;
    projectName_.clear();
    importedFrom_.clear();
    ProjectUtils::SaveLastProjectPath(projectPath_);
    projectLock_.Acquire(projectPath_);  // another instance may hold it: a save asks then

    progress.Step("Applying saved layout...");
    ApplySavedLayout();
    if (layoutPanel_) {
        layoutPanel_->ReloadLayouts();
    }

    progress.Step("Reloading fixture/truss/support tables...");
    AppendConsole("Loaded " + wxString::FromUTF8(path));
    // The loaded scene reaches every view in one turn: tables, panes,
    // viewers and the layout page each take it in once.
    scene_views::Notify(scene_views::kEverythingChanged);

    progress.Step("Updating 3D viewport...");
    if (viewport3D_) {
        viewport3D_->LoadCameraFromConfig();
    }

    progress.Step("Updating 2D viewport...");
    Reload2DViews();

    progress.Step("Refreshing panels...");
    progress.Step("Refreshing rigging...");
    config.MarkSaved();

    progress.Step("Creating fixture symbols...");
    // The loaded scene is shown first; its symbols follow, one type per
    // turn, in the window the user already works in.
    StartFixtureSymbolAutoUpdateAfterFirstFrame();

    progress.Step("Updating window title...");
    UpdateTitle();

    progress.Finish();
    progress.Show("Finalizing project load...");
    progress.DestroyDialog();
    // The tables and panes take the loaded scene in before the viewers'
    // first frame reads its models.
    scene_views::Flush();
    ResumeViewers();
    ReleaseLoadWindowLock();
    SetStatus(this, "Project loaded: " + wxString::FromUTF8(PathToUtf8String(PathFromUtf8(path).filename())));
    return true;
}

wxString MainWindow::ProjectLoadFailureMessage() const {
    wxString message = "Failed to load project.";
    if (!projectLoadFailure_.empty()) {
        message += "\n" + wxString::FromUTF8(projectLoadFailure_);
    }
    return message;
}

void MainWindow::ReleaseLoadWindowLock() { loadWindowLock_.reset(); }

// --- Reset and refreshes -------------------------------------------------------------

void MainWindow::ResetProject() {
    ConfigManager& config = services_->GetConfigManager();
    const std::vector<std::pair<std::string, std::string>> kept = CollectKeptPreferences(config);
    config.Reset();
    layouts::LayoutCollection::Instance().LoadDefaultLayouts(config);
    RestoreKeptPreferences(config, kept);
    config.MarkSaved();
    postLoadCallback_ = {};
    startupCompletionOnIdle_ = false;
    ClearFixtureSymbolAutoUpdate();
    projectPath_.clear();
    projectLock_.Release();  // the file is no longer open here
    projectName_.clear();
    importedFrom_.clear();
    ReloadProjectPanels();
    ReleaseReplacedSceneFolders();
}

void MainWindow::ReleaseReplacedSceneFolders() {
    scratch_folders::DiscardAllExcept(PathFromUtf8(services_->GetConfigManager().GetScene().basePath));
}

void MainWindow::ReloadTables() { scene_views::Notify(scene_views::kItemsChanged); }

void MainWindow::Reload2DViews() {
    if (viewport2D_ && !CurrentLayoutHas2DView()) {
        viewport2D_->LoadViewState();
    }
    if (viewport2DRenderPanel_) {
        viewport2DRenderPanel_->LoadFromConfig();
    }
    scene_views::Notify(scene_views::kItemsChanged | scene_views::kLayersChanged | scene_views::kViewSettingsChanged);
}

void MainWindow::ReloadProjectPanels() {
    if (layoutPanel_) {
        layoutPanel_->ReloadLayouts();
    }
    Reload2DViews();
    scene_views::Notify(scene_views::kEverythingChanged);
    UpdateTitle();
}

void MainWindow::RefreshTablesAndViewers() {
    scene_views::Notify(scene_views::kItemsChanged | scene_views::kSelectionChanged);
}

void MainWindow::RefreshAll() { RefreshTablesAndViewers(); }

void MainWindow::RefreshAfterSymbolUpdate() { scene_views::Notify(scene_views::kSymbolsChanged); }

// --- Saving the view -------------------------------------------------------------------

void MainWindow::ApplyPendingEdits() {
    if (fixturePanel_)
        fixturePanel_->ApplyEdits(false);
    if (trussPanel_)
        trussPanel_->ApplyEdits(false);
    if (hoistPanel_)
        hoistPanel_->ApplyEdits(false);
    if (sceneObjectPanel_)
        sceneObjectPanel_->ApplyEdits(false);
    // A fixture without a colour of its own is saved with its type's colour.
    for (auto& [uuid, fixture] : services_->GetConfigManager().GetScene().fixtures) {
        if (fixture.color.empty()) {
            fixture.color = DefaultFixtureTypeColorHex(fixture.typeName);
        }
    }
}

void MainWindow::SaveCameraAndPerspective() {
    ConfigManager& config = services_->GetConfigManager();
    if (layoutMode_) {
        StoreLayout2DViewState();
    }
    // Where the user looks from and how the panes stand go with the project
    // but are no change of it: they ask nobody to save.
    ConfigManager::ScopedSuppressModified quiet(config);
    if (viewport3D_) {
        const OrbitCamera& camera = viewport3D_->GetCamera();
        config.SetFloat("camera_yaw", camera.currentYaw);
        config.SetFloat("camera_pitch", camera.currentPitch);
        config.SetFloat("camera_distance", camera.currentDistance);
        config.SetFloat("camera_target_x", camera.currentTargetX);
        config.SetFloat("camera_target_y", camera.currentTargetY);
        config.SetFloat("camera_target_z", camera.currentTargetZ);
    }
    if (viewport2D_) {
        viewport2D_->SaveViewState();
    }
    if (auiManager_) {
        config.SetValue("layout_perspective", WxToUtf8(auiManager_->SavePerspective()));
    }
}

void MainWindow::SaveViewSettings() {
    ConfigManager& config = services_->GetConfigManager();
    std::optional<Viewer2DSettings> layoutModeSettings;
    if (layoutMode_ && viewport2D_) {
        layoutModeSettings = viewer2d::CaptureViewer2DSettings(viewport2D_, config);
    }
    SaveCameraAndPerspective();
    if (layoutMode_) {
        // "user_config.json" keeps the 2D view of the normal views.
        const Viewer2DSettings normal =
            normalMode2DSettings_ ? *normalMode2DSettings_ : viewer2d::CaptureViewer2DSettings(nullptr, config);
        viewer2d::ApplyViewer2DSettings(nullptr, nullptr, config, normal, true, false);
    }
    config.SaveUserConfig();
    if (layoutModeSettings) {
        viewer2d::ApplyViewer2DSettings(nullptr, nullptr, config, *layoutModeSettings, true, false);
    }
}

// --- Viewer suspension ---------------------------------------------------------------------

void MainWindow::SuspendViewers() {
    if (++viewerSuspensionCount_ != 1) {
        return;
    }
    if (viewport3D_) {
        viewport3D_->Disable();
        viewport3D_->SetPaused(true);
    }
    if (viewport2D_)
        viewport2D_->Disable();
    if (layoutViewer_)
        layoutViewer_->Disable();
}

void MainWindow::HoldViewersForStartup() {
    if (!startupViewerHold_) {
        startupViewerHold_ = true;
        SuspendViewers();
    }
}

void MainWindow::ReleaseStartupViewerHold() {
    if (startupViewerHold_) {
        startupViewerHold_ = false;
        ResumeViewers();
    }
}

void MainWindow::ResumeViewers() {
    if (viewerSuspensionCount_ <= 0) {
        return;
    }
    if (--viewerSuspensionCount_ != 0) {
        return;
    }
    if (viewport3D_) {
        viewport3D_->Enable();
        viewport3D_->SetPaused(false);
    }
    if (viewport2D_)
        viewport2D_->Enable();
    if (layoutViewer_)
        layoutViewer_->Enable();
}
