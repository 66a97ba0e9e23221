#pragma once
// The "Layouts" pane: the layouts of the process-wide collection, one row
// each, with Add, Rename, Delete, Export template and Import template, and
// the page orientation on a row's context menu. Every change is one undo
// step and goes through the collection; the list is rebuilt from it. The
// layout picked, added, renamed, imported or reoriented is reported with a
// queued EVT_LAYOUT_SELECTED carrying its name.

#include <functional>
#include <string>
#include <vector>

#include <wx/dataview.h>
#include <wx/panel.h>

#include "gui/layouts/layout_events.h"
#include "gui/shell/call_log.h"

class wxButton;
class wxMenu;

class LayoutPanel : public wxPanel {
public:
    explicit LayoutPanel(wxWindow* parent);
    ~LayoutPanel() override;
    static LayoutPanel* Instance();
    static void SetInstance(LayoutPanel* panel);

    // Lists the layouts again, selects the remembered one (else the first)
    // and reports it. Without `reportSameRow` (after an undo or redo, whose
    // page the caller shows itself) a list that shows the layouts as they
    // are stays as it is, and the remembered layout, still selected, is not
    // reported again.
    void ReloadLayouts(bool reportSameRow = true);
    // The name last reported through EVT_LAYOUT_SELECTED.
    const std::string& GetReportedLayout() const { return reported_; }
    wxDataViewListCtrl* GetList() const { return list_; }
    // The name shown in a row (UTF-8), as the list control holds it.
    std::string RowName(int row) const;

    // Picks the entry of a popup menu: the chosen id, or wxID_NONE. Tests
    // replace it; an empty function restores the popup.
    using MenuPicker = std::function<int(LayoutPanel& panel, wxMenu& menu)>;
    static void SetMenuPicker(MenuPicker picker);

    void OnAddLayout(wxCommandEvent& event);
    void OnRenameLayout(wxCommandEvent& event);
    void OnDeleteLayout(wxCommandEvent& event);
    void OnExportTemplate(wxCommandEvent& event);
    void OnImportTemplate(wxCommandEvent& event);
    void OnSelectionChanged(wxDataViewEvent& event);
    void OnContextMenu(wxDataViewEvent& event);

    // The names of the operations other windows asked for (ReloadLayouts).
    shell::CallLog calls;

    // The ids of the orientation entries.
    static constexpr int kVerticalId = 6520;
    static constexpr int kHorizontalId = 6521;

private:
    // ReloadLayouts without recording a call.
    void Reload(bool reportSameRow = true);
    // Whether the rows are the collection's names in its order.
    bool ListsCollection() const;
    // Whether the reported layout's row is listed and selected.
    bool ListsReportedSelected() const;
    // The name the list was given for a row; empty outside the rows.
    const std::string& NameAt(int row) const;
    void PostLayoutSelected(const std::string& name);
    // The selected row's name; empty without a selection.
    std::string SelectedName() const;
    bool HasLayout(const std::string& name) const;
    // A text prompt; false on Cancel.
    bool AskName(const wxString& caption, const wxString& initial, std::string& name);
    void ShowError(const wxString& message, const wxString& caption);

    wxDataViewListCtrl* list_ = nullptr;
    // The names the rows show, in their order: kept here, so that checking
    // the list against the collection reads no text back from the control.
    std::vector<std::string> names_;
    std::string reported_;
};
