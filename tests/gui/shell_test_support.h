#pragma once
// What the main window tests share: the shell's log lines and the
// framework's log captured (the framework's error log would open a modal
// box), a fresh HOME, and pumping the event loop until a condition holds.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/html/htmlwin.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "gui/shell_log.h"
#include "test_support.h"

namespace shelltest {

struct LogLine {
    Logger::Level level;
    std::string text;
};

class CapturedShellLog {
public:
    CapturedShellLog()
        : capture_([this](Logger::Level level, const std::string& text) { lines.push_back({level, text}); }) {}
    bool Contains(Logger::Level level, const std::string& text) const {
        for (const LogLine& line : lines) {
            if (line.level == level && line.text == text) {
                return true;
            }
        }
        return false;
    }
    std::vector<LogLine> lines;

private:
    shell_log::ScopedCapture capture_;
};

// The framework's log, kept as texts while the object lives.
class CapturedWxLog : public wxLog {
public:
    CapturedWxLog() {
        wasEnabled_ = wxLog::EnableLogging(true);
        previous_ = wxLog::SetActiveTarget(this);
    }
    ~CapturedWxLog() override {
        wxLog::SetActiveTarget(previous_);
        wxLog::EnableLogging(wasEnabled_);
    }
    std::vector<std::string> messages;

protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString& text) override {
        messages.push_back(std::string(text.utf8_str()));
    }

private:
    wxLog* previous_ = nullptr;
    bool wasEnabled_ = false;
};

// Answers every modal dialog at once and remembers its title and, for
// message boxes, its text.
class ModalRecorder : public wxModalDialogHook {
public:
    ModalRecorder() { Register(); }
    ~ModalRecorder() override { Unregister(); }
    struct Shown {
        std::string title;
        std::string message;
        wxSize size;
        std::string page;
    };
    std::vector<Shown> shown;

protected:
    int Enter(wxDialog* dialog) override {
        Shown entry;
        entry.title = std::string(dialog->GetTitle().utf8_str());
        entry.size = dialog->GetSize();
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
            entry.message = std::string(box->GetMessage().utf8_str());
        }
        if (auto* html = dynamic_cast<wxHtmlWindow*>(dialog->FindWindow("htmlWindow"))) {
            entry.page = std::string(html->ToText().utf8_str());
        }
        shown.push_back(entry);
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

// Runs the event loop (pending events, native events and idle handlers)
// until the condition holds or the turns are used up.
inline bool PumpUntil(const std::function<bool()>& condition, int turns = 200) {
    for (int i = 0; i < turns; ++i) {
        if (condition()) {
            return true;
        }
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
        wxMilliSleep(2);
    }
    return condition();
}

inline void Pump(int turns = 10) {
    PumpUntil([] { return false; }, turns);
}

// A fresh HOME (the per-user data folder lies in it) for the test.
class ScopedHome {
public:
    ScopedHome() : env_("HOME", home_.path().string()) {}
    const std::filesystem::path& path() const { return home_.path(); }

private:
    testsupport::TempDir home_;
    testsupport::ScopedEnv env_;
};

}  // namespace shelltest
