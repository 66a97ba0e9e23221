#pragma once
// What decides when a layout element image is rendered again, without a
// window: the 64-bit keys and hashes of what an image depends on (FNV-1a-64
// of each value, folded with one combine rule), the scene content signature
// behind 2D views and legends, the cache records of the page canvas with
// their revalidation after a zoom, resize or frame edit and their
// invalidation after a scene change, and the small rules of the element
// kinds that need no window: the event table's row labels, the image frame
// that follows a picture's aspect ratio, the selection after a delete and
// the scope that shows every layer for a symbol capture.
//
// Keys live in memory only: they are never written and only compared with
// keys computed earlier in the same run.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/layouts/layout_canvas.h"
#include "core/layouts/layout_types.h"

class ConfigManager;
struct Matrix;
struct MvrScene;
struct Fixture;
struct Truss;
struct SceneObject;

namespace layouts {

// --- Hash primitives ----------------------------------------------------------

inline constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

inline std::uint64_t HashBytes(const void* data, std::size_t size, std::uint64_t hash = kFnvOffsetBasis) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= kFnvPrime;
    }
    return hash;
}

// h XOR (v + 0x9e3779b9 + (h << 6) + (h >> 2)).
inline std::uint64_t CombineHash(std::uint64_t h, std::uint64_t v) {
    return h ^ (v + 0x9e3779b9ULL + (h << 6) + (h >> 2));
}

// The UTF-8 bytes, no terminator.
inline std::uint64_t HashStringValue(std::string_view text) { return HashBytes(text.data(), text.size()); }
// The four little-endian bytes of the single-precision value, -0 as +0.
std::uint64_t HashFloatValue(float value);
std::uint64_t HashIntValue(std::int32_t value);
std::uint64_t HashBoolValue(bool value);
std::uint64_t HashCountValue(std::uint64_t count);
// The twelve numbers u, v, w, o combined into 0.
std::uint64_t HashMatrixForSignature(const Matrix& matrix);

std::uint64_t HashFixtureForSignature(const Fixture& fixture);
std::uint64_t HashTrussForSignature(const Truss& truss);
std::uint64_t HashSceneObjectForSignature(const SceneObject& object);

// Fixtures, trusses, scene objects and supports with what a plan shows of
// them (layers, names, types, files, placements), in map order. DMX
// addresses, ids, weights and focus take no part.
std::uint64_t ComputeSceneContentSignature(const MvrScene& scene);

// The camera, the render options and the hidden lists of a 2D view. The
// viewport size takes part, so a resized view captures again at its new
// size (as its print does); the frame, zIndex and drawFrame do not.
std::uint64_t ComputeViewDefinitionHash(const Layout2DViewDefinition& view);

// The seven texts in row order.
std::uint64_t ComputeEventTableContentKey(const LayoutEventTableDefinition& table);
// The rich text when there is one, else the plain text, and the background.
std::uint64_t ComputeTextContentKey(const LayoutTextDefinition& text);
// The path, the file's size and last-write time when it can be read (a new
// picture under the same name renders again), and the aspect ratio.
std::uint64_t ComputeImageContentKey(const LayoutImageDefinition& image);

// --- Event tables -------------------------------------------------------------

// "Venue:" ... "Mail:", in row order, and the element's texts in that order.
extern const std::array<const char*, 7> kEventTableLabels;
std::array<const std::string*, 7> EventTableFields(const LayoutEventTableDefinition& table);

// --- Images -------------------------------------------------------------------

// The frame after a picture of this aspect ratio (width / height) was
// chosen: the width kept and the height following it, else the height
// kept, else 24 wide; no side below 24. Unchanged for a ratio of 0 or less.
LayoutFrame FitImageFrameToAspect(const LayoutFrame& frame, float aspectRatio);
// The aspect ratio of a picture, 1 when its height is 0.
float PictureAspectRatio(int width, int height);

// --- Selection after a delete --------------------------------------------------

// The first element of the first non-empty list in the given kind order,
// or none.
LayoutSelection FirstElementInOrder(const LayoutDefinition& layout, const std::array<int, 5>& kindOrder);
// The selected element of a kind's list, else its first; null when empty.
template <typename Element>
const Element* FindSelectedOrFirst(const std::vector<Element>& elements, const LayoutSelection& selection, int kind) {
    if (elements.empty())
        return nullptr;
    if (selection.kind == kind && selection.id >= 0) {
        for (const Element& element : elements) {
            if (element.id == selection.id)
                return &element;
        }
    }
    return &elements.front();
}
// The order each kind's delete uses for the next selection.
std::array<int, 5> DeleteSelectionOrder(int deletedKind);

// --- Cache records ---------------------------------------------------------------

// The image of one legend, event table, text or image on the canvas.
struct ElementImageCacheEntry {
    std::uint32_t texture = 0;  // 0: none
    std::uint32_t pixelBuffer = 0;
    std::uint64_t pixelBufferCapacity = 0;
    int textureWidth = 0;
    int textureHeight = 0;
    double renderedZoom = 0.0;  // 0: nothing rendered
    bool stale = true;
    std::uint64_t contentKey = 0;
    // Legends: whether the shared legend image is held.
    bool holdsLegendImage = false;
};

// The image of one 2D view, with what its plan capture was made from.
struct ViewCaptureCacheEntry : ElementImageCacheEntry {
    int captureSceneRevision = -1;
    bool captureRequested = false;  // a capture is pending
    bool hasCommands = false;
    bool settingsStored = false;
    std::uint64_t captureDefinitionHash = 0;
    bool captureValid = false;  // a capture is done
    std::uint64_t renderedDefinitionHash = 0;
};

// Everything the canvas keeps between renders, as one value.
struct LayoutRenderCacheState {
    std::unordered_map<int, ViewCaptureCacheEntry> views;
    std::unordered_map<int, ElementImageCacheEntry> legends;
    std::unordered_map<int, ElementImageCacheEntry> eventTables;
    std::unordered_map<int, ElementImageCacheEntry> texts;
    std::unordered_map<int, ElementImageCacheEntry> images;
    double syncedZoom = 0.0;
    double syncedPageWidth = 0.0;
    double syncedPageHeight = 0.0;
    std::uint64_t sceneSignature = 0;
    bool sceneSignatureSet = false;
    std::uint32_t sceneRevision = 0;
    bool captureInFlight = false;
    bool needsRender = true;
    bool legendDataDirty = true;
    // Element images made since the state was created.
    std::uint64_t rendered = 0;

    // The map of a kind other than 2D views; null for none or 2D views.
    std::unordered_map<int, ElementImageCacheEntry>* ElementMap(int kind);
    // Whether anything waits for a render.
    bool HasPendingWork() const;
};

// Drops an entry's texture; the canvas deletes it with its context current.
using ReleaseEntryTexture = std::function<void(ElementImageCacheEntry&)>;

// Marks what a zoom, page or scene change made stale, given the placement
// of the page now and the scene signature when the scene is checked (none:
// the stored signature stays). Renders nothing.
void RevalidateElementCaches(LayoutRenderCacheState& state, const LayoutDefinition& layout,
                             const PagePlacement& placement, std::optional<std::uint64_t> sceneSignature,
                             const ReleaseEntryTexture& release);

// After a scene change: a new scene revision, no capture in flight, every
// 2D view and legend stale and in need of a new capture or legend image.
// Event tables, texts and images do not depend on the scene and stay.
void InvalidateSceneCaches(LayoutRenderCacheState& state);

// Records one rendered image of the pixel size at the zoom.
void MarkEntryRendered(LayoutRenderCacheState& state, ElementImageCacheEntry& entry, const RenderPixelSize& size,
                       double zoom, std::uint64_t contentKey);

// --- Hidden layers during symbol captures ---------------------------------------

// Shows every layer while it lives and puts the hidden layers back when it
// ends, also through an exception; with no hidden layers it writes nothing.
class ScopedHiddenLayerOverride {
public:
    using LayerSet = std::unordered_set<std::string>;
    explicit ScopedHiddenLayerOverride(ConfigManager& config);
    // Over any store of hidden layers.
    ScopedHiddenLayerOverride(std::function<LayerSet()> get, std::function<void(const LayerSet&)> set);
    ~ScopedHiddenLayerOverride();
    ScopedHiddenLayerOverride(const ScopedHiddenLayerOverride&) = delete;
    ScopedHiddenLayerOverride& operator=(const ScopedHiddenLayerOverride&) = delete;

private:
    std::function<void(const LayerSet&)> set_;
    LayerSet saved_;
};

}  // namespace layouts
