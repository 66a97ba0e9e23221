// Keeps the docked side panes of the main window inside the frame: when the
// frame gets smaller than the docks' sizes, the docks shrink in proportion
// so that the centre pane keeps a usable share and no pane is laid out
// outside the frame.
#pragma once

#include <functional>
#include <map>
#include <tuple>
#include <vector>

#include <wx/aui/aui.h>

// One dock's extent along the frame's width (left and right docks) or its
// height (top and bottom docks), with the least its panes need.
struct DockExtent {
    int size = 0;
    int minimum = 0;
};

// Shrinks the extents in proportion (never below their minimum) so that
// together they take at most `available` pixels; returns whether any
// changed.
bool ShrinkDockExtents(std::vector<DockExtent>& extents, int available);

class FittingAuiManager : public wxAuiManager {
public:
    FittingAuiManager(wxWindow* managedWindow, unsigned int flags);

    // Shrinks the side docks so that the centre keeps `centreShare` of the
    // client size in each direction (toolbar docks keep their size), and
    // lets them grow back to the size they had before the frame got small
    // (or the size the user gave them since); returns whether any dock
    // changed, after which the caller updates.
    bool FitDocks(const wxSize& client, double centreShare);

    // A top-level window whose client area is smaller than this is passing
    // through a size of the toolkit's own: its panes are not laid out in it.
    static inline const wxSize kLeastLaidOutSize{200, 150};

    // Called in the same turn as the user's rearranging of the panes with
    // the mouse ends (a sash dragged, a pane closed, docked or undocked), so
    // that every pane can be drawn at its new place at once.
    void SetRearrangedHandler(std::function<void()> handler) { rearranged_ = std::move(handler); }

private:
    void OnButtonUp(wxMouseEvent& event);

    std::function<void()> rearranged_;
    using DockKey = std::tuple<int, int, int>;  // direction, layer, row
    std::map<DockKey, int> wanted_;             // the size a dock has when there is room
    std::map<DockKey, int> fitted_;             // the size this manager last gave it
};
