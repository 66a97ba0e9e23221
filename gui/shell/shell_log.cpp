/*
 * Sends each line to one shared sink, or to the process-wide logger while that sink is empty.
 */
#include "gui/shell/shell_log.h"

#include <utility>

namespace shell_log {
namespace {
Sink& CurrentSink() {
    static Sink sink;
    return sink;
}
}  // namespace

void Write(Logger::Level level, const std::string& message) {
    if (const Sink& sink = CurrentSink()) {
        sink(level, message);
        return;
    }
    Logger::Instance().Log(level, message);
}

// Captures nest, so they must be destroyed in reverse order of construction.
ScopedCapture::ScopedCapture(Sink sink) : previous_(std::move(CurrentSink())) { CurrentSink() = std::move(sink); }

ScopedCapture::~ScopedCapture() { CurrentSink() = std::move(previous_); }

}  // namespace shell_log
