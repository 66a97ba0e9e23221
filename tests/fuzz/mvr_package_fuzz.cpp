// An MVR package as the File > Import MVR command reads it: extraction,
// scene description, the GDTF files inside and their geometry.

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "core/gdtf/gdtf_cache.h"
#include "fuzz_support.h"
#include "mvr/import/mvr_importer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzsupport::WriteInput("input.mvr", data, size);
    MvrImporter::ImportFromFile(path, false, false);
    std::lock_guard<std::recursive_mutex> lock(GdtfCache::Instance().mutex);
    GdtfCache::Instance().Clear();
    return 0;
}
