/*
 * Fills the truss table from the scene and carries out its per-column edits. An edit starts in
 * EditColumn, which collects the target rows, asks for the new value or file, and puts the results
 * into the cells and the row records; after that it reorders the rows and calls ApplyEdits for the
 * write-back. A chosen truss file takes a path of its own through EditTrussFile, because it
 * changes file paths as well as cells and can reach rows beyond the targets. Store rows and row
 * records are parallel lists joined by row number, while the scene is looked up by uuid.
 */
#include "gui/tables/truss_table_panel.h"

#include <algorithm>
#include <set>

#include <wx/wupdlock.h>

#include "core/base/path_utils.h"
#include "core/base/text_utils.h"
#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/config/project_utils.h"
#include "core/dictionaries/truss_dictionary_import.h"
#include "core/dictionaries/truss_loader.h"
#include "core/tables/table_write_back.h"
#include "gui/shell/focus_utils.h"
#include "gui/shell/wx_utf8.h"
#include "gui/tables/colorful_renderers.h"
#include "gui/tables/colorful_store.h"
#include "gui/tables/table_asker.h"

namespace {

using namespace truss_table;

// One width per column in column order, sixteen in all; a column added to the table needs its
// width at the same place here.
const std::vector<int> kColumnWidths = {150, 100, 180, 120, 80, 80, 80, 80, 80, 80, 120, 120, 90, 90, 90, 90};

using gui::FromUtf8;

// Truss GDTF files and legacy truss archives carry type data; any other file
// is a bare model.
bool CarriesTypeData(const std::string& path) {
    // The extension is lowercased first, so "A.GDTF" counts just like "a.gdtf".
    const std::string extension = ToLower(PathToUtf8String(PathFromUtf8(path).extension()));
    return extension == ".gdtf" || extension == ".gtruss";
}

}  // namespace

namespace gui {

void TrussTable::AppendColumns(ColorfulDataViewListStore& store, wxDataViewListCtrl* control,
                               const std::vector<wxString>& titles) {
    for (std::size_t column = 0; column < titles.size(); ++column)
        store.AppendColumn("string");
    // Cells are stored as text, and as text "10.0" would sort before "9.0"; the columns that
    // SortsAsNumber picks are therefore compared by value.
    store.SetNumberColumnsWhere(kColumnCount, SortsAsNumber);
    BuildTextTableColumns(control, titles, kColumnWidths);
}

// Sorts pointers rather than trusses, so nothing is copied for the ordering. The pointers lead
// into scene.trusses, which must not change until the rows are formatted.
void TrussTable::FillRows(std::vector<Row>& rows, MvrScene& scene, UnitSystem distance, UnitSystem weight) {
    std::vector<const Truss*> trusses;
    trusses.reserve(scene.trusses.size());
    for (const auto& entry : scene.trusses)
        trusses.push_back(&entry.second);
    SortTrussRows(trusses);
    rows.clear();
    rows.reserve(trusses.size());
    for (const Truss* truss : trusses) {
        rows.emplace_back(truss->uuid, FormatTrussRow(*truss, scene.basePath, distance, weight));
    }
}

}  // namespace gui

void TrussTablePanel::WriteTypeCells(int row, const Truss& truss) {
    const ConfigManager& config = GetServices().GetConfigManager();
    const auto cells = FormatTrussTypeCells(truss, ConfigManagerSceneAdapter::DistanceUnits(config),
                                            ConfigManagerSceneAdapter::WeightUnits(config));
    // The six type cells have to lie side by side from kManufacturer on, in the order
    // FormatTrussTypeCells returns them: cell 0 goes to kManufacturer, cell 5 to kManufacturer +
    // 5.
    for (int i = 0; i < 6; ++i) {
        table_->SetValue(wxVariant(FromUtf8(cells[i])), static_cast<unsigned int>(row),
                         static_cast<unsigned int>(kManufacturer + i));
    }
}

void TrussTablePanel::ShowPropagatedRows(const std::vector<std::size_t>& rows) {
    const MvrScene& scene = GetServices().GetConfigManager().GetScene();
    for (std::size_t row : rows) {
        if (row >= GetRows().size())
            continue;
        // The sizes are read from the scene, not from the row's own texts; a row whose truss is no
        // longer there keeps its cells.
        if (const auto it = scene.trusses.find(GetRows()[row].uuid); it != scene.trusses.end()) {
            WriteTypeCells(static_cast<int>(row), it->second);
        }
    }
}

bool TrussTablePanel::EditTrussFile(int clickedRow, const EditTargets& edit) {
    ITableAsker& asker = table_asker::Get();
    const auto path =
        asker.ChooseOpenFile(this, "Select Truss Model", ProjectUtils::GetWritableLibraryPath("trusses"),
                             "Truss files (*.gdtf;*.gtruss;*.3ds;*.glb)|*.gdtf;*.gtruss;*.3ds;*.glb|All files|*.*");
    if (!path)
        return false;
    // Taken before a cell is written, because the search below compares the rows with the old
    // model name.
    const std::string typeName = store_->GetCellText(clickedRow, kModel);
    // A bare model, like a file that does not load, changes only the file
    // and the paths.
    Truss loaded;
    const bool typeData = CarriesTypeData(*path) && LoadTrussDefinition(*path, loaded);
    // Type data may name its own symbol file; otherwise the chosen file itself serves as the
    // symbol.
    const std::string symbolPath = typeData && !loaded.symbolFile.empty() ? loaded.symbolFile : *path;
    const std::string fileName = PathToUtf8String(PathFromUtf8(*path).filename());

    // A set, so that a target which also matches the old model name is written once. Rows without
    // a model name are not matched with each other: an empty name would join unrelated trusses.
    std::set<int> rows(edit.rows.begin(), edit.rows.end());
    if (typeData && !typeName.empty()) {
        for (unsigned int row = 0; row < store_->GetItemCount(); ++row) {
            if (store_->GetCellText(row, kModel) == typeName)
                rows.insert(static_cast<int>(row));
        }
    }
    // Rows must exist both in the store and among the records, so the shorter of the two sets the
    // limit.
    const size_t count = std::min<size_t>(store_->GetItemCount(), GetRows().size());
    for (int row : rows) {
        if (row < 0 || static_cast<size_t>(row) >= count)
            continue;
        core::TrussTableRow& record = RowAt(row);
        // The record keeps the full path while the cell shows the file name alone: "/lib/T1.gdtf"
        // appears as "T1.gdtf".
        record.modelPath = *path;
        record.symbolPath = symbolPath;
        table_->SetValue(wxVariant(FromUtf8(fileName)), static_cast<unsigned int>(row), kModelFile);
        if (typeData)
            WriteTypeCells(row, loaded);
    }
    AddTrussFileToDictionary(typeName, *path);
    return true;
}

void TrussTablePanel::EditColumn(int clickedRow, int column) {
    if (clickedRow < 0 || static_cast<unsigned int>(clickedRow) >= store_->GetItemCount() || column < 0 ||
        column >= kColumnCount) {
        return;
    }
    // Holds back the table's redraws until the function returns, so many cell writes show as one
    // change.
    wxWindowUpdateLocker freeze(table_);
    const EditTargets edit = CollectEditTargets(clickedRow);
    ITableAsker& asker = table_asker::Get();

    if (column == kModelFile) {
        if (!EditTrussFile(clickedRow, edit))
            return;
    } else {
        // New texts are gathered first and written together afterwards; a cancelled question
        // returns before a cell has changed.
        std::vector<std::pair<int, std::string>> writes;  // row, text
        if (column == kLayer) {
            const auto value = AskLayerName(asker);
            if (!value)
                return;
            for (int row : edit.rows)
                writes.emplace_back(row, *value);
        } else if (!AskValueEdit(
                       asker, clickedRow, edit.rows, column, GetColumnNames()[column], IsNumericColumn(column),
                       [column](double value) { return FormatPlacementValueCell(IsAngleColumn(column), value); },
                       writes)) {
            return;
        }
        WriteCellTexts(writes, column);
    }
    // The edited trusses are passed by uuid, since row numbers stop fitting once rows move.
    ReorderRowData({}, edit.uuids);
    // The write-back's notice brings the viewers up to date.
    ApplyEdits(true);
}
