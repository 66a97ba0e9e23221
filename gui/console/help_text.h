#pragma once
// The bilingual help text: "help.md" holds an English and a Spanish part,
// each introduced by a marker line. These cut the parts apart and wrap a
// rendered part as a page.

#include <cstddef>
#include <string>

inline constexpr const char* kHelpMarkerEnglish = "<!-- LANG:en -->";
inline constexpr const char* kHelpMarkerSpanish = "<!-- LANG:es -->";

struct HelpLanguageTexts {
    std::string english;  // the English part, or the whole text
    std::string spanish;  // the Spanish part, or the whole text
    bool hasLanguageMarkers = false;
};

// The part of `text` after the marker found at `markerPos` (npos: not found,
// giving ""), up to `endPos` (npos, or a position before the part's start,
// means the end of the text), without the line breaks at its beginning.
std::string ExtractHelpLanguageSection(const std::string& text, std::size_t markerPos, std::size_t endPos,
                                       const std::string& marker);

// Splits the help text; a part that comes out empty is the whole text.
HelpLanguageTexts SplitHelpLanguages(const std::string& text);

// "<html><head><meta charset="UTF-8"></head><body>" + body + "</body></html>".
std::string WrapHelpHtml(const std::string& body);

// The help window's size for a main window of the given size: at least
// 900 x 700, else 85 % of the main window (truncated).
struct HelpWindowSize {
    int width = 0;
    int height = 0;
};
HelpWindowSize ComputeHelpWindowSize(int mainWidth, int mainHeight);
