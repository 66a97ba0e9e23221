/*
 * Derives stable colours from key texts and converts colours between floats, bytes and "#RRGGBB"
 * texts. ParseHexColor reduces a text to six characters, lets the reader named by the rule turn
 * them into one number and splits its low 24 bits into bytes. NormalizeHexColor joins that to
 * FormatHexColor, while DefaultFixtureTypeColorHex sends a hashed colour through ToRgbBytes to the
 * same writer. No state is kept between calls, so equal input gives equal colours.
 */
#include "core/scene/key_color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/base/text_utils.h"

RgbColor ColorFromKey(std::string_view key) {
    if (key.empty()) {
        key = "default";
    }
    std::uint32_t h = 0x811C9DC5u;
    // Bytes are taken as unsigned so that non-ASCII text hashes alike on platforms with signed and
    // unsigned char. The multiplication wraps modulo 2^32, as the hash needs.
    for (const unsigned char byte : key) {
        h ^= byte;
        h *= 16777619u;
    }
    const double hue = static_cast<double>(h % 360u);
    // One byte of the hash is mapped to a value of 0.7 to 0.95, the next lower one to a saturation
    // of 0.55 to 0.9, so no key gives a dark or grey colour.
    const double value = static_cast<double>((h >> 16) & 255u) / 255.0 * 0.25 + 0.7;
    const double saturation = static_cast<double>((h >> 8) & 255u) / 255.0 * 0.35 + 0.55;

    const double chroma = saturation * value;
    const double sector = hue / 60.0;
    // Converts HSV to RGB. At hue 210 the sector is 3.5 and x is half the chroma, so case 3 gives
    // blue the full chroma and green half; m then lifts all three so that the largest equals
    // value.
    const double x = chroma * (1.0 - std::fabs(std::fmod(sector, 2.0) - 1.0));
    const double m = value - chroma;
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(sector)) {
    case 0:
        r = chroma;
        g = x;
        break;
    case 1:
        r = x;
        g = chroma;
        break;
    case 2:
        g = chroma;
        b = x;
        break;
    case 3:
        g = x;
        b = chroma;
        break;
    case 4:
        r = x;
        b = chroma;
        break;
    // The hue is below 360, so this is sector 5 alone.
    default:
        r = chroma;
        b = x;
        break;
    }
    return {static_cast<float>(r + m), static_cast<float>(g + m), static_cast<float>(b + m)};
}

std::string DefaultFixtureTypeColorHex(std::string_view typeName) {
    // The prefix is hashed too, so a type and another key with the same text get separate hashes.
    std::string key = "type:";
    key += typeName;
    return core::FormatHexColor(core::ToRgbBytes(ColorFromKey(key)));
}

namespace core {

namespace {

// The hexadecimal digits from `at` on, up to the first other character.
std::uint32_t DigitsFrom(std::string_view digits, std::size_t at, std::size_t* end = nullptr) {
    std::uint32_t value = 0;
    // No overflow test is needed: the callers pass on at most the six characters that
    // ParseHexColor lets through, which is 24 bits.
    for (; at < digits.size() && HexDigitValue(digits[at]) >= 0; ++at) {
        value = value * 16 + static_cast<std::uint32_t>(HexDigitValue(digits[at]));
    }
    if (end) {
        *end = at;
    }
    return value;
}

std::optional<std::uint32_t> SixDigits(std::string_view digits) {
    std::size_t end = 0;
    const std::uint32_t value = DigitsFrom(digits, 0, &end);
    // Stopping before the end means that some character was not a digit.
    return end == digits.size() ? std::optional<std::uint32_t>(value) : std::nullopt;
}

// As `std::istream >> std::hex` reads an unsigned number in the classic
// locale.
std::optional<std::uint32_t> StreamNumber(std::string_view digits) {
    std::size_t at = 0;
    while (at < digits.size() && IsAsciiSpace(digits[at])) {
        ++at;
    }
    bool negative = false;
    if (at < digits.size() && (digits[at] == '+' || digits[at] == '-')) {
        negative = digits[at] == '-';
        ++at;
    }
    if (at + 1 < digits.size() && digits[at] == '0' && (digits[at + 1] == 'x' || digits[at + 1] == 'X')) {
        // The stream takes "0x" as the base's prefix, and then needs a digit.
        at += 2;
        if (at >= digits.size() || HexDigitValue(digits[at]) < 0) {
            return std::nullopt;
        }
    }
    std::size_t end = 0;
    const std::uint32_t value = DigitsFrom(digits, at, &end);
    if (end == at) {
        return std::nullopt;
    }
    // Unsigned negation wraps: "-00001" gives 0xFFFFFFFF, whose low 24 bits read as white.
    return negative ? 0u - value : value;
}

// Each pair as `std::strtol(pair, nullptr, 16)` reads it, 0 for a negative
// one; within two characters no "0x" prefix can be followed by a digit.
std::optional<std::uint32_t> PairNumbers(std::string_view digits) {
    std::uint32_t value = 0;
    for (std::size_t first = 0; first < digits.size(); first += 2) {
        const std::string_view pair = digits.substr(first, 2);
        std::size_t at = 0;
        while (at < pair.size() && IsAsciiSpace(pair[at])) {
            ++at;
        }
        bool negative = false;
        if (at < pair.size() && (pair[at] == '+' || pair[at] == '-')) {
            negative = pair[at] == '-';
            ++at;
        }
        std::size_t end = 0;
        const std::uint32_t number = DigitsFrom(pair, at, &end);
        if (end == at) {
            return std::nullopt;
        }
        // Each pair fills one byte, the first ending up highest: "f ", " 8" and "+1" give 15, 8
        // and 1, or 0x0F0801.
        value = value * 256 + (negative ? 0u : number);
    }
    return value;
}

}  // namespace

std::optional<RgbBytes> ParseHexColor(std::string_view text, HexColorRule rule) {
    // Declared outside the block because text becomes a view into it and is read until the end.
    std::string compact;
    if (rule.blanksDropped) {
        for (const char c : text) {
            if (!IsAsciiSpace(c)) {
                compact.push_back(c);
            }
        }
        text = compact;
    }
    if (!text.empty() && text.front() == '#') {
        // Only one "#" is removed; a second one counts among the six characters and makes the
        // digit readers fail or stop.
        text.remove_prefix(1);
    } else if (!rule.hashOptional) {
        return std::nullopt;
    }
    if (text.size() != 6) {
        return std::nullopt;
    }
    std::optional<std::uint32_t> value;
    switch (rule.digits) {
    case HexDigits::kSix:
        value = SixDigits(text);
        break;
    case HexDigits::kStreamNumber:
        value = StreamNumber(text);
        break;
    case HexDigits::kLeadingDigits:
        value = DigitsFrom(text, 0);
        break;
    case HexDigits::kPairs:
        value = PairNumbers(text);
        break;
    }
    if (!value) {
        return std::nullopt;
    }
    // The casts keep the low eight bits: 0x12ABFF splits into 0x12, 0xAB and 0xFF, and bits above
    // 24 drop out.
    return RgbBytes{static_cast<std::uint8_t>(*value >> 16), static_cast<std::uint8_t>(*value >> 8),
                    static_cast<std::uint8_t>(*value)};
}

std::string FormatHexColor(const RgbBytes& rgb) {
    // Room for the "#", six digits and the terminator.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb[0], rgb[1], rgb[2]);
    return text;
}

std::optional<std::string> NormalizeHexColor(std::string_view text, HexColorRule rule) {
    const std::optional<RgbBytes> rgb = ParseHexColor(text, rule);
    return rgb ? std::optional<std::string>(FormatHexColor(*rgb)) : std::nullopt;
}

RgbColor ToRgbColor(const RgbBytes& rgb) {
    return {static_cast<float>(rgb[0]) / 255.0f, static_cast<float>(rgb[1]) / 255.0f,
            static_cast<float>(rgb[2]) / 255.0f};
}

RgbBytes ToRgbBytes(const RgbColor& rgb) {
    RgbBytes bytes{};
    for (int i = 0; i < 3; ++i) {
        // Clamping first keeps the rounded number within a byte: 1.2 gives 255, and 0.5 gives
        // 127.5, rounded to 128.
        const double clamped = std::clamp(static_cast<double>(rgb[i]), 0.0, 1.0);
        bytes[i] = static_cast<std::uint8_t>(std::lround(clamped * 255.0));
    }
    return bytes;
}

}  // namespace core
