/*
 * Defines the event type that the header declares for its users.
 */
#include "gui/dialogs/preferences_events.h"

wxDEFINE_EVENT(EVT_PREFERENCES_CHANGED, wxCommandEvent);
