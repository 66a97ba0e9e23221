// The rows of the side panes without windows: layer names and layer edits,
// rigging rows per hanging position with their rounding and red marks, the
// extra-weight setting after an edit, and the summary counts.

#include <gtest/gtest.h>

#include "core/panes/layer_edits.h"
#include "core/panes/rigging_rows.h"
#include "core/panes/summary_counts.h"
#include "core/scene/scene_types.h"

namespace {

// The default weight is above zero, so a fixture made without one does not raise the
// missing-weight mark. An empty position puts it under "Unassigned".
Fixture MakeFixture(const std::string& uuid, const std::string& layer, const std::string& position = "",
                    float kg = 10.0f, const std::string& type = "Wash") {
    Fixture f;
    f.uuid = uuid;
    f.layer = layer;
    f.positionName = position;
    f.weightKg = kg;
    f.typeName = type;
    return f;
}

// The type goes into the function member, which is what CountHoistTypes groups by.
Support MakeHoist(const std::string& uuid, const std::string& layer, const std::string& position = "", float kg = 20.0f,
                  const std::string& type = "") {
    Support s;
    s.uuid = uuid;
    s.layer = layer;
    s.positionName = position;
    s.weightKg = kg;
    s.function = type;
    return s;
}

Layer MakeLayer(const std::string& uuid, const std::string& name) {
    Layer l;
    l.uuid = uuid;
    l.name = name;
    return l;
}

}  // namespace

TEST(LayerPaneNames, NoLayerFirstThenRecordsAndItemLayersInByteOrder) {
    MvrScene scene;
    // The default name is listed even for an empty scene.
    EXPECT_EQ(CollectLayerPaneNames(scene), (std::vector<std::string>{"No Layer"}));

    // "Front" exists only on fixtures and "Back" only as a record, so the list has to draw on
    // both. The fixture with an empty layer adds no name of its own.
    scene.fixtures["f1"] = MakeFixture("f1", "Front");
    scene.fixtures["f2"] = MakeFixture("f2", "Front");
    scene.fixtures["f3"] = MakeFixture("f3", "");
    scene.layers["l1"] = MakeLayer("l1", "Back");
    scene.layers["l2"] = MakeLayer("l2", "No Layer");
    scene.supports["h1"] = MakeHoist("h1", "Rig");
    GroupObject group;
    group.layer = "Groups";
    scene.groupObjects["g"] = group;
    Truss truss;
    truss.layer = "truss";
    scene.trusses["t"] = truss;
    SceneObject object;
    object.layer = "Audio";
    scene.sceneObjects["o"] = object;
    // Upper case before lower case; hoists and groups add nothing; "No Layer"
    // once, first.
    EXPECT_EQ(CollectLayerPaneNames(scene), (std::vector<std::string>{"No Layer", "Audio", "Back", "Front", "truss"}));
}

TEST(LayerEdits, DeleteAndRenameReachEveryKindAndOnlyTheFirstRecord) {
    // Each kind of item has one member on "Front", while "f2" and the record "l2" are on "Back"
    // and must come through both edits unchanged.
    MvrScene scene;
    scene.fixtures["f1"] = MakeFixture("f1", "Front");
    scene.fixtures["f2"] = MakeFixture("f2", "Back");
    scene.supports["h1"] = MakeHoist("h1", "Front");
    Truss truss;
    truss.layer = "Front";
    scene.trusses["t"] = truss;
    SceneObject object;
    object.layer = "Front";
    scene.sceneObjects["o"] = object;
    GroupObject group;
    group.layer = "Front";
    scene.groupObjects["g"] = group;
    scene.layers["l1"] = MakeLayer("l1", "Front");
    scene.layers["l2"] = MakeLayer("l2", "Back");

    // Elements and records are asked for separately, since a layer can have either without the
    // other. Record names are compared with their letter case.
    EXPECT_TRUE(LayerHasElements(scene, "Front"));
    EXPECT_FALSE(LayerHasElements(scene, "Empty"));
    EXPECT_TRUE(HasLayerRecord(scene, "Back"));
    EXPECT_FALSE(HasLayerRecord(scene, "back"));

    // Renaming works on a copy, so that the deletion further down starts from the same scene.
    MvrScene renamed = scene;
    RenameLayerAndElements(renamed, "Front", "Stage");
    EXPECT_EQ(renamed.fixtures["f1"].layer, "Stage");
    EXPECT_EQ(renamed.fixtures["f2"].layer, "Back");
    EXPECT_EQ(renamed.supports["h1"].layer, "Stage");
    EXPECT_EQ(renamed.trusses["t"].layer, "Stage");
    EXPECT_EQ(renamed.sceneObjects["o"].layer, "Stage");
    // Groups follow the rename and the deletion although the pane's name list leaves them out.
    EXPECT_EQ(renamed.groupObjects["g"].layer, "Stage");
    EXPECT_EQ(renamed.layers["l1"].name, "Stage");
    // The record keeps its uuid, so its key in the map stays right.
    EXPECT_EQ(renamed.layers["l1"].uuid, "l1");

    DeleteLayerAndElements(scene, "Front");
    EXPECT_EQ(scene.fixtures.size(), 1u);
    EXPECT_TRUE(scene.fixtures.count("f2"));
    EXPECT_TRUE(scene.supports.empty());
    EXPECT_TRUE(scene.trusses.empty());
    EXPECT_TRUE(scene.sceneObjects.empty());
    EXPECT_TRUE(scene.groupObjects.empty());
    EXPECT_EQ(scene.layers.size(), 1u);
    EXPECT_TRUE(scene.layers.count("l2"));

    // A layer without a record: its items go, the records stay.
    scene.fixtures["f3"] = MakeFixture("f3", "Loose");
    DeleteLayerAndElements(scene, "Loose");
    EXPECT_FALSE(scene.fixtures.count("f3"));
    EXPECT_EQ(scene.layers.size(), 1u);
}

TEST(LayerEdits, NewRecordsAreUniqueAndEmpty) {
    MvrScene scene;
    const std::string first = AddLayerRecord(scene, "A");
    const std::string second = AddLayerRecord(scene, "B");
    EXPECT_NE(first, second);
    // rfind with position 0 tests for a prefix; the size check after it makes sure something
    // follows "layer_".
    EXPECT_EQ(first.rfind("layer_", 0), 0u);
    EXPECT_GT(first.size(), std::string("layer_").size());
    // The returned uuid is also the key under which the record is stored. Reading through
    // operator[] would add an empty record if the key were wrong, and this comparison would then
    // fail.
    EXPECT_EQ(scene.layers[first].uuid, first);
    EXPECT_EQ(scene.layers[first].name, "A");
    EXPECT_TRUE(scene.layers[first].color.empty());
    EXPECT_TRUE(IsDefaultLayerName("No Layer"));
    EXPECT_TRUE(IsDefaultLayerName(""));
    // The default name is matched exactly, letter case included, while an empty name counts as
    // default too.
    EXPECT_FALSE(IsDefaultLayerName("no layer"));
}

TEST(RiggingRows, RoundedTotals) {
    struct Case {
        float total;
        float rounded;
    };
    // The table fits adding 5 percent and then rounding up to a multiple of 5: 101 becomes 106.05
    // and then 110, and 95.24 becomes 100.002 and then 105. 100 must end at 105 exactly, so a tiny
    // float excess may not push it up another step.
    const Case cases[] = {{100.0f, 105.0f}, {101.0f, 110.0f}, {0.0f, 0.0f},
                          {4.0f, 5.0f},     {95.24f, 105.0f}, {1000.0f, 1050.0f}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(RoundedRiggingTotal(c.total), c.rounded) << c.total;
    }
}

TEST(RiggingRows, PositionsCountsWeightsAndMarks) {
    MvrScene scene;
    scene.fixtures["a"] = MakeFixture("a", "", "LX1", 60.0f);
    // A weight of 0 counts as missing: the fixture is still counted, adds nothing to the total and
    // marks its row.
    scene.fixtures["b"] = MakeFixture("b", "", "LX1", 0.0f);
    // Differs from "LX1" in letter case alone and must get a row of its own.
    scene.fixtures["c"] = MakeFixture("c", "", "lx1", 40.0f);
    scene.fixtures["d"] = MakeFixture("d", "", "", 25.0f);
    Truss truss;
    truss.positionName = "LX1";
    truss.weightKg = 20.0f;
    scene.trusses["t"] = truss;
    scene.supports["h"] = MakeHoist("h", "", "LX1", 20.0f);

    PositionExtraWeights extra;
    // The key is matched with its letter case, so this weight belongs to the "lx1" row and not to
    // "LX1".
    extra["lx1"] = {1.0f, PositionExtraWeightSource::AutoUnvalidated};
    extra["Nowhere"] = {50.0f, PositionExtraWeightSource::Manual};
    const std::vector<PositionWeightRow> rows = BuildPositionWeightRows(scene, extra);
    ASSERT_EQ(rows.size(), 3u);
    // Byte order: "LX1" < "Unassigned" < "lx1"; no row for "Nowhere".
    EXPECT_EQ(rows[0].position, "LX1");
    EXPECT_EQ(rows[1].position, "Unassigned");
    EXPECT_EQ(rows[2].position, "lx1");

    const PositionWeightRow& lx1 = rows[0];
    EXPECT_EQ(lx1.fixtureCount, 2);
    EXPECT_EQ(lx1.trussCount, 1);
    EXPECT_EQ(lx1.hoistCount, 1);
    // Fixtures 60 + 0, truss 20 and hoist 20 make 100, which rounds to 105.
    EXPECT_FLOAT_EQ(lx1.TotalKg(), 100.0f);
    EXPECT_FLOAT_EQ(lx1.RoundedTotalKg(), 105.0f);
    EXPECT_TRUE(lx1.fixtureWeightMissing);
    EXPECT_FALSE(lx1.trussWeightMissing);
    EXPECT_FALSE(lx1.hoistWeightMissing);
    EXPECT_TRUE(lx1.NeedsAttention());

    EXPECT_FLOAT_EQ(rows[2].extraKg, 1.0f);
    EXPECT_TRUE(rows[2].extraAutoUnvalidated);
    // No weight is missing in this row; the unvalidated automatic extra weight is enough to call
    // for attention.
    EXPECT_TRUE(rows[2].NeedsAttention());
    // 40 + 1 = 41, with 5 percent 43.05, rounded up to 45.
    EXPECT_FLOAT_EQ(rows[2].RoundedTotalKg(), 45.0f);
    EXPECT_FALSE(rows[1].NeedsAttention());

    // Extra weights alone do not create rows; a row needs an item hanging at the position.
    EXPECT_TRUE(BuildPositionWeightRows(MvrScene{}, extra).empty());
}

// A position the file never declares is named by its reference, a UUID:
// the rigging rows show it blank as the tables' Hang Pos does, and keep the
// reference as the row's key (the extra weights are stored under it).
TEST(RiggingRows, APositionWithoutANameShowsBlankAsInTheTables) {
    const std::string undeclared = "4844491c-9b0d-11f0-a3e9-dc567b68abae";
    const std::string declared = "11111111-2222-3333-4444-555555555555";
    struct Case {
        const char* what;
        std::string position;
        std::string positionName;
        std::string shown;
    };
    // The name is blanked when it equals the item's own position reference, whatever its letter
    // case. A name that happens to be the uuid of another position is shown as it stands, and an
    // item with neither gets "Unassigned".
    const Case cases[] = {
        {"a declared position", declared, "Truss 1", "Truss 1"},
        {"an undeclared position", undeclared, undeclared, ""},
        {"written in capitals by the file", undeclared, "4844491C-9B0D-11F0-A3E9-DC567B68ABAE", ""},
        {"a name that is another position's uuid", declared, undeclared, undeclared},
        {"no position", "", "", "Unassigned"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MvrScene scene;
        Fixture fixture = MakeFixture("f", "", c.positionName);
        fixture.position = c.position;
        scene.fixtures["f"] = fixture;
        Support hoist = MakeHoist("h", "", c.positionName);
        hoist.position = c.position;
        scene.supports["h"] = hoist;
        const std::vector<PositionWeightRow> rows = BuildPositionWeightRows(scene, {});
        // The fixture and the hoist hang at the same position and have to share one row.
        ASSERT_EQ(rows.size(), 1u);
        // The key keeps the stored name even where the shown name is blank, so extra weights can
        // still be found by it.
        EXPECT_EQ(rows[0].position, PositionNameOrUnassigned(c.positionName));
        EXPECT_EQ(rows[0].fixtureCount, 1);
        EXPECT_EQ(rows[0].hoistCount, 1);
        EXPECT_EQ(rows[0].shownName, c.shown);
        // One rule names a position in the tables and in the pane.
        if (!c.positionName.empty()) {
            // Left out for an empty name, where the pane shows "Unassigned" by a rule of its own.
            EXPECT_EQ(ShownPositionName(c.position, c.positionName), c.shown);
        }
    }
}

TEST(RiggingRows, ExtraWeightEditsOfTheSetting) {
    struct Case {
        const char* name;
        std::optional<std::string> before;
        float kg;
        std::string after;
    };
    // Results are compared as text, so compact JSON with sorted keys is part of what is expected.
    // An edit marks the entry as manual even if the 12 kg do not change, 0.00005 kg counts as zero
    // and removes the entry, and "LX2" is left alone when "LX1" goes.
    const Case cases[] = {
        {"new entry", std::nullopt, 25.0f, R"({"LX1":{"source":"manual","valueKg":25.0}})"},
        {"zero removes", R"({"LX1":{"source":"manual","valueKg":25.0}})", 0.0f, "{}"},
        {"near zero removes", R"({"LX1":{"source":"manual","valueKg":25.0},"LX2":{"source":"manual","valueKg":1.0}})",
         0.00005f, R"({"LX2":{"source":"manual","valueKg":1.0}})"},
        {"automatic becomes manual", R"({"LX1":{"source":"auto_unvalidated","valueKg":12.0}})", 12.0f,
         R"({"LX1":{"source":"manual","valueKg":12.0}})"},
        {"not JSON starts empty", "not json", 5.0f, R"({"LX1":{"source":"manual","valueKg":5.0}})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ApplyExtraWeightEdit(c.before, "LX1", c.kg), c.after) << c.name;
    }
}

TEST(SummaryCounts, TypesModelsNamesAndColours) {
    MvrScene scene;
    scene.fixtures["1"] = MakeFixture("1", "", "", 1.0f, "Spot");
    scene.fixtures["2"] = MakeFixture("2", "", "", 1.0f, "Spot");
    scene.fixtures["3"] = MakeFixture("3", "", "", 1.0f, "Spot");
    // The colour sits on the second of three "Spot" fixtures, so the row must take the first
    // colour that is not empty and not simply that of the first fixture.
    scene.fixtures["2"].color = "#112233";
    // A fixture without a type gets a row with an empty name, which sorts first.
    scene.fixtures["4"] = MakeFixture("4", "", "", 1.0f, "");
    scene.fixtures["5"] = MakeFixture("5", "", "", 1.0f, "Beam");
    // The second argument names the hidden types; types not in it come back as visible.
    const std::vector<FixtureTypeSummaryRow> rows = SummarizeFixtureTypes(scene, {"Beam"});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].typeName, "");
    EXPECT_EQ(rows[0].count, 1);
    EXPECT_EQ(rows[1].typeName, "Beam");
    EXPECT_FALSE(rows[1].visible);
    EXPECT_EQ(rows[2].typeName, "Spot");
    EXPECT_EQ(rows[2].count, 3);
    EXPECT_EQ(rows[2].color, "#112233");
    EXPECT_TRUE(rows[2].visible);

    EXPECT_EQ(FirstFixtureTypeColor(scene, "Spot"), "#112233");
    EXPECT_EQ(FirstFixtureTypeColor(scene, "Beam"), "");
    // The return value is the number of fixtures changed, including the one that already had a
    // colour.
    EXPECT_EQ(SetFixtureTypeColor(scene, "Spot", "#ABCDEF"), 3);
    EXPECT_EQ(scene.fixtures["1"].color, "#ABCDEF");
    EXPECT_EQ(scene.fixtures["5"].color, "");

    // Fixtures whose GDTF is missing count under its file's name, and the
    // colour and visibility of that row reach them.
    scene.fixtures["6"] = MakeFixture("6", "", "", 1.0f, "");
    scene.fixtures["6"].gdtfSpec = "Robe Lighting@Robin Spiider.gdtf";
    // The copy keeps the uuid "6" under the key "7", so a count of 2 shows that map entries are
    // counted and not distinct uuids.
    scene.fixtures["7"] = scene.fixtures["6"];
    const std::vector<FixtureTypeSummaryRow> withMissing =
        SummarizeFixtureTypes(scene, {"Robe Lighting@Robin Spiider"});
    ASSERT_EQ(withMissing.size(), 4u);
    // The row is named after the file without its ".gdtf" ending and sorts between "Beam" and
    // "Spot".
    EXPECT_EQ(withMissing[2].typeName, "Robe Lighting@Robin Spiider");
    EXPECT_EQ(withMissing[2].count, 2);
    EXPECT_FALSE(withMissing[2].visible);
    EXPECT_EQ(withMissing[0].count, 1);  // the fixture without a type or file
    EXPECT_EQ(SetFixtureTypeColor(scene, "Robe Lighting@Robin Spiider", "#010203"), 2);
    EXPECT_EQ(FirstFixtureTypeColor(scene, "Robe Lighting@Robin Spiider"), "#010203");
    // Fixture "4" has neither a type nor a file, so colouring the row of the missing file must not
    // reach it.
    EXPECT_EQ(scene.fixtures["4"].color, "");

    scene.supports["a"] = MakeHoist("a", "");
    scene.supports["b"] = MakeHoist("b", "");
    scene.supports["c"] = MakeHoist("c", "", "", 1.0f, "Chain");
    EXPECT_EQ(CountHoistTypes(scene), (std::map<std::string, int>{{"Chain", 1}, {"Hoist", 2}}));
    Truss t1, t2;
    t1.model = "F34";
    scene.trusses["t1"] = t1;
    scene.trusses["t2"] = t2;
    EXPECT_EQ(CountTrussModels(scene), (std::map<std::string, int>{{"", 1}, {"F34", 1}}));
    SceneObject o;
    o.name = "Screen";
    scene.sceneObjects["o1"] = o;
    scene.sceneObjects["o2"] = o;
    EXPECT_EQ(CountSceneObjectNames(scene), (std::map<std::string, int>{{"Screen", 2}}));
}
