#pragma once
// Undo and redo of whole snapshots: the scene, the selection and the text of
// the layouts collection, taken before a command changes anything.

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>

#include "core/scene/scene_types.h"
#include "core/scene/selection_state.h"

struct UndoSnapshot {
    MvrScene scene;
    SelectionState selection;
    std::string description;
    // The "layouts_collection" setting when the snapshot was taken; no value
    // when the setting was absent.
    std::optional<std::string> layoutsText;
    // The project's revision (ProjectSession) of the state the snapshot
    // holds: restoring the snapshot restores the revision, so undoing back
    // to the saved state leaves the project clean.
    std::uint64_t revision = 0;
};

class UndoHistory {
public:
    static constexpr std::size_t kDefaultMaxDepth = 20;

    explicit UndoHistory(std::size_t maxDepth = kDefaultMaxDepth);

    // Appends a snapshot (the scene and selection are copied), drops the
    // oldest one beyond the depth and empties the redo stack.
    void Push(const MvrScene& scene, const SelectionState& selection, std::string description,
              std::optional<std::string> layoutsText, std::uint64_t revision = 0);

    // Restores the newest undo step into `scene` and `selection`; the current
    // state (with `currentLayoutsText`) goes onto the redo stack under the
    // step's description. `restoredLayoutsText`, when given, receives the
    // step's layouts text. Returns the step's description; empty (and nothing
    // changed, `restoredLayoutsText` set to no value) when there is no step.
    std::string Undo(MvrScene& scene, SelectionState& selection, std::optional<std::string> currentLayoutsText,
                     std::optional<std::string>* restoredLayoutsText);

    // The same with the two stacks exchanged.
    std::string Redo(MvrScene& scene, SelectionState& selection, std::optional<std::string> currentLayoutsText,
                     std::optional<std::string>* restoredLayoutsText);

    // Undo (true) or redo of the scene and selection alone: the step's node
    // goes over to the other stack, its scene and selection exchanged with
    // `scene` and `selection`. Returns that step, whose layouts text and
    // description are left for the caller (the restored text to take, the
    // current one to put in its place); null, and nothing changed, without
    // a step.
    UndoSnapshot* Step(bool undo, MvrScene& scene, SelectionState& selection);

    void Clear();
    // Forgets the redo steps (the undo steps stay).
    void ClearRedo();

    bool CanUndo() const { return !undoStack_.empty(); }
    bool CanRedo() const { return !redoStack_.empty(); }
    std::size_t UndoCount() const { return undoStack_.size(); }
    std::size_t RedoCount() const { return redoStack_.size(); }
    std::size_t MaxDepth() const { return maxDepth_; }

private:
    static UndoSnapshot* MoveStep(std::list<UndoSnapshot>& from, std::list<UndoSnapshot>& to, MvrScene& scene,
                                  SelectionState& selection);
    std::string StepWithText(bool undo, MvrScene& scene, SelectionState& selection,
                             std::optional<std::string> currentLayoutsText,
                             std::optional<std::string>* restoredLayoutsText);

    // Oldest first. A step goes over to the other stack as it is (its list
    // node moves), with the state it holds exchanged for the current one.
    std::list<UndoSnapshot> undoStack_;
    std::list<UndoSnapshot> redoStack_;
    std::size_t maxDepth_;
};
