#pragma once
#include <wx/app.h>

// The application object. Start-up opens the main frame.
class MyApp : public wxApp {
public:
    bool OnInit() override;
};

wxDECLARE_APP(MyApp);
