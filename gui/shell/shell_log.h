#pragma once
// Where the application shell writes its log lines: the process-wide logger,
// unless a capture is installed (tests read the lines the shell writes, in
// order, without going through the log file).

#include <functional>
#include <string>

#include "core/base/logger.h"

namespace shell_log {

using Sink = std::function<void(Logger::Level level, const std::string& message)>;

// Logs one line through the installed sink, else through Logger::Instance.
void Write(Logger::Level level, const std::string& message);
inline void Info(const std::string& message) { Write(Logger::INFO, message); }
inline void Warn(const std::string& message) { Write(Logger::WARN, message); }

// Installs a sink for the lifetime of the object (GUI thread only) and
// restores the previous one afterwards.
class ScopedCapture {
public:
    explicit ScopedCapture(Sink sink);
    ~ScopedCapture();
    ScopedCapture(const ScopedCapture&) = delete;
    ScopedCapture& operator=(const ScopedCapture&) = delete;

private:
    Sink previous_;
};

}  // namespace shell_log
