/*
 * Builds export position maps from small in-memory scenes and resolves references against them.
 * The scene tests fill positions, fixtures or trusses, start a log capture, call
 * BuildExportPositionMaps and then pass stored texts and names to ResolveExportPosition. The
 * capture has to exist before the build, because warnings are logged during the build and INFO
 * lines during resolving. Expected uuids are recomputed from their seed texts, so changing a seed
 * format changes exported uuids and breaks these tests. The last test drives the uuid allocator
 * directly through its set of used values.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/scene/scene_types.h"
#include "core/base/uuid_utils.h"
#include "mvr/export/mvr_export_positions.h"
#include "mvr_export_test_support.h"

namespace {

// Three spellings of one uuid. The lower-case form is what gets exported, the upper-case form
// counts as the same uuid, and the braced form is treated as legacy text.
constexpr const char* kCanonical = "0b6f2a4e-6c1d-4c8e-9a51-3f2d7e8a9b10";
constexpr const char* kUpper = "0B6F2A4E-6C1D-4C8E-9A51-3F2D7E8A9B10";
constexpr const char* kBraced = "{0B6F2A4E-6C1D-4C8E-9A51-3F2D7E8A9B10}";

TEST(MvrExportPositions, StoredUuidsBecomeCanonicalAndUnique) {
    MvrScene scene;
    // The surrounding spaces are deliberate: the expected name is "LX1", so names are trimmed
    // before they are exported or put into a seed.
    scene.positions[kUpper] = " LX1 ";
    scene.positions[kCanonical] = "LX2";
    Fixture fixture;
    fixture.position = kUpper;
    scene.fixtures["f1"] = fixture;

    mvrtest::ExportLogCapture log;
    const ExportPositionMaps maps = BuildExportPositionMaps(scene);
    // Positions no file ordered come in the byte order of their uuid texts:
    // the first keeps the canonical text, the second gets the name-based uuid
    // of its seed with "#0".
    const auto first = scene.positions.find(std::min(std::string(kUpper), std::string(kCanonical)));
    // 'B' (0x42) sorts before 'b' (0x62), so kUpper comes first and takes the canonical uuid. The
    // entry stored under kCanonical is second and therefore resolves to a derived uuid, not to its
    // own text.
    const auto second = scene.positions.find(std::max(std::string(kUpper), std::string(kCanonical)));
    const std::string firstName = first->first == kCanonical ? "LX2" : "LX1";
    const std::string secondName = first->first == kCanonical ? "LX1" : "LX2";
    const std::string secondUuid =
        MakeNameBasedUuid("mvr:position:canonical:" + std::string(kCanonical) + ":" + secondName + "#0");
    EXPECT_EQ(maps.nameByUuid.Entries(),
              (std::vector<std::pair<std::string, std::string>>{{kCanonical, firstName}, {secondUuid, secondName}}));
    // Both stored texts still find their position.
    EXPECT_EQ(ResolveExportPosition(maps, first->first, ""), kCanonical);
    EXPECT_EQ(ResolveExportPosition(maps, second->first, ""), secondUuid);
    // With no stored uuid, the name alone selects the position.
    EXPECT_EQ(ResolveExportPosition(maps, "", "LX1"), maps.uuidByName.at("LX1"));
    EXPECT_TRUE(log.lines.empty());
}

TEST(MvrExportPositions, BracedUuidsResolveThroughTheLegacyTable) {
    MvrScene scene;
    scene.positions[kBraced] = "Truss 1";
    Fixture fixture;
    fixture.position = kBraced;
    scene.fixtures["f1"] = fixture;
    mvrtest::ExportLogCapture log;
    const ExportPositionMaps maps = BuildExportPositionMaps(scene);
    // The seed holds the braced text exactly as stored, so the result differs from the uuid inside
    // the braces.
    const std::string uuid = MakeNameBasedUuid("mvr:position:legacy:" + std::string(kBraced) + ":Truss 1#0");
    EXPECT_EQ(maps.nameByUuid.Entries(), (std::vector<std::pair<std::string, std::string>>{{uuid, "Truss 1"}}));
    EXPECT_EQ(ResolveExportPosition(maps, kBraced, ""), uuid);
    EXPECT_EQ(log.At(Logger::WARN).size(), 1u);
}

TEST(MvrExportPositions, LegacyStoredPositions) {
    MvrScene scene;
    scene.positions["P1"] = "LX1";
    scene.positions["P2"] = "";
    scene.positions[kCanonical] = "";
    mvrtest::ExportLogCapture log;
    const ExportPositionMaps maps = BuildExportPositionMaps(scene);
    const std::string p1 = MakeNameBasedUuid("mvr:position:legacy:P1:LX1#0");
    // An empty name leaves nothing between the last colon and "#0"; the substitute name "P2" does
    // not enter the seed.
    const std::string p2 = MakeNameBasedUuid("mvr:position:legacy:P2:#0");
    EXPECT_EQ(maps.legacy.at("P1"), p1);
    EXPECT_EQ(*maps.nameByUuid.Find(p1), "LX1");
    EXPECT_EQ(*maps.nameByUuid.Find(p2), "P2");  // no name: the old uuid text names it
    EXPECT_EQ(*maps.nameByUuid.Find(kCanonical), "");
    // Unnamed positions stay out of the name table, otherwise a reference without a name could
    // match one.
    EXPECT_EQ(maps.uuidByName.count(""), 0u);
    const std::vector<std::string> warnings = log.At(Logger::WARN);
    // One warning each for P1 and P2; the canonical key causes none. The text is searched for, so
    // the order of warnings is not fixed here.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                        "MVR export converted legacy Position uuid 'P1' to canonical '" + p1 + "' (name='LX1')"),
              warnings.end());
}

TEST(MvrExportPositions, ReferencesByNameOnly) {
    MvrScene scene;
    Truss first;
    first.position = "LX-Pipe";
    first.positionName = "Pipe 1";
    Truss second = first;
    scene.trusses["t1"] = first;
    scene.trusses["t2"] = second;

    mvrtest::ExportLogCapture log;
    const ExportPositionMaps maps = BuildExportPositionMaps(scene);
    // The seed uses the name and not "LX-Pipe", so the two trusses share one position and one
    // build warning.
    const std::string uuid = MakeNameBasedUuid("mvr:position:name:Pipe 1#0");
    EXPECT_EQ(maps.nameByUuid.Entries(), (std::vector<std::pair<std::string, std::string>>{{uuid, "Pipe 1"}}));
    EXPECT_EQ(log.At(Logger::WARN),
              std::vector<std::string>{"MVR export normalized legacy Position uuid 'LX-Pipe' -> '" + uuid +
                                       "' (name='Pipe 1')"});
    // Both users are written with it, each with an INFO line.
    EXPECT_EQ(ResolveExportPosition(maps, first.position, first.positionName), uuid);
    EXPECT_EQ(ResolveExportPosition(maps, second.position, second.positionName), uuid);
    const std::string info = "MVR export remapped non-canonical Position 'LX-Pipe' to '" + uuid + "' by name 'Pipe 1'";
    EXPECT_EQ(log.At(Logger::INFO), (std::vector<std::string>{info, info}));
}

TEST(MvrExportPositions, FixtureReferences) {
    MvrScene scene;
    scene.positions[kCanonical] = "FOH";
    Fixture byName;
    byName.positionName = "FOH";
    Fixture unknownCanonical;
    unknownCanonical.position = "11111111-2222-4333-8444-555555555555";
    unknownCanonical.positionName = "Floor";
    scene.fixtures["a"] = byName;
    scene.fixtures["b"] = unknownCanonical;

    mvrtest::ExportLogCapture log;
    const ExportPositionMaps maps = BuildExportPositionMaps(scene);
    // A canonical reference the table lacks becomes a position of its own.
    EXPECT_EQ(*maps.nameByUuid.Find("11111111-2222-4333-8444-555555555555"), "Floor");
    EXPECT_EQ(ResolveExportPosition(maps, "", "FOH"), kCanonical);
    EXPECT_TRUE(log.lines.empty());
    // The unusable uuid text falls back to the name, as the empty one did, but this time the remap
    // is logged.
    EXPECT_EQ(ResolveExportPosition(maps, "not-a-uuid", "FOH"), kCanonical);
    EXPECT_EQ(log.At(Logger::INFO).size(), 1u);
    EXPECT_EQ(ResolveExportPosition(maps, "", ""), "");
    EXPECT_EQ(ResolveExportPosition(maps, "", "Nowhere"), "");
    // Resolving does not add positions: a canonical uuid that was absent from the scene at build
    // time gives an empty result.
    EXPECT_EQ(ResolveExportPosition(maps, "22222222-2222-4333-8444-555555555555", ""), "");
}

TEST(MvrExportPositions, UniqueExportUuids) {
    std::unordered_set<std::string> used;
    EXPECT_EQ(MakeUniqueExportUuid(used, kBraced, "seed"), MakeNameBasedUuid("seed#0"));  // braces are no uuid
    // 32 hex digits without hyphens are accepted and normalised to the hyphenated lower-case form.
    EXPECT_EQ(MakeUniqueExportUuid(used, "0B6F2A4E6C1D4C8E9A513F2D7E8A9B10", "seed"), kCanonical);
    // kCanonical was taken by the call before and "seed#0" by the first one, so the counter moves
    // on to 1.
    EXPECT_EQ(MakeUniqueExportUuid(used, kCanonical, "seed"), MakeNameBasedUuid("seed#1"));
    EXPECT_EQ(used.size(), 3u);
}

}  // namespace
