#pragma once
// The rows a legend element draws (one per fixture type, after the legend's
// per-type settings), the hash that tells whether a new row list differs
// from the drawn one, and the split of a type name over two lines.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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

// A 64-bit hash of every field of every row, in order, and of whether the
// legend shows its channel column. Equal lists give equal hashes on every
// machine (FNV-1a of each field, combined in order).
std::uint64_t ComputeLegendRowsHash(const std::vector<LegendRow>& rows, bool showChannelColumn);

// Measures a text's width in page units with the legend's page font.
class ILegendTextMeasurer {
public:
    virtual ~ILegendTextMeasurer() = default;
    virtual double Width(const std::string& text) = 0;
};

// Splits a type name over at most two lines that fit `limit` (page units;
// when not above 0, the pixel width `fallbackPixels` divided by `scale`,
// rounded). The first line ends at the last blank that leaves a fitting
// line, else holds as many characters as fit, at least one; the second line
// is the rest, trimmed, and is not shortened further. Two empty lines when
// no width is left. Characters are UTF-8 code points.
std::pair<std::string, std::string> FitLegendTypeText(ILegendTextMeasurer& measurer, const std::string& text,
                                                      double limit, double fallbackPixels, double scale);
