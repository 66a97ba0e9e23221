#pragma once
// Captures one scene item's four plan views in the offscreen 2D viewer and
// traces them into outlines: the scene is emptied of everything else (and
// of hidden layers and fixture types, so the item is always drawn), a
// fixture is drawn in one capture colour and square-on (its rotation taken
// off, its scale kept), then front, top, side (mirrored into the left view)
// and the top with fixtures turned over (the bottom view) are read back as
// pixels, traced and simplified. Scene, colours, hidden sets and the
// viewer's view, zoom, render mode, layout flag and overrides are put back
// on every way out, an exception included. GUI thread only.

#include <functional>
#include <string>
#include <vector>

#include "core/scene/scene_types.h"
#include "core/symbols/symbol_views.h"

class ConfigManager;
class Viewer2DOffscreenRenderer;

struct SymbolCaptureTarget {
    int kind = 0;  // 0 fixture, 1 truss, 2 scene object
    std::string uuid;
};

using SymbolTraceFunction =
    std::function<std::vector<TracedSymbolView>(const std::vector<SymbolCaptureImage>&, const SymbolTraceOptions&)>;

struct SymbolCaptureOptions {
    bool stripRotation = true;
    std::string captureColor = "#3FA9F5";
    bool colorize = true;
    int width = 1200;
    int height = 1200;
    // The tracer; empty: TraceCaptureToOutlines.
    SymbolTraceFunction tracer;
};

struct SymbolCaptureResult {
    bool success = false;
    std::string error;
    std::vector<TracedSymbolView> views;  // slots 0, 1, 3, 2
    // The pictures as read back (mirror applied), in the same order.
    std::vector<SymbolCaptureImage> images;
};

SymbolCaptureResult CaptureFixtureSymbolViews(Viewer2DOffscreenRenderer& renderer, ConfigManager& config,
                                              const SymbolCaptureTarget& target, const SymbolCaptureOptions& options);

// The axes' lengths on the diagonal, the offset kept.
Matrix StripRotationKeepScale(const Matrix& matrix);

// Each fixture found by UUID gets its colour text back.
void RestoreFixtureColors(ConfigManager& config, const std::vector<std::pair<std::string, std::string>>& colors);

// Swaps the columns of RGBA rows (bottom row first or not, it does not matter).
void MirrorCaptureImage(SymbolCaptureImage& image);
