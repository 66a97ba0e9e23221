// A GeneralSceneDescription.xml read into the scene: layers, groups,
// placements, uuids, positions, symbol definitions and every element reader.

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "mvr/import/mvr_importer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzsupport::WriteInput("GeneralSceneDescription.xml", data, size);
    MvrImporter importer;
    importer.ParseSceneXml(path, false, false, {});
    return 0;
}
