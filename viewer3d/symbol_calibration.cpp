/*
 * Stretches traced symbol views to a fixture's physical size. CalibrateSymbolViews drives the
 * chain: the uuid leads to a fixture, the fixture to a GDTF file, the file to one box around its
 * placed vertices, and the box to a target rectangle for each view, onto which the view's points
 * are mapped in place. A failure in an earlier stage ends the chain with an error text before any
 * view is touched. Nothing is kept here between calls.
 */
#include "viewer3d/symbol_calibration.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/base/file_utils.h"
#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/config/project_utils.h"
#include "core/dictionaries/fixture_dictionary.h"
#include "viewer3d/gdtf_geometry.h"

namespace fs = std::filesystem;

namespace {

// The vertex positions of a part's mesh, whether the part holds the mesh
// itself or shares it through a pointer; null for a missing shared mesh.
template <typename MeshHolder>
const std::vector<float>* VerticesOf(const MeshHolder& mesh) {
    // Decided at compile time for the holder type. This has to be a template: only there is the
    // branch that does not fit the type discarded instead of rejected by the compiler.
    if constexpr (requires { mesh->vertices; }) {
        return mesh ? &mesh->vertices : nullptr;
    } else {
        return &mesh.vertices;
    }
}

// Relies on bounds that start inverted (huge minima, hugely negative maxima), so that the first
// point sets all six limits.
void Widen(SymbolModelBounds& bounds, float x, float y, float z) {
    bounds.minX = std::min(bounds.minX, x);
    bounds.minY = std::min(bounds.minY, y);
    bounds.minZ = std::min(bounds.minZ, z);
    bounds.maxX = std::max(bounds.maxX, x);
    bounds.maxY = std::max(bounds.maxY, y);
    bounds.maxZ = std::max(bounds.maxZ, z);
    bounds.valid = true;
}

}  // namespace

SymbolTargetRect SymbolTargetRectForView(SymbolViewSlot slot, const SymbolModelBounds& bounds) {
    // Starts out not valid, so a slot value outside the cases below also yields a rectangle that
    // FitSymbolViewToRect refuses.
    SymbolTargetRect rect;
    if (!bounds.valid) {
        return rect;
    }
    switch (slot) {
    case SymbolViewSlot::Front:
        rect = {bounds.minX, bounds.minZ, bounds.maxX, bounds.maxZ, true};
        break;
    case SymbolViewSlot::Top:
    case SymbolViewSlot::Bottom:
        rect = {bounds.minX, bounds.minY, bounds.maxX, bounds.maxY, true};
        break;
    case SymbolViewSlot::Left:
        rect = {bounds.minY, bounds.minZ, bounds.maxY, bounds.maxZ, true};
        break;
    }
    return rect;
}

bool FitSymbolViewToRect(TracedSymbolView& view, const SymbolTargetRect& rect) {
    const float width = view.maxX - view.minX;
    const float height = view.maxY - view.minY;
    const float targetWidth = rect.x1 - rect.x0;
    const float targetHeight = rect.y1 - rect.y0;
    // The negated comparisons refuse a NaN width or height as well, and keep the divisions below
    // away from zero.
    if (!view.hasBounds || !rect.valid || !(width > 0.0f) || !(height > 0.0f) || !(targetWidth > 0.0f) ||
        !(targetHeight > 0.0f)) {
        return false;
    }
    // A view 200 wide that starts at x 50, fitted to -150..150, gets sx = 1.5; its point at x 150
    // lands on (150 - 50) * 1.5 - 150 = 0.
    const float sx = targetWidth / width;
    const float sy = targetHeight / height;
    const float minX = view.minX;
    const float minY = view.minY;
    const auto map = [&](SymbolPointList& points) {
        for (SymbolPoint& p : points) {
            p.x = (p.x - minX) * sx + rect.x0;
            p.y = (p.y - minY) * sy + rect.y0;
        }
    };
    for (TracedPolygon& polygon : view.polygons) {
        map(polygon.outer);
        for (SymbolPointList& hole : polygon.holes) {
            map(hole);
        }
    }
    for (SymbolPointList& line : view.polylines) {
        map(line);
    }
    // The rectangle becomes the view's bounds, so a second fit to the same rectangle scales by 1.
    view.minX = rect.x0;
    view.minY = rect.y0;
    view.maxX = rect.x1;
    view.maxY = rect.y1;
    return true;
}

// Widens the box it is given without resetting it: pass a fresh one, or old limits and an old
// valid flag carry over into the result.
bool ComputeGdtfMeshBounds(const std::string& path, SymbolModelBounds& bounds, std::string& error) {
    std::vector<GdtfModelPart> parts;
    std::string loadError;
    try {
        if (!LoadGdtfGeometry(path, parts, &loadError)) {
            error = loadError;
            return false;
        }
    } catch (const fs::filesystem_error& failure) {
        error = failure.what();  // the file system failed while a model file was looked up
        return false;
    }
    for (const GdtfModelPart& part : parts) {
        const std::vector<float>* vertices = VerticesOf(part.mesh);
        if (!vertices) {
            continue;
        }
        const Matrix& m = part.worldMatrix;
        // The placement's offsets are in metres, the meshes in millimetres.
        for (std::size_t i = 0; i + 2 < vertices->size(); i += 3) {
            // The loop condition leaves out a trailing incomplete triple, so these three reads
            // stay inside the array.
            const float x = (*vertices)[i];
            const float y = (*vertices)[i + 1];
            const float z = (*vertices)[i + 2];
            float placed[3];
            for (int a = 0; a < 3; ++a) {
                // u, v and w are where the model's x, y and z axes point. Unrotated with o = (0,
                // 0, 2), the vertex (100, 0, 0) lands at (100, 0, 2000).
                placed[a] = x * m.u[a] + y * m.v[a] + z * m.w[a] + m.o[a] * 1000.0f;
            }
            Widen(bounds, placed[0], placed[1], placed[2]);
        }
    }
    if (!bounds.valid) {
        error = "Could not determine fixture geometry bounds from GDTF meshes.";
        return false;
    }
    return true;
}

std::string ResolveFixtureGdtfPath(const Fixture& fixture, const MvrScene& scene) {
    if (fixture.gdtfSpec.empty()) {
        return {};
    }
    // The reference itself when absolute, beside the scene, in the working folder.
    if (std::string found = ResolveSceneGdtfPath(fixture, scene); !found.empty()) {
        return found;
    }
    const fs::path reference = PathFromUtf8(fixture.gdtfSpec);
    // From here on only the file name counts besides the type: a reference "a/spot.gdtf" is looked
    // for as "spot.gdtf".
    const fs::path fileName = reference.filename();
    if (const std::optional<FixtureDictionary> dictionary = LoadFixturesDictionary()) {
        const std::string byType = FindDictionaryGdtfPath(*dictionary, fixture.typeName);
        if (!byType.empty()) {
            return byType;
        }
        if (!fileName.empty()) {
            for (const auto& [type, entry] : *dictionary) {
                if (entry.file.empty()) {
                    continue;
                }
                const fs::path file = PathFromUtf8(entry.file);
                // The names are compared first, so the disk is asked only about entries that
                // match; a match whose file is gone does not end the search.
                if (file.filename() == fileName && core::PathExists(file)) {
                    return entry.file;
                }
            }
        }
    }
    // An empty name joined to the library path would give the folder itself, which exists and
    // would be returned as the file.
    if (fileName.empty()) {
        return {};
    }
    const std::string library = ProjectUtils::GetDefaultLibraryPath("fixtures");
    if (!library.empty()) {
        const fs::path inLibrary = PathFromUtf8(library) / fileName;
        if (core::PathExists(inLibrary)) {
            return PathToUtf8String(inLibrary);
        }
    }
    return {};
}

bool CalibrateSymbolViews(ConfigManager& config, const std::string& fixtureUuid, std::vector<TracedSymbolView>& views,
                          std::string& error) {
    const MvrScene& scene = config.GetScene();
    const auto fixture = scene.fixtures.find(fixtureUuid);
    if (fixture == scene.fixtures.end()) {
        error = "Could not resolve selected fixture for symbol calibration.";
        return false;
    }
    const std::string gdtfPath = ResolveFixtureGdtfPath(fixture->second, scene);
    if (gdtfPath.empty()) {
        error = "Could not resolve fixture GDTF path for symbol calibration.";
        return false;
    }
    SymbolModelBounds bounds;
    if (!ComputeGdtfMeshBounds(gdtfPath, bounds, error)) {
        return false;
    }
    bool any = false;
    for (TracedSymbolView& view : views) {
        // Views succeed or fail one by one: a model with no extent in z gives Front and Left a
        // target height of 0, while Top and Bottom can still be fitted.
        if (view.hasBounds && FitSymbolViewToRect(view, SymbolTargetRectForView(view.view, bounds))) {
            any = true;
        }
    }
    if (!any) {
        error = "No valid symbol views were available for physical calibration.";
        return false;
    }
    return true;
}
