// Import MVR, Export MVR and the start-up file on the main window: the
// corpus imported in place, the progress reporter's busy message, dialog and
// status text, the conflict dialog's release of the windows, and the
// viewers' suspension on every way out.
#include "main_window_fixture.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include <wx/progdlg.h>

#include "raw_zip_writer.h"

#include "core/layouts/layout_collection.h"
#include "core/scene/scene_types.h"
#include "gui/layouts/layout_panel.h"
#include "gui/layouts/layout_viewer_panel.h"
#include "gui/mainwindow/mainwindow_io_controller.h"
#include "gui/panels/layer_panel.h"
#include "gui/tables/fixture_table_panel.h"
#include "viewer3d/renderer/viewer3d_controller.h"

namespace {

using mwtest::MainWindowFixture;

// The open progress dialog, or null.
wxGenericProgressDialog* OpenProgressDialog() {
    // A destroyed dialog can stay in the list of top-level windows until the loop deletes it.
    // Without the IsBeingDeleted test, a progress dialog that has just been closed would still be
    // reported as open.
    for (wxWindow* window : wxTopLevelWindows) {
        if (auto* dialog = dynamic_cast<wxGenericProgressDialog*>(window)) {
            if (!dialog->IsBeingDeleted()) {
                return dialog;
            }
        }
    }
    return nullptr;
}

// Tests call FakeImporter first, run a command or open a start-up file, and then read what the
// importer recorded in the fields below.
class MvrCommands : public MainWindowFixture {
protected:
    // The importer replaced by a script of reports; `during` runs after each.
    void FakeImporter(std::vector<MvrImporter::ProgressState> reports, bool result,
                      std::function<void(std::size_t)> during = {}) {
        // Starts from an empty backend that takes the place of the one before. A test that calls
        // UseFakePackage and then this one keeps none of the fake package functions.
        project_io::Backend backend;
        // The script, the result and the callback are copied into the function, but the flags are
        // read through the fixture at the time of the call. Setting paced, throws or
        // exportSucceeds after FakeImporter therefore still takes effect.
        backend.importMvr = [this, reports, result, during](const std::string&, bool promptConflicts,
                                                            bool resolveDictionary,
                                                            MvrImporter::ProgressCallback progress) {
            // The window has to ask for both on every import: conflicts are put to the user and
            // fixture types are resolved through the dictionary.
            EXPECT_TRUE(promptConflicts);
            EXPECT_TRUE(resolveDictionary);
            // Taken before the first report, so these show what the window set up ahead of the
            // importer and not what a report caused.
            suspendedDuringImport = frame->GetViewerSuspensionCount();
            lockedDuringImport = !frame->IsEnabled();
            for (std::size_t i = 0; i < reports.size(); ++i) {
                // Reports of a quick import are not shown: a paced script
                // waits long enough before each for it to show.
                if (paced) {
                    std::this_thread::sleep_for(kProgressDialogDelay);
                }
                // The report is handled before this call returns, so the callback that follows
                // sees the status text, the dialog and the lock as this very report left them.
                progress(reports[i]);
                if (during) {
                    during(i);
                }
            }
            // Thrown only after all reports were sent, when the window is locked and the viewers
            // are suspended, so the clean-up has something to undo.
            if (throws) {
                throw std::runtime_error("importer broke");
            }
            return result;
        };
        // The path is recorded before the result is decided, so a failed export is counted as
        // well.
        backend.exportMvr = [this](const std::string& path) {
            exported.push_back(path);
            return exportSucceeds;
        };
        project_io::SetBackend(backend);
    }

    // Stays at -1 until the importer runs. Tests use that to prove that an import was never
    // started.
    int suspendedDuringImport = -1;
    bool lockedDuringImport = false;
    // Makes the importer sleep before each report. Tests that look at the progress dialog need it,
    // because steps that come too early are not shown.
    bool paced = false;
    bool throws = false;
    bool exportSucceeds = true;
    std::vector<std::string> exported;
};

// A file below the corpus folder and the number of fixtures that its scene must hold after the
// import.
struct CorpusImport {
    const char* file;
    std::size_t fixtures;
};

class MvrCorpusImport : public MvrCommands, public ::testing::WithParamInterface<CorpusImport> {};

TEST_P(MvrCorpusImport, NamesTheProjectAfterTheFileAndKeepsThePreferences) {
    // Declares the file variable used below and skips the test when the corpus file is not there.
    CORVALUME_CORPUS_FILE_OR_SKIP(file, GetParam().file);
    const std::string path = file.string();
    const std::string stem = file.stem().string();
    // These preferences are given values that the checks below look for again, to show that
    // replacing the scene leaves the user's own settings alone.
    config.SetValue("ui_distance_unit_system", "imperial");
    config.SetValue("rider_lx2_margin", "0.750000");
    config.SetValue("viewer3d_render_style", "1");
    config.SetValue("trusses_dictionary_active_path", "/dictionaries/trusses.json");
    // Puts an older project on record, so that the empty record checked below is the work of the
    // import and not just the starting state.
    ASSERT_TRUE(ProjectUtils::SaveLastProjectPath((home.path() / "old.cvlm").string()));
    // The settings above count as edits. Without this the import would first ask whether to save,
    // the default answer of Cancel would end it, and nothing would be imported.
    config.MarkSaved();

    // The answer is queued beforehand because the file dialog opens and closes inside the command.
    files.Answer(path);
    Command(cmd::ImportMvr);

    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].title, "Import MVR file");
    EXPECT_EQ(files.requests[0].wildcard, "MVR files (*.mvr)|*.mvr");
    EXPECT_TRUE(dialogs.shown.empty());
    // The title takes the file name without its extension: basic_gdtf.mvr gives "Corvalume -
    // basic_gdtf".
    EXPECT_EQ(Title(), "Corvalume - " + stem);
    EXPECT_EQ(Status(), "MVR imported: " + file.filename().string());
    EXPECT_TRUE(ConsoleHas("Imported " + path));
    // An imported file is not a project file, so the record of the last project is emptied;
    // otherwise the next start would open the old one.
    EXPECT_EQ(LastProjectRecord(), "");
    EXPECT_EQ(config.GetScene().fixtures.size(), GetParam().fixtures);
    EXPECT_EQ(config.GetValue("ui_distance_unit_system"), "imperial");
    EXPECT_EQ(config.GetValue("rider_lx2_margin"), "0.750000");
    EXPECT_EQ(config.GetValue("viewer3d_render_style"), "1");
    EXPECT_EQ(config.GetValue("trusses_dictionary_active_path"), "/dictionaries/trusses.json");
    EXPECT_EQ(frame->GetViewerSuspensionCount(), 0);
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_EQ(OpenProgressDialog(), nullptr);
    // The library's default layout, with its plan, legend and event table.
    const layouts::LayoutDefinition& first = layouts::LayoutCollection::Instance().GetLayouts().front();
    EXPECT_EQ(first.view2dViews.size(), 1u);
    EXPECT_EQ(first.legendViews.size(), 1u);
    EXPECT_EQ(first.eventTables.size(), 1u);

    // After an import there is no project path, so a plain Save has to ask for one. It proposes
    // the imported name with the project extension, such as basic_gdtf.cvlm.
    Command(cmd::SaveProject);
    ASSERT_EQ(files.requests.size(), 2u);
    EXPECT_EQ(files.requests[1].defaultFile, stem + ".cvlm");
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, MvrCorpusImport,
    ::testing::Values(CorpusImport{"mvrdevelopment__spec/proposal/mvr-update-for-gdtf12/basic_gdtf.mvr", 4},
                      CorpusImport{"mvrdevelopment__libMVRgdtf/generated/testMvr.mvr", 5},
                      CorpusImport{"BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr", 146}),
    [](const ::testing::TestParamInfo<CorpusImport>& info) {
        // Names each case after its file. The names must be unique within the suite, so a second
        // file with the same stem would clash.
        return testsupport::TestNameFromFileStem(info.param.file);
    });

TEST_F(MvrCommands, ATruncatedFileFailsAndKeepsTheScene) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, "mvrdevelopment__spec/proposal/mvr-update-for-gdtf12/basic_gdtf.mvr");
    // A good import comes first, so that there is a scene to lose. The assertion on the fixture
    // count keeps the later comparison from passing with two empty scenes.
    ASSERT_TRUE(frame->OpenStartupFile(file.string()));
    const std::size_t fixtures = config.GetScene().fixtures.size();
    ASSERT_GT(fixtures, 0u);
    const std::string bytes = testsupport::ReadFileBytes(file);
    const std::filesystem::path truncated = home.path() / "cut.mvr";
    // A zip archive keeps its end of central directory record at the very end. Half of the bytes
    // is a file without it, which is the damage that the message below names.
    ASSERT_TRUE(testsupport::WriteFileBytes(truncated, bytes.substr(0, bytes.size() / 2)));

    EXPECT_FALSE(frame->OpenStartupFile(truncated.string()));
    EXPECT_EQ(Status(), "MVR import failed.");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    // The box says why, in the words of the import's log line.
    EXPECT_EQ(dialogs.shown[0].message,
              "Failed to import MVR file.\n\nDamaged MVR file (no end of central directory record, the file is cut "
              "short): " +
                  truncated.string());
    EXPECT_EQ(dialogs.shown[0].title, "Error");
    shelltest::Pump(3);  // console lines arrive on a later turn
    EXPECT_TRUE(ConsoleHas("Failed to import " + truncated.string()));
    EXPECT_EQ(config.GetScene().fixtures.size(), fixtures);
    // The title still names the first file, so the failed import took over neither the scene nor
    // the name.
    EXPECT_EQ(Title(), "Corvalume - " + file.stem().string());
    EXPECT_EQ(frame->GetViewerSuspensionCount(), 0);
    EXPECT_TRUE(frame->IsEnabled());
}

// A scene object whose name is far beyond any real one comes into the window
// with the first 4 KiB of its name, and the console says what was cut.
TEST_F(MvrCommands, AnOverlongNameComesInCutAndTheConsoleSaysSo) {
    const std::string uuid = "5c000000-0000-4000-8000-000000000001";
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GeneralSceneDescription verMajor=\"1\" "
                      "verMinor=\"6\"><Scene><Layers><Layer name=\"L\"><ChildList><SceneObject uuid=\"" +
                      uuid + "\" name=\"";
    // 16u << 20 is 16 * 1,048,576 = 16,777,216 characters, the length that the console line has to
    // report. The name is then cut to 4096.
    xml.append(16u << 20, 'n');
    xml += "\"><Matrix>{1,0,0}{0,1,0}{0,0,1}{0,0,0}</Matrix></SceneObject></ChildList></Layer></Layers></Scene>"
           "</GeneralSceneDescription>\n";
    const std::filesystem::path file = home.path() / "long.mvr";
    ASSERT_TRUE(testsupport::WriteRawZip(file, {{"GeneralSceneDescription.xml", xml, true}}));
    // Swapping with an empty string gives the 16 MiB buffer back before the import starts, whereas
    // clear() may keep the memory.
    std::string().swap(xml);
    ASSERT_TRUE(frame->OpenStartupFile(file.string()));
    const auto& objects = config.GetScene().sceneObjects;
    ASSERT_EQ(objects.size(), 1u);
    // Looking the object up by its uuid also shows that cutting the name did not disturb its
    // identity.
    EXPECT_EQ(objects.at(uuid).name, std::string(4096, 'n'));
    shelltest::Pump(3);  // console lines arrive on a later turn
    EXPECT_TRUE(ConsoleHas("MVR import: the name of SceneObject (uuid " + uuid +
                           ") is 16777216 bytes long; only its first 4096 bytes are read."));
    // The cut is a note in the console only; it neither fails the import nor stops the user with a
    // box.
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(MvrCommands, DeterminateReportsAreClampedIntoTheDialog) {
    std::vector<std::string> statuses;
    std::vector<int> values;
    paced = true;
    // The first report is beyond its total and the second below zero. With a total of 5, 7 becomes
    // 5 and -3 becomes 0, in the status text and in the dialog's gauge alike.
    FakeImporter({{"m", 7, 5}, {"m", -3, 5}}, true, [&](std::size_t) {
        statuses.push_back(Status());
        wxGenericProgressDialog* dialog = OpenProgressDialog();
        // Records -1 when no dialog is open, so a missing dialog shows up in the comparison below
        // instead of crashing the callback.
        values.push_back(dialog ? dialog->GetValue() : -1);
        EXPECT_TRUE(dialog && dialog->GetRange() == 5);
    });
    // The file need not exist, because the fake importer ignores the path. Only the name matters,
    // for the status text and the title.
    EXPECT_TRUE(frame->OpenStartupFile((home.path() / "m.mvr").string()));
    EXPECT_EQ(statuses, (std::vector<std::string>{"MVR import: m (5/5)", "MVR import: m (0/5)"}));
    EXPECT_EQ(values, (std::vector<int>{5, 0}));
    EXPECT_EQ(OpenProgressDialog(), nullptr);
    // Exactly one suspension is held during the import. A second one would need a second release
    // on every way out.
    EXPECT_EQ(suspendedDuringImport, 1);
    EXPECT_TRUE(lockedDuringImport);
    EXPECT_EQ(Status(), "MVR imported: m.mvr");
    EXPECT_EQ(Title(), "Corvalume - m");
}

TEST_F(MvrCommands, TheLayoutPageShowsTheLayoutsTheImportReset) {
    // A page with a text is shown before the import.
    layouts::LayoutDefinition page;
    page.name = "Layout 1";
    layouts::LayoutTextDefinition text;
    text.id = 1;
    text.frame = {20, 20, 200, 40};
    text.text = "Old project";
    page.textViews.push_back(text);
    layouts::LayoutCollection::Instance().SetLayouts({page});
    // Setting the collection alone does not tell the window. The panel reads the list again, and
    // the turns after it bring the page into the viewer, which the next two assertions confirm.
    frame->GetLayoutPanel()->ReloadLayouts();
    shelltest::Pump(5);
    ASSERT_TRUE(frame->GetLayoutViewer()->GetLayout().has_value());
    ASSERT_EQ(frame->GetLayoutViewer()->GetLayout()->textViews.size(), 1u);

    // The importer resets the whole configuration, layouts included.
    FakeImporter({{"m", 1, 1}}, true, [this](std::size_t) { config.Reset(); });
    // The reset happens inside the importer's only report, in the middle of the import, so the
    // viewer still holds the old page while the collection behind it is replaced.
    EXPECT_TRUE(frame->OpenStartupFile((home.path() / "m.mvr").string()));
    shelltest::Pump(5);

    // A copy and not a reference, because New replaces the collection further down. A reference
    // would then compare the new layouts with themselves.
    const std::vector<layouts::LayoutDefinition> now = layouts::LayoutCollection::Instance().GetLayouts();
    ASSERT_FALSE(now.empty());
    ASSERT_TRUE(frame->GetLayoutViewer()->GetLayout().has_value());
    EXPECT_EQ(frame->GetLayoutViewer()->GetLayout()->name, now.front().name);
    EXPECT_EQ(frame->GetLayoutViewer()->GetLayout()->textViews.size(), now.front().textViews.size());
    EXPECT_TRUE(frame->GetLayoutViewer()->GetLayout()->textViews.empty());

    // The imported rig gets the library's default layout, as New gives it:
    // its 2D view, legend and event table, not a bare page; and the import
    // counts as no edit.
    EXPECT_FALSE(config.IsDirty());
    EXPECT_EQ(Title(), "Corvalume - m");
    // The configuration should be clean already. Marking it saved lets New run without a question
    // even if the check above has failed, so the comparison below still means something.
    config.MarkSaved();
    Command(cmd::NewProject);
    const std::vector<layouts::LayoutDefinition> fresh = layouts::LayoutCollection::Instance().GetLayouts();
    ASSERT_EQ(now.size(), fresh.size());
    for (std::size_t i = 0; i < now.size(); ++i) {
        SCOPED_TRACE(now[i].name);
        EXPECT_EQ(now[i].name, fresh[i].name);
        EXPECT_EQ(now[i].view2dViews.size(), fresh[i].view2dViews.size());
        EXPECT_EQ(now[i].legendViews.size(), fresh[i].legendViews.size());
        EXPECT_EQ(now[i].eventTables.size(), fresh[i].eventTables.size());
    }
    EXPECT_EQ(now.front().view2dViews.size(), 1u);
    EXPECT_EQ(now.front().legendViews.size(), 1u);
    EXPECT_EQ(now.front().eventTables.size(), 1u);
}

// Which reports an import shows: nothing but the busy message in its first
// quarter second, then at most one report per tenth of a second, and the
// last step of a total at once while a dialog shows.
TEST_F(MvrCommands, ProgressIsShownFromAQuarterSecondOnAtMostEveryTenthOfASecond) {
    using std::chrono::milliseconds;
    // Times are offsets in milliseconds, so the rule is tested without waiting. A total of 0
    // stands for a stage report, which has no steps to count.
    struct Case {
        const char* name;
        bool dialog;
        int sinceBegan;  // ms from the start of the import
        int sinceShown;  // ms from the last shown report; -1: none shown
        int current;
        int total;
        bool shown;
    };
    // The cases sit on the edges of the rule: 250 ms after the start and 100 ms after the last
    // shown report both count as late enough, while 100 ms and 50 ms do not.
    const Case cases[] = {
        {"first stage report", false, 0, -1, 0, 0, true},
        {"stage report soon after", false, 300, 50, 0, 0, false},
        {"stage report a tenth later", false, 300, 100, 0, 0, true},
        {"step of a quick import", false, 100, -1, 1, 5, false},
        {"step after a quarter second", false, 250, -1, 1, 5, true},
        {"step soon after a stage report", false, 300, 50, 1, 5, false},
        {"dialog: step soon after", true, 400, 10, 2, 5, false},
        {"dialog: step a tenth later", true, 400, 100, 3, 5, true},
        {"dialog: last step soon after", true, 400, 10, 5, 5, true},
    };
    wxProgressDialog dialog("MVR import progress", "m", 5, frame, wxPD_AUTO_HIDE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh state, so nothing shown in one case affects the next.
        MvrImportState state;
        const auto now = state.began + milliseconds(c.sinceBegan);
        // With -1 the state keeps its initial lastShown, which stands for an import that has shown
        // nothing yet.
        if (c.sinceShown >= 0) {
            state.lastShown = now - milliseconds(c.sinceShown);
        }
        if (c.dialog) {
            // The state owns the dialog it holds, but this one lives on the stack and serves all
            // cases. It is only lent, and has to be released before the state is destroyed, or the
            // state would delete it.
            state.progressDialog.reset(&dialog);
        }
        // For instance, step 2 of 5 that comes 10 ms after a shown report is dropped, while step 5
        // of 5 after the same 10 ms passes because it completes the total.
        EXPECT_EQ(ShouldShowImportProgress(state, c.current, c.total, now), c.shown);
        (void)state.progressDialog.release();
    }
}

// The imported rig reaches the tables and the side panes before the 3D view
// has read a model of it: the import's last step fills them while the viewers
// still wait, and the view's frames read the models afterwards.
TEST_F(MvrCommands, TablesAndPanesFillBeforeThe3DViewReadsTheModels) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, "BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr");
    // Makes sure that the view exists and has had its first turns before the import, so what is
    // seen later belongs to the imported scene.
    frame->Ensure3DViewport();
    shelltest::Pump(5);
    Viewer3DPanel* viewport = frame->GetViewport3D();
    ASSERT_NE(viewport, nullptr);

    // What the views hold when the new scene's notice has reached all of
    // them (this listener comes last).
    struct Seen : scene_views::SceneViewListener {
        MainWindow* frame = nullptr;
        bool replaced = false;
        std::size_t tableRows = 0;
        int layerRows = 0;
        bool viewportWaits = false;
        bool viewportReadNothing = false;
        // Takes its readings once, at the first replacement that brings fixtures. A replacement by
        // an empty scene is passed over, since empty tables would then be correct and prove
        // nothing.
        void OnSceneChanged(const scene_views::SceneNotice& notice) override {
            if (replaced || !notice.Has(scene_views::kSceneReplaced) ||
                ConfigManager::Get().GetScene().fixtures.empty()) {
                return;
            }
            replaced = true;
            tableRows = frame->GetFixturePanel()->GetRowUuids().size();
            layerRows = frame->GetLayerPanel()->GetList()->GetItemCount();
            viewportWaits = frame->GetViewport3D()->IsResourceUpdatePending();
            // An empty parts cache means that the controller has not yet read any fixture model,
            // which together with the pending flag shows that the panes were filled first.
            viewportReadNothing = frame->GetViewport3D()->GetController().GetResourceState().gdtfPartsCache.empty();
        }
    } seen;
    seen.frame = frame;
    // Declared after the listener, so it is destroyed first and the subscription ends before the
    // object it points to is gone.
    const scene_views::ScopedSubscription subscription(&seen, scene_views::ViewOrder::Page);

    ASSERT_TRUE(frame->OpenStartupFile(file.string()));
    const std::size_t fixtures = config.GetScene().fixtures.size();
    ASSERT_GT(fixtures, 0u);
    // Without this the fields might still hold their initial values, and the checks below would be
    // judging a notice that never came.
    ASSERT_TRUE(seen.replaced);
    EXPECT_EQ(seen.tableRows, fixtures);
    EXPECT_GT(seen.layerRows, 1);
    EXPECT_TRUE(seen.viewportWaits);
    EXPECT_TRUE(seen.viewportReadNothing);

    // The frames that follow read them, and the view is complete.
    EXPECT_TRUE(shelltest::PumpUntil(
        [viewport] {
            // Both halves are needed: the pending flag alone could be down without any model
            // having been read, and a filled cache alone could still be growing.
            return !viewport->IsResourceUpdatePending() &&
                   !viewport->GetController().GetResourceState().gdtfPartsCache.empty();
        },
        400));
}

TEST_F(MvrCommands, StageReportsShowOnlyTheBusyMessageAndTheStatus) {
    std::vector<std::string> statuses;
    std::vector<bool> dialogOpen;
    // Not paced, because the first stage report is shown at once, without the quarter second that
    // steps have to wait.
    FakeImporter({{"Reading scene", 0, 0}}, true, [&](std::size_t) {
        statuses.push_back(Status());
        dialogOpen.push_back(OpenProgressDialog() != nullptr);
    });
    EXPECT_TRUE(frame->OpenStartupFile((home.path() / "stage.MVR").string()));  // any case
    // With a total of 0 there is no "(1/4)" behind the text and no range for a progress dialog.
    EXPECT_EQ(statuses, std::vector<std::string>{"MVR import: Reading scene"});
    EXPECT_EQ(dialogOpen, std::vector<bool>{false});
}

TEST_F(MvrCommands, TheConflictDialogFreesTheWindowsAndTheLockComesBack) {
    std::vector<bool> enabled;
    std::vector<std::string> statuses;
    std::vector<bool> dialogOpen;
    paced = true;
    // The two "Conflict dialog:" texts are signals and not progress. They tell the window that the
    // importer is about to open its own dialog, and that it has closed it.
    FakeImporter(
        {{"Parsing", 1, 4}, {"Conflict dialog:show", 0, 0}, {"Conflict dialog:hide", 0, 0}, {"Fixtures", 2, 4}}, true,
        [&](std::size_t) {
            enabled.push_back(frame->IsEnabled());
            statuses.push_back(Status());
            dialogOpen.push_back(OpenProgressDialog() != nullptr);
        });
    EXPECT_TRUE(frame->OpenStartupFile((home.path() / "c.mvr").string()));
    // Read by report: locked while parsing, free while the conflict dialog is up, locked again as
    // soon as it closes. The progress dialog stays away after the hide signal and returns only
    // with the next real report.
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(dialogOpen, (std::vector<bool>{true, false, false, true}));
    // The conflict messages never reach the status bar.
    EXPECT_EQ(statuses[1], "MVR import: Parsing (1/4)");
    EXPECT_EQ(statuses[2], "MVR import: Parsing (1/4)");
    EXPECT_EQ(statuses[3], "MVR import: Fixtures (2/4)");
    EXPECT_TRUE(frame->IsEnabled());
}

TEST_F(MvrCommands, EveryWayOutReleasesTheWindowsAndTheViewers) {
    // The first way out: the importer reports a step and then returns false.
    FakeImporter({{"Parsing", 1, 4}}, false);
    EXPECT_FALSE(frame->OpenStartupFile((home.path() / "f.mvr").string()));
    EXPECT_EQ(frame->GetViewerSuspensionCount(), 0);
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_EQ(OpenProgressDialog(), nullptr);
    EXPECT_EQ(Title(), "Corvalume - Untitled");  // unchanged

    // An importer that throws: the project is no longer the file that was open.
    UseFakePackage();
    // The second way out needs a named project, so one is saved first through the fake package.
    // Its path is what the failed import has to drop.
    const std::string saved = (home.path() / "show.cvlm").string();
    files.Answer(saved);
    Command(cmd::SaveProjectAs);
    ASSERT_EQ(frame->GetProjectPath(), saved);
    FakeImporter({{"Parsing", 1, 4}}, true);
    // Set after FakeImporter, which works because the fake reads the flag only when it is called.
    throws = true;
    // The exception passes through to the caller, so the lock, the suspension and the dialog have
    // to be released while it is on its way.
    EXPECT_THROW(frame->OpenStartupFile((home.path() / "e.mvr").string()), std::runtime_error);
    EXPECT_EQ(suspendedDuringImport, 1);
    EXPECT_EQ(frame->GetViewerSuspensionCount(), 0);
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_EQ(OpenProgressDialog(), nullptr);
    // Unlike an importer that returns false, one that throws may leave a half-changed scene.
    // Keeping the path would let the next Save write that over the user's file.
    EXPECT_TRUE(frame->GetProjectPath().empty());
    EXPECT_EQ(Title(), "Corvalume - Untitled");
}

TEST_F(MvrCommands, ImportAsksToSaveFirstAndCancelChangesNothing) {
    // This importer would succeed if it were reached, so an unchanged title can only come from the
    // cancelled question.
    FakeImporter({}, true);
    // A single changed setting is enough to make the project count as edited, which is what brings
    // up the question.
    config.SetValue("show_note", "edited");
    dialogs.Answer(wxID_CANCEL);
    files.Answer((home.path() / "x.mvr").string());
    Command(cmd::ImportMvr);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].message, "Do you want to save changes before importing an MVR file?");
    EXPECT_EQ(dialogs.shown[0].title, "Import MVR");
    // Still at its initial value, so the importer was never called although a file was ready to be
    // chosen.
    EXPECT_EQ(suspendedDuringImport, -1);
    EXPECT_EQ(Title(), "Corvalume - Untitled");
}

TEST_F(MvrCommands, StartupFilesOfOtherKindsAreRefused) {
    FakeImporter({}, true);
    // Only the last extension counts: the name contains .cvlm but ends in .bak, so it is refused
    // before any importer or loader is called.
    const std::string path = (home.path() / "show.cvlm.bak").string();
    EXPECT_FALSE(frame->OpenStartupFile(path));
    EXPECT_EQ(Status(), "Unsupported startup file format.");
    EXPECT_TRUE(ConsoleHas("Unsupported startup file: " + path));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].message, "Unsupported startup file. Use .cvlm or .mvr files.");
    EXPECT_EQ(dialogs.shown[0].title, "Unsupported file");
    EXPECT_EQ(suspendedDuringImport, -1);

    // A package that cannot be read.
    const std::filesystem::path broken = home.path() / "broken.cvlm";
    ASSERT_TRUE(testsupport::WriteFileBytes(broken, "not a package"));
    // This file has a supported extension, so it passes the check of its kind and fails only when
    // its contents are read. That leads to another message than the one above.
    EXPECT_FALSE(frame->OpenStartupFile(broken.string()));
    // The first line as always; the reason follows on the next.
    EXPECT_EQ(dialogs.shown.back().message.rfind("Failed to load project.\n", 0), 0u) << dialogs.shown.back().message;
    EXPECT_EQ(Status(), "Project load failed.");
    EXPECT_TRUE(ConsoleHas("Failed to load " + broken.string()));
}

TEST_F(MvrCommands, StartupPackagesLoad) {
    UseFakePackage();
    const std::string saved = (home.path() / "Arena Tour.cvlm").string();
    // Written directly and not through a window command, so the window knows nothing of the file
    // until it is opened.
    ASSERT_TRUE(mwtest::FakeSaveProject(config, saved));
    EXPECT_TRUE(frame->OpenStartupFile(saved));
    EXPECT_EQ(Status(), "Project loaded: Arena Tour.cvlm");
    EXPECT_EQ(Title(), "Corvalume - Arena Tour");
}

TEST_F(MvrCommands, ExportReportsBothWays) {
    FakeImporter({}, true);
    const std::string target = (home.path() / "out.mvr").string();
    files.Answer(target);
    Command(cmd::ExportMvr);
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].title, "Export MVR file");
    EXPECT_TRUE(files.requests[0].save);
    // The overwrite question is left to the file dialog, so the export itself need not ask again.
    EXPECT_TRUE(files.requests[0].overwritePrompt);
    EXPECT_EQ(exported, std::vector<std::string>{target});
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].message, "MVR file exported successfully.");
    EXPECT_EQ(dialogs.shown[0].title, "Success");
    EXPECT_TRUE(ConsoleHas("[INFO] Exported " + target));

    // Flipping the flag is enough, since the backend installed above reads it on each call.
    exportSucceeds = false;
    // Each queued answer serves one file dialog, so the second export needs its own. The last one
    // gets none and counts as cancelled.
    files.Answer(target);
    Command(cmd::ExportMvr);
    EXPECT_EQ(dialogs.shown.back().message, "Failed to export MVR file.");
    EXPECT_EQ(dialogs.shown.back().title, "Error");
    EXPECT_TRUE(ConsoleHas("[ERROR] Failed to export " + target));
    // Exporting leaves the project without a path: the MVR file is a copy for others and not the
    // place where the next Save goes.
    EXPECT_TRUE(frame->GetProjectPath().empty());

    // Cancel exports nothing.
    Command(cmd::ExportMvr);
    // Two calls are on record, the successful export and the failed one; the cancelled one added
    // nothing.
    EXPECT_EQ(exported.size(), 2u);
}

}  // namespace
