/*
 * Assigns DMX start addresses, either to the fixtures of a scene or to a plain list of footprints.
 * Scene patching collects the fixtures with a known channel count, sorts them by hanging position,
 * type and place, cuts the sorted list into groups and writes the addresses back into the scene.
 * Both ways place their blocks through DmxCursor, so they share one rule for universe ends.
 * Footprints are cached for one patch run only.
 */
#include "core/gdtf/dmx_patch.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/gdtf/gdtf_cache.h"
#include "core/scene/scene_types.h"

namespace {

using core::dmx::kUniverseSize;

// The next free address and the boundary rule shared by both allocators.
class DmxCursor {
public:
    // Starts below 1 are raised to 1. An address past the universe's end is accepted, as the first
    // Place then moves on to the next universe.
    DmxCursor(int startUniverse, int startAddress)
        : universe_(std::max(startUniverse, 1)), address_(std::max(startAddress, 1)) {}

    // True when a block of that many channels, starting here, would run past
    // the universe's last channel.
    bool Overruns(int64_t channels) const { return address_ + channels - 1 > kUniverseSize; }

    void NextUniverse() {
        address_ = 1;
        ++universe_;
    }

    // Returns the block's start and moves the cursor behind it. With 512 channels per universe, 10
    // channels at address 510 would end at 519, so they go to address 1 of the next universe and
    // leave the cursor at 11. At address 503 they end exactly on 512 and stay, and the cursor
    // moves to the next universe.
    core::dmx::Slot Place(int64_t channels) {
        if (Overruns(channels)) {
            NextUniverse();
        }
        const core::dmx::Slot slot{static_cast<int>(universe_), static_cast<int>(address_)};
        address_ += channels;
        if (address_ > kUniverseSize) {
            NextUniverse();
        }
        return slot;
    }

private:
    // 64 bits wide, so that adding a whole group's channel sum can't overflow.
    int64_t universe_;
    int64_t address_;
};

struct PatchCandidate {
    std::string uuid;
    int channelCount = 0;
    float x = 0.0f;
    float y = 0.0f;
    std::string typeName;
    std::string positionUuid;
    float positionY = 0.0f;  // smallest y of the candidates on the position (own y without one)
};

// A run of sorted candidates on one hanging position and of one type: the
// candidates [first, end) and the sum of their footprints.
struct PatchGroup {
    std::size_t first = 0;
    std::size_t end = 0;
    int64_t totalChannels = 0;
};

}  // namespace

// An absolute reference replaces the base path, as the path operator does; a relative one is
// joined to it. An empty reference stays empty instead of naming the base folder.
std::string JoinSceneGdtfPath(const std::string& basePath, const std::string& gdtfReference) {
    if (gdtfReference.empty()) {
        return {};
    }
    if (basePath.empty()) {
        return gdtfReference;
    }
    return (std::filesystem::path(basePath) / std::filesystem::path(gdtfReference)).string();
}

namespace {

using FootprintCache = std::map<std::pair<std::string, std::string>, int>;

// The -1 only reserves the slot and is overwritten at once. Results below 1 are cached too, so a
// file that gives no channel count is asked for once per mode and run.
int FixtureFootprint(FootprintCache& footprints, const MvrScene& scene, const Fixture& fixture) {
    const std::string path = JoinSceneGdtfPath(scene.basePath, fixture.gdtfSpec);
    auto [known, inserted] = footprints.try_emplace({path, fixture.gdtfMode}, -1);
    if (inserted) {
        known->second = GetGdtfModeChannelCount(path, fixture.gdtfMode);
    }
    return known->second;
}

void PatchFixtures(MvrScene& scene, const std::unordered_set<std::string>* only, int startUniverse, int startAddress,
                   FootprintCache& footprints);

}  // namespace

void AutoPatchFixtures(MvrScene& scene, int startUniverse, int startAddress) {
    FootprintCache footprints;
    PatchFixtures(scene, nullptr, startUniverse, startAddress, footprints);
}

// Patches just the listed fixtures, starting behind the highest channel used by the rest; gaps
// lower down aren't filled.
void AutoPatchFixtures(MvrScene& scene, const std::vector<std::string>& uuids) {
    const std::unordered_set<std::string> only(uuids.begin(), uuids.end());
    FootprintCache footprints;
    // The first address after every channel the other fixtures already use.
    int64_t universe = 1;
    int64_t lastChannel = 0;
    for (const auto& [uuid, fixture] : scene.fixtures) {
        if (only.count(uuid)) {
            continue;
        }
        const core::dmx::Slot slot = core::dmx::Read(fixture.address, core::dmx::Form::Table);
        const int u = slot.universe;
        const int a = slot.address;
        if (u < 1 || a < 1) {
            continue;
        }
        // A fixture whose footprint is unknown still occupies its start address, so it counts as
        // one channel. One at address 101 with 20 channels ends at 120, which makes 121 the next
        // start.
        const int64_t end = static_cast<int64_t>(a) + std::max(FixtureFootprint(footprints, scene, fixture), 1) - 1;
        if (u > universe || (u == universe && end > lastChannel)) {
            universe = u;
            lastChannel = end;
        }
    }
    int64_t address = lastChannel + 1;
    if (address > kUniverseSize) {
        ++universe;
        address = 1;
    }
    // The step to the next universe can exceed the int range by one, hence the limit before the
    // cast.
    PatchFixtures(scene, &only, static_cast<int>(std::min<int64_t>(universe, INT_MAX)), static_cast<int>(address),
                  footprints);
}

namespace {

// A null `only` selects every fixture. Fixtures without a known footprint are left out and keep
// the address they have.
void PatchFixtures(MvrScene& scene, const std::unordered_set<std::string>* only, int startUniverse, int startAddress,
                   FootprintCache& footprints) {
    std::vector<PatchCandidate> candidates;
    for (const auto& [uuid, fixture] : scene.fixtures) {
        if (only && !only->count(uuid)) {
            continue;
        }
        const int footprint = FixtureFootprint(footprints, scene, fixture);
        if (footprint < 1) {
            continue;
        }
        PatchCandidate candidate;
        candidate.uuid = uuid;
        candidate.channelCount = footprint;
        candidate.x = fixture.transform.o[0];
        candidate.y = fixture.transform.o[1];
        candidate.typeName = fixture.typeName;
        candidate.positionUuid = fixture.position;
        candidates.push_back(std::move(candidate));
    }

    std::unordered_map<std::string, float> positionY;
    for (const PatchCandidate& c : candidates) {
        if (!c.positionUuid.empty()) {
            // All candidates on a position must share one y value. Sorting by their own values
            // could scatter them among other positions and split their group.
            auto [it, inserted] = positionY.try_emplace(c.positionUuid, c.y);
            if (!inserted) {
                it->second = std::min(it->second, c.y);
            }
        }
    }
    for (PatchCandidate& c : candidates) {
        c.positionY = c.positionUuid.empty() ? c.y : positionY[c.positionUuid];
    }
    // Position and type are compared before x and y, so that equal pairs end up next to each other
    // even when two positions share the same y. The uuid as last key settles ties, which makes the
    // patch independent of the order in which the scene's fixtures are iterated.
    std::sort(candidates.begin(), candidates.end(), [](const PatchCandidate& a, const PatchCandidate& b) {
        if (a.positionY != b.positionY) {
            return a.positionY < b.positionY;
        }
        if (a.positionUuid != b.positionUuid) {
            return a.positionUuid < b.positionUuid;
        }
        if (a.typeName != b.typeName) {
            return a.typeName < b.typeName;
        }
        if (a.x != b.x) {
            return a.x < b.x;
        }
        if (a.y != b.y) {
            return a.y < b.y;
        }
        return a.uuid < b.uuid;
    });

    std::vector<PatchGroup> groups;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // Comparing with the group's first member is enough, because sorting has put equal
        // positions and types side by side.
        if (groups.empty() || candidates[i].positionUuid != candidates[groups.back().first].positionUuid ||
            candidates[i].typeName != candidates[groups.back().first].typeName) {
            groups.push_back(PatchGroup{i, i, 0});
        }
        groups.back().end = i + 1;
        groups.back().totalChannels += candidates[i].channelCount;
    }

    DmxCursor cursor(startUniverse, startAddress);
    for (const PatchGroup& group : groups) {
        // A group that fits into one universe is kept whole: 12 fixtures of 10 channels at address
        // 400 would end at 519, so all start in the next universe. A larger group begins right
        // here and is divided between fixtures by Place.
        if (group.totalChannels <= kUniverseSize && cursor.Overruns(group.totalChannels)) {
            cursor.NextUniverse();
        }
        for (std::size_t i = group.first; i < group.end; ++i) {
            scene.fixtures[candidates[i].uuid].address = core::dmx::Format(cursor.Place(candidates[i].channelCount));
        }
    }
}

}  // namespace

// Keeps the order of the list and returns one slot per footprint. Values below 1 take one channel,
// so {10, 0, 5} from address 1 gives 1, 11 and 12.
std::vector<core::dmx::Slot> AssignSequentialDmxAddresses(const std::vector<int>& footprints, int startUniverse,
                                                          int startAddress) {
    DmxCursor cursor(startUniverse, startAddress);
    std::vector<core::dmx::Slot> slots;
    slots.reserve(footprints.size());
    for (const int footprint : footprints) {
        slots.push_back(cursor.Place(std::max(footprint, 1)));
    }
    return slots;
}
