/*
 * Pins down the exact results of the export's small helpers: entry and file names, colours, DMX
 * addresses, uuids, own data blocks, hoist data, the truss geometry setting and values with units.
 * The expected strings are literal, so a change in rounding, fallback names or suffixes shows up
 * here. Steps within a test often build on each other: the set of used names grows from call to
 * call, and the XML and hoist tests go on changing one object. Such lines cannot be reordered
 * freely.
 */
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "core/config/config_manager.h"
#include "core/scene/dmx_address.h"
#include "core/scene/scene_types.h"
#include "mvr/export/mvr_export_archive.h"
#include "mvr/export/mvr_export_helpers.h"
#include "mvr/export/mvr_export_resources.h"
#include "mvr/export/mvr_export_xml.h"

namespace {

TEST(MvrExportNames, UniqueEntryNames) {
    // Remembers each name handed out. The first use keeps its name and repeats are numbered from
    // _2.
    std::unordered_set<std::string> used;
    EXPECT_EQ(MakeUniqueEntryName("fixture.gdtf", used), "fixture.gdtf");
    EXPECT_EQ(MakeUniqueEntryName("fixture.gdtf", used), "fixture_2.gdtf");
    EXPECT_EQ(MakeUniqueEntryName("fixture.gdtf", used), "fixture_3.gdtf");
    EXPECT_EQ(MakeUniqueEntryName("Corvalume/truss_types/box.gdtf", used), "Corvalume/truss_types/box.gdtf");
    // The number goes before the extension of the file name, and the folder stays as it is.
    EXPECT_EQ(MakeUniqueEntryName("Corvalume/truss_types/box.gdtf", used), "Corvalume/truss_types/box_2.gdtf");
    EXPECT_EQ(MakeUniqueEntryName("./models//stage.3ds", used), "models/stage.3ds");
    // Paths are normalised before they are compared: this one also comes down to models/stage.3ds,
    // which the line above has taken.
    EXPECT_EQ(MakeUniqueEntryName("models\\sub\\..\\stage.3ds", used), "models/stage_2.3ds");
    EXPECT_EQ(MakeUniqueEntryName("", used), "resource.bin");
    EXPECT_EQ(MakeUniqueEntryName("", used), "resource_2.bin");
    EXPECT_EQ(MakeUniqueEntryName("../up.glb", used), "../up.glb");  // leading ".." is kept (the validator refuses it)
    EXPECT_EQ(MakeUniqueEntryName(".hidden", used), ".hidden");
    // A leading dot does not start an extension, so the number goes at the very end.
    EXPECT_EQ(MakeUniqueEntryName(".hidden", used), ".hidden_2");
}

TEST(MvrExportNames, LongNamesAreCutToTheLimit) {
    std::unordered_set<std::string> used;
    const std::string stem(145, 's');
    const std::string first = MakeUniqueEntryName(stem + ".gdtf", used);
    // The full name would have 150 bytes. The extension is kept and the stem is cut to 115, which
    // with the 5 of ".gdtf" makes 120.
    EXPECT_EQ(first, std::string(115, 's') + ".gdtf");
    EXPECT_EQ(first.size(), 120u);
    // The suffix counts towards the limit as well: 113 + 2 + 5 is 120, so the stem loses two more
    // bytes.
    EXPECT_EQ(MakeUniqueEntryName(stem + ".gdtf", used), std::string(113, 's') + "_2.gdtf");

    // The folder part does not count towards the limit of the file name.
    const std::string folder(200, 'f');
    // The result holds the file name alone, without its folder: 116 + 4 is 120.
    EXPECT_EQ(ShortenFileName(folder + "/" + stem + ".glb", 120), std::string(116, 's') + ".glb");
    EXPECT_EQ(ShortenFileName("short.glb", 120), "short.glb");
    // An extension as long as the limit leaves the first bytes of the name.
    EXPECT_EQ(ShortenFileName("a." + std::string(20, 'e'), 10), "a." + std::string(8, 'e'));
    // A multi-byte character is never split: the cut stops before it.
    const std::string accented = std::string(9, 'a') + "\xc3\xa9" + "zz.glb";
    // A limit of 14 leaves 10 bytes for the stem. The tenth would be the first half of the
    // two-byte character, so the cut falls back to nine.
    EXPECT_EQ(ShortenFileName(accented, 14), std::string(9, 'a') + ".glb");
}

TEST(MvrExportNames, SanitizedFileNamesAndArchivePaths) {
    EXPECT_EQ(SanitizeFileName("Models\\Par:64?.3ds", "object.3ds"), "Par_64_.3ds");
    EXPECT_EQ(SanitizeFileName("", "object.3ds"), "object.3ds");
    // Nothing follows the last slash, so the fallback name is used just as for empty input.
    EXPECT_EQ(SanitizeFileName("models/", "object.3ds"), "object.3ds");
    EXPECT_EQ(SanitizeFileName("  /lib/Spot..v2.gdtf \n", "fixture.gdtf"), "Spot..v2.gdtf");
    EXPECT_EQ(SanitizeFileNameChars("a:b?.glb", "x.glb"), "a_b_.glb");
    EXPECT_EQ(SanitizeFileNameChars("", "x.glb"), "x.glb");
    // Six forbidden characters, the control character among them, each become one underscore.
    EXPECT_EQ(SanitizeFileNameChars("t\x01<>|\"*.png", "x"), "t______.png");
    EXPECT_EQ(SanitizeFileNameChars("caf\xc3\xa9.png", "x"), "caf\xc3\xa9.png");

    // A ".." part is dropped rather than resolved, so "textures" stays. MakeUniqueEntryName
    // differs here: it resolves "sub/.." away.
    EXPECT_EQ(SanitizeArchivePath("textures/../img/wood.png", "r.png"), "textures/img/wood.png");
    EXPECT_EQ(SanitizeArchivePath("..\\..\\a.png", "r.png"), "a.png");
    EXPECT_EQ(SanitizeArchivePath("textures\\wood.png", "r.png"), "textures/wood.png");
    // Each part of the path is trimmed on its own. In the next case nothing but blank parts
    // remains, which leads to the fallback.
    EXPECT_EQ(SanitizeArchivePath(" maps / wo:od.png ", "r.png"), "maps/wo_od.png");
    EXPECT_EQ(SanitizeArchivePath(" / ", "r.png"), "r.png");
}

TEST(MvrExportHelpers, ColoursAndAddresses) {
    EXPECT_EQ(HexColorToCie("#FF0000"), "0.640074,0.329971,0.212600");
    EXPECT_EQ(HexColorToCie("#FFFFFF"), "0.312716,0.329001,1.000000");
    // Black has no chromaticity, as its components sum to zero; the expected result is plain zeros
    // and not NaN.
    EXPECT_EQ(HexColorToCie("#000000"), "0.000000,0.000000,0.000000");
    EXPECT_EQ(HexColorToCie("#ff0000"), HexColorToCie("#FF0000"));
    // Reading stops at the first character that is no hex digit. What is left is the number FF,
    // which is blue and not red.
    EXPECT_EQ(HexColorToCie("#FFzzzz"), HexColorToCie("#0000FF"));  // leading digits only
    EXPECT_EQ(HexColorToCie("#FFF"), "");
    EXPECT_EQ(HexColorToCie("red"), "");
    // Seven characters long like a valid colour, but without the leading "#".
    EXPECT_EQ(HexColorToCie("FF0000#"), "");

    // Universe and address are read separately, and a part that is no number gives 0 without
    // spoiling the other. Text without a dot gives neither, so "17" is not taken as an address.
    const struct {
        const char* text;
        int universe;
        int address;
    } cases[] = {{"2.17", 2, 17}, {"17", 0, 0}, {"2.x", 2, 0}, {"", 0, 0}, {"x.5", 0, 5}, {" 3 . 9 ", 3, 9}};
    for (const auto& c : cases) {
        const core::dmx::Slot parsed = core::dmx::Read(c.text, core::dmx::Form::PatchText);
        EXPECT_EQ(parsed.universe, c.universe) << c.text;
        EXPECT_EQ(parsed.address, c.address) << c.text;
    }
}

TEST(MvrExportHelpers, TrimAndCanonicalUuids) {
    EXPECT_EQ(TrimWhitespace(" \t\v\fab c\r\n"), "ab c");
    EXPECT_TRUE(IsCanonicalUuid("0b6f2a4e-6c1d-4c8e-9a51-3f2d7e8a9b10"));
    // Only the lower-case form with hyphens and without braces is canonical, so the same uuid in
    // capitals is refused.
    EXPECT_FALSE(IsCanonicalUuid("0B6F2A4E-6C1D-4C8E-9A51-3F2D7E8A9B10"));
    EXPECT_FALSE(IsCanonicalUuid("{0b6f2a4e-6c1d-4c8e-9a51-3f2d7e8a9b10}"));
    EXPECT_FALSE(IsCanonicalUuid("0b6f2a4e6c1d4c8e9a513f2d7e8a9b10"));
    EXPECT_FALSE(IsCanonicalUuid(""));
}

TEST(MvrExportHelpers, OwnDataBlocks) {
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(R"(<Support><UserData><Data provider="Other" ver="2"/></UserData></Support>)"),
              tinyxml2::XML_SUCCESS);
    tinyxml2::XMLElement* support = doc.FirstChildElement("Support");
    EXPECT_EQ(FindOwnUserData(support), nullptr);
    tinyxml2::XMLElement* data = EnsureOwnDataBlock(doc, support);
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data->Attribute("provider"), "Corvalume");
    EXPECT_STREQ(data->Attribute("ver"), "1.0");
    // A second UserData was appended; the other program's block is untouched.
    tinyxml2::XMLElement* first = support->FirstChildElement("UserData");
    EXPECT_STREQ(first->FirstChildElement("Data")->Attribute("provider"), "Other");
    EXPECT_EQ(first->NextSiblingElement("UserData"), data->Parent());
    EXPECT_EQ(FindOwnUserData(support), data->Parent());
    // Asking again returns the existing block, so several writers can call this without adding
    // duplicates.
    EXPECT_EQ(EnsureOwnDataBlock(doc, support), data);
    EXPECT_EQ(EnsureOwnDataBlock(doc, nullptr), nullptr);

    // A block without provider, or " CORVALUME ", counts as the program's own.
    ASSERT_EQ(doc.Parse(R"(<F><UserData><Data provider=" CORVALUME "/></UserData></F>)"), tinyxml2::XML_SUCCESS);
    EXPECT_EQ(EnsureOwnDataBlock(doc, doc.FirstChildElement("F")),
              doc.FirstChildElement("F")->FirstChildElement("UserData")->FirstChildElement("Data"));
}

TEST(MvrExportHelpers, HoistData) {
    // One field at a time is set to a telling value and put back before the next, so each
    // expectation depends on a single field.
    Support support;
    EXPECT_TRUE(SupportHasHoistData(support));  // the default hoist function "Lighting"
    support.hoistFunction.clear();
    EXPECT_FALSE(SupportHasHoistData(support));
    support.valueSource = "Manual";
    EXPECT_TRUE(SupportHasHoistData(support));
    support.valueSource = "whatever";
    EXPECT_FALSE(SupportHasHoistData(support));
    // The source is compared without regard to letter case or surrounding spaces.
    support.functionSource = " MANUAL ";
    EXPECT_TRUE(SupportHasHoistData(support));
    support.functionSource = "Inherited";
    // A NaN load counts as data, although a comparison such as "load > 0" would be false for it.
    support.loadKg = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(SupportHasHoistData(support));
    support.loadKg = 0;
    support.useMotorDefaults = false;
    EXPECT_TRUE(SupportHasHoistData(support));
    support.useMotorDefaults = true;
    support.dummyPreset = "D8";
    EXPECT_TRUE(SupportHasHoistData(support));
}

TEST(MvrExportHelpers, TrussGeometryAuthoritySetting) {
    ConfigManager& config = ConfigManager::Get();
    // This test has no fixture to reset the shared configuration, so it restores the value itself.
    // The EXPECT checks do not end the test early, so the last line is reached even after a
    // failure.
    const float previous = config.GetFloat("mvr_truss_geometry_authority");
    config.SetFloat("mvr_truss_geometry_authority", 0.0f);
    EXPECT_FALSE(IsTrussGeometryAuthority());
    // Together with the next value this fixes the switching point: 0.49 is still off, and 0.5
    // itself is on.
    config.SetFloat("mvr_truss_geometry_authority", 0.49f);
    EXPECT_FALSE(IsTrussGeometryAuthority());
    config.SetFloat("mvr_truss_geometry_authority", 0.5f);
    EXPECT_TRUE(IsTrussGeometryAuthority());
    config.SetFloat("mvr_truss_geometry_authority", 1.0f);
    EXPECT_TRUE(IsTrussGeometryAuthority());
    config.SetFloat("mvr_truss_geometry_authority", previous);
}

TEST(MvrExportHelpers, ValueWithUnit) {
    ExportXmlDocument doc;
    ExportXmlElement* parent = doc.NewElement("P");
    doc.InsertEndChild(parent);
    // Zero means not given: no element is written, not even an empty one. Other values are written
    // with six decimals and the unit as an attribute.
    WriteValueWithUnit(doc, parent, "Weight", 0.0f, "kg");
    EXPECT_EQ(parent->FirstChildElement(), nullptr);
    WriteValueWithUnit(doc, parent, "Weight", 2.5f, "kg");
    WriteValueWithUnit(doc, parent, "Length", 12000.0f, "mm");
    const ExportXmlElement* weight = parent->FirstChildElement("Weight");
    ASSERT_NE(weight, nullptr);
    EXPECT_STREQ(weight->GetText(), "2.500000");
    EXPECT_STREQ(weight->Attribute("unit"), "kg");
    EXPECT_STREQ(parent->FirstChildElement("Length")->GetText(), "12000.000000");
}

}  // namespace
