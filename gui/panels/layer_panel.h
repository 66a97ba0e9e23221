#pragma once
// The "Layers" pane: every layer of the scene with its visibility, its
// colour swatch and the current layer (the one new items go to) as the
// selected row; Add, Rename (activate a row) and Delete with their undo
// steps, a colour per layer from the row's context menu. "No Layer" is
// always the first row and can be neither renamed nor deleted.
//
// Every pane listens to the scene notice and lists the layers again after a
// change of the layers or the items (once per turn, and only while it is
// shown: a hidden pane catches up when it shows). Its own changes are
// written to the store and told through the notice, once each, with the
// pane as origin.

#include <cstdint>
#include <string>

#include <wx/dataview.h>
#include <wx/panel.h>

#include "core/scene/scene_view_refresh.h"
#include "gui/panels/pane_refresh.h"
#include "gui/shell/call_log.h"

class ConfigManager;

// (The former slot of the pane is still filled for callers that do not
// listen to the notice yet.)
class LayerPanel : public wxPanel, public scene_views::SceneViewListener {
public:
    // Without a ConfigManager the process-wide one is used. The Add and
    // Delete buttons only with `withButtons`.
    LayerPanel(wxWindow* parent, bool withButtons, ConfigManager* config);
    ~LayerPanel() override;

    // The registered pane (the main window's), or null.
    static LayerPanel* Instance();
    static void SetInstance(LayerPanel* panel);

    // Rebuilds every row now; a current layer that no longer exists falls
    // back to "No Layer".
    void ReloadLayers();
    // Layers, items or a new scene: the rows again (now while shown, else
    // when shown).
    void OnSceneChanged(const scene_views::SceneNotice& notice) override;
    // How often the rows were built (construction included).
    std::uint64_t GetRebuildCount() const { return rebuilds_; }

    // Hidden set of the row's layer follows its Visible box; both viewers
    // redraw. No undo step.
    void OnVisibilityToggled(wxDataViewEvent& event);
    // The selected row's layer becomes the current layer.
    void OnSelectionChanged(wxDataViewEvent& event);
    // Asks for a colour of the row's layer ("change layer color").
    void OnChangeLayerColor(wxDataViewEvent& event);
    // Asks for a new name of the row's layer ("rename layer").
    void OnRenameLayer(wxDataViewEvent& event);
    // Asks for the name of a new layer ("add layer").
    void OnAddLayer(wxCommandEvent& event);
    // Deletes the selected layer and, after asking, its items ("delete layer").
    void OnDeleteLayer(wxCommandEvent& event);

    void AutoSizeColumns();

    bool HasButtons() const { return withButtons_; }
    wxDataViewListCtrl* GetList() const {
        refresh_.Flush();
        return list_;
    }
    // The layer name of a row ("" outside the rows).
    std::string RowName(int row) const;
    // The operations other windows asked of the pane, by name.
    shell::CallLog calls;

private:
    ConfigManager& Config() const;
    void Rebuild();
    void AppendLayerRow(const std::string& name, bool visible);
    int RowOfEvent(const wxDataViewEvent& event) const;
    ConfigManager* config_;
    bool withButtons_;
    wxDataViewListCtrl* list_ = nullptr;
    std::uint64_t rebuilds_ = 0;
    bool rebuilding_ = false;
    // A rebuild asked for by a notice, done while the pane is shown.
    mutable side_panes::DeferredRefresh refresh_;
    scene_views::ScopedSubscription subscription_{this, scene_views::ViewOrder::Pane};
};
