#pragma once
// The plan symbols a legend shows, captured with every layer visible, so a
// type whose fixtures sit on hidden layers still gets its symbols.

#include <string>
#include <vector>

#include "viewer2d/canvas/symbol_cache.h"
#include "viewer2d/legend/legend_items.h"

class ConfigManager;
class Viewer2DPanel;

// Records one frame (top, then front when `bothViews`; else the panel's own
// view) with symbol instances and no grid, while every layer of `config` is
// shown, and returns the panel's symbols: with `modelKeys` only those of
// these keys (the legend's types) and the symbols they place, not a copy of
// every truss and object symbol the frame recorded. The panel's view and
// the hidden layers are as before on return. Empty without a panel.
SymbolSnapshot CaptureLegendSymbolSnapshotWithAllLayers(Viewer2DPanel* panel, ConfigManager& config, bool bothViews,
                                                        const std::vector<std::string>* modelKeys = nullptr);

// The same for one view (a Viewer2DView value): one frame of that view, the
// panel's view as before on return. Symbols captured before stay in the
// panel's cache, so a top capture followed by a front capture gives what
// the call above gives with `bothViews`, in two steps.
SymbolSnapshot CaptureLegendSymbolView(Viewer2DPanel* panel, ConfigManager& config, int view,
                                       const std::vector<std::string>* modelKeys = nullptr);

// The model keys of the legend's types (legend_items), each once.
std::vector<std::string> LegendModelKeys(const std::vector<viewer2d::SharedLayoutLegendItem>& items);
