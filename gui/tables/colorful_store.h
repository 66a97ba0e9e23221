#pragma once
// The list store of every table: the framework's list store with a text
// colour or background per cell and per row, marked rows painted in two
// highlight colours, a natural order of the name column and a note of the
// rows whose cells were written after they were filled.
//
// The view sees it as a list of numbered rows (row r is item r + 1), so a
// reload is one reset of the row count and the view asks for the cells it
// shows. Rows filled from texts keep their texts and make the cell values
// on demand. The store orders its rows itself when a column is sorted
// (`SortRows`); every change of the row set renumbers the rows in one reset.

#include <functional>
#include <string>
#include <vector>

#include <wx/dataview.h>

class ColorfulDataViewListStore : public wxDataViewListStore {
public:
    ColorfulDataViewListStore();

    // Number columns (integer columns and those named by SetNumberColumns)
    // by their numbers, blank cells last in either direction
    // (CompareNumberCells); column 1 (names) in natural order ("Spot 2"
    // before "Spot 10"); other columns in the framework's order.
    int Compare(const wxDataViewItem& item1, const wxDataViewItem& item2, unsigned int column,
                bool ascending) const override;
    // Cell attribute, else row attribute; marked rows add the highlight
    // colours where the attribute sets none.
    bool GetAttrByRow(unsigned int row, unsigned int column, wxDataViewItemAttr& attribute) const override;
    // Writes the value and notes the row as written.
    bool SetValueByRow(const wxVariant& value, unsigned int row, unsigned int column) override;
    // The cell of a text row made from its text ("long" columns as numbers,
    // icon-and-text columns through the icon maker); other rows as stored.
    void GetValueByRow(wxVariant& value, unsigned int row, unsigned int column) const override;
    // Text columns whose cells are numbers, perhaps with a unit ("-10.500",
    // "45.0°"): they sort by their numbers.
    void SetNumberColumns(std::vector<unsigned int> columns) { numberColumns_ = std::move(columns); }
    // The columns below `count` for which `isNumber(column)` holds.
    template <class IsNumber>
    void SetNumberColumnsWhere(int count, IsNumber isNumber) {
        std::vector<unsigned int> columns;
        for (int column = 0; column < count; ++column) {
            if (isNumber(column))
                columns.push_back(static_cast<unsigned int>(column));
        }
        SetNumberColumns(std::move(columns));
    }
    bool IsNumberColumn(unsigned int column) const;
    // Rows are numbered: the view takes its fast path for plain lists.
    bool IsVirtualListModel() const override { return true; }
    // Row r is item r + 1.
    unsigned int GetRow(const wxDataViewItem& item) const override {
        return static_cast<unsigned int>(wxPtrToUInt(item.GetID())) - 1;
    }

    // Makes the icon-and-text value of a text cell (its UTF-8 text); without
    // one the cell has no icon.
    using IconTextMaker = std::function<wxVariant(const std::string& text)>;
    void SetIconTextMaker(IconTextMaker maker) { iconTextMaker_ = std::move(maker); }
    // Replaces every row by rows of UTF-8 cell texts (item data from
    // `firstData` on), telling the view once; no attributes, no marks.
    void ReplaceTextRows(std::vector<std::vector<std::string>>&& rows, wxUIntPtr firstData);
    // The same from a table's row records, which hold the texts they show
    // in `shown.cells`: the texts are copied into the strings the store
    // already has (a reload of a table of the same size allocates next to
    // nothing).
    template <class Row>
    void ReplaceTextRowsFrom(const std::vector<Row>& rows, wxUIntPtr firstData) {
        SetTextRowCount(rows.size(), firstData);
        for (size_t row = 0; row < rows.size(); ++row) {
            texts_[row].assign(rows[row].shown.cells.begin(), rows[row].shown.cells.end());
        }
        FinishTextRows();
    }
    // Orders the rows by one column as the control's header asks (rows of
    // equal cells keep their order), moving their attributes, marks, notes
    // and item data along, and tells the view once. Entry i of the result is
    // the row that row i was before (empty when nothing moved), so that an
    // owner's records of the rows can follow them in one step.
    std::vector<size_t> SortRows(unsigned int column, bool ascending);

    // Deletes every row (notifying the view) and empties the side tables.
    void Clear();
    // Appends a row with a default row attribute, no cell attributes and no
    // mark.
    void AppendRow(const wxVector<wxVariant>& values, wxUIntPtr data);
    // Appends many rows and tells the view once.
    void AppendRows(std::vector<wxVector<wxVariant>>&& rows, wxUIntPtr firstData);
    // Clear and AppendRows in one, telling the view once.
    void ReplaceRows(std::vector<wxVector<wxVariant>>&& rows, wxUIntPtr firstData);
    // Deletes one row together with its side-table entries.
    void DeleteRow(unsigned int row);

    // Text colour of one cell; the tables grow as needed, and the view is
    // told when the row exists and `notify` is set (a caller that repaints
    // the control afterwards, or right after a reset, need not).
    void SetCellTextColour(unsigned int row, unsigned int column, const wxColour& colour, bool notify = true);
    // The cell's own attribute, or null.
    const wxDataViewItemAttr* FindCellAttr(unsigned int row, unsigned int column) const;
    // Resets one cell's attribute where it exists; true when it did.
    bool ResetCellAttr(unsigned int row, unsigned int column);
    bool HasCellAttrs(unsigned int row) const { return row < cellAttrs_.size() && !cellAttrs_[row].empty(); }
    // The row attribute, grown to the row when needed.
    wxDataViewItemAttr& RowAttr(unsigned int row);
    const wxDataViewItemAttr* FindRowAttr(unsigned int row) const;

    // Replaces the marks (padded or cut to the row count) and tells the view
    // about every row whose mark changed.
    void SetMarkedRows(const std::vector<bool>& marks);
    bool IsMarked(unsigned int row) const { return row < marked_.size() && marked_[row]; }

    void SetHighlightBackground(const wxColour& colour, bool on);
    void SetHighlightText(const wxColour& colour, bool on);
    bool IsHighlightBackgroundOn() const { return highlightBackgroundOn_; }
    bool IsHighlightTextOn() const { return highlightTextOn_; }
    const wxColour& GetHighlightBackground() const { return highlightBackground_; }
    const wxColour& GetHighlightText() const { return highlightText_; }

    // Rows with a cell written since they were appended (or since the last
    // ClearWrittenRows).
    bool IsRowWritten(unsigned int row) const { return row < written_.size() && written_[row]; }
    void ClearWrittenRows();

    // A cell as text: strings as they are, integers as decimal texts,
    // icon-and-text cells as their text.
    std::string GetCellText(unsigned int row, unsigned int column) const;
    // A cell as a whole number: integers as they are, texts read as decimal
    // numbers; `fallback` when the text is empty or not a whole number.
    long GetCellNumber(unsigned int row, unsigned int column, long fallback = 0) const;

    // Tells the view that a row changed, when the row exists.
    void NotifyRowChanged(unsigned int row);

private:
    // Renumbers the rows for the view after the row set changed.
    void ResetRows();
    // The two halves of replacing every row by text rows: as many lines as
    // rows (item data from `firstData` on), then the side tables and one
    // reset of the view.
    void SetTextRowCount(size_t count, wxUIntPtr firstData);
    void FinishTextRows();
    bool IsTextRow(unsigned int row) const { return row < texts_.size() && !texts_[row].empty(); }
    enum class ColumnKind { Text, Number, IconText };
    // The kinds of the columns, read once from their type names.
    ColumnKind KindOf(unsigned int column) const;

    std::vector<std::vector<std::string>> texts_;
    std::vector<unsigned int> numberColumns_;
    mutable std::vector<ColumnKind> kinds_;
    // A delete left the next free item beyond the row count.
    bool numberingShifted_ = false;
    IconTextMaker iconTextMaker_;
    std::vector<wxDataViewItemAttr> rowAttrs_;
    std::vector<std::vector<wxDataViewItemAttr>> cellAttrs_;
    std::vector<bool> marked_;
    std::vector<bool> written_;
    wxColour highlightBackground_;
    wxColour highlightText_;
    bool highlightBackgroundOn_ = false;
    bool highlightTextOn_ = false;
};
