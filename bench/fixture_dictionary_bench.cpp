// Speed of the fixtures dictionary paths that run on every lookup: hashing a
// GDTF-sized file and reading a dictionary file of many entries (each
// operation rereads the dictionary, nothing is cached).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "core/dictionaries/dictionary_file.h"
#include "core/base/file_hash.h"

namespace fs = std::filesystem;

namespace {

// Times two dictionary operations on files made for the purpose. Each benchmark builds its input
// in a scratch folder named after the process id, loops over the one call being measured, reports
// throughput and deletes the folder. Building and deleting stay outside the timed loop. Both
// benchmarks use the same folder name, so they must run one after the other.
fs::path ScratchFolder() {
    const fs::path folder = fs::temp_directory_path() / ("cv_bench_dictionary_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder;
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void BM_ComputeFileSha256(benchmark::State& state) {
    const fs::path folder = ScratchFolder();
    const fs::path file = folder / "data.bin";
    std::string bytes(static_cast<std::size_t>(state.range(0)), '\0');
    // The multiplier is odd, so the low byte takes all 256 values before repeating: 7, 138, 13
    // (269 - 256) and so on.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 131 + 7);
    }
    WriteBytes(file, bytes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ComputeFileSha256(file));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    fs::remove_all(folder);
}
BENCHMARK(BM_ComputeFileSha256)->Arg(1 << 20)->Arg(16 << 20);

void BM_ReadFixturesDictionaryFile(benchmark::State& state) {
    const fs::path folder = ScratchFolder();
    nlohmann::json entries = nlohmann::json::object();
    for (int64_t i = 0; i < state.range(0); ++i) {
        // Entries share 50 files, so 1000 entries name each file 20 times. Entry 73 gets
        // type_23.gdtf, "Mode 1" and an empty colour.
        const std::string file = "type_" + std::to_string(i % 50) + ".gdtf";
        entries["Type " + std::to_string(i)] = {
            {"file", file}, {"mode", "Mode " + std::to_string(i % 3)}, {"color", i % 4 == 0 ? "#FF0000" : ""}};
    }
    // Creates each file the entries name, so no entry points at a missing one.
    for (int i = 0; i < 50; ++i) {
        WriteBytes(folder / ("type_" + std::to_string(i) + ".gdtf"), "x");
    }
    const fs::path file = folder / "gdtf_dictionary.json";
    WriteBytes(file, DumpDictionaryJson(BuildDictionaryRootJson("fixtures", entries)));
    for (auto _ : state) {
        std::string error;
        benchmark::DoNotOptimize(ReadFixturesDictionaryFile(file, error));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    fs::remove_all(folder);
}
BENCHMARK(BM_ReadFixturesDictionaryFile)->Arg(100)->Arg(1000);

}  // namespace
