#pragma once
// Scrolling a table as its scroll bar does, for the tests of what a
// scrolled table edits and keeps in view. The toolkit's own adjustment is
// moved: the list control offers no sideways scroll of its own.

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

}  // namespace tablegui
