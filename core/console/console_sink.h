#pragma once
// The core side of the console: headless code hands console lines to one
// process-wide handler. The GUI installs a handler that carries each line to
// the GUI thread and appends it to the console panel; tests install one that
// records. Without a handler, lines are dropped.
//
// A line may carry the level it was logged with (a line of the log that is
// echoed to the console); the console shows it with its tag ("[WARN] ...",
// "[ERROR] ...") and colours it by that tag. Lines without a level are shown
// as they stand.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/logger.h"

namespace console_sink {

// One console line: the text (UTF-8, without a line end) and the level it
// was logged with, when it is a log line.
struct Line {
    std::optional<Logger::Level> level;
    std::string text;
};

// A handler that sees the text only, and one that sees the level too.
using Handler = std::function<void(const std::string& line)>;
using LineHandler = std::function<void(const Line& line)>;

// Installs the handler (an empty function removes it). Thread-safe.
void SetHandler(Handler handler);
void SetHandler(LineHandler handler);

// True while a handler is installed.
bool HasHandler();

// Hands one line (UTF-8, without a line end) to the handler, if any. May be
// called from any thread; the handler runs on the caller's thread.
void Append(const std::string& line);
// The same for a line logged at `level`.
void Append(Logger::Level level, const std::string& text);
// The same for a line as recorded (with or without its level).
void Append(const Line& line);

// The line as the console shows it: "[LEVEL] text" (Logger::FormatLine) for a
// line with a level, else the text.
std::string DisplayText(const Line& line);

// Installs a handler for the lifetime of the object and restores the one
// before it afterwards (for tests and scoped redirection).
class ScopedHandler {
public:
    explicit ScopedHandler(Handler handler);
    explicit ScopedHandler(LineHandler handler);
    ~ScopedHandler();
    ScopedHandler(const ScopedHandler&) = delete;
    ScopedHandler& operator=(const ScopedHandler&) = delete;

private:
    LineHandler previous_;
};

// Keeps the lines appended on the calling thread in `lines` instead of
// handing them to the handler, for the lifetime of the object: work done on
// a worker thread collects its lines so that they can be appended later, in
// their place among the lines of the thread that uses the work.
class ScopedThreadCapture {
public:
    explicit ScopedThreadCapture(std::vector<Line>& lines);
    ~ScopedThreadCapture();
    ScopedThreadCapture(const ScopedThreadCapture&) = delete;
    ScopedThreadCapture& operator=(const ScopedThreadCapture&) = delete;

private:
    std::vector<Line>* previous_;
};

}  // namespace console_sink
