// A 14 KB fixture type with 50,000 geometries on one sphere model, loaded by
// the geometry loader, beside the bare baseline of a type with one geometry.
// The walk stops at 20,000 nodes, and every part shares one mesh: the
// counters print the resident memory of the process after the load
// ("rss_MB") and its peak so far ("peak_rss_MB"), which stay well below
// 200 MB.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <wx/zipstrm.h>

#include "bench_private_folders.h"
#include "core/base/path_utils.h"
#include "core/base/zip_writer.h"
#include "core/gdtf/gdtf_cache.h"
#include "viewer3d/gdtf_geometry.h"

namespace fs = std::filesystem;

namespace {

bench::PrivateFolders& Folders() {
    static bench::PrivateFolders folders;
    return folders;
}

// A GDTF archive whose base geometry holds `count` geometries of one model.
std::string WriteType(int count) {
    const fs::path description = Folders().root / ("description_" + std::to_string(count) + ".xml");
    {
        std::ofstream out(description, std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GDTF DataVersion=\"1.2\"><FixtureType Name=\"T\" "
               "ShortName=\"T\" LongName=\"T\" Manufacturer=\"M\" Description=\"\" "
               "FixtureTypeID=\"00000000-0000-0000-0000-000000000001\" RefFT=\"\" Thumbnail=\"\">"
               "<AttributeDefinitions/><Wheels/><PhysicalDescriptions/><Models><Model Name=\"m\" Length=\"0.1\" "
               "Width=\"0.1\" Height=\"0.1\" PrimitiveType=\"Sphere\"/></Models><Geometries><Geometry Name=\"Base\" "
               "Model=\"m\" Position=\"{1,0,0,0}{0,1,0,0}{0,0,1,0}{0,0,0,1}\">";
        for (int i = 0; i < count; ++i)
            out << "<Geometry Name=\"g\" Model=\"m\" Position=\"{1,0,0,0}{0,1,0,0}{0,0,1,0}{0,0,0,1}\"/>";
        out << "</Geometry></Geometries><DMXModes/></FixtureType></GDTF>\n";
    }
    const fs::path archive = Folders().root / ("type_" + std::to_string(count) + ".gdtf");
    WriteZipFileAtomically(
        archive, [&](wxZipOutputStream& zip) { return AddZipEntryFromFile(zip, description, "description.xml"); });
    return PathToUtf8String(archive);
}

// "VmRSS" or "VmHWM" of this process in MB.
double StatusMegabytes(const char* key) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0.0;
    char line[256];
    double kb = 0.0;
    const std::string prefix = std::string(key) + ":";
    while (std::fgets(line, sizeof line, status)) {
        if (std::string(line).rfind(prefix, 0) == 0) {
            std::sscanf(line + prefix.size(), "%lf", &kb);
            break;
        }
    }
    std::fclose(status);
    return kb / 1024.0;
}

void LoadType(benchmark::State& state, int count) {
    const std::string path = WriteType(count);
    std::size_t parts = 0;
    for (auto _ : state) {
        {
            std::lock_guard<std::recursive_mutex> lock(GdtfCache::Instance().mutex);
            GdtfCache::Instance().Clear();
        }
        std::vector<GdtfModelPart> loaded;
        if (!LoadGdtfGeometry(path, loaded)) {
            state.SkipWithError("the type did not load");
            return;
        }
        parts = loaded.size();
        state.counters["rss_MB"] = StatusMegabytes("VmRSS");
    }
    state.counters["parts"] = static_cast<double>(parts);
    state.counters["peak_rss_MB"] = StatusMegabytes("VmHWM");
}

void BM_LoadOneGeometryBaseline(benchmark::State& state) { LoadType(state, 0); }
BENCHMARK(BM_LoadOneGeometryBaseline)->Unit(benchmark::kMillisecond);

void BM_Load50000Geometries(benchmark::State& state) { LoadType(state, 50000); }
BENCHMARK(BM_Load50000Geometries)->Unit(benchmark::kMillisecond);

}  // namespace
