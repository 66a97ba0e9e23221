/*
 * Fills a single-choice list box from UTF-8 names and hands the chosen entry back as UTF-8; the
 * three dialogs at the end differ only in the title they pass to the shared base.
 */
#include "gui/dialogs/export_list_dialogs.h"

#include <wx/listbox.h>
#include <wx/sizer.h>

#include "gui/shell/wx_utf8.h"

ExportNameListDialog::ExportNameListDialog(wxWindow* parent, const wxString& title,
                                           const std::vector<std::string>& names)
    : wxDialog(parent, wxID_ANY, title) {
    wxArrayString entries;
    for (const std::string& name : names) {
        entries.Add(wxString::FromUTF8(name.data(), name.size()));
    }
    list_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(300, 240), entries, wxLB_SINGLE);
    // With no names the list stays empty and index 0 does not exist, so selecting it would be an
    // invalid index for wxListBox.
    if (!entries.IsEmpty()) {
        list_->SetSelection(0);
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(list_, 1, wxEXPAND | wxALL, 10);
    sizer->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(sizer);
}

std::string ExportNameListDialog::GetSelectedName() const {
    const int selection = list_->GetSelection();
    // wxNOT_FOUND is -1 and has to be caught before the cast below, which would turn it into a
    // huge index.
    if (selection == wxNOT_FOUND) {
        return {};
    }
    return WxToUtf8(list_->GetString(static_cast<unsigned int>(selection)));
}

ExportFixtureDialog::ExportFixtureDialog(wxWindow* parent, const std::vector<std::string>& names)
    : ExportNameListDialog(parent, "Export Fixture", names) {}

ExportObjectDialog::ExportObjectDialog(wxWindow* parent, const std::vector<std::string>& names)
    : ExportNameListDialog(parent, "Export Object", names) {}

ExportTrussDialog::ExportTrussDialog(wxWindow* parent, const std::vector<std::string>& names)
    : ExportNameListDialog(parent, "Export Truss", names) {}
