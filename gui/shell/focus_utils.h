#pragma once
// Focus tests shared by the shortcut dispatch, the tables and the viewers.

class wxWindow;

// True when the window or one of its parents is an editable text entry, a
// combo box with an editable text, an integer or floating-point spin
// control, or a grid whose cell editor is shown. False for no window.
bool IsTextEditingFocused(const wxWindow* window);

// True when `window` is `ancestor` or lies inside it (parent chain).
bool IsWindowInside(const wxWindow* window, const wxWindow* ancestor);

// Moves the keyboard focus out of `window` (to its parent, or the window
// itself without one) when the focus is in it, and lets pending events run
// once.
void ReleaseFocusFrom(wxWindow* window);
