// Model readers against the plain cost of their input: Load3DS of a 235,932-
// vertex model against reading the file and summing it as floats, LoadGLB of
// a 70,064-vertex model against parsing its JSON chunk and copying its BIN
// chunk. Both models come from corpus archives, unpacked once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>
#include <wx/init.h>

#include "core/base/path_utils.h"
#include "core/base/zip_archive.h"
#include "viewer3d/loader_3ds.h"
#include "viewer3d/loader_glb.h"

namespace {

namespace fs = std::filesystem;

// The folder is created on the first call and its path kept in a static, so later calls only
// return it. Nothing here deletes it, so a later run finds the files already unpacked.
fs::path Scratch() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / "corvalume_bench_models";
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// Unpacks one archive entry once; empty when the corpus is missing.
fs::path Unpacked(const std::string& archive, const std::string& entry) {
    // Static, so wxWidgets is initialised on the first call and stays up until the program ends,
    // also when the file below already exists.
    static wxInitializer init;  // wxImage
    const fs::path out = Scratch() / entry;
    // Only the entry name identifies an unpacked file, so entries taken from different archives
    // need different names.
    if (fs::exists(out))
        return out;
    const fs::path zip = fs::path(CORVALUME_SOURCE_DIR) / ".." / "shared" / "corpus" / archive;
    zip_utils::ZipArchive in(zip);
    for (std::size_t i = 0; i < in.Entries().size(); ++i) {
        if (in.Entries()[i].name != entry)
            continue;
        std::ofstream o(out, std::ios::binary);
        in.ReadEntry(i, [&](const char* data, std::size_t size) {
            o.write(data, static_cast<std::streamsize>(size));
            return true;
        });
        return out;
    }
    // Reached when no entry has the wanted name; the benchmarks turn the empty path into a skip.
    return {};
}

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path Geometry2() {
    return Unpacked("mvrdevelopment__spec/proposal/mvr-update-for-gdtf12/basic_gdtf.mvr", "Geometry2.3ds");
}

fs::path BigGlb() {
    return Unpacked("BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr",
                    "0eda3952-cf3f-423b-ad26-862708e7990e.glb");
}

void BM_Load3DS_Geometry2(benchmark::State& state) {
    const fs::path p = Geometry2();
    if (p.empty())
        return state.SkipWithError("corpus archive not available");
    for (auto _ : state) {
        // A new mesh per iteration, so no load reuses the buffers of the one before; freeing it is
        // timed too.
        Mesh m;
        benchmark::DoNotOptimize(Load3DS(PathToUtf8String(p), m));
        benchmark::DoNotOptimize(m.indices.data());
    }
}

void BM_Read3DS_Baseline(benchmark::State& state) {
    const fs::path p = Geometry2();
    if (p.empty())
        return state.SkipWithError("corpus archive not available");
    for (auto _ : state) {
        const std::string bytes = ReadAll(p);
        float sum = 0.0f;
        // The bound leaves out an incomplete last float: with 10 bytes, offsets 0 and 4 are read
        // and the last 2 bytes are not.
        for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            float f;
            std::memcpy(&f, bytes.data() + i, 4);
            sum += f;
        }
        // Without this use of the sum the compiler could drop the whole loop.
        benchmark::DoNotOptimize(sum);
    }
}

void BM_LoadGLB_70064(benchmark::State& state) {
    const fs::path p = BigGlb();
    if (p.empty())
        return state.SkipWithError("corpus archive not available");
    for (auto _ : state) {
        Mesh m;
        benchmark::DoNotOptimize(LoadGLB(PathToUtf8String(p), m));
        benchmark::DoNotOptimize(m.indices.data());
    }
}

void BM_ParseGlbChunks_Baseline(benchmark::State& state) {
    const fs::path p = BigGlb();
    if (p.empty())
        return state.SkipWithError("corpus archive not available");
    for (auto _ : state) {
        const std::string bytes = ReadAll(p);
        std::uint32_t jsonLength = 0, binLength = 0;
        // The JSON chunk's length is at byte 12 and its data starts at 20. With a length of 100
        // the JSON ends before byte 120, where the BIN length is, and the BIN data starts at 128.
        std::memcpy(&jsonLength, bytes.data() + 12, 4);
        // With exceptions off, malformed JSON gives a discarded value instead of a throw.
        const auto doc = nlohmann::json::parse(bytes.substr(20, jsonLength), nullptr, false);
        std::memcpy(&binLength, bytes.data() + 20 + jsonLength, 4);
        std::string bin = bytes.substr(28 + jsonLength, binLength);
        benchmark::DoNotOptimize(doc.size());
        benchmark::DoNotOptimize(bin.data());
    }
}

}  // namespace

// Benchmarks run in the order they are registered, so each baseline is reported just before its
// loader.
BENCHMARK(BM_Read3DS_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load3DS_Geometry2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseGlbChunks_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGLB_70064)->Unit(benchmark::kMillisecond);
