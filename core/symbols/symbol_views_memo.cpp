/*
 * Builds a text key from a file digest, a mode and a scale, and keeps traced views under such
 * keys. A second map holds an insertion number per key, so code that adds or removes an entry must
 * change both maps.
 */
#include "core/symbols/symbol_views_memo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/base/file_hash.h"
#include "core/base/path_utils.h"

namespace {

float AxisLength(const std::array<float, 3>& axis) {
    return std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
}

}  // namespace

std::optional<std::string> SymbolViewsMemo::KeyFor(const std::string& gdtfPath, const Fixture& fixture) {
    if (gdtfPath.empty()) {
        return std::nullopt;
    }
    const std::optional<std::string> digest = ComputeFileSha256(PathFromUtf8(gdtfPath));
    if (!digest) {
        return std::nullopt;
    }
    // The views are captured without the fixture's rotation but with its
    // scale, to a tenth of a per mille.
    char scale[96];
    // The length of an axis does not change when the fixture is turned, so two fixtures differing
    // only in rotation share a key.
    std::snprintf(scale, sizeof(scale), "%.4f/%.4f/%.4f", AxisLength(fixture.transform.u),
                  AxisLength(fixture.transform.v), AxisLength(fixture.transform.w));
    return *digest + "|" + fixture.gdtfMode + "|" + scale;
}

// The pointer refers into the map, so a later Remember may drop or replace what it shows. A lookup
// does not renew the entry's age.
const std::vector<TracedSymbolView>* SymbolViewsMemo::Find(const std::string& key) const {
    const auto found = views_.find(key);
    return found == views_.end() ? nullptr : &found->second;
}

void SymbolViewsMemo::Remember(const std::string& key, std::vector<TracedSymbolView> views) {
    views_[key] = std::move(views);
    order_[key] = next_++;
    if (views_.size() <= kCapacity) {
        return;
    }
    std::vector<std::size_t> ages;
    ages.reserve(order_.size());
    for (const auto& [kept, age] : order_) {
        ages.push_back(age);
    }
    std::nth_element(ages.begin(), ages.begin() + ages.size() / 2, ages.end());
    // With 257 entries the cut is the age at index 128: the 128 older ones go and 129 stay, among
    // them the one just added, whose number is the highest.
    const std::size_t cut = ages[ages.size() / 2];
    for (auto it = order_.begin(); it != order_.end();) {
        if (it->second < cut) {
            views_.erase(it->first);
            it = order_.erase(it);
        } else {
            ++it;
        }
    }
}

void SymbolViewsMemo::Clear() {
    views_.clear();
    order_.clear();
}
