#include "core/scene/scene_view_refresh.h"

#include <utility>

namespace scene_views {
namespace {

struct Slots {
    TableLookup tables[4];
    Viewer3DLookup viewer3D;
    Viewer2DLookup viewer2D;
    LayerListLookup layerList;
    SummaryLookup summary;
    RiggingLookup rigging;
};

template <typename Lookup>
auto Look(const Lookup& lookup) -> decltype(lookup()) {
    return lookup ? lookup() : nullptr;
}

Slots& AllSlots() {
    static Slots slots;
    return slots;
}

}  // namespace

void SetTableLookup(SceneItemKind kind, TableLookup lookup) {
    AllSlots().tables[static_cast<int>(kind)] = std::move(lookup);
}

void SetViewer3DLookup(Viewer3DLookup lookup) { AllSlots().viewer3D = std::move(lookup); }

void SetViewer2DLookup(Viewer2DLookup lookup) { AllSlots().viewer2D = std::move(lookup); }

void SetLayerListLookup(LayerListLookup lookup) { AllSlots().layerList = std::move(lookup); }

void SetSummaryLookup(SummaryLookup lookup) { AllSlots().summary = std::move(lookup); }

void SetRiggingLookup(RiggingLookup lookup) { AllSlots().rigging = std::move(lookup); }

SceneLayerListView* LayerList() { return Look(AllSlots().layerList); }

SceneSummaryView* Summary() { return Look(AllSlots().summary); }

SceneRiggingView* Rigging() { return Look(AllSlots().rigging); }

SceneTableView* Table(SceneItemKind kind) {
    const auto& lookup = AllSlots().tables[static_cast<int>(kind)];
    return lookup ? lookup() : nullptr;
}

SceneViewer3DView* Viewer3D() {
    const auto& lookup = AllSlots().viewer3D;
    return lookup ? lookup() : nullptr;
}

SceneViewer2DView* Viewer2D() {
    const auto& lookup = AllSlots().viewer2D;
    return lookup ? lookup() : nullptr;
}

ScopedViews::ScopedViews(SceneTableView* fixtures, SceneTableView* trusses, SceneTableView* supports,
                         SceneTableView* sceneObjects, SceneViewer3DView* viewer3D,
                         SceneViewer2DView* viewer2D) {
    Slots& slots = AllSlots();
    SceneTableView* tables[4] = {fixtures, trusses, supports, sceneObjects};
    for (int i = 0; i < 4; ++i) {
        previousTables_[i] = std::move(slots.tables[i]);
        slots.tables[i] = [table = tables[i]] { return table; };
    }
    previous3D_ = std::move(slots.viewer3D);
    slots.viewer3D = [viewer3D] { return viewer3D; };
    previous2D_ = std::move(slots.viewer2D);
    slots.viewer2D = [viewer2D] { return viewer2D; };
}

ScopedViews::~ScopedViews() {
    Slots& slots = AllSlots();
    for (int i = 0; i < 4; ++i) {
        slots.tables[i] = std::move(previousTables_[i]);
    }
    slots.viewer3D = std::move(previous3D_);
    slots.viewer2D = std::move(previous2D_);
}

}  // namespace scene_views
