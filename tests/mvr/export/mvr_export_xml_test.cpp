// The export's description records against tinyxml2: the same edits give
// the same tree, and the same tree prints to the same bytes.

#include <string>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "mvr/export/mvr_export_xml.h"

namespace {

std::string PrintTinyxml(const tinyxml2::XMLDocument& doc) {
    tinyxml2::XMLPrinter printer(nullptr, false);
    doc.Print(&printer);
    return std::string(printer.CStr(), printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
}

TEST(ExportXml, ACopyOfAParsedTextPrintsAsTinyxml2PrintsIt) {
    const char* const cases[] = {
        // Declaration, nesting, empty elements and texts.
        R"(<?xml version="1.0" encoding="UTF-8"?><A v="1"><B/><C>text</C><D><E><F>deep</F></E></D></A>)",
        // Entities in attribute values and texts; quotes stay in texts.
        R"(<A q="&quot;a&apos;b&amp;c&lt;d&gt;" t="tab	nl"><T>x &amp; y &lt; z &gt; w "q" 'a'</T></A>)",
        // Text before, between and after child elements.
        R"(<A>lead<B>in</B>mid<C/>tail</A>)",
        // Whitespace kept inside texts, an element that is all white space.
        R"(<A><B>  two  spaces  </B><C>
line</C><D> </D></A>)",
        // CDATA, comments, an unknown node and a second declaration.
        R"(<?xml version="1.0"?><!DOCTYPE a><!-- top --><A><![CDATA[<raw & text>]]><!-- inner --><B/></A>)",
        // Several top-level elements, non-ASCII bytes.
        R"(<A name="Bühne ✓"/><B>Grüße</B>)",
        // Text after a child at several depths, then elements again.
        R"(<A><B><C>c</C>after-c<D><E/></D></B><F>f</F></A>)",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        tinyxml2::XMLDocument parsed(true, tinyxml2::PRESERVE_WHITESPACE);
        ASSERT_EQ(parsed.Parse(text), tinyxml2::XML_SUCCESS);
        ExportXmlDocument copy;
        for (const tinyxml2::XMLNode* node = parsed.FirstChild(); node; node = node->NextSibling()) {
            copy.InsertEndChild(copy.Clone(*node));
        }
        EXPECT_EQ(copy.Print(), PrintTinyxml(parsed));
    }
}

// The same calls on either kind of document: the writers' edits, moves and
// replacements.
template <typename Document, typename Element>
void Build(Document& doc) {
    doc.InsertEndChild(doc.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\""));
    Element* root = doc.NewElement("Root");
    root->SetAttribute("verMajor", 1);
    root->SetAttribute("provider", "a&b");
    doc.InsertEndChild(root);
    Element* scene = root->InsertNewChildElement("Scene");

    // A replaced attribute keeps its place; a deleted one goes.
    Element* fixture = scene->InsertNewChildElement("Fixture");
    fixture->SetAttribute("uuid", "u1");
    fixture->SetAttribute("name", "first");
    fixture->SetAttribute("extra", "x");
    fixture->SetAttribute("uuid", "u2");
    fixture->DeleteAttribute("extra");
    fixture->DeleteAttribute("missing");

    // A text replaces the first text; on an element with children it goes
    // first; an empty text still opens the element.
    Element* id = fixture->InsertNewChildElement("FixtureID");
    id->SetText("old");
    id->SetText("new <1>");
    Element* mixed = fixture->InsertNewChildElement("Mixed");
    mixed->InsertNewChildElement("Inner");
    mixed->SetText("before");
    fixture->InsertNewChildElement("Focus")->SetText("");

    // Inserted first, after a child, after the last child; a node moved to
    // another parent; a deleted child.
    Element* numeric = doc.NewElement("FixtureIDNumeric");
    fixture->InsertAfterChild(id, numeric);
    numeric->SetText("7");
    fixture->InsertFirstChild(doc.NewElement("Matrix"));
    Element* last = fixture->InsertNewChildElement("Last");
    fixture->InsertAfterChild(last, doc.NewElement("AfterLast"));
    Element* holder = scene->InsertNewChildElement("Holder");
    holder->InsertEndChild(mixed);
    Element* gone = holder->InsertNewChildElement("Gone");
    holder->DeleteChild(gone);
    Element* empty = doc.NewElement("Unused");
    doc.DeleteNode(empty);

    // A user data block put first below the root.
    Element* userData = doc.NewElement("UserData");
    userData->InsertNewChildElement("Data")->SetAttribute("provider", "Corvalume");
    root->InsertFirstChild(userData);
}

TEST(ExportXml, TheWritersEditsGiveTheTreeTinyxml2Gives) {
    tinyxml2::XMLDocument reference(true, tinyxml2::PRESERVE_WHITESPACE);
    Build<tinyxml2::XMLDocument, tinyxml2::XMLElement>(reference);
    ExportXmlDocument records;
    Build<ExportXmlDocument, ExportXmlElement>(records);
    EXPECT_EQ(records.Print(), PrintTinyxml(reference));

    // Reading back: texts, attributes and the walk by name.
    const ExportXmlElement* fixture =
        records.FirstChildElement("Root")->FirstChildElement("Scene")->FirstChildElement("Fixture");
    ASSERT_NE(fixture, nullptr);
    EXPECT_STREQ(fixture->Attribute("uuid"), "u2");
    EXPECT_EQ(fixture->Attribute("extra"), nullptr);
    EXPECT_STREQ(fixture->FirstChildElement("FixtureID")->GetText(), "new <1>");
    EXPECT_EQ(fixture->FirstChildElement("Matrix")->GetText(), nullptr);
    EXPECT_STREQ(fixture->FirstChildElement("FixtureID")->NextSiblingElement()->Name(), "FixtureIDNumeric");
    EXPECT_EQ(fixture->FirstChildElement("Mixed"), nullptr);
    EXPECT_STREQ(fixture->NextSiblingElement("Holder")->FirstChildElement()->GetText(), "before");
}

TEST(ExportXml, LongAndManyStringsStayIntact) {
    ExportXmlDocument doc;
    ExportXmlElement* root = doc.NewElement("R");
    doc.InsertEndChild(root);
    const std::string longText(200000, 'x');
    std::string expected = "<R>\n";
    for (int i = 0; i < 3000; ++i) {
        ExportXmlElement* child = root->InsertNewChildElement("C");
        child->SetAttribute("i", i);
        child->SetText(i == 1500 ? longText.c_str() : std::to_string(i).c_str());
        expected += "    <C i=\"" + std::to_string(i) + "\">" + (i == 1500 ? longText : std::to_string(i)) + "</C>\n";
    }
    expected += "</R>\n";
    EXPECT_EQ(doc.Print(), expected);
}

}  // namespace
