/*
 * Swaps busy messages, building the new one first so that a failure there leaves the holder
 * unchanged.
 */
#include "gui/shell/busy_message.h"

#include <wx/app.h>
#include <wx/utils.h>

void ReplaceBusyMessage(std::unique_ptr<wxBusyInfo>& holder, const wxString& text) {
    auto next = std::make_unique<wxBusyInfo>(text);
    std::unique_ptr<wxBusyInfo> previous = std::move(holder);
    holder = std::move(next);
    previous.reset();
    wxYieldIfNeeded();
}
