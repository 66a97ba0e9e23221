/*
 * Defers scene view deliveries through the application's event queue, or runs them at once when no
 * application object exists.
 */
#include "gui/shell/scene_notice_turns.h"

#include <utility>

#include <wx/app.h>

#include "core/scene/scene_view_refresh.h"

void InstallSceneNoticeTurns() {
    scene_views::SetScheduler([](std::function<void()> deliver) {
        if (wxTheApp) {
            wxTheApp->CallAfter(std::move(deliver));
        } else {
            deliver();
        }
    });
}
