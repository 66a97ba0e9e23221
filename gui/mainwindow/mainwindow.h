#pragma once
// The application's one top-level frame: the docking manager with the data
// notebook and its four tables, the console, the layer, layout, summary and
// rigging panes, the layout viewer, the 3D and 2D viewports, five toolbars
// and the status bar; the command table (mainwindow_command_table) from
// which the menus, the toolbars, the shortcut registry and the command
// bindings are built; the single-key shortcuts; and the completion of
// start-up.

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include <wx/accel.h>
#include <wx/bmpbndl.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "gui/mainwindow/data_notebook.h"
#include "gui/mainwindow/mainwindow_command_table.h"
#include "gui/mainwindow/pane_fit.h"
#include "gui/shell/shortcut_registry.h"
#include "gui/tables/fixture_table_panel.h"
#include "gui/tables/hoist_table_panel.h"
#include "gui/tables/object_table_panel.h"
#include "gui/tables/truss_table_panel.h"
#include "core/config/project_session.h"
#include "core/layouts/layout_types.h"
#include "core/symbols/symbol_views_memo.h"
#include "viewer2d/viewer2d_settings.h"

class ConsolePanel;
class IGuiConfigServices;
class LayerPanel;
class LayoutPanel;
class LayoutViewerPanel;
class MainWindowIoController;
class PrintJobRegistry;
struct PdfExportResult;
class wxDataViewListCtrl;
class MainWindowPaneController;
class RiggingPanel;
class SummaryPanel;
class Viewer2DOffscreenRenderer;
class Viewer2DPanel;
class Viewer2DRenderPanel;
class Viewer3DPanel;
class Layout2DViewDialog;
namespace viewer2d {
class ScopedViewer2DState;
}
class wxAuiManager;
class wxAuiManagerEvent;
class wxAuiToolBar;
class wxBookCtrlEvent;
class wxNotebook;
class wxBusyCursor;
class wxWindowDisabler;
struct ViewModePreset;

// The frame's font: the system GUI font with the default layout face and
// UTF-8 encoding where available.
wxFont ChooseUiFont();

// Toolbar bitmaps: "icons/outline/<name>.svg" (or "<name>-disabled.svg") in
// the resources at 16 x 16, else the art provider's bitmap.
wxBitmapBundle LoadToolbarIcon(const std::string& iconName, const wxString& artId);
wxBitmapBundle LoadDisabledToolbarIcon(const std::string& iconName, const wxString& artId);
void AddToolWithDisabledIcon(wxAuiToolBar* toolbar, int id, const wxString& label, const std::string& iconName,
                             const wxString& artId, const wxString& shortHelp);

// Shows or hides every listed pane of the frame that has a window.
void ShowPanes(wxAuiManager* manager, const std::vector<std::string>& paneNames, bool show);
// True when the pane has a window and is not hidden.
bool IsPaneVisible(wxAuiManager* manager, const std::string& paneName);

class ConfigManager;

// A file-system path as display text: its UTF-8 form, decoded as UTF-8.
wxString PathToDisplayText(const std::filesystem::path& path);

// The user's preferences that a new project and an MVR import keep: unit
// systems, rider defaults, render style and the chosen dictionaries, as
// (key, value) pairs of the keys that have a value, in a fixed order.
std::vector<std::pair<std::string, std::string>> CollectKeptPreferences(const ConfigManager& config);
void RestoreKeptPreferences(ConfigManager& config, const std::vector<std::pair<std::string, std::string>>& kept);

// The registry's code of a key: the keypad keys 1, 3, 5 and 7 (with or
// without Num Lock) become 10001, 10003, 10005 and 10007; others unchanged.
int MapShortcutKeyCode(int wxKeyCode);

struct Fixture;
class MainWindow;
// The name the symbol auto-update reports a fixture type by: its type name,
// else its name, else its GDTF file's name, else "unknown fixture".
std::string FixtureAutoUpdateDisplayName(const Fixture& fixture);
// Status field 0 of the window := the message (and the console line, with
// toConsole and a console); the window clears the field after its period
// when it still shows exactly that message.
void ReportFixtureAutoUpdate(MainWindow& window, ConsolePanel* console, const std::string& message, bool toConsole);

class MainWindow : public wxFrame {
public:
    explicit MainWindow(const wxString& title, IGuiConfigServices* services = nullptr);
    ~MainWindow() override;

    // The one main window, or null while none exists.
    static MainWindow* Instance();
    // The least size of the frame, at which every pane is still usable.
    static wxSize MinimumFrameSize();

    // Building the frame (called once by the constructor).
    void SetupLayout();
    void CreateMenuBar();
    void CreateToolBars();

    // View menu check marks from the panes, then the tool availability.
    void SyncViewMenu();
    // Layout tools follow the "LayoutViewer" pane, add tools the viewports
    // and the data notebook.
    void UpdateToolAvailability();
    // Off while a text field has the focus: every key then passes through.
    void SetAcceleratorsEnabled(bool enabled);
    bool AreAcceleratorsEnabled() const { return acceleratorsEnabled_; }

    // Viewports, created on first use.
    void Ensure3DViewport();
    // `arrangedNext`: the caller arranges the panes right after (the 2D
    // layout view), so a first arrangement is left as worked out.
    void Ensure2DViewport(bool arrangedNext = false);
    // Null when none can be made.
    Viewer2DOffscreenRenderer* GetViewer2DOffscreenRenderer();
    // How the offscreen renderer is made (tests make none).
    using OffscreenRendererFactory = std::function<std::unique_ptr<Viewer2DOffscreenRenderer>(wxWindow* parent)>;
    void SetOffscreenRendererFactory(OffscreenRendererFactory factory) { offscreenFactory_ = std::move(factory); }

    bool IsEditingLayout2DView() const { return editingLayout2DView_; }
    bool CurrentLayoutHas2DView() const;

    // View presets: the saved arrangement, the three layout views and
    // layout mode.
    void ApplySavedLayout();
    void ApplyViewModePreset(const ViewModePreset& preset, const std::optional<std::string>& perspective,
                             bool layoutMode, bool persist);
    void Apply3DLayoutView();
    void Apply2DLayoutView();
    void EnterLayoutMode();
    bool IsLayoutMode() const { return layoutMode_; }
    const std::string& GetDefault3DPerspective() const { return default3DPerspective_; }
    const std::string& GetDefault2DPerspective() const { return default2DPerspective_; }
    const std::string& GetLayoutModePerspective() const { return layoutModePerspective_; }
    const std::optional<Viewer2DSettings>& GetNormalMode2DSettings() const { return normalMode2DSettings_; }

    // Layout 2D views in the 2D viewer: the live write-back of the edited
    // element (no undo step), the settings of an element shown in the 2D
    // viewer, and the "2D View Editor" run to its end.
    void StoreLayout2DViewState();
    void LoadLayoutViewIntoViewer(int viewId);
    void BeginLayout2DViewEdit();
    void CommitLayout2DViewEdit();
    // The editor's viewer and render options while it is open; else null.
    Viewer2DPanel* GetLayoutViewDialogViewer() const { return dialogViewer_; }
    Layout2DViewDialog* GetLayoutViewDialog() const { return layoutViewDialog_; }

    // Layout selection and the status bar.
    void OnLayoutSelected(const std::string& layoutName);
    void ClearBusyStatus();
    bool IsBusyCursorShown() const { return busyCursor_ != nullptr; }
    // Status field 1: the cursor position (world metres) in the display unit.
    void UpdateCursorPositionStatus(const std::optional<std::array<float, 3>>& position);
    void ShowEmptyCursorPosition();

    // The project life cycle.
    bool ConfirmSaveChanges(wxWindow* parent, const wxString& action, const wxString& caption);
    bool GuardStartupLoading(const wxString& action);
    void SetStartupLoading(bool loading);
    bool IsStartupLoading() const { return startupLoading_; }
    bool LoadProjectFromPath(const std::string& path, bool interactive);
    // "Failed to load project." and, on the next line, why the last
    // LoadProjectFromPath failed (when it is known).
    wxString ProjectLoadFailureMessage() const;
    void ResetProject();
    // Discards the scratch folders of scenes that were replaced: every one
    // this process holds except the current scene's (removed in the
    // background, once no save or export reads from them).
    void ReleaseReplacedSceneFolders();
    void ReleaseLoadWindowLock();
    bool HasLoadWindowLock() const { return loadWindowLock_ != nullptr; }
    // "Corvalume - <project>", followed by " *" while the project has
    // unsaved changes (kept current on idle).
    void UpdateTitle();
    void LoadStartupProjectFromPath(const std::string& path);
    void OnProjectLoaded(wxCommandEvent& event);
    void ScheduleStartupCompletion();
    void OnIdle(wxIdleEvent& event);
    // Keeps the docked panes inside a frame that got smaller.
    void OnFrameSize(wxSizeEvent& event);
    void FitFrameToScreen();
    bool OpenStartupFile(const std::string& path);
    // Creates the symbols of the loaded scene's fixture types, one type per
    // turn of the event loop, then runs the post-load callback once.
    void StartFixtureSymbolAutoUpdateForLoadedScene();
    // The same, for other parts of the application (the fixtures table after
    // a GDTF file was assigned).
    void RequestFixtureSymbolAutoUpdate() { StartFixtureSymbolAutoUpdateForLoadedScene(); }
    bool IsFixtureSymbolAutoUpdateRunning() const { return symbolAutoUpdateRunning_; }
    // The start-up load's run waits for the loaded scene's first complete 3D
    // frame (at most a few seconds) and begins on the turn after it, or
    // delayMs after it.
    void StartFixtureSymbolAutoUpdateAfterFirstFrame(int delayMs = 0);
    bool IsFixtureSymbolAutoUpdateAwaitingFrame() const { return symbolAutoUpdateAwaitingFrame_; }
    std::string BuildFixtureSymbolAutoUpdateSummary() const;
    // Status field 0 shows the message (and the console too, with toConsole);
    // the status is cleared after the period unless something replaced it.
    void ReportFixtureAutoUpdateStatus(ConsolePanel* console, const std::string& message, bool toConsole);
    void SetFixtureAutoUpdateStatusPeriod(int milliseconds) { symbolStatusPeriodMs_ = milliseconds; }
    void SetPostLoadCallback(std::function<void()> callback) { postLoadCallback_ = std::move(callback); }
    const wxString& GetProjectName() const { return projectName_; }
    void SetProjectPath(const std::string& path) { projectPath_ = path; }
    void SetProjectName(const wxString& name) { projectName_ = name; }
    // The file an imported scene came from (UTF-8; empty for none): the
    // save dialogs of prints and exports start in its folder while the
    // project has no file of its own.
    void SetImportedFrom(const std::string& path) { importedFrom_ = path; }

    // The viewers (3D, 2D, layout viewer) stay disabled while any operation
    // holds them suspended; the calls nest.
    void SuspendViewers();
    void ResumeViewers();
    int GetViewerSuspensionCount() const { return viewerSuspensionCount_; }
    // From the window's first showing until the start-up file or project is
    // in: the viewers stay suspended, so that the first 3D frame drawn is
    // the scene's and the start-up file is handed over without waiting for
    // an empty one. Released once, by whichever start-up path ends.
    void HoldViewersForStartup();
    void ReleaseStartupViewerHold();

    // Shortcuts.
    void OnCharHook(wxKeyEvent& event);
    ShortcutContext BuildShortcutContext(wxWindow* focus) const;
    // The viewport the view keys act on: while a key is dispatched, the one
    // under the pointer; else (and for the tools) the one holding the focus.
    enum class KeyView { None, View2D, View3D };
    KeyView ViewForKeys(wxWindow* focus) const;
    KeyView ViewUnderPointer() const;
    bool DispatchShortcutAction(const ShortcutResolution& binding);
    bool ZoomToFitFocusedViewport();
    // Keypad 5: the camera's first angle, framing the scene as Z does.
    bool ResetCameraAndFit();
    void ApplyViewPreset(int view);

    // Edit > Delete, also the viewers' Delete keys: the selected layout
    // element while the layout viewer shows, else every selected item in
    // one undo step.
    void OnDeleteSelected(wxCommandEvent& event);

    // Refreshes after the scene or the arrangement changed.
    void RefreshTablesAndViewers();
    void RefreshAll();
    void RefreshSummaryForActivePage();
    void RefreshRigging();
    void RefreshLayersAndViewers();
    void RefreshAfterSymbolUpdate();
    // Saving: open table edits into the scene, then the view settings.
    void ApplyPendingEdits();
    void SaveViewSettings();
    void SaveCameraAndPerspective();

    // Parts, each null until created.
    wxAuiManager* GetDockingManager() const { return auiManager_.get(); }
    // Shrinks docked panes that leave the centre pane less than two fifths
    // of the frame, and lays the panes out again.
    void FitDockedPanes();
    // Draws the frame and every shown pane where it is now, before this
    // call returns: after a change of the arrangement nothing of the one
    // before stays on screen for a later turn (nor takes a click meant for
    // the new one).
    void RepaintPanesNow();
    wxNotebook* GetDataNotebook() const { return dataNotebook_; }
    FixtureTablePanel* GetFixturePanel() const { return fixturePanel_; }
    TrussTablePanel* GetTrussPanel() const { return trussPanel_; }
    HoistTablePanel* GetHoistPanel() const { return hoistPanel_; }
    SceneObjectTablePanel* GetSceneObjectPanel() const { return sceneObjectPanel_; }
    ConsolePanel* GetConsolePanel() const { return consolePanel_; }
    LayerPanel* GetLayerPanel() const { return layerPanel_; }
    LayoutPanel* GetLayoutPanel() const { return layoutPanel_; }
    LayoutViewerPanel* GetLayoutViewer() const { return layoutViewer_; }
    SummaryPanel* GetSummaryPanel() const { return summaryPanel_; }
    RiggingPanel* GetRiggingPanel() const { return riggingPanel_; }
    Viewer3DPanel* GetViewport3D() const { return viewport3D_; }
    Viewer2DPanel* GetViewport2D() const { return viewport2D_; }
    Viewer2DRenderPanel* GetViewport2DRenderPanel() const { return viewport2DRenderPanel_; }
    wxAuiToolBar* GetToolbar(const std::string& paneName) const;
    MainWindowPaneController* GetPaneController() const { return paneController_.get(); }
    MainWindowIoController* GetIoController() const { return ioController_.get(); }
    IGuiConfigServices& GetServices() const { return *services_; }
    // The PDF print workers of the window (made on first use).
    PrintJobRegistry& GetPrintJobs();
    // The status text and message of a finished (or failed) layout print.
    void ReportLayoutPrintResult(const PdfExportResult& result, const std::string& displayPath);
    const std::string& GetProjectPath() const { return projectPath_; }
    const std::string& GetCurrentLayoutName() const { return currentLayoutName_; }
    const std::optional<std::string>& GetPendingStartupFile() const { return pendingStartupFile_; }
    bool IsStartupSplashPending() const { return startupSplashPending_; }
    // The paths handed to LoadStartupProjectFromPath, in order.
    const std::vector<std::string>& GetStartupLoadRequests() const { return startupLoadRequests_; }

private:
    friend class MainWindowIoController;
    // The command table names the handlers below.
    friend std::span<const gui::MainCommand> gui::MainCommands();

    // A menu event of a command id runs the handler of its row.
    void OnCommand(wxCommandEvent& event);
    // The toolbar that holds a command's tool, or null.
    wxAuiToolBar* ToolbarOf(gui::CommandToolbar toolbar) const;
    // The console keys: the "Console" pane shown, the prompt focused with
    // the text; true even without a console.
    bool FocusConsoleWithText(const std::string& text);

    // The command table's handlers.
    void OnNewProject(wxCommandEvent& event);
    void OnLoadProject(wxCommandEvent& event);
    void OnSaveProject(wxCommandEvent& event);
    void OnSaveProjectAs(wxCommandEvent& event);
    void OnImportRider(wxCommandEvent& event);
    void OnImportMvr(wxCommandEvent& event);
    void OnExportMvr(wxCommandEvent& event);
    void OnPrintViewer2D(wxCommandEvent& event);
    void OnPrintLayout(wxCommandEvent& event);
    void OnPrintTable(wxCommandEvent& event);
    void OnPrint(wxCommandEvent& event);
    void OnExportCsv(wxCommandEvent& event);
    void OnCloseMenu(wxCommandEvent& event);
    void OnToggleConsole(wxCommandEvent& event);
    void OnToggleDataNotebook(wxCommandEvent& event);
    void OnToggle3DViewport(wxCommandEvent& event);
    void OnToggle2DViewport(wxCommandEvent& event);
    void OnToggle2DRenderOptions(wxCommandEvent& event);
    void OnToggleLayerPanel(wxCommandEvent& event);
    void OnToggleLayoutPanel(wxCommandEvent& event);
    void OnToggleSummaryPanel(wxCommandEvent& event);
    void OnToggleRiggingPanel(wxCommandEvent& event);
    void OnApply3DLayoutView(wxCommandEvent& event);
    void OnApply2DLayoutView(wxCommandEvent& event);
    void OnEnterLayoutMode(wxCommandEvent& event);
    void OnAddLayout2DView(wxCommandEvent& event);
    void OnAddLayoutLegend(wxCommandEvent& event);
    void OnAddLayoutEventTable(wxCommandEvent& event);
    void OnAddLayoutText(wxCommandEvent& event);
    void OnAddLayoutImage(wxCommandEvent& event);
    void OnViewTop(wxCommandEvent& event);
    void OnViewFront(wxCommandEvent& event);
    void OnViewSide(wxCommandEvent& event);
    void OnDownloadGdtf(wxCommandEvent& event);
    void OnEditDictionaries(wxCommandEvent& event);
    void OnImportRiderText(wxCommandEvent& event);
    // One import of a rider text; false when it failed or made nothing.
    bool ImportRiderTextOnce(const std::string& text, const wxString& suggestedName);
    void OnDistributeHoistWeights(wxCommandEvent& event);
    void OnExportFixture(wxCommandEvent& event);
    void OnExportTruss(wxCommandEvent& event);
    void OnExportSceneObject(wxCommandEvent& event);
    void OnAutoPatch(wxCommandEvent& event);
    void OnAutoColor(wxCommandEvent& event);
    void OnConvertToHoist(wxCommandEvent& event);
    void OnGenerateFixtureSymbols(wxCommandEvent& event);
    void OnAutoAssignCategories(wxCommandEvent& event);
    void OnOpenUserLibraryFolder(wxCommandEvent& event);
    void OnShowHelp(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnShowFixturesPage(wxCommandEvent& event);
    void OnShowTrussesPage(wxCommandEvent& event);
    void OnShowHoistsPage(wxCommandEvent& event);
    void OnShowObjectsPage(wxCommandEvent& event);
    void OnUndo(wxCommandEvent& event);
    void OnRedo(wxCommandEvent& event);
    void OnAddFixture(wxCommandEvent& event);
    void OnAddTruss(wxCommandEvent& event);
    void OnAddSceneObject(wxCommandEvent& event);
    void OnAddSphere(wxCommandEvent& event);
    void OnAddCube(wxCommandEvent& event);
    void OnAddCylinder(wxCommandEvent& event);
    void OnPreferences(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void OnPreferencesChanged(wxCommandEvent& event);
    void OnLayoutSelectedEvent(wxCommandEvent& event);
    void OnLayoutViewEditRequested(wxCommandEvent& event);
    void OnLayoutViewSelected(wxCommandEvent& event);
    void OnLayoutRenderReady(wxCommandEvent& event);
    void OnDataPageChanged(wxBookCtrlEvent& event);
    void OnPaneClosed(wxAuiManagerEvent& event);

    // Printing (mainwindow_print.cpp): the outcome of a 2D print, the table
    // choice of the table commands, and the question when the window closes
    // while prints run (false: the window stays).
    void ReportPlanPrintResult(const PdfExportResult& result, const std::string& displayPath);
    std::optional<std::pair<wxDataViewListCtrl*, int>> ChooseDataTable(const wxString& caption);
    bool ConfirmCloseWhilePrinting(bool canVeto);

    void CompleteStartupSplashInitialization();
    // One queued fixture type of the symbol auto-update; queues the next.
    void ProcessNextFixtureSymbolAutoUpdate();
    void QueueNextFixtureSymbolAutoUpdate();
    void FinishFixtureSymbolAutoUpdate();
    void ClearFixtureSymbolAutoUpdate();
    void OnFixtureAutoUpdateStatusTimer(wxTimerEvent& event);
    // One layout tool: in layout mode, the element that make returns for
    // the current layout's page (nothing: no element) in one undo step.
    template <typename Element, typename Make, typename Store>
    void AddLayoutElement(const char* undoText, Make make, Store store);
    struct EditedLayoutView {
        int id = 0;
        int zIndex = 0;
        layouts::LayoutFrame frame;
    };
    EditedLayoutView FindEditedLayoutView();
    // The reloads after a project change (tables; 2D viewer, its options and
    // the layers; every panel and the title).
    void ReloadTables();
    void Reload2DViews();
    void ReloadProjectPanels();
    // Save with the project path set (the steps shared by Save and Save As).
    void SaveToProjectPath(wxWindow* errorParent, bool updateTitle);
    void SelectDataPage(int page);
    // Undo (true) or redo of one step, then the views follow the restored
    // scene, selection and layouts.
    void StepHistory(bool undo);
    void ShowRestoredState();
    // After an undo or redo: the shown layout page again, unless the step
    // left its layout as it is and it shows nothing of the scene the step
    // changed.
    void ShowRestoredLayoutPage();
    void LoadWindowIcon();

    std::string projectPath_;
    // Marks the project file as open in this program, for other instances
    // that save over it.
    ProjectLock projectLock_;
    wxString projectName_;
    std::string importedFrom_;        // the file the scene was imported from (UTF-8)
    std::string projectLoadFailure_;  // why the last project load failed (UTF-8)
    bool titleShowsUnsaved_ = false;  // the title carries the marker of unsaved changes
    IGuiConfigServices* services_ = nullptr;
    DataNotebook* dataNotebook_ = nullptr;
    FixtureTablePanel* fixturePanel_ = nullptr;
    TrussTablePanel* trussPanel_ = nullptr;
    HoistTablePanel* hoistPanel_ = nullptr;
    SceneObjectTablePanel* sceneObjectPanel_ = nullptr;
    std::unique_ptr<FittingAuiManager> auiManager_;
    Viewer3DPanel* viewport3D_ = nullptr;
    Viewer2DPanel* viewport2D_ = nullptr;
    Viewer2DRenderPanel* viewport2DRenderPanel_ = nullptr;
    std::unique_ptr<Viewer2DOffscreenRenderer> offscreenRenderer_;
    OffscreenRendererFactory offscreenFactory_;
    ConsolePanel* consolePanel_ = nullptr;
    LayerPanel* layerPanel_ = nullptr;
    LayoutPanel* layoutPanel_ = nullptr;
    LayoutViewerPanel* layoutViewer_ = nullptr;
    SummaryPanel* summaryPanel_ = nullptr;
    RiggingPanel* riggingPanel_ = nullptr;
    // By `gui::CommandToolbar` (File first).
    std::array<wxAuiToolBar*, 5> toolbars_{};
    wxAcceleratorTable storedAccelerators_;
    bool acceleratorsEnabled_ = true;
    std::unique_ptr<MainWindowIoController> ioController_;
    std::unique_ptr<MainWindowPaneController> paneController_;
    std::string default3DPerspective_;
    std::string default2DPerspective_;
    std::string layoutModePerspective_;
    std::optional<Viewer2DSettings> normalMode2DSettings_;
    bool editingLayout2DView_ = false;
    int editedLayoutViewId_ = 0;
    std::optional<layouts::Layout2DViewDefinition> editStartElement_;
    std::unique_ptr<viewer2d::ScopedViewer2DState> layoutViewScope_;
    Layout2DViewDialog* layoutViewDialog_ = nullptr;
    Viewer2DPanel* dialogViewer_ = nullptr;
    Viewer2DRenderPanel* dialogRenderPanel_ = nullptr;
    std::unique_ptr<wxBusyCursor> busyCursor_;
    std::unique_ptr<wxWindowDisabler> loadWindowLock_;
    int viewerSuspensionCount_ = 0;
    bool layoutMode_ = false;
    std::string currentLayoutName_;
    bool startupLoading_ = false;
    std::function<void()> postLoadCallback_;
    // The view under the pointer while a key is dispatched.
    KeyView keyView_ = KeyView::None;
    std::optional<std::string> pendingStartupFile_;
    bool startupSplashPending_ = true;
    bool startupCompletionOnIdle_ = false;
    bool viewSettingsSaved_ = false;
    std::vector<std::string> startupLoadRequests_;
    bool symbolAutoUpdateRunning_ = false;
    bool symbolAutoUpdateTurnPosted_ = false;
    bool symbolAutoUpdateAwaitingFrame_ = false;
    bool startupViewerHold_ = false;
    std::unique_ptr<wxTimer> symbolStartTimer_;
    // The timer of the run's next turn.
    std::unique_ptr<wxTimer> symbolTurnTimer_;
    // The views of the types captured in this window, reused for a type
    // that comes back unchanged.
    SymbolViewsMemo symbolViewsMemo_;
    std::vector<std::string> symbolAutoUpdateQueue_;
    std::unordered_set<std::string> symbolAutoUpdateSeenTypes_;
    std::vector<std::string> symbolAutoUpdateGeneratedTypes_;
    std::unordered_set<std::string> symbolAutoUpdateGeneratedSet_;
    std::vector<std::string> symbolAutoUpdateErrors_;
    // The status timer of the auto-update goes with the window.
    std::unique_ptr<wxTimer> symbolStatusTimer_;
    std::optional<wxString> lastAutoUpdateMessage_;
    int symbolStatusPeriodMs_ = 10000;
    std::unique_ptr<PrintJobRegistry> printJobs_;

    wxDECLARE_EVENT_TABLE();
};
