#pragma once
// The fifteen text patterns that every step of the rider import reads rider
// lines with (P1 to P15). They are compiled once per process, on first use,
// and only read afterwards, so any thread may use them.
//
// Rider text is handled as UTF-8 bytes. Every pattern but P11 ignores the
// case of the 26 ASCII letters only: the patterns carry the classic locale,
// whatever the process locale is, so an accented capital such as "Ó" is
// another letter than "ó". Accented letters are written as byte sequences
// ("(?:o|\xC3\xB3)"), never in a bracket, which would take the two bytes of
// "ó" as two separate choices.
//
// The matching engine recurses once per character of the line; a rider line
// must therefore be cut with CutRiderLine before any of these patterns runs
// on it.

#include <cstddef>
#include <regex>
#include <string>
#include <string_view>

namespace rider {

struct RiderPatterns {
    std::regex P1;   // whole line: count and fixture text
    std::regex P2;   // search: a position word anywhere
    std::regex P3;   // whole line: header of a position word, free text, colon
    std::regex P4;   // whole line: header of a position word, notes, optional colon
    std::regex P5;   // whole text: only a position word
    std::regex P6;   // search: a weight and its unit
    std::regex P7;   // whole line: a hoist line
    std::regex P8;   // search: the target after "para" or "for"
    std::regex P9;   // search: a length in metres
    std::regex P10;  // search: a pipe word
    std::regex P11;  // whole line: only a count (case-sensitive)
    std::regex P12;  // search: a position word that ends the text, optional note
    std::regex P13;  // whole line: a truss or pipe line without a length
    std::regex P14;  // whole line: a truss or pipe line with a length
    std::regex P15;  // search: a truss or pipe mentioned with a length

    // The one set of the process.
    static const RiderPatterns& Get();

private:
    RiderPatterns();
};

// The longest rider line the patterns are run on.
inline constexpr std::size_t kMaxRiderLineBytes = 4096;

// Cuts `line` to at most kMaxRiderLineBytes bytes, never inside a UTF-8
// sequence. True when something was cut.
bool CutRiderLine(std::string& line);

// The line written once per text in which CutRiderLine cut `count` lines:
// "Rider import: N over-long lines were cut to 4096 bytes."
std::string OverlongLinesMessage(std::size_t count);

// Hand-written forms of three patterns, with exactly their results and
// groups, for the lines every rider import reads many times:
// P1: a count, blanks and the item text ("12 Acme Wash"; `text` is the
// second group, which the pattern's backtracking may make a single blank).
bool MatchCountAndText(std::string_view line, std::string_view& count, std::string_view& text);
// P11: only a count.
bool MatchCountOnly(std::string_view line, std::string_view& count);
// P15: the first truss or pipe word followed by a length in metres; the
// length's number (group 1).
bool FindMentionedRunLength(std::string_view line, std::string_view& metres);

// Cheap tests a line must pass before P3 and P4 (a position header) or P1
// and P11 (a count first) can match it; they spare the patterns work and
// never decide on their own.
bool MayBeHeader(std::string_view line);
bool MayBeCountLine(std::string_view line);

// Whole-text match and first-match search, with and without the groups.
bool MatchesWhole(const std::regex& pattern, const std::string& text);
bool MatchesWhole(const std::regex& pattern, const std::string& text, std::smatch& groups);
bool FindIn(const std::regex& pattern, const std::string& text);
bool FindIn(const std::regex& pattern, const std::string& text, std::smatch& groups);

}  // namespace rider
