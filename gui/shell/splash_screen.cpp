/*
 * Builds the start-up window, shapes it with rounded corners and keeps it reachable through two
 * file-level pointers. Showing it loads the logo through a chain of fallbacks, scales that to a
 * limit and lays out title, logo and status line in a column. Status updates and closing act
 * through the pointers and do nothing while these are null, so callers need not know whether a
 * splash exists.
 */
#include "gui/shell/splash_screen.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <wx/artprov.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/iconbndl.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/region.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "core/base/file_utils.h"
#include "core/base/path_utils.h"
#include "core/config/project_utils.h"
#include "core/base/wx_string_adapter.h"
#include "gui/shell/shell_log.h"
#include "gui/shell/wx_utf8.h"

namespace {

constexpr const char* kProductName = "Corvalume";
constexpr const char* kProductVersion = "1.0.0";
constexpr int kLogoLimit = 180;

// Set together by Show and cleared together by Close. The status text is a descendant of the
// splash window and is destroyed with it, so neither pointer may outlive the other.
wxFrame* gSplash = nullptr;
wxStaticText* gStatus = nullptr;

// An invalid bitmap is returned before its size is asked for, and one within the limit skips the
// conversion to an image and back.
wxBitmap ScaleToLimit(const wxBitmap& bitmap) {
    if (!bitmap.IsOk()) {
        return bitmap;
    }
    const wxSize size(bitmap.GetWidth(), bitmap.GetHeight());
    const wxSize scaled = SplashScreen::ScaledLogoSize(size);
    if (scaled == size) {
        return bitmap;
    }
    wxImage image = bitmap.ConvertToImage();
    image.Rescale(scaled.GetWidth(), scaled.GetHeight(), wxIMAGE_QUALITY_HIGH);
    return wxBitmap(image);
}

}  // namespace

// One factor serves both sides, which keeps the proportions: 512 x 256 is scaled by 180/512 to 180
// x 90. The lower bound of 1 matters for very thin pictures: 1024 x 4 would truncate to a height
// of 0 and becomes 180 x 1 instead.
wxSize SplashScreen::ScaledLogoSize(const wxSize& size) {
    const int w = size.GetWidth();
    const int h = size.GetHeight();
    if (w < 1 || h < 1) {
        return size;
    }
    const int longer = std::max(w, h);
    if (longer <= kLogoLimit) {
        return size;
    }
    const double scale = static_cast<double>(kLogoLimit) / static_cast<double>(longer);
    const int sw = std::max(1, static_cast<int>(static_cast<double>(w) * scale));
    const int sh = std::max(1, static_cast<int>(static_cast<double>(h) * scale));
    return {sw, sh};
}

void SplashScreen::WarnMissingIcon(const wxString& path) {
    shell_log::Warn("Splash icon not found at '" + WxToUtf8(path) + "'");
}

// Each source is tried only while no valid bitmap has been found. Without a resources folder no
// file is looked up, and the warnings name a relative path instead. The result goes through
// ScaleToLimit whichever source supplied it.
wxBitmap SplashScreen::LoadLogo() {
    const std::filesystem::path resources = ProjectUtils::GetResourcesPath();
    wxBitmap logo;
    const std::filesystem::path logoPath =
        resources.empty() ? std::filesystem::path() : resources / "Corvalume_logo.png";
    if (!resources.empty() && core::IsRegularFile(logoPath)) {
        logo.LoadFile(PathToWxString(logoPath), wxBITMAP_TYPE_PNG);
    }
    if (!logo.IsOk()) {
        WarnMissingIcon(resources.empty() ? wxString("resources/Corvalume_logo.png") : PathToWxString(logoPath));
        const std::filesystem::path iconPath =
            resources.empty() ? std::filesystem::path() : resources / "Corvalume.ico";
        if (!resources.empty() && core::IsRegularFile(iconPath)) {
            const wxIconBundle bundle(PathToWxString(iconPath), wxBITMAP_TYPE_ICO);
            // The bundle may lack a 256-pixel image; the fallback flag then accepts the system
            // icon size.
            const wxIcon icon = bundle.GetIcon(wxSize(256, 256), wxIconBundle::FALLBACK_SYSTEM);
            if (icon.IsOk()) {
                logo = wxBitmap(icon);
            }
        } else {
            WarnMissingIcon(resources.empty() ? wxString("resources/Corvalume.ico") : PathToWxString(iconPath));
        }
    }
    if (!logo.IsOk()) {
        logo = wxArtProvider::GetBitmap(wxART_MISSING_IMAGE, wxART_OTHER, wxSize(256, 256));
    }
    return ScaleToLimit(logo);
}

void SplashScreen::Show() {
    if (gSplash) {
        return;
    }
    auto* frame = new wxFrame(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_SHAPED | wxFRAME_NO_TASKBAR);
    auto* panel = new wxPanel(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
    wxFont bold = panel->GetFont();
    bold.MakeBold();

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->AddStretchSpacer(1);
    auto* title = new wxStaticText(panel, wxID_ANY, wxString::Format("%s %s", kProductName, kProductVersion),
                                   wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    title->SetFont(bold);
    sizer->Add(title, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP | wxBOTTOM, 10);
    auto* logo = new wxStaticBitmap(panel, wxID_ANY, LoadLogo());
    sizer->Add(logo, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 10);
    // Wide enough for the longest start-up step, so a longer status line is
    // never cut when the splash does not grow.
    auto* status = new wxStaticText(panel, wxID_ANY, "Loading Corvalume...", wxDefaultPosition, wxDefaultSize,
                                    wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    status->SetFont(bold);
    // The width is the measured text plus 40 pixels, but at least 280; the height of -1 leaves
    // that side to the control.
    status->SetMinSize(
        wxSize(std::max(status->GetTextExtent("Running library bootstrap...").GetWidth() + 40, 280), -1));
    sizer->Add(status, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, 20);
    sizer->AddStretchSpacer(1);
    panel->SetSizer(sizer);
    sizer->Fit(panel);
    frame->SetClientSize(panel->GetBestSize());

    gSplash = frame;
    gStatus = status;

    const wxSize client = frame->GetClientSize();
    if (client.GetWidth() > 0 && client.GetHeight() > 0) {
        // The mask is white inside the rounded rectangle and black in the corners. The region
        // leaves black pixels out, which cuts the corners off the window.
        wxBitmap mask(client.GetWidth(), client.GetHeight());
        {
            // The inner block ends the DC's life before the region is built, because a bitmap
            // should not be read while it is still selected into a DC.
            wxMemoryDC dc(mask);
            dc.SetBackground(*wxBLACK_BRUSH);
            dc.Clear();
            dc.SetBrush(*wxWHITE_BRUSH);
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.DrawRoundedRectangle(0, 0, client.GetWidth(), client.GetHeight(), 16);
        }
        frame->SetShape(wxRegion(mask, *wxBLACK));
    }
    frame->Centre(wxBOTH);
    frame->Show();
    frame->Raise();
    frame->Update();
}

void SplashScreen::SetStatus(const wxString& text) {
    if (!gStatus) {
        return;
    }
    gStatus->SetLabel(text);
    // Refresh only marks the panel as needing a repaint; Update paints it now, while the caller
    // may go on keeping this thread busy.
    if (wxWindow* parent = gStatus->GetParent()) {
        parent->Layout();
        parent->Refresh();
        parent->Update();
    }
}

// Destroy may delete a top-level window later rather than at once, so the pointers are cleared
// here to stop any further use of it.
void SplashScreen::Close() {
    if (!gSplash) {
        return;
    }
    gSplash->Destroy();
    gSplash = nullptr;
    gStatus = nullptr;
}

wxFrame* SplashScreen::GetWindow() { return gSplash; }

wxStaticText* SplashScreen::GetStatusControl() { return gStatus; }
