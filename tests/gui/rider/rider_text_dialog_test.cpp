// The rider text dialog driven through its real buttons and editor while it
// runs modally, with a fake rider importer, a file chooser that answers with
// a path, and the console panel that receives its lines.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "core/config/project_utils.h"
#include "gui/console/console_panel.h"
#include "gui/rider/rider_importer_text.h"
#include "gui/rider/rider_text_dialog.h"
#include "gui/seams/rider_text_importer.h"
#include "screen_read.h"
#include "tests/gui/shell/shell_test_support.h"

namespace {

// Drives the rider text dialog through button events while its modal loop runs, then checks its
// text, label, source name, message boxes and console lines. Run queues the steps, shows the
// dialog and returns its result; Press sends the clicks, which reach the installed importer and
// the file chooser. Most of the dialog tests use a fake importer whose answers they set, while
// others swap in the core importer or the least one. The installed importer and the console
// instance are global, so TearDown resets both before the frame goes away.
std::string Utf8(const wxString& text) {
    // The buffer owns the converted bytes and must live until they are copied. Passing the length
    // keeps a null character inside the text from cutting it short.
    const wxScopedCharBuffer bytes = text.ToUTF8();
    return std::string(bytes.data(), bytes.length());
}

// Stands in for the real importer: it records each argument and hands the call to a function the
// test supplies. With no function set, both methods return an empty string, which the dialog
// treats as nothing found.
struct FakeImporter : RiderTextImporter {
    std::function<std::string(const std::string&)> load;
    std::function<std::string(const std::string&)> filter;
    std::vector<std::string> loaded;
    std::vector<std::string> filtered;
    std::string LoadRiderText(const std::string& path) override {
        // Recorded before the call, so the path is kept even when the supplied function throws.
        loaded.push_back(path);
        return load ? load(path) : std::string();
    }
    std::string FilterText(const std::string& text) override {
        filtered.push_back(text);
        return filter ? filter(text) : std::string();
    }
};

class RiderTextDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(40, 30), wxSize(1200, 900));
        // The frame is the parent and deletes the panel with itself, so neither pointer is deleted
        // by the fixture.
        console = new ConsolePanel(frame);
        ConsolePanel::SetInstance(console);
        frame->Show();
        shelltest::Pump(5);
        SetRiderTextImporter(importer);
    }
    void TearDown() override {
        SetRiderTextImporter(nullptr);
        // Cleared before the frame is destroyed, so the global instance never points at a deleted
        // panel.
        ConsolePanel::SetInstance(nullptr);
        frame->Destroy();
        // Destroying a top-level window is deferred by wxWidgets; the pumped events let the
        // deletion happen before the next test.
        shelltest::Pump(3);
    }

    // Runs the dialog modally; `steps` drive it inside its modal loop and a
    // dialog still open afterwards is cancelled.
    int Run(RiderTextDialog& dialog, const std::function<void(RiderTextDialog&)>& steps) {
        dialogs.AnswerWith([](wxDialog*) { return wxID_NONE; });  // the rider dialog itself shows
        // Queued before ShowModal blocks, so the steps run once the modal loop handles pending
        // events. The dialog is held by reference and must outlive the call, while the steps are
        // copied.
        dialog.CallAfter([&dialog, steps] {
            steps(dialog);
            // Without this, steps that leave the dialog open would keep ShowModal from returning
            // and the test would hang.
            if (dialog.IsModal()) {
                Press(dialog, wxID_CANCEL);
            }
        });
        return dialog.ShowModal();
    }
    // Sends a click to the button's own handler, from where a command event travels up to the
    // dialog. The handlers have finished when this returns, so a step can read the outcome on its
    // next line. A missing button fails the test but returns only from this function, not from the
    // calling steps.
    static void Press(wxDialog& dialog, int id) {
        wxWindow* button = dialog.FindWindow(id);
        ASSERT_NE(button, nullptr) << id;
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }
    static std::string EditorText(const RiderTextDialog& dialog) { return Utf8(dialog.GetEditor()->GetValue()); }
    static std::string Label(const RiderTextDialog& dialog) { return Utf8(dialog.GetStatusLabel()->GetLabel()); }
    // Splits the console text at its newlines. A final newline adds no empty entry: "a\nb\n" gives
    // "a" and "b", and an empty console gives no lines.
    std::vector<std::string> ConsoleLines() const {
        std::vector<std::string> lines;
        std::string text = Utf8(console->GetOutputControl()->GetValue());
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return lines;
    }
    // The message boxes shown after the rider dialog itself.
    std::vector<shelltest::ModalResponder::Shown> Boxes() const {
        // The first entry is the rider dialog itself, so this holds only if the list was empty
        // before Run. With nothing shown, the offset of 0 keeps the range valid and empty.
        return {dialogs.shown.begin() + (dialogs.shown.empty() ? 0 : 1), dialogs.shown.end()};
    }

    shelltest::ScopedHome home;
    shelltest::CapturedWxLog wxlog;
    shelltest::ModalResponder dialogs{wxID_OK};
    shelltest::ScopedFileChooser files;
    // The fixture keeps its own pointer, so a test can change the answers while the dialog is open
    // and read the recorded calls afterwards.
    std::shared_ptr<FakeImporter> importer = std::make_shared<FakeImporter>();
    testsupport::TempDir folder;
    wxFrame* frame = nullptr;
    ConsolePanel* console = nullptr;
};

// Bytes that form valid UTF-8 are kept; otherwise each byte becomes the character with the same
// number. The lone F3 is not valid UTF-8, so it is read as U+00F3 and comes back as C3 B3.
TEST(RiderTextDecoding, Utf8ElseLatin1) {
    struct Case {
        const char* label;
        std::string bytes;
        std::string expectedUtf8;
    };
    const Case cases[] = {
        {"UTF-8 stays", "Iluminaci\xC3\xB3n", "Iluminaci\xC3\xB3n"},
        {"ISO 8859-1 is read byte by byte", "Iluminaci\xF3n", "Iluminaci\xC3\xB3n"},
        {"a lone continuation byte", "\x80", "\xC2\x80"},
        {"plain ASCII with CR LF", "LX1\r\n4 Wash\r\n", "LX1\r\n4 Wash\r\n"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8(DecodeRiderText(c.bytes)), c.expectedUtf8) << c.label;
    }
}

TEST_F(RiderTextDialogTest, OpensCentredWithItsSourceLabel) {
    RiderTextDialog fresh(frame, "", "");
    EXPECT_EQ(Utf8(fresh.GetTitle()), "Create scene from text");
    EXPECT_EQ(fresh.GetSize(), wxSize(720, 520));
    EXPECT_TRUE(fresh.HasFlag(wxRESIZE_BORDER));
    EXPECT_EQ(Label(fresh), "No source loaded.");
    // Half of the 720 by 520 size checked above. The comparisons allow one pixel because halving
    // an odd parent size rounds down.
    const wxPoint centre = fresh.GetRect().GetPosition() + wxSize(360, 260);
    const wxRect parent = frame->GetRect();
    const wxPoint parentCentre = parent.GetPosition() + wxSize(parent.width / 2, parent.height / 2);
    EXPECT_LE(std::abs(centre.x - parentCentre.x), 1);
    EXPECT_LE(std::abs(centre.y - parentCentre.y), 1);
    const std::pair<int, const char*> buttons[] = {{RiderTextDialog::ID_LoadRider, "Load rider..."},
                                                   {RiderTextDialog::ID_UseExample, "Use example"},
                                                   {RiderTextDialog::ID_ApplyFilter, "Apply filter"},
                                                   {RiderTextDialog::ID_Create, "Create"},
                                                   {wxID_CANCEL, "Cancel"}};
    for (const auto& [id, label] : buttons) {
        // The cast also fails the test if the id belongs to a window that is not a button.
        auto* button = dynamic_cast<wxButton*>(fresh.FindWindow(id));
        ASSERT_NE(button, nullptr) << label;
        EXPECT_EQ(Utf8(button->GetLabel()), label);
    }
    EXPECT_EQ(RiderTextDialog::ID_LoadRider, 10200);
    EXPECT_EQ(RiderTextDialog::ID_Create, 10203);

    RiderTextDialog given(frame, wxString::FromUTF8("6 Wash\n"), "tour.txt");
    EXPECT_EQ(Label(given), "Loaded: tour.txt");
    EXPECT_EQ(EditorText(given), "6 Wash\n");
    // A name handed in is no loaded file.
    EXPECT_EQ(Utf8(given.GetSourceName()), "");
}

// The label and the source name are separate: the example sets the label to "Example text" but
// leaves the name empty. The text must also pass through the editor unchanged, including the space
// after the first LX1 and the final newline.
TEST_F(RiderTextDialogTest, TheExampleIsAcceptedWholeWithoutASourceName) {
    RiderTextDialog dialog(frame, "typed", "");
    std::string label;
    EXPECT_EQ(Run(dialog,
                  [&](RiderTextDialog& d) {
                      Press(d, RiderTextDialog::ID_UseExample);
                      // Read while the dialog still runs, before Create closes it.
                      label = Label(d);
                      Press(d, RiderTextDialog::ID_Create);
                  }),
              wxID_OK);
    EXPECT_EQ(label, "Loaded: Example text");
    const std::string& text = dialog.GetText();
    EXPECT_EQ(text, RiderExampleText());
    EXPECT_EQ(text.size(), 713u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 45);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.substr(0, 5), "LX1 \n");
    EXPECT_NE(text.find("\nRIGGING\n1 TRUSS 40X40 14 m LX1 (-2.0, 10.5) [0.6] *(Position and margin override)*\n"),
              std::string::npos);
    // The last line has 25 characters and its newline, which makes 26.
    EXPECT_EQ(text.substr(text.size() - 26), "4 MOTOR 1000Kg FOR SCREEN\n");
    EXPECT_EQ(Utf8(dialog.GetSourceName()), "");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(RiderTextDialogTest, CreateRefusesOnlyAnEmptyEditor) {
    RiderTextDialog empty(frame, "", "");
    bool stayedOpen = false;
    EXPECT_EQ(Run(empty,
                  [&](RiderTextDialog& d) {
                      Press(d, RiderTextDialog::ID_Create);
                      // Run cancels a dialog that is still open, so the result alone would not
                      // show whether Create had left it open. This records the state directly
                      // after the click.
                      stayedOpen = d.IsModal();
                  }),
              wxID_CANCEL);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].message, "Rider text is empty.");
    EXPECT_EQ(Boxes()[0].title, "Error");
    EXPECT_EQ(empty.GetText(), "");

    // Boxes drops only the first entry. Without the clearing, the old message box and the second
    // dialog would both count as boxes of the second run.
    dialogs.shown.clear();
    RiderTextDialog blanks(frame, "", "");
    EXPECT_EQ(Run(blanks,
                  [&](RiderTextDialog& d) {
                      // Three spaces count as text: Create accepts them and GetText returns them
                      // untrimmed.
                      d.GetEditor()->WriteText("   ");
                      Press(d, RiderTextDialog::ID_Create);
                  }),
              wxID_OK);
    EXPECT_EQ(blanks.GetText(), "   ");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(RiderTextDialogTest, ALatin1RiderFileLoadsDecodedAndNamesTheSource) {
    // The least importer reads the .txt file itself.
    SetRiderTextImporter(nullptr);
    const std::filesystem::path rider = folder.path() / "Festival Rider.txt";
    // A hex escape takes in every hex digit that follows, so the letter after it matters: "n" is
    // not a hex digit and ends the escape here.
    ASSERT_TRUE(testsupport::WriteFileBytes(rider, "Iluminaci\xF3n\nLX1\n6 Wash\n"));
    files.Answer(rider.string());
    RiderTextDialog dialog(frame, "", "");
    std::string shown;
    std::string label;
    EXPECT_EQ(Run(dialog,
                  [&](RiderTextDialog& d) {
                      Press(d, RiderTextDialog::ID_LoadRider);
                      shown = EditorText(d);
                      label = Label(d);
                      // WriteText inserts at the cursor, so the cursor is moved to the end first
                      // to make the new line the last one.
                      d.GetEditor()->SetInsertionPointEnd();
                      d.GetEditor()->WriteText("2 Spot\n");
                      Press(d, RiderTextDialog::ID_Create);
                  }),
              wxID_OK);
    EXPECT_EQ(shown, "Iluminaci\xC3\xB3n\nLX1\n6 Wash\n");
    EXPECT_EQ(label, "Loaded: Festival Rider.txt");
    EXPECT_EQ(dialog.GetText(), "Iluminaci\xC3\xB3n\nLX1\n6 Wash\n2 Spot\n");
    // The source name drops the extension, while the label shows the full file name.
    EXPECT_EQ(Utf8(dialog.GetSourceName()), "Festival Rider");

    ASSERT_EQ(files.requests.size(), 1u);
    const project_io::FileRequest& request = files.requests[0];
    EXPECT_EQ(Utf8(request.title), "Import Rider");
    EXPECT_EQ(request.defaultDir, ProjectUtils::GetDefaultLibraryPath("misc"));
    EXPECT_EQ(request.defaultFile, "");
    EXPECT_EQ(Utf8(request.wildcard), "Rider files (*.txt;*.pdf)|*.txt;*.pdf");
    EXPECT_TRUE(request.mustExist);
    EXPECT_FALSE(request.save);
    EXPECT_TRUE(Boxes().empty());
}

// No answer is given to the file chooser, so it acts as cancelled. The one request proves that the
// button asked for a file, and the empty load list that the importer was not called.
TEST_F(RiderTextDialogTest, CancellingTheFileDialogChangesNothing) {
    RiderTextDialog dialog(frame, "kept", "");
    Run(dialog, [&](RiderTextDialog& d) { Press(d, RiderTextDialog::ID_LoadRider); });
    EXPECT_EQ(files.requests.size(), 1u);
    EXPECT_TRUE(importer->loaded.empty());
    EXPECT_EQ(EditorText(dialog), "kept");
    EXPECT_TRUE(Boxes().empty());
}

// Three kinds of failed load go through the same checks. In each, the console gets a line, one
// error box opens, and the text, the label and the source name stay as they were. An exception's
// own text goes to the console only; the box shows a general sentence.
TEST_F(RiderTextDialogTest, LoadFailuresStayInTheDialogAndKeepTheText) {
    struct Case {
        const char* label;
        std::string file;
        std::function<std::string(const std::string&)> load;
        std::string consoleLine;
        std::string message;
    };
    // The thrown int does not derive from std::exception, so only a handler for everything can
    // catch it. An empty result is a failure too, and its messages name the file without its
    // folder.
    const Case cases[] = {
        {"standard exception", "bad.pdf",
         [](const std::string&) -> std::string { throw std::runtime_error("bad xref"); },
         "Rider import exception: bad xref", "Unexpected error while loading rider file."},
        {"anything else thrown", "odd.pdf", [](const std::string&) -> std::string { throw 42; },
         "Rider import exception: unknown error.", "Unexpected unknown error while loading rider file."},
        {"no text extracted", "scan.pdf", [](const std::string&) { return std::string(); },
         "Rider import: no visible text extracted from scan.pdf",
         "Failed to import rider.\n\nNo text was found in scan.pdf: the file is empty, is not a text file, or is a PDF "
         "without text (an image-only scan)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The responder is shared by all rounds, and Boxes needs the list to start with this
        // round's dialog.
        dialogs.shown.clear();
        importer->load = c.load;
        const std::string path = (folder.path() / c.file).string();
        files.Answer(path);
        RiderTextDialog dialog(frame, wxString::FromUTF8("LX1\n6 Wash\n"), "");
        Run(dialog, [&](RiderTextDialog& d) {
            // Typed text is added so that the check covers the user's edits, not just the text the
            // dialog was opened with.
            d.GetEditor()->SetInsertionPointEnd();
            d.GetEditor()->WriteText("edited");
            Press(d, RiderTextDialog::ID_LoadRider);
        });
        EXPECT_EQ(importer->loaded.back(), path);
        ASSERT_FALSE(ConsoleLines().empty());
        // The console keeps the lines of earlier rounds, so only the last one belongs to this
        // case.
        EXPECT_EQ(ConsoleLines().back(), c.consoleLine);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].message, c.message);
        EXPECT_EQ(Boxes()[0].title, "Error");
        EXPECT_EQ(EditorText(dialog), "LX1\n6 Wash\nedited");
        EXPECT_EQ(Label(dialog), "No source loaded.");
        EXPECT_EQ(Utf8(dialog.GetSourceName()), "");
    }
}

// One dialog is filtered twice, first with an empty result and then with a usable one. The empty
// result leaves the editor alone and shows a box; the second replaces the text. The label and the
// source name still come from the loaded file.
TEST_F(RiderTextDialogTest, TheFilterReplacesTheTextButNotTheSource) {
    importer->load = [](const std::string&) { return std::string("LX1\n6 Wash\nnotes\n"); };
    files.Answer((folder.path() / "Festival Rider.pdf").string());
    RiderTextDialog dialog(frame, "", "");
    struct Seen {
        std::string text, label;
        std::size_t boxes = 0;
    };
    std::vector<Seen> seen;
    // Takes a snapshot inside the modal loop, because the second filter overwrites what the first
    // one left.
    auto look = [&](RiderTextDialog& d) { seen.push_back({EditorText(d), Label(d), Boxes().size()}); };
    EXPECT_EQ(Run(dialog,
                  [&](RiderTextDialog& d) {
                      Press(d, RiderTextDialog::ID_LoadRider);
                      // The answer is swapped between clicks, which works because the fake looks
                      // up its function at each call.
                      importer->filter = [](const std::string&) { return std::string(); };
                      Press(d, RiderTextDialog::ID_ApplyFilter);
                      look(d);
                      importer->filter = [](const std::string&) { return std::string("LX1\n6 Iluminaci\xF3n"); };
                      Press(d, RiderTextDialog::ID_ApplyFilter);
                      look(d);
                      Press(d, RiderTextDialog::ID_Create);
                  }),
              wxID_OK);
    ASSERT_EQ(seen.size(), 2u);
    // Nothing recognised: an information box, the text stays.
    EXPECT_EQ(seen[0].text, "LX1\n6 Wash\nnotes\n");
    EXPECT_EQ(seen[0].boxes, 1u);
    ASSERT_GE(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].message, "No fixture lines were detected with the current parser rules after filtering.");
    EXPECT_EQ(Boxes()[0].title, "Apply filter");
    // Filtered bytes in ISO 8859-1 show decoded; the source is the file's.
    EXPECT_EQ(seen[1].text, "LX1\n6 Iluminaci\xC3\xB3n");
    // Still one box in total, so the successful filter opened none.
    EXPECT_EQ(seen[1].boxes, 1u);
    EXPECT_EQ(seen[1].label, "Loaded: Festival Rider.pdf");
    ASSERT_EQ(importer->filtered.size(), 2u);
    // The importer is given the editor's text, here exactly what was loaded.
    EXPECT_EQ(importer->filtered[0], "LX1\n6 Wash\nnotes\n");
    EXPECT_EQ(dialog.GetText(), "LX1\n6 Iluminaci\xC3\xB3n");
    EXPECT_EQ(Utf8(dialog.GetSourceName()), "Festival Rider");
}

// The empty editor is caught before the importer is asked, so the error is the same as the one
// Create shows and not the "no fixture lines" message.
TEST_F(RiderTextDialogTest, FilteringAnEmptyEditorAsksForText) {
    RiderTextDialog dialog(frame, "", "");
    Run(dialog, [&](RiderTextDialog& d) { Press(d, RiderTextDialog::ID_ApplyFilter); });
    EXPECT_TRUE(importer->filtered.empty());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].message, "Rider text is empty.");
    EXPECT_EQ(Boxes()[0].title, "Error");
}

// The example as the screen shows it: dark text on the editor's background
// where the empty editor showed none. The screen is read from timer events
// of the dialog's own modal loop, which paints it between them.
TEST_F(RiderTextDialogTest, TheExampleIsDrawnInTheEditor) {
    RiderTextDialog dialog(frame, "", "");
    auto grab = [](wxWindow* window) { return testsupport::ReadScreen(window->GetScreenRect()); };
    // Gives the share of pixels whose three channels add up to less than 300 out of 765. A grey of
    // 90 sums to 270 and counts as dark; a grey of 110 sums to 330 and does not.
    auto darkShare = [](const wxImage& image) {
        int dark = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                if (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 300)
                    ++dark;
        return static_cast<double>(dark) / (image.GetWidth() * image.GetHeight());
    };
    wxImage before;
    wxImage after;
    const wxColour background = dialog.GetEditor()->GetBackgroundColour();
    wxTimer timer;
    int turns = 0;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        ++turns;
        // The first turn captures the empty editor and only then fills it, so both pictures come
        // from the same visible window.
        if (turns == 1) {
            before = grab(dialog.GetEditor());
            Press(dialog, RiderTextDialog::ID_UseExample);
        } else {
            // The text view lays its lines out over a few turns of the loop.
            after = grab(dialog.GetEditor());
            // Tries again every 100 ms until more than 1% is dark, up to turn 20. With the first
            // turn after 300 ms, that is roughly two seconds at most, after which the dialog
            // closes and the checks below decide.
            if (darkShare(after) <= 0.01 && turns < 20) {
                timer.StartOnce(100);
                return;
            }
            Press(dialog, wxID_CANCEL);
            return;
        }
        // Only the first turn gets here. The timer fires once per start, so it has to be started
        // again for the second picture.
        timer.StartOnce(100);
    });
    // Run is not used here, because its steps run in one go and would leave the loop no turn in
    // which to paint.
    dialogs.AnswerWith([](wxDialog*) { return wxID_NONE; });
    timer.StartOnce(300);
    dialog.ShowModal();

    ASSERT_TRUE(before.IsOk());
    ASSERT_TRUE(after.IsOk());
    EXPECT_GE(after.GetWidth(), 680);
    EXPECT_GE(after.GetHeight(), 360);
    // Well inside the editor, to the right of every example line: background.
    const int x = after.GetWidth() - 40;
    const int y = after.GetHeight() / 2;
    EXPECT_EQ(wxColour(after.GetRed(x, y), after.GetGreen(x, y), after.GetBlue(x, y)), background);
    EXPECT_LT(darkShare(before), 0.002);
    // The same limit ends the retries early, so this fails when the text had not shown up by the
    // last turn.
    EXPECT_GT(darkShare(after), 0.01);
}

// The importer the application installs: a CR LF rider file loads as it is
// and "Apply filter" puts the rider import's canonical text in the editor.
TEST_F(RiderTextDialogTest, TheRiderImportLoadsAndFiltersARealRider) {
    // Replaces the fake that SetUp installed; TearDown removes whichever importer is set.
    SetRiderTextImporter(MakeCoreRiderTextImporter());
    const std::filesystem::path rider = folder.path() / "Gira.TXT";
    ASSERT_TRUE(testsupport::WriteFileBytes(
        rider, "SONIDO\r\n4 Acme Speaker\r\n8 motores 1t para PA\r\nILUMINACION\r\nLX1 (frontal):\r\n"
               "12 Acme Wash + 4 Spot 300\r\n4 truss 40x40 3m para LX\r\n"));
    files.Answer(rider.string());
    RiderTextDialog dialog(frame, "", "");
    std::string loaded;
    std::string filtered;
    Run(dialog, [&](RiderTextDialog& d) {
        Press(d, RiderTextDialog::ID_LoadRider);
        loaded = EditorText(d);
        Press(d, RiderTextDialog::ID_ApplyFilter);
        filtered = EditorText(d);
    });
    EXPECT_NE(loaded.find("LX1 (frontal):"), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("4 Acme Speaker"), std::string::npos) << loaded;
    // The filter drops the sound heading and the speaker line, splits "12 Acme Wash + 4 Spot 300"
    // at the plus sign and turns 1t into 1000Kg. The four trusses for plain LX become one each for
    // LX1 to LX4, and the rigging lines move under their own heading.
    EXPECT_EQ(filtered, "LX1 (frontal)\n12 Acme Wash\n4 Spot 300\n\nRIGGING\n8 MOTOR 1000Kg PARA P.A.\n"
                        "1 TRUSS 40x40 3m LX1\n1 TRUSS 40x40 3m LX2\n1 TRUSS 40x40 3m LX3\n1 TRUSS 40x40 3m LX4");
    EXPECT_TRUE(Boxes().empty());
}

// After "Apply filter" the import still reads the rider as loaded, so that
// the lines it cannot use are counted and numbered on the rider's own lines;
// once the filtered text is edited, the edit is what is imported.
TEST_F(RiderTextDialogTest, TheImportReadsTheRiderAsLoadedUntilTheFilteredTextIsEdited) {
    SetRiderTextImporter(MakeCoreRiderTextImporter());
    // The filter keeps only "LX1" and "4 Acme Spot" of this rider, so the filtered and the loaded
    // text can be told apart.
    const std::string source = "TOUR\nLIGHTING\nLX1:\n4 Acme Spot\nwith our own crew\n";
    const std::filesystem::path rider = folder.path() / "Tour.txt";
    ASSERT_TRUE(testsupport::WriteFileBytes(rider, source));
    struct Case {
        bool edit;
        std::string imported;
    };
    for (const Case& c : {Case{false, source}, Case{true, "LX1\n4 Acme Spot\n2 Acme Wash"}}) {
        files.Answer(rider.string());
        RiderTextDialog dialog(frame, "", "");
        Run(dialog, [&](RiderTextDialog& d) {
            Press(d, RiderTextDialog::ID_LoadRider);
            Press(d, RiderTextDialog::ID_ApplyFilter);
            // Filtering the filtered text again keeps the loaded rider.
            Press(d, RiderTextDialog::ID_ApplyFilter);
            // The leading newline is needed because the filtered text does not end in one.
            if (c.edit)
                d.GetEditor()->AppendText("\n2 Acme Wash");
            Press(d, RiderTextDialog::ID_Create);
        });
        // GetText gives what the editor holds, while GetImportText gives what is to be imported.
        // They differ without an edit and are equal after one.
        EXPECT_EQ(dialog.GetText(), c.edit ? c.imported : std::string("LX1\n4 Acme Spot"));
        EXPECT_EQ(dialog.GetImportText(), c.imported);
    }
}

// Uses the importer that is in place when none has been installed, so it depends on other tests
// resetting theirs. A PDF gives an empty text, whereas a missing file throws. The upper-case
// extension must be accepted as a text file, and its CR LF line ends are kept.
TEST(LeastRiderTextImporter, ReadsTextFilesAndKeepsTextsWithItemLines) {
    testsupport::TempDir folder;
    RiderTextImporter& importer = GetRiderTextImporter();
    const std::filesystem::path text = folder.path() / "rider.TXT";
    ASSERT_TRUE(testsupport::WriteFileBytes(text, "LX1\r\n6 Wash\r\n"));
    EXPECT_EQ(importer.LoadRiderText(text.string()), "LX1\r\n6 Wash\r\n");
    ASSERT_TRUE(testsupport::WriteFileBytes(folder.path() / "rider.pdf", "%PDF-1.4"));
    EXPECT_EQ(importer.LoadRiderText((folder.path() / "rider.pdf").string()), "");
    EXPECT_THROW(importer.LoadRiderText((folder.path() / "missing.txt").string()), std::runtime_error);

    // The filter returns either the whole input or nothing. "LX1\n6 Wash\n" is kept because a line
    // starts with a count; "Wash 6" has its number after the name and does not qualify.
    const std::pair<const char*, bool> filters[] = {
        {"LX1\n6 Wash\n", true}, {"8 Spot", true}, {"LX1\n Wash 6\n", false}, {"", false}, {"notes only", false}};
    for (const auto& [input, kept] : filters) {
        EXPECT_EQ(importer.FilterText(input), kept ? std::string(input) : std::string()) << input;
    }
}

}  // namespace
