// The rider import driver, its line grammar, truss runs and the geometry of
// hang positions, run against a temporary library with empty dictionaries.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <functional>
#include <set>
#include <tuple>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../dictionaries/dictionary_test_library.h"
#include "core/base/logger.h"
#include "core/config/config_manager.h"
#include "core/dictionaries/fixture_dictionary.h"
#include "core/dictionaries/truss_dictionary.h"
#include "core/gdtf/dmx_patch.h"
#include "core/rider/rider_import_state.h"
#include "core/rider/rider_importer.h"
#include "core/rider/rider_line_grammar.h"
#include "core/rider/rider_position_geometry.h"
#include "core/rider/rider_truss_runs.h"
#include "core/scene/scene_types.h"
#include "core/scene/truss_description.h"
#include "test_support.h"

namespace {

using rider::PositionCoordinates;

// Runs imports against the process-wide ConfigManager, whose scene, undo history and settings
// outlive a test. Clearing in both SetUp and TearDown keeps one test's trusses or settings from
// changing the next one's result.
class RiderImportTest : public dictionarytest::DictionaryLibraryTest {
protected:
    ConfigManager& config = ConfigManager::Get();

    void SetUp() override {
        DictionaryLibraryTest::SetUp();
        ClearAll();
    }
    void TearDown() override {
        ClearAll();
        DictionaryLibraryTest::TearDown();
    }
    // Also called in the middle of tests, between two imports, so that trusses and position
    // trackers from the first text cannot count towards the second.
    void ClearAll() {
        config.GetScene().Clear();
        config.ClearHistory();
        for (const char* key : {"rider_layer_mode", "rider_autopatch", "ui_distance_unit_system"})
            config.RemoveValue(key);
        // The tests write these six height settings too. Removing a key brings the built-in height
        // back, whereas writing "0" is a real value: LX4 hangs at 8500 with no key and at 0 with
        // "0".
        for (int n = 1; n <= 6; ++n)
            config.RemoveValue("rider_lx" + std::to_string(n) + "_height");
    }
    MvrScene& Scene() { return config.GetScene(); }

    // The new trusses, by position, then x, then y.
    std::vector<Truss> Trusses() {
        // The scene keeps trusses in a map keyed by uuid, whose order says nothing about
        // placement. Copying and sorting them lets tests index the list and compare it with a
        // fixed table.
        std::vector<Truss> list;
        for (const auto& [uuid, truss] : Scene().trusses)
            list.push_back(truss);
        // Height is not compared, so two trusses with the same position name, x and y are tied and
        // may come in either order. The tables only hold such ties as identical rows, for example
        // the doubled LX3 pieces.
        std::sort(list.begin(), list.end(), [](const Truss& a, const Truss& b) {
            if (a.positionName != b.positionName)
                return a.positionName < b.positionName;
            if (a.transform.o[0] != b.transform.o[0])
                return a.transform.o[0] < b.transform.o[0];
            return a.transform.o[1] < b.transform.o[1];
        });
        return list;
    }

    // Runs `step` with a private logger and gives back its lines.
    static std::string Logged(const std::function<void(Logger&)>& step) {
        // Declared before the logger so that the folder outlives it and the log file can still be
        // read.
        testsupport::TempDir logDir;
        std::FILE* errors = std::tmpfile();
        std::string log;
        {
            // The inner scope destroys the logger before its error stream is closed below. The log
            // file is read only after Shutdown, when the logger has finished with it.
            Logger logger(logDir.path(), errors);
            step(logger);
            logger.Shutdown();
            log = testsupport::ReadFileBytes(logDir.path() / "corvalume.log");
        }
        std::fclose(errors);
        return log;
    }

    // Imports through a private logger and gives back its lines.
    std::string ImportLogged(const std::string& text, bool* result = nullptr) {
        return Logged([&](Logger& logger) {
            const bool ok = RiderImporter::ImportText(text, {}, logger);
            // The import's return value leaves through the optional pointer, since the function
            // itself returns the log text. Callers that only want the log pass nothing.
            if (result)
                *result = ok;
        });
    }

    // Resolves one imported truss through a private logger and gives back
    // its lines.
    static std::string ResolveLogged(Truss& truss) {
        // The truss is changed in place, so callers can check both the returned log and the
        // resolved symbol file.
        return Logged([&](Logger& logger) { rider::ResolveImportedTruss(truss, logger); });
    }
};

TEST(RiderTrussSplit, StockPiecesLaidOutSymmetrically) {
    // Symmetry outranks piece count: 1500 becomes 500, 500, 500 and not 1000 plus 500. A remainder
    // under 500 goes at the end, as 200 does for 6200, and one of 1 mm or less is dropped, so
    // 500.5 gives just 500.
    const std::vector<std::pair<float, std::vector<float>>> cases = {
        {0, {0}},
        {400, {400}},
        {500.5f, {500}},
        {500, {500}},
        {1000, {1000}},
        {1500, {500, 500, 500}},
        {2500, {1000, 500, 1000}},
        {3500, {1000, 500, 500, 500, 1000}},
        {6000, {3000, 3000}},
        {6200, {3000, 3000, 200}},
        {7000, {2000, 3000, 2000}},
        {8000, {3000, 2000, 3000}},
        {10000, {3000, 2000, 2000, 3000}},
        {11000, {2000, 2000, 3000, 2000, 2000}},
        {12000, {3000, 3000, 3000, 3000}},
        {14000, {3000, 3000, 2000, 3000, 3000}},
        {3001.5f, {3000, 1.5f}},
    };
    for (const auto& [length, pieces] : cases)
        EXPECT_EQ(rider::SplitTrussSymmetric(length), pieces) << length;
}

// The split as a search over every fill of each half, longest pieces first,
// scored on pieces, distinct lengths and the shortest piece.
std::vector<float> ReferenceSplit(float length) {
    const float stock[4] = {3000, 2000, 1000, 500};
    // A is the part that stock pieces can fill and R is what is left over. For 6200 these are 6000
    // and 200.
    const float A = std::floor(length / 500.0f) * 500.0f;
    const float R = length - A;
    // Tuples compare from left to right, so fewer pieces win first, then fewer distinct lengths,
    // then the third value. Starting at the maxima lets the first fill found replace it.
    std::tuple<int, int, float> best{INT_MAX, INT_MAX, FLT_MAX};
    std::vector<float> result;
    std::vector<float> current;
    std::vector<std::vector<float>> fills;
    // Recursion continues from the current stock index and never goes back to a longer piece, so
    // each combination appears once, in descending order. A half of 1000 yields {1000} and {500,
    // 500}.
    std::function<void(float, int)> fill = [&](float remaining, int start) {
        if (remaining < -0.001f)
            return;
        if (std::fabs(remaining) < 0.001f) {
            fills.push_back(current);
            return;
        }
        for (int i = start; i < 4; ++i) {
            current.push_back(stock[i]);
            fill(remaining - stock[i], i);
            current.pop_back();
        }
    };
    // Tries each possible centre piece, with 0 standing for no centre.
    for (float c : {0.0f, 500.0f, 1000.0f, 2000.0f, 3000.0f}) {
        // What is left beside the centre must be a multiple of 1000, so that each half is a
        // multiple of 500. For A = 1500, centres 0 and 1000 are skipped, and centre 500 leaves 500
        // for each side.
        if (c > A || std::fmod(A - c, 1000.0f) != 0.0f)
            continue;
        fills.clear();
        fill((A - c) * 0.5f, 0);
        for (const auto& half : fills) {
            std::vector<float> pieces = half;
            if (c > 0)
                pieces.push_back(c);
            // The second half is the first one reversed, which makes the run read the same from
            // both ends, with the centre piece between them.
            pieces.insert(pieces.end(), half.rbegin(), half.rend());
            std::set<int> distinct;
            for (float p : pieces)
                distinct.insert(static_cast<int>(p));
            // Negated because the lowest score wins while a longer shortest piece is preferred.
            // For 7000, {3000, 1000, 3000} and {2000, 3000, 2000} tie on three pieces and two
            // lengths; -2000 is below -1000, so the second wins.
            const float shortest = pieces.empty() ? -FLT_MAX : -*std::min_element(pieces.begin(), pieces.end());
            const std::tuple<int, int, float> score{static_cast<int>(pieces.size()), static_cast<int>(distinct.size()),
                                                    shortest};
            // The strict comparison keeps the first fill found on a full tie, so the order of the
            // centres and the longest-first search is part of the result.
            if (score < best) {
                best = score;
                result = pieces;
            }
        }
    }
    if (result.empty() && A > 0)
        result.push_back(A);
    if (R > 1)
        result.push_back(R);
    // Reached with no pieces only when there is no whole 500 and no remainder above 1 mm. Length 0
    // therefore returns {0}, never an empty list.
    if (result.empty())
        result.push_back(length);
    return result;
}

TEST(RiderTrussSplit, AgreesWithTheFullSearch) {
    // Steps of 250 alternate between whole multiples of 500 and lengths with a 250 remainder. Both
    // the steps and the end value are exact as floats, so 40000 itself is tested.
    for (float length = 0.0f; length <= 40000.0f; length += 250.0f)
        EXPECT_EQ(rider::SplitTrussSymmetric(length), ReferenceSplit(length)) << length;
    for (float length : {777.0f, 9999.5f, 12345.0f})
        EXPECT_EQ(rider::SplitTrussSymmetric(length), ReferenceSplit(length)) << length;
}

TEST(RiderTrussSplit, LongestRunsStayQuick) {
    // 500 m, the longest run a rider may ask for: 83 x 3000 on each side of a
    // 2000 centre would be the enumeration's worst case.
    const std::vector<float> pieces = rider::SplitTrussSymmetric(500000.0f);
    float sum = 0.0f;
    for (float p : pieces)
        sum += p;
    // Exact comparison is fine here: every partial sum is a whole number far below the range where
    // floats lose integers. 166 x 3000 + 2000 = 500000, and 166 pieces of 3000 alone reach only
    // 498000, so 167 is the least possible.
    EXPECT_EQ(sum, 500000.0f);
    EXPECT_EQ(pieces.size(), 167u);
    EXPECT_EQ(std::count(pieces.begin(), pieces.end(), 3000.0f), 166);
}

TEST(RiderTrussNames, LabelsAndDictionaryCandidates) {
    // Labels give metres with at most two decimals and no trailing zeros: 1234 becomes 1.23M and
    // 12000 becomes 12M.
    const std::vector<std::pair<float, std::string>> labels = {
        {3000, "3M"}, {2500, "2.5M"}, {500, "0.5M"}, {1234, "1.23M"}, {12000, "12M"}};
    for (const auto& [mm, label] : labels)
        EXPECT_EQ(rider::FormatRunLengthLabel(mm), label) << mm;

    // Order matters, from the most specific model to the full name: the model, the model with
    // TRUSS in front, the same pair without finish words, then the name with its length. All of
    // them are upper case.
    EXPECT_EQ(
        rider::BuildTrussLookupCandidates("40x40 negro", "TRUSS 40x40 negro 3M"),
        (std::vector<std::string>{"40X40 NEGRO", "TRUSS 40X40 NEGRO", "40X40", "TRUSS 40X40", "TRUSS 40X40 NEGRO 3M"}));
    // Removing the only word would leave nothing to look up, so a model made up of a finish word
    // alone stays as it is. The stripped pair then equals the first one and is not listed twice,
    // which leaves three candidates.
    EXPECT_EQ(rider::StripTrussFinishWords("NEGRO"), "NEGRO");
    EXPECT_EQ(rider::BuildTrussLookupCandidates("NEGRO", "TRUSS NEGRO 3M"),
              (std::vector<std::string>{"NEGRO", "TRUSS NEGRO", "TRUSS NEGRO 3M"}));
    EXPECT_EQ(rider::BuildTrussLookupCandidates("", "TRUSS 3M"), (std::vector<std::string>{"TRUSS 3M"}));
    EXPECT_EQ(rider::StripTrussFinishWords("Black 52x52 plata"), "52X52");
}

// One rider text with the trusses it must create, listed in the order Trusses() sorts them. The
// width doubles as the expected height.
struct RunRow {
    const char* text;
    // Expected trusses: position, x, y, z, length, width (mm).
    std::vector<std::tuple<std::string, float, float, float, float, float>> trusses;
};

TEST_F(RiderImportTest, TrussLinesBuildTheirRuns) {
    // x is the left end of a piece in a run centred on 0: 12 m starts at -6000 and steps by 3000.
    // "6 truss ... para LX" spreads over LX1 to LX6, while "2 truss 52x52 12m LX3" puts both runs
    // in the same place. Floor trusses and a line with neither section nor length create nothing.
    // In the last row the header's (2.5, 7) replaces the default depth and height of LX1.
    const std::vector<RunRow> rows = {
        {"6 truss 52x52 3m para LX",
         {{"LX1", -1500, -2000, 10000, 3000, 520},
          {"LX2", -1500, 2000, 9500, 3000, 520},
          {"LX3", -1500, 4000, 9000, 3000, 520},
          {"LX4", -1500, 6000, 8500, 3000, 520},
          {"LX5", -1500, 8000, 9000, 3000, 520},
          {"LX6", -1500, 10000, 8500, 3000, 520}}},
        {"2 truss 52x52 12m LX3",
         {{"LX3", -6000, 4000, 9000, 3000, 520},
          {"LX3", -6000, 4000, 9000, 3000, 520},
          {"LX3", -3000, 4000, 9000, 3000, 520},
          {"LX3", -3000, 4000, 9000, 3000, 520},
          {"LX3", 0, 4000, 9000, 3000, 520},
          {"LX3", 0, 4000, 9000, 3000, 520},
          {"LX3", 3000, 4000, 9000, 3000, 520},
          {"LX3", 3000, 4000, 9000, 3000, 520}}},
        {"1 truss 40x40 3m for floor", {}},
        {"6 truss 3m para LX", {{"", -1500, 0, 0, 3000, 400}}},
        {"4 truss para LX2", {}},
        {"Colgar truss de 6m en screen",
         {{"SCREEN", -3000, 11000, 8000, 3000, 400}, {"SCREEN", 0, 11000, 8000, 3000, 400}}},
        {"LX1 [0.5] (2.5, 7):\n1 truss 40x40 12m para LX1",
         {{"LX1", -6000, 2500, 7000, 3000, 400},
          {"LX1", -3000, 2500, 7000, 3000, 400},
          {"LX1", 0, 2500, 7000, 3000, 400},
          {"LX1", 3000, 2500, 7000, 3000, 400}}},
    };
    for (const RunRow& row : rows) {
        // Each row needs an empty scene, because an import adds to what is already there.
        ClearAll();
        EXPECT_TRUE(RiderImporter::ImportText(row.text, {}));
        const std::vector<Truss> trusses = Trusses();
        // This must be an assertion that stops the test, since the loop below indexes the expected
        // list by the actual count.
        ASSERT_EQ(trusses.size(), row.trusses.size()) << row.text;
        for (std::size_t i = 0; i < trusses.size(); ++i) {
            const auto& [position, x, y, z, length, width] = row.trusses[i];
            const Truss& t = trusses[i];
            EXPECT_EQ(t.positionName, position) << row.text << " #" << i;
            EXPECT_FLOAT_EQ(t.transform.o[0], x) << row.text << " #" << i;
            EXPECT_FLOAT_EQ(t.transform.o[1], y) << row.text << " #" << i;
            EXPECT_FLOAT_EQ(t.transform.o[2], z) << row.text << " #" << i;
            EXPECT_FLOAT_EQ(t.lengthMm, length) << row.text << " #" << i;
            EXPECT_FLOAT_EQ(t.widthMm, width) << row.text << " #" << i;
            EXPECT_FLOAT_EQ(t.heightMm, width) << row.text << " #" << i;
        }
    }
}

TEST_F(RiderImportTest, RunsAreNamedLayeredAndOneUndoStep) {
    ASSERT_TRUE(RiderImporter::ImportText("6 truss 52x52 3m para LX", {}));
    std::vector<std::string> layerNames;
    for (const auto& [key, layer] : Scene().layers)
        layerNames.push_back(layer.name);
    // Layers are stored by key, so their names are sorted before being compared with a fixed list.
    std::sort(layerNames.begin(), layerNames.end());
    EXPECT_EQ(layerNames,
              (std::vector<std::string>{"No Layer", "pos LX1", "pos LX2", "pos LX3", "pos LX4", "pos LX5", "pos LX6"}));
    EXPECT_EQ(Scene().layers.at("layer_default").name, "No Layer");
    for (const Truss& t : Trusses()) {
        EXPECT_EQ(t.name, "TRUSS 52x52 3M");
        EXPECT_EQ(t.model, "52X52");
        EXPECT_EQ(t.layer, "pos " + t.positionName);
    }
    // A single Undo must take away the trusses and the layers together, the default layer
    // included. If the import pushed more than one step, something would remain here.
    config.Undo();
    EXPECT_TRUE(Scene().trusses.empty());
    EXPECT_TRUE(Scene().layers.empty());

    // "type" exactly lays trusses out by type; "Type" counts as by position.
    config.SetValue("rider_layer_mode", "type");
    ASSERT_TRUE(RiderImporter::ImportText("1 truss 52x52 3m para LX2", {}));
    EXPECT_EQ(Trusses().at(0).layer, "truss LX2");
    ClearAll();
    config.SetValue("rider_layer_mode", "Type");
    ASSERT_TRUE(RiderImporter::ImportText("1 truss 52x52 3m para LX2", {}));
    EXPECT_EQ(Trusses().at(0).layer, "pos LX2");
}

TEST_F(RiderImportTest, UndoRestoresTheWholeSceneExactly) {
    // A fixture that already has an address shows that importing trusses does not disturb existing
    // patching.
    Fixture patched;
    patched.uuid = "f-1";
    patched.name = "Spot 1";
    patched.address = "3.17";
    Scene().fixtures[patched.uuid] = patched;
    // The layer's key and colour differ from anything the import would make; only its name
    // matches. Reuse by name is what keeps the count below at one.
    Layer mine;
    mine.uuid = "l-1";
    mine.name = "pos LX1";
    mine.color = "#FF0000";
    Scene().layers[mine.uuid] = mine;
    // A full copy taken before the import, so the final comparison covers all that scene equality
    // looks at and not just the trusses.
    const MvrScene before = Scene();
    ASSERT_TRUE(RiderImporter::ImportText("4 truss 40x40 3m para LX\nLX1:\n1 truss 40x40 6m", {}));
    // The first line gives one truss on each of LX1 to LX4. The last line, placed by the "LX1:"
    // header, adds more, so the total must exceed four.
    EXPECT_GT(Scene().trusses.size(), 4u);
    // The existing layer of that name is used, not doubled.
    int named = 0;
    for (const auto& [key, layer] : Scene().layers)
        named += layer.name == "pos LX1";
    EXPECT_EQ(named, 1);
    EXPECT_EQ(Scene().fixtures.at("f-1").address, "3.17");
    config.Undo();
    EXPECT_TRUE(Scene() == before);
}

TEST_F(RiderImportTest, BackdropRunsFollowTheLastLxOrScreenRun) {
    // With no length in the line and no earlier run to follow, each backdrop run is 12 m. All four
    // share one depth and height, so only x differs between pieces.
    ASSERT_TRUE(RiderImporter::ImportText("4 truss 52x52 para BACKDROP", {}));
    std::vector<Truss> trusses = Trusses();
    ASSERT_EQ(trusses.size(), 16u);  // four runs of 12 m, 4 x 3 m each
    for (const Truss& t : trusses) {
        EXPECT_EQ(t.positionName, "BACKDROP");
        EXPECT_FLOAT_EQ(t.widthMm, 520.0f);
        EXPECT_FLOAT_EQ(t.transform.o[1], 11000.0f);
        EXPECT_FLOAT_EQ(t.transform.o[2], 8500.0f);
    }
    EXPECT_FLOAT_EQ(trusses.front().transform.o[0], -6000.0f);
    // The last piece starts at 3000 and ends at 6000, the right end of a 12 m run centred on 0.
    EXPECT_FLOAT_EQ(trusses.back().transform.o[0], 3000.0f);

    ClearAll();
    // The backdrop line has no length, so it takes the 6 m of the LX2 run before it: two pieces
    // starting at -3000, at LX2's height. The line order matters, since the earlier line supplies
    // these values.
    ASSERT_TRUE(RiderImporter::ImportText("1 truss 40x40 6m para LX2\n1 truss 40x40 para backdrop", {}));
    trusses = Trusses();
    ASSERT_EQ(trusses.size(), 4u);
    // BACKDROP sorts before LX2, so the first two entries are the backdrop pieces.
    EXPECT_EQ(trusses[0].positionName, "BACKDROP");
    EXPECT_FLOAT_EQ(trusses[0].transform.o[0], -3000.0f);
    EXPECT_FLOAT_EQ(trusses[0].transform.o[1], 3000.0f);  // 1000 behind LX2
    EXPECT_FLOAT_EQ(trusses[0].transform.o[2], 9500.0f);
    EXPECT_EQ(trusses[0].name, "TRUSS 40x40 3M");
}

TEST_F(RiderImportTest, SideRunsStandOutsideTheBridges) {
    // One side line creates a run on each side of the stage, so a count of 1 gives two trusses.
    ASSERT_TRUE(RiderImporter::ImportText("1 truss 40x40 3m para LX SIDES", {}));
    std::vector<Truss> trusses = Trusses();
    ASSERT_EQ(trusses.size(), 2u);
    EXPECT_FLOAT_EQ(trusses[0].transform.o[0], -3500.0f);
    EXPECT_FLOAT_EQ(trusses[1].transform.o[0], 3500.0f);
    for (const Truss& t : trusses) {
        EXPECT_FLOAT_EQ(t.transform.o[1], -1500.0f);
        // The axes are turned a quarter turn, so the truss runs along y. Its start at y = -1500
        // centres the 3 m length on 0.
        EXPECT_EQ(t.transform.u, (std::array<float, 3>{0, 1, 0}));
        EXPECT_EQ(t.transform.v, (std::array<float, 3>{-1, 0, 0}));
    }

    ClearAll();
    // The 12 m bridge reaches x = -6000 and 6000, and the sides stand 500 beyond its ends at 6500.
    // Each 6 m side is two pieces, starting at y = -3000 and y = 0.
    ASSERT_TRUE(RiderImporter::ImportText("1 truss 40x40 12m para LX1\n1 truss 40x40 6m para LX SIDES", {}));
    std::vector<float> sideX;
    for (const Truss& t : Trusses()) {
        // The bridge's own pieces are in the list too and must not count as sides.
        if (t.positionName == "LX SIDES") {
            sideX.push_back(t.transform.o[0]);
            EXPECT_TRUE(t.transform.o[1] == -3000.0f || t.transform.o[1] == 0.0f) << t.transform.o[1];
        }
    }
    std::sort(sideX.begin(), sideX.end());
    EXPECT_EQ(sideX, (std::vector<float>{-6500, -6500, 6500, 6500}));
}

TEST_F(RiderImportTest, ScreenRunSetsTheScreenTrackersOnly) {
    MvrScene scene;
    // Feeds one line straight to the parser with a local scene, which exposes the trackers that
    // ImportText keeps to itself. The state works on the scene passed here, and its logger is set
    // before any line is parsed.
    rider::RiderImportState state(scene);
    Logger& logger = Logger::Instance();
    state.logger = &logger;
    rider::ParseRiderLine(state, "Colgar truss de 6m en screen");
    // The tracker holds the length of the whole run, 6000, although the run is stored as two
    // pieces of 3000.
    EXPECT_EQ(state.lastLxOrScreenLength, 6000.0f);
    EXPECT_EQ(state.lastLxOrScreenDepth, 11000.0f);
    EXPECT_EQ(state.lastLxOrScreenHeight, 8000.0f);
    // A screen run must leave the LX-only trackers empty, because the screen is placed from them
    // while the backdrop follows the last run of either kind.
    EXPECT_FALSE(state.lastLxDepth.has_value());
    EXPECT_FALSE(state.lastLxHeight.has_value());
    EXPECT_EQ(state.newTrussUuids.size(), 2u);
}

TEST_F(RiderImportTest, ImperialCoordinatesAreFeet) {
    // Header numbers are read in the configured unit: 10 ft x 304.8 = 3048 mm of depth and 20 ft =
    // 6096 mm of height. The tolerance absorbs float rounding in the conversion.
    config.SetValue("ui_distance_unit_system", "imperial");
    ASSERT_TRUE(RiderImporter::ImportText("LX1 (10, 20):\n1 truss 40x40 3m para LX1", {}));
    const Truss t = Trusses().at(0);
    EXPECT_NEAR(t.transform.o[1], 3048.0f, 0.01f);
    EXPECT_NEAR(t.transform.o[2], 6096.0f, 0.01f);
}

TEST_F(RiderImportTest, SectionWordsDecideWhetherFixtureLinesCount) {
    // The lines to parse in order, then the two flags expected after the last one.
    struct Row {
        std::vector<std::string> lines;
        bool itemsAccepted;
        bool inControl;
    };
    // A sound and video heading stops fixture lines until a lighting heading allows them again. A
    // control heading holds more firmly: a lighting heading does not end it, but a position such
    // as "LX2:" after that does. After "RIGGING", a position header alone does not let fixture
    // lines in. Without any heading they are accepted.
    const std::vector<Row> rows = {
        {{"Sonido y video"}, false, false},
        {{"Sonido y video", "Iluminación"}, true, false},
        {{"Control de iluminación"}, false, true},
        {{"Control de iluminación", "Iluminación"}, false, true},
        {{"Control de iluminación", "Iluminación", "LX2:"}, true, true},
        {{"RIGGING", "LX2:"}, false, false},
        {{"8 Blinder 2x"}, true, false},
    };
    MvrScene scene;
    for (const Row& row : rows) {
        // A fresh state per row, so the flags left by one row's headings do not carry over into
        // the next.
        rider::RiderImportState state(scene);
        state.logger = &Logger::Instance();
        for (const std::string& line : row.lines)
            rider::ParseRiderLine(state, line);
        EXPECT_EQ(state.itemsAccepted, row.itemsAccepted) << row.lines.back();
        EXPECT_EQ(state.inControl, row.inControl) << row.lines.back();
    }
    rider::RiderImportState state(scene);
    state.logger = &Logger::Instance();
    rider::ParseRiderLine(state, "8 Blinder 2x");
    // A fixture line ahead of any position header lands on the floor.
    EXPECT_EQ(state.currentPosition, "FLOOR");
    // A number alone on a line is held as a count for a following line. A blank line drops it, so
    // it cannot attach to an unrelated item further down.
    rider::ParseRiderLine(state, "24");
    EXPECT_TRUE(state.pendingCountSet);
    rider::ParseRiderLine(state, "");
    EXPECT_FALSE(state.pendingCountSet);
    rider::ParseRiderLine(state, "LX1 [0.5] (2.5, 7):");
    EXPECT_EQ(state.currentPosition, "LX1");
    // The bracketed number is the position's margin in metres, so 0.5 is stored as 500 mm.
    EXPECT_FLOAT_EQ(state.positionMarginOverrides.at("LX1"), 500.0f);
    // Two numbers in parentheses are depth and height. The first coordinate stays unset, as its
    // flag is false, and the others become 2500 and 7000 mm.
    EXPECT_EQ(state.positionCoordinates.at("LX1"), (PositionCoordinates{false, true, true, 0, 2500, 7000}));
}

TEST_F(RiderImportTest, FilteredBlocksKeepTheirOwnPositions) {
    // The filter's "DE TELóN" header matches no header word, and the truss
    // it puts under "RIGGING" has no position of its own.
    MvrScene scene;
    rider::RiderImportState state(scene);
    state.logger = &Logger::Instance();
    // Changes how a line after a blank is read: in filtered text it opens a new block even when it
    // matches no known header word.
    state.filteredText = true;
    for (const char* line : {"LX1", "4 Spot", "", "DE TEL\xC3\xB3N", "2 Wash", "", "RIGGING", "1 TRUSS 3m"})
        rider::ParseRiderLine(state, line);
    EXPECT_EQ(state.newTrussUuids.size(), 1u);
    // LX1 was named earlier in the text, but the truss under "RIGGING" must not inherit it. It has
    // an empty position name and depth 0, not LX1's -2000.
    const Truss& t = scene.trusses.at(state.newTrussUuids.at(0));
    EXPECT_EQ(t.positionName, "");
    EXPECT_FLOAT_EQ(t.transform.o[1], 0.0f);

    // The same lines as raw text: here the unknown line after the blank does not end LX1.
    rider::RiderImportState raw(scene);
    raw.logger = &Logger::Instance();
    for (const char* line : {"LX1:", "4 Spot", "", "DE TEL\xC3\xB3N", "2 Wash"})
        rider::ParseRiderLine(raw, line);
    EXPECT_EQ(raw.currentPosition, "LX1");
    rider::RiderImportState filtered(scene);
    filtered.logger = &Logger::Instance();
    filtered.filteredText = true;
    for (const char* line : {"LX1", "4 Spot", "", "DE TEL\xC3\xB3N", "2 Wash"})
        rider::ParseRiderLine(filtered, line);
    // Only what matters is checked: the filtered block has left LX1 and has some position of its
    // own.
    EXPECT_NE(filtered.currentPosition, "LX1");
    EXPECT_FALSE(filtered.currentPosition.empty());
}

TEST_F(RiderImportTest, ProgressReportsTheSixStagesInOrder) {
    std::string prose;
    // The last line gets no newline, because a trailing one would count as an 88th line and change
    // every "/87" message.
    for (int i = 1; i <= 87; ++i)
        prose += "Esta es la linea de prosa numero " + std::to_string(i) + (i < 87 ? "\n" : "");
    std::vector<RiderImporter::ProgressState> reports;
    ASSERT_TRUE(
        RiderImporter::ImportText(prose, [&](const RiderImporter::ProgressState& state) { reports.push_back(state); }));
    std::vector<std::string> expected = {"Filtering text...", "Parsing lines...", "Parsing lines... (1/87)"};
    for (int i = 2; i <= 86; i += 2)
        expected.push_back("Parsing lines... (" + std::to_string(i) + "/87)");
    expected.push_back("Parsing lines... (87/87)");
    for (const char* stage : {"Resolving rigging data...", "Placing imported scene objects...",
                              "Assigning fixture identities...", "Completed."})
        expected.push_back(stage);
    std::vector<std::string> messages;
    int last = 0;
    for (const auto& report : reports) {
        messages.push_back(report.message);
        EXPECT_EQ(report.total, 6);
        // Line reports all belong to the parsing stage, so the stage number may repeat but must
        // never go down.
        EXPECT_GE(report.current, last);
        last = report.current;
    }
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(reports.back().current, 6);
    EXPECT_EQ(reports[2].current, 2);
}

TEST_F(RiderImportTest, EmptyAndBlankTexts) {
    int reports = 0;
    const auto count = [&](const RiderImporter::ProgressState&) { ++reports; };
    // An empty text is refused before the first progress report, while a text of one space is a
    // valid import that finds nothing.
    EXPECT_FALSE(RiderImporter::ImportText("", count));
    EXPECT_EQ(reports, 0);
    EXPECT_FALSE(config.CanUndo());
    EXPECT_TRUE(Scene().layers.empty());

    bool ok = false;
    // Sets the saved state just before the import, so the dirty check below reflects this import
    // alone.
    config.MarkSaved();
    const std::string log = ImportLogged(" ", &ok);
    EXPECT_TRUE(ok);
    // A text that makes nothing leaves the project as it was: no undo step,
    // no added layer, nothing to save.
    EXPECT_FALSE(config.CanUndo());
    EXPECT_FALSE(config.CanRedo());
    EXPECT_TRUE(Scene().layers.empty());
    EXPECT_FALSE(config.IsDirty());
    EXPECT_NE(log.find("[INFO] Rider import: nothing was recognised in the rider text.\n"), std::string::npos) << log;
    EXPECT_EQ(rider::CountLines(""), 0);
}

TEST_F(RiderImportTest, OverlargeNumbersAreCutWithAWarning) {
    bool ok = false;
    const std::string log =
        ImportLogged("2000000000 truss 40x40 3m para LX\n1 truss 40x40 99999m\n1 truss 40x40 3m para LX2", &ok);
    EXPECT_TRUE(ok);
    EXPECT_NE(log.find("[WARN] Rider import: line 1 skipped: count 2000000000 above 1000\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[WARN] Rider import: line 2 skipped: run of 99999 m above 500 m\n"), std::string::npos) << log;
    const std::vector<Truss> trusses = Trusses();
    ASSERT_EQ(trusses.size(), 1u);
    EXPECT_EQ(trusses[0].positionName, "LX2");

    // LX expansion stops at LX99.
    ClearAll();
    // A count of 1000 is still within the limit, so here the numbering of the bridges ends the
    // expansion. Each 0.5 m run is a single piece, which gives 99 trusses for LX1 to LX99.
    const std::string lxLog = ImportLogged("1000 truss 40x40 0.5m para LX");
    EXPECT_EQ(Scene().trusses.size(), 99u);
    EXPECT_NE(lxLog.find("skipped: LX100 above LX99"), std::string::npos) << lxLog;
}

TEST_F(RiderImportTest, TrussesWithoutATypeFallBackToABox) {
    const std::string log = ImportLogged("1 truss 40x40 3m para LX1");
    ASSERT_EQ(Scene().trusses.size(), 1u);
    const Truss& t = Scene().trusses.begin()->second;
    // The description is built from the truss as it stands after the import, so the logged text
    // must match its final state.
    EXPECT_NE(log.find("[WARN] Rider import truss fallback to dummy box: " + DescribeTrussForLog(t) +
                       ". Reason: missing or non-renderable symbolFile\n"),
              std::string::npos)
        << log;
}

TEST_F(RiderImportTest, ModelFilesMakeTrussesRenderable) {
    testsupport::TempDir models;
    // The file is empty on purpose: resolving checks that it exists and looks at its extension,
    // but does not read the model.
    ASSERT_TRUE(testsupport::WriteFileBytes(models / "x.glb", ""));
    const struct {
        std::string modelFile;
        std::string symbolAfter;
        std::string logPart;
    } rows[] = {
        {(models / "x.glb").string(), (models / "x.glb").string(), ""},
        {(models / "gone.glb").string(), (models / "gone.glb").string(),
         "Reason: symbolFile does not exist on disk (checked path='" + (models / "gone.glb").string() + "')"},
        {(models / "x.obj").string(), (models / "x.obj").string(), "Reason: symbolFile extension is not .3ds/.glb"},
    };
    for (const auto& row : rows) {
        Truss truss;
        truss.uuid = "t";
        truss.modelFile = row.modelFile;
        truss.symbolFile = "old.txt";
        const std::string log = ResolveLogged(truss);
        EXPECT_EQ(truss.symbolFile, row.symbolAfter);
        if (row.logPart.empty())
            EXPECT_EQ(log.find("[WARN]"), std::string::npos) << log;
        else
            EXPECT_NE(log.find(row.logPart), std::string::npos) << log;
    }
}

// Every way of typing the truss failed: its model file and its GDTF spec are
// missing and the dictionary's file for its model is not a GDTF archive. The
// warning names each failed load, in the order they were tried.
TEST_F(RiderImportTest, FailedTypeLoadsAreNamedInTheFallbackWarning) {
    // The file exists and the dictionary points to it, so the lookup succeeds and it is the load
    // that fails. The model "40x40" finds the key "40X40" because lookup candidates are upper
    // case.
    ASSERT_TRUE(testsupport::WriteFileBytes(writable / "trusses/box40.gdtf", "not a zip"));
    ASSERT_TRUE(testsupport::WriteFileBytes(UserTrussesPath(),
                                            dictionarytest::DictionaryText("trusses", R"({"40X40": "box40.gdtf"})")));
    Truss truss;
    truss.uuid = "t";
    truss.model = "40x40";
    truss.modelFile = (dir / "gone.gdtf").string();
    truss.gdtfSpec = (dir / "also-gone.gdtf").string();
    const std::string log = ResolveLogged(truss);
    // The reasons are joined in the order tried: model file, GDTF spec, dictionary. A change to
    // that order breaks this comparison.
    EXPECT_NE(log.find("[WARN] Rider import truss fallback to dummy box: " + DescribeTrussForLog(truss) +
                       ". Reason: LoadTrussDefinition(modelFile) returned false; "
                       "LoadTrussDefinition(gdtfSpec) returned false; "
                       "LoadTrussDefinition(dictionary model) returned false\n"),
              std::string::npos)
        << log;
}

// A library folder out of reach during an import (moved away, unmounted)
// costs the import its dictionary matches, never the dictionaries' entries:
// they are all there after the import, and after the dictionaries are read
// again from their files with the folder back.
TEST_F(RiderImportTest, DictionaryEntriesSurviveAnImportWhileTheirFilesAreAway) {
    namespace fs = std::filesystem;
    const fs::path fixtures = writable / "fixtures";
    const fs::path trusses = writable / "trusses";
    ASSERT_TRUE(testsupport::WriteFileBytes(fixtures / "blinder.gdtf", "blinder"));
    ASSERT_TRUE(testsupport::WriteFileBytes(trusses / "box40.gdtf", "truss gdtf"));
    ASSERT_TRUE(testsupport::WriteFileBytes(
        UserFixturesPath(),
        dictionarytest::DictionaryText("fixtures", R"({"Blinder": {"file": "blinder.gdtf", "mode": "2ch"}})")));
    ASSERT_TRUE(testsupport::WriteFileBytes(UserTrussesPath(),
                                            dictionarytest::DictionaryText("trusses", R"({"40X40": "box40.gdtf"})")));
    // Raw bytes are kept so that any rewrite of the dictionary files during the import shows up,
    // even one that only changes their layout.
    const std::string fixturesBefore = testsupport::ReadFileBytes(UserFixturesPath());
    const std::string trussesBefore = testsupport::ReadFileBytes(UserTrussesPath());

    // The files are moved, not deleted, so the same content can be put back later. The
    // dictionaries still name them while they are away.
    fs::rename(fixtures / "blinder.gdtf", dir / "blinder.gdtf");
    fs::rename(trusses / "box40.gdtf", dir / "box40.gdtf");
    // Takes standard error away from the test output. Googletest allows one capture at a time, so
    // this one is ended before the next begins.
    testing::internal::CaptureStderr();
    ImportLogged("LX1:\n8 Blinder\nRIGGING\n1 truss 40x40 3m para LX1");
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(Scene().fixtures.size(), 8u);
    // The fixtures are still created, only without a GDTF file, since the dictionary entry had no
    // file to offer.
    EXPECT_EQ(Scene().fixtures.begin()->second.gdtfSpec, "");
    ASSERT_EQ(Scene().trusses.size(), 1u);
    EXPECT_EQ(testsupport::ReadFileBytes(UserFixturesPath()), fixturesBefore);
    EXPECT_EQ(testsupport::ReadFileBytes(UserTrussesPath()), trussesBefore);

    // The files must be back before the dictionaries are loaded, because the checks below expect
    // the full paths to them.
    fs::rename(dir / "blinder.gdtf", fixtures / "blinder.gdtf");
    fs::rename(dir / "box40.gdtf", trusses / "box40.gdtf");
    testing::internal::CaptureStderr();
    const std::optional<FixtureDictionary> fixtureDictionary = LoadFixturesDictionary();
    const std::optional<TrussDictionary> trussDictionary = LoadTrussDictionary();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(fixtureDictionary.has_value());
    ASSERT_TRUE(fixtureDictionary->count("Blinder"));
    EXPECT_EQ(fixtureDictionary->at("Blinder").file, (fixtures / "blinder.gdtf").string());
    ASSERT_TRUE(trussDictionary.has_value());
    EXPECT_EQ(trussDictionary->count("40X40"), 1u);
    // A lower-case model still finds the upper-case entry, and the result is the full path inside
    // the library.
    EXPECT_EQ(FindTrussDictionaryFile("40x40"), (trusses / "box40.gdtf").string());
}

TEST(RiderImportDriver, LineCountsAndModelExtensions) {
    using rider::CountLines;
    // Lines are newlines plus one, so a trailing newline opens another, empty line.
    EXPECT_EQ(CountLines("a"), 1);
    EXPECT_EQ(CountLines("a\n"), 2);
    EXPECT_EQ(CountLines("\n\n"), 3);
    // The values fit one thirtieth of the line count, rounded down and never below 1: 59 gives 1,
    // 60 gives 2 and 3000 gives 100. Zero and negative counts also give 1, which keeps the
    // interval usable as a divisor.
    const std::vector<std::pair<int, int>> intervals = {{-1, 1}, {0, 1},  {1, 1},     {59, 1},
                                                        {60, 2}, {87, 2}, {3000, 100}};
    for (const auto& [n, interval] : intervals)
        EXPECT_EQ(rider::ProgressInterval(n), interval) << n;
    // Case is ignored and only the last extension counts. A bare ".glb" is a file name without an
    // extension, so it is rejected.
    for (const char* yes : {"a.glb", "/x/A.GLB", "b.3Ds"})
        EXPECT_TRUE(rider::HasModelExtension(yes)) << yes;
    for (const char* no : {".glb", "a.glb.txt", "glb", "a.gdtf", ""})
        EXPECT_FALSE(rider::HasModelExtension(no)) << no;
    Truss truss;
    // Fields are filled in step by step to show the precedence. A relative symbol file is taken
    // from the folder of the GDTF spec, the model file's folder wins over that once set, and an
    // absolute path ignores both.
    truss.symbolFile = "s.glb";
    EXPECT_EQ(rider::ResolveTrussSymbolPath(truss), "s.glb");
    truss.gdtfSpec = "/lib/t.gdtf";
    EXPECT_EQ(rider::ResolveTrussSymbolPath(truss), "/lib/s.glb");
    truss.modelFile = "/models/t.glb";
    EXPECT_EQ(rider::ResolveTrussSymbolPath(truss), "/models/s.glb");
    truss.symbolFile = "/abs/s.glb";
    EXPECT_EQ(rider::ResolveTrussSymbolPath(truss), "/abs/s.glb");
}

TEST_F(RiderImportTest, PositionGeometryFromSettingsAndTrackers) {
    using rider::GetPositionDepth;
    using rider::GetPositionHeight;
    using rider::GetPositionMargin;
    const std::unordered_map<std::string, float> none;
    const struct {
        std::string name;
        float height, depth, margin;
    } rows[] = {
        {"LX4", 8500, 6000, 200},
        {"LX 2", 9500, 2000, 200},
        {"lx2", 0, 0, 200},
        {"LX7", 0, 0, 200},
        {"FLOOR", 0, 0, 200},
        {"SCREEN", 8000, 11000, 200},
        {"BACKDROP", 8500, 11000, 200},
    };
    for (const auto& row : rows) {
        EXPECT_FLOAT_EQ(GetPositionHeight(config, {}, {}, row.name), row.height) << row.name;
        EXPECT_FLOAT_EQ(GetPositionDepth(config, {}, {}, row.name), row.depth) << row.name;
        EXPECT_FLOAT_EQ(GetPositionMargin(none, config, row.name), row.margin) << row.name;
    }
    EXPECT_FLOAT_EQ(GetPositionMargin({{"LX1", 500.0f}}, config, "LX1"), 500.0f);
    // A height of "0" is kept as a real setting and does not fall back to 8500.
    config.SetValue("rider_lx4_height", "0");
    EXPECT_FLOAT_EQ(GetPositionHeight(config, {}, {}, "LX4"), 0.0f);

    // LX1 at 9000 / -2000, then LX3 at 8000 / 4000: the screen hangs behind
    // and below the last one; a screen truss then carries the backdrop.
    EXPECT_FLOAT_EQ(GetPositionHeight(config, 8000.0f, 8000.0f, "SCREEN"), 7500.0f);
    EXPECT_FLOAT_EQ(GetPositionDepth(config, 4000.0f, 4000.0f, "SCREEN"), 5000.0f);
    // The screen follows the first tracker, which only LX runs set, and the backdrop follows the
    // second, which screen runs set too. The backdrop hangs level with that run and 1000 behind
    // it: 5000 + 1000 = 6000.
    EXPECT_FLOAT_EQ(GetPositionHeight(config, 8000.0f, 7500.0f, "BACKDROP"), 7500.0f);
    EXPECT_FLOAT_EQ(GetPositionDepth(config, 4000.0f, 5000.0f, "BACKDROP"), 6000.0f);

    // With all bridges at 0 the screen stays at 0 and does not drop 500 below the ground.
    for (int n = 1; n <= 6; ++n)
        config.SetValue("rider_lx" + std::to_string(n) + "_height", "0");
    EXPECT_FLOAT_EQ(GetPositionHeight(config, {}, {}, "SCREEN"), 0.0f);
}

// Repeats the tracker arithmetic of the previous test with values that the parser sets itself. The
// LX3 line must overwrite what LX1 left, giving 8000 - 500 = 7500 and 4000 + 1000 = 5000.
TEST_F(RiderImportTest, ImportTrackersPlaceTheScreenAndBackdrop) {
    MvrScene scene;
    rider::RiderImportState state(scene);
    state.logger = &Logger::Instance();
    for (const char* line : {"1 truss 40x40 3m para LX1 (-2, 9)", "1 truss 40x40 3m para LX3 (4, 8)"})
        rider::ParseRiderLine(state, line);
    EXPECT_FLOAT_EQ(rider::GetPositionHeight(config, state.lastLxHeight, state.lastLxOrScreenHeight, "SCREEN"),
                    7500.0f);
    EXPECT_FLOAT_EQ(rider::GetPositionDepth(config, state.lastLxDepth, state.lastLxOrScreenDepth, "SCREEN"), 5000.0f);
    // Moves only the shared tracker to the screen's place, which is why the backdrop ends up 6000
    // deep and not 5000.
    rider::ParseRiderLine(state, "1 truss 40x40 3m para SCREEN");
    EXPECT_FLOAT_EQ(rider::GetPositionHeight(config, state.lastLxHeight, state.lastLxOrScreenHeight, "BACKDROP"),
                    7500.0f);
    EXPECT_FLOAT_EQ(rider::GetPositionDepth(config, state.lastLxDepth, state.lastLxOrScreenDepth, "BACKDROP"), 6000.0f);
}

// Leaves the name and motor name unset, so whatever the test finds there was assigned by the code
// under test.
Support Hoist(const std::string& uuid, const std::string& position, float x, float y = 0.0f) {
    Support s;
    s.uuid = uuid;
    s.positionName = position;
    s.transform.o = {x, y, 0.0f};
    return s;
}

TEST(RiderHoistIdentities, NamedByPositionAndPlace) {
    // The cases cover each naming group. LX1 is numbered by x; the sides split on the sign of x,
    // with 0 counted as left, and are numbered by y. "PA" and "P.A." share one group, as do an
    // empty position and FLOOR. The first side fill on a side has no number, the second gets 2.
    std::vector<Support> hoists = {
        Hoist("a", "LX1", 2000),
        Hoist("b", "LX1", -2000),
        Hoist("c", "LX1", 0),
        Hoist("d", "LX SIDES", -6000, 3000),
        Hoist("e", "LX SIDES", -6000, 1000),
        Hoist("f", "LX SIDES", 6000),
        Hoist("g", "LX SIDES", 0),
        Hoist("h", "SIDEFILL", -5000),
        Hoist("i", "SIDEFILL", 5000),
        Hoist("j", "SIDEFILL", -4000),
        Hoist("k", "PA", -7000),
        Hoist("l", "P.A.", 7000),
        Hoist("m", "", 100),
        Hoist("n", "FLOOR", -100),
        Hoist("o", "SCREEN", 10),
        Hoist("p", "BACKDROP", 10),
    };
    // The leading null must be skipped. The other pointers stay valid because the hoist vector no
    // longer grows.
    std::vector<Support*> pointers = {nullptr};
    for (Support& h : hoists)
        pointers.push_back(&h);
    rider::AssignHoistIdentities(pointers);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"a", "LX1 3"},    {"b", "LX1 1"}, {"c", "LX1 2"}, {"d", "SIDE L 3"},   {"e", "SIDE L 2"}, {"f", "SIDE R 1"},
        {"g", "SIDE L 1"}, {"h", "SF L"},  {"i", "SF R"},  {"j", "SF L 2"},     {"k", "PA L 1"},   {"l", "PA R 1"},
        {"m", "RP 2"},     {"n", "RP 1"},  {"o", "SCR 1"}, {"p", "BACKDROP 1"},
    };
    // The hoists themselves must keep their order, so results can be matched by index; only names
    // are written.
    for (std::size_t i = 0; i < hoists.size(); ++i) {
        EXPECT_EQ(hoists[i].uuid, expected[i].first);
        EXPECT_EQ(hoists[i].name, expected[i].second) << hoists[i].uuid;
        EXPECT_EQ(hoists[i].motorName, hoists[i].name);
    }
}

TEST(RiderOrderings, LxOrderAndFixtureRows) {
    EXPECT_TRUE(rider::LxOrderLess("LX 1", "LX 2"));
    EXPECT_FALSE(rider::LxOrderLess("LX 2", "LX 1"));
    // Without the space neither name comes first, so these two compare as equal. "LX SIDES" has no
    // number to sort by and gets key 0.
    EXPECT_FALSE(rider::LxOrderLess("LX1", "LX2"));
    EXPECT_FALSE(rider::LxOrderLess("LX2", "LX1"));
    EXPECT_EQ(rider::LxOrderKey("LX SIDES"), 0);

    std::vector<Fixture> fixtures(5);
    // Fixtures 0, 1 and 3 differ by at most 0.0005 in y and count as one row, so x orders them as
    // 1, 3, 0. Fixture 2 is in a nearer row and fixture 4 in a farther one, which gives 21304.
    const float places[5][2] = {{300, 1000.0005f}, {-200, 1000.0f}, {0, 500}, {50, 1000.0002f}, {0, 2000}};
    for (int i = 0; i < 5; ++i) {
        fixtures[i].uuid = std::to_string(i);
        fixtures[i].transform.o = {places[i][0], places[i][1], 0};
    }
    std::vector<Fixture*> order;
    for (Fixture& f : fixtures)
        order.push_back(&f);
    rider::SortFixturesByRow(order);
    std::string uuids;
    for (const Fixture* f : order)
        uuids += f->uuid;
    EXPECT_EQ(uuids, "21304");

    // Any values, NaN included, sort without fault.
    std::vector<Fixture> odd(200);
    // Plain comparisons on NaN are not a valid ordering for std::sort. The y values also step by
    // 0.0004 up to 0.004, so close neighbours chain together while the ends lie further apart.
    // Only the count is checked, since no particular order is expected.
    for (int i = 0; i < 200; ++i)
        odd[i].transform.o = {i % 3 ? std::nanf("") : float(i % 7), i % 5 ? float(i % 11) * 0.0004f : INFINITY, 0};
    std::vector<Fixture*> oddOrder;
    for (Fixture& f : odd)
        oddOrder.push_back(&f);
    rider::SortFixturesByRow(oddOrder);
    EXPECT_EQ(oddOrder.size(), 200u);
}

TEST(RiderAutoPatch, OnlyTheListedFixturesAfterTheUsedAddresses) {
    // No footprint is known without GDTF files: nothing moves, and the
    // existing address is kept.
    MvrScene scene;
    Fixture old;
    old.uuid = "old";
    old.address = "1.1";
    scene.fixtures["old"] = old;
    Fixture fresh;
    fresh.uuid = "new";
    scene.fixtures["new"] = fresh;
    // Only the fixture named in the list may be given an address; the other one is present so that
    // its existing address can be checked.
    AutoPatchFixtures(scene, std::vector<std::string>{"new"});
    EXPECT_EQ(scene.fixtures.at("old").address, "1.1");
    EXPECT_EQ(scene.fixtures.at("new").address, "");
}

}  // namespace
