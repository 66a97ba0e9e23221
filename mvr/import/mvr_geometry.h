#pragma once
// Placements, symbol definitions, model and position references, colour
// texts and the child-text readers shared by the scene walker and the MVR
// element readers.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <tinyxml2.h>

#include "core/scene/scene_types.h"
#include "mvr/import/mvr_import_context.h"

// The placement in the child `childName` of `parent` (identity when there is
// none, it has no text or the text is no matrix; an unreadable text is
// logged). With `check` set, the axis lengths are checked and counted in
// the statistics of `state` under `context`.
Matrix ReadMatrixElement(MatrixCheckState& state, const tinyxml2::XMLElement* parent, const char* childName,
                         const std::string& context, bool check);

// a and b equal within the relative tolerance t; false for infinite or
// not-a-number values.
bool NearlyEqualRelative(float a, float b, float t);

// "context=count, ..." sorted by count descending, then context; "none" for
// an empty map.
std::string FormatContextCounts(const std::unordered_map<std::string, std::uint64_t>& counts);

// Appends the Geometry3D elements found at any depth of a symbol
// definition's child list, with their placements composed onto `parent`.
void CollectSymdefGeometry(const MvrImportContext& context, const tinyxml2::XMLElement* childList, const Matrix& parent,
                           std::vector<SymdefGeometry>& out);

// Expands a Symbol element: its own placement, the geometry list of its
// symbol definition (file names cleaned) and the first geometry type set.
void ReadSymbolInstance(MatrixCheckState& state, const MvrScene& scene, const tinyxml2::XMLElement* symbol,
                        std::vector<SymdefGeometry>& geometries, std::string& geometryType, Matrix& placement);

// The reference trimmed and passed through the platform's path type.
std::string CleanFileReference(const std::string& text);

// The model file a reference names inside the package: a primitive
// specification as it is, otherwise the file in the scene folder (trying
// ".gltf", ".glb" and ".3ds" for a reference without its extension; ending
// in ".3ds" when nothing matches), relative to the scene folder of
// context.scene. A reference that leaves the scene folder is cut to its file
// name first. The answers are kept in the context for the rest of the import.
std::string ResolveModelFile(MvrImportContext& context, const std::string& reference);

// The position reference of an element as its readers store it: the
// canonical uuid of `text`, or `text` itself when it is none, then the
// canonical uuid of an alias; `positionName` is the name it resolves to.
void ResolveElementPosition(MvrImportContext& context, const std::string& text, std::string& position,
                            std::string& positionName);

// The "#RRGGBB" form of an MVR colour "x,y,Y" (CIE 1931 xyY); empty when it
// cannot be read. Y is taken on 0 to 1, or on 0 to 100 when it is above 1.
std::string CieColorTextToHex(const std::string& text);

// The program's own truss representation keyword ("SymbolSymdef",
// "Geometry3D", "PublicGdtf", "NativeCorvalume", any case); Unknown for
// anything else.
TrussRepresentation ParseTrussRepresentation(const std::string& text);

// The full path of the GDTF file a fixture's reference names (after the
// archive remap); empty for an empty reference.
std::string ResolveGdtfSpecPath(MvrImportContext& context, const std::string& reference);

// The first `block` element inside a Data element of the first UserData
// child of `element` (may be null), whatever the Data's provider; null when
// there is none.
const tinyxml2::XMLElement* FindUserDataBlock(const tinyxml2::XMLElement* element, const char* block);

// Trimmed text of the first child element `name`; empty when there is none.
std::string ReadChildText(const tinyxml2::XMLElement* element, const char* name);
// ReadChildText of `primary` when it exists, else of `fallback`.
std::string ReadChildTextWithFallback(const tinyxml2::XMLElement* primary, const tinyxml2::XMLElement* fallback,
                                      const char* name);
// Sets `flag` to (text is "true" or "1") when the child has text; leaves it
// otherwise.
void ReadChildFlag(const tinyxml2::XMLElement* element, const char* name, bool& flag);
