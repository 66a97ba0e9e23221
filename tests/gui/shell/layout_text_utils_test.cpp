// Layout texts without a window: rich-text XML saved and loaded as strings,
// text elements turned into lines of runs (from rich text, else plain text,
// else "Light Plot"), and input that is no rich text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/richtext/richtextbuffer.h>

#include "gui/shell/layouttextutils.h"
#include "shell_test_support.h"

namespace {

// A buffer of one paragraph per text; `bold` and `red` are position ranges
// (inclusive) of the whole text, paragraph ends counting one position.
wxString RichXml(const std::vector<std::string>& paragraphs, std::vector<wxRichTextRange> bold = {},
                 std::vector<wxRichTextRange> red = {}, int fontSize = 0, int alignment = 0) {
    EnsureRichTextXmlHandler();
    wxRichTextBuffer buffer;
    // Paragraphs go in before any style, because a range counts positions over the whole buffer:
    // for {"Hi", "there"} the H is 0, the first paragraph end 2, the t 3 and the last paragraph
    // end 8.
    for (const std::string& paragraph : paragraphs) {
        buffer.AddParagraph(wxString::FromUTF8(paragraph));
    }
    for (const wxRichTextRange& range : bold) {
        wxRichTextAttr attr;
        attr.SetFontWeight(wxFONTWEIGHT_BOLD);
        buffer.SetStyle(range, attr);
    }
    for (const wxRichTextRange& range : red) {
        wxRichTextAttr attr;
        attr.SetTextColour(*wxRED);
        buffer.SetStyle(range, attr);
    }
    const long end = buffer.GetOwnRange().GetEnd();
    if (fontSize > 0) {
        wxRichTextAttr attr;
        attr.SetFontSize(fontSize);
        buffer.SetStyle(wxRichTextRange(0, end), attr);
    }
    // Zero is wxTEXT_ALIGNMENT_DEFAULT, so passing nothing leaves the paragraphs without an
    // alignment of their own.
    if (alignment != 0) {
        wxRichTextAttr attr;
        attr.SetAlignment(static_cast<wxTextAttrAlignment>(alignment));
        buffer.SetStyle(wxRichTextRange(0, end), attr, wxRICHTEXT_SETSTYLE_PARAGRAPHS_ONLY);
    }
    return SaveRichTextBufferToString(buffer);
}

layouts::LayoutTextDefinition Element(const wxString& rich, const std::string& plain) {
    layouts::LayoutTextDefinition element;
    element.richText = std::string(rich.utf8_str());
    element.text = plain;
    return element;
}

// Lines as texts: runs joined by "|", bold runs in "*", italic in "_".
std::vector<std::string> Lines(const LayoutTextExportData& data) {
    // A line without runs and a line of one empty run both come out as "", so a test that must
    // tell them apart has to count the runs itself.
    std::vector<std::string> lines;
    for (const std::vector<LayoutTextRun>& line : data.lines) {
        std::string text;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (i > 0) {
                text += "|";
            }
            const LayoutTextRun& run = line[i];
            // The italic mark stands only in front, so a bold italic run "ab" reads "*_ab*". The
            // std::string in the middle makes these string additions, as two character pointers
            // cannot be added.
            text += (run.bold ? "*" : "") + std::string(run.italic ? "_" : "") + run.text + (run.bold ? "*" : "");
        }
        lines.push_back(text);
    }
    return lines;
}

TEST(LayoutRichText, SavedXmlLoadsBackEqualAndSplitsRunsAtFontChangesOnly) {
    const wxString xml = RichXml({"ab"}, {wxRichTextRange(1, 1)});
    ASSERT_FALSE(xml.empty());
    wxRichTextBuffer loaded;
    ASSERT_TRUE(LoadRichTextBufferFromString(loaded, xml));
    EXPECT_EQ(loaded.GetText(), "ab");
    // Saving the loaded buffer again must give the same text, so the load may neither drop nor add
    // anything that the XML shows.
    EXPECT_EQ(SaveRichTextBufferToString(loaded), xml);

    const LayoutTextExportData bold = BuildLayoutTextExportData(Element(xml, "ignored"), 1.0, 1.0);
    EXPECT_EQ(Lines(bold), (std::vector<std::string>{"a|*b*"}));
    EXPECT_FALSE(bold.bold);  // of the first character

    // A colour of its own does not start a run.
    const LayoutTextExportData red =
        BuildLayoutTextExportData(Element(RichXml({"ab"}, {}, {wxRichTextRange(1, 1)}), ""), 1, 1);
    // The red b is styled apart from the a, yet both have the same font, so they must come out
    // joined and not as "a|b".
    EXPECT_EQ(Lines(red), (std::vector<std::string>{"ab"}));
}

// The framework counts alignments from default at 0, so left is 1 and justified 4, while the
// export counts from left at 0: centre, 2 in the framework, has to come out as 1.
TEST(LayoutRichText, FirstCharacterGivesSizeStyleAndAlignment) {
    struct Case {
        int alignment;
        int expected;
    } cases[] = {{wxTEXT_ALIGNMENT_LEFT, 0},
                 {wxTEXT_ALIGNMENT_CENTRE, 1},
                 {wxTEXT_ALIGNMENT_RIGHT, 2},
                 {wxTEXT_ALIGNMENT_JUSTIFIED, 3}};
    for (const Case& c : cases) {
        const LayoutTextExportData data = BuildLayoutTextExportData(
            Element(RichXml({"Hi", "there"}, {wxRichTextRange(0, 8)}, {}, 20, c.alignment), ""), 1, 1);
        EXPECT_EQ(data.alignment, c.expected) << c.alignment;
        EXPECT_EQ(data.fontSize, 20);
        EXPECT_TRUE(data.bold);
        EXPECT_EQ(Lines(data), (std::vector<std::string>{"*Hi*", "*there*"}));
        ASSERT_EQ(data.lines[1].size(), 1u);
        EXPECT_EQ(data.lines[1][0].fontSize, 20);
    }
}

TEST(LayoutRichText, FrameIsScaledAndFlagsCopied) {
    layouts::LayoutTextDefinition element;
    element.frame = {10, 21, 100, 33};
    element.zIndex = 7;
    element.solidBackground = false;
    element.drawFrame = false;
    // The first factor scales x and width, the second y and height: 10 * 1.5 is 15, 100 * 1.5 is
    // 150, and 33 * 0.5 is 16.5, which gives 17. Rounding halves to even would give 10 and 16 for
    // y and height.
    const LayoutTextExportData data = BuildLayoutTextExportData(element, 1.5, 0.5);
    EXPECT_EQ(data.x, 15);
    EXPECT_EQ(data.y, 11);  // 10.5 rounds away from zero
    EXPECT_EQ(data.width, 150);
    EXPECT_EQ(data.height, 17);
    EXPECT_EQ(data.zIndex, 7);
    EXPECT_FALSE(data.drawBackground);
    EXPECT_FALSE(data.drawBorder);
}

// CR LF counts as one break and a lone CR as another, so "one\r\n\rthree" has an empty line
// between its words. A break at the end opens one more line instead of just closing the last.
TEST(LayoutRichText, PlainTextLinesAndTheirEnds) {
    struct Case {
        const char* name;
        wxString rich;
        std::string plain;
        std::vector<std::string> lines;
    } cases[] = {
        {"nothing at all", "", "", {"Light Plot"}},
        {"\\n breaks", "", "one\ntwo\nthree", {"one", "two", "three"}},
        {"\\r\\n breaks", "", "one\r\ntwo\r\nthree", {"one", "two", "three"}},
        {"lone \\r breaks", "", "one\rtwo\rthree", {"one", "two", "three"}},
        {"mixed breaks", "", "one\r\n\rthree", {"one", "", "three"}},
        {"plain ending in a break", "", "one\n", {"one", ""}},
        {"rich ending in a paragraph break", RichXml({"one", ""}), "", {"one", ""}},
    };
    for (const Case& c : cases) {
        const LayoutTextExportData data = BuildLayoutTextExportData(Element(c.rich, c.plain), 1, 1);
        EXPECT_EQ(Lines(data), c.lines) << c.name;
    }
    // The last line of a plain text ending in a break holds one empty run;
    // that of a rich text ending in a paragraph break holds none.
    const LayoutTextExportData plain = BuildLayoutTextExportData(Element("", "one\n"), 1, 1);
    ASSERT_EQ(plain.lines.size(), 2u);
    EXPECT_EQ(plain.lines[1].size(), 1u);
    const LayoutTextExportData rich = BuildLayoutTextExportData(Element(RichXml({"one", ""}), ""), 1, 1);
    ASSERT_EQ(rich.lines.size(), 2u);
    EXPECT_TRUE(rich.lines[1].empty());

    // With both texts empty the default text arrives as one ordinary run, 12 in size, neither bold
    // nor italic and aligned left.
    const LayoutTextExportData fallback = BuildLayoutTextExportData(Element("", ""), 1, 1);
    ASSERT_EQ(fallback.lines.size(), 1u);
    ASSERT_EQ(fallback.lines[0].size(), 1u);
    const LayoutTextRun& run = fallback.lines[0][0];
    EXPECT_EQ(run.text, "Light Plot");
    EXPECT_EQ(run.fontSize, 12);
    EXPECT_FALSE(run.bold);
    EXPECT_FALSE(run.italic);
    EXPECT_EQ(fallback.alignment, 0);
}

TEST(LayoutRichText, TextThatIsNoXmlLoadsAsPlainAfterALoggedFailure) {
    shelltest::CapturedShellLog log;
    wxRichTextBuffer buffer;
    ASSERT_TRUE(LoadRichTextBufferFromString(buffer, "just words"));
    EXPECT_EQ(buffer.GetText(), "just words");
    // The failed XML attempt logs one line; reading the text as plain afterwards adds none, and
    // the call still returns true.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].text.find("Failed to load rich text buffer using XML format."), std::string::npos)
        << log.lines[0].text;

    // A rich text that is not XML still goes before the plain text: its own words, split at the
    // line break, are exported and "unused" is not.
    const LayoutTextExportData data = BuildLayoutTextExportData(Element("first\nsecond", "unused"), 1, 1);
    EXPECT_EQ(Lines(data), (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(LoadRichTextBufferFromString(buffer, ""));
}

// Hostile rich texts end, as plain text or refused, never in a hang or a
// framework message box.
TEST(LayoutRichText, HostileInputIsReadAsPlainTextOrRefused) {
    shelltest::CapturedShellLog log;
    shelltest::CapturedWxLog wxLog;
    std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">";
    char previous = 'a';
    // Each entity from b to k names the one before it ten times: a is 10 characters, b 100, and k,
    // ten steps on from a, would be 100,000,000,000 if expanded.
    for (char name = 'b'; name <= 'k'; ++name) {
        bomb += std::string("<!ENTITY ") + name + " \"";
        for (int i = 0; i < 10; ++i) {
            bomb += std::string("&") + previous + ";";
        }
        bomb += "\">";
        previous = name;
    }
    bomb += "]><richtext><paragraphlayout><paragraph><text>&k;</text></paragraph></paragraphlayout></richtext>";
    std::string big(1 << 20, 'x');
    for (std::size_t i = 100; i < big.size(); i += 100) {
        big[i] = '\n';
    }
    // The length is given because the third byte is zero, where a string made from the bare
    // literal would end.
    const std::string binary("\xff\xfe\x00\x01\x80\xc3(", 7);
    for (const std::string& rich : {bomb, big, binary}) {
        layouts::LayoutTextDefinition element;
        element.richText = rich;
        // Eight characters long, which is the 8 allowed on top of the rich text's size below: a
        // refused rich text may be exported as this.
        element.text = "fallback";
        const LayoutTextExportData data = BuildLayoutTextExportData(element, 1, 1);
        ASSERT_FALSE(data.lines.empty());
        std::size_t characters = 0;
        for (const auto& line : data.lines) {
            for (const LayoutTextRun& run : line) {
                characters += run.text.size();
            }
        }
        // Nothing is expanded beyond what was given.
        EXPECT_LE(characters, rich.size() + 8);
    }
    // An error that reached the framework's log during one of the three inputs would be in here;
    // with the usual GUI log it would come up as a message box.
    EXPECT_TRUE(wxLog.messages.empty());
}

TEST(LayoutTextFonts, DefaultFaceIsAnInstalledCandidate) {
    // An empty name is a valid answer and means that none of the candidates was found; the font
    // below is then asked for without a face and must still be usable.
    const wxString face = GetDefaultFontFaceName();
    if (!face.empty()) {
        EXPECT_TRUE(face == "Arial" || face == "Liberation Sans" || face == "DejaVu Sans") << face;
    }
    const wxFont font = MakeLayoutTextFont(14, true, true, face);
    ASSERT_TRUE(font.IsOk());
    EXPECT_EQ(font.GetPointSize(), 14);
    EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(font.GetStyle(), wxFONTSTYLE_ITALIC);
    const wxFont plain = MakeLayoutTextFont(9, false, false, "");
    ASSERT_TRUE(plain.IsOk());
    EXPECT_EQ(plain.GetWeight(), wxFONTWEIGHT_NORMAL);
}

}  // namespace
