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

// The value of the decimal prefix of `text`: leading white space, an optional
// sign, the leading digits (0 when there are none; clamped to the 32-bit
// range); the rest is ignored.
int ReadDecimalPrefix(const char* text);

// The patch text "universe.channel" of an MVR Address text: a text holding a
// full stop is kept as written; an absolute address v gives universe
// 1 + (v - 1) / 512 and channel (v - 1) % 512 + 1 (1 -> "1.1", 513 -> "2.1");
// v up to 512 gives universe 1 and channel v; v below 1 (0 is the common
// "not patched") gives the empty text of an unpatched fixture.
std::string MvrAddressToPatchText(const char* text);

// Records the category of a fixture type in the user's fixtures dictionary,
// unless the write would change nothing: this import already gave the type
// that category and no later write can have changed it, or the type's entry
// (`entry`, as this import read it) has no GDTF file and already holds it.
void RecordFixtureCategoryInDictionary(FixtureImportState& state, const std::string& typeName,
                                       const std::string& category,
                                       const std::optional<FixtureDictionaryEntry>& entry);
