#pragma once
// The busy message of a long step on the GUI thread (such as the GDTF Share
// download), replaced as the steps go on.

#include <memory>

#include <wx/busyinfo.h>
#include <wx/string.h>

// Shows a new busy message with the text, puts it into the holder and only
// then destroys the one it held before; lets pending events run once.
void ReplaceBusyMessage(std::unique_ptr<wxBusyInfo>& holder, const wxString& text);
