/*
 * Works out height, depth and margin in mm for a named hang position, names hoists after their
 * position and place, and sorts fixtures into rows. Bridges take their own settings, scaled by
 * 1000, while SCREEN and BACKDROP are derived from the last values the caller passes in, or else
 * from a search through the bridge settings. AssignHoistIdentities groups hoists by normalised
 * position, sorts each group and writes the numbered names into the hoists in place. Nothing is
 * remembered between calls.
 */
#include "core/rider/rider_position_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "core/base/text_utils.h"
#include "core/config/config_manager.h"
#include "core/rider/rider_position_names.h"
#include "core/scene/scene_types.h"

namespace rider {
namespace {

float BridgeSetting(const ConfigManager& settings, int bridge, const char* suffix) {
    return settings.GetFloat("rider_lx" + std::to_string(bridge) + suffix);
}

// The first bridge setting from 6 down to 1 that `accept` takes, else bridge 1's
// when `fallBackToFirst`, else nothing.
template <typename Accept>
std::optional<float> SearchBridges(const ConfigManager& settings, const char* suffix, Accept accept,
                                   bool fallBackToFirst) {
    // Counting down lets the highest-numbered accepted bridge win: with usable values on bridges 2
    // and 4 only, bridge 4's is returned.
    for (int bridge = 6; bridge >= 1; --bridge) {
        const float value = BridgeSetting(settings, bridge, suffix);
        if (accept(value))
            return value;
    }
    if (fallBackToFirst)
        return BridgeSetting(settings, 1, suffix);
    return std::nullopt;
}

bool SameXThenUuid(const Support& a, const Support& b) { return a.transform.o[0] == b.transform.o[0]; }

}  // namespace

int BridgeNumber(const std::string& name) {
    if (name.size() < 2 || name.compare(0, 2, "LX") != 0)
        return 0;
    int n = 0;
    // The text after "LX" must parse to 1 through 6. "LX7" gives 0, which the callers' `if` treats
    // as "not a bridge".
    if (!TryParseInt(std::string_view(name).substr(2), n) || n < 1 || n > 6)
        return 0;
    return n;
}

float GetPositionHeight(const ConfigManager& settings, std::optional<float> lastLxHeight,
                        std::optional<float> lastLxOrScreenHeight, const std::string& position) {
    if (const int bridge = BridgeNumber(position))
        return BridgeSetting(settings, bridge, "_height") * 1000.0f;
    const auto positive = [](float v) { return v > 0.0f; };
    // A screen hangs 500 mm below the last LX height. Without one, the search takes the
    // highest-numbered bridge with a positive height, so a setting of 7.5 gives 7500 - 500 = 7000;
    // with no such bridge the height is 0.
    if (position == "SCREEN") {
        if (lastLxHeight)
            return *lastLxHeight - 500.0f;
        const auto found = SearchBridges(settings, "_height", positive, false);
        return found ? *found * 1000.0f - 500.0f : 0.0f;
    }
    if (position == "BACKDROP") {
        if (lastLxOrScreenHeight)
            return *lastLxOrScreenHeight;
        if (lastLxHeight)
            return *lastLxHeight;
        const auto found = SearchBridges(settings, "_height", positive, false);
        return found ? *found * 1000.0f : 0.0f;
    }
    return 0.0f;
}

float GetPositionDepth(const ConfigManager& settings, std::optional<float> lastLxDepth,
                       std::optional<float> lastLxOrScreenDepth, const std::string& position) {
    if (const int bridge = BridgeNumber(position))
        return BridgeSetting(settings, bridge, "_pos") * 1000.0f;
    // Depths may be negative, so the search accepts any non-zero value rather than only positive
    // ones. The dereference relies on the `true` argument: bridge 1's value is then returned even
    // when it is 0, so the result is never empty. A setting of -2 gives -2000 + 1000 = -1000.
    const auto searched = [&] {
        const auto found = SearchBridges(
            settings, "_pos", [](float v) { return v != 0.0f; }, true);
        return *found * 1000.0f + 1000.0f;
    };
    if (position == "SCREEN")
        return lastLxDepth ? *lastLxDepth + 1000.0f : searched();
    // Prefers the last LX or screen depth, so that a backdrop lands 1000 mm beyond a screen when
    // the caller passes the screen's depth.
    if (position == "BACKDROP") {
        if (lastLxOrScreenDepth)
            return *lastLxOrScreenDepth + 1000.0f;
        return lastLxDepth ? *lastLxDepth + 1000.0f : searched();
    }
    return 0.0f;
}

float GetPositionMargin(const std::unordered_map<std::string, float>& positionMarginOverrides,
                        const ConfigManager& settings, const std::string& position) {
    // An override is found by the exact position string and returned unscaled, so it must already
    // be in the unit of the result, unlike the bridge setting below.
    if (const auto it = positionMarginOverrides.find(position); it != positionMarginOverrides.end())
        return it->second;
    if (const int bridge = BridgeNumber(position))
        return BridgeSetting(settings, bridge, "_margin") * 1000.0f;
    return 200.0f;
}

// Equal x values fall back to the uuid because std::sort does not keep the order of ties; without
// it, hoists at the same x could swap numbers.
bool HoistAcrossLess(const Support& a, const Support& b) {
    if (!SameXThenUuid(a, b))
        return a.transform.o[0] < b.transform.o[0];
    return a.uuid < b.uuid;
}

bool HoistInDepthLess(const Support& a, const Support& b) {
    if (a.transform.o[1] != b.transform.o[1])
        return a.transform.o[1] < b.transform.o[1];
    if (a.transform.o[0] != b.transform.o[0])
        return a.transform.o[0] < b.transform.o[0];
    return a.uuid < b.uuid;
}

// Compares as a number, not as text, so "LX 9" sorts before "LX 10". Names without a blank, such
// as "LX3", all get key 0 and tie.
int LxOrderKey(const std::string& text) {
    const auto blank = text.find_last_of(' ');
    if (blank == std::string::npos)
        return 0;
    int n = 0;
    return TryParseInt(std::string_view(text).substr(blank + 1), n) ? n : 0;
}

bool LxOrderLess(const std::string& a, const std::string& b) { return LxOrderKey(a) < LxOrderKey(b); }

// With `firstUnnumbered` the labels run "SF L", "SF L 2", "SF L 3"; otherwise they start at "PA L
// 1". `index` counts from 1.
std::string MakeHoistLabel(const std::string& prefix, int index, bool firstUnnumbered) {
    if (firstUnnumbered && index == 1)
        return prefix;
    return prefix + " " + std::to_string(index);
}

namespace {

void SetHoistName(Support& hoist, std::string name) {
    // The copy has to come before the move on the next line, which leaves `name` unspecified.
    hoist.motorName = name;
    hoist.name = std::move(name);
}

void SortAcross(std::vector<Support*>& hoists) {
    std::sort(hoists.begin(), hoists.end(), [](const Support* a, const Support* b) { return HoistAcrossLess(*a, *b); });
}

// Takes the list by value, so sorting does not disturb the caller's order. Entries must not be
// null, since the comparison dereferences them.
void NameInOrder(std::vector<Support*> hoists, const std::string& prefix) {
    SortAcross(hoists);
    for (std::size_t i = 0; i < hoists.size(); ++i)
        SetHoistName(*hoists[i], prefix + " " + std::to_string(i + 1));
}

}  // namespace

void NameHoistsBySide(std::vector<Support*> hoists, const std::string& leftPrefix, const std::string& rightPrefix,
                      bool firstUnnumbered) {
    std::vector<Support*> left;
    std::vector<Support*> right;
    for (Support* hoist : hoists) {
        // x = 0 counts as left. Both sides are numbered by rising x: hoists at -4000, -3000 and
        // 3000 become L 1, L 2 and R 1.
        if (hoist)
            (hoist->transform.o[0] <= 0.0f ? left : right).push_back(hoist);
    }
    SortAcross(left);
    SortAcross(right);
    for (std::size_t i = 0; i < left.size(); ++i)
        SetHoistName(*left[i], MakeHoistLabel(leftPrefix, static_cast<int>(i + 1), firstUnnumbered));
    for (std::size_t i = 0; i < right.size(); ++i)
        SetHoistName(*right[i], MakeHoistLabel(rightPrefix, static_cast<int>(i + 1), firstUnnumbered));
}

void AssignHoistIdentities(const std::vector<Support*>& hoists) {
    std::map<std::string, std::vector<Support*>> lxGroups;
    std::vector<Support*> sides, screen, backdrop, sidefill, pa, rest;
    for (Support* hoist : hoists) {
        // Dropping nulls here is what lets the grouping and sorting below dereference every
        // pointer.
        if (!hoist)
            continue;
        const std::string position = NormalizePositionName(hoist->positionName);
        if (IsLxNumberName(position))
            lxGroups[position].push_back(hoist);
        else if (position == "LX SIDES")
            sides.push_back(hoist);
        else if (position == "SCREEN")
            screen.push_back(hoist);
        else if (position == "BACKDROP")
            backdrop.push_back(hoist);
        else if (position == "SIDEFILL")
            sidefill.push_back(hoist);
        else if (position == "PA" || position == "P.A.")
            pa.push_back(hoist);
        else
            rest.push_back(hoist);
    }
    for (auto& [name, group] : lxGroups)
        NameInOrder(group, name);
    std::vector<Support*> left, right;
    for (Support* hoist : sides)
        (hoist->transform.o[0] <= 0.0f ? left : right).push_back(hoist);
    const auto depthLess = [](const Support* a, const Support* b) { return HoistInDepthLess(*a, *b); };
    // Side hoists are numbered by depth first, then x, unlike the other groups, which run along x.
    std::sort(left.begin(), left.end(), depthLess);
    std::sort(right.begin(), right.end(), depthLess);
    for (std::size_t i = 0; i < left.size(); ++i)
        SetHoistName(*left[i], "SIDE L " + std::to_string(i + 1));
    for (std::size_t i = 0; i < right.size(); ++i)
        SetHoistName(*right[i], "SIDE R " + std::to_string(i + 1));
    NameInOrder(screen, "SCR");
    NameInOrder(backdrop, "BACKDROP");
    NameHoistsBySide(sidefill, "SF L", "SF R", true);
    NameHoistsBySide(pa, "PA L", "PA R", false);
    // Takes whatever matched no group above, including a bare "LX", which has no digits for
    // IsLxNumberName.
    NameInOrder(rest, "RP");
}

void SortFixturesByRow(std::vector<Fixture*>& fixtures) {
    // Rows are y values quantised to 0.001 mm; a stable sort on the integer
    // keys keeps the comparison a strict weak order for any input.
    const auto rowKey = [](const Fixture* f) {
        const double y = f->transform.o[1];
        // Infinities and NaN cannot be cast to an integer. Positive infinity sorts last; negative
        // infinity and NaN sort first.
        if (!std::isfinite(y))
            return y > 0 ? INT64_MAX : INT64_MIN;
        // Floor, not truncation, keeps the row around zero as wide as the others: -0.0005 gives
        // key -1 and 0.0005 gives 0, where a plain cast would give 0 for both.
        return static_cast<std::int64_t>(std::floor(y * 1000.0));
    };
    std::stable_sort(fixtures.begin(), fixtures.end(), [&](const Fixture* a, const Fixture* b) {
        const auto ka = rowKey(a);
        const auto kb = rowKey(b);
        if (ka != kb)
            return ka < kb;
        const float xa = a->transform.o[0];
        const float xb = b->transform.o[0];
        // Within a row a NaN x goes after every number, and two NaNs tie. A bare `<` would make
        // NaN tie with everything and break the ordering the sort requires.
        if (std::isnan(xa) || std::isnan(xb))
            return !std::isnan(xa) && std::isnan(xb);
        return xa < xb;
    });
}

}  // namespace rider
