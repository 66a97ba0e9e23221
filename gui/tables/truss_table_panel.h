#pragma once
// The "Trusses" page of the "Data Views" notebook: one row per scene truss
// in sixteen unit-aware columns (name, layer, model file, hanging position,
// placement, type data, sizes and weight), right-click edits per column
// ("++", "--" and ranges, a truss file that fills its type data) written
// back as one "edit truss" step, sizes passed on within a type, the console
// told and hoist loads offered for recalculation.

#include <string>
#include <vector>

#include "core/tables/truss_table_edit.h"
#include "core/tables/truss_table_rows.h"
#include "gui/tables/item_table_panel.h"

class ColorfulDataViewListStore;
class TrussTablePanel;

namespace gui {

// The truss table as the generic panel takes it.
struct TrussTable {
    using Row = core::TrussTableRow;
    using Panel = TrussTablePanel;
    using EditService = TrussTableEditService;
    static constexpr SceneItemKind kItemKind = SceneItemKind::Truss;
    static constexpr int kColumnCount = truss_table::kColumnCount;
    static constexpr unsigned int kPosXColumn = truss_table::kPosX;
    static constexpr const char* kDeleteStep = "delete truss";
    static constexpr scene_views::SceneChanges kAlsoReloadOn = 0;
    static constexpr scene_views::SceneChanges kWrittenChanges = scene_views::kTrussesChanged;

    static std::vector<std::string> Titles(UnitSystem distance, UnitSystem weight) {
        return BuildTrussColumnNames(distance, weight);
    }
    static void AppendColumns(ColorfulDataViewListStore& store, wxDataViewListCtrl* control,
                              const std::vector<wxString>& titles);
    // The trusses in row order (layer, hanging position, name).
    static void FillRows(std::vector<Row>& rows, MvrScene& scene, UnitSystem distance, UnitSystem weight);
    static void MarkRows(ColorfulDataViewListStore&, const std::vector<Row>&, const MvrScene&) {}
    static auto& Items(MvrScene& scene) { return scene.trusses; }
};

}  // namespace gui

extern template class gui::ItemTablePanel<gui::TrussTable>;

class TrussTablePanel : public gui::ItemTablePanel<gui::TrussTable> {
public:
    TrussTablePanel(wxWindow* parent, IGuiConfigServices* services) : ItemTablePanel(parent, services) {}

    void EditColumn(int clickedRow, int column) override;

protected:
    // Rows that took their type's sizes show them.
    void ShowPropagatedRows(const std::vector<std::size_t>& rows) override;

private:
    // The truss file edit: paths and file name for the targets, and the type
    // data of a truss GDTF or ".gtruss" for them and the rows of their old
    // model. False when cancelled.
    bool EditTrussFile(int clickedRow, const EditTargets& edit);
    void WriteTypeCells(int row, const Truss& truss);
};
