#pragma once
// The main window's commands run from another window (a viewer's Delete key
// runs the Delete command as the menu would): the main window registers its
// event handler; no window needs to know the main window itself.

class wxEvtHandler;

// Null clears the target.
void SetMainCommandTarget(wxEvtHandler* target);
// Runs the command of `id` (gui/shell/command_ids.h) as its menu item would;
// false when no main window is registered.
bool RunMainCommand(int id);
