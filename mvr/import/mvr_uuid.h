#pragma once
// Canonical object uuids of an MVR import. A missing, invalid or already
// used uuid is replaced by a name-based uuid of a seed describing the object
// ("mvr:<kind>:<layer>:<name>:<matrix>:<raw uuid>"), so the same file gives
// the same uuids on every import.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <tinyxml2.h>

#include "core/scene/scene_types.h"

// "mvr:" + kind + ":" + layer + ":" + trimmed name attribute + ":" +
// MatrixToString(world) + ":" + rawUuid.
std::string MakeUuidSeed(const std::string& kind, const tinyxml2::XMLElement& element, const std::string& layer,
                         const Matrix& world, const std::string& rawUuid);

// The object uuids of one import: every uuid handed out (all kinds
// together), per seed the first "#n" suffix not tried yet, and the uuids that
// more than one object claimed.
struct ImportUuidState {
    std::unordered_set<std::string> used;
    // Every suffix below the remembered one names a uuid already in `used`,
    // so a later claimant with the same seed starts there: many copies of one
    // object then cost linear time, not quadratic.
    std::unordered_map<std::string, unsigned long> nextSuffix;

    struct Collision {
        std::string kind;  // of the first object that found the uuid taken
        std::string uuid;
        std::size_t count = 0;  // objects after the first that claimed it
    };
    std::vector<Collision> collisions;                            // in the order of the first collision
    std::unordered_map<std::string, std::size_t> collisionIndex;  // uuid -> index in `collisions`

    // The uuid attribute the last object had and its canonical form (empty
    // when it has none): asked again for the group that lists the object.
    bool lastHadUuid = false;
    std::string lastUuidText;
    std::string lastCanonical;
    // The uuid the last object was given.
    std::string lastResolved;

    // Where the walk is: the rank the next object takes in document order,
    // and the uuid of the object whose child list is being read (empty at
    // layer or group level).
    int nextOrder = 0;
    std::string nestParent;
};

// The uuid of an object element of the given kind ("Fixture", "Truss",
// "Support", "SceneObject", "GroupObject"), unique within the import;
// registers it in `state`. Logs a WARN for an invalid uuid; a collision is
// recorded for LogUuidCollisions.
std::string ResolveObjectUuid(ImportUuidState& state, const std::string& kind, const tinyxml2::XMLElement& element,
                              const std::string& layer, const Matrix& world);

// One WARN per uuid that several objects claimed, in the order of the first
// collision: "MVR import: UUID collision for <kind> '<uuid>'. Applying
// controlled fallback UUID.", followed by " <n> more objects share it." when
// more than one object after the first claimed it.
void LogUuidCollisions(const ImportUuidState& state);

// The trimmed text of the element's Classing child, empty when it has none.
std::string ReadClassing(const tinyxml2::XMLElement& element);

// Starts the record of an object element of the given kind: its uuid
// (ResolveObjectUuid), the layer in force, its composed placement, its rank
// in document order, the object whose child list holds it, and, when the
// element has them, its name attribute and its class.
template <typename Object>
void ReadObjectIdentity(ImportUuidState& usedUuids, const std::string& kind, const tinyxml2::XMLElement& element,
                        const std::string& layer, const Matrix& world, Object& object) {
    object.uuid = ResolveObjectUuid(usedUuids, kind, element, layer, world);
    object.layer = layer;
    object.transform = world;
    object.sourceOrder = usedUuids.nextOrder++;
    if constexpr (requires { object.nestParent; })
        object.nestParent = usedUuids.nestParent;
    if constexpr (requires { object.classing; })
        object.classing = ReadClassing(element);
    if (const char* name = element.Attribute("name"))
        object.name = name;
}

// The uuid under which a group lists the element: its canonical uuid, or the
// seeded one; consults and changes nothing.
std::string ResolveMemberUuid(const std::string& kind, const tinyxml2::XMLElement& element, const std::string& layer,
                              const Matrix& world);
// The same, taking the canonical form from `state` when the element's uuid
// attribute is the one the last object resolved there had.
std::string ResolveMemberUuid(const ImportUuidState& state, const std::string& kind,
                              const tinyxml2::XMLElement& element, const std::string& layer, const Matrix& world);

// The position name of a position reference; a reference that no position
// declares becomes a position of its own, named by the reference.
std::string ResolvePositionReference(const std::unordered_map<std::string, std::string>& aliases, MvrScene& scene,
                                     const std::string& reference);
