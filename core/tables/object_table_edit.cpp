/*
 * Walks the rows once, edits a copy of each object from the cells whose text differs from what was
 * shown, and stores the copy only when some field ends up different. The undo state is pushed just
 * before the first store, so a call that changes nothing leaves no undo step behind.
 */
#include "core/tables/object_table_edit.h"

#include "core/tables/table_write_back.h"

using namespace object_table;

core::TableWriteBackResult SceneObjectTableEditService::ApplyRows(ISceneAdapter& adapter, const IRowSource& rows,
                                                                  bool /*logToConsole*/) {
    core::TableWriteBackResult result;
    MvrScene& scene = adapter.GetScene();
    const UnitSystem distance = UnitSystemFromCode(adapter.GetDistanceUnitSystem());
    const size_t count = rows.RowCount();
    for (size_t row = 0; row < count; ++row) {
        const core::SceneObjectTableRow& record = rows.RowAt(row);
        const auto found = scene.sceneObjects.find(record.uuid);
        if (found == scene.sceneObjects.end())
            continue;
        // A picked file lives in the record and not in a cell, so RowMayDiffer alone could skip a
        // row whose only edit is that file.
        const bool picked = record.modelPath != record.shown.modelPath;
        if (!picked && !rows.RowMayDiffer(row))
            continue;

        const auto typed = TypedCells<kColumnCount>(rows, row);
        const SceneObject& old = found->second;
        // The scene's object must stay untouched until the undo state is pushed, so the edits go
        // into a copy and `old` remains for the comparison.
        SceneObject edited = old;
        if (typed[kName])
            edited.name = *typed[kName];
        if (typed[kLayer])
            edited.layer = *typed[kLayer];
        // The Model File cell only names the file: the stored text stays
        // unless a file was picked.
        if (picked)
            edited.modelFile = record.modelPath;
        const PlacementWriteBack placement = ApplyTypedPlacement(edited.transform, typed, kPosX, kRoll, distance);
        // A typed cell is not yet a change: a position retyped within 0.5 mm leaves both placement
        // flags false.
        const bool changed = edited.name != old.name || edited.layer != old.layer ||
                             edited.modelFile != old.modelFile || placement.Changed();
        if (!changed)
            continue;
        if (!result.changed) {
            adapter.PushUndoState("edit scene object");
            result.changed = true;
        }
        found->second = std::move(edited);
    }
    return result;
}
