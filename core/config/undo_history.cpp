#include "core/config/undo_history.h"

#include <utility>

UndoHistory::UndoHistory(std::size_t maxDepth) : maxDepth_(maxDepth) {}

void UndoHistory::Push(const MvrScene& scene, const SelectionState& selection,
                       std::string description, std::optional<std::string> layoutsText)
{
    undoStack_.push_back(UndoSnapshot{scene, selection, std::move(description), std::move(layoutsText)});
    while (undoStack_.size() > maxDepth_)
        undoStack_.pop_front();
    redoStack_.clear();
}

std::string UndoHistory::MoveStep(std::deque<UndoSnapshot>& from, std::deque<UndoSnapshot>& to,
                                  MvrScene& scene, SelectionState& selection,
                                  const std::optional<std::string>& currentLayoutsText,
                                  std::optional<std::string>* restoredLayoutsText)
{
    if (from.empty()) {
        if (restoredLayoutsText)
            restoredLayoutsText->reset();
        return {};
    }
    UndoSnapshot step = std::move(from.back());
    from.pop_back();

    // The current state moves to the other stack and the step's state moves
    // in: the scene object itself stays where it is, only its contents swap.
    to.push_back(UndoSnapshot{std::move(scene), std::move(selection), step.description, currentLayoutsText});
    scene = std::move(step.scene);
    selection = std::move(step.selection);
    if (restoredLayoutsText)
        *restoredLayoutsText = std::move(step.layoutsText);
    return std::move(step.description);
}

std::string UndoHistory::Undo(MvrScene& scene, SelectionState& selection,
                              const std::optional<std::string>& currentLayoutsText,
                              std::optional<std::string>* restoredLayoutsText)
{
    return MoveStep(undoStack_, redoStack_, scene, selection, currentLayoutsText, restoredLayoutsText);
}

std::string UndoHistory::Redo(MvrScene& scene, SelectionState& selection,
                              const std::optional<std::string>& currentLayoutsText,
                              std::optional<std::string>* restoredLayoutsText)
{
    return MoveStep(redoStack_, undoStack_, scene, selection, currentLayoutsText, restoredLayoutsText);
}

void UndoHistory::Clear()
{
    undoStack_.clear();
    redoStack_.clear();
}
