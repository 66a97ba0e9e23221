#pragma once
// Turns of the event loop for the benchmarks that drive the real main
// window: one turn (deferred scene notices, pending events, idle handlers),
// turns until a condition holds, a fixed number of turns, and a menu command
// sent as the window's menu sends it.

#include <chrono>
#include <functional>
#include <thread>

#include <wx/app.h>

#include "core/scene/scene_view_refresh.h"
#include "gui/mainwindow/mainwindow.h"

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

}  // namespace bench
