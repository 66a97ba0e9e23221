// What the real main window keeps resident: after an empty start, with the
// festival rig open and drawn (3D and 2D), after each of three plan prints
// (File > Print Viewer 2D... through the file chooser seam, each PDF
// written by its worker) and after File > New. The empty start is the
// baseline the others are read against: the rig open at most 350 MB, three
// prints within 10 % of the RSS before the first, File > New within 1.3x
// the empty start. Beside the resident size the counters give what the C
// heap holds in use (ours and the GL driver's, which keeps its buffer
// copies on the same heap) and the bytes this program handed to GL buffers
// and textures (what a software driver holds a copy of). Each figure is
// read a few seconds after the step, once Mesa's rasteriser threads are
// through the frames (open_drawn_* are read at once). Runs under an X server
// (xvfb-run) with LIBGL_ALWAYS_SOFTWARE=1 for the Mesa figures; run it with
// LP_NUM_THREADS=0 as well to see what the rasteriser threads hold.

#include "gui/viewer3d/viewer3d_panel.h"  // GL headers come first

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <wx/app.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "bench_corpus.h"
#include "bench_main_window.h"
#include "bench_private_folders.h"
#include "core/base/path_utils.h"
#include "core/base/process_memory.h"
#include "core/config/config_manager.h"
#include "core/scene/scene_view_refresh.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/project_io.h"
#include "gui/shell/command_ids.h"
#include "gui/viewer2d/viewer2d_panel.h"
#include "viewer2d/pdf/print_jobs.h"
#include "viewer3d/renderer/viewer3d_controller.h"
#include "viewer3d/resources/scene_resource_state.h"

namespace fs = std::filesystem;

namespace {

fs::path Festival() { return bench::FestivalFile(); }

bench::PrivateFolders& Folders() {
    static bench::PrivateFolders folders;
    return folders;
}

// A field of /proc/self/status in MB ("VmRSS", "VmHWM").
double StatusMegabytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stod(line.substr(field.size() + 1)) / 1024.0;
        }
    }
    return 0.0;
}

// Bytes in use on the C heap, in MB.
double HeapMegabytes() {
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
#else
    return 0.0;
#endif
}

// What the meshes of the 3D view's caches hold on the CPU and what was
// handed to GL for them, in MB, each distinct mesh once.
struct MeshBytes {
    double cpu = 0.0;
    double gpu = 0.0;
    // Parts of `cpu`: what drawing without buffers and picking read, and
    // what only the upload and the immediate-mode paths read.
    double positionsAndIndices = 0.0;
    double normalsUvsTextures = 0.0;
    double meshes = 0.0;
};

void AddMesh(const Mesh& mesh, MeshBytes& bytes) {
    const double cpu =
        static_cast<double>(mesh.vertices.capacity() * sizeof(float) + mesh.indices.capacity() * sizeof(std::uint32_t) +
                            mesh.normals.capacity() * sizeof(float) + mesh.uvs.capacity() * sizeof(float) +
                            mesh.texture.capacity() + mesh.mirroredIndices.capacity() * sizeof(std::uint32_t));
    // Positions, normals, uvs and triangles as uploaded, the outline edges,
    // the flat-shading corners and the texture.
    const double gpu = static_cast<double>(
        (mesh.VertexCount() * 3 * 2 + mesh.VertexCount() * 2 * (mesh.uvBuffer ? 1 : 0)) * sizeof(float) +
        (mesh.indexCount + mesh.edgeIndexCount) * sizeof(std::uint32_t) +
        mesh.faceNormalVertexCount * 6 * sizeof(float) +
        (mesh.textureId ? static_cast<std::size_t>(mesh.textureWidth) * mesh.textureHeight * 4 : 0));
    bytes.cpu += cpu / (1024.0 * 1024.0);
    bytes.positionsAndIndices += static_cast<double>(mesh.vertices.capacity() * sizeof(float) +
                                                     mesh.indices.capacity() * sizeof(std::uint32_t)) /
                                 (1024.0 * 1024.0);
    bytes.normalsUvsTextures += static_cast<double>(mesh.normals.capacity() * sizeof(float) +
                                                    mesh.uvs.capacity() * sizeof(float) + mesh.texture.capacity()) /
                                (1024.0 * 1024.0);
    bytes.meshes += 1.0;
    bytes.gpu += gpu / (1024.0 * 1024.0);
}

MeshBytes MeshesOf(MainWindow* frame) {
    MeshBytes bytes;
    Viewer3DPanel* viewer = frame->GetViewport3D();
    if (!viewer) {
        return bytes;
    }
    const SceneResourceState& state = viewer->GetController().GetResourceState();
    std::set<const Mesh*> seen;
    for (const auto& [path, mesh] : state.modelCache) {
        if (seen.insert(&mesh).second) {
            AddMesh(mesh, bytes);
        }
    }
    for (const auto& [path, parts] : state.gdtfPartsCache) {
        for (const GdtfModelPart& part : parts) {
            if (seen.insert(part.mesh.get()).second) {
                AddMesh(*part.mesh, bytes);
            }
        }
    }
    return bytes;
}

void Pump(int turns) {
    for (int i = 0; i < turns; ++i) {
        scene_views::Flush();
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The 3D and 2D views paint a frame each.
void DrawViews(MainWindow* frame) {
    Pump(5);
    if (Viewer3DPanel* viewer = frame->GetViewport3D()) {
        viewer->Refresh();
        viewer->Update();
    }
    frame->Refresh();
    frame->Update();
    Pump(5);
}

// With CORVALUME_MEMORY_STOP set to a step's name the program ends there at
// once, so that a heap profiler's "leaked" figures are what that step holds.
void StopHereWhenAsked(const char* step) {
    const char* stop = std::getenv("CORVALUME_MEMORY_STOP");
    if (stop && std::string(stop) == step) {
        if (const char* maps = std::getenv("CORVALUME_MEMORY_MAPS"); maps && *maps) {
            std::ifstream in("/proc/self/smaps");
            std::ofstream out(maps);
            out << in.rdbuf();
        }
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

void SettleRasteriser() {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    Pump(2);
    ReturnFreedMemoryToSystem();
}

void Command(MainWindow* frame, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(event);
}

void BM_FestivalMemory(benchmark::State& state) {
    const fs::path file = Festival();
    if (!fs::exists(file)) {
        state.SkipWithError("corpus file not available");
        return;
    }
    for (auto _ : state) {
        auto* frame = new MainWindow("Corvalume");
        frame->SetSize(1366, 768);
        frame->Show();
        frame->SetStartupLoading(false);
        DrawViews(frame);
        SettleRasteriser();
        state.counters["empty_rss_MB"] = StatusMegabytes("VmRSS");
        state.counters["empty_heap_MB"] = HeapMegabytes();

        if (!frame->OpenStartupFile(PathToUtf8String(file))) {
            state.SkipWithError("import failed");
            return;
        }
        DrawViews(frame);
        ReturnFreedMemoryToSystem();
        state.counters["open_drawn_rss_MB"] = StatusMegabytes("VmRSS");
        state.counters["open_drawn_heap_MB"] = HeapMegabytes();
        // A software rasteriser may still be working through the frames just
        // drawn, holding their binned triangles: the figures below are taken
        // once it is done.
        SettleRasteriser();
        const double open = StatusMegabytes("VmRSS");
        state.counters["open_rss_MB"] = open;
        state.counters["open_heap_MB"] = HeapMegabytes();
        state.counters["open_peak_MB"] = StatusMegabytes("VmHWM");
        const MeshBytes meshes = MeshesOf(frame);
        state.counters["mesh_cpu_MB"] = meshes.cpu;
        state.counters["mesh_gl_MB"] = meshes.gpu;
        state.counters["mesh_positions_indices_MB"] = meshes.positionsAndIndices;
        state.counters["mesh_normals_uvs_textures_MB"] = meshes.normalsUvsTextures;
        state.counters["meshes"] = meshes.meshes;
        StopHereWhenAsked("open");

        const fs::path pdf = Folders().root / "memory-plan.pdf";
        for (int print = 1; print <= 3; ++print) {
            project_io::SetFileChooser(
                [&pdf](wxWindow*, const project_io::FileRequest&) { return std::optional(PathToUtf8String(pdf)); });
            const auto started = std::chrono::steady_clock::now();
            Command(frame, cmd::PrintViewer2D);
            for (int turns = 0; turns < 3000 && frame->GetPrintJobs().HasRunningJobs(); ++turns) {
                Pump(1);
            }
            state.counters["print" + std::to_string(print) + "_s"] =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            Pump(5);
            SettleRasteriser();
            state.counters["print" + std::to_string(print) + "_rss_MB"] = StatusMegabytes("VmRSS");
            state.counters["print" + std::to_string(print) + "_heap_MB"] = HeapMegabytes();
        }
        project_io::SetFileChooser({});
        StopHereWhenAsked("prints");
        state.counters["print_peak_MB"] = StatusMegabytes("VmHWM");
        state.counters["pdf_MB"] = fs::exists(pdf) ? static_cast<double>(fs::file_size(pdf)) / (1024.0 * 1024.0) : 0;
        state.counters["prints_over_open"] = state.counters["print3_rss_MB"] / open;

        ConfigManager::Get().MarkSaved();
        Command(frame, cmd::NewProject);
        DrawViews(frame);
        SettleRasteriser();
        state.counters["new_rss_MB"] = StatusMegabytes("VmRSS");
        state.counters["new_heap_MB"] = HeapMegabytes();
        state.counters["new_over_empty"] = state.counters["new_rss_MB"] / state.counters["empty_rss_MB"];
        const MeshBytes left = MeshesOf(frame);
        state.counters["new_mesh_cpu_MB"] = left.cpu;
        StopHereWhenAsked("new");

        frame->Destroy();
        Pump(3);
        Folders().EmptyTemp();
    }
}

BENCHMARK(BM_FestivalMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // As the application's own start does.
    ReturnLargeBlocksToSystem();
    Folders();
    return bench::RunMainWindowBenchmarks(argc, argv);
}
