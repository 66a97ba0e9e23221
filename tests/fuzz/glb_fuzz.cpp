// A binary glTF model file.

#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "viewer3d/loader_glb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzsupport::WriteInput("model.glb", data, size);
    Mesh mesh;
    try {
        if (LoadGLB(path, mesh))
            fuzzsupport::CheckMesh(mesh, "glTF model");
    } catch (const nlohmann::json::type_error&) {
        // documented: a non-numeric byte offset or length; the GDTF loader
        // catches it
    }
    return 0;
}
