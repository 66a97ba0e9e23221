// The dictionary editor's selection, import and export driven through its
// buttons, with the file dialogs and every question answered by the test,
// over a temporary library; and the export conflict dialog's own widgets.

#include <gtest/gtest.h>

#include <stdexcept>

#include <wx/checkbox.h>

#include "core/base/file_hash.h"
#include "core/dictionaries/dictionary_bundle.h"
#include "gui/dictionary_editor/dictionary_exchange_prompts.h"
#include "tests/gui/dictionary_editor/dictionary_editor_test_support.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using namespace dicteditortest;

// Folders in the temporary directory whose names start with this are taken for staging folders of
// a bundle; StagingFolders finds leftovers by it.
const char* const kStagingPrefix = "corvalume-dictionary-bundle-";

// Every file below a folder with its bytes, for "nothing changed" checks.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    // Keys are paths relative to the folder and the map sorts them, so two snapshots compare equal
    // whatever order the iterator visits the files in. With the error_code overload a folder that
    // does not exist gives an empty map and no exception. Empty subfolders leave no trace in the
    // result.
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file()) {
            files[PathToUtf8String(fs::relative(it->path(), folder))] = testsupport::ReadFileBytes(it->path());
        }
    }
    return files;
}

class DictionaryExchangeTest : public DictionaryEditorTest {
protected:
    fs::path Incoming() const { return library.dir / "incoming"; }

    // The type is written into the file as given, so a test can also make a file of the wrong type
    // for the page it is imported on.
    std::string WriteImportFile(const std::string& name, const std::string& type, const std::string& entries) {
        const fs::path path = Incoming() / name;
        EXPECT_TRUE(testsupport::WriteFileBytes(path, dictionarytest::DictionaryText(type, entries)));
        return U(path);
    }
    // A fixtures bundle with one asset per (manifest path, bytes).
    std::string WriteBundle(const std::string& name, const json& entries,
                            const std::vector<std::pair<std::string, std::string>>& assets,
                            const std::string& type = "fixtures") {
        json listed = json::array();
        std::vector<gdtftest::ZipEntrySpec> files;
        for (const auto& [path, bytes] : assets) {
            // The checksum is taken from the same bytes that go into the archive, so manifest and
            // assets agree and a refusal in a test must have another cause.
            listed.push_back({{"path", path}, {"checksum", FormatBundleChecksum(bytes)}});
            files.push_back({path, bytes});
        }
        const json manifest = {{"kind", "corvalume.dictionary_bundle"},
                               {"dictionary_type", type},
                               {"entries", entries},
                               {"assets", listed}};
        files.insert(files.begin(), gdtftest::ZipEntrySpec{"manifest.json", manifest.dump(), true});
        const fs::path path = Incoming() / name;
        fs::create_directories(path.parent_path());
        EXPECT_TRUE(gdtftest::WriteZip(path, files));
        return U(path);
    }
    // Looks in tmp because the base fixture points TMPDIR there. An empty result after an import
    // means that no staging folder was left behind.
    std::vector<std::string> StagingFolders() const {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(tmp.path())) {
            const std::string name = item.path().filename().string();
            if (name.rfind(kStagingPrefix, 0) == 0) {
                names.push_back(name);
            }
        }
        return names;
    }
    // Answers the export options dialog, ticking "Copy referenced files too" or not.
    void AnswerOptions(bool copy) {
        dialogs.AnswerWith([copy](wxDialog* shown) {
            // A dialog without a checkbox is not the options dialog and gets Cancel, so the export
            // stops and the test's checks fail.
            wxCheckBox* box = FindChildOfType<wxCheckBox>(shown);
            if (!box) {
                return wxID_CANCEL;
            }
            box->SetValue(copy);
            return wxID_OK;
        });
    }
    // Also streamed into failure texts when no dialog may have been shown, so the empty case has
    // to be handled before back() is called.
    std::string LastMessage() const { return dialogs.shown.empty() ? std::string() : dialogs.shown.back().message; }
};

// --- Selection ----------------------------------------------------------------------

TEST_F(DictionaryExchangeTest, SelectingMakesTheChosenFileActive) {
    Open();
    const DictionarySelectionControls& box = dialog->GetFixturesSelection();
    EXPECT_EQ(std::string(box.nameLabel->GetLabel().ToUTF8()), "Dictionary: gdtf_dictionary.json");

    struct Case {
        std::string typed;
        std::string selected;
    };
    // The first name has no extension and must get one: mine/show becomes mine/show.json. The
    // second already ends in .json and stays as typed. The test writes neither file, so selecting
    // has to create them.
    const std::vector<Case> cases = {
        {U(library.dir / "mine/show"), U(library.dir / "mine/show.json")},
        {U(library.dir / "mine/other.json"), U(library.dir / "mine/other.json")},
    };
    for (const Case& c : cases) {
        fileAnswers.push_back(c.typed);
        dialog->OnSelectFixturesDictionary();
        EXPECT_TRUE(dialogs.shown.empty()) << LastMessage();
        EXPECT_TRUE(fs::exists(PathFromUtf8(c.selected))) << c.selected;
        EXPECT_EQ(GetFixturesDictionaryPath(), c.selected);
        EXPECT_EQ(std::string(box.pathLabel->GetLabel().ToUTF8()), "Path: " + c.selected);
        EXPECT_EQ(std::string(box.pathLabel->GetToolTipText().ToUTF8()), c.selected);
    }
    // The dialog starts at the active file.
    ASSERT_EQ(fileRequests.size(), 2u);
    EXPECT_EQ(fileRequests[1].title, "Select fixtures dictionary file");
    // Request 1 was made while show.json from the first round was active, so that is the name
    // offered, not the other.json chosen afterwards.
    EXPECT_EQ(fileRequests[1].defaultFile, "show.json");
    EXPECT_TRUE(fileRequests[1].save);
    EXPECT_TRUE(fileRequests[1].overwritePrompt);

    // A file that is no dictionary is refused and the selection stays.
    ASSERT_TRUE(testsupport::WriteFileBytes(library.dir / "mine/broken.json", "{ not json"));
    fileAnswers.push_back(U(library.dir / "mine/broken.json"));
    dialog->OnSelectFixturesDictionary();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "Dictionary selection");
    EXPECT_EQ(dialogs.shown[0].message.rfind("Could not select fixtures dictionary.\n\n", 0), 0u) << LastMessage();
    // A reason has to follow the fixed text; its wording is left open.
    EXPECT_GT(dialogs.shown[0].message.size(), std::string("Could not select fixtures dictionary.\n\n").size());
    EXPECT_EQ(GetFixturesDictionaryPath(), U(library.dir / "mine/other.json"));
    EXPECT_EQ(std::string(box.nameLabel->GetLabel().ToUTF8()), "Dictionary: other.json");

    // Cancel changes nothing.
    dialog->OnSelectTrussesDictionary();
    EXPECT_EQ(fileRequests.back().title, "Select trusses dictionary file");
    // No answer was queued for this chooser, so it returned nothing, and the trusses path is still
    // the one set up by the fixture.
    EXPECT_EQ(GetTrussDictionaryPath(), U(TrussesFile()));
}

// Breaks both fixtures files, the user's and the installed one, so the fixtures have nothing to
// fall back on, and breaks the user's trusses file as well. Only the fixtures error may be shown:
// a second title in the list would mean that the trusses problem was reported on top of it.
TEST_F(DictionaryExchangeTest, AFixturesLoadErrorHidesTheTrussesFallback) {
    ASSERT_TRUE(testsupport::WriteFileBytes(FixturesFile(), "{ broken"));
    ASSERT_TRUE(testsupport::WriteFileBytes(library.installed / "fixtures/gdtf_dictionary.json", "{ broken too"));
    ASSERT_TRUE(testsupport::WriteFileBytes(TrussesFile(), "{ broken"));
    Open();
    ASSERT_EQ(Titles(), (std::vector<std::string>{"Dictionary load error"}));
}

// --- Import ----------------------------------------------------------------------------

TEST_F(DictionaryExchangeTest, ImportAppliesThePolicyAfterItsQuestions) {
    // Kept exists on both sides with different modes and Wash only in the import, so the
    // overwriting policy gives one overwritten and one added entry. The file wash.gdtf lies beside
    // the import file, and no file is expected to count as missing.
    WriteGdtf(Fixtures() / "spot.gdtf", "Spot", {});
    WriteFixtures(R"({"Kept": {"file": "spot.gdtf", "mode": "Old"}})");
    WriteGdtf(Incoming() / "wash.gdtf", "Wash", {});
    const std::string import =
        WriteImportFile("combined.json", "combined",
                        R"({"fixtures": {"Kept": {"file": "wash.gdtf", "mode": "New"}, "Wash": {"file": "wash.gdtf"}},
            "trusses": {"T": {"file": "t.gdtf"}}})");
    Open();
    // File answers and dialog answers are separate queues, and order matters within each. The
    // chooser takes the path, then the policy choice and the Yes are used up in turn. The closing
    // report has no queued answer.
    fileAnswers.push_back(import);
    AnswerChoice(1);           // AddAndOverwrite
    dialogs.Answer(wxID_YES);  // apply
    Click(dialog->GetImportButton());
    EXPECT_EQ(fileRequests.back().title, "Import fixtures dictionary");
    EXPECT_EQ(fileRequests.back().defaultDir, U(Fixtures()));
    EXPECT_EQ(std::string(fileRequests.back().wildcard.ToUTF8()),
              "Dictionary files (*.json;*.zip)|*.json;*.zip|JSON files (*.json)|*.json|ZIP files (*.zip)|*.zip");
    ASSERT_EQ(Titles(), (std::vector<std::string>{"Dictionary import", "Confirm fixtures dictionary import",
                                                  "Fixtures dictionary import"}));
    EXPECT_EQ(dialogs.shown[1].message,
              "Policy:\nAddAndOverwrite: insert new keys and overwrite matches\n\nPreview summary:\n"
              "added_count: 1\noverwritten_count: 1\nskipped_count: 0\nmissing_files_count: 0\nerrors: 0"
              "\n\nApply import?");
    EXPECT_EQ(dialogs.shown[2].message,
              "Fixtures dictionary import completed.\n\nadded_count: 1\noverwritten_count: 1\nskipped_count: 0\n"
              "missing_files_count: 0\nerrors: 0");
    const json entries = Stored(FixturesFile());
    EXPECT_EQ(entries["Kept"]["mode"], "New");
    EXPECT_TRUE(entries.contains("Wash"));
    // The open table must show the imported entries without the dialog being reopened.
    EXPECT_EQ(Column(FxStore(), 0), (std::vector<std::string>{"Kept", "Wash"}));

    // The same combined file on the trusses page merges its trusses member.
    ASSERT_TRUE(testsupport::WriteFileBytes(Incoming() / "t.gdtf", "truss"));
    dialog->GetNotebook()->SetSelection(1);
    fileAnswers.push_back(import);
    AnswerChoice(0);
    dialogs.Answer(wxID_YES);  // apply
    Click(dialog->GetImportButton());
    // The list was not cleared, so the first import's three dialogs are still in it: 3 + 3 = 6,
    // and indexes 4 and 5 are the second import's confirmation and report.
    ASSERT_EQ(dialogs.shown.size(), 6u);
    EXPECT_EQ(dialogs.shown[4].title, "Confirm trusses dictionary import");
    EXPECT_EQ(dialogs.shown[5].title, "Trusses dictionary import");
    EXPECT_EQ(dialogs.shown[5].message.rfind("Trusses dictionary import completed.\n\nadded_count: 1\n", 0), 0u)
        << dialogs.shown[5].message;
    EXPECT_TRUE(Stored(TrussesFile()).contains("T"));
}

// Walks the import one question further in each case and stops there. ReplaceAll is picked since
// it adds a question of its own, and gone.gdtf is not written, so the warning about unresolved
// references comes up too. After each stop the file's bytes and the table must be unchanged.
TEST_F(DictionaryExchangeTest, CancellingAtAnyQuestionLeavesTheDictionaryAsItWas) {
    WriteGdtf(Fixtures() / "spot.gdtf", "Spot", {});
    WriteFixtures(R"({"Mine": {"file": "spot.gdtf"}})");
    const std::string import = WriteImportFile("other.json", "fixtures", R"({"New": {"file": "gone.gdtf"}})");
    struct Case {
        const char* name;
        bool chooseFile;
        std::vector<int> answers;  // after the file: policy (0 = Cancel, 1 = ReplaceAll), then Yes/No
        std::vector<std::string> titles;
    };
    // The titles list what must have been shown by the time of the stop. For example {1, wxID_YES,
    // wxID_NO} picks ReplaceAll, agrees to replace everything and declines the confirmation, which
    // makes three dialogs.
    const std::vector<Case> cases = {
        {"file dialog", false, {}, {}},
        {"policy", true, {0}, {"Dictionary import"}},
        {"replace all", true, {1, wxID_NO}, {"Dictionary import", "Confirm replace all"}},
        {"confirmation",
         true,
         {1, wxID_YES, wxID_NO},
         {"Dictionary import", "Confirm replace all", "Confirm fixtures dictionary import"}},
        {"unresolved references",
         true,
         {1, wxID_YES, wxID_YES, wxID_NO},
         {"Dictionary import", "Confirm replace all", "Confirm fixtures dictionary import", "Fixtures import warning"}},
    };
    Open();
    const std::string before = testsupport::ReadFileBytes(FixturesFile());
    for (const Case& c : cases) {
        // Each case is compared with its own dialogs only. Those of the last case stay in the list
        // for the two message checks after the loop.
        dialogs.shown.clear();
        if (c.chooseFile) {
            fileAnswers.push_back(import);
        }
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            // Only the first answer is for the choice dialog; its 1 is a marker and is turned into
            // list index 2 below. The later ones are button ids and are passed on as they are.
            if (i == 0) {
                if (c.answers[0] == 0) {
                    dialogs.Answer(wxID_CANCEL);
                } else {
                    AnswerChoice(2);
                }
            } else {
                dialogs.Answer(c.answers[i]);
            }
        }
        // Called directly, not through the button, because the return value tells whether an
        // import took place.
        EXPECT_FALSE(dialog->ImportFixturesDictionaryFile()) << c.name;
        EXPECT_EQ(Titles(), c.titles) << c.name;
        EXPECT_EQ(testsupport::ReadFileBytes(FixturesFile()), before) << c.name;
        EXPECT_EQ(Column(FxStore(), 0), (std::vector<std::string>{"Mine"})) << c.name;
    }
    // The import has one entry, New, whose file cannot be found: 1 checked, 0 found, 1 missing.
    EXPECT_EQ(dialogs.shown.back().message,
              "Some imported file references could not be resolved before applying:\n\nchecked_entries: 1\n"
              "found_entries: 0\nmissing_entries: 1\n\nMissing examples:\n- New -> gone.gdtf\n\n"
              "Continue with import anyway?");
    EXPECT_EQ(
        dialogs.shown[1].message,
        "This will replace all current entries in fixtures dictionary.\nThis action is destructive.\n\nContinue?");
}

// A file refused while loading ends the import with a single error dialog, before the policy
// question. The cases are a plain file of the wrong type, text that is no JSON, and a bundle of
// the wrong type.
TEST_F(DictionaryExchangeTest, FilesThatCannotBeImportedSayWhy) {
    struct Case {
        const char* name;
        bool fixturesPage;
        // Run inside the loop, so each input file is written just before it is imported.
        std::function<std::string()> make;
        std::string start;
        std::string detail;
    };
    const std::vector<Case> cases = {
        {"trusses file on the fixtures page", true, [&] { return WriteImportFile("t.json", "trusses", "{}"); },
         "Invalid fixtures dictionary file.\n\n", "dictionary_type mismatch (expected 'fixtures')"},
        {"bad JSON", true,
         [&] {
             testsupport::WriteFileBytes(Incoming() / "bad.json", "{ nope");
             return U(Incoming() / "bad.json");
         },
         "Invalid fixtures dictionary file.\n\n", "Failed to load import file: "},
        {"fixtures bundle on the trusses page", false,
         [&] {
             return WriteBundle("f.zip", {{"A", "assets/a.gdtf"}}, {{"assets/a.gdtf", "a"}});
         },
         "Invalid trusses dictionary file.\n\n", "Bundle dictionary_type mismatch (expected 'trusses')"},
    };
    Open();
    const std::string fixtures = testsupport::ReadFileBytes(FixturesFile());
    const std::string trusses = testsupport::ReadFileBytes(TrussesFile());
    for (const Case& c : cases) {
        dialogs.shown.clear();
        dialog->GetNotebook()->SetSelection(c.fixturesPage ? 0 : 1);
        fileAnswers.push_back(c.make());
        Click(dialog->GetImportButton());
        ASSERT_EQ(dialogs.shown.size(), 1u) << c.name;
        EXPECT_EQ(dialogs.shown[0].title, c.fixturesPage ? "Import fixtures dictionary" : "Import trusses dictionary");
        // The message is an explanation, then the counts, then the errors as a list. The checks
        // pin the beginning and the start of the error list, and search for the detail anywhere.
        EXPECT_EQ(dialogs.shown[0].message.rfind(c.start + "added_count: 0\n", 0), 0u) << dialogs.shown[0].message;
        EXPECT_NE(dialogs.shown[0].message.find("errors: 1\n- "), std::string::npos) << dialogs.shown[0].message;
        EXPECT_NE(dialogs.shown[0].message.find(c.detail), std::string::npos) << dialogs.shown[0].message;
    }
    // Both files are compared, since a file of the wrong type must not end up in the other
    // dictionary either.
    EXPECT_EQ(testsupport::ReadFileBytes(FixturesFile()), fixtures);
    EXPECT_EQ(testsupport::ReadFileBytes(TrussesFile()), trusses);
    EXPECT_TRUE(StagingFolders().empty());
}

// A bundle brings asset files as well as entries, so a stopped import has to leave neither behind.
// The check compares the files of the whole writable library, not just the dictionary, and looks
// for leftover staging folders. At the end the same bundle goes through, which shows that the
// earlier stops did not spoil it.
TEST_F(DictionaryExchangeTest, AStoppedBundleImportLeavesTheLibraryAsItWas) {
    WriteGdtf(Fixtures() / "spot.gdtf", "Spot", {});
    WriteFixtures(R"({"Mine": {"file": "spot.gdtf"}})");
    // One asset is new to the library, one is there already.
    const std::string bundle =
        WriteBundle("show.zip", {{"New", {{"file", "assets/new.gdtf"}}}, {"Again", {{"file", "assets/spot.gdtf"}}}},
                    {{"assets/new.gdtf", "new fixture"},
                     {"assets/spot.gdtf", testsupport::ReadFileBytes(Fixtures() / "spot.gdtf")}});
    Open();
    // Taken once and compared after every case, so a leftover from one case would also fail the
    // ones after it.
    const auto before = Snapshot(library.writable);
    struct Case {
        const char* name;
        std::function<void()> answer;
    };
    // The explicit int return type is needed in the throwing case: a lambda that only throws would
    // be deduced as returning void. The throw comes at the first dialog, when the bundle has
    // already been chosen.
    const std::vector<Case> cases = {
        {"policy", [&] { dialogs.Answer(wxID_CANCEL); }},
        {"confirmation",
         [&] {
             AnswerChoice(0);
             dialogs.Answer(wxID_NO);
         }},
        {"an exception", [&] { dialogs.AnswerWith([](wxDialog*) -> int { throw std::runtime_error("boom"); }); }},
    };
    for (const Case& c : cases) {
        fileAnswers.push_back(bundle);
        c.answer();
        if (std::string(c.name) == "an exception") {
            // The exception has to reach the caller, and the two checks below still apply, so
            // cleaning up cannot depend on a normal return.
            EXPECT_THROW(dialog->ImportFixturesDictionaryFile(), std::runtime_error);
        } else {
            EXPECT_FALSE(dialog->ImportFixturesDictionaryFile()) << c.name;
        }
        EXPECT_EQ(Snapshot(library.writable), before) << c.name;
        EXPECT_TRUE(StagingFolders().empty()) << c.name;
    }

    // Applied, the new asset stays in the library and the entries name it.
    fileAnswers.push_back(bundle);
    AnswerChoice(0);
    dialogs.Answer(wxID_YES);
    EXPECT_TRUE(dialog->ImportFixturesDictionaryFile()) << LastMessage();
    EXPECT_TRUE(fs::exists(Fixtures() / "new.gdtf"));
    EXPECT_EQ(Stored(FixturesFile())["New"]["file"], "new.gdtf");  // stored beside the dictionary
    EXPECT_TRUE(StagingFolders().empty());
}

TEST_F(DictionaryExchangeTest, UnsavedEditsAreOfferedBeforeAnImport) {
    WriteGdtf(Fixtures() / "spot.gdtf", "Spot", {});
    WriteFixtures(R"({"Mine": {"file": "spot.gdtf"}})");
    // The entry names no file, so there is no unresolved reference and no extra question later.
    const std::string import = WriteImportFile("other.json", "fixtures", R"({"New": {"mode": "M"}})");
    Open();
    // Changes the store directly instead of typing into the table. The assertion below makes sure
    // that this counts as an unsaved edit, which is what brings up the question.
    FxStore()->SetValueByRow(wxVariant("Renamed"), 0, 0);
    ASSERT_TRUE(dialog->IsFixturesTableChanged());
    const std::string before = testsupport::ReadFileBytes(FixturesFile());

    dialogs.Answer(wxID_CANCEL);
    EXPECT_FALSE(dialog->ImportFixturesDictionaryFile());
    EXPECT_TRUE(fileRequests.empty());  // stopped before the file dialog
    EXPECT_EQ(Cell(0, 0), "Renamed");
    EXPECT_EQ(testsupport::ReadFileBytes(FixturesFile()), before);

    dialogs.Answer(wxID_YES);  // save first
    fileAnswers.push_back(import);
    AnswerChoice(0);
    dialogs.Answer(wxID_YES);
    EXPECT_TRUE(dialog->ImportFixturesDictionaryFile());
    const json entries = Stored(FixturesFile());
    // Renamed reaches the file only through the save, so finding it beside New shows that the edit
    // was saved and not lost in the merge.
    EXPECT_TRUE(entries.contains("Renamed"));
    EXPECT_TRUE(entries.contains("New"));
    // Still the question of the first, cancelled attempt, since the list is not cleared in
    // between.
    EXPECT_EQ(dialogs.shown[0].title, "Import fixtures dictionary");
}

// --- Export ----------------------------------------------------------------------------

TEST_F(DictionaryExchangeTest, SnapshotExportAsksThenWrites) {
    // The file spot.gdtf exists and gone.gdtf does not, which gives the counts in the question: 2
    // entries, 1 found, 1 missing.
    WriteGdtf(Fixtures() / "spot.gdtf", "Spot", {});
    WriteFixtures(R"({"Spot": {"file": "spot.gdtf", "mode": "M"}, "Gone": {"file": "gone.gdtf"}})");
    Open();
    const fs::path target = library.dir / "share/snapshot.json";

    // Declining the references question ends it.
    dialogs.Answer(wxID_CANCEL);
    EXPECT_FALSE(dialog->ExportFixturesSnapshot());
    ASSERT_EQ(Titles(), (std::vector<std::string>{"Export fixtures dictionary"}));
    EXPECT_EQ(dialogs.shown[0].message,
              "Found file references in the loaded dictionary.\n\nTotal entries: 2\nEntries with file found: 1\n"
              "Entries with missing file: 1\nMissing files:\n- gone.gdtf\n\nDo you want to export references only?");
    EXPECT_TRUE(fileRequests.empty());

    dialogs.shown.clear();
    dialogs.Answer(wxID_OK);
    fileAnswers.push_back(U(target));
    AnswerOptions(true);
    Click(dialog->GetExportButton());
    EXPECT_EQ(fileRequests.back().title, "Export fixtures dictionary");
    EXPECT_EQ(fileRequests.back().defaultDir, U(Fixtures()));
    EXPECT_EQ(fileRequests.back().defaultFile, "gdtf_dictionary_snapshot.json");
    EXPECT_TRUE(fileRequests.back().overwritePrompt);
    ASSERT_EQ(Titles(), (std::vector<std::string>{"Export fixtures dictionary", "Export fixtures dictionary options",
                                                  "Export fixtures dictionary"}));
    EXPECT_EQ(dialogs.shown[2].message,
              "Fixtures dictionary snapshot exported successfully.\nCopied assets: 1\nMissing assets: 1\n- Gone -> " +
                  U(Fixtures() / "gone.gdtf"));
    // With copying on, an entry whose file is missing is left out: Gone is named in the report and
    // absent from the snapshot.
    EXPECT_EQ(Stored(target), json::parse(R"({"Spot": {"file": "spot.gdtf", "mode": "M"}})"));
    // The asset lands beside the snapshot, under the relative name that the exported entry uses.
    EXPECT_EQ(testsupport::ReadFileBytes(library.dir / "share/spot.gdtf"),
              testsupport::ReadFileBytes(Fixtures() / "spot.gdtf"));

    // Without copying only the references are written; a folder in the way fails.
    dialogs.shown.clear();
    dialogs.Answer(wxID_OK);
    // A folder with the target's name makes the write fail without relying on file permissions.
    fs::create_directories(library.dir / "share/blocked.json");
    fileAnswers.push_back(U(library.dir / "share/blocked.json"));
    AnswerOptions(false);
    EXPECT_FALSE(dialog->ExportFixturesSnapshot());
    EXPECT_EQ(dialogs.shown.back().message, "Could not write fixtures dictionary snapshot.");
}

TEST_F(DictionaryExchangeTest, PortableBundleCopiesAndResolvesConflicts) {
    WriteGdtf(Fixtures() / "spot.gdtf", "Spot", {});
    WriteFixtures(R"({"Spot": {"file": "spot.gdtf"}})");
    // Same name as the library's asset but other bytes, which is what brings up the conflict
    // dialog.
    ASSERT_TRUE(testsupport::WriteFileBytes(library.dir / "share/spot.gdtf", "someone else's spot"));
    Open();
    const fs::path target = library.dir / "share/bundle.json";

    // Cancel in the conflict dialog: nothing written, nothing copied.
    fileAnswers.push_back(U(target));
    dialogs.Answer(wxID_CANCEL);
    EXPECT_FALSE(dialog->ExportFixturesPortableBundle());
    // Cancelling is reported as a failed write, so an error dialog follows the conflict dialog.
    ASSERT_EQ(Titles(),
              (std::vector<std::string>{"Resolve fixture export conflicts", "Export portable fixtures bundle"}));
    EXPECT_EQ(dialogs.shown[1].message, "Could not write fixtures portable bundle.");
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(testsupport::ReadFileBytes(library.dir / "share/spot.gdtf"), "someone else's spot");
    EXPECT_EQ(fileRequests.back().title, "Export portable fixtures bundle");
    EXPECT_EQ(fileRequests.back().defaultFile, "gdtf_dictionary_bundle.json");

    // "Select all existing", then OK: the existing file stays and is named.
    dialogs.shown.clear();
    fileAnswers.push_back(U(target));
    // Checks the dialog's state from inside, while it is open. If it is not the conflict dialog,
    // or its one row does not start on the new file, Cancel makes the export fail below.
    dialogs.AnswerWith([](wxDialog* shown) {
        auto* conflicts = dynamic_cast<DictionaryExportConflictDialog*>(shown);
        if (!conflicts || conflicts->GetRows().size() != 1 || !conflicts->GetRows()[0].useNew) {
            return wxID_CANCEL;
        }
        // The button's handler runs here, before OK is returned, so the export sees the changed
        // row.
        wxCommandEvent click(wxEVT_BUTTON, conflicts->GetSelectAllExistingButton()->GetId());
        click.SetEventObject(conflicts->GetSelectAllExistingButton());
        conflicts->GetSelectAllExistingButton()->ProcessWindowEvent(click);
        return wxID_OK;
    });
    EXPECT_TRUE(dialog->ExportFixturesPortableBundle());
    EXPECT_EQ(dialogs.shown.back().message, "Fixtures portable bundle exported successfully.");
    EXPECT_EQ(testsupport::ReadFileBytes(library.dir / "share/spot.gdtf"), "someone else's spot");
    EXPECT_EQ(Stored(target)["Spot"]["file"], "spot.gdtf");

    // Exporting into the library folder that holds the file leaves it intact.
    const std::string digest = *ComputeFileSha256(Fixtures() / "spot.gdtf");
    dialogs.shown.clear();
    // The target folder is the asset's own folder, so source and destination are one file. That
    // must not count as a conflict, and only the success report is shown.
    fileAnswers.push_back(U(Fixtures() / "gdtf_dictionary_bundle.json"));
    EXPECT_TRUE(dialog->ExportFixturesPortableBundle()) << LastMessage();
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Export portable fixtures bundle"}));
    // Copying a file onto itself could damage it; the equal digest rules that out.
    EXPECT_EQ(*ComputeFileSha256(Fixtures() / "spot.gdtf"), digest);
}

// No answer about saving is queued. The edit must arrive both in the library's dictionary and in
// the bundle, and afterwards the table must count as unchanged.
TEST_F(DictionaryExchangeTest, UnsavedEditsAreSavedBeforeAnExport) {
    WriteGdtf(Fixtures() / "spot.gdtf", "Spot", {});
    WriteFixtures(R"({"Spot": {"file": "spot.gdtf"}})");
    Open();
    FxStore()->SetValueByRow(wxVariant("Edited"), 0, 0);
    fileAnswers.push_back(U(library.dir / "share/bundle.json"));
    EXPECT_TRUE(dialog->ExportFixturesPortableBundle()) << LastMessage();
    EXPECT_TRUE(Stored(FixturesFile()).contains("Edited"));
    EXPECT_TRUE(Stored(library.dir / "share/bundle.json").contains("Edited"));
    EXPECT_FALSE(dialog->IsFixturesTableChanged());
}

// --- The conflict dialog -------------------------------------------------------------------

class ExportConflictDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The row for b comes before the one for a, so sorting by name makes the view order differ
        // from the row order. Both rows start on the new file.
        std::vector<ExportConflictRow> rows = {{"b.gdtf", "/out/b.gdtf", "/in/b.gdtf", true},
                                               {"a.gdtf", "/out/a.gdtf", "/in/a.gdtf", true}};
        dialog = new DictionaryExportConflictDialog(nullptr, "Resolve fixture export conflicts", rows);
        // The constructor takes the rows over and leaves the caller's vector empty; from then on
        // GetRows has them.
        EXPECT_TRUE(rows.empty());
    }
    void TearDown() override {
        dialog->Destroy();
        shelltest::Pump(5);
    }
    wxDataViewListCtrl* List() const { return dialog->GetConflictList(); }
    // Both toggles of every row, as the list shows them.
    std::vector<std::pair<bool, bool>> Shown() const {
        std::vector<std::pair<bool, bool>> toggles;
        for (unsigned int i = 0; i < List()->GetItemCount(); ++i) {
            toggles.emplace_back(List()->GetToggleValue(i, 1), List()->GetToggleValue(i, 2));
        }
        return toggles;
    }
    // A click on a toggle as the list reports it: the value flipped, then the change event.
    void Toggle(unsigned int row, unsigned int column) {
        // The store already holds the flipped value when the event arrives. Clicking a ticked box
        // therefore unticks it first, and the dialog's handler has to tick it again.
        const bool now = List()->GetToggleValue(row, column);
        List()->GetStore()->SetValueByRow(wxVariant(!now), row, column);
        wxDataViewEvent event(wxEVT_DATAVIEW_ITEM_VALUE_CHANGED, List(), List()->GetColumn(column),
                              List()->RowToItem(row));
        List()->ProcessWindowEvent(event);
    }
    DictionaryExportConflictDialog* dialog = nullptr;
};

// After every click each row must have exactly one of its two toggles ticked, and useNew in
// GetRows must agree with the "Use new" column. The two select-all handlers have to keep the pair
// consistent in both rows as well.
TEST_F(ExportConflictDialogTest, TogglesBehaveLikeAPairOfRadioButtons) {
    EXPECT_EQ(dialog->GetTitle(), "Resolve fixture export conflicts");
    ASSERT_EQ(List()->GetColumnCount(), 5u);
    std::vector<std::string> titles;
    for (unsigned int i = 0; i < 5; ++i) {
        titles.push_back(std::string(List()->GetColumn(i)->GetTitle().ToUTF8()));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"File", "Keep existing", "Use new", "Existing path", "New source"}));
    EXPECT_EQ(std::string(List()->GetTextValue(0, 0).ToUTF8()), "b.gdtf");
    EXPECT_EQ(Shown(), (std::vector<std::pair<bool, bool>>{{false, true}, {false, true}}));

    struct Step {
        unsigned int row;
        unsigned int column;
        std::vector<std::pair<bool, bool>> after;
    };
    // The steps run one after another on the same dialog, so each expected state builds on the
    // last. The first {0, 1} moves row 0 from {false, true} to {true, false} while row 1 stays as
    // it was.
    const std::vector<Step> steps = {
        {0, 2, {{false, true}, {false, true}}},  // an already ticked "Use new" stays ticked
        {0, 1, {{true, false}, {false, true}}},
        {0, 1, {{true, false}, {false, true}}},  // and so does a ticked "Keep existing"
        {1, 1, {{true, false}, {true, false}}},
        {1, 2, {{true, false}, {false, true}}},
        {1, 0, {{true, false}, {false, true}}},  // the file column is no choice
    };
    for (const Step& step : steps) {
        Toggle(step.row, step.column);
        EXPECT_EQ(Shown(), step.after) << step.row << "/" << step.column;
        for (std::size_t i = 0; i < step.after.size(); ++i) {
            // The rows are stored apart from what the list shows, so both are checked after each
            // step.
            EXPECT_EQ(dialog->GetRows()[i].useNew, step.after[i].second);
        }
    }

    wxCommandEvent click(wxEVT_BUTTON);
    dialog->OnSelectAllExisting(click);
    EXPECT_EQ(Shown(), (std::vector<std::pair<bool, bool>>{{true, false}, {true, false}}));
    dialog->OnSelectAllNew(click);
    EXPECT_EQ(Shown(), (std::vector<std::pair<bool, bool>>{{false, true}, {false, true}}));
}

TEST_F(ExportConflictDialogTest, SortingTheViewKeepsTheRowThatWasClicked) {
    dialog->Show();
    shelltest::PumpUntil([this] { return dialog->IsShownOnScreen(); });
    wxDataViewColumn* file = List()->GetColumn(0);
    file->SetSortOrder(true);
    // Resort has the list sorted again, and the pumping lets the view settle before its top item
    // is read.
    List()->GetModel()->Resort();
    shelltest::Pump(10);
    // "a.gdtf" is shown first now but is still row 1 of the store.
    const wxDataViewItem shownFirst = List()->GetTopItem();
    EXPECT_EQ(List()->ItemToRow(shownFirst), 1);
    // Unlike Toggle this leaves the store value alone, so only the event's item and column say
    // what was clicked. Column 1 is "Keep existing", so a.gdtf gives up useNew. Going by the
    // visible position 0 would change b.gdtf instead.
    wxDataViewEvent event(wxEVT_DATAVIEW_ITEM_VALUE_CHANGED, List(), List()->GetColumn(1), shownFirst);
    List()->ProcessWindowEvent(event);
    EXPECT_TRUE(dialog->GetRows()[0].useNew);
    EXPECT_FALSE(dialog->GetRows()[1].useNew);
}

TEST_F(ExportConflictDialogTest, TheListIsDrawnWithItsRows) {
    dialog->SetPosition(wxPoint(0, 0));
    dialog->Show();
    shelltest::PumpUntil([this] { return dialog->IsShownOnScreen(); });
    // Being shown does not mean being painted yet; the extra pumping gives the list time to draw
    // before the screen is read.
    shelltest::Pump(30);
    EXPECT_GE(dialog->GetSize().GetWidth(), 1100);
    EXPECT_GE(dialog->GetSize().GetHeight(), 720);
    // The first row's text cells hold dark text on the light list.
    wxRect cell = List()->GetItemRect(List()->RowToItem(0), List()->GetColumn(3));
    cell.SetPosition(List()->ClientToScreen(cell.GetPosition()));
    const wxImage image = testsupport::ReadScreen(cell);
    ASSERT_TRUE(image.IsOk());
    int dark = 0;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            // The condition adds 1 or 0. All three channels must be below 110: (40, 40, 40) counts
            // as dark and (40, 40, 200) does not, so a strongly coloured highlight is not taken
            // for text.
            dark += image.GetRed(x, y) < 110 && image.GetGreen(x, y) < 110 && image.GetBlue(x, y) < 110;
        }
    }
    // More than ten dark pixels are enough to show that text was drawn, without depending on the
    // exact font or its smoothing.
    EXPECT_GT(dark, 10);
}

}  // namespace
