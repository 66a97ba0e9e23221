#pragma once
// The position cells of the item tables while a plan drag moves items: each
// table registers itself for its kind and the plan hands it the formatted
// rows. Without a registration the rows go nowhere. GUI thread only.

#include <vector>

#include "core/scene/scene_view_refresh.h"
#include "viewer2d/viewer2d_types.h"

// What a table offers for the drag.
class TablePositionCells {
public:
    virtual ~TablePositionCells() = default;
    // Writes the Pos X, Pos Y and Pos Z texts of the row of each update;
    // UUIDs without a row are skipped.
    virtual void UpdatePositionCells(const std::vector<TablePositionUpdate>& updates) = 0;
};

namespace scene_views {

// Registers (or, with null, removes) the cells of a kind's table. A table
// registers `this` in its constructor and removes it in its destructor
// (RemoveTablePositionCells leaves another table's registration alone).
void SetTablePositionCells(SceneItemKind kind, TablePositionCells* cells);
void RemoveTablePositionCells(SceneItemKind kind, const TablePositionCells* cells);
TablePositionCells* TablePositionCellsOf(SceneItemKind kind);

// Hands the rows to the kind's table; false (and nothing done) when no table
// is registered for the kind.
bool UpdateTablePositionCells(SceneItemKind kind, const std::vector<TablePositionUpdate>& updates);

}  // namespace scene_views
