#include "gui/tables/object_table_panel.h"

#include <filesystem>

#include <wx/wupdlock.h>

#include "core/scene/scene_view_refresh.h"
#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/config/project_utils.h"
#include "core/tables/fixture_table_edit.h"
#include "core/tables/object_table_edit.h"
#include "core/tables/table_write_back.h"
#include "gui/shell/focus_utils.h"
#include "gui/dialogs/scene_object_geometry.h"
#include "gui/tables/colorful_store.h"
#include "gui/tables/store_row_source.h"
#include "gui/tables/table_asker.h"
#include "viewer2d/viewer2d_types.h"

namespace {

using namespace object_table;

SceneObjectTablePanel* gSceneObjectTablePanel = nullptr;

const std::vector<int> kColumnWidths = {150, 100, 180, 80, 80, 80, 80, 80, 80};


}  // namespace

SceneObjectTablePanel::SceneObjectTablePanel(wxWindow* parent, IGuiConfigServices* services)
    : SceneTablePanel(parent, services, SceneItemKind::SceneObject) {
    BindContextMenuEdit();
    table_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &SceneObjectTablePanel::OnItemActivated, this);
    SetupColumns();
    ReloadData();
}

SceneObjectTablePanel::~SceneObjectTablePanel() {
    if (gSceneObjectTablePanel == this) {
        SetInstance(nullptr);
    }
}

SceneObjectTablePanel* SceneObjectTablePanel::Instance() { return gSceneObjectTablePanel; }

void SceneObjectTablePanel::SetInstance(SceneObjectTablePanel* panel) { RegisterTablePanel(gSceneObjectTablePanel, panel, SceneItemKind::SceneObject); }

void SceneObjectTablePanel::SetupColumns() {
    columnNames_ = BuildSceneObjectColumnNames(ConfigManagerSceneAdapter::DistanceUnits(GetServices().GetConfigManager()));
    AppendTextColumns(columnNames_, kColumnWidths);
}

void SceneObjectTablePanel::RewriteHeaders() {
    columnNames_ = BuildSceneObjectColumnNames(ConfigManagerSceneAdapter::DistanceUnits(GetServices().GetConfigManager()));
    SetColumnTitles(columnNames_);
}

void SceneObjectTablePanel::ReloadData() {
    RecordCall("ReloadData");
    SelectionEventBlocker blocker(*this);
    RewriteHeaders();
    const UnitSystem distance = ConfigManagerSceneAdapter::DistanceUnits(GetServices().GetConfigManager());
    rowGdtfPaths_.clear();
    selectionOrder_.clear();

    const MvrScene& scene = GetServices().GetProjectSession().GetScene();
    std::vector<const SceneObject*> objects;
    objects.reserve(scene.sceneObjects.size());
    for (const auto& entry : scene.sceneObjects) objects.push_back(&entry.second);
    SortSceneObjectRows(objects);

    // The rows are written over the texts of the last reload: a reload of a
    // table of the same size allocates (almost) nothing.
    shownRows_.resize(objects.size());
    rowUuids_.resize(objects.size());
    rowModelPaths_.resize(objects.size());
    for (std::size_t index = 0; index < objects.size(); ++index) {
        const SceneObject* object = objects[index];
        SceneObjectRowTexts& row = shownRows_[index];
        FormatSceneObjectRowInto(row, *object, scene.basePath, distance);
        rowUuids_[index] = object->uuid;
        rowModelPaths_[index] = row.modelPath;
    }
    {
        wxWindowUpdateLocker freeze(table_);
        store_->ReplaceTextRowsFrom(shownRows_, 0);
    }
    // A sorted header keeps its order.
    SortRowsLikeControl();
}

void SceneObjectTablePanel::ApplyEdits(bool logToConsole) {
    RecordCall(std::string("ApplyEdits ") + (logToConsole ? "true" : "false"));
    ReleaseFocusFrom(table_);
    ConfigManagerSceneAdapter adapter(GetServices().GetConfigManager());
    StoreRowSource<SceneObjectRowTexts> source(*store_, shownRows_);
    const bool changed = SceneObjectTableEditService::ApplyRows(adapter, source, rowUuids_, rowModelPaths_);
    // What the rows show now is what they showed.
    for (unsigned int row = 0; row < shownRows_.size(); ++row) {
        if (row < rowModelPaths_.size()) shownRows_[row].modelPath = rowModelPaths_[row];
    }
    TakeWrittenTextsAsShown(*store_, shownRows_);
    if (!changed) {
        return;
    }
    // An object's model may have changed: the plans draw their symbols anew,
    // and the layout page renders its plan images again.
    NotifyChanged(scene_views::kSceneObjectsChanged | scene_views::kSymbolsChanged);
}

void SceneObjectTablePanel::UpdatePositionCells(const std::vector<TablePositionUpdate>& updates) {
    WritePositionCells(updates, kPosX);
}

void SceneObjectTablePanel::DeleteSelected(bool pushUndo) {
    RecordCall(std::string("DeleteSelected ") + (pushUndo ? "true" : "false"));
    MvrScene& scene = GetServices().GetProjectSession().GetScene();
    DeleteSelectedRows(pushUndo, "delete scene object",
                       [&scene](const std::string& uuid) { scene.sceneObjects.erase(uuid); });
}

void SceneObjectTablePanel::ReorderExtraRowData(const std::vector<size_t>& previousIndexOfRow) {
    shownRows_ = ReorderByPreviousIndex(shownRows_, previousIndexOfRow);
    rowModelPaths_ = ReorderByPreviousIndex(rowModelPaths_, previousIndexOfRow);
}

void SceneObjectTablePanel::OnItemActivated(wxDataViewEvent& event) {
    const int row = event.GetItem().IsOk() ? table_->ItemToRow(event.GetItem()) : -1;
    EndDrag();
    if (row < 0 || static_cast<size_t>(row) >= rowUuids_.size()) {
        event.Skip();
        return;
    }
    EditGeometryOfRow(row);
}

void SceneObjectTablePanel::EditGeometryOfRow(int row) {
    if (row < 0 || static_cast<size_t>(row) >= rowUuids_.size()) return;
    const std::string uuid = rowUuids_[row];
    if (!EditSceneObjectGeometry(this, GetServices().GetConfigManager(), uuid)) return;
    // The edited object becomes the selection (its own undo step when that
    // changes it); one notice names both, and the table reloads on it.
    const bool selected = StoreSelection({uuid});
    NotifyChanged(scene_views::kSceneObjectsChanged | (selected ? scene_views::kSelectionChanged : 0));
}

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
        if (!value) return;
        for (int row : edit.rows) writes.emplace_back(row, *value);
    } else if (column == kModelFile) {
        std::string folder = ProjectUtils::GetWritableLibraryPath("objects");
        if (static_cast<size_t>(clickedRow) < rowModelPaths_.size() && !rowModelPaths_[clickedRow].empty()) {
            std::error_code ec;
            const std::filesystem::path own = PathFromUtf8(rowModelPaths_[clickedRow]).parent_path();
            if (std::filesystem::is_directory(own, ec)) folder = PathToUtf8String(own);
        }
        // GLB and 3DS models are shown; other kinds are kept as the
        // object's reference.
        const auto path =
            asker.ChooseOpenFile(this, "Select Object Model", folder,
                                 "3D files (*.glb;*.gltf;*.3ds;*.obj)|*.glb;*.gltf;*.3ds;*.obj|All files|*.*");
        if (!path) return;
        const std::string name = PathToUtf8String(PathFromUtf8(*path).filename());
        rowModelPaths_.resize(std::max<size_t>(rowModelPaths_.size(), store_->GetItemCount()));
        for (int row : edit.rows) {
            writes.emplace_back(row, name);
            rowModelPaths_[row] = *path;
        }
    } else if (!AskValueEdit(asker, clickedRow, edit.rows, column, columnNames_[column], IsNumericColumn(column),
                             [column](double value) { return FormatPlacementValueCell(IsAngleColumn(column), value); },
                             writes)) {
        return;
    }

    WriteCellTexts(writes, column);
    ReorderRowData(edit.allUuids, edit.uuids);
    // The write-back's notice brings the viewers up to date.
    ApplyEdits(true);
}
