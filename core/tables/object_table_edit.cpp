#include "core/tables/object_table_edit.h"

#include "core/tables/table_write_back.h"

using namespace object_table;

bool SceneObjectTableEditService::ApplyRows(ISceneAdapter& adapter, const IRowSource& rows,
                                            const std::vector<std::string>& rowUuids,
                                            const std::vector<std::string>& rowModelPaths) {
    MvrScene& scene = adapter.GetScene();
    const UnitSystem distance = UnitSystemFromCode(adapter.GetDistanceUnitSystem());
    bool pushed = false;
    const size_t count = std::min(rowUuids.size(), rows.RowCount());
    for (size_t row = 0; row < count; ++row) {
        const auto found = scene.sceneObjects.find(rowUuids[row]);
        if (found == scene.sceneObjects.end()) continue;
        const SceneObjectRowTexts* shown = rows.ShownRow(row);
        const bool pathListed = row < rowModelPaths.size();
        const bool picked = pathListed && (shown ? rowModelPaths[row] != shown->modelPath : !rowModelPaths[row].empty());
        if (shown && !picked && !rows.RowMayDiffer(row)) continue;

        const auto typed = TypedCells<kColumnCount>(rows, row, shown);
        const SceneObject& old = found->second;
        SceneObject edited = old;
        if (typed[kName]) edited.name = *typed[kName];
        if (typed[kLayer]) edited.layer = *typed[kLayer];
        // The Model File cell only names the file: the stored text stays
        // unless a file was picked.
        if (picked) edited.modelFile = rowModelPaths[row];
        const PlacementWriteBack placement = ApplyTypedPlacement(edited.transform, typed, kPosX, kRoll, distance);
        const bool changed = edited.name != old.name || edited.layer != old.layer ||
                             edited.modelFile != old.modelFile || placement.Changed();
        if (!changed) continue;
        if (!pushed) {
            adapter.PushUndoState("edit scene object");
            pushed = true;
        }
        found->second = std::move(edited);
    }
    return pushed;
}
