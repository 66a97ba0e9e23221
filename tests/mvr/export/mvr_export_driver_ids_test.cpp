// Fixture ids, unit numbers, DMX addresses and the fixture element of the
// MVR export.

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "mvr/export/mvr_export_writers.h"
#include "mvr_export_driver_test_support.h"

namespace {

using mvrtest::ExportDriverTest;

// Checks which number each exported item gets and what the export writes into a Fixture element.
// The tests start from MakeFixture, change the fields they care about, store the fixture in
// Scene() under its uuid, export, and find the element again by that uuid. The numbering test also
// asks AssignExportFixtureIds directly, so the table and the written XML are both held to the same
// numbers. Bad input is followed through log_, where each problem must appear as exactly one
// warning.
Fixture MakeFixture(const std::string& uuid, const std::string& name) {
    Fixture fixture;
    fixture.uuid = uuid;
    fixture.name = name;
    fixture.layer = "No Layer";
    return fixture;
}

// Numbers already in use are kept, and the other items take the lowest free ones in the order of
// the test's name. With 5 and 7 stored, the two open fixtures share out 1 and 2. The truss gets 3,
// which is both its unit number and the next free one, the support gets 4, and the object gets 6
// because 5 is taken.
TEST_F(ExportDriverTest, NumbersFixturesFirstThenTrussesSupportsAndObjects) {
    MvrScene& scene = Scene();
    const char* uuids[] = {"10000000-0000-4000-8000-000000000001", "10000000-0000-4000-8000-000000000002",
                           "10000000-0000-4000-8000-000000000003", "10000000-0000-4000-8000-000000000004"};
    // A stored 0 means that the fixture has no number yet. 5 and 7 leave a gap at 6, so the test
    // can see that later items step over used numbers and do not simply continue after the
    // highest.
    const int stored[] = {5, 7, 0, 0};
    for (int i = 0; i < 4; ++i) {
        Fixture fixture = MakeFixture(uuids[i], "Spot " + std::to_string(i));
        fixture.fixtureIdNumeric = stored[i];
        scene.fixtures[fixture.uuid] = fixture;
    }
    Truss truss;
    truss.uuid = "20000000-0000-4000-8000-000000000001";
    truss.unitNumber = 3;
    scene.trusses[truss.uuid] = truss;
    Support support;
    support.uuid = "30000000-0000-4000-8000-000000000001";
    scene.supports[support.uuid] = support;
    SceneObject object;
    object.uuid = "40000000-0000-4000-8000-000000000001";
    scene.sceneObjects[object.uuid] = object;

    const ExportIdTable ids = AssignExportFixtureIds(scene);
    EXPECT_EQ(ids.at(uuids[0]).number, 5);
    EXPECT_EQ(ids.at(uuids[1]).number, 7);
    // Which of the two fixtures gets 1 and which gets 2 is left open. Being a set, it would shrink
    // to one element if both got the same number, and the comparison would fail.
    std::set<int> unnumbered = {ids.at(uuids[2]).number, ids.at(uuids[3]).number};
    EXPECT_EQ(unnumbered, (std::set<int>{1, 2}));
    EXPECT_EQ(ids.at(truss.uuid).number, 3);
    EXPECT_EQ(ids.at(support.uuid).number, 4);
    EXPECT_EQ(ids.at(object.uuid).number, 6);
    EXPECT_EQ(ids.at(object.uuid).fixtureIdText, "6");

    // From here on the same numbers are read from the exported XML, which shows that the writers
    // use the table's result.
    ASSERT_TRUE(Export());
    EXPECT_EQ(Text(ByUuid("Fixture", uuids[0]), "FixtureIDNumeric"), "5");
    EXPECT_EQ(Text(ByUuid("Truss", truss.uuid), "FixtureIDNumeric"), "3");
    // Written for a truss even though it equals the number.
    EXPECT_EQ(Text(ByUuid("Truss", truss.uuid), "UnitNumber"), "3");
    // The support is looked up as a SceneObject because that is the element the export writes for
    // it.
    EXPECT_EQ(Text(ByUuid("SceneObject", support.uuid), "FixtureIDNumeric"), "4");
}

TEST_F(ExportDriverTest, FixtureUnitNumberIsAlwaysWrittenAsStored) {
    Fixture fixture = MakeFixture("10000000-0000-4000-8000-000000000001", "Wash");
    fixture.fixtureIdNumeric = 5;
    fixture.unitNumber = 5;
    Scene().fixtures[fixture.uuid] = fixture;
    Fixture second = MakeFixture("10000000-0000-4000-8000-000000000002", "Wash 2");
    // unitNumber is left alone here, so the "0" expected below is the field's default written out
    // and not left away.
    second.fixtureIdNumeric = 6;
    Scene().fixtures[second.uuid] = second;
    ASSERT_TRUE(Export());
    // MVR 1.6 requires UnitNumber on a fixture: the stored value goes out,
    // equal to the number or 0, and reads back as it was.
    EXPECT_EQ(Text(ByUuid("Fixture", fixture.uuid), "UnitNumber"), "5");
    EXPECT_EQ(Text(ByUuid("Fixture", second.uuid), "UnitNumber"), "0");
}

// The absolute address is (universe - 1) * 512 + address, so "2.1" gives 1 * 512 + 1 = 513 and
// "0012.3" gives 11 * 512 + 3 = 5635. A patch that cannot be read that way gets no Addresses
// element at all, and the fixture itself is still written.
TEST_F(ExportDriverTest, WritesValidPatchesAsAbsoluteAddressesAndWarnsOnTheRest) {
    struct Case {
        const char* patch;
        const char* absolute;  // null: no Addresses
    };
    // Spaces around either number and leading zeros are accepted, signs and a third part are not.
    // The two rows with universe 4194304 sit on the limit of a 32-bit int: 4194303 * 512 + 511 =
    // 2147483647 still fits, and one address more does not.
    const Case cases[] = {{"2.1", "513"},
                          {"1.512", "512"},
                          {" 3.7 ", "1031"},
                          {"0.5", nullptr},
                          {"1.0", nullptr},
                          {"1.513", nullptr},
                          {"513", nullptr},
                          {"x.y", nullptr},
                          {"4194305.1", nullptr},
                          {" 3 . 9 ", "1033"},
                          {"0012.3", "5635"},
                          {"1 .2", "2"},
                          {"4194304.511", "2147483647"},
                          {"4194304.512", nullptr},
                          {"1.-1", nullptr},
                          {"2.x", nullptr},
                          {"1.2.3", nullptr},
                          {"+3.4", nullptr}};
    // Holds pointers into cases, which is declared before the map in the same scope and so
    // outlives it.
    std::map<std::string, const Case*> byUuid;
    int n = 0;
    for (const Case& item : cases) {
        char uuid[40];
        // The fixed part has 24 characters and the counter is padded to 12 digits, which makes a
        // canonical uuid of 36 characters and fits the buffer with its terminator. Counting up
        // keeps the keys different.
        std::snprintf(uuid, sizeof(uuid), "50000000-0000-4000-8000-%012d", ++n);
        Fixture fixture = MakeFixture(uuid, "Patch " + std::to_string(n));
        fixture.address = item.patch;
        Scene().fixtures[uuid] = fixture;
        byUuid[uuid] = &item;
    }
    ASSERT_TRUE(Export());
    for (const auto& [uuid, item] : byUuid) {
        const tinyxml2::XMLElement* fixture = ByUuid("Fixture", uuid);
        ASSERT_NE(fixture, nullptr);
        const tinyxml2::XMLElement* addresses = fixture->FirstChildElement("Addresses");
        // A refused patch must fail in both ways, without an element and with a warning. The loop
        // then goes on, as there is no address left to read.
        if (!item->absolute) {
            EXPECT_EQ(addresses, nullptr) << item->patch;
            const std::string expected = "Skipping invalid DMX patch for fixture '" + Scene().fixtures[uuid].name +
                                         "' (uuid=" + uuid + "): '" + TrimWhitespace(item->patch) +
                                         "' (expected Universe.Address with universe >= 1 and address in [1,512])";
            const auto warnings = log_.At(Logger::WARN);
            // The whole message is compared, so a change of its wording has to be made here too.
            // It contains the uuid, which ties it to this fixture, and a count of 1 rules out a
            // repeat from a second pass over the scene.
            EXPECT_EQ(std::count(warnings.begin(), warnings.end(), expected), 1) << item->patch;
            continue;
        }
        ASSERT_NE(addresses, nullptr) << item->patch;
        const tinyxml2::XMLElement* address = addresses->FirstChildElement("Address");
        ASSERT_NE(address, nullptr);
        EXPECT_STREQ(address->Attribute("break"), "0");
        EXPECT_STREQ(address->GetText(), item->absolute) << item->patch;
    }
}

// A uuid in capitals is only lowered, so its owner can still be found under the same value.
// "fixture-7" is no uuid at all and gets a generated one, which must be canonical, different from
// the other, and the same on a second export.
TEST_F(ExportDriverTest, FixtureUuidsAreCanonicalAndCollisionFree) {
    const std::string upper = "ABCDEF01-2345-4678-89AB-CDEF01234567";
    Scene().fixtures[upper] = MakeFixture(upper, "Upper");
    Scene().fixtures["fixture-7"] = MakeFixture("fixture-7", "Legacy");
    ASSERT_TRUE(Export());
    EXPECT_NE(ByUuid("Fixture", "abcdef01-2345-4678-89ab-cdef01234567"), nullptr);
    const auto fixtures = All("Fixture");
    ASSERT_EQ(fixtures.size(), 2u);
    std::set<std::string> written;
    for (const auto* fixture : fixtures) {
        const std::string uuid = fixture->Attribute("uuid");
        EXPECT_TRUE(IsCanonicalUuid(uuid)) << uuid;
        written.insert(uuid);
    }
    // Two elements with one shared uuid would leave a single entry in the set.
    EXPECT_EQ(written.size(), 2u);
    // The fallback is the same on every export.
    const std::set<std::string> first = written;
    // Written to a second file, after which All reads the new description. The first result was
    // kept as strings, so it does not depend on the elements of the earlier document.
    ASSERT_TRUE(Export("again.mvr"));
    written.clear();
    for (const auto* fixture : All("Fixture")) {
        written.insert(fixture->Attribute("uuid"));
    }
    EXPECT_EQ(written, first);
}

// The name is trimmed for the name attribute and for Script, while InstanceName keeps the spaces
// as typed, so the original name is not lost. Numbers go out without trailing zeros: 12.5 stays
// "12.5" and 350.0 becomes "350".
TEST_F(ExportDriverTest, FixtureCarriesColourInfoAndFallbackGdtf) {
    Fixture fixture = MakeFixture("60000000-0000-4000-8000-000000000001", "  Front wash ");
    fixture.color = "#FF0000";
    fixture.category = "Wash";
    fixture.categorySource = "Manual";
    fixture.weightKg = 12.5f;
    fixture.powerConsumptionW = 350.0f;
    fixture.dmxInvertPan = true;
    Scene().fixtures[fixture.uuid] = fixture;
    ASSERT_TRUE(Export());
    const tinyxml2::XMLElement* element = ByUuid("Fixture", fixture.uuid);
    ASSERT_NE(element, nullptr);
    EXPECT_STREQ(element->Attribute("name"), "Front wash");
    // Colours are written as CIE xyY. Pure red has the chromaticity 0.64, 0.33 and the luminance
    // 0.2126.
    EXPECT_EQ(Text(element, "Color"), "0.640074,0.329971,0.212600");
    EXPECT_EQ(Text(element, "Weight"), "12.5");
    EXPECT_EQ(Text(element, "PowerConsumption"), "350");
    EXPECT_EQ(Text(element, "DMXInvertPan"), "true");
    // The fixture names no GDTF, so it refers to the fallback. The next line makes sure that the
    // file is in the archive too, since the reference alone would point at nothing.
    EXPECT_EQ(Text(element, "GDTFSpec"), "Dummy 1ch.gdtf");
    EXPECT_TRUE(ArchiveHas("Dummy 1ch.gdtf"));
    EXPECT_EQ(DeepText(element, "Script"), "Front wash");
    EXPECT_EQ(DeepText(element, "InstanceName"), "  Front wash ");
    EXPECT_EQ(DeepText(element, "Category"), "Wash");
    // The uuid the element carries is not repeated in the program's data.
    EXPECT_EQ(DeepText(element, "StableId"), "");
}

TEST_F(ExportDriverTest, MissingFixtureGdtfTakesTheFallbackWithOneWarning) {
    Fixture fixture = MakeFixture("60000000-0000-4000-8000-000000000002", "Lost");
    // Nothing creates this file, so the path is well formed but leads nowhere.
    fixture.gdtfSpec = PathToUtf8String(Work() / "Missing Type.gdtf");
    Scene().fixtures[fixture.uuid] = fixture;
    ASSERT_TRUE(Export());
    EXPECT_EQ(Text(ByUuid("Fixture", fixture.uuid), "GDTFSpec"), "Dummy 1ch.gdtf");
    int naming = 0;
    for (const std::string& line : log_.At(Logger::WARN)) {
        // The comparison adds 1 for a line that names the file and 0 for the others. Counting
        // matters because a simple search would not notice the same warning given twice.
        naming += line.find("Missing Type.gdtf") != std::string::npos;
    }
    EXPECT_EQ(naming, 1);
}

}  // namespace
