#pragma once
// Least forms of the data pages not built yet (trusses and scene objects):
// each registers itself in its class's slot and in the scene view slots, and
// records the calls made on it.

#include <string>
#include <vector>

#include <wx/panel.h>

#include "core/scene/scene_view_refresh.h"
#include "gui/standins/standin_calls.h"

class IGuiConfigServices;

class SceneTablePanelStandin : public wxPanel, public SceneTableView {
public:
    SceneTablePanelStandin(wxWindow* parent, IGuiConfigServices* services);

    void ReloadData() override;
    void SelectByUuids(const std::vector<std::string>& uuids, bool emitEvents) override;
    // Writes pending edits into the scene; the least form has none.
    void ApplyEdits(bool logToConsole);

    IGuiConfigServices* GetServices() const { return services_; }
    standin::CallLog calls;

private:
    IGuiConfigServices* services_;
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
