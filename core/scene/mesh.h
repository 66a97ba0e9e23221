#pragma once
// The in-memory form of a 3D model: an indexed triangle list in millimetres
// (Z up) with per-vertex normals, optional texture coordinates and RGBA
// texture, a model colour, and the handles of the GPU objects the renderer
// makes from it.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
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
    // Flat shading: every corner of every whole triangle in order, its
    // position and its triangle's normal interleaved (six floats), made the
    // first time the mesh is filled with the flat shade model.
    std::uint32_t faceNormalBuffer = 0;
    std::uint32_t faceNormalVertexCount = 0;
    std::uint32_t textureId = 0;
    std::uint32_t indexCount = 0;
    std::uint32_t edgeIndexCount = 0;
    bool gpuReady = false;

    // `indices` with the second and third index of every triangle swapped,
    // made on demand for mirroring placements.
    std::vector<std::uint32_t> mirroredIndices;
    // The renderer has already made the winding face outward.
    bool windingChecked = false;
    // Once the winding is checked: whether the triangles close a surface
    // that faces outward (its back faces can never be seen). Worked out on
    // the reading threads beside the outline edges; unknown until then.
    std::optional<bool> closedOutward;

    Mesh() = default;
    Mesh(const Mesh&) = default;
    Mesh& operator=(const Mesh&) = default;
    Mesh(Mesh&&) noexcept = default;
    Mesh& operator=(Mesh&&) noexcept = default;

    std::size_t VertexCount() const { return vertices.size() / 3; }
    // Forgets the GPU objects' handles without releasing them (a copy's
    // handles belong to the context its source was drawn in).
    void ForgetGpuObjects() {
        vao = vertexBuffer = normalBuffer = uvBuffer = indexBuffer = edgeBuffer = faceNormalBuffer = 0;
        faceNormalVertexCount = textureId = indexCount = edgeIndexCount = 0;
        gpuReady = false;
    }
};

// Sets `normals` to one zero triple per vertex of `positions` (x, y, z each)
// and adds to each corner of every complete triangle whose three indices name
// existing vertices its face vector (b - a) x (c - a), unnormalised, so that
// large triangles weigh more. The caller normalises.
template <class Index>
void AccumulateFaceVectors(const std::vector<float>& positions, const std::vector<Index>& indices,
                           std::vector<float>& normals) {
    const std::size_t n = positions.size() / 3;
    normals.assign(n * 3, 0.0f);
    const std::size_t triangles = indices.size() / 3;
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::size_t i0 = indices[t * 3];
        const std::size_t i1 = indices[t * 3 + 1];
        const std::size_t i2 = indices[t * 3 + 2];
        if (i0 >= n || i1 >= n || i2 >= n) {
            continue;
        }
        const float* a = positions.data() + i0 * 3;
        const float* b = positions.data() + i1 * 3;
        const float* c = positions.data() + i2 * 3;
        const float e1x = b[0] - a[0], e1y = b[1] - a[1], e1z = b[2] - a[2];
        const float e2x = c[0] - a[0], e2y = c[1] - a[1], e2z = c[2] - a[2];
        const float fx = e1y * e2z - e1z * e2y;
        const float fy = e1z * e2x - e1x * e2z;
        const float fz = e1x * e2y - e1y * e2x;
        for (const std::size_t i : {i0, i1, i2}) {
            float* dst = normals.data() + i * 3;
            dst[0] += fx;
            dst[1] += fy;
            dst[2] += fz;
        }
    }
}

// Replaces `mesh.normals` with area-weighted per-vertex normals of the
// current vertices and triangles. Triangles naming a missing vertex add
// nothing; vertices without a usable face keep (0, 0, 0).
void ComputeNormals(Mesh& mesh);
