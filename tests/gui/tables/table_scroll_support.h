#pragma once
// Scrolling a table as its scroll bar does, for the tests of what a
// scrolled table edits and keeps in view. The toolkit's own adjustment is
// moved: the list control offers no sideways scroll of its own. And the
// position the toolkit gives a mouse event over the rows.

#include <algorithm>

#include <gtk/gtk.h>
#include <wx/dataview.h>

#include "tests/gui/shell/shell_test_support.h"

namespace tablegui {

// Scrolls the list sideways by this many pixels (within its extent).
inline void ScrollSideways(wxDataViewCtrl* control, int pixels) {
    GtkAdjustment* adjustment = gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(control->GetHandle()));
    const double end = gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment);
    gtk_adjustment_set_value(adjustment, std::clamp(gtk_adjustment_get_value(adjustment) + pixels, 0.0, end));
    shelltest::Pump(5);
}

// Where GTK puts a mouse event over the rows of the list at a point of its
// client area: measured from the rows' own area, which lies below the header
// and moves with the sideways scroll.
inline wxPoint RowsAreaPosition(wxDataViewCtrl* control, const wxPoint& at) {
    GtkTreeView* tree = GTK_TREE_VIEW(gtk_bin_get_child(GTK_BIN(control->GetHandle())));
    int x = at.x;
    int y = at.y;
    gtk_tree_view_convert_widget_to_bin_window_coords(tree, at.x, at.y, &x, &y);
    return wxPoint(x, y);
}

}  // namespace tablegui
