#pragma once
// Selections made by a view or a command: the lists of the settings store
// written in one undo step when they change, and the scene notice given.

#include <string>
#include <vector>

#include "core/scene/scene_view_refresh.h"

class IGuiSelectionService;
class IGuiHistoryService;

// The selection list of one kind (a reference, no copy).
const std::vector<std::string>& SelectedOfKind(const IGuiSelectionService& selection, SceneItemKind kind);
void SetSelectedOfKind(IGuiSelectionService& selection, SceneItemKind kind, const std::vector<std::string>& uuids);

// The undo step of a change of one kind's selection: "fixture selection",
// "truss selection", "support selection", "scene object selection".
const char* SelectionUndoName(SceneItemKind kind);

// Makes `uuids` the selection of the kind: when it differs from the stored
// list, pushes the kind's undo step, stores it and notifies the selection
// change from `origin`. True when it changed.
bool SelectSceneItems(IGuiSelectionService& selection, IGuiHistoryService& history, SceneItemKind kind,
                      const std::vector<std::string>& uuids, const void* origin);

// The selection of several kinds at once (a global rubber band): one undo
// step `undoName` when any list differs, every given list stored, one
// notice. Kinds without a list keep theirs. True when anything changed.
struct SceneSelectionList {
    SceneItemKind kind;
    std::vector<std::string> uuids;
};
bool SelectSceneItems(IGuiSelectionService& selection, IGuiHistoryService& history,
                      const std::vector<SceneSelectionList>& lists, const std::string& undoName, const void* origin);

// Every selected UUID, fixtures first, then trusses, supports and objects.
std::vector<std::string> AllSelectedUuids(const IGuiSelectionService& selection);
