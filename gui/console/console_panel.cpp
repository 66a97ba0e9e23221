/*
 * Shows log lines and command replies in a coloured output control and runs commands typed at a
 * prompt below it. Lines from console_sink hop to the GUI thread, then AppendMessage cuts and
 * folds them, QueueLine collects them and FlushPendingLines writes the batch in one deferred turn.
 * Typed commands go to the command interpreter, and its replies return through AppendMessage.
 * SetInstance must register the panel before any logged line can reach it.
 */
#include "gui/console/console_panel.h"

#include <algorithm>
#include <string>
#include <utility>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/settings.h>
#include <wx/strconv.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/console/console_commands.h"
#include "core/console/console_sink.h"
#include "core/console/markdown_help.h"

namespace {

// The prompt is ordinary text inside the input control, so reading a command strips it and the
// caret is held behind it. kPromptLength has to match its length.
const wxString kPrompt = ">>> ";
constexpr long kPromptLength = 4;
// The "... (truncated)" suffix has 15 characters, so a cut line ends at exactly the limit: 8177 +
// 15 = 8192.
constexpr std::size_t kMaxLineLength = 8192;
constexpr std::size_t kKeptWhenCut = 8177;

ConsolePanel*& InstanceSlot() {
    static ConsolePanel* panel = nullptr;
    return panel;
}

// Empty until SetAcceleratorSwitch is called; SetAccelerators then does nothing.
ConsolePanel::AcceleratorSwitch& AcceleratorSlot() {
    static ConsolePanel::AcceleratorSwitch accelerators;
    return accelerators;
}

void SetAccelerators(bool enabled) {
    if (const auto& accelerators = AcceleratorSlot()) {
        accelerators(enabled);
    }
}

// A line that is not valid UTF-8 (for example cut inside a character) still
// shows, with the stray bytes written as octal escapes, instead of vanishing.
wxString LineToWx(const std::string& line) {
    // FromUTF8 returns an empty string for invalid input, so an empty result from a non-empty line
    // marks a failed conversion.
    wxString text = wxString::FromUTF8(line);
    if (text.empty() && !line.empty()) {
        text = wxString(line.data(), wxMBConvUTF8(wxMBConvUTF8::MAP_INVALID_UTF8_TO_OCTAL), line.size());
    }
    return text;
}

// Lines logged at DEBUG are details for whoever follows the program's work
// (scratch paths, camera values): the console shows them only while the
// detailed log is switched on, as the import log does.
bool ShowsDebugLines() { return ConfigManager::Get().GetFloat("mvr_import_detailed_log") >= 0.5f; }

// Lines from console_sink may come from any thread: each is carried to the
// GUI thread, where the panel is looked up again.
void PostLineToConsole(const console_sink::Line& logged) {
    wxAppConsole* app = wxTheApp;
    if (!app) {
        return;
    }
    // The level test and the display text are worked out here because `logged` is only a reference
    // and the lambda runs later. The setting and the panel are looked up inside, on the GUI
    // thread, so a panel gone by then just drops the line.
    app->CallAfter([debug = logged.level == Logger::DEBUG, line = console_sink::DisplayText(logged)] {
        if (debug && !ShowsDebugLines()) {
            return;
        }
        if (ConsolePanel* panel = ConsolePanel::Instance()) {
            panel->AppendMessage(LineToWx(line));
        }
    });
}

// Picks the colour from a leading tag, ignoring case. For "[warn] x" the bracket closes at 5, so
// Mid(1, 4) gives "WARN" and orange. "[]" closes at 1 and a missing bracket gives -1; both fall
// through to green, as do unknown tags.
wxColour TagColour(const wxString& line) {
    if (line.StartsWith("[")) {
        const int close = line.Find(']');
        if (close >= 2) {
            const wxString tag = line.Mid(1, static_cast<std::size_t>(close - 1)).Upper();
            if (tag == "ERROR") {
                return wxColour(255, 80, 80);
            }
            if (tag == "WARNING" || tag == "WARN") {
                return wxColour(255, 180, 60);
            }
            if (tag == "CMD") {
                return wxColour(235, 235, 235);
            }
        }
    }
    return wxColour(0, 255, 0);
}

wxFont ConsoleFont() { return wxFont(10, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL); }

}  // namespace

int ConsolePanel::HeightForLogLines(int lines) const {
    // The log's line height in its font, its frame and the sizer's borders,
    // then the prompt row with its border.
    const int lineHeight = outputCtrl->GetCharHeight();
    // With 5 lines, a character height of 16, a frame below 8 and a prompt row of 24, the sum is 5
    // * 18 + 8 + 10 + 24 + 5 = 137.
    const int frame = outputCtrl->GetSize().GetHeight() - outputCtrl->GetClientSize().GetHeight();
    const int promptRow = std::max(inputCtrl->GetBestSize().GetHeight(), helpButton->GetBestSize().GetHeight());
    return lines * (lineHeight + 2) + std::max(frame, 8) + 10 + promptRow + 5;
}

ConsolePanel::ConsolePanel(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
    outputCtrl = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2);
    outputCtrl->SetBackgroundColour(*wxBLACK);
    outputCtrl->SetForegroundColour(wxColour(0, 255, 0));
    outputCtrl->SetFont(ConsoleFont());
    outputCtrl->SetDefaultStyle(wxTextAttr(wxColour(0, 255, 0)));

    // Without wxTE_PROCESS_ENTER the control sends no wxEVT_TEXT_ENTER, and OnInputEnter would not
    // run.
    inputCtrl = new wxTextCtrl(this, wxID_ANY, kPrompt, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    inputCtrl->SetFont(ConsoleFont());
    inputCtrl->SetInsertionPointEnd();

    helpButton = new wxButton(this, wxID_ANY, "?", wxDefaultPosition, wxSize(24, 24), wxBU_EXACTFIT);
    helpButton->SetToolTip("Show available console commands and examples.");

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(outputCtrl, 1, wxEXPAND | wxALL, 5);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(inputCtrl, 1, wxEXPAND);
    row->Add(helpButton, 0, wxLEFT, 4);
    column->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    SetSizer(column);

    inputCtrl->Bind(wxEVT_TEXT_ENTER, &ConsolePanel::OnInputEnter, this);
    inputCtrl->Bind(wxEVT_SET_FOCUS, &ConsolePanel::OnInputFocus, this);
    inputCtrl->Bind(wxEVT_KILL_FOCUS, &ConsolePanel::OnInputFocusLost, this);
    inputCtrl->Bind(wxEVT_KEY_DOWN, &ConsolePanel::OnKeyDown, this);
    for (const auto type :
         {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
          wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE}) {
        outputCtrl->Bind(type, &ConsolePanel::OnOutputScroll, this);
    }
    helpButton->Bind(wxEVT_BUTTON, &ConsolePanel::OnShowCommandsHelp, this);
}

ConsolePanel::~ConsolePanel() {
    // Only the registered panel clears the slot, so destroying another one leaves the current
    // console connected.
    if (InstanceSlot() == this) {
        SetInstance(nullptr);
    }
}

ConsolePanel* ConsolePanel::Instance() { return InstanceSlot(); }

// Slot and log handler change together: a null panel also installs an empty handler, so no further
// lines are posted for a console that is gone.
void ConsolePanel::SetInstance(ConsolePanel* panel) {
    InstanceSlot() = panel;
    console_sink::SetHandler(panel ? console_sink::LineHandler(&PostLineToConsole) : console_sink::LineHandler());
}

void ConsolePanel::SetAcceleratorSwitch(AcceleratorSwitch accelerators) { AcceleratorSlot() = std::move(accelerators); }

wxTextCtrl* ConsolePanel::GetOutputControl() {
    // Waiting lines are written first, so the caller sees everything appended so far.
    FlushPendingLines();
    return outputCtrl;
}

void ConsolePanel::AppendMessage(const wxString& message) {
    if (!outputCtrl) {
        return;
    }
    wxString text = message;
    if (text.length() > kMaxLineLength) {
        text = text.Left(kKeptWhenCut) + "... (truncated)";
    }
    // The comparison uses the cut text, and lastMessage keeps it without the counter. Three times
    // "A" therefore gives "A", "A (repeated 2 times)" and "A (repeated 3 times)", each taking the
    // place of the one before.
    if (lastMessage && text == *lastMessage) {
        ++repeatCount;
        QueueLine(text + wxString::Format(" (repeated %zu times)", repeatCount), true);
    } else {
        lastMessage = std::move(text);
        repeatCount = 1;
        QueueLine(*lastMessage, false);
    }
}

// A folded repeat of a line still waiting takes its place; one of a line
// already written replaces it in the control when the lines are flushed.
void ConsolePanel::QueueLine(const wxString& line, bool replacesLastWritten) {
    if (replacesLastWritten && !pendingLines.empty()) {
        pendingLines.back() = line;
    } else {
        // Only the first line of a batch can replace text already in the control; a later repeat
        // finds its predecessor still waiting and overwrites it there.
        if (pendingLines.empty()) {
            pendingReplacesLast = replacesLastWritten;
        }
        pendingLines.push_back(line);
    }
    // One deferred flush serves all lines that arrive before it runs, so a burst of messages costs
    // one update.
    if (!flushQueued) {
        flushQueued = true;
        CallAfter(&ConsolePanel::FlushPendingLines);
    }
}

void ConsolePanel::FlushPendingLines() {
    // Cleared before the early return, or later lines would never schedule another flush. After a
    // direct call from GetOutputControl, the deferred one still arrives and returns at once if
    // nothing is waiting.
    flushQueued = false;
    if (pendingLines.empty() || !outputCtrl) {
        return;
    }
    if (pendingReplacesLast) {
        // Cuts from the start of the last written line to the end, newline included; the counted
        // version is then appended in its place.
        const long end = outputCtrl->GetLastPosition();
        if (lastLineStart < end) {
            outputCtrl->Remove(lastLineStart, end);
        }
        pendingReplacesLast = false;
    }
    // Lines of one colour in a row go in with one insert.
    wxString run;
    wxColour runColour;
    for (std::size_t i = 0; i < pendingLines.size(); ++i) {
        const wxString& line = pendingLines[i];
        const wxColour colour = TagColour(line);
        // The finished run is written before the position below is taken. If the control ends at
        // 100 and the run holds "ab\n", the last line starts at 103; after a colour change the run
        // is empty and the control's end alone is right.
        if (!run.empty() && colour != runColour) {
            WriteLine(run, runColour);
            run.clear();
        }
        if (i + 1 == pendingLines.size()) {
            // The last line's start, where a folded repeat of it goes.
            lastLineStart = outputCtrl->GetLastPosition() + static_cast<long>(run.length());
        }
        runColour = colour;
        run += line;
        run += '\n';
    }
    // The loop writes a run only when the colour changes, so the final one is still open here.
    WriteLine(run, runColour);
    pendingLines.clear();
    // While the user has scrolled up, autoScroll is off and the view is not sent to the end.
    if (autoScroll) {
        outputCtrl->ShowPosition(outputCtrl->GetLastPosition());
    }
}

void ConsolePanel::WriteLine(const wxString& text, const wxColour& colour) {
    outputCtrl->SetDefaultStyle(wxTextAttr(colour));
    outputCtrl->AppendText(text);
}

void ConsolePanel::ShowPrompt(const wxString& command) {
    // ChangeValue sends no text event, unlike SetValue.
    inputCtrl->ChangeValue(kPrompt + command);
    inputCtrl->SetInsertionPointEnd();
}

void ConsolePanel::FocusInputWithText(const wxString& text) {
    if (!inputCtrl) {
        return;
    }
    // Text the user has already typed is kept; the offered text is used only when the input is
    // blank.
    if (!text.empty() && !HasPendingInput()) {
        ShowPrompt(text);
    }
    inputCtrl->SetFocus();
    inputCtrl->SetInsertionPointEnd();
}

bool ConsolePanel::HasPendingInput() const {
    if (!inputCtrl) {
        return false;
    }
    wxString value = inputCtrl->GetValue();
    if (value.StartsWith(kPrompt)) {
        value.Remove(0, kPrompt.length());
    }
    // Spaces alone do not count as input.
    value.Trim(true).Trim(false);
    return !value.empty();
}

bool ConsolePanel::IsInputWindow(const wxWindow* window) const {
    if (!window || !inputCtrl) {
        return false;
    }
    // Walks up the parents, so a child window inside the input control counts as the input too.
    for (const wxWindow* w = window; w; w = w->GetParent()) {
        if (w == inputCtrl) {
            return true;
        }
    }
    return false;
}

void ConsolePanel::ExecuteCommandLine(const wxString& text) {
    const std::string line(text.utf8_str());
    // Replies are cut, folded and coloured like logged lines. The callback holds a plain `this`,
    // so the panel has to outlive it.
    ExecuteConsoleCommandLine(ConfigManagerGuiConfigServices::Instance().GetConfigManager(), line,
                              [this](const std::string& reply) { AppendMessage(wxString::FromUTF8(reply)); });
}

void ConsolePanel::OnInputEnter(wxCommandEvent&) {
    wxString command = inputCtrl->GetValue();
    if (command.StartsWith(kPrompt)) {
        command.Remove(0, kPrompt.length());
    }
    if (!command.empty()) {
        commandHistory.push_back(command);
        // An index equal to the history size means no entry is being browsed, so the next Up shows
        // the newest command. Empty commands are not stored.
        historyIndex = commandHistory.size();
    }
    ShowPrompt(wxString());
    ExecuteCommandLine(command);
}

void ConsolePanel::OnInputFocus(wxFocusEvent& event) {
    // Accelerators are off while the input has focus, so typed keys reach it instead of triggering
    // shortcuts. Skip lets the native control finish its own focus handling.
    SetAccelerators(false);
    inputCtrl->SetInsertionPointEnd();
    event.Skip();
}

void ConsolePanel::OnInputFocusLost(wxFocusEvent& event) {
    SetAccelerators(true);
    event.Skip();
}

// A key that returns without Skip is swallowed; one that is skipped gets the control's normal
// handling.
void ConsolePanel::OnKeyDown(wxKeyEvent& event) {
    const long caret = inputCtrl->GetInsertionPoint();
    switch (event.GetKeyCode()) {
    case WXK_ESCAPE:
        SetAccelerators(true);
        ShowPrompt(wxString());
        outputCtrl->SetFocus();
        return;
    case WXK_BACK:
    case WXK_LEFT:
        // At caret 4 Backspace would eat the prompt's space and Left would enter the prompt, so
        // both stop there; from 5 on they work normally.
        if (caret <= kPromptLength) {
            inputCtrl->SetInsertionPoint(kPromptLength);
            return;
        }
        event.Skip();
        return;
    case WXK_HOME:
        inputCtrl->SetInsertionPoint(kPromptLength);
        return;
    case WXK_UP:
        if (!commandHistory.empty() && historyIndex > 0) {
            --historyIndex;
            ShowPrompt(commandHistory[historyIndex]);
        }
        return;
    case WXK_DOWN:
        // With 3 commands and index 1, Down shows entry 2; the next Down fails 3 < 3, sets the
        // index to 3 and empties the prompt. Adding 1 on the left avoids size() - 1, which would
        // wrap for an empty history.
        if (historyIndex + 1 < commandHistory.size()) {
            ++historyIndex;
            ShowPrompt(commandHistory[historyIndex]);
        } else {
            historyIndex = commandHistory.size();
            ShowPrompt(wxString());
        }
        return;
    default:
        event.Skip();
        return;
    }
}

void ConsolePanel::OnOutputScroll(wxScrollWinEvent& event) {
    // The highest reachable position is the range less the visible part: with 200 and 30 it is
    // 170, so 170 turns following on and 169 turns it off.
    const int bottom = outputCtrl->GetScrollRange(wxVERTICAL) - outputCtrl->GetScrollThumb(wxVERTICAL);
    autoScroll = event.GetPosition() >= bottom;
    event.Skip();
}

// Returns the dialog unshown; the caller shows it and destroys it.
wxDialog* ConsolePanel::CreateCommandsHelpDialog(wxWindow* parent) {
    auto* dialog = new wxDialog(parent, wxID_ANY, "Console commands", wxDefaultPosition, wxDefaultSize,
                                wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* text = new wxTextCtrl(dialog, wxID_ANY, LoadConsoleHelpText(), wxDefaultPosition, wxDefaultSize,
                                wxTE_MULTILINE | wxTE_READONLY);
    text->SetBackgroundColour(*wxBLACK);
    text->SetForegroundColour(wxColour(230, 230, 230));
    text->SetFont(ConsoleFont());
    column->Add(text, 1, wxEXPAND | wxALL, 8);
    column->Add(dialog->CreateStdDialogButtonSizer(wxOK), 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    dialog->SetSizerAndFit(column);
    dialog->SetSize(620, 420);
    dialog->CentreOnParent();
    // The reference is read from its beginning: the caret at the start, and
    // the view brought there once the native view has its size.
    text->SetInsertionPoint(0);
    dialog->Bind(wxEVT_SHOW, [text](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown()) {
            text->CallAfter([text] { text->ShowPosition(0); });
        }
    });
    return dialog;
}

void ConsolePanel::OnShowCommandsHelp(wxCommandEvent&) {
    // Centred on the main window, not on the pane that holds the button.
    wxDialog* dialog = CreateCommandsHelpDialog(wxGetTopLevelParent(this));
    dialog->ShowModal();
    // Closing a modal dialog only hides it, so it has to be destroyed explicitly.
    dialog->Destroy();
}

// Appends directly, without the hop PostLineToConsole makes, so it belongs on the GUI thread. With
// no registered panel the line is dropped.
void AppendConsoleMessage(const wxString& line) {
    if (ConsolePanel* console = ConsolePanel::Instance()) {
        console->AppendMessage(line);
    }
}
