// MVR import, export and project save/load against the raw floor, all in
// one run: the floor reads the package into memory, inflates every entry
// with zlib and parses the scene description and every embedded GDTF's
// description.xml with tinyxml2, nothing else. The import must stay within
// 2 times that floor on the corpus show files and within 3 times on a
// generated 20,000-fixture scene on four corpus GDTF types, whose time per
// fixture must not grow from 1,000 to 20,000 fixtures. The floor is also run
// on 8 threads; the parallel import should beat the single-threaded floor on
// the festival rig.
//
// Exports are measured against zipping the same files plus printing the
// description; project save against export plus zipping, project load
// against import plus unzipping.
//
// Every import starts from an empty GDTF cache (a user's first open of the
// file). The peak resident size of one 20,000-fixture import is measured in
// a child process of its own and printed with the unpacked package size.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <tinyxml2.h>

#include "bench_corpus.h"
#include "bench_private_folders.h"
#include "bench_project_floor.h"
#include "core/base/path_utils.h"
#include "core/base/zip_writer.h"
#include "core/config/config_manager.h"
#include "core/gdtf/gdtf_cache.h"
#include "mvr/export/mvr_export_archive.h"
#include "mvr/export/mvr_export_driver.h"
#include "mvr/import/mvr_importer.h"
#include "mvr/import/mvr_package.h"
#include "mvr/import/mvr_scene_reader.h"
#include "mvr/project/mvr_project_io.h"

namespace fs = std::filesystem;

namespace {

// --- The raw floor: a ZIP read in memory with zlib ------------------------

struct RawEntry {
    std::string name;
    uint16_t method = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint64_t localOffset = 0;
};

uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The central directory of an archive held in memory (no ZIP64, which none
// of the measured files needs).
std::vector<RawEntry> ListEntries(const std::string& zip) {
    std::vector<RawEntry> entries;
    const auto* data = reinterpret_cast<const unsigned char*>(zip.data());
    if (zip.size() < 22)
        return entries;
    std::size_t end = zip.size() - 22;
    const std::size_t stop = zip.size() > 22 + 65535 ? zip.size() - 22 - 65535 : 0;
    while (Le32(data + end) != 0x06054b50) {
        if (end == stop)
            return entries;
        --end;
    }
    const uint16_t count = Le16(data + end + 10);
    std::size_t pos = Le32(data + end + 16);
    for (uint16_t i = 0; i < count && pos + 46 <= zip.size() && Le32(data + pos) == 0x02014b50; ++i) {
        RawEntry entry;
        entry.method = Le16(data + pos + 10);
        entry.compressedSize = Le32(data + pos + 20);
        entry.size = Le32(data + pos + 24);
        const uint16_t nameLength = Le16(data + pos + 28);
        const uint16_t extraLength = Le16(data + pos + 30);
        const uint16_t commentLength = Le16(data + pos + 32);
        entry.localOffset = Le32(data + pos + 42);
        entry.name.assign(zip.data() + pos + 46, nameLength);
        entries.push_back(std::move(entry));
        pos += 46 + nameLength + extraLength + commentLength;
    }
    return entries;
}

// The uncompressed bytes of one entry.
std::string Inflate(const std::string& zip, const RawEntry& entry) {
    const auto* data = reinterpret_cast<const unsigned char*>(zip.data());
    if (entry.localOffset + 30 > zip.size())
        return {};
    const std::size_t start =
        entry.localOffset + 30 + Le16(data + entry.localOffset + 26) + Le16(data + entry.localOffset + 28);
    if (start + entry.compressedSize > zip.size())
        return {};
    if (entry.method == 0)
        return zip.substr(start, entry.compressedSize);
    std::string out(entry.size, '\0');
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return {};
    stream.next_in = const_cast<Bytef*>(data + start);
    stream.avail_in = static_cast<uInt>(entry.compressedSize);
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    inflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool EndsWithIgnoringCase(const std::string& text, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    if (text.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i])
            return false;
    }
    return true;
}

// One entry of the package: inflated; parsed when it is the scene
// description; when it is a GDTF, its description.xml inflated and parsed.
std::size_t FloorEntry(const std::string& package, const RawEntry& entry) {
    const std::string bytes = Inflate(package, entry);
    std::size_t elements = bytes.size();
    if (EndsWithIgnoringCase(entry.name, "generalscenedescription.xml")) {
        tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
        document.Parse(bytes.data(), bytes.size());
        elements += document.RootElement() != nullptr;
    } else if (EndsWithIgnoringCase(entry.name, ".gdtf")) {
        for (const RawEntry& inner : ListEntries(bytes)) {
            if (inner.name != "description.xml")
                continue;
            const std::string xml = Inflate(bytes, inner);
            tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
            document.Parse(xml.data(), xml.size());
            elements += document.RootElement() != nullptr;
        }
    }
    return elements;
}

// The floor over the file at `path`, on `threads` threads (entries handed
// out one by one).
std::size_t RawFloor(const fs::path& path, unsigned threads) {
    const std::string package = ReadFile(path);
    const std::vector<RawEntry> entries = ListEntries(package);
    if (threads <= 1) {
        std::size_t total = 0;
        for (const RawEntry& entry : entries)
            total += FloorEntry(package, entry);
        return total;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> total{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            for (std::size_t i; (i = next.fetch_add(1)) < entries.size();)
                total += FloorEntry(package, entries[i]);
        });
    }
    for (std::thread& thread : pool)
        thread.join();
    return total;
}

uint64_t UnpackedSize(const fs::path& path) {
    uint64_t total = 0;
    for (const RawEntry& entry : ListEntries(ReadFile(path)))
        total += entry.size;
    return total;
}

// --- The files measured ----------------------------------------------------

bench::PrivateFolders& Folders() {
    static bench::PrivateFolders folders("cvspeed_");
    return folders;
}

// Four corpus GDTF types for the generated scene.
const char* const kGeneratedTypes[] = {
    "michaelhugi__gdtf_parser/test/ACME@ACME_AE-610_BEAM@ACME_AE-610_BEAM.gdtf",
    "michaelhugi__gdtf_parser/test/Robe_Lighting@Robin_Viva_CMY@13042021.gdtf",
    "michaelhugi__gdtf_parser/test/SGM_Light@G-7_Spot@Rev_A.gdtf",
    "michaelhugi__gdtf_parser/test/China@36x10_Wash_LED_Moving_Light@2022-02-23-3.gdtf",
};

// The first DMX mode name of a GDTF (read from its description).
std::string FirstModeName(const fs::path& gdtf) {
    const std::string bytes = ReadFile(gdtf);
    for (const RawEntry& entry : ListEntries(bytes)) {
        if (entry.name != "description.xml")
            continue;
        const std::string xml = Inflate(bytes, entry);
        tinyxml2::XMLDocument document;
        document.Parse(xml.data(), xml.size());
        const tinyxml2::XMLElement* root = document.RootElement();
        const tinyxml2::XMLElement* type = root ? root->FirstChildElement("FixtureType") : nullptr;
        const tinyxml2::XMLElement* modes = type ? type->FirstChildElement("DMXModes") : nullptr;
        const tinyxml2::XMLElement* mode = modes ? modes->FirstChildElement("DMXMode") : nullptr;
        const char* name = mode ? mode->Attribute("Name") : nullptr;
        return name ? name : "";
    }
    return {};
}

// An MVR of `count` fixtures in rows, the four types in turn, each fixture
// with its own uuid, address, mode and position on a truss line. Written
// once per count into the private folder.
fs::path GeneratedScene(int count) {
    static std::map<int, fs::path> made;
    if (auto it = made.find(count); it != made.end())
        return it->second;
    std::vector<fs::path> types;
    std::vector<std::string> modes;
    for (const char* relative : kGeneratedTypes) {
        types.push_back(bench::CorpusFile(relative));
        if (!fs::exists(types.back()))
            return {};
        modes.push_back(FirstModeName(types.back()));
    }
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GeneralSceneDescription verMajor=\"1\" verMinor=\"6\" "
        "provider=\"bench\" providerVersion=\"1\">\n<Scene>\n<AUXData><Position uuid=\"8a1c7d1e-0000-4000-8000-"
        "000000000001\" name=\"Truss 1\"/></AUXData>\n<Layers><Layer name=\"Rig\" uuid=\"8a1c7d1e-0000-4000-8000-"
        "000000000002\"><ChildList>\n";
    char line[1024];
    for (int i = 0; i < count; ++i) {
        const std::size_t t = static_cast<std::size_t>(i) % types.size();
        std::snprintf(line, sizeof line,
                      "<Fixture name=\"Fixture %d\" uuid=\"6f1d%04x-%04x-4000-8000-%012x\">"
                      "<Matrix>{1,0,0}{0,1,0}{0,0,1}{%d,%d,6000}</Matrix>"
                      "<GDTFSpec>%s</GDTFSpec><GDTFMode>%s</GDTFMode><Focus></Focus>"
                      "<Position>8a1c7d1e-0000-4000-8000-000000000001</Position>"
                      "<FixtureID>%d</FixtureID><UnitNumber>%d</UnitNumber>"
                      "<Addresses><Address break=\"0\">%d</Address></Addresses>"
                      "<Color>0.3127,0.3290,100.0</Color></Fixture>\n",
                      i + 1, (i >> 16) & 0xffff, i & 0xffff, i, (i % 100) * 500, (i / 100) * 500,
                      PathToUtf8String(types[t].filename()).c_str(), modes[t].c_str(), i + 1, i + 1,
                      (i * 40) % (512 * 64) + 1);
        xml += line;
    }
    xml += "</ChildList></Layer></Layers>\n</Scene>\n</GeneralSceneDescription>\n";
    const fs::path folder = Folders().root / "generated";
    fs::create_directories(folder);
    const fs::path description = folder / "GeneralSceneDescription.xml";
    std::ofstream(description, std::ios::binary) << xml;
    const fs::path file = folder / ("rig_" + std::to_string(count) + ".mvr");
    const bool ok = WriteZipFileAtomically(file, [&](wxZipOutputStream& zip) {
        bool all = AddZipEntryFromFile(zip, description, "GeneralSceneDescription.xml");
        for (const fs::path& type : types)
            all = all && AddZipEntryFromFile(zip, type, PathToUtf8String(type.filename()));
        return all;
    });
    fs::remove(description);
    if (!ok)
        return {};
    made[count] = file;
    return file;
}

fs::path Festival() { return bench::CorpusFile("BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr"); }

// Files by benchmark argument: 0 festival, 1 demo show, otherwise a
// generated scene of that many fixtures.
fs::path FileFor(benchmark::State& state) {
    Folders();
    const int which = static_cast<int>(state.range(0));
    const fs::path file = which == 0 ? Festival() : which == 1 ? bench::DemoShow() : GeneratedScene(which);
    if (file.empty() || !fs::exists(file)) {
        state.SkipWithError("corpus file not available");
        return {};
    }
    state.SetLabel(which == 0 ? "basic_festival" : which == 1 ? "demo_show" : std::to_string(which) + " fixtures");
    return file;
}

void ForgetImports() {
    GdtfCache::Instance().Clear();
    Folders().EmptyTemp();
}

bool Import(const fs::path& file) { return MvrImporter::ImportFromFile(PathToUtf8String(file), false, true, {}); }

void ArgsOfFiles(benchmark::internal::Benchmark* b) { b->Arg(0)->Arg(1)->Arg(1000)->Arg(20000); }

// --- Import ------------------------------------------------------------------

void BM_RawFloor(benchmark::State& state) {
    const fs::path file = FileFor(state);
    if (file.empty())
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(RawFloor(file, 1));
}
BENCHMARK(BM_RawFloor)->Apply(ArgsOfFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawFloor8Threads(benchmark::State& state) {
    const fs::path file = FileFor(state);
    if (file.empty())
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(RawFloor(file, 8));
}
BENCHMARK(BM_RawFloor8Threads)->Apply(ArgsOfFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Import(benchmark::State& state) {
    const fs::path file = FileFor(state);
    if (file.empty())
        return;
    for (auto _ : state) {
        state.PauseTiming();
        ForgetImports();
        state.ResumeTiming();
        if (!Import(file)) {
            state.SkipWithError("import failed");
            return;
        }
    }
    const int which = static_cast<int>(state.range(0));
    if (which > 1)
        state.counters["us_per_fixture"] = benchmark::Counter(static_cast<double>(which) * state.iterations(),
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                              benchmark::Counter::OneK::kIs1000);
}
BENCHMARK(BM_Import)->Apply(ArgsOfFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same imports with the description always read as one document (as
// before it was read piece by piece), for comparison in the same run.
void BM_ImportAsOneDocument(benchmark::State& state) {
    SetPiecewiseSceneReading(false);
    BM_Import(state);
    SetPiecewiseSceneReading(true);
}
BENCHMARK(BM_ImportAsOneDocument)->Apply(ArgsOfFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same imports with the package's files written one by one in archive
// order on the importing thread, for comparison in the same run.
void BM_ImportExtractingInOrder(benchmark::State& state) {
    SetParallelExtraction(false);
    BM_Import(state);
    SetParallelExtraction(true);
}
BENCHMARK(BM_ImportExtractingInOrder)->Apply(ArgsOfFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same imports with two extraction workers instead of four, for
// comparison in the same run: files made in one folder wait for each other,
// so that the demo show's 891 model files in one folder gain little from
// more writers.
void BM_ImportWithTwoExtractionWorkers(benchmark::State& state) {
    SetExtractionWorkerLimit(2);
    BM_Import(state);
    SetExtractionWorkerLimit(0);
}
BENCHMARK(BM_ImportWithTwoExtractionWorkers)->Apply(ArgsOfFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same imports with the scene description read only once the package
// is extracted (not from the archive while the workers write the files).
void BM_ImportReadingNothingAhead(benchmark::State& state) {
    SetDescriptionReadAhead(DescriptionReadAhead::Off);
    BM_Import(state);
    SetDescriptionReadAhead(DescriptionReadAhead::Beside);
}
BENCHMARK(BM_ImportReadingNothingAhead)->Apply(ArgsOfFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same imports with the description read ahead by the extracting thread
// while it waits for the workers (not by a thread of its own).
void BM_ImportReadingAheadWhileWaiting(benchmark::State& state) {
    SetDescriptionReadAhead(DescriptionReadAhead::WhileWaiting);
    BM_Import(state);
    SetDescriptionReadAhead(DescriptionReadAhead::Beside);
}
BENCHMARK(BM_ImportReadingAheadWhileWaiting)->Apply(ArgsOfFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// The high-water mark of this process's resident size (kB).
long PeakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

// One import of the 20,000-fixture scene in a fresh process of its own
// (this program again, running only the child benchmark below): its peak
// resident size next to the size of the unpacked package.
constexpr const char kChildImportVariable[] = "CORVALUME_BENCH_CHILD_IMPORT";
constexpr const char kChildReportVariable[] = "CORVALUME_BENCH_CHILD_REPORT";
// Set: the child reads the description as one document.
constexpr const char kChildOneDocumentVariable[] = "CORVALUME_BENCH_CHILD_ONE_DOCUMENT";

void BM_PeakResidentOfLargeImport(benchmark::State& state) {
    Folders();
    const fs::path file = GeneratedScene(20000);
    if (file.empty()) {
        state.SkipWithError("corpus file not available");
        return;
    }
    long peakKb = 0;
    const fs::path report = Folders().root / "child_rss.txt";
    for (auto _ : state) {
        const pid_t child = fork();
        if (child == 0) {
            setenv(kChildImportVariable, file.c_str(), 1);
            setenv(kChildReportVariable, report.c_str(), 1);
            if (state.range(0) == 1)
                setenv(kChildOneDocumentVariable, "1", 1);
            execl("/proc/self/exe", "import_speed_child", "--benchmark_filter=^ChildImport",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("import in the child process failed");
            return;
        }
    }
    long startKb = 0;
    std::ifstream(report) >> startKb >> peakKb;
    const double unpacked = static_cast<double>(UnpackedSize(file));
    state.counters["peak_MiB"] = static_cast<double>(peakKb) / 1024.0;
    state.counters["before_import_MiB"] = static_cast<double>(startKb) / 1024.0;
    state.counters["unpacked_MiB"] = unpacked / (1024.0 * 1024.0);
    state.counters["import_growth_per_unpacked"] = static_cast<double>(peakKb - startKb) * 1024.0 / unpacked;
}
// Argument 1: the description read as one document (the earlier form).
BENCHMARK(BM_PeakResidentOfLargeImport)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Registered only in the child process: writes the resident size before
// the import, imports once and ends with the import's result.
const int kChildImport = [] {
    if (std::getenv(kChildImportVariable))
        benchmark::RegisterBenchmark("ChildImport", [](benchmark::State& state) {
            if (std::getenv(kChildOneDocumentVariable))
                SetPiecewiseSceneReading(false);
            for (auto _ : state) {
                const long before = PeakResidentKb();
                const bool ok = Import(fs::path(std::getenv(kChildImportVariable)));
                std::ofstream(std::getenv(kChildReportVariable)) << before << " " << PeakResidentKb() << "\n";
                std::_Exit(ok ? 0 : 1);
            }
        })->Iterations(1);
    return 0;
}();

// --- Export --------------------------------------------------------------------

// The scene of the file imported, and the floor's inputs: the description
// an export wrote and every file of the imported package.
struct ExportInputs {
    std::string output;
    std::vector<ExportResourceEntry> entries;
    tinyxml2::XMLDocument description;
};

bool PrepareExport(const fs::path& file, ExportInputs& inputs) {
    ForgetImports();
    if (!Import(file))
        return false;
    inputs.output = PathToUtf8String(Folders().root / "export.mvr");
    if (!MvrExporter::ExportToFile(inputs.output))
        return false;
    inputs.entries.clear();
    const fs::path folder = PathFromUtf8(ConfigManager::Get().GetScene().basePath);
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        if (item.is_regular_file() && item.path().filename() != kSceneDescriptionEntryName)
            inputs.entries.push_back(
                {PathToUtf8String(item.path()), PathToUtf8String(fs::relative(item.path(), folder).generic_string())});
    }
    const fs::path described = Folders().root / "described";
    fs::remove_all(described);
    fs::create_directories(described);
    return ExtractArchiveToFolder(inputs.output, PathToUtf8String(described)) &&
           inputs.description.LoadFile((described / kSceneDescriptionEntryName).c_str()) == tinyxml2::XML_SUCCESS;
}

void BM_Export(benchmark::State& state) {
    const fs::path file = FileFor(state);
    ExportInputs inputs;
    if (file.empty() || !PrepareExport(file, inputs)) {
        state.SkipWithError("import or first export failed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(MvrExporter::ExportToFile(inputs.output));
}
BENCHMARK(BM_Export)->Arg(0)->Arg(1)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportFloor(benchmark::State& state) {
    const fs::path file = FileFor(state);
    ExportInputs inputs;
    if (file.empty() || !PrepareExport(file, inputs)) {
        state.SkipWithError("import or first export failed");
        return;
    }
    for (auto _ : state) {
        tinyxml2::XMLPrinter printer(nullptr, false);
        inputs.description.Print(&printer);
        benchmark::DoNotOptimize(WriteMvrArchiveFile(inputs.output, printer.CStr(), inputs.entries));
    }
}
BENCHMARK(BM_ExportFloor)->Arg(0)->Arg(1)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- Project save and load of the demo show ---------------------------------

bool ImportDemoShowForProject() {
    InstallMvrProjectSceneIo();
    ForgetImports();
    return fs::exists(bench::DemoShow()) && Import(bench::DemoShow());
}

void BM_ProjectSave(benchmark::State& state) {
    if (!ImportDemoShowForProject()) {
        state.SkipWithError("corpus file not available or not imported");
        return;
    }
    const std::string package = PathToUtf8String(Folders().root / "show.cvlm");
    for (auto _ : state) {
        if (!ConfigManager::Get().SaveProject(package)) {
            state.SkipWithError("project save failed");
            return;
        }
    }
}
BENCHMARK(BM_ProjectSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProjectSaveFloor(benchmark::State& state) {
    if (!ImportDemoShowForProject()) {
        state.SkipWithError("corpus file not available or not imported");
        return;
    }
    const fs::path exported = Folders().root / "show.mvr";
    const fs::path zipped = Folders().root / "show.zip";
    for (auto _ : state) {
        if (!bench::ExportAndZip(exported, zipped)) {
            state.SkipWithError("export failed");
            return;
        }
    }
}
BENCHMARK(BM_ProjectSaveFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// A package saved once; its load from an empty GDTF cache.
fs::path SavedPackage() {
    const fs::path package = Folders().root / "load.cvlm";
    if (!fs::exists(package) &&
        !(ImportDemoShowForProject() && ConfigManager::Get().SaveProject(PathToUtf8String(package))))
        return {};
    return package;
}

void BM_ProjectLoad(benchmark::State& state) {
    const fs::path package = SavedPackage();
    if (package.empty()) {
        state.SkipWithError("project could not be saved");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        ForgetImports();
        state.ResumeTiming();
        if (!ConfigManager::Get().LoadProject(PathToUtf8String(package), {})) {
            state.SkipWithError("project load failed");
            return;
        }
    }
}
BENCHMARK(BM_ProjectLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of a load: unzipping the package's scene.mvr to a file and
// importing that file.
void BM_ProjectLoadFloor(benchmark::State& state) {
    const fs::path package = SavedPackage();
    if (package.empty()) {
        state.SkipWithError("project could not be saved");
        return;
    }
    const fs::path unpacked = Folders().root / "unpacked";
    for (auto _ : state) {
        state.PauseTiming();
        ForgetImports();
        fs::remove_all(unpacked);
        fs::create_directories(unpacked);
        state.ResumeTiming();
        if (!ExtractArchiveToFolder(PathToUtf8String(package), PathToUtf8String(unpacked)) ||
            !Import(unpacked / "scene.mvr")) {
            state.SkipWithError("unzip or import failed");
            return;
        }
    }
}
BENCHMARK(BM_ProjectLoadFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
