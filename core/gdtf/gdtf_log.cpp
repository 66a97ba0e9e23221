/*
 * Passes each warning to the observer in one shared slot, if it holds one, and then to the log.
 */
#include "core/gdtf/gdtf_log.h"

#include <utility>

#include "core/base/logger.h"

namespace {

ScopedGdtfWarningObserver::Observer& CurrentObserver() {
    static ScopedGdtfWarningObserver::Observer observer;
    return observer;
}

}  // namespace

void LogGdtfWarning(const std::string& text) {
    if (const auto& observer = CurrentObserver()) {
        observer(text);
    }
    Logger::Instance().Log(Logger::WARN, text);
}

ScopedGdtfWarningObserver::ScopedGdtfWarningObserver(Observer observer)
    : previous_(std::exchange(CurrentObserver(), std::move(observer))) {}

// Puts back the observer saved at construction, so nested objects must end in reverse order.
ScopedGdtfWarningObserver::~ScopedGdtfWarningObserver() { CurrentObserver() = std::move(previous_); }
