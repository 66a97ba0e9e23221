#include "viewer3d/gdtf_geometry.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>
#include <tinyxml2.h>

#include "core/base/path_utils.h"
#include "core/console/console_sink.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/gdtf/gdtf_description.h"
#include "core/gdtf/gdtf_model_files.h"
#include "core/scene/primitive_mesh.h"
#include "core/base/logger.h"
#include "core/base/text_utils.h"
#include "viewer3d/loader_3ds.h"
#include "viewer3d/loader_glb.h"

namespace {

using tinyxml2::XMLElement;

bool IsBlank(const char* text) { return !text || TrimAsciiWhitespace(text).empty(); }

// Child element names below a geometry that are walked ("Filter..." too).
bool IsWalkedGeometryName(std::string_view name) {
    static constexpr std::string_view kNames[] = {"Geometry",
                                                  "Axis",
                                                  "Beam",
                                                  "MediaServerLayer",
                                                  "MediaServerCamera",
                                                  "MediaServerMaster",
                                                  "Display",
                                                  "GeometryReference",
                                                  "Laser",
                                                  "WiringObject",
                                                  "Inventory",
                                                  "Structure",
                                                  "Support",
                                                  "Magnet"};
    if (name.substr(0, 6) == "Filter") {
        return true;
    }
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// Models by Name. With reportMissing, models that have neither a file nor a
// primitive are reported once per cache entry while the console listens.
GdtfModelTable BuildModelTable(const XMLElement* fixtureType, GdtfCacheEntry& entry, bool reportMissing) {
    GdtfModelTable table;
    const XMLElement* models = fixtureType->FirstChildElement("Models");
    for (const XMLElement* model = models ? models->FirstChildElement("Model") : nullptr; model;
         model = model->NextSiblingElement("Model")) {
        const char* name = model->Attribute("Name");
        if (IsBlank(name)) {
            continue;
        }
        const char* file = model->Attribute("File");
        const char* primitive = model->Attribute("PrimitiveType");
        const std::string primitiveType = primitive ? primitive : "";
        if (!IsBlank(file) || HasDefinedPrimitiveType(primitiveType)) {
            GdtfModelInfo info;
            info.file = IsBlank(file) ? std::string() : std::string(file);
            info.primitiveType = primitiveType;
            ReadGdtfFloatAttribute(model, {"Length"}, info.length);
            ReadGdtfFloatAttribute(model, {"Width"}, info.width);
            ReadGdtfFloatAttribute(model, {"Height"}, info.height);
            table[name] = std::move(info);
        } else if (reportMissing && console_sink::HasHandler() && entry.reportedModelsWithoutFile.insert(name).second) {
            console_sink::Append(Logger::WARN,
                                 std::string("GDTF: Model ") + name + " has empty File and undefined PrimitiveType");
        }
    }
    return table;
}

// The fixture type a model line names: the user knows the type, not the
// scratch folder its archive was unpacked into.
std::string ModelOwner(const GdtfCacheEntry& entry) {
    const char* name = entry.fixtureType ? entry.fixtureType->Attribute("Name") : nullptr;
    return IsBlank(name) ? std::string("the fixture type") : std::string(name);
}

// A GDTF file as the console names it: its fixture type's name when the
// file was read, else the file's name; never the scratch folder it may lie
// in (that path goes to the log at DEBUG).
std::string ShownGdtfName(const GdtfCacheEntry* entry, const std::string& path) {
    if (entry && entry->fixtureType) {
        const char* name = entry->fixtureType->Attribute("Name");
        if (!IsBlank(name)) {
            return name;
        }
    }
    const std::string file = PathToUtf8String(PathFromUtf8(path).filename());
    return file.empty() ? path : file;
}

// A model file's path inside its archive.
std::string PathInArchive(const GdtfCacheEntry& entry, const std::string& modelPath) {
    const std::string& folder = entry.extractionFolder;
    if (!folder.empty() && modelPath.size() > folder.size() && modelPath.compare(0, folder.size(), folder) == 0 &&
        modelPath[folder.size()] == '/') {
        return modelPath.substr(folder.size() + 1);
    }
    return modelPath;
}

// Collects the Geometry names of every GeometryReference below element.
void CollectReferencedNames(const XMLElement* element, std::set<std::string>& names) {
    for (const XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (std::string_view(child->Name()) == "GeometryReference") {
            if (const char* target = child->Attribute("Geometry")) {
                names.insert(target);
            }
        }
        CollectReferencedNames(child, names);
    }
}

struct WalkContext {
    const GdtfModelTable& models;
    const std::string& extractionFolder;
    const std::unordered_map<std::string, const XMLElement*>& topLevel;
    GdtfCacheEntry& entry;
    GdtfGeometryTree& tree;
    // Top-level geometries being walked (the root and every referenced one
    // on the way down); a reference back to one of them is skipped.
    std::vector<const XMLElement*> path;
    // The meshes of this walk by model name (null: the model shows none),
    // and by what they are made of (model file or primitive, and size), so
    // that every geometry showing the same thing shares one mesh and memory
    // grows with the distinct models, not with the geometries.
    std::unordered_map<std::string, std::shared_ptr<Mesh>> meshesByModel;
    std::map<std::string, std::shared_ptr<Mesh>> meshesBySource;
    // The node cap was met and the walk stops.
    bool capReached = false;
    // The one empty mesh of the nodes without a model mesh.
    std::shared_ptr<Mesh> emptyMesh = std::make_shared<Mesh>();
};

// The unscaled mesh of a model file, read once per cache entry; null when the
// file does not load (reported once).
const Mesh* CachedModelMesh(WalkContext& context, const std::string& modelPath) {
    GdtfCacheEntry& entry = context.entry;
    if (auto found = entry.meshCache.find(modelPath); found != entry.meshCache.end()) {
        return &found->second;
    }
    if (entry.failedModelFiles.count(modelPath)) {
        return nullptr;
    }
    Mesh mesh;
    bool loaded = false;
    if (HasExtensionIgnoreCase(modelPath, ".3ds")) {
        loaded = Load3DS(modelPath, mesh, context.extractionFolder);
    } else if (HasExtensionIgnoreCase(modelPath, ".glb")) {
        try {
            loaded = LoadGLB(modelPath, mesh);
        } catch (const nlohmann::json::exception&) {
            loaded = false;
        }
    }
    if (!loaded || mesh.vertices.empty()) {
        if (entry.failedModelFiles.insert(modelPath).second) {
            console_sink::Append(Logger::ERROR, "GDTF: failed to load model " + PathInArchive(entry, modelPath) +
                                                    " of " + ModelOwner(entry));
        }
        return nullptr;
    }
    return &entry.meshCache.emplace(modelPath, std::move(mesh)).first->second;
}

// The mesh a model shows, stretched to its size, and what it is made of
// ("file:" and the model path, or "primitive:" and the type); false when it
// has none.
bool MeshForModel(WalkContext& context, const GdtfModelInfo& model, Mesh& out, std::string& source) {
    if (!model.file.empty()) {
        const std::string modelPath = FindGdtfModelFile(context.extractionFolder, model.file);
        if (!modelPath.empty()) {
            if (const Mesh* cached = CachedModelMesh(context, modelPath)) {
                // The cache holds the file's own size: models sharing a file
                // keep their own Length, Width and Height.
                out = *cached;
                ScaleMeshToGdtfModel(out, model.length, model.width, model.height);
                source = "file:" + modelPath;
                return true;
            }
        } else if (console_sink::HasHandler() &&
                   context.entry.reportedMissingModels.insert(context.extractionFolder + "|" + model.file).second) {
            console_sink::Append(Logger::WARN,
                                 "GDTF: missing model file " + model.file + " in " + ModelOwner(context.entry));
        }
    }
    if (HasDefinedPrimitiveType(model.primitiveType)) {
        Mesh primitive;
        if (BuildPrimitiveMesh(model.primitiveType, primitive)) {
            ScaleMeshToGdtfModel(primitive, model.length, model.width, model.height);
            out = std::move(primitive);
            source = "primitive:" + model.primitiveType;
            return true;
        }
    }
    return false;
}

// The shared mesh of a model for this walk, made on its first use; null when
// the model shows none.
std::shared_ptr<Mesh> SharedMeshForModel(WalkContext& context, const std::string& name, const GdtfModelInfo& model) {
    const auto [known, first] = context.meshesByModel.try_emplace(name);
    if (!first) {
        return known->second;
    }
    Mesh mesh;
    std::string source;
    if (MeshForModel(context, model, mesh, source)) {
        char size[96];
        std::snprintf(size, sizeof size, "|%.9g|%.9g|%.9g", model.length, model.width, model.height);
        std::shared_ptr<Mesh>& shared = context.meshesBySource[source + size];
        if (!shared) {
            shared = std::make_shared<Mesh>(std::move(mesh));
        }
        known->second = shared;
    }
    return known->second;
}

void WalkGdtfGeometry(WalkContext& context, const XMLElement* element, const Matrix& parentWorld,
                      std::int32_t parentIndex, const char* modelOverride, bool parentIsLens) {
    if (context.capReached) {
        return;
    }
    Matrix local;
    if (const char* position = element->Attribute("Position")) {
        ParseMatrixText(position, local);
    }
    const Matrix world = MultiplyMatrix(parentWorld, local);
    const std::string_view elementName = element->Name();

    if (elementName == "GeometryReference") {
        const char* targetName = element->Attribute("Geometry");
        if (!targetName) {
            return;
        }
        const auto target = context.topLevel.find(targetName);
        if (target == context.topLevel.end()) {
            return;
        }
        const XMLElement* referenced = target->second;
        if (std::find(context.path.begin(), context.path.end(), referenced) != context.path.end()) {
            return;  // a cycle of references
        }
        const char* ownModel = element->Attribute("Model");
        context.path.push_back(referenced);
        WalkGdtfGeometry(context, referenced, world, parentIndex, ownModel ? ownModel : modelOverride, parentIsLens);
        context.path.pop_back();
        return;
    }

    const char* modelName = modelOverride ? modelOverride : element->Attribute("Model");
    const bool isLens = IsGdtfLensGeometry(element, context.models, modelName, parentIsLens);
    GdtfGeometryKind kind = GdtfGeometryKind::Geometry;
    if (elementName == "Axis") {
        kind = GdtfGeometryKind::Axis;
    } else if (elementName == "Beam" || isLens) {
        kind = GdtfGeometryKind::Beam;
    }

    GdtfGeometryTree& tree = context.tree;
    if (tree.nodes.size() >= kMaxGdtfGeometryNodes) {
        context.capReached = true;
        return;
    }
    const auto index = static_cast<std::int32_t>(tree.nodes.size());
    GdtfGeometryNode node;
    node.name = MakeGdtfGeometryNodeName(tree.nodes.size(), static_cast<int>(kind), element);
    node.kind = kind;
    node.parentIndex = parentIndex;
    node.localMatrix = local;
    node.worldMatrix = world;
    node.isLens = isLens;
    if (modelName) {
        if (auto model = context.models.find(modelName); model != context.models.end()) {
            node.mesh = SharedMeshForModel(context, model->first, model->second);
            node.hasMesh = node.mesh != nullptr;
        }
    }
    if (!node.mesh) {
        node.mesh = context.emptyMesh;
    }
    tree.nodes.push_back(std::move(node));
    if (kind == GdtfGeometryKind::Axis) {
        tree.axisIndices.push_back(index);
    } else if (kind == GdtfGeometryKind::Beam) {
        tree.beamIndices.push_back(index);
    }

    for (const XMLElement* child = element->FirstChildElement(); child && !context.capReached;
         child = child->NextSiblingElement()) {
        if (IsWalkedGeometryName(child->Name())) {
            WalkGdtfGeometry(context, child, world, index, nullptr, isLens);
        }
    }
}

// Walks every top-level geometry of the entry into tree. A top-level
// geometry that another one references serves as a template and is placed
// only through its references (unless that would leave nothing to walk).
// False when the walk stopped at kMaxGdtfGeometryNodes.
bool WalkFixtureType(GdtfCacheEntry& entry, const GdtfModelTable& models, GdtfGeometryTree& tree) {
    const XMLElement* geometries = entry.fixtureType->FirstChildElement("Geometries");
    if (!geometries) {
        return true;
    }
    std::unordered_map<std::string, const XMLElement*> topLevel;
    std::set<std::string> referencedByOthers;
    for (const XMLElement* child = geometries->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const char* name = child->Attribute("Name");
        if (name) {
            topLevel[name] = child;
        }
        std::set<std::string> referenced;
        CollectReferencedNames(child, referenced);
        if (name) {
            referenced.erase(name);
        }
        referencedByOthers.insert(referenced.begin(), referenced.end());
    }
    const auto isTemplate = [&](const XMLElement* child) {
        const char* name = child->Attribute("Name");
        return name && referencedByOthers.count(name) && topLevel.count(name);
    };
    bool anyWalked = false;
    for (const XMLElement* child = geometries->FirstChildElement(); child; child = child->NextSiblingElement()) {
        anyWalked = anyWalked || !isTemplate(child);
    }

    WalkContext context{models, entry.extractionFolder, topLevel, entry, tree, {}, {}, {}, false};
    for (const XMLElement* child = geometries->FirstChildElement(); child && !context.capReached;
         child = child->NextSiblingElement()) {
        if (anyWalked && isTemplate(child)) {
            continue;
        }
        context.path.assign(1, child);
        WalkGdtfGeometry(context, child, Matrix{}, -1, nullptr, false);
    }
    return !context.capReached;
}

// The shared body of both loaders: the walk with every report. Fills tree
// and returns the number of nodes with a mesh, or -1 on failure.
long LoadGeometry(const std::string& path, GdtfGeometryTree& tree, std::string* error) {
    GdtfCache& cache = GdtfCache::Instance();
    bool failureWasCached = false;
    bool cacheHit = false;
    std::string failure;
    std::string key;
    GdtfCacheEntry* entry = GetOrLoadGdtf(path, &failureWasCached, &cacheHit, &failure, &key);
    if (!failureWasCached && !cacheHit) {
        // The path is often a scratch folder: a detail, not news for the user.
        console_sink::Append(Logger::DEBUG, "Loading GDTF " + path);
    }
    const std::string countKey = key.empty() ? path : key;

    if (!entry || !entry->fixtureType) {
        if (failure.empty()) {
            failure = "unknown error";
        }
        const unsigned previous = cache.failureReportCounts[countKey]++;
        const std::string shown = ShownGdtfName(entry, path);
        if (error) {
            *error = failure;
        } else if (failureWasCached) {
            if (previous == 1) {
                console_sink::Append(Logger::ERROR, "Failed to load GDTF " + shown + ": " + failure +
                                                        " (repeated 2 times, suppressing further messages)");
            }
        } else {
            console_sink::Append(Logger::DEBUG, "GDTF: failed to load " + path);
            console_sink::Append(Logger::ERROR, "GDTF: failed to load " + shown + ": " + failure);
        }
        return -1;
    }
    cache.failureReportCounts.erase(countKey);

    const GdtfModelTable models = BuildModelTable(entry->fixtureType, *entry, true);
    if (!WalkFixtureType(*entry, models, tree) && !entry->reportedGeometryCap) {
        entry->reportedGeometryCap = true;
        const std::string warning = "GDTF: " + ShownGdtfName(entry, path) + " has more than " +
                                    FormatCountWithSeparators(kMaxGdtfGeometryNodes) +
                                    " geometries; the rest are not drawn";
        Logger::Instance().Log(Logger::WARN, warning);
        console_sink::Append(Logger::WARN, warning);
    }
    const auto placed = static_cast<long>(
        std::count_if(tree.nodes.begin(), tree.nodes.end(), [](const GdtfGeometryNode& n) { return n.hasMesh; }));
    if (!cacheHit) {
        console_sink::Append(Logger::DEBUG, "GDTF: loaded " + std::to_string(placed) + " objects from " + path);
    }
    if (placed == 0) {
        const uint64_t count = ++entry->noGeometryCount;
        if (error) {
            *error = "No geometry with models found";
        } else if (count == 1) {
            console_sink::Append(Logger::WARN, "GDTF: loaded " + ShownGdtfName(entry, path) +
                                                   " but no geometry with models was found");
        } else if (count == 2) {
            console_sink::Append(Logger::WARN,
                                 "GDTF: loaded " + ShownGdtfName(entry, path) +
                                     " but no geometry with models was found (repeated 2 times, suppressing further "
                                     "messages)");
        }
        return -1;
    }
    entry->noGeometryCount = 0;
    return placed;
}

}  // namespace

bool LoadGdtfGeometry(const std::string& path, std::vector<GdtfModelPart>& parts, std::string* error) {
    std::lock_guard<std::recursive_mutex> lock(GdtfCache::Instance().mutex);
    parts.clear();
    if (error) {
        error->clear();
    }
    GdtfGeometryTree tree;
    if (LoadGeometry(path, tree, error) <= 0) {
        return false;
    }
    parts = PlacedModelParts(tree);
    return true;
}

std::vector<GdtfModelPart> PlacedModelParts(const GdtfGeometryTree& tree) {
    std::vector<GdtfModelPart> parts;
    parts.reserve(static_cast<size_t>(
        std::count_if(tree.nodes.begin(), tree.nodes.end(), [](const GdtfGeometryNode& n) { return n.hasMesh; })));
    for (const GdtfGeometryNode& node : tree.nodes) {
        if (node.hasMesh) {
            parts.push_back(GdtfModelPart{node.mesh, node.worldMatrix, node.isLens});
        }
    }
    return parts;
}

bool LoadGdtfGeometryTree(const std::string& path, GdtfGeometryTree& tree, std::string* error) {
    std::lock_guard<std::recursive_mutex> lock(GdtfCache::Instance().mutex);
    tree.nodes.clear();
    tree.axisIndices.clear();
    tree.beamIndices.clear();
    if (error) {
        error->clear();
    }
    GdtfGeometryTree walked;
    if (LoadGeometry(path, walked, error) <= 0) {
        return false;
    }
    tree = std::move(walked);
    return !tree.nodes.empty();
}
