#pragma once
// The application object: start-up with the splash screen, the hand-over of
// the start-up file or the last project to the main window, the record of
// the last dispatched event and the logging of exceptions that escape event
// handlers, and shutdown.

#include <exception>
#include <optional>
#include <string>

#include <wx/app.h>
#include <wx/weakref.h>

class MainWindow;

class MyApp : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;
    bool OnExceptionInMainLoop() override;
    void OnUnhandledException() override;
    int FilterEvent(wxEvent& event) override;
    // Every event handler runs through here, so an exception from a queued
    // event or a deferred call is handled like one from a window event.
    void CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const override;

    // "Last event: class=... type=... id=... object=..." of the most recent
    // event, empty before the first.
    const std::string& GetLastEvent() const { return lastEvent_; }

private:
    std::string lastEvent_;
};

wxDECLARE_APP(MyApp);

// The "Last event: ..." line of an event.
std::string DescribeEventForLog(const wxEvent& event);

// Posts EVT_PROJECT_LOADED with the path to the window, at most once per
// process (whoever asks); nothing when the window is gone.
void PostProjectLoadedEvent(const wxWeakRef<MainWindow>& window, const std::string& path);
// Forgets that the event was posted (tests only).
void ResetProjectLoadedPostedForTesting();

// Hands the start-up over to the main window: the command-line file through
// EVT_PROJECT_LOADED, else the last project through
// MainWindow::LoadStartupProjectFromPath on the next turn of the event loop,
// else EVT_PROJECT_LOADED with an empty path.
void HandOverStartupProject(const wxWeakRef<MainWindow>& window, const std::optional<std::string>& startupFile,
                            const std::optional<std::string>& lastProject);

// Start-up: queues the removal of the scratch folders that runs which ended
// without cleaning up left in the temporary folder (in the background).
void SweepAbandonedScratchFolders();
// End of the program: removes this run's scratch folders, the last scene's
// included, and waits until they are gone.
void RemoveScratchFoldersAtExit();

// Logs the prefix and the message, then "Stack trace:\n" and at most 200
// frames of the calling thread.
void LogExceptionWithStack(const std::exception& error, const std::string& prefix);

// Run inside a catch: log the current exception as an exception that
// escaped an event handler. True keeps the main loop running (standard
// exceptions), false ends it (anything else).
bool LogMainLoopException(const std::string& lastEvent);
// Run inside a catch: log an exception that left the main loop.
void LogUnhandledException(const std::string& lastEvent);
