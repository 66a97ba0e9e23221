/*
 * Decides which symbol pictures a legend row shows and reduces a row list to one number. Each
 * field is hashed on its own by Fnv1a, then folded into a running seed by Combine.
 */
#include "core/layouts/legend_rows.h"

#include <string_view>

namespace {

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

std::uint64_t Fnv1a(std::string_view bytes) {
    std::uint64_t hash = kFnvOffset;
    // Reading bytes as unsigned keeps UTF-8 values above 127 from being sign-extended into the
    // upper hash bits.
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= kFnvPrime;
    }
    return hash;
}

std::uint64_t Fnv1a(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    // The low byte comes first whatever the machine's byte order: 5 becomes 05 00 00 00, and -1
    // becomes four ff bytes.
    const char bytes[4] = {static_cast<char>(bits & 0xff), static_cast<char>((bits >> 8) & 0xff),
                           static_cast<char>((bits >> 16) & 0xff), static_cast<char>((bits >> 24) & 0xff)};
    return Fnv1a(std::string_view(bytes, 4));
}

// Mixing in the shifted seed makes the result depend on the order of the calls, not just on the
// values.
void Combine(std::uint64_t& seed, std::uint64_t value) { seed ^= value + 0x9e3779b9ULL + (seed << 6) + (seed >> 2); }

}  // namespace

bool LegendRowShowsColumn(const LegendRow& row, std::size_t column) {
    return column == 0 ? row.showBottomSymbol : column == 1 ? row.showFrontSymbol : row.showSideSymbol;
}

std::uint64_t ComputeLegendRowsHash(const std::vector<LegendRow>& rows, bool showChannelColumn) {
    std::uint64_t seed = rows.size();
    for (const LegendRow& row : rows) {
        Combine(seed, Fnv1a(row.typeName));
        Combine(seed, Fnv1a(row.displayName));
        Combine(seed, Fnv1a(row.count));
        // An absent count enters as -1, which keeps it apart from a count of 0.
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
