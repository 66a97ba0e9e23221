/*
 * Recognises the forms a rider line can take and pulls out their counts, sizes, positions and
 * descriptions. Most functions stand alone: they take one line, test its shape and answer with
 * false, None or the unchanged line when it does not fit, so a caller can try one form after
 * another. The shared steps are the count clean-up, which ReadScreenLine runs before matching a
 * count, and the position patterns from RiderPatterns. Text is handled as UTF-8 bytes, so lengths
 * are in bytes and accented letters are several bytes long. RiderLineNotes keeps the tally of
 * lines that led to nothing.
 */
#include "core/rider/rider_line_forms.h"

#include <algorithm>
#include <regex>
#include <string_view>

#include "core/base/text_utils.h"
#include "core/rider/rider_items.h"
#include "core/rider/rider_patterns.h"
#include "core/rider/rider_position_names.h"

namespace rider {
namespace {

// Words that name a section, found inside a word as the rider writes it
// ("iluminación", "microfonía", "audiovisual").
constexpr std::string_view kOtherWords[] = {"sonido",      "audio",   "monitor", "microfon",   "video",
                                            "realizacion", "control", "sound",   "microphone", "backline"};
// These are stems, searched for inside a word: "ilumin" stops before the ending that may carry an
// accent, so it is found in "iluminacion" and "iluminación" alike.
constexpr std::string_view kLightingWords[] = {"ilumin", "robotica", "convencion", "lighting"};
constexpr std::string_view kRiggingWord = "rigging";

// Words a heading may hold beside its section words.
constexpr std::string_view kJoiningWords[] = {"de",
                                              "del",
                                              "la",
                                              "las",
                                              "el",
                                              "los",
                                              "y",
                                              "e",
                                              "and",
                                              "of",
                                              "the",
                                              "pa",
                                              "p.a",
                                              "p.a.",
                                              "equipment",
                                              "equipo",
                                              "equipos",
                                              "equipamiento",
                                              "system",
                                              "systems",
                                              "sistema",
                                              "sistemas",
                                              "section",
                                              "seccion",
                                              "secci\xC3\xB3n",
                                              "list",
                                              "lista",
                                              "listado",
                                              "requirements",
                                              "requerimientos",
                                              "rig",
                                              "general",
                                              "fixtures",
                                              "aparatos",
                                              "plot",
                                              "pantalla",
                                              "pantallas",
                                              "screen",
                                              "screens",
                                              "led",
                                              "proyeccion",
                                              "proyecci\xC3\xB3n"};

bool Contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

bool NamesAny(std::string_view word, const std::string_view* begin, const std::string_view* end) {
    return std::any_of(begin, end, [&](std::string_view stem) { return Contains(word, stem); });
}

bool IsOtherWord(std::string_view w) { return NamesAny(w, std::begin(kOtherWords), std::end(kOtherWords)); }
bool IsLightingWord(std::string_view w) { return NamesAny(w, std::begin(kLightingWords), std::end(kLightingWords)); }
bool IsRiggingWord(std::string_view w) { return Contains(w, kRiggingWord); }
bool IsHeadingWord(std::string_view w) { return IsOtherWord(w) || IsLightingWord(w) || IsRiggingWord(w); }
// Compared as a whole word, unlike the section stems; a search inside words would find "la" in
// "plasma" and let prose pass as a heading.
bool IsJoiningWord(std::string_view w) {
    return std::find(std::begin(kJoiningWords), std::end(kJoiningWords), w) != std::end(kJoiningWords);
}

bool IsAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The words of a text in lower case: runs of ASCII letters, digits, "." and
// the bytes of non-ASCII characters. Words of punctuation only (a dash, a
// bullet written as a UTF-8 sign) are left out.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    const auto finish = [&] {
        // Digits count here as well as letters. Bytes from 0xC3 up to 0xE1 lead accented and other
        // non-ASCII letters, while a bullet or a long dash starts with 0xE2 and its later bytes
        // lie below 0xC0, so a word made only of such signs is dropped. An empty word is dropped
        // too, which makes runs of separators harmless.
        const bool hasLetter = std::any_of(word.begin(), word.end(), [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return IsAsciiAlnum(b) || (b >= 0xC3 && b < 0xE2);
        });
        if (hasLetter)
            words.push_back(word);
        word.clear();
    };
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (IsAsciiAlnum(b) || c == '.' || b >= 0x80) {
            word += static_cast<char>(core::LowerAscii(c));
        } else {
            finish();
        }
    }
    // The last word has no separator after it to close it.
    finish();
    return words;
}

// The line without a leading section number ("2.", "3)", "1.2 ").
std::string WithoutSectionNumber(const std::string& line) {
    std::size_t i = 0;
    while (i < line.size() && IsAsciiSpace(line[i]))
        ++i;
    const std::size_t start = i;
    bool dot = false;
    while (i < line.size() && ((line[i] >= '0' && line[i] <= '9') || line[i] == '.')) {
        dot = dot || line[i] == '.';
        ++i;
    }
    if (i == start)
        return line;
    // A closing bracket or a dot marks a section number: "3) Sonido" leaves " Sonido". A bare
    // number may be a count, so "12 Spot" comes back whole.
    if (i < line.size() && line[i] == ')') {
        ++i;
    } else if (!dot) {
        return line;
    }
    return line.substr(i);
}

}  // namespace

// Reads the heading by a vote of its words: a single word that is neither a section word nor a
// joining word makes the line no heading. Section words only set flags, and the order of the tests
// at the end decides between them.
SectionHeading ReadSectionHeading(const std::string& line, bool inControl) {
    const std::string numbered = WithoutSectionNumber(line);
    std::vector<std::string> words = Words(RemoveBracketedNotes(RemoveParenthesizedNotes(numbered)));
    // A line that is nothing but a note, such as "(RIGGING)", is empty once its notes are removed,
    // so its words are read with the note kept.
    if (words.empty())
        words = Words(numbered);
    bool other = false;
    bool control = false;
    bool rigging = false;
    bool lighting = false;
    for (const std::string& word : words) {
        if (!IsHeadingWord(word)) {
            if (!IsJoiningWord(word))
                return {};
            continue;
        }
        other = other || IsOtherWord(word);
        control = control || Contains(word, "control");
        rigging = rigging || IsRiggingWord(word);
        lighting = lighting || IsLightingWord(word);
    }
    // Other sections win over lighting: "Control de iluminación" sets both flags and must open a
    // control section, not a lighting one.
    if (other)
        return {SectionHeading::Other, control};
    // Under `inControl` a lighting word is passed over, so "Lighting & Rigging" falls through to
    // rigging and "Lighting" alone gives None.
    if (lighting && !inControl)
        return {SectionHeading::Lighting, false};
    if (rigging)
        return {SectionHeading::Rigging, false};
    // Joining words alone, as in "Lista de equipos", open nothing.
    return {};
}

// Walks over the bullet, the digits and the sign by index, then joins the text up to the last
// digit to the text after the sign: "- 12x Spot" becomes "- 12 Spot", with the bullet kept.
std::string WithoutCountMultiplier(const std::string& line) {
    std::size_t i = 0;
    while (i < line.size() && IsAsciiSpace(line[i]))
        ++i;
    if (i < line.size() && (line[i] == '-' || line[i] == '*')) {
        ++i;
        while (i < line.size() && IsAsciiSpace(line[i]))
            ++i;
    }
    const std::size_t digits = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9')
        ++i;
    if (i == digits)
        return line;
    const std::size_t countEnd = i;
    while (i < line.size() && IsAsciiSpace(line[i]))
        ++i;
    std::size_t after = i;
    // The index moves past the sign by its length in bytes: one for "x", two for the UTF-8 "×". If
    // it does not move there is no multiplier.
    if (i < line.size() && (line[i] == 'x' || line[i] == 'X'))
        after = i + 1;
    else if (line.compare(i, 2, "\xC3\x97") == 0)  // "×"
        after = i + 2;
    // White space must follow the sign, or a size such as "6x3 m" and a word such as "xenon" after
    // a count would lose their "x".
    if (after == i || after >= line.size() || !IsAsciiSpace(line[after]))
        return line;
    while (after < line.size() && IsAsciiSpace(line[after]))
        ++after;
    if (after == line.size())
        return line;
    return line.substr(0, countEnd) + " " + line.substr(after);
}

std::string WithoutLeadingMultiplier(const std::string& name) {
    for (std::string_view sign : {std::string_view("x "), std::string_view("X "), std::string_view("\xC3\x97 ")}) {
        // The strict size test leaves a name that is only the sign as it is, rather than making it
        // empty. At most one sign is removed.
        if (name.size() > sign.size() && name.compare(0, sign.size(), sign) == 0)
            return Trim(name.substr(sign.size()));
    }
    return name;
}

// The size only decides whether the line qualifies; the numbers read here are dropped, and the
// text keeps the size as written.
bool ReadScreenLine(const std::string& line, int& count, std::string& text) {
    if (!ContainsNoCase(line, "screen") && !ContainsNoCase(line, "pantalla"))
        return false;
    float width = 0.0f;
    float height = 0.0f;
    if (!ParseScreenSize(line, width, height))
        return false;
    const std::string plain = WithoutCountMultiplier(line);
    std::string_view number;
    std::string_view rest;
    if (MayBeCountLine(plain) && MatchCountAndText(plain, number, rest)) {
        int n = 0;
        // A count that does not parse rejects the line, where BuildFixtureLine would fall back to
        // a default.
        if (!TryParseInt(number, n))
            return false;
        count = n;
        text = Trim(std::string(rest));
        // Both outputs are already written by now, so the caller must not use them after a false.
        return !text.empty();
    }
    count = 1;
    text = Trim(plain);
    // Without a count the bullet is still in front of the text and has to be taken off here.
    if (!text.empty() && (text[0] == '-' || text[0] == '*'))
        text = Trim(text.substr(1));
    return !text.empty();
}

bool ReadPositionHeading(const std::string& line, std::string& word) {
    const std::string text = Trim(line);
    // The limits are in bytes, after trimming. A first digit means a count, so a line such as "4
    // Spot:" is left to the item forms.
    if (text.size() < 2 || text.size() > 120 || text.back() != ':' || (text[0] >= '0' && text[0] <= '9'))
        return false;
    const RiderPatterns& patterns = RiderPatterns::Get();
    // A position given in parentheses names the heading's position.
    for (std::size_t open = text.find('('); open != std::string::npos; open = text.find('(', open + 1)) {
        const std::size_t close = text.find(')', open);
        if (close == std::string::npos)
            break;
        const std::string inside = Trim(text.substr(open + 1, close - open - 1));
        // The whole note must be a position; a remark in parentheses is passed over and the next
        // pair is tried.
        if (MatchesWhole(patterns.P5, inside)) {
            word = inside;
            return true;
        }
    }
    // Otherwise a position word that stands as a word of its own.
    const std::string bare = RemoveParenthesizedNotes(text);
    // The iterators point into `bare`, so it has to outlive the loop. A match that touches an
    // ASCII letter or digit on either side is part of a longer word, and the search goes on to the
    // next one.
    for (auto it = std::sregex_iterator(bare.begin(), bare.end(), patterns.P2); it != std::sregex_iterator(); ++it) {
        const std::size_t at = static_cast<std::size_t>(it->position(0));
        const std::size_t end = at + static_cast<std::size_t>(it->length(0));
        const bool startsWord = at == 0 || !IsAsciiAlnum(static_cast<unsigned char>(bare[at - 1]));
        const bool endsWord = end >= bare.size() || !IsAsciiAlnum(static_cast<unsigned char>(bare[end]));
        if (startsWord && endsWord) {
            word = it->str(1);
            return true;
        }
    }
    return false;
}

// Splits at the match of P8: what precedes it becomes `before`, which may be empty, and its first
// group is the target. Notes are ignored when the target is tested but are still passed on to
// ExtractTargetPosition.
bool SplitForPosition(const std::string& text, std::string& before, std::string& position) {
    std::smatch m;
    if (!FindIn(RiderPatterns::Get().P8, text, m))
        return false;
    const std::string target = Trim(m.str(1));
    if (!MatchesWhole(RiderPatterns::Get().P5, Trim(RemoveBracketedNotes(RemoveParenthesizedNotes(target)))))
        return false;
    position = ExtractTargetPosition(target);
    before = Trim(m.prefix().str());
    return !position.empty();
}

// One pattern fixes the count, the length in metres and the piece word; the remaining text is then
// taken apart in steps, first the maker, then the target, and what is left joins the description.
// The order matters, since a maker's note would otherwise stand between the piece and its target.
bool ReadPieceRunLine(const std::string& line, PieceRunLine& run) {
    static const std::regex pattern(
        R"(^\s*(?:[-*]\s*)?(\d+)\s+(?:[xX]\s+)?(\d+(?:[\.,]\d+)?)\s*(?:m|metros?|meters?)\s+(truss|pipes?|varas?)\b\s*(.*)$)",
        std::regex::ECMAScript | std::regex::icase);
    std::smatch m;
    if (!std::regex_match(line, m, pattern))
        return false;
    // Cleared so that nothing from an earlier line stays; a number that fails to parse below
    // therefore leaves a partly filled run with a false result.
    run = PieceRunLine{};
    std::string length = m.str(2);
    std::replace(length.begin(), length.end(), ',', '.');
    float metres = 0.0f;
    if (!TryParseInt(m.str(1), run.count) || !TryParseFloat(length, metres))
        return false;
    // "2,5" is read as 2.5 and becomes 2500 mm.
    run.lengthMm = metres * 1000.0f;
    const std::string word = m.str(3);
    // The pattern admits truss, pipe and vara only, so whatever is not a truss is a pipe.
    run.pipe = !ContainsNoCase(word, "truss");
    std::string rest = Trim(m.str(4));
    std::string maker;
    if (const std::size_t open = rest.find('('); open != std::string::npos) {
        const std::size_t close = rest.find(')', open);
        if (close != std::string::npos) {
            const std::string inside = Trim(rest.substr(open + 1, close - open - 1));
            // A position in parentheses is not a maker and stays in the text for the target
            // search. Just the first pair is looked at.
            if (!MatchesWhole(RiderPatterns::Get().P5, inside)) {
                maker = inside;
                // The space keeps the words on both sides of the removed note from running
                // together.
                rest = Trim(rest.substr(0, open) + " " + rest.substr(close + 1));
            }
        }
    }
    std::smatch target;
    std::string name;
    std::string note;
    // A target given with "for" comes before a position word at the end of the line, and the text
    // is cut back to what stands before it.
    if (FindIn(RiderPatterns::Get().P8, rest, target)) {
        run.target = Trim(target.str(1));
        rest = Trim(target.prefix().str());
    } else if (SplitTrailingPosition(rest, name, note)) {
        run.target = note.empty() ? name : name + " " + note;
    }
    // Notes still left are dropped from the description; the maker was saved beforehand.
    rest = Trim(RemoveBracketedNotes(RemoveParenthesizedNotes(rest)));
    run.description = Trim(maker + (maker.empty() || rest.empty() ? "" : " ") + rest);
    return true;
}

// Takes the first word up to white space or a colon, lowers it and drops its final dots, so
// "Tel.:" is compared as "tel". The word alone is not enough: "web" may also begin an ordinary
// line.
bool IsContactLine(const std::string& line) {
    std::string text = Trim(line);
    if (!text.empty() && (text[0] == '-' || text[0] == '*'))
        text = Trim(text.substr(1));
    std::size_t end = 0;
    while (end < text.size() && !IsAsciiSpace(text[end]) && text[end] != ':')
        ++end;
    std::string first;
    for (std::size_t i = 0; i < end; ++i)
        first += static_cast<char>(core::LowerAscii(text[i]));
    while (!first.empty() && first.back() == '.')
        first.pop_back();
    static constexpr std::string_view kContactWords[] = {"contact", "contacts",  "contacto", "contactos", "tel",
                                                         "phone",   "telephone", "telefono", "mobile",    "movil",
                                                         "email",   "e-mail",    "mail",     "web",       "website"};
    if (std::find(std::begin(kContactWords), std::end(kContactWords), first) == std::end(kContactWords))
        return false;
    // The word is followed by a colon, or the line holds an address.
    const bool colon = end < text.size() && text.find_first_not_of(' ', end) != std::string::npos &&
                       text[text.find_first_not_of(' ', end)] == ':';
    return colon || text.find('@') != std::string::npos;
}

// Counts control bytes other than the usual white space. Bytes of 0x80 and above count as visible,
// so text in any 8-bit encoding or UTF-8 passes; empty input has nothing visible and gives false.
bool HasReadableText(const std::string& bytes) {
    std::size_t controls = 0;
    bool visible = false;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0x7F || (b < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v'))
            ++controls;
        else if (!IsAsciiSpace(c))
            visible = true;
    }
    // Text has at most a stray control character (a NUL an editor left);
    // random bytes have one in every nine.
    return visible && (controls <= 1 || controls * 20 <= bytes.size());
}

void RiderLineNotes::NotUnderstood(int lineNumber, const std::string& line) {
    // Counted before the early return, so the total stays right when no more lines are kept.
    ++notUnderstood;
    if (firstNotUnderstood.size() >= kKeptLines)
        return;
    std::string shown = Trim(line);
    if (shown.size() > 80) {
        // 77 bytes and the three dots make 80. If the byte at the cut continues a UTF-8 character,
        // the cut moves back to that character's first byte, so the whole character is left out
        // instead of half of it.
        std::size_t end = 77;
        while (end > 0 && (static_cast<unsigned char>(shown[end]) & 0xC0) == 0x80)
            --end;
        shown = shown.substr(0, end) + "...";
    }
    firstNotUnderstood.emplace_back(lineNumber, std::move(shown));
}

// Adds the other record's totals in full, but takes its lines only while there is room, after the
// lines already held here.
void RiderLineNotes::Add(const RiderLineNotes& other) {
    skippedBySection += other.skippedBySection;
    for (const auto& [number, line] : other.firstNotUnderstood) {
        if (firstNotUnderstood.size() < kKeptLines)
            firstNotUnderstood.emplace_back(number, line);
    }
    notUnderstood += other.notUnderstood;
}

}  // namespace rider
