#pragma once
// The "Objects" page of the "Data Views" notebook: one row per scene object
// (name, layer, model file, position and angles, primitives shown through
// their preview files), right-click edits per column ("++", "--" and ranges)
// written back as one "edit scene object" step, and the geometry editor of
// an activated row.

#include <string>
#include <vector>

#include "core/tables/object_table_edit.h"
#include "core/tables/object_table_rows.h"
#include "gui/tables/item_table_panel.h"

class ColorfulDataViewListStore;
class SceneObjectTablePanel;

namespace gui {

// The scene-object table as the generic panel takes it.
struct SceneObjectTable {
    using Row = core::SceneObjectTableRow;
    using Panel = SceneObjectTablePanel;
    using EditService = SceneObjectTableEditService;
    static constexpr SceneItemKind kItemKind = SceneItemKind::SceneObject;
    static constexpr int kColumnCount = object_table::kColumnCount;
    static constexpr unsigned int kPosXColumn = object_table::kPosX;
    static constexpr const char* kDeleteStep = "delete scene object";
    static constexpr scene_views::SceneChanges kAlsoReloadOn = 0;
    // An object's model may have changed: the plans draw their symbols anew,
    // and the layout page renders its plan images again.
    static constexpr scene_views::SceneChanges kWrittenChanges =
        scene_views::kSceneObjectsChanged | scene_views::kSymbolsChanged;

    // Lengths only: objects carry no weight.
    static std::vector<std::string> Titles(UnitSystem distance, UnitSystem /*weight*/) {
        return BuildSceneObjectColumnNames(distance);
    }
    static void AppendColumns(ColorfulDataViewListStore& store, wxDataViewListCtrl* control,
                              const std::vector<wxString>& titles);
    // The objects in row order (layer as shown, then name), written over
    // the records of the last reload (a reload of a table of the same size
    // allocates almost nothing).
    static void FillRows(std::vector<Row>& rows, MvrScene& scene, UnitSystem distance, UnitSystem weight);
    static void MarkRows(ColorfulDataViewListStore&, const std::vector<Row>&, const MvrScene&) {}
    static auto& Items(MvrScene& scene) { return scene.sceneObjects; }
};

}  // namespace gui

extern template class gui::ItemTablePanel<gui::SceneObjectTable>;

class SceneObjectTablePanel : public gui::ItemTablePanel<gui::SceneObjectTable> {
public:
    SceneObjectTablePanel(wxWindow* parent, IGuiConfigServices* services) : ItemTablePanel(parent, services) {}

    void EditColumn(int clickedRow, int column) override;
    // The geometry editor of a row; on a change the object becomes the
    // selection and one notice says so (the table reloads on it).
    void EditGeometryOfRow(int row);

protected:
    // Double click or Enter on a row: the geometry editor.
    bool ActivateRow(int row) override;
};
