/*
 * Sends menu commands by id to one registered, unowned handler; RunMainCommand returns true once
 * the event is sent, whether or not anything handled it.
 */
#include "gui/shell/main_commands.h"

#include <wx/event.h>

namespace {
wxEvtHandler* gTarget = nullptr;
}

void SetMainCommandTarget(wxEvtHandler* target) { gTarget = target; }

bool RunMainCommand(int id) {
    if (!gTarget) {
        return false;
    }
    wxCommandEvent command(wxEVT_MENU, id);
    command.SetEventObject(gTarget);
    gTarget->ProcessEvent(command);
    return true;
}
