/*
 * Declares three panes that take note of refresh requests instead of carrying them out. Others
 * reach a pane through the static slot of its class, which is a plain pointer and doesn't own the
 * pane. The slot is null until SetInstance is called, so callers must check what Instance returns.
 */
#pragma once
// Least forms of the layers, summary and rigging panes: instance slots and
// the reload operations the main window calls, recorded by name.

#include <wx/panel.h>

#include "gui/standins/standin_calls.h"

class ConfigManager;

class LayerPanel : public wxPanel {
public:
    LayerPanel(wxWindow* parent, bool withButtons, ConfigManager* config);
    ~LayerPanel() override;
    static LayerPanel* Instance();
    static void SetInstance(LayerPanel* panel);

    void ReloadLayers();

    bool HasButtons() const { return withButtons_; }
    standin::CallLog calls;

private:
    // Only reported by HasButtons; the constructor builds no buttons from it.
    bool withButtons_;
};

class SummaryPanel : public wxPanel {
public:
    SummaryPanel(wxWindow* parent, ConfigManager* config, ConfigManager* sceneConfig);
    ~SummaryPanel() override;
    static SummaryPanel* Instance();
    static void SetInstance(SummaryPanel* panel);

    void ShowFixtureSummary();
    void ShowTrussSummary();
    void ShowHoistSummary();
    void ShowObjectSummary();

    standin::CallLog calls;
};

class RiggingPanel : public wxPanel {
public:
    explicit RiggingPanel(wxWindow* parent);
    ~RiggingPanel() override;
    static RiggingPanel* Instance();
    static void SetInstance(RiggingPanel* panel);

    void RefreshData();

    standin::CallLog calls;
};
