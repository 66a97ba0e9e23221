/*
 * Defines the event types that the header only declares, once for the program.
 */
#include "gui/layouts/layout_events.h"

wxDEFINE_EVENT(EVT_LAYOUT_SELECTED, wxCommandEvent);
wxDEFINE_EVENT(EVT_LAYOUT_RENDER_READY, wxCommandEvent);
wxDEFINE_EVENT(EVT_LAYOUT_EDIT_2D_VIEW, wxCommandEvent);
wxDEFINE_EVENT(EVT_LAYOUT_2D_VIEW_SELECTED, wxCommandEvent);
