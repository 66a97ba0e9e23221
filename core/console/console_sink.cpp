/*
 * Routes each console line either into a capture list of the calling thread or to the one handler
 * shared by the process. Append tests the thread's list first, so captured lines never reach the
 * handler; text-only handlers are wrapped, so a single handler type is stored.
 */
#include "core/console/console_sink.h"

#include <utility>

#include "core/base/guarded_value.h"

namespace console_sink {
namespace {
GuardedValue<LineHandler>& CurrentHandler() {
    static GuardedValue<LineHandler> h;
    return h;
}

thread_local std::vector<Line>* threadCapture = nullptr;

LineHandler TextOnly(Handler handler) {
    // Wrapping an empty function would give a non-empty one, so HasHandler would report true and
    // Append would call into nothing.
    if (!handler) {
        return {};
    }
    return [handler = std::move(handler)](const Line& line) { handler(line.text); };
}
}  // namespace

void SetHandler(Handler handler) { CurrentHandler().Exchange(TextOnly(std::move(handler))); }

void SetHandler(LineHandler handler) { CurrentHandler().Exchange(std::move(handler)); }

bool HasHandler() { return CurrentHandler().IsSet(); }

void Append(const Line& line) {
    if (threadCapture) {
        threadCapture->push_back(line);
        return;
    }
    // The call runs on a local function object, so the handler may itself replace the installed
    // one.
    const LineHandler handler = CurrentHandler().Get();
    if (handler) {
        handler(line);
    }
}

void Append(const std::string& line) { Append(Line{std::nullopt, line}); }

void Append(Logger::Level level, const std::string& text) { Append(Line{level, text}); }

std::string DisplayText(const Line& line) {
    return line.level ? Logger::FormatLine(*line.level, line.text) : line.text;
}

ScopedHandler::ScopedHandler(Handler handler) : previous_(CurrentHandler().Exchange(TextOnly(std::move(handler)))) {}

ScopedHandler::ScopedHandler(LineHandler handler) : previous_(CurrentHandler().Exchange(std::move(handler))) {}

ScopedHandler::~ScopedHandler() { CurrentHandler().Exchange(std::move(previous_)); }

ScopedThreadCapture::ScopedThreadCapture(std::vector<Line>& lines) : previous_(threadCapture) {
    threadCapture = &lines;
}

ScopedThreadCapture::~ScopedThreadCapture() { threadCapture = previous_; }

}  // namespace console_sink
