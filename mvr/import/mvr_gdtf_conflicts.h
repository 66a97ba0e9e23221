#pragma once
// GDTF conflicts of an MVR import (a fixture type that both the package and
// the fixtures dictionary name a GDTF file for) and the resolution of DMX mode
// names against the modes of a GDTF file.
//
// The question put to the user goes through a replaceable prompt function so
// that imports run without windows: the GUI installs its dialog at start-up,
// tests install scripted prompts. Without any prompt installed, a question
// keeps the package's files (as a cancelled dialog does).

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// One conflict row: the type name, the GDTF file the package names (relative
// to the scene folder) and the file the fixtures dictionary names.
struct GdtfConflict {
    std::string typeName;
    std::string mvrFile;
    std::string appFile;

    bool operator==(const GdtfConflict&) const = default;
};

// Type name to the chosen GDTF file (a row's mvrFile or appFile). Empty when
// the question was cancelled.
using GdtfConflictSelection = std::unordered_map<std::string, std::string>;

// Asks about the rows (never called with none) and returns the choice.
using GdtfConflictPrompt = std::function<GdtfConflictSelection(const std::vector<GdtfConflict>& rows)>;

// Installs the process-wide prompt (an empty function removes it). GUI thread.
void SetGdtfConflictPrompt(GdtfConflictPrompt prompt);
bool HasGdtfConflictPrompt();

// Replaces the installed prompt while it lives (tests).
class ScopedGdtfConflictPrompt {
public:
    explicit ScopedGdtfConflictPrompt(GdtfConflictPrompt prompt);
    ~ScopedGdtfConflictPrompt();
    ScopedGdtfConflictPrompt(const ScopedGdtfConflictPrompt&) = delete;
    ScopedGdtfConflictPrompt& operator=(const ScopedGdtfConflictPrompt&) = delete;

private:
    GdtfConflictPrompt previous_;
};

// The user's choice per row through the installed prompt. No rows: an empty
// selection, nothing asked. No prompt installed: an empty selection with one
// INFO line in the log.
GdtfConflictSelection PromptGdtfConflicts(const std::vector<GdtfConflict>& rows);

// The selection that takes every row's file on one side (used by the dialog's
// OK and by tests): `mvr` true takes mvrFile, false appFile.
GdtfConflictSelection SelectGdtfConflictSide(const std::vector<GdtfConflict>& rows, bool mvr);

// The decimal digits of `text` in order, without leading zeros ("0" when only
// zeros were found); empty when there are none. "16ch" -> "16",
// "Mode 012" -> "12", "00" -> "0".
std::string ExtractModeDigits(const std::string& text);

// The mode of the GDTF at `path` that a requested mode name means: the same
// name (trimmed, any case), else the same digits, else the mode whose channel
// count is `channelCount`, else "Default"/"Standard", else the first mode.
// The request comes back unchanged when the GDTF has no modes or cannot be
// read.
std::string ResolveGdtfMode(const std::string& path, const std::string& requestedMode, std::optional<int> channelCount);
