/*
 * Pins how the help text is turned from Markdown into HTML and into plain text for the console.
 * ReadTextFile loads and checks the file, ExtractMarkdownSection cuts out one level-2 section and
 * flattens it, and ConsoleHelpTextFromMarkdown picks the language or falls back to the built-in
 * text. LoadConsoleHelpText joins these steps for the help.md in the executable's folder. Most
 * checks compare whole strings, so a changed blank or line break counts as a failure.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/console/markdown_help.h"
#include "core/config/project_utils.h"
#include "test_support.h"

namespace {

const std::string kTableStart =
    "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" style=\"border-collapse:collapse;\">\n";
const std::string kTh = "<th style=\"border:1px solid #ccc;padding:4px;\">";
const std::string kTd = "<td style=\"border:1px solid #ccc;padding:4px;\">";

// The name becomes part of the test's name in googletest, so it has to be unique and made of
// letters and digits.
struct HtmlCase {
    const char* name;
    std::string markdown;
    std::string html;
};

class MarkdownToHtmlCases : public ::testing::TestWithParam<HtmlCase> {};

TEST_P(MarkdownToHtmlCases, GivesExactHtml) { EXPECT_EQ(MarkdownToHtml(GetParam().markdown), GetParam().html); }

// The cases fix the edges of the small Markdown subset. The first table row is the header, and a
// separator is dropped only directly below it: in "|h|", "|-|", "|-|" the second "|-|" is a data
// row. A line needs a pipe at both ends to be a row, so "|e" becomes a paragraph and closes the
// table. Bold marks pair up in order, and an odd last one leaves its tag open. Raw HTML passes
// through unescaped.
INSTANTIATE_TEST_SUITE_P(
    Markdown, MarkdownToHtmlCases,
    ::testing::Values(
        HtmlCase{"ListClosedByParagraph", "- a\n- b\ntext", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n<p>text</p>\n"},
        HtmlCase{"TableWithSeparatorAndBoldCell", "| A | B |\n| --- | :-: |\n| 1 | **2** |\n",
                 kTableStart + "<tr>" + kTh + "A</th>" + kTh + "B</th></tr>\n" + "<tr>" + kTd + "1</td>" + kTd +
                     "<b>2</b></td></tr>\n</table>\n"},
        HtmlCase{"TableAtVeryEnd", "intro\n|x|y|",
                 "<p>intro</p>\n" + kTableStart + "<tr>" + kTh + "x</th>" + kTh + "y</th></tr>\n</table>\n"},
        HtmlCase{"TableWithoutSeparator", "|h|\n|a|\n|b|",
                 kTableStart + "<tr>" + kTh + "h</th></tr>\n<tr>" + kTd + "a</td></tr>\n<tr>" + kTd +
                     "b</td></tr>\n</table>\n"},
        HtmlCase{"SecondSeparatorIsData", "|h|\n|-|\n|-|",
                 kTableStart + "<tr>" + kTh + "h</th></tr>\n<tr>" + kTd + "-</td></tr>\n</table>\n"},
        HtmlCase{"RowsKeepTheirOwnCellCount", "|a|b|\n|c||d|\n|e",
                 kTableStart + "<tr>" + kTh + "a</th>" + kTh + "b</th></tr>\n<tr>" + kTd + "c</td>" + kTd + "</td>" +
                     kTd + "d</td></tr>\n</table>\n<p>|e</p>\n"},
        HtmlCase{"ThreeBoldMarksLeaveLastOpen", "**a** and **b", "<p><b>a</b> and <b>b</p>\n"},
        HtmlCase{"EmptyHeadingAndHashWithoutBlank", "## \n#title\n#### four",
                 "<h2></h2>\n<p>#title</p>\n<p>#### four</p>\n"},
        HtmlCase{"ListClosedByHeading", "- a\n### **T**\n# One",
                 "<ul>\n<li>a</li>\n</ul>\n<h3><b>T</b></h3>\n<h1>One</h1>\n"},
        HtmlCase{"ListClosedByBlankAndRawHtmlPasses", "- a\n\n<i>x</i> & y\n  - indented",
                 "<ul>\n<li>a</li>\n</ul>\n<p><i>x</i> & y</p>\n<p>  - indented</p>\n"},
        HtmlCase{"EmptyPipeLineIsParagraph", "||", "<p>||</p>\n"}),
    [](const ::testing::TestParamInfo<HtmlCase>& info) { return std::string(info.param.name); });

// The pipes at both ends are optional and add no cells, while an empty cell between two pipes
// counts. A row with nothing but blanks gives no cells at all.
TEST(MarkdownTableRow, SplitsLikeALineReader) {
    EXPECT_EQ(SplitMarkdownTableRow("| a | b |"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(SplitMarkdownTableRow("| a || b |"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(SplitMarkdownTableRow("a|b"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(SplitMarkdownTableRow("| |").empty());
}

const char* const kConsoleSectionFile = "# Help\n"
                                        "## Console Commands (complete)\n"
                                        "\n"
                                        "### Selection\n"
                                        "| Command | Effect |\n"
                                        "| --- | --- |\n"
                                        "| f 1-5 | select |\n"
                                        "## Next section\n"
                                        "not part of it\n";

// In the plain form each inner pipe becomes a blank, so " | " leaves three blanks between cells.
// The separator row and the line breaks at the end go, while the blank lines before the text stay.
TEST(MarkdownSection, FlattensTheConsoleSection) {
    EXPECT_EQ(ExtractMarkdownSection(kConsoleSectionFile, "Console Commands (complete)"),
              "\n\nSelection\nCommand   Effect\nf 1-5   select");
    EXPECT_EQ(ExtractMarkdownSection(kConsoleSectionFile, "Missing"), "");
    // A level-3 heading does not end the section; a separator without the
    // blank after its first pipe stays as a line.
    EXPECT_EQ(ExtractMarkdownSection("## S\n### A\n|---|\nb\n\n", "S"), "\nA\n---\nb");
    EXPECT_EQ(ExtractMarkdownSection("## S\n  \n## T", "S"), "");
}

// The console form is for a fixed-pitch font: each table cell padded to its
// column's width in characters (not bytes, not bold marks), two blanks
// between columns, nothing after the last cell, each table on its own; bold
// marks dropped and no blank lines before the text.
TEST(MarkdownSection, ConsoleFormAlignsTablesAndDropsMarks) {
    // The widest first cell, "selección rápida", has 16 characters, so the second column starts
    // after 18. Counting its UTF-8 bytes would give 18 and push the column too far; "**x 2**"
    // counts as 3. The second table's separator has no blank after its first pipe and therefore
    // stays as a row.
    const wxString text = wxString::FromUTF8("## S\n"
                                             "\n"
                                             "Answers **[INFO] OK**.\n"
                                             "| Comando | Efecto |\n"
                                             "| --- | --- |\n"
                                             "| **x 2** | pone x |\n"
                                             "| selección rápida | añade |\n"
                                             "| a |\n"
                                             "\n"
                                             "| k | v |\n"
                                             "|---|---|\n"
                                             "| long key | w |\n"
                                             "after\n");
    EXPECT_EQ(std::string(ExtractMarkdownSection(text, "S", MarkdownFlatForm::Console).utf8_str()),
              "Answers [INFO] OK.\n"
              "Comando           Efecto\n"
              "x 2               pone x\n"
              "selección rápida  añade\n"
              "a\n"
              "\n"
              "k         v\n"
              "---       ---\n"
              "long key  w\n"
              "after");
    // The plain form keeps the lines as written, pipes as blanks.
    EXPECT_EQ(std::string(ExtractMarkdownSection(text, "S").utf8_str())
                  .rfind("\n\nAnswers **[INFO] OK**.\nComando   Efecto\n**x 2**   pone x\n", 0),
              0u);
    EXPECT_EQ(ConsoleHelpTextFromMarkdown(wxString("## Console Commands (complete)\n|a|bb|\n|ccc|d|")),
              "a    bb\nccc  d");
}

TEST(MarkdownSection, KeepsAccentedText) {
    const wxString text = wxString::FromUTF8("## Comandos de consola (completo)\nSelección rápida\n");
    EXPECT_EQ(ConsoleHelpTextFromMarkdown(text).ToUTF8(), std::string("Selección rápida"));
}

TEST(ConsoleHelpText, PrefersEnglishThenSpanishThenBuiltIn) {
    // The Spanish section stands first here, so the result shows that the language decides and not
    // the place in the file.
    EXPECT_EQ(ConsoleHelpTextFromMarkdown("## Comandos de consola (completo)\nes\n## Console Commands (complete)\nen"),
              "en");
    EXPECT_EQ(ConsoleHelpTextFromMarkdown("## Comandos de consola (completo)\nes"), "es");
    EXPECT_EQ(ConsoleHelpTextFromMarkdown("## Other\ntext"), wxString::FromUTF8(kBuiltInConsoleHelpText));
    EXPECT_EQ(ConsoleHelpTextFromMarkdown(""), wxString::FromUTF8(kBuiltInConsoleHelpText));
    // An empty English section falls through to the Spanish one.
    EXPECT_EQ(ConsoleHelpTextFromMarkdown("## Console Commands (complete)\n\n## Comandos de consola (completo)\nes"),
              "es");
}

TEST(ConsoleHelpText, BuiltInTextHasThirteenLines) {
    const std::string text = kBuiltInConsoleHelpText;
    // Twelve line breaks make thirteen lines because the last one has none. The 25 below is the
    // length of that last line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 12);
    EXPECT_EQ(text.rfind("Console commands:\n", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 25), "- rot y ++45 --g -2.5,0,0");
}

TEST(ConsoleHelpText, ReadsHelpFileBesideTheExecutable) {
    // The test program's own folder holds no help.md.
    EXPECT_EQ(LoadConsoleHelpText(), wxString::FromUTF8(kBuiltInConsoleHelpText));

    testsupport::TempDir dir;
    // Puts the global folder setting back even when an ASSERT leaves the test early; otherwise
    // later tests would look for help.md in this temporary folder. Declared after dir, it is
    // destroyed first.
    struct Restore {
        ~Restore() { ProjectUtils::SetExecutableDirForTesting({}); }
    } restore;
    ProjectUtils::SetExecutableDirForTesting(dir.path());
    EXPECT_EQ(LoadConsoleHelpText(), wxString::FromUTF8(kBuiltInConsoleHelpText));
    // A file that can be read but has no console section leads to the built-in text, just as a
    // missing file does.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "help.md", "## Other\r\nx\r\n"));
    EXPECT_EQ(LoadConsoleHelpText(), wxString::FromUTF8(kBuiltInConsoleHelpText));
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "help.md", kConsoleSectionFile));
    EXPECT_EQ(LoadConsoleHelpText(), "Selection\nCommand  Effect\nf 1-5    select");
    // The two bytes after the heading are not valid UTF-8. The whole file is refused, so not even
    // its good heading is used.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "help.md", "## Console Commands (complete)\n\xc3\x28"));
    EXPECT_EQ(LoadConsoleHelpText(), wxString::FromUTF8(kBuiltInConsoleHelpText));
}

TEST(ReadTextFile, FoldsCrLfAndRejectsBadInput) {
    testsupport::TempDir dir;
    const std::string lf = "## Console Commands (complete)\n| a | b |\n| --- | --- |\nend\n";
    std::string crlf;
    for (char c : lf) {
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "lf.md", lf));
    // Only a carriage return followed by a line feed is folded; the lone one in the last line has
    // to survive.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "crlf.md", crlf + "lone\rcr"));
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "bad.md", "## Console Commands (complete)\n\xff\xfe"));
    const auto read = [&](const char* name) { return ReadTextFile(wxString::FromUTF8((dir / name).string())); };
    EXPECT_EQ(read("crlf.md"), read("lf.md") + "lone\rcr");
    EXPECT_EQ(MarkdownToHtml(std::string(read("crlf.md").utf8_str())), MarkdownToHtml(lf + "lone\rcr"));
    EXPECT_EQ(ConsoleHelpTextFromMarkdown(read("crlf.md")), "a  b\nend\nlone\rcr");
    // Bad encoding and a missing file both give an empty string, so a caller cannot tell them
    // apart by the result.
    EXPECT_EQ(read("bad.md"), "");
    EXPECT_EQ(read("missing.md"), "");
}

TEST(HelpResource, ShipsBothLanguagesAndConsoleSections) {
    const wxString text =
        ReadTextFile(wxString::FromUTF8((testsupport::SourceRoot() / "resources" / "help.md").string()));
    // A failed read gives an empty text, and this stops the test before each search below fails
    // for that one reason.
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.Find("<!-- LANG:en -->"), wxNOT_FOUND);
    EXPECT_NE(text.Find("<!-- LANG:es -->"), wxNOT_FOUND);
    const wxString en = ExtractMarkdownSection(text, "Console Commands (complete)");
    const wxString es = ExtractMarkdownSection(text, wxString::FromUTF8("Comandos de consola (completo)"));
    EXPECT_NE(en.Find("--group"), wxNOT_FOUND);
    EXPECT_NE(es.Find("--group"), wxNOT_FOUND);
    // Both languages are present in the shipped file, so the English section must win.
    EXPECT_EQ(ConsoleHelpTextFromMarkdown(text),
              ExtractMarkdownSection(text, "Console Commands (complete)", MarkdownFlatForm::Console));
}

}  // namespace
