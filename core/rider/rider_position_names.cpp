/*
 * Reduces free-text position names to a fixed set of spellings and takes rider lines apart into
 * positions, notes, weights and hoist requests. NormalizePositionName is the centre:
 * ExtractTargetPosition, IsLxSidesName and ParseHoistLine all pass their text through it, and code
 * comparing against "SCREEN", "LX SIDES" and the like depends on its exact results. Hoist lines
 * pass a cheap word test before the costlier regular expressions run. The functions keep no state
 * apart from compiled patterns.
 */
#include "core/rider/rider_position_names.h"

#include <algorithm>
#include <locale>
#include <regex>

#include "core/base/text_utils.h"
#include "core/rider/rider_patterns.h"

namespace rider {

namespace {

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Every run from `open` to the first `close` after it is deleted, scanning
// from the left as a search-and-replace of "\(...\)" does: an opening sign
// without a closing one after it ends the work.
std::string RemoveDelimited(const std::string& text, char open, char close) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = text.find(open, i);
        if (start == std::string::npos)
            break;
        const std::size_t end = text.find(close, start + 1);
        if (end == std::string::npos)
            break;
        out.append(text, i, start - i);
        i = end + 1;
    }
    // The tail is kept whole, with any opening sign that never closes: "LX1 (a) (b" becomes "LX1
    // (b".
    out.append(text, i, std::string::npos);
    return out;
}

}  // namespace

// Changes only the bytes a to z, independent of the locale, so multi-byte UTF-8 letters pass
// through intact.
std::string ToUpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::string RemoveParenthesizedNotes(const std::string& text) { return RemoveDelimited(text, '(', ')'); }
std::string RemoveBracketedNotes(const std::string& text) { return RemoveDelimited(text, '[', ']'); }

// Empty text contains nothing, not even an empty word; any other text contains the empty word.
bool ContainsNoCase(const std::string& text, const std::string& word) {
    if (text.empty())
        return false;
    if (word.size() > text.size())
        return false;
    const auto found = std::search(text.begin(), text.end(), word.begin(), word.end(),
                                   [](char a, char b) { return core::LowerAscii(a) == core::LowerAscii(b); });
    return found != text.end() || word.empty();
}

// "calle" or "lane" alone is not enough; it needs "suelo" or "ground" beside it.
// IsSidePositionText excludes those same two words, so a "calle" on the floor is not also taken
// for a side.
bool IsFloorPositionText(const std::string& text) {
    return ContainsNoCase(text, "efecto") || ContainsNoCase(text, "floor") ||
           (ContainsNoCase(text, "calle") && ContainsNoCase(text, "suelo")) ||
           (ContainsNoCase(text, "ground") && ContainsNoCase(text, "lane"));
}

bool IsSidePositionText(const std::string& text) {
    return (ContainsNoCase(text, "calle") || ContainsNoCase(text, "side")) && !ContainsNoCase(text, "suelo") &&
           !ContainsNoCase(text, "ground");
}

std::string NormalizePositionName(const std::string& text) {
    std::string t = Trim(text);
    if (t.empty())
        return t;
    // Notes go before any word is tested, so "LX2 (floor)" stays "LX2" instead of turning into
    // "FLOOR". Text that is nothing but a note ends up empty.
    t = Trim(RemoveBracketedNotes(RemoveParenthesizedNotes(t)));
    if (t.empty())
        return t;
    if (IsFloorPositionText(t))
        return "FLOOR";
    t = ToUpperAscii(std::move(t));
    if (StartsWith(t, "PUENTES ")) {
        t = Trim(t.substr(8));
    } else if (StartsWith(t, "PUENTE ")) {
        t = Trim(t.substr(7));
    }
    // Must come before the side test: "SIDEFILL" contains "side" and would otherwise be returned
    // as "LX SIDES".
    if (t == "SIDE FILL" || t == "SIDEFILL")
        return "SIDEFILL";
    if (IsSidePositionText(t))
        return "LX SIDES";
    if (t == "PANTALLA" || t == "PROYECCION" || t == "PROYECCI\xC3\x93N" || t == "SCREEN" || t == "LEDSCREEN") {
        return "SCREEN";
    }
    if (t == "BACKDROP" || t == "BACKDROPS" || t == "TELON" || t == "TELONES")
        return "BACKDROP";
    if (t == "P.A." || t == "P.A" || t == "PA")
        return "PA";
    // An unknown name is not an error; it comes back trimmed, without notes and in upper case, so
    // "Puente lx2" gives "LX2".
    return t;
}

bool IsLxNumberName(const std::string& name) {
    // The minimum of three characters guarantees at least one digit, as all_of is true for an
    // empty range. There is no upper limit: "LX12" passes here although BridgeNumber gives 0 for
    // it.
    if (name.size() < 3 || name[0] != 'L' || name[1] != 'X')
        return false;
    return std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsLxSidesName(const std::string& text) { return NormalizePositionName(text) == "LX SIDES"; }

std::string ExtractTargetPosition(const std::string& text) {
    std::string s = Trim(text);
    if (s.empty())
        return s;
    const RiderPatterns& p = RiderPatterns::Get();
    std::smatch m;
    if (FindIn(p.P8, s, m))
        s = Trim(m.str(1));
    const std::size_t plus = s.find('+');
    // When the text after the first plus names a target of its own, that one replaces the earlier.
    // Otherwise `s` stays as it is, plus sign included.
    if (plus != std::string::npos) {
        const std::string after = Trim(s.substr(plus + 1));
        std::smatch later;
        if (FindIn(p.P8, after, later))
            s = Trim(later.str(1));
    }
    return NormalizePositionName(s);
}

// The three arguments are written only on success; on false the caller's strings are unchanged.
bool SplitTrailingPosition(std::string& description, std::string& name, std::string& note) {
    std::smatch m;
    if (!FindIn(RiderPatterns::Get().P12, description, m) || !m[1].matched)
        return false;
    const std::string word = Trim(m.str(1));
    if (word.empty())
        return false;
    name = word;
    note = m[2].matched ? Trim(m.str(2)) : std::string();
    // Has to be the last assignment, because the groups and the prefix in `m` point into
    // `description`.
    description = Trim(m.prefix().str());
    return true;
}

std::string RemoveStarredNotes(const std::string& text) {
    if (text.empty())
        return text;
    std::string out;
    out.reserve(text.size());
    // `copied` marks the first character not yet moved to `out`, while `i` scans ahead; the text
    // between them is appended when a note is cut or at the end.
    std::size_t copied = 0;
    std::size_t i = 0;
    // A "*(" whose first ")" after it is followed by "*" is one note; a "*("
    // without any ")" after it ends the search, as no later one has one.
    while (i + 1 < text.size()) {
        if (text[i] != '*' || text[i + 1] != '(') {
            ++i;
            continue;
        }
        const std::size_t close = text.find(')', i + 2);
        if (close == std::string::npos)
            break;
        if (close + 1 < text.size() && text[close + 1] == '*') {
            out.append(text, copied, i - copied);
            // The blank keeps the neighbours apart: "a*(b)*c" becomes "a c", not "ac".
            out += ' ';
            i = close + 2;
            copied = i;
        } else {
            ++i;
        }
    }
    out.append(text, copied, std::string::npos);
    return Trim(out);
}

std::vector<std::string> SplitOnPlus(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // `start` may equal the size, as after a trailing plus; substr then yields an empty part,
    // which is dropped. With no plus left, `start` becomes size + 1 and the loop ends.
    while (start <= text.size()) {
        std::size_t plus = text.find('+', start);
        if (plus == std::string::npos)
            plus = text.size();
        std::string part = Trim(text.substr(start, plus - start));
        if (!part.empty())
            parts.push_back(std::move(part));
        start = plus + 1;
    }
    return parts;
}

float ParseWeightKg(const std::string& text) {
    std::smatch m;
    if (!FindIn(RiderPatterns::Get().P6, text, m))
        return 0.0f;
    std::string number = m.str(1);
    // Accepts a decimal comma: "1,5" with the unit "t" becomes 1.5 and then 1500. Units not listed
    // below leave the number as kilograms, and a result of 0 means no weight was read.
    std::replace(number.begin(), number.end(), ',', '.');
    float value = 0.0f;
    if (!TryParseFloat(Trim(number), value))
        return 0.0f;
    const std::string unit = ToLower(m.str(2));
    if (unit == "t" || unit == "to" || unit == "tn" || unit == "ton" || unit == "tons" || unit == "tonelada" ||
        unit == "toneladas") {
        value *= 1000.0f;
    }
    return value;
}

bool MayNameTrussOrPipe(const std::string& line) {
    return ContainsNoCase(line, "truss") || ContainsNoCase(line, "pipe") || ContainsNoCase(line, "vara");
}

bool MayNameHoist(const std::string& line) { return ContainsNoCase(line, "motor") || ContainsNoCase(line, "hoist"); }

namespace {

// A hoist line that gives the weight before the motor word, with a
// multiplier and up to two words between: "2 x 1T chain hoist for LX1",
// "4 500kg motores para LX2", "2 x 1T motors". Groups: count, weight, rest.
// (The English "motors" counts only in this form: "4 motors 500kg" stays no
// hoist line.)
const std::regex& WeightFirstHoistPattern() {
    static const std::regex pattern = [] {
        std::regex re;
        // The locale must be set before assign, since imbue discards any compiled expression. The
        // classic locale keeps matching independent of the global one.
        re.imbue(std::locale::classic());
        // In "2 x 1,5T chain hoist for LX1" the groups are "2", "1,5T" and " for LX1", with
        // "chain" taken by the optional words. The \b after the unit stops "t" from matching the
        // start of a word such as "truss".
        re.assign(
            R"(^\s*(?:[-*]\s*)?(\d+)(?:\s*[xX]\s*|\s+)(\d+(?:[\.,]\d+)?\s*(?:kg|kgs|kilos?|t|tn|ton|tons|toneladas?)\b)\s*(?:[a-z-]+\s+){0,2}(?:motor(?:es|s)?|hoists?)\b(.*)$)",
            std::regex::ECMAScript | std::regex::icase | std::regex::optimize);
        return re;
    }();
    return pattern;
}

}  // namespace

// True means only that the shape fits; ParseHoistLine can still refuse the line for its count,
// weight or position.
bool LooksLikeHoistLine(const std::string& line) {
    return MayNameHoist(line) &&
           (MatchesWhole(RiderPatterns::Get().P7, line) || MatchesWhole(WeightFirstHoistPattern(), line));
}

std::optional<HoistRequest> ParseHoistLine(const std::string& line, const std::string& defaultPosition) {
    const RiderPatterns& p = RiderPatterns::Get();
    std::smatch m;
    if (!MayNameHoist(line))
        return std::nullopt;
    std::string rest;
    float capacity = 0.0f;
    // Both patterns hold the count in group 1, but here the weight is sought within the rest of
    // the line, while the weight-first form has it in a group of its own.
    if (MatchesWhole(p.P7, line, m)) {
        rest = m.str(2);
        capacity = ParseWeightKg(rest);
    } else if (MatchesWhole(WeightFirstHoistPattern(), line, m)) {
        capacity = ParseWeightKg(m.str(2));
        rest = m.str(3);
    } else {
        return std::nullopt;
    }
    int count = 0;
    if (!TryParseInt(m.str(1), count) || count < 1)
        return std::nullopt;
    // Written as a negation so that NaN is refused along with zero and negative weights.
    if (!(capacity > 0.0f))
        return std::nullopt;
    std::string position = defaultPosition;
    std::smatch target;
    // A target named in the line wins over `defaultPosition`. It is normalised before the tests
    // below, so every floor wording is caught by the single "FLOOR" comparison.
    if (FindIn(p.P8, rest, target))
        position = target.str(1);
    position = NormalizePositionName(position);
    if (position.empty())
        position = "LX";
    if (position == "FLOOR")
        return std::nullopt;
    return HoistRequest{count, capacity, position};
}

}  // namespace rider
