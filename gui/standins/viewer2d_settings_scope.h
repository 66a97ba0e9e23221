#pragma once
// Least forms of the conversions between the 2D viewer's settings and a
// layout 2D view element, and of the scope that applies a 2D view's settings
// to a viewer and puts the earlier ones back exactly once. The 2D settings
// scope of the render-options panel replaces them.

#include <optional>

#include <wx/weakref.h>

#include "core/layouts/layout_types.h"
#include "gui/standins/viewer2d_panel.h"
#include "viewer2d/viewer2d_settings.h"

class ConfigManager;

namespace viewer2d {

// The settings a 2D view element describes, field by field.
Viewer2DSettings MakeViewer2DSettings(const layouts::Layout2DViewDefinition& view);
// An element (id 0, zIndex 0) of the settings in the frame; the camera's
// viewport size is the settings' when set, else the frame's.
layouts::Layout2DViewDefinition MakeLayout2DViewDefinition(const Viewer2DSettings& settings,
                                                           const layouts::LayoutFrame& frame);
// The element the viewer shows now, in the frame; a frame of size 0 takes
// the viewer's size.
layouts::Layout2DViewDefinition CaptureLayout2DViewDefinition(const Viewer2DPanel* viewer,
                                                              const ConfigManager& config,
                                                              const layouts::LayoutFrame& frame);

// Applies settings to the target panels and the configuration; Restore (or
// the end of the scope) puts back what the source panels and the
// configuration showed before, once.
class ScopedViewer2DState {
public:
    ScopedViewer2DState(Viewer2DPanel* target, Viewer2DRenderPanel* targetOptions, ConfigManager& config,
                        const Viewer2DSettings& settings, Viewer2DPanel* source, Viewer2DRenderPanel* sourceOptions,
                        bool writeViewToConfig);
    ~ScopedViewer2DState();
    ScopedViewer2DState(const ScopedViewer2DState&) = delete;
    ScopedViewer2DState& operator=(const ScopedViewer2DState&) = delete;

    void Restore();

private:
    wxWeakRef<Viewer2DPanel> source_;
    wxWeakRef<Viewer2DRenderPanel> sourceOptions_;
    ConfigManager& config_;
    Viewer2DSettings previous_;
    bool writeViewToConfig_;
    bool restored_ = false;
};

}  // namespace viewer2d
