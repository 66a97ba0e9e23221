/*
 * Holds one process-wide prompt that settles GDTF file conflicts and picks the mode of a GDTF file
 * that best fits a requested name. Installing a prompt swaps it with the current one, which lets a
 * scoped prompt put its predecessor back when it ends. Conflict rows go to whichever prompt is
 * installed at that moment, and the answer maps type names to chosen files. Mode matching is
 * separate and shares no state with the prompt.
 */
#include "mvr/import/mvr_gdtf_conflicts.h"

#include <utility>

#include "core/gdtf/gdtf_cache.h"
#include "core/base/guarded_value.h"
#include "core/base/text_utils.h"
#include "mvr/import/mvr_import_log.h"

namespace {

GuardedValue<GdtfConflictPrompt>& InstalledPrompt() {
    static GuardedValue<GdtfConflictPrompt> prompt;
    return prompt;
}

GdtfConflictPrompt ExchangePrompt(GdtfConflictPrompt prompt) { return InstalledPrompt().Exchange(std::move(prompt)); }

std::string ModeKey(const std::string& name) { return ToLower(Trim(name)); }

}  // namespace

void SetGdtfConflictPrompt(GdtfConflictPrompt prompt) { ExchangePrompt(std::move(prompt)); }

bool HasGdtfConflictPrompt() { return InstalledPrompt().IsSet(); }

ScopedGdtfConflictPrompt::ScopedGdtfConflictPrompt(GdtfConflictPrompt prompt)
    : previous_(ExchangePrompt(std::move(prompt))) {}

// Scopes must end in reverse order of creation, or an outer prompt's predecessor is replaced by a
// stale one.
ScopedGdtfConflictPrompt::~ScopedGdtfConflictPrompt() { ExchangePrompt(std::move(previous_)); }

GdtfConflictSelection PromptGdtfConflicts(const std::vector<GdtfConflict>& rows) {
    if (rows.empty())
        return {};
    // Works on its own copy, so a prompt exchanged during the call does not affect this one.
    const GdtfConflictPrompt prompt = InstalledPrompt().Get();
    if (!prompt) {
        LogMessage(Logger::INFO, "GDTF conflicts: no prompt available; keeping the GDTF files of the MVR file (" +
                                     std::to_string(rows.size()) + " fixture types)");
        return {};
    }
    // The prompt runs without the lock: a modal dialog spins the event loop.
    return prompt(rows);
}

GdtfConflictSelection SelectGdtfConflictSide(const std::vector<GdtfConflict>& rows, bool mvr) {
    GdtfConflictSelection selection;
    for (const GdtfConflict& row : rows)
        selection[row.typeName] = mvr ? row.mvrFile : row.appFile;
    return selection;
}

// Joins all digits in the text, not just the first run, and drops leading zeros: "Mode 016" gives
// "16", "2 x 8" gives "28", "00" gives "0". Text without digits gives an empty string.
std::string ExtractModeDigits(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digits += c;
    }
    if (digits.empty())
        return digits;
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : digits.substr(first);
}

// Tries the name, then its digits, the channel count, a default-like name and finally the first
// mode; within each step the earliest mode in the list wins. A match returns the file's own
// spelling.
std::string ResolveGdtfMode(const std::string& path, const std::string& requestedMode,
                            std::optional<int> channelCount) {
    const std::vector<std::string> modes = GetGdtfModeNames(path);
    if (modes.empty())
        return requestedMode;

    const std::string requested = ModeKey(requestedMode);
    if (!requested.empty()) {
        for (const std::string& mode : modes) {
            if (ModeKey(mode) == requested)
                return mode;
        }
    }
    // A request without digits skips this step, otherwise it would match any mode that has none.
    if (const std::string digits = ExtractModeDigits(requested); !digits.empty()) {
        for (const std::string& mode : modes) {
            if (ExtractModeDigits(ModeKey(mode)) == digits)
                return mode;
        }
    }
    if (channelCount) {
        for (const std::string& mode : modes) {
            if (GetGdtfModeChannelCount(path, mode) == *channelCount)
                return mode;
        }
    }
    for (const std::string& mode : modes) {
        const std::string key = ModeKey(mode);
        if (key == "default" || key == "standard")
            return mode;
    }
    return modes.front();
}
