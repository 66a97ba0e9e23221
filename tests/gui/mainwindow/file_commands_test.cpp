// The main window's type and scene file commands on the real window: the
// exports of a fixture type, a truss, a scene object and a table, and the two
// rider imports through a fake importer, every dialog answered by the modal
// responder and every file dialog by the chooser.
#include "main_window_fixture.h"

#include <stdexcept>

#include <tinyxml2.h>
#include <wx/choicdlg.h>
#include <wx/dataview.h>
#include <wx/listbox.h>
#include <wx/progdlg.h>

#include "core/config/project_utils.h"
#include "gdtf_test_archives.h"
#include "gui/dialogs/export_list_dialogs.h"
#include "gui/rider/rider_importer_text.h"
#include "gui/rider/rider_text_dialog.h"
#include "gui/shell/child_windows.h"
#include "gui/seams/rider_text_importer.h"
#include "gui/tables/table_print.h"

namespace fs = std::filesystem;

namespace {

// Drives the export and rider import commands from menu command to result. A test queues its
// dialog and file answers first, because the command runs its dialogs before it returns, and then
// checks the recorded requests, the messages, the written files and the scene. FileCommands gives
// the tests a private folder and the helpers for list dialogs and messages; RiderCommands adds a
// fake importer that is installed after the window is up and removed before it goes down. Tests
// that need the real rider import put it in place of the fake. The unzip check lets the fixture
// export test skip where the tool is missing.
bool HaveUnzip() { return std::system("unzip -v >/dev/null 2>&1") == 0; }

class FileCommands : public mwtest::MainWindowFixture {
protected:
    // A temporary folder of the test's own: the check for scratch folders
    // left behind sees only this test's.
    void SetUp() override {
        // The folder has to exist before TMPDIR names it, and TMPDIR has to be set before the
        // window is built, so that scratch files made from the start land here.
        std::filesystem::create_directories(folder / "tmp");
        tmp = std::make_unique<testsupport::ScopedEnv>("TMPDIR", (folder / "tmp").string());
        MainWindowFixture::SetUp();
    }
    void TearDown() override {
        // The window goes first, while TMPDIR still points into the test's folder; the variable is
        // released after that.
        MainWindowFixture::TearDown();
        tmp.reset();
    }
    // Answers the next list dialog with OK on the named entry, remembering
    // what it offered.
    void PickFromList(const std::string& name) {
        // The name is captured by value because the answer runs later, when the command opens its
        // list. A name that is not in the list leaves the selection alone and still answers OK.
        dialogs.AnswerWith([this, name](wxDialog* dialog) -> int {
            auto* list = dynamic_cast<ExportNameListDialog*>(dialog);
            if (!list) {
                return wxID_ABORT;
            }
            // Cleared for each list, so offered holds what the latest dialog showed and not a
            // mixture of several.
            offered.clear();
            for (unsigned int i = 0; i < list->GetList()->GetCount(); ++i) {
                offered.push_back(std::string(list->GetList()->GetString(i).ToUTF8()));
                if (offered.back() == name) {
                    list->GetList()->SetSelection(static_cast<int>(i));
                }
            }
            return wxID_OK;
        });
    }
    // The texts of the message boxes shown, in order.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& shown : dialogs.shown) {
            // Dialogs without a message text, such as the list dialogs, are left out. The title is
            // appended in brackets, as in "Model file not found. (Error)", so one comparison
            // checks both.
            if (!shown.message.empty()) {
                texts.push_back(shown.message + " (" + shown.title + ")");
            }
        }
        return texts;
    }
    fs::path Corpus(const char* relative) {
        const auto file = testsupport::CorpusFile(relative);
        // An empty path stands for a corpus file that is not there; callers test for it and skip.
        return file ? *file : fs::path();
    }

    testsupport::TempDir folder;
    std::unique_ptr<testsupport::ScopedEnv> tmp;
    std::vector<std::string> offered;
};

TEST_F(FileCommands, ExportFixtureWritesTheChosenTypeWithWeightAndPower) {
    const fs::path bora = Corpus(gdtftest::kBoraCorpus);
    if (bora.empty() || !HaveUnzip()) {
        GTEST_SKIP() << "Bora corpus file or unzip missing";
    }
    // Read before the command so that the end of the test can show that the export changed its
    // copy and left the source file alone.
    const std::string sourceBytes = testsupport::ReadFileBytes(bora);
    MvrScene& scene = config.GetScene();
    // A bare file name under the scene's base folder.
    scene.basePath = bora.parent_path().string();
    scene.fixtures["F2"].typeName = "Spot B";
    scene.fixtures["F2"].gdtfSpec = "none.gdtf";
    // Two fixtures share the type Bora but differ in weight, 12.5 in F1 and 99 in F3. The exported
    // file is expected to carry F1's values, and the list to show the type once.
    scene.fixtures["F1"].typeName = "Bora";
    scene.fixtures["F1"].gdtfSpec = bora.filename().string();
    scene.fixtures["F1"].weightKg = 12.5f;
    scene.fixtures["F1"].powerConsumptionW = 300.0f;
    scene.fixtures["F3"].typeName = "Bora";
    scene.fixtures["F3"].weightKg = 99.0f;
    // A fixture without a type name must not appear in the list.
    scene.fixtures["F0"].typeName = "";
    PickFromList("Bora");
    const fs::path output = folder / "Bora export.gdtf";
    files.Answer(output.string());
    dialogs.Answer(wxID_OK);

    Command(cmd::ExportFixture);

    // Four fixtures give two entries: the repeated type is merged, the unnamed one dropped, and
    // the names are sorted.
    EXPECT_EQ(offered, (std::vector<std::string>{"Bora", "Spot B"}));
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(std::string(files.requests[0].title.ToUTF8()), "Save Fixture");
    EXPECT_EQ(files.requests[0].defaultDir, ProjectUtils::GetWritableLibraryPath("fixtures"));
    EXPECT_EQ(files.requests[0].defaultFile, "Bora.gdtf");
    EXPECT_EQ(std::string(files.requests[0].wildcard.ToUTF8()), "*.gdtf");
    EXPECT_TRUE(files.requests[0].save && files.requests[0].overwritePrompt);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Fixture exported successfully. (Export Fixture)"}));
    EXPECT_TRUE(gdtftest::UnzipTestPasses(output));
    tinyxml2::XMLDocument doc;
    // Read with the external unzip tool and not with the program's own reader, so a fault shared
    // by its writer and reader cannot hide.
    const std::string description = gdtftest::ReadEntryWithUnzip(output, "description.xml");
    ASSERT_EQ(doc.Parse(description.data(), description.size()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* properties = doc.RootElement()
                                                 ->FirstChildElement("FixtureType")
                                                 ->FirstChildElement("PhysicalDescriptions")
                                                 ->FirstChildElement("Properties");
    EXPECT_STREQ(properties->FirstChildElement("Weight")->Attribute("Value"), "12.5");
    EXPECT_STREQ(properties->FirstChildElement("PowerConsumption")->Attribute("Value"), "300");
    EXPECT_EQ(testsupport::ReadFileBytes(bora), sourceBytes);
    // TMPDIR points into this test's folder, so a scratch folder found here could only come from
    // this export.
    EXPECT_TRUE(gdtftest::ListGdtfScratchFolders().empty());
    EXPECT_FALSE(config.IsDirty());
}

// One way for a fixture export to fail. A null corpus gives a path that was not written, and the
// word "garbage" is a switch for a file the test makes itself; other values are looked up in the
// corpus.
struct FixtureFailure {
    std::string name;
    const char* corpus;  // the fixture's GDTF, or null for a missing file
    bool typed;
    std::string message;
    // Tells whether the failure comes after the save dialog. An absent GDTF is noticed before the
    // user is asked for a target, an unreadable one after.
    bool asksForFile;
};

class FixtureExportFailures : public FileCommands, public ::testing::WithParamInterface<FixtureFailure> {};

TEST_P(FixtureExportFailures, NameTheCauseAndWriteNothing) {
    const FixtureFailure& c = GetParam();
    // Nothing creates this file, so it serves the case of the missing GDTF unless a branch below
    // replaces it.
    std::string gdtf = (folder / "missing.gdtf").string();
    // The null test has to come first, since building a std::string from a null pointer is
    // undefined.
    if (c.corpus && std::string(c.corpus) == "garbage") {
        gdtf = (folder / "garbage.gdtf").string();
        ASSERT_TRUE(testsupport::WriteFileBytes(gdtf, "no archive at all"));
    } else if (c.corpus) {
        gdtf = Corpus(c.corpus).string();
        if (gdtf.empty()) {
            GTEST_SKIP() << "corpus file missing";
        }
    }
    config.GetScene().fixtures["F1"].typeName = c.typed ? "Broken" : "";
    config.GetScene().fixtures["F1"].gdtfSpec = gdtf;
    PickFromList("Broken");
    const fs::path output = folder / "out.gdtf";
    // The target exists beforehand, so an export that opened or emptied it before failing would be
    // caught by the comparison at the end.
    ASSERT_TRUE(testsupport::WriteFileBytes(output, "kept"));
    files.Answer(output.string());
    dialogs.Answer(wxID_OK);

    Command(cmd::ExportFixture);

    EXPECT_EQ(Messages(), (std::vector<std::string>{c.message}));
    EXPECT_EQ(files.requests.size(), c.asksForFile ? 1u : 0u);
    EXPECT_EQ(testsupport::ReadFileBytes(output), "kept");
    EXPECT_TRUE(gdtftest::ListGdtfScratchFolders().empty());
}

// The cases follow the export step by step: no type to list, no file at the path, a file that is
// no archive, and an archive whose description is broken or absent. The last two share one
// message.
INSTANTIATE_TEST_SUITE_P(
    Cases, FixtureExportFailures,
    ::testing::Values(FixtureFailure{"no_typed_fixture", nullptr, false, "No fixture data available. (Export Fixture)",
                                     false},
                      FixtureFailure{"gdtf_missing", nullptr, true, "GDTF file not found. (Error)", false},
                      FixtureFailure{"broken_description", gdtftest::kXmlBrokenCorpus, true,
                                     "Failed to parse description.xml. (Error)", true},
                      FixtureFailure{"archive_without_description", gdtftest::kEmptyZipCorpus, true,
                                     "Failed to parse description.xml. (Error)", true},
                      FixtureFailure{"no_archive", "garbage", true, "Failed to read GDTF. (Error)", true}),
    [](const ::testing::TestParamInfo<FixtureFailure>& info) {
        // gtest accepts only letters, digits and underscores in the name of a parameterized case.
        return testsupport::TestNameFromText(info.param.name);
    });

TEST_F(FileCommands, ExportSceneObjectCopiesTheModelUnderItsExtension) {
    const fs::path scene = folder / "scene";
    fs::create_directories(scene / "models");
    // The explicit length keeps the zero byte after 3DS, where a plain conversion would stop. It
    // counts 12 written characters and the literal's own terminator, 13 in all, so a copy made as
    // text would be noticed.
    const std::string model = std::string("3DS\0binary\x01\x02", 13);
    ASSERT_TRUE(testsupport::WriteFileBytes(scene / "models" / "stage.3ds", model));
    // The model path in the scene is relative, so the export has to resolve it against this base
    // folder.
    config.GetScene().basePath = scene.string();
    config.GetScene().sceneObjects["O1"].name = "Stage";
    config.GetScene().sceneObjects["O1"].modelFile = "models/stage.3ds";
    config.GetScene().sceneObjects["O2"].name = "Cube";
    config.GetScene().sceneObjects["O2"].modelFile = "primitive:cube";
    PickFromList("Stage");
    const fs::path output = folder / "Stage copy.3ds";
    files.Answer(output.string());
    dialogs.Answer(wxID_OK);

    Command(cmd::ExportSceneObject);

    // The names are sorted, not listed by id: Cube belongs to O2 but comes before Stage.
    EXPECT_EQ(offered, (std::vector<std::string>{"Cube", "Stage"}));
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(std::string(files.requests[0].title.ToUTF8()), "Save Object");
    // The proposed name joins the object's name and the extension of its model file, and the
    // wildcard follows the same extension.
    EXPECT_EQ(files.requests[0].defaultFile, "Stage.3ds");
    EXPECT_EQ(std::string(files.requests[0].wildcard.ToUTF8()), "*.3ds");
    EXPECT_EQ(files.requests[0].defaultDir, ProjectUtils::GetWritableLibraryPath("scene_objects"));
    EXPECT_EQ(testsupport::ReadFileBytes(output), model);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Object exported successfully. (Export Scene Object)"}));

    // A primitive names no file.
    dialogs.shown.clear();
    PickFromList("Cube");
    dialogs.Answer(wxID_OK);
    Command(cmd::ExportSceneObject);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Model file not found. (Error)"}));
    // Still the one request from the first export: the missing model is reported before a save
    // dialog opens.
    EXPECT_EQ(files.requests.size(), 1u);
}

TEST_F(FileCommands, EmptyScenesAndMissingTrussModels) {
    // One OK for each of the three messages that follow; with nothing to export, no list and no
    // save dialog is shown.
    dialogs.Answer(wxID_OK);
    dialogs.Answer(wxID_OK);
    dialogs.Answer(wxID_OK);
    Command(cmd::ExportTruss);
    Command(cmd::ExportSceneObject);
    Command(cmd::ExportFixture);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"No truss data available. (Export Truss)",
                                                    "No scene objects available. (Export Scene Object)",
                                                    "No fixture data available. (Export Fixture)"}));
    // A truss without a base folder and without a model file.
    dialogs.shown.clear();
    config.GetScene().trusses["T1"].name = "";
    // The truss has an empty name and is still offered, as an empty entry. That is also why the
    // proposed file name below is the bare extension.
    PickFromList("");
    files.Answer((folder / "truss.gdtf").string());
    dialogs.Answer(wxID_OK);
    Command(cmd::ExportTruss);
    EXPECT_EQ(offered, (std::vector<std::string>{""}));
    // Unlike the scene object export, the truss export asks for the target first and finds out
    // afterwards that the model is missing, so there is a request here but no file.
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(std::string(files.requests[0].title.ToUTF8()), "Save Truss");
    EXPECT_EQ(files.requests[0].defaultFile, ".gdtf");
    EXPECT_EQ(std::string(files.requests[0].wildcard.ToUTF8()), "GDTF files (*.gdtf)|*.gdtf");
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Model file not found. (Error)"}));
    EXPECT_FALSE(fs::exists(folder / "truss.gdtf"));
}

TEST_F(FileCommands, ExportCsvOffersTheTablesAndQuotesTheCells) {
    // The comma and the quotes in the name force quoting: the cell is wrapped in quotes and each
    // inner quote is doubled.
    config.GetScene().trusses["T1"].name = "Truss, \"main\"";
    // The export reads the table control and not the scene, so the new truss has to reach the
    // table first.
    frame->RefreshAll();
    Turn();
    std::vector<std::string> tables;
    // Capturing the local list by reference is fine because the answer runs inside the Command
    // call below, while the list is still alive.
    dialogs.AnswerWith([&tables](wxDialog* dialog) -> int {
        auto* choice = dynamic_cast<wxSingleChoiceDialog*>(dialog);
        if (!choice) {
            return wxID_ABORT;
        }
        auto* list = FindChildOfType<wxListBox>(choice);
        if (list) {
            for (unsigned int i = 0; i < list->GetCount(); ++i) {
                tables.push_back(std::string(list->GetString(i).ToUTF8()));
            }
        }
        // Entry 1 is Trusses in the list that is checked below.
        choice->SetSelection(1);
        return wxID_OK;
    });
    const fs::path output = folder / "trusses.csv";
    files.Answer(output.string());
    dialogs.Answer(wxID_OK);

    Command(cmd::ExportCsv);

    EXPECT_EQ(tables, (std::vector<std::string>{"Fixtures", "Trusses", "Hoists", "Objects"}));
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown[0].title, "Export CSV");
    const std::string csv = testsupport::ReadFileBytes(output);
    EXPECT_EQ(csv, BuildDataViewTableCsv(*frame->GetTrussPanel()->GetTableControl()));
    EXPECT_NE(csv.find("\"Truss, \"\"main\"\"\""), std::string::npos) << csv;
    // Two line ends: one for the header and one for the single truss.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2);
}

// A comma, a quote, a line feed or a carriage return puts the field in quotes, and quotes inside
// are doubled. Other text, the empty field included, passes unchanged.
TEST(CsvFields, QuoteOnlyWhatNeedsIt) {
    EXPECT_EQ(QuoteCsvField("plain"), "plain");
    EXPECT_EQ(QuoteCsvField("a,b"), "\"a,b\"");
    EXPECT_EQ(QuoteCsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(QuoteCsvField("two\nlines"), "\"two\nlines\"");
    EXPECT_EQ(QuoteCsvField("cr\r"), "\"cr\r\"");
    EXPECT_EQ(QuoteCsvField(""), "");
}

// A rider importer whose imports report and change what the test says.
struct FakeRiderImporter : RiderTextImporter {
    // The path is ignored, so a test may name a rider file that does not exist and still get this
    // text.
    std::string LoadRiderText(const std::string&) override { return "4 Spot\n"; }
    std::string FilterText(const std::string& text) override { return text; }
    bool ImportRiderFile(const std::string& path, ImportProgress) override {
        files.push_back(path);
        // The file import passes no progress on, so Run skips the status and progress dialog part
        // and the lists stay empty.
        return Run({});
    }
    bool ImportRiderText(const std::string& text, ImportProgress progress) override {
        texts.push_back(text);
        return Run(progress);
    }
    bool Run(const ImportProgress& progress) {
        if (MainWindow* frame = MainWindow::Instance()) {
            // Read in the middle of the import, since the count is back to zero by the time the
            // command returns. The initial -1 shows that no import ran.
            suspension = frame->GetViewerSuspensionCount();
        }
        if (progress) {
            progress("Filtering text...", 1, 6);
            if (wxStatusBar* status = MainWindow::Instance()->GetStatusBar()) {
                statuses.push_back(std::string(status->GetStatusText(0).ToUTF8()));
            }
            // Step 9 of 6 is out of range on purpose: the status bar is expected to show 6/6.
            progress("Placing...", 9, 6);
            if (wxStatusBar* status = MainWindow::Instance()->GetStatusBar()) {
                statuses.push_back(std::string(status->GetStatusText(0).ToUTF8()));
            }
            // The progress dialog exists only while the import runs, so its title is collected
            // from the open top-level windows here.
            for (wxWindow* window : wxTopLevelWindows) {
                if (auto* dialog = dynamic_cast<wxProgressDialog*>(window)) {
                    progressTitles.push_back(std::string(dialog->GetTitle().ToUTF8()));
                }
            }
        }
        // Thrown after the progress calls but before the scene is touched, so the command has to
        // clean up with its progress display already in use.
        if (throws) {
            throw std::runtime_error("importer failed");
        }
        if (succeeds) {
            ConfigManager& config = ConfigManager::Get();
            // The undo state is pushed before the fixture is added, so undoing returns to the
            // scene without it. The label is what Undo gives back in the tests.
            config.PushUndoState("import rider");
            Fixture fixture;
            // The fixture has no colour, so a colour found on it afterwards must come from the
            // command and not from the importer.
            fixture.name = "Spot 1";
            fixture.gdtfSpec = "spot.gdtf";
            config.GetScene().fixtures["R1"] = fixture;
        }
        return succeeds;
    }
    bool succeeds = true;
    bool throws = false;
    int suspension = -1;
    std::vector<std::string> files;
    std::vector<std::string> texts;
    std::vector<std::string> statuses;
    std::vector<std::string> progressTitles;
};

class RiderCommands : public FileCommands {
protected:
    void SetUp() override {
        FileCommands::SetUp();
        SetRiderTextImporter(importer);
    }
    void TearDown() override {
        SetRiderTextImporter(nullptr);
        FileCommands::TearDown();
    }
    // Answers the rider text dialog: loads the rider file (when given) and
    // presses "Create", or cancels.
    void AnswerTextDialog(const std::string& riderFile, bool create) {
        // Queued before the dialog opens, because pressing the load button inside it asks for the
        // file.
        if (!riderFile.empty()) {
            files.Answer(riderFile);
        }
        dialogs.AnswerWith([riderFile, create](wxDialog* dialog) -> int {
            // The presses are put off until the dialog's own event loop runs. Returning wxID_NONE
            // leaves the dialog open, and its buttons end it as they would for a user.
            dialog->CallAfter([dialog, riderFile, create] {
                auto press = [dialog](int id) {
                    wxCommandEvent click(wxEVT_BUTTON, id);
                    click.SetEventObject(dialog->FindWindow(id));
                    dialog->FindWindow(id)->GetEventHandler()->ProcessEvent(click);
                };
                if (!riderFile.empty()) {
                    press(RiderTextDialog::ID_LoadRider);
                }
                // Loading comes first, so that Create finds the rider's text in the dialog.
                press(create ? RiderTextDialog::ID_Create : wxID_CANCEL);
            });
            return wxID_NONE;
        });
    }
    // Held by the test as well as by the application, so its records can still be read after the
    // command is done.
    std::shared_ptr<FakeRiderImporter> importer = std::make_shared<FakeRiderImporter>();
};

TEST_F(RiderCommands, TextImportNamesAnUnnamedProjectAndColoursItsFixtures) {
    AnswerTextDialog((folder / "tour_rider.pdf").string(), true);

    Command(cmd::ImportRiderText);

    EXPECT_EQ(importer->texts, (std::vector<std::string>{"4 Spot\n"}));
    // One suspension during the import and none after it: the command pairs the two itself.
    EXPECT_EQ(importer->suspension, 1);
    EXPECT_EQ(frame->GetViewerSuspensionCount(), 0);
    EXPECT_EQ(importer->statuses,
              (std::vector<std::string>{"Text import: Filtering text... (1/6)", "Text import: Placing... (6/6)"}));
    EXPECT_EQ(importer->progressTitles, (std::vector<std::string>{"Text scene creation progress"}));
    // The project had no name, so it takes the rider's file name without the extension.
    EXPECT_EQ(std::string(frame->GetProjectName().ToUTF8()), "tour_rider");
    EXPECT_NE(Title().find("tour_rider"), std::string::npos) << Title();
    EXPECT_EQ(Status(), "Text import completed.");
    EXPECT_TRUE(ConsoleHas("[INFO] Imported rider from text."));
    EXPECT_FALSE(config.GetScene().fixtures.at("R1").color.empty());
    // Undo steps come back newest first: the colouring is a step of its own on top of the import,
    // so one undo removes the colours and keeps the fixtures.
    EXPECT_EQ(config.Undo(), "auto color");
    EXPECT_EQ(config.Undo(), "import rider");
}

TEST_F(RiderCommands, TextImportKeepsASavedProjectsTitleAndReportsFailures) {
    // With a path and a name the project counts as saved, and the import must not rename it after
    // the rider.
    frame->SetProjectPath((folder / "show.cvlm").string());
    frame->SetProjectName("show");
    frame->UpdateTitle();
    const std::string title = Title();
    AnswerTextDialog((folder / "tour_rider.pdf").string(), true);
    Command(cmd::ImportRiderText);
    EXPECT_EQ(std::string(frame->GetProjectName().ToUTF8()), "show");
    EXPECT_EQ(Title(), title);

    importer->succeeds = false;
    dialogs.shown.clear();
    AnswerTextDialog((folder / "tour_rider.pdf").string(), true);
    dialogs.Answer(wxID_OK);
    Command(cmd::ImportRiderText);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Failed to import rider text. (Error)"}));
    EXPECT_TRUE(ConsoleHas("[ERROR] Failed to import rider from text."));
    EXPECT_EQ(Status(), "Text import failed.");
    EXPECT_EQ(frame->GetViewerSuspensionCount(), 0);

    // Cancel imports nothing.
    AnswerTextDialog("", false);
    Command(cmd::ImportRiderText);
    // Two texts, from the import that worked and the one that failed; the cancelled dialog added
    // none.
    EXPECT_EQ(importer->texts.size(), 2u);
}

TEST_F(RiderCommands, FileImportNeitherNamesNorColoursAndResumesTheViewersOnEveryWayOut) {
    const std::string rider = (folder / "rider.txt").string();
    ASSERT_TRUE(testsupport::WriteFileBytes(rider, "4 Spot\n"));
    files.Answer(rider);
    Command(cmd::ImportRider);
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(std::string(files.requests[0].title.ToUTF8()), "Import Rider");
    EXPECT_EQ(std::string(files.requests[0].wildcard.ToUTF8()), "Rider files (*.txt;*.pdf)|*.txt;*.pdf");
    EXPECT_EQ(files.requests[0].defaultDir, ProjectUtils::GetWritableLibraryPath("misc"));
    EXPECT_TRUE(files.requests[0].mustExist);
    EXPECT_EQ(importer->files, (std::vector<std::string>{rider}));
    EXPECT_EQ(importer->suspension, 1);
    EXPECT_EQ(frame->GetViewerSuspensionCount(), 0);
    EXPECT_TRUE(ConsoleHas("[INFO] Imported " + rider));
    EXPECT_TRUE(frame->GetProjectName().empty());
    EXPECT_TRUE(config.GetScene().fixtures.at("R1").color.empty());
    // The topmost step is the import itself, which also shows that no colouring step was added.
    EXPECT_EQ(config.Undo(), "import rider");

    importer->succeeds = false;
    files.Answer(rider);
    dialogs.Answer(wxID_OK);
    Command(cmd::ImportRider);
    // The successful import before it showed no message box, so this is the only text in the list.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Failed to import rider. (Error)"}));
    EXPECT_TRUE(ConsoleHas("[ERROR] Failed to import " + rider));

    // An importer that throws: the exception leaves the command, the
    // viewers do not stay suspended.
    importer->throws = true;
    files.Answer(rider);
    EXPECT_THROW(Command(cmd::ImportRider), std::runtime_error);
    EXPECT_EQ(frame->GetViewerSuspensionCount(), 0);
    AnswerTextDialog(rider, true);
    EXPECT_THROW(Command(cmd::ImportRiderText), std::runtime_error);
    EXPECT_EQ(frame->GetViewerSuspensionCount(), 0);
}

// Through the rider import itself: the console says what each import made
// and which lines it could not read; a rider that makes nothing says so in a
// message too; a file without text says that no text was found.
TEST_F(RiderCommands, TheConsoleTellsWhatARiderMadeAndWhatItCouldNotRead) {
    // Replaces the fake that SetUp installed; TearDown removes whichever importer is set.
    SetRiderTextImporter(MakeCoreRiderTextImporter());
    config.GetScene().Clear();
    const std::string rider = (folder / "tour.txt").string();
    // The title line is no equipment; the note under LX1 is a line the
    // import could not use.
    ASSERT_TRUE(testsupport::WriteFileBytes(
        rider, "TOUR 2026\nLX1:\n4 x Spot\nfocused by our crew\n2 x 500kg hoist for LX1\n"));
    AnswerTextDialog(rider, true);
    Command(cmd::ImportRiderText);
    EXPECT_TRUE(ConsoleHas("[INFO] Imported rider from text.\n")) << ConsoleText();
    // Of the five lines, the third gives 4 fixtures and the last gives 2 hoists. The title and the
    // LX1 heading are not counted as failures, which leaves one line.
    EXPECT_TRUE(ConsoleHas("[INFO] 4 fixtures, 0 trusses, 2 hoists; 1 line not understood\n")) << ConsoleText();
    EXPECT_TRUE(ConsoleHas("[WARN] Not understood, line 4: focused by our crew")) << ConsoleText();
    EXPECT_TRUE(Messages().empty());

    const std::string prose = (folder / "contract.txt").string();
    ASSERT_TRUE(testsupport::WriteFileBytes(prose, "The venue provides power.\nPayment within 30 days.\n"));
    AnswerTextDialog(prose, true);
    dialogs.Answer(wxID_OK);
    Command(cmd::ImportRiderText);
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "Nothing was imported from the rider: no line gave a fixture, truss or hoist.\n\n"
                              "Lines that could not be read:\nline 1: The venue provides power.\n"
                              "line 2: Payment within 30 days. (Import Rider)"}));
    // The counts are those of this import and not of the scene, which still holds the fixtures of
    // the first rider. With nothing made, the line is a warning instead of an information.
    EXPECT_TRUE(ConsoleHas("[WARN] 0 fixtures, 0 trusses, 0 hoists; 2 lines not understood")) << ConsoleText();

    std::string noise;
    // A fixed start value gives the same 1024 bytes on each run. The unsigned product wraps, and
    // the byte is taken from bits 16 to 23; with a 32-bit unsigned the first step gives 3429651764
    // and so the byte 0x6C.
    unsigned state = 7;
    for (int i = 0; i < 1024; ++i) {
        state = state * 1103515245u + 12345u;
        noise += static_cast<char>((state >> 16) & 0xFF);
    }
    const std::string binary = (folder / "noise.txt").string();
    ASSERT_TRUE(testsupport::WriteFileBytes(binary, noise));
    dialogs.shown.clear();
    files.Answer(binary);
    dialogs.Answer(wxID_OK);
    Command(cmd::ImportRider);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Failed to import rider.\n\nNo text was found in noise.txt: the "
                                                    "file is empty, is not a text file, or is a PDF without text (an "
                                                    "image-only scan). (Error)"}));
    EXPECT_TRUE(ConsoleHas("[ERROR] Failed to import " + binary));
}

// Each kind of file dialog opens where it last chose a file; a kind that has
// chosen nothing yet keeps its first folder, and a folder that has gone is
// not offered.
TEST_F(RiderCommands, EachFileDialogKindOpensInTheFolderItLastChoseAFileIn) {
    // A folder other than the default one, so a remembered folder can be told from the first one.
    const std::filesystem::path riders = folder.path() / "riders";
    std::filesystem::create_directories(riders);
    const std::string rider = (riders / "rider.txt").string();
    ASSERT_TRUE(testsupport::WriteFileBytes(rider, "4 Spot\n"));
    // The import fails: the project stays unchanged, and the folder is
    // remembered all the same.
    importer->succeeds = false;
    files.Answer(rider);
    Command(cmd::ImportRider);
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].defaultDir, ProjectUtils::GetWritableLibraryPath("misc"));

    // No file answer is queued, so the dialog is cancelled, but its request still shows the folder
    // it opened in.
    Command(cmd::ImportRider);  // cancelled
    ASSERT_EQ(files.requests.size(), 2u);
    EXPECT_EQ(files.requests[1].defaultDir, riders.string());
    // The MVR import is a kind of its own: still its first folder.
    Command(cmd::ImportMvr);
    ASSERT_EQ(files.requests.size(), 3u);
    EXPECT_EQ(std::string(files.requests[2].title.ToUTF8()), "Import MVR file");
    EXPECT_EQ(files.requests[2].defaultDir, ProjectUtils::GetWritableLibraryPath("misc"));
    // Remembering is no change of the project, and a project load keeps it.
    EXPECT_FALSE(config.IsDirty());
    // The folder is stored under the title of the dialog, which is what keeps the kinds apart.
    EXPECT_EQ(config.RememberedFolder("Import Rider"), riders.string());

    std::filesystem::remove_all(riders);
    // The stored folder no longer exists, so the dialog goes back to its first one.
    Command(cmd::ImportRider);
    ASSERT_EQ(files.requests.size(), 4u);
    EXPECT_EQ(files.requests[3].defaultDir, ProjectUtils::GetWritableLibraryPath("misc"));
}

// A rider that makes nothing leaves the project as it was: no change to
// save, no undo step, no layer added; the status bar says nothing was
// imported instead of a completed import.
TEST_F(RiderCommands, ARiderThatMakesNothingLeavesTheProjectAsItWas) {
    SetRiderTextImporter(MakeCoreRiderTextImporter());
    config.GetScene().Clear();
    // One fixture is present beforehand, so the final count of 1 shows both that nothing was added
    // and that nothing was cleared.
    Fixture fixture;
    fixture.name = "Spot 1";
    config.GetScene().fixtures["F1"] = fixture;
    // Set after the scene has been filled, so a dirty flag found later must come from the import.
    config.MarkSaved();
    const std::size_t layers = config.GetScene().layers.size();
    const std::string prose = (folder / "contract.txt").string();
    ASSERT_TRUE(testsupport::WriteFileBytes(prose, "The venue provides power.\nPayment within 30 days.\n"));

    for (const bool fromText : {true, false}) {
        const std::string how = fromText ? "text import" : "file import";
        // Cleared on each round, because the check below expects exactly one message from this
        // import.
        dialogs.shown.clear();
        if (fromText) {
            AnswerTextDialog(prose, true);
        } else {
            files.Answer(prose);
        }
        dialogs.Answer(wxID_OK);
        Command(fromText ? cmd::ImportRiderText : cmd::ImportRider);
        Turn();
        ASSERT_EQ(Messages().size(), 1u) << how;
        // rfind with position 0 can match only at the start, so this tests the beginning of the
        // message and leaves the list of unread lines open.
        EXPECT_EQ(Messages()[0].rfind("Nothing was imported from the rider", 0), 0u) << how;
        EXPECT_EQ(Status(), "Nothing was imported from the rider.") << how;
        EXPECT_FALSE(config.IsDirty()) << how;
        EXPECT_FALSE(config.CanUndo()) << how;
        EXPECT_EQ(config.GetScene().layers.size(), layers) << how;
        EXPECT_EQ(config.GetScene().fixtures.size(), 1u) << how;
        // The asterisk in the title marks unsaved changes, so the window must agree with the dirty
        // flag.
        EXPECT_EQ(Title().find('*'), std::string::npos) << how;
        EXPECT_TRUE(frame->GetProjectName().empty()) << how;
        // The console is not cleared between the rounds, so the second round also covers the
        // output of the first.
        EXPECT_FALSE(ConsoleHas("[INFO] Imported")) << how;
    }
}

}  // namespace
