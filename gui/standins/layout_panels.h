#pragma once
// Least forms of the layouts list and the layout page viewer, with the
// events they send to the main window.

#include <optional>

#include <wx/event.h>
#include <wx/panel.h>

#include "core/layouts/layout_types.h"
#include "gui/standins/standin_calls.h"

// The layouts list: a layout was selected (string: its name).
wxDECLARE_EVENT(EVT_LAYOUT_SELECTED, wxCommandEvent);
// The layout viewer finished rendering the layout it was given.
wxDECLARE_EVENT(EVT_LAYOUT_RENDER_READY, wxCommandEvent);
// A 2D view element of the shown layout was activated.
wxDECLARE_EVENT(EVT_LAYOUT_VIEW_EDIT_REQUESTED, wxCommandEvent);
// A 2D view element was selected (integer: its id, above 0).
wxDECLARE_EVENT(EVT_LAYOUT_VIEW_SELECTED, wxCommandEvent);

class LayoutPanel : public wxPanel {
public:
    explicit LayoutPanel(wxWindow* parent);
    ~LayoutPanel() override;
    static LayoutPanel* Instance();
    static void SetInstance(LayoutPanel* panel);

    void ReloadLayouts();

    standin::CallLog calls;
};

// Has no instance slot.
class LayoutViewerPanel : public wxPanel {
public:
    explicit LayoutViewerPanel(wxWindow* parent);

    void SetLayout(const layouts::LayoutDefinition& layout);
    // The selected 2D view element; the first one is selected when none is;
    // null when the layout has no 2D view.
    const layouts::Layout2DViewDefinition* GetSelectedViewElement();
    void InvalidateRenderCache();
    void RefreshLegendData();
    // Removes the selected element from the shown layout; false when no
    // element is selected.
    bool DeleteSelectedElement();
    // Selects the 2D view element at this index of the shown layout, or no
    // element.
    void SelectViewElement(std::optional<std::size_t> index);

    const std::optional<layouts::LayoutDefinition>& GetLayout() const { return layout_; }
    standin::CallLog calls;

private:
    std::optional<layouts::LayoutDefinition> layout_;
    std::optional<std::size_t> selectedView_;
};
