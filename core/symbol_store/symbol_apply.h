#pragma once
// Storing a fixture type's traced symbol views in its GDTF files: the copy
// the scene uses (made writable inside the scene folder first when it lies
// elsewhere) and the type's copy in the writable fixtures library; and the
// read-only check whether a fixture's GDTF already holds them.

#include <string>
#include <vector>

#include "core/scene/scene_types.h"
#include "core/symbols/symbol_inspection.h"
#include "core/symbols/symbol_views.h"

class ConfigManager;

struct SymbolApplyOptions {
    bool writeSceneCopy = false;
    bool updateLibrary = false;
};

// What an apply did besides succeeding.
struct SymbolApplyReport {
    std::string writtenScenePath;    // the scene copy written, empty when none
    std::string writtenLibraryPath;  // the library copy written, empty when none
    // Why the library copy could not be written although the scene copy was.
    std::string libraryError;
};

// Writes the views of the fixture's type. False, with the reason, when
// nothing was written (or the write that was asked for failed); a scene copy
// made on the way repoints every fixture of that reference and marks the
// project modified.
bool ApplySymbolViewsToFixtureGdtf(ConfigManager& config, const std::vector<TracedSymbolView>& views,
                                   const std::string& fixtureUuid, std::string& error,
                                   const SymbolApplyOptions& options, SymbolApplyReport* report = nullptr);

// Resolves the fixture's scene and library GDTF and inspects the first of
// them that exists. False only when that GDTF cannot be opened.
bool InspectFixtureSymbolViews(const Fixture& fixture, const MvrScene& scene, FixtureSymbolInspection& inspection,
                               std::string& error);
