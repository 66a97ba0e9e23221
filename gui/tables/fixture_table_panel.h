#pragma once
// The "Fixtures" page of the "Data Views" notebook: one row per scene
// fixture in twenty unit-aware columns, red marks (with tooltips) for
// duplicate fixture ids, overlapping DMX patches and fallback categories,
// and the edited rows written back into the scene as one undo step.

#include <string>
#include <unordered_set>
#include <vector>

#include "core/tables/fixture_table_rows.h"
#include "gui/tables/scene_table_panel.h"

// viewer2d/viewer2d_types.h; not included here, so that windows that still
// use the plan viewer's stand-in can include this header too.
struct TablePositionUpdate;

namespace file_chooser {
struct FileRequest;
}

// The open dialog of a fixture's GDTF file: "Select GDTF file" in the
// writable library's "fixtures" folder, "*.gdtf", an existing file.
file_chooser::FileRequest GdtfFileRequest();

// Sets a row's Color cell to the colour text with a 16 by 16 swatch of the
// colour; nothing for a null control, row -1 or an empty text.
void SetColorSwatchCell(wxDataViewListCtrl* control, int row, const std::string& colourText);

class FixtureTablePanel : public SceneTablePanel {
public:
    FixtureTablePanel(wxWindow* parent, IGuiConfigServices* services);
    ~FixtureTablePanel() override;

    static FixtureTablePanel* Instance();
    static void SetInstance(FixtureTablePanel* panel);

    // Rebuilds every row from the scene; the selection is empty afterwards.
    void ReloadData() override;
    // Writes the edited cells into the scene (one "edit fixture" step),
    // offers to recalculate hoist loads for changed weights and says once
    // what changed (fixtures, and hoists when their loads were recalculated).
    void ApplyEdits(bool logToConsole);
    // Recomputes the red marks.
    void RecolourRows();
    // Writes the texts of Pos X, Pos Y and Pos Z of the listed rows, in one
    // freeze of the control; the scene is not touched (a plan drag shows its
    // positions here while it lasts).
    void UpdatePositionCells(const std::vector<TablePositionUpdate>& updates) override;
    // Makes mode and channel count of every row on this GDTF file agree with
    // the file.
    void RefreshModeForGdtf(const std::string& path, const std::string& preferredMode);
    // Deletes the fixtures of the selected rows from the scene.
    void DeleteSelected(bool pushUndo);
    // The tooltip for a point of the control.
    void UpdateCellTooltip(const wxPoint& position);
    const std::string& GetTooltipText() const { return tooltip_; }

    // UUIDs whose category the user set by hand since the last apply.
    std::unordered_set<std::string>& EditedUuids() { return editedUuids_; }
    // What each row showed when it was filled, parallel to the rows.
    const std::vector<FixtureRowTexts>& GetShownRows() const { return shownRows_; }
    const std::vector<std::string>& GetColumnNames() const { return columnNames_; }

    // A cell as text (integer cells as decimal texts, the colour cell as its
    // colour text), empty outside the table.
    std::string CellText(int row, int column) const;
    // Writes a cell from its text: integer columns as numbers (0 when the
    // text is not one), the colour cell with its swatch, others as text.
    void WriteCell(int row, int column, const std::string& text);
    // Makes the row GDTF path list at least as long as the rows.
    std::vector<std::string>& MutableRowGdtfPaths();

    // The right-click cell editor: edits the clicked column of the selected
    // rows (or the clicked row) and applies the result as one undo step.
    void OnItemContextMenu(wxDataViewEvent& event);
    // Power, Weight and Category: every row of a working-set row's type
    // gets that row's value. Other columns: nothing.
    void PropagateValueByType(const std::vector<int>& workingRows, int column);
    // Opens the fixture edit dialog for a row, the continuous views paused
    // while it is up.
    void OpenEditDialog(int row);

protected:
    void ReorderExtraRowData(const std::vector<size_t>& previousIndexOfRow) override;
    void OnPointerMoved(const wxPoint& position) override { UpdateCellTooltip(position); }
    void OnPointerLeft() override;

private:
    void SetupColumns();
    void RewriteHeaders();
    void MarkDmxConflicts();
    void MarkAutoFallbackCategories();
    void OnItemActivated(wxDataViewEvent& event);
    void SetTooltipText(const std::string& text);
    // The steps after every applied cell edit.
    void FinishCellEdit(const std::vector<std::string>& rowUuids, const std::vector<std::string>& workingUuids);
    void EditModelFileCells(const std::vector<int>& workingRows);
    void EditModeCells(int clickedRow, const std::vector<int>& workingRows);
    bool EditChannelCells(int clickedRow, const std::vector<int>& workingRows);
    bool EditTextPromptCells(int clickedRow, int column, const std::vector<int>& workingRows);

    std::vector<std::string> columnNames_;
    std::vector<FixtureRowTexts> shownRows_;
    std::unordered_set<std::string> editedUuids_;
    std::string tooltip_;
};
