#include "core/scene/key_color.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <locale>
#include <sstream>

RgbColor ColorFromKey(std::string_view key) {
    if (key.empty()) {
        key = "default";
    }
    std::uint32_t h = 0x811C9DC5u;
    for (const unsigned char byte : key) {
        h ^= byte;
        h *= 16777619u;
    }
    const double hue = static_cast<double>(h % 360u);
    const double value = static_cast<double>((h >> 16) & 255u) / 255.0 * 0.25 + 0.7;
    const double saturation = static_cast<double>((h >> 8) & 255u) / 255.0 * 0.35 + 0.55;

    const double chroma = saturation * value;
    const double sector = hue / 60.0;
    const double x = chroma * (1.0 - std::fabs(std::fmod(sector, 2.0) - 1.0));
    const double m = value - chroma;
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(sector)) {
        case 0: r = chroma; g = x; break;
        case 1: r = x; g = chroma; break;
        case 2: g = chroma; b = x; break;
        case 3: g = x; b = chroma; break;
        case 4: r = x; b = chroma; break;
        default: r = chroma; b = x; break;
    }
    return {static_cast<float>(r + m), static_cast<float>(g + m), static_cast<float>(b + m)};
}

bool ParseHexColor(std::string_view text, RgbColor& rgb) {
    if (text.size() != 7 || text[0] != '#') {
        return false;
    }
    std::istringstream in{std::string(text.substr(1))};
    in.imbue(std::locale::classic());
    unsigned long value = 0;
    if (!(in >> std::hex >> value)) {
        return false;
    }
    rgb = {static_cast<float>((value >> 16) & 255u) / 255.0f, static_cast<float>((value >> 8) & 255u) / 255.0f,
           static_cast<float>(value & 255u) / 255.0f};
    return true;
}

std::string FormatHexColor(const RgbColor& rgb) {
    int channel[3];
    for (int i = 0; i < 3; ++i) {
        const double clamped = std::clamp(static_cast<double>(rgb[i]), 0.0, 1.0);
        channel[i] = static_cast<int>(std::lround(clamped * 255.0));
    }
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", channel[0], channel[1], channel[2]);
    return text;
}

std::string DefaultFixtureTypeColorHex(std::string_view typeName) {
    std::string key = "type:";
    key += typeName;
    return FormatHexColor(ColorFromKey(key));
}
