#pragma once
// A side pane's rebuild, done once per turn of the event loop however often
// the pane was asked for it within the turn, and not at all while the pane
// is hidden: a hidden pane rebuilds when it is shown again. Whoever reads
// the pane's rows in between (Flush) gets them rebuilt first, so what the
// pane hands out is always the scene's current state.

#include <cstdint>
#include <functional>
#include <string>

class wxWindow;

namespace side_panes {

class DeferredRefresh {
public:
    // `rebuild` is the pane's own rebuild; the object belongs to `pane`
    // (a member of it) and posts its turns there.
    // `paneName` names the pane in the trace of an opening ("Layers").
    DeferredRefresh(wxWindow* pane, std::function<void()> rebuild, std::string paneName = std::string());
    DeferredRefresh(const DeferredRefresh&) = delete;
    DeferredRefresh& operator=(const DeferredRefresh&) = delete;

    // Asks for a rebuild on the next turn of the event loop.
    void Request();
    // Asks for a rebuild now when the pane is shown, else when it is shown
    // again (a scene notice arrives once per turn already).
    void RebuildNowOrWhenShown();
    // Rebuilds now when a rebuild is pending.
    void Flush();
    bool IsPending() const { return pending_; }
    // How often the pane was rebuilt through this object.
    std::uint64_t Rebuilds() const { return rebuilds_; }

private:
    void OnTurn();

    wxWindow* pane_;
    std::function<void()> rebuild_;
    std::string paneName_;
    bool pending_ = false;
    bool turnPosted_ = false;
    std::uint64_t rebuilds_ = 0;
};

}  // namespace side_panes
