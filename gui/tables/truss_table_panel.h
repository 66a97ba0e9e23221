#pragma once
// The "Trusses" page of the "Data Views" notebook: one row per scene truss
// in sixteen unit-aware columns (name, layer, model file, hanging position,
// placement, type data, sizes and weight), right-click edits per column
// ("++", "--" and ranges, a truss file that fills its type data) written
// back as one "edit truss" step, sizes passed on within a type, the console
// told and hoist loads offered for recalculation.

#include <string>
#include <vector>

#include "core/tables/truss_table_rows.h"
#include "gui/tables/scene_table_panel.h"

struct TablePositionUpdate;

class TrussTablePanel : public SceneTablePanel {
public:
    TrussTablePanel(wxWindow* parent, IGuiConfigServices* services);
    ~TrussTablePanel() override;

    static TrussTablePanel* Instance();
    static void SetInstance(TrussTablePanel* panel);

    // Rebuilds every row from the scene; the selection is empty afterwards.
    void ReloadData() override;
    // Writes the edited cells into the scene (one "edit truss" step), passes
    // changed sizes on within each type, logs the change when asked, offers
    // to recalculate hoist loads for changed weights and says once what
    // changed (trusses, and hoists when their loads were recalculated).
    void ApplyEdits(bool logToConsole);
    // Writes the texts of Pos X, Pos Y and Pos Z of the listed rows; the
    // scene is not touched.
    void UpdatePositionCells(const std::vector<TablePositionUpdate>& updates) override;
    // Deletes the trusses of the selected rows.
    void DeleteSelected(bool pushUndo);
    void EditColumn(int clickedRow, int column) override;

    const std::vector<TrussRowTexts>& GetShownRows() const { return shownRows_; }
    const std::vector<std::string>& GetRowModelPaths() const { return rowModelPaths_; }
    const std::vector<std::string>& GetRowSymbolPaths() const { return rowSymbolPaths_; }
    const std::vector<std::string>& GetColumnNames() const { return columnNames_; }

protected:
    void ReorderExtraRowData(const std::vector<size_t>& previousIndexOfRow) override;

private:
    void SetupColumns();
    void RewriteHeaders();
    // The truss file edit: paths and file name for the targets, and the type
    // data of a truss GDTF or ".gtruss" for them and the rows of their old
    // model. False when cancelled.
    bool EditTrussFile(int clickedRow, const EditTargets& edit);
    void WriteTypeCells(int row, const Truss& truss);

    std::vector<std::string> columnNames_;
    std::vector<TrussRowTexts> shownRows_;
    std::vector<std::string> rowModelPaths_;
    std::vector<std::string> rowSymbolPaths_;
};
