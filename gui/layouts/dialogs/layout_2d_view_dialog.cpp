#include "gui/viewer2d/viewer2d_panel.h"  // GL headers come first

#include "gui/layouts/dialogs/layout_2d_view_dialog.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "gui/panels/layer_panel.h"
#include "gui/panels/summary_panel.h"
#include "gui/shell/dialog_screen_fit.h"
#include "gui/viewer2d/viewer2d_render_panel.h"

namespace {
constexpr int kMinScalePercent = 25;
constexpr int kMaxScalePercent = 300;
constexpr int kSyncRetries = 3;

// Resynchronises the viewer with the scene and repaints it once it has a
// size; until then queued again on the viewer (a call queued on a window
// dies with it), while the shared counter allows.
void RunViewerSync(Viewer2DPanel* viewer, const std::shared_ptr<int>& retries) {
    const wxSize size = viewer->GetClientSize();
    if (size.GetWidth() >= 1 && size.GetHeight() >= 1) {
        viewer->SyncSelectionFromScene(true);
        viewer->Refresh(true);
        viewer->Update();
        return;
    }
    if (*retries < 1) {
        return;
    }
    --*retries;
    viewer->CallAfter([viewer, retries]() { RunViewerSync(viewer, retries); });
}
}  // namespace

Layout2DViewDialog::Layout2DViewDialog(wxWindow* parent, ConfigManager* layers, ConfigManager* summary)
    : wxDialog(parent, wxID_ANY, "2D View Editor", wxDefaultPosition, wxSize(1200, 800),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER) {
    constexpr int kBorder = 8;
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    viewer_ = new Viewer2DPanel(this, false, false, false);
    row->Add(viewer_, 1, wxEXPAND | wxALL, kBorder);
    renderPanel_ = new Viewer2DRenderPanel(this);
    // As wide as its controls need: narrower, the toolkit is handed spin
    // controls of a negative width.
    renderPanel_->SetMinSize(wxSize(std::max(240, renderPanel_->GetMinSize().GetWidth()), -1));
    row->Add(renderPanel_, 0, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, kBorder);
    auto* panes = new wxBoxSizer(wxVERTICAL);
    layerPanel_ = new LayerPanel(this, false, layers);
    layerPanel_->SetMinSize(wxSize(290, 220));
    panes->Add(layerPanel_, 1, wxEXPAND | wxBOTTOM, kBorder);
    summaryPanel_ = new SummaryPanel(this, layers, summary);
    // The editor's summary always counts the fixture types (its ticks hide
    // types from the view), whatever table page the main window shows.
    summaryPanel_->SetFollowsTablePage(false);
    summaryPanel_->SetMinSize(wxSize(290, 220));
    panes->Add(summaryPanel_, 1, wxEXPAND);
    row->Add(panes, 0, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, kBorder);
    top->Add(row, 1, wxEXPAND);

    auto* scaleRow = new wxBoxSizer(wxHORIZONTAL);
    scaleRow->Add(new wxStaticText(this, wxID_ANY, "Frame scale"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, kBorder);
    frameScale_ = new wxSlider(this, wxID_ANY, 100, kMinScalePercent, kMaxScalePercent, wxDefaultPosition,
                               wxDefaultSize, wxSL_HORIZONTAL);
    scaleRow->Add(frameScale_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, kBorder);
    frameScaleLabel_ = new wxStaticText(this, wxID_ANY, "100%");
    scaleRow->Add(frameScaleLabel_, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(scaleRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kBorder);

    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_OK, "OK"));
    buttons->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxALL, kBorder);

    SetSizer(top);
    SetMinSize(wxSize(1000, 700));
    SetSize(wxSize(1200, 800));
    // On a small screen the editor takes at most nine tenths of it, so that
    // OK and Cancel stay in reach; the plan takes what is left.
    gui::KeepDialogOnScreen(*this);

    Bind(wxEVT_BUTTON, &Layout2DViewDialog::OnOk, this, wxID_OK);
    Bind(wxEVT_BUTTON, &Layout2DViewDialog::OnCancel, this, wxID_CANCEL);
    frameScale_->Bind(wxEVT_SLIDER, &Layout2DViewDialog::OnFrameScaleChanged, this);
    Bind(wxEVT_SHOW, &Layout2DViewDialog::OnShow, this);
}

float Layout2DViewDialog::GetFrameScale() const { return viewer_ ? viewer_->GetLayoutFrameScale() : 1.0f; }

void Layout2DViewDialog::SetFrameScale(float scale) {
    if (viewer_) {
        viewer_->SetLayoutFrameScale(scale);
    }
    FollowViewerFrameScale();
    UpdateFrameScaleLabel();
}

void Layout2DViewDialog::OnOk(wxCommandEvent&) { EndModal(wxID_OK); }

void Layout2DViewDialog::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

void Layout2DViewDialog::OnFrameScaleChanged(wxCommandEvent&) {
    if (!viewer_ || !frameScale_) {
        return;
    }
    viewer_->SetLayoutFrameScale(static_cast<float>(frameScale_->GetValue()) / 100.0f);
    UpdateFrameScaleLabel();
}

void Layout2DViewDialog::UpdateFrameScaleLabel() {
    if (frameScaleLabel_ && frameScale_) {
        frameScaleLabel_->SetLabel(wxString::Format("%d%%", frameScale_->GetValue()));
    }
}

void Layout2DViewDialog::FollowViewerFrameScale() {
    if (viewer_ && frameScale_) {
        const long percent = std::lround(viewer_->GetLayoutFrameScale() * 100.0f);
        frameScale_->SetValue(static_cast<int>(std::clamp<long>(percent, kMinScalePercent, kMaxScalePercent)));
    }
}

void Layout2DViewDialog::OnShow(wxShowEvent& event) {
    event.Skip();
    if (event.IsShown() && !shownOnce_) {
        shownOnce_ = true;
        if (layerPanel_) {
            layerPanel_->ReloadLayers();
        }
        if (summaryPanel_) {
            summaryPanel_->ShowFixtureSummary();
        }
        if (viewer_) {
            SyncViewerWhenSized();
        }
    }
    FollowViewerFrameScale();
    UpdateFrameScaleLabel();
}

void Layout2DViewDialog::SyncViewerWhenSized() { RunViewerSync(viewer_, std::make_shared<int>(kSyncRetries)); }
