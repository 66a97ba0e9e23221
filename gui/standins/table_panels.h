#pragma once
// Least forms of the data pages not built yet (trusses and scene objects):
// each registers itself in its class's slot and in the scene view slots,
// records the calls made on it, and keeps the UUIDs it was told to select
// (those of its kind that the scene holds) so that it can delete them.

#include <string>
#include <vector>

#include <wx/panel.h>

#include "core/scene/scene_view_refresh.h"
#include "gui/standins/standin_calls.h"

class IGuiConfigServices;

class SceneTablePanelStandin : public wxPanel, public SceneTableView {
public:
    SceneTablePanelStandin(wxWindow* parent, IGuiConfigServices* services, SceneItemKind kind);

    // Forgets the selected rows.
    void ReloadData() override;
    void SelectByUuids(const std::vector<std::string>& uuids, bool emitEvents) override;
    std::vector<std::string> GetSelectedUuids() const { return selected_; }
    // Removes the selected items of its kind from the scene and from the
    // selection lists (after one undo step of its own with the flag).
    void DeleteSelected(bool pushUndo);
    // Writes pending edits into the scene; the least form has none.
    void ApplyEdits(bool logToConsole);

    IGuiConfigServices* GetServices() const { return services_; }
    SceneItemKind GetKind() const { return kind_; }
    standin::CallLog calls;

private:
    IGuiConfigServices& Services() const;

    IGuiConfigServices* services_;
    SceneItemKind kind_;
    std::vector<std::string> selected_;
};

#define CORVALUME_STANDIN_TABLE(ClassName)                                         \
    class ClassName : public SceneTablePanelStandin {                              \
    public:                                                                         \
        ClassName(wxWindow* parent, IGuiConfigServices* services);                  \
        ~ClassName() override;                                                      \
        static ClassName* Instance();                                               \
        static void SetInstance(ClassName* panel);                                  \
    }

CORVALUME_STANDIN_TABLE(TrussTablePanel);
CORVALUME_STANDIN_TABLE(SceneObjectTablePanel);

#undef CORVALUME_STANDIN_TABLE
