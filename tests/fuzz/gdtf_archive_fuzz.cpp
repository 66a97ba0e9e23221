// A GDTF archive through everything that reads one: the cache with its
// accessors, the geometry loaders, the classification and the symbol views.

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "core/gdtf/fixture_classification.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/symbols/corvalume_svg_symbol.h"
#include "fuzz_support.h"
#include "viewer3d/gdtf_geometry.h"

namespace {

// Runs one archive through the readers in turn. Most results are dropped on purpose: a refused
// archive is normal, and what counts is that no call crashes. Only geometry that was accepted has
// its meshes checked.
void ReadArchive(const std::string& path) {
    std::vector<GdtfModelPart> parts;
    std::string error;
    if (LoadGdtfGeometry(path, parts, &error)) {
        for (const GdtfModelPart& part : parts)
            fuzzsupport::CheckMesh(*part.mesh, "GDTF geometry");
    }
    GdtfGeometryTree tree;
    LoadGdtfGeometryTree(path, tree, &error);
    GetGdtfFixtureTypeName(path);
    // The mode names come from the archive itself, so the channel readers are asked for modes that
    // it really lists.
    for (const std::string& mode : GetGdtfModeNames(path)) {
        GetGdtfModeChannelCount(path, mode);
        GetGdtfModeChannels(path, mode);
    }
    float weight = 0, power = 0;
    GetGdtfPhysicalProperties(path, weight, power);
    GetGdtfModelColor(path);
    ClassifyFixtureType(path);
    for (const SymbolViewKind view : {SymbolViewKind::Top, SymbolViewKind::Front, SymbolViewKind::Side}) {
        SvgSymbol symbol;
        LoadCorvalumeSvgSymbolFromGdtf(path, view, symbol, &error);
    }
    // Each input is written to the same path, so the cache is emptied, under its own lock, to keep
    // one input's data from reaching the next.
    std::lock_guard<std::recursive_mutex> lock(GdtfCache::Instance().mutex);
    GdtfCache::Instance().Clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReadArchive(fuzzsupport::WriteInput("input.gdtf", data, size));
    return 0;
}
