#pragma once
// Initialises the GUI framework's base library for the lifetime of the
// object (reference counted, so it also works inside the GUI test programs)
// and gives the application object a name, which the framework's standard
// paths use for the per-user data folder ("$HOME/.<name>" on Linux). The
// previous name is restored afterwards.

#include <wx/app.h>
#include <wx/init.h>
#include <wx/string.h>

namespace testsupport {

class ScopedWxApp {
public:
    explicit ScopedWxApp(const char* appName = "Corvalume") {
        if (wxAppConsole* app = wxAppConsole::GetInstance()) {
            previousName_ = app->GetAppName();
            app->SetAppName(wxString::FromUTF8(appName));
        }
    }
    ~ScopedWxApp() {
        if (wxAppConsole* app = wxAppConsole::GetInstance()) {
            app->SetAppName(previousName_);
        }
    }
    ScopedWxApp(const ScopedWxApp&) = delete;
    ScopedWxApp& operator=(const ScopedWxApp&) = delete;
    bool ok() const { return initializer_.IsOk() && wxAppConsole::GetInstance() != nullptr; }

private:
    wxInitializer initializer_;
    wxString previousName_;
};

}  // namespace testsupport
