/*
 * Checks the rules an MVR 1.6 scene description must meet before export, by running small XML
 * documents through the validator and comparing the outcome and the exact log line. The string
 * helpers nest into one another: element builders give fragments, Doc wraps them in a complete
 * description, and Cases pairs each document with the archive entry counts and GDTF specs it is
 * checked against. One loop then parses and validates each row with its own log capture. Two
 * further tables test archive file names and DMX address texts directly, without a document.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "core/scene/dmx_address.h"
#include "mvr/export/mvr_export_validator.h"
#include "mvr_export_test_support.h"

namespace {

// Doc defines this position by default, so a fixture may refer to it without more set-up. Cases
// also spells it out by hand twice: in capitals for the non-canonical row, and with the first
// digit 9 instead of 0 for the undefined reference. Change those rows along with this value.
constexpr const char* kPos = "0b6f2a4e-6c1d-4c8e-9a51-3f2d7e8a9b10";
// The table's expected messages leave this part out; the loop puts it in front before comparing.
constexpr const char* kPrefix = "MVR export validation failed: ";

// A scene description with the given root attributes, AUXData content and
// layer children.
std::string
Doc(const std::string& children, const std::string& aux = std::string("<Position uuid=\"") + kPos + "\" name=\"LX1\"/>",
    const std::string& rootAttributes = R"(verMajor="1" verMinor="6" provider="Corvalume" providerVersion="1.0")",
    const std::string& sceneExtra = "") {
    // Arguments are pasted in unescaped, so they must already be well-formed XML. An empty aux
    // drops the AUXData element altogether instead of leaving an empty one, and sceneExtra becomes
    // the first content of Scene.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><GeneralSceneDescription " + rootAttributes + "><Scene>" +
           sceneExtra + (aux.empty() ? "" : "<AUXData>" + aux + "</AUXData>") +
           "<Layers><Layer uuid=\"5a1e0d2c-3b4a-4f6e-8d7c-9b0a1f2e3d4c\" name=\"L\"><ChildList>" + children +
           "</ChildList></Layer></Layers></Scene></GeneralSceneDescription>";
}

// The default uuid and name are repeated in fixtureWho in Cases, so the two must change together.
// Passing attributes replaces both defaults, not just one of them.
std::string Fixture(const std::string& inner,
                    const std::string& attributes = R"(uuid="11111111-2222-4333-8444-555555555555" name="Spot 1")") {
    return "<Fixture " + attributes + ">" + inner + "</Fixture>";
}

// A valid pair of ids, the same text as Ids(1). Fixture rows about other rules start with it,
// since a fixture lacking it is reported for its ids instead.
const std::string kIds = "<FixtureID>1</FixtureID><FixtureIDNumeric>1</FixtureIDNumeric>";

// Adds no ids of its own, so rows about other rules pass Ids(n) as inner. The default uuid t1 is
// also the key in the specs of the mismatch row and appears in its expected message.
std::string Truss(const std::string& inner, const std::string& attributes = R"(uuid="t1" name="T")") {
    return "<Truss " + attributes + ">" + inner + "</Truss>";
}

// Supplies the Geometries and ChainLength that a support must have, so a row can break another
// rule. The rows that lack one of these write the element by hand, with uuid s9.
std::string Support(const std::string& inner) {
    return R"(<Support uuid="s1" name="S">)" + inner + "<Geometries/><ChainLength>1</ChainLength></Support>";
}

// Using one number twice sets up a clash: Ids(7) on a truss and on a support is reported, because
// the two kinds share one set of numbers. A truss and a fixture that are both 1 pass, as do two
// fixtures.
std::string Ids(int number) {
    return "<FixtureID>" + std::to_string(number) + "</FixtureID><FixtureIDNumeric>" + std::to_string(number) +
           "</FixtureIDNumeric>";
}

std::string Geometry(const std::string& fileName) {
    return R"(<SceneObject uuid="o1"><Geometries><Geometry3D fileName=")" + fileName +
           R"("/></Geometries></SceneObject>)";
}

// Rows fill the members by position, so their order matters: a row that sets specs must give
// counts first. Members left off the end keep the defaults below.
struct ValidatorCase {
    const char* label;
    std::string xml;
    std::string expected;  // empty: the document passes
    // By default the archive holds the description alone, so a row that names a packed file has to
    // add its count.
    ArchiveEntryCounts counts = {{kSceneDescriptionEntryName, 1}};
    // Keyed by object uuid. With no entry for t1, a truss naming a.gdtf gets as far as the packing
    // rule; with t1 mapped to b.gdtf the same truss is reported as a mismatch.
    GdtfSpecByUuid specs = {};
};

ArchiveEntryCounts With(std::initializer_list<std::pair<const std::string, int>> extra) {
    ArchiveEntryCounts counts{{kSceneDescriptionEntryName, 1}};
    // Inserting leaves a key that is already there unchanged, so the description's count stays 1
    // even if extra names it. The row that needs a count of 2 therefore builds its map directly.
    counts.insert(extra);
    return counts;
}

std::vector<ValidatorCase> Cases() {
    const std::string fixtureWho = "Fixture 'Spot 1' (uuid=11111111-2222-4333-8444-555555555555)";
    // Where a row could break two rules, the expected text fixes which is reported: the truss spec
    // ../t.gdtf is neither valid nor packed, and the path is what gets named. Rows with bad
    // geometry names count the file once, so only the name can fail. An Address without a break
    // counts as break 0, hence the duplicate. The row with 2.1 and 513 names the same slot twice,
    // universe 2 address 1, and passes because the breaks differ.
    return {
        {"empty scene passes",
         R"(<?xml version="1.0" encoding="UTF-8"?><GeneralSceneDescription verMajor="1" verMinor="6" provider="Corvalume" providerVersion="1.0"><Scene><Layers/></Scene></GeneralSceneDescription>)",
         ""},
        {"missing root", "<Other/>", "missing GeneralSceneDescription root"},
        {"minor version 5", Doc("", "", R"(verMajor="1" verMinor="5" provider="x" providerVersion="1")"),
         "root version must be 1.6"},
        {"non-integer major version", Doc("", "", R"(verMajor="1x" verMinor="6" provider="x" providerVersion="1")"),
         "root version must be 1.6"},
        {"empty provider", Doc("", "", R"(verMajor="1" verMinor="6" provider="" providerVersion="1.0")"),
         "provider/providerVersion are required for MVR 1.6"},
        {"missing provider version", Doc("", "", R"(verMajor="1" verMinor="6" provider="x")"),
         "provider/providerVersion are required for MVR 1.6"},
        {"user data inside the scene",
         Doc("", "", R"(verMajor="1" verMinor="6" provider="x" providerVersion="1")", "<UserData/>"),
         "Scene/UserData is not valid in MVR 1.6"},
        {"upper-case auxiliary position", Doc("", R"(<Position uuid="0B6F2A4E-6C1D-4C8E-9A51-3F2D7E8A9B10"/>)"),
         "Position uuid '0B6F2A4E-6C1D-4C8E-9A51-3F2D7E8A9B10' is not canonical"},
        {"blanks around a canonical position", Doc("", std::string("<Position uuid=\"  ") + kPos + " \"/>"), ""},
        {"auxiliary position without uuid", Doc("", "<Position name=\"x\"/>"), "Position uuid '' is not canonical"},
        {"FixtureIDNumeric 0", Doc(Fixture("<FixtureID>1</FixtureID><FixtureIDNumeric>0</FixtureIDNumeric>")),
         fixtureWho + " must have a non-empty FixtureID and a positive integer FixtureIDNumeric"},
        {"FixtureIDNumeric with blanks",
         Doc(Fixture("<FixtureID>7</FixtureID><FixtureIDNumeric> 7 </FixtureIDNumeric>")), ""},
        {"unnamed fixture without ids", Doc("<Fixture/>"),
         "Fixture '(unnamed fixture)' (uuid=(missing uuid)) must have a non-empty FixtureID and a positive integer "
         "FixtureIDNumeric"},
        {"empty UnitNumber", Doc(Fixture(kIds + "<UnitNumber></UnitNumber>")),
         fixtureWho + " has non-integer UnitNumber"},
        {"integer UnitNumber", Doc(Fixture(kIds + "<UnitNumber> 4 </UnitNumber>")), ""},
        {"two addresses without break",
         Doc(Fixture(kIds + "<Addresses><Address>1</Address><Address>2</Address></Addresses>")),
         fixtureWho + " has duplicate Address break 0"},
        {"negative break", Doc(Fixture(kIds + "<Addresses><Address break=\"-1\">1</Address></Addresses>")),
         fixtureWho + " has invalid Address break '-1'"},
        {"address 1.513", Doc(Fixture(kIds + "<Addresses><Address>1.513</Address></Addresses>")),
         fixtureWho + " has invalid Address value '1.513'"},
        {"addresses 2.1 and 513",
         Doc(Fixture(kIds + "<Addresses><Address>2.1</Address><Address break=\"1\">513</Address></Addresses>")), ""},
        {"two fixtures share a numeric id", Doc(Fixture(kIds) + Fixture(kIds, R"(uuid="b" name="Spot 2")")), ""},
        // What another program keeps in its data names nothing of this archive.
        {"file named in another program's data",
         Doc(Fixture(kIds + R"(<UserData><Data provider="Other CAD"><Model fileName="cad.3ds"/></Data></UserData>)")),
         ""},
        {"file named in the program's own data",
         Doc(Fixture(kIds + R"(<UserData><Data provider="Corvalume"><Model fileName="cad.3ds"/></Data></UserData>)")),
         "FileName reference 'cad.3ds' must be present exactly once in archive"},
        {"truss and support share a number", Doc(Truss(Ids(7)) + Support(Ids(7))),
         "FixtureIDNumeric must be globally unique positive integer"},
        {"two trusses share a number", Doc(Truss(Ids(3)) + Truss(Ids(3), R"(uuid="t2")")),
         "FixtureIDNumeric must be globally unique positive integer"},
        {"truss and fixture share a number", Doc(Truss(Ids(1)) + Fixture(kIds)), ""},
        {"multipatch truss without FixtureID", Doc(Truss("", R"(uuid="t1" multipatch="true")")), ""},
        {"truss without FixtureID", Doc(Truss("<FixtureIDNumeric>2</FixtureIDNumeric>")),
         "Truss is missing FixtureID/FixtureIDNumeric"},
        {"support without geometries",
         Doc(R"(<Support uuid="s9"><FixtureID>1</FixtureID><FixtureIDNumeric>1</FixtureIDNumeric></Support>)"),
         "Support uuid 's9' has no Geometries"},
        {"support without chain length", Doc(R"(<Support uuid="s9">)" + Ids(1) + "<Geometries/></Support>"),
         "Support uuid 's9' has no ChainLength"},
        {"support with GDTFSpec but no mode", Doc(Support(Ids(1) + "<GDTFSpec>h.gdtf</GDTFSpec>")),
         "Support uuid 's1' has inconsistent GDTFSpec/GDTFMode", With({{"h.gdtf", 1}})},
        {"truss GDTFSpec climbing", Doc(Truss(Ids(1) + "<GDTFSpec>../t.gdtf</GDTFSpec>")),
         "GDTFSpec '../t.gdtf' is not a valid archive-relative FileName"},
        {"truss GDTFSpec mismatch",
         Doc(Truss(Ids(1) + "<GDTFSpec>a.gdtf</GDTFSpec>")),
         "GDTFSpec mismatch for object uuid 't1'",
         With({{"a.gdtf", 1}}),
         {{"t1", "b.gdtf"}}},
        {"truss GDTFSpec not packed", Doc(Truss(Ids(1) + "<GDTFSpec>a.gdtf</GDTFSpec>")),
         "GDTFSpec 'a.gdtf' must be present exactly once in archive"},
        {"fileName with a .. component", Doc(Geometry("models/../x.glb")),
         "invalid FileName reference 'models/../x.glb'", With({{"models/../x.glb", 1}})},
        {"absolute fileName", Doc(Geometry("/abs.glb")), "invalid FileName reference '/abs.glb'",
         With({{"/abs.glb", 1}})},
        {"fileName with a colon", Doc(Geometry("a:b.glb")), "invalid FileName reference 'a:b.glb'",
         With({{"a:b.glb", 1}})},
        {"fileName with a backslash", Doc(Geometry("a\\b.glb")), "invalid FileName reference 'a\\b.glb'",
         With({{"a\\b.glb", 1}})},
        {"fileName not packed", Doc(Geometry("m.glb")),
         "FileName reference 'm.glb' must be present exactly once in archive", With({{"m.glb", 0}})},
        {"fileName packed twice", Doc(Geometry("m.glb")),
         "FileName reference 'm.glb' must be present exactly once in archive", With({{"m.glb", 2}})},
        {"fixture GDTFSpec with two dots in its name", Doc(Fixture(kIds + "<GDTFSpec>Spot..v2.gdtf</GDTFSpec>")), "",
         With({{"Spot..v2.gdtf", 1}})},
        {"resource named like the description", Doc(""), "duplicate ZIP entry 'GeneralSceneDescription.xml'",
         ArchiveEntryCounts{{kSceneDescriptionEntryName, 2}}},
        {"empty entry name", Doc(""), "found empty ZIP entry path", With({{"", 1}})},
        {"fixture position without definition",
         Doc(Fixture(kIds + "<Position>9b6f2a4e-6c1d-4c8e-9a51-3f2d7e8a9b10</Position>")),
         "Position reference '9b6f2a4e-6c1d-4c8e-9a51-3f2d7e8a9b10' has no AUXData/Position definition"},
        {"fixture position defined", Doc(Fixture(kIds + "<Position>" + kPos + "</Position>")), ""},
        {"empty fixture position", Doc(Fixture(kIds + "<Position></Position>")), ""},
        {"non-canonical truss position", Doc(Truss(Ids(1) + "<Position>{ABC}</Position>")),
         "Position reference '{ABC}' is not canonical"},
    };
}

TEST(MvrExportValidator, RulesReportTheFirstFailureThroughTheFrameworkLog) {
    for (const ValidatorCase& c : Cases()) {
        // All rows fail at the same source lines, so the label is what tells them apart in the
        // output.
        SCOPED_TRACE(c.label);
        tinyxml2::XMLDocument doc;
        // A row that does not parse ends the whole test, leaving the later rows unrun. It keeps
        // malformed test XML from being taken for a validator result.
        ASSERT_EQ(doc.Parse(c.xml.c_str()), tinyxml2::XML_SUCCESS);
        // Made anew for each row and before the call, so the line count below belongs to this row
        // alone.
        mvrtest::WxLogCapture log;
        const bool ok = ValidateMvr16Export(doc, c.specs, c.counts);
        EXPECT_EQ(ok, c.expected.empty());
        if (c.expected.empty()) {
            // A passing document must be silent too: even a warning would fail the row.
            EXPECT_TRUE(log.lines.empty());
            continue;
        }
        // Exactly one line, so validation has to stop at the first broken rule. The assertion also
        // guards the indexing of lines[0] below.
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].level, wxLOG_Error);
        EXPECT_EQ(log.lines[0].text, kPrefix + c.expected);
        // The origin shown in the log is part of what is tested. It is this fixed text, not the
        // path of the validator's header under mvr/export.
        EXPECT_EQ(log.lines[0].file, "mvr/mvrexporter");
        EXPECT_EQ(log.lines[0].function, "ValidateMvr16Export");
    }
}

TEST(MvrExportValidator, ArchiveFileNames) {
    // Two dots are refused only as a whole path component: Spot..v2.gdtf and ..hidden/x.glb pass,
    // while models/../x.glb, a/.. and a bare .. do not. The non-ASCII bytes must pass as well;
    // where char is signed they are negative, so a control character test that compares plain char
    // values would wrongly refuse them.
    const std::pair<const char*, bool> cases[] = {
        {"fixture.gdtf", true},
        {"Corvalume/truss_types/box.gdtf", true},
        {"Spot..v2.gdtf", true},
        {"..hidden/x.glb", true},
        {"caf\xc3\xa9.glb", true},
        {"", false},
        {"/abs.glb", false},
        {"models/../x.glb", false},
        {"..", false},
        {"a/..", false},
        {"a:b.glb", false},
        {"a\\b.glb", false},
        {"tab\there.glb", false},
        {"q?.glb", false},
        {"\"x\".glb", false},
        {"a<b>.glb", false},
        {"a|b.glb", false},
        {"star*.glb", false},
    };
    for (const auto& [name, valid] : cases) {
        EXPECT_EQ(IsValidArchiveFileName(name), valid) << name;
    }
}

TEST(MvrExportValidator, DmxAddresses) {
    // The universe and address are compared only when ok is true; the zeros in the other rows are
    // filler.
    struct Case {
        const char* text;
        bool ok;
        int universe;
        int address;
    };
    // A text is either universe.address or one absolute number, both counted from 1 with 512
    // addresses to a universe. So 513 gives (513 - 1) / 512 + 1 = 2 and (513 - 1) % 512 + 1 = 1,
    // the same slot as 2.1. In the dotted form 1.513 does not carry over into the next universe
    // but is out of range.
    const Case cases[] = {
        {"2.1", true, 2, 1},    {" 1.512 ", true, 1, 512}, {"513", true, 2, 1},  {"1", true, 1, 1},
        {"1.513", false, 0, 0}, {"0.1", false, 0, 0},      {"1.0", false, 0, 0}, {"0", false, 0, 0},
        {"", false, 0, 0},      {"x", false, 0, 0},        {"2.x", false, 0, 0}, {"-5", false, 0, 0},
    };
    for (const Case& c : cases) {
        // Reading gives a slot even for text such as x or 2.x; InRange is what tells a usable one
        // from a rejected one.
        const core::dmx::Slot slot = core::dmx::Read(c.text, core::dmx::Form::ExportCheck);
        EXPECT_EQ(core::dmx::InRange(slot), c.ok) << c.text;
        // What a rejected slot holds is left open, so callers should not read its numbers before
        // checking InRange.
        if (c.ok) {
            EXPECT_EQ(slot.universe, c.universe) << c.text;
            EXPECT_EQ(slot.address, c.address) << c.text;
        }
    }
}

}  // namespace
