/*
 * Finds the cell at a point of a list control and measures the width a column needs. CellAt does
 * the search; CellUnderPointer feeds it the mouse position, and EventColumn falls back on that
 * when an event names no column. Nothing is kept between calls.
 */
#include "gui/tables/list_cells.h"

#include <algorithm>
#include <set>
#include <string>

#include <wx/utils.h>

#include "gui/tables/colorful_store.h"

namespace list_cells {

void CellAt(const wxDataViewCtrl& list, const wxPoint& position, wxDataViewItem& item, wxDataViewColumn*& column) {
    column = nullptr;
    list.HitTest(position, item, column);
    // Only the row of the hit test is used; the column is cleared so that the caller gets null
    // when no rectangle matches.
    column = nullptr;
    if (!item.IsOk()) {
        return;
    }
    // The cells' rectangles are where the control shows them now.
    for (unsigned int i = 0; i < list.GetColumnCount(); ++i) {
        wxDataViewColumn* candidate = list.GetColumn(i);
        if (!candidate || candidate->IsHidden()) {
            continue;
        }
        const wxRect cell = list.GetItemRect(item, candidate);
        // The right edge is excluded: a cell at x 100 with width 80 takes the points 100 to 179,
        // and 180 falls to its neighbour.
        if (cell.width > 0 && position.x >= cell.x && position.x < cell.x + cell.width) {
            column = candidate;
            return;
        }
    }
}

void CellUnderPointer(const wxDataViewCtrl& list, wxDataViewItem& item, wxDataViewColumn*& column) {
    CellAt(list, list.ScreenToClient(wxGetMousePosition()), item, column);
}

int EventColumn(const wxDataViewCtrl& list, const wxDataViewEvent& event) {
    if (event.GetColumn() >= 0) {
        return event.GetColumn();
    }
    wxDataViewItem item;
    wxDataViewColumn* column = nullptr;
    CellUnderPointer(list, item, column);
    return column ? static_cast<int>(column->GetModelColumn()) : -1;
}

int TextWidth(const wxDataViewCtrl& list, const ColorfulDataViewListStore& store, unsigned int modelColumn) {
    constexpr int kPadding = 28;
    int need = 0;
    for (unsigned int i = 0; i < list.GetColumnCount(); ++i) {
        // Matched by model column, since a column's place in the control need not equal its index
        // in the store.
        if (const wxDataViewColumn* column = list.GetColumn(i); column && column->GetModelColumn() == modelColumn) {
            need = list.GetTextExtent(column->GetTitle()).x;
            break;
        }
    }
    std::set<std::string> seen;
    for (unsigned int row = 0; row < store.GetItemCount(); ++row) {
        std::string text = store.GetCellText(row, modelColumn);
        // Equal texts are measured once, so a layer name repeated over a thousand rows costs one
        // measurement.
        if (text.empty() || !seen.insert(text).second) {
            continue;
        }
        need = std::max(need, list.GetTextExtent(wxString::FromUTF8(text.data(), text.size())).x);
    }
    return need + kPadding;
}

}  // namespace list_cells
