#pragma once
// The state of one MVR import, created by MvrImporter::ParseSceneXml and
// handed by reference to the element readers; nothing of it outlives the
// import.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/gdtf/fixture_classification.h"
#include "core/scene/scene_types.h"
#include "mvr/import/mvr_fixture_import_state.h"
#include "mvr/import/mvr_import_log.h"
#include "mvr/import/mvr_importer.h"
#include "mvr/import/mvr_uuid.h"

// Fixture type data of one GDTF file, read once per import.
struct GdtfTypeInfo {
    std::string typeName;
    float weightKg = 0.0f;
    float powerW = 0.0f;
    bool hasPhysicalValues = false;
};

// The matrix plausibility check of one import.
struct MatrixCheckState {
    float tolerance = 0.05f;  // relative tolerance of the uniform-scale test
    MatrixSanityStats stats;
};

// One truss type of an import: the record its GDTF loaded into, and whether
// the load succeeded.
struct TrussTypeCacheEntry {
    Truss type;
    bool loaded = false;
};

struct MvrImportContext {
    MvrImportContext(const MvrImporter& importer, MvrScene& scene) : importer(importer), scene(scene) {}

    // The package's extraction: RemapGdtfSpec and ExtractedPathExists.
    const MvrImporter& importer;
    MvrScene& scene;
    bool promptConflicts = false;
    bool resolveDictionary = false;
    MvrImportProgressCallback progress;

    // Position reference as written in the file -> canonical position uuid.
    std::unordered_map<std::string, std::string> positionAliases;
    // Every object uuid handed out so far, all kinds together, and the
    // collisions among them.
    ImportUuidState usedUuids;

    MatrixCheckState matrixCheck;

    // Key form of a GDTF reference -> full path (ResolveGdtfPathCached).
    std::unordered_map<std::string, std::string> gdtfPathCache;
    // Full GDTF path -> whether the file exists (GdtfPathExists).
    std::unordered_map<std::string, bool> gdtfPathExists;
    // Full GDTF path -> its type data (LookupGdtfTypeInfo).
    std::unordered_map<std::string, GdtfTypeInfo> gdtfTypeInfoCache;
    // Scene folder and model reference -> the file ResolveModelFile found.
    std::unordered_map<std::string, std::string> modelFiles;
    // Scene folder and model reference as written -> ResolveModelFile's
    // answer, for references that stay inside the scene folder.
    std::unordered_map<std::string, std::string> modelReferences;
    // Full path -> the same path relative to the scene folder.
    std::unordered_map<std::string, std::string> scenePathRelative;
    // GDTF reference of a fixture -> the file it names, for the stages after
    // the walk.
    std::unordered_map<std::string, std::string> fixtureGdtfPaths;
    // GDTF path and mode name -> the mode's channel count.
    std::unordered_map<std::string, int> modeChannelCounts;
    // GDTF path, requested mode and channel count -> the resolved mode.
    std::unordered_map<std::string, std::string> resolvedModes;
    // Located GDTF path -> the classifier's verdict on it.
    std::unordered_map<std::string, FixtureCategoryResult> categoryVerdicts;

    // The program's own truss sidecar manifest: truss type key -> GDTF
    // reference, and truss uuid -> truss type key.
    std::unordered_map<std::string, std::string> sidecarTypeGdtf;
    std::unordered_map<std::string, std::string> sidecarInstanceTypes;

    // Truss type GDTF path -> its type, loaded once per import (also when
    // the load fails).
    std::unordered_map<std::string, TrussTypeCacheEntry> trussTypeCache;

    // Trusses placed through a Symbol, in all and per symbol definition.
    std::size_t symbolTrussCount = 0;
    std::unordered_map<std::string, std::size_t> symdefTrussCounts;

    // Dictionary memo, fixture categories and GDTF conflict rows.
    FixtureImportState fixtures;

    // Kept child-list elements (focus points, video screens, projectors) per
    // layer name, handed to the layer records once they exist.
    std::unordered_map<std::string, std::vector<std::string>> keptByLayer;
    // Those of them that sit in another element's child list.
    std::unordered_map<std::string, std::vector<NestedKeptElement>> nestedKeptByLayer;

    int groupObjectCount = 0;
    int progressCurrent = 0;
    int progressTotal = 0;
};
