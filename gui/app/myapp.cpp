#include "gui/app/myapp.h"

#include <atomic>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/stackwalk.h>
#include <wx/stdpaths.h>
#include <wx/sysopt.h>

#include "core/config/config_manager.h"
#include "core/config/credential_store.h"
#include "core/layouts/layout_collection.h"
#include "core/base/logger.h"
#include "core/base/open_trace.h"
#include "core/base/scratch_folders.h"
#include "core/config/project_utils.h"
#include "gui/dialogs/gdtf_conflict_dialog.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/mainwindow_events.h"
#include "gui/shell/framework_log.h"
#include "gui/shell/scene_notice_turns.h"
#include "gui/rider/rider_importer_text.h"
#include "gui/shell/shell_log.h"
#include "gui/shell/splash_screen.h"
#include "gui/tables/table_print.h"
#include "gui/app/startup_arguments.h"
#include "gui/console/console_panel.h"
#include "gui/shell/wx_utf8.h"
#include "mvr/project/mvr_project_io.h"

namespace {

std::atomic<bool> gProjectLoadedPosted{false};

constexpr std::size_t kMaxStackFrames = 200;

class StackWalker : public wxStackWalker {
public:
    std::string text;

protected:
    void OnStackFrame(const wxStackFrame& frame) override {
        text += WxToUtf8(frame.GetName());
        text += " (";
        text += WxToUtf8(frame.GetFileName());
        text += ":";
        text += std::to_string(frame.HasSourceLocation() ? frame.GetLine() : 0);
        text += ")\n";
    }
};

std::string CurrentFolderUtf8() {
    const wxString folder = wxFileName::GetCwd();
    return WxToUtf8(folder);
}

}  // namespace

std::string DescribeEventForLog(const wxEvent& event) {
    const wxClassInfo* eventClass = event.GetClassInfo();
    const wxString className = eventClass ? wxString(eventClass->GetClassName()) : wxString("UnknownEvent");
    wxString objectName = "None";
    if (wxObject* object = event.GetEventObject()) {
        const wxClassInfo* objectClass = object->GetClassInfo();
        objectName = objectClass ? wxString(objectClass->GetClassName()) : wxString("UnknownObject");
    }
    const wxString line = wxString::Format("Last event: class=%s type=%d id=%d object=%s", className,
                                           static_cast<int>(event.GetEventType()), event.GetId(), objectName);
    const wxScopedCharBuffer narrow = line.mb_str(wxConvLibc);
    return std::string(narrow.data(), narrow.length());
}

void PostProjectLoadedEvent(const wxWeakRef<MainWindow>& window, const std::string& path) {
    MainWindow* target = window.get();
    if (!target) {
        return;
    }
    bool expected = false;
    if (!gProjectLoadedPosted.compare_exchange_strong(expected, true)) {
        return;
    }
    wxCommandEvent event(EVT_PROJECT_LOADED, 0);
    event.SetInt(0);
    event.SetExtraLong(0);
    event.SetString(wxString::FromUTF8(path));
    target->GetEventHandler()->QueueEvent(event.Clone());
}

void ResetProjectLoadedPostedForTesting() { gProjectLoadedPosted = false; }

void HandOverStartupProject(const wxWeakRef<MainWindow>& window, const std::optional<std::string>& startupFile,
                            const std::optional<std::string>& lastProject) {
    if (startupFile && window) {
        PostProjectLoadedEvent(window, *startupFile);
    } else if (lastProject) {
        if (MainWindow* target = window.get()) {
            const wxWeakRef<MainWindow> weak = window;
            const std::string path = *lastProject;
            target->CallAfter([weak, path] {
                if (MainWindow* frame = weak.get()) {
                    frame->LoadStartupProjectFromPath(path);
                }
            });
        }
    } else if (window) {
        PostProjectLoadedEvent(window, "");
    }
}

void LogExceptionWithStack(const std::exception& error, const std::string& prefix) {
    shell_log::Info(prefix + error.what());
    StackWalker walker;
    walker.Walk(1, kMaxStackFrames);
    if (!walker.text.empty()) {
        shell_log::Info("Stack trace:\n" + walker.text);
    }
}

bool LogMainLoopException(const std::string& lastEvent) {
    const std::string prefix = "Unhandled exception in main loop: ";
    try {
        throw;
    } catch (const std::bad_alloc& error) {
        shell_log::Info("Unhandled exception in main loop: bad allocation.");
        if (!lastEvent.empty()) {
            shell_log::Info(lastEvent);
        }
        LogExceptionWithStack(error, prefix);
        return true;
    } catch (const std::exception& error) {
        if (!lastEvent.empty()) {
            shell_log::Info(lastEvent);
        }
        LogExceptionWithStack(error, prefix);
        return true;
    } catch (...) {
        shell_log::Info("Unhandled exception in main loop: unknown error.");
        return false;
    }
}

void LogUnhandledException(const std::string& lastEvent) {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        shell_log::Info("Unhandled exception: bad allocation.");
        if (!lastEvent.empty()) {
            shell_log::Info(lastEvent);
        }
    } catch (const std::exception& error) {
        if (!lastEvent.empty()) {
            shell_log::Info(lastEvent);
        }
        LogExceptionWithStack(error, "Unhandled exception: ");
    } catch (...) {
        shell_log::Info("Unhandled exception: unknown error.");
    }
}

void SweepAbandonedScratchFolders() {
    std::error_code noTemp;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(noTemp);
    if (!noTemp) {
        scratch_folders::SweepAbandonedInBackground(temp);
    }
}

void RemoveScratchFoldersAtExit() {
    // The last scene's folder goes too; the program ends once all are gone.
    scratch_folders::DiscardAllExcept({});
    scratch_folders::WaitForRemovals();
}

bool MyApp::OnInit() {
    open_trace::Mark("start-up begins");
    const std::string startupFolder = CurrentFolderUtf8();
    SetAppName("Corvalume");
    SetVendorName("Halvenco");
    // The settings store loads and resets the layouts through this hook; it
    // must be in place before the store is first reached.
    layouts::InstallLayoutsConfigHook();
    // Passwords go to the desktop's keyring when a Secret Service answers;
    // otherwise the store that keeps nothing stays. Before the settings are
    // first read: an older settings file may hand over a password.
    if (std::shared_ptr<ICredentialStore> keyring = ConnectSecretServiceCredentialStore()) {
        SetCredentialStore(std::move(keyring));
    }
    const wxFileName executable(wxStandardPaths::Get().GetExecutablePath());
    if (executable.IsOk()) {
        wxSetWorkingDirectory(executable.GetPath());
    }
    wxInitAllImageHandlers();
    // The dark appearance request exists from wxWidgets 3.3 on.
#if wxCHECK_VERSION(3, 3, 0)
    SetAppearance(Appearance::Dark);
#endif
    wxSystemOptions::SetOption("msw.useDarkMode", 1);

    SplashScreen::Show();
    SplashScreen::SetStatus("Initializing logger...");
    Logger::Instance();
    // From here on no framework log line opens a message box: each goes to
    // the log and the console.
    delete InstallFrameworkLogTarget();
    // Scratch folders that runs which ended without cleaning up left behind.
    SweepAbandonedScratchFolders();
    // And what a killed save left beside the last project.
    ProjectUtils::RemoveLastProjectLeftovers();
    SplashScreen::SetStatus("Running library bootstrap...");
    ProjectUtils::RunStartupLibraryBootstrap();
    // Interactive MVR imports ask about GDTF conflicts in this dialog.
    InstallGdtfConflictDialog();
    // Project packages read and write their scene through the MVR import
    // and export.
    InstallMvrProjectSceneIo();
    // The rider text dialog reads and filters riders through the rider import.
    InstallCoreRiderTextImporter();
    InstallSceneNoticeTurns();
    SplashScreen::SetStatus("Creating main window...");
    open_trace::Mark("main window made");
    auto* frame = new MainWindow("Corvalume");
    // The first 3D frame is the start-up scene's: none is drawn before it.
    frame->HoldViewersForStartup();
    frame->Show();
    frame->Maximize();
    open_trace::Mark("main window shown");
    // A settings file refused at start: the console says once which one, and
    // where its copy is kept.
    if (const std::optional<std::string> notice = ConfigManager::Get().TakeRefusedSettingsNotice()) {
        AppendConsoleMessage("[WARN] " + wxString::FromUTF8(*notice));
    }

    std::vector<wxString> argumentTexts;
    for (int i = 0; i < argc; ++i) {
        argumentTexts.push_back(argv[i]);
    }
    std::vector<const wchar_t*> arguments;
    for (const wxString& text : argumentTexts) {
        arguments.push_back(text.wc_str());
    }
    const std::optional<std::string> startupFile = FindStartupProjectArgument(argc, arguments.data(), startupFolder);
    SplashScreen::SetStatus("Loading last project...");
    const wxWeakRef<MainWindow> window(frame);
    const std::optional<std::string> lastProject = ProjectUtils::LoadLastProjectPath();
    HandOverStartupProject(window, startupFile, lastProject);
    return true;
}

int MyApp::OnExit() {
    // The table printer is the framework's object: it goes while the
    // framework is still there, not with the static objects at exit.
    ReleaseTablePrinter();
    ConfigManager::Get().Reset();
    ConfigManager::Get().ClearHistory();
    RemoveScratchFoldersAtExit();
    wxImage::CleanUpHandlers();
    return wxApp::OnExit();
}

bool MyApp::OnExceptionInMainLoop() { return LogMainLoopException(lastEvent_); }

void MyApp::OnUnhandledException() { LogUnhandledException(lastEvent_); }

int MyApp::FilterEvent(wxEvent& event) {
    lastEvent_ = DescribeEventForLog(event);
    return Event_Skip;
}

void MyApp::CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const {
    try {
        wxApp::CallEventHandler(handler, functor, event);
    } catch (...) {
        auto* self = const_cast<MyApp*>(this);
        if (!self->OnExceptionInMainLoop()) {
            self->ExitMainLoop();
        }
    }
}
