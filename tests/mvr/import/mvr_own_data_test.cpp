// What the import takes from the program's own data, and what it keeps of
// elements it has no record for: DMX breaks, the type a fallback stood in
// for, names and ids the export had to write, our per-object data at the
// root or (older files) inside the objects.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include <tinyxml2.h>

#include "core/scene/dmx_address.h"
#include "mvr/import/mvr_own_data.h"
#include "mvr_fixture_test_support.h"
#include "tests/mvr/mvr_test_support.h"

namespace {

using mvrtest::FixtureElement;
using mvrtest::FixtureInfoBlock;
using mvrtest::ImportTest;
using mvrtest::LayerXml;
using mvrtest::SceneXml;

// Feeds small pieces of fixture XML through a full import and checks what each fixture holds
// afterwards. A test lists cases of XML children and a check; ImportCases puts them all into one
// scene, and the case's index, turned into a uuid here, leads from the element to the imported
// fixture. The last test needs no import and calls the text conversion for kept elements directly.
std::string Uuid(int i) {
    // The fixed part has 24 characters and the padded number 12, so the 36 characters and the
    // terminator fit. Uuid(7) ends in 000000000007.
    char text[40];
    std::snprintf(text, sizeof text, "d0ffee00-0000-4000-8000-%012d", i);
    return text;
}

class OwnDataImport : public ImportTest {
protected:
    mvrtest::DictionaryLibrary library;

    const Fixture& At(int i) { return Scene().fixtures.at(Uuid(i)); }

    // `children` is the XML inside the Fixture element, and `check` runs on the fixture that the
    // import made from it.
    struct Case {
        std::string children;
        std::function<void(const Fixture&)> check;
    };

    // All cases share one import, so they must not depend on being alone in the scene. A failed
    // ASSERT leaves just this helper, not the calling test, so nothing that needs the scene should
    // follow the call.
    void ImportCases(const std::vector<Case>& cases, const std::string& rootUserData = {}) {
        std::string children;
        for (std::size_t i = 0; i < cases.size(); ++i)
            children += FixtureElement(Uuid(static_cast<int>(i)), "Fixture", cases[i].children);
        std::string xml = SceneXml(LayerXml("Rig", children), {}, R"(verMajor="1" verMinor="6")");
        // Replacing zero characters inserts the block in front of the Scene element, making it a
        // child of the root.
        if (!rootUserData.empty())
            xml.replace(xml.find("<Scene>"), 0, rootUserData);
        ASSERT_TRUE(Import(WriteMvr(xml)));
        for (std::size_t i = 0; i < cases.size(); ++i) {
            // Every fixture has the same name, so the case's XML is what identifies a failure.
            SCOPED_TRACE(cases[i].children);
            cases[i].check(At(static_cast<int>(i)));
        }
    }
};

// Further breaks as (break, absolute address) pairs.
std::vector<core::dmx::Slot> Breaks(std::initializer_list<std::pair<int, int>> pairs) {
    std::vector<core::dmx::Slot> slots;
    // The pairs put the break first while FromAbsolute takes the address first. {2, 513} becomes
    // FromAbsolute(513, 2), which is 2.1 in break 2, since a universe has 512 addresses.
    for (const auto& [dmxBreak, absolute] : pairs)
        slots.push_back(core::dmx::FromAbsolute(absolute, dmxBreak));
    return slots;
}

TEST_F(OwnDataImport, UnpatchedAddressesAndFurtherBreaks) {
    ImportCases({
        {"<Addresses><Address break=\"0\">0</Address></Addresses>",
         [](const Fixture& f) {
             // Address 0 means unpatched and becomes an empty text, not "1.0" or a slot with the
             // number 0.
             EXPECT_EQ(f.address, "");
             EXPECT_TRUE(f.breakAddresses.empty());
         }},
        {"<Addresses><Address break=\"0\">1</Address><Address break=\"1\">10</Address>"
         "<Address break=\"2\">2.1</Address></Addresses>",
         [](const Fixture& f) {
             // The first Address element becomes the main address and the others go to the list,
             // each with its own break number.
             EXPECT_EQ(f.address, "1.1");
             EXPECT_EQ(f.breakAddresses, Breaks({{1, 10}, {2, 513}}));
         }},
        // Unpatched in a further break, or a break given twice: left out.
        {"<Addresses><Address break=\"1\">10</Address><Address break=\"1\">20</Address>"
         "<Address break=\"3\">0</Address></Addresses>",
         [](const Fixture& f) {
             // The first element is the main address even though its break is 1, and that number
             // is kept in addressBreak. The second element for break 1 is the duplicate, so 10
             // stays and 20 is dropped.
             EXPECT_EQ(f.address, "1.10");
             EXPECT_EQ(f.addressBreak, 1);
             EXPECT_TRUE(f.breakAddresses.empty());
         }},
        {"<Addresses><Address>0</Address><Address break=\"1\">7</Address></Addresses>",
         [](const Fixture& f) {
             // An unpatched main address stays empty: the patched break 1 is not moved up into its
             // place.
             EXPECT_EQ(f.address, "");
             EXPECT_EQ(f.breakAddresses, Breaks({{1, 7}}));
         }},
        {"<Addresses><Address>3</Address>\n<Network geometry=\"Net1\" ipv4=\"10.0.0.5\"/></Addresses>",
         [](const Fixture& f) {
             EXPECT_EQ(f.address, "1.3");
             // Network elements are no DMX addresses and are kept as their XML text, without the
             // line break in front.
             EXPECT_EQ(f.addressNetworks, (std::vector<std::string>{"<Network geometry=\"Net1\" ipv4=\"10.0.0.5\"/>"}));
         }},
    });
}

// A further break's Address text as the reader takes it: an absolute
// address as its decimal prefix, or universe.address with both parts read
// as decimal prefixes, in range and within 32 bits; anything else leaves
// the break out.
TEST_F(OwnDataImport, FurtherBreakAddressTexts) {
    // The absolute address is (universe - 1) * 512 + address, so "0012.3" gives 11 * 512 + 3 =
    // 5635. The limits differ by form: the plain number 2147483648 is clamped to 2147483647, while
    // "4194304.512", which would come to 2147483648, is left out. "4194304.511" is the last pair
    // that fits.
    const struct {
        const char* text;
        int absolute;  // 0: left out
    } texts[] = {{"10", 10},
                 {"2.1", 513},
                 {"1.512", 512},
                 {"1.513", 0},
                 {"0.5", 0},
                 {"1.0", 0},
                 {"x", 0},
                 {"-5", 0},
                 {"1a.1", 1},
                 {"1.2.3", 2},
                 {"+3.4", 1028},
                 {"0012.3", 5635},
                 {"1e3", 1},
                 {"2147483648", 2147483647},
                 {"4194304.511", 2147483647},
                 {"4194304.512", 0},
                 {"99999999999.1", 0}};
    std::vector<Case> cases;
    for (const auto& t : texts) {
        // Copied by value into the check, which runs in ImportCases after this loop has ended.
        const int absolute = t.absolute;
        cases.push_back({std::string("<Addresses><Address break=\"0\">1</Address><Address break=\"1\">") + t.text +
                             "</Address></Addresses>",
                         [absolute](const Fixture& f) {
                             // Holds for every text: a bad further break must not disturb the main
                             // address.
                             EXPECT_EQ(f.address, "1.1");
                             if (absolute == 0) {
                                 EXPECT_TRUE(f.breakAddresses.empty());
                                 // Returns from this case's check; the other cases still run.
                                 return;
                             }
                             ASSERT_EQ(f.breakAddresses.size(), 1u);
                             EXPECT_EQ(f.breakAddresses[0].dmxBreak, 1);
                             EXPECT_EQ(core::dmx::Absolute(f.breakAddresses[0]), absolute);
                         }});
    }
    ImportCases(cases);
}

TEST_F(OwnDataImport, StoodInTypeNameAndIdsComeBackOnlyWhileTheElementIsAsWritten) {
    const std::string standIn =
        FixtureInfoBlock("<Script>Fixture</Script><AssignedFixtureID>4</AssignedFixtureID>"
                         "<AssignedFixtureIDText>4</AssignedFixtureIDText>"
                         "<OriginalGDTFSpec standIn=\"Dummy 1ch.gdtf\">Maker@Type.gdtf</OriginalGDTFSpec>"
                         "<OriginalGDTFMode>Mode 7</OriginalGDTFMode>");
    ImportCases({
        {"<GDTFSpec>Dummy 1ch.gdtf</GDTFSpec><GDTFMode>1ch</GDTFMode><FixtureID>4</FixtureID>"
         "<FixtureIDNumeric>4</FixtureIDNumeric>" +
             standIn,
         [](const Fixture& f) {
             // The element's spec equals the standIn attribute, so the original type and mode come
             // back. The name and ids equal the recorded ones, so they count as never set and are
             // emptied.
             EXPECT_EQ(f.gdtfSpec, "Maker@Type.gdtf");
             EXPECT_EQ(f.gdtfMode, "Mode 7");
             EXPECT_EQ(f.name, "");
             EXPECT_EQ(f.fixtureIdText, "");
             EXPECT_EQ(f.fixtureIdNumeric, 0);
         }},
        // Another program gave it a type and a number since.
        {"<GDTFSpec>Other.gdtf</GDTFSpec><GDTFMode>2ch</GDTFMode><FixtureID>9</FixtureID>"
         "<FixtureIDNumeric>9</FixtureIDNumeric>" +
             standIn,
         [](const Fixture& f) {
             // Neither "Other.gdtf" nor the id 9 matches the record, so the element's own values
             // win over the recorded originals.
             EXPECT_EQ(f.gdtfSpec, "Other.gdtf");
             EXPECT_EQ(f.gdtfMode, "2ch");
             EXPECT_EQ(f.fixtureIdText, "9");
             EXPECT_EQ(f.fixtureIdNumeric, 9);
         }},
    });
}

TEST_F(OwnDataImport, RootObjectDataGoesBackOnItsObjectAndOlderFilesStillRead) {
    // Our data at the root for fixture 0; fixture 1 carries it inside, as
    // files written before it moved.
    const std::string root = "<UserData><Data provider=\"Corvalume\" ver=\"1.0\">"
                             "<ObjectData element=\"Fixture\" uuid=\"" +
                             Uuid(0) + "\"><Children><Weight unit=\"kg\">21.5</Weight>" +
                             FixtureInfoBlock("<Category>Wash</Category>") +
                             "</Children></ObjectData>"
                             "<ObjectData element=\"Fixture\" uuid=\"" +
                             Uuid(7) + "\"><Children><Weight>99</Weight></Children></ObjectData></Data></UserData>";
    // Two fixtures are imported, so the data for Uuid(7) has no object to go to, and its weight of
    // 99 must not turn up on either of them.
    ImportCases({{"<FixtureID>1</FixtureID>",
                  [](const Fixture& f) {
                      EXPECT_FLOAT_EQ(f.weightKg, 21.5f);
                      EXPECT_EQ(f.category, "Wash");
                  }},
                 {"<FixtureID>2</FixtureID><Weight>3</Weight>" + FixtureInfoBlock("<Category>Spot</Category>"),
                  [](const Fixture& f) {
                      // This fixture has no entry at the root, so its weight and category come
                      // from its own children.
                      EXPECT_FLOAT_EQ(f.weightKg, 3.0f);
                      EXPECT_EQ(f.category, "Spot");
                  }}},
                root);
}

TEST_F(OwnDataImport, UnmodelledChildrenAreKeptAsXml) {
    ImportCases(
        {{"<FixtureID>1</FixtureID>\n  <CustomCommands>\n    <CustomCommand>Pan,f 5</CustomCommand>\n"
          "  </CustomCommands>\n  <Gobo rotation=\"3\">wheel</Gobo><Protocols><Protocol name=\"sACN\"/>"
          "</Protocols><UserData><Data provider=\"Other\"/></UserData>",
          [](const Fixture& f) {
              // The exact list is compared: FixtureID and UserData must not appear in it, the
              // order is that of the file, and the white space between the elements is gone.
              EXPECT_EQ(f.extraTexts,
                        (std::vector<std::string>{
                            "<CustomCommands><CustomCommand>Pan,f 5</CustomCommand></CustomCommands>",
                            "<Gobo rotation=\"3\">wheel</Gobo>", "<Protocols><Protocol name=\"sACN\"/></Protocols>"}));
          }}});
}

// A kept element is brought into MVR 1.6's form all the way down: the empty
// GDTFSpec and GDTFMode some CAD writers put into every geometry have no
// place there and go, the geometry's children follow the schema's order;
// a geometry's non-empty texts, and a focus point's own parts, are kept.
TEST(KeptElementForm, GeometriesOfAKeptElementFollowTheSchema) {
    // `read` is the element as found in a file and `kept` the exact text expected for it, so
    // attribute order and white space count too.
    struct Case {
        const char* label;
        const char* read;
        const char* kept;
    };
    const Case cases[] = {
        {"empty type children of a geometry",
         R"(<FocusPoint uuid="f"><Geometries><Geometry3D fileName="a.3ds"><GDTFSpec></GDTFSpec><GDTFMode/>)"
         R"(<Matrix>{1,0,0}{0,1,0}{0,0,1}{0,0,0}</Matrix></Geometry3D></Geometries></FocusPoint>)",
         R"(<FocusPoint uuid="f"><Geometries><Geometry3D fileName="a.3ds">)"
         R"(<Matrix>{1,0,0}{0,1,0}{0,0,1}{0,0,0}</Matrix></Geometry3D></Geometries></FocusPoint>)"},
        {"symbols after geometries, blank texts count as empty",
         R"(<FocusPoint uuid="f"><Geometries><Symbol uuid="s" symdef="d"><GDTFMode> </GDTFMode></Symbol>)"
         R"(<Geometry3D fileName="b.3ds"/></Geometries></FocusPoint>)",
         R"(<FocusPoint uuid="f"><Geometries><Geometry3D fileName="b.3ds"/><Symbol uuid="s" symdef="d"/>)"
         R"(</Geometries></FocusPoint>)"},
        {"a named type is kept",
         R"(<FocusPoint uuid="f"><Geometries><Geometry3D fileName="c.3ds"><GDTFSpec>x.gdtf</GDTFSpec>)"
         R"(</Geometry3D></Geometries></FocusPoint>)",
         R"(<FocusPoint uuid="f"><Geometries><Geometry3D fileName="c.3ds"><GDTFSpec>x.gdtf</GDTFSpec>)"
         R"(</Geometry3D></Geometries></FocusPoint>)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        tinyxml2::XMLDocument doc;
        // Stops here on broken XML, because the next line dereferences the root element, which
        // would be null without a parsed document.
        ASSERT_EQ(doc.Parse(c.read), tinyxml2::XML_SUCCESS);
        EXPECT_EQ(KeptElementText(*doc.RootElement(), true), c.kept);
    }
}

}  // namespace
