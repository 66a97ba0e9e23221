/*
 * Names the application and opens its main frame; returning true starts the event loop.
 */
#include "gui/myapp.h"

#include <wx/frame.h>

bool MyApp::OnInit() {
    SetAppName("Corvalume");
    SetVendorName("Halvenco");
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Corvalume", wxDefaultPosition, wxSize(1280, 800));
    frame->Show();
    return true;
}
