// One frame of the renderer core (RenderScene into a 1280 x 720 framebuffer
// object plus glFinish) against a bare draw of the same triangles from the
// same buffers (one glDrawElements per mesh, one colour, no lighting, no
// outlines), for the imported basic_festival show and 5,000 generated
// fixtures on three corpus GDTF files with 200 trusses and 500 supports.
// "standard" should stay within 3x the bare draw and within 2x "textured".
// Runs on an offscreen EGL context (Mesa, surfaceless).
#include <GL/glew.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "bench_corpus.h"
#include "bench_generated_scene.h"
#include "bench_private_folders.h"
#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "mvr/import/mvr_importer.h"
#include "viewer3d/renderer/render_frame.h"
#include "viewer3d/renderer/viewer3d_controller.h"
#include "viewer3d/resources/model_path_resolver.h"

namespace fs = std::filesystem;

namespace {

bench::PrivateFolders& Folders() {
    static bench::PrivateFolders folders("cvbench_frames_");
    return folders;
}

// A surfaceless EGL context with a 1280 x 720 framebuffer object bound.
bool OffscreenContext() {
    static const bool ok = [] {
        auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getDisplay) return false;
        EGLDisplay display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return false;
        const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                        EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) return false;
        const EGLint pbufferAttribs[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
        EGLSurface surface = eglCreatePbufferSurface(display, config, pbufferAttribs);
        eglBindAPI(EGL_OPENGL_API);
        EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
        if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, surface, surface, context)) return false;
        glewExperimental = GL_TRUE;
        const GLenum code = glewInit();
        if (code != GLEW_OK && code != 4) return false;
        GLuint fbo = 0, color = 0, depth = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &color);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1280, 720);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 1280, 720);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        glViewport(0, 0, 1280, 720);
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }();
    return ok;
}

struct BenchScene {
    MvrScene scene;
    bool ok = false;
};

BenchScene& Festival() {
    static BenchScene s = [] {
        BenchScene b;
        Folders();
        const fs::path file = bench::CorpusFile("BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr");
        if (!fs::exists(file)) return b;
        console_sink::ScopedHandler quiet([](const std::string&) {});
        b.ok = MvrImporter::ImportFromFile(PathToUtf8String(file), false, false);
        b.scene = ConfigManager::Get().GetScene();
        return b;
    }();
    return s;
}

BenchScene& Generated() {
    static BenchScene s = [] {
        BenchScene b;
        if (!bench::AddGeneratedFixtures(b.scene, Folders().root / "generated", 5000)) return b;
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

void Camera(const Viewer3DController& controller) {
    BoundingBox box;
    for (const BoundsCache* cache :
         {&controller.GetFixtureBounds(), &controller.GetTrussBounds(), &controller.GetSceneObjectBounds()}) {
        for (const auto& [uuid, item] : *cache) box.Add(item);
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

bool Prepare(benchmark::State& state, BenchScene& scene, Viewer3DController& controller) {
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

void Frame(benchmark::State& state, BenchScene& scene, const char* style) {
    Viewer3DController controller;
    if (!Prepare(state, scene, controller)) return;
    ConfigManager::Get().SetValue("viewer3d_render_style", style);
    const auto frame = [&]() {
        glClearColor(0.13f, 0.14f, 0.16f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        Camera(controller);
        controller.RenderScene(false, Viewer2DRenderMode::White, Viewer2DView::Top, true, 0, 0.35f, 0.35f, 0.35f,
                               false, false, false);
        glFinish();
    };
    frame();  // uploads
    for (auto _ : state) frame();
    controller.ReleaseGpuObjects();
    ConfigManager::Get().SetValue("viewer3d_render_style", "standard");
}

// One glDrawElements per mesh of every fixture part, same buffers.
void Bare(benchmark::State& state, BenchScene& scene) {
    Viewer3DController controller;
    if (!Prepare(state, scene, controller)) return;
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Camera(controller);
        controller.RenderScene(false, Viewer2DRenderMode::White, Viewer2DView::Top, false, 0, 0.35f, 0.35f, 0.35f,
                               false, false, false);  // uploads everything
    }
    const MvrScene& s = ConfigManager::Get().GetScene();
    const SceneResourceState& resources = controller.GetResourceState();
    struct Draw {
        const Mesh* mesh;
        std::array<float, 16> placement;
    };
    std::vector<Draw> draws;
    for (const auto& [uuid, fixture] : s.fixtures) {
        const auto parts = resources.gdtfPartsCache.find(LookupResolvedPath(resources.gdtfPathCache, fixture.gdtfSpec));
        if (parts == resources.gdtfPartsCache.end()) continue;
        for (const GdtfModelPart& part : parts->second) {
            Matrix partMm = part.worldMatrix;
            for (float& v : partMm.o) v *= 1000.0f;
            if (part.mesh->gpuReady) draws.push_back({part.mesh.get(), MatrixToGlMatrix(MultiplyMatrix(fixture.transform, partMm))});
        }
    }
    for (auto _ : state) {
        glClearColor(0.13f, 0.14f, 0.16f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        Camera(controller);
        glColor3f(0.8f, 0.8f, 0.8f);
        glEnableClientState(GL_VERTEX_ARRAY);
        for (const Draw& d : draws) {
            glPushMatrix();
            MultiplyGlMatrix(d.placement, true);
            glScalef(0.001f, 0.001f, 0.001f);
            glBindVertexArray(d.mesh->vao);
            glBindBuffer(GL_ARRAY_BUFFER, d.mesh->vertexBuffer);
            glVertexPointer(3, GL_FLOAT, 0, nullptr);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.mesh->indexBuffer);
            glDrawElements(GL_TRIANGLES, GLsizei(d.mesh->indexCount), GL_UNSIGNED_INT, nullptr);
            glPopMatrix();
        }
        glDisableClientState(GL_VERTEX_ARRAY);
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glFinish();
    }
    state.counters["meshes"] = double(draws.size());
    controller.ReleaseGpuObjects();
}

void BM_Bare_Festival(benchmark::State& state) { Bare(state, Festival()); }
void BM_Standard_Festival(benchmark::State& state) { Frame(state, Festival(), "standard"); }
void BM_Textured_Festival(benchmark::State& state) { Frame(state, Festival(), "textured"); }
void BM_White_Festival(benchmark::State& state) { Frame(state, Festival(), "white"); }
void BM_Bare_5000Fixtures(benchmark::State& state) { Bare(state, Generated()); }
void BM_Standard_5000Fixtures(benchmark::State& state) { Frame(state, Generated(), "standard"); }
void BM_Textured_5000Fixtures(benchmark::State& state) { Frame(state, Generated(), "textured"); }
BENCHMARK(BM_Bare_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Standard_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Textured_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_White_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bare_5000Fixtures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Standard_5000Fixtures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Textured_5000Fixtures)->Unit(benchmark::kMillisecond);

}  // namespace
