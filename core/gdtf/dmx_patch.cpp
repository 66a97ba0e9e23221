#include "core/gdtf/dmx_patch.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <map>
#include <unordered_map>
#include <utility>

#include "core/gdtf/gdtf_cache.h"
#include "core/scene/scene_types.h"

namespace {

constexpr int64_t kUniverseSize = 512;

// The next free address and the boundary rule shared by both allocators.
class DmxCursor {
public:
    DmxCursor(int startUniverse, int startAddress)
        : universe_(std::max(startUniverse, 1)), address_(std::max(startAddress, 1)) {}

    // True when a block of that many channels, starting here, would run past
    // the universe's last channel.
    bool Overruns(int64_t channels) const { return address_ + channels - 1 > kUniverseSize; }

    void NextUniverse() {
        address_ = 1;
        ++universe_;
    }

    DmxSlot Place(int64_t channels) {
        if (Overruns(channels)) {
            NextUniverse();
        }
        const DmxSlot slot{static_cast<int>(universe_), static_cast<int>(address_)};
        address_ += channels;
        if (address_ > kUniverseSize) {
            NextUniverse();
        }
        return slot;
    }

private:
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

}  // namespace

std::string JoinSceneGdtfPath(const std::string& basePath, const std::string& gdtfReference) {
    if (gdtfReference.empty()) {
        return {};
    }
    if (basePath.empty()) {
        return gdtfReference;
    }
    return (std::filesystem::path(basePath) / std::filesystem::path(gdtfReference)).string();
}

void AutoPatchFixtures(MvrScene& scene, int startUniverse, int startAddress) {
    std::map<std::pair<std::string, std::string>, int> footprints;
    std::vector<PatchCandidate> candidates;
    for (const auto& [uuid, fixture] : scene.fixtures) {
        const std::string path = JoinSceneGdtfPath(scene.basePath, fixture.gdtfSpec);
        auto [known, inserted] = footprints.try_emplace({path, fixture.gdtfMode}, -1);
        if (inserted) {
            known->second = GetGdtfModeChannelCount(path, fixture.gdtfMode);
        }
        if (known->second < 1) {
            continue;
        }
        PatchCandidate candidate;
        candidate.uuid = uuid;
        candidate.channelCount = known->second;
        candidate.x = fixture.transform.o[0];
        candidate.y = fixture.transform.o[1];
        candidate.typeName = fixture.typeName;
        candidate.positionUuid = fixture.position;
        candidates.push_back(std::move(candidate));
    }

    std::unordered_map<std::string, float> positionY;
    for (const PatchCandidate& c : candidates) {
        if (!c.positionUuid.empty()) {
            auto [it, inserted] = positionY.try_emplace(c.positionUuid, c.y);
            if (!inserted) {
                it->second = std::min(it->second, c.y);
            }
        }
    }
    for (PatchCandidate& c : candidates) {
        c.positionY = c.positionUuid.empty() ? c.y : positionY[c.positionUuid];
    }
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

    DmxCursor cursor(startUniverse, startAddress);
    for (size_t first = 0; first < candidates.size();) {
        size_t end = first;
        int64_t totalChannels = 0;
        while (end < candidates.size() && candidates[end].positionUuid == candidates[first].positionUuid &&
               candidates[end].typeName == candidates[first].typeName) {
            totalChannels += candidates[end].channelCount;
            ++end;
        }
        if (totalChannels <= kUniverseSize && cursor.Overruns(totalChannels)) {
            cursor.NextUniverse();
        }
        for (size_t i = first; i < end; ++i) {
            const DmxSlot slot = cursor.Place(candidates[i].channelCount);
            scene.fixtures[candidates[i].uuid].address =
                std::to_string(slot.universe) + "." + std::to_string(slot.address);
        }
        first = end;
    }
}

std::vector<DmxSlot> AssignSequentialDmxAddresses(const std::vector<int>& footprints, int startUniverse,
                                                  int startAddress) {
    DmxCursor cursor(startUniverse, startAddress);
    std::vector<DmxSlot> slots;
    slots.reserve(footprints.size());
    for (const int footprint : footprints) {
        slots.push_back(cursor.Place(std::max(footprint, 1)));
    }
    return slots;
}

DmxSlot WrapDmxAddress(int universe, int channel) {
    if (channel < 1) {
        return {universe, 1};
    }
    if (channel > kUniverseSize) {
        const int64_t next = static_cast<int64_t>(universe) + (channel - 1) / kUniverseSize;
        return {static_cast<int>(std::min<int64_t>(next, INT_MAX)), 1};
    }
    return {universe, channel};
}

namespace {

int ReadLeadingInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        any = true;
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX) {
            return 0;
        }
    }
    if (!any) {
        return 0;
    }
    return static_cast<int>(negative ? -value : value);
}

}  // namespace

DmxSlot ParseDmxAddress(std::string_view text) {
    const size_t dot = text.find('.');
    if (text.empty() || dot == std::string_view::npos) {
        return {0, 0};
    }
    return {ReadLeadingInt(text.substr(0, dot)), ReadLeadingInt(text.substr(dot + 1))};
}
