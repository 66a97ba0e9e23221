/*
 * Hands table code one asker to put its questions through: an installed one if there is one,
 * otherwise an asker built on wxWidgets modal dialogs. Each question blocks until the dialog
 * closes. Strings arrive as UTF-8, become wxString for the dialog, and typed text or a picked path
 * goes back as UTF-8.
 */
#include "gui/tables/table_asker.h"

#include <wx/choicdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include "gui/shell/wx_utf8.h"

namespace {

using gui::FromUtf8;

class DialogAsker : public ITableAsker {
public:
    std::optional<int> ChooseOne(wxWindow* parent, const std::string& message, const std::string& caption,
                                 const std::vector<std::string>& choices, int initial) override {
        wxArrayString items;
        for (const std::string& choice : choices)
            items.Add(FromUtf8(choice));
        wxSingleChoiceDialog dialog(parent, FromUtf8(message), FromUtf8(caption), items);
        // An index outside the list leaves the dialog's own selection alone: with three choices, 0
        // to 2 are applied, -1 and 3 are skipped.
        if (initial >= 0 && initial < static_cast<int>(items.size()))
            dialog.SetSelection(initial);
        if (dialog.ShowModal() != wxID_OK)
            return std::nullopt;
        return dialog.GetSelection();
    }
    std::optional<std::string> EnterText(wxWindow* parent, const std::string& message, const std::string& caption,
                                         const std::string& initial) override {
        wxTextEntryDialog dialog(parent, FromUtf8(message), FromUtf8(caption), FromUtf8(initial),
                                 wxOK | wxCANCEL | wxCENTRE);
        if (dialog.ShowModal() != wxID_OK)
            return std::nullopt;
        // OK on an emptied field returns an empty string, which callers can tell apart from the
        // nullopt of Cancel.
        return std::string(dialog.GetValue().ToUTF8());
    }
    bool AskYesNo(wxWindow* parent, const std::string& caption, const std::string& text) override {
        return wxMessageBox(FromUtf8(text), FromUtf8(caption), wxYES_NO | wxICON_QUESTION, parent) == wxYES;
    }
    std::optional<std::string> ChooseOpenFile(wxWindow* parent, const std::string& message, const std::string& folder,
                                              const std::string& wildcard) override {
        wxFileDialog dialog(parent, FromUtf8(message), FromUtf8(folder), wxEmptyString, FromUtf8(wildcard),
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() != wxID_OK)
            return std::nullopt;
        return std::string(dialog.GetPath().ToUTF8());
    }
    void Message(wxWindow* parent, const std::string& caption, const std::string& text, long style) override {
        wxMessageBox(FromUtf8(text), FromUtf8(caption), wxOK | style, parent);
    }
};

// Not owned; null means the built-in dialogs answer.
ITableAsker* gAsker = nullptr;

}  // namespace

namespace table_asker {
// The choice is made on each call, so a reference kept across a Set still leads to the earlier
// asker. The dialog asker is created on the first call and then reused.
ITableAsker& Get() {
    static DialogAsker dialogs;
    return gAsker ? *gAsker : dialogs;
}
void Set(ITableAsker* asker) { gAsker = asker; }
}  // namespace table_asker
