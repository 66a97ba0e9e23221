#pragma once
// "Export Fixture", "Export Object" and "Export Truss": a list of names (the
// first one selected) from which the user picks the item to export. Read the
// name after OK; the dialogs change nothing themselves.

#include <string>
#include <vector>

#include <wx/dialog.h>

class wxListBox;

class ExportNameListDialog : public wxDialog {
public:
    // The selected name, UTF-8 as it was given; empty when none is selected.
    std::string GetSelectedName() const;
    wxListBox* GetList() const { return list_; }

protected:
    // `names` are UTF-8.
    ExportNameListDialog(wxWindow* parent, const wxString& title, const std::vector<std::string>& names);

private:
    wxListBox* list_ = nullptr;
};

class ExportFixtureDialog : public ExportNameListDialog {
public:
    ExportFixtureDialog(wxWindow* parent, const std::vector<std::string>& names);
};

class ExportObjectDialog : public ExportNameListDialog {
public:
    ExportObjectDialog(wxWindow* parent, const std::vector<std::string>& names);
};

class ExportTrussDialog : public ExportNameListDialog {
public:
    ExportTrussDialog(wxWindow* parent, const std::vector<std::string>& names);
};
