#pragma once
// The "2D View Editor": the plan a 2D view element of a layout shows,
// framed in a 2D viewer of its own beside its render options, the layer
// list and the fixture-type summary (whose ticks decide what the view
// hides), with a "Frame scale" slider for the page-frame guide. It stores
// nothing: the main window sets the viewer up before showing it, reads the
// viewer after OK and puts the earlier state back on Cancel.
//
// Its viewer and panes are not the registered ones; each listens to the
// scene notice for itself (the summary keeps showing the fixture types),
// so a tick in the editor's layer or summary pane reaches its own plan and
// every other view through the notice.

#include <wx/dialog.h>

class ConfigManager;
class LayerPanel;
class SummaryPanel;
class Viewer2DPanel;
class Viewer2DRenderPanel;
class wxShowEvent;
class wxSlider;
class wxStaticText;

class Layout2DViewDialog : public wxDialog {
public:
    // `layers` goes to the layer pane, both to the summary pane (the main
    // window passes the same configuration twice). Neither pane is
    // registered as the process-wide one.
    Layout2DViewDialog(wxWindow* parent, ConfigManager* layers, ConfigManager* summary);

    Viewer2DPanel* GetViewer() const { return viewer_; }
    Viewer2DRenderPanel* GetRenderPanel() const { return renderPanel_; }
    LayerPanel* GetLayerPanel() const { return layerPanel_; }
    SummaryPanel* GetSummaryPanel() const { return summaryPanel_; }
    wxSlider* GetFrameScaleSlider() const { return frameScale_; }
    wxStaticText* GetFrameScaleLabel() const { return frameScaleLabel_; }

    // The frame guide's scale as the viewer has it (1 without a viewer).
    float GetFrameScale() const;
    // Hands the scale to the viewer (taken only while a frame guide is
    // shown, clamped to 0.1..10) and moves the slider with it.
    void SetFrameScale(float scale);

    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnFrameScaleChanged(wxCommandEvent& event);
    void OnShow(wxShowEvent& event);

private:
    void UpdateFrameScaleLabel();
    void FollowViewerFrameScale();
    // Resynchronises the viewer with the scene once it has a size; tries
    // again on later turns of the event loop, three times at most.
    void SyncViewerWhenSized();

    Viewer2DPanel* viewer_ = nullptr;
    Viewer2DRenderPanel* renderPanel_ = nullptr;
    LayerPanel* layerPanel_ = nullptr;
    SummaryPanel* summaryPanel_ = nullptr;
    wxSlider* frameScale_ = nullptr;
    wxStaticText* frameScaleLabel_ = nullptr;
    bool shownOnce_ = false;
};
