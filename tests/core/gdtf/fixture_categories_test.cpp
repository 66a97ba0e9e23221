// Categories of the selected fixtures: name hints, GDTF classification and
// the channel hint, written as one undo step and reported through the UI seam.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/core/config/config_store_test_support.h"
#include "core/config/config_manager.h"
#include "core/gdtf/fixture_categories.h"
#include "core/config/gui_config_services.h"
#include "gdtf_test_archives.h"
#include "test_support.h"

namespace {

// Runs the automatic category assignment on a ConfigManager with a small scene, GDTF archives
// built in a temporary folder and a recorder in place of the user interface. Run sets the
// selection, clears the recorded messages and refresh count and starts the assignment. The tests
// then compare the returned counts, the fixtures in the scene, the undo history and what the
// recorder saw. Path lookup and channel hints are also called directly. The last test uses the
// process-wide store and the installed interface, and has to put both back.
struct Message {
    std::string text;
    std::string title;
    bool operator==(const Message&) const = default;
};

class RecordingUi : public FixtureCategoryUi {
public:
    void ShowInformation(const std::string& message, const std::string& title) override {
        messages.push_back({message, title});
    }
    void RefreshAll() override {
        ++refreshes;
        // Shows the order of the two calls: it is true only if no message had been recorded when
        // the latest refresh came. Run does not reset the flag, so it says something about a run
        // only when that run refreshed.
        refreshedBeforeMessage = messages.empty();
    }
    std::vector<Message> messages;
    int refreshes = 0;
    bool refreshedBeforeMessage = false;
};

// Takes the functions as raw XML so that a test can write a ChannelFunction that has a Name but no
// Attribute, as the ambiguous type needs.
std::string Channel(int offset, const std::string& functions) {
    return "<DMXChannel Offset=\"" + std::to_string(offset) + "\"><LogicalChannel>" + functions +
           "</LogicalChannel></DMXChannel>";
}

// One channel per attribute, at offsets counted from 1.
std::string Mode(const std::string& name, const std::vector<std::string>& attributes) {
    std::string mode = "<DMXMode Name=\"" + name + "\"><DMXChannels>";
    int offset = 1;
    for (const std::string& attribute : attributes) {
        mode += Channel(offset++, "<ChannelFunction Attribute=\"" + attribute + "\"/>");
    }
    return mode + "</DMXChannels></DMXMode>";
}

// Declares attributes for the type as a whole, apart from any mode. That lets a type define Gobo1
// while one of its modes has no gobo channel, the difference between classifying the description
// and reading the channel hint.
std::string Attributes(const std::vector<std::string>& names) {
    std::string out = "<AttributeDefinitions><Attributes>";
    for (const std::string& name : names) {
        out += "<Attribute Name=\"" + name + "\"/>";
    }
    return out + "</Attributes></AttributeDefinitions>";
}

class FixtureCategories : public configtest::ConfigStoreTest {
protected:
    FixtureCategories() {
        // With the base folder set, the cases can name the archives by file name alone.
        store_.GetScene().basePath = types_.path().string();
        // A moving head with a gobo and a zoom range (a hybrid by its
        // description) whose "Basic" mode has no gobo channel.
        WriteType("hybrid.gdtf", "Name=\"X1\"",
                  Attributes({"Pan", "Tilt", "Dimmer", "Gobo1", "Zoom"}) +
                      "<Geometries><Geometry Name=\"Body\"><Beam Name=\"Beam\" BeamAngle=\"10\" FieldAngle=\"25\"/>"
                      "</Geometry></Geometries><DMXModes>" +
                      Mode("Full", {"Pan", "Tilt", "Dimmer", "Gobo1"}) + Mode("Basic", {"Pan", "Tilt", "Dimmer"}) +
                      "</DMXModes>");
        // Static and undecided by its description; its mode's channels are
        // named Pan and Tilt without naming an attribute.
        WriteType("ambiguous.gdtf", "Name=\"X2\"",
                  Attributes({"Dimmer"}) + "<DMXModes><DMXMode Name=\"M\"><DMXChannels>" +
                      Channel(1, "<ChannelFunction Name=\"Pan\"/>") + Channel(2, "<ChannelFunction Name=\"Tilt\"/>") +
                      "</DMXChannels></DMXMode></DMXModes>");
        // Its only mode has a gobo, so the hint stays off even when all modes are judged.
        WriteType("spot.gdtf", "Name=\"X3\"",
                  Attributes({"Pan", "Tilt", "Gobo1"}) + "<DMXModes>" + Mode("M", {"Pan", "Tilt", "Gobo1"}) +
                      "</DMXModes>");
    }

    void WriteType(const std::string& file, const std::string& attributes, const std::string& content) {
        // ASSERT_TRUE needs a void function and leaves only this one. The constructor carries on
        // after a failed write, and the test is reported as failed.
        ASSERT_TRUE(
            gdtftest::WriteZip(types_ / file, {{"description.xml", gdtftest::GdtfDescription(attributes, content)}}));
    }

    // Writes straight into the scene, which adds no undo step and does not set the dirty flag. The
    // tests rely on this when they check both after a run.
    Fixture& Add(const std::string& uuid, const std::string& typeName, const std::string& gdtf = "",
                 const std::string& mode = "") {
        Fixture& fixture = store_.GetScene().fixtures[uuid];
        fixture.uuid = uuid;
        fixture.name = "Fixture " + uuid;
        fixture.typeName = typeName;
        fixture.gdtfSpec = gdtf;
        fixture.gdtfMode = mode;
        return fixture;
    }

    const Fixture& Get(const std::string& uuid) { return store_.GetScene().fixtures.at(uuid); }

    // The record is cleared here, so a message read after Run belongs to that run.
    CategoryAssignmentCounts Run(const std::vector<std::string>& selection) {
        store_.SetSelectedFixtures(selection);
        ui_.messages.clear();
        ui_.refreshes = 0;
        return AutoAssignFixtureCategories(store_, ui_);
    }

    std::string LastMessage() const { return ui_.messages.empty() ? "" : ui_.messages.back().text; }

    testsupport::TempDir types_;
    ConfigManager store_;
    RecordingUi ui_;
};

TEST_F(FixtureCategories, EmptySelectionChangesNothing) {
    Add("a", "Hazer X");
    const MvrScene before = store_.GetScene();
    // The counts are the number of fixtures written and the number that ended as Unknown, in this
    // order.
    EXPECT_EQ(Run({}), (CategoryAssignmentCounts{0, 0}));
    EXPECT_EQ(ui_.messages, (std::vector<Message>{{"Select at least one fixture first.", kAutoAssignCategoriesTitle}}));
    EXPECT_EQ(ui_.refreshes, 0);
    EXPECT_EQ(store_.GetScene(), before);
    EXPECT_FALSE(store_.CanUndo());
    EXPECT_FALSE(store_.IsDirty());
}

TEST_F(FixtureCategories, DecisionsPerFixture) {
    struct Case {
        const char* uuid;
        std::string typeName;
        std::string gdtf;
        std::string mode;
        std::string category;
        std::string reason;
    };
    // The type name is tried first, then the file, then the channels of the mode. hybrid.gdtf is a
    // hybrid by its description, but Basic has pan and tilt without a gobo and turns it into Wash,
    // while Full has the gobo and stays Hybrid. With an empty or unknown mode, one mode without a
    // gobo is enough, so Basic decides again. A file that can't be found keeps the reason of the
    // name step; one that is found but can't be read gives "missing description.xml".
    const Case cases[] = {
        // The name decides; the file is not classified and the channel hint
        // only acts on Unknown and Hybrid.
        {"hazer", "Hazer X", "hybrid.gdtf", "Basic", "Smoke", "name hint smoke"},
        {"override", "Mover 1", "hybrid.gdtf", "Basic", "Wash", "channel hints override hybrid: pan+tilt without gobo"},
        {"gobo mode", "Mover 1", "hybrid.gdtf", "Full", "Hybrid", "hybrid profile"},
        // A mode the file lacks is judged by all its modes.
        {"unknown mode", "Mover 1", "hybrid.gdtf", "Nope", "Wash",
         "channel hints override hybrid: pan+tilt without gobo"},
        {"no mode", "Mover 1", "hybrid.gdtf", "", "Wash", "channel hints override hybrid: pan+tilt without gobo"},
        {"undecided", "Thing", "ambiguous.gdtf", "M", "Wash", "channel hints: pan+tilt without gobo"},
        {"spot", "Thing", "spot.gdtf", "M", "Spot", "spot optics"},
        {"no file", "Thing", "", "", "Unknown", "name hints unavailable"},
        {"missing file", "Thing", "absent.gdtf", "M", "Unknown", "name hints unavailable"},
        {"unreadable file", "Thing", "broken.gdtf", "M", "Unknown", "missing description.xml"},
        {"name fallback", "", "", "", "Blinder", "name hint blinder"},
    };
    std::vector<std::string> selection;
    for (const Case& c : cases) {
        Add(c.uuid, c.typeName, c.gdtf, c.mode);
        selection.push_back(c.uuid);
    }
    // The fixture's own name counts only when the type name is empty. The "spot" row shows the
    // other side: its name is "Fixture spot", yet its reason is "spot optics" and not a name hint.
    store_.GetScene().fixtures.at("name fallback").name = "Molefay 4";
    ASSERT_TRUE(testsupport::WriteFileBytes(types_ / "broken.gdtf", "not an archive"));
    // A selected UUID without a fixture is passed over and not counted, hence 11 for 12 selected
    // entries. The 3 unknown ones are those with no file, a missing file and an unreadable file.
    selection.push_back("not in the scene");

    EXPECT_EQ(Run(selection), (CategoryAssignmentCounts{11, 3}));
    for (const Case& c : cases) {
        EXPECT_EQ(Get(c.uuid).category, c.category) << c.uuid;
        EXPECT_EQ(Get(c.uuid).categoryReason, c.reason) << c.uuid;
        EXPECT_EQ(Get(c.uuid).categorySource, "AutoFallback") << c.uuid;
    }
    EXPECT_EQ(ui_.refreshes, 1);
    EXPECT_TRUE(ui_.refreshedBeforeMessage);
    EXPECT_EQ(ui_.messages, (std::vector<Message>{{"Auto-assigned categories to 11 fixture(s). Unknown: 3.",
                                                   kAutoAssignCategoriesTitle}}));
}

// Whether a fixture needs writing depends on its category and its source. Only those that differ
// are written, and a run that writes nothing adds no undo step.
TEST_F(FixtureCategories, OneUndoStepAndAlreadyUpToDate) {
    Fixture& stored = Add("stored", "Thing");
    stored.category = "Unknown";
    stored.categorySource = "AutoFallback";
    stored.categoryReason = "an older reason";  // not compared
    Add("fresh", "Other thing");
    Fixture& manual = Add("manual", "Thing", "spot.gdtf", "M");
    manual.category = "Spot";
    manual.categorySource = "Manual";
    const MvrScene before = store_.GetScene();

    // "stored" already matches and is not written, but it still counts as Unknown, so the result
    // is 1 written and 2 unknown.
    EXPECT_EQ(Run({"stored", "fresh"}), (CategoryAssignmentCounts{1, 2}));
    EXPECT_EQ(LastMessage(), "Auto-assigned categories to 1 fixture(s). Unknown: 2.");
    EXPECT_EQ(store_.GetHistory().UndoCount(), 1u);
    EXPECT_EQ(Get("stored").categoryReason, "an older reason");
    EXPECT_EQ(Get("fresh").category, "Unknown");
    EXPECT_TRUE(store_.IsDirty());

    // A second run finds nothing to do and pushes nothing.
    EXPECT_EQ(Run({"stored", "fresh"}), (CategoryAssignmentCounts{0, 2}));
    EXPECT_EQ(ui_.messages,
              (std::vector<Message>{{"Selected fixtures are already up to date.", kAutoAssignCategoriesTitle}}));
    EXPECT_EQ(ui_.refreshes, 0);
    EXPECT_EQ(store_.GetHistory().UndoCount(), 1u);

    // A category set by hand is rewritten even when it agrees.
    EXPECT_EQ(Run({"manual"}), (CategoryAssignmentCounts{1, 0}));
    EXPECT_EQ(Get("manual").category, "Spot");
    EXPECT_EQ(Get("manual").categorySource, "AutoFallback");
    EXPECT_EQ(Get("manual").categoryReason, "spot optics");
    EXPECT_EQ(store_.GetHistory().UndoCount(), 2u);

    // Two of the three runs changed something, so two undo steps lead back to the scene saved
    // before the first.
    EXPECT_EQ(store_.Undo(), "auto assign fixture categories");
    EXPECT_EQ(store_.Undo(), "auto assign fixture categories");
    EXPECT_EQ(store_.GetScene(), before);
}

TEST_F(FixtureCategories, FileSystemErrorEndsTheRunAndUndoRestores) {
    Add("first", "Hazer X");
    // A name component longer than any file system allows: testing whether it
    // exists fails with an error other than "not found".
    Add("second", "Thing", std::string(300, 'n') + ".gdtf", "M");
    const MvrScene before = store_.GetScene();
    store_.SetSelectedFixtures({"first", "second"});
    EXPECT_THROW(AutoAssignFixtureCategories(store_, ui_), std::filesystem::filesystem_error);
    // Fixtures are written one after the other, so the first keeps its new category when the
    // second one throws. The undo step must exist before the first write, or the Undo below could
    // not bring the old scene back.
    EXPECT_EQ(Get("first").category, "Smoke");
    // The exception skips both the refresh and the message.
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(ui_.refreshes, 0);
    EXPECT_EQ(store_.Undo(), "auto assign fixture categories");
    EXPECT_EQ(store_.GetScene(), before);
}

// Unlike a plain join, this lookup returns a path only if the file is there, and an empty string
// otherwise. An absolute path works with a base folder that does not exist.
TEST_F(FixtureCategories, ResolveGdtfPath) {
    const std::string base = types_.path().string();
    const std::string absolute = (types_ / "spot.gdtf").string();
    EXPECT_EQ(ResolveSceneGdtfPath(base, ""), "");
    EXPECT_EQ(ResolveSceneGdtfPath("", absolute), absolute);
    EXPECT_EQ(ResolveSceneGdtfPath("/no/such/base", absolute), absolute);
    EXPECT_EQ(ResolveSceneGdtfPath(base, "spot.gdtf"), absolute);
    EXPECT_EQ(ResolveSceneGdtfPath(base, "absent.gdtf"), "");
    EXPECT_EQ(ResolveSceneGdtfPath("", (types_ / "absent.gdtf").string()), "");
    // The file exists in the temporary folder, but without a base a relative name does not lead
    // there.
    EXPECT_EQ(ResolveSceneGdtfPath("", "spot.gdtf"), "");
}

TEST_F(FixtureCategories, ModeChannelHints) {
    const std::string hybrid = (types_ / "hybrid.gdtf").string();
    const ModeChannelHint basic = EvaluateModeChannelHint(hybrid, "Basic");
    EXPECT_TRUE(basic.hasChannels);
    EXPECT_TRUE(basic.panTiltWithoutGobo);
    const ModeChannelHint full = EvaluateModeChannelHint(hybrid, "Full");
    EXPECT_TRUE(full.hasChannels);
    EXPECT_FALSE(full.panTiltWithoutGobo);
    // Asked for a mode the file lacks, this function reports no channels and does not look at
    // other modes.
    EXPECT_FALSE(EvaluateModeChannelHint(hybrid, "Nope").hasChannels);
    EXPECT_FALSE(HasPanTiltWithoutGoboHint(hybrid, "Full"));
    // This one does fall back to all modes, and Basic answers for "Nope". Full exists, so its own
    // answer stands above, and every mode of spot.gdtf has a gobo.
    EXPECT_TRUE(HasPanTiltWithoutGoboHint(hybrid, "Nope"));
    EXPECT_FALSE(HasPanTiltWithoutGoboHint((types_ / "spot.gdtf").string(), "Other"));
}

TEST_F(FixtureCategories, ProcessStoreThroughTheInstalledUi) {
    ConfigManager& global = ConfigManagerGuiConfigServices::Instance().GetConfigManager();
    // The process store is shared with other tests in the same program, so its selection is saved
    // and put back.
    const std::vector<std::string> previousSelection = global.GetSelectedFixtures();
    // An empty selection ends the run at the first message, so the shared scene is not changed.
    global.SetSelectedFixtures({});
    RecordingUi recorder;
    FixtureCategoryUi* previous = SetFixtureCategoryUi(&recorder);
    EXPECT_EQ(&GetFixtureCategoryUi(), &recorder);
    AutoAssignFixtureCategories();
    // The recorder is a local object. Left installed, it would be a dangling pointer once the test
    // returns.
    SetFixtureCategoryUi(previous);
    global.SetSelectedFixtures(previousSelection);
    EXPECT_EQ(recorder.messages,
              (std::vector<Message>{{"Select at least one fixture first.", kAutoAssignCategoriesTitle}}));
    EXPECT_NE(&GetFixtureCategoryUi(), &recorder);
}

}  // namespace
