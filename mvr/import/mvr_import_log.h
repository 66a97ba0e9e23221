#pragma once
// Logging of the MVR import: every line goes to the application log and is
// echoed to the console; matrix statistics of one import.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/logger.h"
#include "core/scene/scene_types.h"
#include "core/scene/truss_description.h"

// Longest console text; a longer one is cut and ends in "... (truncated)".
inline constexpr std::size_t kImportConsoleLimit = 8192;

// Logs one line of the import: the logger receives the whole text; the
// console receives it too, with its level (through console_sink, cut to
// kImportConsoleLimit bytes). DEBUG lines are written only while the
// setting "mvr_import_detailed_log" is at least 0.5.
void LogMessage(Logger::Level level, const std::string& text);

// Whether DEBUG lines are written now (the setting above): a caller need not
// make a DEBUG line that would not be written.
bool DetailedLogEnabled();

// The console form of an import line: the text, or, when it is longer than
// kImportConsoleLimit bytes, its beginning (cut at a character boundary)
// followed by "... (truncated)", kImportConsoleLimit bytes at most.
std::string MakeImportConsoleText(const std::string& text);

// Sees every line LogMessage writes (level and whole text) while it lives;
// used by diagnostics and tests. Objects nest; the innermost one sees the
// lines. GUI thread only.
class ScopedImportLogObserver {
public:
    using Observer = std::function<void(Logger::Level level, const std::string& text)>;
    explicit ScopedImportLogObserver(Observer observer);
    ~ScopedImportLogObserver();
    ScopedImportLogObserver(const ScopedImportLogObserver&) = delete;
    ScopedImportLogObserver& operator=(const ScopedImportLogObserver&) = delete;

private:
    Observer previous_;
};

// Matrix statistics of one import.
struct MatrixSanityStats {
    std::uint64_t acceptedCount = 0;  // tiny uniform geometry scales accepted silently
    std::uint64_t anomalyCount = 0;   // suspicious matrices
    std::unordered_map<std::string, std::uint64_t> acceptedContexts;
    std::unordered_map<std::string, std::uint64_t> anomalyContexts;
    std::vector<std::string> examples;  // at most kMaxExamples
    static constexpr std::size_t kMaxExamples = 10;
};
