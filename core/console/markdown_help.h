#pragma once
// The help text: "help.md" is Markdown with an English and a Spanish part.
// This turns the small Markdown subset the help uses (three heading levels,
// one level of bullet lists, pipe tables, bold text, paragraphs) into HTML
// for the help window, and cuts the console's command reference out of it
// as plain text for the console's "?" dialog.

#include <string>
#include <vector>

#include <wx/string.h>

// The console reference shown when "help.md" has no console section.
extern const char* const kBuiltInConsoleHelpText;

// Replaces the first "**" by "<b>", the second by "</b>", and so on; an odd
// number of marks leaves the last "<b>" open.
std::string ApplyMarkdownBold(std::string text);

// The cells of one pipe-table line, each trimmed; an empty first and then an
// empty last piece (from the outer pipes) are dropped.
std::vector<std::string> SplitMarkdownTableRow(const std::string& line);

// Help Markdown (UTF-8) to a sequence of HTML block elements (UTF-8). Text
// is copied unescaped, so HTML written into the help passes through.
std::string MarkdownToHtml(const std::string& markdown);

// How a section is flattened. Plain: the lines as written, table pipes
// replaced by blanks. Console: for reading in a fixed-pitch font, as the
// console shows it: table cells padded so that the columns line up (two
// blanks between columns), bold marks dropped, no blank lines before the
// first line of text.
enum class MarkdownFlatForm { Plain, Console };

// The level-2 section "## <title>" of the text flattened to lines in the
// form (separator rows and heading marks dropped); empty when the section is
// missing or holds nothing.
wxString ExtractMarkdownSection(const wxString& markdown, const wxString& title,
                                MarkdownFlatForm form = MarkdownFlatForm::Plain);

// The content of a text file decoded from UTF-8, with the carriage return of
// every CRLF pair dropped; empty when the file cannot be read or is not
// valid UTF-8.
wxString ReadTextFile(const wxString& path);

// The console reference of a help text in the console form: its section
// "Console Commands (complete)", else "Comandos de consola (completo)", else
// the built-in text.
wxString ConsoleHelpTextFromMarkdown(const wxString& markdown);

// The console reference from "help.md" in the executable's folder, or the
// built-in text when that file offers none.
wxString LoadConsoleHelpText();
