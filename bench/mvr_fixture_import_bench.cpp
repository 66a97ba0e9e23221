// The fixture reader's share of an MVR import: 2,000 fixtures over 10 GDTF
// types, once with the program's own FixtureInfo category block on every
// fixture and once without. Every such category is recorded in the user's
// fixtures dictionary, but a write that would change nothing (the same type
// and category again in one import, or a category the dictionary already
// holds) is skipped, so both files should import within about 1.2 times of
// each other. The first import of the file, which writes each of its 10
// categories once, is measured on its own.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_private_folders.h"
#include "core/base/path_utils.h"
#include "core/config/project_utils.h"
#include "mvr/export/mvr_export_archive.h"
#include "mvr/import/mvr_importer.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFixtures = 2000;
constexpr int kTypes = 10;
const char* const kCategories[] = {"Spot", "Wash", "Beam", "Strobe", "LED"};

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string GdtfDescription(int type) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GDTF DataVersion=\"1.2\"><FixtureType Name=\"Bench Type " +
        std::to_string(type) +
        "\"><PhysicalDescriptions><Properties><Weight Value=\"20\"/><PowerConsumption Value=\"500\"/>"
        "</Properties></PhysicalDescriptions><AttributeDefinitions><Attributes>"
        "<Attribute Name=\"Dimmer\"/></Attributes></AttributeDefinitions><DMXModes>";
    for (const char* mode : {"Basic", "Extended"}) {
        xml += std::string("<DMXMode Name=\"") + mode + "\"><DMXChannels>";
        for (int i = 1; i <= 8; ++i)
            xml +=
                "<DMXChannel Offset=\"" + std::to_string(i) + "\"><LogicalChannel Attribute=\"Dimmer\"/></DMXChannel>";
        xml += "</DMXChannels></DMXMode>";
    }
    return xml + "</DMXModes></FixtureType></GDTF>\n";
}

std::string SceneDescription(bool withInfo) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GeneralSceneDescription verMajor=\"1\" "
                      "verMinor=\"6\"><Scene><Layers><Layer name=\"Rig\" uuid=\"00000000-0000-4000-8000-000000000001\">"
                      "<ChildList>";
    for (int i = 0; i < kFixtures; ++i) {
        char uuid[40];
        std::snprintf(uuid, sizeof uuid, "b0000000-0000-4000-8000-%012d", i);
        const int type = i % kTypes;
        xml += std::string("<Fixture uuid=\"") + uuid + "\" name=\"Fixture " + std::to_string(i) + "\">";
        xml += "<Matrix>{1,0,0}{0,1,0}{0,0,1}{" + std::to_string(i * 10) + ",0,5000}</Matrix>";
        xml += "<GDTFSpec>type_" + std::to_string(type) + ".gdtf</GDTFSpec><GDTFMode>Basic</GDTFMode>";
        xml += "<FixtureID>" + std::to_string(i + 1) + "</FixtureID>";
        xml += "<Addresses><Address break=\"0\">" + std::to_string(i * 8 + 1) + "</Address></Addresses>";
        if (withInfo)
            xml += std::string("<UserData><Data provider=\"Corvalume\" ver=\"1\"><FixtureInfo><Category>") +
                   kCategories[type % 5] + "</Category></FixtureInfo></Data></UserData>";
        xml += "</Fixture>";
    }
    return xml + "</ChildList></Layer></Layers></Scene></GeneralSceneDescription>\n";
}

// Private HOME, TMPDIR and library (with a user dictionary of 500 types)
// for the whole run, and the two files.
struct BenchFiles {
    BenchFiles() : folders("cvbench_fixtures_"), root(folders.root) {
        fs::create_directories(root / "installed/bin");
        setenv("CORVALUME_LIBRARY_PATH", (root / "library").c_str(), 1);
        const std::string empty =
            R"({"kind": "corvalume.dictionary", "schema_version": 1, "dictionary_type": "fixtures", "entries": {}})";
        WriteText(root / "installed/library/fixtures/gdtf_dictionary.json", empty);
        // A user dictionary of a working library: some hundred types.
        std::string user =
            R"({"kind": "corvalume.dictionary", "schema_version": 1, "dictionary_type": "fixtures", "entries": {)";
        for (int i = 0; i < 500; ++i)
            user += std::string(i ? "," : "") + "\"Library Type " + std::to_string(i) + "\": {\"mode\": \"Mode " +
                    std::to_string(i % 4) + "\", \"category\": \"" + kCategories[i % 5] + "\"}";
        userDictionary = user + "}}";
        ResetUserDictionary();
        ProjectUtils::SetExecutableDirForTesting(root / "installed/bin");

        for (bool withInfo : {false, true}) {
            const fs::path folder = root / (withInfo ? "with" : "without");
            fs::create_directories(folder);
            for (int type = 0; type < kTypes; ++type) {
                const fs::path gdtfFolder = root / "gdtf" / std::to_string(type);
                WriteText(gdtfFolder / "description.xml", GdtfDescription(type));
                const fs::path gdtf = folder / ("type_" + std::to_string(type) + ".gdtf");
                if (!ZipDirectory(PathToUtf8String(gdtfFolder), PathToUtf8String(gdtf)))
                    std::fprintf(stderr, "cannot write %s\n", gdtf.c_str());
            }
            WriteText(folder / "GeneralSceneDescription.xml", SceneDescription(withInfo));
            const fs::path mvr = root / (withInfo ? "with.mvr" : "without.mvr");
            if (!ZipDirectory(PathToUtf8String(folder), PathToUtf8String(mvr)))
                std::fprintf(stderr, "cannot write %s\n", mvr.c_str());
            (withInfo ? withInfoMvr : withoutInfoMvr) = PathToUtf8String(mvr);
        }
    }
    ~BenchFiles() { ProjectUtils::SetExecutableDirForTesting({}); }

    void ResetUserDictionary() const { WriteText(root / "library/fixtures/gdtf_dictionary.json", userDictionary); }

    bench::PrivateFolders folders;
    fs::path root;
    std::string userDictionary;
    std::string withInfoMvr;
    std::string withoutInfoMvr;
};

BenchFiles& Files() {
    static BenchFiles files;
    return files;
}

// Repeated imports of one show: from the second on, the dictionary already
// holds every category the file brings.
void BM_ImportFixtures(benchmark::State& state) {
    BenchFiles& files = Files();
    const bool withInfo = state.range(0) != 0;
    const std::string& mvr = withInfo ? files.withInfoMvr : files.withoutInfoMvr;
    files.ResetUserDictionary();
    if (!MvrImporter::ImportFromFile(mvr, false, true)) {
        state.SkipWithError("import failed");
        return;
    }
    files.folders.EmptyTemp();
    for (auto _ : state) {
        if (!MvrImporter::ImportFromFile(mvr, false, true)) {
            state.SkipWithError("import failed");
            break;
        }
        state.PauseTiming();
        files.folders.EmptyTemp();
        state.ResumeTiming();
    }
    state.SetLabel(withInfo ? "FixtureInfo on every fixture" : "no FixtureInfo");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFixtures);
}
BENCHMARK(BM_ImportFixtures)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The first import of the show: each of its 10 categories is written into
// the dictionary once.
void BM_FirstImportWithFixtureInfo(benchmark::State& state) {
    BenchFiles& files = Files();
    for (auto _ : state) {
        state.PauseTiming();
        files.ResetUserDictionary();
        state.ResumeTiming();
        if (!MvrImporter::ImportFromFile(files.withInfoMvr, false, true)) {
            state.SkipWithError("import failed");
            break;
        }
        state.PauseTiming();
        files.folders.EmptyTemp();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFixtures);
}
BENCHMARK(BM_FirstImportWithFixtureInfo)->Unit(benchmark::kMillisecond);

}  // namespace
