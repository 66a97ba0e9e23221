/*
 * Draws the placed parts of a GDTF model, or a plain cube, with fixed-function OpenGL in a small
 * canvas. LoadModel reads the file and passes the result to SetModel, which prepares outlines and
 * bounds once, so that Render only walks finished lists. Painting goes through PrepareContext,
 * which must succeed before Render issues any GL call. The mouse handlers change only the camera
 * and ask for a repaint. They also set userMoved_, which stops a resize from framing the model
 * again until another model is set.
 */
#include "gui/tables/fixture_preview_panel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include <GL/glu.h>
#include <wx/dcclient.h>

#include "viewer3d/camera/camera_fit.h"
#include "viewer3d/renderer/mesh_gpu.h"

namespace {

// The triangles with every corner replaced by the first vertex at the same
// place: a model written with a vertex list per face then shares its edges,
// so that only borders and creases are outline edges, not every triangle's.
std::vector<std::uint32_t> SharedCornerIndices(const Mesh& mesh) {
    // Both lists are indexed by vertex, so places[index] names the vertex that stands for this
    // corner. An index beyond the vertices keeps its value.
    const std::vector<std::uint32_t> places = CornersByPlace(mesh.vertices);
    std::vector<std::uint32_t> indices = mesh.indices;
    for (std::uint32_t& index : indices) {
        if (index < places.size())
            index = places[index];
    }
    return indices;
}

}  // namespace

// The edges index the mesh's own vertex list, not a merged copy, so DrawPreviewMesh can look them
// up in mesh.vertices directly.
std::vector<std::uint32_t> PreviewOutlineEdges(const Mesh& mesh, float creaseDegrees) {
    OutlineEdgeRule rule;
    rule.creaseDegrees = creaseDegrees;
    // Faces of a model written face by face may wind either way.
    rule.eitherWinding = true;
    return ExtractOutlineEdges(mesh.vertices, SharedCornerIndices(mesh), rule);
}

FixturePreviewPanel::FixturePreviewPanel(wxWindow* parent)
    : wxGLCanvas(parent, wxID_ANY, nullptr, wxDefaultPosition, wxSize(200, 200), wxFULL_REPAINT_ON_RESIZE, "GLCanvas") {
    // The paint handler fills the whole canvas, so the system must not erase the background first,
    // which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    context_ = new wxGLContext(this);
    camera_.SetOrientation(45.0f, 30.0f);
    camera_.SetDistance(0.6f);
    Bind(wxEVT_PAINT, &FixturePreviewPanel::OnPaint, this);
    Bind(wxEVT_SIZE, &FixturePreviewPanel::OnSize, this);
    for (auto type : {wxEVT_LEFT_DOWN, wxEVT_MIDDLE_DOWN, wxEVT_RIGHT_DOWN}) {
        Bind(type, &FixturePreviewPanel::OnMouseDown, this);
    }
    for (auto type : {wxEVT_LEFT_UP, wxEVT_MIDDLE_UP, wxEVT_RIGHT_UP}) {
        Bind(type, &FixturePreviewPanel::OnMouseUp, this);
    }
    Bind(wxEVT_MOTION, &FixturePreviewPanel::OnMouseMove, this);
    Bind(wxEVT_MOUSEWHEEL, &FixturePreviewPanel::OnMouseWheel, this);
    // A window that captures the mouse has to handle the loss of the capture, or wxWidgets raises
    // an assertion.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &FixturePreviewPanel::OnMouseCaptureLost, this);
}

FixturePreviewPanel::~FixturePreviewPanel() {
    // The capture has to be given back before the window goes away. The context is owned here
    // through a raw pointer and deleted afterwards.
    if (HasCapture())
        ReleaseMouse();
    delete context_;
}

// An empty path, a failed read and an exception all end in SetModel with loaded false, which shows
// the cube.
void FixturePreviewPanel::LoadModel(const std::string& gdtfPath) {
    std::vector<GdtfModelPart> parts;
    bool loaded = false;
    if (!gdtfPath.empty()) {
        try {
            std::string error;
            loaded = LoadGdtfGeometry(gdtfPath, parts, &error);
        } catch (const std::exception&) {
            // The exception may have come after some parts were read, so the partial list is
            // dropped.
            loaded = false;
            parts.clear();
        }
    }
    SetModel(std::move(parts), loaded);
}

void FixturePreviewPanel::SetModel(std::vector<GdtfModelPart> parts, bool loaded) {
    parts_ = std::move(parts);
    modelLoaded_ = loaded;
    if (!loaded)
        parts_.clear();
    // Kept parallel to parts_: a part without a mesh still gets an empty entry, so that index i
    // means the same part in both lists.
    partEdges_.clear();
    for (const GdtfModelPart& part : parts_) {
        // Turned outward once, as the 3D view does, so that the lit side of
        // every face is the outer one.
        if (part.mesh && !part.mesh->windingChecked)
            FixMeshWinding(*part.mesh);
        partEdges_.push_back(part.mesh ? PreviewOutlineEdges(*part.mesh) : std::vector<std::uint32_t>{});
    }
    if (modelLoaded_) {
        // Starts as an inverted box that the first vertex collapses onto itself. If no vertex
        // follows, low stays above high, which is how FrameModel recognises an empty model.
        boundsMin_ = {FLT_MAX, FLT_MAX, FLT_MAX};
        boundsMax_ = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (const GdtfModelPart& part : parts_) {
            const Matrix& m = part.worldMatrix;
            if (!part.mesh)
                continue;
            const std::vector<float>& v = part.mesh->vertices;
            for (size_t i = 0; i + 2 < v.size(); i += 3) {
                // The same 0.001 scale and matrix as in Render, so the box matches what is drawn.
                // With an unrotated part at o = 1, a coordinate of 500 becomes 0.5 and lands at
                // 1.5.
                const float x = v[i] * 0.001f;
                const float y = v[i + 1] * 0.001f;
                const float z = v[i + 2] * 0.001f;
                for (int axis = 0; axis < 3; ++axis) {
                    const float p = x * m.u[axis] + y * m.v[axis] + z * m.w[axis] + m.o[axis];
                    boundsMin_[axis] = std::min(boundsMin_[axis], p);
                    boundsMax_[axis] = std::max(boundsMax_[axis], p);
                }
            }
        }
    } else {
        boundsMin_ = {-0.1f, -0.1f, -0.1f};
        boundsMax_ = {0.1f, 0.1f, 0.1f};
    }
    // A new model is framed afresh even if the user had turned the previous one, and follows
    // resizes again.
    userMoved_ = false;
    FrameModel();
    Refresh();
}

void FixturePreviewPanel::FrameModel() {
    // A model without vertices leaves an empty box: the 0.2 m cube's box at
    // the origin is framed instead.
    std::array<float, 3> low = boundsMin_;
    std::array<float, 3> high = boundsMax_;
    if (!(low[0] <= high[0] && low[1] <= high[1] && low[2] <= high[2])) {
        low = {-0.1f, -0.1f, -0.1f};
        high = {0.1f, 0.1f, 0.1f};
    }
    // Before the canvas has a size, a square view.
    const wxSize size = GetClientSize();
    const bool sized = size.x > 0 && size.y > 0;
    FitCameraToBox(low, high, sized ? size.x : 1, sized ? size.y : 1, camera_);
}

bool FixturePreviewPanel::PrepareContext() {
    if (!IsShownOnScreen() || !context_)
        return false;
    if (!SetCurrent(*context_))
        return false;
    // GLEW looks up its entry points through the current context, so it can start only after
    // SetCurrent, and once is enough.
    if (!glewStarted_) {
        glewExperimental = GL_TRUE;
        (void)glewInit();
        glewStarted_ = true;
    }
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    // Lets glColor3f set the material, without which the colours set while drawing would have no
    // effect on lit faces.
    glEnable(GL_COLOR_MATERIAL);
    // Both sides of a face lit, as in the 3D view: an open or inward part
    // of a model shows its inside lit instead of black.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    // A part's matrix may scale, which would change the length of the normals and so the
    // brightness.
    glEnable(GL_NORMALIZE);
    glClearColor(0.08f, 0.08f, 0.08f, 1.0f);
    return true;
}

void FixturePreviewPanel::Render() {
    const wxSize size = GetClientSize();
    // A canvas without a size counts as one pixel, which keeps the aspect ratio from dividing by
    // zero.
    const int width = std::max(1, size.x);
    const int height = std::max(1, size.y);
    glViewport(0, 0, width, height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width) / height, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    camera_.Update(0.0f);
    camera_.Apply();
    const GLfloat position[] = {0.0f, 0.0f, 1.0f, 0.0f};
    const GLfloat diffuse[] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat ambient[] = {0.2f, 0.2f, 0.2f, 1.0f};
    // OpenGL transforms the position by the modelview matrix current at this call, so it has to
    // come after the camera is applied. The last component 0 makes it a direction rather than a
    // point.
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glColor3f(1.0f, 1.0f, 1.0f);
    if (modelLoaded_) {
        for (std::size_t i = 0; i < parts_.size(); ++i) {
            const GdtfModelPart& part = parts_[i];
            const Matrix& m = part.worldMatrix;
            // OpenGL reads the matrix column by column: the axes u, v and w, then the origin o.
            const GLfloat placement[16] = {m.u[0], m.u[1], m.u[2], 0.0f, m.v[0], m.v[1], m.v[2], 0.0f,
                                           m.w[0], m.w[1], m.w[2], 0.0f, m.o[0], m.o[1], m.o[2], 1.0f};
            if (!part.mesh)
                continue;
            glPushMatrix();
            glMultMatrixf(placement);
            static const std::vector<std::uint32_t> kNoEdges;
            // The scale applies to the vertices before the placement, so the origin in the matrix
            // is not scaled.
            DrawPreviewMesh(*part.mesh, 0.001f, i < partEdges_.size() ? partEdges_[i] : kNoEdges);
            glPopMatrix();
        }
    } else {
        DrawPreviewCube(0.2f);
    }
    glFlush();
}

void FixturePreviewPanel::OnPaint(wxPaintEvent&) {
    // A paint handler has to create the paint DC even when nothing is drawn, or the system keeps
    // sending paint events.
    wxPaintDC dc(this);
    if (!PrepareContext())
        return;
    Render();
    SwapBuffers();
}

void FixturePreviewPanel::OnSize(wxSizeEvent& event) {
    // The model stays framed in the new shape until the user turns or zooms.
    if (!userMoved_)
        FrameModel();
    Refresh();
    event.Skip();
}

void FixturePreviewPanel::OnMouseDown(wxMouseEvent& event) {
    SetFocus();
    dragging_ = true;
    lastMouse_ = event.GetPosition();
    // A second button pressed during a drag finds the mouse already captured. The capture keeps
    // motion coming when the pointer leaves the canvas.
    if (!HasCapture())
        CaptureMouse();
}

void FixturePreviewPanel::EndDrag() {
    dragging_ = false;
    if (HasCapture())
        ReleaseMouse();
}

// Turns the camera by half a unit per pixel since the last event, so 10 pixels give 5. Motion
// without a button held means the release was missed, and the drag ends.
void FixturePreviewPanel::OnMouseMove(wxMouseEvent& event) {
    if (!dragging_)
        return;
    if (event.LeftIsDown() || event.MiddleIsDown() || event.RightIsDown()) {
        const wxPoint position = event.GetPosition();
        camera_.Orbit(0.5f * static_cast<float>(position.x - lastMouse_.x),
                      0.5f * static_cast<float>(position.y - lastMouse_.y));
        userMoved_ = true;
        lastMouse_ = position;
        Refresh();
    } else {
        EndDrag();
    }
}

void FixturePreviewPanel::OnMouseUp(wxMouseEvent&) {
    if (dragging_)
        EndDrag();
}

void FixturePreviewPanel::OnMouseWheel(wxMouseEvent& event) {
    // One wheel notch is normally 120, so a rotation of 120 zooms by -1 and -240 by 2. A missing
    // delta falls back to 120 to avoid dividing by zero.
    const int delta = event.GetWheelDelta() > 0 ? event.GetWheelDelta() : 120;
    camera_.Zoom(-static_cast<float>(event.GetWheelRotation()) / static_cast<float>(delta));
    userMoved_ = true;
    Refresh();
}

// The capture is already gone, so ReleaseMouse must not be called here as EndDrag would.
void FixturePreviewPanel::OnMouseCaptureLost(wxMouseCaptureLostEvent&) { dragging_ = false; }

void DrawPreviewMesh(const Mesh& mesh, float scale, const std::vector<std::uint32_t>& edges) {
    const std::vector<float>& v = mesh.vertices;
    const size_t vertexCount = v.size() / 3;
    // Stored normals are used only if there is one for every vertex, since they are looked up by
    // vertex index.
    const bool vertexNormals = mesh.normals.size() >= v.size();
    struct Triangle {
        uint32_t index[3];
        float corner[3][3];
    };
    // Calls draw for every whole triangle whose indices lie within the
    // vertex list, with its corners scaled.
    auto eachTriangle = [&](const auto& draw) {
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            Triangle triangle{};
            bool inside = true;
            for (int k = 0; k < 3; ++k) {
                const uint32_t index = mesh.indices[t + k];
                inside = inside && index < vertexCount;
                // Stops before the corner is read, so a bad index never reaches the vertex list.
                if (!inside)
                    break;
                triangle.index[k] = index;
                for (int axis = 0; axis < 3; ++axis)
                    triangle.corner[k][axis] = v[3 * index + axis] * scale;
            }
            if (inside)
                draw(triangle);
        }
    };
    glBegin(GL_TRIANGLES);
    eachTriangle([&](const Triangle& tri) {
        const float* a = tri.corner[0];
        const float* b = tri.corner[1];
        const float* c = tri.corner[2];
        if (!vertexNormals) {
            const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            // The cross product of two edges points to the side from which the corners run
            // counterclockwise: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1).
            float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // A triangle without area has a zero normal, which cannot be divided by its length.
            if (length > 0.0f) {
                for (float& component : n)
                    component /= length;
            }
            glNormal3fv(n);
        }
        for (int k = 0; k < 3; ++k) {
            if (vertexNormals)
                glNormal3fv(&mesh.normals[3 * tri.index[k]]);
            glVertex3fv(tri.corner[k]);
        }
    });
    glEnd();
    // Lines carry no normals, so they are drawn unlit in plain grey. Lighting and white are
    // restored below for the next part.
    glDisable(GL_LIGHTING);
    glColor3f(0.3f, 0.3f, 0.3f);
    glBegin(GL_LINES);
    for (std::size_t e = 0; e + 1 < edges.size(); e += 2) {
        // The pair is skipped as a whole, because a single missing end would shift the pairing of
        // all later lines.
        if (edges[e] >= vertexCount || edges[e + 1] >= vertexCount)
            continue;
        for (const std::uint32_t index : {edges[e], edges[e + 1]}) {
            glVertex3f(v[3 * index] * scale, v[3 * index + 1] * scale, v[3 * index + 2] * scale);
        }
    }
    glEnd();
    glEnable(GL_LIGHTING);
    glColor3f(1.0f, 1.0f, 1.0f);
}

void DrawPreviewCube(float edge) {
    // Half the edge on either side of the origin: 0.2 gives corners at -0.1 and 0.1, the box
    // SetModel uses without a model. Every four vertices form one face, counterclockwise seen from
    // outside.
    const float h = edge * 0.5f;
    glBegin(GL_QUADS);
    // +Z, -Z, -X, +X, +Y, -Y
    glVertex3f(-h, -h, h);
    glVertex3f(h, -h, h);
    glVertex3f(h, h, h);
    glVertex3f(-h, h, h);
    glVertex3f(-h, -h, -h);
    glVertex3f(-h, h, -h);
    glVertex3f(h, h, -h);
    glVertex3f(h, -h, -h);
    glVertex3f(-h, -h, -h);
    glVertex3f(-h, -h, h);
    glVertex3f(-h, h, h);
    glVertex3f(-h, h, -h);
    glVertex3f(h, -h, -h);
    glVertex3f(h, h, -h);
    glVertex3f(h, h, h);
    glVertex3f(h, -h, h);
    glVertex3f(-h, h, -h);
    glVertex3f(-h, h, h);
    glVertex3f(h, h, h);
    glVertex3f(h, h, -h);
    glVertex3f(-h, -h, -h);
    glVertex3f(h, -h, -h);
    glVertex3f(h, -h, h);
    glVertex3f(-h, -h, h);
    glEnd();
}
