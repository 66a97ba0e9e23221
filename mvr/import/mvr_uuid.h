#pragma once
// Canonical object uuids of an MVR import. A missing, invalid or already
// used uuid is replaced by a name-based uuid of a seed describing the object
// ("mvr:<kind>:<layer>:<name>:<matrix>:<raw uuid>"), so the same file gives
// the same uuids on every import.

#include <string>
#include <unordered_map>
#include <unordered_set>

#include <tinyxml2.h>

#include "core/scene/scene_types.h"

// "mvr:" + kind + ":" + layer + ":" + trimmed name attribute + ":" +
// MatrixToString(world) + ":" + rawUuid.
std::string MakeUuidSeed(const std::string& kind, const tinyxml2::XMLElement& element, const std::string& layer,
                         const Matrix& world, const std::string& rawUuid);

// The uuid of an object element of the given kind ("Fixture", "Truss",
// "Support", "SceneObject", "GroupObject"), unique within the import;
// registers it in `usedUuids`. Logs a WARN for an invalid uuid and for a
// collision.
std::string ResolveObjectUuid(std::unordered_set<std::string>& usedUuids, const std::string& kind,
                              const tinyxml2::XMLElement& element, const std::string& layer, const Matrix& world);

// Starts the record of an object element of the given kind: its uuid
// (ResolveObjectUuid), the layer in force, its composed placement and, when
// the element has one, its name attribute.
template <typename Object>
void ReadObjectIdentity(std::unordered_set<std::string>& usedUuids, const std::string& kind,
                        const tinyxml2::XMLElement& element, const std::string& layer, const Matrix& world,
                        Object& object)
{
    object.uuid = ResolveObjectUuid(usedUuids, kind, element, layer, world);
    object.layer = layer;
    object.transform = world;
    if (const char* name = element.Attribute("name"))
        object.name = name;
}

// The uuid under which a group lists the element: its canonical uuid, or the
// seeded one; consults and changes nothing.
std::string ResolveMemberUuid(const std::string& kind, const tinyxml2::XMLElement& element, const std::string& layer,
                              const Matrix& world);

// The position name of a position reference; a reference that no position
// declares becomes a position of its own, named by the reference.
std::string ResolvePositionReference(const std::unordered_map<std::string, std::string>& aliases, MvrScene& scene,
                                     const std::string& reference);
