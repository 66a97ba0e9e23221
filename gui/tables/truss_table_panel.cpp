#include "gui/tables/truss_table_panel.h"

#include <algorithm>
#include <set>

#include <wx/wupdlock.h>

#include "core/scene/scene_view_refresh.h"
#include "core/base/path_utils.h"
#include "core/base/text_utils.h"
#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/config/project_utils.h"
#include "core/dictionaries/truss_dictionary_import.h"
#include "core/dictionaries/truss_loader.h"
#include "core/tables/fixture_table_edit.h"
#include "core/tables/table_write_back.h"
#include "core/tables/truss_table_edit.h"
#include "gui/shell/focus_utils.h"
#include "gui/shell/wx_utf8.h"
#include "gui/tables/colorful_store.h"
#include "gui/tables/hoist_load_prompt.h"
#include "gui/tables/store_row_source.h"
#include "gui/tables/table_asker.h"
#include "viewer2d/viewer2d_types.h"

namespace {

using namespace truss_table;

TrussTablePanel* gTrussTablePanel = nullptr;

const std::vector<int> kColumnWidths = {150, 100, 180, 120, 80, 80, 80, 80, 80, 80, 120, 120, 90, 90, 90, 90};

using gui::FromUtf8;

// Truss GDTF files and legacy truss archives carry type data; any other file
// is a bare model.
bool CarriesTypeData(const std::string& path) {
    const std::string extension = ToLower(PathToUtf8String(PathFromUtf8(path).extension()));
    return extension == ".gdtf" || extension == ".gtruss";
}

}  // namespace

TrussTablePanel::TrussTablePanel(wxWindow* parent, IGuiConfigServices* services)
    : SceneTablePanel(parent, services, SceneItemKind::Truss) {
    BindContextMenuEdit();
    SetupColumns();
    ReloadData();
}

TrussTablePanel::~TrussTablePanel() {
    if (gTrussTablePanel == this) {
        SetInstance(nullptr);
    }
}

TrussTablePanel* TrussTablePanel::Instance() { return gTrussTablePanel; }

void TrussTablePanel::SetInstance(TrussTablePanel* panel) { RegisterTablePanel(gTrussTablePanel, panel, SceneItemKind::Truss); }

void TrussTablePanel::SetupColumns() {
    const ConfigManager& config = GetServices().GetConfigManager();
    columnNames_ = BuildTrussColumnNames(ConfigManagerSceneAdapter::DistanceUnits(config),
                                         ConfigManagerSceneAdapter::WeightUnits(config));
    AppendTextColumns(columnNames_, kColumnWidths);
}

void TrussTablePanel::RewriteHeaders() {
    const ConfigManager& config = GetServices().GetConfigManager();
    columnNames_ = BuildTrussColumnNames(ConfigManagerSceneAdapter::DistanceUnits(config),
                                         ConfigManagerSceneAdapter::WeightUnits(config));
    SetColumnTitles(columnNames_);
}

void TrussTablePanel::ReloadData() {
    RecordCall("ReloadData");
    SelectionEventBlocker blocker(*this);
    RewriteHeaders();
    const ConfigManager& config = GetServices().GetConfigManager();
    const UnitSystem distance = ConfigManagerSceneAdapter::DistanceUnits(config);
    const UnitSystem weight = ConfigManagerSceneAdapter::WeightUnits(config);
    rowUuids_.clear();
    rowGdtfPaths_.clear();
    rowModelPaths_.clear();
    rowSymbolPaths_.clear();
    shownRows_.clear();
    selectionOrder_.clear();

    const MvrScene& scene = GetServices().GetProjectSession().GetScene();
    std::vector<const Truss*> trusses;
    trusses.reserve(scene.trusses.size());
    for (const auto& entry : scene.trusses) trusses.push_back(&entry.second);
    SortTrussRows(trusses);

    for (const Truss* truss : trusses) {
        TrussRowTexts row = FormatTrussRow(*truss, scene.basePath, distance, weight);
        rowUuids_.push_back(truss->uuid);
        rowModelPaths_.push_back(row.modelPath);
        rowSymbolPaths_.push_back(row.symbolPath);
        shownRows_.push_back(std::move(row));
    }
    {
        wxWindowUpdateLocker freeze(table_);
        store_->ReplaceTextRowsFrom(shownRows_, 0);
    }
    // A sorted header keeps its order.
    SortRowsLikeControl();
}

void TrussTablePanel::WriteTypeCells(int row, const Truss& truss) {
    const ConfigManager& config = GetServices().GetConfigManager();
    const auto cells = FormatTrussTypeCells(truss, ConfigManagerSceneAdapter::DistanceUnits(config),
                                            ConfigManagerSceneAdapter::WeightUnits(config));
    for (int i = 0; i < 6; ++i) {
        table_->SetValue(wxVariant(FromUtf8(cells[i])), static_cast<unsigned int>(row),
                         static_cast<unsigned int>(kManufacturer + i));
    }
}

void TrussTablePanel::ApplyEdits(bool logToConsole) {
    RecordCall(std::string("ApplyEdits ") + (logToConsole ? "true" : "false"));
    ReleaseFocusFrom(table_);
    ConfigManager& config = GetServices().GetConfigManager();
    ConfigManagerSceneAdapter adapter(config);
    StoreRowSource<TrussRowTexts> source(*store_, shownRows_);
    const TrussTableEditService::Result result =
        TrussTableEditService::ApplyRows(adapter, source, rowUuids_, rowModelPaths_, rowSymbolPaths_, logToConsole);
    // Rows that took their type's sizes show them.
    const MvrScene& scene = config.GetScene();
    for (size_t row : result.propagatedRows) {
        if (const auto it = scene.trusses.find(rowUuids_[row]); it != scene.trusses.end()) {
            WriteTypeCells(static_cast<int>(row), it->second);
        }
    }
    // What the rows show now is what they showed.
    for (unsigned int row = 0; row < shownRows_.size(); ++row) {
        if (row < rowModelPaths_.size()) shownRows_[row].modelPath = rowModelPaths_[row];
        if (row < rowSymbolPaths_.size()) shownRows_[row].symbolPath = rowSymbolPaths_[row];
    }
    TakeWrittenTextsAsShown(*store_, shownRows_);
    if (!result.changed) {
        return;
    }
    const bool loads = PromptRecalculateHoistLoads(config, this, result.changedPositions, false);
    NotifyChanged(scene_views::kTrussesChanged | (loads ? scene_views::kSupportsChanged : 0));
}

void TrussTablePanel::UpdatePositionCells(const std::vector<TablePositionUpdate>& updates) {
    WritePositionCells(updates, kPosX);
}

void TrussTablePanel::DeleteSelected(bool pushUndo) {
    RecordCall(std::string("DeleteSelected ") + (pushUndo ? "true" : "false"));
    MvrScene& scene = GetServices().GetProjectSession().GetScene();
    DeleteSelectedRows(pushUndo, "delete truss", [&scene](const std::string& uuid) { scene.trusses.erase(uuid); });
}

void TrussTablePanel::ReorderExtraRowData(const std::vector<size_t>& previousIndexOfRow) {
    shownRows_ = ReorderByPreviousIndex(shownRows_, previousIndexOfRow);
    rowModelPaths_ = ReorderByPreviousIndex(rowModelPaths_, previousIndexOfRow);
    rowSymbolPaths_ = ReorderByPreviousIndex(rowSymbolPaths_, previousIndexOfRow);
}

bool TrussTablePanel::EditTrussFile(int clickedRow, const EditTargets& edit) {
    ITableAsker& asker = table_asker::Get();
    const auto path = asker.ChooseOpenFile(
        this, "Select Truss Model", ProjectUtils::GetWritableLibraryPath("trusses"),
        "Truss files (*.gdtf;*.gtruss;*.3ds;*.glb)|*.gdtf;*.gtruss;*.3ds;*.glb|All files|*.*");
    if (!path) return false;
    const std::string typeName = store_->GetCellText(clickedRow, kModel);
    // A bare model, like a file that does not load, changes only the file
    // and the paths.
    Truss loaded;
    const bool typeData = CarriesTypeData(*path) && LoadTrussDefinition(*path, loaded);
    const std::string symbolPath = typeData && !loaded.symbolFile.empty() ? loaded.symbolFile : *path;
    const std::string fileName = PathToUtf8String(PathFromUtf8(*path).filename());

    std::set<int> rows(edit.rows.begin(), edit.rows.end());
    if (typeData && !typeName.empty()) {
        for (unsigned int row = 0; row < store_->GetItemCount(); ++row) {
            if (store_->GetCellText(row, kModel) == typeName) rows.insert(static_cast<int>(row));
        }
    }
    const size_t count = store_->GetItemCount();
    rowModelPaths_.resize(std::max(rowModelPaths_.size(), count));
    rowSymbolPaths_.resize(std::max(rowSymbolPaths_.size(), count));
    for (int row : rows) {
        if (row < 0 || static_cast<size_t>(row) >= count) continue;
        rowModelPaths_[row] = *path;
        rowSymbolPaths_[row] = symbolPath;
        table_->SetValue(wxVariant(FromUtf8(fileName)), static_cast<unsigned int>(row), kModelFile);
        if (typeData) WriteTypeCells(row, loaded);
    }
    AddTrussFileToDictionary(typeName, *path);
    return true;
}

void TrussTablePanel::EditColumn(int clickedRow, int column) {
    if (clickedRow < 0 || static_cast<unsigned int>(clickedRow) >= store_->GetItemCount() || column < 0 ||
        column >= kColumnCount) {
        return;
    }
    wxWindowUpdateLocker freeze(table_);
    const EditTargets edit = CollectEditTargets(clickedRow);
    ITableAsker& asker = table_asker::Get();

    if (column == kModelFile) {
        if (!EditTrussFile(clickedRow, edit)) return;
    } else {
        std::vector<std::pair<int, std::string>> writes;  // row, text
        if (column == kLayer) {
            const auto value = AskLayerName(asker);
            if (!value) return;
            for (int row : edit.rows) writes.emplace_back(row, *value);
        } else if (!AskValueEdit(asker, clickedRow, edit.rows, column, columnNames_[column], IsNumericColumn(column),
                                 [column](double value) {
                                     return FormatPlacementValueCell(IsAngleColumn(column), value);
                                 },
                                 writes)) {
            return;
        }
        WriteCellTexts(writes, column);
    }
    ReorderRowData(edit.allUuids, edit.uuids);
    // The write-back's notice brings the viewers up to date.
    ApplyEdits(true);
}
