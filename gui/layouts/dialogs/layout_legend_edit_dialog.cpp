/*
 * Edits a private copy of the legend's per-type settings in a grid. The constructor merges the
 * stored records with the scene's items into rows_, and FillGrid writes those to the cells. Edits
 * then live only in the cells until ReadGrid copies them back, which happens before a row is moved
 * and on OK, so GetItemSettings is up to date only after one of these. Grid row r has to stand for
 * rows_[r] the whole time.
 */
#include "gui/layouts/dialogs/layout_legend_edit_dialog.h"

#include <map>
#include <set>
#include <string>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/grid.h>
#include <wx/sizer.h>

#include "gui/shell/dialog_screen_fit.h"
#include "gui/shell/wx_utf8.h"

namespace {

// The order counts: kVisible to kSide form one unbroken run that the column setup and the click
// checks treat as a range, and the constructor's labels and widths are indexed by these values.
enum Column { kType = 0, kVisible, kBottom, kFront, kSide, kCustomName, kColumnCount };

// The grid's bool editor and renderer take "1" as set and an empty cell as clear, so the rest of
// the class only tests whether a flag cell is empty.
wxString FlagText(bool value) { return value ? "1" : ""; }

}  // namespace

LayoutLegendEditDialog::LayoutLegendEditDialog(wxWindow* parent, const layouts::LayoutLegendDefinition& legend,
                                               const std::vector<viewer2d::SharedLayoutLegendItem>& items)
    : wxDialog(parent, wxID_ANY, "Edit Legend", wxDefaultPosition, wxSize(860, 520),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER) {
    // The later of two records of one type wins.
    std::map<std::string, layouts::LayoutLegendItemSettings> stored;
    for (const layouts::LayoutLegendItemSettings& settings : legend.itemSettings) {
        stored[settings.typeName] = settings;
    }
    std::set<std::string> inScene;
    for (const viewer2d::SharedLayoutLegendItem& item : items) {
        inScene.insert(item.typeName);
    }
    // Stored B, A, B, C with a scene of A, B, D gives the rows B, A, D: B stands at its first
    // place but with its later record's values, C is not in the scene, and D follows with default
    // settings. The set also drops repeated items.
    std::set<std::string> placed;
    for (const layouts::LayoutLegendItemSettings& settings : legend.itemSettings) {
        if (inScene.count(settings.typeName) && placed.insert(settings.typeName).second) {
            rows_.push_back(stored[settings.typeName]);
        }
    }
    for (const viewer2d::SharedLayoutLegendItem& item : items) {
        if (placed.insert(item.typeName).second) {
            layouts::LayoutLegendItemSettings row;
            row.typeName = item.typeName;
            rows_.push_back(row);
        }
    }

    auto* top = new wxBoxSizer(wxVERTICAL);
    showChannels_ = new wxCheckBox(this, wxID_ANY, "Show channel count column");
    showChannels_->SetValue(legend.showChannelColumn);
    top->Add(showChannels_, 0, wxALL, 10);

    grid_ = new wxGrid(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    grid_->CreateGrid(0, kColumnCount);
    grid_->EnableEditing(true);
    grid_->HideRowLabels();
    const char* const labels[] = {"Type", "Visible", "Bottom", "Front", "Side", "Custom name"};
    const int widths[] = {240, 80, 80, 80, 80, 220};
    for (int c = 0; c < kColumnCount; ++c) {
        grid_->SetColLabelValue(c, labels[c]);
        grid_->SetColSize(c, widths[c]);
    }
    for (int c = kVisible; c <= kSide; ++c) {
        // A new attribute per column, because SetColAttr takes over the reference it is given.
        auto* attr = new wxGridCellAttr();
        attr->SetEditor(new wxGridCellBoolEditor());
        attr->SetRenderer(new wxGridCellBoolRenderer());
        attr->SetAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
        grid_->SetColAttr(c, attr);
    }
    auto* readOnly = new wxGridCellAttr();
    readOnly->SetReadOnly(true);
    grid_->SetColAttr(kType, readOnly);
    top->Add(grid_, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);

    auto* moveRow = new wxBoxSizer(wxHORIZONTAL);
    moveUp_ = new wxButton(this, wxID_ANY, "Move Up");
    moveDown_ = new wxButton(this, wxID_ANY, "Move Down");
    moveRow->Add(moveUp_, 0, wxRIGHT, 8);
    moveRow->Add(moveDown_, 0);
    top->Add(moveRow, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizer(top);

    FillGrid();
    Fit();
    // A long type list scrolls in the grid rather than push the buttons off
    // the screen.
    gui::KeepDialogOnScreen(*this);

    // A flag cell toggles on the first click (the grid's own editor would
    // take one click to open and a second to toggle).
    grid_->Bind(wxEVT_GRID_CELL_LEFT_CLICK, [this](wxGridEvent& event) {
        const int row = event.GetRow();
        const int col = event.GetCol();
        if (row < 0 || row >= grid_->GetNumberRows() || col < kVisible || col > kSide) {
            event.Skip();
            return;
        }
        // Closing an editor that is open in another cell saves its text before the cursor leaves
        // it.
        if (grid_->IsCellEditControlEnabled()) {
            grid_->DisableCellEditControl();
        }
        // The event is not skipped here, so the grid does not move its cursor itself;
        // MoveSelectedRow relies on the cursor to know the row.
        grid_->SetGridCursor(row, col);
        ToggleFlagCell(row, col);
    });
    moveUp_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { MoveSelectedRow(-1); });
    moveDown_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { MoveSelectedRow(+1); });
    Bind(wxEVT_BUTTON, &LayoutLegendEditDialog::OnOk, this, wxID_OK);
}

bool LayoutLegendEditDialog::GetShowChannelColumn() const { return showChannels_ ? showChannels_->GetValue() : true; }

void LayoutLegendEditDialog::FillGrid() {
    // The cells are rebuilt from rows_ alone, so anything not yet taken over by ReadGrid is lost
    // here.
    if (grid_->GetNumberRows() > 0) {
        grid_->DeleteRows(0, grid_->GetNumberRows());
    }
    grid_->AppendRows(static_cast<int>(rows_.size()));
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
        const layouts::LayoutLegendItemSettings& row = rows_[static_cast<std::size_t>(r)];
        grid_->SetCellValue(r, kType, WxFromUtf8Lossy(row.typeName));
        grid_->SetCellValue(r, kVisible, FlagText(row.visible));
        grid_->SetCellValue(r, kBottom, FlagText(row.showBottomSymbol));
        grid_->SetCellValue(r, kFront, FlagText(row.showFrontSymbol));
        grid_->SetCellValue(r, kSide, FlagText(row.showSideSymbol));
        grid_->SetCellValue(r, kCustomName, WxFromUtf8Lossy(row.customName));
    }
}

void LayoutLegendEditDialog::ToggleFlagCell(int row, int col) {
    if (row < 0 || row >= grid_->GetNumberRows() || col < kVisible || col > kSide) {
        return;
    }
    // The argument is the new state: an empty cell was off and becomes "1", a filled one becomes
    // empty.
    grid_->SetCellValue(row, col, FlagText(grid_->GetCellValue(row, col).empty()));
}

void LayoutLegendEditDialog::ReadGrid() {
    // Text in an open editor is not in the cell yet; without this the name being typed would be
    // missed.
    if (grid_->IsCellEditControlEnabled()) {
        grid_->DisableCellEditControl();
    }
    for (int r = 0; r < grid_->GetNumberRows() && r < static_cast<int>(rows_.size()); ++r) {
        layouts::LayoutLegendItemSettings& row = rows_[static_cast<std::size_t>(r)];
        row.visible = !grid_->GetCellValue(r, kVisible).empty();
        row.showBottomSymbol = !grid_->GetCellValue(r, kBottom).empty();
        row.showFrontSymbol = !grid_->GetCellValue(r, kFront).empty();
        row.showSideSymbol = !grid_->GetCellValue(r, kSide).empty();
        // An untouched name keeps its bytes, even when they are no UTF-8.
        const wxString name = grid_->GetCellValue(r, kCustomName);
        if (name != WxFromUtf8Lossy(row.customName)) {
            row.customName = WxToUtf8(name);
        }
    }
}

void LayoutLegendEditDialog::MoveSelectedRow(int step) {
    // Has to come before the swap, since FillGrid rewrites the cells from rows_.
    ReadGrid();
    const int row = grid_->GetGridCursorRow();
    const int col = grid_->GetGridCursorCol();
    const int target = row + step;
    if (row < 0 || row >= static_cast<int>(rows_.size()) || target < 0 || target >= static_cast<int>(rows_.size())) {
        return;
    }
    std::swap(rows_[static_cast<std::size_t>(row)], rows_[static_cast<std::size_t>(target)]);
    FillGrid();
    // The cursor follows the moved record, so pressing the button again carries the same type
    // further. A column of -1 means no current cell and falls back to the first column.
    grid_->SetGridCursor(target, col < 0 ? 0 : col);
    grid_->MakeCellVisible(target, col < 0 ? 0 : col);
}

void LayoutLegendEditDialog::OnOk(wxCommandEvent& event) {
    ReadGrid();
    // Skipping lets wxDialog's own OK handling run, which ends the dialog; by then rows_ already
    // holds the final values.
    event.Skip();
}
