#pragma once
// A step that must not freeze the window (a web request, say) runs on a
// worker thread while a small box shows what is going on, with a moving bar
// and a Cancel button. The other windows are disabled meanwhile, but the
// event loop goes on: windows repaint and timers fire. Cancel, Escape or
// the box's close button raise the flag handed to the work; the box then
// waits for the work to notice it and end. The box is closed (hidden at
// once) before the caller shows any message, so that nothing covers it.

#include <atomic>
#include <functional>
#include <memory>

#include <wx/string.h>

class wxDialog;
class wxWindow;
class wxWindowDisabler;

class WorkerProgress {
public:
    // The name of the box window, for finding it.
    static constexpr const char* kBoxName = "workerProgress";

    WorkerProgress(wxWindow* parent, const wxString& title);
    ~WorkerProgress();
    WorkerProgress(const WorkerProgress&) = delete;
    WorkerProgress& operator=(const WorkerProgress&) = delete;

    // Shows the box (if not shown yet) with this text and lets it paint,
    // for a short step the GUI thread does itself.
    void Show(const wxString& text);
    // Shows the text and runs the work on a worker thread until it ends.
    // False when the user cancelled (the work has ended then too). The work
    // must look at the flag often and must not touch any window.
    bool Run(const wxString& text, const std::function<void(const std::atomic<bool>& cancel)>& work);
    // Hides and destroys the box and enables the windows again.
    void Close();

    // The box while it is shown, else none.
    wxDialog* Box() const;

private:
    class BoxWindow;
    wxWindow* parent_;
    wxString title_;
    BoxWindow* box_ = nullptr;
    std::unique_ptr<wxWindowDisabler> disabler_;
};
