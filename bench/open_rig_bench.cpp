// Opening a rig in the real program, from the start of its process to the
// rig fully shown: the festival rig named on the command line, and the same
// rig saved as a project and reopened at start as the last project. Each
// iteration starts the built program (beside this benchmark's folder) with
// CORVALUME_TRACE_OPEN=1 and a private HOME, reads the moments it writes
// (title, tables and panes filled, first and first complete 3D frame), ends
// it once the rig is fully shown and counts the time to the last of those
// moments. The floor in the same run is the import alone of the same file
// (the festival imports in about 70 ms); the program should show the rig
// fully within 1.0 s of its start, and reopen the project within 1.5 s.
// Needs an X server (DISPLAY); the first start of a run is not counted (the
// GL driver's shader cache is warm afterwards, as on a user's machine).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench_corpus.h"
#include "bench_private_folders.h"
#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/gdtf/gdtf_cache.h"
#include "mvr/import/mvr_importer.h"
#include "mvr/project/mvr_project_io.h"

namespace fs = std::filesystem;

namespace {

bench::PrivateFolders& Folders() {
    static bench::PrivateFolders folders("cvopen_");
    return folders;
}

fs::path Festival() { return bench::CorpusFile("BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr"); }

fs::path Program() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path().parent_path() / "corvalume";
}

// The moments one start reached (milliseconds since its process started).
using Moments = std::map<std::string, double>;

const char* const kShownMoments[] = {"title",
                                     "complete 3D frame",
                                     "Fixtures table filled",
                                     "Layers pane filled",
                                     "Summary pane filled",
                                     "Rigging pane filled"};

bool FullyShown(const Moments& moments) {
    for (const char* moment : kShownMoments) {
        if (moments.count(moment) == 0)
            return false;
    }
    return true;
}

// Reads one "open trace: <ms> ms <moment>" line; "begin" lines and the
// frames' details are left out.
void ReadTraceLine(const std::string& line, Moments& moments) {
    const std::string prefix = "open trace: ";
    const std::size_t at = line.find(prefix);
    if (at == std::string::npos)
        return;
    char* end = nullptr;
    const double ms = std::strtod(line.c_str() + at + prefix.size(), &end);
    std::string moment(end);
    if (moment.rfind(" ms ", 0) != 0)
        return;
    moment = moment.substr(4);
    if (const std::size_t detail = moment.find(" ("); detail != std::string::npos)
        moment.resize(detail);
    if (moment.rfind("begin ", 0) == 0)
        return;
    moments.emplace(moment, ms);
}

// Starts the program with `arguments` in `home`, waits until the rig is fully
// shown (at most `limit`) and ends it. Empty when it was not shown in time.
Moments StartOnce(const std::vector<std::string>& arguments, const fs::path& home,
                  std::chrono::seconds limit = std::chrono::seconds(30)) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    const fs::path program = Program();
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
        setenv("CORVALUME_TRACE_OPEN", "1", 1);
        setenv("GDK_BACKEND", "x11", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    Moments moments;
    if (child > 0) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::string pending;
        char buffer[4096];
        while (!FullyShown(moments) && std::chrono::steady_clock::now() < deadline) {
            pollfd wait{pipeEnds[0], POLLIN, 0};
            if (poll(&wait, 1, 100) <= 0)
                continue;
            const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            pending.append(buffer, static_cast<std::size_t>(got));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                ReadTraceLine(pending.substr(0, end), moments);
                pending.erase(0, end + 1);
            }
        }
        kill(child, SIGTERM);
        int status = 0;
        waitpid(child, &status, 0);
    }
    close(pipeEnds[0]);
    return FullyShown(moments) ? moments : Moments{};
}

double LastMoment(const Moments& moments) {
    double last = 0.0;
    for (const char* moment : kShownMoments)
        last = std::max(last, moments.at(moment));
    return last;
}

// Runs the starts (one uncounted first per home) and reports the time to
// fully shown, with the mean of each moment as counters.
void MeasureStarts(benchmark::State& state, const std::vector<std::string>& arguments, const fs::path& home) {
    if (!getenv("DISPLAY") || !fs::exists(Program())) {
        state.SkipWithError("no X server or no program beside the benchmarks");
        return;
    }
    static std::set<std::string> warmed;
    if (warmed.insert(home.string()).second && StartOnce(arguments, home).empty()) {
        state.SkipWithError("the rig was not shown");
        return;
    }
    std::map<std::string, double> sums;
    for (auto _ : state) {
        const Moments moments = StartOnce(arguments, home);
        if (moments.empty()) {
            state.SkipWithError("the rig was not shown");
            return;
        }
        state.SetIterationTime(LastMoment(moments) / 1000.0);
        for (const auto& [name, ms] : moments)
            sums[name] += ms;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["title_ms"] = sums["title"] / n;
    state.counters["tables_panes_ms"] = std::max({sums["Fixtures table filled"], sums["Layers pane filled"],
                                                  sums["Summary pane filled"], sums["Rigging pane filled"]}) /
                                        n;
    state.counters["first_3d_frame_ms"] = sums["first 3D frame"] / n;
    state.counters["complete_3d_frame_ms"] = sums["complete 3D frame"] / n;
}

// The floor: the import alone of the same file, from an empty GDTF cache.
void BM_FestivalImportAlone(benchmark::State& state) {
    Folders();
    const fs::path file = Festival();
    if (!fs::exists(file)) {
        state.SkipWithError("corpus file not available");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        GdtfCache::Instance().Clear();
        Folders().EmptyTemp();
        state.ResumeTiming();
        if (!MvrImporter::ImportFromFile(PathToUtf8String(file), false, true, {})) {
            state.SkipWithError("import failed");
            return;
        }
    }
}
BENCHMARK(BM_FestivalImportAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartWithFestivalToFullyShown(benchmark::State& state) {
    Folders();
    const fs::path file = Festival();
    if (!fs::exists(file)) {
        state.SkipWithError("corpus file not available");
        return;
    }
    const fs::path home = Folders().root / "start_mvr";
    fs::create_directories(home);
    MeasureStarts(state, {PathToUtf8String(file)}, home);
}
BENCHMARK(BM_StartWithFestivalToFullyShown)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The festival saved as a project, opened once by name (which makes it the
// last project), then reopened by each start without arguments.
void BM_StartReopeningLastProjectToFullyShown(benchmark::State& state) {
    Folders();
    const fs::path file = Festival();
    if (!fs::exists(file)) {
        state.SkipWithError("corpus file not available");
        return;
    }
    InstallMvrProjectSceneIo();
    const fs::path project = Folders().root / "festival.cvlm";
    GdtfCache::Instance().Clear();
    if (!fs::exists(project) && (!MvrImporter::ImportFromFile(PathToUtf8String(file), false, true, {}) ||
                                 !ConfigManager::Get().SaveProject(PathToUtf8String(project)))) {
        state.SkipWithError("the project could not be saved");
        return;
    }
    const fs::path home = Folders().root / "start_project";
    static bool opened = false;
    fs::create_directories(home);
    if (!opened && (opened = true) && StartOnce({PathToUtf8String(project)}, home).empty()) {
        state.SkipWithError("the project was not shown");
        return;
    }
    MeasureStarts(state, {}, home);
}
BENCHMARK(BM_StartReopeningLastProjectToFullyShown)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
