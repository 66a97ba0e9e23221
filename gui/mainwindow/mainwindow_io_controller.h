#pragma once
// The main window's MVR commands: Import MVR (with the window locked, a busy
// message and progress while the importer runs, freed while its GDTF
// conflict dialog is open), Export MVR, and opening the file named on the
// command line.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/busyinfo.h>
#include <wx/progdlg.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "mvr/import/mvr_importer.h"

class MainWindow;

// A busy message window showing the text.
std::unique_ptr<wxBusyInfo> MakeBusyInfo(const wxString& text);

// Status field 0 of the window, when it still exists and has a status bar,
// repainted at once.
void ShowImportStatus(const wxWeakRef<MainWindow>& window, const wxString& text);

// The state of one running import (an MVR or a rider import), shared with
// its progress reporter.
struct MvrImportState {
    wxWeakRef<MainWindow> window;
    std::unique_ptr<wxWindowDisabler> windowLock;
    std::unique_ptr<wxBusyInfo> busyMessage;
    std::unique_ptr<wxProgressDialog> progressDialog;
    // When the import began and when its progress was last shown: progress
    // is shown from kProgressDialogDelay on, at most once per
    // kProgressShowInterval.
    std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> lastShown;

    // The progress dialog, the busy message and the lock, in this order.
    void Release();
};

// An import shorter than this shows its busy message only: a progress
// dialog would cost more than the import.
inline constexpr std::chrono::milliseconds kProgressDialogDelay{250};
// Progress shown more often than this only slows the import down: every
// repaint of the window takes a turn of the event loop.
inline constexpr std::chrono::milliseconds kProgressShowInterval{100};

// Whether a report at `now` is shown: a report with a total from
// kProgressDialogDelay after the import began, then at most once per
// kProgressShowInterval (the last step of a total always, once a dialog
// shows); a report without a total at most once per interval.
bool ShouldShowImportProgress(const MvrImportState& state, int current, int total,
                              std::chrono::steady_clock::time_point now);

// One progress report of an import: with a total below 1 the progress
// dialog (when there is one) pulses and status field 0 shows
// "<prefix>: <message>"; otherwise the first such report replaces the busy
// message by a progress dialog with the title, the value is clamped to
// 0..total and the status reads "<prefix>: <message> (<value>/<total>)".
void ShowImportProgress(MvrImportState& state, const std::string& message, int current, int total,
                        const char* statusPrefix, const char* dialogTitle);

// The importer's progress callback: busy message, progress dialog and
// status text, each report shown when ShouldShowImportProgress says so; the
// conflict dialog's two messages free and lock the windows.
class MvrImportProgressReporter {
public:
    explicit MvrImportProgressReporter(MvrImportState& state) : state_(state) {}
    void operator()(const MvrImporter::ProgressState& progress) const;

private:
    MvrImportState& state_;
};

class MainWindowIoController {
public:
    explicit MainWindowIoController(MainWindow* frame) : frame_(frame) {}

    // File > Import MVR: the file dialog, then the confirmed import.
    void ImportMvr();
    // Opens the file named on the command line: ".cvlm" loads, ".mvr"
    // imports, others are refused. True when it was opened. During start-up
    // an error box waits until the main window has been placed.
    bool OpenStartupFile(const std::string& path, bool duringStartup = false);
    // File > Export MVR.
    void ExportMvr();

    // The files handed to OpenStartupFile, in order.
    const std::vector<std::string>& GetOpenedStartupFiles() const { return openedStartupFiles_; }

private:
    bool ConfirmAndImportMvr(const std::string& path);
    bool ImportMvrFromPath(const std::string& path);
    // An error message box centred on the main window; while a start-up
    // file is opened, on a later turn of the event loop, once the window
    // has been placed.
    void ShowErrorOnWindow(const wxString& message);

    MainWindow* frame_;
    bool startupMessagesDeferred_ = false;
    std::vector<std::string> openedStartupFiles_;
};
