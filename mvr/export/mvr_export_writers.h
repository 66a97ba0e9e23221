#pragma once
// The element writers of the MVR 1.6 export: one Fixture, Truss, SceneObject
// (also for supports) or GroupObject element for one scene record, appended
// to the ChildList it is given. Each writer places its element in the frame
// of that ChildList (the world placement at layer level, relative to the
// group inside a group), registers the files it names in the export's
// resource registry, and writes the program's own UserData blocks (FixtureInfo,
// TrussInfo, SupportInfo, HoistInfo, PrimitiveGeometryMap).
//
// A file the scene names but that does not exist is never referenced: a
// fixture then takes the fallback GDTF, a truss its generated type GDTF, a
// support no GDTF, a model part is left out; each substitution is one WARN
// line. Everything runs on the GUI thread within one export.

#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/scene/scene_types.h"
#include "mvr/export/mvr_export_positions.h"
#include "mvr/export/mvr_export_prepare.h"
#include "mvr/export/mvr_export_resources.h"

class ExportXmlDocument;
class ExportXmlElement;

// The FixtureID text and number an item is exported with.
struct ExportIdEntry {
    std::string fixtureIdText;
    int number = 0;
};

// Item uuid as stored in the scene -> its ids.
using ExportIdTable = std::unordered_map<std::string, ExportIdEntry>;

// Fixtures first (their stored numbers kept, duplicates included), then
// trusses, supports and scene objects with the free numbers after them, so
// that every item has a FixtureID and a positive FixtureIDNumeric.
ExportIdTable AssignExportFixtureIds(const MvrScene& scene);

// The frame a ChildList places its elements in: the world placement of the
// group that owns it (identity for a layer's list).
class ExportFrame {
public:
    ExportFrame() = default;
    explicit ExportFrame(const Matrix& ownerWorld);

    // The element's placement in this frame for its world placement; the
    // world placement itself when the owner's placement cannot be inverted.
    Matrix Place(const Matrix& world) const;
    // `local` (the placement as it was read) when it still gives the world
    // placement in this frame, so an unedited item is written back to the
    // last bit; else Place(world).
    Matrix PlaceKeeping(const Matrix& world, const Matrix& local) const;
    bool Invertible() const { return invertible_; }
    const Matrix& OwnerWorld() const { return owner_; }

private:
    Matrix owner_;
    Matrix inverse_;
    bool invertible_ = true;
};

// The inverse of an affine placement; false (output untouched) when its
// axes do not span space.
bool InvertMatrix(const Matrix& matrix, Matrix& inverse);

// The model files of one export: each existing file is registered once,
// with the texture maps and buffers it depends on; a file that does not
// exist is left out, with one WARN line per reference.
class ExportModelFiles {
public:
    explicit ExportModelFiles(ExportResourceRegistry& registry) : registry_(registry) {}

    // The archive entry of the model, or empty when it does not exist (the
    // WARN line names the file, `what` refers to it, and `instead` says what
    // the export does without it).
    std::string Register(const std::string& source, const std::string& fallbackName, const std::string& what,
                         const std::string& instead);

private:
    ExportResourceRegistry& registry_;
    std::unordered_map<std::string, std::string> entryBySource_;
};

struct FixtureWriterContext {
    ExportXmlDocument& doc;
    std::unordered_set<std::string>& usedFixtureUuids;
    const ExportIdTable& exportIds;
    GdtfRegistration& gdtf;
    const ExportPositionMaps& positions;
    // Set for the program's own project package: a fixture whose GDTF file
    // is missing keeps its own GDTFSpec (recorded in `unpackedGdtfSpecs`)
    // instead of the fallback type.
    bool keepMissingGdtf = false;
    std::unordered_set<std::string>* unpackedGdtfSpecs = nullptr;
    // The type keys (FixtureCategoryTypeKey) whose fixtures all carry the
    // same automatic category: the import derives it again from the type, so
    // it is not written.
    const std::unordered_set<std::string>* derivedCategoryTypes = nullptr;
};

// The key the import files a fixture's category under: its type name, or
// its GDTF reference when it has none.
std::string FixtureCategoryTypeKey(const Fixture& fixture);
// The type keys of the scene whose fixtures all have one and the same
// automatic category.
std::unordered_set<std::string> DerivedCategoryTypes(const MvrScene& scene);

struct TrussWriterContext {
    ExportXmlDocument& doc;
    const ExportIdTable& exportIds;
    OrderedTextMap& gdtfSpecByTypeKey;
    GdtfRegistration& gdtf;
    OrderedTextMap& typeKeyByTrussUuid;
    GdtfPatchesByEntry& gdtfPatches;
    const ExportPositionMaps& positions;
    bool geometryAuthority = false;
    ExportResourceRegistry& registry;
    ExportModelFiles& models;
    const MvrScene& scene;
    // The export's private folder, where generated truss type GDTFs go.
    std::string scratchFolder;
};

struct SupportWriterContext {
    ExportXmlDocument& doc;
    const ExportIdTable& exportIds;
    GdtfRegistration& gdtf;
    const ExportPositionMaps& positions;
};

// Generated primitive GLBs of one export: converted primitive text -> GLB
// path in the scratch folder, one file per distinct primitive text.
struct PrimitiveResolver {
    std::unordered_map<std::string, std::string>& glbBySpec;
    std::string scratchFolder;
    ExportResourceRegistry& registry;
};

struct SceneObjectWriterContext {
    ExportXmlDocument& doc;
    PrimitiveResolver& primitives;
    ExportModelFiles& models;
};

// Writes whole elements kept as XML text (the focus points, video screens
// and projectors of layer and group lists) back into the description; the
// files they name are registered like every other file.
struct KeptElementWriter {
    ExportXmlDocument& doc;
    ExportModelFiles& models;
    GdtfRegistration& gdtf;
    // FixtureIDNumeric values taken (the export's own and the kept ones): a
    // kept video screen or projector without a usable id gets a free one,
    // and its own ids (or none) are kept in its data for the import.
    std::set<int> usedNumbers;
    std::set<int> keptNumbers;
    // When set, its numbers join `usedNumbers` the first time a kept element
    // needs a free number (most exports have none).
    const ExportIdTable* exportIds = nullptr;

    // Appends every kept element of `texts` to `parent`; returns the
    // elements appended.
    std::vector<ExportXmlElement*> Append(ExportXmlElement* parent, const std::vector<std::string>& texts,
                                          const std::string& owner);
    // Appends the elements of `texts` unchanged (data of other programs).
    void AppendAsRead(ExportXmlElement* parent, const std::vector<std::string>& texts);

private:
    void EnsureKeptElementIds(ExportXmlElement* element);
};

// FixtureIDNumeric values of the kept elements of the scene's layers and
// groups: the export's own numbers keep clear of them.
std::vector<int> KeptElementNumbers(const MvrScene& scene);

// The items and groups written inside the child list of another item, as
// the file read nested them: only where the parent is still in the scene, on
// the same layer, and no chain of parents (for a group, nor of the groups
// that list them) leads back to the item.
// One element nested in another: an item (kind and uuid as in
// GroupChildRef) or a kept element of a layer (`kept` set).
struct NestedChild {
    int kind = 0;
    std::string uuid;
    const NestedKeptElement* kept = nullptr;
};

// Items and kept video screens and projectors hold what the file nested in
// them.
struct NestPlan {
    // Parent uuid -> what is nested in it, in the order the file read had
    // it (items made here after them).
    std::unordered_map<std::string, std::vector<NestedChild>> childrenByParent;
    // GroupItemKey of every nested item, and every nested kept element.
    std::unordered_set<std::string> nested;
    std::unordered_set<const NestedKeptElement*> nestedKept;
};

NestPlan PlanNests(const MvrScene& scene);

struct GroupWriterContext {
    ExportXmlDocument& doc;
    const MvrScene& scene;
    TrussWriterContext& truss;
    SceneObjectWriterContext& sceneObject;
    FixtureWriterContext& fixture;
    SupportWriterContext& support;
    // GroupItemKey of every item already written; an item is written once.
    std::unordered_set<std::string>& written;
    KeptElementWriter* kept = nullptr;
    const NestPlan* nests = nullptr;
};

// The key of an item in GroupWriterContext::written ("<kind>:<uuid>", kinds
// as in GroupChildRef).
std::string GroupItemKey(int kind, const std::string& uuid);

void WriteFixtureElement(FixtureWriterContext& context, ExportXmlElement* parent, const Fixture& fixture,
                         const ExportFrame& frame = {});
void WriteTrussElement(TrussWriterContext& context, ExportXmlElement* parent, const Truss& truss,
                       const ExportFrame& frame = {});
void WriteSupportElement(SupportWriterContext& context, ExportXmlElement* parent, const Support& support,
                         const ExportFrame& frame = {});
void WriteSceneObjectElement(SceneObjectWriterContext& context, ExportXmlElement* parent, const SceneObject& object,
                             const ExportFrame& frame = {});
// Writes the item of that kind (as in GroupChildRef) into `list` when the
// scene has it and it is not written yet, then the elements nested in it
// into its own ChildList (a group: its members), placed in its frame. False
// when nothing was written.
bool WriteSceneItem(GroupWriterContext& context, ExportXmlElement* list, int kind, const std::string& uuid,
                    const ExportFrame& frame);
// Writes the kept elements of `texts` (placed in the frame of `ownerWorld`,
// as their texts are) into `list`, each with what is nested in it.
void WriteKeptElements(GroupWriterContext& context, ExportXmlElement* list, const std::vector<std::string>& texts,
                       const Matrix& ownerWorld, const std::string& owner);
// The layer's nested kept elements whose holder is not written: on the
// layer, in their world placement.
void WriteUnheldKeptElements(GroupWriterContext& context, ExportXmlElement* list, const Layer& layer);
// Writes the group and, inside its ChildList, every child it lists that the
// scene holds and that is not written yet (groups recursively).
void WriteGroupObject(GroupWriterContext& context, ExportXmlElement* parent, const GroupObject& group,
                      const ExportFrame& frame = {});

// Appends the HoistInfo block of a support to the program's own Data element.
void WriteHoistInfo(ExportXmlDocument& doc, ExportXmlElement* data, const Support& support);

// A child with the decimal integer as text; nothing for 0.
void WriteIntChild(ExportXmlDocument& doc, ExportXmlElement* parent, const char* name, int value);

// The installed "Dummy 1ch.gdtf" (or the older "Generic 1ch.gdtf") of the
// library's fixtures folder; empty when neither exists. Looked up once per
// process.
std::string FindFallbackFixtureGdtf();

// GDTF file, model file, maker, model, cross section, length, width, height
// and weight joined by "|": trusses with the same key share one type GDTF.
std::string MakeTrussTypeKey(const Truss& truss);
// The type key a truss is written under: the key its own file gave it while
// its type GDTF is the one written for that key and its type values are
// those of the key (so a file written and read again keeps its keys);
// otherwise MakeTrussTypeKey.
std::string TrussTypeKeyOf(const Truss& truss);

// The archive file name of a truss type GDTF: the model, else "truss <n>m"
// from the length, else "truss", always ending in ".gdtf".
std::string MakeTrussSidecarFileName(const Truss& truss);

// The primitive text trimmed and lower-cased, with top, bottom and height
// turned from millimetres into metres ("%f"); a text whose sizes are all at
// most 20 is in metres already and stays as it is.
std::string ConvertCylinderSpecToMetres(const std::string& spec);

// The archive entry of the GLB generated for a "primitive:" model reference;
// empty when the text names no primitive or its GLB cannot be written.
std::string ResolvePrimitiveGlb(PrimitiveResolver& resolver, const std::string& spec, const SceneObject& object);

// Whether a resource the scene names exists (relative names against the
// scene's base path). A check that fails for another reason than absence
// throws std::filesystem::filesystem_error.
bool ExportSourceExists(const ExportResourceRegistry& registry, const std::string& source);
