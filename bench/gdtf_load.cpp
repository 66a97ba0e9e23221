// GDTF loading through the cache: a first load (hash, extraction, parse,
// tables) and a cache hit (whole-file hash), against the bare cost of reading
// description.xml out of the archive and parsing it; and the footprints of
// every mode (geometry references resolved) on the parsed description
// against the bare walk over the modes' channel offsets that the load makes
// anyway: their difference is what the footprints add to the first load.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include <tinyxml2.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "core/base/zip_archive.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/gdtf/gdtf_dmx.h"

#include "bench_corpus.h"

namespace {

// The shared corpus beside the source tree (or below CORVALUME_CORPUS).
std::string CorpusPath() {
    return bench::CorpusFile(
               "BaukeWestendorp__mvr-gdtf/tests/mvr/basic_festival/Astera LED Technology@AX2-100 PixelBar.gdtf")
        .string();
}

bool Prepare(benchmark::State& state, std::string& path) {
    path = CorpusPath();
    if (path.empty() || !std::filesystem::exists(path)) {
        state.SkipWithError("corpus file not available");
        return false;
    }
    return true;
}

// The corpus file loaded afresh into the cache (whose lock the caller
// holds); null, with the benchmark skipped, when it is missing or fails.
const GdtfCacheEntry* LoadOnce(benchmark::State& state) {
    std::string path;
    if (!Prepare(state, path)) {
        return nullptr;
    }
    GdtfCache::Instance().Clear();
    const GdtfCacheEntry* entry = GetOrLoadGdtf(path);
    if (!entry) {
        state.SkipWithError("corpus file does not load");
    }
    return entry;
}

void BM_ReadAndParseDescription(benchmark::State& state) {
    std::string path;
    if (!Prepare(state, path)) {
        return;
    }
    for (auto _ : state) {
        zip_utils::ZipArchive zip(path);
        std::string xml;
        for (std::size_t i = 0; i < zip.Entries().size(); ++i) {
            if (zip.Entries()[i].name == "description.xml") {
                zip.ReadEntry(i, [&](const char* data, std::size_t size) {
                    xml.append(data, size);
                    return true;
                });
                break;
            }
        }
        tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
        benchmark::DoNotOptimize(doc.Parse(xml.c_str(), xml.size()));
    }
}

void BM_FirstGetOrLoadGdtf(benchmark::State& state) {
    std::string path;
    if (!Prepare(state, path)) {
        return;
    }
    GdtfCache& cache = GdtfCache::Instance();
    for (auto _ : state) {
        state.PauseTiming();
        cache.Clear();
        state.ResumeTiming();
        std::lock_guard<std::recursive_mutex> lock(cache.mutex);
        benchmark::DoNotOptimize(GetOrLoadGdtf(path));
    }
    cache.Clear();
}

void BM_CachedGetOrLoadGdtf(benchmark::State& state) {
    std::string path;
    if (!Prepare(state, path)) {
        return;
    }
    GdtfCache& cache = GdtfCache::Instance();
    std::lock_guard<std::recursive_mutex> lock(cache.mutex);
    cache.Clear();
    GetOrLoadGdtf(path);
    for (auto _ : state) {
        bool hit = false;
        benchmark::DoNotOptimize(GetOrLoadGdtf(path, nullptr, &hit));
        if (!hit) {
            state.SkipWithError("expected a cache hit");
            break;
        }
    }
    cache.Clear();
}

void BM_ModeFootprints(benchmark::State& state) {
    GdtfCache& cache = GdtfCache::Instance();
    std::lock_guard<std::recursive_mutex> lock(cache.mutex);
    const GdtfCacheEntry* entry = LoadOnce(state);
    if (!entry) {
        return;
    }
    // Offsets are parsed here again, which the load does anyway: an upper
    // bound of what the footprints add to it.
    for (auto _ : state) {
        std::vector<std::string> warnings;
        benchmark::DoNotOptimize(ComputeGdtfModeFootprints(entry->fixtureType, &warnings));
    }
    cache.Clear();
}

// The bare walk that the load makes anyway: every channel's offsets parsed.
void BM_ModeOffsetsOnly(benchmark::State& state) {
    GdtfCache& cache = GdtfCache::Instance();
    std::lock_guard<std::recursive_mutex> lock(cache.mutex);
    const GdtfCacheEntry* entry = LoadOnce(state);
    if (!entry) {
        return;
    }
    const tinyxml2::XMLElement* modes = entry->fixtureType->FirstChildElement("DMXModes");
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const tinyxml2::XMLElement* mode = modes->FirstChildElement("DMXMode"); mode;
             mode = mode->NextSiblingElement("DMXMode")) {
            const tinyxml2::XMLElement* list = mode->FirstChildElement("DMXChannels");
            for (const tinyxml2::XMLElement* channel = list ? list->FirstChildElement("DMXChannel") : nullptr; channel;
                 channel = channel->NextSiblingElement("DMXChannel")) {
                bytes += ParseGdtfDmxOffsets(channel->Attribute("Offset")).size();
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
    cache.Clear();
}

BENCHMARK(BM_ReadAndParseDescription)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstGetOrLoadGdtf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CachedGetOrLoadGdtf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModeOffsetsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModeFootprints)->Unit(benchmark::kMillisecond);

}  // namespace

// The wx library state that the cache relies on.
static wxInitializer g_wxInitializer;
