/*
 * Turns a list control's contents into a print preview or a CSV file. Both paths start with the
 * column dialog, whose result is a list of column positions in the chosen order; an empty list
 * ends the action. Titles and cell texts are then read from the control by those positions, so its
 * columns must stay the same between the choice and the reading. The choice itself is stored as
 * titles, one list per table kind.
 */
#include "gui/tables/table_print.h"

#include <memory>
#include <optional>

#include <wx/dataview.h>
#include <wx/msgdlg.h>

#include "core/base/atomic_file.h"
#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "gui/dialogs/column_selection_dialog.h"
#include "gui/shell/file_chooser.h"
#include "gui/tables/colorful_store.h"
#include "gui/tables/table_printout.h"

namespace {

// Empty until a replacement is set, and shared by every table; an empty function selects the
// built-in preview.
TablePreviewShower gPreviewShower;

// Expects a model column, not a position in the control; CollectTableRows does that mapping before
// it calls here.
std::string CellText(wxDataViewListCtrl& table, unsigned int row, unsigned int modelColumn) {
    // The tables' own store hands out its UTF-8 texts as they are (invalid
    // bytes included, which the builders replace); other stores go through
    // the framework's variant conversion.
    if (auto* store = dynamic_cast<ColorfulDataViewListStore*>(table.GetStore())) {
        return store->GetCellText(row, modelColumn);
    }
    wxVariant value;
    table.GetValue(value, row, modelColumn);
    return std::string(value.MakeString().ToUTF8());
}

void ShowPreview(wxWindow* parent, const TablePrintDocument& document) {
    if (gPreviewShower) {
        gPreviewShower(parent, document);
        return;
    }
    ShowTablePrintPreview(parent, document);
}

// The titles of the chosen columns, in the chosen order.
std::vector<std::string> ChosenTitles(const std::vector<std::string>& titles, const std::vector<int>& columns) {
    std::vector<std::string> chosen;
    chosen.reserve(columns.size());
    for (const int c : columns) {
        // The index is not checked here, so callers pass positions already limited to the title
        // list, as ChooseTableColumns does. With titles A, B, C and columns {2, 0} the result is
        // C, A.
        chosen.push_back(titles[static_cast<std::size_t>(c)]);
    }
    return chosen;
}

}  // namespace

std::vector<std::string> CollectTableColumnTitles(wxDataViewListCtrl& table) {
    std::vector<std::string> titles;
    const unsigned int columns = table.GetColumnCount();
    titles.reserve(columns);
    for (unsigned int c = 0; c < columns; ++c) {
        titles.emplace_back(table.GetColumn(c)->GetTitle().ToUTF8());
    }
    return titles;
}

std::vector<std::vector<std::string>> CollectTableRows(wxDataViewListCtrl& table, const std::vector<int>& columns) {
    std::vector<unsigned int> modelColumns;
    modelColumns.reserve(columns.size());
    for (const int c : columns) {
        // A column's position in the control can differ from the store column it shows, so
        // positions are translated once here, before the loop over the rows.
        modelColumns.push_back(table.GetColumn(static_cast<unsigned int>(c))->GetModelColumn());
    }
    const int count = table.GetItemCount();
    std::vector<std::vector<std::string>> rows;
    // The count is signed; a negative one would turn into a huge size in the cast, so it reserves
    // nothing.
    rows.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    for (int r = 0; r < count; ++r) {
        std::vector<std::string>& row = rows.emplace_back();
        row.reserve(modelColumns.size());
        for (const unsigned int model : modelColumns) {
            row.push_back(CellText(table, static_cast<unsigned int>(r), model));
        }
    }
    return rows;
}

std::string BuildDataViewTableCsv(wxDataViewListCtrl& table) {
    // Positions 0 to n-1 in order, so the titles and the cells of each row line up.
    std::vector<int> all(table.GetColumnCount());
    for (std::size_t c = 0; c < all.size(); ++c) {
        all[c] = static_cast<int>(c);
    }
    return BuildTableCsv(CollectTableColumnTitles(table), CollectTableRows(table, all));
}

std::vector<std::string> LoadTablePrintColumns(const ConfigManager& config, int kind) {
    switch (kind) {
    case 0:
        return config.GetFixturePrintColumns();
    case 1:
        return config.GetTrussPrintColumns();
    case 2:
        return config.GetSupportPrintColumns();
    case 3:
        return config.GetSceneObjectPrintColumns();
    // An unknown kind has no saved choice; saving for one does nothing, so the two functions
    // agree.
    default:
        return {};
    }
}

void SaveTablePrintColumns(ConfigManager& config, int kind, const std::vector<std::string>& titles) {
    switch (kind) {
    case 0:
        config.SetFixturePrintColumns(titles);
        break;
    case 1:
        config.SetTrussPrintColumns(titles);
        break;
    case 2:
        config.SetSupportPrintColumns(titles);
        break;
    case 3:
        config.SetSceneObjectPrintColumns(titles);
        break;
    default:
        break;
    }
}

std::vector<int> ChooseTableColumns(wxWindow* parent, wxDataViewListCtrl* table, int kind, ConfigManager& config) {
    if (!table) {
        return {};
    }
    const std::vector<std::string> titles = CollectTableColumnTitles(*table);
    // Saved titles are matched against the current ones to get the positions the dialog starts
    // with.
    const std::vector<int> preselection = ResolveColumnPreselection(LoadTablePrintColumns(config, kind), titles);
    ColumnSelectionDialog dialog(parent, titles, preselection);
    if (dialog.ShowModal() != wxID_OK) {
        return {};
    }
    std::vector<int> chosen;
    for (const int c : dialog.GetSelectedColumns()) {
        // Drops positions that have no title, since ChosenTitles indexes without a check. With
        // four columns, {2, 0, 9} becomes {2, 0}, order kept.
        if (c >= 0 && static_cast<std::size_t>(c) < titles.size()) {
            chosen.push_back(c);
        }
    }
    if (chosen.empty()) {
        return {};
    }
    {
        // Remembered with the project, but no change of it.
        ConfigManager::ScopedSuppressModified quiet(config);
        // Runs as soon as the column dialog is accepted, so cancelling the later file dialog of an
        // export still leaves the new choice saved.
        SaveTablePrintColumns(config, kind, ChosenTitles(titles, chosen));
    }
    return chosen;
}

void PrintDataViewTable(wxWindow* parent, wxDataViewListCtrl* table, int kind, ConfigManager& config) {
    const std::vector<int> columns = ChooseTableColumns(parent, table, kind, config);
    if (columns.empty()) {
        return;
    }
    TablePrintDocument document;
    // A null table has already returned above, because it yields no columns. Titles and rows use
    // the same column list, which keeps each heading over its cells.
    document.titles = ChosenTitles(CollectTableColumnTitles(*table), columns);
    document.rows = CollectTableRows(*table, columns);
    ShowPreview(parent, document);
}

void ExportDataViewTableCsv(wxWindow* parent, wxDataViewListCtrl* table, int kind, ConfigManager& config,
                            const std::string& defaultFolder, const std::string& defaultFile) {
    const std::vector<int> columns = ChooseTableColumns(parent, table, kind, config);
    if (columns.empty()) {
        return;
    }
    file_chooser::FileRequest request;
    request.title = "Export CSV";
    request.defaultDir = defaultFolder;
    request.defaultFile = defaultFile;
    request.defaultExtension = ".csv";
    request.wildcard = "CSV files (*.csv)|*.csv|All files (*.*)|*.*";
    request.save = true;
    request.overwritePrompt = true;
    const std::optional<std::string> chosen = file_chooser::ChooseFile(parent, request);
    // Cancelling the file dialog ends the export without a message.
    if (!chosen) {
        return;
    }
    // Cells are read after the file dialog has closed, so the file holds what the table contains
    // at that moment.
    const std::string csv =
        BuildTableCsv(ChosenTitles(CollectTableColumnTitles(*table), columns), CollectTableRows(*table, columns));
    if (!WriteFileAtomically(PathFromUtf8(*chosen), csv)) {
        wxMessageBox("Failed to save file.", "Export CSV", wxOK | wxICON_ERROR, parent);
        return;
    }
    wxMessageBox("CSV exported successfully.", "Export CSV", wxOK | wxICON_INFORMATION, parent);
}

void SetTablePreviewShower(TablePreviewShower shower) { gPreviewShower = std::move(shower); }

// A preview opened after this creates a new page setup, back on A4.
void ReleaseTablePrinter() { ReleaseTablePrintData(); }
