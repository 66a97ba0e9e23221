#pragma once
// Fonts of layout texts, shared by the layout viewer, its dialogs, layout
// printing and the main window.

#include <wx/string.h>

// The face of the first installed font of the built-in candidate list
// ("Arial", then "Liberation Sans" and "DejaVu Sans"), found on the first call and kept for the process; empty when
// none is installed. GUI thread.
wxString GetDefaultFontFaceName();
