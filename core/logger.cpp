/*
 * Takes log lines from the calling threads into a queue and lets one background thread write them
 * to a file and an error stream. Log filters and appends under mutex_, and WriterLoop takes
 * batches out under the same mutex but formats and writes them without it. Shutdown asks the loop
 * to end, joins it, writes what is left and sets stopped_. From then on Log writes to the error
 * stream itself.
 */
#include "core/logger.h"

#include <system_error>
#include <utility>
#include <vector>

#include "core/path_utils.h"
#include "core/project_utils.h"

namespace {

// Limits how many entries are moved out during one hold of the mutex: 300 waiting lines go as 256
// and then 44.
constexpr std::size_t kBatchSize = 256;
// The file is flushed once per this many lines rather than per line, so up to 31 recent lines may
// still sit in the stream's buffer.
constexpr int kFlushEvery = 32;

void WriteErrorLine(std::FILE* errors, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), errors);
    std::fputc('\n', errors);
    std::fflush(errors);
}

// Calls Shutdown on the process-wide logger when statics are destroyed. The
// logger object itself is never destroyed, so code that logs from a later
// static destructor still reaches a live object (its lines go straight to
// standard error).
struct ProcessLoggerShutdown {
    Logger* logger;
    ~ProcessLoggerShutdown() { logger->Shutdown(); }
};

}  // namespace

Logger& Logger::Instance() {
    static Logger* const instance = new Logger(PathFromUtf8(ProjectUtils::GetFrameworkUserDataDir()));
    static ProcessLoggerShutdown shutdown{instance};
    return *instance;
}

// A null errors stream means stderr. When the folder or file cannot be used, file_ stays closed
// and logging goes on with the error stream alone. An existing log file is emptied on opening.
Logger::Logger(const std::filesystem::path& folder, std::FILE* errors) : errors_(errors ? errors : stderr) {
    const std::string folderText = PathToUtf8String(folder);
    if (folderText.empty()) {
        WriteErrorLine(errors_, "Warning: Unable to resolve user data directory; logging only to stderr.");
    } else {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        // An already existing folder is no error for create_directories, so the outcome is judged
        // by ec and by what the path really is.
        if (ec || !std::filesystem::is_directory(folder, ec)) {
            WriteErrorLine(errors_, "Warning: Unable to create log directory " + folderText +
                                        "; logging only to stderr.");
        } else {
            const std::filesystem::path filePath = folder / "corvalume.log";
            file_.open(filePath, std::ios::out | std::ios::trunc);
            if (!file_.is_open()) {
                WriteErrorLine(errors_, "Warning: Unable to open log file at " + PathToUtf8String(filePath) +
                                            "; logging only to stderr.");
            }
        }
    }
    // Started last, because the loop uses file_ and errors_ as soon as lines arrive.
    writer_ = std::thread([this] { WriterLoop(); });
}

Logger::~Logger() { Shutdown(); }

void Logger::Shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A repeated call, such as the destructor's after an explicit Shutdown, returns here and
        // does not join twice.
        if (stopped_ || stop_) {
            return;
        }
        stop_ = true;
    }
    // The mutex is already released here: the loop needs it to see stop_, so joining while holding
    // it would deadlock.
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
    // Set under the same lock that drained the queue, so a concurrent Log either had its line
    // written above or sees stopped_ and writes it directly.
    stopped_ = true;
}

void Logger::Log(Level level, std::string message) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Levels that compare greater than threshold_ are dropped before anything is queued.
    if (level > threshold_) {
        return;
    }
    if (stopped_) {
        // The writer has ended: nothing would take the line out of the queue.
        WriteErrorLine(errors_, FormatLine(level, message));
        return;
    }
    queue_.push_back(LogEntry{level, std::move(message)});
    // Unlocking first lets the woken writer take the mutex without waiting for this thread.
    lock.unlock();
    wake_.notify_one();
}

std::string Logger::FormatLine(Level level, const std::string& message) {
    const char* name = "INFO";
    switch (level) {
        case ERROR: name = "ERROR"; break;
        case WARN: name = "WARN"; break;
        case INFO: name = "INFO"; break;
        case DEBUG: name = "DEBUG"; break;
    }
    std::string line;
    // The extra 8 characters fit the longest prefix, "[ERROR] ".
    line.reserve(message.size() + 8);
    line += '[';
    line += name;
    line += "] ";
    line += message;
    return line;
}

// Runs on the writer thread. The mutex is held whenever queue_ or stop_ is read and is given up
// only while waiting or writing.
void Logger::WriterLoop() {
    std::vector<LogEntry> batch;
    batch.reserve(kBatchSize);
    std::string errorText;
    int pendingInFile = 0;

    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (queue_.empty()) {
            // stop_ is looked at only once the queue is empty, so lines queued before the stop are
            // still written.
            if (stop_) {
                break;
            }
            // A wait can also end without a notification, so the loop goes back to check the queue
            // and stop_ again.
            wake_.wait(lock);
            continue;
        }
        while (!queue_.empty()) {
            const std::size_t count = std::min(kBatchSize, queue_.size());
            for (std::size_t i = 0; i < count; ++i) {
                batch.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
            // Writing without the mutex keeps slow output from blocking callers of Log.
            lock.unlock();

            errorText.clear();
            for (const LogEntry& entry : batch) {
                std::string line = FormatLine(entry.level, entry.message);
                line += '\n';
                if (file_.is_open()) {
                    file_.write(line.data(), static_cast<std::streamsize>(line.size()));
                    if (++pendingInFile >= kFlushEvery) {
                        file_.flush();
                        pendingInFile = 0;
                    }
                }
                errorText += line;
            }
            // Standard error gets the batch in one write, in the same order.
            std::fwrite(errorText.data(), 1, errorText.size(), errors_);
            std::fflush(errors_);
            batch.clear();

            lock.lock();
        }
        if (stop_ && pendingInFile > 0) {
            file_.flush();
            pendingInFile = 0;
        }
    }
    // Catches a stop that arrives while the loop is waiting: after 40 lines, 32 were flushed and 8
    // are still pending.
    if (pendingInFile > 0) {
        file_.flush();
    }
}
