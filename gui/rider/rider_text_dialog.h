#pragma once
// "Create scene from text": the modal dialog in which the user gathers the
// text of an equipment rider, typed or pasted, loaded from a rider file
// (.txt or .pdf, through the rider importer's text extraction), replaced by
// the built-in example, or reduced by the importer's filter. "Create"
// accepts the text; the dialog itself changes no scene data.

#include <string>

#include <wx/dialog.h>
#include <wx/string.h>

class wxStaticText;
class wxTextCtrl;

// Rider bytes as text: UTF-8, else (when that gives nothing for bytes that
// are not empty) ISO 8859-1. Empty only when both give nothing.
wxString DecodeRiderText(const std::string& bytes);
// The built-in example rider (every line ends with a line feed).
const std::string& RiderExampleText();

class RiderTextDialog : public wxDialog {
public:
    enum {
        ID_LoadRider = 10200,
        ID_UseExample = 10201,
        ID_ApplyFilter = 10202,
        ID_Create = 10203,
    };

    RiderTextDialog(wxWindow* parent, const wxString& initialText, const wxString& sourceName);

    // The accepted text (UTF-8), once "Create" ended the dialog with OK.
    const std::string& GetText() const { return acceptedText; }
    // What the import reads: the rider as it was before "Apply filter" when
    // the accepted text is still the filter's result (the import filters it
    // the same way and counts the lines it cannot use on the rider's own
    // lines), else the accepted text.
    const std::string& GetImportText() const;
    // The loaded rider file's name without its extension while the editor
    // holds a loaded file's text; otherwise empty.
    wxString GetSourceName() const;
    // The editor's whole text as UTF-8; false without an editor.
    bool ReadEditorText(std::string& text) const;

    wxTextCtrl* GetEditor() const { return textCtrl; }
    wxStaticText* GetStatusLabel() const { return statusLabel; }

private:
    void OnLoadRider(wxCommandEvent& event);
    void OnUseExample(wxCommandEvent& event);
    void OnApplyFilter(wxCommandEvent& event);
    void OnCreate(wxCommandEvent& event);
    void ShowSource();

    wxTextCtrl* textCtrl = nullptr;
    wxStaticText* statusLabel = nullptr;
    wxString sourceName;
    bool sourceIsFile = false;
    std::string acceptedText;
    // The editor's text before the last "Apply filter" and what the filter
    // put there.
    std::string unfilteredText;
    std::string filteredText;

    wxDECLARE_EVENT_TABLE();
};
