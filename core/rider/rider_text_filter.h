#pragma once
// Pieces of the rider text filter (RiderImporter::FilterText) that other
// steps of the rider import and the tests use on their own.

#include <optional>
#include <string>

class Logger;

namespace rider {

struct RiderLineNotes;

// RiderImporter::FilterText, also telling `notes` (when given) which lines
// of the text made nothing. Cut over-long lines are counted in one INFO line
// of `logger` (the process logger when null).
std::string FilterRiderText(const std::string& text, Logger* logger, RiderLineNotes* notes);

// "(" to the first ")" after it, both included; nothing when either is missing.
std::optional<std::string> FirstParenthesizedText(const std::string& text);
// "[" to the first "]" after it, both included.
std::optional<std::string> FirstBracketedText(const std::string& text);

// Notes in parentheses removed, blanks around each hyphen removed, every run
// of white space made one blank, trimmed: "Acme - Wash (LED)" is "Acme-Wash".
std::string CleanFixtureName(const std::string& text);

// Metres with at most two decimals and no trailing zeros: 3 gives "3", 2.5
// gives "2.5", 1.25 gives "1.25".
std::string FormatMeters(float value);

// The most pieces a single truss or pipe line of a rider is written as; a
// larger count is taken as this many.
inline constexpr int kMaxPiecesPerRiderLine = 1000;

}  // namespace rider
