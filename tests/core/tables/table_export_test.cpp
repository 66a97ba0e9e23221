/*
 * Checks the text a table is exported as and the columns offered for it. CSV is tested first field
 * by field and then as whole documents, HTML first as escaped text and then as full markup, so a
 * failure in the small test explains one in the large. The last test turns saved column titles
 * into column indexes. The tests share no state and can run in any order.
 */
#include "core/tables/table_export.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The apostrophe goes in before the quoting: "=A1,B1" becomes '=A1,B1 and is then quoted for its
// comma, so the apostrophe ends up inside the quotes. A leading sign is harmless only when the
// whole text is a number with an optional unit after at most one blank: "-3 m" stays, "-3  m" with
// two blanks does not.
TEST(TableCsv, FieldsQuotedWhereNeededAndFormulasDisarmed) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"a,\"b\"", "\"a,\"\"b\"\"\""},
        {" leading blank", " leading blank"},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rinside", "\"cr\rinside\""},
        {"", ""},
        // Texts a spreadsheet would run as formulas get an apostrophe.
        {"=SUM(A1)", "'=SUM(A1)"},
        {"+1+2", "'+1+2"},
        {"@x", "'@x"},
        {"\tTab", "'\tTab"},
        {"\rCR", "\"'\rCR\""},
        {"=A1,B1", "\"'=A1,B1\""},
        // Numbers stay as written.
        {"-2.5", "-2.5"},
        {"+3", "+3"},
        {"-1e-3", "-1e-3"},
        {"-.5", "-.5"},
        // Numbers with their unit stay as written too.
        {"-104.5\xC2\xB0", "-104.5\xC2\xB0"},
        {"-3 m", "-3 m"},
        {"+12 dB", "+12 dB"},
        {"-2.5 m", "-2.5 m"},
        {"-1e", "-1e"},
        {"-40%", "-40%"},
        {"-9.81 m/s", "-9.81 m/s"},
        // Not a number after all, or a number followed by a formula.
        {"-", "'-"},
        {"-x", "'-x"},
        {"=1+1", "'=1+1"},
        {"-1+1", "'-1+1"},
        {"+1 m+cmd|' /C calc'!A0", "'+1 m+cmd|' /C calc'!A0"},
        {"-3  m", "'-3  m"},
        {"-3 m)", "'-3 m)"},
        // Invalid UTF-8 is written with replacement characters.
        {"Spot \xFF", "Spot \xEF\xBF\xBD"},
        {"Caf\xC3\xA9", "Caf\xC3\xA9"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(QuoteCsvField(text), expected) << text;
    }
}

TEST(TableCsv, HeaderAndRecords) {
    EXPECT_EQ(BuildTableCsv({"Name", "Id"}, {}), "Name,Id\n");
    // Header and records each end in a newline, the last one included, and cells pass through the
    // same quoting and disarming as single fields.
    EXPECT_EQ(BuildTableCsv({"Name", "Id"}, {{"Spot, 1", "1"}, {"Wash", "=2"}}), "Name,Id\n\"Spot, 1\",1\nWash,'=2\n");
}

TEST(TableHtml, EscapesAmpersandFirst) {
    EXPECT_EQ(EscapeTableHtml("a<b & \"c\" >"), "a&lt;b &amp; &quot;c&quot; &gt;");
    // Text that already looks escaped is escaped again, so the reader sees exactly the characters
    // of the cell.
    EXPECT_EQ(EscapeTableHtml("&lt;"), "&amp;lt;");
    EXPECT_EQ(EscapeTableHtml("line\nbreak 'kept'"), "line\nbreak 'kept'");
}

TEST(TableHtml, HeaderRowAndAlternatingRows) {
    EXPECT_EQ(BuildTableHtml({"A&B"}, {}),
              "<html><body style=\"margin:5px;\"><table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" "
              "style=\"border-collapse:collapse;\"><tr bgcolor=\"#C8C8C8\"><th style=\"white-space:nowrap;\">"
              "A&amp;B</th></tr></table></body></html>");
    // Shading starts with the grey at row 0 and alternates. The searched text runs up to the
    // closing table tag, so it also proves that no row follows the third.
    const std::string html = BuildTableHtml({"Name"}, {{"r0"}, {"r1"}, {"<r2>"}});
    const std::string row = "<td style=\"white-space:nowrap;\">";
    EXPECT_NE(html.find("<tr bgcolor=\"#F2F2F2\">" + row +
                        "r0</td></tr>"
                        "<tr bgcolor=\"#FFFFFF\">" +
                        row +
                        "r1</td></tr>"
                        "<tr bgcolor=\"#F2F2F2\">" +
                        row + "&lt;r2&gt;</td></tr></table>"),
              std::string::npos)
        << html;
}

TEST(TableColumns, PreselectionKeepsSavedOrderAndDropsUnknownTitles) {
    const std::vector<std::string> columns = {"Name", "Id", "Type", "Id"};
    // The result holds indexes into columns in the saved order, Type at 2 before Name at 0, not in
    // table order.
    EXPECT_EQ(ResolveColumnPreselection({"Type", "Gone", "Name"}, columns), (std::vector<int>{2, 0}));
    // "Id" occurs at 1 and 3; a repeated title resolves to its first column.
    EXPECT_EQ(ResolveColumnPreselection({"Id"}, columns), (std::vector<int>{1}));
    EXPECT_EQ(ResolveColumnPreselection({"name", "position"}, columns), (std::vector<int>{}));
    EXPECT_EQ(ResolveColumnPreselection({}, columns), (std::vector<int>{}));
}

}  // namespace
