#pragma once
// The "Hoists" page of the "Data Views" notebook: one row per scene support
// in nineteen unit-aware columns with the effective motor, function,
// capacity and weight, a red Load cell (with its tooltip) near or over
// capacity, right-click edits per column ("++", "--" and ranges) written back
// as one "edit support" step.

#include <string>
#include <vector>

#include "core/tables/hoist_table_edit.h"
#include "core/tables/hoist_table_rows.h"
#include "gui/tables/item_table_panel.h"

class ColorfulDataViewListStore;
class HoistTablePanel;

namespace gui {

// The hoist table as the generic panel takes it.
struct HoistTable {
    using Row = core::HoistTableRow;
    using Panel = HoistTablePanel;
    using EditService = HoistTableEditService;
    static constexpr SceneItemKind kItemKind = SceneItemKind::Support;
    static constexpr int kColumnCount = hoist_table::kColumnCount;
    static constexpr unsigned int kPosXColumn = hoist_table::kPosX;
    static constexpr const char* kDeleteStep = "delete support";
    // The loads, motors and weights come from the fixtures and trusses too.
    static constexpr scene_views::SceneChanges kAlsoReloadOn =
        scene_views::kFixturesChanged | scene_views::kTrussesChanged;
    static constexpr scene_views::SceneChanges kWrittenChanges = scene_views::kSupportsChanged;

    static std::vector<std::string> Titles(UnitSystem distance, UnitSystem weight) {
        return BuildHoistColumnNames(distance, weight);
    }
    // Every cell is text (the running number too: the renderers take
    // strings).
    static void AppendColumns(ColorfulDataViewListStore& store, wxDataViewListCtrl* control,
                              const std::vector<wxString>& titles);
    // The supports in row order (layer, hanging position, name), their
    // value sources normalised in the scene on the way, numbered from 1.
    static void FillRows(std::vector<Row>& rows, MvrScene& scene, UnitSystem distance, UnitSystem weight);
    // Red Load cells of hoists near or over capacity.
    static void MarkRows(ColorfulDataViewListStore& store, const std::vector<Row>& rows, const MvrScene& scene);
    static auto& Items(MvrScene& scene) { return scene.supports; }
};

}  // namespace gui

extern template class gui::ItemTablePanel<gui::HoistTable>;

class HoistTablePanel : public gui::ItemTablePanel<gui::HoistTable> {
public:
    HoistTablePanel(wxWindow* parent, IGuiConfigServices* services) : ItemTablePanel(parent, services) {}

    void EditColumn(int clickedRow, int column) override;
    // The tooltip for a point of the control.
    void UpdateHoverTooltip(const wxPoint& position);

protected:
    void OnPointerMoved(const wxPoint& position) override { UpdateHoverTooltip(position); }
};

// The Dummy Preset choices: an empty entry, then every profile's display
// name in file order.
std::vector<std::string> BuildDummyPresetChoices();
