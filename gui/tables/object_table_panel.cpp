/*
 * Supplies the scene object table with its columns, its row filling and its two ways of editing.
 * EditColumn asks for a value, gathers pairs of row and text, puts them into the cells and has
 * ApplyEdits carry them into the scene. The geometry editor works on the object itself by UUID, so
 * it bypasses the cells and sends its own notice, on which the table reloads.
 */
#include "gui/tables/object_table_panel.h"

#include <filesystem>

#include <wx/wupdlock.h>

#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/config/project_utils.h"
#include "core/tables/table_write_back.h"
#include "gui/dialogs/scene_object_geometry.h"
#include "gui/tables/colorful_renderers.h"
#include "gui/tables/colorful_store.h"
#include "gui/tables/table_asker.h"

namespace {

using namespace object_table;

// In column order and passed along with the titles, so a new column needs an entry here as well.
const std::vector<int> kColumnWidths = {150, 100, 180, 80, 80, 80, 80, 80, 80};

}  // namespace

namespace gui {

void SceneObjectTable::AppendColumns(ColorfulDataViewListStore& store, wxDataViewListCtrl* control,
                                     const std::vector<wxString>& titles) {
    for (std::size_t column = 0; column < titles.size(); ++column)
        store.AppendColumn("string");
    store.SetNumberColumnsWhere(kColumnCount, SortsAsNumber);
    BuildTextTableColumns(control, titles, kColumnWidths);
}

void SceneObjectTable::FillRows(std::vector<Row>& rows, MvrScene& scene, UnitSystem distance, UnitSystem) {
    // Pointers into the scene's map: sorting moves no object, and they hold as long as the map
    // loses no entry while the rows are filled.
    std::vector<const SceneObject*> objects;
    objects.reserve(scene.sceneObjects.size());
    for (const auto& entry : scene.sceneObjects)
        objects.push_back(&entry.second);
    SortSceneObjectRows(objects);

    // The rows are written over the texts of the last reload.
    rows.resize(objects.size());
    for (std::size_t index = 0; index < objects.size(); ++index) {
        const SceneObject* object = objects[index];
        Row& row = rows[index];
        FormatSceneObjectRowInto(row.shown, *object, scene.basePath, distance);
        row.uuid = object->uuid;
        // EditColumn replaces this copy when another file is chosen and does not touch row.shown
        // itself.
        row.modelPath = row.shown.modelPath;
        // Records are reused by the resize above, so a place in the selection order from before
        // the reload has to be reset; 0 means the row has none.
        row.selectedAt = 0;
    }
}

}  // namespace gui

// The press of a double click has started a row drag and captured the mouse, so the drag is ended
// before a dialog opens. False for a row without a record tells OnItemActivated to pass the event
// on.
bool SceneObjectTablePanel::ActivateRow(int row) {
    EndDrag();
    if (row < 0 || static_cast<size_t>(row) >= GetRows().size()) {
        return false;
    }
    EditGeometryOfRow(row);
    return true;
}

void SceneObjectTablePanel::EditGeometryOfRow(int row) {
    if (row < 0 || static_cast<size_t>(row) >= GetRows().size())
        return;
    // A copy, because a reload while the editor is open would rewrite the record that holds this
    // string.
    const std::string uuid = GetRows()[static_cast<size_t>(row)].uuid;
    if (!EditSceneObjectGeometry(this, GetServices().GetConfigManager(), uuid))
        return;
    // The edited object becomes the selection (its own undo step when that
    // changes it); one notice names both, and the table reloads on it.
    const bool selected = StoreSelection({uuid});
    // StoreSelection reports through its result whether it changed anything; an object that
    // already was the whole selection adds no selection bit.
    NotifyChanged(scene_views::kSceneObjectsChanged | (selected ? scene_views::kSelectionChanged : 0));
}

// The answers are gathered in `writes` first, so leaving at a cancelled dialog changes neither a
// cell nor the scene. The edit applies to the selected rows, or to the clicked one when none is
// selected.
void SceneObjectTablePanel::EditColumn(int clickedRow, int column) {
    if (clickedRow < 0 || static_cast<unsigned int>(clickedRow) >= store_->GetItemCount() || column < 0 ||
        column >= kColumnCount) {
        return;
    }
    wxWindowUpdateLocker freeze(table_);
    const EditTargets edit = CollectEditTargets(clickedRow);
    ITableAsker& asker = table_asker::Get();

    std::vector<std::pair<int, std::string>> writes;  // row, text
    if (column == kLayer) {
        const auto value = AskLayerName(asker);
        if (!value)
            return;
        for (int row : edit.rows)
            writes.emplace_back(row, *value);
    } else if (column == kModelFile) {
        std::string folder = ProjectUtils::GetWritableLibraryPath("objects");
        const std::string& clickedPath = GetRows()[static_cast<size_t>(clickedRow)].modelPath;
        if (!clickedPath.empty()) {
            // With an error code is_directory answers false instead of throwing, so an unreadable
            // path falls back to the library folder.
            std::error_code ec;
            const std::filesystem::path own = PathFromUtf8(clickedPath).parent_path();
            if (std::filesystem::is_directory(own, ec))
                folder = PathToUtf8String(own);
        }
        // GLB and 3DS models are shown; other kinds are kept as the
        // object's reference.
        const auto path =
            asker.ChooseOpenFile(this, "Select Object Model", folder,
                                 "3D files (*.glb;*.gltf;*.3ds;*.obj)|*.glb;*.gltf;*.3ds;*.obj|All files|*.*");
        if (!path)
            return;
        const std::string name = PathToUtf8String(PathFromUtf8(*path).filename());
        // The cell gets the bare name and the record the full path: choosing /models/chair.glb
        // shows chair.glb. Both must be set before ApplyEdits, which hands cells and records to
        // the write-back.
        for (int row : edit.rows) {
            writes.emplace_back(row, name);
            RowAt(row).modelPath = *path;
        }
    } else if (!AskValueEdit(
                   asker, clickedRow, edit.rows, column, GetColumnNames()[column], IsNumericColumn(column),
                   [column](double value) { return FormatPlacementValueCell(IsAngleColumn(column), value); }, writes)) {
        return;
    }

    WriteCellTexts(writes, column);
    // Nothing was sorted, so no order is passed; the call only selects the edited rows again.
    ReorderRowData({}, edit.uuids);
    // The write-back's notice brings the viewers up to date.
    ApplyEdits(true);
}
