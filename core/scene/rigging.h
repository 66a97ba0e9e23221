#pragma once
// Rigging loads per hanging position: each position's rounded total (items
// plus extra weight), its split over the hoists of the position, and the
// extra weights per position kept as JSON text in the setting
// "rigging_position_extra_weights_v1". Weights are kilograms in single
// precision.

#include <map>
#include <optional>
#include <string>
#include <vector>

struct MvrScene;
struct Support;

inline constexpr const char* kRiggingExtraWeightsSetting = "rigging_position_extra_weights_v1";
inline constexpr const char* kUnassignedPosition = "Unassigned";

enum class PositionExtraWeightSource {
    Manual,           // entered by the user
    AutoUnvalidated,  // not entered by the user and not yet validated
};

// The extra rigging weight of one hanging position.
struct PositionExtraWeight {
    float weightKg = 0.0f;
    PositionExtraWeightSource source = PositionExtraWeightSource::Manual;

    bool operator==(const PositionExtraWeight&) const = default;
};

// Maps keyed by position key (see PositionNameOrUnassigned), in byte order.
using PositionExtraWeights = std::map<std::string, PositionExtraWeight>;
using PositionKgMap = std::map<std::string, float>;

// The position key of an item: its position name unchanged, or "Unassigned"
// when it is empty.
std::string PositionNameOrUnassigned(const std::string& positionName);

// How a position is shown to the user (the tables' Hang Pos, the rigging
// pane's rows): its name, blank where the file gives the position no name
// (an item that names a position the file does not declare: the name then
// is the position's own UUID).
std::string ShownPositionName(const std::string& position, const std::string& positionName);

// Per position: the weights of every fixture, truss and support plus the
// extra kilograms, with five percent added and rounded up to a multiple of
// 5 kg; 0 for totals of 0 or less.
PositionKgMap ComputeRoundedPositionTotals(const MvrScene& scene, const PositionKgMap& extraKg);

// Sets `loadKg` of every hoist at each position that one of the listed
// supports hangs from: shares of the share table for 2 to 8 hoists in one
// line, else equal shares, each rounded up to a multiple of 5 kg. Positions
// without hoists, without a total or with a total of 0 or less keep their
// loads; UUIDs that name no support are ignored. Pushes no undo step.
void ComputeHoistLoadShares(MvrScene& scene, const std::vector<std::string>& supportUuids,
                            const PositionKgMap& roundedTotals);

// Per number of hoists standing in one line (2 to 8), the percentage of the
// position's total that each hoist carries, in order along the line. Each
// row sums to 100 and reads the same from both ends.
using HoistLoadShareTable = std::map<int, std::vector<int>>;

// The row of the share table for that many hoists; nullptr for any other
// count. The table is built once, on first use. Safe on any thread.
const std::vector<int>* FindHoistLoadShares(int hoistCount);

// The supports whose position key equals `positionKey`, in the order of the
// scene's support map.
std::vector<const Support*> CollectHoistsAtPosition(const MvrScene& scene, const std::string& positionKey);
std::vector<Support*> CollectHoistsAtPosition(MvrScene& scene, const std::string& positionKey);

// Reads the setting text leniently: absent, empty, malformed or non-object
// text gives an empty map; members that are not objects are skipped. Never
// throws.
PositionExtraWeights ParsePositionExtraWeights(const std::optional<std::string>& text);

// Compact JSON text, members in byte order, e.g.
// {"LX1":{"source":"manual","valueKg":25.0}}.
std::string SerializePositionExtraWeights(const PositionExtraWeights& weights);

// The weights without their source, every entry whatever its source or sign.
PositionKgMap PositionExtraWeightsToKg(const PositionExtraWeights& weights);
