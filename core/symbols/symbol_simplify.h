#pragma once
// Thins traced outlines with the Ramer-Douglas-Peucker method: every dropped
// point lay within the tolerance of the simplified line. Open polylines are
// simplified as they are; rings as closed figures, never below three
// distinct points, and a closed polyline stays closed. Two points within
// 0.0001 of each other in x and in y count as the same point. Stateless.

#include "core/base/logger.h"
#include "core/symbols/symbol_views.h"

// Simplifies every polyline of at least 3 points and every ring of the view
// in place; the bounds stay as they were. When the view had points, logs at
// DEBUG "Symbol RDP simplification view=<slot> points <before> -> <after>
// (<reduction>%)" to the logger (the application's by default).
void SimplifySymbolView(TracedSymbolView& view, float tolerance);
void SimplifySymbolView(TracedSymbolView& view, float tolerance, Logger& logger);

// Replaces the ring by its simplification when that keeps more than 2 corners.
void SimplifyClosedRing(SymbolPointList& ring, float tolerance);

// A ring or closed polyline simplified as a closed figure; the input itself
// when that would leave fewer than 3 distinct points.
SymbolPointList SimplifyClosedPolyline(const SymbolPointList& points, float tolerance);

// The polyline without repeated points, simplified.
SymbolPointList SimplifyOpenPolyline(const SymbolPointList& points, float tolerance);

// Ramer-Douglas-Peucker keeping both ends; a point exactly at the tolerance
// from its segment is dropped.
SymbolPointList SimplifyPolyline(const SymbolPointList& points, float tolerance);

// Leaves out each point that is the same point as the one kept before it.
SymbolPointList RemoveConsecutiveDuplicates(const SymbolPointList& points);
