#include "mvr/export/mvr_export_driver.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <string_view>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/config/config_manager.h"
#include "core/scene/scene_types.h"
#include "core/base/path_utils.h"
#include "core/base/text_utils.h"
#include "core/base/uuid_utils.h"
#include "mvr/export/mvr_export_archive.h"
#include "mvr/export/mvr_export_helpers.h"
#include "mvr/export/mvr_export_own_data.h"
#include "mvr/export/mvr_export_positions.h"
#include "mvr/export/mvr_export_prepare.h"
#include "mvr/export/mvr_export_resources.h"
#include "mvr/export/mvr_export_validator.h"
#include "mvr/export/mvr_export_writers.h"
#include "mvr/export/mvr_export_xml.h"

using XMLDocument = ExportXmlDocument;
using XMLElement = ExportXmlElement;

namespace {

constexpr const char kNoLayer[] = "No Layer";

// A layer keeps the uuid the file read gave it, in the case it was written
// in; a uuid in another form is written in the canonical form, and a text
// that is no uuid at all gives way to one made from the name.
std::string LayerUuid(const std::string& name, const std::string& key) {
    const std::string canonical = NormalizeUuid(key);
    if (canonical.empty()) {
        return MakeNameBasedUuid("mvr:layer:" + name + ":" + key);
    }
    return ToLower(key) == canonical ? key : canonical;
}

// The records of a table in the order the file read had them; records made
// here follow, by key, so every export writes the same order.
template <typename Table>
std::vector<std::pair<const std::string*, const typename Table::mapped_type*>> InSourceOrder(const Table& table) {
    std::vector<std::pair<const std::string*, const typename Table::mapped_type*>> items;
    items.reserve(table.size());
    for (const auto& [key, item] : table) {
        items.emplace_back(&key, &item);
    }
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        const int rankA = a.second->sourceOrder;
        const int rankB = b.second->sourceOrder;
        if ((rankA < 0) != (rankB < 0)) {
            return rankB < 0;
        }
        if (rankA != rankB) {
            return rankA < rankB;
        }
        return *a.first < *b.first;
    });
    return items;
}

// Which groups are written at layer level, and which items end up inside
// some group (and so not at layer level). Every group's children lists are
// authoritative: a group no other group lists is a root; groups only
// reachable through a cycle become roots in table order. Each item is
// claimed by the first group that reaches it, as the group writer walks.
struct GroupPlan {
    std::vector<const GroupObject*> roots;
    std::unordered_set<std::string> claimed;  // GroupItemKey
};

GroupPlan PlanGroups(const MvrScene& scene) {
    std::unordered_set<std::string> listed;
    for (const auto& [key, group] : scene.groupObjects) {
        for (const GroupChildRef& child : group.children) {
            if (child.kind == 4 && child.uuid != group.uuid) {
                listed.insert(child.uuid);
            }
        }
    }
    GroupPlan plan;
    std::unordered_set<std::string> seenGroups;
    const std::function<void(const GroupObject&)> walk = [&](const GroupObject& group) {
        if (!seenGroups.insert(group.uuid).second) {
            return;
        }
        plan.claimed.insert(GroupItemKey(4, group.uuid));
        for (const GroupChildRef& child : group.children) {
            if (child.kind == 4) {
                if (const auto found = scene.groupObjects.find(child.uuid); found != scene.groupObjects.end()) {
                    walk(found->second);
                }
                continue;
            }
            const bool exists = (child.kind == 0 && scene.fixtures.count(child.uuid)) ||
                                (child.kind == 1 && scene.trusses.count(child.uuid)) ||
                                (child.kind == 2 && scene.supports.count(child.uuid)) ||
                                (child.kind == 3 && scene.sceneObjects.count(child.uuid));
            if (exists) {
                plan.claimed.insert(GroupItemKey(child.kind, child.uuid));
            }
        }
    };
    const auto groups = InSourceOrder(scene.groupObjects);
    for (const auto& [key, group] : groups) {
        if (listed.count(group->uuid) == 0) {
            plan.roots.push_back(group);
            walk(*group);
        }
    }
    for (const auto& [key, group] : groups) {
        if (seenGroups.count(group->uuid) == 0) {
            plan.roots.push_back(group);
            walk(*group);
        }
    }
    return plan;
}

struct LayerWriter {
    const MvrScene& scene;
    const GroupPlan& plan;
    GroupWriterContext& groups;
    const NestPlan& nests;
    // Each table in the order of the file read.
    decltype(InSourceOrder(scene.fixtures)) fixtures = InSourceOrder(scene.fixtures);
    decltype(InSourceOrder(scene.trusses)) trusses = InSourceOrder(scene.trusses);
    decltype(InSourceOrder(scene.supports)) supports = InSourceOrder(scene.supports);
    decltype(InSourceOrder(scene.sceneObjects)) sceneObjects = InSourceOrder(scene.sceneObjects);

    // The five passes of one layer: its root groups that no element nests,
    // then the fixtures, trusses, supports and scene objects that no group
    // holds.
    void Fill(XMLElement* childList, const std::function<bool(const std::string&)>& onLayer) {
        for (const GroupObject* group : plan.roots) {
            const std::string key = GroupItemKey(4, group->uuid);
            if (onLayer(group->layer) && groups.written.count(key) == 0 && nests.nested.count(key) == 0) {
                WriteGroupObject(groups, childList, *group);
            }
        }
        WritePass(fixtures, 0, childList, onLayer);
        WritePass(trusses, 1, childList, onLayer);
        WritePass(supports, 2, childList, onLayer);
        WritePass(sceneObjects, 3, childList, onLayer);
    }

    // The items of one kind on the layer that no group holds and no other
    // item nests; each with the items nested in it.
    template <typename Items>
    void WritePass(const Items& items, int kind, XMLElement* childList,
                   const std::function<bool(const std::string&)>& onLayer) {
        for (const auto& [key, item] : items) {
            if (!onLayer(item->layer)) {
                continue;
            }
            const std::string itemKey = GroupItemKey(kind, *key);
            if (plan.claimed.count(itemKey) != 0 || nests.nested.count(itemKey) != 0) {
                continue;
            }
            WriteSceneItem(groups, childList, kind, *key, ExportFrame{});
        }
    }
};

// Layer names used by objects at layer level that no layer record carries.
std::set<std::string> UnrecordedLayerNames(const MvrScene& scene, const GroupPlan& plan) {
    std::set<std::string> recorded;
    for (const auto& [key, layer] : scene.layers) {
        recorded.insert(layer.name);
    }
    std::set<std::string> names;
    const auto consider = [&](const std::string& name) {
        if (!name.empty() && name != kNoLayer && recorded.count(name) == 0) {
            names.insert(name);
        }
    };
    for (const GroupObject* group : plan.roots) {
        consider(group->layer);
    }
    const auto scan = [&](const auto& table, int kind) {
        for (const auto& [key, item] : table) {
            if (plan.claimed.empty() || plan.claimed.count(GroupItemKey(kind, key)) == 0) {
                consider(item.layer);
            }
        }
    };
    scan(scene.fixtures, 0);
    scan(scene.trusses, 1);
    scan(scene.supports, 2);
    scan(scene.sceneObjects, 3);
    return names;
}

XMLElement* NewLayer(XMLDocument& doc, const std::string& uuid, const std::string& name) {
    XMLElement* layer = doc.NewElement("Layer");
    layer->SetAttribute("uuid", uuid.c_str());
    if (!name.empty()) {
        layer->SetAttribute("name", name.c_str());
    }
    return layer;
}

void AttachChildList(XMLDocument& doc, XMLElement* layer, XMLElement* childList) {
    if (childList->FirstChildElement()) {
        layer->InsertEndChild(childList);
    } else {
        doc.DeleteNode(childList);
    }
}

// Where a child of AUXData goes in MVR 1.6: classes, symbol definitions,
// positions, mapping definitions; anything else after them.
int AuxRank(std::string_view name) {
    static constexpr std::string_view kOrder[] = {"Class", "Symdef", "Position", "MappingDefinition"};
    for (std::size_t i = 0; i < std::size(kOrder); ++i) {
        if (name == kOrder[i]) {
            return static_cast<int>(i);
        }
    }
    return static_cast<int>(std::size(kOrder));
}

void WriteAuxData(XMLDocument& doc, XMLElement* sceneElement, const MvrScene& scene,
                  const ExportPositionMaps& positions, ExportModelFiles& models, KeptElementWriter& kept) {
    XMLElement* aux = doc.NewElement("AUXData");
    // Symbol definitions come before positions in an MVR 1.6 AUXData.
    for (const std::string& uuid : KeysInReadOrder(scene.symdefFiles, scene.symdefOrder)) {
        const std::string& firstFile = scene.symdefFiles.at(uuid);
        XMLElement* symdef = aux->InsertNewChildElement("Symdef");
        symdef->SetAttribute("uuid", uuid.c_str());
        const auto type = scene.symdefTypes.find(uuid);
        const std::string typeText = type != scene.symdefTypes.end() ? type->second : std::string();
        if (!typeText.empty()) {
            symdef->SetAttribute("geometryType", typeText.c_str());
        }
        std::vector<SymdefGeometry> list;
        if (const auto found = scene.symdefGeometries.find(uuid);
            found != scene.symdefGeometries.end() && !found->second.empty()) {
            list = found->second;
        } else if (!firstFile.empty()) {
            SymdefGeometry geometry;
            geometry.fileName = firstFile;
            geometry.geometryType = typeText;
            if (const auto matrix = scene.symdefMatrices.find(uuid); matrix != scene.symdefMatrices.end()) {
                geometry.transform = matrix->second;
            }
            list.push_back(geometry);
        }
        // MVR 1.6 requires the ChildList of a symbol definition.
        XMLElement* childList = symdef->InsertNewChildElement("ChildList");
        for (const SymdefGeometry& geometry : list) {
            if (geometry.fileName.empty()) {
                continue;
            }
            const std::string entry =
                models.Register(geometry.fileName, "symbol.3ds", "Symdef uuid=" + uuid, "the geometry is left out");
            if (entry.empty()) {
                continue;
            }
            XMLElement* element = childList->InsertNewChildElement("Geometry3D");
            element->SetAttribute("fileName", entry.c_str());
            if (!geometry.geometryType.empty()) {
                element->SetAttribute("geometryType", geometry.geometryType.c_str());
            }
            element->InsertNewChildElement("Matrix")->SetText(MatrixToExactString(geometry.transform).c_str());
        }
    }
    for (const auto& [uuid, name] : positions.nameByUuid.Entries()) {
        XMLElement* position = aux->InsertNewChildElement("Position");
        position->SetAttribute("uuid", uuid.c_str());
        if (!name.empty()) {
            position->SetAttribute("name", name.c_str());
        }
    }
    // What the file read held beside them (the classes its objects' Classing
    // names, mapping definitions, ...), each kind in its place.
    kept.Append(aux, scene.auxTexts, "AUXData");
    // Placed in the scene in any case: the classes the objects name may
    // still come (ClassifyEveryClassing), which drops an empty one.
    sceneElement->InsertEndChild(aux);
}

void SortAuxData(XMLElement* aux) {
    std::vector<XMLElement*> children;
    for (XMLElement* child = aux->FirstChildElement(); child; child = child->NextSiblingElement()) {
        children.push_back(child);
    }
    std::stable_sort(children.begin(), children.end(),
                     [](const XMLElement* a, const XMLElement* b) { return AuxRank(a->Name()) < AuxRank(b->Name()); });
    for (XMLElement* child : children) {
        aux->InsertEndChild(child);
    }
}

void CollectClassings(const XMLElement* element, std::vector<std::string>& out) {
    for (const XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (std::string_view(child->Name()) == "Classing") {
            const std::string uuid = TrimWhitespace(child->GetText() ? child->GetText() : "");
            if (!uuid.empty()) {
                out.push_back(uuid);
            }
            continue;
        }
        if (std::string_view(child->Name()) != "UserData") {
            CollectClassings(child, out);
        }
    }
}

// Every Classing of the description names a class of its AUXData: one the
// file read did not define (some writers leave it out) gets a class of
// that uuid, without a name, so that readers resolve the reference.
void ClassifyEveryClassing(XMLDocument& doc, XMLElement* sceneElement, XMLElement* aux) {
    std::set<std::string> defined;
    for (const XMLElement* known = aux->FirstChildElement("Class"); known; known = known->NextSiblingElement("Class")) {
        const char* uuid = known->Attribute("uuid");
        defined.insert(ToLower(TrimWhitespace(uuid ? uuid : "")));
    }
    std::vector<std::string> classings;
    CollectClassings(sceneElement, classings);
    for (const std::string& uuid : classings) {
        if (defined.insert(ToLower(uuid)).second) {
            XMLElement* added = aux->InsertNewChildElement("Class");
            added->SetAttribute("uuid", uuid.c_str());
            added->SetAttribute("name", "");
        }
    }
    SortAuxData(aux);
    if (!aux->FirstChildElement()) {
        doc.DeleteNode(aux);
    }
}

XMLElement* BuildSidecarManifest(XMLDocument& doc, const OrderedTextMap& gdtfSpecByTypeKey) {
    XMLElement* userData = doc.NewElement("UserData");
    XMLElement* data = userData->InsertNewChildElement("Data");
    data->SetAttribute("provider", "Corvalume");
    data->SetAttribute("ver", "1.0");
    XMLElement* manifest = data->InsertNewChildElement("TrussSidecarManifest");
    for (const auto& [key, gdtf] : gdtfSpecByTypeKey.Entries()) {
        XMLElement* type = manifest->InsertNewChildElement("Type");
        type->SetAttribute("key", key.c_str());
        type->SetAttribute("gdtf", gdtf.c_str());
        LogExport(Logger::INFO, "MVR export generated truss sidecar GDTF typeKey=" + key + " archive=" + gdtf);
    }
    // Each truss names its type key in its own block: the manifest lists
    // the types only.
    return userData;
}

// The root data blocks of other programs, as read, beside the program's own
// (in the one root UserData, before Scene).
void AppendOtherProvidersData(XMLDocument& doc, KeptElementWriter& kept, XMLElement* root,
                              const std::vector<std::string>& texts) {
    if (texts.empty()) {
        return;
    }
    XMLElement* userData = root->FirstChildElement("UserData");
    if (!userData) {
        userData = doc.NewElement("UserData");
        root->InsertFirstChild(userData);
    }
    kept.AppendAsRead(userData, texts);
    if (!userData->FirstChildElement()) {
        doc.DeleteNode(userData);
    }
}

// The files the package read brought and the description no longer names
// (symbols, textures, type files of other programs' use): carried on under
// their own names, unless the export has given that name to another file.
void KeepPackageFiles(ExportResourceRegistry& registry, const MvrScene& scene) {
    if (scene.basePath.empty()) {
        return;
    }
    for (const std::string& name : scene.packageFiles) {
        if (name.empty() || registry.usedEntryNames.count(name) != 0) {
            continue;
        }
        const std::string source = PathToUtf8String(PathFromUtf8(scene.basePath) / PathFromUtf8(name));
        const std::string key = ResolveResourceSourcePath(registry.basePath, source);
        if (registry.entryBySource.count(key) != 0) {
            continue;  // packed already, under the name the description uses
        }
        RegisterResource(registry, source, name);
    }
}

}  // namespace

bool MvrExporter::ExportToFile(const std::string& outputPath, const MvrExportOptions& options) {
    const MvrScene& scene = ConfigManager::Get().GetScene();
    const bool geometryAuthority = IsTrussGeometryAuthority();
    const ExportPositionMaps positions = BuildExportPositionMaps(scene);

    // Generated and patched files live in private folders removed when the
    // export returns.
    ExportScratchFolders scratch;
    const std::string scratchFolder = scratch.Make();
    const ExportIdTable exportIds = AssignExportFixtureIds(scene);

    XMLDocument doc;
    doc.InsertEndChild(doc.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\""));
    XMLElement* root = doc.NewElement("GeneralSceneDescription");
    root->SetAttribute("verMajor", 1);
    root->SetAttribute("verMinor", 6);
    // The file is this program's writing, whoever wrote the file it read.
    root->SetAttribute("provider", "Corvalume");
    root->SetAttribute("providerVersion", "1.0");
    doc.InsertEndChild(root);
    XMLElement* sceneElement = root->InsertNewChildElement("Scene");

    ExportResourceRegistry registry(scene);
    GdtfSpecByUuid gdtfSpecByUuid;
    GdtfRegistration gdtf{registry, gdtfSpecByUuid};
    OrderedTextMap gdtfSpecByTypeKey;
    OrderedTextMap typeKeyByTrussUuid;
    GdtfPatchesByEntry gdtfPatches;
    std::unordered_map<std::string, std::string> primitiveGlbBySpec;
    std::unordered_set<std::string> usedFixtureUuids;
    std::unordered_set<std::string> written;
    std::unordered_set<std::string> unpackedGdtfSpecs;
    usedFixtureUuids.reserve(scene.fixtures.size());
    written.reserve(scene.fixtures.size() + scene.trusses.size() + scene.supports.size() + scene.sceneObjects.size() +
                    scene.groupObjects.size());

    ExportModelFiles models(registry);
    KeptElementWriter kept{doc, models, gdtf, {}, {}, &exportIds};
    WriteAuxData(doc, sceneElement, scene, positions, models, kept);

    const std::unordered_set<std::string> derivedCategoryTypes = DerivedCategoryTypes(scene);
    FixtureWriterContext fixtureContext{doc,       usedFixtureUuids,       exportIds,          gdtf,
                                        positions, options.projectPackage, &unpackedGdtfSpecs, &derivedCategoryTypes};
    TrussWriterContext trussContext{doc,         exportIds,    gdtfSpecByTypeKey, gdtf,     typeKeyByTrussUuid,
                                    gdtfPatches, positions,    geometryAuthority, registry, models,
                                    scene,       scratchFolder};
    SupportWriterContext supportContext{doc, exportIds, gdtf, positions};
    PrimitiveResolver primitives{primitiveGlbBySpec, scratchFolder, registry};
    SceneObjectWriterContext objectContext{doc, primitives, models};
    GroupWriterContext groupContext{doc,     scene, trussContext, objectContext, fixtureContext, supportContext,
                                    written, &kept};

    const GroupPlan plan = PlanGroups(scene);
    const NestPlan nests = PlanNests(scene);
    groupContext.nests = &nests;
    LayerWriter layerWriter{scene, plan, groupContext, nests};
    XMLElement* layers = doc.NewElement("Layers");
    std::string defaultKey;
    bool hasDefaultRecord = false;
    const auto layerRecords = InSourceOrder(scene.layers);
    // The default layer keeps its place among the layers the file read had;
    // made here, it comes after them.
    XMLElement* defaultPlace = nullptr;
    for (const auto& [keyPointer, layerPointer] : layerRecords) {
        const std::string& key = *keyPointer;
        const Layer& layer = *layerPointer;
        if (layer.name == kNoLayer) {
            defaultKey = key;
            hasDefaultRecord = true;
            if (layer.sourceOrder >= 0) {
                if (defaultPlace) {
                    doc.DeleteNode(defaultPlace);
                }
                defaultPlace = doc.NewElement("Layer");
                layers->InsertEndChild(defaultPlace);
            }
            continue;
        }
        XMLElement* element = NewLayer(doc, LayerUuid(layer.name, key), layer.name);
        if (layer.color.size() == 7 && layer.color[0] == '#') {
            element->InsertNewChildElement("Color")->SetText(HexColorToCie(layer.color).c_str());
        }
        XMLElement* childList = doc.NewElement("ChildList");
        // Objects without a layer name belong to the default layer.
        if (!layer.name.empty()) {
            const std::string name = layer.name;
            layerWriter.Fill(childList, [&name](const std::string& itemLayer) { return itemLayer == name; });
        }
        WriteKeptElements(groupContext, childList, layer.extraTexts, Matrix{}, "layer '" + layer.name + "'");
        WriteUnheldKeptElements(groupContext, childList, layer);
        AttachChildList(doc, element, childList);
        layers->InsertEndChild(element);
    }
    // Objects on a layer that has no record get a layer of their own.
    for (const std::string& name : UnrecordedLayerNames(scene, plan)) {
        XMLElement* element = NewLayer(doc, LayerUuid(name, std::string()), name);
        XMLElement* childList = doc.NewElement("ChildList");
        layerWriter.Fill(childList, [&name](const std::string& itemLayer) { return itemLayer == name; });
        AttachChildList(doc, element, childList);
        layers->InsertEndChild(element);
    }
    XMLElement* defaultList = doc.NewElement("ChildList");
    layerWriter.Fill(defaultList,
                     [](const std::string& itemLayer) { return itemLayer.empty() || itemLayer == kNoLayer; });
    if (hasDefaultRecord) {
        const Layer& layer = scene.layers.at(defaultKey);
        WriteKeptElements(groupContext, defaultList, layer.extraTexts, Matrix{},
                          "layer '" + std::string(kNoLayer) + "'");
        WriteUnheldKeptElements(groupContext, defaultList, layer);
    }
    const bool unnamedDefault = hasDefaultRecord && scene.layers.at(defaultKey).unnamed;
    // A layer the file read had is written again, also empty.
    if (defaultList->FirstChildElement() || defaultPlace) {
        XMLElement* element = NewLayer(doc, LayerUuid(kNoLayer, hasDefaultRecord ? defaultKey : std::string()),
                                       unnamedDefault ? std::string() : std::string(kNoLayer));
        AttachChildList(doc, element, defaultList);
        if (defaultPlace) {
            layers->InsertAfterChild(defaultPlace, element);
        } else {
            layers->InsertEndChild(element);
        }
    } else {
        doc.DeleteNode(defaultList);
    }
    if (defaultPlace) {
        doc.DeleteNode(defaultPlace);
    }
    sceneElement->InsertEndChild(layers);
    ClassifyEveryClassing(doc, sceneElement, sceneElement->FirstChildElement("AUXData"));

    if (!gdtfSpecByTypeKey.Empty()) {
        // The file's own UserData comes before its Scene in MVR 1.6.
        root->InsertFirstChild(BuildSidecarManifest(doc, gdtfSpecByTypeKey));
    }

    MoveOwnObjectDataToRoot(doc);
    AppendOtherProvidersData(doc, kept, root, scene.providerDataTexts);
    KeepPackageFiles(registry, scene);

    std::vector<ExportResourceEntry> entries = registry.entries;
    const ArchiveEntryCounts counts = PrepareArchiveEntries(entries, gdtfPatches, scratch);
    if (!ValidateMvr16Export(doc, gdtfSpecByUuid, counts, unpackedGdtfSpecs)) {
        return false;
    }
    return WriteMvrArchiveFile(outputPath, doc.Print(), entries);
}
