/*
 * Builds a dialog with a plan viewer beside its render options, and lets the user choose an image
 * whose proportions are then measured. The dialog keeps a clamped frame scale and passes it on to
 * its viewer. The image prompt returns a path and ratio only after the file has loaded.
 */
#include "gui/standins/layout_dialogs.h"

#include <algorithm>

#include <wx/image.h>
#include <wx/log.h>
#include <wx/sizer.h>

#include "core/base/path_utils.h"
#include "core/base/wx_string_adapter.h"
#include "gui/shell/file_chooser.h"
#include "viewer2d/viewer2dpanel/viewer2d_render_panel.h"
#include "viewer2d/viewer2dpanel/viewer2d_panel.h"

Layout2DViewDialog::Layout2DViewDialog(wxWindow* parent, ConfigManager*, ConfigManager*)
    : wxDialog(parent, wxID_ANY, "2D View Editor", wxDefaultPosition, wxSize(900, 640),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    viewer_ = new Viewer2DPanel(this, false, false, true);
    renderPanel_ = new Viewer2DRenderPanel(this);
    // With proportion 1 the viewer takes the spare width, while the options panel at 0 keeps its
    // own.
    row->Add(viewer_, 1, wxEXPAND | wxALL, 4);
    row->Add(renderPanel_, 0, wxEXPAND | wxALL, 4);
    top->Add(row, 1, wxEXPAND);
    top->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizer(top);
}

void Layout2DViewDialog::SetFrameScale(float scale) {
    // A scale of 25 is stored as 10 and 0 as 0.1, so GetFrameScale can differ from what was passed
    // in.
    frameScale_ = std::clamp(scale, 0.1f, 10.0f);
    if (viewer_) {
        viewer_->SetLayoutFrameScale(frameScale_);
    }
}

std::optional<LayoutImageSelection> PromptForLayoutImage(wxWindow* parent, const wxString& title) {
    file_chooser::FileRequest request;
    request.title = title;
    request.wildcard = "Images (*.png;*.jpg;*.jpeg;*.bmp;*.gif)|*.png;*.jpg;*.jpeg;*.bmp;*.gif|All files (*.*)|*.*";
    request.mustExist = true;
    const std::optional<std::string> chosen = file_chooser::ChooseFile(parent, request);
    if (!chosen) {
        return std::nullopt;
    }
    wxImage image;
    {
        // Mutes wx logging until the block ends, so an unreadable image gives an empty result
        // without a message.
        wxLogNull quiet;
        if (!image.LoadFile(PathToWxString(PathFromUtf8(*chosen))) || image.GetHeight() <= 0) {
            return std::nullopt;
        }
    }
    LayoutImageSelection selection;
    selection.path = *chosen;
    // The height check above keeps this from dividing by zero; 1920 by 1080 gives about 1.78.
    selection.aspectRatio = static_cast<float>(image.GetWidth()) / static_cast<float>(image.GetHeight());
    return selection;
}
