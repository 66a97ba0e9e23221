// What a rider import builds besides trusses: fixtures with types, names and
// ids, screens, pipes and hoists, and where it places them. Run against a
// temporary library whose fixtures dictionary a test may fill.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../dictionaries/dictionary_test_library.h"
#include "core/base/logger.h"
#include "core/config/config_manager.h"
#include "core/rider/rider_fixture_order.h"
#include "core/rider/rider_fixture_types.h"
#include "core/rider/rider_import_state.h"
#include "core/rider/rider_importer.h"
#include "core/rider/rider_items.h"
#include "core/rider/rider_pipes_hoists.h"
#include "core/rider/rider_placement.h"
#include "core/rider/rider_position_geometry.h"
#include "core/scene/rigging.h"
#include "core/scene/scene_types.h"
#include "gdtf_test_archives.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// A GDTF mode: its name and the attributes of its channels.
struct TestMode {
    // Goes unescaped into the Name attribute of the mode, so it has to be plain text. A fixture
    // picks its mode by this name in gdtfMode.
    std::string name;
    // The order matters: MakeGdtf numbers the channels by their place in this list, so four
    // attributes make a mode of four channels.
    std::vector<std::string> channels;
};

// Sets up a temporary library, a logger and an empty scene for each test. The scene and the
// settings belong to the one ConfigManager of the process, not to the fixture, so whatever a test
// leaves there would reach the next one; that is why they are cleared both before and after.
class RiderFixturesTest : public dictionarytest::DictionaryLibraryTest {
protected:
    // A reference to the process-wide instance; a test that sets a value here changes what the
    // importer reads.
    ConfigManager& config = ConfigManager::Get();
    // The logger gets this stream in SetUp, so it may be closed only after the logger has shut
    // down.
    std::FILE* errors = std::tmpfile();
    std::unique_ptr<Logger> log;  // made once the private temporary folder exists

    // The order counts: the base class provides dir, the log folder lies under it, and the logger
    // opens its file in that folder.
    void SetUp() override {
        DictionaryLibraryTest::SetUp();
        fs::create_directories(dir / "log");
        log = std::make_unique<Logger>(dir / "log", errors);
        ClearAll();
    }
    // Takes things down in reverse: the logger stops before its stream is closed, and the base
    // class comes last because the log file lives in its temporary folder.
    void TearDown() override {
        ClearAll();
        log->Shutdown();
        std::fclose(errors);
        DictionaryLibraryTest::TearDown();
    }
    // Brings the scene, the undo history and the rider settings back to the start. Values are
    // removed rather than set, so the importer sees them as absent and uses its defaults. A test
    // that adds another setting key has to add it to this list.
    void ClearAll() {
        config.GetScene().Clear();
        config.ClearHistory();
        for (const char* key : {"rider_layer_mode", "rider_autopatch", "ui_distance_unit_system", "rider_lx1_margin"})
            config.RemoveValue(key);
    }
    MvrScene& Scene() { return config.GetScene(); }

    // A fatal assertion leaves only the function it stands in, so after a failed import the
    // calling test still runs on and reports its own mismatches too.
    void Import(const std::string& text) { ASSERT_TRUE(RiderImporter::ImportText(text, {}, *log)); }

    // The fixtures of the scene by x, then name.
    std::vector<Fixture> Fixtures() const {
        // Holds copies, so the result stays as it was when a later import changes the scene.
        std::vector<Fixture> list;
        for (const auto& [uuid, fixture] : ConfigManager::Get().GetScene().fixtures)
            list.push_back(fixture);
        // The scene keys its fixtures by uuid, which says nothing about place, so tests that check
        // neighbours or numbering need this order. Fixtures with equal x fall back to the name to
        // keep the result stable.
        std::sort(list.begin(), list.end(), [](const Fixture& a, const Fixture& b) {
            if (a.transform.o[0] != b.transform.o[0])
                return a.transform.o[0] < b.transform.o[0];
            return a.name < b.name;
        });
        return list;
    }
    std::vector<Support> Hoists() const {
        std::vector<Support> list;
        for (const auto& [uuid, hoist] : ConfigManager::Get().GetScene().supports)
            list.push_back(hoist);
        // Compares names as text, so "LX1 2" comes before "LX2 1" and the hoists of one position
        // stay together. Hoists with the same name are told apart by their y.
        std::sort(list.begin(), list.end(), [](const Support& a, const Support& b) {
            if (a.name != b.name)
                return a.name < b.name;
            return a.transform.o[1] < b.transform.o[1];
        });
        return list;
    }
    // Searches by name because layers are keyed by an id that may differ from it, as with "No
    // Layer" under "layer_default". Returns a pointer into the scene, valid only while that layer
    // exists, or null when no layer has the name.
    const Layer* LayerNamed(const std::string& name) {
        for (const auto& [key, layer] : Scene().layers) {
            if (layer.name == name)
                return &layer;
        }
        return nullptr;
    }

    // A minimal GDTF: type name, modes with channels, weight and power.
    std::string MakeGdtf(const std::string& fileName, const std::string& typeName, const std::vector<TestMode>& modes,
                         float weight = 0.0f, float power = 0.0f) {
        std::string content;
        // With both values at 0 the whole block is left out, so the type then states no weight or
        // power at all instead of stating zero.
        if (weight > 0.0f || power > 0.0f) {
            content += "<PhysicalDescriptions><Properties>";
            if (weight > 0.0f)
                content += "<Weight Value=\"" + std::to_string(weight) + "\"/>";
            if (power > 0.0f)
                content += "<PowerConsumption Value=\"" + std::to_string(power) + "\"/>";
            content += "</Properties></PhysicalDescriptions>";
        }
        content += "<DMXModes>";
        for (const TestMode& mode : modes) {
            content += "<DMXMode Name=\"" + mode.name + "\"><DMXChannels>";
            // Starts again at 1 for each mode and rises by one per channel. Dimmer, Red, Green and
            // Blue get offsets 1 to 4, which is the footprint the patch test counts on.
            int offset = 1;
            for (const std::string& attribute : mode.channels)
                content += "<DMXChannel Offset=\"" + std::to_string(offset++) + "\"><LogicalChannel Attribute=\"" +
                           attribute + "\"/></DMXChannel>";
            content += "</DMXChannels></DMXMode>";
        }
        content += "</DMXModes>";
        const fs::path path = dir / "gdtf" / fileName;
        fs::create_directories(path.parent_path());
        // EXPECT rather than ASSERT, because the fatal form can't be used in a function that
        // returns a value.
        EXPECT_TRUE(gdtftest::WriteZip(
            path, {{"description.xml", gdtftest::GdtfDescription("Name=\"" + typeName + "\"", content)}}));
        return path.string();
    }

    // Entries as JSON object members: "\"Name\": {\"file\": ...}".
    void WriteFixturesDictionary(const std::string& members) {
        // Adds the outer braces itself, so callers pass only the members, separated by commas.
        // Call it before the import or the items that should find the entries.
        ASSERT_TRUE(testsupport::WriteFileBytes(UserFixturesPath(),
                                                dictionarytest::DictionaryText("fixtures", "{" + members + "}")));
    }

    // The log so far; the logger takes no more lines afterwards.
    std::string Log() {
        // Shutting down first makes sure the file is complete before it is read. TearDown shuts
        // the logger down again, so a second call has to be harmless.
        log->Shutdown();
        return testsupport::ReadFileBytes(dir / "log" / "corvalume.log");
    }
};

// Keeps the order it is given; passing the result of Fixtures() yields rising values.
std::vector<float> Xs(const std::vector<Fixture>& fixtures) {
    std::vector<float> xs;
    for (const Fixture& f : fixtures)
        xs.push_back(f.transform.o[0]);
    return xs;
}

// --- The whole import ------------------------------------------------------

TEST_F(RiderFixturesTest, FixturesSpreadAlongTheirTrussWithNamesAndIds) {
    // The heading gives the margin and then depth and height in metres. The 12 m truss is centred,
    // from -6000 to 6000; 500 off at each end leaves 11000 for the 11 gaps between 12 fixtures, so
    // they stand 1000 apart from -5500 to 5500.
    Import("LX1 [0.5] (2.5, 7):\n12 Spot 575\nRIGGING\n1 truss 40x40 12m para LX1");
    std::vector<float> trussX;
    for (const auto& [uuid, truss] : Scene().trusses) {
        trussX.push_back(truss.transform.o[0]);
        EXPECT_FLOAT_EQ(truss.transform.o[1], 2500.0f);
        EXPECT_FLOAT_EQ(truss.transform.o[2], 7000.0f);
    }
    std::sort(trussX.begin(), trussX.end());
    // The 12 m run is made of four 3 m pieces, and each x is where a piece starts, so the last one
    // at 3000 reaches the end at 6000.
    EXPECT_EQ(trussX, (std::vector<float>{-6000, -3000, 0, 3000}));

    const std::vector<Fixture> fixtures = Fixtures();
    ASSERT_EQ(fixtures.size(), 12u);
    for (std::size_t i = 0; i < fixtures.size(); ++i) {
        const Fixture& f = fixtures[i];
        SCOPED_TRACE(f.name);
        EXPECT_NEAR(f.transform.o[0], -5500.0f + 1000.0f * static_cast<float>(i), 0.01f);
        EXPECT_FLOAT_EQ(f.transform.o[1], 2300.0f);  // a spot hangs behind the truss by half its 400 depth
        EXPECT_FLOAT_EQ(f.transform.o[2], 7000.0f);
        // In an empty scene the first type gets the ids from 101 on. Ids, units and name suffixes
        // all rise with x, which is why the index of the sorted list can stand for them.
        EXPECT_EQ(f.fixtureIdNumeric, 101 + static_cast<int>(i));
        EXPECT_EQ(f.unitNumber, 1 + static_cast<int>(i));
        EXPECT_EQ(f.name, "Spot 575 " + std::to_string(i + 1));
        EXPECT_EQ(f.typeName, "Spot 575");
        EXPECT_EQ(f.category, "Spot");
        // Tells that the category was derived and not set by the user or the dictionary; the
        // reason then names the hint that decided it.
        EXPECT_EQ(f.categorySource, "AutoFallback");
        EXPECT_EQ(f.categoryReason, "name hint typeName");
        EXPECT_EQ(f.layer, "pos LX1");
        EXPECT_EQ(f.positionName, "LX1");
    }
    EXPECT_NE(LayerNamed("pos LX1"), nullptr);
}

TEST_F(RiderFixturesTest, WithoutTrussFixturesTakeTheBridgeSettings) {
    // With no truss there is no span to fill, so the fixtures stand 500 apart around x 0, and
    // depth and height come from the settings of the first bridge.
    Import("LX1:\n3 Spot 575");
    const std::vector<Fixture> fixtures = Fixtures();
    ASSERT_EQ(fixtures.size(), 3u);
    EXPECT_EQ(Xs(fixtures), (std::vector<float>{-500, 0, 500}));
    for (const Fixture& f : fixtures) {
        EXPECT_FLOAT_EQ(f.transform.o[1], -2000.0f - 200.0f);  // bridge 1 depth, behind by half of 400
        EXPECT_FLOAT_EQ(f.transform.o[2], 10000.0f);
    }
}

TEST_F(RiderFixturesTest, IdsStartAfterTheHundredsInUseAndUnitsAfterTheTypesOwn) {
    Fixture old;
    old.uuid = "old-1";
    old.name = "Spot 7";
    old.typeName = "Spot";
    // The highest id decides where new ones start: 230 lies in the two hundreds, so the first new
    // type begins at 301 and the second at 401. Each type gets a hundred of its own.
    old.fixtureIdNumeric = 230;
    Scene().fixtures[old.uuid] = old;
    Import("LX1:\n2 Spot\n3 Wash");
    std::map<std::string, std::vector<Fixture>> byType;
    for (const Fixture& f : Fixtures()) {
        if (f.uuid != "old-1")
            byType[f.typeName].push_back(f);
    }
    // The existing fixture was left out above, so these counts cover only what the import added.
    ASSERT_EQ(byType["Spot"].size(), 2u);
    ASSERT_EQ(byType["Wash"].size(), 3u);
    std::vector<int> spotIds, washIds;
    std::vector<std::string> spotNames;
    for (const Fixture& f : byType["Spot"]) {
        spotIds.push_back(f.fixtureIdNumeric);
        spotNames.push_back(f.name);
    }
    for (const Fixture& f : byType["Wash"])
        washIds.push_back(f.fixtureIdNumeric);
    std::sort(spotIds.begin(), spotIds.end());
    std::sort(washIds.begin(), washIds.end());
    std::sort(spotNames.begin(), spotNames.end());
    EXPECT_EQ(spotIds, (std::vector<int>{301, 302}));
    EXPECT_EQ(washIds, (std::vector<int>{401, 402, 403}));
    // The numbers in names go on per type from the highest one found: "Spot 7" is in the scene, so
    // the new ones are 8 and 9.
    EXPECT_EQ(spotNames, (std::vector<std::string>{"Spot 8", "Spot 9"}));
    // An import only adds: what was in the scene before keeps its name and id.
    EXPECT_EQ(Scene().fixtures.at("old-1").name, "Spot 7");
    EXPECT_EQ(Scene().fixtures.at("old-1").fixtureIdNumeric, 230);
}

TEST_F(RiderFixturesTest, PlacementByCategoryOnATrussPosition) {
    // Depth 3 and height 8 are metres. The truss has a 40 by 40 section, so the offsets checked
    // below are half of that, 200.
    Import("LX1 (3, 8):\n1 Wash\n1 Spot\n1 Blinder\nRIGGING\n1 truss 40x40 6m para LX1");
    std::map<std::string, Fixture> byType;
    for (const Fixture& f : Fixtures())
        byType[f.typeName] = f;
    // The wash goes in front of the truss at 3000 + 200, the spot behind it at 3000 - 200. The
    // blinder shares the spot's depth but sits 200 higher.
    const struct {
        const char* type;
        float y;
        float z;
    } rows[] = {{"Wash", 3200, 8000}, {"Spot", 2800, 8000}, {"Blinder", 2800, 8200}};
    for (const auto& row : rows) {
        ASSERT_TRUE(byType.count(row.type)) << row.type;
        EXPECT_FLOAT_EQ(byType[row.type].transform.o[1], row.y) << row.type;
        EXPECT_FLOAT_EQ(byType[row.type].transform.o[2], row.z) << row.type;
    }
}

TEST_F(RiderFixturesTest, NothingInTheSceneIsLostAndAccentsKeepTheirBytes) {
    // The literal is split after the last escape because a hex escape takes in every hex digit
    // that follows; the "e" of "ejo" would otherwise become part of it.
    Import("LX1:\n2 Foco A\xC3\xB1"
           "ejo");
    const std::vector<Fixture> fixtures = Fixtures();
    ASSERT_EQ(fixtures.size(), 2u);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // name begins with the text. The number that follows is left open.
    EXPECT_EQ(fixtures[0].name.rfind("Foco A\xC3\xB1"
                                     "ejo ",
                                     0),
              0u)
        << fixtures[0].name;
    EXPECT_EQ(fixtures[0].typeName, "Foco A\xC3\xB1"
                                    "ejo");
    // Takes effect from the next import on, which then names the layer "fix " plus the type
    // instead of "pos " plus the position. The third fixture joins the first two, as a second
    // import doesn't empty the scene.
    config.SetValue("rider_layer_mode", "type");
    Import("LX2:\n1 Foco A\xC3\xB1"
           "ejo");
    EXPECT_NE(LayerNamed("fix Foco A\xC3\xB1"
                         "ejo"),
              nullptr);
    EXPECT_EQ(Scene().fixtures.size(), 3u);
}

// --- The side and floor rows ------------------------------------------------

// A state over the scene for running the two stages on it directly.
class RiderStageTest : public RiderFixturesTest {
protected:
    // Built with the test object, before SetUp runs. It works on the configured scene, so objects
    // made through it show up in Scene() and the reverse. The base class members exist by then,
    // which the call to Scene() relies on.
    rider::RiderImportState state{Scene()};

    void SetUp() override {
        RiderFixturesTest::SetUp();
        // Can't be given at construction, since the logger is made only in the base SetUp.
        state.logger = log.get();
    }
    // Puts a truss straight into the scene, without an import. For a bridge, x is its left end:
    // -6000 with length 12000 spans to 6000.
    void AddTruss(const std::string& position, float x, float y, float z, float length) {
        Truss truss;
        // Numbered by the size of the map, so ids stay unique as long as no truss is removed in
        // between.
        truss.uuid = "truss-" + std::to_string(Scene().trusses.size());
        truss.positionName = position;
        truss.lengthMm = length;
        truss.widthMm = 400.0f;
        truss.transform.o = {x, y, z};
        Scene().trusses[truss.uuid] = truss;
    }
    // Stands in for a line of text under a heading: the position is set first because
    // BuildFixtureLine files the new fixtures under the current one. Nothing is placed until
    // RunStages.
    void Items(const std::string& position, int count, const std::string& text) {
        state.currentPosition = position;
        rider::BuildFixtureLine(state, count, text);
    }
    // Placement goes first and identities second, so that numbering can follow the places. A test
    // that looks only at created items can leave this out.
    void RunStages() {
        rider::PlaceImportedObjects(state);
        rider::AssignFixtureIdentities(state);
    }
    // (x, y, z) of the new fixtures of a type, by x then y.
    std::vector<std::array<float, 3>> Places(const std::string& type) {
        std::vector<std::array<float, 3>> places;
        for (const auto& [uuid, f] : Scene().fixtures) {
            if (f.typeName == type)
                places.push_back(f.transform.o);
        }
        std::sort(places.begin(), places.end());
        return places;
    }
};

TEST_F(RiderStageTest, SideRowsBesideTheBridgesAndSmokeOnTheFloor) {
    // Spans -6000 to 6000. The side rows stand 500 outside these ends and the floor row 500 inside
    // them.
    AddTruss("LX1", -6000, 0, 8000, 12000);
    Items("LX SIDES", 4, "Side Spot");
    Items("FLOOR", 5, "Hazer");
    RunStages();
    // Four fixtures split two and two. Each row starts at y 1000 and goes on in steps of 500, at a
    // height of 1000.
    EXPECT_EQ(Places("Side Spot"),
              (std::vector<std::array<float, 3>>{
                  {-6500, 1000, 1000}, {-6500, 1500, 1000}, {6500, 1000, 1000}, {6500, 1500, 1000}}));
    // Five don't split evenly and the left side takes the extra one, so y runs to 2000 on the left
    // and to 1500 on the right. The floor means z 0.
    EXPECT_EQ(Places("Hazer"),
              (std::vector<std::array<float, 3>>{
                  {-5500, 1000, 0}, {-5500, 1500, 0}, {-5500, 2000, 0}, {5500, 1000, 0}, {5500, 1500, 0}}));
    for (const auto& [uuid, f] : Scene().fixtures) {
        if (f.typeName == "Side Spot") {
            // Without a side truss the row has a layer of its own, "pos SIDES", although the
            // position is called "LX SIDES".
            EXPECT_EQ(f.layer, "pos SIDES");
        }
    }
    EXPECT_NE(LayerNamed("pos SIDES"), nullptr);
}

TEST_F(RiderStageTest, SideRowsWithoutAnyTruss) {
    // With no truss to measure, the rows stand at x -3500 and 3500, the same as 500 outside a
    // stage of 6000. Of three fixtures two go left.
    Items("LX SIDES", 3, "Side Spot");
    RunStages();
    EXPECT_EQ(Places("Side Spot"),
              (std::vector<std::array<float, 3>>{{-3500, 1000, 1000}, {-3500, 1500, 1000}, {3500, 1000, 1000}}));
}

TEST_F(RiderStageTest, SideFixturesFollowSideTrussesAndKeepTheirLayer) {
    // Trusses at this position run along y from their start, so each covers y 0 to 6000 at a fixed
    // x.
    AddTruss("LX SIDES", -7000, 0, 6500, 6000);
    AddTruss("LX SIDES", 7000, 0, 6500, 6000);
    // The margin is in metres and applies to side trusses too: 500 off each end leaves the
    // fixtures at y 500 and 5500. Height and x are those of the truss.
    config.SetFloat("rider_lx1_margin", 0.5f);
    Items("LX SIDES", 4, "Side Spot");
    RunStages();
    EXPECT_EQ(Places("Side Spot"),
              (std::vector<std::array<float, 3>>{
                  {-7000, 500, 6500}, {-7000, 5500, 6500}, {7000, 500, 6500}, {7000, 5500, 6500}}));
    for (const auto& [uuid, f] : Scene().fixtures)
        EXPECT_EQ(f.layer, "pos LX SIDES");
}

// --- Order along a position -------------------------------------------------

TEST(RiderFixtureOrder, SymmetricTypeSequences) {
    // The input letters are types in listing order. Where the counts allow it the result reads the
    // same both ways, as in ABAABA. Odd counts can't all mirror: AABBBD has one B and one D too
    // many, so its middle is uneven while both ends are still A. Two single types stay as listed.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"AAAABB", "ABAABA"}, {"SSSSWW", "SWSSWS"},
        {"AABBBD", "ABBDBA"}, {"AAABBDD", "ABDADBA"},
        {"AAA", "AAA"},       {"", ""},
        {"A", "A"},           {"AB", "AB"},
    };
    for (const auto& [types, expected] : cases) {
        // Sized once and never grown, because the list below holds pointers into it.
        std::vector<Fixture> store(types.size());
        std::vector<Fixture*> list;
        for (std::size_t i = 0; i < types.size(); ++i) {
            store[i].typeName = std::string(1, types[i]);
            // The uuid carries the input index, so the check further down can read back where each
            // fixture came from.
            store[i].uuid = std::to_string(i);
            list.push_back(&store[i]);
        }
        const std::vector<Fixture*> ordered = rider::SymmetricTypeOrder(list);
        std::string sequence;
        for (const Fixture* f : ordered)
            sequence += f->typeName;
        EXPECT_EQ(sequence, expected) << types;
        // Fixtures of one type keep their input order.
        std::map<std::string, int> last;
        for (const Fixture* f : ordered) {
            const int index = std::stoi(f->uuid);
            // The first fixture of a type is compared with -1, so index 0 passes; after that each
            // index must be higher than the last one seen for the same type.
            EXPECT_GT(index, last.count(f->typeName) ? last[f->typeName] : -1) << types;
            last[f->typeName] = index;
        }
    }
}

TEST_F(RiderStageTest, SpreadBetweenTheMarginsOfTheSpan) {
    std::vector<Fixture> store(4);
    std::vector<Fixture*> list;
    for (std::size_t i = 0; i < store.size(); ++i) {
        store[i].uuid = "f" + std::to_string(i);
        store[i].typeName = "A";
        list.push_back(&store[i]);
    }
    // Places the first n fixtures and collects the x handed to the callback. The values keep the
    // order of the calls, which the overlapping case needs.
    const auto spread = [&](const std::string& position, std::size_t n) {
        std::vector<float> xs;
        rider::PlaceFixturesAlongPosition(state, position, std::vector<Fixture*>(list.begin(), list.begin() + n),
                                          [&](Fixture*, float x, float, float, float) { xs.push_back(x); });
        return xs;
    };
    // The first two values are the ends in x and the next two are y and z. The key is the position
    // name; "NONE" gets no entry on purpose, to reach the case without a span.
    state.spans["WIDE"] = {-6000, 6000, 0, 0, 400, true};
    state.spans["SHORT"] = {0, 300, 0, 0, 400, true};
    // A single fixture goes to the middle of the span, or to 0 when there is none.
    EXPECT_EQ(spread("WIDE", 1), (std::vector<float>{0}));
    EXPECT_EQ(spread("NONE", 1), (std::vector<float>{0}));
    const std::vector<float> four = spread("WIDE", 4);
    ASSERT_EQ(four.size(), 4u);
    // With no margin set, 200 is kept free at each end. That leaves 11600 for three gaps of
    // 3866.67, so the second fixture lands at -1933.33.
    EXPECT_FLOAT_EQ(four[0], -5800.0f);
    EXPECT_NEAR(four[1], -1933.33f, 0.01f);
    EXPECT_FLOAT_EQ(four[3], 5800.0f);
    // Without a span the row is centred on 0 with 500 between neighbours.
    EXPECT_EQ(spread("NONE", 3), (std::vector<float>{-500, 0, 500}));
    // Margins that overlap: from x0 + margin down to x1 - margin.
    EXPECT_EQ(spread("SHORT", 2), (std::vector<float>{200, 100}));
}

TEST_F(RiderStageTest, RepeatedDescriptionsKeepTheListingOrder) {
    std::vector<Fixture> store(5);
    std::vector<Fixture*> list;
    const char* types[] = {"A", "A", "A", "A", "B"};
    for (std::size_t i = 0; i < store.size(); ++i) {
        // The uuids run down from u9 to u5 while the list runs up, so sorting by uuid and keeping
        // the input order give different results.
        store[i].uuid = "u" + std::to_string(9 - i);
        store[i].typeName = types[i];
        list.push_back(&store[i]);
    }
    // Creation numbers in reverse for the first three; the last two have none.
    state.fixtureCreationIndex = {{"u9", 2}, {"u8", 1}, {"u7", 0}};
    // Marks the position as one where a description came up twice, so the order follows the
    // creation numbers and not the symmetric sequence.
    state.repeatedDescriptionPositions.insert("LX1");
    std::vector<std::string> order;
    rider::PlaceFixturesAlongPosition(state, "LX1", list,
                                      [&](Fixture* f, float, float, float, float) { order.push_back(f->uuid); });
    // Numbered fixtures come first, by number. Those without one follow, ordered by uuid: u5
    // before u6 although u6 was listed first. The single B isn't moved between the others.
    EXPECT_EQ(order, (std::vector<std::string>{"u7", "u8", "u9", "u5", "u6"}));
}

// --- Typing -----------------------------------------------------------------

TEST_F(RiderFixturesTest, CategoryFromNamesGdtfChannelsAndDictionary) {
    // The word hybrid is in the file name only, and the type name gives no hint. The three modes
    // differ in what their channels show: no movement, movement without a gobo, and movement with
    // a gobo.
    const std::string hybrid =
        MakeGdtf("Acme hybrid 300.gdtf", "Acme 300",
                 {{"Basic", {"Dimmer"}}, {"Full", {"Pan", "Tilt", "Dimmer"}}, {"Gobo", {"Pan", "Tilt", "Gobo1"}}});
    const std::string plain = MakeGdtf("Acme 400.gdtf", "Acme 400", {{"Std", {"Pan", "Tilt"}}});
    // Each row is one fixture and the outcome expected for it. Rows with two hints fix which one
    // wins: "hybrid spot" is Hybrid. The channels can overrule a hybrid hint when the mode moves
    // but has no gobo, which makes it a Wash. A preset with source Manual is kept whatever the
    // file holds.
    const struct {
        std::string typeName;
        std::string gdtf;
        std::string mode;
        std::string presetCategory;
        std::string presetSource;
        std::string category;
        std::string source;
        std::string reason;
    } rows[] = {
        {"Par Wash 7", "", "", "", "", "Wash", "AutoFallback", "name hint typeName"},
        {"LED strobe blinder", "", "", "", "", "Blinder", "AutoFallback", "name hint typeName"},
        {"hybrid spot", "", "", "", "", "Hybrid", "AutoFallback", "name hint typeName"},
        {"sparkle", "", "", "", "", "Conventional", "AutoFallback", "name hint typeName"},
        {"maquina de humo", "", "", "", "", "Smoke", "AutoFallback", "name hint typeName"},
        {"CEGADORA 4", "", "", "", "", "Blinder", "AutoFallback", "name hint typeName"},
        {"", "", "", "", "", "Unknown", "AutoFallback", "no hints"},
        {"Acme", hybrid, "Full", "", "", "Wash", "AutoFallback",
         "channel hints override hybrid: pan+tilt without gobo"},
        {"Acme", hybrid, "Gobo", "", "", "Hybrid", "AutoFallback", "name hint gdtf filename"},
        // The own mode has channels but no pan and tilt: no hint from the others.
        {"Acme", hybrid, "Basic", "", "", "Hybrid", "AutoFallback", "name hint gdtf filename"},
        // An unknown mode: every mode is tried.
        {"Acme", hybrid, "Nope", "", "", "Wash", "AutoFallback",
         "channel hints override hybrid: pan+tilt without gobo"},
        {"Acme", (dir / "gone hybrid.gdtf").string(), "", "", "", "Hybrid", "AutoFallback", "name hint gdtf filename"},
        {"Acme", plain, "Std", "Wash", "Manual", "Wash", "Manual", ""},
        {"Acme", plain, "Std", "Spot", "Manual", "Spot", "Manual", ""},
    };
    for (const auto& row : rows) {
        Fixture f;
        f.typeName = row.typeName;
        f.gdtfSpec = row.gdtf;
        f.gdtfMode = row.mode;
        f.category = row.presetCategory;
        f.categorySource = row.presetSource;
        // Put on preset rows to show that resolving empties the reason of a manual category; rows
        // without a preset start with none.
        f.categoryReason = "stale";
        if (row.presetCategory.empty())
            f.categoryReason.clear();
        rider::ResolveFixtureType(Scene(), f);
        SCOPED_TRACE(row.typeName + " " + row.mode);
        EXPECT_EQ(f.category, row.category);
        EXPECT_EQ(f.categorySource, row.source);
        EXPECT_EQ(f.categoryReason, row.reason);
        // Resolving a second time must change nothing, even though the category and its source are
        // now filled in from the first run.
        const Fixture once = f;
        rider::ResolveFixtureType(Scene(), f);
        EXPECT_EQ(f, once);
    }
}

TEST_F(RiderFixturesTest, BrokenGdtfGivesNameHintsOnly) {
    // The file can't be read, but its name still counts as a hint, so the category is Wash. The
    // other file has no hint in its name and ends as Unknown.
    const fs::path notZip = dir / "wash thing.gdtf";
    ASSERT_TRUE(testsupport::WriteFileBytes(notZip, "not a zip"));
    const fs::path dull = dir / "thing.gdtf";
    ASSERT_TRUE(testsupport::WriteFileBytes(dull, "not a zip"));
    for (const auto& [path, category] :
         std::vector<std::pair<fs::path, std::string>>{{notZip, "Wash"}, {dull, "Unknown"}}) {
        Fixture f;
        f.typeName = "Thing";
        f.gdtfSpec = path.string();
        f.gdtfMode = "Std";
        // An unreadable GDTF is an ordinary case for an import, so it must not throw.
        EXPECT_NO_THROW(rider::ResolveFixtureType(Scene(), f));
        EXPECT_EQ(f.category, category) << path;
    }
}

TEST(RiderFixtureTypes, GdtfSpecAgainstTheSceneFolder) {
    MvrScene scene;
    // An empty spec stays empty, also so that it can't turn into the scene folder itself. A
    // relative one is joined to the base path only when there is one, and an absolute one is kept
    // as it is.
    EXPECT_EQ(rider::ResolveGdtfSpecPath(scene, ""), "");
    EXPECT_EQ(rider::ResolveGdtfSpecPath(scene, "a.gdtf"), "a.gdtf");
    scene.basePath = "/show";
    EXPECT_EQ(rider::ResolveGdtfSpecPath(scene, "a.gdtf"), "/show/a.gdtf");
    EXPECT_EQ(rider::ResolveGdtfSpecPath(scene, "/lib/a.gdtf"), "/lib/a.gdtf");
}

// --- Items ------------------------------------------------------------------

TEST_F(RiderStageTest, ItemPartsCountsAndNumbering) {
    // The count before the line applies to the first part only; a later part brings its own. This
    // makes four Beam 5R and two Wash Q, not eight.
    Items("LX1", 4, "Beam 5R + 2 Wash Q");
    // A description made only of digits is a type name here, not another count.
    Items("LX1", 3, "42");
    Items("LX2", 4, "Beam 5R");
    // Makes no fixture, yet the description is still noted for the position, in lower case.
    Items("LX2", 0, "Nothing");
    std::map<std::string, std::vector<std::string>> names;
    for (const std::string& uuid : state.newFixtureUuids)
        names[Scene().fixtures.at(uuid).typeName].push_back(Scene().fixtures.at(uuid).name);
    // Numbering goes on across positions: LX1 uses 1 to 4 and LX2 carries on with 5 to 8.
    EXPECT_EQ(names["Beam 5R"], (std::vector<std::string>{"Beam 5R 1", "Beam 5R 2", "Beam 5R 3", "Beam 5R 4",
                                                          "Beam 5R 5", "Beam 5R 6", "Beam 5R 7", "Beam 5R 8"}));
    EXPECT_EQ(names["Wash Q"].size(), 2u);
    EXPECT_EQ(names["42"], (std::vector<std::string>{"42 1", "42 2", "42 3"}));
    EXPECT_EQ(names.count("Nothing"), 0u);
    EXPECT_EQ(state.positionDescriptions["LX2"].count("nothing"), 1u);
    EXPECT_EQ(state.fixtureTypeOrder, (std::vector<std::string>{"Beam 5R", "Wash Q", "42"}));
    // Beam 5R stands at both LX1 and LX2, but repeats are tracked per position, so neither is
    // marked yet.
    EXPECT_TRUE(state.repeatedDescriptionPositions.empty());
    // Differs from the earlier LX2 item only in case, and that is enough to count as a repeat.
    Items("LX2", 1, "beam 5r");
    EXPECT_EQ(state.repeatedDescriptionPositions.count("LX2"), 1u);
    // Creation numbers start at 0 and match the place in newFixtureUuids; the spread along a
    // position with repeats sorts by them.
    for (std::size_t i = 0; i < state.newFixtureUuids.size(); ++i)
        EXPECT_EQ(state.fixtureCreationIndex.at(state.newFixtureUuids[i]), i);
}

TEST_F(RiderStageTest, ScreensAtTheScreenPositionOnly) {
    // One line with three parts: two screens with a size, one whose size has a zero, and a spot
    // that stays an ordinary fixture.
    Items("SCREEN", 1, "2 pantalla 6 x 3,5 m + 1 Screen 0 x 3 + 1 Spot");
    ASSERT_EQ(state.screenRequests.size(), 3u);
    EXPECT_EQ(state.screenRequests[0].name, "pantalla 6 x 3,5 m 1");
    EXPECT_EQ(state.screenRequests[1].name, "pantalla 6 x 3,5 m 2");
    EXPECT_FLOAT_EQ(state.screenRequests[0].width, 6000.0f);
    EXPECT_FLOAT_EQ(state.screenRequests[0].height, 3500.0f);
    // A zero in either dimension drops the whole size: 0 x 3 gives the default 8000 by 5000 and
    // the 3 isn't kept.
    EXPECT_FLOAT_EQ(state.screenRequests[2].width, 8000.0f);
    EXPECT_FLOAT_EQ(state.screenRequests[2].height, 5000.0f);
    EXPECT_EQ(state.screenRequests[0].layer, "pos SCREEN");
    EXPECT_EQ(state.newFixtureUuids.size(), 1u);
    // The same words at another position are no screen. They add two fixtures to the spot from
    // before, and the requests stay at three.
    Items("LX1", 1, "2 pantalla 6 x 3,5 m");
    EXPECT_EQ(state.screenRequests.size(), 3u);
    EXPECT_EQ(state.newFixtureUuids.size(), 3u);

    // Covers decimal comma and point, a capital X and units written out. Results are in
    // millimetres.
    const struct {
        const char* text;
        bool ok;
        float width;
        float height;
    } sizes[] = {{"6 x 3,5 m", true, 6000, 3500},
                 {"4metros X 3 metro", true, 4000, 3000},
                 {"0 x 0", false, -1, -1},
                 {"x m", false, -1, -1},
                 {"2.5x2", true, 2500, 2000}};
    for (const auto& row : sizes) {
        // Values no screen can have, so the failing rows show that the outputs are left untouched
        // when parsing fails.
        float width = -1.0f;
        float height = -1.0f;
        EXPECT_EQ(rider::ParseScreenSize(row.text, width, height), row.ok) << row.text;
        EXPECT_FLOAT_EQ(width, row.width) << row.text;
        EXPECT_FLOAT_EQ(height, row.height) << row.text;
    }
}

TEST_F(RiderFixturesTest, ScreenObjectHangsBelowThePosition) {
    Import("SCREEN:\n1 pantalla 6 x 3,375\nRIGGING\n1 truss 40x40 6m para SCREEN (5, 9)");
    const SceneObject* screen = nullptr;
    for (const auto& [uuid, object] : Scene().sceneObjects) {
        if (object.name.rfind("pantalla", 0) == 0)
            screen = &object;
    }
    ASSERT_NE(screen, nullptr);
    EXPECT_FLOAT_EQ(screen->transform.o[0], 0.0f);
    EXPECT_FLOAT_EQ(screen->transform.o[1], 5000.0f);
    // This is the centre of the screen: 9000 for the position, less 200, less half the height of
    // 3375, which is 1687.5, gives 7112.5.
    EXPECT_FLOAT_EQ(screen->transform.o[2], 7112.5f);
    ASSERT_EQ(screen->geometries.size(), 1u);
    EXPECT_EQ(screen->geometries[0].fileName, "primitive:cube");
    // The cube is scaled in metres while positions are in millimetres: 6 wide, 0.1 thick and 3.375
    // high.
    EXPECT_FLOAT_EQ(screen->geometries[0].transform.u[0], 6.0f);
    EXPECT_FLOAT_EQ(screen->geometries[0].transform.v[1], 0.1f);
    EXPECT_FLOAT_EQ(screen->geometries[0].transform.w[2], 3.375f);
    EXPECT_EQ(screen->layer, "pos SCREEN");
}

TEST_F(RiderStageTest, DictionaryTypesTheFixture) {
    // The type name inside the file differs from the dictionary key, so the test can tell which of
    // the two ends up in the name and which in the type.
    const std::string gdtf = MakeGdtf("acme.gdtf", "Acme Fancy Type", {{"Std", {"Pan", "Tilt"}}}, 20.0f, 450.0f);
    WriteFixturesDictionary("\"Fancy\": {\"file\": \"" + gdtf +
                            "\", \"mode\": \"Std\", \"category\": \" Wash \", \"color\": \"#112233\"}, "
                            "\"Missing\": {\"file\": \"" +
                            (dir / "gone.gdtf").string() + "\"}");
    // Needed for the layer check: by type, the layer takes the type name from the GDTF and not the
    // word in the rider.
    state.layerByType = true;
    Items("LX1", 1, "Fancy");
    Items("LX1", 1, "Missing");
    ASSERT_EQ(state.newFixtureUuids.size(), 2u);
    const Fixture& fancy = Scene().fixtures.at(state.newFixtureUuids[0]);
    // The name keeps the rider's word; only the type name comes from the file.
    EXPECT_EQ(fancy.name, "Fancy 1");
    EXPECT_EQ(fancy.typeName, "Acme Fancy Type");
    EXPECT_EQ(fancy.layer, "fix Acme Fancy Type");
    EXPECT_EQ(fancy.gdtfMode, "Std");
    EXPECT_EQ(fancy.color, "#112233");
    // The spaces around the dictionary's value are trimmed. A category from the dictionary counts
    // as Manual, so no reason is given.
    EXPECT_EQ(fancy.category, "Wash");
    EXPECT_EQ(fancy.categorySource, "Manual");
    EXPECT_EQ(fancy.categoryReason, "");
    EXPECT_FLOAT_EQ(fancy.weightKg, 20.0f);
    EXPECT_FLOAT_EQ(fancy.powerConsumptionW, 450.0f);
    const Fixture& missing = Scene().fixtures.at(state.newFixtureUuids[1]);
    // The entry points to a file that isn't there, so it is passed over: the rider's word stays as
    // the type, and no spec or weight is set.
    EXPECT_EQ(missing.typeName, "Missing");
    EXPECT_EQ(missing.gdtfSpec, "");
    EXPECT_EQ(missing.category, "Unknown");
    EXPECT_FLOAT_EQ(missing.weightKg, 0.0f);
}

TEST_F(RiderStageTest, ItemsWithoutPositionGoToNoLayer) {
    // Together with the empty position this leaves nothing to derive a layer from.
    state.currentLayer = "";
    Items("", 2, "Thing");
    ASSERT_EQ(state.newFixtureUuids.size(), 2u);
    for (const std::string& uuid : state.newFixtureUuids)
        EXPECT_EQ(Scene().fixtures.at(uuid).layer, "No Layer");
    // Two fixtures need the layer, so counting shows that it is made once and then shared.
    int noLayers = 0;
    for (const auto& [key, layer] : Scene().layers) {
        if (layer.name == "No Layer") {
            ++noLayers;
            EXPECT_EQ(key, "layer_default");
        }
    }
    EXPECT_EQ(noLayers, 1);

    // An existing "No Layer" under another key is used.
    Scene().Clear();
    Layer mine;
    mine.uuid = "mine";
    mine.name = "No Layer";
    Scene().layers["mine"] = mine;
    rider::RiderImportState other(Scene());
    other.logger = log.get();
    // The state finds layers by name through this map; without the entry it wouldn't know that the
    // name is taken by "mine".
    other.existingLayers["No Layer"] = "mine";
    rider::BuildFixtureLine(other, 1, "Thing");
    EXPECT_EQ(Scene().layers.size(), 1u);
}

TEST_F(RiderFixturesTest, ItemCountsAreCapped) {
    // The limit applies to each part: 1001 drops the Wash as a whole rather than cutting it to
    // 1000, and the parts before and after it are still built.
    Import("LX1:\n1 Spot + 1001 Wash + 2 Beam");
    std::map<std::string, int> counts;
    for (const Fixture& f : Fixtures())
        ++counts[f.typeName];
    EXPECT_EQ(counts, (std::map<std::string, int>{{"Spot", 1}, {"Beam", 2}}));
    // Ends logging for this test, so it has to come after the import.
    const std::string text = Log();
    EXPECT_NE(text.find("count 1001 above 1000"), std::string::npos) << text;
}

// --- Pipes and hoists -------------------------------------------------------

TEST(RiderHoists, ProfilesFunctionsAndColours) {
    // The limits belong to the larger profile: 1500 already gets 2000kg and 750 gets 1000kg. Not a
    // number fails every comparison and falls through to the smallest.
    const std::vector<std::pair<float, std::string>> profiles = {
        {1500, "dummy_standard_2000kg"}, {1499.9f, "dummy_standard_1000kg"}, {750, "dummy_standard_1000kg"},
        {749, "dummy_standard_500kg"},   {NAN, "dummy_standard_500kg"},      {0, "dummy_standard_500kg"}};
    for (const auto& [capacity, id] : profiles)
        EXPECT_EQ(rider::DummyProfileForCapacity(capacity), id) << capacity;
    // A position that is neither sound nor screen counts as Lighting, as BACKDROP shows.
    const std::vector<std::pair<std::string, std::string>> functions = {{"PA", "Audio"},          {"P.A.", "Audio"},
                                                                        {"SIDEFILL", "Audio"},    {"SCREEN", "Video"},
                                                                        {"BACKDROP", "Lighting"}, {"LX2", "Lighting"}};
    for (const auto& [position, function] : functions)
        EXPECT_EQ(rider::PositionHoistFunction(position), function) << position;
    // Case doesn't matter, and an empty function gets the colour of Lighting.
    const std::vector<std::pair<std::string, std::string>> colours = {{"Audio", "#FF0000"},    {"video", "#00FF00"},
                                                                      {"Scenic", "#0000FF"},   {"Extra", "#8F00FF"},
                                                                      {"Lighting", "#FF00FF"}, {"", "#FF00FF"}};
    for (const auto& [function, colour] : colours)
        EXPECT_EQ(rider::HoistFunctionLayerColor(function), colour) << function;
}

TEST_F(RiderStageTest, HoistLayouts) {
    // Runs one layout and returns its points in the order of creation. Supports and new ids are
    // emptied first, so each call sees only its own hoists; after it the scene still holds the
    // last layout, which the check of position names uses.
    const auto xs = [&](const std::function<void()>& place) {
        Scene().supports.clear();
        state.newHoistUuids.clear();
        place();
        std::vector<std::array<float, 3>> points;
        for (const std::string& uuid : state.newHoistUuids)
            points.push_back(Scene().supports.at(uuid).transform.o);
        return points;
    };
    state.spans["LX2"] = {-6000, 6000, 4000, 9000, 400, true};
    state.spans["SHORT"] = {0, 1500, 0, 5000, 400, true};
    // A margin of 1000 at each end leaves -5000 to 5000, and three gaps of 3333.33 between four
    // hoists.
    auto four = xs([&] { rider::PlaceHoistsAlongPosition(state, "LX2", 4, 500, 1000, "Lighting"); });
    ASSERT_EQ(four.size(), 4u);
    EXPECT_FLOAT_EQ(four[0][0], -5000.0f);
    EXPECT_NEAR(four[1][0], -1666.67f, 0.01f);
    EXPECT_NEAR(four[2][0], 1666.67f, 0.01f);
    EXPECT_FLOAT_EQ(four[3][0], 5000.0f);
    EXPECT_FLOAT_EQ(four[0][1], 4000.0f);
    EXPECT_FLOAT_EQ(four[0][2], 9000.0f);
    // A single hoist goes to the start of the range, -6000 + 2000, and not to the middle as a
    // single fixture does.
    EXPECT_FLOAT_EQ(xs([&] { rider::PlaceHoistsAlongPosition(state, "LX2", 1, 500, 2000, "Lighting"); })[0][0],
                    -4000.0f);
    const auto none = xs([&] { rider::PlaceHoistsAlongPosition(state, "LX3", 3, 500, 1000, "Lighting"); });
    ASSERT_EQ(none.size(), 3u);
    EXPECT_EQ((std::vector<float>{none[0][0], none[1][0], none[2][0]}), (std::vector<float>{-1000, 0, 1000}));
    // Without a span depth and height are the configured ones for the position, the same values
    // these two functions return.
    EXPECT_FLOAT_EQ(none[0][1], rider::GetPositionDepth(config, {}, {}, "LX3"));
    EXPECT_FLOAT_EQ(none[0][2], rider::GetPositionHeight(config, {}, {}, "LX3"));
    // Margins of 1000 on a run of 1500 cross: the ends would be 1000 and 500. Here they are
    // swapped so x still rises, while fixtures keep the falling order.
    const auto crossed = xs([&] { rider::PlaceHoistsAlongPosition(state, "SHORT", 2, 500, 1000, "Lighting"); });
    EXPECT_EQ((std::vector<float>{crossed[0][0], crossed[1][0]}), (std::vector<float>{500, 1000}));
    EXPECT_TRUE(xs([&] { rider::PlaceHoistsAlongPosition(state, "LX2", 0, 500, 1000, "Lighting"); }).empty());

    // Side runs: three left, two right; a short run puts all at its middle.
    state.leftSide = {-7000, -2000, 1000, 6000, true};
    state.rightSide = {7000, 0, 1500, 6000, true};
    // Four hoists split two and two. On the left 1000 off each end of -2000 to 1000 gives y -1000
    // and 0. The right run of 1500 is too short for both margins, so its two hoists share the
    // middle, 750.
    const auto sides = xs([&] { rider::PlaceLxSidesHoists(state, 4, 500, "Lighting"); });
    EXPECT_EQ(sides, (std::vector<std::array<float, 3>>{
                         {-7000, -1000, 6000}, {-7000, 0, 6000}, {7000, 750, 6000}, {7000, 750, 6000}}));
    for (const auto& [uuid, hoist] : Scene().supports)
        EXPECT_EQ(hoist.positionName, "LX SIDES");

    // Sidefills beyond both ends of LX1, moved 2000 back.
    state.spans["LX1"] = {-6000, 6000, 1000, 8000, 400, true};
    // The towers stand 1000 outside the span, at x -7000 and 7000. Depth is 1000 + 2000 = 3000;
    // the two on the left lie 500 to either side of that, and the one on the right is exactly
    // there.
    const auto sidefills = xs([&] { rider::PlaceHoistsBesideLx1(state, "SIDEFILL", 3, 500, true, "Audio"); });
    EXPECT_EQ(sidefills,
              (std::vector<std::array<float, 3>>{{-7000, 2500, 8000}, {-7000, 3500, 8000}, {7000, 3000, 8000}}));
    const auto grid = xs([&] { rider::PlaceHoistGrid(state, 5, 0, -1, 0, 0, 500, "PA", "Audio"); });
    // Rows of three lie across y, 1000 apart and centred on 0. The fourth hoist starts a new row
    // at x -1000, and a row that isn't full is not centred again.
    EXPECT_EQ(grid, (std::vector<std::array<float, 3>>{
                        {0, -1000, 0}, {0, 0, 0}, {0, 1000, 0}, {-1000, -1000, 0}, {-1000, 0, 0}}));
}

TEST_F(RiderStageTest, HoistRecordAndRigLayers) {
    Layer coloured;
    coloured.uuid = "rig-audio";
    coloured.name = "rig Audio";
    // Not the colour the function would give, so the test can tell whether an existing layer keeps
    // its own.
    coloured.color = "#123456";
    Scene().layers[coloured.uuid] = coloured;
    state.existingLayers["rig Audio"] = "rig-audio";
    // The function is given in lower case and must come out as "Audio", which is also what leads
    // to the existing "rig Audio" layer.
    rider::AddRiderHoist(state, 1, 2, 3, 1000, "PA", "audio");
    rider::AddRiderHoist(state, 1, 2, 3, 1000, "LX1", "Lighting");
    ASSERT_EQ(state.newHoistUuids.size(), 2u);
    const Support& hoist = Scene().supports.at(state.newHoistUuids[0]);
    // The general name stands until a full import names hoists by position; the direct call stops
    // before that.
    EXPECT_EQ(hoist.name, "HOIST");
    EXPECT_EQ(hoist.motorName, "HOIST");
    EXPECT_EQ(hoist.hoistFunction, "Audio");
    EXPECT_EQ(hoist.function, "Audio");
    EXPECT_EQ(hoist.positionName, "PA");
    EXPECT_EQ(hoist.layer, "rig Audio");
    EXPECT_EQ(hoist.dummyProfileId, "dummy_standard_1000kg");
    EXPECT_FLOAT_EQ(hoist.capacityKg, 1000.0f);
    EXPECT_TRUE(hoist.useMotorDefaults);
    // All the sources are marked Manual, the same mark the fixtures use for values that were not
    // derived.
    for (const std::string* source : {&hoist.motorNameSource, &hoist.motorManufacturerSource, &hoist.motorModelSource,
                                      &hoist.capacitySource, &hoist.weightSource, &hoist.functionSource})
        EXPECT_EQ(*source, "Manual");
    EXPECT_EQ(Scene().layers.at("rig-audio").color, "#123456");
    ASSERT_NE(LayerNamed("rig Lighting"), nullptr);
    // A layer made for the hoist gets the colour of its function.
    EXPECT_EQ(LayerNamed("rig Lighting")->color, "#FF00FF");
}

TEST_F(RiderStageTest, PipesAcrossTheStage) {
    // No position and no coordinates: the run is centred on x 0, from -3000 to 3000, and the empty
    // position leaves "PIPE " with a space at its end.
    rider::PlacePipeRun(state, 6000, "", std::nullopt);
    rider::PositionCoordinates at;
    at.hasX = at.hasY = at.hasZ = true;
    // The given x is where the pipe starts. With a length of 14000 its centre lies at 8000 and its
    // end at 15000; the object is placed by its centre and the span records the ends.
    at.x = 1000;
    at.y = 2000;
    at.z = 5000;
    rider::PlaceDefaultPipeRun(state, 14000, 50, 1000, "LX2", at);
    ASSERT_EQ(Scene().sceneObjects.size(), 2u);
    const SceneObject* empty = nullptr;
    const SceneObject* lx2 = nullptr;
    // Picks which of the two pointers to set by the name, since the scene gives no order to rely
    // on.
    for (const auto& [uuid, object] : Scene().sceneObjects)
        (object.name == "PIPE " ? empty : lx2) = &object;
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(lx2, nullptr);
    EXPECT_EQ(empty->layer, "pos ");
    EXPECT_EQ(lx2->name, "PIPE LX2");
    EXPECT_EQ(lx2->transform.o, (std::array<float, 3>{8000, 2000, 5000}));
    // Turns the cylinder so that its long axis lies along x. Its scale is in metres: 0.05 across
    // and 14 long.
    EXPECT_EQ(lx2->transform.w, (std::array<float, 3>{1, 0, 0}));
    ASSERT_EQ(lx2->geometries.size(), 1u);
    EXPECT_EQ(lx2->geometries[0].fileName, "primitive:cylinder");
    EXPECT_FLOAT_EQ(lx2->geometries[0].transform.u[0], 0.05f);
    EXPECT_FLOAT_EQ(lx2->geometries[0].transform.w[2], 14.0f);
    ASSERT_EQ(state.pipeSpans.size(), 2u);
    EXPECT_FLOAT_EQ(state.pipeSpans[0].xStart, -3000.0f);
    EXPECT_FLOAT_EQ(state.pipeSpans[1].xEnd, 15000.0f);
    EXPECT_EQ(state.pipePositions.count("LX2"), 1u);
    // Switches the layer prefix from "pos " to "obj " for the pipes that follow; those already
    // placed keep theirs.
    state.layerByType = true;
    rider::PlacePipeRun(state, 1000, "", std::nullopt);
    bool objLayer = false;
    for (const auto& [uuid, object] : Scene().sceneObjects)
        objLayer = objLayer || object.layer == "obj ";
    EXPECT_TRUE(objLayer);
}

TEST_F(RiderFixturesTest, MotorsForAllBridgesNamedByPositionAndX) {
    // The bare "LX" stands for all the bridges in the rider. Five motors over three bridges go
    // two, two and one, so the earlier bridges take the extra ones.
    Import("RIGGING\n1 truss 40x40 6m para LX1\n1 truss 40x40 6m para LX2\n1 truss 40x40 6m para LX3\n"
           "5 motores 500kg para LX");
    std::vector<std::string> names;
    for (const Support& hoist : Hoists())
        names.push_back(hoist.name);
    EXPECT_EQ(names, (std::vector<std::string>{"LX1 1", "LX1 2", "LX2 1", "LX2 2", "LX3 1"}));
    const std::vector<Support> hoists = Hoists();
    // The number within a position follows x, from left to right.
    EXPECT_LT(hoists[0].transform.o[0], hoists[1].transform.o[0]);
    for (const Support& hoist : hoists) {
        EXPECT_EQ(hoist.layer, "rig Lighting");
        EXPECT_EQ(hoist.dummyProfileId, "dummy_standard_500kg");
    }
}

TEST_F(RiderFixturesTest, ScreenHoistsWithoutSpan) {
    // No truss gives a span for the screen, so the hoists stand 750 apart around 0. The Spanish
    // word for the screen leads to the Video function and its layer.
    Import("RIGGING\n3 motores 500kg para pantalla");
    std::vector<float> xs;
    for (const Support& hoist : Hoists())
        xs.push_back(hoist.transform.o[0]);
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<float>{-750, 0, 750}));
    ASSERT_NE(LayerNamed("rig Video"), nullptr);
    EXPECT_EQ(LayerNamed("rig Video")->color, "#00FF00");
}

TEST_F(RiderFixturesTest, HoistLoadsShareThePositionWeight) {
    const std::string gdtf = MakeGdtf("heavy.gdtf", "Heavy Wash", {{"Std", {"Dimmer"}}}, 20.0f);
    WriteFixturesDictionary("\"Heavy\": {\"file\": \"" + gdtf + "\", \"mode\": \"Std\"}");
    Import("LX1:\n10 Heavy\nRIGGING\n1 truss 40x40 12m para LX1\n4 motores 1t para LX1");
    const PositionKgMap totals = ComputeRoundedPositionTotals(Scene(), {});
    // Ten fixtures of 20 kg make 200; the position also carries the weight of its truss, so the
    // total has to be above that.
    ASSERT_GT(totals.at("LX1"), 200.0f);
    // A copy of the scene to share the loads on once more, leaving the imported values alone for
    // the comparison.
    MvrScene expected = Scene();
    std::vector<std::string> uuids;
    for (auto& [uuid, hoist] : expected.supports) {
        // Set to 0 so that a match further down can only come from the new sharing and not from
        // the copied value.
        hoist.loadKg = 0.0f;
        uuids.push_back(uuid);
    }
    ComputeHoistLoadShares(expected, uuids, totals);
    float sum = 0.0f;
    for (const auto& [uuid, hoist] : Scene().supports) {
        EXPECT_FLOAT_EQ(hoist.loadKg, expected.supports.at(uuid).loadKg);
        sum += hoist.loadKg;
    }
    // At least the total, not equal to it: the shares may add up to more than the position weighs,
    // but never to less.
    EXPECT_GE(sum, totals.at("LX1"));
}

TEST_F(RiderFixturesTest, NewFixturesArePatchedAfterTheAddressesInUse) {
    const std::string gdtf = MakeGdtf("four.gdtf", "Four Channel", {{"Std", {"Dimmer", "Red", "Green", "Blue"}}});
    WriteFixturesDictionary("\"Quad\": {\"file\": \"" + gdtf + "\", \"mode\": \"Std\"}");
    const struct {
        const char* setting;  // nullptr: absent
        bool patched;
    } rows[] = {{nullptr, true}, {"", true}, {"00", true}, {"1", true}, {"0", false}};
    // Only "0" turns patching off. Absent, empty, "00" and "1" all leave it on. The dictionary is
    // written once before the loop and serves every row.
    for (const auto& row : rows) {
        ClearAll();
        if (row.setting)
            config.SetValue("rider_autopatch", row.setting);
        Fixture old;
        old.uuid = "old";
        old.gdtfSpec = gdtf;
        old.gdtfMode = "Std";
        // The old fixture has four channels and so takes 5 to 8. New ones start after it, at 9 and
        // then 13, and the free channels 1 to 4 are passed over.
        old.address = "1.5";
        Scene().fixtures[old.uuid] = old;
        Import("LX1:\n2 Quad");
        std::vector<std::string> addresses;
        for (const Fixture& f : Fixtures()) {
            if (f.uuid != "old")
                addresses.push_back(f.address);
        }
        // Sorts as text, which puts "1.13" before "1.9"; the expected list has the same order.
        std::sort(addresses.begin(), addresses.end());
        SCOPED_TRACE(row.setting ? row.setting : "absent");
        EXPECT_EQ(Scene().fixtures.at("old").address, "1.5");
        const std::vector<std::string> expected =
            row.patched ? std::vector<std::string>{"1.13", "1.9"} : std::vector<std::string>{"", ""};
        EXPECT_EQ(addresses, expected);
    }
}

TEST_F(RiderFixturesTest, PaHoistsCarryThePaTrusses) {
    Import("RIGGING\n1 truss 40x40 3m para PA\n2 motores 1t para PA");
    // Give the PA truss a weight and let the import share it once more.
    for (auto& [uuid, truss] : Scene().trusses)
        truss.weightKg = 100.0f;
    std::vector<std::string> hoistUuids;
    std::vector<std::string> names;
    for (const auto& [uuid, hoist] : Scene().supports) {
        hoistUuids.push_back(uuid);
        names.push_back(hoist.name);
        EXPECT_EQ(hoist.positionName, "PA");
        EXPECT_EQ(hoist.hoistFunction, "Audio");
        EXPECT_EQ(hoist.layer, "rig Audio");
    }
    std::sort(names.begin(), names.end());
    // The PA has a left and a right side. Two motors give one to each, and the numbering starts at
    // 1 on either side.
    EXPECT_EQ(names, (std::vector<std::string>{"PA L 1", "PA R 1"}));
    ComputeHoistLoadShares(Scene(), hoistUuids, ComputeRoundedPositionTotals(Scene(), {}));
    float sum = 0.0f;
    for (const auto& [uuid, hoist] : Scene().supports)
        sum += hoist.loadKg;
    EXPECT_GE(sum, 100.0f);
    const PositionKgMap totals = ComputeRoundedPositionTotals(Scene(), {});
    // The trusses are the only weight besides the hoists and all belong to the PA, so no other
    // position may appear in the totals.
    EXPECT_EQ(totals.size(), 1u);
    EXPECT_EQ(totals.count("PA"), 1u);
}

}  // namespace
