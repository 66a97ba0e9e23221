#pragma once
// The "Summary" pane: the items of the scene counted by kind and type, one
// kind at a time (the one of the data page in view), named in the pane's
// caption ("Summary - Fixtures"). Fixture types can be hidden from the
// viewers (their rows turn red) or recoloured as a whole.
//
// The pane listens to the scene notice: the kind of the table page shown
// (unless the pane keeps one kind, as the 2D view editor's does), a change
// of the items of its kind, the units or a new scene rebuild its rows (once
// per turn, and only while shown). Its own changes are told through the
// notice with the pane as origin.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <wx/dataview.h>
#include <wx/panel.h>

#include "core/scene/scene_view_refresh.h"
#include "gui/panels/pane_refresh.h"
#include "gui/shell/call_log.h"

class ColorfulDataViewListStore;
class wxBoxSizer;
class ConfigManager;

// (The former slot of the pane is still filled for callers that do not
// listen to the notice yet.)
class SummaryPanel : public wxPanel, public scene_views::SceneViewListener {
public:
    // Fixture layout columns.
    enum FixtureColumn : unsigned int { kVisible = 0, kFixtureCount, kFixtureType, kColor };
    // Two-column layout columns.
    enum CountColumn : unsigned int { kCount = 0, kType };

    // `viewConfig` gives the scene and the hidden fixture types (the
    // process-wide ConfigManager when null); `projectConfig` takes colour
    // changes and their undo step (the view one when null).
    SummaryPanel(wxWindow* parent, ConfigManager* viewConfig, ConfigManager* projectConfig);
    ~SummaryPanel() override;

    static SummaryPanel* Instance();
    static void SetInstance(SummaryPanel* panel);

    // The caption names the kind at once; the rows are rebuilt on the next
    // turn of the event loop (once, for the kind asked for last), or when
    // the hidden pane is shown, or when someone reads them (the getters
    // below, FlushPendingRefresh).
    void ShowFixtureSummary();
    void ShowHoistSummary();
    void ShowTrussSummary();
    void ShowObjectSummary();
    void ShowSummary(SceneItemKind kind);
    // Rebuilds the rows asked for and not rebuilt yet.
    void FlushPendingRefresh() const { refresh_.Flush(); }
    void OnSceneChanged(const scene_views::SceneNotice& notice) override;
    // With `follows` (the default) the pane shows the kind of the table page
    // shown; without, it keeps the kind asked for last.
    void SetFollowsTablePage(bool follows) { followsTablePage_ = follows; }
    bool FollowsTablePage() const { return followsTablePage_; }
    // The kind whose rows are shown (or asked for).
    SceneItemKind GetShownKind() const { return requestedKind_; }
    // How often the rows were rebuilt.
    std::uint64_t GetRebuildCount() const { return refresh_.Rebuilds(); }
    // The pane caption "Summary - <text>" ("Summary" for the empty text),
    // when the panel is a pane of a pane manager.
    void SetCaption(const std::string& text);

    // Visible boxes of the fixture layout hide or show their type (no undo
    // step).
    void OnVisibleToggled(wxDataViewEvent& event);
    // Activating the Color cell of a fixture type recolours every fixture of
    // the type ("change fixture type color in project from summary").
    void OnItemActivated(wxDataViewEvent& event);
    void OnMouseMotion(wxMouseEvent& event);
    void OnMouseLeave(wxMouseEvent& event);
    void UpdateTooltipAt(const wxPoint& point);

    void AutoSizeColumns();

    wxDataViewListCtrl* GetList() const {
        refresh_.Flush();
        return list_;
    }
    ColorfulDataViewListStore* GetStore() const {
        refresh_.Flush();
        return store_;
    }
    bool IsCountLayout() const {
        refresh_.Flush();
        return countLayout_;
    }
    // How often the columns were built (the first layout included).
    int GetColumnBuilds() const {
        refresh_.Flush();
        return columnBuilds_;
    }
    const std::string& GetTooltipText() const { return tooltip_; }
    // The operations other windows asked of the pane, by name.
    shell::CallLog calls;

private:
    ConfigManager& ViewConfig() const;
    ConfigManager& ProjectConfig() const;
    void BindTableEvents();
    // Records the call, names the kind in the caption, asks for the rows.
    void RequestSummary(const char* call, SceneItemKind kind);
    // Names the kind in the caption and makes it the one shown.
    void SetKind(SceneItemKind kind);
    // Sets the pane caption when it differs.
    void SetPaneCaption(const wxString& caption);
    void RebuildRows();
    void FillTypeRows();
    void SetColumnLayout(bool countLayout);
    void FillCountRows(const std::map<std::string, int>& counts);
    void ApplyHiddenTypeMarks();
    void SetTooltipText(const std::string& text);
    std::string RowType(unsigned int row) const;

    ConfigManager* viewConfig_;
    ConfigManager* projectConfig_;
    wxBoxSizer* sizer_ = nullptr;
    wxDataViewListCtrl* list_ = nullptr;
    ColorfulDataViewListStore* store_ = nullptr;
    bool countLayout_ = true;
    int columnBuilds_ = 0;
    std::string tooltip_;
    // The colour text of each fixture row as shown.
    std::vector<std::string> shownColours_;
    SceneItemKind requestedKind_ = SceneItemKind::Fixture;
    bool followsTablePage_ = true;
    // Rebuilding is part of showing what was asked for, also from a getter.
    mutable side_panes::DeferredRefresh refresh_;
    scene_views::ScopedSubscription subscription_{this, scene_views::ViewOrder::Pane};
};
