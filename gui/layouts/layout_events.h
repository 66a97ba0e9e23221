#pragma once
// The events of the layouts list and the layout page viewer, which travel
// up to the main window.

#include <wx/event.h>

// The layouts list: a layout was selected (string: its name).
wxDECLARE_EVENT(EVT_LAYOUT_SELECTED, wxCommandEvent);
// The layout viewer has nothing more to render for the layout it was given
// (once per SetLayout): integer 1 when it rendered it, 0 when the page was
// left (hidden) or cannot render now. Whoever shows a busy status while the
// page renders ("Rendering layout...") takes it down on either.
wxDECLARE_EVENT(EVT_LAYOUT_RENDER_READY, wxCommandEvent);
// The user asked to edit the selected 2D view element of the shown layout.
wxDECLARE_EVENT(EVT_LAYOUT_EDIT_2D_VIEW, wxCommandEvent);
// A 2D view element was selected (integer: its id, above 0).
wxDECLARE_EVENT(EVT_LAYOUT_2D_VIEW_SELECTED, wxCommandEvent);
