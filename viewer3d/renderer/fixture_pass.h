#pragma once
// The fixture pass: draws the visible fixtures of a frame (3D view and plans)
// from their GDTF model parts or a 0.2 m cube, coloured by the render mode;
// in layout renders of a plan from the type's SVG view; and, while a plan is
// recorded with symbol instances, as one "SymbolInstance" of the type's
// cached symbol per fixture square to the view.

#include <array>
#include <cstdint>
#include <string>

#include "core/scene/scene_types.h"
#include "viewer3d/renderer/render_frame.h"
#include "viewer3d/resources/scene_bounds.h"

class Viewer3DController;

class OpaqueFixturePass {
public:
    static void Render(Viewer3DController& controller, const RenderFrameContext& frame,
                       const Viewer3DVisibleSet& visible);
};

// Palette of DMX universes: 0 or less white, 1..16 fixed, above 16 generated.
std::array<float, 3> UniverseColor(int index);
// The universe a fixture is coloured by: the decimal digits before the
// address text's first "." (at least 1), or -1.
int ParseUniverseFromAddress(const std::string& address);
// 0x01000000 + 0xRRGGBB of the colour, each channel clamped to 0..1 and
// rounded half away from zero.
std::uint32_t PackSymbolColor(float r, float g, float b);

// The normal form of the fixture's GDTF file: the reference joined to the
// scene folder when that exists on disk, else a regular file of its name in
// the scene folder, else the reference itself (either separator read).
std::string ResolveFixtureGdtfPath(const std::string& gdtfSpec, const std::string& basePath);
// A regular file of exactly that name directly in the folder, or empty.
std::string FindFileByNameInFolder(const std::string& folder, const std::string& name);
