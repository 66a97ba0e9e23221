/*
 * Converts DMX addresses between slots, absolute numbers and texts. Read picks one reader per
 * form; the readers differ in where they cut the text and how strictly they take its numbers.
 * Reading and range checking are separate steps: the text "1.600" can come back as universe 1,
 * address 600, and InRange or FitsMvr then tells whether such a slot is usable.
 */
#include "core/scene/dmx_address.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "core/base/text_utils.h"

namespace core::dmx {

long long Absolute(const Slot& slot) {
    // The universe is widened before the subtraction and the product, so even INT_MAX does not
    // overflow. 2.101 gives 1 * 512 + 101 = 613.
    return (static_cast<long long>(slot.universe) - 1) * kUniverseSize + slot.address;
}

Slot FromAbsolute(long long absolute, int dmxBreak) {
    // The argument must be 1 or more: division truncates toward zero, so 0 would give the slot
    // 1.0, which is not InRange.
    return {static_cast<int>(1 + (absolute - 1) / kUniverseSize), static_cast<int>((absolute - 1) % kUniverseSize + 1),
            dmxBreak};
}

bool InRange(const Slot& slot) { return slot.universe >= 1 && slot.address >= 1 && slot.address <= kUniverseSize; }

// The last slot that fits is 4194304.511, whose absolute address is exactly INT_MAX.
bool FitsMvr(const Slot& slot) { return InRange(slot) && Absolute(slot) <= INT_MAX; }

std::string Format(const Slot& slot) { return std::to_string(slot.universe) + "." + std::to_string(slot.address); }

Slot WrapChannel(int universe, int channel) {
    if (channel < 1) {
        return {universe, 1};
    }
    if (channel > kUniverseSize) {
        // The sum is made in 64 bits and capped, so a universe near INT_MAX cannot overflow.
        // Universe 3 with channel 1024 gives 3 + 1023 / 512 = 4.
        const int64_t next = static_cast<int64_t>(universe) + (channel - 1) / kUniverseSize;
        return {static_cast<int>(std::min<int64_t>(next, INT_MAX)), 1};
    }
    return {universe, channel};
}

std::string FormatPatch(int universe, int channel) {
    if (universe < 1 || channel < 1) {
        return {};
    }
    return Format(WrapChannel(universe, channel));
}

namespace {

// A leading decimal integer after blanks and tabs, with an optional sign;
// 0 without digits or beyond 32 bits.
int ReadLeadingInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        any = true;
        value = value * 10 + (text[i] - '0');
        // Testing after each digit stops long before 64 bits could overflow. The limit is on the
        // magnitude, so "-2147483648" also gives 0.
        if (value > INT_MAX) {
            return 0;
        }
    }
    if (!any) {
        return 0;
    }
    return static_cast<int>(negative ? -value : value);
}

// A whole integer, 0 when the text is not one.
int ReadWholeInt(std::string_view text) {
    int value = 0;
    return TryParseInt(text, value) ? value : 0;
}

// The copy gives the piece a terminator of its own; a view into a longer text has none at its end.
int ReadPrefix(std::string_view text) { return ReadDecimalPrefix(std::string(text).c_str()); }

Slot ReadTable(std::string_view text) {
    const size_t dot = text.find('.');
    if (dot == std::string_view::npos) {
        return {0, 0};
    }
    // The second part runs to the end of the text, but reading stops at a further dot: "1.2.3"
    // gives 1.2.
    return {ReadLeadingInt(text.substr(0, dot)), ReadLeadingInt(text.substr(dot + 1))};
}

Slot ReadPatchText(std::string_view text) {
    const size_t dot = text.find('.');
    if (dot == std::string_view::npos) {
        return {0, 0};
    }
    // Here "1.2.3" gives 1.0, because "2.3" is not a whole integer.
    return {ReadWholeInt(text.substr(0, dot)), ReadWholeInt(text.substr(dot + 1))};
}

Slot ReadPatchDialog(std::string_view text) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        // Without a further dot the piece ends at the text's end, and start then becomes size + 1,
        // which ends the loop. "1..5" yields the pieces "1" and "5".
        const size_t dot = std::min(text.find('.', start), text.size());
        if (dot > start) {
            pieces.push_back(text.substr(start, dot - start));
        }
        start = dot + 1;
    }
    return {pieces.size() > 0 ? ReadWholeInt(pieces[0]) : 0, pieces.size() > 1 ? ReadWholeInt(pieces[1]) : 0};
}

Slot ReadExportCheck(std::string_view text) {
    const std::string_view t = TrimAsciiWhitespace(text);
    if (t.find('.') != std::string_view::npos) {
        return ReadPatchText(t);
    }
    int absolute = 0;
    if (!TryParseInt(t, absolute) || absolute < 1) {
        return {0, 0};
    }
    return FromAbsolute(absolute);
}

Slot ReadMvrAddress(std::string_view text) {
    const size_t dot = text.find('.');
    if (dot == std::string_view::npos) {
        const int absolute = ReadPrefix(text);
        return absolute >= 1 ? FromAbsolute(absolute) : Slot{0, 0};
    }
    return {ReadPrefix(text.substr(0, dot)), ReadPrefix(text.substr(dot + 1))};
}

Slot ReadGdtfOffset(std::string_view text) {
    const std::string_view t = TrimAsciiWhitespace(text);
    const size_t dot = t.find('.');
    Slot slot{1, 1};
    if (dot == std::string_view::npos) {
        int offset = 0;
        // A bare offset is not carried into further universes: "600" stays universe 1, address
        // 600, and Absolute still gives 600.
        return TryParseInt(t, offset) ? Slot{1, offset} : slot;
    }
    // Both parts count or neither does. The universe may already be stored when the address fails,
    // so "3.x" has to return a fresh 1.1.
    if (!TryParseInt(t.substr(0, dot), slot.universe) || !TryParseInt(t.substr(dot + 1), slot.address)) {
        return {1, 1};
    }
    return slot;
}

Slot ReadViewUniverse(std::string_view text) {
    const size_t dot = text.find('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {0, 0};
    }
    long long number = 0;
    for (size_t i = 0; i < dot; ++i) {
        const char ch = text[i];
        if (ch < '0' || ch > '9') {
            return {0, 0};
        }
        number = number * 10 + (ch - '0');
        // The limit also keeps the number within int for the cast below, however many digits
        // follow.
        if (number > 1000000000) {  // no universe is that large
            return {0, 0};
        }
    }
    return {static_cast<int>(number), 0};
}

}  // namespace

Slot Read(std::string_view text, Form form) {
    switch (form) {
    case Form::Table:
        return ReadTable(text);
    case Form::PatchText:
        return ReadPatchText(text);
    case Form::PatchDialog:
        return ReadPatchDialog(text);
    case Form::ExportCheck:
        return ReadExportCheck(text);
    case Form::MvrAddress:
        return ReadMvrAddress(text);
    case Form::GdtfOffset:
        return ReadGdtfOffset(text);
    case Form::ViewUniverse:
        return ReadViewUniverse(text);
    }
    // Every enumerator returns above, so only a value outside the enumeration gets here.
    return {0, 0};
}

std::string PatchTextOfMvrAddress(std::string_view text) {
    if (text.find('.') != std::string_view::npos) {
        return std::string(text);
    }
    const int absolute = ReadPrefix(text);
    // "613" becomes "2.101".
    return absolute >= 1 ? Format(FromAbsolute(absolute)) : std::string();
}

}  // namespace core::dmx
