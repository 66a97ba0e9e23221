#include "gui/standins/table_panels.h"

SceneTablePanelStandin::SceneTablePanelStandin(wxWindow* parent, IGuiConfigServices* services)
    : wxPanel(parent, wxID_ANY), services_(services) {}

void SceneTablePanelStandin::ReloadData() { calls.Record("ReloadData"); }

void SceneTablePanelStandin::SelectByUuids(const std::vector<std::string>&, bool) { calls.Record("SelectByUuids"); }

void SceneTablePanelStandin::ApplyEdits(bool logToConsole) {
    calls.Record(std::string("ApplyEdits ") + (logToConsole ? "true" : "false"));
}

#define CORVALUME_STANDIN_TABLE_IMPL(ClassName, Kind)                                                  \
    namespace {                                                                                        \
    ClassName* g##ClassName = nullptr;                                                                 \
    }                                                                                                  \
    ClassName::ClassName(wxWindow* parent, IGuiConfigServices* services)                               \
        : SceneTablePanelStandin(parent, services) {}                                                  \
    ClassName::~ClassName() {                                                                          \
        if (g##ClassName == this) {                                                                    \
            SetInstance(nullptr);                                                                      \
        }                                                                                              \
    }                                                                                                  \
    ClassName* ClassName::Instance() { return g##ClassName; }                                          \
    void ClassName::SetInstance(ClassName* panel) {                                                    \
        g##ClassName = panel;                                                                          \
        if (panel) {                                                                                   \
            scene_views::SetTableLookup(Kind, []() -> SceneTableView* { return g##ClassName; });      \
        } else {                                                                                       \
            scene_views::SetTableLookup(Kind, {});                                                     \
        }                                                                                              \
    }

CORVALUME_STANDIN_TABLE_IMPL(TrussTablePanel, SceneItemKind::Truss)
CORVALUME_STANDIN_TABLE_IMPL(SceneObjectTablePanel, SceneItemKind::SceneObject)
