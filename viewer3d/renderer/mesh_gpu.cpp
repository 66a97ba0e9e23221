/*
 * Turns a Mesh's arrays into OpenGL buffers and does the geometry work that comes before that. An
 * upload checks for buffer support, releases what the mesh already held, runs PrepareMeshForUpload
 * unless the caller passes edges, then fills a vertex array with its buffers and sets gpuReady
 * once they answer as valid. The Mesh carries the state between calls: windingChecked prevents a
 * second winding test, and the object names tell the face-normal, usability and release functions
 * what exists. CornersByPlace, ClosesSurface and ExtractOutlineEdges work on plain arrays and need
 * no context.
 */
#include <GL/glew.h>

#include "viewer3d/renderer/mesh_gpu.h"

#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>

const char* const kGpuBuffersUnavailableMessage =
    "Viewer3DController: OpenGL buffer functions are unavailable; skipping mesh GPU buffer setup.";

namespace {

// Empty means detection. A value is returned by BufferSupport before it looks for a context, so it
// decides the answer alone.
std::optional<bool> gBufferSupportOverride;

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

// Does no range check: i must be below v.size() / 3, which callers test before passing an index
// taken from a triangle.
Vec3 VertexAt(const std::vector<float>& v, std::size_t i) { return {v[i * 3], v[i * 3 + 1], v[i * 3 + 2]}; }

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(const Vec3& a) { return std::sqrt(Dot(a, a)); }

bool BufferSupport() {
    if (gBufferSupportOverride) {
        return *gBufferSupportOverride;
    }
    if (!HasCurrentGlContext()) {
        return false;
    }
    // Vertex arrays are core from OpenGL 3.0 and an extension before it, hence the two
    // alternatives. The entry points are tested as well because GLEW leaves them null until it has
    // loaded them.
    return GLEW_VERSION_1_5 && (GLEW_VERSION_3_0 || GLEW_ARB_vertex_array_object) && glGenBuffers && glGenVertexArrays;
}

// Leaves the new buffer bound to the target, so callers put the binding back. Binding is also what
// turns the generated name into a buffer object, so glIsBuffer can accept it even when it was
// filled with null and 0 bytes.
GLuint MakeBuffer(GLenum target, const void* data, std::size_t bytes) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(target, name);
    glBufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
    return name;
}

}  // namespace

void SetGpuBufferSupportOverride(std::optional<bool> available) { gBufferSupportOverride = available; }

void FixMeshWinding(Mesh& mesh) {
    // Set before the early return, so a mesh too small to judge is not looked at again either.
    mesh.windingChecked = true;
    const std::size_t count = mesh.VertexCount();
    if (count < 3 || mesh.indices.size() < 3) {
        return;
    }
    // Sums each triangle's doubled area, and the dot product of its normal with the direction from
    // the vertex average to its middle. A closed mesh facing outward gives a positive signed sum.
    // For a unit cube the doubled areas add up to 12 and each face lies 0.5 from the centre, so
    // the signed sum is 6, or -6 when the cube is inside out.
    Vec3 centroid;
    for (std::size_t i = 0; i < count; ++i) {
        const Vec3 p = VertexAt(mesh.vertices, i);
        centroid.x += p.x;
        centroid.y += p.y;
        centroid.z += p.z;
    }
    centroid.x /= static_cast<double>(count);
    centroid.y /= static_cast<double>(count);
    centroid.z /= static_cast<double>(count);
    double area = 0.0;
    double signedSum = 0.0;
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const std::uint32_t a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
        // Triangles with a bad index or almost no area have no say in the decision, but the swap
        // below still covers them.
        if (a >= count || b >= count || c >= count) {
            continue;
        }
        const Vec3 p0 = VertexAt(mesh.vertices, a), p1 = VertexAt(mesh.vertices, b), p2 = VertexAt(mesh.vertices, c);
        const Vec3 n = Cross(Sub(p1, p0), Sub(p2, p0));
        const double len = Length(n);
        if (len <= 1e-9) {
            continue;
        }
        area += len;
        const Vec3 mid{(p0.x + p1.x + p2.x) / 3.0 - centroid.x, (p0.y + p1.y + p2.y) / 3.0 - centroid.y,
                       (p0.z + p1.z + p2.z) / 3.0 - centroid.z};
        signedSum += Dot(mid, n);
    }
    // The limit grows with the area, so rounding noise around zero on a flat mesh does not trigger
    // a flip. The inside-out unit cube passes easily: 6 against 1e-4 * 12 = 0.0012.
    if (area > 1e-9 && signedSum < 0.0 && std::fabs(signedSum) > 1e-4 * area) {
        for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            // Exchanging two corners reverses the cross product, so (0, 1, 2) becomes (0, 2, 1).
            // Stored normals must change sign with it, or lighting would disagree with the new
            // front side.
            std::swap(mesh.indices[t + 1], mesh.indices[t + 2]);
        }
        for (std::size_t i = 0; i + 2 < mesh.normals.size(); i += 3) {
            mesh.normals[i] = -mesh.normals[i];
            mesh.normals[i + 1] = -mesh.normals[i + 1];
            mesh.normals[i + 2] = -mesh.normals[i + 2];
        }
    }
}

// Compares coordinates bit by bit with no tolerance, so corners that differ by a rounding step
// stay apart. Vertices (1, 0, 0), (2, 0, 0), (1, -0, 0) give the ids 0, 1, 0.
std::vector<std::uint32_t> CornersByPlace(const std::vector<float>& vertices) {
    struct PlaceHash {
        std::size_t operator()(const std::array<std::uint32_t, 3>& p) const {
            std::uint64_t h = 0xCBF29CE484222325ull;
            for (const std::uint32_t b : p)
                h = (h ^ b) * 0x100000001B3ull;
            // Folds high bits into the low ones, which matter when a table picks its bucket from
            // the low end of the hash.
            return static_cast<std::size_t>(h ^ (h >> 29));
        }
    };
    const std::size_t count = vertices.size() / 3;
    std::unordered_map<std::array<std::uint32_t, 3>, std::uint32_t, PlaceHash> first;
    first.reserve(count);
    std::vector<std::uint32_t> places(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::array<std::uint32_t, 3> place{};
        for (int axis = 0; axis < 3; ++axis) {
            const float value = vertices[3 * i + axis] + 0.0f;  // -0 and +0 are one place
            std::memcpy(&place[axis], &value, sizeof(float));
        }
        // try_emplace keeps an existing entry, so later duplicates receive the lowest index at
        // that place and an id is never larger than its own position.
        places[i] = first.try_emplace(place, static_cast<std::uint32_t>(i)).first->second;
    }
    return places;
}

bool ClosesSurface(const std::vector<std::uint32_t>& places, const std::vector<std::uint32_t>& indices) {
    const std::size_t count = places.size();
    std::unordered_map<std::uint64_t, int> directed;
    directed.reserve(indices.size());
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        if (indices[t] >= count || indices[t + 1] >= count || indices[t + 2] >= count)
            return false;
        // Corners are compared by place id, not by index, so faces that each bring their own
        // copies of the corners can still meet along an edge.
        const std::uint32_t c[3] = {places[indices[t]], places[indices[t + 1]], places[indices[t + 2]]};
        if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2])
            continue;  // no area
        for (int e = 0; e < 3; ++e) {
            // The key holds the start corner in the high half and the end corner in the low half,
            // so both directions count separately. A second run the same way means a third face or
            // two neighbours wound against each other.
            if (++directed[(std::uint64_t(c[e]) << 32) | c[(e + 1) % 3]] > 1)
                return false;
        }
    }
    // With no triangle of any area there is no surface to close.
    if (directed.empty())
        return false;
    for (const auto& entry : directed) {
        // Swapping the halves gives the opposite run: 2 to 5 looks for 5 to 2. Since no direction
        // occurs twice by now, finding it proves exactly one run each way. A tetrahedron has 12
        // runs forming 6 such pairs.
        const std::uint64_t back = (entry.first << 32) | (entry.first >> 32);
        if (directed.find(back) == directed.end())
            return false;
    }
    return true;
}

// Gathers the faces at each undirected edge first and judges the edges afterwards, since a crease
// needs both normals. A cube of 12 triangles on 8 shared corners has 18 edges: the 12 real ones
// are emitted, and the 6 face diagonals only with includeCoplanar.
std::vector<std::uint32_t> ExtractOutlineEdges(const std::vector<float>& vertices,
                                               const std::vector<std::uint32_t>& indices, const OutlineEdgeRule& rule) {
    struct EdgeUse {
        int count = 0;
        Vec3 n0, n1;
    };
    const std::size_t vertexCount = vertices.size() / 3;
    std::unordered_map<std::uint64_t, EdgeUse> edges;
    std::vector<std::uint64_t> order;  // first-seen order keeps the output stable
    edges.reserve(indices.size());
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const std::uint32_t tri[3] = {indices[t], indices[t + 1], indices[t + 2]};
        // Stays zero for a triangle without usable area. Its dot product with a neighbour is then
        // 0, which counts as a crease at the default 5 degrees.
        Vec3 normal;
        if (tri[0] < vertexCount && tri[1] < vertexCount && tri[2] < vertexCount) {
            const Vec3 a = VertexAt(vertices, tri[0]);
            const Vec3 n = Cross(Sub(VertexAt(vertices, tri[1]), a), Sub(VertexAt(vertices, tri[2]), a));
            const double len = Length(n);
            if (len > 1e-6) {
                normal = {n.x / len, n.y / len, n.z / len};
            }
        }
        for (int e = 0; e < 3; ++e) {
            std::uint32_t i = tri[e], j = tri[(e + 1) % 3];
            if (i == j)
                continue;  // a corner welded onto another: no edge
            if (i > j)
                std::swap(i, j);
            // With the smaller index in the high half, 3 to 7 and 7 to 3 share one entry.
            const std::uint64_t key = (static_cast<std::uint64_t>(i) << 32) | j;
            auto [it, inserted] = edges.try_emplace(key);
            if (inserted)
                order.push_back(key);
            EdgeUse& use = it->second;
            if (use.count == 0)
                use.n0 = normal;
            if (use.count == 1)
                use.n1 = normal;
            // Counted past two on purpose: further normals are not stored, but the count is what
            // excludes such an edge below.
            ++use.count;
        }
    }
    // A larger angle has a smaller cosine. At 5 degrees the limit is about 0.9962, so faces
    // meeting at 3 degrees (0.9986) are smooth and at 10 degrees (0.9848) form an outline.
    const double cosLimit = std::cos(rule.creaseDegrees * 3.14159265358979323846 / 180.0);
    std::vector<std::uint32_t> out;
    for (const std::uint64_t key : order) {
        const EdgeUse& use = edges[key];
        // Coplanar faces wound against each other have a dot product of -1; the absolute value
        // makes that 1, so their shared edge is not taken for a crease.
        const double cosine = rule.eitherWinding ? std::fabs(Dot(use.n0, use.n1)) : Dot(use.n0, use.n1);
        const bool emit = use.count == 1 || (use.count == 2 && (rule.includeCoplanar || cosine < cosLimit));
        if (emit) {
            out.push_back(static_cast<std::uint32_t>(key >> 32));
            out.push_back(static_cast<std::uint32_t>(key & 0xFFFFFFFFu));
        }
    }
    return out;
}

// Without a current context nothing is deleted, yet the names are still forgotten at the end, so
// call this with the owning context current for the objects to be freed.
void ReleaseMeshGpuBuffers(Mesh& mesh) {
    const bool current = HasCurrentGlContext() && glDeleteBuffers != nullptr;
    const auto dropBuffer = [&](std::uint32_t name) {
        if (name != 0 && current) {
            const GLuint n = name;
            glDeleteBuffers(1, &n);
        }
    };
    if (mesh.textureId != 0 && current) {
        const GLuint n = mesh.textureId;
        glDeleteTextures(1, &n);
    }
    dropBuffer(mesh.faceNormalBuffer);
    dropBuffer(mesh.edgeBuffer);
    dropBuffer(mesh.indexBuffer);
    dropBuffer(mesh.normalBuffer);
    dropBuffer(mesh.uvBuffer);
    dropBuffer(mesh.vertexBuffer);
    if (mesh.vao != 0 && current && glDeleteVertexArrays) {
        const GLuint n = mesh.vao;
        glDeleteVertexArrays(1, &n);
    }
    mesh.ForgetGpuObjects();
}

std::vector<float> BuildFaceNormalCorners(const Mesh& mesh) {
    std::vector<float> out;
    const std::size_t count = mesh.VertexCount();
    const std::vector<std::uint32_t>& indices = mesh.indices;
    const bool allNormals = mesh.normals.size() >= mesh.vertices.size();
    // Each triangle yields 3 corners of 6 floats, 18 in all.
    out.reserve(indices.size() / 3 * 18);
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const std::uint32_t tri[3] = {indices[t], indices[t + 1], indices[t + 2]};
        if (tri[0] >= count || tri[1] >= count || tri[2] >= count)
            continue;
        // The index is widened before the multiplication, because three times a 32-bit index can
        // wrap.
        const float* p[3] = {mesh.vertices.data() + std::size_t{tri[0]} * 3,
                             mesh.vertices.data() + std::size_t{tri[1]} * 3,
                             mesh.vertices.data() + std::size_t{tri[2]} * 3};
        const float e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const float e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (len > 0.0f) {
            for (float& c : n)
                c /= len;
        } else {
            n[0] = 0.0f;
            n[1] = 0.0f;
            n[2] = 1.0f;
        }
        // The three vertex normals vote on the side. For (0, 0, 0), (0, 1, 0), (1, 0, 0) the cross
        // product is (0, 0, -1); with vertex normals of (0, 0, 1) the sum is -3, so the normal
        // turns to (0, 0, 1). The corner order is left alone.
        if (allNormals) {
            float dot = 0.0f;
            for (const std::uint32_t i : tri) {
                for (int k = 0; k < 3; ++k)
                    dot += mesh.normals[std::size_t{i} * 3 + k] * n[k];
            }
            if (dot < 0.0f) {
                for (float& c : n)
                    c = -c;
            }
        }
        for (const float* corner : p) {
            out.insert(out.end(), corner, corner + 3);
            out.insert(out.end(), n, n + 3);
        }
    }
    return out;
}

bool EnsureFaceNormalBuffer(Mesh& mesh) {
    if (!mesh.gpuReady || !glIsBuffer) {
        return false;
    }
    // An existing buffer is not rebuilt from the mesh's current arrays; it lasts until
    // ReleaseMeshGpuBuffers drops it.
    if (mesh.faceNormalBuffer != 0) {
        return glIsBuffer(mesh.faceNormalBuffer) == GL_TRUE;
    }
    const std::vector<float> corners = BuildFaceNormalCorners(mesh);
    // MakeBuffer changes the array buffer binding, so the caller's is remembered and restored.
    GLint bound = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    mesh.faceNormalBuffer =
        MakeBuffer(GL_ARRAY_BUFFER, corners.empty() ? nullptr : corners.data(), corners.size() * sizeof(float));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(bound));
    if (glIsBuffer(mesh.faceNormalBuffer) != GL_TRUE) {
        const GLuint n = mesh.faceNormalBuffer;
        glDeleteBuffers(1, &n);
        mesh.faceNormalBuffer = 0;
        return false;
    }
    mesh.faceNormalVertexCount = static_cast<std::uint32_t>(corners.size() / 6);
    return true;
}

// The texture coordinate buffer is not part of the answer. A name of 0 fails too, since glIsBuffer
// reports false for it.
bool MeshBuffersUsable(const Mesh& mesh, bool needEdges) {
    if (!mesh.gpuReady || mesh.vao == 0 || !glIsBuffer) {
        return false;
    }
    if (!glIsBuffer(mesh.vertexBuffer) || !glIsBuffer(mesh.normalBuffer) || !glIsBuffer(mesh.indexBuffer)) {
        return false;
    }
    return !needEdges || (mesh.edgeBuffer != 0 && glIsBuffer(mesh.edgeBuffer));
}

// The winding comes first, so ComputeNormals works on the corrected triangle order and normals
// already present are flipped together with their triangles.
std::vector<std::uint32_t> PrepareMeshForUpload(Mesh& mesh, bool includeCoplanarEdges) {
    if (!mesh.windingChecked) {
        FixMeshWinding(mesh);
    }
    if (mesh.normals.size() < mesh.vertices.size()) {
        ComputeNormals(mesh);
    }
    return ExtractOutlineEdges(mesh.vertices, mesh.indices, includeCoplanarEdges);
}

void UploadMeshToGpu(Mesh& mesh, const MeshUploadOptions& options) {
    if (mesh.vertices.empty() || mesh.indices.empty()) {
        return;
    }
    if (!BufferSupport()) {
        if (options.info) {
            options.info(kGpuBuffersUnavailableMessage);
        }
        mesh.gpuReady = false;
        return;
    }
    if (mesh.gpuReady) {
        ReleaseMeshGpuBuffers(mesh);
    }
    // Edges passed in skip the whole preparation, so the caller must have run PrepareMeshForUpload
    // on this mesh already; otherwise winding and normals go up as they are.
    const std::vector<std::uint32_t> extracted =
        options.outlineEdges ? std::vector<std::uint32_t>() : PrepareMeshForUpload(mesh, options.includeCoplanarEdges);
    const std::vector<std::uint32_t>& edges = options.outlineEdges ? *options.outlineEdges : extracted;

    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    // Bound before the buffers are made, because the element buffer binding is recorded in the
    // vertex array.
    glBindVertexArray(vao);
    mesh.vao = vao;
    mesh.vertexBuffer = MakeBuffer(GL_ARRAY_BUFFER, mesh.vertices.data(), mesh.vertices.size() * sizeof(float));
    mesh.normalBuffer = MakeBuffer(GL_ARRAY_BUFFER, mesh.normals.data(), mesh.normals.size() * sizeof(float));
    if (!mesh.uvs.empty()) {
        mesh.uvBuffer = MakeBuffer(GL_ARRAY_BUFFER, mesh.uvs.data(), mesh.uvs.size() * sizeof(float));
    }
    mesh.indexBuffer =
        MakeBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indices.data(), mesh.indices.size() * sizeof(std::uint32_t));
    mesh.edgeBuffer = MakeBuffer(GL_ELEMENT_ARRAY_BUFFER, edges.empty() ? nullptr : edges.data(),
                                 edges.size() * sizeof(std::uint32_t));
    // Making the edge buffer replaced the element binding, so the triangles are bound again and
    // the vertex array ends up holding them. It is unbound before anything else can change that
    // binding.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);

    const bool valid = glIsVertexArray(mesh.vao) && glIsBuffer(mesh.vertexBuffer) && glIsBuffer(mesh.normalBuffer) &&
                       (mesh.uvs.empty() || glIsBuffer(mesh.uvBuffer)) && glIsBuffer(mesh.indexBuffer) &&
                       glIsBuffer(mesh.edgeBuffer);
    // One invalid object releases all of them, so no half-uploaded mesh remains.
    if (!valid) {
        ReleaseMeshGpuBuffers(mesh);
        return;
    }
    mesh.indexCount = static_cast<std::uint32_t>(mesh.indices.size());
    mesh.edgeIndexCount = static_cast<std::uint32_t>(edges.size());
    mesh.gpuReady = true;

    // Runs after gpuReady is set: a texture that is rejected leaves the mesh uploaded without one.
    if (!mesh.texture.empty() && mesh.textureWidth > 0 && mesh.textureHeight > 0 && mesh.textureId == 0) {
        GLint maxSize = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
        // Computed in 64 bits, since a large image such as 40000 x 40000 x 4 exceeds 32 bits.
        const std::uint64_t expected =
            static_cast<std::uint64_t>(mesh.textureWidth) * static_cast<std::uint64_t>(mesh.textureHeight) * 4u;
        if (mesh.texture.size() == expected && mesh.textureWidth <= maxSize && mesh.textureHeight <= maxSize) {
            GLuint texture = 0;
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, mesh.textureWidth, mesh.textureHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         mesh.texture.data());
            // OpenGL's default minifying filter expects mipmaps. Only level 0 is supplied, so
            // without this the texture would be incomplete.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
            glBindTexture(GL_TEXTURE_2D, 0);
            mesh.textureId = texture;
        }
    }
}
