#include "core/layouts/legend_rows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>

#include "core/base/text_utils.h"

namespace {

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

std::uint64_t Fnv1a(std::string_view bytes) {
    std::uint64_t hash = kFnvOffset;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= kFnvPrime;
    }
    return hash;
}

std::uint64_t Fnv1a(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    const char bytes[4] = {static_cast<char>(bits & 0xff), static_cast<char>((bits >> 8) & 0xff),
                           static_cast<char>((bits >> 16) & 0xff), static_cast<char>((bits >> 24) & 0xff)};
    return Fnv1a(std::string_view(bytes, 4));
}

void Combine(std::uint64_t& seed, std::uint64_t value) {
    seed ^= value + 0x9e3779b9ULL + (seed << 6) + (seed >> 2);
}

// Byte offsets where UTF-8 code points start, plus the text's length.
std::vector<std::size_t> CodePointStarts(const std::string& text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            starts.push_back(i);
        }
    }
    starts.push_back(text.size());
    return starts;
}

}  // namespace

std::uint64_t ComputeLegendRowsHash(const std::vector<LegendRow>& rows, bool showChannelColumn) {
    std::uint64_t seed = rows.size();
    for (const LegendRow& row : rows) {
        Combine(seed, Fnv1a(row.typeName));
        Combine(seed, Fnv1a(row.displayName));
        Combine(seed, Fnv1a(row.count));
        Combine(seed, Fnv1a(row.channelCount.value_or(-1)));
        Combine(seed, Fnv1a(row.modelKey));
        Combine(seed, Fnv1a(row.colorHex.value_or(std::string())));
        Combine(seed, Fnv1a(row.showBottomSymbol ? 1 : 0));
        Combine(seed, Fnv1a(row.showFrontSymbol ? 1 : 0));
        Combine(seed, Fnv1a(row.showSideSymbol ? 1 : 0));
    }
    Combine(seed, Fnv1a(showChannelColumn ? 1 : 0));
    return seed;
}

std::pair<std::string, std::string> FitLegendTypeText(ILegendTextMeasurer& measurer, const std::string& text,
                                                      double limit, double fallbackPixels, double scale) {
    if (!(limit > 0.0)) {
        limit = scale > 0.0 ? std::max(0.0, static_cast<double>(std::lround(fallbackPixels / scale))) : 0.0;
    }
    if (!(limit > 0.0)) {
        return {};
    }
    if (measurer.Width(text) <= limit) {
        return {text, std::string()};
    }
    const std::vector<std::size_t> starts = CodePointStarts(text);
    const std::size_t length = starts.size() - 1;
    std::string first;
    for (std::size_t i = length; i-- > 1;) {
        if (text[starts[i]] != ' ') {
            continue;
        }
        std::string prefix = text.substr(0, starts[i]);
        if (!prefix.empty() && measurer.Width(prefix) <= limit) {
            first = std::move(prefix);
            break;
        }
    }
    if (first.empty()) {
        for (std::size_t n = 1; n <= length; ++n) {
            std::string prefix = text.substr(0, starts[n]);
            if (measurer.Width(prefix) > limit) {
                break;
            }
            first = std::move(prefix);
        }
    }
    if (first.empty() && length > 0) {
        first = text.substr(0, starts[1]);
    }
    const std::string_view rest = TrimAsciiWhitespace(std::string_view(text).substr(first.size()));
    return {first, std::string(rest)};
}
