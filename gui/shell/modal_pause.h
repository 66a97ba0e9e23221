#pragma once
// Pausing the views that repaint continuously (the 3D viewport's ticker)
// while a modal dialog is up: the view installs what pauses and resumes it,
// a window that shows a modal dialog holds a ModalPause for as long as the
// dialog runs. Pauses nest; the views resume when the last one goes, also
// when the dialog ends by an exception. GUI thread only.

#include <functional>

namespace modal_pause {

// Called with true when the first pause starts and with false when the
// last one ends.
using Handler = std::function<void(bool paused)>;

// Installs the handler of `owner` (replacing any other). Installed while a
// pause is held, it is paused at once.
void Install(const void* owner, Handler handler);
// Removes the handler when it is `owner`'s (a view going does not take
// another's handler with it).
void Uninstall(const void* owner);
bool IsInstalled();
// True while at least one pause is held.
bool IsPaused();

// Holds a pause for its lifetime.
class ModalPause {
public:
    ModalPause();
    ~ModalPause();
    ModalPause(const ModalPause&) = delete;
    ModalPause& operator=(const ModalPause&) = delete;
};

}  // namespace modal_pause
