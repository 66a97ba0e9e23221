/*
 * Asks the questions that come up during a dictionary import or export and passes the answers back
 * to the caller. The confirmations return true to go on and false to stop, while chosen values
 * come back through reference parameters that are written only on OK. Both page writers run
 * through one template: when files are copied it plans them, lets the user settle clashes with
 * existing files in the conflict dialog, and then calls the page's write function. In that dialog
 * the row vector holds the decisions and the list control is redrawn from it after each change.
 */
#include "gui/dictionary_editor/dictionary_exchange_prompts.h"

#include <optional>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choicdlg.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

wxString Text(const std::string& utf8) { return wxString::FromUTF8(Utf8ForDisplay(utf8)); }

// Positions in the order in which the dialog's constructor appends the columns: File is 0, the two
// toggles are 1 and 2. Moving a column means changing these and the order of values in
// RefreshRows.
constexpr unsigned int kKeepColumn = 1;
constexpr unsigned int kUseNewColumn = 2;

// Without copying there is no plan and no question: the write function gets a null plan and
// default decisions. With copying, a cancelled conflict dialog returns false before the write
// function is called, so no export is written.
template <typename Dictionary, typename Write>
bool WriteExportWithConflicts(wxWindow* parent, const std::string& caption, DictionaryPage page,
                              const std::string& exportPath, const Dictionary& dictionary, bool copy,
                              DictionaryExportReport& report, Write&& write) {
    // Cleared first, so a cancelled export does not leave the caller with figures from an earlier
    // one.
    report = DictionaryExportReport{};
    ExportConflictDecisions decisions;
    std::optional<ExportFilePlan> plan;
    if (copy) {
        // Held in an optional outside this block because its address is passed to the write
        // function below.
        plan.emplace(CollectReferencedFilePaths(ListDictionaryFiles(dictionary)), page);
        decisions = PromptExportConflicts(parent, caption, exportPath, *plan);
        if (!decisions.accepted) {
            return false;
        }
    }
    return write(exportPath, dictionary, copy, plan ? &*plan : nullptr, decisions, report);
}

}  // namespace

bool PromptImportPolicy(wxWindow* parent, DictionaryImportPolicy& policy) {
    wxArrayString choices;
    choices.Add("AddMissing");
    choices.Add("AddAndOverwrite");
    choices.Add("ReplaceAll");
    wxSingleChoiceDialog dialog(parent, "Select import policy", "Dictionary import", choices, nullptr,
                                wxCHOICEDLG_STYLE);
    dialog.SetSelection(0);
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    const int selection = dialog.GetSelection();
    // Follows the order in which the choices were added: 0 is AddMissing, 1 is AddAndOverwrite.
    // Any other index becomes ReplaceAll, so a further choice needs its own case here or it would
    // replace the whole dictionary.
    policy = selection == 0   ? DictionaryImportPolicy::AddMissing
             : selection == 1 ? DictionaryImportPolicy::AddAndOverwrite
                              : DictionaryImportPolicy::ReplaceAll;
    return true;
}

// No is the default button, so pressing Enter without reading does not confirm the replacement.
bool ConfirmReplaceAll(wxWindow* parent, const std::string& word) {
    wxMessageDialog box(parent,
                        Text("This will replace all current entries in " + word +
                             " dictionary.\nThis action is destructive.\n\nContinue?"),
                        "Confirm replace all", wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
    return box.ShowModal() == wxID_YES;
}

// Returns true without showing anything when the check gives no cause to ask; otherwise the import
// goes on only after an explicit Yes, with No as the default.
bool ConfirmUnresolvedImportReferences(wxWindow* parent, const std::string& caption,
                                       const ImportReferenceCheck& check) {
    if (!NeedsUnresolvedReferencesPrompt(check)) {
        return true;
    }
    wxMessageDialog box(parent, Text(FormatUnresolvedReferencesMessage(check)), Text(caption),
                        wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
    return box.ShowModal() == wxID_YES;
}

// The dialog lives on the stack and owns its child controls and, after SetSizerAndFit, the sizer;
// they are created with new but must not be deleted here. The check box has to be read before the
// function returns.
bool PromptExportOptions(wxWindow* parent, const std::string& caption, bool& copy) {
    wxDialog dialog(parent, wxID_ANY, Text(caption), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(&dialog, wxID_ANY, "Exporting without copying files keeps the previous behavior."), 0,
               wxALL, 10);
    auto* box = new wxCheckBox(&dialog, wxID_ANY, "Copy referenced files too");
    box->SetValue(false);
    sizer->Add(box, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    sizer->Add(dialog.CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    dialog.SetSizerAndFit(sizer);
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    copy = box->GetValue();
    return true;
}

// Asks every time, whatever the check found; the check only shapes the text.
bool ConfirmReferencesOnlyExport(wxWindow* parent, const std::string& caption,
                                 const DictionaryFileReferenceCheck& check) {
    wxMessageDialog box(parent, Text(FormatReferencesOnlyMessage(check)), Text(caption),
                        wxOK | wxCANCEL | wxICON_WARNING);
    // Changes the captions only; the first button still answers wxID_OK.
    box.SetOKCancelLabels("Export references only", "Cancel");
    return box.ShowModal() == wxID_OK;
}

// --- Conflicts ---------------------------------------------------------------------------

DictionaryExportConflictDialog::DictionaryExportConflictDialog(wxWindow* parent, const wxString& caption,
                                                               std::vector<ExportConflictRow>& given)
    : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxSize(980, 560),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      rows(std::move(given)) {
    // A moved-from vector is valid but its content is unspecified, so it is emptied explicitly.
    // The caller reads the decisions from the dialog's rows afterwards, not from the vector it
    // passed in.
    given.clear();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY,
                                "The following files already exist with different content.\nChoose whether to keep "
                                "the existing file or use the new exported file."),
               0, wxALL, 10);
    conflictList = new wxDataViewListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                          wxDV_ROW_LINES | wxDV_VERT_RULES | wxDV_SINGLE);
    conflictList->SetMinSize(wxSize(940, 460));
    conflictList->AppendTextColumn("File", wxDATAVIEW_CELL_INERT, 180, wxALIGN_LEFT,
                                   wxDATAVIEW_COL_RESIZABLE | wxDATAVIEW_COL_SORTABLE);
    // Activatable, so that a click flips the cell and raises the value-changed event; the text
    // columns are inert and cannot be edited.
    conflictList->AppendToggleColumn("Keep existing", wxDATAVIEW_CELL_ACTIVATABLE, 120, wxALIGN_CENTER,
                                     wxDATAVIEW_COL_RESIZABLE);
    conflictList->AppendToggleColumn("Use new", wxDATAVIEW_CELL_ACTIVATABLE, 120, wxALIGN_CENTER,
                                     wxDATAVIEW_COL_RESIZABLE);
    conflictList->AppendTextColumn("Existing path", wxDATAVIEW_CELL_INERT, 250, wxALIGN_LEFT,
                                   wxDATAVIEW_COL_RESIZABLE | wxDATAVIEW_COL_SORTABLE);
    conflictList->AppendTextColumn("New source", wxDATAVIEW_CELL_INERT, 250, wxALIGN_LEFT,
                                   wxDATAVIEW_COL_RESIZABLE | wxDATAVIEW_COL_SORTABLE);
    sizer->Add(conflictList, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    selectAllExisting = new wxButton(this, wxID_ANY, "Select all existing");
    selectAllNew = new wxButton(this, wxID_ANY, "Select all new");
    buttons->Add(selectAllExisting, 0, wxRIGHT, 8);
    buttons->Add(selectAllNew, 0, wxRIGHT, 8);
    buttons->AddStretchSpacer(1);
    buttons->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 10);

    SetSizer(sizer);
    SetMinSize(wxSize(1100, 720));
    SetSize(wxSize(1260, 820));
    Layout();
    // Fills the list before the handlers are bound. The list is still empty at this point, so any
    // conflict rows are appended rather than updated in place.
    RefreshRows();
    selectAllExisting->Bind(wxEVT_BUTTON, &DictionaryExportConflictDialog::OnSelectAllExisting, this);
    selectAllNew->Bind(wxEVT_BUTTON, &DictionaryExportConflictDialog::OnSelectAllNew, this);
    conflictList->Bind(wxEVT_DATAVIEW_ITEM_VALUE_CHANGED, &DictionaryExportConflictDialog::OnValueChanged, this);
}

DictionaryExportConflictDialog::~DictionaryExportConflictDialog() { rows.clear(); }

// Draws the list from the rows. "Keep existing" is shown as the opposite of useNew, so each row
// has exactly one of its two boxes ticked.
void DictionaryExportConflictDialog::RefreshRows() {
    if (!conflictList) {
        return;
    }
    // The list's store announces every value it is given as a change; those
    // notices are the list's own, not the user's.
    refreshing = true;
    if (conflictList->GetItemCount() == rows.size()) {
        // In place: a toggle's own click handler may still be running.
        wxDataViewListStore* store = conflictList->GetStore();
        // Store row i belongs to rows[i], since items are appended in that order and sorting a
        // column changes only the display. SetValueByRow changes the stored value alone;
        // RowValueChanged makes the control show it.
        for (unsigned int i = 0; i < rows.size(); ++i) {
            store->SetValueByRow(wxVariant(!rows[i].useNew), i, kKeepColumn);
            store->SetValueByRow(wxVariant(rows[i].useNew), i, kUseNewColumn);
            store->RowValueChanged(i, kKeepColumn);
            store->RowValueChanged(i, kUseNewColumn);
        }
    } else {
        conflictList->DeleteAllItems();
        for (const ExportConflictRow& row : rows) {
            wxVector<wxVariant> values;
            // One value per column, in the order the columns were appended.
            values.push_back(wxVariant(Text(row.fileName)));
            values.push_back(wxVariant(!row.useNew));
            values.push_back(wxVariant(row.useNew));
            values.push_back(wxVariant(Text(row.existingPath)));
            values.push_back(wxVariant(Text(row.newSource)));
            conflictList->AppendItem(values);
        }
    }
    refreshing = false;
}

// The clicked column decides, not the new cell value, which makes the two boxes act like radio
// buttons. Clicking a ticked "Keep existing" unticks it in the list, but useNew is set to false
// again and RefreshRows puts the tick back.
void DictionaryExportConflictDialog::OnValueChanged(wxDataViewEvent& event) {
    if (refreshing || !event.GetItem().IsOk()) {
        return;
    }
    // Gives the row in the store, not the position on screen, so it still fits the vector when the
    // list is sorted.
    const int row = conflictList->ItemToRow(event.GetItem());
    if (row < 0 || row >= static_cast<int>(rows.size())) {
        return;
    }
    const int column = event.GetColumn();
    if (column == static_cast<int>(kKeepColumn)) {
        rows[row].useNew = false;
    } else if (column == static_cast<int>(kUseNewColumn)) {
        rows[row].useNew = true;
    } else {
        return;
    }
    RefreshRows();
}

// Changes the rows first and then redraws once, instead of going through the per-cell handler for
// each row.
void DictionaryExportConflictDialog::OnSelectAllExisting(wxCommandEvent&) {
    for (ExportConflictRow& row : rows) {
        row.useNew = false;
    }
    RefreshRows();
}

void DictionaryExportConflictDialog::OnSelectAllNew(wxCommandEvent&) {
    for (ExportConflictRow& row : rows) {
        row.useNew = true;
    }
    RefreshRows();
}

// With no conflicts the default decisions are returned and no dialog appears. On OK they are built
// from the rows as the user left them; on any other ending accepted is set to false, which stops
// the export.
ExportConflictDecisions PromptExportConflicts(wxWindow* parent, const std::string& caption,
                                              const std::string& exportPath, const ExportFilePlan& plan) {
    ExportConflictDecisions result;
    std::vector<ExportConflictRow> rows = FindExportConflicts(exportPath, plan);
    if (rows.empty()) {
        return result;
    }
    // The dialog takes the rows over and leaves this vector empty, hence GetRows below.
    DictionaryExportConflictDialog dialog(parent, Text(caption), rows);
    if (dialog.ShowModal() == wxID_OK) {
        result = DecisionsFromRows(dialog.GetRows());
    } else {
        result.accepted = false;
    }
    return result;
}

// Has the signature that RunExport expects of its write step and adds the fixtures caption, page
// and file writer.
bool WriteFixturesDictionaryExport(wxWindow* parent, const std::string& exportPath, const FixtureDictionary& dictionary,
                                   bool copy, DictionaryExportReport& report) {
    return WriteExportWithConflicts(parent, "Resolve fixture export conflicts", DictionaryPage::Fixtures, exportPath,
                                    dictionary, copy, report, WriteFixturesDictionaryExportFile);
}

bool WriteTrussesDictionaryExport(wxWindow* parent, const std::string& exportPath, const TrussDictionary& dictionary,
                                  bool copy, DictionaryExportReport& report) {
    return WriteExportWithConflicts(parent, "Resolve truss export conflicts", DictionaryPage::Trusses, exportPath,
                                    dictionary, copy, report, WriteTrussesDictionaryExportFile);
}
