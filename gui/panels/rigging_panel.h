#pragma once
// The "Rigging" pane: per hanging position the counts and weights of its
// fixtures, trusses and hoists, the extra weight typed in by the user, the
// total and the rounded total with a five percent margin. Cells resting on
// missing weights or an unvalidated automatic extra weight are red and
// explain themselves in a tooltip. An edited extra weight is stored in
// "rigging_position_extra_weights_v1" and offers to recalculate the hoist
// loads of its position.
//
// The pane listens to the scene notice: fixtures, trusses, hoists, the
// units or a new scene rebuild its rows (once per turn, only while shown);
// an edited extra weight is told as a change of the hoists' rigging, with
// the pane as origin.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/dataview.h>
#include <wx/panel.h>

#include "core/scene/scene_view_refresh.h"
#include "gui/panels/pane_refresh.h"
#include "gui/shell/call_log.h"

class ColorfulDataViewListStore;

// (The former slot of the pane is still filled for callers that do not
// listen to the notice yet.)
class RiggingPanel : public wxPanel, public scene_views::SceneViewListener {
public:
    // Column indices.
    enum Column : unsigned int {
        kPosition = 0,
        kFixtures,
        kTrusses,
        kHoists,
        kFixtureWeight,
        kTrussWeight,
        kHoistWeight,
        kExtraWeight,
        kTotalWeight,
        kRoundedWeight,
        kColumnCount
    };

    explicit RiggingPanel(wxWindow* parent);
    ~RiggingPanel() override;

    static RiggingPanel* Instance();
    static void SetInstance(RiggingPanel* panel);
    // How the pane switches the main window's keyboard shortcuts off while
    // an extra weight is typed (installed by the main window; empty: none).
    using AcceleratorSwitch = std::function<void(bool enabled)>;
    static void SetAcceleratorSwitch(AcceleratorSwitch accelerators);

    // Rebuilds every row from the scene and the extra-weight setting, on the
    // next turn of the event loop (once however often it was asked within
    // the turn), or when the hidden pane is shown, or when someone reads the
    // rows (the getters below, FlushPendingRefresh).
    void RefreshData();
    // Rebuilds the rows now when a rebuild was asked for.
    void FlushPendingRefresh() const { refresh_.Flush(); }
    void OnSceneChanged(const scene_views::SceneNotice& notice) override;
    // How often the rows were rebuilt.
    std::uint64_t GetRebuildCount() const { return refresh_.Rebuilds(); }

    // An edited Extra Weight cell: its text is taken up on the next turn of
    // the event loop (the control is still inside its edit then).
    void OnValueChanged(wxDataViewEvent& event);
    // Activation or a context menu on the Extra Weight cell starts its edit.
    void OnItemActivated(wxDataViewEvent& event);
    void OnItemContextMenu(wxDataViewEvent& event);
    void OnEditingStarted(wxDataViewEvent& event);
    void OnEditingDone(wxDataViewEvent& event);
    void OnMouseMotion(wxMouseEvent& event);
    void OnMouseLeave(wxMouseEvent& event);

    // Stores the typed text as the extra weight of the row's position (a
    // text that is no weight changes nothing and shows the stored value
    // again), asks about the hoist loads of that position and tells the
    // change (the rows follow on the notice).
    void ApplyExtraWeightText(const std::string& position, const std::string& text);
    // The tooltip of the cell at a point of the list's client area.
    void UpdateTooltipAt(const wxPoint& point);

    wxDataViewListCtrl* GetList() const {
        refresh_.Flush();
        return list_;
    }
    ColorfulDataViewListStore* GetStore() const {
        refresh_.Flush();
        return store_;
    }
    const std::vector<std::string>& GetRowPositions() const {
        refresh_.Flush();
        return rowPositions_;
    }
    const std::string& GetTooltipText() const { return tooltip_; }
    bool AreAcceleratorsSuspended() const { return acceleratorsSuspended_; }
    // The operations other windows asked of the pane, by name.
    shell::CallLog calls;

private:
    void RebuildRows();
    // Binds the tooltip's motion and leave handlers to the list and its
    // child windows once (without `bind`: takes them away).
    void BindTooltipTracking(bool bind = true);
    void SetTooltipText(const std::string& text);
    void RetitleColumns();
    void StartExtraWeightEdit(const wxDataViewItem& item);

    wxDataViewListCtrl* list_ = nullptr;
    ColorfulDataViewListStore* store_ = nullptr;
    std::vector<std::string> rowPositions_;
    std::string tooltip_;
    bool acceleratorsSuspended_ = false;
    // Rebuilding is part of showing the rows, also from a getter.
    mutable side_panes::DeferredRefresh refresh_;
    scene_views::ScopedSubscription subscription_{this, scene_views::ViewOrder::Pane};
};
