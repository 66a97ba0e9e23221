#pragma once
// The scene of a project as plain value records: fixtures, trusses, supports
// (hoists), scene objects, MVR group objects, layers, hanging positions and
// the symbol-definition tables of an MVR file. Records refer to each other
// only by UUID text and to layers by layer name, so a whole scene can be
// copied for an undo step. Texts are UTF-8; lengths in placements are
// millimetres, weights kilograms, power watts.

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/scene/dmx_address.h"

// A placement: the images of the local x, y and z axes (rotation and scale
// together, never normalised) and the origin offset in millimetres. A local
// point p lands at p.x*u + p.y*v + p.z*w + o. The default is the identity.
struct Matrix {
    std::array<float, 3> u{1.0f, 0.0f, 0.0f};
    std::array<float, 3> v{0.0f, 1.0f, 0.0f};
    std::array<float, 3> w{0.0f, 0.0f, 1.0f};
    std::array<float, 3> o{0.0f, 0.0f, 0.0f};

    bool operator==(const Matrix&) const = default;
};

// The MVR text form "{ux,uy,uz}{vx,vy,vz}{wx,wy,wz}{ox,oy,oz}"; each number as
// a classic-locale stream writes a float by default (6 significant digits).
// Seeds of name-based uuids and log lines use it; placements written into
// scene files use MatrixToExactString.
std::string MatrixToString(const Matrix& matrix);

// The same form with every number as the shortest plain decimal that reads
// back to the same float (never exponent notation): a placement written and
// read again is unchanged to the last bit.
std::string MatrixToExactString(const Matrix& matrix);
// Appends MatrixToExactString(matrix) to `out`.
void AppendMatrixExactText(std::string& out, const Matrix& matrix);

// Reads 12 numbers (u, v, w, o) or 16 numbers (a 4x4 matrix in row order,
// translation in the fourth column) separated by white space, commas or
// braces. Any other count returns false and leaves `target` unchanged.
bool ParseMatrixText(const std::string& text, Matrix& target);

// The child's placement in the parent's outer space: the parent is applied
// after the child (R = Rparent * Rchild, o = Rparent * ochild + oparent).
Matrix MultiplyMatrix(const Matrix& parent, const Matrix& child);

// How a scene file draws a truss.
enum class TrussRepresentation : int {
    Unknown = 0,
    SymbolSymdef = 1,
    Geometry3D = 2,
    PublicGdtf = 3,
    NativeCorvalume = 4,
};

// The scene-file text of a representation ("Unknown", "SymbolSymdef", ...).
std::string TrussRepresentationToString(TrussRepresentation representation);
// Reads a representation text, trimmed and case-insensitive; anything
// unknown gives TrussRepresentation::Unknown.
TrussRepresentation TrussRepresentationFromString(std::string_view text);

// The five hoist functions, in the order the hoist table offers them.
inline constexpr std::array<std::string_view, 5> HoistFunctionNames = {"Lighting", "Audio", "Video", "Scenic", "Extra"};

// "Manual" for "manual" in any case with white space around it, else
// "Inherited".
std::string NormalizeValueSource(std::string_view text);

// The canonical hoist function: "Lighting" for an empty text or a number that
// reads as zero, the listed spelling of a hoist function matched
// case-insensitively, else the trimmed text as it came.
std::string NormalizeHoistFunction(std::string_view text);

struct Fixture {
    std::string uuid;
    std::string name;
    std::string typeName;
    std::string gdtfSpec;
    std::string gdtfMode;
    std::string focus;
    std::string function;
    std::string layer;
    std::string position;
    std::string positionName;
    std::string address;   // "universe.address", empty when unpatched
    int addressBreak = 0;  // DMX break of `address`, as read
    std::string matrixText;
    Matrix transform;
    std::string color;  // "#RRGGBB"
    std::string fixtureIdText;
    int fixtureId = 0;
    int fixtureIdNumeric = 0;
    int unitNumber = 0;
    int customId = 0;
    int customIdType = 0;
    bool dmxInvertPan = false;
    bool dmxInvertTilt = false;
    float powerConsumptionW = 0.0f;
    float weightKg = 0.0f;
    std::string category;
    std::string categorySource;  // "Manual" or "AutoFallback"
    std::string categoryReason;
    // Addresses of the DMX breaks after the first, as read (each with its
    // break); written back unchanged after the first address.
    std::vector<core::dmx::Slot> breakAddresses;
    // The Network elements of the scene file's Addresses, as XML text,
    // written back after the addresses.
    std::vector<std::string> addressNetworks;
    // Children of the scene file's element that this model does not hold
    // (custom commands, classing, protocols, mappings, gobo, ...), as XML
    // text, written back as they were read.
    std::vector<std::string> extraTexts;
    // Where the scene file read placed the record: its rank in the
    // file's document order (-1 for a record made here), and the uuid of
    // the element whose child list held it (empty at layer or group level).
    int sourceOrder = -1;
    std::string nestParent;

    bool operator==(const Fixture&) const = default;
};

struct Truss {
    std::string uuid;
    std::string name;
    std::string gdtfSpec;
    std::string gdtfMode;
    std::string symbolFile;
    std::string modelFile;
    std::string function;
    std::string layer;
    std::string manufacturer;
    std::string model;
    float lengthMm = 0.0f;
    float widthMm = 0.0f;
    float heightMm = 0.0f;
    float weightKg = 0.0f;
    std::string crossSection;
    std::string position;
    std::string positionName;
    int unitNumber = 0;
    int customId = 0;
    int customIdType = 0;
    Matrix transform;
    Matrix localTransform;
    Matrix symbolTransform;
    Matrix geometryTransform;
    bool exportLocalTransform = false;
    TrussRepresentation representation = TrussRepresentation::Unknown;
    std::string symdefUuid;
    std::string geometryType;
    std::string parentGroupUuid;
    std::string typeKey;
    std::string auxGdtf;
    // The uuid of the class the element named in its Classing, as read.
    std::string classing;
    // Where the scene file read placed the record: its rank in the
    // file's document order (-1 for a record made here), and the uuid of
    // the element whose child list held it (empty at layer or group level).
    int sourceOrder = -1;
    std::string nestParent;

    bool operator==(const Truss&) const = default;
};

// A hoist (MVR support).
struct Support {
    std::string uuid;
    std::string name;
    std::string gdtfSpec;
    std::string gdtfMode;
    std::string function;
    float chainLength = 0.0f;
    std::string position;
    std::string positionName;
    std::string layer;
    float capacityKg = 0.0f;
    float weightKg = 0.0f;
    float loadKg = 0.0f;
    std::string motorName;
    std::string motorManufacturer;
    std::string motorModel;
    std::string motorFixtureUuid;
    bool useMotorDefaults = true;
    std::string dummyProfileId;
    std::string dummyPreset;
    std::string valueSource = "Inherited";
    std::string motorNameSource = "Inherited";
    std::string motorManufacturerSource = "Inherited";
    std::string motorModelSource = "Inherited";
    std::string capacitySource = "Inherited";
    std::string weightSource = "Inherited";
    std::string functionSource = "Inherited";
    std::string hoistFunction = "Lighting";
    Matrix transform;
    // The uuid of the class the element named in its Classing, as read.
    std::string classing;
    // Where the scene file read placed the record: its rank in the
    // file's document order (-1 for a record made here), and the uuid of
    // the element whose child list held it (empty at layer or group level).
    int sourceOrder = -1;
    std::string nestParent;

    bool operator==(const Support&) const = default;
};

// One model part of a scene object.
struct SceneObjectGeometry {
    std::string fileName;
    Matrix transform;

    bool operator==(const SceneObjectGeometry&) const = default;
};

struct SceneObject {
    std::string uuid;
    std::string name;
    std::string layer;
    std::string modelFile;  // model file, or a "primitive:" specification
    std::vector<SceneObjectGeometry> geometries;
    Matrix transform;
    // The placement the file read gave the element in its parent's frame.
    Matrix localTransform;
    // The uuid of the class the element named in its Classing, as read.
    std::string classing;
    // Where the scene file read placed the record: its rank in the
    // file's document order (-1 for a record made here), and the uuid of
    // the element whose child list held it (empty at layer or group level).
    int sourceOrder = -1;
    std::string nestParent;

    bool operator==(const SceneObject&) const = default;
};

// One child of a group object; `kind` is 0 fixture, 1 truss, 2 support,
// 3 scene object, 4 group object.
struct GroupChildRef {
    int kind = 0;
    std::string uuid;

    bool operator==(const GroupChildRef&) const = default;
};

struct GroupObject {
    std::string uuid;
    std::string name;
    std::string layer;
    std::string parentGroupUuid;
    Matrix transform;
    Matrix localTransform;
    std::vector<GroupChildRef> children;
    // Whole elements of the group's child list that this model does not
    // hold (focus points, video screens, projectors), as XML text without
    // their own child lists; written back into the group as read.
    std::vector<std::string> extraTexts;
    // The uuid of the class the element named in its Classing, as read.
    std::string classing;
    // Where the scene file read placed the group: its rank in the file's
    // document order (-1 for a group made here), and the uuid of the
    // element whose child list held it (empty at layer or group level).
    int sourceOrder = -1;
    std::string nestParent;

    bool operator==(const GroupObject&) const = default;
};

// An element this model does not hold (a focus point, video screen or
// projector) that the file read had in the child list of another element,
// as XML text without its own child list, its placement as read (in that
// element's frame).
struct NestedKeptElement {
    std::string text;
    // Its world placement as read, and the uuid of the element whose child
    // list held it.
    Matrix world;
    std::string nestParent;
    // Its rank in the file's document order, shared with the items.
    int sourceOrder = -1;

    bool operator==(const NestedKeptElement&) const = default;
};

struct Layer {
    std::string uuid;
    std::string name;
    std::string color;  // "#RRGGBB", upper-case hex digits, or empty
    // Whole elements of the layer's child list that this model does not
    // hold (focus points, video screens, projectors), as XML text without
    // their own child lists and placed in world coordinates; written back
    // into the layer as read.
    std::vector<std::string> extraTexts;
    // Such elements of the layer that the file read nested in another
    // element: written there again, or on the layer in their world
    // placement when that element is gone.
    std::vector<NestedKeptElement> nestedTexts;
    // The rank among the layers of the file read (-1 for a layer made
    // here), and whether that layer had no name (its objects are on
    // "No Layer"; it is written without a name again).
    int sourceOrder = -1;
    bool unnamed = false;

    bool operator==(const Layer&) const = default;
};

// One geometry of an MVR symbol definition.
struct SymdefGeometry {
    std::string fileName;
    std::string geometryType;
    Matrix transform;

    bool operator==(const SymdefGeometry&) const = default;
};

struct MvrScene {
    std::string basePath;
    std::unordered_map<std::string, Fixture> fixtures;
    std::unordered_map<std::string, Truss> trusses;
    std::unordered_map<std::string, Support> supports;
    std::unordered_map<std::string, SceneObject> sceneObjects;
    std::unordered_map<std::string, GroupObject> groupObjects;
    std::unordered_map<std::string, Layer> layers;
    std::unordered_map<std::string, std::string> positions;  // position UUID -> name
    std::unordered_map<std::string, std::string> symdefFiles;
    std::unordered_map<std::string, std::string> symdefTypes;
    std::unordered_map<std::string, Matrix> symdefMatrices;
    std::unordered_map<std::string, std::vector<SymdefGeometry>> symdefGeometries;
    std::string provider;
    std::string providerVersion;
    // What the file read held and the scene does not model, written back
    // on export: the AUXData children other than positions and symbol
    // definitions with geometry (classes, mapping definitions, ...), the
    // root UserData Data blocks of other programs (both as XML text), and
    // the archive's files by entry name (those nothing references included).
    std::vector<std::string> auxTexts;
    std::vector<std::string> providerDataTexts;
    std::vector<std::string> packageFiles;
    // The keys of the position and symbol-definition tables in the order
    // the file read had them (entries made here are not listed).
    std::vector<std::string> positionOrder;
    std::vector<std::string> symdefOrder;
    int versionMajor = 1;
    int versionMinor = 6;

    // Empties every map and text and restores version 1.6.
    void Clear();
    // Whether a view has anything to draw: a fixture, truss, support or
    // scene object.
    bool HasDrawnItems() const {
        return !fixtures.empty() || !trusses.empty() || !supports.empty() || !sceneObjects.empty();
    }

    bool operator==(const MvrScene&) const = default;
};
