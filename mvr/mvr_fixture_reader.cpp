// Fixture elements of a scene description.
//
// For now a fixture keeps its identity, name, layer and placement, its
// hanging position and its GDTF reference (found in the package, relative
// to the scene folder) with the type name that GDTF gives.

#include "core/uuid_utils.h"
#include "mvr/mvr_element_readers.h"
#include "mvr/mvr_gdtf_refs.h"
#include "mvr/mvr_geometry.h"
#include "mvr/mvr_uuid.h"

void ParseFixtureNode(MvrImportContext& context, const tinyxml2::XMLElement& element, const std::string& layer,
                      const Matrix& world)
{
    Fixture fixture;
    fixture.uuid = ResolveObjectUuid(context.usedUuids, "Fixture", element, layer, world);
    fixture.layer = layer;
    fixture.transform = world;
    if (const char* name = element.Attribute("name"))
        fixture.name = name;

    const std::string positionText = ReadChildText(&element, "Position");
    std::string position = NormalizeUuid(positionText);
    if (position.empty())
        position = positionText;
    fixture.positionName = ResolvePositionReference(context.positionAliases, context.scene, position);
    const auto alias = context.positionAliases.find(position);
    fixture.position = alias != context.positionAliases.end() ? alias->second : position;

    fixture.gdtfSpec = ReadChildText(&element, "GDTFSpec");
    fixture.gdtfMode = ReadChildText(&element, "GDTFMode");
    if (!fixture.gdtfSpec.empty()) {
        fixture.gdtfSpec = context.importer.RemapGdtfSpec(ConfineSceneReference(fixture.gdtfSpec, "GDTFSpec"));
        const std::string path = ResolveGdtfPathCached(context, fixture.gdtfSpec);
        fixture.gdtfSpec = ResolveGdtfSpecRelative(context, fixture.gdtfSpec);
        fixture.typeName = LookupGdtfTypeInfo(context, path).typeName;
    }

    if (const auto it = context.scene.positions.find(fixture.position); it != context.scene.positions.end())
        fixture.positionName = it->second;
    context.scene.fixtures[fixture.uuid] = std::move(fixture);
}
