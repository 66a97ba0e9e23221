#pragma once
// Least form of the "Dictionary editor" over the fixtures and trusses
// dictionaries: an empty modal dialog with OK and Cancel.

#include <wx/dialog.h>

class DictionaryEditDialog : public wxDialog {
public:
    explicit DictionaryEditDialog(wxWindow* parent);
};
