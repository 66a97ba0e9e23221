/*
 * Keeps one table pointer per item kind in a process-wide array and passes position updates on to
 * the table found there. The pointers are borrowed, so a table has to be removed before it dies.
 */
#include "gui/viewer_input/table_position_cells.h"

#include <array>

namespace scene_views {
namespace {

// Indexed by the enum value, which must be below 4; the slots start out null.
std::array<TablePositionCells*, 4>& Registered() {
    static std::array<TablePositionCells*, 4> cells{};
    return cells;
}

}  // namespace

void SetTablePositionCells(SceneItemKind kind, TablePositionCells* cells) {
    Registered()[static_cast<std::size_t>(kind)] = cells;
}

void RemoveTablePositionCells(SceneItemKind kind, const TablePositionCells* cells) {
    TablePositionCells*& slot = Registered()[static_cast<std::size_t>(kind)];
    if (slot == cells) {
        slot = nullptr;
    }
}

TablePositionCells* TablePositionCellsOf(SceneItemKind kind) { return Registered()[static_cast<std::size_t>(kind)]; }

bool UpdateTablePositionCells(SceneItemKind kind, const std::vector<TablePositionUpdate>& updates) {
    TablePositionCells* cells = TablePositionCellsOf(kind);
    if (!cells) {
        return false;
    }
    cells->UpdatePositionCells(updates);
    return true;
}

}  // namespace scene_views
