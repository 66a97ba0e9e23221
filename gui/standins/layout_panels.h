#pragma once
// Least form of the layouts list; the layout page viewer and the events of
// both come from gui/layouts.

#include <wx/panel.h>

#include "core/layouts/layout_types.h"
#include "gui/layouts/layout_events.h"
#include "gui/layouts/layout_viewer_panel.h"
#include "gui/standins/standin_calls.h"

class LayoutPanel : public wxPanel {
public:
    explicit LayoutPanel(wxWindow* parent);
    ~LayoutPanel() override;
    static LayoutPanel* Instance();
    static void SetInstance(LayoutPanel* panel);

    void ReloadLayouts();

    standin::CallLog calls;
};
