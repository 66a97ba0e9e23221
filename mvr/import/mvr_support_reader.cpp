// Support and scene object elements of a scene description.
//
// Supports (hoists) arrive as MVR Support elements, or as SceneObjects with
// the geometry type "support", which is how the program's own files carry
// them; the program's own SupportInfo and HoistInfo blocks complete them.
// Other scene objects keep their geometry parts. Every element yields a
// record.

#include "mvr/import/mvr_support_reader.h"

#include <unordered_map>
#include <utility>

#include "core/dictionaries/dummy_hoist_profiles.h"
#include "core/base/text_utils.h"
#include "core/base/uuid_utils.h"
#include "mvr/import/mvr_element_readers.h"
#include "mvr/import/mvr_gdtf_refs.h"
#include "mvr/import/mvr_geometry.h"
#include "mvr/import/mvr_uuid.h"

using tinyxml2::XMLElement;

namespace {

// The provider is compared trimmed and in lower case, so case and outer spaces do not matter. A
// Data block without the attribute compares as empty text and so does not count as the program's
// own.
bool IsOwnDataBlock(const XMLElement& data) {
    const char* provider = data.Attribute("provider");
    return ToLower(Trim(provider ? provider : "")) == "corvalume";
}

// Calls visit(block) for the first child `blockName` of every Data block of
// every UserData child of the element, in document order; with `ownOnly`
// only for the program's own Data blocks.
template <typename Visit>
void ForEachDataBlock(const XMLElement& element, const char* blockName, bool ownOnly, Visit visit) {
    for (const XMLElement* userData = element.FirstChildElement("UserData"); userData;
         userData = userData->NextSiblingElement("UserData")) {
        for (const XMLElement* data = userData->FirstChildElement("Data"); data;
             data = data->NextSiblingElement("Data")) {
            if (ownOnly && !IsOwnDataBlock(*data))
                continue;
            if (const XMLElement* block = data->FirstChildElement(blockName))
                visit(*block);
        }
    }
}

// Sets `target` to the child's trimmed text when that is not empty.
void ReadNonEmpty(const XMLElement& block, const char* name, std::string& target) {
    // An absent or empty child leaves the target as it was, so a later block replaces only the
    // fields it fills in.
    if (std::string text = ReadChildText(&block, name); !text.empty())
        target = std::move(text);
}

// Parses into a local first, so a missing or unreadable number leaves the target at its default or
// at the value of an earlier block.
void ReadKilograms(const XMLElement& block, const char* name, float& target) {
    float value = 0.0f;
    if (TryParseFloat(ReadChildText(&block, name), value))
        target = value;
}

// Tries the second name only when the first gives no text; nullptr means there is no second name.
// An unstated source is left untouched, so that FinalizeHoistValues can still tell it from a
// stated one.
void ReadSource(const XMLElement& block, const char* name, const char* fallbackName, std::string& target) {
    std::string text = ReadChildText(&block, name);
    if (text.empty() && fallbackName)
        text = ReadChildText(&block, fallbackName);
    if (!text.empty())
        target = NormalizeValueSource(text);
}

// Lays one block over the values the support already has. With several blocks the later one wins
// field by field: a first block with Capacity 500 and a second with only Weight 30 give a support
// with both.
void ReadHoistBlock(const XMLElement& block, Support& support) {
    ReadKilograms(block, "Capacity", support.capacityKg);
    ReadKilograms(block, "Weight", support.weightKg);
    ReadKilograms(block, "Load", support.loadKg);
    // RiggingPoint takes precedence over Function. Either one sets hoistFunction, not
    // support.function, which FinalizeHoistValues fills only if it is still empty.
    std::string riggingPoint = ReadChildText(&block, "RiggingPoint");
    if (riggingPoint.empty())
        riggingPoint = ReadChildText(&block, "Function");
    if (!riggingPoint.empty())
        support.hoistFunction = NormalizeHoistFunction(riggingPoint);
    ReadNonEmpty(block, "MotorName", support.motorName);
    ReadNonEmpty(block, "MotorManufacturer", support.motorManufacturer);
    ReadNonEmpty(block, "MotorModel", support.motorModel);
    ReadNonEmpty(block, "MotorFixtureUuid", support.motorFixtureUuid);
    // Any text other than false, 0 or no turns the flag on, even an unknown word; an empty or
    // absent child keeps the current setting.
    if (const std::string flag = ToLower(ReadChildText(&block, "UseMotorDefaults")); !flag.empty())
        support.useMotorDefaults = !(flag == "false" || flag == "0" || flag == "no");
    ReadNonEmpty(block, "DummyPreset", support.dummyPreset);
    ReadNonEmpty(block, "DummyProfileId", support.dummyProfileId);
    // The general source; the six sources read below fall back to it in FinalizeHoistValues when
    // they are not given.
    ReadSource(block, "ValueSource", "DataSource", support.valueSource);
    ReadSource(block, "MotorNameSource", nullptr, support.motorNameSource);
    ReadSource(block, "MotorManufacturerSource", nullptr, support.motorManufacturerSource);
    ReadSource(block, "MotorModelSource", nullptr, support.motorModelSource);
    ReadSource(block, "CapacitySource", nullptr, support.capacitySource);
    ReadSource(block, "WeightSource", nullptr, support.weightSource);
    ReadSource(block, "RiggingPointSource", "FunctionSource", support.functionSource);
}

// Takes the support by value and moves it into the scene under its uuid. A support already stored
// under the same uuid is replaced.
void StoreSupport(MvrImportContext& context, Support support) {
    const std::string uuid = support.uuid;
    context.scene.supports[uuid] = std::move(support);
}

// A scene object of the geometry type "support" is a support written by the
// program itself; its SupportInfo blocks carry the support's own values.
void StoreSupportFromSceneObject(MvrImportContext& context, const XMLElement& element, const SceneObject& object) {
    // Only identity, layer, class, order, nesting and world transform are carried over. The
    // geometry parts, the model file and the local transform gathered for the scene object are
    // not.
    Support support;
    support.uuid = object.uuid;
    support.name = object.name;
    support.layer = object.layer;
    support.transform = object.transform;
    support.classing = object.classing;
    support.sourceOrder = object.sourceOrder;
    support.nestParent = object.nestParent;
    ForEachDataBlock(element, "SupportInfo", true, [&](const XMLElement& info) {
        if (std::string spec = ReadChildText(&info, "GDTFSpec"); !spec.empty())
            support.gdtfSpec = context.importer.RemapGdtfSpec(ConfineSceneReference(spec, "GDTFSpec"));
        ReadNonEmpty(info, "GDTFMode", support.gdtfMode);
        ReadNonEmpty(info, "Function", support.function);
        if (const std::string function = ReadChildText(&info, "HoistFunction"); !function.empty())
            support.hoistFunction = NormalizeHoistFunction(function);
        // An unreadable length keeps the value so far, whereas ParseSupportNode turns it into 0.
        float chain = 0.0f;
        if (TryParseFloat(ReadChildText(&info, "ChainLength"), chain))
            support.chainLength = chain;
        ReadNonEmpty(info, "Position", support.position);
        ReadNonEmpty(info, "PositionName", support.positionName);
        LogMessage(Logger::INFO,
                   "MVR import reconstructed Support from SceneObject fallback uuid='" + support.uuid + "'");
    });
    // A position reference outranks a position name: the alias is replaced first, and the name is
    // then resolved from the result, overwriting any PositionName that was read.
    if (!support.position.empty()) {
        if (const auto alias = context.positionAliases.find(support.position); alias != context.positionAliases.end())
            support.position = alias->second;
        support.positionName = ResolvePositionReference(context.positionAliases, context.scene, support.position);
    } else if (!support.positionName.empty()) {
        // The position of that name; of several, the smallest uuid, so that
        // every import picks the same one.
        for (const auto& [uuid, name] : context.scene.positions) {
            // The empty test accepts the first match, and later ones replace it only with a
            // smaller uuid. If "b1" and "a7" share the name, "a7" is chosen in either order of
            // visiting. Without a match the position stays empty and the name is kept.
            if (name == support.positionName && (support.position.empty() || uuid < support.position))
                support.position = uuid;
        }
    }
    // Hoist blocks are read after the SupportInfo blocks, so their hoist function replaces the one
    // from there. FinalizeHoistValues has to follow both, since it fills in what they left empty.
    ReadHoistInfoUserData(element, support);
    FinalizeHoistValues(support);
    StoreSupport(context, std::move(support));
}

}  // namespace

// The fallback is used only for empty text, and it is normalized too, so callers need not do that
// beforehand.
std::string NormalizeValueSourceOr(const std::string& text, const std::string& fallback) {
    return NormalizeValueSource(text.empty() ? fallback : text);
}

// The choice between the two block names is made for each Data block: MotorInfo is read only where
// that same Data block has no HoistInfo. The provider is not looked at here, and blocks are
// applied in document order.
void ReadHoistInfoUserData(const XMLElement& element, Support& support) {
    for (const XMLElement* userData = element.FirstChildElement("UserData"); userData;
         userData = userData->NextSiblingElement("UserData")) {
        for (const XMLElement* data = userData->FirstChildElement("Data"); data;
             data = data->NextSiblingElement("Data")) {
            const XMLElement* block = data->FirstChildElement("HoistInfo");
            if (!block)
                block = data->FirstChildElement("MotorInfo");
            if (block)
                ReadHoistBlock(*block, support);
        }
    }
}

// Fills the gaps from values already read, so it must run after the last block. A support with
// only a Function gets its hoistFunction from it; one with only a hoistFunction gets its function
// from that.
void FinalizeHoistValues(Support& support) {
    // A stated profile id is kept; the preset name is looked up only without one, and an unknown
    // name leaves the id empty.
    if (support.dummyProfileId.empty() && !support.dummyPreset.empty()) {
        if (const auto profile = FindDummyHoistProfileByName(support.dummyPreset))
            support.dummyProfileId = profile->id;
    }
    support.hoistFunction =
        NormalizeHoistFunction(support.hoistFunction.empty() ? support.function : support.hoistFunction);
    // Must come before the loop, which hands this value to each source left empty. If only
    // CapacitySource was given, the other five take the general source.
    support.valueSource = NormalizeValueSource(support.valueSource);
    for (std::string* source : {&support.motorNameSource, &support.motorManufacturerSource, &support.motorModelSource,
                                &support.capacitySource, &support.weightSource, &support.functionSource})
        *source = NormalizeValueSourceOr(*source, support.valueSource);
    if (support.function.empty())
        support.function = support.hoistFunction;
}

// A reference that resolves to no file adds no part, so the list can be shorter than the element's
// own list of geometries.
void AppendResolvedGeometryPart(MvrImportContext& context, std::vector<SceneObjectGeometry>& parts,
                                const std::string& reference, const Matrix& matrix) {
    std::string path = ResolveModelFile(context, reference);
    if (!path.empty())
        parts.push_back(SceneObjectGeometry{std::move(path), matrix});
}

void ParseSupportNode(MvrImportContext& context, const tinyxml2::XMLElement& element, const std::string& layer,
                      const Matrix& world) {
    Support support;
    ReadObjectIdentity(context.usedUuids, "Support", element, layer, world, support);

    // A Support with a child list keeps these values inside it.
    const XMLElement* childList = element.FirstChildElement("ChildList");
    // The child list is null for a Support without one, so the element itself is passed as the
    // other place to look.
    const auto text = [&](const char* name) { return ReadChildTextWithFallback(childList, &element, name); };

    support.gdtfSpec = context.importer.RemapGdtfSpec(ConfineSceneReference(text("GDTFSpec"), "GDTFSpec"));
    if (!support.gdtfSpec.empty()) {
        // A file found in the scene folder replaces the reference; otherwise the remapped
        // reference is kept. Either way the stored path is made relative to the scene.
        const std::string found = FindGdtfInSceneFolder(context.scene, support.gdtfSpec);
        support.gdtfSpec = MakeScenePathRelative(context.scene, found.empty() ? support.gdtfSpec : found);
    }
    support.gdtfMode = text("GDTFMode");
    support.function = text("Function");
    support.hoistFunction = NormalizeHoistFunction(support.function);
    // Text that is present but unreadable gives 0; without the text, the default length of Support
    // stays.
    if (const std::string chain = text("ChainLength"); !chain.empty()) {
        float value = 0.0f;
        support.chainLength = TryParseFloat(chain, value) ? value : 0.0f;
    }
    ResolveElementPosition(context, text("Position"), support.position, support.positionName);

    // Read after the plain child elements so that hoist blocks override them: a RiggingPoint here
    // replaces the hoistFunction just derived from Function.
    ReadHoistInfoUserData(element, support);
    FinalizeHoistValues(support);
    // A position known to the scene supplies the final name; for any other, the name resolved
    // above stays.
    if (const auto it = context.scene.positions.find(support.position); it != context.scene.positions.end())
        support.positionName = it->second;
    StoreSupport(context, std::move(support));
}

void ParseSceneObjectNode(MvrImportContext& context, const tinyxml2::XMLElement& element, const std::string& layer,
                          const Matrix& world, const Matrix& local, const std::string& /*group*/) {
    SceneObject object;
    ReadObjectIdentity(context.usedUuids, "SceneObject", element, layer, world, object);
    object.localTransform = local;

    // Our own files name the generated model of a primitive next to the
    // primitive it stands for.
    std::unordered_map<std::string, std::string> primitives;
    // Collected before the geometries are read, because the loop below looks each file name up
    // here. Keys are trimmed and in lower case, as in that lookup; if a file name is listed twice,
    // the last entry wins.
    ForEachDataBlock(element, "PrimitiveGeometryMap", true, [&](const XMLElement& map) {
        for (const XMLElement* entry = map.FirstChildElement("Entry"); entry;
             entry = entry->NextSiblingElement("Entry")) {
            const char* fileName = entry->Attribute("fileName");
            const char* reference = entry->Attribute("corvalumeModelRef");
            if (!reference)
                reference = entry->Attribute("modelRef");
            if (fileName && reference)
                primitives[ToLower(Trim(fileName))] = Trim(reference);
        }
    });

    // Only the starting value: geometries, symbols and symbol parts that state a type overwrite it
    // in reading order, so the last one decides. An element typed "truss" whose only Geometry3D
    // says "support" ends up as a support.
    const char* typeText = element.Attribute("geometryType");
    std::string type = typeText ? Trim(typeText) : std::string();
    if (const XMLElement* geometries = element.FirstChildElement("Geometries")) {
        for (const XMLElement* geometry = geometries->FirstChildElement("Geometry3D"); geometry;
             geometry = geometry->NextSiblingElement("Geometry3D")) {
            const char* fileName = geometry->Attribute("fileName");
            if (!fileName)
                continue;
            if (const char* geometryType = geometry->Attribute("geometryType"))
                type = Trim(geometryType);
            // Hides the parameter of the same name. This one places a single part; the parameter
            // is already stored in object.localTransform.
            const Matrix local =
                ReadMatrixElement(context.matrixCheck, geometry, "Matrix", "SceneObject/Geometry3D", true);
            const std::string file = Trim(fileName);
            // A mapped primitive keeps its model reference as written and does not go through
            // ResolveModelFile; other file names do.
            if (const auto primitive = primitives.find(ToLower(file)); primitive != primitives.end())
                object.geometries.push_back(SceneObjectGeometry{primitive->second, local});
            else
                AppendResolvedGeometryPart(context, object.geometries, file, local);
        }
        for (const XMLElement* symbol = geometries->FirstChildElement("Symbol"); symbol;
             symbol = symbol->NextSiblingElement("Symbol")) {
            // One symbol can yield several parts, all sharing its placement.
            std::vector<SymdefGeometry> parts;
            std::string symbolType;
            Matrix placement;
            ReadSymbolInstance(context.matrixCheck, context.scene, symbol, parts, symbolType, placement);
            if (!symbolType.empty())
                type = symbolType;
            for (const SymdefGeometry& part : parts) {
                std::string path = ResolveModelFile(context, part.fileName);
                // Combines the symbol's placement with the part's own transform. The order of the
                // arguments matters, since a matrix product changes when its factors are swapped.
                if (!path.empty())
                    object.geometries.push_back(
                        SceneObjectGeometry{std::move(path), MultiplyMatrix(placement, part.transform)});
                // Applies even if the part's model was not found, so a missing file does not
                // change how the object is classified.
                if (!part.geometryType.empty())
                    type = part.geometryType;
            }
        }
    }
    // Direct geometries are added before symbols, so the first Geometry3D that resolved supplies
    // the model file, and a symbol part does so only when there is none.
    if (!object.geometries.empty())
        object.modelFile = object.geometries.front().fileName;
    if (DetailedLogEnabled())
        LogMessage(Logger::DEBUG, "Imported SceneObject " + object.uuid + " with " +
                                      std::to_string(object.geometries.size()) + " geometry parts");

    // Tested only now because any geometry or symbol above may have changed the type. The return
    // keeps a support from also being stored as a scene object.
    if (ToLower(type) == "support") {
        StoreSupportFromSceneObject(context, element, object);
        return;
    }
    const std::string uuid = object.uuid;
    context.scene.sceneObjects[uuid] = std::move(object);
}
