#pragma once
// Warnings about GDTF files (damaged archives, clashing or unreadable DMX
// values): each goes to the application log as one WARN line.

#include <functional>
#include <string>

void LogGdtfWarning(const std::string& text);

// Sees every warning LogGdtfWarning writes while it lives (diagnostics and
// tests); objects nest, the innermost one sees the lines. Not thread-safe:
// install it on the thread that loads.
class ScopedGdtfWarningObserver {
public:
    using Observer = std::function<void(const std::string& text)>;
    explicit ScopedGdtfWarningObserver(Observer observer);
    ~ScopedGdtfWarningObserver();
    ScopedGdtfWarningObserver(const ScopedGdtfWarningObserver&) = delete;
    ScopedGdtfWarningObserver& operator=(const ScopedGdtfWarningObserver&) = delete;

private:
    Observer previous_;
};
