// The Edit menu's add commands, "Auto color" and the hoist commands on the
// real main window: every dialog answered through its real widgets by the
// modal responder, every file dialog by the chooser.
#include "main_window_fixture.h"

#include <map>
#include <regex>
#include <set>

#include <tinyxml2.h>
#include <wx/aui/auibar.h>
#include <wx/choicdlg.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "core/dictionaries/fixture_dictionary.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/scene/color_text.h"
#include "core/scene/key_color.h"
#include "core/scene/rigging.h"
#include "core/scene_edit/scene_add.h"
#include "core/tables/fixture_table_rows.h"
#include "gdtf_test_archives.h"
#include "gui/dialogs/add_fixture_dialog.h"
#include "gui/shell/child_windows.h"
#include "gui/panels/layer_panel.h"
#include "gui/panels/rigging_panel.h"
#include "gui/panels/summary_panel.h"
#include "gui/tables/hoist_load_prompt.h"
#include "gui/tables/hoist_table_panel.h"
#include "viewer3d/renderer/viewer3d_controller.h"

namespace {

// Paths inside the test corpus. CORVALUME_CORPUS_FILE_OR_SKIP turns each into a filesystem path
// held in a variable named by its first argument, so a test that uses one starts with that macro.
constexpr const char* kRobin = "michaelhugi__gdtf_parser/test/Robe_Lighting@Robin_Viva_CMY@13042021.gdtf";
constexpr const char* kPanel = "heliostate__OpenGDTFLibrary/repacked/Prolights@EclPanelTWC.gdtf";
constexpr const char* kBroken = "mvrdevelopment__libMVRgdtf/unittest/files/XMLBroken.gdtf";
constexpr const char* kCube = "mvrdevelopment__spec/meshes/1.2/cube.glb";
constexpr const char* kFestival = "BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr";

// An empty result means either an empty list box or a dialog without one. Tests that expect no
// entries cannot tell these two apart.
std::vector<std::string> ListEntries(wxDialog* dialog) {
    std::vector<std::string> entries;
    if (wxListBox* list = FindChildOfType<wxListBox>(dialog)) {
        for (unsigned int i = 0; i < list->GetCount(); ++i) {
            entries.push_back(std::string(list->GetString(i).ToUTF8()));
        }
    }
    return entries;
}

// The clock a new item's uuid is made of (its first 16 hexadecimal digits),
// -1 for a uuid of another form.
long long ClockOf(const std::string& key) {
    // Static, so the expression is compiled once. It accepts lower-case digits only, and the last
    // two groups are checked for form but not captured.
    static const std::regex pattern("^([0-9a-f]{8})-([0-9a-f]{4})-([0-9a-f]{4})-[0-9a-f]{4}-[0-9a-f]{12}$");
    std::smatch match;
    // The first three groups are joined into 8 + 4 + 4 = 16 digits and read in base 16:
    // "00000000-0000-00ff-0000-000000000001" gives 255. A first digit of 8 or more would not fit a
    // long long and std::stoll would throw, so keys are expected to hold a positive clock.
    return std::regex_match(key, match, pattern)
               ? std::stoll(match[1].str() + match[2].str() + match[3].str(), nullptr, 16)
               : -1;
}

// Answers are queued before Command runs and are used in the order in which the dialogs open: the
// type chooser first, then the add dialog. The queued lambdas keep references to locals of the
// test, so those locals must outlive the Command call.
class AddCommands : public mwtest::MainWindowFixture {
protected:
    // What "Add Fixture" was shown, and the answers it gives.
    struct AddFixtureAnswer {
        int units = 1;
        // The default "0" is typed into the field like any other id. In the first test it leads to
        // the next free id rather than to a fixture numbered 0.
        std::string id = "0";  // empty: the id the dialog offers
        bool ok = true;
        std::string seenName;
        std::string seenId;
        // Appended to and not cleared by the responder, so one AddFixtureAnswer should serve one
        // dialog; a second use would add the modes up.
        std::vector<std::string> seenModes;
    };
    void AnswerAddFixture(AddFixtureAnswer& answer) {
        dialogs.AnswerWith([&answer](wxDialog* dialog) {
            auto* add = dynamic_cast<AddFixtureDialog*>(dialog);
            // When some other dialog comes up, it is closed with wxID_ABORT and the seen fields
            // stay empty, so expectations on them show that the dialogs came in another order.
            if (!add) {
                return wxID_ABORT;
            }
            // Name, id and modes are read before anything is typed. Reading the id after SetValue
            // would return the test's own answer instead of what the dialog offered.
            answer.seenName = add->GetFixtureName();
            answer.seenId = std::string(add->GetFixtureIdControl()->GetValue().utf8_str());
            for (unsigned int i = 0; i < add->GetModeControl()->GetCount(); ++i) {
                answer.seenModes.push_back(std::string(add->GetModeControl()->GetString(i).ToUTF8()));
            }
            add->GetUnitsControl()->SetValue(answer.units);
            if (!answer.id.empty()) {
                add->GetFixtureIdControl()->SetValue(answer.id);
            }
            // The values are typed in the cancelled case too, so a cancel is tested on a dialog
            // that has been filled in.
            return answer.ok ? wxID_OK : wxID_CANCEL;
        });
    }
    // A chooser: its entries are kept, the answer given.
    void AnswerChooser(std::vector<std::string>& seen, int code, int select = -1) {
        // seen is taken by reference and must live until the dialog has run; code and select are
        // copied. The tests use wxID_OK to take a list entry, wxID_OPEN to go on to the file
        // dialog and wxID_CANCEL to stop.
        dialogs.AnswerWith([&seen, code, select](wxDialog* dialog) {
            seen = ListEntries(dialog);
            // With the default of -1 the dialog's own selection stays as it is. An index from 0 up
            // needs a dialog that has a list box with that many entries.
            if (select >= 0) {
                FindChildOfType<wxListBox>(dialog)->SetSelection(select);
            }
            return code;
        });
    }
    // The number entry or single-choice dialog: the value typed, then OK.
    void AnswerQuantity(int quantity) {
        dialogs.AnswerWith([quantity](wxDialog* dialog) {
            wxSpinCtrl* spin = FindChildOfType<wxSpinCtrl>(dialog);
            // Only a dialog with a wxSpinCtrl can be answered here. Without one the dialog is
            // aborted, so the command gets no quantity.
            if (!spin) {
                return wxID_ABORT;
            }
            spin->SetValue(quantity);
            return wxID_OK;
        });
    }
    // Adds to the scene without clearing it. The id 12 is what makes 13 the next free id in the
    // tests, and the selection gives them something that an add command must leave alone.
    void WashScene() {
        Fixture wash;
        wash.uuid = "wash-1";
        wash.name = "Wash";
        wash.typeName = "Wash";
        wash.gdtfSpec = "wash.gdtf";
        wash.fixtureId = 12;
        config.GetScene().fixtures[wash.uuid] = wash;
        config.SetSelectedFixtures({"wash-1"});
    }
    // The pointers lead into the scene's own map, so they must not be used after an Undo or a
    // Clear. In the first test the Undo therefore comes after the last look at them.
    std::vector<const Fixture*> NewFixtures() const {
        std::vector<const Fixture*> added;
        for (const auto& [uuid, fixture] : config.GetScene().fixtures) {
            // Everything except the WashScene fixture counts as new, so a test that puts in other
            // fixtures by hand would get those back as well.
            if (uuid != "wash-1") {
                added.push_back(&fixture);
            }
        }
        // Sorting by uuid puts the units in the order they were numbered in, which lets a test
        // compare element i with the key, id and name of unit i.
        std::sort(added.begin(), added.end(), [](auto* a, auto* b) { return a->uuid < b->uuid; });
        return added;
    }
    // Goes down again after config.Undo(), so a test that undoes its step can expect 0 afterwards.
    std::size_t UndoSteps() const { return config.GetHistory().UndoCount(); }
};

struct GdtfCase {
    const char* file;
    int units;
    // Typed into the id field; an empty string leaves the offered id standing.
    const char* id;
    // Gives the wash fixture the id 5, the same one the case types, to show what happens with a
    // duplicate.
    bool idTaken;
    const char* typeName;
    std::size_t modeCount;
    // Null skips the comparison of mode names; the number of modes is checked in every case.
    const char* firstMode;
    // The id expected on the first new fixture; the others count up from it. It differs from
    // offeredId where the case types an id of its own.
    int firstId;
    float weightKg;
    float powerW;
    const char* offeredId;  // what the dialog's id field starts at
    const char* consoleLine;
};

TEST_F(AddCommands, FixturesFromALibraryFileTakeItsTypeModesAndValues) {
    // Each row takes another route to the ids. The first types "0" and gets 13, the number after
    // the wash's 12. The second types 5 although the wash already has it: the dialog offers 6, yet
    // the units become 5 and 6. The third keeps the offered 13, and its file yields no modes and
    // zero weight and power.
    const GdtfCase cases[] = {
        {kRobin, 3, "0", false, "Robin Viva CMY", 2, "Mode 1 - Standard 16 bit", 13, 19.0f, 500.0f, "13",
         "Added 3 fixtures: Robin Viva CMY (13), Robin Viva CMY (14), Robin Viva CMY (15)"},
        {kPanel, 2, "5", true, "EclPanelTWC", 20, nullptr, 5, 0.0f, 0.0f, "6",
         "Added 2 fixtures: EclPanelTWC (5), EclPanelTWC (6)"},
        {kBroken, 1, "", false, "XMLBroken", 0, nullptr, 13, 0.0f, 0.0f, "13", "Added 1 fixture: XMLBroken (13)"},
    };
    for (const GdtfCase& c : cases) {
        CORVALUME_CORPUS_FILE_OR_SKIP(file, c.file);
        SCOPED_TRACE(c.file);
        // Scene and history are both emptied, since the case expects exactly one undo step and one
        // fixture left after undoing it.
        config.GetScene().Clear();
        config.ClearHistory();
        // Each case is the dialog's first use: it opens in the library, not
        // in the folder the case before chose its file in.
        config.RemoveValue("file_dialog_folders");
        WashScene();
        // Must follow WashScene, which writes the fixture with id 12.
        if (c.idTaken) {
            config.GetScene().fixtures["wash-1"].fixtureId = 5;
        }
        const std::string path = file.string();
        std::vector<std::string> listed;
        AnswerChooser(listed, wxID_OPEN);
        files.Answer(path);
        AddFixtureAnswer answer;
        answer.units = c.units;
        answer.id = c.id;
        AnswerAddFixture(answer);
        // dialogs.shown keeps growing over the cases, so the count is taken relative to this
        // point. The file requests are cleared instead and can be indexed from 0.
        const std::size_t shownBefore = dialogs.shown.size();
        files.requests.clear();

        Command(cmd::AddFixture);

        EXPECT_EQ(listed, std::vector<std::string>{"Wash"});
        // Two dialogs: the type chooser, which opens because the scene already has a type, and the
        // add dialog. The file dialog is recorded separately in files.requests.
        ASSERT_EQ(dialogs.shown.size(), shownBefore + 2);
        EXPECT_EQ(dialogs.shown[shownBefore].title, "Select Fixture Type");
        ASSERT_EQ(files.requests.size(), 1u);
        EXPECT_EQ(files.requests[0].title, "Select GDTF file");
        EXPECT_EQ(files.requests[0].wildcard, "*.gdtf");
        EXPECT_EQ(files.requests[0].defaultDir, ProjectUtils::GetWritableLibraryPath("fixtures"));
        EXPECT_FALSE(files.requests[0].defaultDir.empty());
        EXPECT_TRUE(files.requests[0].mustExist);
        EXPECT_FALSE(files.requests[0].save);
        EXPECT_EQ(answer.seenName, c.typeName);
        EXPECT_EQ(answer.seenId, c.offeredId);
        EXPECT_TRUE(ConsoleHas(c.consoleLine)) << ConsoleText();
        EXPECT_EQ(answer.seenModes.size(), c.modeCount);
        if (c.firstMode) {
            EXPECT_EQ(answer.seenModes, (std::vector<std::string>{c.firstMode, "Mode 2 - Reduced 8 bit"}));
        }

        const std::vector<const Fixture*> added = NewFixtures();
        ASSERT_EQ(added.size(), static_cast<std::size_t>(c.units));
        // The clock is read back from the first key, as the test cannot know it beforehand. All
        // other keys of the command, the layer's included, are then checked against this one
        // value.
        const long long clock = ClockOf(added[0]->uuid);
        ASSERT_GE(clock, 0) << added[0]->uuid;
        const std::optional<FixtureDictionaryEntry> entry = LookupFixtureDictionaryEntry(c.typeName);
        // A colour in the fixture dictionary wins over the one in the GDTF model; an entry without
        // a colour falls through to the model.
        const std::string color = entry && !entry->color.empty() ? entry->color : GetGdtfModelColor(path);
        for (int i = 0; i < c.units; ++i) {
            const Fixture& fixture = *added[static_cast<std::size_t>(i)];
            EXPECT_EQ(fixture.uuid, IndexedItemKey(clock, i));
            EXPECT_EQ(fixture.fixtureId, c.firstId + i);
            EXPECT_EQ(fixture.name, c.typeName);
            EXPECT_EQ(fixture.typeName, c.typeName);
            EXPECT_EQ(fixture.gdtfSpec, path);
            // The responder does not touch the mode control, so the first mode is expected, or an
            // empty text when the file has none.
            EXPECT_EQ(fixture.gdtfMode, answer.seenModes.empty() ? "" : answer.seenModes[0]);
            EXPECT_EQ(fixture.weightKg, c.weightKg);
            EXPECT_EQ(fixture.powerConsumptionW, c.powerW);
            EXPECT_EQ(fixture.color, color);
            EXPECT_EQ(fixture.layer, "No Layer");
        }
        // The new fixtures are not selected; the selection made before the command is kept.
        EXPECT_EQ(config.GetSelectedFixtures(), std::vector<std::string>{"wash-1"});
        ASSERT_EQ(config.GetScene().layers.size(), 1u);
        // The scene had no layer record, so the command makes one for "No Layer", with a key built
        // from the same clock as the fixtures.
        EXPECT_EQ(config.GetScene().layers.begin()->first, "layer_" + std::to_string(clock));
        EXPECT_EQ(config.GetScene().layers.begin()->second.name, "No Layer");
        EXPECT_EQ(UndoSteps(), 1u);
        // Undo returns the name of the step it took back. One call removes all units of the case
        // and leaves only the wash.
        EXPECT_EQ(config.Undo(), "add fixture");
        EXPECT_EQ(config.GetScene().fixtures.size(), 1u);
    }
}

TEST_F(AddCommands, AnEmptySceneGoesStraightToTheFileAndALayerRecordIsMadeOnce) {
    CORVALUME_CORPUS_FILE_OR_SKIP(robin, kRobin);
    const auto before = frame->GetFixturePanel()->GetRowUuids().size();
    EXPECT_EQ(before, 0u);
    for (int run = 0; run < 2; ++run) {
        // The second time the scene has a fixture: the chooser comes first.
        std::vector<std::string> listed;
        if (run == 1) {
            AnswerChooser(listed, wxID_OPEN);
        }
        files.Answer(robin.string());
        AddFixtureAnswer answer;
        answer.id = "";  // as offered
        AnswerAddFixture(answer);
        const std::size_t shownBefore = dialogs.shown.size();
        Command(cmd::AddFixture);
        // The first run shows just the add dialog, the second the chooser as well: 1 + 0, then 1 +
        // 1.
        ASSERT_EQ(dialogs.shown.size(), shownBefore + 1 + run);
        EXPECT_EQ(dialogs.shown.back().title, "Add Fixture");
        // The first fixture id of an empty scene is 1, then the next free one.
        EXPECT_EQ(answer.seenId, run == 0 ? "1" : "2");
        // The fixture of the first run supplies the chooser's only entry, under its type name.
        EXPECT_EQ(listed, run == 1 ? std::vector<std::string>{"Robin Viva CMY"} : std::vector<std::string>{});
    }
    std::vector<int> ids;
    for (const auto& [uuid, fixture] : config.GetScene().fixtures) {
        ids.push_back(fixture.fixtureId);
    }
    // The fixtures are kept by uuid, so their ids are sorted before being compared.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{1, 2}));
    // The second run finds the "No Layer" record of the first and reuses it, although it is an
    // undo step of its own.
    EXPECT_EQ(config.GetScene().layers.size(), 1u);
    EXPECT_EQ(UndoSteps(), 2u);
    // The fixtures table shows them.
    Turn();
    EXPECT_EQ(frame->GetFixturePanel()->GetRowUuids().size(), 2u);
}

TEST_F(AddCommands, TheToolsToolbarRunsTheSameCommands) {
    wxAuiToolBar* toolbar = frame->GetToolbar("ToolsToolbar");
    ASSERT_TRUE(toolbar);
    // The scene is empty, so each command goes straight to its file dialog. No file is queued as
    // an answer, and the commands end there without an undo step.
    for (int id : {cmd::AddFixture, cmd::AddTruss, cmd::AddSceneObject}) {
        wxCommandEvent click(wxEVT_TOOL, id);
        // The event is sent to the toolbar rather than the frame, so the test also covers its way
        // up from the toolbar to the handler.
        click.SetEventObject(toolbar);
        toolbar->ProcessWindowEvent(click);
    }
    ASSERT_EQ(files.requests.size(), 3u);
    EXPECT_EQ(files.requests[0].title, "Select GDTF file");
    EXPECT_EQ(files.requests[1].title, "Select Truss file");
    EXPECT_EQ(files.requests[2].title, "Select Object file");
    EXPECT_EQ(UndoSteps(), 0u);
}

TEST_F(AddCommands, AListEntryResolvesAgainstTheSceneFolderAndStaysRelative) {
    CORVALUME_CORPUS_FILE_OR_SKIP(robin, kRobin);
    config.GetScene().basePath = robin.parent_path().string();
    Fixture known;
    known.uuid = "known";
    known.typeName = "Robin";
    // Only the file name is stored, so the file can be found only by joining it to basePath.
    known.gdtfSpec = robin.filename().string();
    config.GetScene().fixtures["known"] = known;
    std::vector<std::string> listed;
    AnswerChooser(listed, wxID_OK);
    AddFixtureAnswer answer;
    AnswerAddFixture(answer);
    Command(cmd::AddFixture);
    // Taking a list entry reuses the spec of a known fixture, so no file has to be chosen.
    EXPECT_TRUE(files.requests.empty());
    EXPECT_EQ(answer.seenName, "Robin");     // the entry's name, not the file's
    EXPECT_EQ(answer.seenModes.size(), 2u);  // read from the joined path
    ASSERT_EQ(config.GetScene().fixtures.size(), 2u);
    // Covers the old and the new fixture alike: the joined path is used for reading, while the
    // relative spec is what gets stored.
    for (const auto& [uuid, fixture] : config.GetScene().fixtures) {
        EXPECT_EQ(fixture.gdtfSpec, robin.filename().string());
    }
}

TEST_F(AddCommands, EveryCancelLeavesSceneSelectionAndHistory) {
    CORVALUME_CORPUS_FILE_OR_SKIP(robin, kRobin);
    struct Case {
        const char* what;
        std::function<void()> answer;
        // True for a scene whose only fixture has no type name, which leaves the chooser with
        // nothing to list.
        bool typelessScene;
    };
    std::vector<std::string> seen;
    // Declared outside the loop because the responder fills it by reference while a command runs.
    AddFixtureAnswer cancelled;
    cancelled.ok = false;
    // The second case queues no file, which stands for a cancelled file dialog. The last one
    // presses OK with no entry to take, and this must act like a cancel.
    const Case cases[] = {
        {"chooser cancelled", [&] { AnswerChooser(seen, wxID_CANCEL); }, false},
        {"file dialog cancelled", [&] { AnswerChooser(seen, wxID_OPEN); }, false},
        {"add dialog cancelled",
         [&] {
             AnswerChooser(seen, wxID_OK);
             AnswerAddFixture(cancelled);
         },
         false},
        {"OK on an empty chooser", [&] { AnswerChooser(seen, wxID_OK); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        config.GetScene().Clear();
        WashScene();
        if (c.typelessScene) {
            config.GetScene().fixtures["wash-1"].typeName.clear();
        } else {
            // A real file is needed here so that OK in the chooser gets as far as the add dialog,
            // where the third case cancels.
            config.GetScene().fixtures["wash-1"].gdtfSpec = robin.string();
        }
        config.SetSelectedTrusses({"t"});
        // A full copy, taken after the setup is complete, so the comparison covers the whole scene
        // and not just its fixtures.
        const MvrScene before = config.GetScene();
        c.answer();
        Command(cmd::AddFixture);
        EXPECT_EQ(config.GetScene(), before);
        EXPECT_EQ(config.GetSelectedFixtures(), std::vector<std::string>{"wash-1"});
        EXPECT_EQ(config.GetSelectedTrusses(), std::vector<std::string>{"t"});
        EXPECT_EQ(UndoSteps(), 0u);
        if (c.typelessScene) {
            // seen still holds the entries of the case before until the responder overwrites it,
            // so an empty list proves that the chooser did open and had no entries.
            EXPECT_TRUE(seen.empty());
        }
    }
}

TEST_F(AddCommands, IdsThatWouldPassTheLargestStopWithAnErrorBox) {
    CORVALUME_CORPUS_FILE_OR_SKIP(robin, kRobin);
    WashScene();
    // One below the largest int. The first new unit could still have 2147483647, but the second
    // would need 2147483648, so both are refused and the scene stays as it was.
    config.GetScene().fixtures["wash-1"].fixtureId = 2147483646;
    const MvrScene before = config.GetScene();
    std::vector<std::string> seen;
    AnswerChooser(seen, wxID_OPEN);
    files.Answer(robin.string());
    AddFixtureAnswer answer;
    answer.units = 2;
    AnswerAddFixture(answer);
    Command(cmd::AddFixture);
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown.back().title, "Error");
    // The box has to name the largest id, so the user can see why the fixtures were not added.
    EXPECT_NE(dialogs.shown.back().message.find("2147483647"), std::string::npos) << dialogs.shown.back().message;
    EXPECT_EQ(config.GetScene(), before);
    EXPECT_EQ(UndoSteps(), 0u);
}

TEST_F(AddCommands, SceneObjectsAndTrussesAreNamedAndKeyedInOrder) {
    CORVALUME_CORPUS_FILE_OR_SKIP(cube, kCube);
    // The objects get their base name from the file's stem, here "Chair", and the path is stored
    // as given.
    files.Answer("/library/objects/Chair.glb");
    AnswerQuantity(3);
    // The table may have been filled once already when the window was made.
    Turn();
    // Taken after the Turn above, so that reloads still waiting from the window's start are not
    // counted as the command's.
    const int reloadsBefore = frame->GetSceneObjectPanel()->GetNoticeReloadCount();
    Command(cmd::AddSceneObject);
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].title, "Select Object file");
    EXPECT_EQ(files.requests[0].wildcard, "*.*");
    EXPECT_EQ(files.requests[0].defaultDir, ProjectUtils::GetWritableLibraryPath("scene_objects"));
    EXPECT_EQ(dialogs.shown.back().title, "Add Scene Object");
    std::map<std::string, std::string> objects;  // key -> name
    for (const auto& [uuid, object] : config.GetScene().sceneObjects) {
        objects[uuid] = object.name;
        EXPECT_EQ(object.modelFile, "/library/objects/Chair.glb");
    }
    ASSERT_EQ(objects.size(), 3u);
    // The map is ordered by key, so its first entry is the first unit and gives the clock for the
    // rest. These keys come from SequentialItemKey, unlike those of the fixtures, which use
    // IndexedItemKey.
    const long long clock = ClockOf(objects.begin()->first);
    EXPECT_EQ(objects, (std::map<std::string, std::string>{{SequentialItemKey(clock, 0), "Chair 1"},
                                                           {SequentialItemKey(clock, 1), "Chair 2"},
                                                           {SequentialItemKey(clock, 2), "Chair 3"}}));
    Turn();
    // Three new objects cause a single reload, and it arrives with the next turn of the event
    // loop.
    EXPECT_EQ(frame->GetSceneObjectPanel()->GetNoticeReloadCount(), reloadsBefore + 1);
    EXPECT_TRUE(ConsoleHas("Added 3 scene objects: Chair 1, Chair 2, Chair 3\n")) << ConsoleText();

    // Now the chooser offers them; one more of "Chair 2" keeps its name.
    std::vector<std::string> listed;
    // Index 1 is "Chair 2". A single unit takes the entry's name without a number, so the scene
    // then has two objects of that name and only their keys differ.
    AnswerChooser(listed, wxID_OK, 1);
    AnswerQuantity(1);
    Command(cmd::AddSceneObject);
    EXPECT_EQ(listed, (std::vector<std::string>{"Chair 1", "Chair 2", "Chair 3"}));
    EXPECT_EQ(config.GetScene().sceneObjects.size(), 4u);
    EXPECT_EQ(UndoSteps(), 2u);

    // A model file as truss, twice.
    files.Answer(cube.string());
    // No chooser is queued, as the scene has no truss to offer yet and the command opens the file
    // dialog first.
    AnswerQuantity(2);
    Command(cmd::AddTruss);
    EXPECT_EQ(files.requests.back().title, "Select Truss file");
    EXPECT_EQ(files.requests.back().wildcard,
              "Truss files (*.gdtf;*.gtruss;*.3ds;*.glb)|*.gdtf;*.gtruss;*.3ds;*.glb|All files|*.*");
    EXPECT_EQ(dialogs.shown.back().title, "Add Truss");
    // A set, since only the names matter here and not the order of the keys.
    std::set<std::string> names;
    for (const auto& [uuid, truss] : config.GetScene().trusses) {
        names.insert(truss.name);
        EXPECT_EQ(truss.symbolFile, cube.string());
        EXPECT_EQ(truss.modelFile, cube.string());
        EXPECT_EQ(truss.layer, "No Layer");
    }
    EXPECT_EQ(names, (std::set<std::string>{"cube 1", "cube 2"}));
    EXPECT_TRUE(ConsoleHas("Added 1 scene object: Chair 2\n")) << ConsoleText();
    EXPECT_TRUE(ConsoleHas("Added 2 trusses: cube 1, cube 2\n")) << ConsoleText();
    EXPECT_EQ(config.Undo(), "add truss");
}

TEST_F(AddCommands, TrussFilesGiveTheirTypeNameOrAnError) {
    CORVALUME_CORPUS_FILE_OR_SKIP(broken, kBroken);
    const std::filesystem::path gdtf = home.path() / "frame.gdtf";
    // The type name "Box 30" differs from the file's stem "frame" on purpose, so the test can tell
    // which of the two the truss is named after.
    ASSERT_TRUE(gdtftest::WriteZip(
        gdtf, {{"description.xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GDTF DataVersion=\"1.2\"><FixtureType Name=\"Box 30\" "
                "Manufacturer=\"Acme\"><Models><Model Name=\"Main\" Length=\"2.5\" Width=\"0.3\" File=\"frame\"/>"
                "</Models></FixtureType></GDTF>\n",
                true},
               {"models/3ds/frame.3ds", "3ds data"}}));
    files.Answer(gdtf.string());
    AnswerQuantity(1);
    Command(cmd::AddTruss);
    ASSERT_EQ(config.GetScene().trusses.size(), 1u);
    const Truss& truss = config.GetScene().trusses.begin()->second;
    // A single unit again gets no number. The name comes from the FixtureType element inside the
    // archive.
    EXPECT_EQ(truss.name, "Box 30");
    EXPECT_EQ(truss.modelFile, gdtf.string());

    const MvrScene before = config.GetScene();
    std::vector<std::string> listed;
    AnswerChooser(listed, wxID_OPEN);
    files.Answer(broken.string());
    // No quantity is queued, because reading the file fails before the quantity would be asked
    // for; the last dialog shown is the error box.
    Command(cmd::AddTruss);
    EXPECT_EQ(listed, std::vector<std::string>{"Box 30"});
    EXPECT_EQ(dialogs.shown.back().message, "Failed to read truss file.");
    EXPECT_EQ(dialogs.shown.back().title, "Error");
    EXPECT_EQ(config.GetScene(), before);
    // The one step is that of the first truss; the failed command adds none.
    EXPECT_EQ(UndoSteps(), 1u);
}

TEST_F(AddCommands, PrimitivesComeFromTheirDialogInOneStep) {
    dialogs.AnswerWith([](wxDialog* dialog) {
        FindChildOfType<wxSpinCtrl>(dialog)->SetValue(3);
        return wxID_OK;
    });
    Command(cmd::AddCube);
    EXPECT_EQ(dialogs.shown.back().title, "Add Cube");
    ASSERT_EQ(config.GetScene().sceneObjects.size(), 3u);
    for (const auto& [uuid, object] : config.GetScene().sceneObjects) {
        EXPECT_EQ(object.layer, "3D Objects");
        // A primitive has no model file of its own. Its shape is a single geometry whose file name
        // is a "primitive:" text.
        ASSERT_EQ(object.geometries.size(), 1u);
        EXPECT_EQ(object.geometries[0].fileName, "primitive:cube");
    }
    std::vector<std::string> cubes;
    for (const auto& [uuid, object] : config.GetScene().sceneObjects) {
        cubes.push_back(object.name);
    }
    // The scene keeps objects by uuid, so the names are sorted to match the order in which the
    // console line lists them.
    std::sort(cubes.begin(), cubes.end());
    EXPECT_TRUE(ConsoleHas("Added 3 scene objects: " + cubes[0] + ", " + cubes[1] + ", " + cubes[2] + "\n"))
        << ConsoleText();
    EXPECT_EQ(UndoSteps(), 1u);
    // Also empties the scene again, which the loop below relies on when it expects no objects
    // after a cancel.
    EXPECT_EQ(config.Undo(), "add primitive cube");

    struct Case {
        int id;
        const char* title;
        const char* spec;
        const char* undo;
    };
    const Case cases[] = {{cmd::AddCylinder, "Add Cylinder", "primitive:cylinder", "add primitive cylinder"},
                          {cmd::AddSphere, "Add Sphere", "primitive:sphere", "add primitive sphere"}};
    for (const Case& c : cases) {
        // Each primitive is cancelled first and accepted second. The Undo at the end of the round
        // restores the empty scene and the count of 0 for the next one.
        dialogs.Answer(wxID_CANCEL);
        Command(c.id);
        EXPECT_EQ(dialogs.shown.back().title, c.title);
        EXPECT_TRUE(config.GetScene().sceneObjects.empty());
        EXPECT_EQ(UndoSteps(), 0u);
        dialogs.Answer(wxID_OK);
        Command(c.id);
        ASSERT_EQ(config.GetScene().sceneObjects.size(), 1u);
        EXPECT_EQ(config.GetScene().sceneObjects.begin()->second.geometries.at(0).fileName, c.spec);
        EXPECT_EQ(config.Undo(), c.undo);
    }
}

using AutoColorCommand = AddCommands;

TEST_F(AutoColorCommand, ColoursLayersAndTypesAndTellsTheViewers) {
    // The viewport has to exist before the command runs, since its controller is asked below for
    // the colours it was told.
    frame->Ensure3DViewport();
    Viewer3DPanel* viewport = frame->GetViewport3D();
    ASSERT_TRUE(viewport);
    for (const char* name : {"Truss LX1", "Front"}) {
        Layer layer;
        layer.uuid = std::string("L-") + name;
        layer.name = name;
        config.GetScene().layers[layer.uuid] = layer;
    }
    WashScene();
    // Drops the selection WashScene made, so the colouring is shown to work without one.
    config.SetSelectedFixtures({});
    Turn();
    // The Turn before it lets the changes of the setup reach the panel, so the difference measured
    // later belongs to the command.
    const std::uint64_t reloads = frame->GetLayerPanel()->GetRebuildCount();
    Command(cmd::AutoColor);
    Turn();
    EXPECT_EQ(UndoSteps(), 1u);
    // This layer has a fixed expected colour; for the others only the agreement between settings
    // and viewer is checked.
    EXPECT_EQ(*config.GetLayerColor("Truss LX1"), "#D3D3D3");
    // The fixture has no layer: "No Layer" is coloured under the empty name.
    for (const char* name : {"Truss LX1", "Front", ""}) {
        const std::optional<std::string> color = config.GetLayerColor(name);
        ASSERT_TRUE(color) << name;
        const std::optional<core::RgbBytes> read = core::ParseHexColor(*color, core::kStreamHexColor);
        ASSERT_TRUE(read);
        const RgbColor expected = core::ToRgbColor(*read);
        const std::optional<RgbColor> recorded = viewport->GetController().GetRecordedLayerColor(name);
        ASSERT_TRUE(recorded) << name;
        // The colour text from the settings is converted to the viewer's type and compared, so a
        // layer coloured in one place but not in the other fails here.
        EXPECT_EQ(*recorded, expected) << name;
    }
    EXPECT_FALSE(config.GetScene().fixtures.at("wash-1").color.empty());
    // One rebuild for the whole command, although several layers were coloured.
    EXPECT_EQ(frame->GetLayerPanel()->GetRebuildCount(), reloads + 1);
    EXPECT_EQ(config.Undo(), "auto color");
    // The categories entry is not offered while its feature is off.
    EXPECT_EQ(frame->GetMenuBar()->FindItem(cmd::AutoAssignCategories), nullptr);
}

using AutoColorAfterImport = mwtest::RealProjectIoFixture;

TEST_F(AutoColorAfterImport, AnImportedFestivalIsColouredByTypeInItsOwnStep) {
    CORVALUME_CORPUS_FILE_OR_SKIP(festival, kFestival);
    files.Answer(festival.string());
    Command(cmd::ImportMvr);
    const MvrScene& scene = config.GetScene();
    ASSERT_FALSE(scene.fixtures.empty());
    std::map<std::string, std::set<std::string>> colorsByType;
    for (const auto& [uuid, fixture] : scene.fixtures) {
        EXPECT_FALSE(fixture.color.empty()) << uuid;
        EXPECT_FALSE(IsWhiteColorText(fixture.color)) << uuid;
        // Colours are gathered under the key the colouring groups by. Two fixtures with the same
        // key but different colours leave two entries in the set and fail the check below.
        colorsByType[FixtureTypeColorKey(fixture)].insert(fixture.color);
    }
    for (const auto& [key, colors] : colorsByType) {
        EXPECT_EQ(colors.size(), 1u) << key;
    }
    EXPECT_TRUE(config.GetLayerColor("No Layer"));
    // The import's own colouring is no unsaved change of the user's.
    EXPECT_FALSE(config.IsDirty());
    // The newest step is the colouring and not the import, so one Undo takes back just the
    // colours.
    EXPECT_EQ(config.Undo(), "auto color");
}

using AddAndExport = mwtest::RealProjectIoFixture;

TEST_F(AddAndExport, AddedUnitsAreExportedWithTheirMode) {
    CORVALUME_CORPUS_FILE_OR_SKIP(robin, kRobin);
    files.Answer(robin.string());
    // The scene is empty, so no chooser opens and the first dialog is the add dialog. The cast
    // relies on that order.
    dialogs.AnswerWith([](wxDialog* dialog) {
        dynamic_cast<AddFixtureDialog*>(dialog)->GetUnitsControl()->SetValue(3);
        return wxID_OK;
    });
    Command(cmd::AddFixture);
    ASSERT_EQ(config.GetScene().fixtures.size(), 3u);
    const std::filesystem::path target = home.path() / "added.mvr";
    files.Answer(target.string());
    Command(cmd::ExportMvr);
    EXPECT_EQ(dialogs.shown.back().message, "MVR file exported successfully.");
    const std::string xml = gdtftest::ReadEntryWithUnzip(target, "GeneralSceneDescription.xml");
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(xml.c_str(), xml.size()), tinyxml2::XML_SUCCESS);
    int fixtures = 0;
    // Walks the whole tree with an explicit stack, so fixtures are found at any depth. The order
    // of the visits does not matter, as they are only counted and checked one by one.
    std::vector<const tinyxml2::XMLElement*> stack{document.RootElement()};
    while (!stack.empty()) {
        const tinyxml2::XMLElement* element = stack.back();
        stack.pop_back();
        if (std::string(element->Name()) == "Fixture") {
            ++fixtures;
            const tinyxml2::XMLElement* mode = element->FirstChildElement("GDTFMode");
            // Ends the test if the element is absent, because the next line reads its text.
            ASSERT_TRUE(mode);
            // The mode control was left alone, so each exported unit carries the first mode of the
            // file.
            EXPECT_STREQ(mode->GetText(), "Mode 1 - Standard 16 bit");
        }
        for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child;
             child = child->NextSiblingElement()) {
            stack.push_back(child);
        }
    }
    EXPECT_EQ(fixtures, 3);
}

using HoistCommands = AddCommands;

TEST_F(HoistCommands, ConvertTellsHowManyAndRefreshesTheHoistViews) {
    // Answers the message box that the command shows when nothing is selected; no undo step may
    // come of it.
    dialogs.Answer(wxID_OK);
    Command(cmd::ConvertToHoist);
    EXPECT_EQ(dialogs.shown.back().title, "Convert to Hoist");
    EXPECT_EQ(dialogs.shown.back().message, "Please select fixtures to convert first.");
    EXPECT_EQ(UndoSteps(), 0u);

    for (const char* uuid : {"m1", "m2"}) {
        Fixture motor;
        motor.uuid = uuid;
        motor.name = "Motor 1";
        motor.gdtfMode = "D8";
        motor.weightKg = 61.5f;
        config.GetScene().fixtures[uuid] = motor;
    }
    // "stale" is the uuid of no fixture. It must be passed over without stopping the others, so
    // three selected uuids give a count of two.
    config.SetSelectedFixtures({"m1", "stale", "m2"});
    Turn();
    // Read after the Turn, so that the refresh caused by adding the motors is already behind it.
    const std::uint64_t riggingRefreshes = frame->GetRiggingPanel()->GetRebuildCount();
    Command(cmd::ConvertToHoist);
    Turn();
    EXPECT_EQ(dialogs.shown.back().message, "Converted 2 fixture(s) to hoists.");
    EXPECT_EQ(dialogs.shown.back().title, "Convert to Hoist");
    EXPECT_TRUE(config.GetScene().fixtures.empty());
    EXPECT_EQ(config.GetScene().supports.size(), 2u);
    // The selection moves from the fixtures to the two hoists made from them.
    EXPECT_EQ(config.GetSelectedSupports().size(), 2u);
    // The hoists table shows them.
    EXPECT_EQ(frame->GetHoistPanel()->GetRowUuids().size(), 2u);
    EXPECT_EQ(frame->GetRiggingPanel()->GetRebuildCount(), riggingRefreshes + 1);
    EXPECT_EQ(frame->GetFixturePanel()->GetRowUuids().size(), 0u);
    EXPECT_EQ(config.Undo(), "convert fixtures to hoists");
    // Undoing the one step brings both motors back as fixtures.
    EXPECT_EQ(config.GetScene().fixtures.size(), 2u);
}

TEST_F(HoistCommands, DistributeOffersThePositionsAndCountsPendingTableEdits) {
    dialogs.Answer(wxID_OK);
    Command(cmd::DistributeHoistWeights);
    EXPECT_EQ(dialogs.shown.back().message, "No hoists available for weight distribution.");
    EXPECT_EQ(dialogs.shown.back().title, "Distribute hoist weights");

    MvrScene& scene = config.GetScene();
    for (const auto& [uuid, kg] : {std::pair{"f1", 60.0f}, std::pair{"f2", 0.0f}}) {
        Fixture fixture;
        fixture.uuid = uuid;
        fixture.positionName = "Truss A";
        fixture.weightKg = kg;
        scene.fixtures[uuid] = fixture;
    }
    // Two hoists share the position and the third has none, which is what adds "Unassigned" to the
    // list. All start at 7 kg, so an untouched hoist can be recognised.
    for (const auto& [uuid, position] : {std::pair{"h1", "Truss A"}, std::pair{"h2", "Truss A"}, std::pair{"h3", ""}}) {
        Support hoist;
        hoist.uuid = uuid;
        hoist.positionName = position;
        hoist.loadKg = 7.0f;
        scene.supports[uuid] = hoist;
    }
    PositionExtraWeights extra;
    extra["Truss A"] = {50.0f, PositionExtraWeightSource::Manual};
    config.SetValue(kRiggingExtraWeightsSetting, SerializePositionExtraWeights(extra));
    FixtureTablePanel* table = frame->GetFixturePanel();
    // The fixtures were written straight into the scene, so the table is reloaded to have a row
    // for f2 before the weight is typed into it.
    table->ReloadData();
    // The recorded calls outlast a single command, so they are cleared for the count of one below
    // to hold.
    hoist_prompt::ClearRecordedCalls();
    // 40 kg typed into the table but not yet applied.
    table->GetTableControl()->SetValue(wxVariant(wxString("40")), table->FindRowByUuid("f2"), fixture_table::kWeight);

    std::vector<std::string> offered;
    std::string message;
    // Applying the typed weight first asks whether to recalculate the
    // position's hoist loads: No, the command shares them itself.
    dialogs.Answer(wxID_NO);
    dialogs.AnswerWith([&](wxDialog* dialog) {
        offered = ListEntries(dialog);
        message = std::string(FindChildOfType<wxStaticText>(dialog)->GetLabel().ToUTF8());
        // Index 1 is "Truss A" in the list of three, so the unassigned hoist is left out.
        FindChildOfType<wxListBox>(dialog)->SetSelection(1);
        return wxID_OK;
    });
    Command(cmd::DistributeHoistWeights);
    ASSERT_EQ(hoist_prompt::RecordedCalls().size(), 1u);
    EXPECT_EQ(hoist_prompt::RecordedCalls()[0].positions, std::set<std::string>{"Truss A"});
    EXPECT_EQ(offered, (std::vector<std::string>{"All positions", "Truss A", "Unassigned"}));
    EXPECT_EQ(message, "Select hang position(s) to distribute hoist weights.");
    EXPECT_EQ(dialogs.shown.back().title, "Distribute hoist weights");
    // The typed 40 kg reached the scene before the loads were shared out.
    EXPECT_EQ(scene.fixtures.at("f2").weightKg, 40.0f);
    // Weights set up for the position are 60 + 40 + 50 extra = 150 kg, or 75 for each of two
    // hoists. The expected load is 80, so it is not the plain quotient, and a change to the
    // weights above needs this figure worked out anew.
    EXPECT_EQ(scene.supports.at("h1").loadKg, 80.0f);
    EXPECT_EQ(scene.supports.at("h2").loadKg, 80.0f);
    EXPECT_EQ(scene.supports.at("h3").loadKg, 7.0f);
    EXPECT_EQ(config.Undo(), "distribute hoist weights");

    // Cancel distributes nothing.
    const std::size_t steps = UndoSteps();
    // One answer is enough this time: the typed weight has been applied, so no question about
    // recalculating comes first.
    dialogs.Answer(wxID_CANCEL);
    Command(cmd::DistributeHoistWeights);
    EXPECT_EQ(UndoSteps(), steps);
    EXPECT_EQ(scene.supports.at("h1").loadKg, 7.0f);
}

}  // namespace
