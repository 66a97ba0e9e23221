#include "gui/layouts/layout_events.h"

wxDEFINE_EVENT(EVT_LAYOUT_SELECTED, wxCommandEvent);
wxDEFINE_EVENT(EVT_LAYOUT_RENDER_READY, wxCommandEvent);
wxDEFINE_EVENT(EVT_LAYOUT_VIEW_EDIT_REQUESTED, wxCommandEvent);
wxDEFINE_EVENT(EVT_LAYOUT_VIEW_SELECTED, wxCommandEvent);
