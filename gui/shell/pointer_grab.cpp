/*
 * Keeps pointer events coming to a window during a drag. PointerHold first asks for unthinned
 * motion, then relies on the grab that a real GTK press already holds, with PressGrabWatch
 * listening for its loss, and captures the mouse only when there is no such press. A broken press
 * grab reaches the window as a wxMouseCaptureLostEvent, the same event as for a lost capture.
 * Outside GTK the watch never starts, so holding means capturing. DeliverToolkitPointerEvent sends
 * constructed events through GTK's own dispatch.
 */
#include "gui/shell/pointer_grab.h"

#include <utility>

#include <wx/window.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace shell {

#ifdef __WXGTK__

namespace {

// The toolkit widget of a window, and the window its events come to.
GtkWidget* WidgetOf(const wxWindow& window) { return window.GetHandle(); }

// Prefers the window wxWidgets draws on; the widget's own window is null until the widget is
// realized, and callers check for that.
GdkWindow* EventWindowOf(const wxWindow& window) {
    if (GdkWindow* drawing = window.GTKGetDrawingWindow())
        return drawing;
    GtkWidget* widget = WidgetOf(window);
    return widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
}

// The widget a real press being handled came to, inside `window`; null
// when the event being handled is no such press.
GtkWidget* PressWidget(const wxWindow& window) {
    GtkWidget* own = WidgetOf(window);
    if (own == nullptr)
        return nullptr;
    // GTK returns a copy of the event, so every path after the null check has to reach
    // gdk_event_free.
    GdkEvent* current = gtk_get_current_event();
    if (current == nullptr)
        return nullptr;
    GtkWidget* pressed = nullptr;
    // Events marked send_event did not come from a device press, so no pointer grab comes with
    // them.
    if (current->type == GDK_BUTTON_PRESS && !current->button.send_event) {
        GtkWidget* widget = gtk_get_event_widget(current);
        if (widget != nullptr && (widget == own || gtk_widget_is_ancestor(widget, own)))
            pressed = widget;
    }
    gdk_event_free(current);
    return pressed;
}

}  // namespace

bool PressHoldsPointer(const wxWindow& window) { return PressWidget(window) != nullptr; }

bool ReceiveEveryMotion(const wxWindow& window) {
    GdkWindow* target = EventWindowOf(window);
    if (target == nullptr)
        return false;
    const GdkEventMask mask = gdk_window_get_events(target);
    // With the hint bit set GDK may hold back further motion events until the position is queried.
    // Only that bit is cleared; the rest of the mask stays.
    if ((mask & GDK_POINTER_MOTION_HINT_MASK) != 0)
        gdk_window_set_events(target, static_cast<GdkEventMask>(mask & ~GDK_POINTER_MOTION_HINT_MASK));
    return true;
}

bool ReceivesEveryMotion(const wxWindow& window) {
    GdkWindow* target = EventWindowOf(window);
    return target != nullptr && (gdk_window_get_events(target) & GDK_POINTER_MOTION_HINT_MASK) == 0;
}

PressGrabWatch::PressGrabWatch(std::function<void()> lost) : lost_(std::move(lost)) {}

PressGrabWatch::~PressGrabWatch() {
    // The widget belongs to the window that owns this watch and outlives it.
    if (widget_ != nullptr && handler_ != 0)
        g_signal_handler_disconnect(widget_, handler_);
}

// Works only while a press is being handled, as PressWidget looks at GTK's current event. Returns
// false otherwise, and the caller has to hold the pointer another way.
bool PressGrabWatch::Begin(const wxWindow& window) {
    GtkWidget* widget = PressWidget(window);
    if (widget == nullptr) {
        // An earlier signal connection may stay in place; with this flag down OnGrabBroken ignores
        // it.
        watching_ = false;
        return false;
    }
    // A repeated press on the same widget reuses its connection. For another widget the old one is
    // disconnected first, so that at most one is held.
    if (widget != widget_) {
        if (widget_ != nullptr && handler_ != 0)
            g_signal_handler_disconnect(widget_, handler_);
        widget_ = widget;
        handler_ = g_signal_connect(widget, "grab-broken-event", G_CALLBACK(&PressGrabWatch::OnGrabBroken), this);
    }
    watching_ = true;
    return true;
}

int PressGrabWatch::OnGrabBroken(void*, void* event, void* self) {
    auto* watch = static_cast<PressGrabWatch*>(self);
    const auto* broken = static_cast<const GdkEventGrabBroken*>(event);
    // Keyboard grabs break independently of the pointer and do not end the hold.
    if (watch->watching_ && !broken->keyboard) {
        // Cleared before the callback, so one press reports its loss at most once and a watch
        // begun inside the callback is not switched off afterwards.
        watch->watching_ = false;
        if (watch->lost_)
            watch->lost_();
    }
    return FALSE;  // the toolkit's own handling goes on
}

// Returns false when the window has no GDK window yet. The handlers run inside this call, before
// it returns.
bool DeliverToolkitPointerEvent(wxWindow& window, ToolkitPointerEvent kind, const wxPoint& at) {
    GdkWindow* target = EventWindowOf(window);
    if (target == nullptr)
        return false;
    GdkDisplay* display = gdk_window_get_display(target);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    // Every event gets a time of its own: the toolkit layer drops an event
    // equal to the one before it.
    static guint32 time = 0;
    ++time;
    GdkEvent* event = nullptr;
    switch (kind) {
    case ToolkitPointerEvent::kLeftPress:
    case ToolkitPointerEvent::kLeftRelease:
        event = gdk_event_new(kind == ToolkitPointerEvent::kLeftPress ? GDK_BUTTON_PRESS : GDK_BUTTON_RELEASE);
        event->button.x = at.x;
        event->button.y = at.y;
        event->button.button = 1;
        // The state describes the buttons as they were just before the event: none for a press,
        // button 1 for its release.
        event->button.state = kind == ToolkitPointerEvent::kLeftPress ? 0 : GDK_BUTTON1_MASK;
        event->button.time = time;
        break;
    case ToolkitPointerEvent::kMotionWithLeftDown:
        event = gdk_event_new(GDK_MOTION_NOTIFY);
        event->motion.x = at.x;
        event->motion.y = at.y;
        event->motion.state = GDK_BUTTON1_MASK;
        event->motion.time = time;
        break;
    case ToolkitPointerEvent::kPointerGrabBroken:
    case ToolkitPointerEvent::kKeyboardGrabBroken:
        event = gdk_event_new(GDK_GRAB_BROKEN);
        event->grab_broken.keyboard = kind == ToolkitPointerEvent::kKeyboardGrabBroken;
        event->grab_broken.implicit = kind == ToolkitPointerEvent::kPointerGrabBroken;
        break;
    }
    // Freeing the event releases its window, so the event needs a reference of its own.
    event->any.window = GDK_WINDOW(g_object_ref(target));
    // Left unmarked so that PressWidget takes a delivered press for a real one.
    event->any.send_event = FALSE;
    gdk_event_set_device(event, pointer);
    gdk_event_set_source_device(event, pointer);
    gtk_main_do_event(event);
    gdk_event_free(event);
    return true;
}

#else

bool PressHoldsPointer(const wxWindow&) { return false; }

bool ReceiveEveryMotion(const wxWindow&) { return false; }

bool ReceivesEveryMotion(const wxWindow&) { return false; }

PressGrabWatch::PressGrabWatch(std::function<void()> lost) : lost_(std::move(lost)) {}

PressGrabWatch::~PressGrabWatch() = default;

// Refusing here makes PointerHold::Hold fall through to CaptureMouse.
bool PressGrabWatch::Begin(const wxWindow&) {
    watching_ = false;
    return false;
}

int PressGrabWatch::OnGrabBroken(void*, void*, void*) { return 0; }

bool DeliverToolkitPointerEvent(wxWindow&, ToolkitPointerEvent, const wxPoint&) { return false; }

#endif

// The callback uses this object and the window by reference, so both have to stay in place while
// the watch can fire.
PointerHold::PointerHold(wxWindow& window)
    : window_(window), pressGrab_([this] {
          wxMouseCaptureLostEvent lost(window_.GetId());
          lost.SetEventObject(&window_);
          window_.GetEventHandler()->ProcessEvent(lost);
      }) {}

void PointerHold::Hold() {
    ReceiveEveryMotion(window_);
    // Calling Hold again with the capture held changes nothing but the motion mask.
    if (window_.HasCapture())
        return;
    // A press from the window system holds the pointer until its release;
    // a grab of our own would cost a round trip to the X server.
    if (pressGrab_.Begin(window_))
        return;
    // Reached when no real press is being handled, for example when a hold starts from a key or a
    // timer.
    window_.CaptureMouse();
}

// Covers both ways of holding and may be called when neither is active; the check matters because
// wxWidgets asserts on releasing a capture that is not held.
void PointerHold::LetGo() {
    pressGrab_.End();
    if (window_.HasCapture())
        window_.ReleaseMouse();
}

}  // namespace shell
