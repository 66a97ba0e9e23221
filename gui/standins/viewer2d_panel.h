#pragma once
// Least forms of the 2D plan viewer, its render-options panel and the hidden
// offscreen renderer: they keep the view state the main window reads and
// record the calls it makes.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/panel.h>

#include "core/scene/scene_view_refresh.h"
#include "gui/standins/standin_calls.h"
#include "viewer2d/viewer2d_settings.h"

class ConfigManager;

struct Viewer2DCursorPosition {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

class Viewer2DPanel : public wxPanel, public SceneViewer2DView {
public:
    Viewer2DPanel(wxWindow* parent, bool offscreen, bool persistViewState, bool interactive);
    ~Viewer2DPanel() override;

    static Viewer2DPanel* Instance();
    static void SetInstance(Viewer2DPanel* panel);

    void LoadViewState();
    void SaveViewState();
    Viewer2DViewState GetViewState() const;
    // Offsets, zoom and view (not the size).
    void SetViewState(const Viewer2DViewState& state);
    void SetView(int view);
    // False when the scene holds nothing to frame.
    bool ZoomToFit();
    void SyncSelectionFromScene(bool sceneChanged);
    // The display colour of a layer ("#RRGGBB"); any other text removes it.
    void SetLayerColor(const std::string& layer, const std::string& colorText);
    // The layer colours set so far.
    const std::map<std::string, std::string>& GetLayerColors() const { return layerColors_; }
    void ClearSymbolCache();
    void SetLayoutFrame(std::optional<float> aspectRatio, std::optional<wxSize> fixedSize);
    using CursorPositionCallback = std::function<void(const std::optional<Viewer2DCursorPosition>&)>;
    void SetCursorPositionCallback(CursorPositionCallback callback);
    void StartDragTableUpdateWorker();

    void SetSelectedUuids(const std::vector<std::string>& uuids) override;

    bool IsOffscreen() const { return offscreen_; }
    const CursorPositionCallback& GetCursorPositionCallback() const { return cursorCallback_; }

    standin::CallLog calls;

private:
    bool offscreen_;
    bool persistViewState_;
    Viewer2DViewState state_;
    CursorPositionCallback cursorCallback_;
    std::map<std::string, std::string> layerColors_;
};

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

    standin::CallLog calls;
};

// The hidden host of an offscreen 1600 x 900 2D viewer.
class Viewer2DOffscreenRenderer {
public:
    explicit Viewer2DOffscreenRenderer(wxWindow* parent);
    ~Viewer2DOffscreenRenderer();
    Viewer2DOffscreenRenderer(const Viewer2DOffscreenRenderer&) = delete;
    Viewer2DOffscreenRenderer& operator=(const Viewer2DOffscreenRenderer&) = delete;

    Viewer2DPanel* GetViewer() const { return viewer_; }

private:
    wxPanel* host_ = nullptr;
    Viewer2DPanel* viewer_ = nullptr;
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
