#pragma once
// "Edit Legend": per fixture type of the scene whether the legend shows it,
// which of its symbols (bottom, front, side), a custom name, and the order
// of the types; plus whether the channel-count column shows. Stores
// nothing: after OK the caller takes GetShowChannelColumn and
// GetItemSettings into the legend element.

#include <vector>

#include <wx/dialog.h>

#include "core/layouts/layout_types.h"
#include "viewer2d/legend/legend_items.h"

class wxButton;
class wxCheckBox;
class wxGrid;

class LayoutLegendEditDialog : public wxDialog {
public:
    // Rows: the types with stored settings in their stored order (as far as
    // the scene has them), then the other items in the order given.
    LayoutLegendEditDialog(wxWindow* parent, const layouts::LayoutLegendDefinition& legend,
                           const std::vector<viewer2d::SharedLayoutLegendItem>& items);

    bool GetShowChannelColumn() const;
    // One record per row in the current order; settings of types the scene
    // no longer has are not among them.
    std::vector<layouts::LayoutLegendItemSettings> GetItemSettings() const { return rows_; }

    wxGrid* GetGrid() const { return grid_; }
    wxCheckBox* GetChannelColumnBox() const { return showChannels_; }
    wxButton* GetMoveUpButton() const { return moveUp_; }
    wxButton* GetMoveDownButton() const { return moveDown_; }

private:
    void FillGrid();
    // Takes an open cell editor's value, then every row's cells.
    void ReadGrid();
    // -1 up, +1 down; nothing at either end.
    void MoveSelectedRow(int step);
    void OnOk(wxCommandEvent& event);
    // Flips the flag of a Visible, Bottom, Front or Side cell.
    void ToggleFlagCell(int row, int col);

    std::vector<layouts::LayoutLegendItemSettings> rows_;
    wxGrid* grid_ = nullptr;
    wxCheckBox* showChannels_ = nullptr;
    wxButton* moveUp_ = nullptr;
    wxButton* moveDown_ = nullptr;
};
