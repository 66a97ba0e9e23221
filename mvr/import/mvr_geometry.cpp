/*
 * Turns the texts and references of MVR scene elements into matrices, file paths, position ids and
 * colours. Child texts are fetched through ChildTextOrNull, so a missing parent, child or text
 * looks the same to its callers, which fall back to identity, an empty string or an unchanged
 * flag. Symbol expansion reads the symdef tables of the scene, which must be filled before it
 * runs. Model lookups keep their answers in the import context, and matrix checks add to the
 * statistics of the state passed in.
 */
#include "mvr/import/mvr_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/base/path_utils.h"
#include "core/scene/key_color.h"
#include "core/scene/primitive_mesh.h"
#include "core/base/text_utils.h"
#include "core/base/uuid_utils.h"
#include "mvr/import/mvr_gdtf_refs.h"
#include "mvr/import/mvr_uuid.h"

namespace {

// Very large components can overflow to infinity when squared; ReadMatrixElement then counts the
// matrix as not finite.
float AxisLength(const std::array<float, 3>& axis) {
    return std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
}

std::string FormatG(float value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
    return buffer;
}

// The returned pointer belongs to the XML document, so it must be used or copied while that
// document lives and stays unchanged.
const char* ChildTextOrNull(const tinyxml2::XMLElement* element, const char* name) {
    if (!element)
        return nullptr;
    const tinyxml2::XMLElement* child = element->FirstChildElement(name);
    return child ? child->GetText() : nullptr;
}

}  // namespace

Matrix ReadMatrixElement(MatrixCheckState& state, const tinyxml2::XMLElement* parent, const char* childName,
                         const std::string& context, bool check) {
    Matrix result;
    const char* text = ChildTextOrNull(parent, childName);
    if (!text)
        return result;
    // A failed parse returns a fresh identity, so nothing it may have left in `result` gets out.
    if (!ParseMatrixText(text, result)) {
        LogMessage(Logger::INFO, "Failed to parse matrix in " + context + ": " + text);
        return Matrix{};
    }
    if (!check)
        return result;

    const float lu = AxisLength(result.u);
    const float lv = AxisLength(result.v);
    const float lw = AxisLength(result.w);
    const float lmin = std::min({lu, lv, lw});
    const float lmax = std::max({lu, lv, lw});
    // Tested on its own because comparisons with a not-a-number length are false, which would let
    // such a matrix slip past the range limits below.
    const bool finite = std::isfinite(lu) && std::isfinite(lv) && std::isfinite(lw);
    // Both v and w are compared with u only, so they may differ from each other by more than the
    // tolerance.
    const bool uniform = NearlyEqualRelative(lu, lv, state.tolerance) && NearlyEqualRelative(lu, lw, state.tolerance);
    MatrixSanityStats& stats = state.stats;
    // Tiny uniform scales are expected on symbols and geometry, as from a unit conversion: lengths
    // of 0.001 on all axes are accepted here, but count as an anomaly in any other context. A
    // uniform 0.05 is above the 0.01 limit and falls through to the anomaly test.
    if (finite && lmin > 0.0f && lmax <= 0.01f && uniform &&
        (context == "Symbol" || context.find("Geometry3D") != std::string::npos)) {
        ++stats.acceptedCount;
        ++stats.acceptedContexts[context];
        return result;
    }
    // Lengths from 0.1 to 10 pass; 1, 1 and 12 would be counted. The check only gathers
    // statistics: the matrix is returned unchanged either way.
    if (!finite || lmin <= 0.0f || lmin < 0.1f || lmax > 10.0f) {
        ++stats.anomalyCount;
        ++stats.anomalyContexts[context];
        // Only the examples are capped; the counters above go on.
        if (stats.examples.size() < MatrixSanityStats::kMaxExamples)
            stats.examples.push_back(context + " (|u|=" + FormatG(lu) + ", |v|=" + FormatG(lv) +
                                     ", |w|=" + FormatG(lw) + ")");
    }
    return result;
}

bool NearlyEqualRelative(float a, float b, float t) {
    if (!std::isfinite(a) || !std::isfinite(b))
        return false;
    // The tolerance scales with the larger magnitude: with t = 0.05, 1.0 and 1.04 match (0.04 <=
    // 0.052), 1.0 and 1.06 do not (0.06 > 0.053). The floor of 1e-6 keeps the allowed difference
    // above zero when both values are near zero.
    return std::fabs(a - b) <= std::max(1e-6f, std::max(std::fabs(a), std::fabs(b))) * t;
}

std::string FormatContextCounts(const std::unordered_map<std::string, std::uint64_t>& counts) {
    if (counts.empty())
        return "none";
    std::vector<std::pair<std::string, std::uint64_t>> sorted(counts.begin(), counts.end());
    // The map has no fixed order, so equal counts are ordered by name to give the same text each
    // time: A=2, B=5, C=2 becomes "B=5, A=2, C=2".
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    std::string text;
    for (const auto& [context, count] : sorted) {
        if (!text.empty())
            text += ", ";
        text += context + "=" + std::to_string(count);
    }
    return text;
}

void CollectSymdefGeometry(const MvrImportContext& context, const tinyxml2::XMLElement* childList, const Matrix& parent,
                           std::vector<SymdefGeometry>& out) {
    if (!childList)
        return;
    for (const tinyxml2::XMLElement* element = childList->FirstChildElement(); element;
         element = element->NextSiblingElement()) {
        Matrix local;
        // Unlike ReadMatrixElement, this logs nothing; an unreadable matrix counts as identity, so
        // the element sits at its parent's placement.
        if (const char* text = ChildTextOrNull(element, "Matrix")) {
            if (!ParseMatrixText(text, local))
                local = Matrix{};
        }
        // Computed for every element, not just Geometry3D, because a grouping element's matrix
        // must reach the geometry nested in its child list.
        const Matrix world = MultiplyMatrix(parent, local);
        if (std::string_view(element->Name()) == "Geometry3D") {
            if (const char* fileName = element->Attribute("fileName")) {
                SymdefGeometry geometry;
                geometry.fileName = context.importer.RemapGdtfSpec(ConfineSceneReference(fileName, "Geometry3D"));
                if (const char* type = element->Attribute("geometryType"))
                    geometry.geometryType = Trim(type);
                geometry.transform = world;
                if (!geometry.fileName.empty())
                    out.push_back(std::move(geometry));
            }
        }
        // An element is appended before its descendants, so `out` keeps document order.
        // ReadSymbolInstance depends on the order of such a list when it takes the first type set.
        if (const tinyxml2::XMLElement* nested = element->FirstChildElement("ChildList"))
            CollectSymdefGeometry(context, nested, world, out);
    }
}

void ReadSymbolInstance(MatrixCheckState& state, const MvrScene& scene, const tinyxml2::XMLElement* symbol,
                        std::vector<SymdefGeometry>& geometries, std::string& geometryType, Matrix& placement) {
    // The outputs are reset first, so a caller reusing them for several symbols never sees the
    // previous symbol's values, even on an early return.
    geometries.clear();
    geometryType.clear();
    placement = Matrix{};
    if (!symbol)
        return;
    placement = ReadMatrixElement(state, symbol, "Matrix", "Symbol", false);
    const char* key = symbol->Attribute("symdef");
    if (!key)
        return;
    // An empty list counts as no list and falls through to the single-file tables below. The
    // symbol's own placement is not multiplied into the geometry transforms; it is handed back
    // separately.
    if (const auto list = scene.symdefGeometries.find(key);
        list != scene.symdefGeometries.end() && !list->second.empty()) {
        geometries = list->second;
        for (SymdefGeometry& geometry : geometries)
            geometry.fileName = CleanFileReference(geometry.fileName);
        for (const SymdefGeometry& geometry : geometries) {
            if (!geometry.geometryType.empty()) {
                geometryType = geometry.geometryType;
                break;
            }
        }
        return;
    }
    const auto type = scene.symdefTypes.find(key);
    if (const auto file = scene.symdefFiles.find(key); file != scene.symdefFiles.end()) {
        SymdefGeometry geometry;
        geometry.fileName = CleanFileReference(file->second);
        if (const auto matrix = scene.symdefMatrices.find(key); matrix != scene.symdefMatrices.end())
            geometry.transform = matrix->second;
        if (type != scene.symdefTypes.end())
            geometry.geometryType = type->second;
        if (!geometry.fileName.empty())
            geometries.push_back(std::move(geometry));
    }
    // Set even when the symbol definition has no usable file, so the type can be known while
    // `geometries` is empty.
    if (type != scene.symdefTypes.end())
        geometryType = type->second;
}

std::string CleanFileReference(const std::string& text) {
    const std::string trimmed = Trim(text);
    if (trimmed.empty())
        return trimmed;
    return PathToUtf8String(PathFromUtf8(trimmed));
}

TrussRepresentation ParseTrussRepresentation(const std::string& text) { return TrussRepresentationFromString(text); }

std::string ResolveGdtfSpecPath(MvrImportContext& context, const std::string& reference) {
    if (reference.empty())
        return {};
    return ResolveGdtfPathCached(context, context.importer.RemapGdtfSpec(reference));
}

const tinyxml2::XMLElement* FindUserDataBlock(const tinyxml2::XMLElement* element, const char* block) {
    const tinyxml2::XMLElement* userData = element ? element->FirstChildElement("UserData") : nullptr;
    if (!userData)
        return nullptr;
    // Every Data child is tried in turn, since the block may sit in a later one than the first.
    for (const tinyxml2::XMLElement* data = userData->FirstChildElement("Data"); data;
         data = data->NextSiblingElement("Data")) {
        if (const tinyxml2::XMLElement* found = data->FirstChildElement(block))
            return found;
    }
    return nullptr;
}

std::string ReadChildText(const tinyxml2::XMLElement* element, const char* name) {
    const char* text = ChildTextOrNull(element, name);
    return text ? Trim(text) : std::string();
}

std::string ReadChildTextWithFallback(const tinyxml2::XMLElement* primary, const tinyxml2::XMLElement* fallback,
                                      const char* name) {
    // The choice depends on the element alone: when `primary` exists but lacks the child, the
    // result is empty and `fallback` is not asked.
    return ReadChildText(primary ? primary : fallback, name);
}

void ReadChildFlag(const tinyxml2::XMLElement* element, const char* name, bool& flag) {
    if (const char* text = ChildTextOrNull(element, name)) {
        // The text is compared exactly, without trimming or case folding, so "TRUE" or " true"
        // clears the flag.
        const std::string_view value(text);
        flag = value == "true" || value == "1";
    }
}

// Works through two memos: `modelReferences` is keyed by the reference as written and skips all
// the work, `modelFiles` by the remapped reference, so different spellings that remap to one name
// share a single file search.
std::string ResolveModelFile(MvrImportContext& context, const std::string& reference) {
    const MvrScene& scene = context.scene;
    const MvrImporter& importer = context.importer;
    // A reference met before gives its answer at once, unless it leaves the
    // scene folder (that is warned about every time).
    std::unordered_map<std::string, std::string>& seen = context.modelReferences;
    std::string seenKey = scene.basePath;
    // The zero byte keeps folder and reference apart; without it "a" + "bc" and "ab" + "c" would
    // give one key.
    seenKey += '\0';
    seenKey += reference;
    if (const auto it = seen.find(seenKey); it != seen.end())
        return it->second;
    // Moves `seenKey` away, so it may run only once per call; each use is therefore part of a
    // return.
    const auto answer = [&](std::string resolved) {
        seen.emplace(std::move(seenKey), resolved);
        return resolved;
    };
    const std::string cleaned = CleanFileReference(reference);
    if (cleaned.empty())
        return answer(cleaned);
    std::string primitive;
    if (IdentifyPrimitiveSpec(cleaned, primitive))
        return answer(primitive);
    const std::string confined = ConfineSceneReference(cleaned, "model");
    // A confined reference is never the cleaned one: it lost a part.
    const bool inside = confined == cleaned;
    // An answer for a reference that was cut is not remembered, so its next use passes
    // ConfineSceneReference again instead of returning early.
    const auto inFolder = [&](std::string resolved) { return inside ? answer(std::move(resolved)) : resolved; };
    const std::string remapped = importer.RemapGdtfSpec(confined);
    if (IdentifyPrimitiveSpec(remapped, primitive))
        return inFolder(primitive);
    // The file a reference names is looked up once per import.
    std::unordered_map<std::string, std::string>& memo = context.modelFiles;
    const std::string memoKey = scene.basePath + '\0' + remapped;
    if (const auto it = memo.find(memoKey); it != memo.end())
        return inFolder(it->second);
    std::string full = ResolveAgainstSceneFolder(scene, remapped);
    // Paths below the package's own folder are answered from what its
    // extraction wrote; others ask the file system.
    bool extracted = true;
    const auto exists = [&](const std::string& path) {
        if (const std::optional<bool> known = importer.ExtractedPathExists(path))
            return *known;
        // One probe the extraction cannot answer clears this for good, which rules out the plain
        // prefix cut further down.
        extracted = false;
        return ScenePathExists(PathFromUtf8(path));
    };
    // Only the scene folder is searched: a relative reference is never
    // looked up in the working folder.
    const std::filesystem::path asWritten = PathFromUtf8(remapped);
    if (!(asWritten.is_absolute() && exists(remapped))) {
        bool found = false;
        // Extensions are appended, not replaced, and tried before the bare name: "truss" finds
        // "truss.glb" even if a file "truss" exists. A missing "truss.v2" is tried as
        // "truss.v2.gltf" and so on, then stays "truss.v2" because ".v2" counts as an extension.
        for (const char* extension : {".gltf", ".glb", ".3ds"}) {
            if (exists(full + extension)) {
                full += extension;
                found = true;
                break;
            }
        }
        // A reference without an extension names a 3DS model; one with an
        // extension keeps the name the file gave it, also when it is missing.
        if (!found && !exists(full) && !asWritten.has_extension())
            full += ".3ds";
    }
    // A path below the extraction folder written plainly holds no link (the
    // extraction made every part of it): its scene-relative form is the path
    // below the folder as written.
    const std::string& folder = scene.basePath;
    // The slash test stops a sibling folder from matching: with folder "/tmp/a", "/tmp/ab/x.glb"
    // fails, while "/tmp/a/m/x.glb" gives "m/x.glb". The size test comes first so that the index
    // is in range.
    const bool plainBelow = extracted && importer.ExtractedPathExists(full).has_value() && !folder.empty() &&
                            full.size() > folder.size() + 1 && full.compare(0, folder.size(), folder) == 0 &&
                            full[folder.size()] == '/';
    std::string relative = plainBelow ? full.substr(folder.size() + 1) : MakeScenePathRelative(scene, full);
    memo.emplace(memoKey, relative);
    return inFolder(std::move(relative));
}

void ResolveElementPosition(MvrImportContext& context, const std::string& text, std::string& position,
                            std::string& positionName) {
    position = NormalizeUuid(text);
    if (position.empty())
        position = text;
    positionName = ResolvePositionReference(context.positionAliases, context.scene, position);
    // Replaces the reference only after the name was resolved from it; without an alias it stays
    // as it is.
    if (const auto alias = context.positionAliases.find(position); alias != context.positionAliases.end())
        position = alias->second;
}

std::string CieColorTextToHex(const std::string& text) {
    std::string numbers = text;
    std::replace(numbers.begin(), numbers.end(), ',', ' ');
    double x = 0.0;
    double y = 0.0;
    double luminance = 0.0;
    const char* p = numbers.data();
    const char* const end = p + numbers.size();
    // Division by y follows, so zero is refused; the negated test also refuses not-a-number. Text
    // after the third number is ignored.
    if (!ReadClassicNumber(p, end, x) || !ReadClassicNumber(p, end, y) || !ReadClassicNumber(p, end, luminance) ||
        !(y > 0.0))
        return {};
    // MVR writes Y on 0 to 100; our own files write it on 0 to 1.
    if (luminance > 1.0)
        luminance /= 100.0;
    // Converts xyY to XYZ, then to linear sRGB with the D65 matrix. "0.3127,0.3290,100" gives Y =
    // 1, X = 0.950 and Z = 1.089, so all three channels come out near 1 and the colour is white.
    const double X = luminance / y * x;
    const double Y = luminance;
    const double Z = luminance / y * (1.0 - x - y);
    const double linear[3] = {
        3.2406 * X - 1.5372 * Y - 0.4986 * Z,
        -0.9689 * X + 1.8758 * Y + 0.0415 * Z,
        0.0557 * X - 0.2040 * Y + 1.0570 * Z,
    };
    core::RgbBytes rgb{};
    for (int i = 0; i < 3; ++i) {
        // Colours outside the sRGB range give negative or too large channels. The final clamp must
        // precede the cast, as values above 255 would wrap in a byte. A linear 0.5 becomes about
        // 0.735 and is stored as 188.
        double c = std::max(linear[i], 0.0);
        c = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
        c = std::clamp(c, 0.0, 1.0);
        rgb[i] = static_cast<std::uint8_t>(std::lround(c * 255.0));
    }
    return core::FormatHexColor(rgb);
}
