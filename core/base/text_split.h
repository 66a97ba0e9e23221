#pragma once
// Splitting a text at a delimiter character.

#include <string>
#include <vector>

// The pieces between delimiters, as a line reader gives them: a delimiter at
// the very end gives no empty last piece and an empty text gives no pieces.
std::vector<std::string> SplitAtDelimiter(const std::string& text, char delimiter);

// The same pieces, each trimmed of blanks, tabs, line feeds and carriage
// returns at both ends.
std::vector<std::string> SplitTrimmed(const std::string& text, char delimiter);
