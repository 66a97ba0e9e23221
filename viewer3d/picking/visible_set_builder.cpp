/*
 * Works out which items a view shows in two stages: the scene is first filtered into lists by
 * layer and fixture type, then those lists are culled against the view's matrices. The first
 * result lives in the context with the scene revision and hidden layers it was made for, and a
 * version counter ties the culled sets to it. A request refreshes the lists if needed, then looks
 * for a stored set with the same key, and only culls when there is none.
 */
#include "viewer3d/picking/visible_set_builder.h"

#include "core/config/config_manager.h"
#include "viewer3d/picking/pick_geometry.h"
#include "core/config/fixture_visibility.h"

namespace {

// Compares exactly, without a tolerance: any change in the matrices or viewport makes a different
// view.
bool SameView(const ViewMatrices& a, const ViewMatrices& b) {
    return a.viewport == b.viewport && a.modelview == b.modelview && a.projection == b.projection;
}

}  // namespace

const Viewer3DVisibleSet& VisibleSetBuilder::BuildVisibleSet(const ViewMatrices& view,
                                                             const std::unordered_set<std::string>& hiddenLayers,
                                                             bool culling, float minPixels) {
    if (context_.GetLayerListsRevision() != context_.GetSceneRevision() ||
        context_.GetLayerListsHiddenLayers() != hiddenLayers) {
        RebuildLayerLists(hiddenLayers);
        context_.GetLayerListsRevision() = context_.GetSceneRevision();
        context_.GetLayerListsHiddenLayers() = hiddenLayers;
        // The new version makes all stored sets stale at once, since their entries carry the old
        // number and can no longer match.
        ++context_.GetLayerListsVersion();
    }
    const std::uint64_t version = context_.GetLayerListsVersion();
    ++clock_;
    for (Entry& entry : entries_) {
        if (entry.valid && entry.version == version && entry.culling == culling && entry.minPixels == minPixels &&
            SameView(entry.view, view)) {
            entry.lastUse = clock_;
            return entry.set;
        }
    }
    // The least recently used slot takes the new set.
    Entry* slot = &entries_[0];
    for (Entry& entry : entries_) {
        // A slot that was never filled is taken before any stored set is given up.
        if (!entry.valid) {
            slot = &entry;
            break;
        }
        if (entry.lastUse < slot->lastUse)
            slot = &entry;
    }
    const Viewer3DVisibleSet& layers = context_.GetLayerVisibleLists();
    if (layers.fixtures.empty() && layers.trusses.empty() && layers.sceneObjects.empty()) {
        slot->set = Viewer3DVisibleSet{};
    } else {
        slot->set = CullLists(view, culling, minPixels, layers);
    }
    ++culls_;
    slot->valid = true;
    slot->version = version;
    slot->culling = culling;
    slot->minPixels = minPixels;
    slot->view = view;
    slot->lastUse = clock_;
    // The controller's record of the last built set.
    context_.GetCachedVisibleSet() = slot->set;
    // A request served from a slot returns earlier and leaves this record alone, so the record can
    // describe another view than the set last handed out.
    context_.GetVisibleSetSourceVersion() = version;
    context_.GetVisibleSetCulling() = culling;
    context_.GetVisibleSetMinPixels() = minPixels;
    context_.GetViewport() = view.viewport;
    context_.GetModelview() = view.modelview;
    context_.GetProjection() = view.projection;
    return slot->set;
}

void VisibleSetBuilder::RebuildLayerLists(const std::unordered_set<std::string>& hiddenLayers) {
    const ConfigManager& config = ConfigManager::Get();
    const MvrScene& scene = config.GetScene();
    // Held to the end of the method, because the sorted lists are read throughout.
    std::lock_guard<std::mutex> lock(context_.GetSortedListsMutex());
    Viewer3DVisibleSet& lists = context_.GetLayerVisibleLists();
    lists = Viewer3DVisibleSet{};
    const auto keep = [&](const auto& items, const std::vector<std::string>& sorted, const BoundsCache& boxes,
                          std::vector<std::string>& out, bool fixtures) {
        const auto take = [&](const std::string& uuid) {
            const auto item = items.find(uuid);
            if (item == items.end() || !IsLayerVisibleInSet(hiddenLayers, item->second.layer))
                return;
            // The lambda is compiled for each item type, and the type check only for items with a
            // `typeName`. The flag then limits it to the fixture list at run time.
            if constexpr (requires { item->second.typeName; }) {
                if (fixtures && !IsFixtureVisibleByType(config, item->second))
                    return;
            }
            out.push_back(uuid);
        };
        if (!sorted.empty()) {
            for (const std::string& uuid : sorted)
                take(uuid);
        } else {
            // Not sorted since the last scene change (no frame yet): the
            // items that have a box, in box order.
            for (const auto& [uuid, box] : boxes)
                take(uuid);
        }
    };
    // Decided for the three lists together. Once any list is sorted, an empty one means that there
    // is nothing of that kind: with ten sorted fixtures and no sorted trusses, the truss boxes
    // must not be used as a substitute.
    const bool noneSorted = context_.GetSortedFixtures().empty() && context_.GetSortedTrusses().empty() &&
                            context_.GetSortedSceneObjects().empty();
    static const std::vector<std::string> kNone;
    const auto sortedOr = [&](const std::vector<std::string>& sorted) -> const std::vector<std::string>& {
        return noneSorted ? kNone : sorted;
    };
    const auto boxesOr = [&](const BoundsCache& boxes) -> const BoundsCache& {
        // Static because the lambda returns a reference, which has to outlive the call.
        static const BoundsCache kNoBoxes;
        return noneSorted ? boxes : kNoBoxes;
    };
    keep(scene.sceneObjects, sortedOr(context_.GetSortedSceneObjects()), boxesOr(context_.GetSceneObjectBoundsCache()),
         lists.sceneObjects, false);
    keep(scene.trusses, sortedOr(context_.GetSortedTrusses()), boxesOr(context_.GetTrussBoundsCache()), lists.trusses,
         false);
    keep(scene.fixtures, sortedOr(context_.GetSortedFixtures()), boxesOr(context_.GetFixtureBoundsCache()),
         lists.fixtures, true);
}

Viewer3DVisibleSet VisibleSetBuilder::CullLists(const ViewMatrices& view, bool culling, float minPixels,
                                                const Viewer3DVisibleSet& layerLists) {
    // Without culling the lists are returned whole, including items that have no box; the culled
    // path drops those.
    if (!culling)
        return layerLists;
    Viewer3DVisibleSet result;
    const double width = view.viewport[2];
    const double height = view.viewport[3];
    const auto cull = [&](const std::vector<std::string>& list, const BoundsCache& boxes,
                          std::vector<std::string>& out) {
        out.reserve(list.size());
        // Kept items are appended in list order, so the order of the layer lists carries over to
        // the culled set.
        for (const std::string& uuid : list) {
            const auto box = boxes.find(uuid);
            if (box == boxes.end())
                continue;
            ScreenRect rect;
            bool inFront = false;
            // A box needs at least one corner that projects into depth 0..1 before its rectangle
            // is looked at.
            if (!ProjectBoxScreenBounds(box->second, view, rect, inFront) || !inFront)
                continue;
            if (IsScreenRectOutside(rect, width, height, minPixels))
                continue;
            out.push_back(uuid);
        }
    };
    cull(layerLists.sceneObjects, context_.GetSceneObjectBoundsCache(), result.sceneObjects);
    cull(layerLists.trusses, context_.GetTrussBoundsCache(), result.trusses);
    cull(layerLists.fixtures, context_.GetFixtureBoundsCache(), result.fixtures);
    return result;
}
