// Description loading with the escaped-line-break repair, model colours and
// wiring-consumer power.

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "core/console/console_sink.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/gdtf/gdtf_description.h"
#include "gdtf_test_archives.h"
#include "test_support.h"

namespace {

// The returned element belongs to doc, so doc must stay in scope and must not be parsed again
// while the pointer is in use. A parse failure is recorded with EXPECT and does not stop the test.
tinyxml2::XMLElement* ParseFixtureType(tinyxml2::XMLDocument& doc, const std::string& xml) {
    EXPECT_EQ(doc.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
    return doc.RootElement();
}

TEST(GdtfDescriptionLoad, RepairsEscapedLineBreaksOnlyWhenTheParseFails) {
    testsupport::TempDir dir;
    // Well-formed with literal backslash sequences: loaded as written.
    const std::string wellFormed = "<GDTF><FixtureType Name=\"A\\nB\"/></GDTF>";
    // The doubled backslash in the C++ literal puts two characters in the file, a backslash and an
    // n, not a line break. They sit inside an attribute value, where XML accepts them, so the
    // first parse succeeds and no repair may run.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "ok.xml", wellFormed));
    tinyxml2::XMLDocument ok;
    ASSERT_TRUE(LoadGdtfDescription((dir / "ok.xml").string(), ok));
    EXPECT_STREQ(ok.RootElement()->FirstChildElement("FixtureType")->Attribute("Name"), "A\\nB");

    // Rejected only because its breaks are stored as "\n": repaired, and the
    // repair reaches attribute values too; other backslashes stay.
    const std::string escaped =
        "<?xml version=\"1.0\"?>\\n<GDTF>\\n\\t<FixtureType Name=\"X\\tY\" Path=\"a\\b\"/>\\n</GDTF>\\n";
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "escaped.xml", escaped));
    tinyxml2::XMLDocument repaired;
    ASSERT_TRUE(LoadGdtfDescription((dir / "escaped.xml").string(), repaired));
    const tinyxml2::XMLElement* fixtureType = repaired.RootElement()->FirstChildElement("FixtureType");
    ASSERT_NE(fixtureType, nullptr);
    // The backslash and t stored in Name have become one real tab, while the backslash and b in
    // Path are still two characters. The repair therefore converts chosen sequences and does not
    // strip backslashes in general.
    EXPECT_STREQ(fixtureType->Attribute("Name"), "X\tY");
    EXPECT_STREQ(fixtureType->Attribute("Path"), "a\\b");

    // Broken without any escape, empty, missing, or a folder by that name (a
    // damaged archive can make one): failures, never an error thrown.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "broken.xml", "<GDTF><FixtureType></GDTF>"));
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "empty.xml", ""));
    std::filesystem::create_directory(dir / "folder.xml");
    for (const char* name : {"broken.xml", "empty.xml", "missing.xml", "folder.xml"}) {
        tinyxml2::XMLDocument doc;
        std::string error;
        // error is created anew for each name, so the text checked next must come from this very
        // call. Name and reason are both needed because the four inputs fail in different ways.
        EXPECT_NO_THROW(EXPECT_FALSE(LoadGdtfDescription((dir / name).string(), doc, &error)) << name);
        EXPECT_FALSE(error.empty()) << name;
    }
    // Escapes that do not make it well-formed stay a failure.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "still.xml", "<GDTF>\\n<FixtureType></GDTF>"));
    // Turning the stored break into a real one still leaves FixtureType without its closing tag,
    // so the second parse fails as well. This call also leaves out the error argument, which is
    // optional.
    tinyxml2::XMLDocument still;
    EXPECT_FALSE(LoadGdtfDescription((dir / "still.xml").string(), still));
}

TEST(GdtfDescriptionLoad, DescriptionsAbove64MiBAreNotRead) {
    testsupport::TempDir dir;
    std::string text = "<GDTF><FixtureType Name=\"Big\"/></GDTF>";
    // The padding is spaces after the closing root tag, which XML allows. The document stays
    // well-formed at any size, so size alone decides whether it loads.
    text.resize(kMaxGdtfDescriptionBytes, ' ');
    std::vector<std::string> lines;
    // The handler appends to lines by reference. lines is declared first and so is destroyed after
    // the handler.
    console_sink::ScopedHandler record([&](const std::string& line) { lines.push_back(line); });

    // Exactly 64 MiB is read.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "limit.xml", text));
    tinyxml2::XMLDocument limit;
    ASSERT_TRUE(LoadGdtfDescription((dir / "limit.xml").string(), limit));
    EXPECT_STREQ(limit.RootElement()->FirstChildElement("FixtureType")->Attribute("Name"), "Big");
    EXPECT_TRUE(lines.empty());

    // One byte more is refused with one warning, alone and inside an archive
    // (whose load then fails and says why).
    text.push_back(' ');
    const std::string path = (dir / "over.xml").string();
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "over.xml", text));
    tinyxml2::XMLDocument over;
    EXPECT_FALSE(LoadGdtfDescription(path, over));
    // The limit is 64 * 1024 * 1024 = 67,108,864 bytes, and the one added space gives the
    // 67,108,865 in the message. Comparing the whole vector also proves that there was just one
    // warning.
    EXPECT_EQ(lines, std::vector<std::string>{"GDTF: " + path +
                                              " is larger than 64 MiB (67,108,865 bytes); it is "
                                              "not read"});

    // Emptied so that the count further down covers the archive loads alone.
    lines.clear();
    const std::filesystem::path archive = dir / "Big.gdtf";
    ASSERT_TRUE(gdtftest::WriteZip(archive, {{"description.xml", text, true}}));
    // Held until the test ends, so no other holder of this mutex can touch the cache between the
    // two loads and the final Clear. It is recursive, so code called from here may lock it again
    // on the same thread.
    std::lock_guard<std::recursive_mutex> lock(GdtfCache::Instance().mutex);
    // Both loads must return null with the full reason, yet only one warning is expected after the
    // loop. A repeated failure still explains itself to the caller without writing to the console
    // again.
    for (int i = 0; i < 2; ++i) {
        std::string error;
        EXPECT_EQ(GetOrLoadGdtf(archive.string(), nullptr, nullptr, &error), nullptr);
        EXPECT_EQ(error, "Missing or invalid description.xml inside GDTF file: description.xml of " + archive.string() +
                             " is larger than 64 MiB; it is not read");
    }
    // Stops the test here on a wrong count, because the next check reads lines[0].
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("description.xml is larger than 64 MiB (67,108,865 bytes); it is not read"),
              std::string::npos)
        << lines[0];
    GdtfCache::Instance().Clear();
}

TEST(GdtfModelColor, ConvertsCieXyYToSrgbText) {
    struct Case {
        const char* color;
        const char* expected;
    };
    // The first row is the sRGB red primary at its own luminance, so it gives pure red. The second
    // is the D65 white point at luminance 0.2: 1.055 * 0.2^(1/2.4) - 0.055 is about 0.484, times
    // 255 rounds to 124, or 7C in each channel. An empty result marks input without a colour: a y
    // of 0, which the conversion would divide by, too few numbers, a word, or no text.
    const Case cases[] = {
        {"0.64,0.33,0.2126", "#FF0000"},
        {"0.3127,0.3290,0.2", "#7C7C7C"},
        {"0.3127,0.3290,100", "#FFFFFF"},
        // GDTF's 0 to 100 luminance keeps the hue of a saturated colour.
        {"0.64,0.33,100", "#FF0200"},
        {"0.3127, 0.3290, 0", "#000000"},
        {"0.64,0,100", ""},
        {"0.64,0.33", ""},
        {"red", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        tinyxml2::XMLDocument doc;
        const std::string xml =
            std::string("<FixtureType><Models><Model Name=\"Body\" Color=\"") + c.color + "\"/></Models></FixtureType>";
        EXPECT_EQ(ComputeGdtfModelColor(ParseFixtureType(doc, xml)), c.expected) << c.color;
    }
}

TEST(GdtfModelColor, UsesOnlyTheFirstModel) {
    tinyxml2::XMLDocument doc;
    auto* fixtureType = ParseFixtureType(
        doc, "<FixtureType><Models><Model Name=\"A\"/><Model Name=\"B\" Color=\"0.64,0.33,0.2126\"/></Models>"
             "</FixtureType>");
    // Model B has a valid colour, but the first model decides alone: without a Color there, the
    // result is empty and no later model is searched.
    EXPECT_EQ(ComputeGdtfModelColor(fixtureType), "");
    EXPECT_EQ(ComputeGdtfModelColor(nullptr), "");
    // German number format uses a decimal comma. A parser that followed the global locale would
    // misread 0.64, so the same red must come out under it.
    testsupport::ScopedGlobalLocale comma("de_DE.UTF-8");
    tinyxml2::XMLDocument doc2;
    auto* red =
        ParseFixtureType(doc2, "<FixtureType><Models><Model Color=\"0.64,0.33,0.2126\"/></Models></FixtureType>");
    EXPECT_EQ(ComputeGdtfModelColor(red), "#FF0000");
}

TEST(GdtfConsumerPower, SumsConsumersAtAnyDepth) {
    tinyxml2::XMLDocument doc;
    auto* fixtureType = ParseFixtureType(doc, R"(<FixtureType><Geometries>
        <Geometry Name="Base">
          <WiringObject Name="In" ComponentType="Consumer" ElectricalPayLoad="50">
            <WiringObject Name="Nested" ComponentType="Consumer" ElectricalPayLoad="25.5"/>
          </WiringObject>
          <Geometry Name="Head">
            <WiringObject Name="Fallback" ComponentType="Consumer" ElectricalPayLoad="x" ElectricalPayload="10"/>
            <WiringObject Name="Lower" ComponentType="consumer" ElectricalPayLoad="1000"/>
            <WiringObject Name="Source" ComponentType="Source" ElectricalPayLoad="1000"/>
            <WiringObject Name="Negative" ComponentType="Consumer" ElectricalPayLoad="-5"/>
            <WiringObject Name="Spaced" ComponentType="Consumer" ElectricalPayLoad=" 4 "/>
          </Geometry>
        </Geometry></Geometries></FixtureType>)");
    float total = 0.0f;
    SumGdtfConsumerPower(fixtureType->FirstChildElement("Geometries"), total);
    // The sum is 50 + 25.5 + 10 + 4 = 89.5. Nested consumers count beside their parent, and
    // Fallback gives 10 because its first spelling holds no number and the second is tried. The
    // lower-case type, the Source and the negative load add nothing.
    EXPECT_FLOAT_EQ(total, 89.5f);
    // A null element leaves the total as it was; it does not reset it to 0.
    SumGdtfConsumerPower(nullptr, total);
    EXPECT_FLOAT_EQ(total, 89.5f);
}

TEST(GdtfFloatAttribute, TakesTheFirstCompleteNumber) {
    tinyxml2::XMLDocument doc;
    auto* element = ParseFixtureType(doc, "<E a=\"\" b=\"+3\" c=\"1.5x\" d=\" 2.5e1 \" e=\"7\"/>");
    float value = -1.0f;
    // The names are tried in list order. The missing, empty, plus-signed and half-numeric values
    // are passed over, and d gives 2.5e1 = 25 with its outer spaces ignored. e is never reached,
    // although its 7 is valid.
    EXPECT_TRUE(ReadGdtfFloatAttribute(element, {"missing", "a", "b", "c", "d", "e"}, value));
    EXPECT_FLOAT_EQ(value, 25.0f);
    value = -1.0f;
    EXPECT_FALSE(ReadGdtfFloatAttribute(element, {"missing", "a", "b", "c"}, value));
    // On failure the output keeps its earlier value, so a caller can set a default beforehand.
    EXPECT_FLOAT_EQ(value, -1.0f);
    testsupport::ScopedGlobalLocale comma("de_DE.UTF-8");
    EXPECT_TRUE(ReadGdtfFloatAttribute(element, {"d"}, value));
    EXPECT_FLOAT_EQ(value, 25.0f);
}

}  // namespace
