/*
 * Maps each item kind to its own list in the selection service and builds selection changes on
 * that mapping. Both SelectSceneItems overloads follow one path: compare with the stored lists,
 * push an undo step, store, then notify the views. An unchanged selection stops after the
 * comparison, so it leaves no undo step and no notice.
 */
#include "core/config/scene_selection.h"

#include "core/config/gui_config_services.h"

const std::vector<std::string>& SelectedOfKind(const IGuiSelectionService& selection, SceneItemKind kind) {
    switch (kind) {
    case SceneItemKind::Truss:
        return selection.GetSelectedTrusses();
    case SceneItemKind::Support:
        return selection.GetSelectedSupports();
    case SceneItemKind::SceneObject:
        return selection.GetSelectedSceneObjects();
    // Fixture shares the final return, which also covers values outside the enumeration; the
    // function therefore always has a list to refer to.
    case SceneItemKind::Fixture:
        break;
    }
    return selection.GetSelectedFixtures();
}

void SetSelectedOfKind(IGuiSelectionService& selection, SceneItemKind kind, const std::vector<std::string>& uuids) {
    switch (kind) {
    case SceneItemKind::Truss:
        selection.SetSelectedTrusses(uuids);
        return;
    case SceneItemKind::Support:
        selection.SetSelectedSupports(uuids);
        return;
    case SceneItemKind::SceneObject:
        selection.SetSelectedSceneObjects(uuids);
        return;
    case SceneItemKind::Fixture:
        break;
    }
    selection.SetSelectedFixtures(uuids);
}

const char* SelectionUndoName(SceneItemKind kind) {
    switch (kind) {
    case SceneItemKind::Truss:
        return "truss selection";
    case SceneItemKind::Support:
        return "support selection";
    case SceneItemKind::SceneObject:
        return "scene object selection";
    case SceneItemKind::Fixture:
        break;
    }
    return "fixture selection";
}

bool SelectSceneItems(IGuiSelectionService& selection, IGuiHistoryService& history, SceneItemKind kind,
                      const std::vector<std::string>& uuids, const void* origin) {
    // Order counts in this comparison: {a, b} against a stored {b, a} is a change.
    if (SelectedOfKind(selection, kind) == uuids) {
        return false;
    }
    // Pushed while the service still holds the old selection; after the store below, the previous
    // state would be gone.
    history.PushSelectionUndoState(SelectionUndoName(kind));
    SetSelectedOfKind(selection, kind, uuids);
    scene_views::Notify(scene_views::kSelectionChanged, origin);
    return true;
}

bool SelectSceneItems(IGuiSelectionService& selection, IGuiHistoryService& history,
                      const std::vector<SceneSelectionList>& lists, const std::string& undoName, const void* origin) {
    bool differs = false;
    for (const SceneSelectionList& list : lists) {
        // One differing list is enough, and the rest are then not compared. With no lists at all
        // nothing differs and the call returns false.
        differs = differs || SelectedOfKind(selection, list.kind) != list.uuids;
    }
    if (!differs) {
        return false;
    }
    history.PushSelectionUndoState(undoName);
    for (const SceneSelectionList& list : lists) {
        SetSelectedOfKind(selection, list.kind, list.uuids);
    }
    scene_views::Notify(scene_views::kSelectionChanged, origin);
    return true;
}

std::vector<std::string> AllSelectedUuids(const IGuiSelectionService& selection) {
    std::vector<std::string> all;
    // The order of kAllSceneItemKinds sets the order of the result. Lists are appended as they
    // are, without removing duplicates.
    for (SceneItemKind kind : kAllSceneItemKinds) {
        const std::vector<std::string>& list = SelectedOfKind(selection, kind);
        all.insert(all.end(), list.begin(), list.end());
    }
    return all;
}
