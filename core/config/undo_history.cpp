#include "core/config/undo_history.h"

#include <iterator>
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

std::string UndoHistory::MoveStep(std::list<UndoSnapshot>& from, std::list<UndoSnapshot>& to,
                                  MvrScene& scene, SelectionState& selection,
                                  const std::optional<std::string>& currentLayoutsText,
                                  std::optional<std::string>* restoredLayoutsText)
{
    if (from.empty()) {
        if (restoredLayoutsText)
            restoredLayoutsText->reset();
        return {};
    }
    to.splice(to.end(), from, std::prev(from.end()));
    UndoSnapshot& step = to.back();

    // The step's state and the current one change places: the scene object
    // itself stays where it is, only its contents swap; the step keeps its
    // description.
    std::swap(step.scene, scene);
    std::swap(step.selection, selection);
    if (restoredLayoutsText)
        *restoredLayoutsText = std::move(step.layoutsText);
    step.layoutsText = currentLayoutsText;
    return step.description;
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
