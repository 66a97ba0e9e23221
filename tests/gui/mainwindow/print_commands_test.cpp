// The print commands on the real main window under Xvfb with Mesa: Print
// Viewer 2D through the real offscreen plan (its worker held by a latch
// where the order matters), the table printout and the CSV export, every
// dialog answered by the modal responder and every file dialog by the
// chooser.
#include "main_window_fixture.h"

#include <atomic>
#include <chrono>
#include <future>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <wx/checklst.h>
#include <wx/choicdlg.h>
#include <wx/dataview.h>
#include <wx/listbox.h>

#include "gui/dialogs/column_selection_dialog.h"
#include "gui/mainwindow/mainwindow_print.h"
#include "gui/shell/child_windows.h"
#include "gui/tables/table_print.h"
#include "pdf_check_tools.h"
#include "viewer2d/pdf/print_jobs.h"

namespace fs = std::filesystem;

namespace {

// Path handed to the corpus macro in the festival test at the end, the one test here that prints
// an imported project instead of the small scene built in SetUp.
constexpr const char* kFestival = "BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr";

// Holds every print worker until released.
class WorkerLatch {
public:
    WorkerLatch() : latch_(release_.get_future().share()) {
        // The hook is set in the constructor body, when the mutex and the job list already exist.
        // It captures `this`, so the object must outlive each worker that enters the hook. The
        // future is captured as a copy of its own.
        print_hooks::SetPlanExporter([this, latch = latch_](const PlanPrintJob& job) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Noted before the wait, so Jobs() can show what a worker was given while that
                // worker is still held.
                jobs.push_back({job.view, job.options, job.displayPath});
            }
            // Waits with the mutex already given back. Under the lock, Jobs() would block until
            // the release, and a second held worker could not note its job.
            latch.wait();
            return RunPlanPrintJob(job);
        });
    }
    // Releases before the hook is taken away, so destroying the latch cannot leave a worker
    // waiting for good.
    ~WorkerLatch() {
        Release();
        print_hooks::SetPlanExporter({});
    }
    void Release() {
        // A promise can be set once and a second set_value throws. The exchange lets a test,
        // TearDown and the destructor all call Release, in which case the first call sets the
        // value and the later ones do nothing.
        if (!released_.exchange(true)) {
            release_.set_value();
        }
    }
    struct Seen {
        Viewer2DViewState view;
        PdfExportOptions options;
        std::string displayPath;
    };
    // Returns a copy taken under the lock, because workers append from their own threads while the
    // test reads.
    std::vector<Seen> Jobs() {
        std::lock_guard<std::mutex> lock(mutex_);
        return jobs;
    }

private:
    // Must stay declared before latch_, whose initialiser takes the future from this promise.
    std::promise<void> release_;
    std::shared_future<void> latch_;
    std::atomic<bool> released_{false};
    std::mutex mutex_;
    std::vector<Seen> jobs;
};

// The texts of the message boxes shown so far.
std::vector<std::string> MessagesOf(const shelltest::ModalResponder& dialogs) {
    std::vector<std::string> texts;
    for (const auto& shown : dialogs.shown) {
        if (!shown.message.empty()) {
            texts.push_back(shown.message);
        }
    }
    return texts;
}

// Each test queues its answers for the file chooser or the dialogs, runs a menu command and checks
// what came of it. A print started here stays held until the test releases or drops the latch, and
// its result message is then awaited by pumping events.
class PrintCommands : public mwtest::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        MvrScene& scene = config.GetScene();
        Fixture& fixture = scene.fixtures["F1"];
        fixture.uuid = "F1";
        fixture.name = "Spot Left";
        Truss& truss = scene.trusses["T1"];
        truss.uuid = "T1";
        // The comma and the double quotes are characters a CSV field must be quoted for. The
        // preview test expects the name back with neither escaped.
        truss.name = "Truss, \"main\"";
        // The scene was filled directly, behind the window's back, so the window has to be
        // refreshed before its tables are read.
        frame->RefreshAll();
        config.MarkSaved();
    }
    void TearDown() override {
        // Workers of an unfinished test end before the latch and the window go.
        if (latch) {
            // Has to come before Shutdown: a worker still held by the latch could not end, and
            // waiting for it would hang. The latch is null after a test that dropped it.
            latch->Release();
        }
        if (frame) {
            // The closing test sets the frame to null once its window is gone, so there is nothing
            // to shut down then.
            frame->GetPrintJobs().Shutdown();
        }
        // Dropped after the workers have ended, since the exporter hook writes into the latch
        // object.
        latch.reset();
        // The capture and preview hooks set by tests refer to local variables of the test body.
        // Those are gone by now, so the hooks must not survive into the next test.
        print_hooks::SetPlanCapture({});
        SetTablePreviewShower({});
        MainWindowFixture::TearDown();
    }
    std::vector<std::string> Messages() const { return MessagesOf(dialogs); }
    // Looks for the exact text anywhere in the list, so other messages before or after it do no
    // harm. It pumps events instead of sleeping, which lets the window handle a worker's result on
    // this thread.
    bool WaitForMessage(const std::string& text) {
        return shelltest::PumpUntil(
            [&] {
                const auto all = Messages();
                return std::find(all.begin(), all.end(), text) != all.end();
            },
            6000);
    }
    std::size_t Running() { return frame->GetPrintJobs().RunningJobs(); }

    testsupport::TempDir dir;
    // Built with the test object and so before SetUp, which means no print of a test can slip past
    // it.
    std::unique_ptr<WorkerLatch> latch = std::make_unique<WorkerLatch>();
};

TEST_F(PrintCommands, ReturnsWhileTheWorkerIsHeldThenWritesAndReports) {
    config.SetValue("print_viewer2d_page_size", "0");
    config.SetValue("print_viewer2d_landscape", "1");
    const fs::path pdf = dir.path() / "plan.pdf";
    // The blanks around the path are deliberate. The file and the final message are expected under
    // the path without them, so the command has to trim the answer.
    files.Answer("  " + pdf.string() + " ");

    Command(cmd::PrintViewer2D);

    // Back before the file exists; the worker is held.
    EXPECT_EQ(Running(), 1u);
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_EQ(Status(), "Printing 2D view...");
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(std::string(files.requests[0].title.ToUTF8()), "Save 2D view as");
    EXPECT_EQ(files.requests[0].defaultFile, "viewer2d.pdf");
    EXPECT_EQ(std::string(files.requests[0].wildcard.ToUTF8()), "PDF files (*.pdf)|*.pdf");
    EXPECT_TRUE(files.requests[0].save && files.requests[0].overwritePrompt);
    // The capture's figures go to the log at DEBUG only: the console keeps
    // to the user's words.
    EXPECT_FALSE(ConsoleHas("Print Viewer 2D: ")) << ConsoleText();
    EXPECT_FALSE(ConsoleHas(" content bytes, measured in ")) << ConsoleText();
    EXPECT_FALSE(ConsoleHas("Estimated content bytes: ")) << ConsoleText();
    // Stored A3 + landscape: printed and stored as A4, landscape kept.
    for (const char* key : {"print_viewer2d_page_size", "print_viewer2d_landscape", "print_include_grid",
                            "print_use_simplified_footprints"}) {
        // Compared as numbers because the stored text may be written as 1 or 1.000. A missing key
        // reads as -1 and fails.
        EXPECT_EQ(std::stof(config.GetValue(key).value_or("-1")), 1.0f) << key;
    }

    latch->Release();
    // The message comes after the file is written, so the bytes can be read straight after this
    // wait.
    ASSERT_TRUE(WaitForMessage("2D view saved to " + pdf.string())) << testing::PrintToString(Messages());
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(dialogs.shown.back().title, "Print Viewer 2D");
    EXPECT_EQ(dialogs.shown.back().parent, frame);
    const std::string bytes = testsupport::ReadFileBytes(pdf);
    // A4 is 297 by 210 mm. At 72 points to the inch that is 841.890 by 595.276, with the longer
    // side first for landscape.
    EXPECT_NE(bytes.find("/MediaBox [0 0 841.890 595.276]"), std::string::npos);
    CORVALUME_RUN_TOOL_OR_SKIP(check, "qpdf", "--check", pdf);
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

TEST_F(PrintCommands, BlankPathOrEmptyCaptureStartsNoWorker) {
    // Three blanks trim to nothing. That counts as a missing destination with a message, unlike a
    // cancelled dialog, which stays silent.
    files.Answer("   ");
    Command(cmd::PrintViewer2D);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Please choose a destination file for the 2D view."}));
    EXPECT_EQ(Running(), 0u);
    EXPECT_NE(Status(), "Printing 2D view...");

    int captures = 0;
    // Stands in for the real capture and calls back at once with no commands. The 1600 by 900 view
    // is valid, so the empty buffer is the reason for the refusal.
    print_hooks::SetPlanCapture([&captures](Viewer2DPanel&, Viewer2DCaptureCallback callback, bool, bool) {
        ++captures;
        Viewer2DViewState view;
        view.viewportWidth = 1600;
        view.viewportHeight = 900;
        callback(CommandBuffer{}, view);
    });
    files.Answer((dir.path() / "empty.pdf").string());
    Command(cmd::PrintViewer2D);
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(Messages().back(), "Unable to capture the 2D view for printing.");
    EXPECT_EQ(Running(), 0u);
    EXPECT_EQ(Status(), "Printing 2D view...");  // left as it was
    EXPECT_FALSE(ConsoleHas("Print Viewer 2D: "));

    // Cancelling the file dialog ends the command silently.
    const std::size_t shown = dialogs.shown.size();
    // No path is queued for the chooser here, which acts as Cancel. The capture count stays at 1,
    // so the command stopped before capturing.
    Command(cmd::PrintViewer2D);
    EXPECT_EQ(dialogs.shown.size(), shown);
    EXPECT_EQ(captures, 1);
}

// The capture has the proportions of the page inside its margins (A4
// landscape for an empty plan shown 1600 by 900), its longer side 1600
// pixels, whatever size the viewer has.
TEST_F(PrintCommands, AViewerWithoutHeightIsCapturedInThePagesProportions) {
    frame->Ensure2DViewport();
    Viewer2DPanel* viewer = frame->GetViewport2D();
    ASSERT_NE(viewer, nullptr);
    // A client height of zero would give no usable proportions if the capture were taken from the
    // viewer's own size.
    viewer->SetSize(400, 0);
    ASSERT_LT(viewer->GetClientSize().GetHeight(), 1);
    files.Answer((dir.path() / "size.pdf").string());
    Command(cmd::PrintViewer2D);
    // The job is noted on the worker's thread, some time after Command returns. The result of the
    // wait is not checked here because the size check below fails if it ran out.
    shelltest::PumpUntil([&] { return !latch->Jobs().empty(); }, 2000);
    const auto jobs = latch->Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].view.viewportWidth, 1600);
    // The 72 is two margins of 36 points. That leaves 523.276 by 769.89, and 1600 times their
    // ratio is about 1087.5, so the tolerance of 1 accepts rounding either way.
    EXPECT_NEAR(jobs[0].view.viewportHeight, 1600 * (595.276 - 72) / (841.89 - 72), 1.0);
    EXPECT_EQ(jobs[0].options.margin, 36.0);
    EXPECT_TRUE(jobs[0].options.compress);
    EXPECT_TRUE(jobs[0].options.simplified);
}

TEST_F(PrintCommands, TwoPrintsReportEachItsOwnPathAndABusyPathIsRefused) {
    const fs::path first = dir.path() / "one.pdf";
    const fs::path second = dir.path() / "two.pdf";
    files.Answer(first.string());
    Command(cmd::PrintViewer2D);
    files.Answer(second.string());
    Command(cmd::PrintViewer2D);
    EXPECT_EQ(Running(), 2u);
    // The first worker is still held, so its destination counts as being written. The refusal must
    // come from the command itself, as no third job starts.
    files.Answer(first.string());
    Command(cmd::PrintViewer2D);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Failed to generate PDF plan: The destination file is already "
                                                    "being written."}));
    EXPECT_EQ(Status(), "Print failed. Please review the error and try again.");
    EXPECT_EQ(Running(), 2u);

    // One release frees both workers because they wait on the same shared state. Their messages
    // may come in either order, which WaitForMessage allows for.
    latch->Release();
    ASSERT_TRUE(WaitForMessage("2D view saved to " + first.string()));
    ASSERT_TRUE(WaitForMessage("2D view saved to " + second.string()));
    EXPECT_TRUE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second));
}

TEST_F(PrintCommands, AFailingExportIsReported) {
    // Dropping the latch takes the hold away, so the export runs as soon as it is started.
    latch.reset();
    // A Linux device on which every write fails for lack of space. The error expected here is the
    // one for a destination that cannot be opened.
    files.Answer("/dev/full");
    Command(cmd::PrintViewer2D);
    ASSERT_TRUE(WaitForMessage("Failed to generate PDF plan: Unable to open the destination file for writing."));
    EXPECT_EQ(dialogs.shown.back().title, "Print Viewer 2D");
    EXPECT_EQ(Status(), "Print failed. Please review the error and try again.");
}

TEST_F(PrintCommands, ClosingWhilePrintingAsksAndWaitsForTheWorker) {
    const fs::path pdf = dir.path() / "closing.pdf";
    files.Answer(pdf.string());
    Command(cmd::PrintViewer2D);
    ASSERT_EQ(Running(), 1u);

    // Wait: the window stays open.
    dialogs.Answer(wxID_YES);
    frame->Close(false);
    shelltest::Pump(5);
    ASSERT_EQ(Messages().back(), "Printing in progress\xE2\x80\xA6");
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(Running(), 1u);

    // Quit: the close waits until the held worker has written the file.
    dialogs.Answer(wxID_NO);
    // Close blocks this thread until the worker ends, so the release has to come from another one.
    // During the 300 ms the worker is still held, and a close that did not wait would return
    // before the file exists.
    std::thread releaser([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        latch->Release();
    });
    frame->Close(false);
    releaser.join();
    // The window is gone after this close. Clearing the pointer keeps TearDown from calling
    // Shutdown on it.
    frame = nullptr;
    shelltest::Pump(20);
    CORVALUME_RUN_TOOL_OR_SKIP(check, "qpdf", "--check", pdf);
    EXPECT_EQ(check.exitCode, 0) << check.output;
    // The print finished while the window was closing, so its success must not be reported in a
    // message box any more.
    for (const std::string& message : Messages()) {
        EXPECT_EQ(message.find("2D view saved to"), std::string::npos) << message;
    }
}

// Answers the next single-choice dialog with `choice` (or Cancel when it is
// empty), noting the offered names.
void AnswerChoice(shelltest::ModalResponder& dialogs, std::vector<std::string>& offered, const std::string& choice) {
    dialogs.AnswerWith([&offered, choice](wxDialog* dialog) -> int {
        auto* single = dynamic_cast<wxSingleChoiceDialog*>(dialog);
        if (!single) {
            // A dialog of another kind is aborted instead of accepted, so a wrong order of dialogs
            // shows up in the test's checks.
            return wxID_ABORT;
        }
        offered.clear();
        auto* list = FindChildOfType<wxListBox>(single);
        // The loop goes on after a match so that all names are collected. Without a list box
        // nothing is collected, and a test comparing the names fails.
        for (unsigned int i = 0; list && i < list->GetCount(); ++i) {
            offered.emplace_back(list->GetString(i).ToUTF8());
            if (offered.back() == choice) {
                single->SetSelection(static_cast<int>(i));
            }
        }
        return choice.empty() ? wxID_CANCEL : wxID_OK;
    });
}

// Answers the column dialog: only the named columns ticked, in this order.
void AnswerColumns(shelltest::ModalResponder& dialogs, std::vector<std::string> wanted, int result = wxID_OK) {
    dialogs.AnswerWith([wanted, result](wxDialog* dialog) -> int {
        auto* columns = dynamic_cast<ColumnSelectionDialog*>(dialog);
        if (!columns) {
            return wxID_ABORT;
        }
        wxCheckListBox* list = columns->GetList();
        wxCommandEvent none;
        columns->OnDeselectAll(none);
        // Places before `target` are settled, and each wanted column is moved up to the next one.
        // With A, B, C and wanted C, A, column C moves up from 2 to 0, giving C, A, B. A is then
        // at 1 already and needs no move.
        for (std::size_t target = 0; target < wanted.size(); ++target) {
            const int at = list->FindString(wxString::FromUTF8(wanted[target]), true);
            if (at == wxNOT_FOUND) {
                ADD_FAILURE() << "no column " << wanted[target];
                return wxID_ABORT;
            }
            // OnMoveUp acts on the selected row. The row is selected once, and the selection is
            // relied on to travel with it through the steps below.
            list->SetSelection(at);
            for (int step = at; step > static_cast<int>(target); --step) {
                wxCommandEvent up;
                columns->OnMoveUp(up);
            }
            list->Check(static_cast<unsigned int>(target), true);
        }
        return result;
    });
}

TEST_F(PrintCommands, TableCommandsOfferTheTablesAndCancelChangesNothing) {
    // A missing key and an empty one both read as an empty text, so the later comparison treats
    // them alike.
    const std::string savedColumns = config.GetValue("truss_print_columns").value_or("");
    std::vector<std::string> offered;
    std::vector<TablePrintDocument> previews;
    // Collects the documents instead of opening a preview, so an empty list shows that no printout
    // was reached.
    SetTablePreviewShower([&previews](wxWindow*, const TablePrintDocument& document) { previews.push_back(document); });
    for (const int command : {cmd::PrintTable, cmd::ExportCsv}) {
        // Cleared for each command, so the count of one below covers just this command's table
        // choice.
        dialogs.shown.clear();
        // Cancel the table choice.
        AnswerChoice(dialogs, offered, "");
        Command(command);
        EXPECT_EQ(offered, (std::vector<std::string>{"Fixtures", "Trusses", "Hoists", "Objects"}));
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].title, command == cmd::PrintTable ? "Print Table" : "Export CSV");
        // Cancel the columns, then choose none: nothing saved either way.
        AnswerChoice(dialogs, offered, "Trusses");
        AnswerColumns(dialogs, {"Name"}, wxID_CANCEL);
        Command(command);
        AnswerChoice(dialogs, offered, "Trusses");
        // OK with nothing ticked is accepted by the dialog but must end the command like a cancel,
        // with no columns stored.
        AnswerColumns(dialogs, {});
        Command(command);
        EXPECT_EQ(config.GetValue("truss_print_columns").value_or(""), savedColumns);
        EXPECT_TRUE(files.requests.empty());
        EXPECT_TRUE(previews.empty());
    }
    // Cancelling the export's file dialog keeps the choice saved before it.
    AnswerChoice(dialogs, offered, "Trusses");
    AnswerColumns(dialogs, {"Name"});
    // No file answer is queued, so the export's file dialog is cancelled after the columns were
    // accepted.
    Command(cmd::ExportCsv);
    EXPECT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(config.GetValue("truss_print_columns").value_or(""), "Name");
    EXPECT_TRUE(Messages().empty());
}

TEST_F(PrintCommands, PrintTableShowsThePreviewOfTheChosenColumns) {
    std::vector<TablePrintDocument> previews;
    SetTablePreviewShower([&previews](wxWindow*, const TablePrintDocument& document) { previews.push_back(document); });
    wxDataViewListCtrl* table = frame->GetTrussPanel()->GetTableControl();
    const std::vector<std::string> titles = CollectTableColumnTitles(*table);
    ASSERT_GE(titles.size(), 3u);
    // A saved title the table lacks is dropped from the preselection.
    config.SetTrussPrintColumns({titles[2], "No such column", titles[0]});
    std::vector<std::string> listed;
    std::vector<std::string> offered;
    AnswerChoice(dialogs, offered, "Trusses");
    // Accepts the dialog untouched and notes each row with its tick. What gets printed is
    // therefore the preselection: the saved titles first in their saved order, then the unticked
    // rest.
    dialogs.AnswerWith([&listed, &titles](wxDialog* dialog) -> int {
        auto* columns = dynamic_cast<ColumnSelectionDialog*>(dialog);
        if (!columns) {
            return wxID_ABORT;
        }
        for (unsigned int i = 0; i < columns->GetList()->GetCount(); ++i) {
            listed.emplace_back(std::string(columns->GetList()->GetString(i).ToUTF8()) +
                                (columns->GetList()->IsChecked(i) ? " +" : " -"));
        }
        return wxID_OK;
    });
    Command(cmd::PrintTable);

    ASSERT_GE(listed.size(), 3u);
    EXPECT_EQ(listed[0], titles[2] + " +");
    EXPECT_EQ(listed[1], titles[0] + " +");
    EXPECT_EQ(listed[2], titles[1] + " -");
    EXPECT_EQ(config.GetTrussPrintColumns(), (std::vector<std::string>{titles[2], titles[0]}));
    ASSERT_EQ(previews.size(), 1u);
    const TablePrintDocument& printed = previews[0];
    EXPECT_EQ(printed.titles, (std::vector<std::string>{titles[2], titles[0]}));
    // The truss's row, its cells in the chosen order, the text as the table shows it.
    const std::vector<std::vector<std::string>> rows = CollectTableRows(*table, {2, 0});
    EXPECT_EQ(printed.rows, rows);
    bool named = false;
    for (const auto& row : printed.rows) {
        named = named || std::find(row.begin(), row.end(), "Truss, \"main\"") != row.end();
    }
    EXPECT_TRUE(named);
}

// A small reader of RFC 4180 records: fields between double quotes may hold
// commas, line breaks and doubled quotes.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Tested before the closing quote, because both start with the same character. The
            // second quote of the pair is skipped, otherwise it would end the field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            record.push_back(std::move(field));
            // Clearing after the move puts the string into a known empty state, which the standard
            // does not promise for a moved-from one.
            field.clear();
        } else if (c == '\n') {
            record.push_back(std::move(field));
            field.clear();
            records.push_back(std::move(record));
            record.clear();
        } else {
            field += c;
        }
    }
    // Something left over means the file did not end with a line feed, and that last record is
    // missing from the result.
    EXPECT_TRUE(field.empty() && record.empty()) << "the last record has no line end";
    return records;
}

using FestivalPrint = mwtest::RealProjectIoFixture;

TEST_F(FestivalPrint, FixtureTableCsvAndPlanPdfOfTheFestival) {
    CORVALUME_CORPUS_FILE_OR_SKIP(festival, kFestival);
    testsupport::TempDir dir;
    files.Answer(festival.string());
    Command(cmd::ImportMvr);
    ASSERT_FALSE(config.GetScene().fixtures.empty());
    // Drops what the import showed, so the export's message can be compared as the complete list.
    dialogs.shown.clear();

    // Every column of the fixture table, read back cell for cell.
    wxDataViewListCtrl* table = frame->GetFixturePanel()->GetTableControl();
    const std::vector<std::string> titles = CollectTableColumnTitles(*table);
    std::vector<std::string> offered;
    AnswerChoice(dialogs, offered, "Fixtures");
    dialogs.AnswerWith([](wxDialog* dialog) -> int {
        auto* columns = dynamic_cast<ColumnSelectionDialog*>(dialog);
        if (!columns) {
            return wxID_ABORT;
        }
        wxCommandEvent all;
        columns->OnSelectAll(all);
        return wxID_OK;
    });
    const fs::path csvPath = dir.path() / "fixtures.csv";
    files.Answer(csvPath.string());
    Command(cmd::ExportCsv);
    EXPECT_EQ(MessagesOf(dialogs), (std::vector<std::string>{"CSV exported successfully."}));
    const std::vector<std::vector<std::string>> records = ReadCsv(testsupport::ReadFileBytes(csvPath));
    // One header record and the 146 fixture rows checked below.
    ASSERT_EQ(records.size(), 147u);
    std::vector<int> order;
    const std::vector<std::string> saved = config.GetFixturePrintColumns();
    for (const std::string& title : saved) {
        // Turns the stored column choice into table positions, so the expected rows are collected
        // in the order the export used.
        order.push_back(static_cast<int>(std::find(titles.begin(), titles.end(), title) - titles.begin()));
    }
    EXPECT_EQ(records[0], saved);
    EXPECT_EQ(config.GetValue("fixture_print_columns").value_or("").empty(), false);
    const std::vector<std::vector<std::string>> rows = CollectTableRows(*table, order);
    ASSERT_EQ(rows.size(), 146u);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // The header is record 0, so table row r is record r + 1.
        ASSERT_EQ(records[r + 1].size(), rows[r].size()) << r;
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const std::string& cell = rows[r][c];
            // A spreadsheet may take a cell starting with one of these characters for a formula.
            // The export is expected to put an apostrophe before it, so =A1 becomes '=A1, while a
            // text that IsNumberWithUnitText accepts stays as it is.
            const bool guarded = !cell.empty() && std::string("=+-@\t\r").find(cell[0]) != std::string::npos &&
                                 !IsNumberWithUnitText(cell);
            EXPECT_EQ(records[r + 1][c], guarded ? "'" + cell : cell) << r << " " << c;
        }
    }

    // The plan of the festival: a valid PDF that holds a fixture's label.
    dialogs.shown.clear();
    const fs::path pdf = dir.path() / "festival.pdf";
    files.Answer(pdf.string());
    Command(cmd::PrintViewer2D);
    // Any message ends the wait, so a failed print shows its own text in the next comparison
    // instead of running out the time.
    ASSERT_TRUE(shelltest::PumpUntil([&] { return !MessagesOf(dialogs).empty(); }, 20000));
    EXPECT_EQ(MessagesOf(dialogs), (std::vector<std::string>{"2D view saved to " + pdf.string()}));
    EXPECT_FALSE(ConsoleHas(" content bytes, measured in "));
    CORVALUME_RUN_TOOL_OR_SKIP(check, "qpdf", "--check", pdf);
    EXPECT_EQ(check.exitCode, 0) << check.output;
    // Given no output name, pdftotext writes its text beside the PDF with the ending .txt. That is
    // the festival.txt read below.
    CORVALUME_RUN_TOOL_OR_SKIP(text, "pdftotext", "", pdf);
    ASSERT_EQ(text.exitCode, 0) << text.output;
    // Labels wrap a name over lines and neighbours interleave: every word
    // of some fixture's name must be among the words of the page.
    const std::string pageText = testsupport::ReadFileBytes(dir.path() / "festival.txt");
    std::set<std::string> pageWords;
    std::istringstream in(pageText);
    for (std::string word; in >> word;) {
        pageWords.insert(word);
    }
    bool found = false;
    for (const auto& [uuid, fixture] : config.GetScene().fixtures) {
        std::istringstream name(fixture.name);
        // A fixture without a name must not count, since with no words to look up it would match
        // any page.
        bool all = !fixture.name.empty();
        // Stops at the first word that is not on the page. A name such as Spot Left needs both
        // Spot and Left, in any place.
        for (std::string word; all && name >> word;) {
            all = pageWords.count(word) != 0;
        }
        if (all) {
            found = true;
            break;
        }
    }
    EXPECT_TRUE(found) << pageText.substr(0, 400);
}

}  // namespace
