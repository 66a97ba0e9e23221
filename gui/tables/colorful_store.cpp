/*
 * Keeps a table's rows, either as stored variants or as UTF-8 texts from which variants are made
 * on request, together with their colours, marks and write notes. m_data holds one line per row
 * and the side lists use the same index, so code that adds, removes or reorders rows has to treat
 * them alike. A row with a non-empty entry in texts_ is a text row, and the values in its line
 * stay empty. Bulk changes prepare the lines and lists first and end in ResetRows, after which the
 * view numbers its items from 1 again and fetches cells through GetValueByRow and GetAttrByRow.
 */
#include "gui/tables/colorful_store.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "core/base/natural_order.h"

namespace {

// An icon-and-text variant has to be unpacked to reach its text; other types go through the
// variant's own string conversion.
std::string VariantUtf8(const wxVariant& value) {
    if (value.GetType() == "wxDataViewIconText") {
        wxDataViewIconText iconText;
        iconText << value;
        return std::string(iconText.GetText().ToUTF8());
    }
    return std::string(value.GetString().ToUTF8());
}

// Copies just what the source sets, so anything else already in the target stays as it was.
void CopyAttr(const wxDataViewItemAttr& from, wxDataViewItemAttr& to) {
    if (from.HasColour())
        to.SetColour(from.GetColour());
    if (from.GetBold())
        to.SetBold(true);
    if (from.GetItalic())
        to.SetItalic(true);
    if (from.GetStrikethrough())
        to.SetStrikethrough(true);
    if (from.HasBackgroundColour())
        to.SetBackgroundColour(from.GetBackgroundColour());
}

}  // namespace

ColorfulDataViewListStore::ColorfulDataViewListStore() = default;

int ColorfulDataViewListStore::Compare(const wxDataViewItem& item1, const wxDataViewItem& item2, unsigned int column,
                                       bool ascending) const {
    if (IsNumberColumn(column)) {
        // Compares the texts rather than the variants, so that columns holding numbers with a unit
        // can take part as well. The direction is passed on because blank cells do not change ends
        // with it.
        return CompareNumberCells(GetCellText(GetRow(item1), column), GetCellText(GetRow(item2), column), ascending);
    }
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
    // The natural order is worked out ascending and then negated, so "Spot 2" against "Spot 10" is
    // negative ascending and positive descending.
    return ascending ? result : -result;
}

bool ColorfulDataViewListStore::IsNumberColumn(unsigned int column) const {
    return KindOf(column) == ColumnKind::Number ||
           std::find(numberColumns_.begin(), numberColumns_.end(), column) != numberColumns_.end();
}

bool ColorfulDataViewListStore::GetAttrByRow(unsigned int row, unsigned int column,
                                             wxDataViewItemAttr& attribute) const {
    bool found = false;
    // Growing a row's list leaves default entries in the columns before the coloured one; these
    // count as no attribute, so the row's own still shows there. A cell attribute that is set
    // replaces the row's as a whole: a cell with just a text colour does not take the row's
    // background.
    if (const wxDataViewItemAttr* cell = FindCellAttr(row, column); cell && !cell->IsDefault()) {
        CopyAttr(*cell, attribute);
        found = true;
    } else if (const wxDataViewItemAttr* whole = FindRowAttr(row); whole && !whole->IsDefault()) {
        CopyAttr(*whole, attribute);
        found = true;
    }
    if (IsMarked(row) && (highlightBackgroundOn_ || highlightTextOn_)) {
        if (!found) {
            // Clears whatever the caller's object held, as leftover colours would keep the
            // highlight from being applied below.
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

void ColorfulDataViewListStore::GetValueByRow(wxVariant& value, unsigned int row, unsigned int column) const {
    if (!IsTextRow(row)) {
        wxDataViewListStore::GetValueByRow(value, row, column);
        return;
    }
    const std::vector<std::string>& cells = texts_[row];
    static const std::string kEmpty;
    // A text row may have fewer cells than the table has columns; the missing ones read as empty.
    // The empty string is static because the reference outlives this statement.
    const std::string& text = column < cells.size() ? cells[column] : kEmpty;
    const ColumnKind kind = KindOf(column);
    if (kind == ColumnKind::Number) {
        // strtol reads the leading digits and gives 0 where there are none: "12" becomes 12 and an
        // empty text 0.
        value = std::strtol(text.c_str(), nullptr, 10);
    } else if (kind == ColumnKind::IconText) {
        if (iconTextMaker_) {
            value = iconTextMaker_(text);
        } else {
            value << wxDataViewIconText(wxString::FromUTF8(text.data(), text.size()));
        }
    } else {
        value = wxString::FromUTF8(text.data(), text.size());
    }
}

bool ColorfulDataViewListStore::SetValueByRow(const wxVariant& value, unsigned int row, unsigned int column) {
    bool stored = false;
    if (IsTextRow(row)) {
        std::vector<std::string>& cells = texts_[row];
        // A text row takes no cell beyond the table's columns; the call then returns false and the
        // row is not noted as written.
        if (column < m_cols.size()) {
            if (cells.size() <= column) {
                cells.resize(column + 1);
            }
            // Text rows hold strings, so a number goes back to its decimal text, from which
            // GetValueByRow makes the number again.
            cells[column] = value.GetType() == "long" ? std::to_string(value.GetLong()) : VariantUtf8(value);
            stored = true;
        }
    } else {
        stored = wxDataViewListStore::SetValueByRow(value, row, column);
    }
    // Reached by text rows and stored rows alike, but a failed write leaves the note as it was.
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
    numberingShifted_ = false;
    texts_.clear();
    rowAttrs_.clear();
    cellAttrs_.clear();
    marked_.clear();
    written_.clear();
}

void ColorfulDataViewListStore::AppendRow(const wxVector<wxVariant>& values, wxUIntPtr data) {
    // With five rows and one deleted, the view holds items 1 to 4 and would give 6 to the next
    // one, while row 4 must be item 5. The line is therefore added directly and the whole list
    // renumbered.
    if (numberingShifted_) {
        // After a delete the next free item is not the next row number.
        auto* line = new wxDataViewListStoreLine(data);
        line->m_values = values;
        m_data.push_back(line);
        ResetRows();
    } else {
        AppendItem(values, data);
    }
    // The new entry is empty, which makes this a stored row whose values come from its line.
    texts_.resize(m_data.size());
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
    // Attribute lists can have been grown past the row count. Cutting them back first keeps such
    // entries from attaching to the new rows: with 3 rows and a list of 5, entries 3 and 4 are
    // dropped.
    texts_.resize(before);
    rowAttrs_.resize(before);
    cellAttrs_.resize(before);
    marked_.resize(before, false);
    written_.resize(before, false);
    m_data.reserve(before + rows.size());
    wxUIntPtr data = firstData;
    for (auto& values : rows) {
        // The store owns the lines through m_data and deletes them itself. Item data counts
        // upwards, so three rows from 100 get 100, 101 and 102.
        auto* line = new wxDataViewListStoreLine(data++);
        line->m_values = std::move(values);
        m_data.push_back(line);
    }
    texts_.resize(m_data.size());
    rowAttrs_.resize(m_data.size());
    cellAttrs_.resize(m_data.size());
    marked_.resize(m_data.size(), false);
    written_.resize(m_data.size(), false);
    // One notification for all rows instead of one per row.
    ResetRows();
}

void ColorfulDataViewListStore::ReplaceTextRows(std::vector<std::vector<std::string>>&& rows, wxUIntPtr firstData) {
    // The lines must match the new row count before FinishTextRows sizes the attribute lists by
    // them.
    SetTextRowCount(rows.size(), firstData);
    texts_ = std::move(rows);
    FinishTextRows();
}

void ColorfulDataViewListStore::SetTextRowCount(size_t count, wxUIntPtr firstData) {
    // The rows' lines are kept for the new rows (one allocation less each).
    while (m_data.size() > count) {
        delete m_data.back();
        m_data.pop_back();
    }
    m_data.reserve(count);
    wxUIntPtr data = firstData;
    for (wxDataViewListStoreLine* line : m_data) {
        // Reused lines may still hold the values of stored rows; text rows do not read them.
        line->m_values.clear();
        line->SetData(data++);
    }
    while (m_data.size() < count) {
        m_data.push_back(new wxDataViewListStoreLine(data++));
    }
    // Rows that remain keep their strings, whose memory ReplaceTextRowsFrom then reuses.
    texts_.resize(count);
}

void ColorfulDataViewListStore::FinishTextRows() {
    // A row without cells would read as a stored row: give it one.
    for (std::vector<std::string>& cells : texts_) {
        if (cells.empty()) {
            // An empty entry would send GetValueByRow to the line's values, which SetTextRowCount
            // has cleared. In a table of three columns such a row gets three empty texts; without
            // columns it still gets one.
            cells.resize(std::max<size_t>(1, m_cols.size()));
        }
    }
    rowAttrs_.assign(m_data.size(), wxDataViewItemAttr());
    cellAttrs_.assign(m_data.size(), {});
    marked_.assign(m_data.size(), false);
    written_.assign(m_data.size(), false);
    ResetRows();
}

// Sorts row numbers first and moves the data afterwards, since Compare looks rows up by their
// current position and nothing may move while it runs. If entry 0 of the result is 2, the row now
// on top was row 2 before.
std::vector<size_t> ColorfulDataViewListStore::SortRows(unsigned int column, bool ascending) {
    const size_t count = m_data.size();
    if (count < 2 || column >= m_cols.size()) {
        return {};
    }
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return Compare(GetItem(static_cast<unsigned int>(a)), GetItem(static_cast<unsigned int>(b)), column,
                       ascending) < 0;
    });
    auto permute = [&order](auto& list) {
        if (list.size() != order.size()) {
            // A list of another length could not be indexed by these row numbers, so it is left
            // alone.
            return;
        }
        // Built aside because moving entries within the list would overwrite some that are still
        // to be read.
        std::remove_reference_t<decltype(list)> sorted;
        sorted.reserve(list.size());
        for (size_t from : order) {
            sorted.push_back(std::move(list[from]));
        }
        list = std::move(sorted);
    };
    std::vector<wxDataViewListStoreLine*> lines(m_data.begin(), m_data.end());
    permute(lines);
    for (size_t row = 0; row < count; ++row) {
        m_data[row] = lines[row];
    }
    // Brings each list to the row count, without which permute would skip it and its entries would
    // stay with the wrong rows.
    texts_.resize(count);
    rowAttrs_.resize(count);
    cellAttrs_.resize(count);
    marked_.resize(count, false);
    written_.resize(count, false);
    permute(texts_);
    permute(rowAttrs_);
    permute(cellAttrs_);
    // Copies of the old flags, as the loop below overwrites the lists it would otherwise read
    // from.
    std::vector<bool> marks(marked_.begin(), marked_.end());
    std::vector<bool> written(written_.begin(), written_.end());
    for (size_t row = 0; row < count; ++row) {
        marked_[row] = marks[order[row]];
        written_[row] = written[order[row]];
    }
    ResetRows();
    return order;
}

ColorfulDataViewListStore::ColumnKind ColorfulDataViewListStore::KindOf(unsigned int column) const {
    // The kinds are read again when the number of columns differs from the cached number; that
    // count is the one sign of a change. The cache is mutable so that const readers can fill it.
    if (kinds_.size() != m_cols.size()) {
        kinds_.clear();
        for (const wxString& type : m_cols) {
            kinds_.push_back(type == "long"                 ? ColumnKind::Number
                             : type == "wxDataViewIconText" ? ColumnKind::IconText
                                                            : ColumnKind::Text);
        }
    }
    // A column outside the table counts as text.
    return column < kinds_.size() ? kinds_[column] : ColumnKind::Text;
}

long ColorfulDataViewListStore::GetCellNumber(unsigned int row, unsigned int column, long fallback) const {
    // A stored integer is read directly, without a detour through its text.
    if (!IsTextRow(row) && KindOf(column) == ColumnKind::Number) {
        wxVariant value;
        GetValueByRow(value, row, column);
        return value.IsNull() ? fallback : value.GetLong();
    }
    std::string stored;
    if (!IsTextRow(row))
        stored = GetCellText(row, column);
    static const std::string kEmpty;
    const std::string& text = !IsTextRow(row) ? stored : column < texts_[row].size() ? texts_[row][column] : kEmpty;
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    // The whole text has to be a number in a text column: "12x" gives the fallback there. In an
    // integer column it gives 12, the same number GetValueByRow makes of it.
    if (text.empty() || end == text.c_str() || *end != '\0') {
        return KindOf(column) == ColumnKind::Number && !text.empty() ? number : fallback;
    }
    return number;
}

void ColorfulDataViewListStore::ResetRows() {
    Reset(static_cast<unsigned int>(m_data.size()));
    // A reset gives row r the item r + 1 again, so later appends can use the framework's own
    // numbering.
    numberingShifted_ = false;
}

void ColorfulDataViewListStore::ReplaceRows(std::vector<wxVector<wxVariant>>&& rows, wxUIntPtr firstData) {
    for (wxDataViewListStoreLine* line : m_data) {
        delete line;
    }
    m_data.clear();
    texts_.clear();
    rowAttrs_.clear();
    cellAttrs_.clear();
    marked_.clear();
    written_.clear();
    // AppendRows returns at once for an empty list and tells the view nothing, so the removal has
    // to be reported here.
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
    // The view numbers its rows: it loses its last row and the rows from
    // here on show their successors' cells (its layout is kept).
    const unsigned int before = static_cast<unsigned int>(m_data.size());
    delete m_data[row];
    m_data.erase(m_data.begin() + row);
    // With five rows and row 1 deleted, the view drops row 4 and reads rows 1 to 3 again. Its
    // remaining items stay 1 to 4, so GetRow still finds the right rows.
    RowDeleted(before - 1);
    for (unsigned int shifted = row; shifted < m_data.size(); ++shifted) {
        RowChanged(shifted);
    }
    numberingShifted_ = true;
    // The side lists may be shorter than the row count, so each is checked before its entry is
    // removed.
    if (row < texts_.size())
        texts_.erase(texts_.begin() + row);
    if (row < rowAttrs_.size())
        rowAttrs_.erase(rowAttrs_.begin() + row);
    if (row < cellAttrs_.size())
        cellAttrs_.erase(cellAttrs_.begin() + row);
    if (row < marked_.size())
        marked_.erase(marked_.begin() + row);
    if (row < written_.size())
        written_.erase(written_.begin() + row);
}

void ColorfulDataViewListStore::SetCellTextColour(unsigned int row, unsigned int column, const wxColour& colour,
                                                  bool notify) {
    if (cellAttrs_.size() <= row) {
        cellAttrs_.resize(row + 1);
    }
    auto& cells = cellAttrs_[row];
    if (cells.size() <= column) {
        // The columns before this one get default attributes, which GetAttrByRow treats as unset.
        cells.resize(column + 1);
    }
    cells[column].SetColour(colour);
    if (notify) {
        NotifyRowChanged(row);
    }
}

// The pointer leads into the list itself and is good only until the attribute lists grow or are
// rebuilt.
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
    // The entry stays but is default again, so the row's attribute shows through. The view is not
    // told; the caller sees to the repaint.
    cellAttrs_[row][column] = wxDataViewItemAttr();
    return true;
}

// The reference is lost when the list grows, for instance through a call for a later row. Changes
// made through it reach the screen at the next repaint or a NotifyRowChanged.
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
    // The old marks are kept to find the rows that changed, which spares the view a refresh of all
    // the others.
    const std::vector<bool> old = marked_;
    marked_ = marks;
    marked_.resize(m_data.size(), false);
    // Rows past the end of both lists were unmarked and remain so, so they need no look. Old marks
    // of one row against new marks of three check three rows, provided the table has that many.
    const size_t limit = std::min(m_data.size(), std::max(old.size(), marks.size()));
    for (size_t row = 0; row < limit; ++row) {
        const bool was = row < old.size() && old[row];
        if (was != static_cast<bool>(marked_[row])) {
            NotifyRowChanged(static_cast<unsigned int>(row));
        }
    }
}

// Just stores the setting: no row is reported as changed, so visible cells follow when they are
// next painted. The same holds for SetHighlightText.
void ColorfulDataViewListStore::SetHighlightBackground(const wxColour& colour, bool on) {
    highlightBackground_ = colour;
    highlightBackgroundOn_ = on;
}

void ColorfulDataViewListStore::SetHighlightText(const wxColour& colour, bool on) {
    highlightText_ = colour;
    highlightTextOn_ = on;
}

// Also brings the list to the current row count.
void ColorfulDataViewListStore::ClearWrittenRows() { written_.assign(m_data.size(), false); }

void ColorfulDataViewListStore::NotifyRowChanged(unsigned int row) {
    // Attributes may be set for rows that do not exist yet; the view must not hear of those.
    if (row < m_data.size()) {
        RowChanged(row);
    }
}

std::string ColorfulDataViewListStore::GetCellText(unsigned int row, unsigned int column) const {
    if (IsTextRow(row)) {
        const std::vector<std::string>& cells = texts_[row];
        if (column >= cells.size()) {
            return {};
        }
        if (KindOf(column) == ColumnKind::Number) {
            // Passing through the number gives the text a stored integer would give: "007" becomes
            // "7".
            return std::to_string(std::strtol(cells[column].c_str(), nullptr, 10));
        }
        return cells[column];
    }
    // Stored rows go through the variant, and a null one reads as an empty text.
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
