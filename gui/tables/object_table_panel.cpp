#include "gui/tables/object_table_panel.h"

#include <filesystem>

#include <wx/toplevel.h>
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
#include "gui/layouts/layout_panel.h"
#include "gui/layouts/layout_viewer_panel.h"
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

LayoutViewerPanel* FindLayoutViewerPanel(wxWindow* window) {
    if (!window) return nullptr;
    if (auto* viewer = dynamic_cast<LayoutViewerPanel*>(window)) return viewer;
    for (wxWindow* child : window->GetChildren()) {
        if (LayoutViewerPanel* found = FindLayoutViewerPanel(child)) return found;
    }
    return nullptr;
}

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
    calls.Record("ReloadData");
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
    if (SceneLayerListView* layers = scene_views::LayerList()) {
        layers->ReloadLayers();
    }
    if (SceneSummaryView* summary = scene_views::Summary(); summary && IsActivePage()) {
        summary->ShowSummary(SceneItemKind::SceneObject);
    }
}

void SceneObjectTablePanel::ApplyEdits(bool logToConsole) {
    calls.Record(std::string("ApplyEdits ") + (logToConsole ? "true" : "false"));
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
    if (SceneSummaryView* summary = scene_views::Summary(); summary && IsActivePage()) {
        summary->ShowSummary(SceneItemKind::SceneObject);
    }
    if (SceneObjectTablePanel* registered = Instance()) {
        if (LayoutViewerPanel* layout = FindLayoutViewerPanel(wxGetTopLevelParent(registered))) {
            layout->InvalidateRenderCache();
        }
    }
}

void SceneObjectTablePanel::UpdatePositionCells(const std::vector<TablePositionUpdate>& updates) {
    WritePositionCells(updates, kPosX);
}

void SceneObjectTablePanel::DeleteSelected(bool pushUndo) {
    calls.Record(std::string("DeleteSelected ") + (pushUndo ? "true" : "false"));
    MvrScene& scene = GetServices().GetProjectSession().GetScene();
    if (!DeleteSelectedRows(pushUndo, "delete scene object",
                            [&scene](const std::string& uuid) { scene.sceneObjects.erase(uuid); })) {
        return;
    }
    if (SceneSummaryView* summary = scene_views::Summary()) {
        summary->ShowSummary(SceneItemKind::SceneObject);
    }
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
    if (SceneViewer3DView* viewer = scene_views::Viewer3D()) {
        viewer->UpdateScene();
        viewer->RefreshView();
    }
    ReloadData();
    SelectByUuids({uuid}, true);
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
    ApplyEdits(true);
    if (SceneViewer3DView* viewer = scene_views::Viewer3D()) {
        viewer->UpdateScene();
        viewer->RefreshView();
    }
}
