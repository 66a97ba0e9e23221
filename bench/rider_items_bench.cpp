// The rider import of a generated 500-line rider of fixture items over 12
// positions (1,500 fixtures of 3 types), typed through a fixtures dictionary
// on a temporary library that names 3 generated GDTF files, against the same
// import with an empty dictionary, where no fixture is typed from a file
// (the type of every fixture is then the constant its name gives). The
// counters show how often the GDTF files were hashed and how many entries the
// GDTF cache holds: each file is read once, not once per fixture.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <wx/zipstrm.h>

#include "bench_private_folders.h"
#include "bench_rider_import.h"
#include "core/base/logger.h"
#include "core/base/zip_writer.h"
#include "core/config/config_manager.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/rider/rider_importer.h"

namespace fs = std::filesystem;

namespace {

bench::PrivateFolders g_folders("cvbench_rider_items_");

const char* const kTypes[] = {"Orion", "Vega", "Lyra"};

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string Description(const std::string& name) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GDTF DataVersion=\"1.2\"><FixtureType Name=\"" + name +
           " Type\"><PhysicalDescriptions><Properties><Weight Value=\"18.5\"/><PowerConsumption Value=\"600\"/>"
           "</Properties></PhysicalDescriptions><DMXModes>"
           "<DMXMode Name=\"Basic\"><DMXChannels><DMXChannel Offset=\"1\"><LogicalChannel Attribute=\"Dimmer\"/>"
           "</DMXChannel></DMXChannels></DMXMode>"
           "<DMXMode Name=\"Full\"><DMXChannels><DMXChannel Offset=\"1\"><LogicalChannel Attribute=\"Pan\"/>"
           "</DMXChannel><DMXChannel Offset=\"2\"><LogicalChannel Attribute=\"Tilt\"/></DMXChannel>"
           "<DMXChannel Offset=\"3\"><LogicalChannel Attribute=\"Dimmer\"/></DMXChannel></DMXChannels></DMXMode>"
           "</DMXModes></FixtureType></GDTF>\n";
}

// The library with its dictionary, made once: "full" names the GDTF files,
// "empty" has no entries.
struct Library {
    fs::path root = g_folders.root / "library";
    std::string fullDictionary;
    std::string emptyDictionary;

    Library() {
        std::string entries;
        for (const char* type : kTypes) {
            const fs::path description = root / "scratch" / (std::string(type) + ".xml");
            WriteText(description, Description(type));
            const fs::path gdtf = root / "gdtf" / (std::string(type) + ".gdtf");
            fs::create_directories(gdtf.parent_path());
            WriteZipFileAtomically(
                gdtf, [&](wxZipOutputStream& zip) { return AddZipEntryFromFile(zip, description, "description.xml"); });
            if (!entries.empty())
                entries += ",";
            entries += "\"" + std::string(type) + "\": {\"file\": \"" + gdtf.string() + "\", \"mode\": \"Full\"}";
        }
        const auto dictionary = [](const std::string& members) {
            return R"({"kind": "corvalume.dictionary", "schema_version": 1, "dictionary_type": "fixtures", "entries": {)" +
                   members + "}}";
        };
        fullDictionary = dictionary(entries);
        emptyDictionary = dictionary("");
        setenv("CORVALUME_LIBRARY_PATH", root.c_str(), 1);
        WriteText(
            root / "trusses" / "truss_dictionary.json",
            R"({"kind": "corvalume.dictionary", "schema_version": 1, "dictionary_type": "trusses", "entries": {}})");
    }
    void Use(bool full) const {
        WriteText(root / "fixtures" / "gdtf_dictionary.json", full ? fullDictionary : emptyDictionary);
    }
};

const Library& TheLibrary() {
    static const Library library;
    return library;
}

// 12 position blocks, 500 lines with their 12 headers; the 488 item lines
// of 3 or 4 fixtures of one type add up to 1,500 fixtures.
std::string GeneratedRider() {
    constexpr int kItemLines = 488;
    constexpr int kFixtures = 1500;
    std::string text;
    int item = 0;
    for (int block = 0; block < 12; ++block) {
        text += "LX" + std::to_string(block + 1) + ":\n";
        const int blockLines = block < 8 ? 41 : 40;
        for (int i = 0; i < blockLines; ++i, ++item) {
            const int count = kFixtures * (item + 1) / kItemLines - kFixtures * item / kItemLines;
            text += std::to_string(count) + " " + kTypes[(block + i) % 3] + "\n";
        }
        text += "\n";
    }
    return text;
}

const std::string& Rider() {
    static const std::string text = GeneratedRider();
    return text;
}

void RunImports(benchmark::State& state, bool typed) {
    TheLibrary().Use(typed);
    ConfigManager& config = ConfigManager::Get();
    config.SetValue("rider_autopatch", "0");
    bench::ImportRiderOnEmptyScenes(state, Rider(), g_folders.root / "log");
    state.counters["fixtures"] = static_cast<double>(config.GetScene().fixtures.size());
    // Over the whole program: every import after the first finds the files
    // known.
    state.counters["gdtf_files_hashed"] = static_cast<double>(GdtfContentHashCount());
    GdtfCache& cache = GdtfCache::Instance();
    std::lock_guard<std::recursive_mutex> lock(cache.mutex);
    state.counters["gdtf_entries"] = static_cast<double>(cache.entries.size());
}

void BM_ImportItemsTyped(benchmark::State& state) { RunImports(state, true); }

// The bare baseline: the same import with nothing to type from a file.
void BM_ImportItemsUntyped(benchmark::State& state) { RunImports(state, false); }

}  // namespace

BENCHMARK(BM_ImportItemsTyped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportItemsUntyped)->Unit(benchmark::kMillisecond);
