// The main window's menu bar, toolbars and command bindings, built from its
// command table; the View menu's check marks, the availability of the
// tools, and the handlers of the View, page and Help commands.
#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <tuple>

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

// The docked toolbars by `gui::CommandToolbar`, in the order they are built.
struct ToolbarPane {
    // The value also fixes the toolbar's slot in toolbars_: the enum value less one, so File (1)
    // sits at 0 and Layout (5) at 4.
    gui::CommandToolbar toolbar;
    // The pane's name in the AUI manager, and the text GetToolbar looks a toolbar up by.
    const char* name;
    const char* caption;
};

constexpr ToolbarPane kToolbarPanes[] = {
    {gui::CommandToolbar::File, "FileToolbar", "File"},
    {gui::CommandToolbar::Edit, "EditToolbar", "Edit"},
    {gui::CommandToolbar::LayoutViews, "LayoutViewsToolbar", "Layout Views"},
    {gui::CommandToolbar::Tools, "ToolsToolbar", "Tools"},
    {gui::CommandToolbar::Layout, "LayoutToolbar", "Layout"},
};

// The menus by `gui::CommandMenu`, in the menu bar's order.
struct MenuTitle {
    gui::CommandMenu menu;
    const char* title;
};

// CommandMenu::None has no row here, so a command of that value gets no menu item.
constexpr MenuTitle kMenuTitles[] = {
    {gui::CommandMenu::File, "&File"},   {gui::CommandMenu::Edit, "&Edit"}, {gui::CommandMenu::View, "&View"},
    {gui::CommandMenu::Tools, "&Tools"}, {gui::CommandMenu::Help, "&Help"},
};

// An empty path means that there is no resources folder; LoadSvgIcon takes it as a missing icon.
std::filesystem::path ToolbarIconFile(const std::string& fileName) {
    const std::filesystem::path resources = ProjectUtils::GetResourcesPath();
    if (resources.empty()) {
        return {};
    }
    return resources / "icons" / "outline" / fileName;
}

// Empty when the file is missing or cannot be read as SVG, so that the callers can go on to their
// next fallback.
std::optional<wxBitmapBundle> LoadSvgIcon(const std::string& fileName) {
    const std::filesystem::path file = ToolbarIconFile(fileName);
    std::error_code ec;
    // The error_code overload makes a failing file system query count as "no such file" instead of
    // throwing.
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) {
        return std::nullopt;
    }
    wxBitmapBundle bundle = wxBitmapBundle::FromSVGFile(PathToWxString(file), wxSize(16, 16));
    if (!bundle.IsOk()) {
        return std::nullopt;
    }
    return bundle;
}

// The parent window owns the toolbar, as with any wx child window.
wxAuiToolBar* NewToolbar(wxWindow* parent) {
    auto* toolbar = new wxAuiToolBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                     wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_HORIZONTAL);
    toolbar->SetToolBitmapSize(wxSize(16, 16));
    return toolbar;
}

void AddToolbarPane(wxAuiManager* manager, wxAuiToolBar* toolbar, const char* name, const char* caption) {
    // Realize works out the toolbar's size from its tools, and the manager takes the pane's size
    // from that: all tools must be on the toolbar before this call.
    toolbar->Realize();
    manager->AddPane(toolbar, wxAuiPaneInfo().Name(name).Caption(caption).ToolbarPane().Top());
}

void SetToolState(wxAuiToolBar* toolbar, int id, bool enabled, const char* shortHelp) {
    // ToolbarOf gives null for a command without a toolbar, so null is an expected argument here.
    if (!toolbar) {
        return;
    }
    toolbar->EnableTool(id, enabled);
    toolbar->SetToolShortHelp(id, wxString::FromUTF8(shortHelp));
}

}  // namespace

wxBitmapBundle LoadToolbarIcon(const std::string& iconName, const wxString& artId) {
    if (std::optional<wxBitmapBundle> svg = LoadSvgIcon(iconName + ".svg")) {
        return *svg;
    }
    return wxArtProvider::GetBitmapBundle(artId, wxART_TOOLBAR, wxSize(16, 16));
}

// Tries three sources in turn: for "name" first "name-disabled.svg", then "name.svg", then the art
// provider's bitmap. With either fallback the disabled tool gets the same picture as the enabled
// one.
wxBitmapBundle LoadDisabledToolbarIcon(const std::string& iconName, const wxString& artId) {
    if (std::optional<wxBitmapBundle> svg = LoadSvgIcon(iconName + "-disabled.svg")) {
        return *svg;
    }
    return LoadToolbarIcon(iconName, artId);
}

void AddToolWithDisabledIcon(wxAuiToolBar* toolbar, int id, const wxString& label, const std::string& iconName,
                             const wxString& artId, const wxString& shortHelp) {
    toolbar->AddTool(id, label, LoadToolbarIcon(iconName, artId), shortHelp);
    // This AddTool overload takes the normal bitmap only, so the disabled one is set on the item
    // afterwards.
    if (wxAuiToolBarItem* item = toolbar->FindTool(id)) {
        item->SetDisabledBitmap(LoadDisabledToolbarIcon(iconName, artId).GetBitmap(wxSize(16, 16)));
    }
}

// clang-format off
// Every command id of the command table: NewProject to Preferences, and Help.
wxBEGIN_EVENT_TABLE(MainWindow, wxFrame)
    EVT_MENU_RANGE(cmd::NewProject, cmd::Preferences, MainWindow::OnCommand)
    EVT_MENU(cmd::ShowHelp, MainWindow::OnCommand)
    EVT_CLOSE(MainWindow::OnCloseWindow)
    EVT_COMMAND(wxID_ANY, EVT_PROJECT_LOADED, MainWindow::OnProjectLoaded)
    EVT_COMMAND(wxID_ANY, EVT_PREFERENCES_CHANGED, MainWindow::OnPreferencesChanged)
    EVT_COMMAND(wxID_ANY, EVT_LAYOUT_SELECTED, MainWindow::OnLayoutSelectedEvent)
    EVT_COMMAND(wxID_ANY, EVT_LAYOUT_EDIT_2D_VIEW, MainWindow::OnLayoutViewEditRequested)
    EVT_COMMAND(wxID_ANY, EVT_LAYOUT_2D_VIEW_SELECTED, MainWindow::OnLayoutViewSelected)
    EVT_COMMAND(wxID_ANY, EVT_LAYOUT_RENDER_READY, MainWindow::OnLayoutRenderReady)
wxEND_EVENT_TABLE()
    // clang-format on

    void MainWindow::OnCommand(wxCommandEvent& event) {
    // The first row with this id and a handler wins. A row without a handler does not end the
    // search.
    for (const gui::MainCommand& command : gui::MainCommands()) {
        if (command.id == event.GetId() && command.handler) {
            (this->*command.handler)(event);
            return;
        }
    }
    // No row took the command: skipping lets other handlers of the event have it.
    event.Skip();
}

// Walks the whole command table once for each title, so the items of a menu stand in table order
// even if rows of other menus lie between them.
void MainWindow::CreateMenuBar() {
    auto* bar = new wxMenuBar();
    for (const MenuTitle& title : kMenuTitles) {
        auto* menu = new wxMenu();
        wxMenu* submenu = nullptr;
        const char* submenuLabel = nullptr;
        for (const gui::MainCommand& command : gui::MainCommands()) {
            // Tested before the separator is added, so a row whose feature is off leaves no stray
            // separator behind. The feature is read only while the bar is built; a later change
            // needs a new bar.
            if (command.menu != title.menu || (command.feature && !IsFeatureEnabled(*command.feature))) {
                continue;
            }
            // The separator goes into the top-level menu, also when the row itself stands in a
            // submenu.
            if (command.separatorBefore) {
                menu->AppendSeparator();
            }
            wxMenu* target = menu;
            if (command.submenu) {
                // Neighbouring rows of this menu with the same submenu text share one submenu. The
                // texts are compared, not the pointers, since equal literals may have different
                // addresses.
                if (!submenuLabel || std::string_view(submenuLabel) != command.submenu) {
                    submenu = new wxMenu();
                    submenuLabel = command.submenu;
                    menu->AppendSubMenu(submenu, wxString::FromUTF8(command.submenu), "");
                }
                target = submenu;
            } else {
                // A plain item ends the run: a later row with the same submenu text opens a second
                // submenu, so the rows of one submenu must stay together.
                submenuLabel = nullptr;
            }
            wxString label = wxString::FromUTF8(command.label);
            if (*command.accelerator) {
                // wx splits the text at the tab into label and accelerator: "Name" with "Ctrl+K"
                // becomes "Name\tCtrl+K".
                label += "\t" + wxString::FromUTF8(command.accelerator);
            }
            // SyncViewMenu calls Check on the items of rows with a pane, which wx allows only for
            // checkable items.
            if (command.check) {
                target->AppendCheckItem(command.id, label, wxString::FromUTF8(command.help));
            } else {
                target->Append(command.id, label, wxString::FromUTF8(command.help));
            }
        }
        bar->Append(menu, title.title);
    }
    SetMenuBar(bar);
}

// None must be caught first: its value is 0, and 0 - 1 as an unsigned index would wrap round to a
// huge number. LayoutViews (3) gives slot 2.
wxAuiToolBar* MainWindow::ToolbarOf(gui::CommandToolbar toolbar) const {
    if (toolbar == gui::CommandToolbar::None) {
        return nullptr;
    }
    return toolbars_[static_cast<std::size_t>(toolbar) - 1];
}

// Null for a name that is not in kToolbarPanes.
wxAuiToolBar* MainWindow::GetToolbar(const std::string& paneName) const {
    for (const ToolbarPane& pane : kToolbarPanes) {
        if (paneName == pane.name) {
            return ToolbarOf(pane.toolbar);
        }
    }
    return nullptr;
}

// Needs auiManager_ to be set. The panes are only added to the manager here; they are laid out
// when its Update() runs, which this method does not call.
void MainWindow::CreateToolBars() {
    wxAuiManager* manager = auiManager_.get();
    for (const ToolbarPane& pane : kToolbarPanes) {
        wxAuiToolBar* toolbar = NewToolbar(this);
        // Stored for ToolbarOf, through which UpdateToolAvailability below finds the toolbar.
        toolbars_[static_cast<std::size_t>(pane.toolbar) - 1] = toolbar;
        for (const gui::MainCommand& command : gui::MainCommands()) {
            if (command.toolbar != pane.toolbar) {
                continue;
            }
            const gui::CommandTool& tool = command.tool;
            if (tool.separatorBefore) {
                toolbar->AddSeparator();
            }
            if (tool.ownDisabledIcon) {
                AddToolWithDisabledIcon(toolbar, command.id, wxString::FromUTF8(tool.label), tool.icon, tool.art,
                                        wxString::FromUTF8(tool.shortHelp));
            } else {
                toolbar->AddTool(command.id, wxString::FromUTF8(tool.label), LoadToolbarIcon(tool.icon, tool.art),
                                 wxString::FromUTF8(tool.shortHelp));
            }
        }
        AddToolbarPane(manager, toolbar, pane.name, pane.caption);
    }
    // The tools were all added enabled and with their normal short help; this gives those that
    // depend on a shown pane their first state.
    UpdateToolAvailability();
}

void MainWindow::SyncViewMenu() {
    wxMenuBar* bar = GetMenuBar();
    if (!auiManager_ || !bar) {
        return;
    }
    for (const gui::MainCommand& command : gui::MainCommands()) {
        if (!command.pane) {
            continue;
        }
        // A row left out of the menu because its feature is off has no item to find, and is passed
        // over.
        if (wxMenuItem* item = bar->FindItem(command.id)) {
            item->Check(IsPaneVisible(auiManager_.get(), command.pane));
        }
    }
    // The tools depend on pane visibility just as the check marks do, so one call brings both up
    // to date.
    UpdateToolAvailability();
}

void MainWindow::UpdateToolAvailability() {
    if (!auiManager_) {
        return;
    }
    const bool layoutViewerShown = IsPaneVisible(auiManager_.get(), "LayoutViewer");
    const bool viewShown = IsPaneVisible(auiManager_.get(), "2DViewport") ||
                           IsPaneVisible(auiManager_.get(), "3DViewport") ||
                           IsPaneVisible(auiManager_.get(), "DataNotebook");
    // One flag per toolbar, so that a toolbar with several such tools is repainted once. It marks
    // the toolbars whose tools were set, even if no state differs from before.
    std::array<bool, std::tuple_size_v<decltype(toolbars_)>> changed{};
    for (const gui::MainCommand& command : gui::MainCommands()) {
        bool enabled = true;
        if (command.availability == gui::CommandAvailability::LayoutViewerShown) {
            enabled = layoutViewerShown;
        } else if (command.availability == gui::CommandAvailability::ItemViewShown) {
            enabled = viewShown;
        } else {
            // Always and AfterStartupLoading do not depend on panes: their tools keep the state
            // they have.
            continue;
        }
        // The short help changes with the state: a disabled tool shows the text for its
        // availability, an enabled one its own again.
        SetToolState(ToolbarOf(command.toolbar), command.id, enabled,
                     enabled ? command.tool.shortHelp : gui::DisabledToolHelp(command.availability));
        // Guards the index below, as None has no slot in toolbars_.
        if (command.toolbar != gui::CommandToolbar::None) {
            changed[static_cast<std::size_t>(command.toolbar) - 1] = true;
        }
    }
    for (std::size_t i = 0; i < toolbars_.size(); ++i) {
        if (changed[i] && toolbars_[i]) {
            toolbars_[i]->Refresh();
        }
    }
}

void MainWindow::SetAcceleratorsEnabled(bool enabled) {
    acceleratorsEnabled_ = enabled;
    // Switching off installs an empty table and leaves storedAccelerators_ alone, so switching on
    // again restores the same shortcuts.
    SetAcceleratorTable(enabled ? storedAccelerators_ : wxAcceleratorTable());
}

void MainWindow::OnPaneClosed(wxAuiManagerEvent& event) {
    event.Skip();
    // Read now and captured as a bool, since the event and its pane pointer must not be used once
    // this handler has returned.
    const bool layoutViewer = event.GetPane() && event.GetPane()->name == "LayoutViewer";
    // The manager sends this event before it hides the pane. Run at once, SyncViewMenu would still
    // find the pane visible and leave its check mark set.
    CallAfter([this, layoutViewer] {
        // The docks the closed pane squeezed take their room back.
        FitDockedPanes();
        SyncViewMenu();
        // A closed layout viewer never reports its page ready.
        if (layoutViewer) {
            ClearBusyStatus();
        }
    });
}

void MainWindow::OnDataPageChanged(wxBookCtrlEvent& event) {
    // The notebook has told the scene notice which table shows; the
    // summary follows it on the notice.
    event.Skip();
}

// View toggles.
void MainWindow::OnToggleConsole(wxCommandEvent&) {
    // Without a pane controller the command does nothing; the same holds for the other toggles
    // below.
    if (paneController_)
        paneController_->ToggleConsole();
}
void MainWindow::OnToggleDataNotebook(wxCommandEvent&) {
    if (paneController_)
        paneController_->ToggleDataNotebook();
}
void MainWindow::OnToggle3DViewport(wxCommandEvent&) {
    if (paneController_)
        paneController_->Toggle3DViewport();
}
void MainWindow::OnToggle2DViewport(wxCommandEvent&) {
    if (paneController_)
        paneController_->Toggle2DViewport();
}
void MainWindow::OnToggle2DRenderOptions(wxCommandEvent&) {
    if (paneController_)
        paneController_->Toggle2DRenderOptions();
}
void MainWindow::OnToggleLayerPanel(wxCommandEvent&) {
    if (paneController_)
        paneController_->ToggleLayerPanel();
}
void MainWindow::OnToggleLayoutPanel(wxCommandEvent&) {
    if (paneController_)
        paneController_->ToggleLayoutPanel();
}
void MainWindow::OnToggleSummaryPanel(wxCommandEvent&) {
    if (paneController_)
        paneController_->ToggleSummaryPanel();
}
void MainWindow::OnToggleRiggingPanel(wxCommandEvent&) {
    if (paneController_)
        paneController_->ToggleRiggingPanel();
}

// Standard views of the layout-views toolbar.
void MainWindow::OnViewTop(wxCommandEvent&) { ApplyViewPreset(0); }
void MainWindow::OnViewFront(wxCommandEvent&) { ApplyViewPreset(1); }
void MainWindow::OnViewSide(wxCommandEvent&) { ApplyViewPreset(2); }

// Data pages (shortcuts 1 to 4).
void MainWindow::SelectDataPage(int page) {
    // Pages count from 0, and a page the notebook lacks is ignored: with three pages, page 3 fails
    // 3 < 3. Negative numbers are not tested, so callers must pass 0 or more.
    if (dataNotebook_ && page < static_cast<int>(dataNotebook_->GetPageCount())) {
        // SetSelection, unlike ChangeSelection, sends the page events, so listeners hear of the
        // change as if the user had clicked the tab.
        dataNotebook_->SetSelection(static_cast<size_t>(page));
    }
}
// These four numbers rely on the order in which the pages stand in the notebook; moving a page
// means changing them too.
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
    // The callback refreshes this window, and ui lives only until the handler ends, so it must not
    // be kept beyond the call below.
    WxFixtureCategoryUi ui(this, [this] { RefreshAll(); });
    AutoAssignFixtureCategories(ConfigManagerGuiConfigServices::Instance().GetConfigManager(), ui);
}
