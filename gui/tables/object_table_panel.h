#pragma once
// The "Objects" page of the "Data Views" notebook: one row per scene object
// (name, layer, model file, position and angles, primitives shown through
// their preview files), right-click edits per column ("++", "--" and ranges)
// written back as one "edit scene object" step, and the geometry editor of
// an activated row.

#include <string>
#include <vector>

#include "core/tables/object_table_rows.h"
#include "gui/tables/scene_table_panel.h"

struct TablePositionUpdate;

class SceneObjectTablePanel : public SceneTablePanel {
public:
    SceneObjectTablePanel(wxWindow* parent, IGuiConfigServices* services);
    ~SceneObjectTablePanel() override;

    static SceneObjectTablePanel* Instance();
    static void SetInstance(SceneObjectTablePanel* panel);

    // Rebuilds every row from the scene; the selection is empty afterwards.
    void ReloadData() override;
    // Writes the edited cells into the scene (one "edit scene object" step)
    // and, when anything changed, says once that the objects (and so their
    // plan symbols) changed. The flag is taken for symmetry with the other
    // tables; nothing is logged.
    void ApplyEdits(bool logToConsole);
    // Writes the texts of Pos X, Pos Y and Pos Z of the listed rows; the
    // scene is not touched.
    void UpdatePositionCells(const std::vector<TablePositionUpdate>& updates) override;
    // Deletes the objects of the selected rows.
    void DeleteSelected(bool pushUndo);
    void EditColumn(int clickedRow, int column) override;
    // The geometry editor of a row; on a change the object becomes the
    // selection and one notice says so (the table reloads on it).
    void EditGeometryOfRow(int row);

    const std::vector<SceneObjectRowTexts>& GetShownRows() const { return shownRows_; }
    const std::vector<std::string>& GetRowModelPaths() const { return rowModelPaths_; }
    const std::vector<std::string>& GetColumnNames() const { return columnNames_; }

protected:
    void ReorderExtraRowData(const std::vector<size_t>& previousIndexOfRow) override;

private:
    void SetupColumns();
    void RewriteHeaders();
    void OnItemActivated(wxDataViewEvent& event);

    std::vector<std::string> columnNames_;
    std::vector<SceneObjectRowTexts> shownRows_;
    std::vector<std::string> rowModelPaths_;
};
