#pragma once
// The event the preferences dialog posts to the main window when a unit
// system changed.

#include <wx/event.h>

wxDECLARE_EVENT(EVT_PREFERENCES_CHANGED, wxCommandEvent);
