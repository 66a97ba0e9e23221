/*
 * Shows the scene's layers as rows with a visibility box, a name and a colour, and turns the
 * user's actions on them into changes of the configuration and the scene. The rows are a copy:
 * Rebuild reads them afresh from the ConfigManager, and the handlers find a layer again by the
 * name in its row. A handler that edits the scene or a colour asks the user first, then records an
 * undo step, makes the change and sends one scene notice. OnSceneChanged answers such notices by
 * asking for a rebuild.
 */
#include "gui/panels/layer_panel.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include <wx/button.h>
#include <wx/sizer.h>

#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/panes/layer_edits.h"
#include "core/scene/layer_state.h"
#include "gui/panels/pane_support.h"
#include "gui/shell/wx_utf8.h"

namespace {

// Not an owner: it only points at the registered panel, whose destructor clears it.
LayerPanel* gLayerPanel = nullptr;

// These must follow the order in which the constructor appends the columns and AppendLayerRow
// pushes the values.
constexpr unsigned int kVisibleColumn = 0;
constexpr unsigned int kNameColumn = 1;
constexpr unsigned int kColorColumn = 2;

// The uuids of `uuids` that still name an item of `items`, in their order.
template <typename Map>
std::vector<std::string> StillPresent(const std::vector<std::string>& uuids, const Map& items) {
    std::vector<std::string> kept;
    kept.reserve(uuids.size());
    // Walks the selection rather than the map, which is what keeps the user's order.
    for (const std::string& uuid : uuids) {
        if (items.count(uuid)) {
            kept.push_back(uuid);
        }
    }
    return kept;
}

template <typename Map>
bool AnyOnLayer(const Map& items, const std::string& name) {
    for (const auto& [uuid, item] : items) {
        if (item.layer == name) {
            return true;
        }
    }
    return false;
}

// The content bits of the kinds that have an item on the layer (groups are
// scene objects).
scene_views::SceneChanges KindsOnLayer(const MvrScene& scene, const std::string& name) {
    // Reads the items' present layer names, so it has to run before a delete or rename changes
    // them.
    scene_views::SceneChanges changes = 0;
    if (AnyOnLayer(scene.fixtures, name))
        changes |= scene_views::kFixturesChanged;
    if (AnyOnLayer(scene.trusses, name))
        changes |= scene_views::kTrussesChanged;
    if (AnyOnLayer(scene.supports, name))
        changes |= scene_views::kSupportsChanged;
    if (AnyOnLayer(scene.sceneObjects, name) || AnyOnLayer(scene.groupObjects, name)) {
        changes |= scene_views::kSceneObjectsChanged;
    }
    return changes;
}

// A layer shown or hidden: every shown 2D and 3D viewer redraws with the
// new visibility (through the scene notice; the panel itself is the origin).
void RefreshVisibleViewers(const void* origin) { scene_views::Notify(scene_views::kLayersChanged, origin); }

}  // namespace

// Without a config the panel uses the application's own, see Config. The list allows a single
// selected row, which stands for the current layer.
LayerPanel::LayerPanel(wxWindow* parent, bool withButtons, ConfigManager* config)
    : wxPanel(parent, wxID_ANY), config_(config), withButtons_(withButtons),
      refresh_(
          this, [this] { Rebuild(); }, "Layers") {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    list_ = new wxDataViewListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxDV_SINGLE | wxDV_ROW_LINES);
    list_->AppendToggleColumn("Visible", wxDATAVIEW_CELL_ACTIVATABLE, wxCOL_WIDTH_DEFAULT, wxALIGN_CENTER,
                              wxDATAVIEW_COL_RESIZABLE);
    // Name and colour cells are inert: a name is changed by activating the row, a colour through
    // the context menu event, and both go through a dialog.
    list_->AppendTextColumn("Layer", wxDATAVIEW_CELL_INERT, wxCOL_WIDTH_DEFAULT, wxALIGN_LEFT,
                            wxDATAVIEW_COL_RESIZABLE);
    list_->AppendIconTextColumn("Color", wxDATAVIEW_CELL_INERT, 40, wxALIGN_CENTER, wxDATAVIEW_COL_RESIZABLE);
    sizer->Add(list_, 1, wxEXPAND | wxALL, 5);
    if (withButtons_) {
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        // Sized to their labels: a narrow pane keeps both labels whole.
        auto* add = new wxButton(this, wxID_ADD, "Add", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
        auto* remove = new wxButton(this, wxID_DELETE, "Delete", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
        buttons->Add(add, 0, wxALL, 5);
        buttons->Add(remove, 0, wxALL, 5);
        sizer->Add(buttons, 0, 0, 0);
        add->Bind(wxEVT_BUTTON, &LayerPanel::OnAddLayer, this);
        remove->Bind(wxEVT_BUTTON, &LayerPanel::OnDeleteLayer, this);
    }
    SetSizer(sizer);
    AutoSizeColumns();

    list_->Bind(wxEVT_DATAVIEW_ITEM_VALUE_CHANGED, &LayerPanel::OnVisibilityToggled, this);
    list_->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, &LayerPanel::OnSelectionChanged, this);
    list_->Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, &LayerPanel::OnChangeLayerColor, this);
    list_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &LayerPanel::OnRenameLayer, this);
    list_->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        AutoSizeColumns();
        // Skipped so that the list's own size handling still runs.
        event.Skip();
    });
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        if (event.IsShown()) {
            AutoSizeColumns();
        }
        event.Skip();
    });
    // Runs once control is back in the event loop, when the list may have a different width from
    // the one it has during construction.
    CallAfter([this] { AutoSizeColumns(); });
    Rebuild();
}

LayerPanel::~LayerPanel() {
    // A destroyed pane is never reached through the slot.
    if (gLayerPanel == this) {
        // Checked first so that destroying another panel does not unregister the current one.
        SetInstance(nullptr);
    }
}

LayerPanel* LayerPanel::Instance() { return gLayerPanel; }

void LayerPanel::SetInstance(LayerPanel* panel) { gLayerPanel = panel; }

ConfigManager& LayerPanel::Config() const {
    return config_ ? *config_ : ConfigManagerGuiConfigServices::Instance().GetConfigManager();
}

std::string LayerPanel::RowName(int row) const {
    // A row out of range gives an empty name, so callers that must tell the two apart check the
    // row themselves.
    if (!list_ || row < 0 || row >= list_->GetItemCount()) {
        return {};
    }
    return WxToUtf8(list_->GetTextValue(static_cast<unsigned int>(row), kNameColumn));
}

// Rebuilds at once, whereas OnSceneChanged leaves the moment to refresh_.
void LayerPanel::ReloadLayers() {
    calls.Record("ReloadLayers");
    Rebuild();
}

void LayerPanel::OnSceneChanged(const scene_views::SceneNotice& notice) {
    // A notice with none of these bits leaves the rows as they are.
    if (notice.Has(scene_views::kLayersChanged | scene_views::kItemsChanged | scene_views::kSceneReplaced)) {
        refresh_.RebuildNowOrWhenShown();
    }
}

void LayerPanel::AppendLayerRow(const std::string& name, bool visible) {
    // A layer without a colour of its own passes an empty string to the swatch.
    const std::optional<std::string> colour = Config().GetLayerColor(name);
    wxVector<wxVariant> values;
    values.push_back(wxVariant(visible));
    values.push_back(wxVariant(gui::FromUtf8(name)));
    values.push_back(side_panes::SwatchCell(colour.value_or(std::string())));
    list_->AppendItem(values);
}

void LayerPanel::Rebuild() {
    if (!list_) {
        return;
    }
    ++rebuilds_;
    ConfigManager& config = Config();
    const std::vector<std::string> names = CollectLayerPaneNames(config.GetScene());
    const std::unordered_set<std::string> hidden = config.GetHiddenLayers();
    const std::string current = config.GetCurrentLayer();
    // The same names: the rows are brought up to date in place, so that the
    // list keeps its scroll position (a visibility click is told back to
    // the pane too).
    bool sameNames = list_->GetItemCount() == static_cast<int>(names.size());
    // Order counts as well: rows A, B against names B, A stop at row 0 and the list is filled
    // anew.
    for (std::size_t row = 0; sameNames && row < names.size(); ++row) {
        sameNames = RowName(static_cast<int>(row)) == names[row];
    }
    if (!sameNames) {
        list_->DeleteAllItems();
    }
    int selected = -1;
    int row = 0;
    for (const std::string& name : names) {
        const bool visible = hidden.count(name) == 0;
        if (sameNames) {
            const auto index = static_cast<unsigned int>(row);
            // Written only when it differs, so a box that is already right is not touched.
            if (list_->GetToggleValue(index, kVisibleColumn) != visible) {
                list_->SetToggleValue(visible, index, kVisibleColumn);
            }
            side_panes::ReplaceSwatch(list_, index, kColorColumn, config.GetLayerColor(name).value_or(std::string()));
        } else {
            AppendLayerRow(name, visible);
        }
        // Only the first match counts, and it is looked for in both the in-place and the refilled
        // case.
        if (selected < 0 && name == current) {
            selected = row;
        }
        ++row;
    }
    // The current layer has no row, for instance because it was removed elsewhere, so the first
    // row takes its place. This and the indexing below need at least one name.
    if (selected < 0) {
        selected = 0;
    }
    if (list_->GetSelectedRow() != selected) {
        // A selection made here is no pick of the user's.
        rebuilding_ = true;
        list_->SelectRow(static_cast<unsigned int>(selected));
        rebuilding_ = false;
    }
    // Written back so that the configuration and the selected row agree: if the current layer was
    // missing, names[0] is now the current one.
    config.SetCurrentLayer(names[static_cast<std::size_t>(selected)]);
}

int LayerPanel::RowOfEvent(const wxDataViewEvent& event) const {
    // An event without an item, such as a click on empty space, gives -1, which the handlers take
    // as nothing to do.
    if (!list_ || !event.GetItem().IsOk()) {
        return -1;
    }
    const int row = list_->ItemToRow(event.GetItem());
    return row >= 0 && row < list_->GetItemCount() ? row : -1;
}

void LayerPanel::OnVisibilityToggled(wxDataViewEvent& event) {
    const int row = RowOfEvent(event);
    // Value changes in other columns are no visibility clicks.
    if (row < 0 || event.GetColumn() != static_cast<int>(kVisibleColumn)) {
        return;
    }
    const std::string name = RowName(row);
    // The event comes after the change, so the list already holds the new state. The configuration
    // keeps the hidden names, which is why a visible layer is erased from the set.
    const bool visible = list_->GetToggleValue(static_cast<unsigned int>(row), kVisibleColumn);
    ConfigManager& config = Config();
    std::unordered_set<std::string> hidden = config.GetHiddenLayers();
    if (visible) {
        hidden.erase(name);
    } else {
        hidden.insert(name);
    }
    config.SetHiddenLayers(hidden);
    RefreshVisibleViewers(this);
}

void LayerPanel::OnSelectionChanged(wxDataViewEvent&) {
    // Rebuild sets rebuilding_ around its own SelectRow; without this check that selection would
    // be handled as a user's choice.
    if (!list_ || rebuilding_) {
        return;
    }
    const int row = list_->GetSelectedRow();
    if (row < 0 || row >= list_->GetItemCount()) {
        return;
    }
    ConfigManager& config = Config();
    const std::string name = RowName(row);
    // Picking the layer that is already current sends no notice, which spares the views a needless
    // refresh.
    if (config.GetCurrentLayer() == name) {
        return;
    }
    config.SetCurrentLayer(name);
    scene_views::Notify(scene_views::kLayersChanged, this);
}

void LayerPanel::OnChangeLayerColor(wxDataViewEvent& event) {
    const int row = RowOfEvent(event);
    if (row < 0) {
        return;
    }
    const std::string name = RowName(row);
    ConfigManager& config = Config();
    const std::optional<std::string> chosen =
        side_panes::AskColour(this, config.GetLayerColor(name).value_or(std::string()));
    // A cancelled dialog returns before the undo step is recorded, so it leaves no empty step
    // behind.
    if (!chosen) {
        return;
    }
    config.PushUndoState("change layer color");
    config.SetLayerColor(name, *chosen);
    // The row may have moved while the dialog was open.
    if (RowName(row) == name) {
        side_panes::ReplaceSwatch(list_, static_cast<unsigned int>(row), kColorColumn, *chosen);
    }
    scene_views::Notify(scene_views::kLayersChanged, this);
}

void LayerPanel::OnAddLayer(wxCommandEvent&) {
    const std::optional<std::string> name = side_panes::AskText(this, "Enter new layer name:", "Add Layer", "");
    // Covers a cancelled dialog as well as the default layer's name, and neither shows a message.
    if (!name || IsDefaultLayerName(*name)) {
        return;
    }
    ConfigManager& config = Config();
    if (HasLayerRecord(config.GetScene(), *name)) {
        side_panes::ShowError(this, "Layer already exists.", "Add Layer");
        return;
    }
    // Comes after every refusal and before the first change, so the step holds the scene without
    // the new layer.
    config.PushUndoState("add layer");
    AddLayerRecord(config.GetScene(), *name);
    config.SetCurrentLayer(*name);
    // The rows follow on the notice, with the new layer selected.
    scene_views::Notify(scene_views::kLayersChanged, this);
}

void LayerPanel::OnDeleteLayer(wxCommandEvent&) {
    if (!list_) {
        return;
    }
    const int row = list_->GetSelectedRow();
    if (row < 0 || row >= list_->GetItemCount()) {
        return;
    }
    // Copied before any dialog opens; from here on the layer is known by name, not by row.
    const std::string name = RowName(row);
    // An empty name means "No Layer" too: deleting it would take every item
    // without a layer with it.
    if (IsDefaultLayerName(name)) {
        side_panes::ShowError(this, "Cannot delete default layer.", "Delete Layer");
        return;
    }
    ConfigManager& config = Config();
    // An empty layer is deleted without a question, as the second operand is then not evaluated.
    if (LayerHasElements(config.GetScene(), name) &&
        !side_panes::AskYesNo(this, "Layer is not empty. Delete all elements?", "Delete Layer")) {
        return;
    }
    config.PushUndoState("delete layer");
    MvrScene& scene = config.GetScene();
    // Collected while the items still exist. A layer with a fixture and a group gives the layer,
    // fixture and scene object bits; after the deletion nothing would be found.
    scene_views::SceneChanges changes = scene_views::kLayersChanged | KindsOnLayer(scene, name);
    DeleteLayerAndElements(scene, name);

    std::unordered_set<std::string> hidden = config.GetHiddenLayers();
    // Otherwise a layer added later under the same name would start out hidden.
    if (hidden.erase(name)) {
        config.SetHiddenLayers(hidden);
    }
    // The current layer must not go on naming the deleted one.
    if (config.GetCurrentLayer() == name) {
        config.SetCurrentLayer(kNoLayerName);
    }
    // The selections keep only what is left (the undo step above holds
    // them as they were).
    const auto keep = [&changes](const std::vector<std::string>& before, std::vector<std::string> after,
                                 const auto& store) {
        // StillPresent only leaves entries out, so an equal size means an unchanged selection.
        // With three fixtures selected and one deleted, the remaining two are stored and the
        // selection bit is added.
        if (after.size() != before.size()) {
            store(after);
            changes |= scene_views::kSelectionChanged;
        }
    };
    keep(config.GetSelectedFixtures(), StillPresent(config.GetSelectedFixtures(), scene.fixtures),
         [&](const auto& uuids) { config.SetSelectedFixtures(uuids); });
    keep(config.GetSelectedTrusses(), StillPresent(config.GetSelectedTrusses(), scene.trusses),
         [&](const auto& uuids) { config.SetSelectedTrusses(uuids); });
    keep(config.GetSelectedSupports(), StillPresent(config.GetSelectedSupports(), scene.supports),
         [&](const auto& uuids) { config.SetSelectedSupports(uuids); });
    keep(config.GetSelectedSceneObjects(), StillPresent(config.GetSelectedSceneObjects(), scene.sceneObjects),
         [&](const auto& uuids) { config.SetSelectedSceneObjects(uuids); });
    // Sent last and once, so that the views find the scene, the hidden layers and the selections
    // already in their final state.
    scene_views::Notify(changes, this);
}

void LayerPanel::OnRenameLayer(wxDataViewEvent& event) {
    const int row = RowOfEvent(event);
    if (row < 0) {
        return;
    }
    const std::string oldName = RowName(row);
    if (IsDefaultLayerName(oldName)) {
        side_panes::ShowError(this, "Cannot rename default layer.", "Rename Layer");
        return;
    }
    const std::optional<std::string> newName =
        side_panes::AskText(this, "Enter new layer name:", "Rename Layer", oldName);
    // Confirming the old name unchanged counts as a cancel; without this it would be refused below
    // as already existing.
    if (!newName || IsDefaultLayerName(*newName) || *newName == oldName) {
        return;
    }
    ConfigManager& config = Config();
    if (HasLayerRecord(config.GetScene(), *newName)) {
        side_panes::ShowError(this, "Layer already exists.", "Rename Layer");
        return;
    }
    config.PushUndoState("rename layer");
    // Looked up under the old name, so it must come before the rename.
    const scene_views::SceneChanges changes = scene_views::kLayersChanged | KindsOnLayer(config.GetScene(), oldName);
    RenameLayerAndElements(config.GetScene(), oldName, *newName);

    std::unordered_set<std::string> hidden = config.GetHiddenLayers();
    // Hidden layers are kept by name, so the entry moves to the new one; without this a hidden
    // layer would become visible when renamed.
    if (hidden.erase(oldName)) {
        hidden.insert(*newName);
        config.SetHiddenLayers(hidden);
    }
    // Also kept by name: left alone, it would match no row and the next rebuild would select the
    // first one.
    if (config.GetCurrentLayer() == oldName) {
        config.SetCurrentLayer(*newName);
    }
    scene_views::Notify(changes, this);
}

void LayerPanel::AutoSizeColumns() {
    // The three columns fetched below must exist.
    if (!list_ || list_->GetColumnCount() < 3) {
        return;
    }
    const int visibleWidth = list_->GetTextExtent("Visible").GetWidth() + 28;
    const int colorWidth = std::max(list_->GetTextExtent("Color").GetWidth() + 16, 36);
    const int clientWidth = std::max(0, list_->GetClientSize().GetWidth());
    wxDataViewColumn* visible = list_->GetColumn(kVisibleColumn);
    wxDataViewColumn* layer = list_->GetColumn(kNameColumn);
    wxDataViewColumn* color = list_->GetColumn(kColorColumn);
    side_panes::FitColumn(visible, visibleWidth, visibleWidth);
    side_panes::FitColumn(color, colorWidth, colorWidth);
    // The name column takes what the others leave, less 8 pixels, but at least 120. With 70 and 40
    // for the others, a client width of 300 gives 182, while 200 would leave 82 and so gives 120.
    side_panes::FitColumn(layer, 120, std::max(120, clientWidth - colorWidth - visibleWidth - 8));
}
