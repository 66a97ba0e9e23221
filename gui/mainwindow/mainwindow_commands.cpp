// The main window's command table, menu bar and toolbars, the View menu's
// check marks, the availability of the layout and add tools, and the
// handlers of the View, page and Help commands.
#include <filesystem>
#include <system_error>

#include "gui/viewer3d/viewer3d_panel.h"  // GL headers come first

#include <wx/artprov.h>
#include <wx/aui/aui.h>
#include <wx/aui/auibar.h>
#include <wx/menu.h>
#include <wx/notebook.h>

#include "core/base/features.h"
#include "core/gdtf/fixture_categories.h"
#include "core/config/gui_config_services.h"
#include "core/base/path_utils.h"
#include "core/config/project_utils.h"
#include "core/base/wx_string_adapter.h"
#include "gui/dialogs/fixture_category_ui.h"
#include "gui/console/help_window.h"
#include "gui/shell/command_ids.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/mainwindow_events.h"
#include "gui/mainwindow/mainwindow_pane_controller.h"
#include "gui/layouts/layout_panel.h"
#include "gui/layouts/layout_viewer_panel.h"
#include "gui/dialogs/preferences_events.h"

namespace {

constexpr const char* kLayoutToolsDisabledHelp = "Layout tools require an open Layout viewer window";
constexpr const char* kAddToolsDisabledHelp = "Requires an open 2D viewport, 3D viewport, or Data Views";

struct ViewToggle {
    int id;
    const char* label;
    const char* pane;
};

constexpr ViewToggle kViewToggles[] = {
    {cmd::ToggleConsole, "Console", "Console"},
    {cmd::ToggleDataNotebook, "Fixtures", "DataNotebook"},
    {cmd::Toggle3DViewport, "3D Viewport", "3DViewport"},
    {cmd::Toggle2DViewport, "2D Viewport", "2DViewport"},
    {cmd::Toggle2DRenderOptions, "2D Render Options", "2DRenderOptions"},
    {cmd::ToggleLayerPanel, "Layers", "LayerPanel"},
    {cmd::ToggleLayoutPanel, "Layouts", "LayoutPanel"},
    {cmd::ToggleSummaryPanel, "Summary", "SummaryPanel"},
    {cmd::ToggleRiggingPanel, "Rigging", "RiggingPanel"},
};

struct ToolSpec {
    int id;
    const char* label;
    const char* shortHelp;
    const char* icon;
    const char* art;
    bool separatorBefore = false;
};

constexpr ToolSpec kLayoutTools[] = {
    {cmd::AddLayout2DView, "A\xC3\xB1" "adir vista 2D", "Add 2D View to Layout", "panel-top-bottom-dashed",
     "wxART_MISSING_IMAGE"},
    {cmd::AddLayoutLegend, "A\xC3\xB1" "adir leyenda", "Add fixture legend to layout", "layout-list",
     "wxART_MISSING_IMAGE"},
    {cmd::AddLayoutEventTable, "A\xC3\xB1" "adir tabla de evento", "Add event table to layout", "table",
     "wxART_LIST_VIEW"},
    {cmd::AddLayoutText, "A\xC3\xB1" "adir texto", "Add text box to layout", "text-select", "wxART_TIP"},
    {cmd::AddLayoutImage, "A\xC3\xB1" "adir imagen", "Add image to layout", "image-plus", "wxART_MISSING_IMAGE"},
};

constexpr ToolSpec kAddTools[] = {
    {cmd::AddFixture, "Add Fixture", "Add fixture", "spotlight", "wxART_MISSING_IMAGE"},
    {cmd::AddTruss, "Add Truss", "Add truss", "truss", "wxART_MISSING_IMAGE"},
    {cmd::AddSceneObject, "Add Object", "Add object", "guitar", "wxART_MISSING_IMAGE"},
};

std::filesystem::path ToolbarIconFile(const std::string& fileName) {
    const std::filesystem::path resources = ProjectUtils::GetResourcesPath();
    if (resources.empty()) {
        return {};
    }
    return resources / "icons" / "outline" / fileName;
}

std::optional<wxBitmapBundle> LoadSvgIcon(const std::string& fileName) {
    const std::filesystem::path file = ToolbarIconFile(fileName);
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) {
        return std::nullopt;
    }
    wxBitmapBundle bundle = wxBitmapBundle::FromSVGFile(PathToWxString(file), wxSize(16, 16));
    if (!bundle.IsOk()) {
        return std::nullopt;
    }
    return bundle;
}

wxAuiToolBar* NewToolbar(wxWindow* parent) {
    auto* toolbar = new wxAuiToolBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                     wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_HORIZONTAL);
    toolbar->SetToolBitmapSize(wxSize(16, 16));
    return toolbar;
}

void AddPlainTool(wxAuiToolBar* toolbar, const ToolSpec& tool) {
    if (tool.separatorBefore) {
        toolbar->AddSeparator();
    }
    toolbar->AddTool(tool.id, wxString::FromUTF8(tool.label), LoadToolbarIcon(tool.icon, tool.art),
                     wxString::FromUTF8(tool.shortHelp));
}

void AddToolbarPane(wxAuiManager* manager, wxAuiToolBar* toolbar, const char* name, const char* caption) {
    toolbar->Realize();
    manager->AddPane(toolbar, wxAuiPaneInfo().Name(name).Caption(caption).ToolbarPane().Top());
}

void SetToolState(wxAuiToolBar* toolbar, const ToolSpec& tool, bool enabled, const char* disabledHelp) {
    if (!toolbar) {
        return;
    }
    toolbar->EnableTool(tool.id, enabled);
    toolbar->SetToolShortHelp(tool.id, wxString::FromUTF8(enabled ? tool.shortHelp : disabledHelp));
}

}  // namespace

wxBitmapBundle LoadToolbarIcon(const std::string& iconName, const wxString& artId) {
    if (std::optional<wxBitmapBundle> svg = LoadSvgIcon(iconName + ".svg")) {
        return *svg;
    }
    return wxArtProvider::GetBitmapBundle(artId, wxART_TOOLBAR, wxSize(16, 16));
}

wxBitmapBundle LoadDisabledToolbarIcon(const std::string& iconName, const wxString& artId) {
    if (std::optional<wxBitmapBundle> svg = LoadSvgIcon(iconName + "-disabled.svg")) {
        return *svg;
    }
    return LoadToolbarIcon(iconName, artId);
}

void AddToolWithDisabledIcon(wxAuiToolBar* toolbar, int id, const wxString& label, const std::string& iconName,
                             const wxString& artId, const wxString& shortHelp) {
    toolbar->AddTool(id, label, LoadToolbarIcon(iconName, artId), shortHelp);
    if (wxAuiToolBarItem* item = toolbar->FindTool(id)) {
        item->SetDisabledBitmap(LoadDisabledToolbarIcon(iconName, artId).GetBitmap(wxSize(16, 16)));
    }
}

// clang-format off
wxBEGIN_EVENT_TABLE(MainWindow, wxFrame)
    EVT_MENU(cmd::NewProject, MainWindow::OnNewProject)
    EVT_MENU(cmd::LoadProject, MainWindow::OnLoadProject)
    EVT_MENU(cmd::SaveProject, MainWindow::OnSaveProject)
    EVT_MENU(cmd::SaveProjectAs, MainWindow::OnSaveProjectAs)
    EVT_MENU(cmd::ImportRider, MainWindow::OnImportRider)
    EVT_MENU(cmd::ImportMvr, MainWindow::OnImportMvr)
    EVT_MENU(cmd::ExportMvr, MainWindow::OnExportMvr)
    EVT_MENU(cmd::PrintViewer2D, MainWindow::OnPrintViewer2D)
    EVT_MENU(cmd::PrintLayout, MainWindow::OnPrintLayout)
    EVT_MENU(cmd::PrintTable, MainWindow::OnPrintTable)
    EVT_MENU(cmd::Print, MainWindow::OnPrint)
    EVT_MENU(cmd::ExportCsv, MainWindow::OnExportCsv)
    EVT_MENU(cmd::Close, MainWindow::OnCloseCommand)
    EVT_MENU(cmd::ToggleConsole, MainWindow::OnToggleConsole)
    EVT_MENU(cmd::ToggleDataNotebook, MainWindow::OnToggleDataNotebook)
    EVT_MENU(cmd::Toggle3DViewport, MainWindow::OnToggle3DViewport)
    EVT_MENU(cmd::Toggle2DViewport, MainWindow::OnToggle2DViewport)
    EVT_MENU(cmd::Toggle2DRenderOptions, MainWindow::OnToggle2DRenderOptions)
    EVT_MENU(cmd::ToggleLayerPanel, MainWindow::OnToggleLayerPanel)
    EVT_MENU(cmd::ToggleLayoutPanel, MainWindow::OnToggleLayoutPanel)
    EVT_MENU(cmd::ToggleSummaryPanel, MainWindow::OnToggleSummaryPanel)
    EVT_MENU(cmd::ToggleRiggingPanel, MainWindow::OnToggleRiggingPanel)
    EVT_MENU(cmd::Layout3DView, MainWindow::OnApply3DLayoutView)
    EVT_MENU(cmd::Layout2DView, MainWindow::OnApply2DLayoutView)
    EVT_MENU(cmd::LayoutModeView, MainWindow::OnEnterLayoutMode)
    EVT_MENU(cmd::AddLayout2DView, MainWindow::OnAddLayout2DView)
    EVT_MENU(cmd::AddLayoutLegend, MainWindow::OnAddLayoutLegend)
    EVT_MENU(cmd::AddLayoutEventTable, MainWindow::OnAddLayoutEventTable)
    EVT_MENU(cmd::AddLayoutText, MainWindow::OnAddLayoutText)
    EVT_MENU(cmd::AddLayoutImage, MainWindow::OnAddLayoutImage)
    EVT_MENU(cmd::ViewTop, MainWindow::OnViewTop)
    EVT_MENU(cmd::ViewFront, MainWindow::OnViewFront)
    EVT_MENU(cmd::ViewSide, MainWindow::OnViewSide)
    EVT_MENU(cmd::DownloadGdtfFixture, MainWindow::OnDownloadGdtf)
    EVT_MENU(cmd::EditDictionaries, MainWindow::OnEditDictionaries)
    EVT_MENU(cmd::ImportRiderText, MainWindow::OnImportRiderText)
    EVT_MENU(cmd::DistributeHoistWeights, MainWindow::OnDistributeHoistWeights)
    EVT_MENU(cmd::ExportFixture, MainWindow::OnExportFixture)
    EVT_MENU(cmd::ExportTruss, MainWindow::OnExportTruss)
    EVT_MENU(cmd::ExportSceneObject, MainWindow::OnExportSceneObject)
    EVT_MENU(cmd::AutoPatch, MainWindow::OnAutoPatch)
    EVT_MENU(cmd::AutoColor, MainWindow::OnAutoColor)
    EVT_MENU(cmd::ConvertToHoist, MainWindow::OnConvertToHoist)
    EVT_MENU(cmd::GenerateFixtureSymbols, MainWindow::OnGenerateFixtureSymbols)
    EVT_MENU(cmd::AutoAssignCategories, MainWindow::OnAutoAssignCategories)
    EVT_MENU(cmd::OpenUserLibraryFolder, MainWindow::OnOpenUserLibraryFolder)
    EVT_MENU(cmd::ShowHelp, MainWindow::OnShowHelp)
    EVT_MENU(cmd::About, MainWindow::OnAbout)
    EVT_MENU(cmd::ShowFixturesPage, MainWindow::OnShowFixturesPage)
    EVT_MENU(cmd::ShowTrussesPage, MainWindow::OnShowTrussesPage)
    EVT_MENU(cmd::ShowHoistsPage, MainWindow::OnShowHoistsPage)
    EVT_MENU(cmd::ShowObjectsPage, MainWindow::OnShowObjectsPage)
    EVT_MENU(cmd::Undo, MainWindow::OnUndo)
    EVT_MENU(cmd::Redo, MainWindow::OnRedo)
    EVT_MENU(cmd::AddFixture, MainWindow::OnAddFixture)
    EVT_MENU(cmd::AddTruss, MainWindow::OnAddTruss)
    EVT_MENU(cmd::AddSceneObject, MainWindow::OnAddSceneObject)
    EVT_MENU(cmd::AddSphere, MainWindow::OnAddSphere)
    EVT_MENU(cmd::AddCube, MainWindow::OnAddCube)
    EVT_MENU(cmd::AddCylinder, MainWindow::OnAddCylinder)
    EVT_MENU(cmd::Delete, MainWindow::OnDeleteSelected)
    EVT_MENU(cmd::Preferences, MainWindow::OnPreferences)
    EVT_CLOSE(MainWindow::OnClose)
    EVT_COMMAND(wxID_ANY, EVT_PROJECT_LOADED, MainWindow::OnProjectLoaded)
    EVT_COMMAND(wxID_ANY, EVT_PREFERENCES_CHANGED, MainWindow::OnPreferencesChanged)
    EVT_COMMAND(wxID_ANY, EVT_LAYOUT_SELECTED, MainWindow::OnLayoutSelectedEvent)
    EVT_COMMAND(wxID_ANY, EVT_LAYOUT_VIEW_EDIT_REQUESTED, MainWindow::OnLayoutViewEditRequested)
    EVT_COMMAND(wxID_ANY, EVT_LAYOUT_VIEW_SELECTED, MainWindow::OnLayoutViewSelected)
    EVT_COMMAND(wxID_ANY, EVT_LAYOUT_RENDER_READY, MainWindow::OnLayoutRenderReady)
wxEND_EVENT_TABLE()
// clang-format on

void MainWindow::CreateMenuBar() {
    auto* bar = new wxMenuBar();

    auto* file = new wxMenu();
    file->Append(cmd::NewProject, "New\tCtrl+N", "");
    file->AppendSeparator();
    file->Append(cmd::LoadProject, "Load\tCtrl+L", "");
    file->Append(cmd::SaveProject, "Save\tCtrl+S", "");
    file->Append(cmd::SaveProjectAs, "Save As...", "");
    file->AppendSeparator();
    file->Append(cmd::ImportMvr, "Import MVR...", "");
    file->Append(cmd::ExportMvr, "Export MVR...", "");
    file->Append(cmd::PrintViewer2D, "Print Viewer 2D...", "");
    file->Append(cmd::PrintLayout, "Print Layout...", "");
    file->Append(cmd::PrintTable, "Print Table...", "");
    file->Append(cmd::ExportCsv, "Export CSV...", "");
    file->AppendSeparator();
    file->Append(cmd::Close, "Close\tCtrl+Q", "");
    bar->Append(file, "&File");

    auto* edit = new wxMenu();
    edit->Append(cmd::Undo, "Undo\tCtrl+Z", "");
    edit->Append(cmd::Redo, "Redo\tCtrl+Y", "");
    edit->AppendSeparator();
    edit->Append(cmd::AddFixture, "Add fixture...", "");
    edit->Append(cmd::AddTruss, "Add truss...", "");
    edit->Append(cmd::AddSceneObject, "Add scene object...", "");
    auto* geometry = new wxMenu();
    geometry->Append(cmd::AddSphere, "Sphere...", "");
    geometry->Append(cmd::AddCube, "Cube...", "");
    geometry->Append(cmd::AddCylinder, "Cylinder...", "");
    edit->AppendSubMenu(geometry, "Add basic geometry", "");
    edit->AppendSeparator();
    edit->Append(cmd::Delete, "Delete\tDel", "");
    edit->AppendSeparator();
    edit->Append(cmd::Preferences, "Preferences...", "");
    bar->Append(edit, "&Edit");

    auto* view = new wxMenu();
    for (const ViewToggle& toggle : kViewToggles) {
        view->AppendCheckItem(toggle.id, toggle.label, "");
    }
    auto* layoutViews = new wxMenu();
    layoutViews->Append(cmd::Layout3DView, "3D Layout View", "");
    layoutViews->Append(cmd::Layout2DView, "2D Layout View", "");
    layoutViews->Append(cmd::LayoutModeView, "Layout Mode View", "");
    view->AppendSubMenu(layoutViews, "Layout Views", "");
    bar->Append(view, "&View");

    auto* tools = new wxMenu();
    tools->Append(cmd::DownloadGdtfFixture, "Download GDTF fixture...", "");
    tools->Append(cmd::EditDictionaries, "Edit dictionaries...", "");
    tools->Append(cmd::OpenUserLibraryFolder, "Open user library folder", "");
    tools->Append(cmd::ImportRiderText, "Create from text...", "");
    tools->Append(cmd::DistributeHoistWeights, "Distribute hoist weights...", "");
    tools->Append(cmd::ExportFixture, "Export Fixture...", "");
    tools->Append(cmd::ExportTruss, "Export Truss...", "");
    tools->Append(cmd::ExportSceneObject, "Export Scene Object...", "");
    tools->Append(cmd::AutoPatch, "Auto patch", "");
    tools->Append(cmd::AutoColor, "Auto color", "");
    tools->Append(cmd::ConvertToHoist, "Convert to Hoist", "");
    if (IsFeatureEnabled(FeatureId::FixtureSymbolGeneration)) {
        tools->Append(cmd::GenerateFixtureSymbols, "Generate Fixture Symbols...", "");
    }
    if (IsFeatureEnabled(FeatureId::AutoAssignCategories)) {
        tools->Append(cmd::AutoAssignCategories, "Auto-assign categories to selected fixtures...", "");
    }
    bar->Append(tools, "&Tools");

    auto* help = new wxMenu();
    help->Append(cmd::ShowHelp, "Help\tF1", "");
    help->Append(cmd::About, "About", "");
    bar->Append(help, "&Help");

    SetMenuBar(bar);
}

void MainWindow::CreateToolBars() {
    wxAuiManager* manager = auiManager_.get();

    fileToolbar_ = NewToolbar(this);
    for (const ToolSpec& tool : {
             ToolSpec{cmd::NewProject, "New", "Create a new project", "file", "wxART_NEW"},
             ToolSpec{cmd::LoadProject, "Open", "Open an existing project", "folder-open", "wxART_FILE_OPEN"},
             ToolSpec{cmd::SaveProject, "Save", "Save the current project", "save", "wxART_FILE_SAVE"},
             ToolSpec{cmd::SaveProjectAs, "Save As", "Save the current project with a new name", "save-all",
                      "wxART_FILE_SAVE"},
             ToolSpec{cmd::ImportMvr, "Import MVR", "Import an MVR file", "file-input", "wxART_FILE_OPEN"},
             ToolSpec{cmd::ExportMvr, "Export MVR", "Export the project to MVR", "file-output", "wxART_FILE_SAVE"},
             ToolSpec{cmd::Print, "Print", "Choose what to print", "printer", "wxART_PRINT"},
         }) {
        AddPlainTool(fileToolbar_, tool);
    }
    AddToolbarPane(manager, fileToolbar_, "FileToolbar", "File");

    editToolbar_ = NewToolbar(this);
    AddPlainTool(editToolbar_, {cmd::Undo, "Undo", "Undo last action", "undo-2", "wxART_UNDO"});
    AddPlainTool(editToolbar_, {cmd::Redo, "Redo", "Redo last undone action", "redo-2", "wxART_REDO"});
    AddToolbarPane(manager, editToolbar_, "EditToolbar", "Edit");

    layoutViewsToolbar_ = NewToolbar(this);
    for (const ToolSpec& tool : {
             ToolSpec{cmd::Layout3DView, "Vista layout 3D", "Switch to 3D Layout View", "box", "wxART_MISSING_IMAGE"},
             ToolSpec{cmd::Layout2DView, "Vista layout 2D", "Switch to 2D Layout View", "panels-right-bottom",
                      "wxART_MISSING_IMAGE"},
             ToolSpec{cmd::LayoutModeView, "Modo layout", "Switch to Layout Mode View", "square-asterisk",
                      "wxART_MISSING_IMAGE"},
             ToolSpec{cmd::ViewTop, "Top View", "Apply top view to active viewport", "cube-view-top",
                      "wxART_MISSING_IMAGE", true},
             ToolSpec{cmd::ViewFront, "Front View", "Apply front view to active viewport", "cube-view-front",
                      "wxART_MISSING_IMAGE"},
             ToolSpec{cmd::ViewSide, "Side View", "Apply side view to active viewport", "cube-view-side",
                      "wxART_MISSING_IMAGE"},
         }) {
        AddPlainTool(layoutViewsToolbar_, tool);
    }
    AddToolbarPane(manager, layoutViewsToolbar_, "LayoutViewsToolbar", "Layout Views");

    toolsToolbar_ = NewToolbar(this);
    for (const ToolSpec& tool : kAddTools) {
        AddToolWithDisabledIcon(toolsToolbar_, tool.id, wxString::FromUTF8(tool.label), tool.icon, tool.art,
                                wxString::FromUTF8(tool.shortHelp));
    }
    AddPlainTool(toolsToolbar_, {cmd::DownloadGdtfFixture, "Download GDTF", "Download GDTF", "cloud-download",
                                 "wxART_MISSING_IMAGE", true});
    AddPlainTool(toolsToolbar_, {cmd::ImportRiderText, "Create by text", "Create by text", "notepad-text", "wxART_TIP"});
    AddToolbarPane(manager, toolsToolbar_, "ToolsToolbar", "Tools");

    layoutToolbar_ = NewToolbar(this);
    for (const ToolSpec& tool : kLayoutTools) {
        AddToolWithDisabledIcon(layoutToolbar_, tool.id, wxString::FromUTF8(tool.label), tool.icon, tool.art,
                                wxString::FromUTF8(tool.shortHelp));
    }
    AddToolbarPane(manager, layoutToolbar_, "LayoutToolbar", "Layout");

    UpdateToolAvailability();
}

void MainWindow::SyncViewMenu() {
    wxMenuBar* bar = GetMenuBar();
    if (!auiManager_ || !bar) {
        return;
    }
    for (const ViewToggle& toggle : kViewToggles) {
        if (wxMenuItem* item = bar->FindItem(toggle.id)) {
            item->Check(IsPaneVisible(auiManager_.get(), toggle.pane));
        }
    }
    UpdateToolAvailability();
}

void MainWindow::UpdateToolAvailability() {
    if (!auiManager_) {
        return;
    }
    const bool layoutViewerShown = IsPaneVisible(auiManager_.get(), "LayoutViewer");
    for (const ToolSpec& tool : kLayoutTools) {
        SetToolState(layoutToolbar_, tool, layoutViewerShown, kLayoutToolsDisabledHelp);
    }
    const bool viewShown = IsPaneVisible(auiManager_.get(), "2DViewport") ||
                           IsPaneVisible(auiManager_.get(), "3DViewport") ||
                           IsPaneVisible(auiManager_.get(), "DataNotebook");
    for (const ToolSpec& tool : kAddTools) {
        SetToolState(toolsToolbar_, tool, viewShown, kAddToolsDisabledHelp);
    }
    if (layoutToolbar_) {
        layoutToolbar_->Refresh();
    }
    if (toolsToolbar_) {
        toolsToolbar_->Refresh();
    }
}

void MainWindow::SetAcceleratorsEnabled(bool enabled) {
    acceleratorsEnabled_ = enabled;
    SetAcceleratorTable(enabled ? storedAccelerators_ : wxAcceleratorTable());
}

void MainWindow::OnPaneClosed(wxAuiManagerEvent& event) {
    event.Skip();
    CallAfter([this] { SyncViewMenu(); });
}

void MainWindow::OnDataPageChanged(wxBookCtrlEvent& event) {
    // The notebook has told the scene notice which table shows; the
    // summary follows it on the notice.
    event.Skip();
}

// View toggles.
void MainWindow::OnToggleConsole(wxCommandEvent&) { if (paneController_) paneController_->ToggleConsole(); }
void MainWindow::OnToggleDataNotebook(wxCommandEvent&) { if (paneController_) paneController_->ToggleDataNotebook(); }
void MainWindow::OnToggle3DViewport(wxCommandEvent&) { if (paneController_) paneController_->Toggle3DViewport(); }
void MainWindow::OnToggle2DViewport(wxCommandEvent&) { if (paneController_) paneController_->Toggle2DViewport(); }
void MainWindow::OnToggle2DRenderOptions(wxCommandEvent&) { if (paneController_) paneController_->Toggle2DRenderOptions(); }
void MainWindow::OnToggleLayerPanel(wxCommandEvent&) { if (paneController_) paneController_->ToggleLayerPanel(); }
void MainWindow::OnToggleLayoutPanel(wxCommandEvent&) { if (paneController_) paneController_->ToggleLayoutPanel(); }
void MainWindow::OnToggleSummaryPanel(wxCommandEvent&) { if (paneController_) paneController_->ToggleSummaryPanel(); }
void MainWindow::OnToggleRiggingPanel(wxCommandEvent&) { if (paneController_) paneController_->ToggleRiggingPanel(); }

// Standard views of the layout-views toolbar.
void MainWindow::OnViewTop(wxCommandEvent&) { ApplyViewPreset(0); }
void MainWindow::OnViewFront(wxCommandEvent&) { ApplyViewPreset(1); }
void MainWindow::OnViewSide(wxCommandEvent&) { ApplyViewPreset(2); }

// Data pages (shortcuts 1 to 4).
void MainWindow::SelectDataPage(int page) {
    if (dataNotebook_ && page < static_cast<int>(dataNotebook_->GetPageCount())) {
        dataNotebook_->SetSelection(static_cast<size_t>(page));
    }
}
void MainWindow::OnShowFixturesPage(wxCommandEvent&) { SelectDataPage(0); }
void MainWindow::OnShowTrussesPage(wxCommandEvent&) { SelectDataPage(1); }
void MainWindow::OnShowHoistsPage(wxCommandEvent&) { SelectDataPage(2); }
void MainWindow::OnShowObjectsPage(wxCommandEvent&) { SelectDataPage(3); }

// Help.
void MainWindow::OnShowHelp(wxCommandEvent&) { ShowHelpWindow(this); }
void MainWindow::OnAbout(wxCommandEvent&) { ShowAboutBox(this); }


// Commands whose handlers come with the project, import and export, layout,
// edit, tools and printing commands.
void MainWindow::OnAutoAssignCategories(wxCommandEvent&) {
    WxFixtureCategoryUi ui(this, [this] { RefreshAll(); });
    AutoAssignFixtureCategories(ConfigManagerGuiConfigServices::Instance().GetConfigManager(), ui);
}
