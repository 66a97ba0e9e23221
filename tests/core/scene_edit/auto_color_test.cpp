// The automatic colouring: layer colours, one colour per fixture type, the
// selection and the dictionary, in one undo step.

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/scene_edit/auto_color.h"
#include "scene_edit_test_support.h"

namespace {

using sceneedittest::IsMadeColor;
using sceneedittest::SceneEditTest;

// Runs the colouring on the scene in config and records in colored what the layer callback was
// told, so a test can compare the callback with the stored scene.
class AutoColorTest : public SceneEditTest {
protected:
    void Run(const DictionaryColorLookup& dictionary = {}) {
        // Emptied before each run, so the counts describe the latest run only, even in tests that
        // run twice.
        colored.clear();
        AutoColorScene(config, dictionary,
                       [this](const std::string& layer, const std::string& color) { colored[layer] = color; });
    }
    std::string Color(const std::string& uuid) const { return config.GetScene().fixtures.at(uuid).color; }
    void AddLayer(const std::string& name, const std::string& color) {
        Layer& layer = config.GetScene().layers["L-" + name];
        layer.uuid = "L-" + name;
        layer.name = name;
        layer.color = color;
    }
    std::map<std::string, std::string> colored;
};

TEST_F(AutoColorTest, LayersWithoutAColourGetGreyForTrussesElseARandomOne) {
    struct Case {
        const char* name;
        const char* existing;
        const char* expected;  // nullptr: a new random colour
    };
    // A layer counts as a truss layer when its name begins with "truss" in any case. "My truss"
    // has the word too late and "Trus" is too short, so both get a random colour. A colour that is
    // already there is kept.
    const Case cases[] = {
        {"Truss LX1", "", "#D3D3D3"}, {"TRUSS", "", "#D3D3D3"}, {"trusses", "", "#D3D3D3"},
        {"My truss", "", nullptr},    {"Trus", "", nullptr},    {"Kept", "#123ABC", "#123ABC"},
        {"Blank", "", nullptr},
    };
    for (const Case& c : cases) {
        AddLayer(c.name, c.existing);
    }
    Run();
    for (const Case& c : cases) {
        const std::optional<std::string> color = config.GetLayerColor(c.name);
        // The assertion comes before the optional is read, since a layer without a record has no
        // value to compare.
        ASSERT_TRUE(color) << c.name;
        if (c.expected) {
            EXPECT_EQ(*color, c.expected) << c.name;
        } else {
            EXPECT_TRUE(IsMadeColor(*color)) << c.name << " " << *color;
        }
        // The renderer is told each colour that was given, and only those.
        EXPECT_EQ(colored.count(c.name), std::string(c.existing).empty() ? 1u : 0u) << c.name;
        if (colored.count(c.name)) {
            EXPECT_EQ(colored[c.name], *color);
        }
    }
}

TEST_F(AutoColorTest, EveryNamedLayerAndNoLayerGetRecords) {
    AddFixture("f").layer = "Front";
    config.GetScene().trusses["t"].layer = "Truss Up";
    config.GetScene().sceneObjects["o"].layer = "Set";
    // A layer named only by a hoist gets no record, unlike the layers named by fixtures, trusses
    // and scene objects.
    config.GetScene().supports["s"].layer = "Hoists only";
    Run();
    for (const char* name : {"Front", "Truss Up", "Set", "No Layer"}) {
        EXPECT_TRUE(config.GetLayerColor(name)) << name;
    }
    EXPECT_EQ(*config.GetLayerColor("Truss Up"), "#D3D3D3");
    EXPECT_FALSE(config.GetLayerColor("Hoists only"));

    // An item without a layer colours "No Layer" under the empty name once.
    config.GetScene().layers.clear();
    AddFixture("g").layer = "";
    Run();
    // The callback gets the empty name, as the item itself carries it, while the stored record is
    // called "No Layer". Both must have the same colour, and the callback must not hear of the
    // layer a second time under its stored name.
    EXPECT_EQ(colored.count(""), 1u);
    EXPECT_EQ(colored.count("No Layer"), 0u);
    EXPECT_EQ(*config.GetLayerColor("No Layer"), colored[""]);
}

TEST_F(AutoColorTest, AnEmptySceneStillGetsOneStepAndAColouredNoLayer) {
    Run();
    // The run leaves one undo step even with no items to colour, because it adds the "No Layer"
    // record, and undoing takes that record away again.
    EXPECT_EQ(UndoSteps(), 1u);
    ASSERT_EQ(config.GetScene().layers.size(), 1u);
    const Layer& layer = config.GetScene().layers.begin()->second;
    EXPECT_EQ(layer.name, "No Layer");
    EXPECT_TRUE(IsMadeColor(layer.color));
    EXPECT_EQ(config.Undo(), "auto color");
    EXPECT_TRUE(config.GetScene().layers.empty());
}

TEST_F(AutoColorTest, WithoutSelectionTheFirstFixtureOfATypeDecides) {
    struct Case {
        const char* firstColor;
        bool firstKept;  // else one new colour for both
    };
    // Only a proper colour other than white is passed on from the first fixture. White in either
    // case, a text that is not in the "#RRGGBB" form and an empty text all count as no colour, and
    // then both fixtures share one new colour.
    const Case cases[] = {{"#FF0000", true}, {"#ffffff", false}, {"FFF", false}, {"White", false}, {"", false}};
    for (const Case& c : cases) {
        config.GetScene().fixtures.clear();
        AddFixture("a", "wash.gdtf", "Std", c.firstColor);
        // The second fixture's own green is replaced in every case, since the first one decides
        // for the type.
        AddFixture("b", "wash.gdtf", "Std", "#00FF00");
        Run();
        SCOPED_TRACE(c.firstColor);
        EXPECT_EQ(Color("a"), Color("b"));
        if (c.firstKept) {
            EXPECT_EQ(Color("a"), c.firstColor);
        } else {
            EXPECT_TRUE(IsMadeColor(Color("a")));
            EXPECT_NE(Color("a"), "#FFFFFF");
        }
    }
}

TEST_F(AutoColorTest, WithoutSelectionTypesAreFileAndModeAndLooseFixturesKeepTheirColour) {
    // The same file in the modes "Std" and "Ext" makes two types, so m1 must differ from m2 while
    // m2 and m3 agree. Fixtures without a file belong to no type: each keeps its own colour unless
    // that is white or missing.
    AddFixture("m1", "wash.gdtf", "Std");
    AddFixture("m2", "wash.gdtf", "Ext");
    AddFixture("m3", "wash.gdtf", "Ext");
    AddFixture("kept", "", "", "#123456");
    AddFixture("white", "", "", "#FFFFFF");
    AddFixture("none", "");
    Run();
    EXPECT_NE(Color("m1"), Color("m2"));
    EXPECT_EQ(Color("m2"), Color("m3"));
    EXPECT_EQ(Color("kept"), "#123456");
    EXPECT_TRUE(IsMadeColor(Color("white")));
    EXPECT_NE(Color("white"), "#FFFFFF");
    EXPECT_TRUE(IsMadeColor(Color("none")));
    for (const auto& [uuid, fixture] : config.GetScene().fixtures) {
        EXPECT_TRUE(IsMadeColor(fixture.color)) << uuid;
    }
}

TEST_F(AutoColorTest, WithSelectionOnlySelectedChangeAndTheDictionaryWins) {
    AddFixture("dict", "spot.gdtf", "A", "#010101");
    AddFixture("dict2", "spot.gdtf", "A", "#020202");
    AddFixture("other", "wash.gdtf", "A", "#030303");
    AddFixture("loose", "", "", "#040404");
    AddFixture("untouched", "spot.gdtf", "A", "#050505");
    // The selection is given out of order and includes a UUID that names no fixture, which must be
    // passed over.
    config.SetSelectedFixtures({"loose", "dict2", "dict", "other", "gone"});
    std::vector<std::string> asked;
    int calls = 0;
    Run([&](const std::vector<FixtureColorQuery>& queries) {
        ++calls;
        std::vector<std::optional<std::string>> answers;
        for (const FixtureColorQuery& query : queries) {
            asked.push_back(query.typeName + "|" + query.gdtfPath + "|" + query.mode);
            // The answers are matched to the queries by position, so there must be one for each
            // query, with an empty optional where the dictionary knows no colour.
            answers.push_back(query.gdtfPath == "spot.gdtf" ? std::optional<std::string>("#ABCDEF") : std::nullopt);
        }
        return answers;
    });
    // Sorting keeps the test independent of the order in which the types are asked about.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(Color("dict"), "#ABCDEF");
    EXPECT_EQ(Color("dict2"), "#ABCDEF");
    EXPECT_TRUE(IsMadeColor(Color("other")));
    EXPECT_NE(Color("other"), "#030303");
    EXPECT_TRUE(IsMadeColor(Color("loose")));
    EXPECT_NE(Color("loose"), "#040404");
    // This fixture has the same type as the two that took the dictionary colour, but it is not
    // selected and so keeps its own.
    EXPECT_EQ(Color("untouched"), "#050505");
    // One question per type, all at once.
    EXPECT_EQ(calls, 1);
    // Two selected fixtures of the spot type lead to a single question, and "loose" leads to none
    // because it has no file to look up.
    EXPECT_EQ(asked, (std::vector<std::string>{"Type spot.gdtf|spot.gdtf|A", "Type wash.gdtf|wash.gdtf|A"}));
}

TEST_F(AutoColorTest, OneUndoRestoresTheFirstRunsColours) {
    AddFixture("a", "wash.gdtf", "Std");
    AddFixture("b", "");
    AddLayer("Front", "");
    Run();
    // This is a copy and not a reference, because the second run changes the scene in place.
    const MvrScene afterFirst = config.GetScene();
    // The selection makes the second run give new colours; without it the colours from the first
    // run would be kept and there would be no difference to undo.
    config.SetSelectedFixtures({"a", "b"});
    Run();
    EXPECT_NE(config.GetScene(), afterFirst);
    EXPECT_EQ(config.Undo(), "auto color");
    EXPECT_EQ(config.GetScene(), afterFirst);
    // The step of the first run is still there, so the two runs were recorded separately.
    EXPECT_EQ(UndoSteps(), 1u);
}

}  // namespace
