#pragma once
// The SVG views of a fixture type (read from its GDTF file) in a plan: drawn
// with OpenGL at the fixture (layout renders) or recorded as a cached
// symbol's drawing. SVG points are millimetres with y growing downwards; the
// plan's y grows upwards, so y is turned on the way in: relative to the
// reference point, x' = x - reference x and y' = reference y - y, where the
// reference is the middle of the drawing, except that front and side views
// take the drawing's top edge (its smallest y) as reference y, so that the
// drawing hangs below the fixture's origin with its top up.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/scene/symbol_view_kind.h"
#include "core/symbols/svg_symbol_document.h"
#include "viewer2d/canvas/symbol_cache.h"
#include "viewer2d/viewer2d_types.h"

// The kinds tried for a plan's kind: top then bottom, bottom then top, front
// then top; a side kind alone.
std::vector<SymbolViewKind> SymbolViewCandidates(SymbolViewKind kind);

// The reference point (offsets included) of the symbol; `topEdge` for front
// and side views. (0, 0) for a symbol without points.
std::array<double, 2> SvgSymbolReference(const SvgSymbol& symbol, bool topEdge);

// Draws the symbol in the current model-view (placed at the fixture): its
// polygons filled in the colour (holes punched by the odd rule), its
// polylines in black. False only for a symbol without size or without any
// polygon and polyline.
bool DrawSvgSymbol(const SvgSymbol& symbol, Viewer2DView view, float r, float g, float b);

// Records the symbol as a definition in metres for the kind: fills in the
// colour ("svg_fill"), holes painted white over them ("svg_hole"), polylines
// in black ("svg_stroke"). False when the symbol has no size or gives no
// command.
bool BuildSvgSymbolDefinition(const SvgSymbol& symbol, SymbolViewKind kind, std::uint32_t id,
                              const std::array<float, 3>& color, SymbolDefinition& out);
// The same for the GDTF file's view of that kind (false when it does not load).
bool BuildSvgSymbolDefinition(const std::string& gdtfPath, SymbolViewKind kind, std::uint32_t id,
                              const std::array<float, 3>& color, SymbolDefinition& out);
