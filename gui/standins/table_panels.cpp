/*
 * Implements table panels that show no rows but keep a list of selected UUIDs for one kind of
 * scene item. SelectByUuids fills it from what the scene holds, DeleteSelected takes those items
 * out of the scene and the shared selection, and both a deletion and ReloadData empty it. The
 * macro at the end gives each concrete class an instance slot and a matching lookup in
 * scene_views.
 */
#include "gui/standins/table_panels.h"

#include <algorithm>

#include "core/config/gui_config_services.h"

namespace {

const char* UndoDescription(SceneItemKind kind) {
    switch (kind) {
        case SceneItemKind::Truss: return "delete truss";
        case SceneItemKind::Support: return "delete support";
        case SceneItemKind::SceneObject: return "delete scene object";
        // Fixture leaves the switch for the return below, which also gives a value outside the
        // enumeration a valid text.
        case SceneItemKind::Fixture: break;
    }
    return "delete fixture";
}

template <typename Map>
bool Holds(const Map& items, const std::string& uuid) {
    return items.count(uuid) != 0;
}

bool SceneHolds(const MvrScene& scene, SceneItemKind kind, const std::string& uuid) {
    switch (kind) {
        case SceneItemKind::Fixture: return Holds(scene.fixtures, uuid);
        case SceneItemKind::Truss: return Holds(scene.trusses, uuid);
        case SceneItemKind::Support: return Holds(scene.supports, uuid);
        case SceneItemKind::SceneObject: return Holds(scene.sceneObjects, uuid);
    }
    return false;
}

void EraseFromScene(MvrScene& scene, SceneItemKind kind, const std::string& uuid) {
    switch (kind) {
        case SceneItemKind::Fixture: scene.fixtures.erase(uuid); break;
        case SceneItemKind::Truss: scene.trusses.erase(uuid); break;
        case SceneItemKind::Support: scene.supports.erase(uuid); break;
        case SceneItemKind::SceneObject: scene.sceneObjects.erase(uuid); break;
    }
}

// Keeps the order of the list: A, B, C without B gives A, C. A UUID in removed that the list lacks
// has no effect.
std::vector<std::string> Without(const std::vector<std::string>& list, const std::vector<std::string>& removed) {
    std::vector<std::string> kept;
    for (const std::string& uuid : list) {
        if (std::find(removed.begin(), removed.end(), uuid) == removed.end()) {
            kept.push_back(uuid);
        }
    }
    return kept;
}

}  // namespace

SceneTablePanelStandin::SceneTablePanelStandin(wxWindow* parent, IGuiConfigServices* services, SceneItemKind kind)
    : wxPanel(parent, wxID_ANY), services_(services), kind_(kind) {}

IGuiConfigServices& SceneTablePanelStandin::Services() const {
    // A panel built with null services works on the shared instance, though GetServices still
    // returns null.
    return services_ ? *services_ : ConfigManagerGuiConfigServices::Instance();
}

void SceneTablePanelStandin::ReloadData() {
    calls.Record("ReloadData");
    selected_.clear();
}

void SceneTablePanelStandin::SelectByUuids(const std::vector<std::string>& uuids, bool emitEvents) {
    calls.Record(std::string("SelectByUuids ") + (emitEvents ? "true" : "false"));
    const MvrScene& scene = Services().GetProjectSession().GetScene();
    selected_.clear();
    for (const std::string& uuid : uuids) {
        // UUIDs of another kind or absent from the scene are dropped, as are repeats, so A, X, A
        // with X unknown leaves just A. The emitEvents flag changes only the log entry.
        if (SceneHolds(scene, kind_, uuid) && std::find(selected_.begin(), selected_.end(), uuid) == selected_.end()) {
            selected_.push_back(uuid);
        }
    }
}

void SceneTablePanelStandin::DeleteSelected(bool pushUndo) {
    calls.Record(std::string("DeleteSelected ") + (pushUndo ? "true" : "false"));
    // Returning before the undo push keeps an empty deletion from adding an undo step; the call is
    // logged all the same.
    if (selected_.empty()) {
        return;
    }
    IGuiConfigServices& services = Services();
    if (pushUndo) {
        // The state has to be pushed while the scene still holds the items, or undo would have
        // nothing to bring back.
        services.GetHistory().PushUndoState(UndoDescription(kind_));
    }
    MvrScene& scene = services.GetProjectSession().GetScene();
    for (const std::string& uuid : selected_) {
        EraseFromScene(scene, kind_, uuid);
    }
    IGuiSelectionService& selection = services.GetSelection();
    // Each of the four lists is filtered, not just the one for this kind, so no deleted UUID stays
    // selected anywhere.
    selection.SetSelectedFixtures(Without(selection.GetSelectedFixtures(), selected_));
    selection.SetSelectedTrusses(Without(selection.GetSelectedTrusses(), selected_));
    selection.SetSelectedSupports(Without(selection.GetSelectedSupports(), selected_));
    selection.SetSelectedSceneObjects(Without(selection.GetSelectedSceneObjects(), selected_));
    // Cleared last, because the erasing and the filtering above both read it.
    selected_.clear();
    // There may be no 3D viewer; the deletion is complete without one.
    if (SceneViewer3DView* viewer = scene_views::Viewer3D()) {
        viewer->UpdateScene();
        viewer->RefreshView();
    }
}

void SceneTablePanelStandin::ApplyEdits(bool logToConsole) {
    calls.Record(std::string("ApplyEdits ") + (logToConsole ? "true" : "false"));
}

// Defines the members of one table class and its slot. SetInstance changes slot and lookup
// together, and null removes both. The lambda reads the slot at each call instead of capturing the
// panel, so it can't return one that was replaced. The destructor unregisters only a panel that is
// still the registered one.
#define CORVALUME_STANDIN_TABLE_IMPL(ClassName, Kind)                                                  \
    namespace {                                                                                        \
    ClassName* g##ClassName = nullptr;                                                                 \
    }                                                                                                  \
    ClassName::ClassName(wxWindow* parent, IGuiConfigServices* services)                               \
        : SceneTablePanelStandin(parent, services, Kind) {}                                            \
    ClassName::~ClassName() {                                                                          \
        if (g##ClassName == this) {                                                                    \
            SetInstance(nullptr);                                                                      \
        }                                                                                              \
    }                                                                                                  \
    ClassName* ClassName::Instance() { return g##ClassName; }                                          \
    void ClassName::SetInstance(ClassName* panel) {                                                    \
        g##ClassName = panel;                                                                          \
        if (panel) {                                                                                   \
            scene_views::SetTableLookup(Kind, []() -> SceneTableView* { return g##ClassName; });      \
        } else {                                                                                       \
            scene_views::SetTableLookup(Kind, {});                                                     \
        }                                                                                              \
    }

// The first use creates gTrussTablePanel and registers it under SceneItemKind::Truss. Each class
// needs a kind of its own, since two sharing one would overwrite each other's lookup.
CORVALUME_STANDIN_TABLE_IMPL(TrussTablePanel, SceneItemKind::Truss)
CORVALUME_STANDIN_TABLE_IMPL(SceneObjectTablePanel, SceneItemKind::SceneObject)
