#pragma once
// The event the application posts once to the main window after start-up:
// its string is the file to open (UTF-8), possibly empty.

#include <wx/event.h>

wxDECLARE_EVENT(EVT_PROJECT_LOADED, wxCommandEvent);
