/*
 * Cuts a two-language help text into its English and Spanish parts, wraps a rendered body as an
 * HTML page and works out the help window's size. SplitHelpLanguages finds the first occurrence of
 * each marker and hands the positions to ExtractHelpLanguageSection, which copies one part out.
 * The functions share no state.
 */
#include "gui/console/help_text.h"

#include <algorithm>
#include <cstring>

std::string ExtractHelpLanguageSection(const std::string& text, std::size_t markerPos, std::size_t endPos,
                                       const std::string& marker) {
    if (markerPos == std::string::npos) {
        return {};
    }
    const std::size_t start = std::min(markerPos + marker.size(), text.size());
    std::size_t end = endPos;
    if (end == std::string::npos || end < start) {
        end = text.size();
    }
    std::string part = text.substr(start, end - start);
    const std::size_t first = part.find_first_not_of("\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return part.substr(first);
}

HelpLanguageTexts SplitHelpLanguages(const std::string& text) {
    const std::string en = kHelpMarkerEnglish;
    const std::string es = kHelpMarkerSpanish;
    std::size_t e = std::string::npos;
    std::size_t s = std::string::npos;
    if (text.size() >= en.size()) {
        e = text.find(en);
        s = text.find(es);
    }
    HelpLanguageTexts result;
    if (e == std::string::npos && s == std::string::npos) {
        result.english = text;
        result.spanish = text;
        return result;
    }
    result.hasLanguageMarkers = true;
    // The part that starts first stops at the other marker and the second runs to the end: with
    // Spanish at 0 and English at 40, Spanish is cut from 0 to 40. A lone marker takes the other
    // branch, where the missing one yields an empty part.
    if (e != std::string::npos && s != std::string::npos && s < e) {
        result.spanish = ExtractHelpLanguageSection(text, s, e, es);
        result.english = ExtractHelpLanguageSection(text, e, std::string::npos, en);
    } else {
        result.english = ExtractHelpLanguageSection(text, e, s, en);
        result.spanish = ExtractHelpLanguageSection(text, s, std::string::npos, es);
    }
    // The whole text put in here still contains any marker it had.
    if (result.english.empty()) {
        result.english = text;
    }
    if (result.spanish.empty()) {
        result.spanish = text;
    }
    return result;
}

std::string WrapHelpHtml(const std::string& body) {
    return "<html><head><meta charset=\"UTF-8\"></head><body>" + body + "</body></html>";
}

HelpWindowSize ComputeHelpWindowSize(int mainWidth, int mainHeight) {
    // A main window of 1600 x 800 gives 1360 x 680, and the minimum lifts the height to 700.
    const int width = static_cast<int>(static_cast<double>(mainWidth) * 0.85);
    const int height = static_cast<int>(static_cast<double>(mainHeight) * 0.85);
    return {std::max(900, width), std::max(700, height)};
}
