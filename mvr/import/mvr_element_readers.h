#pragma once
// The readers the scene description walker hands each element to, one per
// element kind, and the stages that run after the walk. Each reader stores
// its own record into context.scene under the uuid it resolved with
// ResolveObjectUuid (the same inputs the walker uses for group membership).

#include <string>

#include <tinyxml2.h>

#include "core/scene/scene_types.h"
#include "mvr/import/mvr_import_context.h"

// A Fixture element with the layer in force and its composed placement.
void ParseFixtureNode(MvrImportContext& context, const tinyxml2::XMLElement& element, const std::string& layer,
                      const Matrix& world);

// A Truss element; `local` is its own placement, `group` the uuid of the
// group object holding it (empty at the top level).
void ParseTrussNode(MvrImportContext& context, const tinyxml2::XMLElement& element, const std::string& layer,
                    const Matrix& world, const Matrix& local, const std::string& group);

void ParseSupportNode(MvrImportContext& context, const tinyxml2::XMLElement& element, const std::string& layer,
                      const Matrix& world);

void ParseSceneObjectNode(MvrImportContext& context, const tinyxml2::XMLElement& element, const std::string& layer,
                          const Matrix& world, const Matrix& local, const std::string& group);

// Reads the program's own truss sidecar manifest from a UserData element
// (may be null) into context.sidecarTypeGdtf and
// context.sidecarInstanceTypes; true when a manifest was found. `source`
// names the place in log lines.
bool ReadTrussSidecarManifest(MvrImportContext& context, const tinyxml2::XMLElement* userData,
                              const std::string& source);

// After the walk, with the dictionary flag set: lets the fixtures dictionary
// compete with the package's GDTF files.
void RunGdtfStage(MvrImportContext& context);

// After the GDTF stage: resolves every fixture's DMX mode against its GDTF.
void ResolveFixtureModes(MvrImportContext& context);
