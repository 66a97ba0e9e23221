#pragma once
// Least form of the "Preferences" dialog: an empty modal dialog with OK and
// Cancel. The full dialog applies and announces the changed preferences
// itself (EVT_PREFERENCES_CHANGED, preferences_events.h).

#include <wx/dialog.h>

class PreferencesDialog : public wxDialog {
public:
    explicit PreferencesDialog(wxWindow* parent);
};
