/*
 * Converts help Markdown line by line, either to HTML or to flat text, and picks the console
 * reference out of it. MarkdownToHtml feeds an HtmlWriter, which keeps a list open and a table
 * buffered until a line of another kind ends them. ExtractMarkdownSection cuts out one level-2
 * section and, in the console form, buffers table rows in the same way so that their columns can
 * be measured first. LoadConsoleHelpText chains reading, extraction and the built-in fallback,
 * with an empty string as the sign of failure between the steps.
 */
#include "core/console/markdown_help.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/config/project_utils.h"
#include "core/base/text_split.h"
#include "core/base/text_utils.h"
#include "core/base/wx_string_adapter.h"

const char* const kBuiltInConsoleHelpText = "Console commands:\n"
                                            "- clear\n"
                                            "- f ...\n"
                                            "- t ...\n"
                                            "- pos x|y|z <values>\n"
                                            "- pos <x>,<y>,<z>\n"
                                            "- x|y|z <values>\n"
                                            "- rot x|y|z <values> [--group|--g] [pivotX,pivotY,pivotZ]\n"
                                            "Examples:\n"
                                            "- f 1-5\n"
                                            "- pos x 1 4\n"
                                            "- rot z -- 10\n"
                                            "- rot y ++45 --g -2.5,0,0";

namespace {

constexpr const char* kBlanks = " \t\n\r\v\f";

std::string TrimBlanks(std::string_view text) { return std::string(TrimAsciiWhitespace(text)); }

std::string TrimBlanksRight(const std::string& text) {
    const auto last = text.find_last_not_of(kBlanks);
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Accepts cells such as "---" or ":--:". An empty cell disqualifies the row, so a row of blank
// cells stays data. A row without cells would pass, but MarkdownToHtml hands over only rows that
// have some.
bool IsTableSeparatorRow(const std::vector<std::string>& cells) {
    for (const auto& cell : cells) {
        if (cell.empty() || cell.find_first_not_of("-: ") != std::string::npos) {
            return false;
        }
    }
    return true;
}

// Collects the output in `html`. List items are written at once, but table rows wait until
// FlushTable, so the caller must flush before it writes any other block and once more at the end;
// otherwise the table would land after later text or be lost.
class HtmlWriter {
public:
    std::string html;

    void CloseList() {
        if (listOpen_) {
            html += "</ul>\n";
            listOpen_ = false;
        }
    }

    void ListItem(const std::string& text) {
        if (!listOpen_) {
            html += "<ul>\n";
            listOpen_ = true;
        }
        html += "<li>" + ApplyMarkdownBold(text) + "</li>\n";
    }

    void Block(const char* tag, const std::string& text) {
        CloseList();
        html += std::string("<") + tag + ">" + ApplyMarkdownBold(text) + "</" + tag + ">\n";
    }

    // The first row becomes the header and the first separator-like row after it is dropped; later
    // ones count as data. So "|a|b|", "|---|---|", "|1|2|" give the header a, b and one body row.
    void TableRow(std::vector<std::string> cells) {
        CloseList();
        if (!inTable_) {
            inTable_ = true;
            header_ = std::move(cells);
        } else if (!separatorSeen_ && IsTableSeparatorRow(cells)) {
            separatorSeen_ = true;
        } else {
            rows_.push_back(std::move(cells));
        }
    }

    // Writes the table being collected, if any, and forgets it.
    void FlushTable() {
        if (!inTable_) {
            return;
        }
        html += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" "
                "style=\"border-collapse:collapse;\">\n";
        if (!header_.empty()) {
            html += "<tr>";
            for (const auto& cell : header_) {
                html += "<th style=\"border:1px solid #ccc;padding:4px;\">" + ApplyMarkdownBold(cell) + "</th>";
            }
            html += "</tr>\n";
        }
        for (const auto& row : rows_) {
            html += "<tr>";
            for (const auto& cell : row) {
                html += "<td style=\"border:1px solid #ccc;padding:4px;\">" + ApplyMarkdownBold(cell) + "</td>";
            }
            html += "</tr>\n";
        }
        html += "</table>\n";
        // Everything is reset, including the separator flag, so that the next table gets its own
        // header and can drop its own separator row.
        header_.clear();
        rows_.clear();
        inTable_ = false;
        separatorSeen_ = false;
    }

private:
    bool listOpen_ = false;
    bool inTable_ = false;
    bool separatorSeen_ = false;
    std::vector<std::string> header_;
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace

std::string ApplyMarkdownBold(std::string text) {
    bool open = true;
    std::size_t from = 0;
    while (text.size() >= 2) {
        const auto mark = text.find("**", from);
        if (mark == std::string::npos) {
            break;
        }
        const char* tag = open ? "<b>" : "</b>";
        text.replace(mark, 2, tag);
        // The search goes on behind the inserted tag. In "a**b**c" the mark at 1 becomes "<b>",
        // the search resumes at 4 and finds the second mark at 5, giving "a<b>b</b>c".
        from = mark + std::char_traits<char>::length(tag);
        open = !open;
    }
    return text;
}

std::vector<std::string> SplitMarkdownTableRow(const std::string& line) {
    std::vector<std::string> cells;
    for (const auto& piece : SplitAtDelimiter(line, '|')) {
        cells.push_back(TrimBlanks(piece));
    }
    // At most one empty piece goes from each end, so a blank cell inside the row keeps its place
    // and the later cells stay in their columns.
    if (!cells.empty() && cells.front().empty()) {
        cells.erase(cells.begin());
    }
    if (!cells.empty() && cells.back().empty()) {
        cells.pop_back();
    }
    return cells;
}

std::string MarkdownToHtml(const std::string& markdown) {
    HtmlWriter out;
    for (const auto& line : SplitAtDelimiter(markdown, '\n')) {
        // A row must begin with a pipe in the first column and hold a second one. A line with a
        // single leading pipe falls through and becomes a paragraph.
        if (line.size() > 1 && line[0] == '|' && line.find('|', 1) != std::string::npos) {
            auto cells = SplitMarkdownTableRow(line);
            if (!cells.empty()) {
                out.TableRow(std::move(cells));
                continue;
            }
        }
        out.FlushTable();
        // The blank belongs to each prefix, so no heading level matches another and the order of
        // these tests is free. "#### x" matches none of them and becomes a paragraph.
        if (StartsWith(line, "### ")) {
            out.Block("h3", line.substr(4));
        } else if (StartsWith(line, "## ")) {
            out.Block("h2", line.substr(3));
        } else if (StartsWith(line, "# ")) {
            out.Block("h1", line.substr(2));
        } else if (StartsWith(line, "- ")) {
            out.ListItem(line.substr(2));
        } else if (!line.empty()) {
            out.Block("p", line);
        } else {
            // An empty line ends the list, so bullets on both sides of one form two separate
            // lists.
            out.CloseList();
        }
    }
    out.FlushTable();
    out.CloseList();
    return out.html;
}

namespace {

// The text without its "**" marks.
std::string WithoutBoldMarks(std::string text) {
    // The search resumes at the erased spot, not behind it, so "****" disappears completely, while
    // "a***b" leaves "a*b".
    for (std::size_t at = text.find("**"); at != std::string::npos; at = text.find("**", at)) {
        text.erase(at, 2);
    }
    return text;
}

// Characters shown, not bytes: a UTF-8 continuation byte adds none.
std::size_t DisplayWidth(const std::string& text) {
    std::size_t width = 0;
    for (const char c : text) {
        // Continuation bytes have the form 10xxxxxx. "sección" takes 8 bytes but counts as 7,
        // which keeps accented words aligned.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++width;
        }
    }
    return width;
}

// The rows of one table, each cell padded to its column's width and the
// columns two blanks apart, so that the columns line up in a fixed-pitch
// font.
std::string AlignedTableRows(const std::vector<std::vector<std::string>>& rows) {
    // The first pass finds the widest cell of each column, growing the list as longer rows appear,
    // so rows may differ in length. With the rows x, move and pos, place the first column is 3
    // wide, and "x" gets two blanks of padding before the two between columns.
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i >= widths.size()) {
                widths.push_back(0);
            }
            widths[i] = std::max(widths[i], DisplayWidth(row[i]));
        }
    }
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0) {
                line += "  ";
            }
            line += row[i];
            if (i + 1 < row.size()) {
                // The width is the maximum over this very column, so the unsigned subtraction
                // cannot wrap.
                line.append(widths[i] - DisplayWidth(row[i]), ' ');
            }
        }
        text += TrimBlanksRight(line) + '\n';
    }
    return text;
}

}  // namespace

wxString ExtractMarkdownSection(const wxString& markdown, const wxString& title, MarkdownFlatForm form) {
    const std::string text(markdown.utf8_str());
    const std::string heading = "## " + std::string(title.utf8_str());
    const auto at = text.find(heading);
    if (at == std::string::npos) {
        return wxString();
    }
    std::string section = text.substr(at + heading.size());
    // The blank after the two marks keeps "### " headings from matching, so subsections stay
    // within the section.
    const auto next = section.find("\n## ");
    if (next != std::string::npos) {
        section.erase(next);
    }

    // A final empty line would only add a line feed, which the trim at the
    // end removes again.
    std::string result;
    std::vector<std::vector<std::string>> table;  // the aligned table being collected
    const auto flushTable = [&] {
        if (!table.empty()) {
            result += AlignedTableRows(table);
            table.clear();
        }
    };
    const bool console = form == MarkdownFlatForm::Console;
    for (const auto& piece : SplitAtDelimiter(section, '\n')) {
        // Bold marks go before the cells are measured, since they would otherwise widen their
        // columns.
        const std::string line = console ? WithoutBoldMarks(TrimBlanks(piece)) : TrimBlanks(piece);
        const bool tableLine = !line.empty() && line[0] == '|' && !StartsWith(line, "| ---");
        if (console && tableLine) {
            table.push_back(SplitMarkdownTableRow(line));
            continue;
        }
        // A separator row leaves the collected table open, so header and body are aligned
        // together. Any other line, even an empty one, writes the table out before its own text to
        // keep the order. In the plain form nothing is ever collected.
        if (!StartsWith(line, "| ---")) {
            flushTable();
        }
        if (line.empty()) {
            result += '\n';
        } else if (StartsWith(line, "| ---")) {
            // The separator row of a table.
        } else if (StartsWith(line, "### ")) {
            result += line.substr(4) + '\n';
        } else if (StartsWith(line, "## ")) {
            result += line.substr(3) + '\n';
        } else if (line[0] == '|') {
            // Each pipe becomes one blank, so "| a | b |" ends up as "a   b" after the trim.
            std::string cells = line;
            for (char& c : cells) {
                if (c == '|') {
                    c = ' ';
                }
            }
            result += TrimBlanks(cells) + '\n';
        } else {
            result += line + '\n';
        }
    }
    flushTable();
    if (console) {
        // If the text is nothing but line feeds, the search returns npos and the erase empties it.
        result.erase(0, result.find_first_not_of('\n'));
    }
    return wxString::FromUTF8(TrimBlanksRight(result));
}

wxString ReadTextFile(const wxString& path) {
    std::ifstream in(WxStringToPath(path), std::ios::binary);
    if (!in) {
        return wxString();
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return wxString();
    }
    // Text mode keeps CRLF pairs on this platform, so they are folded here.
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Only a carriage return directly before a line feed is skipped; a lone one, also as the
        // last byte, is kept.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            continue;
        }
        text += bytes[i];
    }
    return wxString::FromUTF8(text);
}

wxString ConsoleHelpTextFromMarkdown(const wxString& markdown) {
    // The English title is tried first. A section that exists but flattens to nothing counts as
    // missing, so the next title gets its turn.
    for (const char* title : {"Console Commands (complete)", "Comandos de consola (completo)"}) {
        const wxString section = ExtractMarkdownSection(markdown, wxString::FromUTF8(title), MarkdownFlatForm::Console);
        if (!section.empty()) {
            return section;
        }
    }
    return wxString::FromUTF8(kBuiltInConsoleHelpText);
}

wxString LoadConsoleHelpText() {
    // An unreadable file yields an empty string, in which neither title is found, so the built-in
    // text is returned without a separate check.
    return ConsoleHelpTextFromMarkdown(ReadTextFile(PathToWxString(ProjectUtils::GetExecutableDir() / "help.md")));
}
