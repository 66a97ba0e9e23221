#pragma once
// The "Hoists" page of the "Data Views" notebook: one row per scene support
// in nineteen unit-aware columns with the effective motor, function,
// capacity and weight, a red Load cell (with its tooltip) near or over
// capacity, right-click edits per column ("++", "--" and ranges) written back
// as one "edit support" step.

#include <string>
#include <vector>

#include "core/tables/hoist_table_rows.h"
#include "gui/tables/scene_table_panel.h"

struct TablePositionUpdate;

class HoistTablePanel : public SceneTablePanel {
public:
    HoistTablePanel(wxWindow* parent, IGuiConfigServices* services);
    ~HoistTablePanel() override;

    static HoistTablePanel* Instance();
    static void SetInstance(HoistTablePanel* panel);

    // Rebuilds every row from the scene (normalising the supports' sources);
    // the selection is empty afterwards.
    void ReloadData() override;
    // Writes the edited cells into the scene (one "edit support" step),
    // offers to recalculate hoist loads for changed weights and says once
    // that the hoists changed. The flag is taken for symmetry with the other
    // tables; nothing is logged.
    void ApplyEdits(bool logToConsole);
    // Writes the texts of Pos X, Pos Y and Pos Z of the listed rows; the
    // scene is not touched.
    void UpdatePositionCells(const std::vector<TablePositionUpdate>& updates) override;
    // Deletes the supports of the selected rows.
    void DeleteSelected(bool pushUndo);
    void EditColumn(int clickedRow, int column) override;
    // The tooltip for a point of the control.
    void UpdateHoverTooltip(const wxPoint& position);
    const std::string& GetTooltipText() const { return tooltip_; }

    const std::vector<HoistRowTexts>& GetShownRows() const { return shownRows_; }
    const std::vector<std::string>& GetColumnNames() const { return columnNames_; }

protected:
    // Also the fixtures and trusses: the loads and motors come from them.
    scene_views::SceneChanges ReloadChanges() const override;
    void ReorderExtraRowData(const std::vector<size_t>& previousIndexOfRow) override;
    void OnPointerMoved(const wxPoint& position) override { UpdateHoverTooltip(position); }
    void OnPointerLeft() override;

private:
    void SetupColumns();
    void RewriteHeaders();
    void SetTooltipText(const std::string& text);

    std::vector<std::string> columnNames_;
    std::vector<HoistRowTexts> shownRows_;
    std::string tooltip_;
};

// The Dummy Preset choices: an empty entry, then every profile's display
// name in file order.
std::vector<std::string> BuildDummyPresetChoices();
