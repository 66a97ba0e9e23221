// Categories of fixture types from their names, their descriptions and
// real GDTF files.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/gdtf/fixture_classification.h"
#include "gdtf_test_archives.h"
#include "test_support.h"

namespace {

using Result = FixtureCategoryResult;

// A FixtureType with the given names, attribute definitions and geometries.
std::string Description(const std::string& name, const std::vector<std::string>& attributes,
                        const std::string& geometries = "", const std::string& extra = "") {
    // The Attributes element is written even when the list is empty. That is not the same as an
    // empty AttributeDefinitions element: the first counts as an attribute text and goes on to the
    // static rules, the second ends as "empty attribute definitions".
    std::string content = "<AttributeDefinitions><Attributes>";
    for (const std::string& attribute : attributes) {
        content += "<Attribute Name=\"" + attribute + "\" Pretty=\"\"/>";
    }
    content += "</Attributes></AttributeDefinitions>";
    // The extra part stands beside the geometries, directly under the fixture type, where the
    // emitters of the LED row belong.
    content += "<Geometries>" + geometries + "</Geometries>" + extra;
    // Short and long name are left empty so that only the given name can produce a name hint.
    return gdtftest::GdtfDescription("Name=\"" + name + "\" ShortName=\"\" LongName=\"\"", content);
}

// An empty argument gives a beam without angles or type, which still counts as a beam for the
// static rules.
std::string BeamBody(const std::string& beamAttributes) {
    return "<Geometry Name=\"Body\"><Beam Name=\"Beam\" " + beamAttributes + "/></Geometry>";
}

// Pan and Tilt together make a type a moving one. The two lists differ only in Gobo1, so a
// different result for them comes from the gobo alone.
const std::vector<std::string> kMovingNoGobo = {"Pan", "Tilt", "Dimmer"};
const std::vector<std::string> kMovingGobo = {"Pan", "Tilt", "Dimmer", "Gobo1"};

// The rules are tried in a fixed order and the first match ends the search. A name hint comes
// before everything read from attributes and geometries: "Hazer 2000" is Smoke although it has
// pan, tilt and a gobo.
TEST(FixtureClassification, DescriptionRules) {
    struct Case {
        const char* label;
        // The whole XML text, so that rows can also hold text that does not parse or has another
        // root element.
        std::string description;
        // Category and reason are both compared. The reason tells which rule matched, since
        // several rules lead to the same category, such as "spot optics" and "profile optics" for
        // Spot.
        Result expected;
    };
    // For moving types with a gobo the beam angles decide. Angles of 10 and 25 span a zoom range
    // and give Hybrid, as do 4 and 20; if all are 8 the result is Beam. Angles that are zero,
    // negative or not a number are ignored, so such a type is treated like one with no angle and
    // becomes Spot. Frost or a wash beam type also makes it Hybrid. Without a gobo even a 4 degree
    // beam is Wash.
    const Case cases[] = {
        {"name wins over channels", Description("Hazer 2000", kMovingGobo), {"Smoke", "name hint smoke"}},
        {"two optics words", Description("Spot Wash 700", kMovingGobo), {"Hybrid", "name hint hybrid"}},
        {"one token is no hint", Description("SuperSpot", kMovingNoGobo), {"Wash", "moving without gobo"}},
        {"moving without gobo",
         Description("X1", kMovingNoGobo, BeamBody("BeamAngle=\"4\"")),
         {"Wash", "moving without gobo"}},
        {"gobo, zoom range 10 to 25",
         Description("X1", kMovingGobo, BeamBody("BeamAngle=\"10\" FieldAngle=\"25\"")),
         {"Hybrid", "hybrid profile"}},
        {"gobo, all angles 8",
         Description("X1", kMovingGobo, BeamBody("BeamAngle=\"8\" FieldAngle=\"8\"")),
         {"Beam", "narrow beam"}},
        {"gobo, narrow and wide",
         Description("X1", kMovingGobo, BeamBody("BeamAngle=\"4\" FieldAngle=\"20\"")),
         {"Hybrid", "hybrid profile"}},
        {"gobo, no angle", Description("X1", kMovingGobo, BeamBody("")), {"Spot", "spot optics"}},
        {"gobo, angles 0 and below and not numbers",
         Description("X1", kMovingGobo, BeamBody("BeamAngle=\"0\" FieldAngle=\"-3\"") + BeamBody("BeamAngle=\"wide\"")),
         {"Spot", "spot optics"}},
        {"gobo, frost",
         Description("X1", {"Pan", "Tilt", "Gobo1", "Frost1"}, BeamBody("BeamAngle=\"12\"")),
         {"Hybrid", "hybrid profile"}},
        {"gobo, wash beam type",
         Description("X1", kMovingGobo, BeamBody("BeamType=\" Wash \"")),
         {"Hybrid", "hybrid profile"}},
        {"followspot",
         Description("Big Followspot", kMovingGobo, BeamBody("BeamAngle=\"12\"")),
         {"Spot", "profile optics"}},
        {"static beam, dimmer only",
         Description("X1", {"Dimmer"}, BeamBody("")),
         {"Conventional", "static conventional profile"}},
        {"static beam with zoom", Description("X1", {"Dimmer", "Zoom"}, BeamBody("")), {"Unknown", "static ambiguous"}},
        {"static PC beam type",
         Description("X1", {"Dimmer", "Zoom"}, BeamBody("BeamType=\"PC\"")),
         {"Conventional", "static conventional profile"}},
        {"static strobe",
         Description("X1", {"Dimmer", "Shutter1Strobe"}, BeamBody("")),
         {"Strobe", "static strobe profile"}},
        {"strobe with iris",
         Description("X1", {"Dimmer", "Shutter1Strobe", "Iris"}, BeamBody("")),
         {"Unknown", "static ambiguous"}},
        {"static 'Q-7'", Description("Q-7", {"Dimmer"}), {"Strobe", "static strobe profile"}},
        {"static 'Q7'", Description("Q7", {"Dimmer"}), {"Strobe", "static strobe profile"}},
        {"fog attribute", Description("X1", {"Dimmer", "Fog"}), {"Smoke", "fog/haze signals"}},
        {"'Fog Fog' text", Description("X1", {"Fog Fog"}), {"Smoke", "fog/haze signals"}},
        {"'FogOutput' is no fog", Description("X1", {"FogOutput"}), {"Unknown", "static ambiguous"}},
        {"fan attribute", Description("X1", {"Fan"}), {"Smoke", "fog/haze signals"}},
        {"laser geometry", Description("X1", kMovingGobo, "<Laser Name=\"L\"/>"), {"Laser", "laser signals"}},
        {"display geometry", Description("X1", {"Dimmer"}, "<Display Name=\"Screen\"/>"), {"Video", "video signals"}},
        {"video attribute", Description("X1", {"VideoEffect1Type"}), {"Video", "video signals"}},
        {"rope support",
         Description("X1", {"Dimmer"}, "<Support Name=\"Motor\" Type=\" Rope \"/>"),
         {"Hoist", "support geometry"}},
        {"fx keyword", Description("Confetti Cannon", {"Dimmer"}), {"FX", "fx keyword"}},
        {"pixel attribute", Description("X1", {"Dimmer", "PixelMode"}, BeamBody("")), {"LED", "pixel/led profile"}},
        {"led lamp and bar name",
         Description("LED Bar 1", {"Dimmer", "Zoom"}, BeamBody(""),
                     "<PhysicalDescriptions><Emitters><Emitter Name=\"R\" LampType=\"LED\"/></Emitters>"
                     "</PhysicalDescriptions>"),
         {"LED", "pixel/led profile"}},
        {"'H\u00edbrido 3'", Description("H\u00edbrido 3", {"Dimmer"}), {"Hybrid", "name hint hybrid keyword"}},
        {"no attributes",
         gdtftest::GdtfDescription("Name=\"X1\"",
                                   "<AttributeDefinitions/><Geometries>" + BeamBody("") + "</Geometries>"),
         {"Unknown", "empty attribute definitions"}},
        {"an empty group list is an attribute text",
         Description("X1", {}, BeamBody("")),
         {"Conventional", "static conventional profile"}},
        {"does not parse", "<GDTF><FixtureType Name=\"Beam\"", {"Unknown", "empty attribute definitions"}},
        {"no fixture type", "<GDTF><Other/></GDTF>", {"Unknown", "empty attribute definitions"}},
        {"top-level fixture type", "<FixtureType Name=\"Wash 1\"/>", {"Wash", "name hint wash"}},
    };
    // Static types need a clear sign. A beam with only a dimmer is Conventional, but adding a zoom
    // makes it ambiguous unless the beam type is PC, and an iris does the same to a strobe. Fog
    // counts as a whole word only, so "Fog Fog" is Smoke and "FogOutput" is not.
    for (const Case& c : cases) {
        // The label goes into the failure text, since the description itself is long and hard to
        // tell apart.
        EXPECT_EQ(ClassifyFixtureDescription(c.description), c.expected) << c.label;
    }
}

TEST(FixtureClassification, DmxAttributesAndAllThreeNames) {
    // Attributes named only in the DMX modes count; a missing Attribute is skipped.
    const std::string modes = R"(<DMXModes><DMXMode Name="M"><DMXChannels>
        <DMXChannel Offset="1"><LogicalChannel Attribute="Pan"><ChannelFunction Attribute="Pan"/></LogicalChannel></DMXChannel>
        <DMXChannel Offset="2"><LogicalChannel><ChannelFunction Attribute="Tilt"/></LogicalChannel></DMXChannel>
        </DMXChannels></DMXMode></DMXModes>)";
    // There are no attribute definitions at all here. Tilt is named only by a ChannelFunction, and
    // without it the type would not count as moving, so Wash shows that this level is read too.
    EXPECT_EQ(ClassifyFixtureDescription(gdtftest::GdtfDescription("Name=\"X1\"", modes)),
              (Result{"Wash", "moving without gobo"}));
    // The channel exists but names no attribute, so nothing is collected and the type is treated
    // as having no attributes.
    EXPECT_EQ(ClassifyFixtureDescription(gdtftest::GdtfDescription("Name=\"X1\"",
                                                                   "<DMXModes><DMXMode><DMXChannels><DMXChannel "
                                                                   "Offset=\"1\"><LogicalChannel/></DMXChannel>"
                                                                   "</DMXChannels></DMXMode></DMXModes>")),
              (Result{"Unknown", "empty attribute definitions"}));
    // The hint stands in the long name only. It also has to be found before the check for
    // attributes, because this type has none and would otherwise be Unknown.
    EXPECT_EQ(ClassifyFixtureDescription(gdtftest::GdtfDescription("ShortName=\"A\" LongName=\"Big Blinder\"", "")),
              (Result{"Blinder", "name hint blinder"}));
}

// These hints work on the name alone, without a file. Unknown with "name hints unavailable" means
// that the name gave no answer and the description may still be asked.
TEST(FixtureClassification, NameHints) {
    struct Case {
        const char* text;
        Result expected;
    };
    // Words are separated by blanks, hyphens, slashes and dots and must match completely:
    // "MAC-Strobe" is a strobe, but "SuperSpot" and "Fogger" hold no known word. Two kinds of
    // optics in one name, as in "Beam/Spot 5R", give Hybrid. The Spanish word for hybrid must be
    // recognised with and without its accent, although the plain token rule below would cut the
    // accented form into "h" and "brido".
    const Case cases[] = {
        {"  Hazer X ", {"Smoke", "name hint smoke"}},
        {"MAC-Strobe", {"Strobe", "name hint strobe"}},
        {"H\u00edbrido 3", {"Hybrid", "name hint hybrid keyword"}},
        {"hibrido", {"Hybrid", "name hint hybrid keyword"}},
        {"Beam/Spot 5R", {"Hybrid", "name hint hybrid"}},
        {"ACME AE-610 BEAM", {"Beam", "name hint beam"}},
        {"Mega TriPar Profile Plus", {"Spot", "name hint spot/profile"}},
        {"Wash.Zoom", {"Wash", "name hint wash"}},
        {"PAR64 Long", {"Conventional", "name hint conventional"}},
        {"Molefay 8", {"Blinder", "name hint blinder"}},
        {"SuperSpot", {"Unknown", "name hints unavailable"}},
        {"Fogger", {"Unknown", "name hints unavailable"}},
        {"   ", {"Unknown", "name hints unavailable"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyFixtureTypeName(c.text), c.expected) << c.text;
    }
}

TEST(FixtureClassification, TokenRule) {
    // Letters are lowered and digits kept. Bytes outside ASCII act as separators, so the accented
    // word shrinks to its middle letter "t". No empty tokens appear where separators meet.
    EXPECT_EQ(SplitAlnumTokens("Spot-Wash/700 \xC3\xA9t\xC3\xA9.X"),
              (std::vector<std::string>{"spot", "wash", "700", "t", "x"}));
    // One matching keyword out of the list is enough.
    EXPECT_TRUE(NamesMatchAnyKeyword("mini spot 60w", {"wash", "spot"}));
    EXPECT_FALSE(NamesMatchAnyKeyword("superspot", {"spot"}));
    // A keyword may itself have several words, which must then stand next to each other in the
    // name.
    EXPECT_TRUE(NamesMatchAnyKeyword("led moving head", {"moving head"}));
    EXPECT_TRUE(NamesMatchAnyKeyword("strobe q-7 xl", {"q-7"}));
    // The separator matters for keywords with a hyphen: "q 7" is neither "q-7" nor "q7". This is
    // why a type that should match both spellings needs both in its list.
    EXPECT_FALSE(NamesMatchAnyKeyword("q 7", {"q-7", "q7"}));
}

TEST(FixtureClassification, NormalizeCategory) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Case and surrounding white space, including tabs and line ends, do not matter, and some
    // synonyms are mapped, such as Haze and fog to Smoke. Text that is no category gives an empty
    // string, which differs from "Unknown", a category of its own. Only the full word counts, so
    // "spots" is rejected.
    const Case cases[] = {
        {" WASH ", "Wash"},
        {"Cegadora", "Blinder"},
        {"Haze", "Smoke"},
        {"fog", "Smoke"},
        {"MEDIA", "Video"},
        {"fx", "FX"},
        {"led", "LED"},
        {"\tunknown\n", "Unknown"},
        {"Hybrid", "Hybrid"},
        {"moving head", ""},
        {"", ""},
        {"spots", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormalizeFixtureCategory(c.text), c.expected) << c.text;
    }
    // Each official name has to map to itself. A name added to the list that the function does not
    // know fails here.
    for (const char* name : kFixtureCategoryNames) {
        EXPECT_EQ(NormalizeFixtureCategory(name), name);
    }
}

class FixtureClassificationArchive : public ::testing::Test {
protected:
    // Returns the path even when writing failed, because a function with a result can only use
    // EXPECT.
    std::string Write(const std::string& name, const std::vector<gdtftest::ZipEntrySpec>& entries) {
        const auto path = dir_ / name;
        EXPECT_TRUE(gdtftest::WriteZip(path, entries));
        return path.string();
    }
    testsupport::TempDir dir_;
};

TEST_F(FixtureClassificationArchive, DescriptionEntryAtTheRootOnly) {
    const std::string wash = Description("X1", kMovingNoGobo);
    const Result washResult{"Wash", "moving without gobo"};
    const Result missing{"Unknown", "missing description.xml"};
    // The entry is found whatever its case and even if it is not the first in the archive, but it
    // must lie at the root: the one under "sub" counts as missing.
    EXPECT_EQ(ClassifyFixtureType(Write("upper.gdtf", {{"models/a.3ds", "x"}, {"Description.XML", wash}})), washResult);
    EXPECT_EQ(ClassifyFixtureType(Write("deflated.gdtf", {{"description.xml", wash, true}})), washResult);
    EXPECT_EQ(ClassifyFixtureType(Write("sub.gdtf", {{"sub/description.xml", wash}})), missing);
    // An empty entry counts as missing, while one with broken XML has been read and fails later,
    // with the reason about attribute definitions.
    EXPECT_EQ(ClassifyFixtureType(Write("empty.gdtf", {{"description.xml", ""}})), missing);
    EXPECT_EQ(ClassifyFixtureType(Write("broken.gdtf", {{"description.xml", "<GDTF><FixtureType"}})),
              (Result{"Unknown", "empty attribute definitions"}));
    EXPECT_EQ(ClassifyFixtureType((dir_ / "absent.gdtf").string()), missing);
    EXPECT_EQ(ClassifyFixtureType(""), missing);
    // The same text gives Wash inside an archive. As a bare file it is no archive, so no
    // description is found.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir_ / "plain.gdtf", wash));
    EXPECT_EQ(ClassifyFixtureType((dir_ / "plain.gdtf").string()), missing);
}

TEST_F(FixtureClassificationArchive, OversizedDescriptionCountsAsMissing) {
    std::string huge = Description("X1", kMovingNoGobo);
    // Pads with blanks to one byte over the limit. Blanks after the root element are valid XML, so
    // the size is the only thing wrong with this text. The subtraction is unsigned and needs a
    // description shorter than the limit.
    huge.append(kMaxGdtfDescriptionBytes + 1 - huge.size(), ' ');
    // Compressed, the blanks take little room in the archive, so it is the unpacked size that has
    // to be checked against the limit.
    const std::string path = Write("huge.gdtf", {{"description.xml", huge, true}});
    std::string text;
    EXPECT_FALSE(ReadGdtfDescriptionText(path, text));
    // A refused entry must not leave a part of its text behind.
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(ClassifyFixtureType(path), (Result{"Unknown", "missing description.xml"}));

    // One blank fewer makes the text exactly as long as the limit, which is still accepted.
    huge.resize(kMaxGdtfDescriptionBytes);
    EXPECT_EQ(ClassifyFixtureType(Write("limit.gdtf", {{"description.xml", huge, true}})),
              (Result{"Wash", "moving without gobo"}));
}

TEST(FixtureClassificationCorpus, RealFixtureTypes) {
    struct Case {
        std::string file;
        Result expected;
    };
    // Real files for both paths: some are settled by a word in their name, others by their
    // attributes and geometries. The last two fail at different stages, one with XML that can't be
    // parsed and one with an archive that has no description.
    const Case cases[] = {
        {"michaelhugi__gdtf_parser/test/ACME@ACME_AE-610_BEAM@ACME_AE-610_BEAM.gdtf", {"Beam", "name hint beam"}},
        {gdtftest::kTriParCorpus, {"Spot", "name hint spot/profile"}},
        {gdtftest::kViperCorpus, {"Hybrid", "hybrid profile"}},
        {gdtftest::kEclPanelCorpus, {"Wash", "moving without gobo"}},
        {"michaelhugi__gdtf_parser/test/ADSI_DATATON@WO_ADSI@V0.1.gdtf", {"Video", "video signals"}},
        {gdtftest::kVirtualChannelCorpus, {"Conventional", "static conventional profile"}},
        {gdtftest::kXmlBrokenCorpus, {"Unknown", "empty attribute definitions"}},
        {gdtftest::kEmptyZipCorpus, {"Unknown", "missing description.xml"}},
    };
    for (const Case& c : cases) {
        const auto path = testsupport::CorpusFile(c.file);
        if (!path) {
            // Skipping leaves the test at the first file that is not there. The rows before it
            // have been checked, the ones after it have not.
            GTEST_SKIP() << "corpus file not available: " << c.file;
        }
        EXPECT_EQ(ClassifyFixtureType(path->string()), c.expected) << c.file;
    }
}

}  // namespace
