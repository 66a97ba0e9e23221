// Where the save dialogs of the prints and exports start and which name they
// propose, read back through the file-dialog seam, and the extension a
// typed name without one gets.
#include "main_window_fixture.h"

#include <mutex>

#include <wx/choicdlg.h>
#include <wx/dataview.h>

#include "gui/dialogs/column_selection_dialog.h"
#include "gui/mainwindow/mainwindow_print.h"
#include "gui/shell/export_place.h"
#include "viewer2d/pdf/print_jobs.h"

namespace fs = std::filesystem;

namespace {

// Issues the print and export commands of the main window and reads back the folder and name their
// save dialogs opened with, and the path that reached the writer. SetUp puts one named fixture in
// the scene and swaps the plan printer and the project backend for fakes that record paths, so no
// real PDF or MVR is written. AskedBy issues a command with no file answer queued, which cancels
// the save dialog but leaves its request in files.requests. The CSV export opens two more dialogs
// before that, so their answers are queued ahead of the command.
class ExportPlace : public mwtest::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        Fixture& fixture = config.GetScene().fixtures["F1"];
        fixture.uuid = "F1";
        fixture.name = "Spot Left";
        frame->RefreshAll();
        Turn();
        // The fixture went straight into the scene, so the tests start from a project that counts
        // as unchanged.
        config.MarkSaved();
        // The plan's writer is not needed: the job's path is what counts.
        print_hooks::SetPlanExporter([this](const PlanPrintJob& job) {
            // The exporter belongs to the print jobs and may run while the test is reading, so
            // both sides take the lock: here for the push, in PrintedPaths for the copy.
            std::lock_guard<std::mutex> lock(printedMutex);
            printedPaths.push_back(job.displayPath);
            return PdfExportResult{true, ""};
        });
        project_io::Backend backend;
        backend.importMvr = [](const std::string&, bool, bool, MvrImporter::ProgressCallback) { return true; };
        backend.exportMvr = [this](const std::string& path) {
            exportedPaths.push_back(path);
            return true;
        };
        backend.saveProject = [](ConfigManager& store, const std::string& path) {
            return mwtest::FakeSaveProject(store, path);
        };
        project_io::SetBackend(backend);
    }
    void TearDown() override {
        // The jobs are shut down before the exporter is replaced, because the exporter holds this
        // and pushes into a member of the test. The check covers a SetUp that ended before there
        // was a window.
        if (frame) {
            frame->GetPrintJobs().Shutdown();
        }
        print_hooks::SetPlanExporter({});
        MainWindowFixture::TearDown();
    }
    // Answers the table choice with "Fixtures" and the column dialog with
    // every column.
    void AnswerFixtureTableAndAllColumns() {
        // The two answers are used in the order they are queued: first the table choice, where
        // entry 0 is the fixtures, then the columns. A dialog of another type gets wxID_ABORT, so
        // a changed order ends the command instead of hanging the test.
        dialogs.AnswerWith([](wxDialog* dialog) -> int {
            auto* single = dynamic_cast<wxSingleChoiceDialog*>(dialog);
            if (!single) {
                return wxID_ABORT;
            }
            single->SetSelection(0);
            return wxID_OK;
        });
        dialogs.AnswerWith([](wxDialog* dialog) -> int {
            auto* columns = dynamic_cast<ColumnSelectionDialog*>(dialog);
            if (!columns) {
                return wxID_ABORT;
            }
            wxCommandEvent all;
            columns->OnSelectAll(all);
            return wxID_OK;
        });
    }
    // The save dialog each command opens, cancelled.
    struct Asked {
        std::string folder;
        std::string file;
    };
    Asked AskedBy(int command) {
        // The count is taken first because requests pile up over the whole test; the new one is
        // the last entry, provided exactly one was added.
        const std::size_t before = files.requests.size();
        if (command == cmd::ExportCsv) {
            AnswerFixtureTableAndAllColumns();
        }
        Command(command);
        EXPECT_EQ(files.requests.size(), before + 1);
        // A fatal gtest assertion cannot be used in a function that returns a value, so the check
        // is repeated here. Without it, back() could read an empty list or the request of an
        // earlier command.
        if (files.requests.size() != before + 1) {
            return {};
        }
        return {files.requests.back().defaultDir, files.requests.back().defaultFile};
    }
    std::vector<std::string> PrintedPaths() {
        std::lock_guard<std::mutex> lock(printedMutex);
        return printedPaths;
    }
    void WaitForPrints(std::size_t count) {
        // Both halves are needed: the running count is also zero before a job has started, and a
        // recorded path alone does not mean the job has ended. A timeout is not reported here; it
        // shows in the caller's comparison of the paths.
        shelltest::PumpUntil([&] { return frame->GetPrintJobs().RunningJobs() == 0 && PrintedPaths().size() >= count; },
                             4000);
        shelltest::Pump(3);
    }

    std::mutex printedMutex;
    std::vector<std::string> printedPaths;
    std::vector<std::string> exportedPaths;
};

TEST_F(ExportPlace, DialogsStartInTheProjectsFolderWithANameFromTheProject) {
    const fs::path shows = home.path() / "shows";
    const fs::path rigs = home.path() / "rigs";
    const fs::path documents = home.path() / "Papers";
    fs::create_directories(shows);
    fs::create_directories(rigs);
    const std::string homeFolder = home.path().string();

    // One step of a running story: arrange changes the state the previous case left, and the rest
    // is what the three dialogs should then propose. An empty mvr means that no name is proposed.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string folder;
        std::string plan;
        std::string csv;
        std::string mvr;
    };
    // The order matters. The documents folder made in the second case is still there when the
    // project folder is removed in the fifth, so the expected folder there is Papers and no longer
    // the home folder, while the names still come from show.cvlm.
    const std::vector<Case> cases = {
        {"untitled, no documents folder", [] {}, homeFolder, "viewer2d.pdf", "fixtures.csv", ""},
        {"untitled, with a documents folder",
         [&] {
             fs::create_directories(documents);
             fs::create_directories(home.path() / ".config");
             ASSERT_TRUE(testsupport::WriteFileBytes(home.path() / ".config" / "user-dirs.dirs",
                                                     "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n"));
         },
         documents.string(), "viewer2d.pdf", "fixtures.csv", ""},
        {"imported from a file",
         [&] {
             const fs::path mvr = rigs / "Arena Tour.mvr";
             ASSERT_TRUE(testsupport::WriteFileBytes(mvr, "stands in for an MVR file"));
             config.MarkSaved();  // the column choice of the CSV export is a change
             files.Answer(mvr.string());
             Command(cmd::ImportMvr);
         },
         rigs.string(), "Arena Tour plan.pdf", "Arena Tour fixtures.csv", "Arena Tour.mvr"},
        {"saved as a project",
         [&] {
             files.Answer((shows / "show.cvlm").string());
             Command(cmd::SaveProjectAs);
         },
         shows.string(), "show plan.pdf", "show fixtures.csv", "show.mvr"},
        {"saved project whose folder has gone", [&] { fs::remove_all(shows); }, documents.string(), "show plan.pdf",
         "show fixtures.csv", "show.mvr"},
        {"new project",
         [&] {
             // The CSV export of the case before has changed the project again, as in the import
             // case, so it is marked saved before a new one is started.
             config.MarkSaved();
             Command(cmd::NewProject);
         },
         documents.string(), "viewer2d.pdf", "fixtures.csv", ""},
    };
    // A dialog given no folder could open in the working directory of the process, so the loop
    // also checks that the plan's folder is not that one.
    const std::string workingFolder = fs::current_path().string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        const Asked plan = AskedBy(cmd::PrintViewer2D);
        const Asked csv = AskedBy(cmd::ExportCsv);
        const Asked mvr = AskedBy(cmd::ExportMvr);
        EXPECT_EQ(plan.folder, c.folder);
        EXPECT_EQ(csv.folder, c.folder);
        EXPECT_EQ(mvr.folder, c.folder);
        EXPECT_NE(plan.folder, workingFolder);
        EXPECT_EQ(plan.file, c.plan);
        EXPECT_EQ(csv.file, c.csv);
        EXPECT_EQ(mvr.file, c.mvr);
    }
    // Eighteen dialogs were opened, three in each of six cases, and all were cancelled, so neither
    // the printer nor the MVR writer may have seen a path.
    EXPECT_TRUE(PrintedPaths().empty());
    EXPECT_TRUE(exportedPaths.empty());
}

TEST_F(ExportPlace, ANameWithoutExtensionGetsTheFilesOwn) {
    const fs::path out = home.path() / "out";

    // CSV: "out" becomes out.csv; a name with an extension stays as typed.
    AnswerFixtureTableAndAllColumns();
    files.Answer(out.string());
    Command(cmd::ExportCsv);
    EXPECT_TRUE(fs::is_regular_file(home.path() / "out.csv"));
    EXPECT_FALSE(fs::exists(out));
    // The fixture's name from SetUp proves that the table itself was written, not just an empty
    // file.
    EXPECT_NE(testsupport::ReadFileBytes(home.path() / "out.csv").find("Spot Left"), std::string::npos);
    AnswerFixtureTableAndAllColumns();
    files.Answer((home.path() / "out.txt").string());
    Command(cmd::ExportCsv);
    EXPECT_TRUE(fs::is_regular_file(home.path() / "out.txt"));

    // An existing file chosen as it stands is written as chosen (the
    // dialog asked about that one).
    ASSERT_TRUE(testsupport::WriteFileBytes(home.path() / "kept", "old"));
    AnswerFixtureTableAndAllColumns();
    files.Answer((home.path() / "kept").string());
    Command(cmd::ExportCsv);
    EXPECT_NE(testsupport::ReadFileBytes(home.path() / "kept").find("Spot Left"), std::string::npos);
    EXPECT_FALSE(fs::exists(home.path() / "kept.csv"));

    // The appended name exists: the user is asked about that file; No
    // writes nothing.
    ASSERT_TRUE(testsupport::WriteFileBytes(home.path() / "out.csv", "keep me"));
    AnswerFixtureTableAndAllColumns();
    // Queued behind the table and column answers, so it meets the third dialog, the question about
    // replacing out.csv.
    dialogs.Answer(wxID_NO);
    files.Answer(out.string());
    Command(cmd::ExportCsv);
    EXPECT_EQ(dialogs.shown.back().message, "out.csv already exists.\nDo you want to replace it?");
    EXPECT_EQ(testsupport::ReadFileBytes(home.path() / "out.csv"), "keep me");

    // The plan PDF and the MVR export.
    files.Answer(out.string());
    Command(cmd::PrintViewer2D);
    WaitForPrints(1);
    // The typed path has no extension and no out.pdf exists, so the job gets out.pdf without a
    // question. The MVR export below does the same with its own extension.
    EXPECT_EQ(PrintedPaths(), std::vector<std::string>{out.string() + ".pdf"});
    files.Answer(out.string());
    Command(cmd::ExportMvr);
    EXPECT_EQ(exportedPaths, std::vector<std::string>{out.string() + ".mvr"});
}

}  // namespace
