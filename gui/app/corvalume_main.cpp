// Process entry of the Corvalume application.
#include <cstdlib>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "core/base/process_memory.h"
#include "gui/app/myapp.h"

wxIMPLEMENT_APP_NO_MAIN(MyApp);

int main(int argc, char** argv) {
    ReturnLargeBlocksToSystem();
    // The OpenGL canvas of this platform's toolkit build is GLX only, so the
    // application runs through X11 (XWayland in a Wayland session).
    ::setenv("GDK_BACKEND", "x11", 0);
    wxDisableAsserts();
    wxLog::SetLogLevel(wxLOG_Info);
    return wxEntry(argc, argv);
}
