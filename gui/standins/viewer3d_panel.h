#pragma once
// Least form of the 3D viewport: an OpenGL canvas that draws the scene
// through its renderer core from a fixed orbit camera's numbers and records
// the calls the main window makes. The core's resources follow the scene;
// the fixture under the pointer is hovered and carries its label.

#include <GL/glew.h>

#include <memory>
#include <vector>

#include <wx/glcanvas.h>

#include "core/scene/scene_view_refresh.h"
#include "gui/standins/standin_calls.h"

class Viewer3DController;

class Viewer3DPanel : public wxGLCanvas, public SceneViewer3DView {
public:
    explicit Viewer3DPanel(wxWindow* parent);
    ~Viewer3DPanel() override;

    static Viewer3DPanel* Instance();
    static void SetInstance(Viewer3DPanel* panel);

    // Reads "camera_yaw", "camera_pitch", "camera_distance" and
    // "camera_target_x/y/z".
    void LoadCameraFromConfig();
    // Brings the renderer's resources up to date with the scene (models and
    // GDTF geometry read once, missing files reported once) and repaints.
    void UpdateScene() override;
    void StopRefreshThread();
    // False when the scene holds nothing to frame.
    bool ZoomToFit();
    // 0 top (yaw 0, pitch 89), 1 front (0, 0), 2 side (-90, 0); others: nothing.
    void SetViewPreset(int index);
    // Yaw 45, pitch 30, distance 15, target at the origin.
    bool ResetCamera();

    void SetSelectedUuids(const std::vector<std::string>& uuids) override;
    // Hands the renderer a colour for a key (a layer name): "#RRGGBB" is
    // kept, any other text removes the key.
    void SetItemColorOverride(const std::string& key, const std::string& colorText);
    void RefreshView() override;

    float yaw = 45.0f;
    float pitch = 30.0f;
    float distance = 15.0f;
    float target[3] = {0.0f, 0.0f, 0.0f};
    standin::CallLog calls;

    Viewer3DController& GetController() { return *controller_; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnMouseLeave(wxMouseEvent& event);
    // Makes the context current (creating it on first use); false when the
    // canvas is not on screen or the context is not usable.
    bool MakeContextCurrent();

    bool resourcesDirty_ = true;
    // The pointer in window pixels while it is over the canvas: each frame
    // picks the fixture under it and labels it.
    bool pointerInside_ = false;
    int pointerX_ = 0;
    int pointerY_ = 0;

    wxGLContext* context_ = nullptr;
    std::unique_ptr<Viewer3DController> controller_;
};
