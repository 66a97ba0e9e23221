#pragma once
// Gives traced symbol views the fixture's physical size: the bounds of the
// fixture type's model, as LoadGdtfGeometry places it, in millimetres, and
// each view's outline box stretched onto the face of that box it looks at
// (Front: x and z, Top and Bottom: x and y, Left: y and z). A view's smallest
// x and y land on the low ends of the model's ranges, so y keeps pointing up.
// GUI thread; no window, no GL.

#include <string>
#include <vector>

#include "core/dictionaries/dictionary_file.h"
#include "core/scene/scene_types.h"
#include "core/symbol_store/fixture_gdtf_locations.h"
#include "core/symbols/symbol_views.h"

class ConfigManager;

// Bounds of the placed model vertices in millimetres; before measuring the
// minima are the largest finite float, the maxima its negative.
struct SymbolModelBounds {
    float minX = 3.4028235e38f;
    float minY = 3.4028235e38f;
    float minZ = 3.4028235e38f;
    float maxX = -3.4028235e38f;
    float maxY = -3.4028235e38f;
    float maxZ = -3.4028235e38f;
    bool valid = false;
};

// The rectangle a view is stretched onto.
struct SymbolTargetRect {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    bool valid = false;
};

// The face of the model box a view looks at; not valid for a number that
// names no view or for bounds that are not valid.
SymbolTargetRect SymbolTargetRectForView(SymbolViewSlot slot, const SymbolModelBounds& bounds);

// Calibrates every view with bounds onto the model of the fixture's type.
// True when at least one view was rescaled; views that could not be (no
// bounds, zero width or height, a flat face of the model) keep their pixel
// coordinates. False, with the views unchanged, when the fixture, its GDTF
// file or its model bounds cannot be found, or no view could be rescaled;
// error says why.
bool CalibrateSymbolViews(ConfigManager& config, const std::string& fixtureUuid, std::vector<TracedSymbolView>& views,
                          std::string& error);

// An existing GDTF file for the fixture, tried in this order: the reference
// itself when absolute, beside the scene, in the working folder, the
// dictionary entry of its type, the first dictionary entry with the same file
// name, the library's "fixtures" folder. Empty when none exists or the
// reference is empty.
std::string ResolveFixtureGdtfPath(const Fixture& fixture, const MvrScene& scene);

// Measures the placed vertices of the fixture type's model parts (GDTF
// offsets in metres, meshes in millimetres). False with the loader's text
// when the geometry does not load (the file system's when it fails on the
// way), or with "Could not determine fixture geometry bounds from GDTF
// meshes." when it has no vertex.
bool ComputeGdtfMeshBounds(const std::string& path, SymbolModelBounds& bounds, std::string& error);

// Maps the view's bounds onto the rectangle, each axis on its own; false,
// with the view untouched, when the view has no bounds, the rectangle is not
// valid, or either has a width or height of 0 or less.
bool FitSymbolViewToRect(TracedSymbolView& view, const SymbolTargetRect& rect);
