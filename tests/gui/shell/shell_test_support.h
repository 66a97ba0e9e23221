#pragma once
// What the main window tests share: the shell's log lines and the
// framework's log captured (the framework's error log would open a modal
// box), a fresh HOME, and pumping the event loop until a condition holds.

#include <deque>
#include <functional>
#include <optional>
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

#include "core/config/config_manager.h"
#include "gui/mainwindow/project_io.h"
#include "gui/shell/shell_log.h"
#include "test_support.h"

namespace shelltest {

struct LogLine {
    Logger::Level level;
    std::string text;
};

class CapturedShellLog {
public:
    CapturedShellLog()
        : capture_([this](Logger::Level level, const std::string& text) {
              lines.push_back({level, text});
          }) {}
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

// Answers every modal dialog while it lives, without showing it: the next
// queued answer (wxID_YES, wxID_NO, wxID_OK...), or the fallback (Cancel)
// when none is queued. Remembers each dialog's title, size, the text of a
// message box and the page of an HTML dialog.
class ModalResponder : public wxModalDialogHook {
public:
    explicit ModalResponder(int fallback = wxID_CANCEL) : fallback_(fallback) { Register(); }
    ~ModalResponder() override { Unregister(); }
    ModalResponder(const ModalResponder&) = delete;
    ModalResponder& operator=(const ModalResponder&) = delete;

    struct Shown {
        std::string title;
        std::string message;
        wxSize size;
        std::string page;
        wxWindow* parent = nullptr;
    };
    void Answer(int id) {
        answers_.push_back([id](wxDialog*) { return id; });
    }
    // Answers the next dialog with what `act` returns; `act` may fill in or
    // press the dialog's controls first.
    void AnswerWith(std::function<int(wxDialog*)> act) { answers_.push_back(std::move(act)); }
    std::vector<Shown> shown;

protected:
    int Enter(wxDialog* dialog) override {
        Shown entry;
        entry.title = std::string(dialog->GetTitle().utf8_str());
        entry.size = dialog->GetSize();
        entry.parent = dialog->GetParent();
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
            entry.message = std::string(box->GetMessage().utf8_str());
        }
        if (auto* html = dynamic_cast<wxHtmlWindow*>(dialog->FindWindow("htmlWindow"))) {
            entry.page = std::string(html->ToText().utf8_str());
        }
        shown.push_back(entry);
        if (answers_.empty()) {
            return fallback_;
        }
        const std::function<int(wxDialog*)> act = std::move(answers_.front());
        answers_.pop_front();
        return act(dialog);
    }
    void Exit(wxDialog*) override {}

private:
    int fallback_;
    std::deque<std::function<int(wxDialog*)>> answers_;
};
using ModalRecorder = ModalResponder;

// Answers the file dialogs of the main window's commands while it lives:
// the next queued path, or Cancel when none is queued. Records the requests.
class ScopedFileChooser {
public:
    ScopedFileChooser() {
        project_io::SetFileChooser([this](wxWindow*, const project_io::FileRequest& request) {
            requests.push_back(request);
            std::optional<std::string> answer;
            if (!answers_.empty()) {
                answer = answers_.front();
                answers_.pop_front();
            }
            return answer;
        });
    }
    ~ScopedFileChooser() { project_io::SetFileChooser({}); }
    ScopedFileChooser(const ScopedFileChooser&) = delete;
    ScopedFileChooser& operator=(const ScopedFileChooser&) = delete;

    void Answer(const std::string& path) { answers_.push_back(path); }
    std::vector<project_io::FileRequest> requests;

private:
    std::deque<std::string> answers_;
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
    // The process's settings start as a new project's too, so that what an
    // earlier test's window stored (its arrangement, its unit system) does
    // not reach this one.
    ScopedHome() : env_("HOME", home_.path().string()) {
        ConfigManager::Get().Reset();
        ConfigManager::Get().MarkSaved();
    }
    const std::filesystem::path& path() const { return home_.path(); }

private:
    testsupport::TempDir home_;
    testsupport::ScopedEnv env_;
};

}  // namespace shelltest
