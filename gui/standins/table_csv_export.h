#pragma once
// Least form of the table CSV export: every column of the table control as
// it shows it, each field quoted where it has to be, written to the file the
// user chooses (under a temporary name first, renamed when complete).

#include <string>

class ConfigManager;
class wxDataViewListCtrl;
class wxWindow;

// A CSV field: inner double quotes doubled; the whole put in double quotes
// when it holds a comma, a double quote, a line feed or a carriage return.
std::string QuoteCsvField(const std::string& text);

// The header record and one record per row of the control, every record
// ending with a line feed.
std::string BuildDataViewTableCsv(wxDataViewListCtrl& table);

// Asks for the file ("Export CSV") and writes the table; the kind (0
// fixtures, 1 trusses, 2 hoists, 3 objects) and the configuration serve the
// column choice that the full export adds.
void ExportDataViewTableCsv(wxWindow* parent, wxDataViewListCtrl* table, int kind, ConfigManager& config);
