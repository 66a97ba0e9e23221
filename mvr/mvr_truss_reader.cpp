// Truss elements of a scene description, and the program's own truss
// sidecar manifest.
//
// For now a truss keeps its identity, name, layer, its composed and its own
// placement and the group that holds it; no manifest is read.

#include "mvr/mvr_element_readers.h"
#include "mvr/mvr_uuid.h"

void ParseTrussNode(MvrImportContext& context, const tinyxml2::XMLElement& element, const std::string& layer,
                    const Matrix& world, const Matrix& local, const std::string& group)
{
    Truss truss;
    truss.uuid = ResolveObjectUuid(context.usedUuids, "Truss", element, layer, world);
    truss.layer = layer;
    truss.transform = world;
    truss.localTransform = local;
    truss.exportLocalTransform = true;
    truss.parentGroupUuid = group;
    if (const char* name = element.Attribute("name"))
        truss.name = name;
    context.scene.trusses[truss.uuid] = std::move(truss);
}

bool ReadTrussSidecarManifest(MvrImportContext& /*context*/, const tinyxml2::XMLElement* /*userData*/,
                              const std::string& /*source*/)
{
    return false;
}
