// Fixture elements through generated and real MVR files: ids, DMX address,
// power, weight, colour, flags, GDTF type data, categories and broken GDTFs.

#include <gtest/gtest.h>

#include <functional>

#include "core/dictionaries/fixture_dictionary.h"
#include "core/gdtf/gdtf_cache.h"
#include "mvr/import/mvr_fixture_import_state.h"
#include "mvr_fixture_test_support.h"
#include "tests/mvr/mvr_test_support.h"

namespace {

using mvrtest::FixtureElement;
using mvrtest::FixtureInfoBlock;
using mvrtest::GdtfArchive;
using mvrtest::ImportTest;
using mvrtest::LayerXml;
using mvrtest::SceneXml;

// The number is zero-padded to twelve digits, so Uuid(7) ends in 000000000007 and the text is 36
// characters long, which leaves room for the terminator in the 40-byte buffer. Tests pass the same
// number when they build an element and when they look the fixture up.
std::string Uuid(int i) {
    char text[40];
    std::snprintf(text, sizeof text, "c0ffee00-0000-4000-8000-%012d", i);
    return text;
}

// A package GDTF "Spot.gdtf" of type "Test Spot" weighing 12.5 kg at 400 W.
testsupport::RawZipEntry SpotGdtf(const std::string& entryName = "Spot.gdtf") {
    // The order of the modes matters to the mode checks: "Basic" comes first, but a fixture
    // without a GDTFMode is expected to get "Standard". Weight and power go in as text because
    // they are written straight into XML attributes.
    return {entryName, GdtfArchive("Test Spot", {{"Basic", 7}, {"Extended 16ch", 16}, {"Standard", 3}}, "12.5", "400")};
}

// Each test gets its own object of this class, so dictionary entries written by one import are not
// there when the next test starts.
class FixtureReader : public ImportTest {
protected:
    // Redirects the fixtures dictionary to a temporary folder for the duration of the test.
    // Imports can write categories, as the category tests below show, so without this member they
    // would work on whatever dictionary is configured otherwise.
    mvrtest::DictionaryLibrary library;

    // Uses at(), so a fixture that was not imported raises an exception here instead of giving a
    // default one. The reference points into the imported scene.
    const Fixture& At(int i) { return Scene().fixtures.at(Uuid(i)); }
};

// All rows go through a single import: each becomes one fixture whose uuid and name carry the
// row's index, and its check then runs on the fixture found under that uuid. A new row needs no
// other change as long as its children stand on their own.
TEST_F(FixtureReader, FieldTable) {
    struct Case {
        std::string children;
        std::function<void(const Fixture&)> check;
    };
    // Only rows that start with this text, or name the file themselves, have GDTF values to fall
    // back on. In the others, absent or unreadable numbers end up as zero.
    const std::string spec = "<GDTFSpec>Spot.gdtf</GDTFSpec>";
    // A plain address counts through universes of 512 channels: the universe is (n - 1) / 512 + 1
    // and the channel (n - 1) % 512 + 1. So 512 gives 1.512, 513 gives 2.1 and 1025 gives 3.1,
    // while text with a dot is kept. With two Address elements the first one listed decides.
    // Colours are CIE x, y and luminance, and the result is the same whether luminance is a
    // fraction (0.2126) or a percentage (21.26).
    const std::vector<Case> cases = {
        {"<FixtureIDNumeric>0</FixtureIDNumeric><FixtureID>17</FixtureID>",
         [](const Fixture& f) {
             // A numeric id of 0 counts as not given, so the number is taken from the FixtureID
             // text and fills both fields.
             EXPECT_EQ(f.fixtureIdNumeric, 17);
             EXPECT_EQ(f.fixtureId, 17);
         }},
        {"<FixtureIDNumeric>5</FixtureIDNumeric><FixtureID> 17 </FixtureID>",
         [](const Fixture& f) {
             // A nonzero numeric id wins over the text for both numbers. The text itself survives
             // without its surrounding blanks.
             EXPECT_EQ(f.fixtureIdNumeric, 5);
             EXPECT_EQ(f.fixtureId, 5);
             EXPECT_EQ(f.fixtureIdText, "17");
         }},
        {"<FixtureID>A12</FixtureID>",
         [](const Fixture& f) {
             // Text that does not start with a number gives 0, and the text field is the one place
             // where "A12" is kept.
             EXPECT_EQ(f.fixtureIdNumeric, 0);
             EXPECT_EQ(f.fixtureId, 0);
             EXPECT_EQ(f.fixtureIdText, "A12");
         }},
        {"<FixtureID>12abc</FixtureID><UnitNumber> 3x</UnitNumber><CustomId>-4</CustomId>"
         "<CustomIdType>99999999999</CustomIdType>",
         [](const Fixture& f) {
             // Integers are read from the leading digits, after blanks and a sign, and the rest is
             // dropped: "12abc" gives 12 and " 3x" gives 3. This is more lenient than power and
             // weight, where "350W" is rejected as a whole.
             EXPECT_EQ(f.fixtureId, 12);
             EXPECT_EQ(f.unitNumber, 3);
             EXPECT_EQ(f.customId, -4);
             // A value beyond the range of int is clamped to its maximum instead of wrapping
             // round.
             EXPECT_EQ(f.customIdType, 2147483647);
         }},
        {"<Addresses><Address break=\"0\">1</Address></Addresses>",
         [](const Fixture& f) { EXPECT_EQ(f.address, "1.1"); }},
        {"<Addresses><Address>512</Address></Addresses>", [](const Fixture& f) { EXPECT_EQ(f.address, "1.512"); }},
        {"<Addresses><Address>513</Address></Addresses>", [](const Fixture& f) { EXPECT_EQ(f.address, "2.1"); }},
        {"<Addresses><Address>1024</Address></Addresses>", [](const Fixture& f) { EXPECT_EQ(f.address, "2.512"); }},
        {"<Addresses><Address>3.17</Address></Addresses>", [](const Fixture& f) { EXPECT_EQ(f.address, "3.17"); }},
        // The break names the fixture's DMX break; it moves nothing.
        {"<Addresses><Address break=\"1\">10</Address></Addresses>",
         [](const Fixture& f) { EXPECT_EQ(f.address, "1.10"); }},
        {"<Addresses><Address break=\"2\">1025</Address><Address>7</Address></Addresses>",
         [](const Fixture& f) { EXPECT_EQ(f.address, "3.1"); }},
        {"<Addresses/>", [](const Fixture& f) { EXPECT_EQ(f.address, ""); }},
        {spec + "<PowerConsumption> 350 </PowerConsumption>",
         [](const Fixture& f) {
             // The fixture's own 350 W takes precedence over the 400 W of the GDTF. Each value
             // falls back separately, so the weight still comes from the file.
             EXPECT_FLOAT_EQ(f.powerConsumptionW, 350.0f);
             EXPECT_FLOAT_EQ(f.weightKg, 12.5f);  // from the GDTF
         }},
        {spec + "<PowerConsumption>350W</PowerConsumption><Weight>3.25</Weight>",
         [](const Fixture& f) {
             EXPECT_FLOAT_EQ(f.powerConsumptionW, 400.0f);  // unreadable: the GDTF's
             EXPECT_FLOAT_EQ(f.weightKg, 3.25f);
         }},
        {"<PowerConsumption>1e3</PowerConsumption><Weight>heavy</Weight>",
         [](const Fixture& f) {
             // Exponents are accepted. "heavy" is not a number, and this row has no GDTF to supply
             // a weight, hence 0.
             EXPECT_FLOAT_EQ(f.powerConsumptionW, 1000.0f);
             EXPECT_FLOAT_EQ(f.weightKg, 0.0f);
         }},
        {"<Color>0.64,0.33,0.2126</Color>", [](const Fixture& f) { EXPECT_EQ(f.color, "#FF0000"); }},
        {"<Color>0.15,0.06,0.0722</Color>", [](const Fixture& f) { EXPECT_EQ(f.color, "#0000FF"); }},
        {"<Color>0.64,0.33,21.26</Color>", [](const Fixture& f) { EXPECT_EQ(f.color, "#FF0000"); }},
        {"<Color>red</Color>", [](const Fixture& f) { EXPECT_EQ(f.color, ""); }},
        {"<DMXInvertPan>true</DMXInvertPan><DMXInvertTilt>yes</DMXInvertTilt>",
         [](const Fixture& f) {
             // "true" and "1" (next row) switch a flag on; other words such as "yes" leave it off.
             EXPECT_TRUE(f.dmxInvertPan);
             EXPECT_FALSE(f.dmxInvertTilt);
         }},
        {"<DMXInvertTilt>1</DMXInvertTilt><Focus> F1 </Focus><Function>Key</Function>"
         "<Matrix>{1,0,0}{0,1,0}{0,0,1}{10,20,30}</Matrix>",
         [](const Fixture& f) {
             EXPECT_TRUE(f.dmxInvertTilt);
             EXPECT_EQ(f.focus, "F1");
             EXPECT_EQ(f.function, "Key");
             // The matrix text is kept as written beside the parsed transform. The fourth group is
             // the origin, so o[1] is its second number, 20, with no change of unit.
             EXPECT_EQ(f.matrixText, "{1,0,0}{0,1,0}{0,0,1}{10,20,30}");
             EXPECT_FLOAT_EQ(f.transform.o[1], 20.0f);
         }},
        {"<GDTFSpec>fixtures\\SPOT .GDTF</GDTFSpec><GDTFMode>extended 16CH </GDTFMode>",
         [](const Fixture& f) {
             // Folder, letter case and the blank before the extension are ignored when the archive
             // entry is looked up, and the stored name takes the spelling of the entry. The mode
             // is likewise replaced by the spelling in the GDTF.
             EXPECT_EQ(f.gdtfSpec, "Spot.gdtf");
             EXPECT_EQ(f.typeName, "Test Spot");
             EXPECT_EQ(f.gdtfMode, "Extended 16ch");
         }},
        {"<GDTFSpec>Absent.gdtf</GDTFSpec><GDTFMode>Mode 9</GDTFMode>",
         [](const Fixture& f) {
             EXPECT_EQ(f.gdtfSpec, "Absent.gdtf");  // kept as written
             EXPECT_EQ(f.typeName, "");
             EXPECT_EQ(f.gdtfMode, "Mode 9");
             EXPECT_FLOAT_EQ(f.weightKg, 0.0f);
             // The fixture names a GDTF, so it still gets a category even though there is nothing
             // to classify. One without a GDTFSpec has an empty category instead.
             EXPECT_EQ(f.category, "Unknown");
             EXPECT_EQ(f.categorySource, "AutoFallback");
         }},
        {"<Position> AAAAAAAA-2222-3333-4444-555555555555 </Position>",
         [](const Fixture& f) {
             // The reference is trimmed and put in lower case, which makes it equal to the uuid of
             // the Position element declared below, and the name comes from there.
             EXPECT_EQ(f.position, "aaaaaaaa-2222-3333-4444-555555555555");
             EXPECT_EQ(f.positionName, "Truss 1");
         }},
    };
    std::string children;
    for (std::size_t i = 0; i < cases.size(); ++i)
        children += FixtureElement(Uuid(static_cast<int>(i)), " Name " + std::to_string(i), cases[i].children);
    // Goes into the auxiliary data, not the layer, as the target of the Position row.
    const std::string aux = "<Position name=\"Truss 1\" uuid=\"aaaaaaaa-2222-3333-4444-555555555555\"/>";
    // Spot.gdtf is the only GDTF packed, which is what leaves the Absent.gdtf row unresolved.
    ASSERT_TRUE(Import(WriteMvr(SceneXml(LayerXml("Rig", children), aux), {SpotGdtf()})));
    // Stops the test before the lookups if a row was dropped or two rows ended up under the same
    // uuid.
    ASSERT_EQ(Scene().fixtures.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].children);
        const Fixture& fixture = At(static_cast<int>(i));
        // The leading blank is deliberate: names are kept exactly, unlike FixtureID, Focus and
        // Position, which are trimmed.
        EXPECT_EQ(fixture.name, " Name " + std::to_string(i));
        EXPECT_EQ(fixture.layer, "Rig");
        cases[i].check(fixture);
    }
}

TEST_F(FixtureReader, LibMvrSampleAddressAndPosition) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, "mvrdevelopment__libMVRgdtf/generated/testMvr.mvr");
    ASSERT_TRUE(Import(file));
    const Fixture* found = nullptr;
    for (const auto& [uuid, fixture] : Scene().fixtures) {
        if (fixture.name == "My Fixture1 Name")
            found = &fixture;
    }
    // Must be an ASSERT, because the lines after it dereference the pointer.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->address, "4.6");
    EXPECT_EQ(found->positionName, "My Position");
}

TEST_F(FixtureReader, FestivalSampleIdsTypeDataAndModes) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, "BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr");
    ASSERT_TRUE(Import(file));
    const MvrScene& scene = Scene();
    const Fixture& first = scene.fixtures.at("ce7c4eda-1c47-4b41-af56-530116c475b2");
    EXPECT_EQ(first.address, "42.1");
    EXPECT_EQ(first.fixtureId, 1001);
    EXPECT_EQ(first.typeName, "");  // its GDTF is not in the package
    EXPECT_EQ(first.category, "Unknown");
    EXPECT_EQ(first.categorySource, "AutoFallback");
    // With no GDTF to compare against, the requested mode stays as written.
    EXPECT_EQ(first.gdtfMode, "Mode 1 - Standard 16 bit");

    // Counting the matches keeps the loop from passing without having checked a single fixture.
    int vipers = 0;
    for (const auto& [uuid, fixture] : scene.fixtures) {
        if (fixture.gdtfSpec != "Martin Professional@MAC Viper AirFX.gdtf")
            continue;
        ++vipers;
        EXPECT_FALSE(fixture.typeName.empty());
        EXPECT_NEAR(fixture.weightKg, 35.7f, 1e-4);
        EXPECT_EQ(fixture.gdtfMode, "Basic");
    }
    EXPECT_EQ(vipers, 18);
}

TEST_F(FixtureReader, UnreadablePackageGdtfKeepsTheFixture) {
    CORVALUME_CORPUS_FILE_OR_SKIP(broken, "mvrdevelopment__libMVRgdtf/unittest/files/XMLBroken.gdtf");
    CORVALUME_CORPUS_FILE_OR_SKIP(empty, "Firionus__opengdtf/tests/example_files/examples/channel_layout_test/"
                                         "Test@Channel_Layout_Test@v1_first_try.empty.gdtf");
    // The third fixture has a readable GDTF, to show that the two bad files before it do not stop
    // the import or affect their neighbours.
    const std::string children =
        FixtureElement(Uuid(1), "Broken", "<GDTFSpec>Broken.gdtf</GDTFSpec><GDTFMode>Mode X</GDTFMode>") +
        FixtureElement(Uuid(2), "Empty", "<GDTFSpec>Empty.gdtf</GDTFSpec><GDTFMode>Mode Y</GDTFMode>") +
        FixtureElement(Uuid(3), "Fine", "<GDTFSpec>Spot.gdtf</GDTFSpec>");
    ASSERT_TRUE(Import(WriteMvr(SceneXml(LayerXml("L", children)), {{"Broken.gdtf", testsupport::ReadFileBytes(broken)},
                                                                    {"Empty.gdtf", testsupport::ReadFileBytes(empty)},
                                                                    SpotGdtf()})));
    for (int i : {1, 2}) {
        const Fixture& fixture = At(i);
        SCOPED_TRACE(fixture.name);
        EXPECT_EQ(fixture.typeName, "");
        // The requested modes differ so that a value carried over from one failed file to the next
        // would show up.
        EXPECT_EQ(fixture.gdtfMode, i == 1 ? "Mode X" : "Mode Y");
        EXPECT_EQ(fixture.category, "Unknown");
        EXPECT_EQ(fixture.categorySource, "AutoFallback");
    }
    EXPECT_EQ(At(3).typeName, "Test Spot");
    // No mode was requested, so this is the default mode of the file, not its first one, "Basic".
    EXPECT_EQ(At(3).gdtfMode, "Standard");
}

// --- Categories ------------------------------------------------------------

TEST_F(FixtureReader, UserDataCategoryIsManualAndStoredForTheType) {
    // Only the first fixture carries user data. It names no CategorySource, which makes the
    // category count as chosen by hand.
    const std::string children =
        FixtureElement(Uuid(1), "A",
                       "<GDTFSpec>Spot.gdtf</GDTFSpec>" +
                           FixtureInfoBlock("<Category> spot </Category><CategoryReason>ignored</CategoryReason>")) +
        FixtureElement(Uuid(2), "B", "<GDTFSpec>Spot.gdtf</GDTFSpec>");
    ASSERT_TRUE(Import(WriteMvr(SceneXml(LayerXml("L", children)), {SpotGdtf()})));
    const Fixture& a = At(1);
    // Blanks are trimmed and the lower-case "spot" becomes the category's usual spelling.
    EXPECT_EQ(a.category, "Spot");
    EXPECT_EQ(a.categorySource, "Manual");
    // A reason is kept only for an automatic category (see the next test), so "ignored" is dropped
    // here.
    EXPECT_EQ(a.categoryReason, "");
    // The second fixture of the type takes the category decided for it.
    EXPECT_EQ(At(2).category, "Spot");
    EXPECT_EQ(At(2).categorySource, "Manual");
    EXPECT_EQ(At(2).categoryReason, "cached");
    // The key is the type name from the GDTF, not the file name.
    EXPECT_EQ(library.UserEntries().at("Test Spot").at("category"), "Spot");
    EXPECT_TRUE(Lines(Logger::INFO, "Auto category fallback:").empty());
}

TEST_F(FixtureReader, AutoFallbackUserDataIsKeptAndNothingIsWritten) {
    // Taken before the import and compared byte for byte afterwards, so even a rewrite that only
    // changed the formatting would be noticed.
    const std::string before = testsupport::ReadFileBytes(library.UserDictionaryPath());
    const std::string children =
        FixtureElement(Uuid(1), "A",
                       "<GDTFSpec>Spot.gdtf</GDTFSpec>" +
                           FixtureInfoBlock("<Category>Wash</Category><CategorySource> AutoFallback </CategorySource>"
                                            "<CategoryReason> wide beam </CategoryReason>"));
    ASSERT_TRUE(Import(WriteMvr(SceneXml(LayerXml("L", children)), {SpotGdtf()})));
    EXPECT_EQ(At(1).category, "Wash");
    EXPECT_EQ(At(1).categorySource, "AutoFallback");
    EXPECT_EQ(At(1).categoryReason, "wide beam");
    EXPECT_EQ(testsupport::ReadFileBytes(library.UserDictionaryPath()), before);
}

TEST_F(FixtureReader, FirstDataBlockWithFixtureInfoDecides) {
    // The first Data block is passed over because it has no FixtureInfo. The second one is used
    // although its provider is "Other", so the provider plays no part in the choice, and the
    // third, with a category, is not merged in.
    const std::string userData =
        "<UserData><Data provider=\"Other\"><Something/></Data>"
        "<Data provider=\"Other\"><FixtureInfo><CategorySource>AutoFallback</CategorySource></FixtureInfo></Data>"
        "<Data provider=\"Corvalume\"><FixtureInfo><Category>Beam</Category></FixtureInfo></Data></UserData>";
    const std::string children = FixtureElement(Uuid(1), "A", userData);
    ASSERT_TRUE(Import(WriteMvr(SceneXml(LayerXml("L", children)))));
    // The block that was read has a source but no category; no GDTF: no
    // classification.
    EXPECT_EQ(At(1).category, "");
    EXPECT_EQ(At(1).categorySource, "AutoFallback");
}

TEST_F(FixtureReader, OneClassificationPerTypeAndDictionaryCategoriesWin) {
    // Stored in lower case to show that dictionary categories are normalised too: the fixture gets
    // "Wash".
    library.WriteUserEntries({{"Known Wash", {{"category", "wash"}}}});
    // The second fixture spells the file name differently but resolves to the same archive entry,
    // so it has to share the type's single classification.
    const std::string children = FixtureElement(Uuid(1), "First", "<GDTFSpec>Spot.gdtf</GDTFSpec>") +
                                 FixtureElement(Uuid(2), "Second", "<GDTFSpec>spot.GDTF</GDTFSpec>") +
                                 FixtureElement(Uuid(3), "Washer", "<GDTFSpec>Wash.gdtf</GDTFSpec>") +
                                 FixtureElement(Uuid(4), "Loose", "<FixtureID>4</FixtureID>");
    ASSERT_TRUE(Import(WriteMvr(SceneXml(LayerXml("L", children)),
                                {SpotGdtf(), {"Wash.gdtf", GdtfArchive("Known Wash", {{"Mode", 1}})}})));
    const std::vector<std::string> fallbacks = Lines(Logger::INFO, "Auto category fallback:");
    ASSERT_EQ(fallbacks.size(), 1u);
    // rfind with position 0 is a prefix test. The line names the first fixture of the type, and
    // the reason after the bracket is left open. Comparing with the fixture's category avoids
    // fixing which one the classifier picks.
    EXPECT_EQ(fallbacks[0].rfind("Auto category fallback: First -> " + At(1).category + " [", 0), 0u) << fallbacks[0];
    EXPECT_EQ(At(1).categorySource, "AutoFallback");
    EXPECT_FALSE(At(1).category.empty());
    EXPECT_EQ(At(2).category, At(1).category);
    EXPECT_EQ(At(2).categorySource, "AutoFallback");
    EXPECT_EQ(At(2).categoryReason, At(1).categoryReason);

    EXPECT_EQ(At(3).category, "Wash");
    EXPECT_EQ(At(3).categorySource, "Manual");
    // A category from the dictionary file has no reason, whereas one decided earlier in the same
    // import is marked "cached".
    EXPECT_EQ(At(3).categoryReason, "");

    // No GDTF, no user data, no entry: no category and nothing logged.
    EXPECT_EQ(At(4).category, "");
    EXPECT_EQ(At(4).categorySource, "");
    // Nothing classified automatically reaches the dictionary.
    EXPECT_FALSE(library.UserEntries().contains("Test Spot"));
}

TEST(FixtureDictionaryMemo, OneLookupPerNameAndEmptyNamesLookNothingUp) {
    // Has to exist before the first lookup, since it decides which dictionary file is read.
    mvrtest::DictionaryLibrary library;
    library.WriteUserEntries({{"Memo Type", {{"mode", "M"}}}});
    FixtureDictionaryMemo memo;
    // Kept as a reference while further names are inserted, so the memo needs a container whose
    // insertions leave existing elements in place.
    const auto& entry = GetCachedDictionaryEntry(memo, "Memo Type");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->mode, "M");
    // Another spelling is another key of the memo (the dictionary finds the
    // same entry for it).
    EXPECT_TRUE(GetCachedDictionaryEntry(memo, "memo type ").has_value());
    // Both spellings are now stored. Each keeps its own result, so a new spelling costs one more
    // lookup.
    EXPECT_EQ(memo.size(), 2u);
    EXPECT_FALSE(GetCachedDictionaryEntry(memo, "").has_value());
    // The empty name gives no entry and is not remembered as a key either.
    EXPECT_FALSE(memo.count(""));
    // Later changes of the file do not reach this import.
    library.WriteUserEntries({{"Memo Type", {{"mode", "Changed"}}}});
    // Comparing addresses shows that the stored element itself is returned, not an equal copy that
    // was read again.
    EXPECT_EQ(&GetCachedDictionaryEntry(memo, "Memo Type"), &entry);
    EXPECT_EQ(entry->mode, "M");
}

}  // namespace

namespace {

// Categories recorded for types that share a GDTF file in the dictionary:
// each write gives its category to the others, so the last fixture decides
// for all of them, also when its type was recorded before in the import.
TEST_F(FixtureReader, CategoryWritesOfTypesSharingAFileKeepTheirOrder) {
    library.WriteLibraryFile("shared.gdtf", GdtfArchive("Shared", {{"M", 1}}));
    // The two types are linked only by this file entry. The package brings them in as a.gdtf and
    // b.gdtf, whose type names match these keys.
    library.WriteUserEntries({{"Type A", {{"file", "shared.gdtf"}}}, {"Type B", {{"file", "shared.gdtf"}}}});
    auto withCategory = [](int i, const char* file, const char* category) {
        return FixtureElement(Uuid(i), std::string("F").append(std::to_string(i)),
                              std::string("<GDTFSpec>") + file + "</GDTFSpec>" +
                                  FixtureInfoBlock(std::string("<Category>") + category + "</Category>"));
    };
    // Traced through the dictionary: fixture 1 sets both types to Spot, fixture 2 sets both to
    // Wash, fixture 3 sets both back to Spot and fixture 4 repeats that. If the third write were
    // skipped because Type A had already been recorded as Spot, both entries would end as Wash.
    const std::string children = withCategory(1, "a.gdtf", "Spot") + withCategory(2, "b.gdtf", "Wash") +
                                 withCategory(3, "a.gdtf", "Spot") + withCategory(4, "a.gdtf", "Spot");
    ASSERT_TRUE(Import(WriteMvr(SceneXml(LayerXml("L", children)), {{"a.gdtf", GdtfArchive("Type A", {{"M", 1}})},
                                                                    {"b.gdtf", GdtfArchive("Type B", {{"M", 1}})}})));
    const nlohmann::json entries = library.UserEntries();
    // value() gives an empty text when no category was stored, so that case fails as a comparison
    // and not as an exception.
    EXPECT_EQ(entries.at("Type A").value("category", ""), "Spot");
    EXPECT_EQ(entries.at("Type B").value("category", ""), "Spot");
    // The later writes change the dictionary only; the fixture keeps the category from its own
    // user data.
    EXPECT_EQ(At(2).category, "Wash");
}

}  // namespace
