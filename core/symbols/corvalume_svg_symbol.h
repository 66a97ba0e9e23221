#pragma once
// Reads the 2D symbol of one view of a fixture type out of its GDTF archive:
// the entries models/svg/<model>.svg (top), models/svg/<model>_bottom.svg or
// models/svg_bottom/<model>.svg, models/svg_side/<model>.svg and
// models/svg_front/<model>.svg, with the top view as the fallback of every
// view, and the view's offsets from the model (SVGOffsetX/Y,
// SVGSideOffsetX/Y, SVGFrontOffsetX/Y). Views this application keeps beside
// a maker's own symbol entries (see symbol_gdtf_archive.h) come first. A
// maker's entries that show single parts of the fixture (no model named
// "Main", two or more models with a top view of their own) are no symbol of
// the fixture and are not read.
//
// Safe to call from any thread: one process-wide lock serialises the calls.
// Nothing is cached; callers keep the symbols they need.

#include <string>

#include "core/scene/symbol_view_kind.h"
#include "core/symbols/svg_symbol_document.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

// The fixture type of a description: the FixtureType child of the root GDTF
// element, else a root FixtureType; null when neither exists.
const tinyxml2::XMLElement* FindSymbolFixtureType(const tinyxml2::XMLDocument& doc);
// The Model whose symbols the archive holds: the first one named "Main",
// else the first one; null without Models or Model.
const tinyxml2::XMLElement* ChooseSymbolModel(const tinyxml2::XMLElement* fixtureType);

// Largest archive entry read; a larger description or symbol counts as absent.
inline constexpr unsigned long long kMaxGdtfSymbolEntryBytes = 64ull * 1024 * 1024;

// True when a symbol was read: symbol is replaced whole and error (when
// given) emptied. False leaves symbol untouched and puts the reason into
// error, for example "No valid SVG symbol was found in GDTF archive: " and
// the path.
bool LoadCorvalumeSvgSymbolFromGdtf(const std::string& gdtfPath, SymbolViewKind view, SvgSymbol& symbol,
                                    std::string* error = nullptr);
