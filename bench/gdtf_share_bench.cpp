// The GDTF Share client against a loopback server in the same run:
// GdtfShareDownloadFile of a 50 MiB body into its file next to a bare
// libcurl GET of the same body to a file (the client should stay within
// 1.5 times it), and reading a 30,000-entry fixture list into the search
// entries next to nlohmann-json parsing the same text (within 2 times).

#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include "bench_private_folders.h"
#include "core/gdtf_share/gdtf_share_client.h"
#include "core/gdtf_share/gdtf_share_list.h"
#include "core/gdtf_share/gdtf_share_session.h"
#include "tests/support/loopback_http_server.h"

namespace {

// Sends one generated body through two download paths and one generated list text through two
// readers, so that each pair differs only in the code being timed. The server, the body, the list
// text and the folders are function-local statics, built on first use and then kept for the rest
// of the run. The transfers touch theirs before the timed loop starts, and the list cases fetch
// their text there too, so setup stays out of the results.
constexpr std::size_t kBodyBytes = 50ull * 1024 * 1024;
constexpr int kDownloads = 6;

bench::PrivateFolders& Folders() {
    static bench::PrivateFolders folders("cvbench_gdtf_share_");
    return folders;
}

const std::string& Body() {
    static const std::string body = [] {
        std::string bytes(kBodyBytes, '\0');
        // Byte i is bits 13 to 20 of i times the multiplier: i = 1 gives 324027, cut to 187, and i
        // = 2 gives 648055, cut to 119.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
        return bytes;
    }();
    return body;
}

testsupport::LoopbackHttpServer& Server() {
    // The handler ignores the request, so both transfers get the same body whatever path they ask
    // for.
    static testsupport::LoopbackHttpServer server(
        [](const testsupport::HttpRequest&) {
            testsupport::HttpResponse response;
            response.body = Body();
            return response;
        },
        4 * kDownloads + 8, std::chrono::minutes(5));
    return server;
}

size_t WriteToFile(char* data, size_t size, size_t count, void* file) {
    // libcurl ends the transfer with a write error when the result differs from the bytes it
    // handed over. It passes a size of 1, so the item count of fwrite is that byte count.
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file));
}

void BM_BareCurlGetToFile(benchmark::State& state) {
    Folders();
    // Statics are destroyed in reverse order, so a body built before the server outlasts the
    // handler that reads it.
    Body();
    const std::string url = Server().BaseAddress() + "/apis/public/downloadFile.php?rid=1";
    const std::filesystem::path file = Folders().root / "tmp" / "bare.bin";
    for (auto _ : state) {
        std::FILE* out = std::fopen(file.c_str(), "wb");
        // A new handle carries no connection over from the previous pass, so each iteration
        // includes connecting.
        CURL* handle = curl_easy_init();
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteToFile);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, out);
        const bool ok = curl_easy_perform(handle) == CURLE_OK;
        curl_easy_cleanup(handle);
        // Closing flushes what stdio still buffers, which keeps the last bytes of the body inside
        // the timing.
        std::fclose(out);
        if (!ok)
            state.SkipWithError("bare transfer failed");
    }
    // Six iterations of 52,428,800 bytes count as 314,572,800.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBodyBytes));
}

void BM_GdtfShareDownloadFile(benchmark::State& state) {
    Folders();
    Body();
    GdtfShareClientOptions options;
    options.baseAddress = Server().BaseAddress();
    GdtfShareSession session;
    const std::string file = (Folders().root / "tmp" / "client.gdtf").string();
    for (auto _ : state) {
        long status = 0;
        // The status starts at 0 in each pass, so a 200 from an earlier download can't hide a
        // failure.
        if (!GdtfShareDownloadFile("1", file, session.CookieFile(), status, options) || status != 200)
            state.SkipWithError("client transfer failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBodyBytes));
}

const std::string& ListText() {
    static const std::string text = [] {
        nlohmann::json list = nlohmann::json::array();
        // Entry 401, for example, has "Maker 1", "Fixture model 401", rid 100401, "creator13" and
        // "Rev 2".
        for (int i = 0; i < 30000; ++i) {
            list.push_back({{"manufacturer", "Maker " + std::to_string(i % 400)},
                            {"fixture", "Fixture model " + std::to_string(i)},
                            {"rid", 100000 + i},
                            {"url", "https://example.invalid/" + std::to_string(i)},
                            {"modes", nlohmann::json::array({{{"name", "Standard"}}, {{"name", "Extended"}}})},
                            {"creator", "creator" + std::to_string(i % 97)},
                            {"uploader", "uploader"},
                            {"creationDate", 1600000000 + i},
                            {"revision", "Rev " + std::to_string(i % 7)},
                            {"lastModified", 1700000000000LL + i},
                            {"version", "1.1"},
                            {"rating", "4.5"}});
        }
        return nlohmann::json{{"data", {{"fixtures", list}}}}.dump();
    }();
    return text;
}

void BM_NlohmannParseList(benchmark::State& state) {
    const std::string& text = ListText();
    // With exceptions off, text that doesn't parse gives a discarded value instead of throwing.
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(text, nullptr, false));
}

void BM_ReadGdtfShareList(benchmark::State& state) {
    const std::string& text = ListText();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadGdtfShareList(text));
}

}  // namespace

// A fixed count runs the function once without trial runs to find an iteration count; the server's
// first limit is derived from the same constant.
BENCHMARK(BM_BareCurlGetToFile)->Iterations(kDownloads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdtfShareDownloadFile)->Iterations(kDownloads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParseList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGdtfShareList)->Unit(benchmark::kMillisecond);
