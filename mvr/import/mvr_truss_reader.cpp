// Truss elements of a scene description, and the program's own truss
// sidecar manifest.
//
// A truss arrives as a truss type GDTF ("GDTFSpec"), a direct model
// ("Geometry3D") or a symbol instance ("Symbol"); the program's own TrussInfo
// block and the sidecar manifest add maker, model, sizes, weight, hanging
// position and type key. Every Truss element yields a record, also when no
// drawable model is found (that is logged).

#include "mvr/import/mvr_truss_reader.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/base/path_utils.h"
#include "core/base/text_utils.h"
#include "core/dictionaries/truss_loader.h"
#include "core/base/uuid_utils.h"
#include "mvr/import/mvr_element_readers.h"
#include "mvr/import/mvr_gdtf_refs.h"
#include "mvr/import/mvr_geometry.h"
#include "mvr/import/mvr_uuid.h"

using tinyxml2::XMLElement;

namespace {

TrussDefinitionLoader& CurrentLoader() {
    static TrussDefinitionLoader loader;
    return loader;
}

bool LoadTrussType(const std::string& path, Truss& truss) {
    if (const TrussDefinitionLoader& loader = CurrentLoader())
        return loader(path, truss);
    return LoadTrussDefinition(path, truss);
}

// The text of the first child `name`, as written; null without one or
// without text.
const char* ChildText(const XMLElement* element, const char* name) {
    const XMLElement* child = element ? element->FirstChildElement(name) : nullptr;
    return child ? child->GetText() : nullptr;
}

// The integer that the text begins with (white space, an optional sign,
// digits); 0 without digits, clamped to the 32-bit range.
int LeadingInteger(const char* text) {
    errno = 0;
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

void ReadChildInteger(const XMLElement& element, const char* name, int& target) {
    if (const char* text = ChildText(&element, name))
        target = LeadingInteger(text);
}

// The TrussInfo of the first Data block (of the first UserData) that has
// one, whatever its provider.
const XMLElement* FindTrussInfo(const XMLElement& element) { return FindUserDataBlock(&element, "TrussInfo"); }

// Sizes, maker and model from a loaded truss type where the truss has none.
void CopyTypeValues(const Truss& type, Truss& truss, bool onlyWhereMissing) {
    if (!type.manufacturer.empty() && (!onlyWhereMissing || truss.manufacturer.empty()))
        truss.manufacturer = type.manufacturer;
    if (!type.model.empty() && (!onlyWhereMissing || truss.model.empty()))
        truss.model = type.model;
    float Truss::*const sizes[] = {&Truss::lengthMm, &Truss::widthMm, &Truss::heightMm, &Truss::weightKg};
    for (const auto member : sizes) {
        if (onlyWhereMissing ? truss.*member <= 0.0f : type.*member > 0.0f)
            truss.*member = type.*member;
    }
}

// The truss type GDTF named by `gdtfSpec`; false when it cannot be found or
// loaded.
bool ApplyTypeGdtf(MvrImportContext& context, Truss& truss) {
    truss.representation = TrussRepresentation::PublicGdtf;
    truss.gdtfSpec = context.importer.RemapGdtfSpec(ConfineSceneReference(truss.gdtfSpec, "GDTFSpec"));
    const std::string path = ResolveGdtfPathCached(context, truss.gdtfSpec);
    truss.gdtfSpec = ResolveGdtfSpecRelative(context, truss.gdtfSpec);
    if (path.empty())
        return false;
    auto entry = context.trussTypeCache.find(path);
    if (entry == context.trussTypeCache.end()) {
        TrussTypeCacheEntry loaded;
        loaded.loaded = LoadTrussType(path, loaded.type);
        entry = context.trussTypeCache.emplace(path, std::move(loaded)).first;
    }
    if (!entry->second.loaded)
        return false;
    const Truss& type = entry->second.type;
    // The type's file in the unpacked package, named as the scene names its
    // files: relative to the scene's folder, not to where this import
    // unpacked it.
    truss.modelFile = MakeScenePathRelativeCached(context, type.modelFile);
    if (!type.symbolFile.empty())
        truss.symbolFile = type.symbolFile;
    if (truss.name.empty() && !type.name.empty())
        truss.name = type.name;
    CopyTypeValues(type, truss, false);
    if (truss.gdtfMode.empty())
        truss.gdtfMode = type.gdtfMode.empty() ? std::string("Default") : type.gdtfMode;
    return true;
}

void ReadGeometry(MvrImportContext& context, const XMLElement& element, const Matrix& world, Truss& truss) {
    const XMLElement* geometries = element.FirstChildElement("Geometries");
    if (!geometries)
        return;
    if (const XMLElement* geometry = geometries->FirstChildElement("Geometry3D")) {
        truss.representation = TrussRepresentation::Geometry3D;
        if (const char* fileName = geometry->Attribute("fileName"))
            truss.symbolFile = ResolveModelFile(context, fileName);
        truss.geometryTransform = ReadMatrixElement(context.matrixCheck, geometry, "Matrix", "Truss/Geometry3D", true);
        if (const char* type = geometry->Attribute("geometryType"))
            truss.geometryType = Trim(type);
        truss.transform = MultiplyMatrix(world, truss.geometryTransform);
        return;
    }
    const XMLElement* symbol = geometries->FirstChildElement("Symbol");
    if (!symbol)
        return;
    truss.representation = TrussRepresentation::SymbolSymdef;
    std::vector<SymdefGeometry> parts;
    std::string geometryType;
    Matrix placement;
    ReadSymbolInstance(context.matrixCheck, context.scene, symbol, parts, geometryType, placement);
    if (const char* symdef = symbol->Attribute("symdef"))
        truss.symdefUuid = Trim(symdef);
    truss.symbolTransform = placement;
    truss.geometryType = geometryType;
    Matrix composed = placement;
    if (!parts.empty()) {
        truss.symbolFile = ResolveModelFile(context, parts.front().fileName);
        composed = MultiplyMatrix(placement, parts.front().transform);
    }
    truss.transform = MultiplyMatrix(world, composed);
    ++context.symbolTrussCount;
    ++context.symdefTrussCounts[truss.symdefUuid.empty() ? std::string("(empty)") : truss.symdefUuid];
}

void ReadTrussInfo(MvrImportContext& context, const XMLElement& element, bool typeGdtfUsed, Truss& truss) {
    const XMLElement* info = FindTrussInfo(element);
    if (!info)
        return;
    if (!typeGdtfUsed) {
        if (const char* text = ChildText(info, "Manufacturer"))
            truss.manufacturer = Trim(text);
        if (const char* text = ChildText(info, "Model"))
            truss.model = Trim(text);
        float value = 0.0f;
        if (const char* text = ChildText(info, "Length"); text && TryParseFloat(text, value))
            truss.lengthMm = value;
        if (const char* text = ChildText(info, "Width"))
            truss.widthMm = TryParseFloat(text, value) ? value : 400.0f;
        if (const char* text = ChildText(info, "Height"))
            truss.heightMm = TryParseFloat(text, value) ? value : 400.0f;
        if (const char* text = ChildText(info, "Weight"); text && TryParseFloat(text, value))
            truss.weightKg = value;
        if (const char* text = ChildText(info, "CrossSection"))
            truss.crossSection = Trim(text);
    }
    if (const char* text = ChildText(info, "ModelFile"))
        truss.modelFile = ConfineSceneReference(text, "TrussInfo ModelFile");
    if (const char* text = ChildText(info, "HangPos"))
        truss.positionName = Trim(text);
    if (const char* text = ChildText(info, "Representation"))
        truss.representation = ParseTrussRepresentation(text);
    if (const char* text = ChildText(info, "TypeKey"))
        truss.typeKey = Trim(text);
    if (const char* text = ChildText(info, "AuxGdtf"))
        truss.auxGdtf = context.importer.RemapGdtfSpec(ConfineSceneReference(Trim(text), "AuxGdtf"));
}

// The type the manifest lists for the truss (by its uuid, as older files
// link them) or for the type key of its own block.
void ReadSidecarType(MvrImportContext& context, Truss& truss) {
    if (const auto instance = context.sidecarInstanceTypes.find(truss.uuid);
        instance != context.sidecarInstanceTypes.end())
        truss.typeKey = instance->second;
    if (truss.typeKey.empty())
        return;
    const auto type = context.sidecarTypeGdtf.find(truss.typeKey);
    if (type == context.sidecarTypeGdtf.end())
        return;
    truss.auxGdtf = type->second;
    const std::string path = context.scene.basePath.empty()
                                 ? type->second
                                 : PathToUtf8String(PathFromUtf8(context.scene.basePath) / PathFromUtf8(type->second));
    Truss loaded;
    if (LoadTrussType(path, loaded))
        CopyTypeValues(loaded, truss, true);
}

// A truss of the program's own export (its TrussInfo says "StoredValues"):
// the name and the type values come back as they were stored, empty ones
// included, over those of the type GDTF the export made for them.
void RestoreStoredTypeValues(const XMLElement& element, Truss& truss) {
    const XMLElement* info = FindTrussInfo(element);
    if (!info || !info->FirstChildElement("StoredValues"))
        return;
    const char* name = element.Attribute("name");
    truss.name = name ? name : "";
    const auto text = [info](const char* name) {
        const char* value = ChildText(info, name);
        return value ? Trim(value) : std::string();
    };
    truss.manufacturer = text("Manufacturer");
    truss.model = text("Model");
    truss.crossSection = text("CrossSection");
    if (!ChildText(info, "ModelFile"))
        truss.modelFile.clear();
    // A size the block leaves out was 0; one it holds keeps the value read
    // (the block's six decimals may be coarser than the type GDTF's).
    for (const auto& [name, member] : {std::pair{"Length", &Truss::lengthMm}, std::pair{"Width", &Truss::widthMm},
                                       std::pair{"Height", &Truss::heightMm}, std::pair{"Weight", &Truss::weightKg}}) {
        if (!ChildText(info, name))
            truss.*member = 0.0f;
    }
}

void CheckDrawableModel(const MvrImportContext& context, const Truss& truss, bool typeGdtfFailed) {
    const std::string file = ResolveAgainstSceneFolder(context.scene, truss.symbolFile);
    const bool supported = IsSupportedModelExtension(truss.symbolFile);
    if (supported && ScenePathExists(PathFromUtf8(file)))
        return;
    std::string reason;
    if (truss.symbolFile.empty())
        reason = "symbolFile is empty";
    else if (supported)
        reason = "symbolFile does not exist on disk (checked path='" + file + "')";
    else
        reason = "symbolFile extension is not .3ds/.glb";
    LogMessage(Logger::WARN, "MVR import truss fallback to dummy box: " + DescribeTrussForLog(truss) + ". Reason: " +
                                 reason + (typeGdtfFailed ? "; LoadTrussDefinition(gdtfSpec) returned false" : ""));
}

}  // namespace

bool IsSupportedModelExtension(const std::string& path) {
    if (path.empty())
        return false;
    const std::string extension = core::LowerCaseExtension(PathFromUtf8(path));
    return extension == ".3ds" || extension == ".glb" || extension == ".gltf";
}

void SetTrussDefinitionLoaderForTesting(TrussDefinitionLoader loader) { CurrentLoader() = std::move(loader); }

void ParseTrussNode(MvrImportContext& context, const tinyxml2::XMLElement& element, const std::string& layer,
                    const Matrix& world, const Matrix& local, const std::string& group) {
    Truss truss;
    ReadObjectIdentity(context.usedUuids, "Truss", element, layer, world, truss);
    truss.localTransform = local;
    truss.exportLocalTransform = true;
    truss.parentGroupUuid = group;

    ReadChildInteger(element, "UnitNumber", truss.unitNumber);
    ReadChildInteger(element, "CustomId", truss.customId);
    ReadChildInteger(element, "CustomIdType", truss.customIdType);
    truss.gdtfSpec = ReadChildText(&element, "GDTFSpec");
    truss.gdtfMode = ReadChildText(&element, "GDTFMode");
    truss.function = ReadChildText(&element, "Function");

    ResolveElementPosition(context, ReadChildText(&element, "Position"), truss.position, truss.positionName);

    const bool hasTypeGdtf = !truss.gdtfSpec.empty();
    const bool typeGdtfFailed = hasTypeGdtf && !ApplyTypeGdtf(context, truss);
    ReadGeometry(context, element, world, truss);
    ReadTrussInfo(context, element, hasTypeGdtf && !typeGdtfFailed, truss);
    ReadSidecarType(context, truss);
    RestoreStoredTypeValues(element, truss);
    CheckDrawableModel(context, truss, typeGdtfFailed);

    const std::string uuid = truss.uuid;
    context.scene.trusses[uuid] = std::move(truss);
}

bool ReadTrussSidecarManifest(MvrImportContext& context, const tinyxml2::XMLElement* userData,
                              const std::string& source) {
    if (!userData || !userData->FirstChildElement("Data"))
        return false;
    bool found = false;
    for (const XMLElement* data = userData->FirstChildElement("Data"); data; data = data->NextSiblingElement("Data")) {
        const char* provider = data->Attribute("provider");
        if (ToLower(Trim(provider ? provider : "")) != "corvalume")
            continue;
        const XMLElement* manifest = data->FirstChildElement("TrussSidecarManifest");
        if (!manifest)
            continue;
        for (const XMLElement* type = manifest->FirstChildElement("Type"); type;
             type = type->NextSiblingElement("Type")) {
            const char* key = type->Attribute("key");
            const char* gdtf = type->Attribute("gdtf");
            if (key && gdtf)
                context.sidecarTypeGdtf[Trim(key)] =
                    context.importer.RemapGdtfSpec(ConfineSceneReference(gdtf, "sidecar GDTF"));
        }
        for (const XMLElement* instance = manifest->FirstChildElement("Instance"); instance;
             instance = instance->NextSiblingElement("Instance")) {
            const char* uuid = instance->Attribute("uuid");
            const char* typeKey = instance->Attribute("typeKey");
            if (uuid && typeKey)
                context.sidecarInstanceTypes[NormalizeUuid(Trim(uuid))] = Trim(typeKey);
        }
        found = true;
    }
    if (found)
        LogMessage(Logger::INFO, "MVR import loaded Corvalume sidecar manifest from " + source);
    return found;
}
