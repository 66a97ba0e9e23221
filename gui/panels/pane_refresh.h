#pragma once
// A side pane's rebuild, done once per turn of the event loop however often
// the pane was asked for it within the turn (an undo reloads every table,
// and several of them ask the same pane), and not at all while the pane is
// hidden: a hidden pane rebuilds when it is shown again. Whoever reads the
// pane's rows in between (Flush) gets them rebuilt first, so what the pane
// hands out is always the scene's current state.

#include <functional>

class wxWindow;

namespace side_panes {

class DeferredRefresh {
public:
    // `rebuild` is the pane's own rebuild; the object belongs to `pane`
    // (a member of it) and posts its turns there.
    DeferredRefresh(wxWindow* pane, std::function<void()> rebuild);
    DeferredRefresh(const DeferredRefresh&) = delete;
    DeferredRefresh& operator=(const DeferredRefresh&) = delete;

    // Asks for a rebuild on the next turn of the event loop.
    void Request();
    // Rebuilds now when a rebuild is pending.
    void Flush();
    bool IsPending() const { return pending_; }

private:
    void OnTurn();

    wxWindow* pane_;
    std::function<void()> rebuild_;
    bool pending_ = false;
    bool turnPosted_ = false;
};

}  // namespace side_panes
