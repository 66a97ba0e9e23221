#include "gui/panels/pane_refresh.h"

#include <utility>

#include <wx/window.h>

#include "core/base/open_trace.h"
#include "core/config/config_manager.h"

namespace side_panes {

DeferredRefresh::DeferredRefresh(wxWindow* pane, std::function<void()> rebuild, std::string paneName)
    : pane_(pane), rebuild_(std::move(rebuild)), paneName_(std::move(paneName)) {
    // A pane hidden while a rebuild was pending catches up when it shows.
    pane_->Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        if (event.IsShown()) {
            Flush();
        }
        event.Skip();
    });
}

void DeferredRefresh::Request() {
    pending_ = true;
    if (!turnPosted_) {
        turnPosted_ = true;
        // Posted to the pane: a pane destroyed first takes the call with it.
        pane_->CallAfter([this] { OnTurn(); });
    }
}

void DeferredRefresh::RebuildNowOrWhenShown() {
    pending_ = true;
    if (pane_->IsShown()) {
        Flush();
    }
}

void DeferredRefresh::OnTurn() {
    turnPosted_ = false;
    if (pane_->IsShown()) {
        Flush();
    }
}

void DeferredRefresh::Flush() {
    if (!pending_) {
        return;
    }
    pending_ = false;
    ++rebuilds_;
    rebuild_();
    if (!paneName_.empty() && !ConfigManager::Get().GetScene().fixtures.empty()) {
        open_trace::Mark(paneName_ + " pane filled");
    }
}

}  // namespace side_panes
