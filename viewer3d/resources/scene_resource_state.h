#pragma once
// The resource caches of one renderer: where each model and GDTF reference
// of the scene was found, the meshes read from those files, and what failed,
// so that every file is read once per scene folder and every failure is
// reported once.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/scene/mesh.h"
#include "viewer3d/gdtf_geometry.h"

// One reference's resolution: the file found (the path text as it was
// tested; empty when none was found) and whether a resolution was stored.
struct ResolvedPathEntry {
    std::string resolvedPath;
    bool resolved = false;
};

// Key: the reference's key form (MakeModelPathKey).
using GdtfPathCache = std::unordered_map<std::string, ResolvedPathEntry>;
using ModelPathCache = std::unordered_map<std::string, ResolvedPathEntry>;
// Key: the resolved path.
using ModelCache = std::unordered_map<std::string, Mesh>;
using GdtfPartsCache = std::unordered_map<std::string, std::vector<GdtfModelPart>>;
// The walked geometry tree of each GDTF file in GdtfPartsCache (its meshes
// are the parts' own), when the file was read by LoadGdtfGeometryTree.
using GdtfGeometryTreeCache = std::unordered_map<std::string, GdtfGeometryTree>;
// Resolved GDTF path to the error of its last failed read and the number of
// failed reads.
using GdtfLoadErrors = std::unordered_map<std::string, std::string>;
using GdtfLoadAttempts = std::unordered_map<std::string, std::uint64_t>;
// Report key (a resolved path, or the reference as written when it was not
// found) to the fixture count and the message last reported.
using ReportedGdtfFailureCounts = std::unordered_map<std::string, std::size_t>;
using ReportedGdtfFailureMessages = std::unordered_map<std::string, std::string>;

// Where an update stopped that left GDTF files for the next one: the next
// fixture to visit and what the visited ones counted.
struct PendingGdtfPass {
    std::size_t nextFixture = 0;
    std::map<std::string, std::size_t> failureCounts;
    std::map<std::string, std::string> failureMessages;
    std::unordered_set<std::string> handled;
    std::unordered_set<std::string> failedNow;
};

class GdtfReadAhead;
class ModelReadAhead;

struct SceneResourceState {
    // Every state of the process is known to the others while it lives: a
    // model file that another one holds for the same scene folder is copied
    // from it instead of being read again (see LoadSceneResources). The
    // states are updated on one thread.
    SceneResourceState();
    ~SceneResourceState();
    SceneResourceState(const SceneResourceState&) = delete;
    SceneResourceState& operator=(const SceneResourceState&) = delete;

    ModelCache modelCache;
    GdtfPartsCache gdtfPartsCache;
    GdtfGeometryTreeCache gdtfTreeCache;
    GdtfLoadErrors gdtfLoadErrors;
    GdtfLoadAttempts gdtfLoadAttempts;
    // Kept until the scene folder changes.
    ReportedGdtfFailureCounts reportedGdtfFailureCounts;
    ReportedGdtfFailureMessages reportedGdtfFailureMessages;
    GdtfPathCache gdtfPathCache;
    ModelPathCache modelPathCache;
    // Model files that failed to load; tried and reported again only after
    // the resources or the scene folder changed.
    std::unordered_set<std::string> failedModelPaths;
    // Model files whose failure was reported (once per scene folder).
    std::unordered_set<std::string> reportedModelFailures;
    // Fixtures (uuids) whose parts would pass kMaxSceneDrawnParts or
    // kMaxSceneDrawnTriangles: they draw their placeholder box and take it
    // as their bounds. The warning last written about it (empty
    // when none).
    std::unordered_set<std::string> fixturesPastPartCap;
    std::string reportedPartCapLine;
    std::string resourceBasePath;
    std::uint64_t resourceHash = 0;
    bool resourceHashValid = false;
    // Set while an update left GDTF files for the next one.
    std::optional<PendingGdtfPass> pendingGdtfPass;
    // GDTF files being read, or read, on a worker thread for the next update.
    std::shared_ptr<GdtfReadAhead> gdtfReadAhead;
    // Model files being read (or meshes of other states being prepared) on
    // worker threads for the next update (ReadSceneResourcesAhead).
    std::shared_ptr<ModelReadAhead> modelReadAhead;
};
