// Fixtures turned into hoists, and hoist loads shared out per hanging
// position.

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/scene/rigging.h"
#include "core/scene_edit/hoist_commands.h"
#include "scene_edit_test_support.h"

namespace {

using sceneedittest::SceneEditTest;

// Drives two scene commands and reads the outcome back from the scene, the selection and the undo
// history of one shared config. The conversion tests fill the selection first, because that is
// where the command finds its fixtures, and then look the hoists up by keys derived from the clock
// number they passed in. The load tests seed fixtures, hoists and a saved extra-weight setting in
// SetUp, hand a list of hoist ids to the command and compare the resulting loads. Setup writes
// straight into the scene, so the undo steps counted come from the commands.
TEST_F(SceneEditTest, AConvertedFixtureBecomesAHoistWithEveryField) {
    Fixture& motor = AddFixture("fx-1", "motors/d8.gdtf", "D8");
    motor.name = "Motor 1";
    motor.typeName = "Chain Motor";
    motor.weightKg = 61.5f;
    motor.function = "";
    motor.position = "pos-uuid";
    motor.positionName = "Truss A";
    motor.layer = "Rigging";
    motor.transform.o = {1000.0f, 2000.0f, 7500.0f};
    motor.transform.u = {0.0f, 1.0f, 0.0f};
    // The copy has to be taken before the conversion: motor refers to an entry of the fixture map,
    // and the command removes that entry.
    const Matrix placement = motor.transform;
    config.SetSelectedFixtures({"fx-1"});
    // No truss "t1" or object "o1" is in the scene; the ids only show that these two selections
    // survive, while "older" is replaced by the new hoist.
    config.SetSelectedTrusses({"t1"});
    config.SetSelectedSceneObjects({"o1"});
    config.SetSelectedSupports({"older"});

    // The clock number 4242 is 1092 in hex and fills the first sixteen digits of the key; the last
    // group holds index 0 for the first hoist.
    EXPECT_EQ(ConvertSelectedFixturesToHoists(config, 4242), 1u);
    const MvrScene& scene = config.GetScene();
    EXPECT_TRUE(scene.fixtures.empty());
    ASSERT_EQ(scene.supports.count("00000000-0000-1092-8000-000000000000"), 1u);
    const Support& hoist = scene.supports.at("00000000-0000-1092-8000-000000000000");
    Support expected;
    expected.uuid = "00000000-0000-1092-8000-000000000000";
    expected.name = "Motor 1";
    expected.gdtfSpec = "motors/d8.gdtf";
    expected.gdtfMode = "D8";
    // An empty fixture function becomes "Hoist"; a function that is already set is carried over,
    // as the next test shows.
    expected.function = "Hoist";
    expected.position = "pos-uuid";
    expected.positionName = "Truss A";
    expected.layer = "Rigging";
    // The fixture's weight becomes the load of the hoist, while the hoist's own weightKg stays at
    // 0.
    expected.loadKg = 61.5f;
    expected.motorName = "Motor 1";
    // The model comes from the fixture's mode "D8" here, not from its type name "Chain Motor".
    expected.motorModel = "D8";
    expected.motorFixtureUuid = "fx-1";
    expected.valueSource = "Manual";
    expected.hoistFunction = NormalizeHoistFunction("Hoist");
    expected.transform = placement;
    // Defaults of a new hoist stay.
    EXPECT_TRUE(hoist.useMotorDefaults);
    EXPECT_EQ(hoist.motorNameSource, "Inherited");
    EXPECT_TRUE(hoist.dummyProfileId.empty());
    EXPECT_TRUE(hoist.motorManufacturer.empty());
    EXPECT_EQ(hoist.capacityKg, 0.0f);
    EXPECT_EQ(hoist.weightKg, 0.0f);
    EXPECT_EQ(hoist.chainLength, 0.0f);
    EXPECT_EQ(hoist, expected);

    EXPECT_TRUE(config.GetSelectedFixtures().empty());
    EXPECT_EQ(config.GetSelectedSupports(), std::vector<std::string>{"00000000-0000-1092-8000-000000000000"});
    EXPECT_EQ(config.GetSelectedTrusses(), std::vector<std::string>{"t1"});
    EXPECT_EQ(config.GetSelectedSceneObjects(), std::vector<std::string>{"o1"});
    EXPECT_EQ(UndoSteps(), 1u);
}

TEST_F(SceneEditTest, HoistsFromFixturesKeepOtherFunctionsAndNameTheMotorByType) {
    Fixture& unnamed = AddFixture("u");
    unnamed.name = "";
    unnamed.typeName = "Generic Motor";
    unnamed.function = "Audio";
    config.SetSelectedFixtures({"u"});
    ASSERT_EQ(ConvertSelectedFixturesToHoists(config, 1), 1u);
    const Support& hoist = config.GetScene().supports.at("00000000-0000-0001-8000-000000000000");
    EXPECT_EQ(hoist.name, "");
    // With no fixture name the motor is named by its type, but the hoist's own name stays empty
    // and is not filled from the type.
    EXPECT_EQ(hoist.motorName, "Generic Motor");
    EXPECT_EQ(hoist.function, "Audio");
    EXPECT_EQ(hoist.hoistFunction, "Audio");
}

TEST_F(SceneEditTest, SeveralFixturesConvertUnderOneClockInOneStep) {
    for (const char* uuid : {"c", "a", "b"}) {
        AddFixture(uuid).weightKg = 10.0f;
    }
    AddFixture("stays");
    const MvrScene before = config.GetScene();
    // "gone" has no fixture behind it, so it neither uses up an index nor counts in the result: c,
    // a and b get 0, 1 and 2.
    config.SetSelectedFixtures({"c", "gone", "a", "b"});
    EXPECT_EQ(ConvertSelectedFixturesToHoists(config, 987654321), 3u);
    const MvrScene& scene = config.GetScene();
    // Indexes follow the selection order, skipping what is gone.
    EXPECT_EQ(scene.supports.at("00000000-3ade-68b1-8000-000000000000").motorFixtureUuid, "c");
    EXPECT_EQ(scene.supports.at("00000000-3ade-68b1-8000-000000000001").motorFixtureUuid, "a");
    EXPECT_EQ(scene.supports.at("00000000-3ade-68b1-8000-000000000002").motorFixtureUuid, "b");
    EXPECT_EQ(scene.fixtures.size(), 1u);
    EXPECT_EQ(config.Undo(), "convert fixtures to hoists");
    EXPECT_EQ(config.GetScene(), before);
    // Undo brings the selection back exactly as it was set, including the id that matched no
    // fixture.
    EXPECT_EQ(config.GetSelectedFixtures(), (std::vector<std::string>{"c", "gone", "a", "b"}));
}

// An empty selection returns 0 and pushes no undo step, so the history holds no step that changes
// nothing.
TEST_F(SceneEditTest, ConvertWithoutSelectionDoesNothing) {
    AddFixture("a");
    EXPECT_EQ(ConvertSelectedFixturesToHoists(config, 1), 0u);
    EXPECT_EQ(UndoSteps(), 0u);
    EXPECT_EQ(config.GetScene().fixtures.size(), 1u);
}

// Seeds "Truss A" with 100 kg of fixtures, 50 kg extra and two hoists, and leaves 30 kg of
// fixtures and one hoist without a position. The starting loads 5 and 7 differ from the computed
// ones, so an untouched hoist can be told from a recalculated one.
class HoistLoadTest : public SceneEditTest {
protected:
    void SetUp() override {
        MvrScene& scene = config.GetScene();
        for (const auto& [uuid, kg] : {std::pair{"f1", 60.0f}, std::pair{"f2", 40.0f}}) {
            AddFixture(uuid).positionName = "Truss A";
            scene.fixtures.at(uuid).weightKg = kg;
        }
        AddFixture("f3").weightKg = 30.0f;  // unassigned
        Hoist("h1", "Truss A", 5.0f);
        Hoist("h2", "Truss A", 5.0f);
        Hoist("h3", "", 7.0f);
        PositionExtraWeights extra;
        extra["Truss A"] = {50.0f, PositionExtraWeightSource::Manual};
        // The extra weights travel as serialized text in the settings, which is where the load
        // command picks them up.
        config.SetValue(kRiggingExtraWeightsSetting, SerializePositionExtraWeights(extra));
    }
    void Hoist(const std::string& uuid, const std::string& position, float load) {
        Support& hoist = config.GetScene().supports[uuid];
        hoist.uuid = uuid;
        hoist.positionName = position;
        hoist.loadKg = load;
    }
    // Uses at(), so an unknown id throws instead of reading a default load of a hoist that does
    // not exist.
    float Load(const std::string& uuid) const { return config.GetScene().supports.at(uuid).loadKg; }
};

TEST_F(HoistLoadTest, PositionsAreOfferedInByteOrderWithUnassigned) {
    EXPECT_EQ(CollectHoistPositions(config.GetScene()), (std::vector<std::string>{"Truss A", "Unassigned"}));
    EXPECT_EQ(HoistsAtChosenPosition(config.GetScene(), "Truss A"), (std::vector<std::string>{"h1", "h2"}));
    EXPECT_EQ(HoistsAtChosenPosition(config.GetScene(), "Unassigned"), std::vector<std::string>{"h3"});
    // "All positions" is a choice of its own that selects all three hoists, though
    // CollectHoistPositions does not list it.
    EXPECT_EQ(HoistsAtChosenPosition(config.GetScene(), "All positions"), (std::vector<std::string>{"h1", "h2", "h3"}));
    EXPECT_TRUE(HoistsAtChosenPosition(config.GetScene(), "Truss B").empty());
}

TEST_F(HoistLoadTest, OnePositionSharesItsRoundedTotalAndLeavesTheOthers) {
    // (100 kg of fixtures + 50 kg extra) * 1.05 = 157.5, rounded up to 160.
    DistributeHoistLoads(config, HoistsAtChosenPosition(config.GetScene(), "Truss A"));
    EXPECT_EQ(Load("h1"), 80.0f);
    EXPECT_EQ(Load("h2"), 80.0f);
    EXPECT_EQ(Load("h3"), 7.0f);
    EXPECT_EQ(UndoSteps(), 1u);
    EXPECT_EQ(config.Undo(), "distribute hoist weights");
    EXPECT_EQ(Load("h1"), 5.0f);

    // Every position: 30 kg * 1.05 = 31.5, rounded up to 35.
    DistributeHoistLoads(config, HoistsAtChosenPosition(config.GetScene(), "All positions"));
    EXPECT_EQ(Load("h1"), 80.0f);
    EXPECT_EQ(Load("h3"), 35.0f);
}

TEST_F(HoistLoadTest, AnUnreadableExtraWeightSettingCountsAsNone) {
    config.SetValue(kRiggingExtraWeightsSetting, "[1, 2]");
    // Only h1 is passed, yet h2 changes too: the ids pick the positions, and the hoists hanging
    // there share the load. Each share of 52.5 is rounded up by itself, so the two together carry
    // 110 rather than 105.
    DistributeHoistLoads(config, {"h1"});
    // 100 * 1.05 = 105, shared in two and rounded up to 55 each.
    EXPECT_EQ(Load("h1"), 55.0f);
    EXPECT_EQ(Load("h2"), 55.0f);
}

}  // namespace
