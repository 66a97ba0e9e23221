#include "core/rider/rider_patterns.h"

#include <locale>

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
    if (ignoreCase) flags |= std::regex::icase;
    re.assign(pattern, flags);
    return re;
}

}  // namespace

RiderPatterns::RiderPatterns()
    : P1(Compile("^\\s*(?:[-*]\\s*)?(\\d+)\\s+(.+)$", true)),
      P2(Compile(kPositionWords, true)),
      P3(Compile("^\\s*" + kPositionWords + "(?:\\s+[^:]*)?\\s*:\\s*$", true)),
      P4(Compile("^\\s*" + kPositionWords + "(?:\\s*(?:\\([^\\)]*\\)|\\[[^\\]]*\\]))*\\s*:?\\s*$", true)),
      P5(Compile("^\\s*" + kPositionWords + "\\s*$", true)),
      P6(Compile("(\\d+(?:[\\.,]\\d+)?)\\s*(kg|kgs?|kilogramos?|kilos?|t|to|tn|ton|tons?|toneladas?)\\b", true)),
      P7(Compile("^\\s*(?:[-*]\\s*)?(\\d+)\\s+(?:motor(?:es)?|hoist(?:s)?)\\b(.*)$", true)),
      P8(Compile("\\b(?:para|for)\\s+(.+)$", true)),
      P9(Compile("(\\d+(?:\\.\\d+)?)\\s*(?:m|metros?|meters?)\\b", true)),
      P10(Compile("\\b(?:pipe|pipes|vara|varas)\\b", true)),
      P11(Compile("^\\s*(?:[-*]\\s*)?(\\d+)\\s*$", false)),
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
    if (line.size() <= kMaxRiderLineBytes) return false;
    std::size_t end = kMaxRiderLineBytes;
    // line[end] is the first byte dropped; when it continues a sequence, the
    // sequence's first bytes go too.
    while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
    line.resize(end);
    return true;
}

std::string OverlongLinesMessage(std::size_t count) {
    return "Rider import: " + std::to_string(count) + " over-long lines were cut to " +
           std::to_string(kMaxRiderLineBytes) + " bytes.";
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
