#pragma once
// What the item tables share: one multi-selection list over a
// ColorfulDataViewListStore, one record per row (kept by the generic panel
// of each kind, gui/tables/item_table_panel, and reached here through the
// item and selection place every record starts with), the selection written
// to the settings store, selection marks, the hover highlight, the cell
// tooltip, selecting rows by dragging the mouse and the right-click edits.
// The store orders its rows when a header is clicked and the records follow
// as a whole; a deleted row takes its record with it.
//
// Every table listens to the scene notice: it reloads on the changes that
// reach its rows, shows the stored selection of its kind (scrolled to when
// another view made it) and the hovered item of its kind; it lends its row
// order to the viewers. What a table changes it says once through the
// notice, itself as the origin; it calls no other window.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/dataview.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "core/config/scene_selection.h"
#include "core/scene/scene_view_refresh.h"
#include "core/tables/table_row_source.h"
#include "gui/viewer_input/table_position_cells.h"
#include "gui/shell/call_log.h"

class ColorfulDataViewListStore;
struct TablePositionUpdate;
class IGuiConfigServices;
class ITableAsker;

class SceneTablePanel : public wxPanel,
                        public scene_views::SceneViewListener,
                        public scene_views::TableRowOrder,
                        public TablePositionCells {
public:
    // A null services pointer means the process-wide services.
    SceneTablePanel(wxWindow* parent, IGuiConfigServices* services, SceneItemKind kind);
    ~SceneTablePanel() override;

    // The scene notice: a reload when it names what the rows show, then the
    // stored selection and the hover of this table's kind.
    void OnSceneChanged(const scene_views::SceneNotice& notice) override;
    // The list in row order (UUIDs without a row last, as given).
    std::vector<std::string> InRowOrder(std::vector<std::string> uuids) const override;
    // How many reloads notices caused since the table was made.
    int GetNoticeReloadCount() const { return noticeReloads_; }
    SceneItemKind GetKind() const { return kind_; }

    // Selects exactly the rows of these UUIDs, in this order; without
    // `emitEvents` the settings store does not hear of it. The list is not
    // scrolled.
    void SelectByUuids(const std::vector<std::string>& uuids, bool emitEvents);
    // Rebuilds every row from the scene.
    virtual void ReloadData() = 0;
    // Unselects every row and empties the selection order.
    void ClearSelection();
    // UUIDs of the selected rows in the order they were selected (rows
    // selected otherwise follow in row order).
    std::vector<std::string> GetSelectedUuids() const;
    // Marks exactly the selected rows.
    void MarkSelectedRows();
    // Hover highlight: the row of this UUID gets a green background; the
    // empty text clears it.
    void HighlightUuid(const std::string& uuid);
    // -1 for the empty text or a UUID without a row; else the first row.
    int FindRowByUuid(const std::string& uuid) const;
    // Selects exactly the rows of these UUIDs again after an edit wrote
    // their cells; the order the rows were selected in stays as it was.
    void ReselectRows(const std::vector<std::string>& uuids);
    // The rows' data follow the store's rows: after a sort `order` says for
    // each row which row it was (empty when the rows kept their places);
    // then exactly the rows of `uuidsToSelect` are selected and marked
    // again. Run after a sort, after every edit and by the fixture edit
    // dialog.
    virtual void ReorderRowData(const std::vector<std::size_t>& order,
                                const std::vector<std::string>& uuidsToSelect) = 0;
    // The model column of a right-click: the event's own, or (the GTK
    // control does not fill it in) the column under the pointer; -1 when
    // there is none.
    int ContextMenuColumn(const wxDataViewEvent& event) const;
    // The row item and the column of the cell at a point of the control (in
    // its client coordinates), at any scroll of the list; an item that is
    // not ok and a null column where there is none. The control's own hit
    // test on GTK takes the column that would be there if the list were
    // not scrolled sideways: the column is found by the cells' rectangles.
    void CellAt(const wxPoint& position, wxDataViewItem& item, wxDataViewColumn*& column) const;
    // A right click on a cell: the edit of its column for its row
    // (EditColumn), with no notice reaching the table while it runs.
    void OnItemContextMenu(wxDataViewEvent& event);
    // Orders the rows as the column's header shows (the control's sorting
    // column when null; nothing without one); each row's record and the
    // selection go with the row.
    void SortRowsLikeControl(wxDataViewColumn* column = nullptr);
    // True when the panel is the selected page of its parent notebook.
    bool IsActivePage() const;
    // The page itself takes the keyboard focus (so the main window sees a
    // table focused); a click or Tab moves it into the list.
    void SetFocus() override { SetFocusIgnoringChildren(); }

    wxDataViewListCtrl* GetTableControl() const { return table_; }
    ColorfulDataViewListStore* GetStore() const { return store_; }
    // The UUID of each row, in row order.
    std::vector<std::string> GetRowUuids() const;
    // The rows in the order they were selected in (rows selected otherwise
    // are not in it).
    std::vector<int> GetSelectionOrder() const;
    const std::string& GetHighlightedUuid() const { return hoverUuid; }
    // The tooltip the control shows (empty for none).
    const std::string& GetTooltipText() const { return tooltip_; }
    IGuiConfigServices& GetServices() const { return *services_; }

    // The operations other windows called on the table, by name
    // ("ReloadData", "SelectByUuids false", "DeleteSelected false",
    // "ApplyEdits false"), for observers and tests of those windows.
    shell::CallLog calls;

protected:
    // The changes that rebuild the rows: the kind's own items, a new scene,
    // the units (headers and cells) and the layers (names shown).
    virtual scene_views::SceneChanges ReloadChanges() const;
    // Says once what this table changed, itself as the origin.
    void NotifyChanged(scene_views::SceneChanges changes) const { scene_views::Notify(changes, this); }
    // Records an operation another window called (not while the table
    // follows a notice by itself).
    void RecordCall(const std::string& name);
    // Makes `uuids` the stored selection of the table's kind, with the
    // kind's undo step when it differs, without a notice (the caller names
    // the change with its own). True when it changed.
    bool StoreSelection(const std::vector<std::string>& uuids);
    // The pointer moved over the control (position in its coordinates).
    virtual void OnPointerMoved(const wxPoint& position) { (void)position; }
    // Sets the tooltip of the control and of its inner windows.
    void SetTooltipText(const std::string& text);

    // The records of the rows, one per row in row order, as the generic
    // panel of the kind keeps them: their items and places in the selection
    // order are read and written through the part every record starts with.
    virtual std::size_t RecordCount() const = 0;
    virtual core::TableRowBase& RecordAt(std::size_t row) = 0;
    virtual const core::TableRowBase& RecordAt(std::size_t row) const = 0;
    virtual void EraseRecord(std::size_t row) = 0;

    // Store rows of the selected items, in row order.
    std::vector<int> SelectedRows() const;
    // What a reload keeps of the list's place: the rows it showed and the
    // one at its top.
    struct ListPlace {
        std::vector<std::string> uuids;
        std::string top;
    };
    ListPlace CurrentListPlace() const;
    // After the rows were made anew (the control then shows the start of the
    // list): rows that came in beside rows that stay are brought into view
    // (the first of them in row order), else the row that was at the top is
    // put there again. A list made anew from nothing stays at its start.
    void KeepListPlace(const ListPlace& before);
    // Scrolls, when the list does not show the first of these rows where it
    // is going, just far enough to show it.
    void KeepRowsInView(const std::vector<std::string>& uuids);
    // Removes one row with its record (later rows move up).
    void RemoveRowAt(int row);
    // Writes the texts of the listed rows' position cells (three columns
    // from `posXColumn`) in one freeze of the control.
    void WritePositionCells(const std::vector<TablePositionUpdate>& updates, unsigned int posXColumn);
    // Deletes the items of the selected rows: one undo step `undoName` when
    // asked, the kind's scene selection emptied, `eraseItem` per row UUID
    // and the rows removed with their records; then one notice of the kind's
    // items and the selection. False when no row was selected (nothing
    // happens then).
    bool DeleteSelectedRows(bool pushUndo, const std::string& undoName,
                            const std::function<void(const std::string&)>& eraseItem);
    // The edit of one column for the target rows (the selected rows, else
    // `clickedRow`), as a right click on that cell starts it.
    virtual void EditColumn(int clickedRow, int column) { (void)clickedRow, (void)column; }
    // A row was activated (double click or Enter; -1 without a row); false
    // when the table does nothing with it (the event goes on).
    virtual bool ActivateRow(int row) {
        (void)row;
        return false;
    }

    // The rows an edit started on a row reaches: the selected rows, else the
    // clicked row, and their UUIDs (selected again when the edit commits).
    struct EditTargets {
        std::vector<int> rows;
        std::vector<std::string> uuids;
    };
    EditTargets CollectEditTargets(int clickedRow) const;
    // The layer choice of the edits ("Select layer"): the chosen name, the
    // empty text for "No Layer", nothing when cancelled.
    std::optional<std::string> AskLayerName(ITableAsker& asker);
    // An "Edit value:" text for number cells of one column: an increment
    // adds to each target's own cell (a cell that is no number counts as 0),
    // a range spreads over the targets in order; each value is written by
    // `format`. False, after the error message, when the text is rejected.
    bool ReadNumericEdit(ITableAsker& asker, const std::vector<int>& targets, int column, const std::string& text,
                         const std::function<std::string(double)>& format,
                         std::vector<std::pair<int, std::string>>& writes);
    // The "Edit value:" dialog of a column (its title as caption, the
    // clicked cell's text to start from): a free text is trimmed and goes to
    // every target; a number column reads as ReadNumericEdit does. False
    // when cancelled or rejected.
    bool AskValueEdit(ITableAsker& asker, int clickedRow, const std::vector<int>& targets, int column,
                      const std::string& title, bool numeric, const std::function<std::string(double)>& format,
                      std::vector<std::pair<int, std::string>>& writes);
    // Widens each listed column, when its longest cell or its title needs
    // more, to show them whole (to a third of the screen at most); a column
    // never narrows here, so a width the user gave it stays.
    void WidenToFit(const std::vector<unsigned int>& columns);
    // Writes texts into the cells of one column.
    void WriteCellTexts(const std::vector<std::pair<int, std::string>>& writes, int column);

    // Ends a drag selection (flag cleared, capture released).
    void EndDrag();
    // The control's selection became the table's: selection order, the
    // settings store (one undo step and one notice when it changed) and
    // marks.
    void HandleSelectionChanged();

    // While one lives, an edit of the rows is under way (its dialogs run the
    // event loop): notices wait and reach the table when the last one goes,
    // so that no reload moves the rows under the edit.
    class EditScope {
    public:
        explicit EditScope(SceneTablePanel& panel) : panel_(panel) { ++panel_.editDepth_; }
        ~EditScope() { panel_.EndEdit(); }
        EditScope(const EditScope&) = delete;
        EditScope& operator=(const EditScope&) = delete;

    private:
        SceneTablePanel& panel_;
    };

    // While one lives, the control's selection-changed events are not
    // handled (the program changes rows or the selection itself).
    class SelectionEventBlocker {
    public:
        explicit SelectionEventBlocker(SceneTablePanel& panel) : panel_(panel) { ++panel_.selectionEventsBlocked_; }
        ~SelectionEventBlocker() { --panel_.selectionEventsBlocked_; }
        SelectionEventBlocker(const SelectionEventBlocker&) = delete;
        SelectionEventBlocker& operator=(const SelectionEventBlocker&) = delete;

    private:
        SceneTablePanel& panel_;
    };

    wxDataViewListCtrl* table_ = nullptr;
    ColorfulDataViewListStore* store_ = nullptr;
    std::string hoverUuid;
    bool dragSelecting = false;
    int dragAnchorRow = -1;

private:
    // Takes every row out of the order the rows were selected in.
    void ForgetSelectionOrder();
    // Shows the stored selection of the kind without running the selection
    // handler; rows the table shows selected already keep the order they
    // were selected in (`shownBefore`, the table's selection before a
    // reload). With `scroll`, the first selected row is made visible.
    void ShowStoredSelection(const std::vector<std::string>& shownBefore, bool scroll);
    // Selects and marks exactly the rows of these UUIDs, in this order, with
    // the selection handler held off.
    void SelectRows(const std::vector<std::string>& uuids);
    // The green row of the hovered item of this kind, none otherwise.
    void ShowHover();
    // The last edit scope went: what waited reaches the table.
    void EndEdit();
    // Brings the row into sight, or with `toTop` to the top of the list as
    // far as the list reaches (asked again on a short timer until it is).
    void ScrollTo(int row, bool toTop = false);
    // One try of the scroll to the target row; true when it is where it
    // should be.
    bool ScrollStep(int row);
    void OnScrollTimer(wxTimerEvent& event);
    void BindHoverHandlers();
    void OnSelectionChanged(wxDataViewEvent& event);
    void OnColumnSorted(wxDataViewEvent& event);
    void OnItemActivated(wxDataViewEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMouseMotion(wxMouseEvent& event);
    void OnMouseLeave(wxMouseEvent& event);
    void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
    int RowAt(const wxPoint& position) const;
    // The pointer in the control's client coordinates.
    wxPoint PointerInTable() const;

    IGuiConfigServices* services_;
    SceneItemKind kind_;
    // The place the next row selected takes in the selection order.
    std::uint64_t selectionClock_ = 0;
    std::string tooltip_;
    int selectionEventsBlocked_ = 0;
    int noticeReloads_ = 0;
    bool followingNotice_ = false;
    int editDepth_ = 0;
    scene_views::SceneNotice waiting_;
    std::string scrollTarget_;
    bool scrollToTop_ = false;
    int scrollTries_ = 0;
    long long scrollStartMs_ = 0;
    bool scrollWatch_ = false;
    wxTimer scrollTimer_;
    scene_views::ScopedSubscription subscription_;
};
