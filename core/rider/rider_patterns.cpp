#include "core/rider/rider_patterns.h"

#include <locale>

#include "core/base/text_utils.h"

namespace rider {

namespace {

// The position words shared by P2, P3, P4, P5 and P12, as one group. "ó" is
// the two bytes C3 B3.
const std::string kPositionWords =
    "(LX\\d+|lx\\s*sides?|screen|pantalla|proyecci(?:o|\xC3\xB3)n|led\\s*screen|backdrops?|"
    "tel(?:o|\xC3\xB3)n(?:es)?|puente\\s+de\\s+tel(?:o|\xC3\xB3)n(?:es)?|floor|efectos?|"
    "calle(?:s)?\\s+a\\s+suelo|ground\\s+lanes?|calle(?:s)?|side(?:s)?)";

std::regex Compile(const std::string& pattern, bool ignoreCase) {
    std::regex re;
    // The classic locale keeps case folding and the classes \s, \d, \w and
    // \b to ASCII, whatever locale the process runs in.
    re.imbue(std::locale::classic());
    auto flags = std::regex::ECMAScript | std::regex::optimize;
    if (ignoreCase)
        flags |= std::regex::icase;
    re.assign(pattern, flags);
    return re;
}

}  // namespace

RiderPatterns::RiderPatterns()
    : P1(Compile("^\\s*(?:[-*]\\s*)?(\\d+)\\s+(.+)$", true)), P2(Compile(kPositionWords, true)),
      P3(Compile("^\\s*" + kPositionWords + "(?:\\s+[^:]*)?\\s*:\\s*$", true)),
      P4(Compile("^\\s*" + kPositionWords + "(?:\\s*(?:\\([^\\)]*\\)|\\[[^\\]]*\\]))*\\s*:?\\s*$", true)),
      P5(Compile("^\\s*" + kPositionWords + "\\s*$", true)),
      P6(Compile("(\\d+(?:[\\.,]\\d+)?)\\s*(kg|kgs?|kilogramos?|kilos?|t|to|tn|ton|tons?|toneladas?)\\b", true)),
      P7(Compile("^\\s*(?:[-*]\\s*)?(\\d+)\\s+(?:motor(?:es)?|hoist(?:s)?)\\b(.*)$", true)),
      P8(Compile("\\b(?:para|for)\\s+(.+)$", true)),
      P9(Compile("(\\d+(?:\\.\\d+)?)\\s*(?:m|metros?|meters?)\\b", true)),
      P10(Compile("\\b(?:pipe|pipes|vara|varas)\\b", true)), P11(Compile("^\\s*(?:[-*]\\s*)?(\\d+)\\s*$", false)),
      P12(Compile(kPositionWords + "(?:\\s*((?:\\([^\\)]*\\)|\\[[^\\]]*\\])))?\\s*$", true)),
      P13(Compile("^\\s*(?:[-*]\\s*)?(\\d+)\\s+(?:truss|pipe|pipes|vara|varas)\\s+([^\\n]*?)"
                  "(?:\\s+(?:para|for)\\s+(.+))?\\s*$",
                  true)),
      P14(Compile("^\\s*(?:[-*]\\s*)?(\\d+)\\s+(?:truss|pipe|pipes|vara|varas)\\s+([^\\n]*?)\\s+"
                  "(\\d+(?:\\.\\d+)?)\\s*(?:m|metros?|meters?)\\b(?:\\s+(?:(?:para|for)\\s+)?(.+))?\\s*$",
                  true)),
      P15(Compile("(?:truss|pipe|pipes|vara|varas)[^\\n]*?(\\d+(?:\\.\\d+)?)\\s*(?:m|metros?|meters?)\\b", true)) {}

const RiderPatterns& RiderPatterns::Get() {
    static const RiderPatterns patterns;
    return patterns;
}

bool CutRiderLine(std::string& line) {
    if (line.size() <= kMaxRiderLineBytes)
        return false;
    std::size_t end = kMaxRiderLineBytes;
    // line[end] is the first byte dropped; when it continues a sequence, the
    // sequence's first bytes go too.
    while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80)
        --end;
    line.resize(end);
    return true;
}

std::string OverlongLinesMessage(std::size_t count) {
    return "Rider import: " + std::to_string(count) + " over-long lines were cut to " +
           std::to_string(kMaxRiderLineBytes) + " bytes.";
}

namespace {

// The classes of the patterns in the classic locale: \s the six ASCII
// blanks, \d the ASCII digits, \w letters, digits and "_".
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordChar(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
// `word` (lower case) at `at`, ignoring the case of ASCII letters.
bool HasWordAt(std::string_view text, std::size_t at, std::string_view word) {
    if (at > text.size() || text.size() - at < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (core::LowerAscii(text[at + i]) != word[i])
            return false;
    }
    return true;
}

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    return at;
}

std::size_t SkipDigits(std::string_view text, std::size_t at) {
    while (at < text.size() && IsDigit(text[at]))
        ++at;
    return at;
}

// "^\s*(?:[-*]\s*)?": where the count of a count line starts.
std::size_t CountStart(std::string_view line) {
    std::size_t i = SkipBlanks(line, 0);
    if (i < line.size() && (line[i] == '-' || line[i] == '*'))
        i = SkipBlanks(line, i + 1);
    return i;
}

// "." of the patterns: anything but a line end.
bool IsLineChar(char c) { return c != '\n' && c != '\r'; }

// "\b" at `at`: a word character on exactly one side.
bool IsWordBoundary(std::string_view text, std::size_t at) {
    const bool before = at > 0 && IsWordChar(text[at - 1]);
    const bool after = at < text.size() && IsWordChar(text[at]);
    return before != after;
}

// "\s*(?:m|metros?|meters?)\b" at `at`: a unit in metres after the number.
bool HasMetreUnitAt(std::string_view text, std::size_t at) {
    at = SkipBlanks(text, at);
    static constexpr std::string_view kUnits[] = {"m", "metros", "metro", "meters", "meter"};
    for (std::string_view unit : kUnits) {
        if (HasWordAt(text, at, unit) && IsWordBoundary(text, at + unit.size()))
            return true;
    }
    return false;
}

// "(\d+(?:\.\d+)?)" followed by the unit, at `at`; the number's end.
// A shorter run of digits leaves a digit before the unit and can never
// match, so only the longest runs are tried (with, then without, the
// decimals).
bool NumberWithMetreUnitAt(std::string_view text, std::size_t at, std::size_t& end) {
    const std::size_t whole = SkipDigits(text, at);
    if (whole == at)
        return false;
    if (whole + 1 < text.size() && text[whole] == '.' && IsDigit(text[whole + 1])) {
        const std::size_t decimals = SkipDigits(text, whole + 1);
        if (HasMetreUnitAt(text, decimals)) {
            end = decimals;
            return true;
        }
    }
    if (HasMetreUnitAt(text, whole)) {
        end = whole;
        return true;
    }
    return false;
}

}  // namespace

bool MatchCountAndText(std::string_view line, std::string_view& count, std::string_view& text) {
    // "^\s*(?:[-*]\s*)?(\d+)\s+(.+)$"
    const std::size_t start = CountStart(line);
    const std::size_t digits = SkipDigits(line, start);
    if (digits == start)
        return false;
    const std::size_t blanks = SkipBlanks(line, digits);
    if (blanks == digits)
        return false;
    for (std::size_t i = blanks; i < line.size(); ++i) {
        if (!IsLineChar(line[i]))
            return false;
    }
    std::size_t textStart = blanks;
    if (textStart == line.size()) {
        // Nothing after the blanks: the last blank becomes the text, when
        // one is left for "\s+" and it is no line end.
        if (blanks - digits < 2 || !IsLineChar(line[blanks - 1]))
            return false;
        textStart = blanks - 1;
    }
    count = line.substr(start, digits - start);
    text = line.substr(textStart);
    return true;
}

bool MatchCountOnly(std::string_view line, std::string_view& count) {
    // "^\s*(?:[-*]\s*)?(\d+)\s*$"
    const std::size_t start = CountStart(line);
    const std::size_t digits = SkipDigits(line, start);
    if (digits == start || SkipBlanks(line, digits) != line.size())
        return false;
    count = line.substr(start, digits - start);
    return true;
}

bool FindMentionedRunLength(std::string_view line, std::string_view& metres) {
    // "(?:truss|pipe|pipes|vara|varas)[^\n]*?(\d+(?:\.\d+)?)\s*(?:m|metros?|meters?)\b":
    // the leftmost word, then the nearest number after it that carries the
    // unit. "pipes" and "varas" start like "pipe" and "vara", whose later
    // numbers they can only repeat.
    static constexpr std::string_view kWords[] = {"truss", "pipe", "vara"};
    for (std::size_t at = 0; at < line.size(); ++at) {
        for (std::string_view word : kWords) {
            if (!HasWordAt(line, at, word))
                continue;
            for (std::size_t number = at + word.size(); number < line.size() && line[number] != '\n'; ++number) {
                std::size_t end = 0;
                if (NumberWithMetreUnitAt(line, number, end)) {
                    metres = line.substr(number, end - number);
                    return true;
                }
            }
        }
    }
    return false;
}

bool MayBeHeader(std::string_view line) {
    const std::size_t i = SkipBlanks(line, 0);
    static constexpr std::string_view kStarts[] = {"lx",       "screen", "pantalla", "proyecci", "led",
                                                   "backdrop", "tel",    "puente",   "floor",    "efecto",
                                                   "calle",    "ground", "side"};
    for (std::string_view start : kStarts) {
        if (HasWordAt(line, i, start))
            return true;
    }
    return false;
}

bool MayBeCountLine(std::string_view line) {
    const std::size_t i = CountStart(line);
    return i < line.size() && IsDigit(line[i]);
}

bool MatchesWhole(const std::regex& pattern, const std::string& text) { return std::regex_match(text, pattern); }

bool MatchesWhole(const std::regex& pattern, const std::string& text, std::smatch& groups) {
    return std::regex_match(text, groups, pattern);
}

bool FindIn(const std::regex& pattern, const std::string& text) { return std::regex_search(text, pattern); }

bool FindIn(const std::regex& pattern, const std::string& text, std::smatch& groups) {
    return std::regex_search(text, groups, pattern);
}

}  // namespace rider
