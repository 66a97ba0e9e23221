#pragma once
// Least form of the 2D render-options panel: it records the calls the main
// window makes. With it, the settings of the registered 2D viewer as one
// value, read and applied.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/panel.h>

#include "gui/standins/standin_calls.h"
#include "viewer2d/viewer2d_settings.h"
#include "viewer2d/viewer2dpanel/viewer2d_panel.h"

class ConfigManager;

class Viewer2DRenderPanel : public wxPanel {
public:
    explicit Viewer2DRenderPanel(wxWindow* parent);
    ~Viewer2DRenderPanel() override;

    static Viewer2DRenderPanel* Instance();
    static void SetInstance(Viewer2DRenderPanel* panel);

    void LoadFromConfig();
    // Clamped to 0..2; stored as "view2d_view" and applied to the registered
    // 2D viewer.
    void SetView(int view);
    // The selection changed in a viewer: the options that follow the
    // selected fixtures are read again.
    void RefreshSelectionProfile();

    standin::CallLog calls;
};

namespace viewer2d {

// The settings of the configuration with the panel's view (the
// configuration's view without a panel).
Viewer2DSettings CaptureViewer2DSettings(const Viewer2DPanel* panel, const ConfigManager& config);
// Writes the settings into the configuration and, with applyToPanels, into
// the given viewer (its view, a scene sync and a repaint) and render options.
void ApplyViewer2DSettings(Viewer2DPanel* panel, Viewer2DRenderPanel* renderPanel, ConfigManager& config,
                           const Viewer2DSettings& settings, bool writeViewToConfig, bool applyToPanels);

}  // namespace viewer2d
