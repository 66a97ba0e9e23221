// Support and scene object elements of a scene description.
//
// For now each keeps its identity, name, layer and composed placement.

#include "mvr/mvr_element_readers.h"
#include "mvr/mvr_uuid.h"

void ParseSupportNode(MvrImportContext& context, const tinyxml2::XMLElement& element, const std::string& layer,
                      const Matrix& world)
{
    Support support;
    support.uuid = ResolveObjectUuid(context.usedUuids, "Support", element, layer, world);
    support.layer = layer;
    support.transform = world;
    if (const char* name = element.Attribute("name"))
        support.name = name;
    context.scene.supports[support.uuid] = std::move(support);
}

void ParseSceneObjectNode(MvrImportContext& context, const tinyxml2::XMLElement& element, const std::string& layer,
                          const Matrix& world, const Matrix& /*local*/, const std::string& /*group*/)
{
    SceneObject object;
    object.uuid = ResolveObjectUuid(context.usedUuids, "SceneObject", element, layer, world);
    object.layer = layer;
    object.transform = world;
    if (const char* name = element.Attribute("name"))
        object.name = name;
    context.scene.sceneObjects[object.uuid] = std::move(object);
}
