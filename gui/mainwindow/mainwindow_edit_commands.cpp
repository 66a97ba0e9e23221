// The Edit commands (undo, redo, delete, preferences) and the Tools commands
// that open the dictionary editor, generate fixture symbols, open the user
// library folder and patch the fixtures.
#include <array>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "gui/viewer3d/viewer3d_panel.h"  // GL headers come first

#include <wx/aui/aui.h>
#include <wx/msgdlg.h>

#include "core/base/features.h"
#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/config/project_utils.h"
#include "core/gdtf/dmx_patch.h"
#include "core/layouts/layout_canvas.h"
#include "core/layouts/layout_collection.h"
#include "core/layouts/layout_render_cache.h"
#include "core/scene/scene_view_refresh.h"
#include "gui/console/console_panel.h"
#include "gui/mainwindow/item_console_lines.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/shell/desktop_launcher.h"
#include "gui/dictionary_editor/dictionary_edit_dialog.h"
#include "gui/symbols/fixture_symbols_flow.h"
#include "gui/layouts/layout_panel.h"
#include "gui/layouts/layout_viewer_panel.h"
#include "gui/dialogs/preferences_dialog.h"
#include "gui/tables/object_table_panel.h"
#include "gui/tables/truss_table_panel.h"
#include "gui/viewer2d/viewer2d_panel.h"

namespace {

constexpr const char* kLibraryFolderCaption = "Open user library folder";

// The selection lists in the order the commands visit the kinds.
std::array<std::vector<std::string>, 4> SelectionLists(const IGuiSelectionService& selection) {
    return {selection.GetSelectedFixtures(), selection.GetSelectedTrusses(), selection.GetSelectedSupports(),
            selection.GetSelectedSceneObjects()};
}

// A table deletes its selected rows; rows selected elsewhere (a viewer)
// become its own first.
template <typename Table>
void DeleteThroughTable(Table* table, const std::vector<std::string>& selected) {
    if (!table || selected.empty()) {
        return;
    }
    if (table->GetSelectedUuids().empty()) {
        table->SelectByUuids(selected, false);
    }
    table->DeleteSelected(false);
}

// The library root: the fixtures folder's parent, trailing separators of
// the folder's text ignored.
std::string LibraryRootOf(const std::string& fixturesFolder) {
    std::string folder = fixturesFolder;
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return PathToUtf8String(PathFromUtf8(folder).parent_path());
}

}  // namespace

// --- Undo and redo --------------------------------------------------------------

void MainWindow::OnUndo(wxCommandEvent&) { StepHistory(true); }
void MainWindow::OnRedo(wxCommandEvent&) { StepHistory(false); }

void MainWindow::StepHistory(bool undo) {
    IGuiHistoryService& history = services_->GetHistory();
    if (undo ? !history.CanUndo() : !history.CanRedo()) {
        return;
    }
    const std::string description = undo ? history.Undo() : history.Redo();
    if (consolePanel_) {
        wxString line(undo ? wxS("Undo") : wxS("Redo"));
        if (!description.empty()) {
            line += wxS(' ');
            line += wxString::FromUTF8(description);
        }
        consolePanel_->AppendMessage(line);
    }
    ShowRestoredState();
}

void MainWindow::ShowRestoredState() {
    // The step swapped the whole scene, the selection lists and the
    // layouts: every view takes the restored state in on the next turn (the
    // tables show the restored selection without selection events of their
    // own, so that none hands it on as a new selection of the user's).
    scene_views::Notify(scene_views::kItemsChanged | scene_views::kSelectionChanged | scene_views::kLayersChanged);
    // The list reports no layout that stays selected: the shown page is
    // taken care of here, once.
    if (layoutPanel_) {
        layoutPanel_->ReloadLayouts(false);
    }
    if (!currentLayoutName_.empty()) {
        ShowRestoredLayoutPage();
    }
}

void MainWindow::ShowRestoredLayoutPage() {
    const layouts::LayoutDefinition* shown = layoutViewer_ ? layoutViewer_->ShownLayout() : nullptr;
    const layouts::LayoutDefinition* stored = nullptr;
    for (const layouts::LayoutDefinition& layout : layouts::LayoutCollection::Instance().GetLayouts()) {
        if (layout.name == currentLayoutName_) {
            stored = &layout;
            break;
        }
    }
    if (!shown || !stored || shown->name != stored->name || !layouts::IsSameLayoutContent(*shown, *stored)) {
        OnLayoutSelected(currentLayoutName_);
        return;
    }
    // The same page: only its 2D views and legends can show what the step
    // changed. A hidden page takes the step in and checks the scene when it
    // is shown.
    if (!layoutViewer_->ShowsScene()) {
        return;
    }
    if (!layoutViewer_->IsShownOnScreen()) {
        OnLayoutSelected(currentLayoutName_);
        return;
    }
    // Legends are drawn again on every step (their rows read more of the
    // scene than the plan shows); 2D views when the scene differs from the
    // one they were last checked against. The scene is walked once for the
    // check and the reload (the canvas reads the same store).
    const std::uint64_t signature = layouts::ComputeSceneContentSignature(ConfigManager::Get().GetScene());
    if (shown->legendViews.empty() && layoutViewer_->IsCheckedAgainstScene(signature)) {
        return;
    }
    LayoutViewerPanel::SceneSignatureScope known(*layoutViewer_, signature);
    OnLayoutSelected(currentLayoutName_);
}

// --- Delete ---------------------------------------------------------------------

void MainWindow::OnDeleteSelected(wxCommandEvent&) {
    if (layoutViewer_ && IsPaneVisible(auiManager_.get(), "LayoutViewer") && layoutViewer_->DeleteSelectedElement()) {
        return;
    }
    const std::array<std::vector<std::string>, 4> selected = SelectionLists(services_->GetSelection());
    bool any = false;
    for (const std::vector<std::string>& list : selected) {
        any = any || !list.empty();
    }
    if (!any) {
        return;
    }
    // One step for the whole delete: the tables push none of their own.
    const MvrScene& scene = services_->GetProjectSession().GetScene();
    const item_lines::SceneItems before = item_lines::Collect(scene);
    services_->GetHistory().PushUndoState("delete selected elements");
    DeleteThroughTable(fixturePanel_, selected[0]);
    DeleteThroughTable(trussPanel_, selected[1]);
    DeleteThroughTable(hoistPanel_, selected[2]);
    DeleteThroughTable(sceneObjectPanel_, selected[3]);
    const std::string line = item_lines::DeletedLine(before, item_lines::Collect(scene));
    if (consolePanel_ && !line.empty()) {
        consolePanel_->AppendMessage(wxString::FromUTF8(line));
    }
}

// --- Dialogs ----------------------------------------------------------------------

void MainWindow::OnPreferences(wxCommandEvent&) {
    PreferencesDialog dialog(this);
    dialog.ShowModal();
}

void MainWindow::OnEditDictionaries(wxCommandEvent&) {
    DictionaryEditDialog dialog(this);
    dialog.ShowModal();
}

// --- Tools -------------------------------------------------------------------------

void MainWindow::OnGenerateFixtureSymbols(wxCommandEvent&) {
    if (IsFeatureEnabled(FeatureId::FixtureSymbolGeneration)) {
        GenerateFixtureSymbols(this);
    }
}

void MainWindow::OnOpenUserLibraryFolder(wxCommandEvent&) {
    const std::string fixtures = ProjectUtils::GetWritableLibraryPath("fixtures");
    if (fixtures.empty()) {
        wxMessageBox("Could not resolve writable user library path.", kLibraryFolderCaption, wxOK | wxICON_ERROR,
                     nullptr);
        return;
    }
    if (!desktop_launcher::OpenFolder(LibraryRootOf(fixtures))) {
        wxMessageBox("Could not open the user library folder.", kLibraryFolderCaption, wxOK | wxICON_ERROR, nullptr);
    }
}

void MainWindow::OnAutoPatch(wxCommandEvent&) {
    MvrScene& scene = services_->GetProjectSession().GetScene();
    std::map<std::string, std::string> addresses;
    for (const auto& [uuid, fixture] : scene.fixtures) {
        addresses.emplace(uuid, fixture.address);
    }
    services_->GetHistory().PushUndoState("auto patch");
    AutoPatchFixtures(scene, 1, 1);
    scene_views::Notify(scene_views::kFixturesChanged);
    // What the patch did, in the console: how many fixtures got a new
    // address, and how many kept theirs for want of a known footprint.
    std::size_t changed = 0;
    std::size_t unpatched = 0;
    for (const auto& [uuid, fixture] : scene.fixtures) {
        changed += fixture.address != addresses[uuid] ? 1 : 0;
        unpatched += fixture.address.empty() ? 1 : 0;
    }
    if (consolePanel_) {
        std::string line = changed == 0 ? std::string("Auto patch: no address changed")
                                        : "Auto patch: " + std::to_string(changed) +
                                              (changed == 1 ? " fixture" : " fixtures") + " got a new address";
        if (unpatched > 0) {
            line += ", " + std::to_string(unpatched) + " without an address";
        }
        consolePanel_->AppendMessage(wxString::FromUTF8(line));
    }
}
