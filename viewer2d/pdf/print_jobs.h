#pragma once
// The PDF print workers of one window. Each print runs on a thread of its
// own; the registry keeps the threads, refuses a second job for a path that
// is still being written, and hands each result to the GUI thread through
// the poster it was given. A result reaches its report only while the
// registry lives; Shutdown (and the destructor) stops the reports and waits
// for every worker, so no worker outlives the window or writes a file half.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/process_memory.h"
#include "viewer2d/pdf/pdf_writer.h"

inline constexpr const char* kPrintPathBusyMessage = "The destination file is already being written.";

class PrintJobRegistry {
public:
    // Runs a closure on the GUI thread later (safe to call from any thread).
    using Poster = std::function<void(std::function<void()>)>;
    // Starts a thread on the function; throws std::system_error when it
    // cannot (the default is std::thread's own start).
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;
    using Work = std::function<PdfExportResult()>;
    using Report = std::function<void(const PdfExportResult&)>;

    explicit PrintJobRegistry(Poster poster, ThreadStarter starter = {});
    ~PrintJobRegistry();
    PrintJobRegistry(const PrintJobRegistry&) = delete;
    PrintJobRegistry& operator=(const PrintJobRegistry&) = delete;

    // GUI thread. Starts `work` on a new thread, unless a job for the same
    // destination (compared as absolute, lexically normal paths) still runs
    // or the thread cannot start: then nothing runs and the message comes
    // back (kPrintPathBusyMessage, or the start error's text). An exception
    // escaping `work` becomes a failed result with its text.
    std::optional<std::string> Start(const std::string& destination, Work work, Report report);

    // Jobs whose work has not finished yet.
    std::size_t RunningJobs() const;
    bool HasRunningJobs() const { return RunningJobs() != 0; }

    // GUI thread. No report is made from now on; waits for every worker.
    void Shutdown();

private:
    struct State;
    void Reap(std::uint64_t id);

    std::shared_ptr<State> state_;
    ThreadStarter starter_;
    std::vector<std::pair<std::uint64_t, std::thread>> threads_;
    std::uint64_t nextId_ = 1;
};
