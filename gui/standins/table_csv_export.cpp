/*
 * Turns a data view list into CSV text and saves it where the user chooses. ExportDataViewTableCsv
 * asks for the file first, so cancelling builds nothing. BuildDataViewTableCsv then walks the
 * titles and the rows in the same column order and passes each text through QuoteCsvField before
 * joining.
 */
#include "gui/standins/table_csv_export.h"

#include <optional>

#include <wx/dataview.h>
#include <wx/msgdlg.h>

#include "core/base/atomic_file.h"
#include "core/base/path_utils.h"
#include "gui/shell/file_chooser.h"

std::string QuoteCsvField(const std::string& text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    bool needsQuotes = false;
    for (const char c : text) {
        if (c == '"') {
            quoted += "\"\"";
            needsQuotes = true;
        } else {
            quoted += c;
            needsQuotes = needsQuotes || c == ',' || c == '\n' || c == '\r';
        }
    }
    // The outer quotes can be decided only after the whole text is scanned: 5" pipe becomes "5""
    // pipe", while plain text stays bare.
    return needsQuotes ? "\"" + quoted + "\"" : quoted;
}

std::string BuildDataViewTableCsv(wxDataViewListCtrl& table) {
    std::string csv;
    const unsigned int columns = table.GetColumnCount();
    for (unsigned int c = 0; c < columns; ++c) {
        if (c > 0) {
            csv += ',';
        }
        csv += QuoteCsvField(std::string(table.GetColumn(c)->GetTitle().ToUTF8()));
    }
    csv += '\n';
    const int rows = table.GetItemCount();
    for (int r = 0; r < rows; ++r) {
        for (unsigned int c = 0; c < columns; ++c) {
            if (c > 0) {
                csv += ',';
            }
            wxVariant value;
            // GetValue wants the model column, which can differ from the position c, so it is
            // taken from the same column object that gave the title.
            table.GetValue(value, static_cast<unsigned int>(r), table.GetColumn(c)->GetModelColumn());
            csv += QuoteCsvField(std::string(value.MakeString().ToUTF8()));
        }
        csv += '\n';
    }
    return csv;
}

void ExportDataViewTableCsv(wxWindow* parent, wxDataViewListCtrl* table, int kind, ConfigManager& config) {
    (void)kind;
    (void)config;
    if (!table) {
        return;
    }
    file_chooser::FileRequest request;
    request.title = "Export CSV";
    request.wildcard = "CSV files (*.csv)|*.csv|All files (*.*)|*.*";
    request.save = true;
    request.overwritePrompt = true;
    const std::optional<std::string> chosen = file_chooser::ChooseFile(parent, request);
    if (!chosen) {
        return;
    }
    // The success message is reached only when the write reports success.
    if (!WriteFileAtomically(PathFromUtf8(*chosen), BuildDataViewTableCsv(*table))) {
        wxMessageBox("Failed to save file.", "Export CSV", wxOK | wxICON_ERROR, parent);
        return;
    }
    wxMessageBox("CSV exported successfully.", "Export CSV", wxOK | wxICON_INFORMATION, parent);
}
