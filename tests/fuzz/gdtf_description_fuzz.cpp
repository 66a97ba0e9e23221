// A description.xml inside a minimal GDTF archive: the fixture type, DMX
// modes, physical values, colour, geometry walk with primitive models, and
// the classification of the description text.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/gdtf/fixture_classification.h"
#include "core/gdtf/gdtf_cache.h"
#include "fuzz_support.h"
#include "viewer3d/gdtf_geometry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ClassifyFixtureDescription(text);
    const std::string archive = fuzzsupport::SingleEntryZip("description.xml", text);
    const std::string path = fuzzsupport::WriteInput(
        "description.gdtf", reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size());
    std::vector<GdtfModelPart> parts;
    std::string error;
    if (LoadGdtfGeometry(path, parts, &error)) {
        for (const GdtfModelPart& part : parts)
            fuzzsupport::CheckMesh(*part.mesh, "GDTF geometry");
    }
    GdtfGeometryTree tree;
    LoadGdtfGeometryTree(path, tree, &error);
    for (const std::string& mode : GetGdtfModeNames(path)) {
        GetGdtfModeChannels(path, mode);
    }
    float weight = 0, power = 0;
    GetGdtfPhysicalProperties(path, weight, power);
    GetGdtfModelColor(path);
    std::lock_guard<std::recursive_mutex> lock(GdtfCache::Instance().mutex);
    GdtfCache::Instance().Clear();
    return 0;
}
