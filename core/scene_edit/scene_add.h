#pragma once
// What the add commands do once every question is answered: the type lists
// their choosers offer, the scene-relative file references, the layer
// record of the current layer, the keys of new items, the fixture ids and
// the new fixtures, scene objects and trusses themselves. Each adding
// function pushes its one undo step before it changes the scene.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/scene/scene_types.h"

class ConfigManager;

// One entry of a chooser: the name shown and the file behind it.
struct SceneTypeChoice {
    std::string name;
    std::string file;

    bool operator==(const SceneTypeChoice&) const = default;
};

// Fixtures with a type name and a GDTF file; scene objects with a name and a
// model file; trusses with a name and a display file. One entry per name
// (the file of the first item in UUID order), names in byte order.
std::vector<SceneTypeChoice> BuildFixtureTypeChoices(const MvrScene& scene);
std::vector<SceneTypeChoice> BuildSceneObjectChoices(const MvrScene& scene);
std::vector<SceneTypeChoice> BuildTrussChoices(const MvrScene& scene);
std::vector<std::string> ChoiceNames(const std::vector<SceneTypeChoice>& choices);

// The reference to store for a chosen file (UTF-8 texts): with an empty base
// folder the path as chosen; when the base folder's components (absolute,
// normalised) begin the file's, the file relative to the base folder; else
// the path as chosen. "/s/showcase/x" is not inside "/s/show".
std::string SceneRelativeReference(const std::string& baseFolder, const std::string& chosenPath);
// A stored reference as a path to open: a relative one joined with the base
// folder (when there is one), an absolute one as it is.
std::string ResolveStoredReference(const std::string& baseFolder, const std::string& reference);

// The monotonic clock in nanoseconds; one reading keys all items of a
// command.
std::int64_t ReadCommandClock();
// The uuid of a new item, in the canonical form MVR files carry: made of
// the clock and the index (fixtures, hoists), or of clock + index (scene
// objects, trusses). The first 16 hexadecimal digits are the clock.
std::string IndexedItemKey(std::int64_t clock, int index);
std::string SequentialItemKey(std::int64_t clock, int index);
// Adds the layer record "layer_<clock>" named `layerName` when no record has
// exactly that name.
void EnsureLayerRecord(MvrScene& scene, const std::string& layerName, std::int64_t clock);
// The name of the i-th of `quantity` copies (i from 0): the name alone for
// one copy, else the name, a blank and i + 1.
std::string CopyName(const std::string& name, int quantity, int index);

// The fixtures one "Add fixture..." makes.
struct NewFixtures {
    std::string typeName;
    std::string gdtfPath;  // as chosen (UTF-8); stored scene-relative
    std::string name;
    std::string mode;
    std::int64_t requestedId = 0;  // below 1: after the largest id in use
    int unitCount = 1;
    float powerW = 0.0f;
    float weightKg = 0.0f;
    std::string color;
};

// The first fixture id of the units: the requested one, or the largest id
// of the scene plus 1 when the request is below 1. Ids in use are not
// avoided.
std::int64_t ProposedFirstFixtureId(const MvrScene& scene, std::int64_t requestedId);
// The same, or nothing when the last unit's id would pass the largest 32-bit
// id (2147483647).
std::optional<std::int64_t> FirstFixtureId(const MvrScene& scene, std::int64_t requestedId, int unitCount);

struct AddResult {
    std::vector<std::string> uuids;  // the new items, in order
    std::string error;               // why nothing was added
};

// Pushes "add fixture" and adds the units on the current layer at the origin;
// with ids that would pass 2147483647 (or no units) nothing is pushed or
// added and `error` says why.
AddResult AddFixtures(ConfigManager& config, const NewFixtures& request, std::int64_t clock);
// Pushes "add scene object" and adds `quantity` objects of the model file
// (UTF-8 path, stored scene-relative) on the current layer.
AddResult AddSceneObjects(ConfigManager& config, const std::string& name, const std::string& modelPath, int quantity,
                          std::int64_t clock);
// Pushes "add truss" and adds `quantity` copies of the loaded truss (its
// display and source file references made scene-relative) on the current
// layer.
AddResult AddTrusses(ConfigManager& config, const Truss& loaded, const std::string& name, int quantity,
                     std::int64_t clock);

// The message of an id run that would pass the largest fixture id.
std::string FixtureIdOverflowMessage(std::int64_t firstId, int unitCount);
