#pragma once
// The "Fixtures" page of the "Data Views" notebook: one row per scene
// fixture in twenty unit-aware columns, red marks (with tooltips) for
// duplicate fixture ids, overlapping DMX patches and fallback categories,
// and the edited rows written back into the scene as one undo step.

#include <string>
#include <vector>

#include "core/tables/fixture_table_edit.h"
#include "core/tables/fixture_table_rows.h"
#include "gui/tables/item_table_panel.h"

class ColorfulDataViewListStore;
class FixtureTablePanel;

namespace file_chooser {
struct FileRequest;
}

namespace gui {

// The fixtures table as the generic panel takes it.
struct FixtureTable {
    using Row = core::FixtureTableRow;
    using Panel = FixtureTablePanel;
    using EditService = FixtureTableEditService;
    static constexpr SceneItemKind kItemKind = SceneItemKind::Fixture;
    static constexpr int kColumnCount = fixture_table::kColumnCount;
    static constexpr unsigned int kPosXColumn = fixture_table::kPosX;
    static constexpr const char* kDeleteStep = "delete fixture";
    static constexpr scene_views::SceneChanges kAlsoReloadOn = 0;
    static constexpr scene_views::SceneChanges kWrittenChanges = scene_views::kFixturesChanged;

    static std::vector<std::string> Titles(UnitSystem distance, UnitSystem weight) {
        return BuildFixtureColumnNames(distance, weight);
    }
    // Integer columns hold numbers; the Color column a swatch and its text.
    static void AppendColumns(ColorfulDataViewListStore& store, wxDataViewListCtrl* control,
                              const std::vector<wxString>& titles);
    // The fixtures in row order (fixture id, GDTF spec, DMX address).
    static void FillRows(std::vector<Row>& rows, MvrScene& scene, UnitSystem distance, UnitSystem weight);
    // Red ids of duplicate fixture ids, red patches of overlapping DMX
    // addresses, red categories assigned by fallback.
    static void MarkRows(ColorfulDataViewListStore& store, const std::vector<Row>& rows, const MvrScene& scene);
    static auto& Items(MvrScene& scene) { return scene.fixtures; }
};

}  // namespace gui

extern template class gui::ItemTablePanel<gui::FixtureTable>;

// The open dialog of a fixture's GDTF file: "Select GDTF file" in the
// writable library's "fixtures" folder, "*.gdtf", an existing file.
file_chooser::FileRequest GdtfFileRequest();

// Sets a row's Color cell to the colour text with a 16 by 16 swatch of the
// colour; nothing for a null control, row -1 or an empty text.
void SetFixtureRowColor(wxDataViewListCtrl* control, int row, const std::string& colourText);
// The same swatch cell as the right-click edits write it.
inline void SetColorSwatchCell(wxDataViewListCtrl* control, int row, const std::string& colourText) {
    SetFixtureRowColor(control, row, colourText);
}

class FixtureTablePanel : public gui::ItemTablePanel<gui::FixtureTable> {
public:
    FixtureTablePanel(wxWindow* parent, IGuiConfigServices* services) : ItemTablePanel(parent, services) {}

    // Rebuilds every row; the Layer and Hang Pos columns widen to show
    // their texts whole.
    void ReloadData() override;
    // Recomputes the red marks.
    void RecolourRows() { MarkRows(); }
    // Makes mode and channel count of every row on this GDTF file agree with
    // the file.
    void RefreshModeForGdtf(const std::string& path, const std::string& preferredMode);
    // The tooltip for a point of the control.
    void UpdateCellTooltip(const wxPoint& position);

    // A cell as text (integer cells as decimal texts, the colour cell as its
    // colour text), empty outside the table.
    std::string CellText(int row, int column) const;
    // Writes a cell from its text: integer columns as numbers (0 when the
    // text is not one), the colour cell with its swatch, others as text.
    void WriteCell(int row, int column, const std::string& text);

    // The right-click cell editor: edits the clicked column of the selected
    // rows (or the clicked row) and applies the result as one undo step.
    void EditColumn(int clickedRow, int column) override;
    // Power, Weight and Category: every row of a working-set row's type
    // gets that row's value. Other columns: nothing.
    void PropagateValueByType(const std::vector<int>& workingRows, int column);
    // Opens the fixture edit dialog for a row, the continuous views paused
    // while it is up.
    void OpenEditDialog(int row);

protected:
    void OnPointerMoved(const wxPoint& position) override { UpdateCellTooltip(position); }
    // Double click or Enter on a row: the fixture edit dialog.
    bool ActivateRow(int row) override;

private:
    // The steps after every applied cell edit.
    void FinishCellEdit(const std::vector<std::string>& workingUuids);
    void EditModelFileCells(const std::vector<int>& workingRows);
    void EditModeCells(int clickedRow, const std::vector<int>& workingRows);
    bool EditChannelCells(int clickedRow, const std::vector<int>& workingRows);
    bool EditTextPromptCells(int clickedRow, int column, const std::vector<int>& workingRows);
};
