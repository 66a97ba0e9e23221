#include "gui/mainwindow/pane_fit.h"

#include <algorithm>

bool ShrinkDockExtents(std::vector<DockExtent>& extents, int available) {
    int total = 0;
    int floor = 0;
    for (const DockExtent& extent : extents) {
        total += extent.size;
        floor += std::min(extent.size, extent.minimum);
    }
    if (total <= available || total <= floor) {
        return false;
    }
    // What may go is shared in proportion to what each dock has above its
    // minimum.
    const double room = std::max(0, available - floor);
    const double spare = total - floor;
    bool changed = false;
    for (DockExtent& extent : extents) {
        const int least = std::min(extent.size, extent.minimum);
        const int size = least + static_cast<int>((extent.size - least) * room / spare);
        if (size != extent.size) {
            extent.size = size;
            changed = true;
        }
    }
    return changed;
}

namespace {

bool IsToolbarDock(const wxAuiDockInfo& dock) {
    return std::any_of(dock.panes.begin(), dock.panes.end(),
                       [](const wxAuiPaneInfo* pane) { return pane && pane->IsToolbar(); });
}

bool IsShownDock(const wxAuiDockInfo& dock) {
    return std::any_of(dock.panes.begin(), dock.panes.end(),
                       [](const wxAuiPaneInfo* pane) { return pane && pane->IsShown(); });
}

// The least extent the dock's shown panes need across the dock.
int DockMinimum(const wxAuiDockInfo& dock) {
    int least = 0;
    for (const wxAuiPaneInfo* pane : dock.panes) {
        if (pane && pane->IsShown()) {
            least = std::max(least, dock.IsHorizontal() ? pane->min_size.y : pane->min_size.x);
        }
    }
    return std::max(least, 40);
}

}  // namespace

FittingAuiManager::FittingAuiManager(wxWindow* managedWindow, unsigned int flags) : wxAuiManager(managedWindow, flags) {
    // While a frame is being shown the toolkit hands it a passing size of a
    // few pixels (its decoration alone) before its real one: panes laid out
    // in that would get sizes the toolkit cannot lay out their controls in.
    // Such a size is let pass; the real one that follows lays them out.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        const wxWindow* managed = GetManagedWindow();
        const wxSize client = managed ? managed->GetClientSize() : wxSize();
        if (managed && managed->IsTopLevel() &&
            (client.GetWidth() < kLeastLaidOutSize.GetWidth() || client.GetHeight() < kLeastLaidOutSize.GetHeight())) {
            return;
        }
        event.Skip();
    });
    Bind(wxEVT_LEFT_UP, &FittingAuiManager::OnButtonUp, this);
}

void FittingAuiManager::OnButtonUp(wxMouseEvent& event) {
    // The manager's own handling (it lays the panes out anew), then the
    // panes are drawn where they now are.
    const bool arranging = m_action != actionNone;
    wxAuiManager::OnLeftUp(event);
    if (arranging && rearranged_) {
        rearranged_();
    }
}

bool FittingAuiManager::FitDocks(const wxSize& client, double centreShare) {
    if (client.GetWidth() < kLeastLaidOutSize.GetWidth() || client.GetHeight() < kLeastLaidOutSize.GetHeight()) {
        return false;
    }
    bool changed = false;
    for (const bool horizontal : {false, true}) {
        std::vector<wxAuiDockInfo*> docks;
        std::vector<DockExtent> extents;
        int fixed = 0;
        for (std::size_t i = 0; i < m_docks.GetCount(); ++i) {
            wxAuiDockInfo& dock = m_docks.Item(i);
            if (dock.dock_direction == wxAUI_DOCK_CENTER || dock.IsHorizontal() != horizontal || !IsShownDock(dock) ||
                dock.size <= 0) {
                continue;
            }
            if (IsToolbarDock(dock)) {
                fixed += dock.size;
                continue;
            }
            // A size this manager did not give (the first layout, a sash the
            // user dragged, a perspective loaded) is the one the dock wants.
            const DockKey key{dock.dock_direction, dock.dock_layer, dock.dock_row};
            const auto fitted = fitted_.find(key);
            if (fitted == fitted_.end() || fitted->second != dock.size) {
                wanted_[key] = dock.size;
            }
            docks.push_back(&dock);
            extents.push_back({wanted_[key], DockMinimum(dock)});
        }
        const int length = horizontal ? client.GetHeight() : client.GetWidth();
        const int available = static_cast<int>((length - fixed) * (1.0 - centreShare));
        ShrinkDockExtents(extents, available);
        for (std::size_t i = 0; i < docks.size(); ++i) {
            wxAuiDockInfo& dock = *docks[i];
            fitted_[DockKey{dock.dock_direction, dock.dock_layer, dock.dock_row}] = extents[i].size;
            if (dock.size != extents[i].size) {
                dock.size = extents[i].size;
                changed = true;
            }
        }
    }
    return changed;
}
