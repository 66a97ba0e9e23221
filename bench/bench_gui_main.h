#pragma once
// main() of the benchmarks of windows: starts the GUI framework without a
// main loop (under an X server), runs the benchmarks and shuts the framework
// down. `beforeRun` and `afterRun` let a benchmark register hooks and
// destroy its windows while the framework still runs.

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

namespace bench {

class GuiBenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

inline int RunGuiBenchmarks(int argc, char** argv, const std::function<void()>& beforeRun = {},
                            const std::function<void()>& afterRun = {}) {
    ::setenv("GDK_BACKEND", "x11", 0);
    wxDisableAsserts();
    wxApp::SetInstance(new GuiBenchApp);
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv)) {
        std::fprintf(stderr, "cannot start the GUI framework (no display?)\n");
        return 1;
    }
    wxLog::EnableLogging(false);
    wxTheApp->CallOnInit();
    if (beforeRun)
        beforeRun();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (afterRun)
        afterRun();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}

}  // namespace bench
