#pragma once
// The "Console" pane: the application's shared, read-only message log
// (lines coloured by a leading "[TAG]", cut at 8192 characters, an exact
// repeat folded into a counter) above a ">>> " prompt with a command history
// whose lines go to the console command language. The "?" button shows the
// command reference.

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include <wx/panel.h>
#include <wx/string.h>

class wxButton;
class wxColour;
class wxDialog;
class wxFocusEvent;
class wxKeyEvent;
class wxScrollWinEvent;
class wxTextCtrl;

class ConsolePanel : public wxPanel {
public:
    explicit ConsolePanel(wxWindow* parent);
    ~ConsolePanel() override;

    // The least height of the panel at which the log shows `lines` lines of
    // its font above the prompt.
    int HeightForLogLines(int lines) const;

    // The registered panel, or null before registration and after the
    // panel is destroyed. GUI thread only.
    static ConsolePanel* Instance();
    // Registers the panel (null clears the slot). While a panel is
    // registered, console lines handed to console_sink on any thread are
    // carried to the GUI thread and appended to it.
    static void SetInstance(ConsolePanel* panel);

    // Switches the main window's accelerators on (true) or off (false). The
    // main window installs it when it exists; the prompt turns the
    // accelerators off while it has the focus so typed letters are not
    // taken as shortcuts. Empty: there is nothing to switch.
    using AcceleratorSwitch = std::function<void(bool enabled)>;
    static void SetAcceleratorSwitch(AcceleratorSwitch accelerators);

    // Appends one message as the last line of the log (GUI thread only).
    // The line reaches the text control on the next turn of the event loop,
    // together with the other lines of that turn, or earlier when the
    // output control is asked for or the lines are flushed.
    void AppendMessage(const wxString& message);
    // Writes the lines still waiting into the output control now.
    void FlushPendingLines();
    // Prefills an idle prompt with ">>> " and the text (a pending command
    // stays), focuses it and puts the caret at the end.
    void FocusInputWithText(const wxString& text);
    // True when the prompt holds a command beyond ">>> " and white space.
    bool HasPendingInput() const;
    // True when the window is the prompt or lies inside it.
    bool IsInputWindow(const wxWindow* window) const;
    // Runs one entered line (without the prompt) and writes its replies.
    void ExecuteCommandLine(const wxString& text);

    // The log's text control, with every appended line written into it.
    wxTextCtrl* GetOutputControl();
    wxTextCtrl* GetInputControl() const { return inputCtrl; }
    wxButton* GetHelpButton() const { return helpButton; }
    bool IsAutoScrollOn() const { return autoScroll; }

    // The "Console commands" dialog of the "?" button, not yet shown:
    // centred on `parent` (the "?" button gives the main window), its text
    // shown from the top.
    static wxDialog* CreateCommandsHelpDialog(wxWindow* parent);

private:
    void OnInputEnter(wxCommandEvent& event);
    void OnInputFocus(wxFocusEvent& event);
    void OnInputFocusLost(wxFocusEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnOutputScroll(wxScrollWinEvent& event);
    void OnShowCommandsHelp(wxCommandEvent& event);

    void WriteLine(const wxString& text, const wxColour& colour);
    void QueueLine(const wxString& line, bool replacesLastWritten);
    void ShowPrompt(const wxString& command);

    wxTextCtrl* outputCtrl = nullptr;
    wxTextCtrl* inputCtrl = nullptr;
    wxButton* helpButton = nullptr;
    bool autoScroll = true;
    std::optional<wxString> lastMessage;
    std::size_t repeatCount = 0;
    long lastLineStart = 0;
    // Lines appended but not yet in the control, oldest first; the first
    // one replaces the control's last line (a repeat folded into it).
    std::vector<wxString> pendingLines;
    bool pendingReplacesLast = false;
    bool flushQueued = false;
    std::vector<wxString> commandHistory;
    std::size_t historyIndex = 0;
};

// Appends a line to the console panel of the process, in order with the
// other lines appended on the GUI thread; nothing without a console.
void AppendConsoleMessage(const wxString& line);
