#pragma once
// Writes one traced symbol view as a small SVG 1.1 document: filled outlines
// ("#e0e0e0"), white holes right after their outline, then black strokes.
// The document's origin is the upper left corner of the view's bounds and y
// grows downwards, as SVG defines it; a view's y grows upwards, so every
// point (x, y) is written as (x - minX, maxY - y). Numbers are written as a
// classic-locale stream writes a float (six significant digits, "." as the
// separator) whatever the global locale. ParseSvgSymbolDocument and the
// symbol readers of GDTF files read these documents back.

#include <string>

#include "core/symbols/symbol_views.h"

// The whole document, each line ended by a line feed. False with a reason
// when the view has no bounds or its width or height is not above 0.
bool BuildSymbolViewSvg(const TracedSymbolView& view, std::string& text, std::string& error);

// "x,y" pairs of the points in document coordinates, separated by blanks.
std::string FormatSymbolPoints(const SymbolPointList& points, const TracedSymbolView& view);

// Writes the document to the file through a temporary file renamed over it,
// so a failed export leaves an existing file as it was. False with a reason
// ("Could not open the output file.", "Could not write the output file." or
// the document's own).
bool ExportSymbolViewSvg(const TracedSymbolView& view, const std::string& path, std::string& error);
