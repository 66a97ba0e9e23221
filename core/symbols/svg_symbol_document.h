#pragma once
// 2D symbol views as stored in GDTF archives: small SVG documents of filled
// outlines (polygon), white holes in them and open strokes (polyline). This
// reads that subset into an SvgSymbol; every other element contributes
// nothing. Stateless; safe on any thread.

#include <cstddef>
#include <string>
#include <vector>

#include "core/scene/symbol_view_kind.h"

struct SvgPoint {
    double x = 0.0;
    double y = 0.0;  // grows downwards, as in SVG
};

using SvgPointList = std::vector<SvgPoint>;

// A filled outline (at least 3 points) with its holes (at least 3 points each).
struct SvgSymbolPolygon {
    SvgPointList outer;
    std::vector<SvgPointList> holes;
};

// One symbol view read from a GDTF archive. Coordinates are those of the
// document (viewBox origin not subtracted, transforms not applied), rescaled
// to millimetres when the root gives its width and height with units.
struct SvgSymbol {
    std::string path;                           // archive entry the symbol was read from
    SymbolViewKind view = SymbolViewKind::Top;  // the view of that entry
    double width = 0.0;                         // greater than 0 on success
    double height = 0.0;
    double offsetX = 0.0;  // the model's offsets for this view
    double offsetY = 0.0;
    std::vector<SvgSymbolPolygon> polygons;
    std::vector<SvgPointList> polylines;  // each of at least 2 points
};

// Reads the document into symbol's width, height, polygons and polylines
// (path, view and offsets are left alone). True when it gave a positive size
// and at least one shape. On false, those four fields may have changed.
bool ParseSvgSymbolDocument(const char* text, std::size_t length, SvgSymbol& symbol);

// ---- the pieces, for the tests and for other readers of the same subset ----

struct SvgColor {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};

// Numbers separated by blanks or commas, read up to the first thing that is
// not a number; true when at least one was read. text may be null.
bool ParseSvgNumberList(const char* text, std::vector<double>& numbers);

// Points from a number list in pairs (an odd last number is ignored); true
// when at least one point was formed. text may be null.
bool ParseSvgPoints(const char* text, SvgPointList& points);

// The value of the first "fill" declaration of a style attribute, trimmed;
// true when it is not empty. style may be null.
bool ParseSvgFillFromStyle(const char* style, std::string& fill);

// "white", "#rgb", "#rrggbb" or "rgb(r, g, b)" with numbers (0-255) or
// percentages, each component 0 to 1. False for anything else ("none",
// other names, rgba, hsl, url references).
bool ParseSvgColor(const std::string& text, SvgColor& color);

// One component of an "rgb(" colour: a percentage or a 0-255 number, limited
// to 0 to 1. valid is false when it does not read.
double ParseSvgColorComponent(const std::string& text, bool& valid);

// A length with a unit (mm, cm, m, in, pt, pc, px) in millimetres. valid is
// false for a missing text, a plain number, a percentage or another unit.
double ParseSvgLength(const char* text, bool& valid);
