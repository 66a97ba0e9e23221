#pragma once
// The in-memory form of a 3D model: an indexed triangle list in millimetres
// (Z up) with per-vertex normals, optional texture coordinates and RGBA
// texture, a model colour, and the handles of the GPU objects the renderer
// makes from it.

#include <cstdint>
#include <vector>

struct Mesh {
    // x, y, z of each vertex in millimetres; vertex k is at 3k, 3k+1, 3k+2.
    std::vector<float> vertices;
    // Triangle list, three vertex indices per triangle. Indices are 32-bit so
    // that models above 65,536 vertices keep their triangles; every index is
    // below the vertex count.
    std::vector<std::uint32_t> indices;
    // Unit normal of each vertex (0, 0, 0 where none could be formed); as long
    // as `vertices` once ComputeNormals has run.
    std::vector<float> normals;
    // u, v of each vertex when the model has texture coordinates, else empty.
    // v = 0 is the first (top) row of `texture`.
    std::vector<float> uvs;
    // RGBA bytes, top row first, textureWidth * textureHeight * 4 bytes.
    std::vector<unsigned char> texture;
    int textureWidth = 0;
    int textureHeight = 0;
    // Model colour, normally each component 0 to 1.
    float color[3] = {1.0f, 1.0f, 1.0f};
    // The model file supplied `color`.
    bool hasColor = false;

    // GPU objects, created and released by the renderer with its context
    // current; a Mesh never releases them.
    std::uint32_t vao = 0;
    std::uint32_t vertexBuffer = 0;
    std::uint32_t normalBuffer = 0;
    std::uint32_t uvBuffer = 0;
    std::uint32_t indexBuffer = 0;  // triangles (32-bit elements)
    std::uint32_t edgeBuffer = 0;   // outline edges, index pairs (32-bit elements)
    std::uint32_t textureId = 0;
    std::uint32_t indexCount = 0;
    std::uint32_t edgeIndexCount = 0;
    bool gpuReady = false;

    // `indices` with the second and third index of every triangle swapped,
    // made on demand for mirroring placements.
    std::vector<std::uint32_t> mirroredIndices;
    // The renderer has already made the winding face outward.
    bool windingChecked = false;

    Mesh() = default;
    Mesh(const Mesh&) = default;
    Mesh& operator=(const Mesh&) = default;
    Mesh(Mesh&&) noexcept = default;
    Mesh& operator=(Mesh&&) noexcept = default;

    std::size_t VertexCount() const { return vertices.size() / 3; }
};

// Replaces `mesh.normals` with area-weighted per-vertex normals of the
// current vertices and triangles. Triangles naming a missing vertex add
// nothing; vertices without a usable face keep (0, 0, 0).
void ComputeNormals(Mesh& mesh);
