#pragma once
// "Edit Address": one DMX address as a universe and a channel text.

#include <wx/dialog.h>

class wxTextCtrl;

class AddressDialog : public wxDialog {
public:
    AddressDialog(wxWindow* parent, int universe, int channel);

    // The field read as a base-10 integer as far as it reads ("2x" gives
    // 2, "abc" 0).
    int GetUniverse() const;
    int GetChannel() const;

    wxTextCtrl* GetUniverseField() const { return universe_; }
    wxTextCtrl* GetChannelField() const { return channel_; }

private:
    wxTextCtrl* universe_ = nullptr;
    wxTextCtrl* channel_ = nullptr;
};

// A text read as wxString::ToLong reads it into a value that starts at 0:
// the value is kept whether or not the whole text was a number.
int ReadLeadingInteger(const wxString& text);
