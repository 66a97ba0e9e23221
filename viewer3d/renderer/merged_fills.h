#pragma once
// The plain fills of a 3D frame drawn together. While a frame collects, each
// fill of an uploaded mesh without texture or blending, with the depth test
// on, is noted (its item, its place in the world, colour, lighting, shade
// model, polygon offset and whether its back faces may go) instead of being
// drawn. At the end the notes are matched against world-space buffers built
// from an earlier frame: one vertex buffer (positions as floats, normals in
// 16-bit steps) and one index buffer, one draw per
// colour and state over the ranges of the notes that match; a note that
// matches nothing (a hovered or selected item's other colour, an item that
// moved or came into view) is drawn on its own as before. When many notes
// in two frames running match nothing (most of them within eight frames of
// the last build), the buffers are built again from the frame's notes; with
// nothing built (a new scene, new meshes) the first frame builds them. Flat-shaded fills keep their faceted look: every
// triangle ends on a corner of its own that carries its face normal (the corner the flat shade model takes), so the
// buffers stay indexed; mirrored placements keep their faces' turn.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/scene/mesh.h"

class MergedFills {
public:
    // Draws one fill on its own with the noted state already set (the
    // model-view without the mesh's scale).
    using FillDraw = std::function<void(Mesh&, float scale, bool mirrored, bool cullBack)>;

    explicit MergedFills(FillDraw direct);
    ~MergedFills();
    MergedFills(const MergedFills&) = delete;
    MergedFills& operator=(const MergedFills&) = delete;

    // Starts collecting when buffer objects are there, the depth test is on,
    // polygons are filled and the model-view (the camera) is invertible.
    bool Begin();
    bool Active() const { return active_; }
    // The item the next fills belong to (their key between frames).
    void SetItem(const std::string& uuid);
    // Notes a fill with the current model-view, colour, lighting, shade
    // model and polygon offset. False when it cannot be merged (not
    // collecting, texture or blending on, depth test off, the mesh not
    // uploaded): the caller draws it at once.
    bool Add(Mesh& mesh, float scale, bool mirrored, bool cullBack);
    // Draws what was noted and stops collecting.
    void End();
    // Forgets the built buffers (the meshes they were made from changed).
    void Invalidate();
    // Frees the buffers (call with the context current).
    void ReleaseGlObjects();
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool Enabled() const { return enabled_; }

    // Draw calls issued from the merged buffers, fills drawn on their own at
    // the end of a frame, and builds of the buffers, so far.
    std::uint64_t MergedDrawCount() const { return mergedDraws_; }
    std::uint64_t DirectDrawCount() const { return directDraws_; }
    std::uint64_t BuildCount() const { return builds_; }
    // Triangles the built buffers hold.
    std::size_t BuiltTriangles() const { return builtTriangles_; }
    std::size_t BuiltVertices() const { return builtVertices_; }

    // At most this many triangles go into the buffers; a frame with more
    // draws every fill on its own.
    static constexpr std::size_t kMaxTriangles = 6'000'000;

private:
    struct State {
        std::array<float, 4> color{};
        bool lit = false;
        bool smooth = false;
        bool cullBack = false;
        bool offset = false;
        float offsetFactor = 0.0f;
        float offsetUnits = 0.0f;
        bool operator==(const State& o) const;
    };
    struct Note {
        Mesh* mesh = nullptr;
        float scale = 1.0f;
        bool mirrored = false;
        std::uint64_t key = 0;
        std::array<float, 16> modelview{};
        std::array<double, 16> world{};  // the camera taken off, scale included
        State state;
    };
    struct Range {
        std::uint32_t first = 0;  // index offset
        std::uint32_t count = 0;
    };
    struct Built {
        const Mesh* mesh = nullptr;
        const float* vertices = nullptr;
        std::size_t vertexFloats = 0;
        std::size_t indexCount = 0;
        bool mirrored = false;
        std::array<double, 16> world{};
        std::size_t group = 0;
        Range range;
    };
    struct Group {
        State state;
        std::vector<std::size_t> members;  // built entries in index order
    };

    bool Matches(const Built& built, const Note& note) const;
    void Build();
    void DrawDirect(const Note& note);

    FillDraw direct_;
    bool enabled_ = true;
    bool active_ = false;
    std::array<float, 16> camera_{};
    std::array<double, 16> cameraInverse_{};
    std::uint64_t itemHash_ = 0;
    std::uint32_t itemFill_ = 0;
    std::vector<Note> notes_;

    std::unordered_map<std::uint64_t, std::size_t> builtByKey_;
    std::vector<Built> built_;
    std::vector<Group> groups_;
    std::size_t builtTriangles_ = 0;
    std::size_t builtVertices_ = 0;
    bool twoSided_ = false;
    bool missedLastFrame_ = false;
    std::uint32_t framesSinceBuild_ = 0;
    static constexpr std::uint32_t kQuietFrames = 8;
    std::uint32_t vao_ = 0;
    std::uint32_t vertexBuffer_ = 0;
    std::uint32_t indexBuffer_ = 0;

    std::uint64_t mergedDraws_ = 0;
    std::uint64_t directDraws_ = 0;
    std::uint64_t builds_ = 0;
};

// The mesh is closed (every edge between two of its triangles, turned
// opposite ways, with corners at equal positions taken as one) and faces
// outward (positive volume): its back faces are hidden behind its front
// faces from outside.
bool IsClosedOutwardMesh(const Mesh& mesh);
