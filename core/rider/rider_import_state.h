#pragma once
// The working state of one rider import, shared by the line grammar, the
// builders, the position geometry and the placing stages.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/base/units.h"
#include "core/dictionaries/dictionary_file.h"
#include "core/rider/rider_fixture_types.h"
#include "core/rider/rider_line_forms.h"
#include "core/rider/rider_records.h"

class Logger;
struct MvrScene;
struct Truss;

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

// The x extent of a position's trusses and pipes, found when the objects are
// placed (mm).
struct PositionSpan {
    float x0 = 0.0f;
    float x1 = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float depth = 400.0f;
    bool known = false;
};

// The area left and right of the stage where side fixtures and hoists go (mm).
struct SideBounds {
    float minX = -3500.0f;
    float maxX = 3500.0f;
    float minY = -2000.0f;
    float maxY = 2000.0f;
    float z = 1000.0f;
    bool fromSideTrusses = false;
};

// The trusses of one side position, left (x at or below 0) or right (mm).
struct SideRun {
    float x = 0.0f;
    float yMin = 0.0f;
    float yMax = 0.0f;
    float z = 0.0f;
    bool known = false;
};

// Per import, the answers of the truss dictionary and of the truss type
// reader, so that the pieces of many runs ask the files once per name.
struct TrussLookupCache {
    std::unordered_map<std::string, std::optional<std::string>> dictionaryFiles;  // name -> file
    struct Loaded {
        bool ok = false;
        std::shared_ptr<const Truss> truss;
    };
    std::unordered_map<std::string, Loaded> definitions;  // file -> what it read
    // Type text and truss name -> the dictionary names to try.
    std::unordered_map<std::string, std::vector<std::string>> candidates;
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
    // Set by a rule that takes the line being read even when it changes
    // nothing (headings, headers); lines that neither change nor are taken
    // go to `lineNotes`.
    bool lineHandled = false;
    RiderLineNotes lineNotes;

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

    // Item tables of the fixture-line builder.
    std::unordered_map<std::string, int> descriptionCounters;
    std::unordered_map<std::string, std::unordered_set<std::string>> positionDescriptions;
    std::unordered_set<std::string> repeatedDescriptionPositions;
    std::unordered_set<std::string> seenFixtureTypes;
    std::unordered_map<std::string, std::size_t> fixtureCreationIndex;
    std::size_t fixtureCreationCounter = 0;
    // Fixture dictionary answers per type name for this import.
    std::unordered_map<std::string, std::optional<FixtureDictionaryEntry>> fixtureDictionaryEntries;

    FixtureTypeCache fixtureTypes;
    // A GDTF file's type name, weight and power, read once per import.
    struct GdtfFacts {
        std::string typeName;
        bool hasPhysical = false;
        float weight = 0.0f;
        float power = 0.0f;
    };
    std::unordered_map<std::string, GdtfFacts> gdtfFacts;

    // Filled when the objects are placed.
    std::unordered_map<std::string, PositionSpan> spans;
    SideBounds sideBounds;
    SideRun leftSide;
    SideRun rightSide;

    TrussLookupCache trussLookups;

    // The trusses laid so far along each position without a given x: the
    // row's x extent and its pieces (mm).
    struct TrussRow {
        float start = 0.0f;
        float end = 0.0f;
        int runs = 0;
        std::vector<std::string> uuids;
    };
    std::unordered_map<std::string, TrussRow> trussRows;
    // Where positions without a place of their own in the settings hang
    // (depth, height in mm), given on their first use so that no two of
    // them share one spot.
    mutable std::unordered_map<std::string, std::pair<float, float>> assignedPlaces;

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

// The depth (y) and height (z) of a position from the settings and the
// import's trackers.
float ImportPositionDepth(const RiderImportState& state, const std::string& position);
float ImportPositionHeight(const RiderImportState& state, const std::string& position);
// The position's span once the objects are placed, when it is known.
const PositionSpan* FindKnownSpan(const RiderImportState& state, const std::string& position);

// Logs "Rider import: line N skipped: <why>" at WARN.
void WarnRiderLine(const RiderImportState& state, const std::string& why);

}  // namespace rider
