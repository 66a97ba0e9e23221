// The main window's views: the 3D and 2D viewports made on first use with
// their default arrangements, the three view presets and layout mode, the
// selection of the current layout, and the status bar's cursor position.
#include "gui/viewer3d/viewer3d_panel.h"  // GL headers come first

#include <algorithm>

#include <wx/aui/aui.h>
#include <wx/statusbr.h>
#include <wx/wupdlock.h>

#include "core/scene/scene_view_refresh.h"
#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/layouts/layout_collection.h"
#include "core/base/path_utils.h"
#include "gui/shell/shell_log.h"
#include "core/base/units.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/view_presets.h"
#include "gui/layouts/layout_panel.h"
#include "gui/layouts/layout_viewer_panel.h"
#include "gui/console/console_panel.h"
#include "gui/panels/layer_panel.h"
#include "gui/panels/rigging_panel.h"
#include "gui/panels/summary_panel.h"
#include "gui/viewer2d/viewer2d_settings_scope.h"
#include "gui/shell/wx_utf8.h"

namespace {

void DockRight(wxAuiManager& manager, const char* name, int layer, int position) {
    wxAuiPaneInfo& pane = manager.GetPane(name);
    if (pane.IsOk() && pane.window) {
        pane.Right().Layer(layer).Row(0).Position(position);
    }
}

// The 2D arrangement's side panes: layers and summary beside the render
// options.
void DockBeside2DViewport(wxAuiManager& manager) {
    DockRight(manager, "LayerPanel", 1, 0);
    DockRight(manager, "SummaryPanel", 1, 1);
    DockRight(manager, "2DRenderOptions", 0, 0);
}

// The docking of a viewport in the centre, half the frame's width wide;
// small enough at least to leave the side panes room in a small frame.
wxAuiPaneInfo ViewportPane(const char* name, const char* caption, int bestWidth) {
    return wxAuiPaneInfo()
        .Name(name)
        .Caption(caption)
        .Center()
        .Layer(0)
        .Row(0)
        .Position(0)
        .BestSize(bestWidth, 600)
        .MinSize(200, 150)
        .PaneBorder(false)
        .CaptionVisible(true)
        .Dockable(true)
        .CloseButton(true)
        .MaximizeButton(true);
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

wxString PathToDisplayText(const std::filesystem::path& path) { return wxString::FromUTF8(PathToUtf8String(path)); }

// --- Viewports -----------------------------------------------------------

void MainWindow::Ensure3DViewport() {
    if (viewport3D_ || !auiManager_) {
        return;
    }
    viewport3D_ = new Viewer3DPanel(this);
    Viewer3DPanel::SetInstance(viewport3D_);
    viewport3D_->LoadCameraFromConfig();
    auiManager_->AddPane(viewport3D_, ViewportPane("3DViewport", "3D Viewport", GetClientSize().GetWidth() / 2));
    auiManager_->Update();
    if (default3DPerspective_.empty()) {
        default3DPerspective_ = WxToUtf8(auiManager_->SavePerspective());
    }
    // Made while a load or an import holds the viewers: it waits with them,
    // painting nothing of the scene being read.
    if (viewerSuspensionCount_ > 0) {
        viewport3D_->Disable();
        viewport3D_->SetPaused(true);
    }
}

void MainWindow::Ensure2DViewport(bool arrangedNext) {
    if (viewport2D_ || !auiManager_) {
        return;
    }
    // The default arrangement is worked out on the panes themselves: the
    // window shows none of its steps (each would draw the views again).
    wxWindowUpdateLocker frozen(this);
    viewport2D_ = new Viewer2DPanel(this, false, true, true);
    viewport2D_->SetCursorPositionCallback([this](const std::optional<Viewer2DCursorPosition>& position) {
        if (position) {
            UpdateCursorPositionStatus(std::array<float, 3>{position->x, position->y, position->z});
        } else {
            UpdateCursorPositionStatus(std::nullopt);
        }
    });
    Viewer2DPanel::SetInstance(viewport2D_);
    viewport2D_->LoadViewState();
    auiManager_->AddPane(viewport2D_, ViewportPane("2DViewport", "2D Viewport", GetClientSize().GetWidth() / 2).Hide());
    viewport2DRenderPanel_ = new Viewer2DRenderPanel(this);
    Viewer2DRenderPanel::SetInstance(viewport2DRenderPanel_);
    // As wide as its controls need.
    const int optionsWidth = viewport2DRenderPanel_->GetMinSize().GetWidth();
    auiManager_->AddPane(viewport2DRenderPanel_, wxAuiPaneInfo()
                                                     .Name("2DRenderOptions")
                                                     .Caption("2D Render Options")
                                                     .Right()
                                                     .Layer(0)
                                                     .Row(0)
                                                     .Position(0)
                                                     .BestSize(std::max(220, optionsWidth), 100)
                                                     .MinSize(optionsWidth, 100)
                                                     .PaneBorder(true)
                                                     .CloseButton(true)
                                                     .MaximizeButton(true)
                                                     .Hide());
    if (!default2DPerspective_.empty()) {
        auiManager_->Update();
    } else {
        // The default arrangement is laid out once with the new panes in
        // it. The panes then come back as they were (the 3D viewport stays
        // hidden when it was, as in layout mode), unless the caller arranges
        // them next; nothing of the arrangement in between is painted.
        const wxAuiPaneInfo& viewport3D = auiManager_->GetPane("3DViewport");
        const bool shown3D = viewport3D.IsOk() && viewport3D.IsShown();
        wxWindowUpdateLocker still(this);
        DockBeside2DViewport(*auiManager_);
        ShowPanes(auiManager_.get(), {"3DViewport"}, false);
        ShowPanes(auiManager_.get(), {"2DViewport", "2DRenderOptions"}, true);
        auiManager_->Update();
        default2DPerspective_ = WxToUtf8(auiManager_->SavePerspective());
        if (!arrangedNext) {
            DockBeside2DViewport(*auiManager_);
            ShowPanes(auiManager_.get(), {"2DRenderOptions", "2DViewport"}, false);
            ShowPanes(auiManager_.get(), {"3DViewport"}, shown3D);
            auiManager_->Update();
        }
    }
    if (viewerSuspensionCount_ > 0) {
        viewport2D_->Disable();
    }
}

Viewer2DOffscreenRenderer* MainWindow::GetViewer2DOffscreenRenderer() {
    if (!offscreenRenderer_) {
        offscreenRenderer_ =
            offscreenFactory_ ? offscreenFactory_(this) : std::make_unique<Viewer2DOffscreenRenderer>(this);
    }
    return offscreenRenderer_.get();
}

// --- View presets ----------------------------------------------------------

void MainWindow::ApplyViewModePreset(const ViewModePreset& preset, const std::optional<std::string>& perspective,
                                     bool layoutMode, bool persist) {
    if (!auiManager_) {
        return;
    }
    ConfigManager& config = services_->GetConfigManager();
    if (layoutMode && !layoutMode_ && !normalMode2DSettings_) {
        normalMode2DSettings_ = viewer2d::CaptureViewer2DSettings(viewport2D_, config);
    } else if (!layoutMode && layoutMode_ && normalMode2DSettings_) {
        Viewer2DSettings settings = *normalMode2DSettings_;
        settings.viewState = viewport2D_ ? viewport2D_->GetViewState() : viewer2d::ReadViewStateFromConfig(config);
        viewer2d::ApplyViewer2DSettings(viewport2D_, viewport2DRenderPanel_, config, settings, true, true);
        RefreshLayersAndViewers();
        normalMode2DSettings_.reset();
    }
    {
        // One arrangement: the panes go to their places with the window
        // frozen, and the screen shows only the end (drawn whole below).
        wxWindowUpdateLocker frozen(this);
        if (perspective && !perspective->empty()) {
            auiManager_->LoadPerspective(wxString::FromUTF8(AdjustBottomPaneProportions(*perspective)), false);
            // A stored arrangement brings its own least sizes (often none):
            // a pane never gets less than its content needs, or the toolkit
            // is handed controls of a negative size.
            wxAuiPaneInfoArray& panes = auiManager_->GetAllPanes();
            for (std::size_t i = 0; i < panes.GetCount(); ++i) {
                wxAuiPaneInfo& pane = panes.Item(i);
                if (!pane.window || pane.IsToolbar()) {
                    continue;
                }
                const wxSize needed = pane.window->GetMinSize();
                pane.min_size.x = std::max(pane.min_size.x, needed.x);
                pane.min_size.y = std::max(pane.min_size.y, needed.y);
            }
        }
        ShowPanes(auiManager_.get(), preset.shownPanes, true);
        ShowPanes(auiManager_.get(), preset.hiddenPanes, false);
        auiManager_->Update();
        FitDockedPanes();
    }
    RepaintPanesNow();
    layoutMode_ = layoutMode;
    // A hidden layout viewer renders nothing and so never reports that it
    // is ready: its busy text and cursor go with it.
    if (const wxAuiPaneInfo& viewer = auiManager_->GetPane("LayoutViewer"); !viewer.IsOk() || !viewer.IsShown()) {
        ClearBusyStatus();
    }
    if (persist) {
        // The arrangement of the panes goes with the project but is no
        // change of it: it asks nobody to save.
        ConfigManager::ScopedSuppressModified quiet(config);
        config.SetValue("layout_view_mode", preset.id);
        config.SetValue("layout_perspective", WxToUtf8(auiManager_->SavePerspective()));
    }
    SyncViewMenu();
}

void MainWindow::ApplySavedLayout() {
    if (!auiManager_) {
        return;
    }
    ConfigManager& config = services_->GetConfigManager();
    const std::string mode = config.GetValue("layout_view_mode").value_or("");
    std::optional<std::string> perspective = config.GetValue("layout_perspective");
    if (perspective) {
        if (PerspectiveHasDuplicatePaneNames(*perspective)) {
            shell_log::Info("Saved layout perspective contains duplicate pane names; falling back to default layout.");
            config.RemoveValue("layout_perspective");
            config.SaveUserConfig();
            perspective.reset();
        } else {
            if (Contains(*perspective, "3DViewport")) {
                Ensure3DViewport();
            }
            if (Contains(*perspective, "2DViewport") || Contains(*perspective, "2DRenderOptions")) {
                Ensure2DViewport();
            }
        }
    }
    std::optional<ViewModePreset> preset = FindViewModePreset(mode);
    if (!preset) {
        const bool mentions2D =
            perspective && (Contains(*perspective, "2DViewport") || Contains(*perspective, "2DRenderOptions"));
        preset = FindViewModePreset(mentions2D ? "2d_layout_view" : "3d_layout_view");
    }
    const bool layoutMode = preset->id == "layout_mode_view";
    if (perspective) {
        ApplyViewModePreset(*preset, perspective, layoutMode, false);
        if (!PerspectiveMatchesPreset(auiManager_.get(), *preset)) {
            shell_log::Info("Saved layout perspective is incompatible with preset '" + preset->id +
                            "'; falling back to default layout.");
            ApplyViewModePreset(*preset, std::nullopt, layoutMode, false);
            config.RemoveValue("layout_perspective");
            config.SaveUserConfig();
        }
    } else {
        ApplyViewModePreset(*preset, std::nullopt, layoutMode, false);
    }
    const struct {
        const char* name;
        int width;
        int height;
    } minimumSizes[] = {{"DataNotebook", 250, 150}, {"3DViewport", 250, 150}, {"2DViewport", 250, 150}};
    for (const auto& entry : minimumSizes) {
        wxAuiPaneInfo& pane = auiManager_->GetPane(entry.name);
        if (pane.IsOk() && pane.window) {
            pane.MinSize(entry.width, entry.height);
        }
    }
    // A layout saved before the console kept its six lines gets them too.
    if (wxAuiPaneInfo& console = auiManager_->GetPane("Console"); console.IsOk() && consolePanel_) {
        console.MinSize(200, consolePanel_->HeightForLogLines(6));
    }
    auiManager_->Update();
    SendSizeEvent();
    SyncViewMenu();
}

void MainWindow::Apply3DLayoutView() {
    if (!auiManager_) {
        return;
    }
    Ensure3DViewport();
    ApplyViewModePreset(*FindViewModePreset("3d_layout_view"), default3DPerspective_, false, true);
}

void MainWindow::Apply2DLayoutView() {
    if (!auiManager_) {
        return;
    }
    Ensure2DViewport(true);
    ApplyViewModePreset(*FindViewModePreset("2d_layout_view"), default2DPerspective_, false, true);
}

void MainWindow::EnterLayoutMode() {
    const std::optional<ViewModePreset> preset = FindViewModePreset("layout_mode_view");
    if (!auiManager_ || !preset) {
        return;
    }
    if (layoutModePerspective_.empty()) {
        // The arrangement of layout mode, worked out on the panes with the
        // window frozen: it is the one applied next, so nothing of it (nor
        // of the arrangement before) is drawn in between.
        wxWindowUpdateLocker frozen(this);
        ShowPanes(auiManager_.get(), preset->shownPanes, true);
        ShowPanes(auiManager_.get(), preset->hiddenPanes, false);
        auiManager_->Update();
        layoutModePerspective_ = WxToUtf8(auiManager_->SavePerspective());
    }
    ApplyViewModePreset(*preset, layoutModePerspective_, true, true);
}

void MainWindow::OnApply3DLayoutView(wxCommandEvent&) { Apply3DLayoutView(); }
void MainWindow::OnApply2DLayoutView(wxCommandEvent&) { Apply2DLayoutView(); }
void MainWindow::OnEnterLayoutMode(wxCommandEvent&) { EnterLayoutMode(); }

// --- Layout selection --------------------------------------------------------

bool MainWindow::CurrentLayoutHas2DView() const {
    if (currentLayoutName_.empty()) {
        return false;
    }
    for (const layouts::LayoutDefinition& layout : layouts::LayoutCollection::Instance().GetLayouts()) {
        if (layout.name == currentLayoutName_) {
            for (const layouts::Layout2DViewDefinition& view : layout.view2dViews) {
                if (view.id > 0) {
                    return true;
                }
            }
            return false;
        }
    }
    return false;
}

void MainWindow::OnLayoutSelected(const std::string& layoutName) {
    if (!auiManager_ || layoutName.empty()) {
        ClearBusyStatus();
        return;
    }
    if (!currentLayoutName_.empty() && currentLayoutName_ != layoutName) {
        StoreLayout2DViewState();
    }
    currentLayoutName_ = layoutName;
    std::optional<layouts::LayoutDefinition> found;
    for (const layouts::LayoutDefinition& layout : layouts::LayoutCollection::Instance().GetLayouts()) {
        if (layout.name == layoutName) {
            found = layout;
            break;
        }
    }
    if (found && layoutViewer_) {
        const wxAuiPaneInfo& pane = auiManager_->GetPane("LayoutViewer");
        const bool paneHidden = pane.IsOk() && pane.window && !pane.IsShown();
        if (!paneHidden && layoutViewer_->IsShownOnScreen()) {
            if (wxStatusBar* status = GetStatusBar()) {
                status->SetStatusText("Rendering layout...", 0);
            }
            if (!busyCursor_) {
                busyCursor_ = std::make_unique<wxBusyCursor>(wxHOURGLASS_CURSOR);
            }
            // The busy text is shown before the page renders. (An update
            // repaints everything of the window that waits for a paint: with
            // the viewer hidden there is nothing to show before.)
            if (wxStatusBar* status = GetStatusBar()) {
                status->Refresh();
                status->Update();
            } else {
                Refresh();
                Update();
            }
        }
        layoutViewer_->SetLayout(*found);
    } else {
        ClearBusyStatus();
    }
    if (viewport2D_ && layoutMode_ && found) {
        int viewId = 0;
        if (layoutViewer_) {
            if (const layouts::Layout2DViewDefinition* selected = layoutViewer_->GetSelectedViewElement()) {
                viewId = selected->id;
            }
        }
        if (viewId <= 0 && !found->view2dViews.empty()) {
            viewId = found->view2dViews.front().id;
        }
        if (viewId > 0) {
            LoadLayoutViewIntoViewer(viewId);
        }
    }
    if (layoutMode_) {
        EnterLayoutMode();
    }
}

void MainWindow::OnLayoutSelectedEvent(wxCommandEvent& event) { OnLayoutSelected(WxToUtf8(event.GetString())); }

void MainWindow::OnLayoutRenderReady(wxCommandEvent&) { ClearBusyStatus(); }

void MainWindow::ClearBusyStatus() {
    // Only the busy text goes: a layout reported while its viewer is hidden
    // leaves whatever the status bar says.
    if (wxStatusBar* status = GetStatusBar(); status && status->GetStatusText(0) == "Rendering layout...") {
        status->SetStatusText("", 0);
    }
    busyCursor_.reset();
}

// --- Status bar ------------------------------------------------------------------

void MainWindow::UpdateCursorPositionStatus(const std::optional<std::array<float, 3>>& position) {
    wxStatusBar* status = GetStatusBar();
    if (!status) {
        return;
    }
    if (!position) {
        ShowEmptyCursorPosition();
        return;
    }
    const UnitSystem system = IsImperialUnits(services_->GetConfigManager().GetValue("ui_distance_unit_system"));
    const std::string label = LengthUnitLabel(system);
    const auto text = [&](float metres) {
        return FormatLength(static_cast<double>(metres) * 1000.0, system, UnitPrecision::Short) + " " + label;
    };
    status->SetStatusText(wxString::FromUTF8("X: " + text((*position)[0]) + "  Y: " + text((*position)[1]) +
                                             "  Z: " + text((*position)[2])),
                          1);
}

void MainWindow::ShowEmptyCursorPosition() {
    wxStatusBar* status = GetStatusBar();
    if (!status) {
        return;
    }
    const wxString label = wxString::FromUTF8(
        LengthUnitLabel(IsImperialUnits(services_->GetConfigManager().GetValue("ui_distance_unit_system"))));
    status->SetStatusText(wxString::Format("X: -- %s  Y: -- %s  Z: -- %s", label, label, label), 1);
}

void MainWindow::OnPreferencesChanged(wxCommandEvent&) {
    // Units and drawing settings: every view shows them anew.
    scene_views::Notify(scene_views::kViewSettingsChanged);
    ShowEmptyCursorPosition();
}
