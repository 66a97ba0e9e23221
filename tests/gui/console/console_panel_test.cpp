/*
 * Drives a console panel inside a plain frame with made-up key, focus, scroll and enter events,
 * and reads back its text, colours, caret and scroll position. Lines reach the panel either
 * directly or through the console sink, whose lines wait for the event loop; the panel folds
 * repeats, colours by tag and writes them to its output control. The instance slot, the
 * accelerator switch, the executable folder and the configuration are shared by the whole process,
 * so a test that changes one sets it back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "core/config/config_manager.h"
#include "core/config/project_utils.h"
#include "core/console/console_sink.h"
#include "core/console/markdown_help.h"
#include "gui/console/console_panel.h"
#include "test_support.h"
#include "tests/gui/shell/shell_test_support.h"

namespace {

// A frame that stands for the main window: it holds the panel and records
// the accelerator switching.
class ConsolePanelTest : public ::testing::Test {
protected:
    // The panel is not registered as the instance here; tests that need lines from the sink call
    // SetInstance themselves. The accelerator switch is static and its callback captures this
    // fixture, so it must not outlive the test.
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "test main window", wxDefaultPosition, wxSize(800, 400));
        panel = new ConsolePanel(frame);
        frame->Show();
        ConsolePanel::SetAcceleratorSwitch([this](bool enabled) { accelerators.push_back(enabled); });
    }
    void TearDown() override {
        // Cleared first, since destroying the frame can move the focus and the callback writes
        // into this fixture. The panel is a child of the frame and goes with it.
        ConsolePanel::SetAcceleratorSwitch({});
        frame->Destroy();
        wxTheApp->ProcessPendingEvents();
    }

    // Splits at newlines without adding an empty line for the final one: "a\nb\n" gives two lines
    // and "\n" gives one empty line. The control is fetched through the panel, and tests expect
    // messages appended just before to be there without a loop turn.
    std::vector<wxString> OutputLines() const {
        std::vector<wxString> lines;
        wxString text = panel->GetOutputControl()->GetValue();
        while (!text.empty()) {
            const int end = text.Find('\n');
            if (end == wxNOT_FOUND) {
                lines.push_back(text);
                break;
            }
            lines.push_back(text.Left(static_cast<std::size_t>(end)));
            text = text.Mid(static_cast<std::size_t>(end) + 1);
        }
        return lines;
    }

    wxColour ColourOfLastLine() const {
        wxTextCtrl* out = panel->GetOutputControl();
        const wxString text = out->GetValue();
        // Cuts off the final newline, then looks for the last one before it. For "ab\ncd\n" that
        // newline is at 2, so the line starts at 3; with a single line nothing is found and -1 + 1
        // gives 0.
        const long start = text.Left(text.length() - 1).Find('\n', true) + 1;
        wxTextAttr attr;
        out->GetStyle(start, attr);
        return attr.GetTextColour();
    }

    // Sends a key-down to the prompt; true when the panel let it pass on.
    bool Key(int code) {
        // The event goes straight to the handlers and not through the native control, so a key
        // that is let pass changes nothing: Key('a') returns true without typing an "a". The
        // result is therefore about the panel's decision, not the toolkit's editing.
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.SetEventObject(panel->GetInputControl());
        panel->GetInputControl()->GetEventHandler()->ProcessEvent(event);
        return event.GetSkipped();
    }

    // ChangeValue replaces the entire text, prompt included, and sends no text event. Callers
    // therefore write the ">>> " themselves when they want a line as the user would have it.
    void Enter(const wxString& value) {
        panel->GetInputControl()->ChangeValue(value);
        wxCommandEvent event(wxEVT_TEXT_ENTER, panel->GetInputControl()->GetId());
        event.SetEventObject(panel->GetInputControl());
        panel->GetInputControl()->GetEventHandler()->ProcessEvent(event);
    }

    // Sends the event without moving the real focus, so a test can order focus changes without
    // depending on the window manager.
    void Focus(wxEventType type) {
        wxFocusEvent event(type, panel->GetInputControl()->GetId());
        event.SetEventObject(panel->GetInputControl());
        panel->GetInputControl()->GetEventHandler()->ProcessEvent(event);
    }

    // Tells the panel about a scroll but does not move the view; a test that needs both has to
    // move the view as well.
    void Scroll(wxEventType type, int position) {
        wxScrollWinEvent event(type, position, wxVERTICAL);
        event.SetEventObject(panel->GetOutputControl());
        panel->GetOutputControl()->GetEventHandler()->ProcessEvent(event);
    }

    // Lets the native controls lay out and scroll.
    static void Settle() {
        // Yield(true) is quiet when called from inside another yield, which matters because a
        // dialog callback uses this too. The short sleeps give native layout time to finish.
        for (int i = 0; i < 10; ++i) {
            wxTheApp->Yield(true);
            wxMilliSleep(5);
        }
    }

    // GTK applies scrolling of a text view asynchronously: keeps the event
    // loop turning until `done` holds or about two seconds have passed.
    template <typename Pred>
    static bool SettleUntil(Pred done) {
        for (int i = 0; i < 200; ++i) {
            if (done()) {
                return true;
            }
            wxTheApp->Yield(true);
            wxMilliSleep(10);
        }
        // Checks once more after the last wait, so a condition that became true during it still
        // counts.
        return done();
    }

    wxString Prompt() const { return panel->GetInputControl()->GetValue(); }

    // The colour of the output's line `index` (from 0), read back from the
    // control's style at the line's first character.
    wxColour ColourOfLine(std::size_t index) const {
        // Steps over `index` newlines: for "ab\ncd\nef" and index 2 the start goes 0, 3, 6. The
        // output must hold that many newlines. The style is asked for at start + 1, which for an
        // empty line already lies beyond it, so callers leave empty lines out.
        wxTextCtrl* out = panel->GetOutputControl();
        const wxString text = out->GetValue();
        long start = 0;
        for (std::size_t i = 0; i < index; ++i) {
            start = text.find('\n', static_cast<std::size_t>(start)) + 1;
        }
        wxTextAttr attr;
        out->GetStyle(start + 1, attr);
        return attr.GetTextColour();
    }

    wxFrame* frame = nullptr;
    ConsolePanel* panel = nullptr;
    // One entry per call of the switch, in order: false when the main window's accelerators are
    // turned off, true when they are turned on again.
    std::vector<bool> accelerators;
};

// The prompt is four characters long, so the caret stands at 4, the first place where the user may
// type.
TEST_F(ConsolePanelTest, BuildsPromptAndHelpButton) {
    EXPECT_EQ(Prompt(), ">>> ");
    EXPECT_EQ(panel->GetInputControl()->GetInsertionPoint(), 4);
    EXPECT_EQ(panel->GetHelpButton()->GetLabel(), "?");
    EXPECT_EQ(panel->GetHelpButton()->GetToolTipText(), "Show available console commands and examples.");
    EXPECT_TRUE(panel->GetOutputControl()->IsMultiLine());
    EXPECT_FALSE(panel->GetOutputControl()->IsEditable());
    EXPECT_EQ(panel->GetOutputControl()->GetBackgroundColour(), *wxBLACK);
}

// A repeat rewrites the last line with a new count. It is compared with the last message alone,
// and case matters: in a, b, a, A each differs from the one before, so all four stay.
TEST_F(ConsolePanelTest, FoldsRepeatsIntoACounter) {
    for (int i = 0; i < 3; ++i) {
        panel->AppendMessage("same");
    }
    EXPECT_EQ(OutputLines(), (std::vector<wxString>{"same (repeated 3 times)"}));
    panel->AppendMessage("a");
    panel->AppendMessage("b");
    panel->AppendMessage("a");
    panel->AppendMessage("A");
    EXPECT_EQ(OutputLines(), (std::vector<wxString>{"same (repeated 3 times)", "a", "b", "a", "A"}));
}

// The suffix is added to an empty text, which is why the folded line begins with a space.
TEST_F(ConsolePanelTest, EmptyMessagesAreLinesToo) {
    panel->AppendMessage("");
    EXPECT_EQ(panel->GetOutputControl()->GetValue(), "\n");
    panel->AppendMessage("");
    EXPECT_EQ(panel->GetOutputControl()->GetValue(), " (repeated 2 times)\n");
}

TEST_F(ConsolePanelTest, CutsLongMessages) {
    const wxString exact(wxUniChar(0x00E9), 8192);  // accented: characters, not bytes
    panel->AppendMessage(exact);
    EXPECT_EQ(OutputLines().back(), exact);

    // The limit is 8192 characters and the mark "... (truncated)" takes 15 of them, leaving 8177
    // of the message. This text has 8193, one too many, so its 16 final characters give way to the
    // mark.
    const wxString longer = wxString('x', 8177) + wxString('y', 16);
    panel->AppendMessage(longer);
    const wxString cut = wxString('x', 8177) + "... (truncated)";
    EXPECT_EQ(cut.length(), 8192u);
    EXPECT_EQ(OutputLines().back(), cut);
    // Same first 8177 characters: a repeat.
    panel->AppendMessage(wxString('x', 8177) + wxString('z', 30));
    // Messages are compared after cutting, so texts that differ beyond the cut count as equal. The
    // repeat suffix comes on top and may take the line over 8192.
    EXPECT_EQ(OutputLines().back(), cut + " (repeated 2 times)");
    EXPECT_EQ(OutputLines().size(), 2u);
}

// The tag's case is ignored, as "[error]" and "[Error]" show. An unknown tag, an empty one, an
// unclosed bracket and plain text all get the default green.
TEST_F(ConsolePanelTest, ColoursByTag) {
    const struct {
        const char* text;
        wxColour colour;
    } cases[] = {
        {"[error] x", wxColour(255, 80, 80)}, {"[WARNING] x", wxColour(255, 180, 60)},
        {"[CMD] x", wxColour(235, 235, 235)}, {"[INFO] OK", wxColour(0, 255, 0)},
        {"[] x", wxColour(0, 255, 0)},        {"[x", wxColour(0, 255, 0)},
        {"plain", wxColour(0, 255, 0)},       {"[Error]", wxColour(255, 80, 80)},
    };
    for (const auto& c : cases) {
        panel->AppendMessage(c.text);
        EXPECT_EQ(ColourOfLastLine(), c.colour) << c.text;
    }
}

// Lines of one event-loop turn reach the control together: each keeps its
// own colour and place, a repeat folds into a line written in an earlier
// turn, and the loop's next turn alone writes them (no read needed).
TEST_F(ConsolePanelTest, LinesOfOneTurnKeepOrderColourAndFolding) {
    // Fetched before the messages and read directly from then on, so the wait below sees the text
    // that the loop's turn wrote, without asking the panel for it.
    wxTextCtrl* out = panel->GetOutputControl();
    panel->AppendMessage("first");
    panel->AppendMessage("[ERROR] broken");
    panel->AppendMessage("[ERROR] broken");
    panel->AppendMessage("last");
    ASSERT_TRUE(SettleUntil([&] { return !out->GetValue().empty(); }));
    // Four messages give three lines: the second error is folded while both were still waiting,
    // and the order of the rest is kept.
    EXPECT_EQ(out->GetValue(), "first\n[ERROR] broken (repeated 2 times)\nlast\n");
    const struct {
        const char* start;
        wxColour colour;
    } cases[] = {{"first", wxColour(0, 255, 0)}, {"[ERROR]", wxColour(255, 80, 80)}, {"last", wxColour(0, 255, 0)}};
    for (const auto& c : cases) {
        wxTextAttr attr;
        ASSERT_TRUE(out->GetStyle(out->GetValue().Find(c.start) + 1, attr)) << c.start;
        EXPECT_EQ(attr.GetTextColour(), c.colour) << c.start;
    }
    // "last" is already in the control from the earlier turn, so the count must go on from 1 and
    // the written line must be changed: two more make 3.
    panel->AppendMessage("last");
    panel->AppendMessage("last");
    panel->AppendMessage("[WARNING] after");
    EXPECT_EQ(OutputLines(), (std::vector<wxString>{"first", "[ERROR] broken (repeated 2 times)",
                                                    "last (repeated 3 times)", "[WARNING] after"}));
    EXPECT_EQ(ColourOfLastLine(), wxColour(255, 180, 60));
}

TEST_F(ConsolePanelTest, ScrollingUpStopsFollowing) {
    wxTextCtrl* out = panel->GetOutputControl();
    // Enough lines to be taller than the view, so there is something to scroll; all differ, or
    // they would be folded into one.
    for (int i = 0; i < 300; ++i) {
        panel->AppendMessage(wxString::Format("line %d", i));
    }
    Settle();
    // The range less the visible part is the largest scroll position: a range of 300 with 20
    // visible gives 280. The comparisons allow one unit of rounding.
    const int bottom = out->GetScrollRange(wxVERTICAL) - out->GetScrollThumb(wxVERTICAL);
    ASSERT_GT(bottom, 0);
    EXPECT_GE(out->GetScrollPos(wxVERTICAL), bottom - 1);

    // The view is moved first and the panel told afterwards, as with a user's drag, so both the
    // control's own position and the event's say 0.
    out->ShowPosition(0);
    ASSERT_TRUE(SettleUntil([&] { return out->GetScrollPos(wxVERTICAL) == 0; }));
    Scroll(wxEVT_SCROLLWIN_THUMBTRACK, 0);
    EXPECT_FALSE(panel->IsAutoScrollOn());
    // Whether the native view then stays where the user reads is up to the
    // toolkit (GTK moves the caret to the end on append); the panel itself
    // must stop asking for the end.
    panel->AppendMessage("while the user reads above");
    Settle();
    EXPECT_FALSE(panel->IsAutoScrollOn());

    // Letting go at the lowest position is what turns following on again; no separate command is
    // needed.
    Scroll(wxEVT_SCROLLWIN_THUMBRELEASE, out->GetScrollRange(wxVERTICAL) - out->GetScrollThumb(wxVERTICAL));
    EXPECT_TRUE(panel->IsAutoScrollOn());
    panel->AppendMessage("following again");
    EXPECT_TRUE(SettleUntil([&] {
        return out->GetScrollPos(wxVERTICAL) >= out->GetScrollRange(wxVERTICAL) - out->GetScrollThumb(wxVERTICAL) - 1;
    }));
}

TEST_F(ConsolePanelTest, HistoryWalksWithUpAndDown) {
    // With an empty history Up leaves the prompt as it is, and Down clears typed text, since it
    // leads to the empty line after the newest entry. A false result means the panel kept the key
    // for itself.
    EXPECT_FALSE(Key(WXK_UP));
    EXPECT_EQ(Prompt(), ">>> ");
    panel->GetInputControl()->ChangeValue(">>> typed");
    EXPECT_FALSE(Key(WXK_DOWN));
    EXPECT_EQ(Prompt(), ">>> ");

    Enter(">>> f 1");
    Enter(">>> x 2");
    EXPECT_EQ(Prompt(), ">>> ");
    std::vector<wxString> shown;
    // With "f 1" and "x 2" stored, Up shows x 2, then f 1, and a third Up stays at the oldest.
    // Down returns to x 2, and one more Down passes the newest entry to the empty prompt. The
    // caret goes to the end each time.
    for (int key : {WXK_UP, WXK_UP, WXK_UP, WXK_DOWN, WXK_DOWN}) {
        EXPECT_FALSE(Key(key));
        shown.push_back(Prompt());
        EXPECT_EQ(panel->GetInputControl()->GetInsertionPoint(), panel->GetInputControl()->GetLastPosition());
    }
    EXPECT_EQ(shown, (std::vector<wxString>{">>> x 2", ">>> f 1", ">>> f 1", ">>> x 2", ">>> "}));
}

// A run line is echoed with the [CMD] tag before its result. The prompt is taken off first, so
// ">>> " leaves nothing to store, while three spaces without a prompt are kept as they are.
TEST_F(ConsolePanelTest, EnteredLinesAreRunAndEchoed) {
    Enter(">>> hello 3");
    Enter("   ");   // blank: stored in the history, nothing written
    Enter(">>> ");  // empty: neither stored nor written
    EXPECT_EQ(OutputLines(), (std::vector<wxString>{"[CMD] hello 3", "[ERROR] Syntax error"}));
    EXPECT_FALSE(Key(WXK_UP));
    // The prompt's own space and the three stored ones make four spaces after ">>>". That this
    // comes up first shows the blank line was stored after "hello 3".
    EXPECT_EQ(Prompt(), ">>>    ");
    EXPECT_FALSE(Key(WXK_UP));
    EXPECT_EQ(Prompt(), ">>> hello 3");
}

TEST_F(ConsolePanelTest, PromptPrefixIsGuarded) {
    wxTextCtrl* in = panel->GetInputControl();
    in->ChangeValue(">>> abc");
    // Position 4 is just behind the prompt, so Backspace here would eat into it; the panel keeps
    // the key and text and caret stay.
    in->SetInsertionPoint(4);
    EXPECT_FALSE(Key(WXK_BACK));
    EXPECT_EQ(Prompt(), ">>> abc");
    EXPECT_EQ(in->GetInsertionPoint(), 4);
    // A caret inside the prompt, as a mouse click can leave it, is brought back to 4 by Left.
    in->SetInsertionPoint(2);
    EXPECT_FALSE(Key(WXK_LEFT));
    EXPECT_EQ(in->GetInsertionPoint(), 4);
    // At 6 there is a typed character to the left, so Backspace and Left go through to the
    // control. Home is kept and handled by the panel, because the native one would go to 0, before
    // the prompt.
    in->SetInsertionPoint(6);
    EXPECT_TRUE(Key(WXK_BACK));
    EXPECT_TRUE(Key(WXK_LEFT));
    EXPECT_FALSE(Key(WXK_HOME));
    EXPECT_EQ(in->GetInsertionPoint(), 4);
    EXPECT_TRUE(Key('a'));
}

TEST_F(ConsolePanelTest, FocusSwitchesTheMainWindowAccelerators) {
    // Typing needs letters that the main window may use as shortcuts, so gaining the focus turns
    // the accelerators off and losing it turns them on.
    Focus(wxEVT_SET_FOCUS);
    Focus(wxEVT_KILL_FOCUS);
    EXPECT_EQ(accelerators, (std::vector<bool>{false, true}));
    accelerators.clear();
    Focus(wxEVT_SET_FOCUS);
    panel->GetInputControl()->ChangeValue(">>> pending");
    EXPECT_FALSE(Key(WXK_ESCAPE));
    // Escape drops the pending text and gives the accelerators back. Just the first two entries
    // are checked, so further switches caused by a real focus change do not disturb the test.
    EXPECT_EQ(accelerators.front(), false);
    EXPECT_EQ(accelerators.at(1), true);
    EXPECT_EQ(Prompt(), ">>> ");
    // Without a main window there is nothing to switch.
    ConsolePanel::SetAcceleratorSwitch({});
    Focus(wxEVT_SET_FOCUS);
    EXPECT_FALSE(Key(WXK_ESCAPE));
}

TEST_F(ConsolePanelTest, FocusInputWithTextKeepsPendingCommand) {
    // Four characters of prompt and four of text put the caret at 8. The second call finds a
    // pending command and leaves it alone, so "rot " is not inserted.
    panel->FocusInputWithText("pos ");
    EXPECT_EQ(Prompt(), ">>> pos ");
    EXPECT_EQ(panel->GetInputControl()->GetInsertionPoint(), 8);
    EXPECT_TRUE(panel->HasPendingInput());
    panel->FocusInputWithText("rot ");
    EXPECT_EQ(Prompt(), ">>> pos ");
    // Spaces and tabs after the prompt do not count as pending input.
    panel->GetInputControl()->ChangeValue(">>>  \t");
    EXPECT_FALSE(panel->HasPendingInput());
    panel->FocusInputWithText("");
    EXPECT_EQ(Prompt(), ">>>  \t");
    panel->GetInputControl()->ChangeValue("x 1");  // prefix deleted: the whole value counts
    EXPECT_TRUE(panel->HasPendingInput());
}

// The check is for the input control itself: neither its parent nor its sibling passes, and a null
// window is accepted and gives false.
TEST_F(ConsolePanelTest, RecognisesTheInputWindow) {
    EXPECT_TRUE(panel->IsInputWindow(panel->GetInputControl()));
    EXPECT_FALSE(panel->IsInputWindow(panel->GetOutputControl()));
    EXPECT_FALSE(panel->IsInputWindow(panel));
    EXPECT_FALSE(panel->IsInputWindow(nullptr));
}

// Creating a panel does not register it; SetInstance does. A panel's destructor empties the slot
// and removes the sink's handler if the slot points to that panel, so no line can be sent to a
// deleted one.
TEST_F(ConsolePanelTest, InstanceSlotFollowsRegistrationAndDestruction) {
    EXPECT_EQ(ConsolePanel::Instance(), nullptr);
    auto* second = new ConsolePanel(frame);
    EXPECT_EQ(ConsolePanel::Instance(), nullptr);
    ConsolePanel::SetInstance(second);
    EXPECT_EQ(ConsolePanel::Instance(), second);
    // Destroying another panel leaves the slot alone.
    delete panel;
    panel = nullptr;
    EXPECT_EQ(ConsolePanel::Instance(), second);
    delete second;
    EXPECT_EQ(ConsolePanel::Instance(), nullptr);
    EXPECT_FALSE(console_sink::HasHandler());
    panel = new ConsolePanel(frame);
}

TEST_F(ConsolePanelTest, SinkLinesFromOtherThreadsReachThePanel) {
    ConsolePanel::SetInstance(panel);
    // The worker appends while the panel belongs to the main thread, so the lines are queued. The
    // join makes sure all three are waiting before the checks, and they appear once the pending
    // events are processed.
    std::thread worker([] {
        console_sink::Append("[WARNING] from a worker");
        console_sink::Append(std::string("Importé"));
        // 0xC3 opens a two-byte UTF-8 character whose second byte is absent here. The byte is
        // shown as its octal escape, 303, and the line is not lost.
        console_sink::Append(std::string("cut \xc3"));
    });
    worker.join();
    EXPECT_TRUE(OutputLines().empty());  // carried over by the event loop
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(OutputLines(),
              (std::vector<wxString>{"[WARNING] from a worker", wxString::FromUTF8("Importé"), "cut \\303"}));

    // A line still on its way when the panel goes is dropped.
    console_sink::Append("late");
    // Taking the panel out of the slot before the loop turns leaves the queued line without a
    // receiver, so the count stays at 3.
    ConsolePanel::SetInstance(nullptr);
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(OutputLines().size(), 3u);
    EXPECT_FALSE(console_sink::HasHandler());
}

// What the user reads: each input (a typed line, or a line another part of
// the program logs at a level) gives exactly these lines, in these colours:
// errors red, warnings orange, typed lines grey, the rest green; no "OK"
// after an error or a warning; DEBUG lines only with the detailed log on.
TEST_F(ConsolePanelTest, InputsGiveTheirLinesInTheirColours) {
    ConfigManager& config = ConfigManager::Get();
    // Typed lines run against the shared configuration. The selected trusses and the setting of
    // the detailed log are noted first so that they can be put back for later tests.
    const std::vector<std::string> trussesBefore = config.GetSelectedTrusses();
    const float detailedBefore = config.GetFloat("mvr_import_detailed_log");
    ProjectUtils::SetExecutableDirForTesting(testsupport::SourceRoot() / "resources");
    ConsolePanel::SetInstance(panel);
    const wxColour red(255, 80, 80), orange(255, 180, 60), grey(235, 235, 235), green(0, 255, 0);

    // The reference as the "?" dialog shows it, blank lines kept single and
    // none at either end.
    std::vector<std::pair<wxString, wxColour>> reference;
    // The '\0' switches off wxSplit's escape character, which would otherwise swallow backslashes
    // in the text. A blank line is skipped at the start or after another blank one, so "", a, "",
    // "", b becomes a, "", b.
    for (const wxString& line : wxSplit(LoadConsoleHelpText(), '\n', '\0')) {
        const bool blank = line.empty();
        if (blank && (reference.empty() || reference.back().first.empty())) {
            continue;
        }
        reference.emplace_back(line, green);
    }
    // After the loop at most one blank line can be left at the end, so one removal is enough.
    if (!reference.empty() && reference.back().first.empty()) {
        reference.pop_back();
    }
    ASSERT_GT(reference.size(), 20u) << "the shipped help.md";

    struct Case {
        const char* what;
        std::function<void()> input;
        std::vector<std::pair<wxString, wxColour>> lines;
    };
    // These helpers return the action instead of running it, so that each case runs in the loop
    // below, after its starting line count was taken. The text pointers are kept as they are,
    // which works because they point to literals.
    const auto typed = [this](const char* line) { return [this, line] { Enter(wxString(">>> ") + line); }; };
    const auto logged = [](Logger::Level level, const char* text) {
        return [level, text] {
            console_sink::Append(level, text);
            // Logged lines travel by the event loop, so they have to be delivered before the case
            // reads the output; typed lines need no such step.
            wxTheApp->ProcessPendingEvents();
        };
    };
    std::vector<std::pair<wxString, wxColour>> help = {{"[CMD] help", grey}};
    help.insert(help.end(), reference.begin(), reference.end());
    const Case cases[] = {
        {"help", typed("help"), help},
        {"invalid value", typed("x abc"), {{"[CMD] x abc", grey}, {"[ERROR] Invalid value: abc", red}}},
        {"unknown id", typed("f 99999"), {{"[CMD] f 99999", grey}, {"[WARN] No fixture matches: 99999", orange}}},
        {"unknown word", typed("hello"), {{"[CMD] hello", grey}, {"[ERROR] Syntax error", red}}},
        {"done", typed("t"), {{"[CMD] t", grey}, {"[INFO] OK", green}}},
        {"load failure",
         logged(Logger::ERROR, "Failed to load GDTF a.gdtf: broken archive"),
         {{"[ERROR] Failed to load GDTF a.gdtf: broken archive", red}}},
        {"warning",
         logged(Logger::WARN, "GDTF: invalid DMX channel offset 'x'"),
         {{"[WARN] GDTF: invalid DMX channel offset 'x'", orange}}},
        {"information", logged(Logger::INFO, "Parsed scene: 3 fixtures"), {{"[INFO] Parsed scene: 3 fixtures", green}}},
        {"detail", logged(Logger::DEBUG, "Loading GDTF /tmp/cv_1/a.gdtf"), {}},
        {"detail with the detailed log",
         [&] {
             // The setting goes back inside the action, before anything is checked, because a
             // failing ASSERT_EQ leaves the test at once and would skip a later reset.
             config.SetFloat("mvr_import_detailed_log", 1.0f);
             logged(Logger::DEBUG, "Camera loaded: yaw=1.00")();
             config.SetFloat("mvr_import_detailed_log", detailedBefore);
         },
         {{"[DEBUG] Camera loaded: yaw=1.00", green}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The output is not cleared between cases, so each one looks at the lines after this
        // count. This relies on neighbouring cases not starting with a line equal to the last one,
        // which would be folded.
        const std::size_t before = OutputLines().size();
        c.input();
        const std::vector<wxString> lines = OutputLines();
        // The exact count is what rules out an extra "[INFO] OK" after an error or a warning, and
        // any line at all for the plain DEBUG case.
        ASSERT_EQ(lines.size(), before + c.lines.size());
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(lines[before + i], c.lines[i].first) << i;
            if (!c.lines[i].first.empty()) {
                EXPECT_EQ(ColourOfLine(before + i), c.lines[i].second) << lines[before + i];
            }
        }
    }
    ConsolePanel::SetInstance(nullptr);
    ProjectUtils::SetExecutableDirForTesting({});
    config.SetSelectedTrusses(trussesBefore);
}

TEST_F(ConsolePanelTest, CommandsHelpDialogShowsTheReference) {
    // The dialog is built without being shown, so its contents can be checked without a modal
    // loop. It has no named accessor for its text, so the control is found by type among the
    // direct children.
    wxDialog* dialog = ConsolePanel::CreateCommandsHelpDialog(panel);
    EXPECT_EQ(dialog->GetTitle(), "Console commands");
    EXPECT_EQ(dialog->GetSize(), wxSize(620, 420));
    wxTextCtrl* text = nullptr;
    for (wxWindow* child : dialog->GetChildren()) {
        if (auto* t = dynamic_cast<wxTextCtrl*>(child)) {
            text = t;
        }
    }
    ASSERT_NE(text, nullptr);
    // The test program's folder holds no help.md: the built-in reference.
    EXPECT_EQ(text->GetValue(), LoadConsoleHelpText());
    EXPECT_EQ(text->GetValue(), wxString::FromUTF8(kBuiltInConsoleHelpText));
    EXPECT_FALSE(text->IsEditable());
    EXPECT_NE(dialog->FindWindow(wxID_OK), nullptr);
    dialog->Destroy();
}

// The "?" button: the reference opens centred on the main window (not on
// the pane), shown from its first line, its tables in columns.
TEST_F(ConsolePanelTest, QuestionButtonOpensTheReferenceCentredAndFromTheTop) {
    ProjectUtils::SetExecutableDirForTesting(testsupport::SourceRoot() / "resources");
    // The frame and the pane have clearly different centres: the frame's is 360 below its top, the
    // pane's 590 below the top of the area it is placed in. A dialog centred on the pane would
    // thus miss the vertical check by far.
    frame->SetSize(wxRect(60, 40, 1100, 720));
    panel->SetSize(wxRect(0, 500, 1100, 180));  // a console docked at the bottom
    Settle();
    // Filled while the dialog is open, as it may be gone when the click returns. A scroll of -1
    // means that the text control was not found.
    struct Seen {
        wxRect rect;
        wxWindow* parent = nullptr;
        int scroll = -1;
        int range = 0;
        int thumb = 0;
        wxString text;
    } seen;
    shelltest::ModalResponder modal;
    modal.AnswerWith([&](wxDialog* dialog) {
        seen.rect = dialog->GetScreenRect();
        seen.parent = dialog->GetParent();
        wxTextCtrl* text = nullptr;
        for (wxWindow* child : dialog->GetChildren()) {
            if (auto* t = dynamic_cast<wxTextCtrl*>(child)) {
                text = t;
            }
        }
        if (!text) {
            return wxID_OK;
        }
        // Scroll range and visible part have real values once the control is laid out on screen,
        // so the callback shows the dialog itself and waits until the text is taller than the
        // view.
        dialog->Show();
        SettleUntil([&] { return text->GetScrollRange(wxVERTICAL) > text->GetScrollThumb(wxVERTICAL); });
        Settle();
        seen.scroll = text->GetScrollPos(wxVERTICAL);
        seen.range = text->GetScrollRange(wxVERTICAL);
        seen.thumb = text->GetScrollThumb(wxVERTICAL);
        seen.text = text->GetValue();
        dialog->Hide();
        return wxID_OK;
    });
    wxCommandEvent click(wxEVT_BUTTON, panel->GetHelpButton()->GetId());
    click.SetEventObject(panel->GetHelpButton());
    // ProcessEvent returns after the dialog has been answered, so `seen` is complete from here on
    // and the folder can be reset before the checks.
    panel->GetHelpButton()->GetEventHandler()->ProcessEvent(click);
    ProjectUtils::SetExecutableDirForTesting({});

    ASSERT_EQ(modal.shown.size(), 1u);
    EXPECT_EQ(modal.shown[0].title, "Console commands");
    EXPECT_EQ(seen.parent, frame);
    const wxRect main = frame->GetScreenRect();
    // Centres are compared, not corners, with 2 pixels of tolerance for the integer halves. The
    // frame's rectangle is read back because a window manager may have placed it elsewhere than
    // asked.
    EXPECT_NEAR(seen.rect.x + seen.rect.width / 2, main.x + main.width / 2, 2) << seen.rect.x;
    EXPECT_NEAR(seen.rect.y + seen.rect.height / 2, main.y + main.height / 2, 2) << seen.rect.y;
    ASSERT_GT(seen.range, seen.thumb) << "the reference is longer than the view";
    EXPECT_EQ(seen.scroll, 0);

    // Every table row puts its second column where the header does.
    const wxArrayString lines = wxSplit(seen.text, '\n', '\0');
    // Finds the first gap of two or more spaces and returns the index of the text after it:
    // "Command  Effect" has its gap at 7 and gives 9. Single spaces inside a command do not count,
    // and a line without a gap gives -1.
    const auto secondColumn = [](const wxString& line) {
        const int gap = line.Find("  ");
        if (gap == wxNOT_FOUND) {
            return -1;
        }
        std::size_t at = static_cast<std::size_t>(gap);
        while (at < line.length() && line[at] == ' ') {
            ++at;
        }
        return static_cast<int>(at);
    };
    int tables = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].StartsWith("Command  ")) {
            continue;
        }
        ++tables;
        const int column = secondColumn(lines[i]);
        EXPECT_EQ(lines[i].Mid(static_cast<std::size_t>(column)), "Effect");
        // A table runs from its header to the next blank line or the end of the text; a row
        // without a second column gives -1 and fails the comparison.
        for (std::size_t row = i + 1; row < lines.size() && !lines[row].empty(); ++row) {
            EXPECT_EQ(secondColumn(lines[row]), column) << lines[row];
        }
    }
    // Also guards the loop itself: if no header were recognised, no row would have been compared.
    EXPECT_EQ(tables, 3) << "selection, position and rotation";
}

}  // namespace
