#pragma once
// Least form of the layouts list: the names of the layouts collection, a
// pick posting EVT_LAYOUT_SELECTED; the layout page viewer and the events
// come from gui/layouts.

#include <string>

#include <wx/listbox.h>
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

    // Lists the layouts again, keeping the reported one selected.
    void ReloadLayouts();
    // The name last reported through EVT_LAYOUT_SELECTED.
    const std::string& GetReportedLayout() const { return reported_; }
    wxListBox* GetList() const { return list_; }

    standin::CallLog calls;

private:
    void OnPick(wxCommandEvent& event);

    wxListBox* list_ = nullptr;
    std::string reported_;
};
