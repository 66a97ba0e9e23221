#pragma once
// Printing and exporting a data table: the user chooses and orders the
// columns (remembered per table kind), then the rows go to the print
// preview (gui/tables/table_printout) or to a CSV file. Both work on what
// the table control shows; the CSV text is built by core/tables/table_export.

#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "core/tables/table_export.h"
#include "gui/tables/table_printout.h"

class ConfigManager;
class wxDataViewListCtrl;
class wxWindow;

// The titles of the control's columns in column order (UTF-8).
std::vector<std::string> CollectTableColumnTitles(wxDataViewListCtrl& table);
// The texts of the given columns (indices into the control's columns) of
// every row, in model order.
std::vector<std::vector<std::string>> CollectTableRows(wxDataViewListCtrl& table, const std::vector<int>& columns);

// Every column of the control as CSV.
std::string BuildDataViewTableCsv(wxDataViewListCtrl& table);

// The saved column choice of a table kind (0 fixtures, 1 trusses, 2 hoists,
// 3 objects; none for any other kind) and its setter.
std::vector<std::string> LoadTablePrintColumns(const ConfigManager& config, int kind);
void SaveTablePrintColumns(ConfigManager& config, int kind, const std::vector<std::string>& titles);

// Lets the user choose the columns ("Select Columns", preselected from the
// saved choice) and saves the choice. Empty when there is no control, the
// dialog was cancelled or no column was chosen (nothing saved then).
std::vector<int> ChooseTableColumns(wxWindow* parent, wxDataViewListCtrl* table, int kind, ConfigManager& config);

// Column choice, then the print preview of the chosen columns.
void PrintDataViewTable(wxWindow* parent, wxDataViewListCtrl* table, int kind, ConfigManager& config);
// Column choice, then the file dialog "Export CSV" (starting in
// `defaultFolder` with `defaultFile`, both UTF-8 and possibly empty) and the
// file, ".csv" appended to a name without extension, written under a
// temporary name and renamed when complete; any write failure gives
// "Failed to save file.".
void ExportDataViewTableCsv(wxWindow* parent, wxDataViewListCtrl* table, int kind, ConfigManager& config,
                            const std::string& defaultFolder = {}, const std::string& defaultFile = {});

// Shows the printout (the framework's print preview by default); tests put
// their own in its place (an empty function restores the preview).
using TablePreviewShower = std::function<void(wxWindow* parent, const TablePrintDocument& document)>;
void SetTablePreviewShower(TablePreviewShower shower);

// Drops the process-wide table page setup; the application calls it on its
// way out, while the framework still exists.
void ReleaseTablePrinter();
