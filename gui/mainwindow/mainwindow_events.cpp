/*
 * Defines the event type, which the header only declares, exactly once.
 */
#include "gui/mainwindow/mainwindow_events.h"

wxDEFINE_EVENT(EVT_PROJECT_LOADED, wxCommandEvent);
