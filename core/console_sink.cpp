/*
 * Holds one process-wide handler for console lines behind a mutex. Setting, testing and scoped
 * swapping lock it, so threads may mix these calls freely with Append.
 */
#include "core/console_sink.h"

#include <mutex>
#include <utility>

namespace console_sink {
namespace {
std::mutex& HandlerMutex() {
    static std::mutex m;
    return m;
}
Handler& CurrentHandler() {
    static Handler h;
    return h;
}
}  // namespace

void SetHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(HandlerMutex());
    CurrentHandler() = std::move(handler);
}

bool HasHandler() {
    std::lock_guard<std::mutex> lock(HandlerMutex());
    return static_cast<bool>(CurrentHandler());
}

void Append(const std::string& line) {
    Handler handler;
    {
        // Only the copy is made under the lock. The handler runs after its release, so it may
        // itself call Append or SetHandler without deadlocking.
        std::lock_guard<std::mutex> lock(HandlerMutex());
        handler = CurrentHandler();
    }
    if (handler) {
        handler(line);
    }
}

ScopedHandler::ScopedHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(HandlerMutex());
    previous_ = std::move(CurrentHandler());
    CurrentHandler() = std::move(handler);
}

ScopedHandler::~ScopedHandler() {
    std::lock_guard<std::mutex> lock(HandlerMutex());
    CurrentHandler() = std::move(previous_);
}

}  // namespace console_sink
