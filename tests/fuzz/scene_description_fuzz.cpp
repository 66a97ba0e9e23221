// A GeneralSceneDescription.xml read into the scene: layers, groups,
// placements, uuids, positions, symbol definitions and every element reader.
// A scene it reads keeps every item under its own uuid.

#include <cstddef>
#include <cstdint>

#include "core/config/config_manager.h"
#include "fuzz_support.h"
#include "mvr/import/mvr_importer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzsupport::WriteInput("GeneralSceneDescription.xml", data, size);
    MvrImporter importer;
    if (importer.ParseSceneXml(path, false, false, {}))
        fuzzsupport::CheckScene(ConfigManager::Get().GetScene(), "scene description");
    return 0;
}
