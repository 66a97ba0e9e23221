#pragma once
// The process-wide line logger. Any thread may log: a call only appends the
// line to a queue under a short lock; one writer thread writes the lines, in
// the order they were logged, to "corvalume.log" in the user's data folder
// and to standard error. Each line is "[LEVEL] message", without a time stamp.
// At every start the file of the run before is kept as "corvalume.log.1" and
// a new one begins. Lines reach the file as they are written: the file is
// flushed at once after a WARN or ERROR line, every 32 lines, at the latest
// one flush interval (a second) after a line was written, and at shutdown,
// which writes every line still queued. So a crash loses at most the last
// second of INFO and DEBUG lines.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The levels, named through Logger (Logger::Level, Logger::WARN or
// Logger::Level::WARN). Higher numbers are more detailed.
struct LogLevels {
    enum Level : int { ERROR = 0, WARN = 1, INFO = 2, DEBUG = 3 };
};

// One queued line.
struct LogEntry {
    LogLevels::Level level = LogLevels::INFO;
    std::string message;  // UTF-8
};

class Logger : public LogLevels {
public:
    // The one logger of the process, created on first use (safe from any
    // thread). Its file lies in the GUI framework's per-user data folder of
    // the application, so the application name must be set before the first
    // call. It drains its queue when the process ends.
    static Logger& Instance();

    // A logger writing "corvalume.log" inside `folder` (created with its
    // parents; an empty path means that no folder could be resolved) and
    // copying every line to `errors`. A "corvalume.log" already there is
    // renamed to "corvalume.log.1" (replacing the one before). Failures to
    // set up the file are reported once on `errors` and the logger goes on
    // with `errors` alone. Lines written to the file are flushed at the
    // latest `flushInterval` later. Instance() uses this with the user data
    // folder, stderr and one second; tests use it directly.
    explicit Logger(const std::filesystem::path& folder, std::FILE* errors = stderr,
                    std::chrono::milliseconds flushInterval = std::chrono::seconds(1));
    // Writes every queued line, flushes and closes the file.
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Queues one line; never waits for disk.
    void Log(Level level, std::string message);
    void Info(std::string message) { Log(INFO, std::move(message)); }

    // "[WARN] abc" for WARN and "abc"; unknown levels are named INFO.
    static std::string FormatLine(Level level, const std::string& message);

    // Stops the writer after it has written every queued line, then flushes
    // and closes the file. Lines logged afterwards go straight to the error
    // stream. Called by the destructor and at process exit; idempotent.
    void Shutdown();

private:
    void WriterLoop();

    std::ofstream file_;
    std::FILE* errors_;
    std::chrono::milliseconds flushInterval_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<LogEntry> queue_;  // first in, first out: appended, taken whole
    Level threshold_ = DEBUG;
    bool stop_ = false;
    bool stopped_ = false;
    std::thread writer_;
};
