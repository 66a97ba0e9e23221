#pragma once
// The one panel of the item tables, over a description of the table's kind.
// It keeps one record per row (the kind's row record of core/tables: the
// item, what the row showed when it was filled, the files it names, its
// place in the selection order) in one vector in row order: a header sort
// moves the records with their rows, a delete drops a row's record with it,
// and the write-back reads the records and the cells together.
//
// A kind is described by a struct of static members:
//   Row              the row record (core::FixtureTableRow, ...)
//   Panel            the table's class (what Instance returns)
//   EditService      the write-back: ApplyRows(adapter, rows, logToConsole)
//   kItemKind        the scene items the rows show
//   kColumnCount     the number of columns
//   kPosXColumn      the first of the Pos X, Pos Y and Pos Z columns
//   kDeleteStep      the undo step of DeleteSelected
//   kAlsoReloadOn    changes beyond the kind's own items that reach its rows
//   kWrittenChanges  what a write-back that changed items says
//   Titles(distance, weight)            the column titles with their units
//   AppendColumns(store, control, titles)
//                    the store's value types and the control's columns
//   FillRows(rows, scene, distance, weight)
//                    the reload rule: one record per item, in the kind's order
//   MarkRows(store, rows, scene)        the cell colours the rows give
//   Items(scene)                        the scene's map of the kind's items
// The table's class derives from ItemTablePanel<its description> and adds
// its own editors.

#include <string>
#include <vector>

#include "gui/tables/scene_table_panel.h"

struct TablePositionUpdate;

namespace gui {

template <class Kind>
class ItemTablePanel : public SceneTablePanel {
public:
    using Row = typename Kind::Row;
    using Panel = typename Kind::Panel;

    // A null services pointer means the process-wide services. The columns
    // are set up and the rows filled at once.
    ItemTablePanel(wxWindow* parent, IGuiConfigServices* services);
    ~ItemTablePanel() override;

    // The table the main window registered, or null.
    static Panel* Instance() { return static_cast<Panel*>(instance_); }
    static void SetInstance(Panel* panel) { instance_ = panel; }

    // Rebuilds every row from the scene; the selection and the order rows
    // were selected in are empty afterwards.
    void ReloadData() override;
    // Writes the rows back into the scene (one undo step when an item
    // changed), offers to recalculate hoist loads for changed weights and
    // says once what changed.
    void ApplyEdits(bool logToConsole);
    // Deletes the items of the selected rows from the scene.
    void DeleteSelected(bool pushUndo);
    // Writes the texts of Pos X, Pos Y and Pos Z of the listed rows, in one
    // freeze of the control; the scene is not touched (a plan drag shows its
    // positions here while it lasts).
    void UpdatePositionCells(const std::vector<TablePositionUpdate>& updates) override;

    // The records of the rows, in row order.
    const std::vector<Row>& GetRows() const { return rows_; }
    // One row's record, for an edit of what the row names; the row must
    // exist.
    Row& RowAt(int row) { return rows_[static_cast<std::size_t>(row)]; }
    // The column titles as shown (with the units of the last reload).
    const std::vector<std::string>& GetColumnNames() const { return columnNames_; }
    // The records follow the rows (ReorderRecords), then the rows of
    // `uuidsToSelect` are selected and marked again.
    void ReorderRowData(const std::vector<std::size_t>& order, const std::vector<std::string>& uuidsToSelect) override;

protected:
    scene_views::SceneChanges ReloadChanges() const override {
        return SceneTablePanel::ReloadChanges() | Kind::kAlsoReloadOn;
    }
    // Creates the columns with the titles of the current units.
    void SetupColumns();
    // Gives the columns the titles of the current units.
    void RewriteHeaders();
    // Recomputes the cell colours the rows give and repaints.
    void MarkRows();
    // After a write-back: these rows took values of their type; their cells
    // show them (nothing by default).
    virtual void ShowPropagatedRows(const std::vector<std::size_t>& rows) { (void)rows; }

    std::size_t RecordCount() const override { return rows_.size(); }
    core::TableRowBase& RecordAt(std::size_t row) override { return rows_[row]; }
    const core::TableRowBase& RecordAt(std::size_t row) const override { return rows_[row]; }
    // The records follow the store's rows after a sort: entry i of `order` is
    // the row that row i was (an order of another length changes nothing).
    void ReorderRecords(const std::vector<std::size_t>& order);
    void EraseRecord(std::size_t row) override;

private:
    std::vector<Row> rows_;
    std::vector<std::string> columnNames_;
    inline static SceneTablePanel* instance_ = nullptr;
};

}  // namespace gui
