#include "core/config/undo_history.h"

#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>
#include <utility>

namespace {

// The two scenes exchange their contents member by member: each map swaps
// its buckets and nodes in place, where std::swap would move every map three
// times through a temporary (a snapshot's scene is usually cold in the
// caches when it is restored, and each move touches the map's nodes again).
void SwapScenes(MvrScene& a, MvrScene& b) noexcept {
    using std::swap;
    swap(a.basePath, b.basePath);
    a.fixtures.swap(b.fixtures);
    a.trusses.swap(b.trusses);
    a.supports.swap(b.supports);
    a.sceneObjects.swap(b.sceneObjects);
    a.groupObjects.swap(b.groupObjects);
    a.layers.swap(b.layers);
    a.positions.swap(b.positions);
    a.symdefFiles.swap(b.symdefFiles);
    a.symdefTypes.swap(b.symdefTypes);
    a.symdefMatrices.swap(b.symdefMatrices);
    a.symdefGeometries.swap(b.symdefGeometries);
    swap(a.provider, b.provider);
    swap(a.providerVersion, b.providerVersion);
    a.auxTexts.swap(b.auxTexts);
    a.providerDataTexts.swap(b.providerDataTexts);
    a.packageFiles.swap(b.packageFiles);
    a.positionOrder.swap(b.positionOrder);
    a.symdefOrder.swap(b.symdefOrder);
    swap(a.versionMajor, b.versionMajor);
    swap(a.versionMinor, b.versionMinor);
}
// Every member of the scene is exchanged above: a member added to the scene
// must be added there too.
static_assert(sizeof(MvrScene) == 3 * sizeof(std::string) + 11 * sizeof(std::unordered_map<std::string, std::string>) +
                                      5 * sizeof(std::vector<std::string>) + 2 * sizeof(int),
              "SwapScenes must exchange every member of MvrScene");

}  // namespace

UndoHistory::UndoHistory(std::size_t maxDepth) : maxDepth_(maxDepth) {}

void UndoHistory::Push(const MvrScene& scene, const SelectionState& selection, std::string description,
                       std::optional<std::string> layoutsText, std::uint64_t revision) {
    undoStack_.push_back(UndoSnapshot{scene, selection, std::move(description), std::move(layoutsText), revision});
    while (undoStack_.size() > maxDepth_)
        undoStack_.pop_front();
    redoStack_.clear();
}

UndoSnapshot* UndoHistory::MoveStep(std::list<UndoSnapshot>& from, std::list<UndoSnapshot>& to, MvrScene& scene,
                                    SelectionState& selection) {
    if (from.empty())
        return nullptr;
    to.splice(to.end(), from, std::prev(from.end()));
    UndoSnapshot& step = to.back();

    // The step's state and the current one change places: the scene object
    // itself stays where it is, only its contents swap.
    SwapScenes(step.scene, scene);
    std::swap(step.selection, selection);
    return &step;
}

UndoSnapshot* UndoHistory::Step(bool undo, MvrScene& scene, SelectionState& selection) {
    return undo ? MoveStep(undoStack_, redoStack_, scene, selection)
                : MoveStep(redoStack_, undoStack_, scene, selection);
}

std::string UndoHistory::StepWithText(bool undo, MvrScene& scene, SelectionState& selection,
                                      std::optional<std::string> currentLayoutsText,
                                      std::optional<std::string>* restoredLayoutsText) {
    UndoSnapshot* step = Step(undo, scene, selection);
    if (!step) {
        if (restoredLayoutsText)
            restoredLayoutsText->reset();
        return {};
    }
    if (restoredLayoutsText)
        *restoredLayoutsText = std::move(step->layoutsText);
    step->layoutsText = std::move(currentLayoutsText);
    return step->description;
}

std::string UndoHistory::Undo(MvrScene& scene, SelectionState& selection, std::optional<std::string> currentLayoutsText,
                              std::optional<std::string>* restoredLayoutsText) {
    return StepWithText(true, scene, selection, std::move(currentLayoutsText), restoredLayoutsText);
}

std::string UndoHistory::Redo(MvrScene& scene, SelectionState& selection, std::optional<std::string> currentLayoutsText,
                              std::optional<std::string>* restoredLayoutsText) {
    return StepWithText(false, scene, selection, std::move(currentLayoutsText), restoredLayoutsText);
}

void UndoHistory::Clear() {
    undoStack_.clear();
    redoStack_.clear();
}

void UndoHistory::ClearRedo() { redoStack_.clear(); }
