/*
 * Builds the main frame with its docked panes, shows and hides those panes, and takes the window
 * down again. The constructor sizes the frame, has SetupLayout create the panels and register each
 * with the docking manager under a fixed name, applies the saved layout and then notifies the
 * views. From there on the name is the handle: TogglePane looks a pane up by it, flips it, fits
 * the docks and repaints. Hooks set on other classes hold this window's pointer, and the
 * destructor takes them back.
 */
#include "gui/mainwindow/mainwindow.h"
#include "viewer2d/pdf/print_jobs.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "gui/viewer3d/viewer3d_panel.h"  // GL headers come first

#include <wx/artprov.h>
#include <wx/aui/aui.h>
#include <wx/display.h>
#include <wx/fontmap.h>
#include <wx/icon.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/settings.h>
#include <wx/statusbr.h>
#include <wx/wupdlock.h>

#include "core/scene/scene_view_refresh.h"
#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/base/path_utils.h"
#include "core/config/project_utils.h"
#include "core/base/wx_string_adapter.h"
#include "gui/console/console_panel.h"
#include "gui/shell/export_place.h"
#include "gui/shell/main_commands.h"
#include "gui/shell/layouttextutils.h"
#include "gui/mainwindow/mainwindow_io_controller.h"
#include "gui/mainwindow/mainwindow_layout_prompts.h"
#include "gui/mainwindow/mainwindow_pane_controller.h"
#include "gui/mainwindow/mainwindow_print.h"
#include "gui/shell/shell_log.h"
#include "gui/layouts/layout_panel.h"
#include "gui/layouts/layout_viewer_panel.h"
#include "gui/panels/layer_panel.h"
#include "gui/panels/rigging_panel.h"
#include "gui/panels/summary_panel.h"
#include "gui/tables/object_table_panel.h"
#include "gui/tables/truss_table_panel.h"
#include "gui/seams/symbol_auto_update.h"
#include "gui/symbols/symbol_flow_host.h"
#include "gui/viewer2d/viewer2d_settings_scope.h"
#include "gui/shell/wx_utf8.h"

namespace {

// Set by the constructor, and cleared by the destructor only while it still points at the window
// being destroyed, so the end of an older window leaves a newer one registered. It is null before
// the first window exists, so users of Instance() have to test it.
MainWindow* gMainWindow = nullptr;

constexpr const char* kVersionText = "1.0.0";

// The least frame at which every pane keeps a usable size; also the size a
// window maximised at its first start is restored to when the screen has
// room for no more.
constexpr int kMinimumFrameWidth = 800;
constexpr int kMinimumFrameHeight = 560;

// Leaves the font as it is when there is no mapper or it reports UTF-8 as unavailable.
void SetUtf8EncodingWhenAvailable(wxFont& font) {
    wxFontMapper* mapper = wxFontMapper::Get();
    if (mapper && mapper->IsEncodingAvailable(wxFONTENCODING_UTF8)) {
        font.SetEncoding(wxFONTENCODING_UTF8);
    }
}

}  // namespace

// Starts from the system's GUI font and changes only the face, so size and style are kept. The
// face is the one GetDefaultFontFaceName gives, else Arial, else the system's own. Only when the
// outcome is not a valid font is a new one built, at 10 points.
wxFont ChooseUiFont() {
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    wxString face = GetDefaultFontFaceName();
    if (face.empty()) {
        const wxFont arial(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Arial");
        // A request for a face that is not installed can be answered with a substitute, so the
        // name that came back is compared with Arial, ignoring case, before it is used.
        if (arial.IsOk() && arial.GetFaceName().IsSameAs("Arial", false)) {
            face = arial.GetFaceName();
        }
    }
    if (!face.empty()) {
        font.SetFaceName(face);
    }
    SetUtf8EncodingWhenAvailable(font);
    if (!font.IsOk()) {
        font = wxFont(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                      face.empty() ? wxString("Arial") : face);
        SetUtf8EncodingWhenAvailable(font);
    }
    return font;
}

// Sets only the shown flag of each pane; the screen follows when the caller runs the manager's
// Update, so several changes can share one arrangement. A name without a pane gives an info whose
// IsOk is false and is passed over, so the list may name panes that have not been created.
void ShowPanes(wxAuiManager* manager, const std::vector<std::string>& paneNames, bool show) {
    if (!manager) {
        return;
    }
    for (const std::string& name : paneNames) {
        wxAuiPaneInfo& pane = manager->GetPane(wxString::FromUTF8(name));
        if (pane.IsOk() && pane.window) {
            pane.Show(show);
        }
    }
}

// A missing manager, an unknown name and a pane without a window all give false, so the answer
// does not tell a hidden pane from one that was never created. It reads the pane's flag, which can
// be ahead of the screen until the manager's next Update.
bool IsPaneVisible(wxAuiManager* manager, const std::string& paneName) {
    if (!manager) {
        return false;
    }
    const wxAuiPaneInfo& pane = manager->GetPane(wxString::FromUTF8(paneName));
    return pane.IsOk() && pane.window && pane.IsShown();
}

MainWindow* MainWindow::Instance() { return gMainWindow; }

// The steps build on one another. The font is set before the panels are created, because wx
// children take over their parent's font; the frame gets its final size before it is centred; the
// panes are registered before ApplySavedLayout runs; and the views are notified once they exist.
MainWindow::MainWindow(const wxString& title, IGuiConfigServices* services)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(1600, 950), wxDEFAULT_FRAME_STYLE) {
    services_ = services ? services : &ConfigManagerGuiConfigServices::Instance();
    // Registered before the panels are built, so code that runs during construction and asks
    // Instance() already gets this window, although its panes do not exist yet.
    gMainWindow = this;
    SetMainCommandTarget(GetEventHandler());
    // The function captures no window and asks Instance() on each call, so after the window is
    // gone it gives null and not a dangling pointer.
    LayoutViewerPanel::SetOffscreenRendererSource([] {
        MainWindow* window = MainWindow::Instance();
        return window ? window->GetViewer2DOffscreenRenderer() : nullptr;
    });
    SetFixtureSymbolFlowHost({[](wxWindow* parent) -> Viewer2DOffscreenRenderer* {
        // A null parent, or one that is not a MainWindow, makes the cast give null, and the caller
        // then gets no renderer.
        auto* window = dynamic_cast<MainWindow*>(parent);
        return window ? window->GetViewer2DOffscreenRenderer() : nullptr;
    }});
    ioController_ = std::make_unique<MainWindowIoController>(this);
    paneController_ = std::make_unique<MainWindowPaneController>(this);
    ShortcutRegistry::Install(gui::CommandShortcutBindings(gui::MainCommands()));

    const wxFont font = ChooseUiFont();
    if (font.IsOk()) {
        SetFont(font);
    }
    LoadWindowIcon();
    FitFrameToScreen();
    Centre(wxBOTH);

    SetupLayout();
    Ensure3DViewport();
    ApplySavedLayout();
    // Every view shows the scene the window starts with.
    scene_views::Notify(scene_views::kItemsChanged | scene_views::kSelectionChanged | scene_views::kLayersChanged |
                        scene_views::kActivePageChanged);
    if (layoutPanel_) {
        layoutPanel_->ReloadLayouts();
    }
    for (const std::string& error : ShortcutRegistry::Validate()) {
        wxLogError("Shortcut registry validation failed: %s", wxString::FromUTF8(error));
    }
    // Bound after the layout is complete, so that these bindings do not bring in size events from
    // the building of the panes.
    Bind(wxEVT_IDLE, &MainWindow::OnIdle, this);
    Bind(wxEVT_SIZE, &MainWindow::OnFrameSize, this);
    Bind(wxEVT_CHAR_HOOK, &MainWindow::OnCharHook, this);
    // These hooks are set on the classes and not on panel objects, and they capture this window.
    // They would outlive it, so a hook added here needs its counterpart in the destructor.
    ConsolePanel::SetAcceleratorSwitch([this](bool on) { SetAcceleratorsEnabled(on); });
    RiggingPanel::SetAcceleratorSwitch([this](bool on) { SetAcceleratorsEnabled(on); });
    Viewer2DRenderPanel::SetAcceleratorSwitch([this](bool on) { SetAcceleratorsEnabled(on); });
    Viewer2DRenderPanel::SetViewLeaveHook([this] { StoreLayout2DViewState(); });
    symbol_auto_update::SetHandler([this] { RequestFixtureSymbolAutoUpdate(); });

    SetStartupLoading(true);
    UpdateTitle();
}

// An empty resources path, a missing file and a file that does not load all end at the toolkit's
// missing-image icon; the first two also log a warning. If even that icon is not valid, SetIcon is
// not called and the frame keeps what it has.
void MainWindow::LoadWindowIcon() {
    const std::filesystem::path resources = ProjectUtils::GetResourcesPath();
    wxIcon icon;
    if (resources.empty()) {
        shell_log::Warn("Main window icon not found at 'resources/Corvalume.ico'");
    } else {
        const std::filesystem::path candidate = resources / "Corvalume.ico";
        std::error_code ec;
        // With an error code passed in, exists does not throw; a lookup that fails returns false
        // and is treated as a missing file.
        if (std::filesystem::exists(candidate, ec)) {
            icon.LoadFile(PathToWxString(candidate), wxBITMAP_TYPE_ICO);
        } else {
            shell_log::Warn("Main window icon not found at '" + PathToUtf8String(candidate) + "'");
        }
    }
    if (!icon.IsOk()) {
        icon = wxArtProvider::GetIcon(wxART_MISSING_IMAGE, wxART_OTHER);
    }
    if (icon.IsOk()) {
        SetIcon(icon);
    }
}

wxSize MainWindow::MinimumFrameSize() { return wxSize(kMinimumFrameWidth, kMinimumFrameHeight); }

void MainWindow::FitFrameToScreen() {
    // The frame can never be made smaller than its panes need: a window
    // manager that restores a maximised window without a size of its own
    // gets this one.
    SetMinSize(MinimumFrameSize());
    // On a screen smaller than the frame's first size, the frame takes nine
    // tenths of the work area, so that restoring it from maximised leaves a
    // window that lies on the screen.
    const int index = wxDisplay::GetFromWindow(this);
    // A frame that lies on no display is measured against display 0.
    const wxDisplay display(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index));
    const wxRect area = display.GetClientArea();
    if (area.width <= 0 || area.height <= 0) {
        return;
    }
    // Width and height are judged separately. With a work area of 1366 by 728, a frame of 1600 by
    // 950 becomes 1229 by 655. With 800 by 600, nine tenths would be 720 by 540, below the
    // minimum, so the frame gets 800 by 560. A side that already fits is left alone.
    wxSize size = GetSize();
    if (size.GetWidth() > area.width) {
        size.SetWidth(std::max(kMinimumFrameWidth, area.width * 9 / 10));
    }
    if (size.GetHeight() > area.height) {
        size.SetHeight(std::max(kMinimumFrameHeight, area.height * 9 / 10));
    }
    if (size != GetSize()) {
        SetSize(size);
    }
}

void MainWindow::OnFrameSize(wxSizeEvent& event) {
    event.Skip();
    // The docking manager has laid the panes out with their old dock sizes:
    // docks that no longer fit shrink, and the layout is made again, so
    // that the centre pane keeps two fifths of the frame.
    FitDockedPanes();
}

// Runs the manager's Update only when FitDocks returns true, so a resize that needs no change
// costs no second layout. The test for the manager matters because size events can arrive when
// there is none: before SetupLayout makes it or after the destructor resets it.
void MainWindow::FitDockedPanes() {
    if (auiManager_ && auiManager_->GetManagedWindow() == this && auiManager_->FitDocks(GetClientSize(), 0.4)) {
        auiManager_->Update();
    }
}

// Paints in this turn and does not wait for the next paint events: Refresh only marks a window as
// stale, while Update draws it at once. All shown panes are marked first, then the frame is drawn,
// then the panes. While the frame is frozen it returns without painting, so whoever froze it must
// call this again after the thaw, as TogglePane does.
void MainWindow::RepaintPanesNow() {
    if (!auiManager_ || !IsShownOnScreen() || IsFrozen()) {
        return;
    }
    std::vector<wxWindow*> shown;
    const wxAuiPaneInfoArray& panes = auiManager_->GetAllPanes();
    for (std::size_t i = 0; i < panes.GetCount(); ++i) {
        const wxAuiPaneInfo& pane = panes.Item(i);
        if (pane.IsShown() && pane.window && pane.window->IsShownOnScreen()) {
            pane.window->Refresh();
            shown.push_back(pane.window);
        }
    }
    // The captions and sashes, then each pane (a view with a window of its
    // own is drawn by its own update).
    Refresh();
    Update();
    for (wxWindow* window : shown) {
        window->Update();
    }
}

// Creates each panel as a child of the frame, publishes most of them through SetInstance, and
// registers them as panes. The manager has to exist before the first AddPane, and the notebook
// before its tables, which are its children. No 2D or 3D viewport is added here; those come from
// the Ensure methods.
void MainWindow::SetupLayout() {
    CreateMenuBar();

    auiManager_ = std::make_unique<FittingAuiManager>(this, wxAUI_MGR_ALLOW_FLOATING | wxAUI_MGR_TRANSPARENT_HINT |
                                                                wxAUI_MGR_LIVE_RESIZE);
    auiManager_->Bind(wxEVT_AUI_PANE_CLOSE, &MainWindow::OnPaneClosed, this);
    // Repaints after the manager reports a new arrangement, so captions, sashes and pane contents
    // are drawn together.
    auiManager_->SetRearrangedHandler([this] { RepaintPanesNow(); });

    CreateToolBars();

    dataNotebook_ = new DataNotebook(this, wxID_ANY);
    dataNotebook_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &MainWindow::OnDataPageChanged, this);
    fixturePanel_ = new FixtureTablePanel(dataNotebook_, services_);
    FixtureTablePanel::SetInstance(fixturePanel_);
    trussPanel_ = new TrussTablePanel(dataNotebook_, services_);
    TrussTablePanel::SetInstance(trussPanel_);
    hoistPanel_ = new HoistTablePanel(dataNotebook_, services_);
    HoistTablePanel::SetInstance(hoistPanel_);
    sceneObjectPanel_ = new SceneObjectTablePanel(dataNotebook_, services_);
    SceneObjectTablePanel::SetInstance(sceneObjectPanel_);
    // The page order is a contract: DataNotebook uses the page number as an index into
    // kAllSceneItemKinds, so page 2 has to be the hoists. A page put in between would make the
    // views follow the wrong table.
    dataNotebook_->AddPage(fixturePanel_, "Fixtures", false);
    dataNotebook_->AddPage(trussPanel_, "Trusses", false);
    dataNotebook_->AddPage(hoistPanel_, "Hoists", false);
    dataNotebook_->AddPage(sceneObjectPanel_, "Objects", false);

    // The Name is the key by which ToggleDataNotebook finds this pane, so the two strings must
    // change together; the Caption is free to differ. The same holds for the other panes added
    // below.
    auiManager_->AddPane(dataNotebook_, wxAuiPaneInfo()
                                            .Name("DataNotebook")
                                            .Caption("Data Views")
                                            .Left()
                                            .Layer(0)
                                            .Row(0)
                                            .Position(0)
                                            .BestSize(500, 600)
                                            .MinSize(200, 150)
                                            .PaneBorder(false)
                                            .CaptionVisible(true)
                                            .CloseButton(true)
                                            .MaximizeButton(true));

    consolePanel_ = new ConsolePanel(this);
    ConsolePanel::SetInstance(consolePanel_);
    // The console keeps six lines of its log in view at every frame size.
    const auto ConsoleLeastHeight = [this] { return consolePanel_->HeightForLogLines(6); };
    // The least height follows the log's own measure, and the first height is never below 150. If
    // six lines need 180 pixels, both are 180; if they need 120, the pane starts at 150 and can
    // shrink to 120.
    auiManager_->AddPane(consolePanel_, wxAuiPaneInfo()
                                            .Name("Console")
                                            .Caption("Console")
                                            .Bottom()
                                            .Layer(1)
                                            .Row(0)
                                            .Position(0)
                                            .BestSize(-1, std::max(150, ConsoleLeastHeight()))
                                            .MinSize(200, ConsoleLeastHeight())
                                            .PaneBorder(true)
                                            .CloseButton(true)
                                            .MaximizeButton(true));

    layerPanel_ = new LayerPanel(this, true, nullptr);
    LayerPanel::SetInstance(layerPanel_);
    auiManager_->AddPane(layerPanel_, wxAuiPaneInfo()
                                          .Name("LayerPanel")
                                          .Caption("Layers")
                                          .Right()
                                          .Layer(1)
                                          .Row(0)
                                          .Position(0)
                                          .BestSize(295, 300)
                                          .PaneBorder(true)
                                          .CloseButton(true)
                                          .MaximizeButton(true));

    layoutPanel_ = new LayoutPanel(this);
    LayoutPanel::SetInstance(layoutPanel_);
    // Shares the left dock with the notebook, at the next position. It starts hidden and so takes
    // no room from the notebook until it is shown.
    auiManager_->AddPane(layoutPanel_, wxAuiPaneInfo()
                                           .Name("LayoutPanel")
                                           .Caption("Layouts")
                                           .Left()
                                           .Layer(0)
                                           .Row(0)
                                           .Position(1)
                                           .BestSize(240, 260)
                                           .MinSize(200, 200)
                                           .PaneBorder(true)
                                           .CloseButton(true)
                                           .MaximizeButton(true)
                                           .Hide());

    InstallLayoutElementDialogs();
    layoutViewer_ = new LayoutViewerPanel(this);
    // A centre pane takes the room that the docks leave, so its best size is only a hint, worked
    // out from the client width at this moment. It starts hidden like the layout list.
    auiManager_->AddPane(layoutViewer_, wxAuiPaneInfo()
                                            .Name("LayoutViewer")
                                            .Caption("Layout Viewer")
                                            .Center()
                                            .Layer(0)
                                            .Row(0)
                                            .Position(0)
                                            .BestSize(GetClientSize().GetWidth() / 2, 600)
                                            .MinSize(200, 150)
                                            .PaneBorder(false)
                                            .CaptionVisible(true)
                                            .Dockable(true)
                                            .CloseButton(true)
                                            .MaximizeButton(true)
                                            .Hide());

    summaryPanel_ = new SummaryPanel(this, nullptr, nullptr);
    SummaryPanel::SetInstance(summaryPanel_);
    // Same side, layer and row as the layer list, at position 1, so the two stand one below the
    // other in a single dock; both ask for a width of 295.
    auiManager_->AddPane(summaryPanel_, wxAuiPaneInfo()
                                            .Name("SummaryPanel")
                                            .Caption("Summary")
                                            .Right()
                                            .Layer(1)
                                            .Row(0)
                                            .Position(1)
                                            .BestSize(295, 150)
                                            .PaneBorder(true)
                                            .CloseButton(true)
                                            .MaximizeButton(true));

    riggingPanel_ = new RiggingPanel(this);
    RiggingPanel::SetInstance(riggingPanel_);
    // Stands beside the console in the bottom dock, since both use layer 1 and row 0 and differ
    // only in position.
    auiManager_->AddPane(riggingPanel_, wxAuiPaneInfo()
                                            .Name("RiggingPanel")
                                            .Caption("Rigging")
                                            .Bottom()
                                            .Layer(1)
                                            .Row(0)
                                            .Position(1)
                                            .BestSize(720, 200)
                                            .MinSize(300, 100)
                                            .PaneBorder(true)
                                            .CloseButton(true)
                                            .MaximizeButton(true));

    // AddPane only records the panes; this one call arranges them all.
    auiManager_->Update();

    storedAccelerators_ = wxAcceleratorTable();
    SetAcceleratorTable(storedAccelerators_);

    wxStatusBar* status = CreateStatusBar(3, wxSTB_DEFAULT_STYLE);
    // The negative width makes the first field take what the fixed ones leave: on a bar 1600 wide,
    // about 1600 - 260 - 220 = 1120.
    const int widths[3] = {-1, 260, 220};
    status->SetStatusWidths(3, widths);
    status->SetStatusText("Ready", 0);
    status->SetStatusText("X: -- m  Y: -- m  Z: -- m", 1);
    status->SetStatusText(wxString("Version ") + kVersionText, 2);

    SyncViewMenu();
}

// Undoes the constructor in an order that matters: running work is ended first, then settings are
// saved while the panes still exist, then the hooks are taken back, and only then do the docking
// manager and the helper objects go. The base class destroys the child windows after this body has
// ended.
MainWindow::~MainWindow() {
    // A layout print still capturing its views starts no worker any more.
    AbandonLayoutPrintOf(this);
    export_place::SetProject("", "");
    // Workers still writing finish first; their results are not reported.
    if (printJobs_) {
        printJobs_->Shutdown();
    }
    // The flag keeps settings that were already saved from being written a second time during
    // teardown. The call has to stay ahead of the manager's reset below.
    if (!viewSettingsSaved_) {
        SaveViewSettings();
    }
    // Empty functions replace the ones that captured this window, so that nothing calls into it
    // while the panels are being destroyed.
    ConsolePanel::SetAcceleratorSwitch({});
    RiggingPanel::SetAcceleratorSwitch({});
    Viewer2DRenderPanel::SetAcceleratorSwitch({});
    Viewer2DRenderPanel::SetViewLeaveHook({});
    // If another window has registered itself since, the handler is that window's and must stay.
    if (gMainWindow == this) {
        symbol_auto_update::SetHandler({});
    }
    symbolStatusTimer_.reset();
    if (auiManager_) {
        // wxAuiManager has to be detached with UnInit before its managed frame is destroyed,
        // because it is hooked into the frame's event handling.
        auiManager_->UnInit();
        auiManager_.reset();
    }
    ProjectUtils::SaveLastProjectPath(projectPath_);
    // Released by hand while the frame and its child windows still exist; left to the members' own
    // destruction, the order would depend on how the class declares them.
    offscreenRenderer_.reset();
    paneController_.reset();
    ioController_.reset();
    // These are registrations shared by the whole program, so only the window that still owns them
    // clears them. Clearing them for an older window would leave a newer one without its command
    // target and shortcuts.
    if (gMainWindow == this) {
        gMainWindow = nullptr;
        SetMainCommandTarget(nullptr);
        ShortcutRegistry::Install({});
        LayoutViewerPanel::SetOffscreenRendererSource({});
    }
}

void MainWindow::RefreshSummaryForActivePage() {
    // The summary, the legends and the rigging rows read the scene's items.
    scene_views::Notify(scene_views::kItemsChanged);
}

void MainWindow::RefreshRigging() {
    // The hoists changed: the rigging rows (and the hoist table and viewers)
    // take them in. A rigging pane shown again catches up by itself.
    scene_views::Notify(scene_views::kSupportsChanged);
}

void MainWindow::RefreshLayersAndViewers() {
    // A pane shown again, or the plan's settings applied anew: the layer
    // list and both viewers take the layers and the drawing settings in.
    scene_views::Notify(scene_views::kLayersChanged | scene_views::kViewSettingsChanged);
}

// Flips one pane and brings the screen and the View menu in line with it. The sequence is fixed:
// create the viewport if the name needs one, look the pane up, arrange while frozen, thaw,
// repaint, then sync the menu. Without a manager, or for a name that has no pane, it returns
// before anything is flipped.
void MainWindowPaneController::TogglePane(const std::string& paneName) {
    wxAuiManager* manager = frame_->GetDockingManager();
    if (!manager) {
        return;
    }
    // SetupLayout adds no pane under these three names, so the matching Ensure call has to come
    // before the lookup. The render options go with the 2D viewport and use the same call.
    if (paneName == "2DViewport" || paneName == "2DRenderOptions") {
        frame_->Ensure2DViewport();
    } else if (paneName == "3DViewport") {
        frame_->Ensure3DViewport();
    }
    wxAuiPaneInfo& pane = manager->GetPane(wxString::FromUTF8(paneName));
    if (!pane.IsOk()) {
        return;
    }
    {
        // One arrangement reaches the screen, drawn whole in this turn.
        wxWindowUpdateLocker frozen(frame_);
        // The info is a reference into the manager's own list, so setting the flag here is what
        // Update then acts on. Looked up as a copy, the pane would not change.
        pane.Show(!pane.IsShown());
        manager->Update();
        // Docks that no longer fit beside the pane cause a second Update in here; the freeze hides
        // the step between the two.
        frame_->FitDockedPanes();
    }
    // Has to stand outside the block above: the locker thaws the frame when it goes out of scope,
    // and RepaintPanesNow does nothing on a frozen frame.
    frame_->RepaintPanesNow();
    // A pane shown again takes in what it missed while hidden by itself.
    frame_->SyncViewMenu();
}

// Each wrapper passes the exact Name its pane was registered under; a misspelt one would make the
// command do nothing, without an error.
void MainWindowPaneController::ToggleConsole() { TogglePane("Console"); }
void MainWindowPaneController::ToggleDataNotebook() { TogglePane("DataNotebook"); }
void MainWindowPaneController::Toggle3DViewport() { TogglePane("3DViewport"); }
void MainWindowPaneController::Toggle2DViewport() { TogglePane("2DViewport"); }
void MainWindowPaneController::Toggle2DRenderOptions() { TogglePane("2DRenderOptions"); }
void MainWindowPaneController::ToggleLayerPanel() { TogglePane("LayerPanel"); }
void MainWindowPaneController::ToggleLayoutPanel() { TogglePane("LayoutPanel"); }
void MainWindowPaneController::ToggleSummaryPanel() { TogglePane("SummaryPanel"); }
void MainWindowPaneController::ToggleRiggingPanel() { TogglePane("RiggingPanel"); }
