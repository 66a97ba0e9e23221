/*
 * Fills, reorders, deletes and writes back the rows of an item table, taking what is specific to a
 * kind of item from the static members of Kind. A reload runs Kind::FillRows into rows_, copies
 * the texts into the store, sorts and then colours; an edit goes the other way, from the cells and
 * records through Kind::EditService into the scene. Row i of the store and rows_[i] must describe
 * the same item, so a sort or delete has to reach both.
 */
#include "gui/tables/item_table_panel.h"

#include <wx/wupdlock.h>

#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/tables/fixture_table_edit.h"
#include "gui/shell/focus_utils.h"
#include "gui/tables/colorful_store.h"
#include "gui/tables/fixture_table_panel.h"
#include "gui/tables/hoist_load_prompt.h"
#include "gui/tables/hoist_table_panel.h"
#include "gui/tables/object_table_panel.h"
#include "gui/tables/store_row_source.h"
#include "gui/tables/truss_table_panel.h"
#include "viewer2d/viewer2d_types.h"

namespace gui {

// The columns come first because ReloadData retitles existing columns and fills their cells.
// Virtual calls made from here stop at this class's overrides: the panel derived from it is not
// constructed yet and cannot hook the first fill.
template <class Kind>
ItemTablePanel<Kind>::ItemTablePanel(wxWindow* parent, IGuiConfigServices* services)
    : SceneTablePanel(parent, services, Kind::kItemKind) {
    SetupColumns();
    ReloadData();
}

// Clears the registered table only if it is this one, so destroying an older panel leaves a newer
// registration in place.
template <class Kind>
ItemTablePanel<Kind>::~ItemTablePanel() {
    if (instance_ == this) {
        instance_ = nullptr;
    }
}

template <class Kind>
void ItemTablePanel<Kind>::SetupColumns() {
    const ConfigManager& config = GetServices().GetConfigManager();
    columnNames_ =
        Kind::Titles(ConfigManagerSceneAdapter::DistanceUnits(config), ConfigManagerSceneAdapter::WeightUnits(config));
    std::vector<wxString> titles;
    titles.reserve(columnNames_.size());
    for (const std::string& name : columnNames_) {
        titles.push_back(wxString::FromUTF8(name.data(), name.size()));
    }
    Kind::AppendColumns(*store_, table_, titles);
}

template <class Kind>
void ItemTablePanel<Kind>::RewriteHeaders() {
    const ConfigManager& config = GetServices().GetConfigManager();
    columnNames_ =
        Kind::Titles(ConfigManagerSceneAdapter::DistanceUnits(config), ConfigManagerSceneAdapter::WeightUnits(config));
    // Stops at the shorter of the two counts, so neither list is read past its end.
    for (unsigned int i = 0; i < table_->GetColumnCount() && i < columnNames_.size(); ++i) {
        table_->GetColumn(i)->SetTitle(wxString::FromUTF8(columnNames_[i].data(), columnNames_[i].size()));
    }
}

// The order of the steps matters. The place in the list is read while the old rows still stand,
// the sort moves records and store rows together, the colours follow the sort because they go by
// row number, and the scroll comes when the rows have their final places.
template <class Kind>
void ItemTablePanel<Kind>::ReloadData() {
    RecordCall("ReloadData");
    // With events blocked, the loss of the old rows is not taken for the user deselecting them, so
    // the stored selection survives the reload.
    SelectionEventBlocker blocker(*this);
    const ListPlace place = CurrentListPlace();
    RewriteHeaders();
    const ConfigManager& config = GetServices().GetConfigManager();
    const UnitSystem distance = ConfigManagerSceneAdapter::DistanceUnits(config);
    const UnitSystem weight = ConfigManagerSceneAdapter::WeightUnits(config);

    // The records are made anew: no row is in the selection order.
    Kind::FillRows(rows_, GetServices().GetProjectSession().GetScene(), distance, weight);
    {
        wxWindowUpdateLocker freeze(table_);
        // The rows are replaced in one go (one reset of the view, which asks
        // for the cells it shows).
        store_->ReplaceTextRowsFrom(rows_, 0);
    }
    // A sorted header keeps its order.
    SortRowsLikeControl();
    MarkRows();
    // The rows were made anew: the list shows what it showed, and rows that
    // came in.
    KeepListPlace(place);
    // The marks a tooltip described were made anew.
    if (!GetTooltipText().empty()) {
        SetTooltipText({});
    }
}

template <class Kind>
void ItemTablePanel<Kind>::MarkRows() {
    Kind::MarkRows(*store_, rows_, GetServices().GetProjectSession().GetScene());
    table_->Refresh();
}

template <class Kind>
void ItemTablePanel<Kind>::ApplyEdits(bool logToConsole) {
    RecordCall(std::string("ApplyEdits ") + (logToConsole ? "true" : "false"));
    ReleaseFocusFrom(table_);
    ConfigManager& config = GetServices().GetConfigManager();
    ConfigManagerSceneAdapter adapter(config);
    const core::TableWriteBackResult result =
        Kind::EditService::ApplyRows(adapter, StoreRowSource<Row>(*store_, rows_), logToConsole);
    if (!result.propagatedRows.empty()) {
        // These cells must change before their texts are taken as shown below, or the records
        // would keep the older texts.
        ShowPropagatedRows(result.propagatedRows);
    }
    // What the rows show now is what they showed.
    TakeWrittenTextsAsShown(*store_, rows_);
    // Recalculated loads are hoists too: the one notice names them.
    const bool loads = PromptRecalculateHoistLoads(config, this, result.changedPositions, false);
    MarkRows();
    // One notice carries both results as bits: a truss edit that also led to new hoist loads says
    // its own changes plus kSupportsChanged. For the hoist table the second bit is already in
    // kWrittenChanges.
    NotifyChanged((result.changed ? Kind::kWrittenChanges : 0) | (loads ? scene_views::kSupportsChanged : 0));
}

// The base class handles the undo step, the rows and the notice; the lambda only takes the item
// out of the scene's map. The colours are set again because rows below a deleted one have moved
// up.
template <class Kind>
void ItemTablePanel<Kind>::DeleteSelected(bool pushUndo) {
    RecordCall(std::string("DeleteSelected ") + (pushUndo ? "true" : "false"));
    MvrScene& scene = GetServices().GetProjectSession().GetScene();
    if (DeleteSelectedRows(pushUndo, Kind::kDeleteStep,
                           [&scene](const std::string& uuid) { Kind::Items(scene).erase(uuid); })) {
        MarkRows();
    }
}

template <class Kind>
void ItemTablePanel<Kind>::UpdatePositionCells(const std::vector<TablePositionUpdate>& updates) {
    WritePositionCells(updates, Kind::kPosXColumn);
}

// The records go first: ReselectRows finds rows by the UUIDs in the records and would otherwise
// select the old places.
template <class Kind>
void ItemTablePanel<Kind>::ReorderRowData(const std::vector<std::size_t>& order,
                                          const std::vector<std::string>& uuidsToSelect) {
    ReorderRecords(order);
    ReselectRows(uuidsToSelect);
}

template <class Kind>
void ItemTablePanel<Kind>::ReorderRecords(const std::vector<std::size_t>& order) {
    // The store sorted exactly the rows it was filled with from the records.
    if (order.size() != rows_.size()) {
        // An empty order for a filled table ends here too, so a caller can pass {} to have rows
        // selected again without moving a record.
        return;
    }
    // Records A, B, C with the order {2, 0, 1} become C, A, B. An index may occur once only, as
    // its record is moved out when it is taken.
    std::vector<Row> sorted;
    sorted.reserve(order.size());
    for (std::size_t from : order) {
        sorted.push_back(std::move(rows_[from]));
    }
    rows_ = std::move(sorted);
}

// The row must exist; RemoveRowAt checks the range and then deletes the store's row at the same
// index.
template <class Kind>
void ItemTablePanel<Kind>::EraseRecord(std::size_t row) {
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
}

// The member definitions are in this file and not in the header, so a new kind of table needs its
// own line here to link.
template class ItemTablePanel<FixtureTable>;
template class ItemTablePanel<HoistTable>;
template class ItemTablePanel<TrussTable>;
template class ItemTablePanel<SceneObjectTable>;

}  // namespace gui
