#pragma once
// The private state of one renderer core: resource and bounds caches,
// revisions and dirty flags, the sorted item lists with their lock, colour
// records, hover and selection, the capture target, overrides, the symbol
// cache, the flags of the last frame and the visibility caches.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/scene/key_color.h"
#include "core/symbols/svg_symbol_document.h"
#include "viewer2d/canvas/symbol_cache.h"
#include "viewer2d/viewer2d_types.h"
#include "viewer3d/labels/label_text_layer.h"
#include "viewer3d/contexts/viewer3d_contexts.h"

struct Viewer3DControllerState {
    // Resource caches (models, GDTF parts, failures, path caches).
    SceneResourceState resources;
    // Bounds caches, revisions and the three rebuild flags.
    SceneBoundsState bounds;

    // Sorted item lists and the lock that guards them and their dirty flag.
    SortedFixtures sortedFixtures;
    SortedTrusses sortedTrusses;
    SortedSceneObjects sortedSceneObjects;
    bool sortedListsDirty = true;
    bool sortedFor2D = false;
    int sortedForView = 0;
    std::mutex sortedListsMutex;

    // Resource update bookkeeping.
    std::unordered_set<std::string> lastUpdateHiddenLayers;
    std::uint64_t lastSceneHash = 0;
    bool lastSceneHashValid = false;
    std::uint64_t resourceUpdateCount = 0;
    // The last update left GDTF files for the next one.
    bool resourcesPending = false;
    // The caches were dropped: the next frame updates the resources first.
    bool resourcesDropped = false;

    // The colour last resolved per fixture type key, per layer name (and per
    // key given an override).
    std::unordered_map<std::string, RgbColor> fixtureTypeColors;
    std::unordered_map<std::string, RgbColor> layerColors;

    std::string hoveredUuid;
    std::unordered_set<std::string> selectedUuids;

    std::unique_ptr<LabelTextLayer> labelLayer;
    int labelFont = -1;
    int labelBoldFont = -1;

    ICanvas2D* captureCanvas = nullptr;
    // Scratch list of the projected corners of a recorded polygon.
    std::vector<float> capturePoints;
    Viewer2DView captureView = Viewer2DView::Top;
    bool includeGridInCapture = true;
    bool buildingSymbol = false;
    bool useSymbolInstances = false;

    std::optional<bool> topFixturesInvertedOverride;
    std::optional<bool> symbolCaptureProfileOverride;
    std::optional<bool> includeCoplanarEdgesOverride;

    SymbolCache symbolCache;

    // Placeholder meshes (a fixture without geometry, primitives by name),
    // uploaded like the cached ones.
    Mesh fixturePlaceholder;
    Mesh unitCylinder;
    std::unordered_map<std::string, Mesh> primitiveMeshes;

    // What the passes read from disk, kept until the resources or the scene
    // folder change: SVG views per "path\n<kind>" (none when the read
    // failed) and the disk look-up of unresolved GDTF references.
    std::unordered_map<std::string, std::optional<SvgSymbol>> svgSymbols;
    std::unordered_map<std::string, std::string> fixtureGdtfPaths;
    std::uint64_t passCacheHash = 0;
    std::string passCacheBasePath;
    bool passCacheValid = false;
    std::uint64_t passFileLookups = 0;
    std::function<bool(const std::string&, SymbolViewKind, SvgSymbol&)> svgLoader;

    bool darkMode = false;
    Viewer2DRenderMode frameRenderMode = Viewer2DRenderMode::White;
    bool flatColorStyle = false;
    bool whiteModelStyle = false;
    bool whiteStyle = false;
    bool texturedStyle = false;
    bool selectionHighlightEnabled = false;
    bool interacting = false;
    bool cameraMoving = false;
    bool adaptiveLineProfile = true;
    bool skipOutlines = false;

    Viewer3DVisibleSet cachedVisibleSet;
    Viewer3DVisibleSet layerVisibleLists;
    std::uint64_t layerListsRevision = ~std::uint64_t{0};
    std::unordered_set<std::string> layerListsHiddenLayers;
    std::uint64_t layerListsVersion = 0;
    std::uint64_t visibleSetSourceVersion = ~std::uint64_t{0};
    bool visibleSetCulling = false;
    float visibleSetMinPixels = -1.0f;
    std::array<int, 4> viewport{0, 0, 0, 0};
    std::array<double, 16> modelview{};
    std::array<double, 16> projection{};
    FrameItemFilter itemFilter = FrameItemFilter::All;
    std::unordered_set<std::string> filterItems;
};
