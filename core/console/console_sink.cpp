#include "core/console/console_sink.h"

#include <utility>

#include "core/base/guarded_value.h"

namespace console_sink {
namespace {
GuardedValue<Handler>& CurrentHandler() {
    static GuardedValue<Handler> h;
    return h;
}

thread_local std::vector<std::string>* threadCapture = nullptr;
}  // namespace

void SetHandler(Handler handler) { CurrentHandler().Exchange(std::move(handler)); }

bool HasHandler() { return CurrentHandler().IsSet(); }

void Append(const std::string& line) {
    if (threadCapture) {
        threadCapture->push_back(line);
        return;
    }
    const Handler handler = CurrentHandler().Get();
    if (handler) {
        handler(line);
    }
}

ScopedHandler::ScopedHandler(Handler handler) : previous_(CurrentHandler().Exchange(std::move(handler))) {}

ScopedHandler::~ScopedHandler() { CurrentHandler().Exchange(std::move(previous_)); }

ScopedThreadCapture::ScopedThreadCapture(std::vector<std::string>& lines) : previous_(threadCapture) {
    threadCapture = &lines;
}

ScopedThreadCapture::~ScopedThreadCapture() { threadCapture = previous_; }

}  // namespace console_sink
