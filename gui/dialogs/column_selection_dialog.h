#pragma once
// "Select Columns": which columns of a table to print or export, and in
// which order. The saved columns come first, checked, in their saved order;
// the others follow unchecked (all checked when nothing was saved). Entries
// move with their check mark and their column index. Read the result after
// OK; the dialog changes nothing itself.

#include <string>
#include <vector>

#include <wx/dialog.h>

class wxCheckListBox;

class ColumnSelectionDialog : public wxDialog {
public:
    // `titles` are UTF-8; `initialOrder` holds column indices into them
    // (indices outside the titles are skipped).
    ColumnSelectionDialog(wxWindow* parent, const std::vector<std::string>& titles,
                          const std::vector<int>& initialOrder);
    ~ColumnSelectionDialog() override;

    // The column indices of the checked entries, top to bottom.
    std::vector<int> GetSelectedColumns() const;

    // The column index of each entry, top to bottom.
    const std::vector<int>& GetOrder() const { return order_; }
    wxCheckListBox* GetList() const { return list_; }

    // "Up" and "Down" move the selected entry one place; "Select All" and
    // "Deselect All" set every check mark.
    void OnMoveUp(wxCommandEvent& event);
    void OnMoveDown(wxCommandEvent& event);
    void OnSelectAll(wxCommandEvent& event);
    void OnDeselectAll(wxCommandEvent& event);

private:
    void MoveSelected(int step);
    void CheckAll(bool checked);

    wxCheckListBox* list_ = nullptr;
    std::vector<int> order_;
};
