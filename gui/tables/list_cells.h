#pragma once
// The cells of a list control: the one under a point at any scroll of the
// list, and the width a column needs to show its texts whole.

#include <wx/dataview.h>

class ColorfulDataViewListStore;

namespace list_cells {

// The row item and the column of the cell at a point of the control (in its
// client coordinates, the header included); an item that is not ok and a
// null column where there is none. The control's own hit test on GTK takes
// the column that would be there if the list were not scrolled sideways:
// the column is found by the cells' rectangles.
void CellAt(const wxDataViewCtrl& list, const wxPoint& position, wxDataViewItem& item, wxDataViewColumn*& column);

// The cell under the pointer (wherever a mouse event's own position is
// measured from: on GTK a motion over the rows is measured from the rows'
// scrolled area below the header).
void CellUnderPointer(const wxDataViewCtrl& list, wxDataViewItem& item, wxDataViewColumn*& column);

// The model column of a click on the list: the event's own, or (GTK names
// none for a right click) the column of the cell under the pointer; -1
// where there is none.
int EventColumn(const wxDataViewCtrl& list, const wxDataViewEvent& event);

// The width at which a column shows its header and every text of its cells
// whole: the widest of them in the list's font, with the cell's padding and
// the header's sort arrow.
int TextWidth(const wxDataViewCtrl& list, const ColorfulDataViewListStore& store, unsigned int modelColumn);

}  // namespace list_cells
