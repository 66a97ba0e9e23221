/*
 * Sends each import line to the current observer, the application log and, if a handler is set,
 * the console, which alone gets shortened text.
 */
#include "mvr/import/mvr_import_log.h"

#include <utility>

#include "core/config/config_manager.h"
#include "core/console/console_sink.h"

namespace {

constexpr char kTruncatedMarker[] = "... (truncated)";

ScopedImportLogObserver::Observer& CurrentObserver() {
    static ScopedImportLogObserver::Observer observer;
    return observer;
}

}  // namespace

bool DetailedLogEnabled() { return ConfigManager::Get().GetFloat("mvr_import_detailed_log") >= 0.5f; }

std::string MakeImportConsoleText(const std::string& text) {
    if (text.size() <= kImportConsoleLimit)
        return text;
    // `sizeof` counts the closing zero, hence the minus one: 8192 - 15 leaves 8177 bytes of text.
    std::size_t cut = kImportConsoleLimit - (sizeof kTruncatedMarker - 1);
    // Never split a multi-byte character: step back over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut) + kTruncatedMarker;
}

void LogMessage(Logger::Level level, const std::string& text) {
    if (level == Logger::DEBUG && !DetailedLogEnabled())
        return;
    if (const auto& observer = CurrentObserver())
        observer(level, text);
    Logger::Instance().Log(level, text);
    if (!console_sink::HasHandler())
        return;
    console_sink::Append(level, MakeImportConsoleText(text));
}

// The replaced observer is kept here and put back by the destructor, so nested objects must end in
// reverse order of creation.
ScopedImportLogObserver::ScopedImportLogObserver(Observer observer)
    : previous_(std::exchange(CurrentObserver(), std::move(observer))) {}

ScopedImportLogObserver::~ScopedImportLogObserver() { CurrentObserver() = std::move(previous_); }
