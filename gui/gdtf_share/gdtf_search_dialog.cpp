/*
 * Parses the list text once into `results_` and shows a filtered selection of it. Each search
 * rebuilds `visible_`, which holds indexes into `results_` in the order of the list store's rows,
 * so `results_` must stay unchanged after construction. A download maps the selected row through
 * `visible_` to `selected_`, an index into `results_`, and closes the dialog; the getters then
 * read the entry from there.
 */
#include "gui/gdtf_share/gdtf_search_dialog.h"

#include <iterator>

#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/console/console_sink.h"
#include "gui/shell/wx_utf8.h"

namespace {

// Has the plain function form that is also handed to the list reader as its trace callback.
void Trace(const std::string& line) { console_sink::Append(line); }

struct Column {
    const char* title;
    int width;
};

// The order here is the order of the cells that ApplyFilters puts into each row; a column added,
// removed or moved here needs the same change there.
constexpr Column kColumns[] = {
    {"Manufacturer", 150},  {"Fixture", 200}, {"Modes", 60},          {"Creator", 120}, {"Uploader", 100},
    {"Creation Date", 110}, {"Revision", 90}, {"Last Modified", 110}, {"Version", 80},  {"Rating", 60},
};

}  // namespace

GdtfSearchDialog::GdtfSearchDialog(wxWindow* parent, const std::string& listText)
    : wxDialog(parent, wxID_ANY, "Search GDTF", wxDefaultPosition, wxSize(1000, 700),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER) {
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* filters = new wxBoxSizer(wxHORIZONTAL);
    filters->Add(new wxStaticText(this, wxID_ANY, "Manufacturer:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    // Without wxTE_PROCESS_ENTER the field would send no wxEVT_TEXT_ENTER, and the search bound
    // below would not run.
    manufacturerFilter_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER,
                                         wxDefaultValidator, "manufacturerFilter");
    filters->Add(manufacturerFilter_, 1, wxRIGHT, 10);
    filters->Add(new wxStaticText(this, wxID_ANY, "Fixture:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    fixtureFilter_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER,
                                    wxDefaultValidator, "fixtureFilter");
    filters->Add(fixtureFilter_, 1);
    top->Add(filters, 0, wxEXPAND | wxALL, 10);

    resultsList_ =
        new wxDataViewListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxDV_SINGLE | wxDV_ROW_LINES);
    for (const Column& column : kColumns) {
        wxDataViewColumn* added =
            resultsList_->AppendTextColumn(column.title, wxDATAVIEW_CELL_INERT, column.width, wxALIGN_LEFT,
                                           wxDATAVIEW_COL_RESIZABLE | wxDATAVIEW_COL_SORTABLE);
        added->SetMinWidth(50);
    }
    top->Add(resultsList_, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    auto* download = new wxButton(this, wxID_OK, "Download");
    buttons->Add(download, 0, wxRIGHT, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    SetSizer(top);
    SetMinSize(wxSize(800, 600));
    SetSize(wxSize(1000, 700));

    manufacturerFilter_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { RunSearch(); });
    fixtureFilter_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { RunSearch(); });
    // Bound on the button itself and not skipped, so the standard wxID_OK handling of wxDialog
    // does not run: without a selection the dialog stays open.
    download->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RunDownload(); });
    resultsList_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &GdtfSearchDialog::OnRowActivated, this);

    // With no console handler an empty trace is passed. The list is read before ApplyFilters,
    // which needs `results_` and the controls; both filters are still empty at this point.
    results_ = ReadGdtfShareList(listText, console_sink::HasHandler() ? GdtfListTrace(Trace) : GdtfListTrace());
    ApplyFilters();
}

GdtfSearchDialog::~GdtfSearchDialog() = default;

std::string GdtfSearchDialog::GetSelectedRid() const {
    // `selected_` starts at -1, so before a download the answer is an empty string.
    if (selected_ < 0 || selected_ >= static_cast<int>(results_.size()))
        return {};
    return results_[static_cast<size_t>(selected_)].rid;
}

std::string GdtfSearchDialog::GetSelectedName() const {
    if (selected_ < 0 || selected_ >= static_cast<int>(results_.size()))
        return {};
    return results_[static_cast<size_t>(selected_)].fixture;
}

void GdtfSearchDialog::ApplyFilters() {
    visible_.clear();
    const std::string manufacturer = WxToUtf8(manufacturerFilter_->GetValue());
    const std::string fixture = WxToUtf8(fixtureFilter_->GetValue());
    // The trace shows the normalised filter texts, while the filter call below receives them as
    // typed.
    Trace("Filtering manufacturer='" + NormalizeGdtfFilterText(manufacturer) + "' fixture='" +
          NormalizeGdtfFilterText(fixture) + "'");
    visible_ = FilterGdtfSearchResults(results_, manufacturer, fixture);
    // The rows go into a new store that no view watches yet, which then
    // replaces the list's store at once: appending to a shown store costs a
    // notification per row (seconds for a whole GDTF Share list).
    auto* store = new wxDataViewListStore();
    // The new store starts without columns of its own, so it gets one text column for each entry
    // of `kColumns`, matching the ten cells appended per row.
    for (std::size_t i = 0; i < std::size(kColumns); ++i)
        store->AppendColumn("string");
    wxVector<wxVariant> row;
    for (const int index : visible_) {
        const GdtfSearchResult& entry = results_[static_cast<size_t>(index)];
        row.clear();
        // These five texts fill the first five columns; the five pushes after the loop fill the
        // rest, with both dates formatted for display.
        for (const std::string* text :
             {&entry.manufacturer, &entry.fixture, &entry.modes, &entry.creator, &entry.uploader}) {
            row.push_back(wxVariant(wxString::FromUTF8(*text)));
        }
        row.push_back(wxVariant(wxString::FromUTF8(FormatGdtfDateText(entry.creationDate))));
        row.push_back(wxVariant(wxString::FromUTF8(entry.revision)));
        row.push_back(wxVariant(wxString::FromUTF8(FormatGdtfDateText(entry.lastModified))));
        row.push_back(wxVariant(wxString::FromUTF8(entry.version)));
        row.push_back(wxVariant(wxString::FromUTF8(entry.rating)));
        store->AppendItem(row);
    }
    // The list takes its own reference to the store, so DecRef gives up the one held since `new`.
    // From then on the list keeps the store alive, and releases it when the next search associates
    // another. Calling DecRef first would destroy the store before the list had it.
    resultsList_->AssociateModel(store);
    store->DecRef();
    Trace("Visible results: " + std::to_string(visible_.size()));
}

void GdtfSearchDialog::RunSearch() {
    Trace("Search triggered");
    ApplyFilters();
}

void GdtfSearchDialog::RunDownload() {
    const wxDataViewItem item = resultsList_->GetSelection();
    if (!item.IsOk())
        return;
    // Rows are the store's rows: sorting changes only their display order.
    const int row = resultsList_->ItemToRow(item);
    // The row must lie within `visible_`, as it is used as an index into it next.
    if (row < 0 || row >= static_cast<int>(visible_.size()))
        return;
    // Turns the row into an index of the full list: with `visible_` holding 4 and 9, row 1 selects
    // `results_[9]`.
    selected_ = visible_[static_cast<size_t>(row)];
    SetReturnCode(wxID_OK);
    // EndModal is valid only while the dialog runs modally; otherwise just the return code and the
    // selection are set.
    if (IsModal())
        EndModal(wxID_OK);
}

void GdtfSearchDialog::OnRowActivated(wxDataViewEvent&) { RunDownload(); }
