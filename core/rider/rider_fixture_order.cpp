/*
 * Orders one position's fixtures, then hands each to a placer callback at an evenly spaced x with
 * a shared y, z and depth. The import state decides between listing order and mirrored type order,
 * and supplies the span, margin overrides, depth and height; it is only read here. Both orderings
 * return a new list of the same length with null entries last, so a null takes up a slot in the
 * spacing but is not passed to the placer.
 */
#include "core/rider/rider_fixture_order.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <unordered_map>

#include "core/config/config_manager.h"
#include "core/rider/rider_import_state.h"
#include "core/rider/rider_position_geometry.h"
#include "core/scene/scene_types.h"

namespace rider {

std::vector<Fixture*> SymmetricTypeOrder(const std::vector<Fixture*>& fixtures) {
    std::vector<std::string> types;  // in order of first appearance
    std::unordered_map<std::string, std::size_t> counts;
    std::unordered_map<std::string, std::deque<Fixture*>> queues;
    std::vector<Fixture*> nulls;
    for (Fixture* fixture : fixtures) {
        if (!fixture) {
            nulls.push_back(fixture);
            continue;
        }
        if (counts[fixture->typeName]++ == 0)
            types.push_back(fixture->typeName);
        queues[fixture->typeName].push_back(fixture);
    }
    std::vector<std::string> centre;
    for (const std::string& type : types) {
        // A type with an odd count gives one fixture to the centre, which leaves an even count to
        // split between the sides: 3 S and 2 W hang S W S W S. When several types are odd, their
        // single fixtures stand side by side in the middle.
        if (counts[type] % 2 == 1) {
            centre.push_back(type);
            --counts[type];
        }
    }
    std::size_t placed = 0;
    for (const auto& [type, queue] : queues)
        placed += queue.size();
    // Without any non-null fixture this is 0, so the loop below does not run and its modulo by the
    // number of types cannot divide by zero.
    const std::size_t half = (placed - centre.size()) / 2;
    std::vector<std::string> left;
    // Every count is even now and they sum to twice `half`, so each pass over
    // the types takes at least one and the loop ends.
    for (std::size_t i = 0; left.size() < half; ++i) {
        const std::string& type = types[i % types.size()];
        if (counts[type] > 0) {
            left.push_back(type);
            // One fixture is for this slot, the other for its mirror slot on the right.
            counts[type] -= 2;
        }
    }
    std::vector<std::string> sequence = left;
    sequence.insert(sequence.end(), centre.begin(), centre.end());
    sequence.insert(sequence.end(), left.rbegin(), left.rend());
    std::vector<Fixture*> ordered;
    ordered.reserve(fixtures.size());
    for (const std::string& type : sequence) {
        // Each type occurs in the sequence as often as its queue is long, so front() does not meet
        // an empty queue.
        auto& queue = queues[type];
        ordered.push_back(queue.front());
        queue.pop_front();
    }
    // A null entry has no type: it keeps an empty slot at the end.
    ordered.insert(ordered.end(), nulls.begin(), nulls.end());
    return ordered;
}

bool ListingOrderLess(const RiderImportState& state, const std::string& a, const std::string& b) {
    const auto index = [&](const std::string& uuid) {
        const auto found = state.fixtureCreationIndex.find(uuid);
        return found == state.fixtureCreationIndex.end() ? std::numeric_limits<std::size_t>::max() : found->second;
    };
    const std::size_t ia = index(a);
    const std::size_t ib = index(b);
    if (ia != ib)
        return ia < ib;
    return a < b;
}

std::vector<Fixture*> SortByListingOrder(const RiderImportState& state, const std::vector<Fixture*>& fixtures) {
    std::vector<Fixture*> sorted = fixtures;
    // A null entry has no uuid: it keeps an empty slot at the end.
    std::stable_sort(sorted.begin(), sorted.end(), [&state](const Fixture* a, const Fixture* b) {
        // Nulls sort after the rest and two nulls compare equal, which keeps this a valid strict
        // weak ordering.
        if (!a || !b)
            return a && !b;
        return ListingOrderLess(state, a->uuid, b->uuid);
    });
    return sorted;
}

void PlaceFixturesAlongPosition(const RiderImportState& state, const std::string& position,
                                const std::vector<Fixture*>& fixtures, const FixturePlacer& placer) {
    if (fixtures.empty())
        return;
    const std::vector<Fixture*> ordered = state.repeatedDescriptionPositions.count(position)
                                              ? SortByListingOrder(state, fixtures)
                                              : SymmetricTypeOrder(fixtures);
    const std::size_t n = ordered.size();
    float a, b, y, z, depth;
    const PositionSpan* span = FindKnownSpan(state, position);
    const bool known = span != nullptr;
    if (known) {
        const float margin = GetPositionMargin(state.positionMarginOverrides, ConfigManager::Get(), position);
        // A span from -5000 to 5000 with a margin of 500 puts four fixtures at -4500, -1500, 1500
        // and 4500.
        a = span->x0 + margin;
        b = span->x1 - margin;
        y = span->y;
        z = span->z;
        depth = span->depth;
    } else {
        // Half the width of n - 1 gaps of 500 mm: four fixtures run from -750 to 750.
        a = -static_cast<float>(n - 1) * 250.0f;
        b = static_cast<float>(n - 1) * 250.0f;
        y = ImportPositionDepth(state, position);
        z = ImportPositionHeight(state, position);
        depth = 400.0f;
    }
    // A single fixture goes to the middle; the spacing formula below would divide by n - 1 = 0.
    if (n == 1) {
        if (ordered[0])
            placer(ordered[0], known ? (a + b) / 2.0f : 0.0f, y, z, depth);
        return;
    }
    for (std::size_t j = 0; j < n; ++j) {
        if (ordered[j])
            placer(ordered[j], a + static_cast<float>(j) * (b - a) / static_cast<float>(n - 1), y, z, depth);
    }
}

}  // namespace rider
