#pragma once
// The 2D settings of a viewer and the configuration as one value, read,
// applied and turned into a layout 2D view element; and the scope that
// applies settings for a capture or a layout view edit and puts the
// user's settings back exactly once.

#include "gui/viewer2d/viewer2d_panel.h"  // GL headers come first

#include <wx/weakref.h>

#include "core/layouts/layout_types.h"
#include "viewer2d/viewer2d_settings.h"
#include "gui/viewer2d/viewer2d_render_panel.h"

class ConfigManager;

namespace viewer2d {

// The settings of the configuration with the panel's view (the
// configuration's view without a panel).
Viewer2DSettings CaptureViewer2DSettings(const Viewer2DPanel* panel, const ConfigManager& config);
// Writes the settings into the configuration and, with applyToPanels, into
// the given viewer (its view, a scene sync and a repaint) and render options.
void ApplyViewer2DSettings(Viewer2DPanel* panel, Viewer2DRenderPanel* renderPanel, ConfigManager& config,
                           const Viewer2DSettings& settings, bool writeViewToConfig, bool applyToPanels);
// The panel's settings as a layout element in the frame; a frame side below
// 1 takes the panel's size for both sides.
layouts::Layout2DViewDefinition CaptureLayout2DViewDefinition(const Viewer2DPanel* panel, const ConfigManager& config,
                                                              const layouts::LayoutFrame& frame);

// A layout view whose camera was never set (no viewport size, as the views
// of a default layout or a template have) shows the whole drawn plan: the
// panel, already showing the view's settings, frames every item at the
// capture's size. A view with a camera of its own keeps it.
void FrameDefaultLayoutView(Viewer2DPanel& panel, const layouts::Layout2DViewDefinition& view, int width, int height);

// Applies settings to a target viewer (and its render options) on
// construction, having captured those of the source viewer (else the
// target); Restore, or the destructor, writes the captured settings back
// once, to the source panels while they live, else to the registered ones.
// Its own writes leave the project's modified state alone. Hold it in a
// shared pointer for as long as the capture or edit lasts.
class ScopedViewer2DState {
public:
    ScopedViewer2DState(Viewer2DPanel* target, Viewer2DRenderPanel* targetRenderPanel, ConfigManager& config,
                        const Viewer2DSettings& settings, Viewer2DPanel* sourcePanel,
                        Viewer2DRenderPanel* sourceRenderPanel, bool writeViewToConfig);
    ~ScopedViewer2DState();
    ScopedViewer2DState(const ScopedViewer2DState&) = delete;
    ScopedViewer2DState& operator=(const ScopedViewer2DState&) = delete;

    void Restore();
    bool IsRestored() const { return restored_; }
    const Viewer2DSettings& GetCapturedSettings() const { return captured_; }

private:
    ConfigManager* config_;
    wxWeakRef<Viewer2DPanel> target_;
    wxWeakRef<Viewer2DRenderPanel> targetRenderPanel_;
    wxWeakRef<Viewer2DPanel> sourcePanel_;
    wxWeakRef<Viewer2DRenderPanel> sourceRenderPanel_;
    Viewer2DSettings captured_;
    bool restored_ = false;
    bool writeViewToConfig_;
};

}  // namespace viewer2d
