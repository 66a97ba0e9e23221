#pragma once
// The pointer grab that a real button press brings. On X11 the server grabs
// the pointer for the pressed window from a button press until its release:
// the motions and the release reach that window even outside it. A drag
// that starts from such a press needs no grab of its own, and taking one
// (CaptureMouse) costs a round trip to the X server at every press. The
// toolkit reports the loss of its own grabs only; PressGrabWatch reports the
// loss of the press's grab (another grab of the application, the window
// hidden), so a drag can end as it does when its capture is lost.

#include <functional>

#include <wx/gdicmn.h>

class wxWindow;

namespace shell {

// Whether the mouse event being handled comes from a button press that the
// window system delivered to `window` (or a window inside it), whose pointer
// grab therefore holds the pointer for it until the release. False for an
// event built and sent by the program, and on toolkits without that grab.
bool PressHoldsPointer(const wxWindow& window);

// Asks the window system for every pointer motion over `window` instead of
// one motion per query of the pointer. With motion hints (the toolkit's
// default for every window) one motion arrives and the rest are dropped
// until the program asks where the pointer is: motions that come while a
// slow frame is drawn are lost, and a drag falls behind the pointer. False
// when the window has no toolkit window yet (call again once it is shown).
bool ReceiveEveryMotion(const wxWindow& window);
// The window has a toolkit window that asks for every motion.
bool ReceivesEveryMotion(const wxWindow& window);

// Watches the pointer grab of the press being handled.
class PressGrabWatch {
public:
    // `lost` runs when the watched grab breaks before the release.
    explicit PressGrabWatch(std::function<void()> lost);
    ~PressGrabWatch();
    PressGrabWatch(const PressGrabWatch&) = delete;
    PressGrabWatch& operator=(const PressGrabWatch&) = delete;

    // Starts watching when the event being handled is a press whose grab
    // holds the pointer for `window` (PressHoldsPointer); false, watching
    // nothing, otherwise: the caller then captures the mouse itself.
    bool Begin(const wxWindow& window);
    // Stops watching (the release came, or the drag ended otherwise).
    void End() { watching_ = false; }
    bool IsWatching() const { return watching_; }

private:
    static int OnGrabBroken(void* widget, void* event, void* self);

    std::function<void()> lost_;
    void* widget_ = nullptr;  // the toolkit widget the press came to
    unsigned long handler_ = 0;
    bool watching_ = false;
};

// Holds the pointer for a drag in `window`: every motion is asked for
// (ReceiveEveryMotion), and the grab of the press being handled holds the
// pointer when the window system gave one; otherwise the window captures
// the mouse. The toolkit's own capture asks for motion hints again, so it
// is taken only when no press grab holds the pointer. A broken press grab
// reaches the window as a capture-lost event, as a lost capture does.
class PointerHold {
public:
    explicit PointerHold(wxWindow& window);
    PointerHold(const PointerHold&) = delete;
    PointerHold& operator=(const PointerHold&) = delete;

    void Hold();
    void LetGo();

private:
    wxWindow& window_;
    PressGrabWatch pressGrab_;
};

// What the window system delivers to a window, for tests and benchmarks of
// mouse handling: the event goes through the toolkit's own dispatch, so the
// handlers see it as the event being handled. `at` is in the window's
// client pixels. False when the toolkit offers no such delivery.
enum class ToolkitPointerEvent {
    kLeftPress,
    kLeftRelease,
    kMotionWithLeftDown,
    kPointerGrabBroken,
    kKeyboardGrabBroken
};
bool DeliverToolkitPointerEvent(wxWindow& window, ToolkitPointerEvent kind, const wxPoint& at = wxPoint());

}  // namespace shell
