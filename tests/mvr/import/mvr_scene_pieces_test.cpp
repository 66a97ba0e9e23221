// Reading a scene description piece by piece (its skeleton, then each
// element of the layers' child lists on its own) gives the same scene, the
// same log and console lines and the same failures as reading it as one
// document; text the outline does not accept is read as one document.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "mvr/export/mvr_export_driver.h"
#include "mvr/import/mvr_scene_document.h"
#include "mvr/import/mvr_scene_outline.h"
#include "mvr/import/mvr_scene_reader.h"
#include "mvr_fixture_test_support.h"
#include "tests/mvr/mvr_test_support.h"

namespace {

using mvrtest::FixtureElement;
using mvrtest::ImportRecord;
using mvrtest::ImportTest;
using mvrtest::LayerXml;
using mvrtest::SceneXml;

// The scenes reuse these ids freely, since each scene is a text of its own. Within one scene they
// are distinct except for kUuidA in the own-data scene, where a group and two fixtures carry it on
// purpose. Ids needed only once are written out in place and continue the numbering.
const char kUuidA[] = "b1000000-0000-4000-8000-000000000001";
const char kUuidB[] = "b1000000-0000-4000-8000-000000000002";
const char kUuidC[] = "b1000000-0000-4000-8000-000000000003";
const char kUuidD[] = "b1000000-0000-4000-8000-000000000004";
const char kLayerUuid[] = "b1000000-0000-4000-8000-0000000000aa";

// Wraps the inner text in depth levels of one element, so Nested(2, "x") gives <d><d>x</d></d>. A
// depth of 0 returns the text unchanged. The inner text is not escaped.
std::string Nested(int depth, const std::string& inner) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += "<d>";
        close += "</d>";
    }
    return open + inner + close;
}

// The yardstick for the outline: tinyxml2 reading the text in one go. The size is passed along so
// that the length does not depend on a terminator. Empty text counts as a failure, because the
// library reports an empty document as an error.
bool WholeDocumentParses(const std::string& text) {
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    return document.Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS;
}

// Scenes that exercise what the pieces must carry between them: groups and
// kept elements, lists of any element, lists below Layers after the layers
// (walked first, though later in the document), a layer's second list (not
// walked), comments and character data between the pieces, the program's
// own data at the root for a layer and for a uuid that two fixtures share.
struct SceneCase {
    const char* what;
    std::string xml;
};

// Builds the scenes anew on each call and returns them by value, so a caller that wants one text
// has to copy it out before the temporary vector is gone.
std::vector<SceneCase> SceneCases() {
    // One element of a layer's list that has a list of its own. The fixture and the focus point
    // inside it travel with the group as part of one piece. The focus point is not among the
    // objects counted.
    const std::string group = std::string("<GroupObject uuid=\"") + kUuidA +
                              "\" name=\"G\"><Matrix>{1,0,0}{0,1,0}{0,0,1}{100,0,0}</Matrix>"
                              "<ChildList>" +
                              FixtureElement(kUuidB, "In group", "<FixtureID>3</FixtureID>") + "<FocusPoint uuid=\"" +
                              kUuidC +
                              "\" name=\"Focus\"><Matrix>{1,0,0}{0,1,0}{0,0,1}{5,6,7}</Matrix></FocusPoint>"
                              "</ChildList></GroupObject>";
    // A fixture nested in something other than a group, so that the count must also go down into a
    // truss.
    const std::string truss = std::string("<Truss uuid=\"") + kUuidD + "\" name=\"T\"><ChildList>" +
                              FixtureElement("b1000000-0000-4000-8000-000000000005", "On truss", "") +
                              "</ChildList></Truss>";
    // Two entries name the same fixture uuid with different weights, 11 and then 22, so their
    // order is the only thing that tells them apart. The third entry belongs to the layer and
    // brings it a colour.
    const std::string ownData = std::string("<UserData><Data provider=\"Corvalume\" ver=\"1.0\">") +
                                "<ObjectData element=\"Fixture\" uuid=\"" + kUuidA +
                                "\"><Children><Weight unit=\"kg\">11</Weight></Children></ObjectData>"
                                "<ObjectData element=\"Fixture\" uuid=\"" +
                                kUuidA +
                                "\"><Children><Weight unit=\"kg\">22</Weight></Children></ObjectData>"
                                "<ObjectData element=\"Layer\" uuid=\"" +
                                kLayerUuid +
                                "\"><Children><Color>0.3127,0.3290,100</Color></Children></ObjectData>"
                                "</Data></UserData>";
    // The comment and the character data both hold text that looks like a tag. An outline that
    // searched for '<' without knowing these two constructs would cut a piece in the wrong place.
    std::string withOwnData =
        SceneXml(LayerXml("A", FixtureElement(kUuidA, "First", "") + "<!-- a <note> -->" + group, kLayerUuid) +
                 "<ChildList>" + FixtureElement(kUuidA, "Second", "") + "<![CDATA[ <not an element> ]]></ChildList>");
    // Replacing zero characters inserts the data in front of the scene. The tag must occur exactly
    // so in the text: a failed search gives npos, and replace throws out_of_range.
    withOwnData.replace(withOwnData.find("<Scene>"), 0, ownData);
    // An entry whose children carry a uuid of their own: read as one
    // document.
    std::string ownChildWithUuid = withOwnData;
    // The search stops at the first match, so only the entry with weight 11 gains the child with a
    // uuid and the second entry stays as it was.
    ownChildWithUuid.replace(ownChildWithUuid.find("<Weight unit=\"kg\">11</Weight>"), 0,
                             std::string("<UserData uuid=\"") + kUuidB + "\"/>");
    // Tests pick scenes by position: index 0 for the object count and index 2 for the shared uuid.
    // New scenes belong at the end, or those indexes must move with them.
    return {
        {"groups, kept elements, lists of any element",
         SceneXml(LayerXml("Rig", group + truss +
                                      "\n  <VideoScreen uuid=\"b1000000-0000-4000-8000-000000000006\" "
                                      "name=\"Screen\"/>\n"))},
        {"lists below Layers, a second list, an empty list",
         SceneXml(std::string("<Layer name=\"A\"><ChildList>") + FixtureElement(kUuidA, "A1", "") +
                  "</ChildList><ChildList>" + FixtureElement(kUuidB, "A2", "") + "</ChildList></Layer>" +
                  "<ChildList>" + FixtureElement(kUuidC, "Loose", "") + "</ChildList>" +
                  "<Layer name=\"B\"><Matrix>{1,0,0}{0,1,0}{0,0,1}{0,0,500}</Matrix><ChildList/></Layer>" +
                  LayerXml("", FixtureElement(kUuidD, "Unnamed layer", "")))},
        {"own data at the root", withOwnData},
        {"own data bringing a uuid", ownChildWithUuid},
        {"a layer with a byte order mark and spacing in tags",
         "\xEF\xBB\xBF" + SceneXml(LayerXml("Rig", std::string("<Fixture  uuid = '") + kUuidA +
                                                       "'\n name=\"x &amp; y\" ><FixtureID>1</FixtureID></Fixture>"))},
    };
}

// The promise runs one way: text the outline takes must also parse as a whole. A refusal does not
// mean broken XML. The document type and the escaped uuid are refused although tinyxml2 reads
// both, and such text simply goes the one-document way.
TEST(SceneOutline, AcceptsOnlyWhatTheWholeDocumentReaderAccepts) {
    const std::string scene = SceneXml(LayerXml("Rig", FixtureElement(kUuidA, "F", "<FixtureID>1</FixtureID>")));
    struct Case {
        const char* what;
        std::string text;
        bool usable;
    };
    // Puts the text into a fixture unescaped, so a row can break the XML at a chosen spot. With
    // "<Name>x" the next end tag is the fixture's, which then meets the still open Name.
    const auto inFixture = [&](const std::string& inner) {
        return SceneXml(LayerXml("Rig", std::string("<Fixture uuid=\"") + kUuidA + "\">" + inner + "</Fixture>"));
    };
    // The nul byte is built as a one-character string because a literal would end there. The two
    // nested rows bracket the depth limit: 60 extra levels must pass and 101 must not, on top of
    // the levels the scene itself adds.
    const std::vector<Case> cases = {
        {"plain scene", scene, true},
        {"mismatched end tag", inFixture("<Name>x</Nam>"), false},
        {"unclosed element", inFixture("<Name>x"), false},
        {"duplicate attribute", inFixture("<Geometries a=\"1\" a=\"2\"/>"), false},
        {"unquoted attribute", inFixture("<Geometries a=1/>"), false},
        {"too deep for the library", inFixture(Nested(101, "x")), false},
        {"deep but readable", inFixture(Nested(60, "x")), true},
        {"unterminated comment", inFixture("<!-- x"), false},
        {"unterminated character data", inFixture("<![CDATA[ x"), false},
        {"document type", "<!DOCTYPE x>" + scene, false},
        {"two top elements", scene + "<Other/>", false},
        {"text after the top element", scene + "x", false},
        {"empty", "", false},
        {"nul byte", scene.substr(0, 40) + std::string(1, '\0') + scene.substr(40), false},
        {"'<' in an attribute", inFixture("<Geometries a=\"<\"/>"), false},
        {"'&' in a uuid", SceneXml(LayerXml("Rig", "<Fixture uuid=\"a&amp;b\"/>")), false},
        {"space before the end of an end tag", inFixture("<Name>x</Name >"), false},
        {"not a scene description", "<Other><Scene/></Other>", true},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        const SceneOutline outline = OutlineSceneDescription(item.text);
        EXPECT_EQ(outline.usable, item.usable);
        // Refused text has no skeleton worth checking, so both parses are asked for only where the
        // outline says it can be used.
        if (outline.usable) {
            EXPECT_TRUE(WholeDocumentParses(item.text));
            EXPECT_TRUE(WholeDocumentParses(outline.skeleton));
        }
    }
    for (const SceneCase& item : SceneCases()) {
        SCOPED_TRACE(item.what);
        const SceneOutline outline = OutlineSceneDescription(item.xml);
        // Must stop the test here: an unusable outline could have no lists, and the loops below
        // would then pass without checking anything.
        ASSERT_TRUE(outline.usable);
        EXPECT_TRUE(WholeDocumentParses(outline.skeleton));
        // Every piece is one element the library reads alone, and the
        // skeleton holds none of them.
        for (const SceneOutlineList& list : outline.lists) {
            for (const SceneOutlineElement& piece : list.elements) {
                // A piece is a half-open byte range, begin included and end not, counted from the
                // start of the full text. The scene with a byte order mark checks that its three
                // bytes are counted too.
                const std::string text = item.xml.substr(piece.begin, piece.end - piece.begin);
                EXPECT_TRUE(WholeDocumentParses(text)) << text;
                EXPECT_EQ(text.front(), '<');
                // Together with the check of the first character this pins the range to the
                // element itself, without the line breaks, comments or character data that stand
                // between pieces.
                EXPECT_EQ(text.back(), '>');
                EXPECT_EQ(outline.skeleton.find(text), std::string::npos) << text;
            }
        }
    }
}

TEST(SceneOutline, CountsTheObjectsTheWalkReads) {
    // A copy, not a reference: the vector it comes from lives only until the end of this
    // statement.
    const std::string xml = SceneCases()[0].xml;
    const SceneOutline outline = OutlineSceneDescription(xml);
    ASSERT_TRUE(outline.usable);
    ASSERT_EQ(outline.lists.size(), 1u);
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    // Each step of this chain would give null if its element were missing, so it relies on the
    // scene holding exactly this path. The list belongs to the document and is valid only as long
    // as that is.
    const tinyxml2::XMLElement* list = document.RootElement()
                                           ->FirstChildElement("Scene")
                                           ->FirstChildElement("Layers")
                                           ->FirstChildElement("Layer")
                                           ->FirstChildElement("ChildList");
    // The group, its fixture, the truss and the fixture on it.
    EXPECT_EQ(CountSceneElements(list), 4);
    // The count made while outlining must agree with the one made by walking the parsed tree,
    // which is why both are held against the same number.
    EXPECT_EQ(outline.lists[0].objectCount, 4);
    // Pieces and objects are counted differently. The pieces are the direct children of the list:
    // group, truss and video screen. The objects include the two nested fixtures but neither the
    // screen nor the focus point.
    EXPECT_EQ(outline.lists[0].elements.size(), 3u);
}

class PiecewiseSceneReading : public ImportTest {
protected:
    // The switch is not part of the test object and outlives it. Without this, a test that ended
    // after a whole-document import would leave piecewise reading off for the tests that follow.
    void TearDown() override { SetPiecewiseSceneReading(true); }

    // One import, with the names of extraction folders (also of failed
    // imports, whose folders are gone) and the folder in truss model paths
    // (kept absolute) written alike.
    ImportRecord ImportOnce(const std::filesystem::path& file, bool piecewise) {
        SetPiecewiseSceneReading(piecewise);
        ImportRecord record = RecordImport(file);
        mvrtest::WithFolderNamesAlike(record);
        return record;
    }

    // The whole-document import comes first and is the reference. As the piecewise one comes last,
    // the switch is left on, and a plain Import afterwards reads piece by piece.
    void ExpectSameImports(const std::filesystem::path& file) {
        SCOPED_TRACE(file.string());
        const ImportRecord whole = ImportOnce(file, false);
        const ImportRecord pieces = ImportOnce(file, true);
        mvrtest::ExpectSameRecords(pieces, whole);
    }

    mvrtest::DictionaryLibrary library_;
};

TEST_F(PiecewiseSceneReading, BuiltScenesReadAsOneDocument) {
    for (const SceneCase& item : SceneCases()) {
        SCOPED_TRACE(item.what);
        ExpectSameImports(WriteMvr(item.xml));
    }
    // The shared uuid: the first fixture in the document takes the first
    // entry, though the list below Layers is read first.
    const ImportRecord pieces = ImportOnce(WriteMvr(SceneCases()[2].xml), true);
    ASSERT_TRUE(pieces.ok);
    // Both fixtures came with the same uuid, so they are found by name. Sorting makes the result
    // independent of the keys they got in the scene: ("First", 11) then ("Second", 22).
    std::vector<std::pair<std::string, float>> weights;
    for (const auto& [uuid, fixture] : pieces.scene.fixtures) {
        if (fixture.name == "First" || fixture.name == "Second")
            weights.emplace_back(fixture.name, fixture.weightKg);
    }
    std::sort(weights.begin(), weights.end());
    EXPECT_EQ(weights, (std::vector<std::pair<std::string, float>>{{"First", 11.0f}, {"Second", 22.0f}}));
    EXPECT_FALSE(pieces.scene.layers.at(kLayerUuid).color.empty());
}

// Each broken text must fail the same way in both readings and leave the project loaded before it
// untouched.
TEST_F(PiecewiseSceneReading, BrokenDescriptionsFailAsOneDocumentAndKeepTheProject) {
    const std::filesystem::path good =
        WriteMvr(SceneXml(LayerXml("Rig", FixtureElement(kUuidD, "Kept", ""))), {}, "good.mvr");
    // A sound fixture precedes the broken one. A reader that put pieces into the project as it
    // went would leave "F" behind, and the checks for a single fixture named "Kept" would catch
    // it.
    const auto inFixture = [](const std::string& inner) {
        return SceneXml(LayerXml("Rig", FixtureElement(kUuidA, "F", "") + std::string("<Fixture uuid=\"") + kUuidB +
                                            "\">" + inner + "</Fixture>"));
    };
    const std::vector<std::string> broken = {inFixture("<Name>x</Nam>"), inFixture("<Geometries a=\"1\" a=\"2\"/>"),
                                             inFixture(Nested(101, "x")), inFixture("<Name>x")};
    for (const std::string& xml : broken) {
        SCOPED_TRACE(xml);
        // Loads the good show before every broken text, so no round depends on what the one before
        // it left.
        ASSERT_TRUE(Import(good));
        ExpectSameImports(WriteMvr(xml, {}, "broken.mvr"));
        const ImportRecord pieces = ImportOnce(WriteMvr(xml, {}, "broken.mvr"), true);
        EXPECT_FALSE(pieces.ok);
        ASSERT_EQ(pieces.scene.fixtures.size(), 1u);
        EXPECT_EQ(pieces.scene.fixtures.begin()->second.name, "Kept");
    }
}

TEST_F(PiecewiseSceneReading, CorpusShowFilesAndTheirExportsReadAsOneDocument) {
    int found = 0;
    for (const char* relative : mvrtest::kCorpusShowFiles) {
        const std::optional<std::filesystem::path> file = testsupport::CorpusFile(relative);
        if (!file)
            continue;
        // Counts the files present, so that the test is skipped only when there are none. A
        // partial corpus still runs with what it has.
        ++found;
        ExpectSameImports(*file);
        // Our own export carries the program's data at the root.
        ASSERT_TRUE(Import(*file));
        // The same name is used for each show, so every export takes the place of the one before.
        const std::filesystem::path exported = Work() / "exported.mvr";
        ASSERT_TRUE(MvrExporter::ExportToFile(PathToUtf8String(exported)));
        ExpectSameImports(exported);
    }
    if (found == 0)
        GTEST_SKIP() << "corpus not available";
}

// A description read from memory stands for a file only when the file
// holds exactly its text, also past the first block of a long one.
TEST(SceneDocumentText, SameTextOnlyForTheSameBytes) {
    testsupport::TempDir folder;
    std::string fixtures;
    // Adds fixtures until the text reaches 200 KiB. The number is padded with zeros to the twelve
    // digits of the last uuid group, so 7 becomes 000000000007 and each fixture has its own id.
    for (int i = 0; fixtures.size() < 200 * 1024; ++i)
        fixtures += FixtureElement("b2000000-0000-4000-8000-" + std::string(12 - std::to_string(i).size(), '0') +
                                       std::to_string(i),
                                   "F" + std::to_string(i), "");
    const std::string pieces = SceneXml(LayerXml("Rig", fixtures));
    // Not taken by the outline: read as one document.
    std::string whole = SceneXml(LayerXml("Rig", FixtureElement(kUuidA, "F", "")));
    // The line goes in after the first line break. Without a break, npos + 1 wraps to 0 and the
    // line would land at the very start.
    whole.insert(whole.find('\n') + 1, "<!DOCTYPE x>\n");
    // Works on its own copy and keeps the length, so only the content can give the difference
    // away. Any byte becomes 'x', and an 'x' becomes 'y', so the result differs whatever stood
    // there.
    const auto changed = [](std::string text, std::size_t at) {
        text[at] = text[at] == 'x' ? 'y' : 'x';
        return text;
    };
    struct Case {
        const char* what;
        std::string text;
        bool keepText;
        std::optional<std::string> file;  // nothing: no file
        bool same;
    };
    // Text read in pieces can be compared without being kept. Text read as one document can be
    // compared only if keeping it was asked for; otherwise the answer is no even for equal bytes,
    // as the last row shows.
    const std::vector<Case> cases = {
        {"pieces, the same bytes", pieces, false, pieces, true},
        {"pieces, the last byte differs", pieces, false, changed(pieces, pieces.size() - 1), false},
        {"pieces, the first byte differs", pieces, false, changed(pieces, 0), false},
        {"pieces, a byte more", pieces, false, pieces + " ", false},
        {"pieces, a byte less", pieces, false, pieces.substr(0, pieces.size() - 1), false},
        {"pieces, an empty file", pieces, false, std::string(), false},
        {"pieces, no file", pieces, false, std::nullopt, false},
        {"one document kept, the same bytes", whole, true, whole, true},
        {"one document kept, one byte differs", whole, true, changed(whole, whole.size() / 2), false},
        {"one document not kept", whole, false, whole, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& item = cases[i];
        SCOPED_TRACE(item.what);
        // Each case has a file name of its own. With a shared name, the row without a file would
        // find the one written by the row before it.
        const std::filesystem::path file = folder.path() / ("d" + std::to_string(i) + ".xml");
        if (item.file)
            testsupport::WriteFileBytes(file, *item.file);
        SceneDocument document;
        ASSERT_TRUE(document.LoadText(item.text, item.keepText));
        EXPECT_EQ(document.SameText(PathToUtf8String(file)), item.same);
    }
}

}  // namespace
