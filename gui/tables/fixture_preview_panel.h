#pragma once
// The small turnable 3D view of a fixture type's model in the fixture edit
// dialog: the placed model parts of a GDTF file, or a 0.2 m cube when there
// is no model. Any mouse button turns it, the wheel zooms. It draws with
// its own context, only while it is shown.

#include <GL/glew.h>

#include <array>
#include <string>
#include <cstdint>
#include <vector>

#include <wx/glcanvas.h>

#include "viewer3d/camera/orbit_camera.h"
#include "viewer3d/gdtf_geometry.h"

class FixturePreviewPanel : public wxGLCanvas {
public:
    explicit FixturePreviewPanel(wxWindow* parent);
    ~FixturePreviewPanel() override;

    // Loads the model of the GDTF file (UTF-8 path) and frames it.
    void LoadModel(const std::string& gdtfPath);
    // Takes the parts as loaded (or not) and frames their box as the 3D
    // view frames a scene (`FitCameraToBox` with the canvas's shape; the
    // 0.2 m cube's box for a model without vertices); yaw and pitch stay.
    // Until the user turns or zooms, a new canvas size frames it again.
    void SetModel(std::vector<GdtfModelPart> parts, bool loaded);
    // Makes the own context current and sets up the fixed-function state;
    // false when the canvas is not shown.
    bool PrepareContext();
    // Draws one frame into the current context.
    void Render();

    const OrbitCamera& GetCamera() const { return camera_; }
    bool IsModelLoaded() const { return modelLoaded_; }
    const std::array<float, 3>& GetBoundsMin() const { return boundsMin_; }
    const std::array<float, 3>& GetBoundsMax() const { return boundsMax_; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMouseDown(wxMouseEvent& event);
    void OnMouseUp(wxMouseEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
    void EndDrag();
    void FrameModel();

    wxGLContext* context_ = nullptr;
    bool glewStarted_ = false;
    OrbitCamera camera_;
    std::vector<GdtfModelPart> parts_;
    // The outline edges of each part's mesh (index pairs,
    // `PreviewOutlineEdges`).
    std::vector<std::vector<std::uint32_t>> partEdges_;
    bool modelLoaded_ = false;
    std::array<float, 3> boundsMin_{-0.1f, -0.1f, -0.1f};
    std::array<float, 3> boundsMax_{0.1f, 0.1f, 0.1f};
    bool dragging_ = false;
    bool userMoved_ = false;
    wxPoint lastMouse_;
};

// The crease angle of the preview's outline: the body of a head, faceted
// every 10 to 20 degrees, shows as a smooth shape; its housing's corners as
// edges.
inline constexpr float kPreviewCreaseDegrees = 35.0f;

// Immediate-mode drawing of the preview: a mesh (vertices times the scale,
// face normals where the mesh has no full normal list, its outline edges in
// grey: index pairs, as `PreviewOutlineEdges` gives them), and an
// axis-aligned cube of the given edge centred at the origin.
void DrawPreviewMesh(const Mesh& mesh, float scale, const std::vector<std::uint32_t>& edges);
// The outline edges of a mesh (index pairs, smaller first): its borders and
// the edges where two faces meet at more than `creaseDegrees`, with corners
// at the same place counted as one vertex, so that a model written with a
// vertex list per face, or finely faceted round parts, show their outline
// rather than every triangle. Edges of three or more faces are never
// emitted.
std::vector<std::uint32_t> PreviewOutlineEdges(const Mesh& mesh, float creaseDegrees = kPreviewCreaseDegrees);
void DrawPreviewCube(float edge);
