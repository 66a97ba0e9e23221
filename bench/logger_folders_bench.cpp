// Caller-side cost of logging against a plain locked queue, and the cost of a
// writable-library request (which brings the user library up to date) over
// an installed tree that is already copied, against one recursive walk that
// tests each target's existence.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/init.h>

#include "core/base/logger.h"
#include "core/config/project_utils.h"

namespace fs = std::filesystem;

namespace {

// There are two independent pairs here, each a program call beside a plain counterpart on equal
// input. The logging pair moves freshly made messages into a logger or a locked deque. The library
// pair works on a LibraryTree, which builds the installed files and runs the first copy in its
// constructor, so that the loops meet a tree already in place. All of this preparation is kept out
// of the timing.
constexpr int kLogLines = 100000;
constexpr int kLibraryFiles = 5000;

std::vector<std::string> MakeMessages() {
    std::vector<std::string> messages;
    messages.reserve(kLogLines);
    for (int i = 0; i < kLogLines; ++i) {
        messages.push_back("Loaded fixture type number " + std::to_string(i) + " from the library");
    }
    return messages;
}

void BM_LoggerLog100k(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / ("cvlm_bench_log_" + std::to_string(::getpid()));
    std::FILE* sink = std::fopen("/dev/null", "w");
    {
        // The logger lives in its own scope because it must be gone before its sink is closed and
        // its folder removed. It outlasts the loop, so its destruction is not timed.
        Logger logger(folder, sink);
        for (auto _ : state) {
            state.PauseTiming();
            // The messages are moved away in each pass, so a new set is made while the clock is
            // stopped.
            std::vector<std::string> messages = MakeMessages();
            state.ResumeTiming();
            for (std::string& message : messages) {
                logger.Log(Logger::INFO, std::move(message));
            }
        }
    }
    std::fclose(sink);
    std::error_code ec;
    fs::remove_all(folder, ec);
    state.SetItemsProcessed(state.iterations() * kLogLines);
}
BENCHMARK(BM_LoggerLog100k)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_LockedQueuePush100k(benchmark::State& state) {
    std::mutex mutex;
    std::deque<LogEntry> queue;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> messages = MakeMessages();
        // Clearing here frees the entries of the previous pass untimed and keeps the queue to
        // 100,000 entries.
        queue.clear();
        state.ResumeTiming();
        for (std::string& message : messages) {
            // The lock is taken per message, and no other thread competes for it.
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(LogEntry{Logger::INFO, std::move(message)});
        }
    }
    state.SetItemsProcessed(state.iterations() * kLogLines);
}
BENCHMARK(BM_LockedQueuePush100k)->Unit(benchmark::kMillisecond)->Iterations(30);

// An installed library of 5,000 files in 50 folders beside a fake
// executable, and a user data folder under a scratch HOME, already seeded.
class LibraryTree {
public:
    LibraryTree() : root_(fs::temp_directory_path() / ("cvlm_bench_lib_" + std::to_string(::getpid()))) {
        fs::create_directories(root_ / "bin");
        for (int i = 0; i < kLibraryFiles; ++i) {
            // The remainder spreads the files evenly: type0, type50 and type100 share maker0, and
            // each folder gets 100 files.
            const fs::path file = root_ / "library" / "fixtures" / ("maker" + std::to_string(i % 50)) /
                                  ("type" + std::to_string(i) + ".gdtf");
            fs::create_directories(file.parent_path());
            // The temporary stream closes at the end of the statement, so the file is complete
            // before the first copy reads it.
            std::ofstream(file) << "gdtf " << i;
        }
        // HOME has to point here before the first library request, or the copy would go to the
        // real user's folder.
        fs::create_directories(root_ / "home");
        ::setenv("HOME", (root_ / "home").c_str(), 1);
        ::unsetenv("CORVALUME_LIBRARY_PATH");
        // The user data folder is named after the application; UserLibrary repeats this name with
        // a leading dot.
        wxAppConsole::GetInstance()->SetAppName("Corvalume");
        ProjectUtils::SetExecutableDirForTesting(root_ / "bin");
        ProjectUtils::GetWritableLibraryPath("fixtures");  // the first, copying run
    }
    ~LibraryTree() {
        ProjectUtils::SetExecutableDirForTesting({});
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path Installed() const { return root_ / "library"; }
    fs::path UserLibrary() const { return root_ / "home" / ".Corvalume" / "library"; }

private:
    fs::path root_;
};

void BM_WritableLibraryPathOverCopiedTree(benchmark::State& state) {
    // The tree's constructor uses the application instance, so wxWidgets must be initialised
    // first. Declared in this order, the tree is also destroyed first.
    wxInitializer initializer;
    LibraryTree tree;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ProjectUtils::GetWritableLibraryPath("fixtures"));
    }
}
BENCHMARK(BM_WritableLibraryPathOverCopiedTree)->Unit(benchmark::kMillisecond);

void BM_WalkTestingEachTargetExists(benchmark::State& state) {
    wxInitializer initializer;
    LibraryTree tree;
    const fs::path source = tree.Installed();
    const fs::path destination = tree.UserLibrary();
    for (auto _ : state) {
        std::size_t existing = 0;
        // The walk also yields folders: 5,000 files, 50 maker folders and "fixtures" make 5,051
        // tests in each pass.
        for (const auto& entry : fs::recursive_directory_iterator(source)) {
            std::error_code ec;
            // The path below the source is put under the destination, as in
            // fixtures/maker7/type7.gdtf. A failed test counts as absent instead of throwing.
            existing += fs::exists(destination / entry.path().lexically_relative(source), ec) ? 1 : 0;
        }
        benchmark::DoNotOptimize(existing);
    }
}
BENCHMARK(BM_WalkTestingEachTargetExists)->Unit(benchmark::kMillisecond);

}  // namespace
