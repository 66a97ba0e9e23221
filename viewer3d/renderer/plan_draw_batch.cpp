/*
 * Records fills and outlines, then replays them grouped by kind while a depth value per draw keeps
 * the order in which they were recorded. Begin checks the GL state, captures projection and
 * viewport and copies the depth buffer; Add tests a mesh against the near and far planes and
 * snapshots its state into items_. Flush sorts the items, clears depth and draws them one by one
 * or from merged buffers; End flushes and puts the saved depth back. The replay relies on the
 * projection and viewport taken in Begin, so both must stay unchanged until End.
 */
#include <GL/glew.h>

#include "viewer3d/renderer/plan_draw_batch.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <cstring>
#include <tuple>

namespace {

// Depth steps between two draws in normalised device z (2^-16): 128 steps
// of a 24-bit buffer, far above the rounding of the flattened depth.
constexpr float kOrderStep = 1.0f / 65536.0f;
// Orders run from 0 to 131069, which gives depths from 1 - 2^-16 down to -1 + 2^-15. Both ends lie
// strictly between the far and near planes, so no flattened draw is clipped.
constexpr std::uint32_t kMaxOrder = 2u * 65536u - 2u;
// How close to the near or far plane a mesh may come and still be deferred.
constexpr float kPlaneMargin = 1e-4f;

bool AnyEnabled(std::initializer_list<GLenum> caps) {
    for (const GLenum cap : caps) {
        if (glIsEnabled(cap))
            return true;
    }
    return false;
}

// The internal format of a buffer like the depth (and stencil) attachment
// of the bound draw framebuffer, 0 when there is none or it is below 24 bits.
GLenum DepthFormatOfDrawFramebuffer() {
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    GLint depthBits = 0, componentType = GL_UNSIGNED_NORMALIZED, stencilBits = 0;
    // For a window the component type keeps its initial fixed-point value, so the choice below
    // rests on the bit counts alone.
    if (bound == 0) {
        // A window's buffers: fixed-point depth; the attachment queries are
        // refused there by some drivers.
        glGetIntegerv(GL_DEPTH_BITS, &depthBits);
        glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    } else {
        GLint type = GL_NONE, stencilType = GL_NONE;
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        if (type == GL_NONE)
            return 0;
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                              GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depthBits);
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                              GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, &componentType);
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &stencilType);
        // A size query on an absent attachment is a GL error, so stencilBits stays 0 here.
        if (stencilType != GL_NONE) {
            glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                                  GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencilBits);
        }
    }
    // The format has to match exactly, stencil included, because a depth blit between different
    // formats is refused by GL. A 16-bit buffer, or 32-bit fixed-point depth with stencil, fits no
    // case and ends in 0, which makes SaveDepth fail.
    const bool stencil = stencilBits > 0;
    if (componentType == GL_FLOAT && depthBits == 32)
        return stencil ? GL_DEPTH32F_STENCIL8 : GL_DEPTH_COMPONENT32F;
    if (depthBits == 24)
        return stencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24;
    if (depthBits == 32 && !stencil)
        return GL_DEPTH_COMPONENT32;
    return 0;
}

bool HasStencil(GLenum format) { return format == GL_DEPTH24_STENCIL8 || format == GL_DEPTH32F_STENCIL8; }

// The seed is shifted into the result, so the same values mixed in another order give another
// number. Signature needs this, as the sequence of items matters.
std::uint64_t Mix(std::uint64_t seed, std::uint64_t v) {
    return seed ^ (v + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

// Takes the bit pattern instead of the value: the slightest change of a float counts, and 0.0 and
// -0.0 differ.
std::uint64_t Bits(float v) {
    std::uint32_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// At most this many merged flushes a frame are kept.
constexpr std::size_t kMaxMergedFlushes = 4;

// Empties the error queue so that a later glGetError reports what came after this call. The limit
// of 32 keeps the loop finite should the driver go on returning errors.
void ClearGlErrors() {
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

}  // namespace

PlanDrawBatch::PlanDrawBatch(FillDraw fill, EdgeDraw edges) : fill_(std::move(fill)), edges_(std::move(edges)) {}

// Makes no GL calls, since a context may not be current here. The GL names are freed by
// ReleaseGlObjects, which has to run before destruction.
PlanDrawBatch::~PlanDrawBatch() = default;

// A second call while active returns true without reading the state again, so the projection,
// viewport and saved depth remain those of the first call.
bool PlanDrawBatch::Begin() {
    if (active_)
        return true;
    // GLEW leaves the pointer of an unsupported function null; without these three the depth
    // buffer cannot be saved.
    if (!glBlitFramebuffer || !glGenFramebuffers || !glGenRenderbuffers)
        return false;
    // These states would either clash with the replay or react to it: blending depends on the
    // order of drawing, and fog and clip planes read the eye z that flattening replaces.
    if (AnyEnabled({GL_DEPTH_TEST, GL_BLEND, GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_TEXTURE_2D, GL_FOG, GL_COLOR_LOGIC_OP,
                    GL_DEPTH_CLAMP, GL_CLIP_PLANE0, GL_CLIP_PLANE1, GL_CLIP_PLANE2, GL_CLIP_PLANE3, GL_CLIP_PLANE4,
                    GL_CLIP_PLANE5})) {
        return false;
    }
    GLint polygonMode[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    if (polygonMode[0] != GL_FILL || polygonMode[1] != GL_FILL)
        return false;
    // The start values are outside the accepted range, so a query that writes nothing leads to a
    // refusal.
    GLfloat range[2] = {-1.0f, -1.0f};
    glGetFloatv(GL_DEPTH_RANGE, range);
    if (range[0] != 0.0f || range[1] != 1.0f)
        return false;
    // Orthographic along z: x and y do not depend on z, z on nothing but z,
    // w is 1. Flattening a draw's eye z then changes its depth only.
    glGetFloatv(GL_PROJECTION_MATRIX, projection_.data());
    const float* p = projection_.data();
    // Matrices are column-major: p[10] scales z and p[14] shifts it. p[10] must not be zero
    // because the replay divides by it, and the negated comparison also turns away NaN.
    if (p[3] != 0.0f || p[7] != 0.0f || p[11] != 0.0f || p[15] != 1.0f || p[2] != 0.0f || p[6] != 0.0f ||
        p[8] != 0.0f || p[9] != 0.0f || !(std::fabs(p[10]) > 0.0f) || !std::isfinite(p[10]) || !std::isfinite(p[14])) {
        return false;
    }
    glGetIntegerv(GL_VIEWPORT, viewport_.data());
    if (viewport_[2] <= 0 || viewport_[3] <= 0)
        return false;
    // Comes after the viewport is read, as its size and origin decide which part of the depth is
    // copied. On failure the batch stays inactive and the caller draws directly.
    if (!SaveDepth())
        return false;
    items_.clear();
    // Meshes may have been replaced since the last frame: their extents are
    // taken again (each shared mesh once a frame).
    extents_.clear();
    next_ = 0;
    flushIndex_ = 0;
    depthTouched_ = false;
    active_ = true;
    return true;
}

// Projects the corners of the mesh's bounding box to clip z. Depth is an affine function of
// position here, so its extremes over the box lie at corners and the vertices need not be
// projected one by one.
int PlanDrawBatch::DepthFit(const Mesh& mesh, float scale, const float* m) {
    const std::size_t n = mesh.VertexCount();
    if (n == 0)
        return 1;
    Extent& extent = extents_[&mesh];
    // The box is in unscaled mesh coordinates, so one entry serves draws at any scale. A new entry
    // has a null data pointer and is filled here; vertices edited in place within a frame go
    // unnoticed until Begin clears the cache.
    if (extent.data != mesh.vertices.data() || extent.size != mesh.vertices.size()) {
        std::array<float, 6> box{std::numeric_limits<float>::max(),    std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::max(),    std::numeric_limits<float>::lowest(),
                                 std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
        for (std::size_t i = 0; i < n; ++i) {
            for (int k = 0; k < 3; ++k) {
                const float v = mesh.vertices[i * 3 + k];
                box[k] = std::min(box[k], v);
                box[k + 3] = std::max(box[k + 3], v);
            }
        }
        extent = {mesh.vertices.data(), mesh.vertices.size(), box};
    }
    const float* p = projection_.data();
    bool allInside = true, allNear = true, allFar = true;
    for (int corner = 0; corner < 8; ++corner) {
        const double x = double(extent.box[(corner & 1) ? 3 : 0]) * scale;
        const double y = double(extent.box[(corner & 2) ? 4 : 1]) * scale;
        const double z = double(extent.box[(corner & 4) ? 5 : 2]) * scale;
        // For box z from 0 to 2, scale 0.5 and an otherwise identity matrix with m[14] = -10, eye
        // z runs from -10 to -9. With p[10] = -0.02 and p[14] = -1 that gives clip z from -0.8 to
        // -0.82, which is inside.
        const double eyeZ = m[2] * x + m[6] * y + m[10] * z + m[14];
        const double clipZ = p[10] * eyeZ + p[14];
        // Infinite or NaN coordinates cannot be placed, so the mesh counts as cut and goes to
        // direct drawing.
        if (!std::isfinite(clipZ))
            return 0;
        allInside = allInside && std::fabs(clipZ) < 1.0 - kPlaneMargin;
        allNear = allNear && clipZ < -1.0 - kPlaneMargin;
        allFar = allFar && clipZ > 1.0 + kPlaneMargin;
    }
    // Inside means below 0.9999 in magnitude and beyond means past 1.0001 on one side for all
    // corners. A corner at 0.99995 meets neither test, so the result is 0.
    if (allInside)
        return 1;
    return allNear || allFar ? -1 : 0;
}

bool PlanDrawBatch::Add(Mesh& mesh, float scale, Item item) {
    // Lighting reads the model-view that flattening changes.
    if (!active_ || AnyEnabled({GL_TEXTURE_2D, GL_BLEND, GL_DEPTH_TEST, GL_LIGHTING}))
        return false;
    glGetFloatv(GL_MODELVIEW_MATRIX, item.modelview.data());
    const float* m = item.modelview.data();
    // With the last row at 0, 0, 0, 1 the eye w stays 1, which both the depth test below and the
    // flattening assume.
    if (m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f)
        return false;
    const int fit = DepthFit(mesh, scale, item.modelview.data());
    if (fit == 0)
        return false;
    if (fit < 0)
        return true;  // beyond the near or far plane: nothing shows
    // The depth slots are used up. Flush restarts the numbering at 0 and each flush clears the
    // depth first, so later draws still cover the earlier ones.
    if (next_ >= kMaxOrder)
        Flush();
    // Only the address is kept: the mesh must stay alive, and at the same place, until the next
    // Flush.
    item.mesh = &mesh;
    item.scale = scale;
    item.lineSmooth = glIsEnabled(GL_LINE_SMOOTH) == GL_TRUE;
    item.multisample = glIsEnabled(GL_MULTISAMPLE) == GL_TRUE;
    GLint shade = GL_SMOOTH;
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    item.smoothShading = shade == GL_SMOOTH;
    glGetFloatv(GL_CURRENT_COLOR, item.color.data());
    // Flush sorts the items, so this number is what remains of the order of the calls.
    item.order = next_++;
    items_.push_back(item);
    return true;
}

bool PlanDrawBatch::AddFill(Mesh& mesh, float scale, bool mirrored) {
    Item item;
    item.fill = true;
    item.mirrored = mirrored;
    return Add(mesh, scale, item);
}

bool PlanDrawBatch::AddEdges(Mesh& mesh, float scale) {
    Item item;
    // The line width is read for outlines alone; a fill keeps the default of 1, so widths do not
    // split the fills into groups.
    item.fill = false;
    glGetFloatv(GL_LINE_WIDTH, &item.lineWidth);
    return Add(mesh, scale, item);
}

void PlanDrawBatch::Flush() {
    // An empty flush returns before flushIndex_ advances and leaves the depth buffer untouched.
    if (!active_ || items_.empty())
        return;
    // Fills first, then outlines grouped by their line state; the order
    // within a group stays.
    std::stable_sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
        // False sorts before true, hence the negated fill flag puts fills first. Moving items is
        // harmless to the picture because depth is derived from item.order, not from the position
        // in the vector.
        return std::make_tuple(!a.fill, a.smoothShading, a.lineWidth, a.lineSmooth, a.multisample) <
               std::make_tuple(!b.fill, b.smoothShading, b.lineWidth, b.lineSmooth, b.multisample);
    });
    // Covers what is changed below: enables, depth state and clear value, line width, colour,
    // scissor box and shade model. The matrix mode and model-view are kept separately.
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LINE_BIT | GL_CURRENT_BIT | GL_SCISSOR_BIT | GL_LIGHTING_BIT);
    GLint matrixMode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // What this batch writes starts from the far plane, inside the viewport
    // whose depth was saved.
    glEnable(GL_SCISSOR_TEST);
    // glClear ignores the viewport but obeys the scissor. Without this box it would wipe depth
    // outside the saved rectangle, which RestoreDepth could not bring back.
    glScissor(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // Tells End that there is something to restore; a frame without draws skips the copy back.
    depthTouched_ = true;
    glEnable(GL_DEPTH_TEST);
    // All fragments of one flattened draw share a depth, so equality has to pass: where a mesh
    // overlaps itself, its later triangles still cover the earlier ones, as they do without a
    // depth test.
    glDepthFunc(GL_LEQUAL);
    // An offset would push fills out of their depth slots and past neighbouring draws.
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_POLYGON_OFFSET_LINE);
    const float* p = projection_.data();
    MergedFlush* merged = nullptr;
    if (mergeEnabled_ && items_.size() >= kMinMergedItems && flushIndex_ < kMaxMergedFlushes && glMultiDrawElements &&
        glGetBufferSubData) {
        // Growing the vector may move its entries, so the pointer is taken only afterwards.
        if (merged_.size() <= flushIndex_)
            merged_.resize(flushIndex_ + 1);
        merged = &merged_[flushIndex_];
        const std::uint64_t signature = Signature();
        // A signature of 0 means the items cannot be merged. A different one means the buffers
        // hold another picture, so they are no longer used.
        if (signature == 0 || (merged->built && signature != merged->signature)) {
            merged->built = false;
        }
        if (signature != 0 && !merged->built) {
            // Building costs more than one plain replay, so it waits for a repeat. The first flush
            // with signature S stores it as pending and draws item by item, the second builds and
            // draws merged, and later ones go straight to the buffers. A failed build leaves
            // pending as it is and is tried again at the next match.
            if (signature == merged->pending) {
                merged->signature = signature;
                merged->built = BuildMerged(*merged);
                mergedBuilds_ += merged->built ? 1 : 0;
            } else {
                merged->pending = signature;
            }
        }
        if (!merged->built)
            merged = nullptr;
    }
    // Counts small and unmerged flushes too, so a flush keeps its entry in merged_ as long as the
    // frame makes the same sequence of flushes.
    ++flushIndex_;
    if (merged) {
        DrawMerged(*merged);
        ++mergedFlushes_;
    }
    const std::vector<Item> none;
    const Item* previous = nullptr;
    // After a merged draw the loop runs over an empty list, so the clean-up below serves both
    // ways.
    for (const Item& item : merged ? none : items_) {
        if (!previous || previous->smoothShading != item.smoothShading) {
            glShadeModel(item.smoothShading ? GL_SMOOTH : GL_FLAT);
        }
        if (!item.fill) {
            if (!previous || previous->lineWidth != item.lineWidth)
                glLineWidth(item.lineWidth);
            if (!previous || previous->lineSmooth != item.lineSmooth) {
                item.lineSmooth ? glEnable(GL_LINE_SMOOTH) : glDisable(GL_LINE_SMOOTH);
            }
            if (!previous || previous->multisample != item.multisample) {
                item.multisample ? glEnable(GL_MULTISAMPLE) : glDisable(GL_MULTISAMPLE);
            }
        }
        glColor4fv(item.color.data());
        // The eye z of every vertex becomes one value: later draws lie
        // nearer. The other rows stay as they were, so x, y and w come out
        // bit for bit the same.
        std::array<float, 16> m = item.modelview;
        // Order 0 gets 1 - 2^-16 and order 32767 gets exactly 0.5. These multiples of 2^-16 are
        // exact in a float, so no two orders share a value.
        const float ndcZ = 1.0f - float(item.order + 1) * kOrderStep;
        m[2] = 0.0f;
        m[6] = 0.0f;
        m[10] = 0.0f;
        // Solves p[10] * z + p[14] = ndcZ for z. With p[10] = -0.02 and p[14] = -1, order 0 lands
        // at about -99.99924. As the z row is otherwise zero, the mesh's scale has no effect on
        // it.
        m[14] = (ndcZ - p[14]) / p[10];
        glLoadMatrixf(m.data());
        if (item.fill) {
            fill_(*item.mesh, item.scale, item.mirrored);
        } else {
            edges_(*item.mesh, item.scale);
        }
        previous = &item;
    }
    // The pop must come while GL_MODELVIEW is still the current mode, so the caller's mode is set
    // after it.
    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(matrixMode));
    glPopAttrib();
    issued_ += items_.size();
    items_.clear();
    // Numbering may start over because the next flush begins with cleared depth.
    next_ = 0;
}

void PlanDrawBatch::End() {
    if (!active_)
        return;
    // Drawing comes before the restore, since Flush writes its own depths into the buffer.
    Flush();
    if (depthTouched_)
        RestoreDepth();
    active_ = false;
    depthTouched_ = false;
}

bool PlanDrawBatch::SaveDepth() {
    // A multisampled depth buffer would not come back sample for sample.
    GLint sampleBuffers = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    const GLenum format = sampleBuffers == 0 ? DepthFormatOfDrawFramebuffer() : 0;
    if (format == 0)
        return false;
    // Old errors would otherwise be blamed on the copy when glGetError is checked at the end.
    ClearGlErrors();
    const int width = viewport_[2];
    const int height = viewport_[3];
    // The two objects are made once and kept between frames. Zeroing the saved size and format
    // forces the storage to be allocated below.
    if (!framebuffer_) {
        glGenFramebuffers(1, &framebuffer_);
        glGenRenderbuffers(1, &renderbuffer_);
        savedWidth_ = savedHeight_ = 0;
        savedFormat_ = 0;
    }
    GLint drawBound = 0, readBound = 0, renderbufferBound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBound);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBound);
    if (width != savedWidth_ || height != savedHeight_ || format != savedFormat_) {
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbufferBound);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
        glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbufferBound));
        // Both bindings: the read buffer set here is the saved depth's own,
        // never that of the frame being drawn.
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER,
                                  HasStencil(format) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, renderbuffer_);
        // The framebuffer has no colour attachment; with a colour buffer still selected, some GL
        // versions would call it incomplete.
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        savedWidth_ = width;
        savedHeight_ = height;
        savedFormat_ = format;
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
    const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        // The source is the framebuffer being drawn to, which need not be the one bound for
        // reading. A viewport at 100, 50 of 800 by 600 is read from 100, 50 to 900, 650 and stored
        // from the origin.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(drawBound));
        glBlitFramebuffer(viewport_[0], viewport_[1], viewport_[0] + width, viewport_[1] + height, 0, 0, width, height,
                          GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawBound));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readBound));
    const bool ok = complete && glGetError() == GL_NO_ERROR;
    if (!ok)
        savedWidth_ = savedHeight_ = 0;  // made again next time
    return ok;
}

// Copies the saved rectangle to its old place in the framebuffer bound for drawing now, so the
// caller must have the same one bound as in Begin.
void PlanDrawBatch::RestoreDepth() {
    GLint drawBound = 0, readBound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBound);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBound);
    glPushAttrib(GL_DEPTH_BUFFER_BIT);
    glDepthMask(GL_TRUE);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glBlitFramebuffer(0, 0, savedWidth_, savedHeight_, viewport_[0], viewport_[1], viewport_[0] + savedWidth_,
                      viewport_[1] + savedHeight_, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readBound));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawBound));
    glPopAttrib();
}

// Hashes what the merged buffers are built from. Of the projection only the z terms count, as they
// are baked into the eye z; x and y are projected at draw time. Vertex contents are not hashed,
// just addresses, counts and a buffer name, so a mesh edited in place calls for InvalidateMerged.
std::uint64_t PlanDrawBatch::Signature() const {
    std::uint64_t h = Mix(Mix(0x5eed, Bits(projection_[10])), Bits(projection_[14]));
    for (const Item& item : items_) {
        const Mesh& mesh = *item.mesh;
        // One mesh that is not uploaded rules out merging for the whole flush.
        if (!mesh.gpuReady || mesh.vertexBuffer == 0 || mesh.indexBuffer == 0 || (!item.fill && mesh.edgeBuffer == 0))
            return 0;
        h = Mix(h, reinterpret_cast<std::uintptr_t>(&mesh));
        h = Mix(h, reinterpret_cast<std::uintptr_t>(mesh.vertices.data()));
        h = Mix(h, mesh.vertices.size());
        h = Mix(h, mesh.indexCount);
        h = Mix(h, mesh.edgeIndexCount);
        h = Mix(h, mesh.vertexBuffer);
        h = Mix(h, (item.fill ? 1u : 0u) | (item.lineSmooth ? 2u : 0u) | (item.multisample ? 4u : 0u));
        h = Mix(h, item.order);
        h = Mix(h, Bits(item.scale));
        h = Mix(h, Bits(item.lineWidth));
        for (const float v : item.modelview)
            h = Mix(h, Bits(v));
        for (const float v : item.color)
            h = Mix(h, Bits(v));
    }
    // Keeps 0 free as the mark for items that cannot be merged.
    return h == 0 ? 1 : h;
}

bool PlanDrawBatch::BuildMerged(MergedFlush& merged) {
    merged.groups.clear();
    // Groups: fills by colour, outlines by colour and line state, in the
    // order they first come (each draw keeps its own depth, so the order of
    // the groups does not show).
    std::vector<std::size_t> groupOf(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const Item& item = items_[i];
        std::size_t g = 0;
        // Line state is ignored for fills. Twenty red fills, ten red outlines of width 1 and ten
        // of width 2, otherwise alike, make three groups.
        for (; g < merged.groups.size(); ++g) {
            const MergedGroup& group = merged.groups[g];
            if (group.fill == item.fill && group.color == item.color &&
                (item.fill || (group.lineWidth == item.lineWidth && group.lineSmooth == item.lineSmooth &&
                               group.multisample == item.multisample))) {
                break;
            }
        }
        if (g == merged.groups.size()) {
            MergedGroup group;
            group.fill = item.fill;
            group.color = item.color;
            group.lineWidth = item.lineWidth;
            group.lineSmooth = item.lineSmooth;
            group.multisample = item.multisample;
            merged.groups.push_back(group);
        }
        groupOf[i] = g;
    }
    std::vector<float> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<std::uint32_t> edges;
    GLint boundElements = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &boundElements);
    GLint boundArray = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &boundArray);
    GLint boundVao = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &boundVao);
    // The element buffer binding belongs to the vertex array object, so the edge buffers bound
    // below must not land in the caller's.
    glBindVertexArray(0);
    const float* p = projection_.data();
    bool ok = true;
    for (std::size_t g = 0; g < merged.groups.size() && ok; ++g) {
        MergedGroup& group = merged.groups[g];
        group.first = std::uint32_t(indices.size());
        // Walks all items once per group, which puts a group's indices side by side so that one
        // draw call covers them.
        for (std::size_t i = 0; i < items_.size() && ok; ++i) {
            if (groupOf[i] != g)
                continue;
            const Item& item = items_[i];
            const Mesh& mesh = *item.mesh;
            const std::size_t count = mesh.VertexCount();
            // Keeps the vertex numbers within the 32-bit indices; beyond that the build fails and
            // the flush is drawn item by item.
            if (vertices.size() / 3 + count > 0xFFFFFFF0u) {
                ok = false;
                break;
            }
            // The model-view as the item is drawn: its eye z flattened to
            // the depth of its place in the order, the mesh's scale on.
            std::array<double, 16> m{};
            for (int k = 0; k < 16; ++k)
                m[k] = item.modelview[k];
            // Must stay the same formula as in Flush, otherwise merged and single draws would get
            // different depths.
            const float ndcZ = 1.0f - float(item.order + 1) * kOrderStep;
            const float eyeZ = (ndcZ - p[14]) / p[10];
            // Shifts the mesh's indices to where its vertices start: after 100 vertices, index 5
            // becomes 105. A mesh drawn twice is stored twice, each copy with its own transform.
            const std::uint32_t base = std::uint32_t(vertices.size() / 3);
            for (std::size_t v = 0; v < count; ++v) {
                const double x = double(mesh.vertices[v * 3]) * item.scale;
                const double y = double(mesh.vertices[v * 3 + 1]) * item.scale;
                const double z = double(mesh.vertices[v * 3 + 2]) * item.scale;
                vertices.push_back(float(m[0] * x + m[4] * y + m[8] * z + m[12]));
                vertices.push_back(float(m[1] * x + m[5] * y + m[9] * z + m[13]));
                vertices.push_back(eyeZ);
            }
            const std::vector<std::uint32_t>* source = &mesh.indices;
            if (!item.fill) {
                // Triangle indices are at hand in the mesh, while the outline indices are read
                // back from its GPU buffer.
                edges.assign(mesh.edgeIndexCount, 0);
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.edgeBuffer);
                GLint bytes = 0;
                glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
                // Reading past the end of the buffer would be a GL error and leave zeros in the
                // list. For 24 indices the buffer must hold at least 96 bytes.
                if (std::size_t(bytes) < edges.size() * sizeof(std::uint32_t)) {
                    ok = false;
                    break;
                }
                if (!edges.empty())
                    glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(edges.size() * sizeof(std::uint32_t)),
                                       edges.data());
                source = &edges;
            }
            const std::size_t per = item.fill ? 3 : 2;
            // Leftover indices that do not fill a triangle or line are dropped. A primitive with
            // an index out of range is skipped as a whole, so the following ones stay aligned:
            // with 4 vertices, 0, 1, 7 is left out.
            for (std::size_t k = 0; k + per <= source->size(); k += per) {
                bool whole = true;
                for (std::size_t j = 0; j < per; ++j)
                    whole = whole && (*source)[k + j] < count;
                if (!whole)
                    continue;
                for (std::size_t j = 0; j < per; ++j)
                    indices.push_back(base + (*source)[k + j]);
            }
        }
        group.count = std::uint32_t(indices.size()) - group.first;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(boundElements));
    if (!ok) {
        merged.groups.clear();
        glBindVertexArray(GLuint(boundVao));
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(boundArray));
        return false;
    }
    // The names are created once and reused by later builds, as glBufferData replaces the old
    // contents.
    if (!merged.vao) {
        glGenVertexArrays(1, &merged.vao);
        glGenBuffers(1, &merged.vertexBuffer);
        glGenBuffers(1, &merged.indexBuffer);
    }
    // The vertex array object records the pointer, its source buffer and the index buffer, so it
    // has to be bound before all of them. DrawMerged then needs nothing but this one binding.
    glBindVertexArray(merged.vao);
    glBindBuffer(GL_ARRAY_BUFFER, merged.vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, merged.indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(std::uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    glBindVertexArray(GLuint(boundVao));
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(boundArray));
    return true;
}

void PlanDrawBatch::DrawMerged(const MergedFlush& merged) {
    // The vertices are already in eye space. The caller's model-view is safe on the stack, as
    // Flush pushed it and set the depth state beforehand.
    glLoadIdentity();
    GLint boundVao = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &boundVao);
    glBindVertexArray(merged.vao);
    const MergedGroup* previous = nullptr;
    for (const MergedGroup& group : merged.groups) {
        if (group.count == 0)
            continue;
        // A fill group's line values are never sent to GL, so the first outline after a fill sets
        // its own even when the numbers agree.
        if (!group.fill && (!previous || previous->fill || previous->lineWidth != group.lineWidth))
            glLineWidth(group.lineWidth);
        if (!group.fill && (!previous || previous->fill || previous->lineSmooth != group.lineSmooth))
            group.lineSmooth ? glEnable(GL_LINE_SMOOTH) : glDisable(GL_LINE_SMOOTH);
        if (!group.fill && (!previous || previous->fill || previous->multisample != group.multisample))
            group.multisample ? glEnable(GL_MULTISAMPLE) : glDisable(GL_MULTISAMPLE);
        glColor4fv(group.color.data());
        // The last argument is an offset in bytes: a group that starts at index 300 begins at byte
        // 1200.
        glDrawElements(group.fill ? GL_TRIANGLES : GL_LINES, GLsizei(group.count), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(std::uintptr_t(group.first) * sizeof(std::uint32_t)));
        previous = &group;
    }
    glBindVertexArray(GLuint(boundVao));
}

// Clearing pending as well means that the same items must be seen twice again before a build. The
// GL buffers are kept for reuse.
void PlanDrawBatch::InvalidateMerged() {
    for (MergedFlush& merged : merged_) {
        merged.built = false;
        merged.pending = 0;
        merged.groups.clear();
    }
}

// Recorded items are dropped without being drawn and the saved depth is not put back, so an active
// batch should go through End first.
void PlanDrawBatch::ReleaseGlObjects() {
    for (MergedFlush& merged : merged_) {
        if (merged.vertexBuffer && glDeleteBuffers)
            glDeleteBuffers(1, &merged.vertexBuffer);
        if (merged.indexBuffer && glDeleteBuffers)
            glDeleteBuffers(1, &merged.indexBuffer);
        if (merged.vao && glDeleteVertexArrays)
            glDeleteVertexArrays(1, &merged.vao);
    }
    // The entries do not free their GL names themselves, so they are deleted above before the list
    // is emptied.
    merged_.clear();
    active_ = false;
    items_.clear();
    if (framebuffer_ && glDeleteFramebuffers)
        glDeleteFramebuffers(1, &framebuffer_);
    if (renderbuffer_ && glDeleteRenderbuffers)
        glDeleteRenderbuffers(1, &renderbuffer_);
    // Zero names and sizes make the next SaveDepth create everything anew.
    framebuffer_ = 0;
    renderbuffer_ = 0;
    savedWidth_ = savedHeight_ = 0;
    savedFormat_ = 0;
}
