#pragma once
// The questions around a dictionary import and export: the policy chooser,
// the replace-all and unresolved-reference questions, the export options,
// the references-only question, and "Resolve fixture export conflicts"
// (`DictionaryExportConflictDialog`), where each file whose namesake in the
// export folder has other content is kept or replaced.

#include <string>
#include <vector>

#include <wx/dataview.h>
#include <wx/dialog.h>

#include "core/dictionaries/dictionary_export.h"
#include "core/dictionaries/dictionary_import.h"
#include "core/dictionaries/dictionary_import_check.h"

class wxButton;

// "Select import policy"; true with `policy` set when confirmed.
bool PromptImportPolicy(wxWindow* parent, DictionaryImportPolicy& policy);
// "Confirm replace all" for the word "fixtures" or "trusses"; true for Yes.
bool ConfirmReplaceAll(wxWindow* parent, const std::string& word);
// True without a question when nothing is missing or outside; else the answer.
bool ConfirmUnresolvedImportReferences(wxWindow* parent, const std::string& caption, const ImportReferenceCheck& check);
// "Copy referenced files too"; true when confirmed, with `copy` set.
bool PromptExportOptions(wxWindow* parent, const std::string& caption, bool& copy);
// True when the user chose "Export references only".
bool ConfirmReferencesOnlyExport(wxWindow* parent, const std::string& caption,
                                 const DictionaryFileReferenceCheck& check);

class DictionaryExportConflictDialog : public wxDialog {
public:
    DictionaryExportConflictDialog(wxWindow* parent, const wxString& caption, std::vector<ExportConflictRow>& rows);
    ~DictionaryExportConflictDialog() override;

    std::vector<ExportConflictRow>& GetRows() { return rows; }
    wxDataViewListCtrl* GetConflictList() const { return conflictList; }
    wxButton* GetSelectAllExistingButton() const { return selectAllExisting; }
    wxButton* GetSelectAllNewButton() const { return selectAllNew; }

    // Shows `rows` in the list; the two toggles of a row always disagree.
    void RefreshRows();
    // A click on either toggle chooses it; a ticked box stays ticked.
    void OnValueChanged(wxDataViewEvent& event);
    void OnSelectAllExisting(wxCommandEvent& event);
    void OnSelectAllNew(wxCommandEvent& event);

private:
    std::vector<ExportConflictRow> rows;
    wxDataViewListCtrl* conflictList = nullptr;
    wxButton* selectAllExisting = nullptr;
    wxButton* selectAllNew = nullptr;
    bool refreshing = false;  // the list's own change notices while it is refilled
};

// Finds the conflicts of an export with copying and, when there are any,
// lets the user decide; `accepted` false when the dialog was cancelled.
ExportConflictDecisions PromptExportConflicts(wxWindow* parent, const std::string& caption,
                                              const std::string& exportPath, const ExportFilePlan& plan);

// The export writers with copying' conflict question: false when nothing was
// written (also when the conflicts were cancelled).
bool WriteFixturesDictionaryExport(wxWindow* parent, const std::string& exportPath, const FixtureDictionary& dictionary,
                                   bool copy, DictionaryExportReport& report);
bool WriteTrussesDictionaryExport(wxWindow* parent, const std::string& exportPath, const TrussDictionary& dictionary,
                                  bool copy, DictionaryExportReport& report);
