#pragma once
// Frames of the renderer core for the benchmarks: an offscreen OpenGL
// context (Mesa's EGL, surfaceless) with a 1280 x 720 framebuffer object,
// the imported basic_festival show and 5,000 generated fixtures on three
// corpus GDTF files with 200 trusses and 500 supports, and a camera that
// frames every box.
#include <GL/glew.h>

#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_corpus.h"
#include "bench_egl_context.h"
#include "bench_generated_scene.h"
#include "bench_private_folders.h"
#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "mvr/import/mvr_importer.h"
#include "viewer3d/renderer/merged_fills.h"
#include "viewer3d/renderer/viewer3d_controller.h"
#include "viewer3d/resources/model_path_resolver.h"

namespace bench {

inline PrivateFolders& Folders() {
    static PrivateFolders folders("cvbench_frames_");
    return folders;
}

// The offscreen context with a 1280 x 720 framebuffer object bound.
inline bool OffscreenContext() { return OffscreenContext(1280, 720); }

struct BenchScene {
    MvrScene scene;
    bool ok = false;
};

inline BenchScene& Festival() {
    static BenchScene s = [] {
        BenchScene b;
        Folders();
        const std::filesystem::path file = CorpusFile("BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr");
        if (!std::filesystem::exists(file))
            return b;
        console_sink::ScopedHandler quiet([](const std::string&) {});
        b.ok = MvrImporter::ImportFromFile(PathToUtf8String(file), false, false);
        b.scene = ConfigManager::Get().GetScene();
        return b;
    }();
    return s;
}

inline BenchScene& Generated() {
    static BenchScene s = [] {
        BenchScene b;
        if (!AddGeneratedFixtures(b.scene, Folders().root / "generated", 5000))
            return b;
        for (int i = 0; i < 200; ++i) {
            Truss truss;
            truss.uuid = "truss-" + std::to_string(i);
            truss.lengthMm = 3000.0f;
            truss.transform.o = {float(i % 20) * 3000.0f, float(i / 20) * 2500.0f, 6500.0f};
            b.scene.trusses[truss.uuid] = truss;
        }
        for (int i = 0; i < 500; ++i) {
            Support support;
            support.uuid = "support-" + std::to_string(i);
            support.capacityKg = float(i % 5) * 400.0f;
            support.transform.o = {float(i % 50) * 1000.0f, float(i / 50) * 2500.0f, 9000.0f};
            b.scene.supports[support.uuid] = support;
        }
        b.ok = true;
        return b;
    }();
    return s;
}

inline void Camera(const Viewer3DController& controller) {
    BoundingBox box;
    for (const BoundsCache* cache :
         {&controller.GetFixtureBounds(), &controller.GetTrussBounds(), &controller.GetSceneObjectBounds()}) {
        for (const auto& [uuid, item] : *cache)
            box.Add(item);
    }
    const double cx = (box.minX + box.maxX) / 2, cy = (box.minY + box.maxY) / 2, cz = (box.minZ + box.maxZ) / 2;
    const double dx = box.maxX - box.minX, dy = box.maxY - box.minY, dz = box.maxZ - box.minZ;
    const double diagonal = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double d = 1.5 * diagonal / std::sqrt(3.0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 1280.0 / 720.0, 0.05, 10.0 * diagonal + 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(cx + d, cy - d, cz + d, cx, cy, cz, 0, 0, 1);
}

inline bool Prepare(benchmark::State& state, BenchScene& scene, Viewer3DController& controller) {
    if (!scene.ok) {
        state.SkipWithError("corpus files not available");
        return false;
    }
    if (!OffscreenContext()) {
        state.SkipWithError("no offscreen OpenGL context");
        return false;
    }
    ConfigManager::Get().GetScene() = scene.scene;
    console_sink::ScopedHandler quiet([](const std::string&) {});
    controller.UpdateResourcesIfDirty();
    return true;
}

// One mesh of a fixture part with its placement (offsets in millimetres)
// and the factor that takes its vertices to metres, for the bare draws.
struct BareDraw {
    const Mesh* mesh;
    std::array<float, 16> placement;
    float scale = 0.001f;
};

// The uploaded part meshes of every fixture of the configuration's scene (the
// box of a fixture past the scene's part cap, as the frame draws it) and the
// meshes of its scene objects drawn from model files.
inline std::vector<BareDraw> CollectBareDraws(Viewer3DController& controller) {
    const MvrScene& s = ConfigManager::Get().GetScene();
    const SceneResourceState& resources = controller.GetResourceState();
    std::vector<BareDraw> draws;
    Mesh& cube = controller.GetUnitCubeMesh();
    if (!cube.gpuReady)
        controller.PrepareMeshForDrawing(cube);
    for (const auto& [uuid, fixture] : s.fixtures) {
        if (resources.fixturesPastPartCap.count(uuid) != 0) {
            if (cube.gpuReady)
                draws.push_back({&cube, MatrixToGlMatrix(fixture.transform), 0.2f});
            continue;
        }
        const auto parts = resources.gdtfPartsCache.find(LookupResolvedPath(resources.gdtfPathCache, fixture.gdtfSpec));
        if (parts == resources.gdtfPartsCache.end())
            continue;
        for (const GdtfModelPart& part : parts->second) {
            Matrix partMm = part.worldMatrix;
            for (float& v : partMm.o)
                v *= 1000.0f;
            if (part.mesh->gpuReady) {
                draws.push_back({part.mesh.get(), MatrixToGlMatrix(MultiplyMatrix(fixture.transform, partMm))});
            }
        }
    }
    // Scene objects drawn from model files (the festival's stage).
    const auto model = [&](const std::string& file) -> const Mesh* {
        const auto found = resources.modelCache.find(LookupResolvedPath(resources.modelPathCache, file));
        return found != resources.modelCache.end() && found->second.gpuReady ? &found->second : nullptr;
    };
    for (const auto& [uuid, object] : s.sceneObjects) {
        for (const SceneObjectGeometry& geometry : object.geometries) {
            if (const Mesh* mesh = model(geometry.fileName)) {
                draws.push_back({mesh, MatrixToGlMatrix(MultiplyMatrix(object.transform, geometry.transform))});
            }
        }
        if (object.geometries.empty() && !object.modelFile.empty()) {
            if (const Mesh* mesh = model(object.modelFile))
                draws.push_back({mesh, MatrixToGlMatrix(object.transform)});
        }
    }
    return draws;
}

// One glDrawElements per mesh from its own buffers, one colour, no
// lighting, no outlines (the camera already set).
inline void DrawBare(const std::vector<BareDraw>& draws) {
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glColor3f(0.8f, 0.8f, 0.8f);
    for (const BareDraw& d : draws) {
        glPushMatrix();
        MultiplyGlMatrix(d.placement, true);
        glScalef(d.scale, d.scale, d.scale);
        // The client-array switches belong to the bound vertex array.
        glBindVertexArray(d.mesh->vao);
        glEnableClientState(GL_VERTEX_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, d.mesh->vertexBuffer);
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.mesh->indexBuffer);
        glDrawElements(GL_TRIANGLES, GLsizei(d.mesh->indexCount), GL_UNSIGNED_INT, nullptr);
        glDisableClientState(GL_VERTEX_ARRAY);
        glPopMatrix();
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// A program that only places the points (attribute 0, "p") and paints them
// in one grey (a GLSL number, "0.8").
inline GLuint PlainProgram(const std::string& g) {
    const std::string fsText =
        "#version 120\nvoid main() { gl_FragColor = vec4(" + g + ", " + g + ", " + g + ", 1.0); }\n";
    const char* vs = "#version 120\nattribute vec3 p;\nvoid main() { gl_Position = "
                     "gl_ModelViewProjectionMatrix * vec4(p, 1.0); }\n";
    const char* fs = fsText.c_str();
    const GLuint program = glCreateProgram();
    for (const auto& [type, text] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);
    }
    glBindAttribLocation(program, 0, "p");
    glLinkProgram(program);
    return program;
}

// The same triangles in world space (metres), in one vertex and one index
// buffer (mirrored placements keep their faces' turn), drawn with one
// glDrawElements by a shader that only places the corners and paints one
// colour: the floor a frame of them can reach.
class WorldTriangles {
public:
    explicit WorldTriangles(const std::vector<BareDraw>& draws) {
        std::vector<float> positions;
        std::vector<std::uint32_t> indices;
        std::vector<std::uint32_t> openIndices;
        for (const BareDraw& d : draws) {
            const float* m = d.placement.data();
            const bool mirrored = m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
                                      m[8] * (m[1] * m[6] - m[5] * m[2]) <
                                  0.0f;
            const std::uint32_t base = std::uint32_t(positions.size() / 3);
            const std::vector<float>& v = d.mesh->vertices;
            for (std::size_t i = 0; i + 2 < v.size(); i += 3) {
                const float x = v[i] * d.scale, y = v[i + 1] * d.scale, z = v[i + 2] * d.scale;
                positions.push_back(m[0] * x + m[4] * y + m[8] * z + m[12] * 0.001f);
                positions.push_back(m[1] * x + m[5] * y + m[9] * z + m[13] * 0.001f);
                positions.push_back(m[2] * x + m[6] * y + m[10] * z + m[14] * 0.001f);
            }
            // The meshes the frame culls first, the others after them.
            std::vector<std::uint32_t>& into = IsClosedOutwardMesh(*d.mesh) ? indices : openIndices;
            const std::vector<std::uint32_t>& t = d.mesh->indices;
            for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
                into.push_back(base + t[i]);
                into.push_back(base + t[mirrored ? i + 2 : i + 1]);
                into.push_back(base + t[mirrored ? i + 1 : i + 2]);
            }
        }
        closedTriangles_ = indices.size() / 3;
        indices.insert(indices.end(), openIndices.begin(), openIndices.end());
        triangles_ = indices.size() / 3;
        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        glGenBuffers(1, &vertices_);
        glBindBuffer(GL_ARRAY_BUFFER, vertices_);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(positions.size() * sizeof(float)), positions.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glGenBuffers(1, &indices_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(std::uint32_t)), indices.data(),
                     GL_STATIC_DRAW);
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        program_ = PlainProgram("0.8");
    }
    ~WorldTriangles() {
        glDeleteProgram(program_);
        glDeleteBuffers(1, &vertices_);
        glDeleteBuffers(1, &indices_);
        glDeleteVertexArrays(1, &vao_);
    }
    WorldTriangles(const WorldTriangles&) = delete;
    WorldTriangles& operator=(const WorldTriangles&) = delete;

    std::size_t Triangles() const { return triangles_; }

    std::size_t ClosedTriangles() const { return closedTriangles_; }

    // Which back faces are left out: all, none, or those of the closed
    // outward meshes, as the frame leaves them out (two draws then).
    enum class Cull { All, None, AsTheFrame };
    // (the camera already set)
    void Draw(bool culled) const { Draw(culled ? Cull::All : Cull::None); }
    void Draw(Cull cull) const {
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        cull != Cull::None ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);
        glUseProgram(program_);
        glBindVertexArray(vao_);
        if (cull == Cull::AsTheFrame) {
            glDrawElements(GL_TRIANGLES, GLsizei(closedTriangles_ * 3), GL_UNSIGNED_INT, nullptr);
            glDisable(GL_CULL_FACE);
            glDrawElements(GL_TRIANGLES, GLsizei((triangles_ - closedTriangles_) * 3), GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(closedTriangles_ * 3 * sizeof(std::uint32_t)));
        } else {
            glDrawElements(GL_TRIANGLES, GLsizei(triangles_ * 3), GL_UNSIGNED_INT, nullptr);
        }
        glBindVertexArray(0);
        glUseProgram(0);
        glDisable(GL_CULL_FACE);
    }

private:
    GLuint vao_ = 0, vertices_ = 0, indices_ = 0, program_ = 0;
    std::size_t triangles_ = 0;
    std::size_t closedTriangles_ = 0;
};

// The outline edges the frame draws for the same meshes (read back from
// their edge buffers), in world space (metres) in one vertex buffer, drawn
// with one GL_LINES draw per line width by a shader that only places the
// points and paints black.
class WorldOutlines {
public:
    explicit WorldOutlines(const std::vector<BareDraw>& draws) {
        std::vector<float> positions;
        std::vector<std::uint32_t> edges;
        for (const BareDraw& d : draws) {
            if (d.mesh->edgeBuffer == 0 || d.mesh->edgeIndexCount == 0)
                continue;
            edges.resize(d.mesh->edgeIndexCount);
            glBindBuffer(GL_COPY_READ_BUFFER, d.mesh->edgeBuffer);
            glGetBufferSubData(GL_COPY_READ_BUFFER, 0, GLsizeiptr(edges.size() * sizeof(std::uint32_t)), edges.data());
            const float* m = d.placement.data();
            const std::vector<float>& v = d.mesh->vertices;
            for (const std::uint32_t e : edges) {
                if (std::size_t(e) * 3 + 2 >= v.size())
                    continue;
                const float x = v[e * 3] * d.scale, y = v[e * 3 + 1] * d.scale, z = v[e * 3 + 2] * d.scale;
                positions.push_back(m[0] * x + m[4] * y + m[8] * z + m[12] * 0.001f);
                positions.push_back(m[1] * x + m[5] * y + m[9] * z + m[13] * 0.001f);
                positions.push_back(m[2] * x + m[6] * y + m[10] * z + m[14] * 0.001f);
            }
        }
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
        points_ = positions.size() / 3;
        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        glGenBuffers(1, &vertices_);
        glBindBuffer(GL_ARRAY_BUFFER, vertices_);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(positions.size() * sizeof(float)), positions.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        program_ = PlainProgram("0.0");
    }
    ~WorldOutlines() {
        glDeleteProgram(program_);
        glDeleteBuffers(1, &vertices_);
        glDeleteVertexArrays(1, &vao_);
    }
    WorldOutlines(const WorldOutlines&) = delete;
    WorldOutlines& operator=(const WorldOutlines&) = delete;

    std::size_t Segments() const { return points_ / 2; }

    // One draw at `width` (the camera already set).
    void Draw(float width) const {
        glDisable(GL_LIGHTING);
        glLineWidth(width);
        glUseProgram(program_);
        glBindVertexArray(vao_);
        glDrawArrays(GL_LINES, 0, GLsizei(points_));
        glBindVertexArray(0);
        glUseProgram(0);
        glLineWidth(1.0f);
    }

private:
    GLuint vao_ = 0, vertices_ = 0, program_ = 0;
    std::size_t points_ = 0;
};

}  // namespace bench
