#pragma once
// The start-up splash: a small borderless window with rounded corners that
// shows the product name and version, the logo and one status line while
// the application starts. There is at most one; everything runs on the GUI
// thread and repaints at once, since the event loop is not running yet.

#include <wx/bitmap.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxFrame;
class wxStaticText;

class SplashScreen {
public:
    // Creates and shows the splash unless one exists.
    static void Show();
    // Sets the status line and repaints; nothing without a splash.
    static void SetStatus(const wxString& text);
    // Destroys the splash, if any; later SetStatus calls do nothing.
    static void Close();
    // The logo: "Corvalume_logo.png" in the resources, else the 256-pixel
    // image of "Corvalume.ico", else the stock missing-image picture; at
    // most 180 pixels on its longer side.
    static wxBitmap LoadLogo();
    // WARN "Splash icon not found at '<path>'".
    static void WarnMissingIcon(const wxString& path);

    // The splash window and its status text, or null while none is shown.
    static wxFrame* GetWindow();
    static wxStaticText* GetStatusControl();

    // The size a logo of the given size is shown at: scaled down to 180
    // pixels on its longer side (each side truncated, at least 1), unchanged
    // when it is 180 or less or not a real size.
    static wxSize ScaledLogoSize(const wxSize& size);
};
