// A 3DS model file.

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "viewer3d/loader_3ds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzsupport::WriteInput("model.3ds", data, size);
    Mesh mesh;
    // Only a mesh the loader accepts is checked; a refused file is an ordinary outcome and still
    // returns 0.
    if (Load3DS(path, mesh, fuzzsupport::WorkFolder()))
        fuzzsupport::CheckMesh(mesh, "3DS model");
    return 0;
}
