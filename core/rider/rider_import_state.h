#pragma once
// The working state of one rider import, shared by the line grammar, the
// builders, the position geometry and the placing stages.

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/base/units.h"
#include "core/rider/rider_records.h"

class Logger;
struct MvrScene;

namespace rider {

// Coordinates typed in parentheses for a position or on a line (mm).
struct PositionCoordinates {
    bool hasX = false;
    bool hasY = false;
    bool hasZ = false;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    bool operator==(const PositionCoordinates&) const = default;
};

// A screen the item builder asks for (mm).
struct ScreenRequest {
    std::string name;
    std::string layer;
    std::string position;
    float width = 0.0f;
    float height = 0.0f;
};

// The x extent of one pipe at a position (mm).
struct PipeSpan {
    std::string position;
    float xStart = 0.0f;
    float xEnd = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Limits on what numbers from a rider may make the import do.
inline constexpr int kMaxRiderItemsPerLine = 1000;
inline constexpr int kMaxRiderLxExpansion = 99;
inline constexpr float kMaxRiderRunMm = 500000.0f;
inline constexpr std::size_t kMaxRiderCreatedObjects = 20000;

struct RiderImportState {
    explicit RiderImportState(MvrScene& s) : scene(s) {}

    MvrScene& scene;
    Logger* logger = nullptr;  // where warnings go; never null during an import
    bool layerByType = false;
    UnitSystem unitSystem = UnitSystem::Metric;
    std::string currentLayer;
    // Layer name -> key in the scene's layers, indexed once at the start.
    std::unordered_map<std::string, std::string> existingLayers;

    // Parse state.
    std::string currentPosition;
    bool sectionSeen = false;
    bool itemsAccepted = false;
    bool inRigging = false;
    bool inControl = false;
    bool pendingCountSet = false;
    int pendingCount = 0;
    // The text is the filter's output: the first line of each block is that
    // block's header, and "RIGGING" clears the current position.
    bool filteredText = false;
    bool atBlockStart = true;
    int lineNumber = 0;

    std::unordered_map<std::string, float> positionMarginOverrides;
    std::unordered_map<std::string, PositionCoordinates> positionCoordinates;

    std::optional<float> lastLxDepth;
    std::optional<float> lastLxHeight;
    std::optional<float> lastLxOrScreenDepth;
    std::optional<float> lastLxOrScreenHeight;
    std::optional<float> lastLxOrScreenLength;

    std::vector<std::string> newTrussUuids;
    std::vector<std::string> newFixtureUuids;
    std::vector<std::string> fixtureTypeOrder;
    std::vector<std::string> newHoistUuids;
    std::vector<HoistRequest> hoistRequests;
    std::vector<ScreenRequest> screenRequests;
    std::vector<PipeSpan> pipeSpans;
    std::unordered_set<std::string> pipePositions;

    // Objects created so far, against kMaxRiderCreatedObjects; the cut is
    // logged once.
    std::size_t createdObjects = 0;
    bool createdLimitLogged = false;
    bool lxLimitLogged = false;
    // True while another object may be created; logs the cut once.
    bool MayCreate();
};

// Adds an object uuid to the named layer of the import, creating the layer
// when missing (objects name their layer; the layer keeps no member list).
void AssignItemToImportLayer(RiderImportState& state, const std::string& layerName, const std::string& uuid,
                             const std::string& color = {});

// Logs "Rider import: line N skipped: <why>" at WARN.
void WarnRiderLine(const RiderImportState& state, const std::string& why);

}  // namespace rider
