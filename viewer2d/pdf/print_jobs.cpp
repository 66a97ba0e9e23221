/*
 * Runs each job on its own worker thread and carries its result back through the poster. Start
 * reserves the destination and launches the worker; the worker runs the job, frees the destination
 * and posts a closure that joins the thread and then calls the report. Paths and the running count
 * are shared under a mutex, while the thread list and the owner pointer stay unlocked and rely on
 * the GUI thread.
 */
#include "viewer2d/pdf/print_jobs.h"

#include <exception>
#include <filesystem>
#include <mutex>
#include <set>

// Held by shared_ptr in the registry, the workers and the posted closures, so a closure that runs
// after the registry is gone can still read `owner`.
struct PrintJobRegistry::State {
    Poster poster;
    mutable std::mutex mutex;
    std::set<std::string> busyPaths;  // under the mutex
    std::size_t running = 0;          // under the mutex
    // Read and written on the GUI thread only: the posted closures run there.
    PrintJobRegistry* owner = nullptr;
};

namespace {

// Purely textual: from /home/a, both "plan.pdf" and "out/../plan.pdf" give "/home/a/plan.pdf". If
// the absolute path cannot be formed, the path as given is normalized instead.
std::string PathKey(const std::string& destination) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(destination), error);
    if (error) {
        path = std::filesystem::path(destination);
    }
    return path.lexically_normal().string();
}

}  // namespace

PrintJobRegistry::PrintJobRegistry(Poster poster, ThreadStarter starter)
    : state_(std::make_shared<State>()), starter_(std::move(starter)) {
    state_->poster = std::move(poster);
    state_->owner = this;
    if (!starter_) {
        starter_ = [](std::function<void()> body) { return std::thread(std::move(body)); };
    }
}

PrintJobRegistry::~PrintJobRegistry() { Shutdown(); }

std::optional<std::string> PrintJobRegistry::Start(const std::string& destination, Work work, Report report) {
    const std::string key = PathKey(destination);
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (!state_->busyPaths.insert(key).second) {
            return std::string(kPrintPathBusyMessage);
        }
        ++state_->running;
    }
    const std::uint64_t id = nextId_++;
    std::shared_ptr<State> state = state_;
    auto body = [state, id, key, work = std::move(work), report = std::move(report)]() mutable {
        PdfExportResult result;
        try {
            result = work();
        } catch (const std::exception& error) {
            result = {false, error.what()};
        } catch (...) {
            result = {false, "An unknown error occurred while generating the PDF plan."};
        }
        // The work holds copies of everything it printed; release them here,
        // on the worker, not on the GUI thread.
        work = nullptr;
        ReturnFreedMemoryToSystem();
        {
            // Released before posting, so a report may start a new job for the same path.
            std::lock_guard<std::mutex> lock(state->mutex);
            state->busyPaths.erase(key);
            --state->running;
        }
        state->poster([state, id, result = std::move(result), report = std::move(report)] {
            if (state->owner == nullptr) {
                return;
            }
            // Reaped before the report, which then finds its own thread already joined and
            // removed.
            state->owner->Reap(id);
            report(result);
        });
    };
    try {
        threads_.emplace_back(id, starter_(std::move(body)));
    } catch (const std::exception& error) {
        // The body never ran, so the reservation is undone here.
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->busyPaths.erase(key);
        --state_->running;
        return std::string(error.what());
    }
    return std::nullopt;
}

std::size_t PrintJobRegistry::RunningJobs() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->running;
}

void PrintJobRegistry::Reap(std::uint64_t id) {
    for (auto it = threads_.begin(); it != threads_.end(); ++it) {
        if (it->first == id) {
            // The worker has posted its result and is returning.
            if (it->second.joinable()) {
                it->second.join();
            }
            threads_.erase(it);
            return;
        }
    }
}

void PrintJobRegistry::Shutdown() {
    // Cleared before joining: results posted during the wait are then dropped when their closures
    // run.
    state_->owner = nullptr;
    for (auto& [id, thread] : threads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    threads_.clear();
}
