#pragma once
// The core side of the console: headless code hands console lines to one
// process-wide handler. The GUI installs a handler that carries each line to
// the GUI thread and appends it to the console panel; tests install one that
// records. Without a handler, lines are dropped.

#include <functional>
#include <string>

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

}  // namespace console_sink
