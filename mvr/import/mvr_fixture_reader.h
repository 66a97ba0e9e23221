#pragma once
// Pieces of the fixture element reader (ParseFixtureNode, declared with the
// other element readers) that stand on their own.

#include <optional>
#include <string>

#include <tinyxml2.h>

#include "core/scene/scene_types.h"
#include "mvr/import/mvr_import_context.h"

// The program's own category block UserData/Data/FixtureInfo of a fixture
// element (may be null): the first Data of the first UserData that holds a
// FixtureInfo sets category (normalised), source and reason. A category
// without source is "Manual"; a "Manual" one has no reason.
void ReadFixtureInfoUserData(const tinyxml2::XMLElement* element, Fixture& fixture);

// Records the category of a fixture type in the user's fixtures dictionary,
// unless the write would change nothing: this import already gave the type
// that category and no later write can have changed it, or the type's entry
// (`entry`, as this import read it) has no GDTF file and already holds it.
void RecordFixtureCategoryInDictionary(FixtureImportState& state, const std::string& typeName,
                                       const std::string& category, const std::optional<FixtureDictionaryEntry>& entry);
