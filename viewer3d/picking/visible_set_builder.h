#pragma once
// The visible set of a view: the items on visible layers (and of visible
// fixture types), in the sorted lists' depth order, culled by their
// projected size. The layer lists are rebuilt only when the scene revision
// or the hidden layers change; a few culled sets are kept by their exact key
// (layer-lists version, culling, threshold, viewport and matrices), so the
// frame, the hover pick and the labels of one frame each cull once.

#include <array>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "viewer3d/contexts/viewer3d_contexts.h"

class VisibleSetBuilder {
public:
    explicit VisibleSetBuilder(IVisibilityContext& context) : context_(context) {}

    // The reference stays valid until a call with a key not cached.
    const Viewer3DVisibleSet& BuildVisibleSet(const ViewMatrices& view,
                                              const std::unordered_set<std::string>& hiddenLayers, bool culling,
                                              float minPixels);
    void RebuildLayerLists(const std::unordered_set<std::string>& hiddenLayers);
    Viewer3DVisibleSet CullLists(const ViewMatrices& view, bool culling, float minPixels,
                                 const Viewer3DVisibleSet& layerLists);
    // Sets culled (not served from the cache) since construction.
    std::uint64_t CullCount() const { return culls_; }

private:
    struct Entry {
        bool valid = false;
        std::uint64_t version = 0;
        bool culling = false;
        float minPixels = 0.0f;
        ViewMatrices view;
        std::uint64_t lastUse = 0;
        Viewer3DVisibleSet set;
    };

    IVisibilityContext& context_;
    std::array<Entry, 3> entries_;
    std::uint64_t clock_ = 0;
    std::uint64_t culls_ = 0;
};
