#pragma once
// The core side of the console: headless code hands console lines to one
// process-wide handler. The GUI installs a handler that carries each line to
// the GUI thread and appends it to the console panel; tests install one that
// records. Without a handler, lines are dropped.

#include <functional>
#include <string>
#include <vector>

namespace console_sink {

using Handler = std::function<void(const std::string& line)>;

// Installs the handler (an empty function removes it). Thread-safe.
void SetHandler(Handler handler);

// True while a handler is installed.
bool HasHandler();

// Hands one line (UTF-8, without a line end) to the handler, if any. May be
// called from any thread; the handler runs on the caller's thread.
void Append(const std::string& line);

// Installs a handler for the lifetime of the object and restores the one
// before it afterwards (for tests and scoped redirection).
class ScopedHandler {
public:
    explicit ScopedHandler(Handler handler);
    ~ScopedHandler();
    ScopedHandler(const ScopedHandler&) = delete;
    ScopedHandler& operator=(const ScopedHandler&) = delete;

private:
    Handler previous_;
};

// Keeps the lines appended on the calling thread in `lines` instead of
// handing them to the handler, for the lifetime of the object: work done on
// a worker thread collects its lines so that they can be appended later, in
// their place among the lines of the thread that uses the work.
class ScopedThreadCapture {
public:
    explicit ScopedThreadCapture(std::vector<std::string>& lines);
    ~ScopedThreadCapture();
    ScopedThreadCapture(const ScopedThreadCapture&) = delete;
    ScopedThreadCapture& operator=(const ScopedThreadCapture&) = delete;

private:
    std::vector<std::string>* previous_;
};

}  // namespace console_sink
