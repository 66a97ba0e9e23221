/*
 * Gives the fuzz targets a private place to work and the checks they share. The fuzzer calls the
 * initializer at the end once before the first input; it creates the folder whose path all later
 * calls read from one static string. A target then writes its input there, passes the path to a
 * reader and checks the result. A broken rule prints a message and aborts, which the fuzzer
 * records as a crash.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/base/logger.h"
#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "core/scene/mesh.h"
#include "core/scene/scene_types.h"
#include "raw_zip_writer.h"

namespace fuzzsupport {

namespace {

// A static inside the function is built on first use, so the order in which source files are
// initialised does not matter. It stays empty until SetUpProcess has run.
std::string& Folder() {
    static std::string folder;
    return folder;
}

void SetUpProcess() {
    std::string base = "/tmp";
    if (const char* root = std::getenv("CORVALUME_FUZZ_WORK"); root && *root) {
        base = root;
    }
    std::filesystem::create_directories(base);
    // mkdtemp replaces the six X in place with a unique ending, so the string must be writable;
    // afterwards it holds the real folder path.
    std::string pattern = base + "/corvalume-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    Folder() = pattern;
    const std::string tmp = pattern + "/tmp";
    std::filesystem::create_directories(tmp);
    // The variables have to be set before the logger and the settings store are created below, or
    // those could pick up the real home folder.
    setenv("HOME", pattern.c_str(), 1);
    setenv("TMPDIR", tmp.c_str(), 1);
    setenv("XDG_DATA_HOME", (pattern + "/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (pattern + "/.config").c_str(), 1);
    Logger::Instance();
    ConfigManager::Get();
    console_sink::SetHandler(console_sink::Handler{});
}

}  // namespace

const std::string& WorkFolder() { return Folder(); }

std::string WriteInput(const std::string& fileName, const std::uint8_t* data, std::size_t size) {
    const std::string path = Folder() + "/" + fileName;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing flushes the buffer, so a full disk may only show up here; the state is therefore
    // tested after the close.
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
    return path;
}

void CheckMesh(const Mesh& mesh, const char* what) {
    const auto fail = [what](const char* problem) {
        std::fprintf(stderr, "%s: %s\n", what, problem);
        std::abort();
    };
    if (mesh.vertices.size() % 3 != 0)
        fail("vertex coordinates are not whole vertices");
    if (mesh.indices.size() % 3 != 0)
        fail("indices are not whole triangles");
    // Whole because of the first check: 12 coordinates make 4 vertices, and the highest index
    // allowed is 3.
    const std::size_t vertexCount = mesh.vertices.size() / 3;
    for (const std::uint32_t index : mesh.indices) {
        if (index >= vertexCount)
            fail("an index is beyond the vertices");
    }
    if (!mesh.normals.empty() && mesh.normals.size() != mesh.vertices.size())
        fail("normals are not one per vertex");
    if (!mesh.uvs.empty() && mesh.uvs.size() != vertexCount * 2)
        fail("texture coordinates are not one pair per vertex");
    // The sizes are tested for being positive before they are cast and multiplied, as a negative
    // int would turn into a huge size_t. Four bytes per pixel: a 2 by 2 texture needs 16.
    if (!mesh.texture.empty() && (mesh.textureWidth <= 0 || mesh.textureHeight <= 0 ||
                                  mesh.texture.size() != static_cast<std::size_t>(mesh.textureWidth) *
                                                             static_cast<std::size_t>(mesh.textureHeight) * 4))
        fail("texture bytes differ from its size");
}

void Fail(const char* what, const std::string& problem) {
    std::fprintf(stderr, "%s: %s\n", what, problem.c_str());
    std::abort();
}

namespace {

// Works for any map whose items have a uuid member. The empty key is tested first because an item
// with an empty uuid would match it and pass the second check.
template <typename Items>
void CheckItems(const Items& items, const char* kind, const char* what) {
    for (const auto& [key, item] : items) {
        if (key.empty())
            Fail(what, std::string("a ") + kind + " is stored under an empty uuid");
        if (key != item.uuid)
            Fail(what, std::string("a ") + kind + " is stored under '" + key + "' but says '" + item.uuid + "'");
    }
}

}  // namespace

void CheckScene(const MvrScene& scene, const char* what) {
    CheckItems(scene.fixtures, "fixture", what);
    CheckItems(scene.trusses, "truss", what);
    CheckItems(scene.supports, "support", what);
    CheckItems(scene.sceneObjects, "scene object", what);
}

std::string SingleEntryZip(const std::string& entryName, const std::string& bytes) {
    return testsupport::BuildRawZip({{entryName, bytes}});
}

}  // namespace fuzzsupport

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::SetUpProcess();
    return 0;
}
