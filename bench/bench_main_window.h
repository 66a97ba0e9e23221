#pragma once
// main() of the benchmarks of the main window's commands: every dialog is
// answered Cancel (none may wait for a user), and after the run the main
// window is destroyed while the framework still runs. `beforeDestroy` runs
// first.

#include <functional>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>

#include "bench_gui_main.h"
#include "gui/mainwindow/mainwindow.h"

namespace bench {

class CancelDialogs : public wxModalDialogHook {
protected:
    int Enter(wxDialog*) override { return wxID_CANCEL; }
    void Exit(wxDialog*) override {}
};

// The main window of the run, made and shown on first use, with the
// start-up loading over.
inline MainWindow* ShownMainWindow() {
    static MainWindow* frame = [] {
        auto* window = new MainWindow("Corvalume");
        window->Show();
        window->SetStartupLoading(false);
        wxTheApp->Yield(true);
        return window;
    }();
    return frame;
}

inline int RunMainWindowBenchmarks(int argc, char** argv, const std::function<void()>& beforeDestroy = {}) {
    CancelDialogs dialogs;
    return RunGuiBenchmarks(
        argc, argv, [&dialogs] { dialogs.Register(); },
        [&dialogs, &beforeDestroy] {
            dialogs.Unregister();
            if (beforeDestroy)
                beforeDestroy();
            if (MainWindow* frame = MainWindow::Instance()) {
                frame->Destroy();
                wxTheApp->ProcessIdle();
            }
        });
}

}  // namespace bench
