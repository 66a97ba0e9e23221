#pragma once
// Helpers of the scene description reader (MvrImporter::ParseSceneXml).

#include <string>

#include <tinyxml2.h>

// The number of Fixture, Truss, Support, SceneObject and GroupObject
// elements at any depth below a child list (0 for none).
int CountSceneElements(const tinyxml2::XMLElement* childList);

// Whether a scene description whose form allows it is read piece by piece
// (its skeleton, then each element of the layers' child lists on its own),
// or always as one document (for tests: both give the same scene and log).
void SetPiecewiseSceneReading(bool enabled);

// Settings that describe the user's machine rather than the project; an
// import keeps them across its reset of the project.
inline constexpr const char* kSettingsKeptAcrossImport[] = {
    "mvr_import_detailed_log", "fixtures_dictionary_active_path", "trusses_dictionary_active_path"};
