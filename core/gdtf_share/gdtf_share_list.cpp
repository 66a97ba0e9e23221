/*
 * Turns the text of a fixture list reply into entries of plain strings and prepares them for
 * display. ReadGdtfShareList unwraps the JSON and fills each entry through FirstField and
 * DisplayText, so numbers, lists and objects all end up as text. Dates stay as they came until
 * FormatGdtfDateText is called on them. Filtering gives positions in the entry list rather than
 * copies, and both sides of the comparison pass through the same normalisation. The functions
 * share no state.
 */
#include "core/gdtf_share/gdtf_share_list.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <initializer_list>

#include <nlohmann/json.hpp>
#include <wx/datetime.h>
#include <wx/string.h>

namespace {

using json = nlohmann::json;

constexpr std::size_t kSampleBytes = 200;
constexpr std::size_t kMaxFileNameBytes = 120;
// Numbers above this count as milliseconds; the limit itself still counts as seconds.
constexpr long long kMillisecondsAbove = 1000000000000LL;

std::string Compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// Strings come back without quotes; true, false and null give an empty text. In an array, objects
// are shown by their "name" where that is a string: ["A", {"name": "B"}, 3] gives "A, B, 3". A
// null inside an array goes through Compact and shows as "null".
std::string DisplayText(const json& value) {
    switch (value.type()) {
    case json::value_t::string:
        return value.get_ref<const std::string&>();
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
    case json::value_t::object:
        return Compact(value);
    case json::value_t::array: {
        std::string out;
        bool first = true;
        for (const json& element : value) {
            if (!first)
                out += ", ";
            first = false;
            if (element.is_string()) {
                out += element.get_ref<const std::string&>();
            } else if (element.is_object()) {
                const auto name = element.find("name");
                out +=
                    name != element.end() && name->is_string() ? name->get_ref<const std::string&>() : Compact(element);
            } else {
                out += Compact(element);
            }
        }
        return out;
    }
    default:
        return {};
    }
}

// The order of the keys is their priority, and presence decides, not content: with {"brand": null,
// "mfr": "X"} the null is taken and the result is empty.
std::string FirstField(const json& element, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const auto found = element.find(key);
        if (found != element.end())
            return DisplayText(*found);
    }
    return {};
}

// Empty when the time cannot be expressed as a calendar date. The usual result has 19 characters,
// well within the buffer.
std::string FormatLocal(std::time_t seconds) {
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return {};
    char buffer[32];
    const std::size_t n = std::strftime(buffer, sizeof(buffer), "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buffer, n);
}

}  // namespace

std::vector<GdtfSearchResult> ReadGdtfShareList(const std::string& text, const GdtfListTrace& trace) {
    std::vector<GdtfSearchResult> results;
    if (trace)
        trace("Parse list: " + std::to_string(text.size()) + " bytes");
    // With exceptions turned off, a syntax error yields a discarded value, which is tested next.
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        if (trace) {
            trace("JSON parse error");
            trace("Sample: " + text.substr(0, kSampleBytes));
        }
        return results;
    }
    // One pass in this fixed order, each step working on what the step before left. {"data":
    // {"fixtures": [...]}} is unwrapped twice, but {"fixtures": {"data": [...]}} stops at the
    // inner object, since "data" has had its turn, and gives no entries.
    for (const char* key : {"data", "fixtures", "list"}) {
        if (value.is_object()) {
            const auto found = value.find(key);
            if (found != value.end()) {
                // The child lives inside value, so it is moved out before value is overwritten.
                json inner = std::move(*found);
                value = std::move(inner);
            }
        }
    }
    if (!value.is_array())
        return results;
    results.reserve(value.size());
    for (const json& element : value) {
        GdtfSearchResult entry;
        if (element.is_object()) {
            entry.manufacturer = FirstField(element, {"manufacturer", "brand", "mfr"});
            entry.fixture = FirstField(element, {"fixture", "name", "model"});
            entry.rid = FirstField(element, {"rid", "revisionId"});
            entry.url = FirstField(element, {"url", "download", "downloadUrl"});
            entry.modes = FirstField(element, {"modes", "mode", "modeCount"});
            entry.creator = FirstField(element, {"creator", "user", "userName"});
            entry.uploader = FirstField(element, {"uploader"});
            entry.creationDate = FirstField(element, {"creationDate"});
            entry.revision = FirstField(element, {"revision"});
            entry.lastModified = FirstField(element, {"lastModified"});
            entry.version = FirstField(element, {"version"});
            entry.rating = FirstField(element, {"rating"});
        }
        // Added for elements that are no objects too, so entry positions match those in the
        // reply's array.
        results.push_back(std::move(entry));
    }
    if (trace)
        trace("Parsed " + std::to_string(results.size()) + " entries");
    return results;
}

std::string FormatGdtfDateText(const std::string& text) {
    if (text.empty())
        return {};
    // An ISO 8601 date and time first: read as a leading number it would
    // give its year as a count of seconds.
    // (Only texts with a hyphen after their first character can be such a
    // date; the plain numbers of most lists skip the parser.)
    if (text.find('-', 1) != std::string::npos) {
        wxDateTime parsed;
        const wxString wide = wxString::FromUTF8(text);
        // The parsed time is taken as local and printed as local, so "2024-05-01T10:20:30" becomes
        // "2024-05-01 10:20:30".
        if (parsed.ParseISOCombined(wide, 'T') || parsed.ParseISODate(wide))
            return FormatLocal(parsed.GetTicks());
    }
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // A leading number (as stoll reads it): blanks, a sign and digits.
    bool digits = false;
    // When strtoll converts nothing, end equals the start, the loop does not run and the text is
    // returned unchanged. The same happens to a number too large for long long, through ERANGE.
    for (const char* p = text.c_str(); p != end; ++p)
        digits = digits || (*p >= '0' && *p <= '9');
    if (digits && errno != ERANGE) {
        // 1700000000000 is above the limit and becomes 1700000000 seconds; 1700000000 is used as
        // it is.
        const long long seconds = value > kMillisecondsAbove ? value / 1000 : value;
        return FormatLocal(static_cast<std::time_t>(seconds));
    }
    return text;
}

std::string NormalizeGdtfFilterText(const std::string& text) {
    const wxString lower = wxString::FromUTF8(text).Lower();
    const wxScopedCharBuffer utf8 = lower.utf8_str();
    std::string out;
    out.reserve(utf8.length());
    // Working byte by byte is sound here: in UTF-8 the bytes of a multi-byte character are all
    // 0x80 or higher and cannot equal a blank or a hyphen. "Wash-Beam 300" becomes "washbeam300".
    for (std::size_t i = 0; i < utf8.length(); ++i) {
        const char c = utf8.data()[i];
        if (c != ' ' && c != '-')
            out.push_back(c);
    }
    return out;
}

// Both filters must match, each anywhere in its field. A filter of only blanks and hyphens
// normalises to nothing and so excludes nothing. The indices ascend and hold only as long as
// results keeps its order.
std::vector<int> FilterGdtfSearchResults(const std::vector<GdtfSearchResult>& results,
                                         const std::string& manufacturerFilter, const std::string& fixtureFilter) {
    const std::string manufacturer = NormalizeGdtfFilterText(manufacturerFilter);
    const std::string fixture = NormalizeGdtfFilterText(fixtureFilter);
    std::vector<int> visible;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (!manufacturer.empty() &&
            NormalizeGdtfFilterText(results[i].manufacturer).find(manufacturer) == std::string::npos)
            continue;
        if (!fixture.empty() && NormalizeGdtfFilterText(results[i].fixture).find(fixture) == std::string::npos)
            continue;
        visible.push_back(static_cast<int>(i));
    }
    return visible;
}

// Bad characters are replaced before the start is trimmed: "..Spot/Wash" becomes "..Spot_Wash",
// then "Spot_Wash".
std::string ProposeGdtfFileName(const std::string& fixtureName) {
    std::string name;
    name.reserve(fixtureName.size());
    for (const char c : fixtureName) {
        const auto byte = static_cast<unsigned char>(c);
        const bool bad = c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7F;
        name.push_back(bad ? '_' : c);
    }
    std::size_t start = 0;
    while (start < name.size() && (name[start] == '.' || name[start] == ' '))
        ++start;
    name.erase(0, start);
    if (name.size() > kMaxFileNameBytes) {
        std::size_t cut = kMaxFileNameBytes;
        // Steps back while the first byte to be dropped is a continuation byte, so the cut falls
        // before a whole character. With a three-byte character at bytes 119 to 121, cut goes from
        // 120 to 119.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    // Done after the cut, which may itself leave a blank at the end.
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name.empty() ? "fixture" : name;
}
