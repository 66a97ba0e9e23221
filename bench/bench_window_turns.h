#pragma once
// Turns of the event loop for the benchmarks that drive the real main
// window: one turn (deferred scene notices, pending events, idle handlers),
// turns until a condition holds, a fixed number of turns, a menu command
// sent as the window's menu sends it, and a print command run to its PDF.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>

#include <wx/app.h>

#include "core/base/path_utils.h"
#include "core/scene/scene_view_refresh.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/mainwindow_print.h"
#include "gui/mainwindow/project_io.h"
#include "viewer2d/pdf/print_jobs.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline void Turn() {
    scene_views::Flush();
    wxTheApp->Yield(true);
    wxTheApp->ProcessIdle();
}

// Runs the event loop until `done` holds (or limitMs went by); false on
// timeout.
inline bool PumpUntil(const std::function<bool()>& done, double limitMs = 30000.0) {
    const Clock::time_point start = Clock::now();
    while (!done()) {
        if (MsSince(start) > limitMs) {
            return false;
        }
        Turn();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline void Pump(int turns) {
    for (int i = 0; i < turns; ++i) {
        Turn();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

inline void Command(MainWindow* frame, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(event);
}

// The milliseconds from a print command to its PDF written at `pdf` and its
// job ended (a layout print prepares its page over several turns first); a
// negative value when it did not end or wrote nothing.
inline double TimedPrint(MainWindow* frame, int id, const std::filesystem::path& pdf) {
    std::error_code ec;
    std::filesystem::remove(pdf, ec);
    project_io::SetFileChooser(
        [&pdf](wxWindow*, const project_io::FileRequest&) { return std::optional(PathToUtf8String(pdf)); });
    const Clock::time_point start = Clock::now();
    Command(frame, id);
    const bool finished = PumpUntil(
        [frame, &pdf] {
            return !LayoutPrintIsBeingPrepared() && !frame->GetPrintJobs().HasRunningJobs() &&
                   std::filesystem::exists(pdf);
        },
        30000.0);
    const double ms = MsSince(start);
    project_io::SetFileChooser({});
    return finished ? ms : -1.0;
}

}  // namespace bench
