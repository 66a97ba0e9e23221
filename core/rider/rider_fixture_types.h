#pragma once
// The category of a fixture a rider import creates: keywords in its type
// name, the same keywords in its GDTF file's name, the GDTF classifier, and
// the DMX channels of its modes (pan and tilt without gobo is a wash light).

#include <string>
#include <unordered_map>

#include "core/gdtf/fixture_classification.h"

struct Fixture;
struct MvrScene;

namespace rider {

// `keyword` (lower case) occurs in `name` with its ASCII letters lowered.
bool NameContainsKeyword(const std::string& name, const std::string& keyword);
// "Blinder", "Strobe", "Hybrid", "Beam", "Spot", "Wash", "Conventional" or
// "Smoke" from the first keyword group the name hits; "" for none.
std::string GuessFixtureTypeFromName(const std::string& name);

struct ModeChannelHints {
    bool hasChannels = false;
    bool panTiltWithoutGobo = false;
};
// The channel labels of one mode of a GDTF file: some "pan", some "tilt" and
// no "gobo" (ASCII case ignored).
ModeChannelHints GetModeChannelHints(const std::string& gdtfPath, const std::string& modeName);

// A relative spec joined to the scene's base path (when there is one).
std::string ResolveGdtfSpecPath(const MvrScene& scene, const std::string& gdtfSpec);

// What ResolveFixtureType learnt of GDTF files during one import: whether a
// file exists, its channel hint per fixture mode, and its class.
struct FixtureTypeCache {
    std::unordered_map<std::string, bool> exists;
    std::unordered_map<std::string, bool> channelHints;  // path + '\n' + mode
    std::unordered_map<std::string, FixtureCategoryResult> classes;
};

// Sets the fixture's category, its source ("AutoFallback" unless one was
// set) and its reason; a category already set stays. Running it twice changes
// nothing.
void ResolveFixtureType(const MvrScene& scene, Fixture& fixture);
// The same, asking each file once through the cache.
void ResolveFixtureType(const MvrScene& scene, Fixture& fixture, FixtureTypeCache& cache);

}  // namespace rider
