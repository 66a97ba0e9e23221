#include "core/base/logger.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "core/base/framework_paths.h"
#include "core/base/path_utils.h"

namespace {

constexpr std::size_t kBatchSize = 256;
constexpr int kFlushEvery = 32;

void WriteErrorLine(std::FILE* errors, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), errors);
    std::fputc('\n', errors);
    std::fflush(errors);
}

const char* LevelName(Logger::Level level) {
    switch (level) {
    case Logger::ERROR:
        return "ERROR";
    case Logger::WARN:
        return "WARN";
    case Logger::INFO:
        return "INFO";
    case Logger::DEBUG:
        return "DEBUG";
    }
    return "INFO";
}

// Appends the formatted line and a line feed.
void AppendLine(std::string& out, Logger::Level level, const std::string& message) {
    out += '[';
    out += LevelName(level);
    out += "] ";
    out += message;
    out += '\n';
}

// Calls Shutdown on the process-wide logger when statics are destroyed. The
// logger object itself is never destroyed, so code that logs from a later
// static destructor still reaches a live object (its lines go straight to
// standard error).
struct ProcessLoggerShutdown {
    Logger* logger;
    ~ProcessLoggerShutdown() { logger->Shutdown(); }
};

// The log of the run before stays readable as "<name>.1" (the one before
// that goes). When the rename fails the file is started afresh as before.
void KeepPreviousLog(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        return;
    }
    std::filesystem::path previous = file;
    previous += ".1";
    std::filesystem::rename(file, previous, ec);
}

}  // namespace

Logger& Logger::Instance() {
    static Logger* const instance = new Logger(PathFromUtf8(framework_paths::UserDataDir()));
    static ProcessLoggerShutdown shutdown{instance};
    return *instance;
}

Logger::Logger(const std::filesystem::path& folder, std::FILE* errors, std::chrono::milliseconds flushInterval)
    : errors_(errors ? errors : stderr), flushInterval_(flushInterval) {
    const std::string folderText = PathToUtf8String(folder);
    if (folderText.empty()) {
        WriteErrorLine(errors_, "Warning: Unable to resolve user data directory; logging only to stderr.");
    } else {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec || !std::filesystem::is_directory(folder, ec)) {
            WriteErrorLine(errors_,
                           "Warning: Unable to create log directory " + folderText + "; logging only to stderr.");
        } else {
            const std::filesystem::path filePath = folder / "corvalume.log";
            KeepPreviousLog(filePath);
            file_.open(filePath, std::ios::out | std::ios::trunc);
            if (!file_.is_open()) {
                WriteErrorLine(errors_, "Warning: Unable to open log file at " + PathToUtf8String(filePath) +
                                            "; logging only to stderr.");
            }
        }
    }
    writer_ = std::thread([this] { WriterLoop(); });
}

Logger::~Logger() { Shutdown(); }

void Logger::Shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_ || stop_) {
            return;
        }
        stop_ = true;
    }
    wake_.notify_one();
    if (writer_.joinable()) {
        writer_.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Lines that arrived after the writer had found the queue empty.
    for (const LogEntry& entry : queue_) {
        const std::string line = FormatLine(entry.level, entry.message);
        if (file_.is_open()) {
            file_ << line << '\n';
        }
        WriteErrorLine(errors_, line);
    }
    queue_.clear();
    if (file_.is_open()) {
        file_.close();
    }
    stopped_ = true;
}

void Logger::Log(Level level, std::string message) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (level > threshold_) {
        return;
    }
    if (stopped_) {
        // The writer has ended: nothing would take the line out of the queue.
        WriteErrorLine(errors_, FormatLine(level, message));
        return;
    }
    // The writer waits only after it has found the queue empty, so only the
    // line that makes the queue non-empty needs to wake it.
    const bool wasEmpty = queue_.empty();
    queue_.push_back(LogEntry{level, std::move(message)});
    lock.unlock();
    if (wasEmpty) {
        wake_.notify_one();
    }
}

std::string Logger::FormatLine(Level level, const std::string& message) {
    std::string line;
    line.reserve(message.size() + 8);
    AppendLine(line, level, message);
    line.pop_back();
    return line;
}

void Logger::WriterLoop() {
    // The writer takes the whole queue at once (its storage swaps with the
    // emptied batch, so steady logging allocates nothing) and writes it in
    // chunks of at most 256 lines while the callers go on queueing. Lines
    // in the file wait for a flush until 32 have gathered, a WARN or ERROR
    // line comes, or the flush interval has passed since the first of them
    // was written: a quiet program still gets its lines to disk within the
    // interval, a busy one does not flush per line.
    using Clock = std::chrono::steady_clock;
    std::vector<LogEntry> batch;
    std::string chunk;
    int pendingInFile = 0;
    Clock::time_point flushDue;

    const auto flushFile = [&] {
        file_.flush();
        pendingInFile = 0;
    };

    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (queue_.empty()) {
            if (stop_) {
                break;
            }
            if (pendingInFile > 0) {
                if (wake_.wait_until(lock, flushDue) == std::cv_status::timeout && queue_.empty()) {
                    lock.unlock();
                    flushFile();
                    lock.lock();
                }
            } else {
                wake_.wait(lock);
            }
            continue;
        }
        while (!queue_.empty()) {
            batch.swap(queue_);
            lock.unlock();

            for (std::size_t first = 0; first < batch.size(); first += kBatchSize) {
                const std::size_t last = std::min(batch.size(), first + kBatchSize);
                chunk.clear();
                std::size_t unwritten = 0;  // start of the chunk's text not yet in the file
                bool urgent = false;        // a WARN or ERROR line not yet flushed
                for (std::size_t i = first; i < last; ++i) {
                    AppendLine(chunk, batch[i].level, batch[i].message);
                    if (!file_.is_open()) {
                        continue;
                    }
                    if (pendingInFile++ == 0) {
                        flushDue = Clock::now() + flushInterval_;
                    }
                    urgent = urgent || batch[i].level <= WARN;
                    if (pendingInFile >= kFlushEvery) {
                        file_.write(chunk.data() + unwritten, static_cast<std::streamsize>(chunk.size() - unwritten));
                        flushFile();
                        unwritten = chunk.size();
                        urgent = false;
                    }
                }
                if (file_.is_open() && unwritten < chunk.size()) {
                    file_.write(chunk.data() + unwritten, static_cast<std::streamsize>(chunk.size() - unwritten));
                }
                // A warning or error is on disk before anything else happens,
                // so a crash right after it still leaves it in the file.
                if (urgent) {
                    flushFile();
                }
                // Standard error gets the chunk in one write, in the same order.
                std::fwrite(chunk.data(), 1, chunk.size(), errors_);
                std::fflush(errors_);
            }
            batch.clear();

            lock.lock();
        }
        if (stop_ && pendingInFile > 0) {
            flushFile();
        }
    }
    if (pendingInFile > 0) {
        file_.flush();
    }
}
