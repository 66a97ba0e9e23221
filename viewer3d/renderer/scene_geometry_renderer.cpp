/*
 * Draws meshes and the plan grid with fixed-function OpenGL and, when a capture canvas is set,
 * records the same shapes as 2D polygons and lines. DrawMesh picks colours and the order of
 * outline and fill; fills then go to the deferred batch, the merged batch or straight to OpenGL,
 * and edges to the deferred batch or straight to OpenGL. Both batches call back into the Issue
 * functions to draw. While a symbol is being built, meshes and grid lines are recorded but not
 * drawn. Per-mesh caches are keyed by mesh address and checked against the mesh's arrays before
 * use.
 */
#include <GL/glew.h>

#include "viewer3d/renderer/scene_geometry_renderer.h"

#include <cmath>

#include "viewer3d/renderer/merged_fills.h"
#include "viewer3d/renderer/mesh_gpu.h"
#include "viewer3d/renderer/plan_draw_batch.h"

namespace {

using V3 = std::array<float, 3>;

// Does no range check: index has to be below the vertex count, which WholeTriangle tests for the
// triangle loops. Scaling here matches the glScalef of the buffer path.
V3 Corner(const Mesh& mesh, std::uint32_t index, float scale) {
    const float* p = mesh.vertices.data() + static_cast<std::size_t>(index) * 3;
    return {p[0] * scale, p[1] * scale, p[2] * scale};
}

V3 Cross(const V3& a, const V3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
V3 Sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float Dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Lets the loops skip a triangle that refers to a vertex the mesh does not have. The caller makes
// sure that t + 2 lies inside the index list.
bool WholeTriangle(const Mesh& mesh, std::size_t t, const std::vector<std::uint32_t>& indices) {
    const std::size_t n = mesh.VertexCount();
    return indices[t] < n && indices[t + 1] < n && indices[t + 2] < n;
}

// The winding gives the direction: (0,0,0), (1,0,0), (0,1,0) yields (0,0,1), and swapping the last
// two corners yields (0,0,-1). A triangle without area has no direction and gets the up vector
// instead of a division by zero.
V3 FaceNormal(const V3& p0, const V3& p1, const V3& p2) {
    const V3 n = Cross(Sub(p1, p0), Sub(p2, p0));
    const float len = std::sqrt(Dot(n, n));
    if (len <= 0.0f)
        return {0.0f, 0.0f, 1.0f};
    return {n[0] / len, n[1] / len, n[2] / len};
}

// The matrix is column-major as in OpenGL, with the translation in elements 12 to 14. That
// translation makes this fit for points, not for normals.
V3 ApplyPlacement(const float* m, const V3& p) {
    return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
            m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}

// Determinant of the upper 3x3 block. Its sign tells whether the placement mirrors: a scale of
// (-1, 1, 1) gives -1, a rotation gives 1.
float Determinant3(const float* m) {
    return m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
           m[8] * (m[1] * m[6] - m[5] * m[2]);
}

// Restores a capability to the state it had at construction.
class CapabilityGuard {
public:
    explicit CapabilityGuard(GLenum cap) : cap_(cap), was_(glIsEnabled(cap) == GL_TRUE) {}
    ~CapabilityGuard() { was_ ? glEnable(cap_) : glDisable(cap_); }
    bool was() const { return was_; }

private:
    GLenum cap_;
    bool was_;
};

// Binds the mesh's vertex array and position buffer and scales the
// model-view (popped by EndBufferDraw).
void BeginBufferDraw(const Mesh& mesh, float scale) {
    // The vertex array comes first because the client array switches, the pointers and the element
    // buffer binding are stored in it. glVertexPointer takes the buffer bound at that moment, so
    // the position buffer is bound just before it.
    glBindVertexArray(mesh.vao);
    glPushMatrix();
    glScalef(scale, scale, scale);
    glEnableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.vertexBuffer);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
}

void EndBufferDraw() {
    // The client state is switched off while the mesh's vertex array is still bound, since it
    // belongs to that object. Array buffer 0 afterwards keeps later pointer calls from being read
    // as offsets into this mesh's buffer.
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    glPopMatrix();
}

// Asks OpenGL for the current shade model, so whoever last called glShadeModel decides between
// vertex normals and face normals in IssueMeshFill.
bool SmoothShading() {
    GLint model = GL_SMOOTH;
    glGetIntegerv(GL_SHADE_MODEL, &model);
    return model == GL_SMOOTH;
}

}  // namespace

std::array<float, 3> NormalizeOrUp(float x, float y, float z) {
    const float len = std::sqrt(x * x + y * y + z * z);
    if (len <= 1e-6f)
        return {0.0f, 0.0f, 1.0f};
    return {x / len, y / len, z / len};
}

// Turns the angle to a fixed light into one of three greys. The light is about (0.29, -0.46, 0.84)
// after normalising: a normal of (0,0,1) gives 0.84 and white, (1,0,0) gives 0.29 and 0.84, and
// (0,1,0) faces away and gives 0.62.
float SketchGreyLevel(const std::array<float, 3>& n) {
    static const V3 light = NormalizeOrUp(0.35f, -0.55f, 1.0f);
    const float i = std::max(0.0f, Dot(n, light));
    if (i <= 0.1f)
        return 0.62f;
    if (i <= 0.3f)
        return 0.84f;
    return 1.0f;
}

// Swaps the last two corners of each triangle, so (0,1,2) becomes (0,2,1). A mirroring placement
// turns the winding round, and this order turns it back, so front faces stay front faces. The copy
// lives in the mesh and is rebuilt when its size differs from that of the index list.
const std::vector<std::uint32_t>& MirroredIndices(Mesh& mesh) {
    if (mesh.mirroredIndices.size() != mesh.indices.size()) {
        mesh.mirroredIndices = mesh.indices;
        for (std::size_t t = 0; t + 2 < mesh.mirroredIndices.size(); t += 3) {
            std::swap(mesh.mirroredIndices[t + 1], mesh.mirroredIndices[t + 2]);
        }
    }
    return mesh.mirroredIndices;
}

bool IsMirroringPlacement(const float* placement) { return placement && Determinant3(placement) < 0.0f; }

// The batches get the Issue functions, not the Draw functions, as callbacks: a queued mesh that is
// issued must not be queued again. They pass textured as false because DrawMeshFill keeps textured
// fills out of both batches. The callbacks hold this, so they depend on the renderer staying at
// its address.
SceneGeometryRenderer::SceneGeometryRenderer(IRenderContext& context,
                                             std::function<bool(Viewer2DRenderMode)> symbolCaptureProfile,
                                             std::function<bool()> includeCoplanarEdges)
    : context_(context), symbolCaptureProfile_(std::move(symbolCaptureProfile)),
      includeCoplanarEdges_(std::move(includeCoplanarEdges)),
      deferred_(std::make_unique<PlanDrawBatch>(
          [this](Mesh& mesh, float scale, bool mirrored) { IssueMeshFill(mesh, scale, mirrored, false, false); },
          [this](Mesh& mesh, float scale) { IssueMeshEdges(mesh, scale); })),
      merged_(std::make_unique<MergedFills>([this](Mesh& mesh, float scale, bool mirrored, bool cullBack) {
          IssueMeshFill(mesh, scale, mirrored, false, cullBack);
      })) {}

SceneGeometryRenderer::~SceneGeometryRenderer() = default;

bool SceneGeometryRenderer::BeginDeferredDraws() { return deferEnabled_ && deferred_->Begin(); }
std::uint64_t SceneGeometryRenderer::GetDeferredDrawCount() const { return deferred_->IssuedCount(); }
std::uint64_t SceneGeometryRenderer::GetMergedPlanFlushCount() const { return deferred_->MergedFlushCount(); }
void SceneGeometryRenderer::FlushDeferredDraws() { deferred_->Flush(); }
void SceneGeometryRenderer::EndDeferredDraws() { deferred_->End(); }
void SceneGeometryRenderer::ReleaseGlObjects() {
    deferred_->ReleaseGlObjects();
    merged_->ReleaseGlObjects();
}
// Merging is refused while a symbol is built, when fills are not drawn, and while the deferred
// batch is active, which would take the fills first.
bool SceneGeometryRenderer::BeginMergedFills() {
    return !context_.IsBuildingSymbol() && !deferred_->Active() && merged_->Begin();
}
void SceneGeometryRenderer::EndMergedFills() { merged_->End(); }
void SceneGeometryRenderer::NoteItem(const std::string& uuid) {
    if (merged_->Active())
        merged_->SetItem(uuid);
}
// Reaches further than the batches: DrawMeshFill also reads merged_->Enabled() before it culls
// back faces, so switching merging off brings the back faces back as well.
void SceneGeometryRenderer::SetMergedFillsEnabled(bool enabled) {
    merged_->SetEnabled(enabled);
    deferred_->SetMergeEnabled(enabled);
}
void SceneGeometryRenderer::InvalidateMergedFills() {
    merged_->Invalidate();
    deferred_->InvalidateMerged();
    // Swapping with an empty map gives its memory back and drops the mesh addresses used as keys.
    std::unordered_map<const Mesh*, CullEntry>().swap(cullCache_);
}

// Answers whether back faces of the mesh may be dropped. The answer is cached with the array
// address, the sizes and the index buffer; a difference in one of them, as when another mesh takes
// the same address, has it worked out again. A value already stored in closedOutward saves the
// geometric test.
bool SceneGeometryRenderer::CullableMesh(const Mesh& mesh) {
    // Nothing is cached before the mesh is on the GPU and its winding has been checked, so a later
    // call can still give another answer.
    if (!mesh.gpuReady || !mesh.windingChecked)
        return false;
    CullEntry& entry = cullCache_[&mesh];
    if (entry.vertices != mesh.vertices.data() || entry.vertexFloats != mesh.vertices.size() ||
        entry.indexCount != mesh.indices.size() || entry.indexBuffer != mesh.indexBuffer) {
        entry.vertices = mesh.vertices.data();
        entry.vertexFloats = mesh.vertices.size();
        entry.indexCount = mesh.indices.size();
        entry.indexBuffer = mesh.indexBuffer;
        entry.closed = mesh.closedOutward ? *mesh.closedOutward : IsClosedOutwardMesh(mesh);
    }
    return entry.closed;
}

void SceneGeometryRenderer::RecordTriangles(const Mesh& mesh, float scale, const PointTransform& transform,
                                            const CanvasStroke& stroke, const CanvasFill& fill) {
    ICanvas2D* canvas = context_.GetCaptureCanvas();
    if (!canvas || mesh.indices.empty()) {
        return;
    }
    // The area the triangles cover, as the screen fills it: a few polygons
    // in place of one per triangle, without the edges between them (the
    // outline edges are recorded as lines).
    const CanvasStroke none{stroke.color, 0.0f};
    // This is a reference to the shared projected_ buffer. The projection depends on scale,
    // transform and view and is made anew for each call, whereas the weld depends on the mesh
    // alone and comes from the cache.
    const std::vector<float>& xy = ProjectedVertices(mesh, scale, transform);
    for (const std::vector<float>& polygon : CaptureFillPolygons(Weld(mesh), mesh.indices, xy)) {
        canvas->DrawPolygon(polygon, none, fill);
    }
}

// Draws the wide coloured edges that go under the normal outline: with a normal width of 2 and a
// highlight width of 5, about 1.5 pixels show on either side. Hover wins over selection. Colour
// and line width stay changed, so the caller sets its own afterwards. With a capture canvas the
// highlight is recorded too.
void SceneGeometryRenderer::DrawHighlight(Mesh& mesh, float scale, const PointTransform& transform, bool hovered,
                                          float width) {
    glLineWidth(width);
    if (hovered) {
        context_.SetColor(0.0f, 1.0f, 0.0f);
    } else {
        context_.SetColor(0.0f, 1.0f, 1.0f);
    }
    const CanvasStroke stroke{hovered ? CanvasColor{0, 1, 0, 1} : CanvasColor{0, 1, 1, 1}, width};
    DrawMeshEdges(mesh, scale, transform, &stroke);
}

void SceneGeometryRenderer::DrawMesh(Mesh& mesh, float r, float g, float b, float scale, bool hovered, bool selected,
                                     bool wireframe, Viewer2DRenderMode renderMode, const PointTransform& transform,
                                     bool unlit, const float* placement, bool noPolygonOffset) {
    // While a symbol is built the OpenGL work below is left out and the recording alone takes
    // place.
    const bool building = context_.IsBuildingSymbol();
    const bool plainMode = renderMode != Viewer2DRenderMode::White;
    // Render modes other than White are drawn without textures; the state found here is put back
    // at the end.
    const bool textureWasOn = !building && plainMode && glIsEnabled(GL_TEXTURE_2D);
    if (textureWasOn)
        glDisable(GL_TEXTURE_2D);
    // Governs the wide outline. The fill branches test hovered and selected themselves.
    const bool highlighted =
        !context_.ShouldSkipOutlines() && context_.IsSelectionHighlightEnabled() && (hovered || selected);
    ICanvas2D* capture = context_.GetCaptureCanvas();
    const float w = renderMode == Viewer2DRenderMode::Wireframe ? 1.0f : 2.0f;

    if (!wireframe) {
        if (!building) {
            if (!context_.IsFlatColorStyle()) {
                const bool texturedStyle = context_.IsTexturedStyle();
                // A texture needs a UV pair for every vertex, since the draw reads uvs by vertex
                // index. Hovered and selected meshes drop it so that their green or cyan shows
                // plainly.
                const bool texturedFill = texturedStyle && !hovered && !selected && mesh.textureId != 0 &&
                                          mesh.uvs.size() / 2 == mesh.VertexCount() && !mesh.uvs.empty();
                if (hovered) {
                    context_.SetColor(0.0f, 1.0f, 0.0f);
                } else if (selected) {
                    context_.SetColor(0.0f, 1.0f, 1.0f);
                } else if (texturedStyle && texturedFill) {
                    // White keeps the object's colour from tinting the texture.
                    context_.SetColor(1.0f, 1.0f, 1.0f);
                } else if (texturedStyle && mesh.hasColor) {
                    context_.SetColor(mesh.color[0], mesh.color[1], mesh.color[2]);
                } else {
                    context_.SetColor(r, g, b);
                }
                if (unlit)
                    glDisable(GL_LIGHTING);
                DrawMeshFill(mesh, scale, placement, texturedFill);
                if (unlit)
                    glEnable(GL_LIGHTING);
            } else {
                // The flat styles draw the outline first and the fill over it. With depth testing,
                // the offset of -1 pulls the fill in front of lines lying on its own surface, so
                // the outline remains mainly where it reaches beyond the shape.
                const bool tex = glIsEnabled(GL_TEXTURE_2D);
                glDisable(GL_TEXTURE_2D);
                if (highlighted)
                    DrawHighlight(mesh, scale, transform, hovered, w + 3.0f);
                glLineWidth(w);
                context_.SetColor(0.0f, 0.0f, 0.0f);
                // With a null stroke the recording falls back to black lines of width 1, whatever
                // width the screen uses.
                DrawMeshEdges(mesh, scale, transform, nullptr);
                glLineWidth(1.0f);
                if (!noPolygonOffset) {
                    glEnable(GL_POLYGON_OFFSET_FILL);
                    glPolygonOffset(-1.0f, -1.0f);
                }
                if (hovered || selected) {
                    hovered ? context_.SetColor(0.0f, 1.0f, 0.0f) : context_.SetColor(0.0f, 1.0f, 1.0f);
                    glEnable(GL_LIGHTING);
                    DrawMeshFill(mesh, scale, placement, false);
                } else {
                    // The sketch and flat fills carry finished colours, so lighting would shade
                    // them a second time. The guard puts the old state back when this block ends.
                    const CapabilityGuard lighting(GL_LIGHTING);
                    glDisable(GL_LIGHTING);
                    if (context_.IsWhiteModelStyle()) {
                        DrawSketchMesh(mesh, scale, placement);
                    } else {
                        if (context_.IsWhiteStyle() || !plainMode) {
                            context_.SetColor(1.0f, 1.0f, 1.0f);
                        } else {
                            context_.SetColor(r, g, b);
                        }
                        DrawMeshFill(mesh, scale, placement, false);
                    }
                }
                if (!noPolygonOffset)
                    glDisable(GL_POLYGON_OFFSET_FILL);
                if (tex)
                    glEnable(GL_TEXTURE_2D);
            }
        }
        // Stands outside the test for building, so a symbol under construction gets its filled
        // area here. This branch records no black outline except in the flat styles.
        if (capture) {
            RecordTriangles(mesh, scale, transform, CanvasStroke{{r, g, b, 1.0f}, 0.0f}, CanvasFill{{r, g, b, 1.0f}});
        }
    } else {
        // A missing callback counts as no profile.
        const bool profile = symbolCaptureProfile_ ? symbolCaptureProfile_(renderMode) : false;
        // In Wireframe mode the lines are the whole picture and take the object's colour; in the
        // other modes they are black around a coloured fill.
        const CanvasStroke stroke{
            renderMode == Viewer2DRenderMode::Wireframe ? CanvasColor{r, g, b, 1.0f} : CanvasColor{0, 0, 0, 1.0f}, w};
        const auto setStrokeColor = [&]() { context_.SetColor(stroke.color[0], stroke.color[1], stroke.color[2]); };
        if (!building) {
            // Both line settings are read before the profile may switch them off, and are restored
            // after the outline, before the fill.
            const bool smooth = glIsEnabled(GL_LINE_SMOOTH);
            const bool multisample = glIsEnabled(GL_MULTISAMPLE);
            if (profile) {
                glDisable(GL_LINE_SMOOTH);
                glDisable(GL_MULTISAMPLE);
            }
            if (highlighted)
                DrawHighlight(mesh, scale, transform, hovered, w + 3.0f);
            glLineWidth(profile ? 2.0f : w);
            setStrokeColor();
            DrawMeshEdges(mesh, scale, transform, &stroke);
            // The profile's second outline pass would draw the same lines,
            // width and colour on the pixels just drawn: it is neither
            // issued nor recorded.
            glLineWidth(w);
            setStrokeColor();
            smooth ? glEnable(GL_LINE_SMOOTH) : glDisable(GL_LINE_SMOOTH);
            multisample ? glEnable(GL_MULTISAMPLE) : glDisable(GL_MULTISAMPLE);
        } else {
            DrawMeshEdges(mesh, scale, transform, &stroke);
        }
        if (capture && renderMode != Viewer2DRenderMode::Wireframe) {
            // Recorded after the edges, in the order the screen draws them: outline first, fill
            // second. Wireframe mode has no fill in either place.
            RecordTriangles(mesh, scale, transform, stroke, CanvasFill{{r, g, b, 1.0f}});
        }
        if (!building) {
            glLineWidth(1.0f);
            if (renderMode != Viewer2DRenderMode::Wireframe) {
                if (!noPolygonOffset) {
                    glEnable(GL_POLYGON_OFFSET_FILL);
                    glPolygonOffset(-1.0f, -1.0f);
                }
                context_.SetColor(r, g, b);
                if (unlit)
                    glDisable(GL_LIGHTING);
                DrawMeshFill(mesh, scale, placement, false);
                if (unlit)
                    glEnable(GL_LIGHTING);
                if (!noPolygonOffset)
                    glDisable(GL_POLYGON_OFFSET_FILL);
            }
        }
    }
    if (textureWasOn)
        glEnable(GL_TEXTURE_2D);
}

// Routes a fill: first to the deferred batch, then to the merged batch, else straight to
// IssueMeshFill. A batch may refuse a mesh, in which case the next route is taken. An empty mesh
// ends here.
void SceneGeometryRenderer::DrawMeshFill(Mesh& mesh, float scale, const float* placement, bool textured) {
    if (context_.IsBuildingSymbol() || mesh.vertices.empty() || mesh.indices.empty()) {
        return;
    }
    const bool mirrored = IsMirroringPlacement(placement);
    const bool hasTexture =
        textured && mesh.textureId != 0 && !mesh.uvs.empty() && mesh.uvs.size() / 2 == mesh.VertexCount();
    if (deferred_->Active()) {
        if (!hasTexture && deferred_->AddFill(mesh, scale, mirrored))
            return;
        // The batch did not take this mesh, so what it holds is drawn first; otherwise earlier
        // meshes would land on top of this one.
        deferred_->Flush();
    }
    // With the depth test on, the back faces of a closed mesh whose faces
    // turn outward lie behind its front faces: they may go.
    const bool cullBack = merged_->Enabled() && glIsEnabled(GL_DEPTH_TEST) && CullableMesh(mesh);
    if (merged_->Active() && !hasTexture && merged_->Add(mesh, scale, mirrored, cullBack))
        return;
    IssueMeshFill(mesh, scale, mirrored, textured, cullBack);
}

// Draws one fill at once by the first path that fits: indexed buffers for smooth shading, the
// face-normal buffer for flat shading, or immediate mode for the rest. Mirrored fills use
// immediate mode, because the GPU index buffer holds the unmirrored order.
void SceneGeometryRenderer::IssueMeshFill(Mesh& mesh, float scale, bool mirrored, bool textured, bool cullBack) {
    // Culling is set explicitly for this mesh, since scene lighting leaves it on and an open mesh
    // would lose the faces seen from behind. The guard restores the switch on each return.
    const CapabilityGuard culling(GL_CULL_FACE);
    if (cullBack) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    } else {
        glDisable(GL_CULL_FACE);
    }
    const std::vector<std::uint32_t>& indices = mirrored ? MirroredIndices(mesh) : mesh.indices;
    const bool smooth = SmoothShading();
    const bool hasTexture =
        textured && mesh.textureId != 0 && !mesh.uvs.empty() && mesh.uvs.size() / 2 == mesh.VertexCount();

    if (!mirrored && smooth && MeshBuffersUsable(mesh, false)) {
        BeginBufferDraw(mesh, scale);
        glEnableClientState(GL_NORMAL_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, mesh.normalBuffer);
        glNormalPointer(GL_FLOAT, 0, nullptr);
        const bool useUv = hasTexture && mesh.uvBuffer != 0;
        if (useUv) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, mesh.textureId);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glBindBuffer(GL_ARRAY_BUFFER, mesh.uvBuffer);
            glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
        }
        // Bound while the mesh's vertex array is current, which stores this binding; the null
        // pointer in the draw call is then an offset into it.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indexBuffer);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.indexCount), GL_UNSIGNED_INT, nullptr);
        if (useUv) {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glBindTexture(GL_TEXTURE_2D, 0);
            glDisable(GL_TEXTURE_2D);
        }
        glDisableClientState(GL_NORMAL_ARRAY);
        EndBufferDraw();
        return;
    }
    // Flat shading draws the same faceted triangles from the face-normal
    // buffer.
    if (!mirrored && !smooth && !hasTexture && MeshBuffersUsable(mesh, false) && EnsureFaceNormalBuffer(mesh)) {
        // Each triangle has three vertices of its own here, because a shared vertex could carry
        // just one normal. That is why the draw needs no indices.
        glBindVertexArray(mesh.vao);
        glPushMatrix();
        glScalef(scale, scale, scale);
        glBindBuffer(GL_ARRAY_BUFFER, mesh.faceNormalBuffer);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        // Position and normal alternate: six floats, 24 bytes, from one vertex to the next, with
        // the normal 12 bytes in.
        const GLsizei stride = 6 * sizeof(float);
        glVertexPointer(3, GL_FLOAT, stride, nullptr);
        glNormalPointer(GL_FLOAT, stride, reinterpret_cast<const void*>(3 * sizeof(float)));
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(mesh.faceNormalVertexCount));
        glDisableClientState(GL_NORMAL_ARRAY);
        EndBufferDraw();
        return;
    }

    if (hasTexture) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, mesh.textureId);
    }
    // Vertex normals are used when there are at least as many normal floats as position floats; a
    // shorter list would be read past its end.
    const bool allNormals = mesh.normals.size() >= mesh.vertices.size();
    glBegin(GL_TRIANGLES);
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        if (!WholeTriangle(mesh, t, indices))
            continue;
        const std::uint32_t tri[3] = {indices[t], indices[t + 1], indices[t + 2]};
        const V3 p0 = Corner(mesh, tri[0], scale), p1 = Corner(mesh, tri[1], scale), p2 = Corner(mesh, tri[2], scale);
        const V3 ps[3] = {p0, p1, p2};
        if (!smooth) {
            V3 n = FaceNormal(p0, p1, p2);
            if (allNormals) {
                V3 avg{0, 0, 0};
                for (const std::uint32_t i : tri) {
                    for (int k = 0; k < 3; ++k)
                        avg[k] += mesh.normals[i * 3 + k];
                }
                // The face normal follows the winding, which may disagree with the mesh's own
                // normals. If it points against the sum of the three vertex normals it is turned
                // round, so a mirrored index order or an inward winding does not darken the face.
                if (Dot(avg, n) < 0.0f)
                    n = {-n[0], -n[1], -n[2]};
            }
            glNormal3f(n[0], n[1], n[2]);
            for (const V3& p : ps)
                glVertex3f(p[0], p[1], p[2]);
        } else if (!allNormals) {
            V3 n = Cross(Sub(p1, p0), Sub(p2, p0));
            const float len = std::sqrt(Dot(n, n));
            if (len > 0.0f)
                n = {n[0] / len, n[1] / len, n[2] / len};
            glNormal3f(n[0], n[1], n[2]);
            for (int k = 0; k < 3; ++k) {
                if (hasTexture)
                    glTexCoord2f(mesh.uvs[tri[k] * 2], mesh.uvs[tri[k] * 2 + 1]);
                glVertex3f(ps[k][0], ps[k][1], ps[k][2]);
            }
        } else {
            for (int k = 0; k < 3; ++k) {
                const float* n = mesh.normals.data() + static_cast<std::size_t>(tri[k]) * 3;
                glNormal3f(n[0], n[1], n[2]);
                if (hasTexture)
                    glTexCoord2f(mesh.uvs[tri[k] * 2], mesh.uvs[tri[k] * 2 + 1]);
                glVertex3f(ps[k][0], ps[k][1], ps[k][2]);
            }
        }
    }
    glEnd();
    if (hasTexture) {
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
    }
}

// Shades a mesh with the three sketch greys, worked out here per vertex from world-space normals.
// The greys go through glColor, so the caller turns lighting off first. It bypasses both batches,
// hence the flush that keeps earlier draws before this one.
void SceneGeometryRenderer::DrawSketchMesh(Mesh& mesh, float scale, const float* placement) {
    if (context_.IsBuildingSymbol())
        return;
    deferred_->Flush();
    const CapabilityGuard culling(GL_CULL_FACE);
    glDisable(GL_CULL_FACE);
    glShadeModel(GL_SMOOTH);
    const std::vector<std::uint32_t>& indices = IsMirroringPlacement(placement) ? MirroredIndices(mesh) : mesh.indices;
    const bool allNormals = mesh.normals.size() >= mesh.vertices.size();
    // Inverse transpose of the placement's 3x3 block (columns of the matrix).
    float it[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    bool singular = false;
    if (placement) {
        const float* m = placement;
        const float det = Determinant3(m);
        // A placement that flattens the mesh has no inverse. Its vertex normals are set to zero
        // further down, and NormalizeOrUp then makes them the up vector.
        if (std::fabs(det) <= 1e-8f) {
            singular = true;
        } else {
            // cofactor matrix / det = inverse transpose; a(r,c) = m[c*4+r]
            const auto a = [m](int r, int c) { return m[c * 4 + r]; };
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) {
                    // The cyclic indices give the cofactors with their signs already in place. For
                    // a scale of 2 along x the determinant is 2 and the result is diag(0.5, 1, 1):
                    // the normal (1,1,0) becomes (0.5,1,0), still at right angles to the stretched
                    // face, where the plain matrix would give (2,1,0).
                    const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
                    it[r * 3 + c] = (a(r1, c1) * a(r2, c2) - a(r1, c2) * a(r2, c1)) / det;
                }
            }
        }
    }
    glBegin(GL_TRIANGLES);
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        if (!WholeTriangle(mesh, t, indices))
            continue;
        const std::uint32_t tri[3] = {indices[t], indices[t + 1], indices[t + 2]};
        const V3 p[3] = {Corner(mesh, tri[0], scale), Corner(mesh, tri[1], scale), Corner(mesh, tri[2], scale)};
        const V3 objectNormal = FaceNormal(p[0], p[1], p[2]);
        V3 worldNormal = objectNormal;
        if (placement) {
            // Taken from the placed corners rather than from the object normal, so it is the true
            // direction of the face in the world and can serve as the reference for the vertex
            // normals.
            worldNormal = FaceNormal(ApplyPlacement(placement, p[0]), ApplyPlacement(placement, p[1]),
                                     ApplyPlacement(placement, p[2]));
        }
        for (int k = 0; k < 3; ++k) {
            V3 n = objectNormal;
            if (allNormals) {
                const float* vn = mesh.normals.data() + static_cast<std::size_t>(tri[k]) * 3;
                // A vertex normal of nearly zero length has no direction, so that vertex keeps the
                // face normal.
                if (vn[0] * vn[0] + vn[1] * vn[1] + vn[2] * vn[2] > 1e-12f)
                    n = NormalizeOrUp(vn[0], vn[1], vn[2]);
            }
            if (placement) {
                if (singular) {
                    n = {0, 0, 0};
                } else {
                    n = {it[0] * n[0] + it[1] * n[1] + it[2] * n[2], it[3] * n[0] + it[4] * n[1] + it[5] * n[2],
                         it[6] * n[0] + it[7] * n[1] + it[8] * n[2]};
                }
                n = NormalizeOrUp(n[0], n[1], n[2]);
            }
            // Puts the normal on the side the placed face looks to. With x mirrored, a face
            // looking along +z has its indices reversed, so its object normal is -z and the matrix
            // leaves it there; the placed corners give +z, and the vertex normal is turned to
            // match before the grey is chosen.
            if (Dot(n, worldNormal) < 0.0f)
                n = {-n[0], -n[1], -n[2]};
            const float grey = SketchGreyLevel(n);
            glColor3f(grey, grey, grey);
            glNormal3f(n[0], n[1], n[2]);
            glVertex3f(p[k][0], p[k][1], p[k][2]);
        }
    }
    glEnd();
}

// Sends the edges to the screen, through the deferred batch or directly, and then to the capture
// canvas. The recording also happens while a symbol is built, when the screen part is skipped.
void SceneGeometryRenderer::DrawMeshEdges(Mesh& mesh, float scale, const PointTransform& transform,
                                          const CanvasStroke* stroke) {
    if (!context_.IsBuildingSymbol()) {
        if (!deferred_->Active() || !deferred_->AddEdges(mesh, scale)) {
            // Edges drawn directly have to wait for the queued draws before them, so that
            // overlapping meshes keep their order.
            deferred_->Flush();
            IssueMeshEdges(mesh, scale);
        }
    }
    RecordMeshEdges(mesh, scale, transform, stroke);
}

void SceneGeometryRenderer::IssueMeshEdges(Mesh& mesh, float scale) {
    if (MeshBuffersUsable(mesh, true)) {
        BeginBufferDraw(mesh, scale);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.edgeBuffer);
        glDrawElements(GL_LINES, static_cast<GLsizei>(mesh.edgeIndexCount), GL_UNSIGNED_INT, nullptr);
        // The element buffer binding is stored in the mesh's vertex array, which fills share; it
        // is left pointing at the triangle indices, not the edges.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indexBuffer);
        EndBufferDraw();
        return;
    }
    // Without usable buffers each triangle's three sides are drawn, so an edge shared by two
    // triangles appears twice and lines inside flat faces show as well.
    glBegin(GL_LINES);
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        if (!WholeTriangle(mesh, t, mesh.indices))
            continue;
        for (int e = 0; e < 3; ++e) {
            const V3 a = Corner(mesh, mesh.indices[t + e], scale);
            const V3 b = Corner(mesh, mesh.indices[t + (e + 1) % 3], scale);
            glVertex3f(a[0], a[1], a[2]);
            glVertex3f(b[0], b[1], b[2]);
        }
    }
    glEnd();
}

// Finds the capture data of a mesh, or starts it afresh when the address or size of its arrays has
// changed. The reset clears edgesBuilt and weldBuilt together, so neither part can outlive the
// geometry it came from.
SceneGeometryRenderer::OutlineEdgeEntry& SceneGeometryRenderer::CaptureEntry(const Mesh& mesh) {
    OutlineEdgeEntry& entry = outlineCache_[&mesh];
    if (entry.vertices != mesh.vertices.data() || entry.indices != mesh.indices.data() ||
        entry.vertexFloats != mesh.vertices.size() || entry.indexCount != mesh.indices.size()) {
        entry = OutlineEdgeEntry{};
        entry.vertices = mesh.vertices.data();
        entry.indices = mesh.indices.data();
        entry.vertexFloats = mesh.vertices.size();
        entry.indexCount = mesh.indices.size();
    }
    return entry;
}

const std::vector<std::uint32_t>& SceneGeometryRenderer::OutlineEdges(const Mesh& mesh) {
    const bool coplanar = includeCoplanarEdges_ ? includeCoplanarEdges_() : false;
    OutlineEdgeEntry& entry = CaptureEntry(mesh);
    // The edges also depend on the coplanar setting and are extracted again when it changes; the
    // weld in the same entry is left alone.
    if (!entry.edgesBuilt || entry.includeCoplanar != coplanar) {
        entry.includeCoplanar = coplanar;
        entry.edges = ExtractOutlineEdges(mesh.vertices, mesh.indices, coplanar);
        entry.edgesBuilt = true;
    }
    return entry.edges;
}

const CaptureWeld& SceneGeometryRenderer::Weld(const Mesh& mesh) {
    OutlineEdgeEntry& entry = CaptureEntry(mesh);
    if (!entry.weldBuilt) {
        entry.weld = BuildCaptureWeld(mesh.vertices, mesh.indices);
        entry.weldBuilt = true;
    }
    return entry.weld;
}

// Fills the shared projected_ buffer with two plan coordinates per vertex, so vertex 3 stands at
// positions 6 and 7. The next call overwrites it: finish with the returned reference first. Scale
// is applied before the transform, and an empty transform leaves the point as it is.
const std::vector<float>& SceneGeometryRenderer::ProjectedVertices(const Mesh& mesh, float scale,
                                                                   const PointTransform& transform) {
    const Viewer2DView view = context_.GetCaptureView();
    const std::size_t n = mesh.VertexCount();
    projected_.resize(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        const Point3 p = Corner(mesh, static_cast<std::uint32_t>(i), scale);
        const std::array<float, 2> q = ProjectToPlan(transform ? transform(p) : p, view);
        projected_[2 * i] = q[0];
        projected_[2 * i + 1] = q[1];
    }
    return projected_;
}

void SceneGeometryRenderer::ReleaseCaptureCache() {
    // Swapping with empty containers releases their memory, which clear() need not do for the
    // vector. References handed out by the capture helpers end here.
    std::unordered_map<const Mesh*, OutlineEdgeEntry>().swap(outlineCache_);
    std::vector<float>().swap(projected_);
}

void SceneGeometryRenderer::RecordMeshEdges(const Mesh& mesh, float scale, const PointTransform& transform,
                                            const CanvasStroke* stroke) {
    ICanvas2D* canvas = context_.GetCaptureCanvas();
    if (!canvas) {
        return;
    }
    // The outline the screen draws from the edge buffer, each edge once:
    // the edges inside flat faces stay out of the recording, and edges that
    // fall on one line of the plan become one line.
    const CanvasStroke used = stroke ? *stroke : CanvasStroke{{0, 0, 0, 1}, 1.0f};
    const std::vector<std::uint32_t>& edges = OutlineEdges(mesh);
    const std::vector<float>& xy = ProjectedVertices(mesh, scale, transform);
    const std::size_t n = mesh.VertexCount();
    std::vector<std::array<float, 4>> segments;
    segments.reserve(edges.size() / 2);
    for (std::size_t e = 0; e + 1 < edges.size(); e += 2) {
        const std::size_t a = edges[e], b = edges[e + 1];
        // An edge that names a missing vertex is skipped, since xy holds coordinates for n
        // vertices only.
        if (a >= n || b >= n)
            continue;
        segments.push_back({xy[2 * a], xy[2 * a + 1], xy[2 * b], xy[2 * b + 1]});
    }
    for (const std::array<float, 4>& s : MergeCaptureSegments(segments)) {
        canvas->DrawLine(s[0], s[1], s[2], s[3], used);
    }
}

// Draws a grid from -20 to 20 in the plane of the view. Style 0 gives 82 full lines, 41 each way;
// style 1 gives 41 x 41 = 1681 points; every other style gives a small cross at each of those
// points, 3362 lines in all. A view value outside 0 to 3 draws nothing.
void SceneGeometryRenderer::DrawGrid(int style, float r, float g, float b, Viewer2DView view) {
    const int viewValue = static_cast<int>(view);
    if (viewValue < 0 || viewValue > 3)
        return;
    // A point of the grid plane from its two plane coordinates.
    const auto at = [view](float t, float u) -> Point3 {
        // Front lies in the plane y = 0 and Side in x = 0; the remaining views use the ground
        // plane z = 0.
        switch (view) {
        case Viewer2DView::Front:
            return {t, 0.0f, u};
        case Viewer2DView::Side:
            return {0.0f, t, u};
        default:
            return {t, u, 0.0f};
        }
    };
    const bool building = context_.IsBuildingSymbol();
    // Queued meshes are drawn before the grid so that it keeps its place in the frame's order.
    if (!building)
        deferred_->Flush();
    const bool record = context_.GetCaptureCanvas() != nullptr && context_.IncludeGridInCapture();
    const CanvasStroke stroke{{r, g, b, 1.0f}, 1.0f};
    // Both guards last to the end of the function, so the early return of the point style restores
    // line smoothing and lighting too.
    const CapabilityGuard lineSmooth(GL_LINE_SMOOTH);
    const CapabilityGuard lighting(GL_LIGHTING);
    glDisable(GL_LIGHTING);
    context_.UseAdaptiveLineProfile() ? glEnable(GL_LINE_SMOOTH) : glDisable(GL_LINE_SMOOTH);
    context_.SetColor(r, g, b);
    std::vector<std::pair<Point3, Point3>> lines;
    if (style == 1) {
        const CapabilityGuard pointSmooth(GL_POINT_SMOOTH);
        glDisable(GL_POINT_SMOOTH);
        glPointSize(2.0f);
        if (!building)
            glBegin(GL_POINTS);
        for (int i = -20; i <= 20; ++i) {
            for (int j = -20; j <= 20; ++j) {
                const Point3 p = at(static_cast<float>(i), static_cast<float>(j));
                if (!building)
                    glVertex3f(p[0], p[1], p[2]);
                // A point is recorded as a line whose two ends coincide.
                if (record)
                    context_.CaptureLine(p, p, stroke);
            }
        }
        if (!building)
            glEnd();
        return;
    }
    if (style == 0) {
        for (int i = -20; i <= 20; ++i) {
            const float t = static_cast<float>(i);
            lines.push_back({at(t, -20.0f), at(t, 20.0f)});
            lines.push_back({at(-20.0f, t), at(20.0f, t)});
        }
    } else {
        for (int i = -20; i <= 20; ++i) {
            for (int j = -20; j <= 20; ++j) {
                const float t = static_cast<float>(i), u = static_cast<float>(j);
                // Each arm reaches 0.1 to either side, so neighbouring crosses, one unit apart, do
                // not touch.
                lines.push_back({at(t - 0.1f, u), at(t + 0.1f, u)});
                lines.push_back({at(t, u - 0.1f), at(t, u + 0.1f)});
            }
        }
    }
    glLineWidth(1.0f);
    if (!building) {
        glBegin(GL_LINES);
        for (const auto& [a, c] : lines) {
            glVertex3f(a[0], a[1], a[2]);
            glVertex3f(c[0], c[1], c[2]);
        }
        glEnd();
    }
    // Uses the same list as the screen, so the recorded grid matches the drawn one; while a symbol
    // is built this is its only output.
    if (record) {
        for (const auto& [a, c] : lines)
            context_.CaptureLine(a, c, stroke);
    }
}
