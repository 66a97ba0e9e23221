/*
 * Turns item weights into hoist loads in two steps: ComputeRoundedPositionTotals sums and rounds
 * per position key, then ComputeHoistLoadShares splits those totals over the hoists under the same
 * key. The totals must be computed first and passed in. Both steps build keys with
 * PositionNameOrUnassigned, so items without a position name meet under one key. The extra weights
 * travel from setting text through ParsePositionExtraWeights and PositionExtraWeightsToKg into the
 * totals. Of the scene, only the loadKg of supports is written.
 */
#include "core/scene/rigging.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "core/base/uuid_utils.h"
#include "core/scene/scene_types.h"

namespace {

using Vec3 = std::array<float, 3>;

// Exact multiples of 5 stay as they are and anything above moves up: 25 gives 25, 26 gives 30.
float RoundUpToFive(float value) {
    if (value <= 0.0f) {
        return 0.0f;
    }
    return std::ceil(value / 5.0f) * 5.0f;
}

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

float Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

float Length(const Vec3& a) { return std::sqrt(Dot(a, a)); }

// Distance in millimetres of point offset `p` (relative to the line origin)
// from the line through the origin along `d`. Computed in double so that
// hoists exactly in line along any direction pass, not only along an axis.
double DistanceFromLine(const Vec3& p, const Vec3& d) {
    const double px = p[0], py = p[1], pz = p[2];
    const double dx = d[0], dy = d[1], dz = d[2];
    // The cross product of p and d has the length |p| |d| sin(angle), so dividing by |d| leaves
    // the perpendicular distance. For p = (3, 4, 0) and d = (10, 0, 0), cz is -40 and the result
    // 4. The direction needs no normalising but must not have zero length.
    const double cx = py * dz - pz * dy;
    const double cy = pz * dx - px * dz;
    const double cz = px * dy - py * dx;
    const double dLen = std::sqrt(dx * dx + dy * dy + dz * dz);
    return std::sqrt(cx * cx + cy * cy + cz * cz) / dLen;
}

// Hoists closer than this to the first one do not fix the line direction.
constexpr float kSamePlaceMm = 0.001f;
// Hoists within this distance of the line still count as standing in it:
// it absorbs the rounding of placements read from the six-digit text form
// of scene files, and is far below any real rigging offset.
constexpr double kInLineToleranceMm = 0.1;

// One body serves the const and the mutable overload. The pointers refer into scene.supports and
// stay valid until that support is erased. An unordered map gives no useful order, so
// ShareOverHoists sorts the hoists itself.
template <typename SceneT, typename SupportPtr>
std::vector<SupportPtr> CollectHoists(SceneT& scene, const std::string& positionKey) {
    std::vector<SupportPtr> result;
    for (auto& [uuid, support] : scene.supports) {
        if (PositionNameOrUnassigned(support.positionName) == positionKey) {
            result.push_back(&support);
        }
    }
    return result;
}

// Needs at least one hoist, because the first one is the origin for all distances and projections.
void ShareOverHoists(std::vector<Support*>& hoists, float total) {
    const Vec3 p0 = hoists.front()->transform.o;
    std::optional<Vec3> direction;
    for (std::size_t i = 1; i < hoists.size(); ++i) {
        // The first hoist that stands clearly apart from the origin hoist fixes the line. If none
        // does, direction stays empty and the group counts as being in line.
        const Vec3 d = Sub(hoists[i]->transform.o, p0);
        if (Length(d) > kSamePlaceMm) {
            direction = d;
            break;
        }
    }

    const std::vector<int>* row = nullptr;
    bool inLine = true;
    // Two hoists are in line by nature, so the test starts at three.
    if (hoists.size() >= 3 && direction) {
        for (std::size_t j = 1; j < hoists.size(); ++j) {
            if (DistanceFromLine(Sub(hoists[j]->transform.o, p0), *direction) > kInLineToleranceMm) {
                inLine = false;
                break;
            }
        }
    }
    // A single hoist has no row in the table, so it falls through to the equal split below and
    // carries the whole rounded total.
    if (inLine) {
        row = FindHoistLoadShares(static_cast<int>(hoists.size()));
    }

    if (row) {
        // Without a direction all hoists stand within kSamePlaceMm of the first, so an arbitrary
        // axis will do for the sort.
        const Vec3 axis = direction.value_or(Vec3{1.0f, 0.0f, 0.0f});
        std::vector<std::pair<float, Support*>> order;
        order.reserve(hoists.size());
        for (Support* hoist : hoists) {
            // The projection is not divided by the axis length, since only its order matters.
            // Hoists on the far side of the first one get negative values. Which end comes first
            // depends on the map order, but the rows are symmetric, so the shares come out the
            // same.
            order.emplace_back(Dot(Sub(hoist->transform.o, p0), axis), hoist);
        }
        // Only the projection is compared, so hoists at equal positions keep their collected order
        // and pointer values never decide.
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t k = 0; k < order.size(); ++k) {
            // Each share is rounded up by itself, so the loads can add up to more than the total:
            // 200 kg on three hoists gives 38, 124 and 38, stored as 40, 125 and 40.
            const float share = static_cast<float>((*row)[k]) / 100.0f * total;
            order[k].second->loadKg = RoundUpToFive(share);
        }
        return;
    }

    // For example, 200 kg on three hoists out of line gives 66.7, stored as 70 on each.
    const float share = RoundUpToFive(total / static_cast<float>(hoists.size()));
    for (Support* hoist : hoists) {
        hoist->loadKg = share;
    }
}

}  // namespace

std::string PositionNameOrUnassigned(const std::string& positionName) {
    return positionName.empty() ? std::string(kUnassignedPosition) : positionName;
}

std::string ShownPositionName(const std::string& position, const std::string& positionName) {
    if (positionName.empty() || positionName == position) {
        return positionName == position ? std::string() : positionName;
    }
    // Comparing the normalised forms also catches a UUID spelled differently in the two texts. The
    // test for empty keeps an ordinary name, which yields no UUID, from matching a position that
    // yields none either.
    const std::string asUuid = NormalizeUuid(positionName);
    return !asUuid.empty() && asUuid == NormalizeUuid(position) ? std::string() : positionName;
}

PositionKgMap ComputeRoundedPositionTotals(const MvrScene& scene, const PositionKgMap& extraKg) {
    PositionKgMap totals;
    for (const auto& [uuid, fixture] : scene.fixtures) {
        totals[PositionNameOrUnassigned(fixture.positionName)] += fixture.weightKg;
    }
    for (const auto& [uuid, truss] : scene.trusses) {
        totals[PositionNameOrUnassigned(truss.positionName)] += truss.weightKg;
    }
    for (const auto& [uuid, support] : scene.supports) {
        totals[PositionNameOrUnassigned(support.positionName)] += support.weightKg;
    }
    // A position that has extra weight but no items still gets an entry here, and a negative extra
    // weight lowers the sum.
    for (const auto& [key, kg] : extraKg) {
        totals[PositionNameOrUnassigned(key)] += kg;
    }
    for (auto& [key, total] : totals) {
        // The margin is applied once, to the finished sum and before rounding: 110 kg becomes
        // 115.5 and then 120.
        total = total <= 0.0f ? 0.0f : RoundUpToFive(total * 0.05f + total);
    }
    return totals;
}

void ComputeHoistLoadShares(MvrScene& scene, const std::vector<std::string>& supportUuids,
                            const PositionKgMap& roundedTotals) {
    // The set makes each position count once, however many of its supports are listed. The split
    // then covers all hoists of that position, not just the listed ones.
    std::set<std::string> positions;
    for (const auto& uuid : supportUuids) {
        const auto it = scene.supports.find(uuid);
        if (it != scene.supports.end()) {
            positions.insert(PositionNameOrUnassigned(it->second.positionName));
        }
    }
    for (const auto& key : positions) {
        std::vector<Support*> hoists = CollectHoistsAtPosition(scene, key);
        const auto total = roundedTotals.find(key);
        if (hoists.empty() || total == roundedTotals.end() || total->second <= 0.0f) {
            continue;
        }
        ShareOverHoists(hoists, total->second);
    }
}

const std::vector<int>* FindHoistLoadShares(int hoistCount) {
    static const HoistLoadShareTable table = {
        {2, {50, 50}},
        {3, {19, 62, 19}},
        {4, {13, 37, 37, 13}},
        {5, {10, 28, 24, 28, 10}},
        {6, {8, 23, 19, 19, 23, 8}},
        {7, {7, 19, 15, 18, 15, 19, 7}},
        {8, {6, 16, 14, 14, 14, 14, 16, 6}},
    };
    // The table is static and const, so the returned row can be kept without copying it.
    const auto it = table.find(hoistCount);
    return it == table.end() ? nullptr : &it->second;
}

std::vector<const Support*> CollectHoistsAtPosition(const MvrScene& scene, const std::string& positionKey) {
    return CollectHoists<const MvrScene, const Support*>(scene, positionKey);
}

std::vector<Support*> CollectHoistsAtPosition(MvrScene& scene, const std::string& positionKey) {
    return CollectHoists<MvrScene, Support*>(scene, positionKey);
}

PositionExtraWeights ParsePositionExtraWeights(const std::optional<std::string>& text) {
    PositionExtraWeights result;
    if (!text || text->empty()) {
        return result;
    }
    // With exceptions turned off, a syntax error comes back as a discarded value, which the next
    // test catches.
    const nlohmann::json root = nlohmann::json::parse(*text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        return result;
    }
    for (const auto& [name, value] : root.items()) {
        if (!value.is_object()) {
            continue;
        }
        // The defaults stay where a member is missing or of the wrong type, so an object without a
        // numeric valueKg is still kept, as 0 kg. Any source text other than "auto_unvalidated"
        // reads as Manual.
        PositionExtraWeight entry;
        const auto kg = value.find("valueKg");
        if (kg != value.end() && kg->is_number()) {
            // Out-of-range numbers saturate instead of overflowing the float.
            const double v = kg->get<double>();
            entry.weightKg =
                static_cast<float>(std::clamp(v, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
        }
        const auto source = value.find("source");
        if (source != value.end() && source->is_string() &&
            source->get_ref<const std::string&>() == "auto_unvalidated") {
            entry.source = PositionExtraWeightSource::AutoUnvalidated;
        }
        result[name] = entry;
    }
    return result;
}

std::string SerializePositionExtraWeights(const PositionExtraWeights& weights) {
    nlohmann::json root = nlohmann::json::object();
    for (const auto& [key, entry] : weights) {
        // A braced list of pairs that each start with a string becomes a JSON object, not an
        // array.
        root[key] = {
            {"source", entry.source == PositionExtraWeightSource::AutoUnvalidated ? "auto_unvalidated" : "manual"},
            {"valueKg", static_cast<double>(entry.weightKg)},
        };
    }
    // A position name that is not valid UTF-8 is written with replacement
    // characters rather than failing the whole setting.
    return root.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

PositionKgMap PositionExtraWeightsToKg(const PositionExtraWeights& weights) {
    PositionKgMap result;
    for (const auto& [key, entry] : weights) {
        result[key] = entry.weightKg;
    }
    return result;
}
