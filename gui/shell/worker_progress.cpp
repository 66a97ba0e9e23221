/*
 * Runs work on a worker thread while the GUI thread sits in a nested event loop behind a small
 * dialog. Two atomics link the threads: the dialog raises the cancel flag for the work to read,
 * and the worker raises the done flag, which a timer polls to leave the loop. The dialog and the
 * window disabler stay in place between runs until Close.
 */
#include "gui/shell/worker_progress.h"

#include <thread>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/app.h>
#include <wx/utils.h>

namespace {
constexpr int kPollMilliseconds = 50;
}  // namespace

class WorkerProgress::BoxWindow : public wxDialog {
public:
    BoxWindow(wxWindow* parent, const wxString& title)
        : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxCAPTION | wxCLOSE_BOX, kBoxName) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        text_ = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(320, -1));
        gauge_ = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(320, -1));
        cancel_ = new wxButton(this, wxID_CANCEL, "Cancel");
        sizer->Add(text_, 0, wxEXPAND | wxALL, 10);
        sizer->Add(gauge_, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
        sizer->Add(cancel_, 0, wxALIGN_RIGHT | wxALL, 10);
        SetSizerAndFit(sizer);
        SetEscapeId(wxID_CANCEL);
        cancel_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RequestCancel(); });
        // The close is vetoed where possible and only asks for cancellation, because the nested
        // loop still uses the dialog.
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
            if (event.CanVeto()) {
                event.Veto();
            }
            RequestCancel();
        });
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
    }

    void SetText(const wxString& text) {
        text_->SetLabel(text);
        Layout();
    }

    // Runs the nested event loop until the work has ended.
    bool Wait(const std::atomic<bool>& done) {
        cancelled_ = false;
        cancel_->Enable();
        done_ = &done;
        wxGUIEventLoop loop;
        loop_ = &loop;
        timer_.Start(kPollMilliseconds);
        if (!done.load()) {
            loop.Run();
        }
        timer_.Stop();
        loop_ = nullptr;
        done_ = nullptr;
        return !cancelled_.load();
    }

    const std::atomic<bool>& CancelFlag() const { return cancelled_; }

private:
    // The done pointer is set only during Wait, so a click outside a run is ignored. Cancelling
    // does not leave the loop; that happens once the work has ended.
    void RequestCancel() {
        if (!done_) {
            return;
        }
        cancelled_ = true;
        cancel_->Disable();
        SetText("Cancelling...");
    }
    // The loop is left from the GUI thread, so the worker never touches it.
    void Tick() {
        gauge_->Pulse();
        if (done_ && done_->load() && loop_ && loop_->IsRunning()) {
            loop_->Exit();
        }
    }

    wxStaticText* text_;
    wxGauge* gauge_;
    wxButton* cancel_;
    wxTimer timer_;
    std::atomic<bool> cancelled_{false};
    const std::atomic<bool>* done_ = nullptr;
    wxGUIEventLoop* loop_ = nullptr;
};

WorkerProgress::WorkerProgress(wxWindow* parent, const wxString& title) : parent_(parent), title_(title) {}

WorkerProgress::~WorkerProgress() { Close(); }

void WorkerProgress::Show(const wxString& text) {
    if (!box_) {
        box_ = new BoxWindow(parent_, title_);
        box_->CentreOnParent();
    }
    box_->SetText(text);
    if (!box_->IsShown()) {
        box_->Show();
    }
    // The box is exempt from the disabler, which keeps its Cancel button usable.
    if (!disabler_) {
        disabler_ = std::make_unique<wxWindowDisabler>(box_);
    }
    box_->Raise();
    box_->Update();
}

bool WorkerProgress::Run(const wxString& text, const std::function<void(const std::atomic<bool>& cancel)>& work) {
    Show(text);
    std::atomic<bool> done{false};
    const std::atomic<bool>& cancel = box_->CancelFlag();
    std::thread worker([&work, &cancel, &done] {
        work(cancel);
        done = true;
        wxWakeUpIdle();
    });
    const bool completed = box_->Wait(done);
    // The thread holds references to locals of this call, so it must be joined before returning,
    // also after a cancel.
    worker.join();
    return completed;
}

// The disabler goes first, so that the other windows are enabled and can take the focus when the
// box hides.
void WorkerProgress::Close() {
    disabler_.reset();
    if (box_) {
        box_->Hide();
        box_->Destroy();
        box_ = nullptr;
    }
}

wxDialog* WorkerProgress::Box() const { return box_; }
