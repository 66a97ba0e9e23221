#pragma once
// The rows a legend element draws (one per fixture type, after the legend's
// per-type settings) and the hash that tells whether a new row list differs
// from the drawn one.

#include <cstdint>
#include <optional>
#include <cstddef>
#include <string>
#include <vector>

struct LegendRow {
    std::string typeName;
    std::string displayName;  // the custom name when set, else typeName
    std::int32_t count = 0;
    std::optional<std::int32_t> channelCount;
    std::string modelKey;
    std::optional<std::string> colorHex;  // "#RRGGBB"
    bool showBottomSymbol = true;
    bool showFrontSymbol = true;
    bool showSideSymbol = false;

    bool operator==(const LegendRow&) const = default;
};

// Whether the row shows its picture in symbol column 0 (bottom), 1 (front)
// or 2 (side).
bool LegendRowShowsColumn(const LegendRow& row, std::size_t column);

// A 64-bit hash of every field of every row, in order, and of whether the
// legend shows its channel column. Equal lists give equal hashes on every
// machine (FNV-1a of each field, combined in order).
std::uint64_t ComputeLegendRowsHash(const std::vector<LegendRow>& rows, bool showChannelColumn);
