#include <GL/glew.h>

#include "viewer3d/renderer/merged_fills.h"

#include "viewer3d/renderer/mesh_gpu.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <thread>
#include <unordered_map>

namespace {

using M4 = std::array<double, 16>;  // column-major

M4 Multiply(const M4& a, const M4& b) {
    M4 out{};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            double v = 0.0;
            for (int k = 0; k < 4; ++k)
                v += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = v;
        }
    }
    return out;
}

// The inverse of an affine matrix (last row 0, 0, 0, 1); false when it is
// not affine or not invertible.
bool InvertAffine(const std::array<float, 16>& m, M4& out) {
    if (m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f)
        return false;
    const auto a = [&m](int r, int c) { return double(m[c * 4 + r]); };
    const double det = a(0, 0) * (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) -
                       a(0, 1) * (a(1, 0) * a(2, 2) - a(1, 2) * a(2, 0)) +
                       a(0, 2) * (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0));
    if (!std::isfinite(det) || std::fabs(det) < 1e-30)
        return false;
    double inv[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // inverse(r, c) = cofactor(c, r) / det
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inv[r][c] = (a(r1, c1) * a(r2, c2) - a(r1, c2) * a(r2, c1)) / det;
        }
    }
    out = M4{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            out[c * 4 + r] = inv[r][c];
        out[12 + r] = -(inv[r][0] * a(0, 3) + inv[r][1] * a(1, 3) + inv[r][2] * a(2, 3));
    }
    out[15] = 1.0;
    return true;
}

// The inverse transpose of the upper-left 3x3 block, row-major; zero when
// the block is singular.
std::array<double, 9> NormalMatrix(const M4& m) {
    const auto a = [&m](int r, int c) { return m[c * 4 + r]; };
    const double det = a(0, 0) * (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) -
                       a(0, 1) * (a(1, 0) * a(2, 2) - a(1, 2) * a(2, 0)) +
                       a(0, 2) * (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0));
    std::array<double, 9> n{};
    if (std::fabs(det) < 1e-300)
        return n;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            n[r * 3 + c] = (a(r1, c1) * a(r2, c2) - a(r1, c2) * a(r2, c1)) / det;
        }
    }
    return n;
}

std::array<float, 3> TransformNormal(const std::array<double, 9>& n, double x, double y, double z) {
    const double ox = n[0] * x + n[1] * y + n[2] * z;
    const double oy = n[3] * x + n[4] * y + n[5] * z;
    const double oz = n[6] * x + n[7] * y + n[8] * z;
    const double len = std::sqrt(ox * ox + oy * oy + oz * oz);
    if (!(len > 0.0))
        return {0.0f, 0.0f, 0.0f};
    return {float(ox / len), float(oy / len), float(oz / len)};
}

std::uint64_t Mix(std::uint64_t seed, std::uint64_t v) {
    return seed ^ (v + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

// The mesh's vertex normals: its own list, or read back from its normal
// buffer when the list was let go after the upload.
const std::vector<float>& VertexNormals(const Mesh& mesh, std::vector<float>& scratch) {
    if (mesh.normals.size() >= mesh.vertices.size() || mesh.normalBuffer == 0)
        return mesh.normals;
    scratch.assign(mesh.vertices.size(), 0.0f);
    GLint bound = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.normalBuffer);
    GLint bytes = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
    const GLsizeiptr wanted = GLsizeiptr(scratch.size() * sizeof(float));
    if (bytes >= wanted)
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, wanted, scratch.data());
    else
        scratch.clear();
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(bound));
    return scratch;
}

// `twoSided`: the light model's two-sided lighting as the frame had it;
// fills without back faces need only the front side lit.
void ApplyState(const std::array<float, 4>& color, bool lit, bool smooth, bool cullBack, bool offset, float factor,
                float units, bool twoSided) {
    glColor4fv(color.data());
    lit ? glEnable(GL_LIGHTING) : glDisable(GL_LIGHTING);
    if (lit)
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, twoSided && !cullBack ? GL_TRUE : GL_FALSE);
    glShadeModel(smooth ? GL_SMOOTH : GL_FLAT);
    if (cullBack) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    } else {
        glDisable(GL_CULL_FACE);
    }
    if (offset) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(factor, units);
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
}

}  // namespace

bool MergedFills::State::operator==(const State& o) const {
    return color == o.color && lit == o.lit && smooth == o.smooth && cullBack == o.cullBack && offset == o.offset &&
           (!offset || (offsetFactor == o.offsetFactor && offsetUnits == o.offsetUnits));
}

MergedFills::MergedFills(FillDraw direct) : direct_(std::move(direct)) {}

MergedFills::~MergedFills() = default;

bool MergedFills::Begin() {
    active_ = false;
    notes_.clear();
    if (!enabled_ || !glGenBuffers || !glGenVertexArrays || !glMultiDrawElements || !glGetBufferSubData)
        return false;
    if (!glIsEnabled(GL_DEPTH_TEST))
        return false;
    GLint polygonMode[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    GLint frontFace = GL_CCW;
    glGetIntegerv(GL_FRONT_FACE, &frontFace);
    if (polygonMode[0] != GL_FILL || polygonMode[1] != GL_FILL || frontFace != GL_CCW)
        return false;
    glGetFloatv(GL_MODELVIEW_MATRIX, camera_.data());
    if (!InvertAffine(camera_, cameraInverse_))
        return false;
    GLint twoSided = GL_FALSE;
    glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &twoSided);
    twoSided_ = twoSided != GL_FALSE;
    itemHash_ = 0;
    itemFill_ = 0;
    active_ = true;
    return true;
}

void MergedFills::SetItem(const std::string& uuid) {
    itemHash_ = std::hash<std::string>{}(uuid);
    itemFill_ = 0;
}

bool MergedFills::Add(Mesh& mesh, float scale, bool mirrored, bool cullBack) {
    if (!active_ || !mesh.gpuReady || mesh.vao == 0 || mesh.vertices.empty() || mesh.indices.empty())
        return false;
    if (glIsEnabled(GL_TEXTURE_2D) || glIsEnabled(GL_BLEND) || !glIsEnabled(GL_DEPTH_TEST))
        return false;
    Note note;
    glGetFloatv(GL_MODELVIEW_MATRIX, note.modelview.data());
    const std::array<float, 16>& mv = note.modelview;
    if (mv[3] != 0.0f || mv[7] != 0.0f || mv[11] != 0.0f || mv[15] != 1.0f)
        return false;
    M4 placed{};
    for (int i = 0; i < 16; ++i)
        placed[i] = mv[i];
    for (int i = 0; i < 12; ++i)
        placed[i] *= double(scale);
    note.world = Multiply(cameraInverse_, placed);
    note.mesh = &mesh;
    note.scale = scale;
    note.mirrored = mirrored;
    glGetFloatv(GL_CURRENT_COLOR, note.state.color.data());
    note.state.lit = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    GLint shade = GL_SMOOTH;
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    note.state.smooth = shade == GL_SMOOTH;
    note.state.cullBack = cullBack;
    note.state.offset = glIsEnabled(GL_POLYGON_OFFSET_FILL) == GL_TRUE;
    if (note.state.offset) {
        glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &note.state.offsetFactor);
        glGetFloatv(GL_POLYGON_OFFSET_UNITS, &note.state.offsetUnits);
    }
    note.key = Mix(Mix(itemHash_, itemFill_++), reinterpret_cast<std::uintptr_t>(&mesh));
    notes_.push_back(note);
    return true;
}

bool MergedFills::Matches(const Built& built, const Note& note) const {
    const Mesh& mesh = *note.mesh;
    if (built.mesh != &mesh || built.vertices != mesh.vertices.data() || built.vertexFloats != mesh.vertices.size() ||
        built.indexCount != mesh.indices.size() || built.mirrored != note.mirrored) {
        return false;
    }
    // The camera taken off again differs in the last digits from frame to
    // frame: axes within 1e-5 of their length, offsets within 0.1 mm.
    for (int c = 0; c < 3; ++c) {
        const double length =
            std::sqrt(built.world[c * 4] * built.world[c * 4] + built.world[c * 4 + 1] * built.world[c * 4 + 1] +
                      built.world[c * 4 + 2] * built.world[c * 4 + 2]);
        for (int r = 0; r < 3; ++r) {
            if (std::fabs(built.world[c * 4 + r] - note.world[c * 4 + r]) > 1e-5 * length + 1e-12)
                return false;
        }
    }
    for (int r = 0; r < 3; ++r) {
        if (std::fabs(built.world[12 + r] - note.world[12 + r]) > 1e-4)
            return false;
    }
    return true;
}

void MergedFills::Invalidate() {
    built_.clear();
    builtByKey_.clear();
    groups_.clear();
    builtTriangles_ = 0;
    builtVertices_ = 0;
    missedLastFrame_ = false;
}

void MergedFills::ReleaseGlObjects() {
    Invalidate();
    active_ = false;
    notes_.clear();
    if (vertexBuffer_ && glDeleteBuffers)
        glDeleteBuffers(1, &vertexBuffer_);
    if (indexBuffer_ && glDeleteBuffers)
        glDeleteBuffers(1, &indexBuffer_);
    if (vao_ && glDeleteVertexArrays)
        glDeleteVertexArrays(1, &vao_);
    vertexBuffer_ = indexBuffer_ = vao_ = 0;
}

namespace {

// The corners and triangles of a run of notes, numbered from the run's own
// first corner.
struct BuiltRun {
    std::vector<float> vertices;  // position and normal of each corner (six floats)
    std::vector<std::uint32_t> indices;
    std::vector<std::array<std::uint32_t, 2>> ranges;  // index offset and count per note
    std::size_t packedBytes = 0;                       // the corners packed at the start of `vertices`
};

// One corner as the vertex buffer holds it: its position, and its unit
// normal in signed 16-bit steps (the fixed-function pipeline reads them back
// onto -1..1, a step of 1/32767, far below a level of any lit colour),
// padded to 20 bytes instead of the 24 of the six floats it is built with.
struct PackedCorner {
    float x, y, z;
    std::int16_t nx, ny, nz, pad;
};
static_assert(sizeof(PackedCorner) == 20, "a packed corner is 20 bytes");

std::int16_t NormalStep(float v) {
    if (!std::isfinite(v))
        return 0;
    // Rounded half away from zero, as lround would, without its call per
    // component of a million corners.
    const float steps = std::clamp(v, -1.0f, 1.0f) * 32767.0f;
    return static_cast<std::int16_t>(steps + (steps >= 0.0f ? 0.5f : -0.5f));
}

// Packs the corners of `floats` (six floats each) into the start of its own
// storage, in order; returns the bytes they take.
std::size_t PackCorners(std::vector<float>& floats) {
    const std::size_t corners = floats.size() / 6;
    unsigned char* out = reinterpret_cast<unsigned char*>(floats.data());
    for (std::size_t k = 0; k < corners; ++k) {
        // Read whole before it is written: corner k is written over bytes
        // that only corners k and before were read from.
        const float* in = floats.data() + k * 6;
        const PackedCorner corner{in[0], in[1], in[2], NormalStep(in[3]), NormalStep(in[4]), NormalStep(in[5]), 0};
        std::memcpy(out + k * sizeof(PackedCorner), &corner, sizeof corner);
    }
    return corners * sizeof(PackedCorner);
}

// Appends one placed mesh: its corners in world space and its triangles in
// their drawing order (a mirrored placement turned round). Flat fills carry
// the face normal on the corner the flat shade model takes.
void AppendPlacedMesh(const Mesh& mesh, const std::vector<float>& normals, const M4& w, bool mirrored, bool smooth,
                      BuiltRun& run, std::vector<char>& provoking) {
    std::vector<float>& vertices = run.vertices;
    std::vector<std::uint32_t>& indices = run.indices;
    const std::size_t count = mesh.VertexCount();
    const bool allNormals = normals.size() >= mesh.vertices.size();
    const std::array<double, 9> n = NormalMatrix(w);
    const std::uint32_t base = std::uint32_t(vertices.size() / 6);
    const std::uint32_t first = std::uint32_t(indices.size());
    for (std::size_t v = 0; v < count; ++v) {
        const double x = mesh.vertices[v * 3], y = mesh.vertices[v * 3 + 1], z = mesh.vertices[v * 3 + 2];
        vertices.push_back(float(w[0] * x + w[4] * y + w[8] * z + w[12]));
        vertices.push_back(float(w[1] * x + w[5] * y + w[9] * z + w[13]));
        vertices.push_back(float(w[2] * x + w[6] * y + w[10] * z + w[14]));
        std::array<float, 3> normal{0.0f, 0.0f, 0.0f};
        if (smooth && allNormals)
            normal = TransformNormal(n, normals[v * 3], normals[v * 3 + 1], normals[v * 3 + 2]);
        vertices.insert(vertices.end(), normal.begin(), normal.end());
    }
    provoking.assign(count, 0);
    const std::vector<std::uint32_t>& src = mesh.indices;
    for (std::size_t t = 0; t + 2 < src.size(); t += 3) {
        const std::uint32_t a = src[t], b = src[mirrored ? t + 2 : t + 1], c = src[mirrored ? t + 1 : t + 2];
        if (a >= count || b >= count || c >= count)
            continue;
        if (smooth) {
            indices.insert(indices.end(), {base + a, base + b, base + c});
            continue;
        }
        // The face normal as the flat shade model draws it: from the
        // corners in drawing order, turned to the side the vertex normals
        // point to.
        const float* p0 = mesh.vertices.data() + std::size_t{a} * 3;
        const float* p1 = mesh.vertices.data() + std::size_t{b} * 3;
        const float* p2 = mesh.vertices.data() + std::size_t{c} * 3;
        const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        float f[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const float len = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
        if (len > 0.0f) {
            for (float& v : f)
                v /= len;
        } else {
            f[0] = 0.0f;
            f[1] = 0.0f;
            f[2] = 1.0f;
        }
        if (allNormals) {
            float dot = 0.0f;
            for (const std::uint32_t k : {a, b, c}) {
                for (int j = 0; j < 3; ++j)
                    dot += normals[std::size_t{k} * 3 + j] * f[j];
            }
            if (dot < 0.0f) {
                for (float& v : f)
                    v = -v;
            }
        }
        const std::array<float, 3> normal = TransformNormal(n, f[0], f[1], f[2]);
        // The last corner carries the triangle's normal; turning the corners
        // round keeps the face's turn.
        std::uint32_t order[3];
        if (!provoking[c]) {
            provoking[c] = 1;
            order[0] = a, order[1] = b, order[2] = c;
        } else if (!provoking[a]) {
            provoking[a] = 1;
            order[0] = b, order[1] = c, order[2] = a;
        } else if (!provoking[b]) {
            provoking[b] = 1;
            order[0] = c, order[1] = a, order[2] = b;
        } else {
            const std::size_t from = std::size_t(base + c) * 6;
            const float at[3] = {vertices[from], vertices[from + 1], vertices[from + 2]};
            const std::uint32_t extra = std::uint32_t(vertices.size() / 6);
            vertices.insert(vertices.end(), at, at + 3);
            vertices.insert(vertices.end(), normal.begin(), normal.end());
            indices.insert(indices.end(), {base + a, base + b, extra});
            continue;
        }
        std::memcpy(&vertices[std::size_t(base + order[2]) * 6 + 3], normal.data(), sizeof(float) * 3);
        indices.insert(indices.end(), {base + order[0], base + order[1], base + order[2]});
    }
    run.ranges.push_back({first, std::uint32_t(indices.size()) - first});
}

}  // namespace

void MergedFills::Build() {
    Invalidate();
    std::size_t triangles = 0;
    std::size_t corners = 0;
    for (const Note& note : notes_) {
        triangles += note.mesh->indices.size() / 3;
        corners += note.mesh->VertexCount();
    }
    // A flat fill adds at most one corner per triangle.
    if (triangles > kMaxTriangles || corners + triangles > 0xFFFFFFF0u)
        return;
    // Groups in the order their states first come; the notes in the order
    // of their groups.
    std::vector<std::size_t> groupOf(notes_.size());
    for (std::size_t i = 0; i < notes_.size(); ++i) {
        std::size_t g = 0;
        while (g < groups_.size() && !(groups_[g].state == notes_[i].state))
            ++g;
        if (g == groups_.size())
            groups_.push_back({notes_[i].state, {}});
        groupOf[i] = g;
    }
    std::vector<std::size_t> order;
    order.reserve(notes_.size());
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        for (std::size_t i = 0; i < notes_.size(); ++i) {
            if (groupOf[i] == g)
                order.push_back(i);
        }
    }
    // The vertex normals of each mesh, read here: a list let go after the
    // upload is read back from its buffer, with this context current.
    std::unordered_map<const Mesh*, std::vector<float>> readBack;
    std::vector<const std::vector<float>*> normalsOf(notes_.size());
    for (std::size_t i = 0; i < notes_.size(); ++i) {
        const Mesh& mesh = *notes_[i].mesh;
        if (mesh.normals.size() >= mesh.vertices.size() || mesh.normalBuffer == 0) {
            normalsOf[i] = &mesh.normals;
            continue;
        }
        auto [at, added] = readBack.try_emplace(&mesh);
        normalsOf[i] = added ? &VertexNormals(mesh, at->second) : &at->second;
    }
    // Runs of about the same number of corners, placed side by side (no GL
    // in them) and then put together in order.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t runCount = std::clamp<std::size_t>(corners / 50'000, 1, std::min(4u, cores));
    std::vector<std::size_t> runStart{0};
    std::size_t taken = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        taken += notes_[order[k]].mesh->VertexCount();
        if (runStart.size() < runCount && taken * runCount >= corners * runStart.size())
            runStart.push_back(k + 1);
    }
    runStart.push_back(order.size());
    std::vector<BuiltRun> runs(runStart.size() - 1);
    const auto buildRun = [&](std::size_t r) {
        BuiltRun& run = runs[r];
        std::size_t runCorners = 0, runIndices = 0;
        for (std::size_t k = runStart[r]; k < runStart[r + 1]; ++k) {
            runCorners += notes_[order[k]].mesh->VertexCount();
            runIndices += notes_[order[k]].mesh->indices.size();
        }
        // Sized once: growing them corner by corner copies and touches
        // every page of them several times over.
        run.vertices.reserve(runCorners * 6);
        run.indices.reserve(runIndices);
        run.ranges.reserve(runStart[r + 1] - runStart[r]);
        std::vector<char> provoking;
        for (std::size_t k = runStart[r]; k < runStart[r + 1]; ++k) {
            const Note& note = notes_[order[k]];
            AppendPlacedMesh(*note.mesh, *normalsOf[order[k]], note.world, note.mirrored, note.state.smooth, run,
                             provoking);
        }
        // Packed for the buffer on the run's own thread; the float count
        // stays what numbers the corners of the runs after it.
        run.packedBytes = PackCorners(run.vertices);
    };
    std::vector<std::thread> workers;
    for (std::size_t r = 1; r < runs.size(); ++r)
        workers.emplace_back(buildRun, r);
    if (!runs.empty())
        buildRun(0);
    for (std::thread& worker : workers)
        worker.join();

    std::size_t vertexFloats = 0;
    std::size_t indexCount = 0;
    for (BuiltRun& run : runs) {
        const std::uint32_t base = std::uint32_t(vertexFloats / 6);
        if (base != 0) {
            for (std::uint32_t& index : run.indices)
                index += base;
        }
        vertexFloats += run.vertices.size();
        indexCount += run.indices.size();
    }
    std::uint32_t indexBase = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        for (std::size_t k = runStart[r]; k < runStart[r + 1]; ++k) {
            const Note& note = notes_[order[k]];
            const auto& range = runs[r].ranges[k - runStart[r]];
            Built built;
            built.mesh = note.mesh;
            built.vertices = note.mesh->vertices.data();
            built.vertexFloats = note.mesh->vertices.size();
            built.indexCount = note.mesh->indices.size();
            built.mirrored = note.mirrored;
            built.world = note.world;
            built.group = groupOf[order[k]];
            built.range.first = indexBase + range[0];
            built.range.count = range[1];
            const std::size_t index = built_.size();
            built_.push_back(built);
            groups_[built.group].members.push_back(index);
            builtByKey_.emplace(note.key, index);
        }
        indexBase += std::uint32_t(runs[r].indices.size());
    }
    if (!vao_) {
        glGenVertexArrays(1, &vao_);
        glGenBuffers(1, &vertexBuffer_);
        glGenBuffers(1, &indexBuffer_);
    }
    GLint bound = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexFloats / 6 * sizeof(PackedCorner)), nullptr, GL_STATIC_DRAW);
    std::size_t offset = 0;
    for (BuiltRun& run : runs) {
        const std::size_t bytes = run.packedBytes;
        if (bytes != 0)
            glBufferSubData(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(bytes), run.vertices.data());
        offset += bytes;
        std::vector<float>().swap(run.vertices);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(PackedCorner), nullptr);
    glNormalPointer(GL_SHORT, sizeof(PackedCorner), reinterpret_cast<const void*>(offsetof(PackedCorner, nx)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indexCount * sizeof(std::uint32_t)), nullptr, GL_STATIC_DRAW);
    offset = 0;
    for (const BuiltRun& run : runs) {
        const std::size_t bytes = run.indices.size() * sizeof(std::uint32_t);
        if (bytes != 0)
            glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(bytes), run.indices.data());
        offset += bytes;
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(bound));
    builtTriangles_ = indexCount / 3;
    builtVertices_ = vertexFloats / 6;
    framesSinceBuild_ = 0;
    ++builds_;
}

void MergedFills::DrawDirect(const Note& note) {
    glLoadMatrixf(note.modelview.data());
    const State& s = note.state;
    ApplyState(s.color, s.lit, s.smooth, false, s.offset, s.offsetFactor, s.offsetUnits, twoSided_);
    direct_(*note.mesh, note.scale, note.mirrored, s.cullBack);
    ++directDraws_;
}

void MergedFills::End() {
    if (!active_)
        return;
    active_ = false;
    if (notes_.empty())
        return;
    std::vector<char> drawn;
    std::vector<char> direct(notes_.size(), 0);
    std::size_t missed = 0;
    const auto match = [&]() {
        drawn.assign(built_.size(), 0);
        missed = 0;
        for (std::size_t i = 0; i < notes_.size(); ++i) {
            const Note& note = notes_[i];
            const auto found = builtByKey_.find(note.key);
            const bool hit = found != builtByKey_.end() && !drawn[found->second] &&
                             groups_[built_[found->second].group].state == note.state &&
                             Matches(built_[found->second], note);
            if (hit)
                drawn[found->second] = 1;
            else
                ++missed;
            direct[i] = hit ? 0 : 1;
        }
    };
    match();
    // Built again when many fills of two frames running match nothing, so
    // that a single frame that differs (a pick, a capture) builds nothing;
    // within a few frames of the last build (the view moving over a rig
    // whose items come into view) only when most match nothing.
    // With nothing built yet (a new scene, new meshes) the first frame
    // builds at once: drawing every fill on its own costs more than the
    // build.
    ++framesSinceBuild_;
    const bool recent = framesSinceBuild_ < kQuietFrames && !built_.empty();
    if (missed * (recent ? 2 : 8) > notes_.size()) {
        if (missedLastFrame_ || built_.empty()) {
            Build();
            match();
        } else {
            missedLastFrame_ = true;
        }
    } else {
        missedLastFrame_ = false;
    }
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_POLYGON_BIT);
    GLint matrixMode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    if (!built_.empty()) {
        glLoadMatrixf(camera_.data());
        glBindVertexArray(vao_);
        std::vector<GLsizei> counts;
        std::vector<const void*> offsets;
        for (const Group& group : groups_) {
            counts.clear();
            offsets.clear();
            std::uint32_t runFirst = 0, runEnd = 0;
            for (const std::size_t member : group.members) {
                if (!drawn[member])
                    continue;
                const Range& r = built_[member].range;
                if (!counts.empty() && r.first == runEnd) {
                    runEnd += r.count;
                    counts.back() = GLsizei(runEnd - runFirst);
                    continue;
                }
                runFirst = r.first;
                runEnd = r.first + r.count;
                counts.push_back(GLsizei(r.count));
                offsets.push_back(reinterpret_cast<const void*>(std::uintptr_t(r.first) * sizeof(std::uint32_t)));
            }
            if (counts.empty())
                continue;
            const State& s = group.state;
            ApplyState(s.color, s.lit, s.smooth, s.cullBack, s.offset, s.offsetFactor, s.offsetUnits, twoSided_);
            glMultiDrawElements(GL_TRIANGLES, counts.data(), GL_UNSIGNED_INT, offsets.data(), GLsizei(counts.size()));
            ++mergedDraws_;
        }
        glBindVertexArray(0);
    }
    for (std::size_t i = 0; i < notes_.size(); ++i) {
        if (direct[i])
            DrawDirect(notes_[i]);
    }
    glPopMatrix();
    glMatrixMode(GLenum(matrixMode));
    glPopAttrib();
    notes_.clear();
}

bool IsClosedOutwardMesh(const Mesh& mesh) {
    const std::size_t count = mesh.VertexCount();
    if (count < 4 || mesh.indices.size() < 12)
        return false;
    const std::vector<std::uint32_t> weld = CornersByPlace(mesh.vertices);
    if (!ClosesSurface(weld, mesh.indices))
        return false;
    double volume = 0.0;
    double extent = 0.0;
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const std::uint32_t tri[3] = {weld[mesh.indices[t]], weld[mesh.indices[t + 1]], weld[mesh.indices[t + 2]]};
        const float* a = mesh.vertices.data() + std::size_t{tri[0]} * 3;
        const float* b = mesh.vertices.data() + std::size_t{tri[1]} * 3;
        const float* c = mesh.vertices.data() + std::size_t{tri[2]} * 3;
        volume += double(a[0]) * (double(b[1]) * c[2] - double(b[2]) * c[1]) -
                  double(a[1]) * (double(b[0]) * c[2] - double(b[2]) * c[0]) +
                  double(a[2]) * (double(b[0]) * c[1] - double(b[1]) * c[0]);
        for (int k = 0; k < 3; ++k)
            extent = std::max({extent, std::fabs(double(a[k])), std::fabs(double(b[k])), std::fabs(double(c[k]))});
    }
    // Six times the volume, against the cube of the largest coordinate.
    return volume > 1e-9 * extent * extent * extent;
}
