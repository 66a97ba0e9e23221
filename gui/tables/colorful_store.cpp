#include "gui/tables/colorful_store.h"

#include "core/base/natural_order.h"

namespace {

std::string VariantUtf8(const wxVariant& value) {
    if (value.GetType() == "wxDataViewIconText") {
        wxDataViewIconText iconText;
        iconText << value;
        return std::string(iconText.GetText().ToUTF8());
    }
    return std::string(value.GetString().ToUTF8());
}

void CopyAttr(const wxDataViewItemAttr& from, wxDataViewItemAttr& to) {
    if (from.HasColour()) to.SetColour(from.GetColour());
    if (from.GetBold()) to.SetBold(true);
    if (from.GetItalic()) to.SetItalic(true);
    if (from.GetStrikethrough()) to.SetStrikethrough(true);
    if (from.HasBackgroundColour()) to.SetBackgroundColour(from.GetBackgroundColour());
}

}  // namespace

ColorfulDataViewListStore::ColorfulDataViewListStore() = default;

int ColorfulDataViewListStore::Compare(const wxDataViewItem& item1, const wxDataViewItem& item2,
                                       unsigned int column, bool ascending) const {
    if (column != 1) {
        return wxDataViewModel::Compare(item1, item2, column, ascending);
    }
    wxVariant value1;
    wxVariant value2;
    GetValue(value1, item1, column);
    GetValue(value2, item2, column);
    int result = CompareNaturalNames(VariantUtf8(value1), VariantUtf8(value2));
    if (result == 0) {
        // Equal names keep one order: by item.
        const wxUIntPtr id1 = wxPtrToUInt(item1.GetID());
        const wxUIntPtr id2 = wxPtrToUInt(item2.GetID());
        result = id1 < id2 ? -1 : (id1 > id2 ? 1 : 0);
    }
    return ascending ? result : -result;
}

bool ColorfulDataViewListStore::GetAttrByRow(unsigned int row, unsigned int column,
                                             wxDataViewItemAttr& attribute) const {
    bool found = false;
    if (const wxDataViewItemAttr* cell = FindCellAttr(row, column); cell && !cell->IsDefault()) {
        CopyAttr(*cell, attribute);
        found = true;
    } else if (const wxDataViewItemAttr* whole = FindRowAttr(row); whole && !whole->IsDefault()) {
        CopyAttr(*whole, attribute);
        found = true;
    }
    if (IsMarked(row) && (highlightBackgroundOn_ || highlightTextOn_)) {
        if (!found) {
            attribute = wxDataViewItemAttr();
        }
        if (highlightBackgroundOn_ && !attribute.HasBackgroundColour()) {
            attribute.SetBackgroundColour(highlightBackground_);
        }
        if (highlightTextOn_ && !attribute.HasColour()) {
            attribute.SetColour(highlightText_);
        }
        return true;
    }
    return found;
}

bool ColorfulDataViewListStore::SetValueByRow(const wxVariant& value, unsigned int row, unsigned int column) {
    const bool stored = wxDataViewListStore::SetValueByRow(value, row, column);
    if (stored && row < m_data.size()) {
        if (written_.size() <= row) {
            written_.resize(row + 1, false);
        }
        written_[row] = true;
    }
    return stored;
}

void ColorfulDataViewListStore::Clear() {
    DeleteAllItems();
    rowAttrs_.clear();
    cellAttrs_.clear();
    marked_.clear();
    written_.clear();
}

void ColorfulDataViewListStore::AppendRow(const wxVector<wxVariant>& values, wxUIntPtr data) {
    AppendItem(values, data);
    rowAttrs_.emplace_back();
    cellAttrs_.emplace_back();
    marked_.push_back(false);
    written_.push_back(false);
}

void ColorfulDataViewListStore::AppendRows(std::vector<wxVector<wxVariant>>&& rows, wxUIntPtr firstData) {
    if (rows.empty()) {
        return;
    }
    const size_t before = m_data.size();
    rowAttrs_.resize(before);
    cellAttrs_.resize(before);
    marked_.resize(before, false);
    written_.resize(before, false);
    m_data.reserve(before + rows.size());
    wxUIntPtr data = firstData;
    for (auto& values : rows) {
        auto* line = new wxDataViewListStoreLine(data++);
        line->m_values = std::move(values);
        m_data.push_back(line);
    }
    rowAttrs_.resize(m_data.size());
    cellAttrs_.resize(m_data.size());
    marked_.resize(m_data.size(), false);
    written_.resize(m_data.size(), false);
    // One notification for all rows instead of one per row.
    Reset(static_cast<unsigned int>(m_data.size()));
}

void ColorfulDataViewListStore::ReplaceRows(std::vector<wxVector<wxVariant>>&& rows, wxUIntPtr firstData) {
    for (wxDataViewListStoreLine* line : m_data) {
        delete line;
    }
    m_data.clear();
    rowAttrs_.clear();
    cellAttrs_.clear();
    marked_.clear();
    written_.clear();
    if (rows.empty()) {
        Reset(0);
        return;
    }
    AppendRows(std::move(rows), firstData);
}

void ColorfulDataViewListStore::DeleteRow(unsigned int row) {
    if (row >= m_data.size()) {
        return;
    }
    DeleteItem(row);
    if (row < rowAttrs_.size()) rowAttrs_.erase(rowAttrs_.begin() + row);
    if (row < cellAttrs_.size()) cellAttrs_.erase(cellAttrs_.begin() + row);
    if (row < marked_.size()) marked_.erase(marked_.begin() + row);
    if (row < written_.size()) written_.erase(written_.begin() + row);
}

void ColorfulDataViewListStore::SetCellTextColour(unsigned int row, unsigned int column, const wxColour& colour) {
    if (cellAttrs_.size() <= row) {
        cellAttrs_.resize(row + 1);
    }
    auto& cells = cellAttrs_[row];
    if (cells.size() <= column) {
        cells.resize(column + 1);
    }
    cells[column].SetColour(colour);
    NotifyRowChanged(row);
}

const wxDataViewItemAttr* ColorfulDataViewListStore::FindCellAttr(unsigned int row, unsigned int column) const {
    if (row >= cellAttrs_.size() || column >= cellAttrs_[row].size()) {
        return nullptr;
    }
    return &cellAttrs_[row][column];
}

bool ColorfulDataViewListStore::ResetCellAttr(unsigned int row, unsigned int column) {
    if (row >= cellAttrs_.size() || column >= cellAttrs_[row].size()) {
        return false;
    }
    cellAttrs_[row][column] = wxDataViewItemAttr();
    return true;
}

wxDataViewItemAttr& ColorfulDataViewListStore::RowAttr(unsigned int row) {
    if (rowAttrs_.size() <= row) {
        rowAttrs_.resize(row + 1);
    }
    return rowAttrs_[row];
}

const wxDataViewItemAttr* ColorfulDataViewListStore::FindRowAttr(unsigned int row) const {
    return row < rowAttrs_.size() ? &rowAttrs_[row] : nullptr;
}

void ColorfulDataViewListStore::SetMarkedRows(const std::vector<bool>& marks) {
    const std::vector<bool> old = marked_;
    marked_ = marks;
    marked_.resize(m_data.size(), false);
    const size_t limit = std::min(m_data.size(), std::max(old.size(), marks.size()));
    for (size_t row = 0; row < limit; ++row) {
        const bool was = row < old.size() && old[row];
        if (was != static_cast<bool>(marked_[row])) {
            NotifyRowChanged(static_cast<unsigned int>(row));
        }
    }
}

void ColorfulDataViewListStore::SetHighlightBackground(const wxColour& colour, bool on) {
    highlightBackground_ = colour;
    highlightBackgroundOn_ = on;
}

void ColorfulDataViewListStore::SetHighlightText(const wxColour& colour, bool on) {
    highlightText_ = colour;
    highlightTextOn_ = on;
}

void ColorfulDataViewListStore::ClearWrittenRows() { written_.assign(m_data.size(), false); }

void ColorfulDataViewListStore::NotifyRowChanged(unsigned int row) {
    if (row < m_data.size()) {
        RowChanged(row);
    }
}

std::string ColorfulDataViewListStore::GetCellText(unsigned int row, unsigned int column) const {
    wxVariant value;
    GetValueByRow(value, row, column);
    if (value.IsNull()) {
        return {};
    }
    if (value.GetType() == "wxDataViewIconText") {
        wxDataViewIconText iconText;
        iconText << value;
        return std::string(iconText.GetText().ToUTF8());
    }
    if (value.GetType() == "long") {
        return std::to_string(value.GetLong());
    }
    return std::string(value.GetString().ToUTF8());
}
