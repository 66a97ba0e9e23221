/*
 * Fills the project's scene from a scene description. ParseSceneXml takes the description read
 * ahead, or loads the file, and resets the project only once the root element is found. The
 * AUXData tables are filled before the layers are walked, so they are there when objects are read.
 * SceneWalker multiplies the placements down the child lists and hands each known element to its
 * reader, with counters, uuid state and kept elements shared through one MvrImportContext. Later
 * steps depend on the finished walk: the GDTF stage, the fixture modes, the "No Layer" record and
 * the handing of kept elements to their layers.
 */
#include "mvr/import/mvr_scene_reader.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <locale>
#include <sstream>
#include <utility>
#include <vector>

#include "core/config/config_manager.h"
#include "core/base/path_utils.h"
#include "core/base/text_utils.h"
#include "core/base/uuid_utils.h"
#include "core/scene/key_color.h"
#include "mvr/import/mvr_element_readers.h"
#include "mvr/import/mvr_geometry.h"
#include "mvr/import/mvr_gdtf_refs.h"
#include "mvr/import/mvr_import_context.h"
#include "mvr/import/mvr_import_log.h"
#include "mvr/import/mvr_importer.h"
#include "mvr/import/mvr_own_data.h"
#include "mvr/import/mvr_package.h"
#include "mvr/import/mvr_scene_document.h"
#include "mvr/import/mvr_uuid.h"

using tinyxml2::XMLElement;

namespace {

// Objects are filed under this layer name, and kept elements are matched to a layer record by it,
// so the records made for it below carry exactly this text.
constexpr const char kNoLayer[] = "No Layer";

// Child-list elements the scene model has no record for; they are kept
// whole, as read, and written back in place.
bool IsKeptKind(std::string_view name) { return name == "FocusPoint" || name == "VideoScreen" || name == "Projector"; }

// The kept kinds that MVR lets hold a child list of their own (a focus
// point has none: what a file nests in one goes to the focus point's own
// holder, in its world placement).
bool IsKeptParentKind(std::string_view name) { return name == "VideoScreen" || name == "Projector"; }

// The key under which a kept element holds what is nested in it: its uuid
// in the canonical form; empty when it has no uuid.
std::string KeptElementKey(const XMLElement& element) {
    const char* uuid = element.Attribute("uuid");
    return uuid ? NormalizeUuid(Trim(uuid)) : std::string();
}

// The same five kinds for which the walk reports progress; if the two differ, the progress count
// no longer ends at its total.
bool IsObjectKind(std::string_view name) {
    return name == "Fixture" || name == "Truss" || name == "Support" || name == "SceneObject" || name == "GroupObject";
}

// "Child/" and the element's name: the context of its matrix in the
// import's matrix checks (made once for the object kinds, in `scratch` for
// others).
const std::string& ChildMatrixContext(std::string_view kind, std::string& scratch) {
    static const std::string kinds[] = {"Child/Fixture", "Child/Truss", "Child/Support", "Child/SceneObject",
                                        "Child/GroupObject"};
    for (const std::string& known : kinds) {
        // Six is the length of "Child/", so the comparison is with the bare element name.
        if (std::string_view(known).substr(6) == kind)
            return known;
    }
    // The result then refers to scratch, which the caller must keep alive while it uses the name;
    // a FocusPoint gives "Child/FocusPoint".
    scratch = "Child/";
    scratch += kind;
    return scratch;
}

// The whole project is reset as for a new one, except for the settings of
// the user's machine that the import itself reads (its detailed log switch
// and the active dictionaries).
void ResetProjectKeepingMachineSettings(ConfigManager& config) {
    // The values are copied out before Reset and set again after it. A key without a value is not
    // listed, so it stays as Reset leaves it.
    std::vector<std::pair<std::string, std::string>> kept;
    for (const char* key : kSettingsKeptAcrossImport) {
        if (std::optional<std::string> value = config.GetValue(key))
            kept.emplace_back(key, std::move(*value));
    }
    config.Reset();
    ConfigManager::ScopedSuppressModified quiet(config);
    for (const auto& [key, value] : kept)
        config.SetValue(key, value);
}

// Reads the AUXData positions into the scene's position table, giving a
// position without a canonical uuid a name-based one.
void ReadAuxPositions(MvrImportContext& context, const XMLElement& aux) {
    // A position whose uuid attribute is missing or blank is passed over, as neither case below
    // applies to it.
    for (const XMLElement* position = aux.FirstChildElement("Position"); position;
         position = position->NextSiblingElement("Position")) {
        const char* uuidText = position->Attribute("uuid");
        const std::string raw = uuidText ? Trim(uuidText) : std::string();
        const char* name = position->Attribute("name");
        const std::string canonical = NormalizeUuid(raw);
        if (!canonical.empty()) {
            // When the written form differs from the canonical one, the alias leads from the one
            // to the other, so references in the written form can still be matched.
            if (canonical != raw)
                context.positionAliases[raw] = canonical;
            context.scene.positions[canonical] = name ? name : "";
            context.scene.positionOrder.push_back(canonical);
        } else if (!raw.empty()) {
            // The uuid is derived from the raw id and the name, so reading the same file again
            // gives the same one. Id "P1" with name "Front" is made from
            // "mvr:legacy-position:P1:Front".
            const std::string generated =
                MakeNameBasedUuid("mvr:legacy-position:" + raw + ":" + (name ? Trim(name) : std::string()));
            context.positionAliases[raw] = generated;
            // A position without a name attribute shows its raw id instead.
            context.scene.positions[generated] = name ? name : raw;
            context.scene.positionOrder.push_back(generated);
            LogMessage(Logger::WARN,
                       "MVR import migrated non-canonical Position uuid '" + raw + "' -> '" + generated + "'");
        }
    }
}

void ReadAuxSymdefs(MvrImportContext& context, const XMLElement& aux) {
    MvrScene& scene = context.scene;
    for (const XMLElement* symdef = aux.FirstChildElement("Symdef"); symdef;
         symdef = symdef->NextSiblingElement("Symdef")) {
        const char* uuid = symdef->Attribute("uuid");
        if (!uuid)
            continue;
        // Stored before the geometry is looked at, so a symbol definition without geometry still
        // has its type.
        if (const char* type = symdef->Attribute("geometryType"))
            scene.symdefTypes[uuid] = Trim(type);
        std::vector<SymdefGeometry> list;
        if (const XMLElement* childList = symdef->FirstChildElement("ChildList"))
            CollectSymdefGeometry(context, childList, Matrix{}, list);
        // Such a definition gets no entry in symdefFiles, which is how ReadAuxKept knows to keep
        // its text.
        if (list.empty())
            continue;
        scene.symdefOrder.push_back(uuid);
        // The file and matrix maps hold one value for each definition and take that of the first
        // geometry; the full list goes into symdefGeometries.
        scene.symdefFiles[uuid] = list.front().fileName;
        scene.symdefMatrices[uuid] = list.front().transform;
        // A type given by the geometry itself replaces the one from the Symdef attribute.
        if (!list.front().geometryType.empty())
            scene.symdefTypes[uuid] = list.front().geometryType;
        // The move comes last because the lines above still read the front of the list.
        scene.symdefGeometries[uuid] = std::move(list);
    }
}

// An element as compact XML text, as read.
std::string CompactXml(const XMLElement& element) {
    // The second argument asks for compact output, without line breaks or indentation.
    tinyxml2::XMLPrinter printer(nullptr, true);
    element.Accept(&printer);
    // CStrSize counts the closing zero byte, which is left out here; the test keeps a size of 0
    // from becoming -1.
    return std::string(printer.CStr(), printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
}

// The AUXData children the scene does not hold (classes, mapping
// definitions, symbol definitions that gave no geometry), kept for the
// export, which writes them back.
void ReadAuxKept(MvrImportContext& context, const XMLElement& aux) {
    // Has to run after ReadAuxSymdefs, since an entry in symdefFiles is what marks a definition as
    // held by the scene. Positions are already in their own table.
    MvrScene& scene = context.scene;
    for (const XMLElement* child = aux.FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string_view name = child->Name();
        if (name == "Position")
            continue;
        if (name == "Symdef") {
            const char* uuid = child->Attribute("uuid");
            if (!uuid || scene.symdefFiles.count(uuid) != 0)
                continue;
        }
        scene.auxTexts.push_back(KeptElementText(*child, false));
    }
}

// The root UserData blocks of other programs, kept as read.
void ReadOtherProvidersData(MvrScene& scene, const XMLElement& root) {
    for (const XMLElement* userData = root.FirstChildElement("UserData"); userData;
         userData = userData->NextSiblingElement("UserData")) {
        for (const XMLElement* data = userData->FirstChildElement("Data"); data;
             data = data->NextSiblingElement("Data")) {
            const char* provider = data->Attribute("provider");
            // The name is compared trimmed and in lower case. Data without a provider counts as
            // another program's and is kept.
            if (ToLower(Trim(provider ? provider : "")) != "corvalume")
                scene.providerDataTexts.push_back(CompactXml(*data));
        }
    }
}

// Walks child lists, composing placements down the tree and handing each
// element to its reader.
class SceneWalker {
public:
    // Keeps a reference, so the context has to outlive the walker.
    explicit SceneWalker(MvrImportContext& context) : context_(context) {}

    // `direct` is set for the child list of a layer or group itself (not of
    // an element inside it).
    void ParseChildList(const XMLElement* list, const std::string& layer, const Matrix& parent,
                        const std::string& group, bool direct = false) {
        // Walks elements that stand in the document itself; those read as pieces reach WalkElement
        // one by one from ParseSceneXml.
        for (const XMLElement* element = list->FirstChildElement(); element; element = element->NextSiblingElement())
            WalkElement(*element, layer, parent, group, direct);
    }

    // One element of a child list, with what is below it.
    void WalkElement(const XMLElement& element, const std::string& layer, const Matrix& parent,
                     const std::string& group, bool direct) {
        const std::string_view kind = element.Name();
        // Backs the context name for kinds without a ready-made one, so it has to live through the
        // matrix read.
        std::string scratch;
        const Matrix local =
            ReadMatrixElement(context_.matrixCheck, &element, "Matrix", ChildMatrixContext(kind, scratch), true);
        // The parent's placement comes first in the product, and the result is in turn the parent
        // for the nested list.
        const Matrix world = MultiplyMatrix(parent, local);
        // Groups leave here because ReadGroupObject walks their child list itself, under the
        // group's own uuid.
        if (kind == "GroupObject") {
            ReadGroupObject(element, layer, world, local, group);
            return;
        }
        // Runs before the nested list is walked, so a kept element takes its order number ahead of
        // the kept elements inside it.
        if (IsKeptKind(kind))
            KeepElement(element, layer, parent, world, group, direct);
        if (kind == "Fixture") {
            ParseFixtureNode(context_, element, layer, world);
            Member(group, 0, "Fixture", element, layer, world);
        } else if (kind == "Truss") {
            ParseTrussNode(context_, element, layer, world, local, group);
            Member(group, 1, "Truss", element, layer, world);
        } else if (kind == "Support") {
            ParseSupportNode(context_, element, layer, world);
            Member(group, 2, "Support", element, layer, world);
        } else if (kind == "SceneObject") {
            ParseSceneObjectNode(context_, element, layer, world, local, group);
            Member(group, 3, "SceneObject", element, layer, world);
        }
        // This is reached for unknown kinds as well: such an element leaves no record, but its
        // children are still read, with its matrix applied.
        const XMLElement* nested = element.FirstChildElement("ChildList");
        if (!nested)
            return;
        // The elements of an element's own child list remember whose they
        // are.
        ImportUuidState& state = context_.usedUuids;
        const bool object = kind == "Fixture" || kind == "Truss" || kind == "Support" || kind == "SceneObject";
        // Copied before the nested walk, which puts further elements through the same uuid state.
        std::string holder = object ? state.lastResolved : std::string();
        if (IsKeptParentKind(kind))
            holder = KeptElementKey(element);
        // Focus points, unknown kinds and kept elements without a uuid have no holder of their
        // own, so the outer one stays in force: a fixture inside a focus point inside a truss
        // remembers the truss.
        const bool nests = !holder.empty();
        std::string outer = nests ? std::exchange(state.nestParent, std::move(holder)) : std::string();
        ParseChildList(nested, layer, world, group);
        // Put back so that the siblings after this element see the holder that was in force before
        // it.
        if (nests)
            state.nestParent = std::move(outer);
    }

private:
    void ReadGroupObject(const XMLElement& element, const std::string& layer, const Matrix& world, const Matrix& local,
                         const std::string& group) {
        GroupObject object;
        ReadObjectIdentity(context_.usedUuids, "GroupObject", element, layer, world, object);
        object.parentGroupUuid = group;
        object.localTransform = local;
        // Copied before the object is moved into the map, as it is still needed for the parent's
        // child entry and the nested walk.
        const std::string uuid = object.uuid;
        // The group has to be in the map before its list is walked, because AddChild and
        // KeepElement look it up there by uuid.
        context_.scene.groupObjects[uuid] = std::move(object);
        ReportSceneObjectProgress("GroupObject");
        AddChild(group, 4, uuid);
        ++context_.groupObjectCount;
        if (const XMLElement* nested = element.FirstChildElement("ChildList")) {
            // The group holds its objects, whatever holds the group.
            std::string outer = std::exchange(context_.usedUuids.nestParent, std::string());
            // Passing the group's uuid and direct as true marks these elements as its immediate
            // members.
            ParseChildList(nested, layer, world, uuid, true);
            context_.usedUuids.nestParent = std::move(outer);
        }
    }

    // A kept element goes to its group when it sits directly in the group's
    // list, else to its layer, placed in world coordinates unless it sits
    // directly in a layer list without placement of its own.
    void KeepElement(const XMLElement& element, const std::string& layer, const Matrix& parent, const Matrix& world,
                     const std::string& group, bool direct) {
        ImportUuidState& state = context_.usedUuids;
        // Tested first: a holder in another element's list outranks the group and the layer. The
        // order number records the place among the elements that draw from the same counter.
        if (!state.nestParent.empty()) {
            // In another element's child list: kept with the placement the
            // file gave it there.
            context_.nestedKeptByLayer[layer].push_back(
                NestedKeptElement{KeptElementText(element, true), world, state.nestParent, state.nextOrder++});
            return;
        }
        // With direct unset, the element sits deeper, for example below an unknown element in the
        // group, and goes to the layer in world coordinates instead.
        if (direct && !group.empty()) {
            if (const auto it = context_.scene.groupObjects.find(group); it != context_.scene.groupObjects.end()) {
                it->second.extraTexts.push_back(KeptElementText(element, true));
                return;
            }
        }
        std::vector<std::string>& kept = context_.keptByLayer[layer];
        // With an identity parent the element's own matrix is already its world placement, so the
        // text can stay as read. On a layer with an elevation the composed matrix is written in
        // its place.
        if (direct && group.empty() && parent == Matrix{}) {
            kept.push_back(KeptElementText(element, true));
        } else {
            const std::string placement = MatrixToExactString(world);
            kept.push_back(KeptElementText(element, true, &placement));
        }
    }

    // Progress counts each object, in a group or not. The uuid is resolved only for group members,
    // after the element's reader has run, because only the group's child list needs it here.
    void Member(const std::string& group, int kindCode, const char* kind, const XMLElement& element,
                const std::string& layer, const Matrix& world) {
        ReportSceneObjectProgress(kind);
        if (!group.empty())
            AddChild(group, kindCode, ResolveMemberUuid(context_.usedUuids, kind, element, layer, world));
    }

    // Children are appended in the order of the walk. The kind codes are 0 Fixture, 1 Truss, 2
    // Support, 3 SceneObject and 4 GroupObject. An empty or unknown group leaves nothing behind.
    void AddChild(const std::string& group, int kindCode, std::string uuid) {
        if (group.empty())
            return;
        if (const auto it = context_.scene.groupObjects.find(group); it != context_.scene.groupObjects.end())
            it->second.children.push_back(GroupChildRef{kindCode, std::move(uuid)});
    }

    void ReportSceneObjectProgress(const char* kind) {
        const int current = ++context_.progressCurrent;
        const int total = context_.progressTotal;
        // The first, the last and each 25th object are reported: a total of 60 gives reports at 1,
        // 25, 50 and 60. With a total of 0 the counter still runs, but nothing is reported.
        if (total > 0 && (current == 1 || current == total || current % 25 == 0))
            ReportProgress(context_.progress, std::string("Importing scene objects (") + kind + ")", current, total);
    }

    MvrImportContext& context_;
};

void LogMatrixSummary(const MatrixSanityStats& stats) {
    if (stats.acceptedCount > 0)
        LogMessage(Logger::INFO, "MVR import matrix summary: accepted " + std::to_string(stats.acceptedCount) +
                                     " tiny uniform geometry scales without warning. Contexts: " +
                                     FormatContextCounts(stats.acceptedContexts));
    // Anomalies are logged as warnings with their stored examples, whereas accepted scales get one
    // line for information.
    if (stats.anomalyCount > 0) {
        LogMessage(Logger::WARN,
                   "MVR import matrix anomalies: " + std::to_string(stats.anomalyCount) +
                       " suspicious matrices detected. Contexts: " + FormatContextCounts(stats.anomalyContexts));
        for (const std::string& example : stats.examples)
            LogMessage(Logger::WARN, "MVR import suspicious matrix example: " + example);
    }
}

void LogTrussRepresentationSummary(const MvrImportContext& context) {
    if (context.symbolTrussCount == 0)
        return;
    std::string line = "MVR import truss Symbol/Symdef representation preserved for " +
                       std::to_string(context.symbolTrussCount) + " trusses";
    if (!context.symdefTrussCounts.empty()) {
        // Copied into a vector because the order wanted is by count and not by key.
        std::vector<std::pair<std::string, std::size_t>> counts(context.symdefTrussCounts.begin(),
                                                                context.symdefTrussCounts.end());
        std::sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            // Largest count first, equal counts by name, so the line is the same for the same
            // scene: a=2, b=2 and c=5 are listed as c, a, b.
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        });
        line += ". Symdef counts: ";
        for (std::size_t i = 0; i < counts.size(); ++i) {
            if (i > 0)
                line += ", ";
            line += "'" + counts[i].first + "'=" + std::to_string(counts[i].second);
        }
    }
    LogMessage(Logger::INFO, line);
}

int ReadIntAttribute(const XMLElement& element, const char* name, int fallback) {
    // Starts as the fallback, which is what a missing attribute returns.
    int value = fallback;
    if (const char* text = element.Attribute(name))
        TryParseInt(text, value);
    return value;
}

}  // namespace

// Counts the objects of a list and of the first child list of each element in it, including
// elements that are no objects themselves, as the walk does. A group holding two fixtures counts
// as 3, a null list as 0.
int CountSceneElements(const XMLElement* childList) {
    if (!childList)
        return 0;
    int count = 0;
    for (const XMLElement* element = childList->FirstChildElement(); element; element = element->NextSiblingElement()) {
        if (IsObjectKind(element->Name()))
            ++count;
        if (const XMLElement* nested = element->FirstChildElement("ChildList"))
            count += CountSceneElements(nested);
    }
    return count;
}

bool MvrImporter::ParseSceneXml(const std::string& xmlPath, bool promptConflicts, bool resolveDictionary,
                                ProgressCallback progress) {
    // The description read while the package was extracted stands for the
    // file when the file holds the same text.
    std::shared_ptr<SceneDocument> prepared = std::move(preparedDescription_);
    // Taken out of the member at once, so a later import cannot pick up this description again.
    preparedDescription_.reset();
    // The path is compared first, which spares reading the file when it is another one; then the
    // bytes have to match.
    if (prepared && !(xmlPath == preparedDescriptionPath_ && prepared->SameText(xmlPath)))
        prepared.reset();
    preparedDescriptionPath_.clear();
    SceneDocument read;
    if (prepared) {
        // Frees the text when it was kept just for that comparison; a description read in pieces
        // still holds on to it.
        prepared->DropKeptText();
        NoteDescriptionTakenAsReadAhead();
    } else if (!read.Load(xmlPath)) {
        failure_ = read.Problem();
        LogMessage(Logger::INFO, "Failed to load XML: " + failure_);
        return false;
    }
    // The element pointers used below belong to this document, so both candidates live until the
    // function returns.
    SceneDocument& source = prepared ? *prepared : read;
    // Called after loading and again for each piece, since texts in a piece are cut only when the
    // piece is parsed.
    const auto logCuts = [&source] {
        for (const std::string& note : source.TakeCutNotes())
            LogMessage(Logger::WARN, note);
    };
    logCuts();
    tinyxml2::XMLDocument& document = source.Document();
    const XMLElement* root = document.FirstChildElement("GeneralSceneDescription");
    if (!root) {
        failure_ = "The scene description has no GeneralSceneDescription element.";
        LogMessage(Logger::INFO, "Missing GeneralSceneDescription node");
        return false;
    }

    ConfigManager& config = ConfigManager::Get();
    // Placed after the checks above, so an unreadable file or one with another root element leaves
    // the current project as it was.
    ResetProjectKeepingMachineSettings(config);
    MvrScene& scene = config.GetScene();
    scene.basePath = PathToUtf8String(PathFromUtf8(xmlPath).parent_path());
    scene.versionMajor = ReadIntAttribute(*root, "verMajor", scene.versionMajor);
    scene.versionMinor = ReadIntAttribute(*root, "verMinor", scene.versionMinor);
    // Version 1.0 to 1.6 passes without a line; 1.7 or 2.0 is logged and still read.
    if (scene.versionMajor != 1 || scene.versionMinor > 6)
        LogMessage(Logger::INFO, "Warning: unsupported MVR version " + std::to_string(scene.versionMajor) + "." +
                                     std::to_string(scene.versionMinor) + ". Results may be incomplete.");
    if (const char* provider = root->Attribute("provider"))
        scene.provider = provider;
    if (const char* version = root->Attribute("providerVersion"))
        scene.providerVersion = version;

    // Read before the Scene element is looked for, so this data is kept from a file without a
    // scene too.
    ReadOtherProvidersData(scene, *root);

    const XMLElement* sceneElement = root->FirstChildElement("Scene");
    if (!sceneElement) {
        LogMessage(Logger::INFO, "No Scene node found in GeneralSceneDescription");
        // A description without a scene counts as read: the project is then reset and holds just
        // the header data.
        return true;
    }

    MvrImportContext context(*this, scene);
    context.promptConflicts = promptConflicts;
    context.resolveDictionary = resolveDictionary;
    context.progress = std::move(progress);

    // The Scene block is tried only when the root block gave no manifest, and the warning appears
    // only when that second try succeeds.
    if (!ReadTrussSidecarManifest(context, root->FirstChildElement("UserData"), "GeneralSceneDescription/UserData") &&
        ReadTrussSidecarManifest(context, sceneElement->FirstChildElement("UserData"), "legacy Scene/UserData"))
        LogMessage(Logger::WARN, "MVR import used legacy Scene/UserData fallback for Corvalume sidecar manifest");

    // The order matters for the last call, which needs the symbol table that the second one fills.
    if (const XMLElement* aux = sceneElement->FirstChildElement("AUXData")) {
        ReadAuxPositions(context, *aux);
        ReadAuxSymdefs(context, *aux);
        ReadAuxKept(context, *aux);
    }

    const XMLElement* layers = sceneElement->FirstChildElement("Layers");
    if (!layers)
        return true;

    for (const XMLElement* list = layers->FirstChildElement("ChildList"); list;
         list = list->NextSiblingElement("ChildList"))
        context.progressTotal += CountSceneElements(list) + source.PieceObjectCount(list);
    for (const XMLElement* layer = layers->FirstChildElement("Layer"); layer;
         layer = layer->NextSiblingElement("Layer")) {
        const XMLElement* list = layer->FirstChildElement("ChildList");
        context.progressTotal += CountSceneElements(list) + source.PieceObjectCount(list);
    }

    // The walk writes nothing into the scene folder: the case-blind GDTF
    // search lists each of its folders once.
    std::optional<FolderListingMemoScope> listingMemo;
    // Held in an optional so that it can be ended right after the walk, before the later stages
    // run.
    listingMemo.emplace();
    SceneWalker walker(context);
    const auto walkList = [&](const XMLElement* list, const std::string& layer, const Matrix& placement) {
        // One of the two steps does the work: a list kept in the document is walked here and has
        // no pieces, while a cut one is empty here and comes through ForEachPiece.
        walker.ParseChildList(list, layer, placement, std::string(), true);
        return source.ForEachPiece(list, [&](const XMLElement& element) {
            // Logged before the element is walked, so its cut notes come ahead of the lines its
            // reader may log.
            logCuts();
            walker.WalkElement(element, layer, placement, std::string(), true);
        });
    };
    const auto pieceFailed = [this, &source] {
        // The general sentence stands in when the source gives no reason for the failure.
        failure_ = source.Problem().empty() ? std::string("The scene description cannot be read.") : source.Problem();
        LogMessage(Logger::INFO, "Failed to load XML: " + failure_);
        return false;
    };
    for (const XMLElement* list = layers->FirstChildElement("ChildList"); list;
         list = list->NextSiblingElement("ChildList")) {
        // Lists directly below Layers belong to no layer and have no placement, so they start from
        // the identity matrix. They are read before the layers, wherever they stand in the file.
        if (!walkList(list, kNoLayer, Matrix{}))
            return pieceFailed();
    }
    int layerOrder = 0;
    // The first layer without a name: its objects are on "No Layer", which
    // keeps its uuid and its place.
    std::optional<Layer> unnamed;
    for (const XMLElement* layer = layers->FirstChildElement("Layer"); layer;
         layer = layer->NextSiblingElement("Layer")) {
        // Unnamed layers are counted too, so the number is the place in the file: layers A,
        // unnamed and B get 0, 1 and 2.
        const int order = layerOrder++;
        const char* nameText = layer->Attribute("name");
        const std::string name = nameText ? nameText : "";
        if (const XMLElement* list = layer->FirstChildElement("ChildList")) {
            // A layer may carry its own placement (an elevation, say): it
            // places everything on the layer.
            const Matrix placement = ReadMatrixElement(context.matrixCheck, layer, "Matrix", "Layer", false);
            if (!walkList(list, name.empty() ? std::string(kNoLayer) : name, placement))
                return pieceFailed();
        }
        Layer record;
        if (const char* uuid = layer->Attribute("uuid"))
            record.uuid = uuid;
        record.sourceOrder = order;
        if (name.empty()) {
            // The record is kept only when its uuid has a canonical form. Objects of further
            // unnamed layers are on "No Layer" as well, without a record of their own.
            if (!unnamed && !NormalizeUuid(Trim(record.uuid)).empty()) {
                record.name = kNoLayer;
                record.unnamed = true;
                unnamed = std::move(record);
            }
            continue;
        }
        record.name = name;
        if (const XMLElement* color = layer->FirstChildElement("Color"); color && color->GetText())
            record.color = CieColorTextToHex(color->GetText());
        // Copied first, so the key does not depend on a record that is being moved from.
        const std::string key = record.uuid;
        scene.layers[key] = std::move(record);
    }

    listingMemo.reset();
    LogUuidCollisions(context.usedUuids);
    if (context.groupObjectCount > 0)
        LogMessage(Logger::INFO, "MVR import preserved GroupObject count=" + std::to_string(context.groupObjectCount));

    // The GDTF stage depends on the dictionary switch; ResolveFixtureModes runs in both cases, and
    // after it.
    if (resolveDictionary)
        RunGdtfStage(context);
    ReportProgress(context.progress, "Building fixtures, trusses, and objects...", 0, 0);
    ResolveFixtureModes(context);

    // A layer that the file itself names "No Layer" wins. Failing that, the stored unnamed layer
    // is used, and failing that a record with the fixed key "layer_default", so there is one for
    // objects without a layer.
    const bool hasNoLayer = std::any_of(scene.layers.begin(), scene.layers.end(),
                                        [](const auto& item) { return item.second.name == kNoLayer; });
    if (!hasNoLayer && unnamed) {
        const std::string key = unnamed->uuid;
        scene.layers[key] = std::move(*unnamed);
    } else if (!hasNoLayer) {
        Layer fallback;
        fallback.uuid = "layer_default";
        fallback.name = kNoLayer;
        scene.layers["layer_default"] = std::move(fallback);
    }
    // Kept elements go to the (last) record of their layer's name, as the
    // export writes that record's list.
    const auto recordNamed = [&scene](const std::string& name) {
        Layer* target = nullptr;
        for (auto& [key, layer] : scene.layers) {
            if (layer.name == name)
                target = &layer;
        }
        return target;
    };
    // Comes after the "No Layer" record is settled, since kept elements filed under that name
    // would otherwise find no target.
    for (auto& [name, texts] : context.keptByLayer) {
        if (Layer* target = recordNamed(name))
            target->extraTexts.insert(target->extraTexts.end(), texts.begin(), texts.end());
    }
    // Nested elements go to a list of their own, because they carry their holder's uuid and order
    // number besides the text.
    for (auto& [name, nested] : context.nestedKeptByLayer) {
        if (Layer* target = recordNamed(name))
            target->nestedTexts.insert(target->nestedTexts.end(), nested.begin(), nested.end());
    }

    // The summaries come last, when the walk and the later stages have added their counts.
    LogMatrixSummary(context.matrixCheck.stats);
    LogTrussRepresentationSummary(context);
    LogMessage(Logger::INFO, "Parsed scene: " + std::to_string(scene.fixtures.size()) + " fixtures, " +
                                 std::to_string(scene.trusses.size()) + " trusses, " +
                                 std::to_string(scene.supports.size()) + " supports, " +
                                 std::to_string(scene.sceneObjects.size()) + " objects");
    return true;
}
