// Speed of finding a model's companion files at export: the textual uri scan
// of glTF/GLB files (run over the whole file, binary chunk included) and the
// 3DS chunk walk for texture names.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "mvr/export/mvr_export_prepare.h"

namespace fs = std::filesystem;

namespace {

fs::path ScratchFile(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / ("cv_bench_companions_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder / name;
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Le32(uint32_t value) {
    std::string out;
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
    return out;
}

// A GLB whose binary chunk is mostly quotes and "uri" fragments without a
// value: the worst case for a scanner that restarts after each failed match.
void BM_CollectGltfUrisLargeGlb(benchmark::State& state) {
    const std::string json = R"({"images":[{"uri":"tex/a.png"},{"uri":"tex/b.png"}]})";
    std::string binary;
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    while (binary.size() < size) {
        binary += "\"uri\" : \"\"uri\" 7";
    }
    std::string padded = json;
    while (padded.size() % 4 != 0) {
        padded += ' ';
    }
    const uint32_t total = static_cast<uint32_t>(12 + 8 + padded.size() + 8 + binary.size());
    const fs::path file = ScratchFile("large.glb");
    WriteBytes(file, "glTF" + Le32(2) + Le32(total) + Le32(static_cast<uint32_t>(padded.size())) + "JSON" + padded +
                         Le32(static_cast<uint32_t>(binary.size())) + std::string("BIN\0", 4) + binary);
    for (auto _ : state) {
        benchmark::DoNotOptimize(CollectGltfExternalUris(file.string()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(total));
    fs::remove_all(file.parent_path());
}
BENCHMARK(BM_CollectGltfUrisLargeGlb)->Arg(1 << 20)->Arg(32 << 20)->Unit(benchmark::kMillisecond);

std::string Chunk(uint16_t id, const std::string& body) {
    std::string out;
    out += static_cast<char>(id & 0xFF);
    out += static_cast<char>(id >> 8);
    return out + Le32(static_cast<uint32_t>(body.size() + 6)) + body;
}

// A 3DS file with many materials and a large mesh chunk that the walk skips.
void BM_Read3dsTextureNames(benchmark::State& state) {
    std::string editor = Chunk(0x4000, std::string(static_cast<std::size_t>(state.range(0)), 'm'));
    for (int i = 0; i < 500; ++i) {
        editor +=
            Chunk(0xAFFF, Chunk(0xA200, Chunk(0xA300, "tex" + std::to_string(i) + ".jpg" + std::string(1, '\0'))));
    }
    const fs::path file = ScratchFile("large.3ds");
    WriteBytes(file, Chunk(0x4D4D, Chunk(0x3D3D, editor)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Read3dsTextureNames(file.string()));
    }
    fs::remove_all(file.parent_path());
}
BENCHMARK(BM_Read3dsTextureNames)->Arg(1 << 20)->Arg(32 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
