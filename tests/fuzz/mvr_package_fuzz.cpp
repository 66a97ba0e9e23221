// An MVR package as the File > Import MVR command reads it: extraction,
// scene description, the GDTF files inside and their geometry. A package it
// imports gives a scene that keeps every item under its own uuid.

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "core/config/config_manager.h"
#include "core/gdtf/gdtf_cache.h"
#include "fuzz_support.h"
#include "mvr/import/mvr_importer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzsupport::WriteInput("input.mvr", data, size);
    if (MvrImporter::ImportFromFile(path, false, false))
        fuzzsupport::CheckScene(ConfigManager::Get().GetScene(), "mvr package");
    std::lock_guard<std::recursive_mutex> lock(GdtfCache::Instance().mutex);
    GdtfCache::Instance().Clear();
    return 0;
}
