/*
 * Lets the user tick columns and arrange their order. List row i stands for the title with index
 * order_[i], and the constructor and MoveSelected change the list and order_ together to keep that
 * true. GetSelectedColumns reads the ticks and translates rows back into title indices, so its
 * result carries both the choice and the order. The buttons beside and below the list go through
 * MoveSelected or CheckAll.
 */
#include "gui/dialogs/column_selection_dialog.h"

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/sizer.h>

#include "gui/shell/wx_utf8.h"

namespace {

using gui::FromUtf8;

}  // namespace

ColumnSelectionDialog::ColumnSelectionDialog(wxWindow* parent, const std::vector<std::string>& titles,
                                             const std::vector<int>& initialOrder)
    : wxDialog(parent, wxID_ANY, "Select Columns") {
    list_ = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, wxSize(260, 240), 0, nullptr, wxLB_SINGLE);
    const int count = static_cast<int>(titles.size());
    std::vector<bool> placed(titles.size(), false);
    // Columns of the initial order come first, ticked. Indices out of range and repeats are
    // skipped: with four titles, {2, 0, 2, 9} places columns 2 and 0.
    for (int index : initialOrder) {
        if (index < 0 || index >= count || placed[static_cast<std::size_t>(index)]) {
            continue;
        }
        const int entry = list_->Append(FromUtf8(titles[static_cast<std::size_t>(index)]));
        list_->Check(static_cast<unsigned int>(entry), true);
        order_.push_back(index);
        placed[static_cast<std::size_t>(index)] = true;
    }
    // The remaining columns follow in title order, 1 and 3 in that example. They are ticked only
    // if the initial order was empty, so an empty order starts with everything ticked.
    for (int index = 0; index < count; ++index) {
        if (placed[static_cast<std::size_t>(index)]) {
            continue;
        }
        const int entry = list_->Append(FromUtf8(titles[static_cast<std::size_t>(index)]));
        list_->Check(static_cast<unsigned int>(entry), initialOrder.empty());
        order_.push_back(index);
    }

    auto* up = new wxButton(this, wxID_UP, "Up");
    auto* down = new wxButton(this, wxID_DOWN, "Down");
    auto* selectAll = new wxButton(this, wxID_ANY, "Select All");
    auto* deselectAll = new wxButton(this, wxID_ANY, "Deselect All");
    up->Bind(wxEVT_BUTTON, &ColumnSelectionDialog::OnMoveUp, this);
    down->Bind(wxEVT_BUTTON, &ColumnSelectionDialog::OnMoveDown, this);
    selectAll->Bind(wxEVT_BUTTON, &ColumnSelectionDialog::OnSelectAll, this);
    deselectAll->Bind(wxEVT_BUTTON, &ColumnSelectionDialog::OnDeselectAll, this);

    auto* moves = new wxBoxSizer(wxVERTICAL);
    moves->Add(up, 0, wxBOTTOM, 5);
    moves->Add(down, 0, 0, 0);
    auto* listRow = new wxBoxSizer(wxHORIZONTAL);
    listRow->Add(list_, 1, wxEXPAND | wxRIGHT, 5);
    listRow->Add(moves, 0, 0, 0);
    auto* checks = new wxBoxSizer(wxHORIZONTAL);
    checks->Add(selectAll, 0, wxRIGHT, 5);
    checks->Add(deselectAll, 0, 0, 0);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(listRow, 1, wxEXPAND | wxALL, 10);
    sizer->Add(checks, 0, wxLEFT | wxRIGHT, 10);
    sizer->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(sizer);
}

ColumnSelectionDialog::~ColumnSelectionDialog() { order_.clear(); }

std::vector<int> ColumnSelectionDialog::GetSelectedColumns() const {
    std::vector<int> columns;
    // Rows are read from top to bottom, which makes the result follow the displayed order.
    for (unsigned int entry = 0; entry < list_->GetCount() && entry < order_.size(); ++entry) {
        if (list_->IsChecked(entry)) {
            columns.push_back(order_[entry]);
        }
    }
    return columns;
}

void ColumnSelectionDialog::MoveSelected(int step) {
    const int from = list_->GetSelection();
    const int to = from + step;
    // wxNOT_FOUND is -1, so a step of 1 without a selection would give row 0; testing the source
    // row as well stops that. The first row cannot move up, nor the last one down.
    if (from == wxNOT_FOUND || to < 0 || to >= static_cast<int>(list_->GetCount()) ||
        static_cast<std::size_t>(to) >= order_.size()) {
        return;
    }
    // Text and tick have to be read before Delete, which discards both.
    const wxString text = list_->GetString(static_cast<unsigned int>(from));
    const bool checked = list_->IsChecked(static_cast<unsigned int>(from));
    list_->Delete(static_cast<unsigned int>(from));
    list_->Insert(text, static_cast<unsigned int>(to));
    list_->Check(static_cast<unsigned int>(to), checked);
    // Selecting the entry again lets repeated clicks carry the same column further.
    list_->SetSelection(to);
    const int index = order_[static_cast<std::size_t>(from)];
    // After the erase, the target is the entry's final position in either direction: {3, 1, 2}
    // moved from 0 to 1 becomes {1, 2} and then {1, 3, 2}.
    order_.erase(order_.begin() + from);
    order_.insert(order_.begin() + to, index);
}

// Changes ticks only; the rows and order_ stay as they are.
void ColumnSelectionDialog::CheckAll(bool checked) {
    for (unsigned int entry = 0; entry < list_->GetCount(); ++entry) {
        list_->Check(entry, checked);
    }
}

void ColumnSelectionDialog::OnMoveUp(wxCommandEvent&) { MoveSelected(-1); }
void ColumnSelectionDialog::OnMoveDown(wxCommandEvent&) { MoveSelected(1); }
void ColumnSelectionDialog::OnSelectAll(wxCommandEvent&) { CheckAll(true); }
void ColumnSelectionDialog::OnDeselectAll(wxCommandEvent&) { CheckAll(false); }
