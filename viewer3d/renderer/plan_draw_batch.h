#pragma once
// Deferred mesh draws of a plan's fixture pass. That pass draws without a
// depth test, so whatever comes later covers what came before; Mesa's
// software rasteriser spends most of such a frame switching between each
// mesh's outline and its fill. The batch collects the draws (each with the
// model-view, colour and line state it had) and issues every fill, then
// every outline, each draw flattened to a depth of its own that falls with
// its place in the order, so that the depth test keeps the painter's order
// and every pixel comes out as before. The depth buffer of the frame is
// saved first and put back after, for what is drawn with depth afterwards.
// When a flush of uploaded meshes repeats the one of the frame before
// exactly (same meshes, model-views, colours, order and line state), its
// draws are merged: every draw's corners are placed once into buffers of the
// flattened eye space, one draw per colour (fills) and per colour and line
// state (outlines); the depth each draw got keeps the order as before.

#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "core/scene/mesh.h"

class PlanDrawBatch {
public:
    // Draws one recorded item with the recorded state already set.
    using FillDraw = std::function<void(Mesh&, float scale, bool mirrored)>;
    using EdgeDraw = std::function<void(Mesh&, float scale)>;

    PlanDrawBatch(FillDraw fill, EdgeDraw edges);
    ~PlanDrawBatch();
    PlanDrawBatch(const PlanDrawBatch&) = delete;
    PlanDrawBatch& operator=(const PlanDrawBatch&) = delete;

    // Starts deferring when the current state allows it: depth test off,
    // default depth range, filled polygons, no blending, stencil, scissor,
    // texture, clip planes, fog or logic operation, an orthographic
    // projection looking along z, a depth buffer of at least 24 bits and a
    // saved copy of it (not multisampled). False leaves everything to
    // direct drawing.
    bool Begin();
    bool Active() const { return active_; }
    // Records a fill or an outline with the current model-view, colour,
    // line width, line smoothing, multisampling and shade model. False when
    // the draw cannot be deferred (lighting, texture, blending or a depth
    // test on, a projective model-view, a mesh the near or far plane may
    // cut): the caller then draws it directly after Flush. True also when
    // the whole mesh lies beyond those planes (nothing to draw).
    bool AddFill(Mesh& mesh, float scale, bool mirrored);
    bool AddEdges(Mesh& mesh, float scale);
    // Issues what was recorded (the pixels as if drawn one by one) and goes
    // on deferring.
    void Flush();
    // Flushes, puts the depth buffer back and stops deferring.
    void End();
    // Draws issued through the batch so far.
    std::uint64_t IssuedCount() const { return issued_; }
    // Frees the saved depth buffer's objects (call with the context current).
    void ReleaseGlObjects();
    // Off: every flush draws item by item (for comparing the two).
    void SetMergeEnabled(bool enabled) { mergeEnabled_ = enabled; }
    // The meshes changed: merged flushes are built again.
    void InvalidateMerged();
    // Flushes drawn from merged buffers, and builds of them, so far.
    std::uint64_t MergedFlushCount() const { return mergedFlushes_; }
    std::uint64_t MergedBuildCount() const { return mergedBuilds_; }
    // Flushes of fewer items draw item by item.
    static constexpr std::size_t kMinMergedItems = 32;

private:
    struct Item {
        Mesh* mesh = nullptr;
        float scale = 1.0f;
        bool mirrored = false;
        bool fill = true;
        float lineWidth = 1.0f;
        bool lineSmooth = false;
        bool multisample = false;
        bool smoothShading = true;
        std::array<float, 16> modelview{};
        std::array<float, 4> color{};
        std::uint32_t order = 0;
    };
    struct Extent {
        const float* data = nullptr;
        std::size_t size = 0;
        std::array<float, 6> box{};  // min x, y, z, max x, y, z
    };

    // -1 beyond, 0 cut, 1 inside the near and far planes.
    int DepthFit(const Mesh& mesh, float scale, const float* modelview);
    bool Add(Mesh& mesh, float scale, Item item);
    bool SaveDepth();
    void RestoreDepth();
    // The merged buffers of one flush of the frame (by its place in it).
    struct MergedGroup {
        bool fill = true;
        std::array<float, 4> color{};
        float lineWidth = 1.0f;
        bool lineSmooth = false;
        bool multisample = false;
        std::uint32_t first = 0;  // index offset
        std::uint32_t count = 0;
    };
    struct MergedFlush {
        std::uint64_t signature = 0;
        std::uint64_t pending = 0;  // seen once, built when it comes again
        bool built = false;
        std::uint32_t vao = 0;
        std::uint32_t vertexBuffer = 0;
        std::uint32_t indexBuffer = 0;
        std::vector<MergedGroup> groups;
    };
    // The flush's items as one number; 0 when they cannot be merged.
    std::uint64_t Signature() const;
    bool BuildMerged(MergedFlush& merged);
    void DrawMerged(const MergedFlush& merged);

    FillDraw fill_;
    EdgeDraw edges_;
    bool active_ = false;
    bool depthTouched_ = false;
    std::vector<Item> items_;
    std::uint32_t next_ = 0;
    std::uint64_t issued_ = 0;
    std::array<float, 16> projection_{};
    std::unordered_map<const Mesh*, Extent> extents_;
    // The saved depth buffer.
    std::uint32_t framebuffer_ = 0;
    std::uint32_t renderbuffer_ = 0;
    int savedWidth_ = 0;
    int savedHeight_ = 0;
    std::uint32_t savedFormat_ = 0;
    std::array<int, 4> viewport_{};
    bool mergeEnabled_ = true;
    std::vector<MergedFlush> merged_;
    std::size_t flushIndex_ = 0;
    std::uint64_t mergedFlushes_ = 0;
    std::uint64_t mergedBuilds_ = 0;
};
