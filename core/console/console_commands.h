#pragma once
// The console's command language: one entered line holds one or more
// commands that select fixtures (by fixture id) and trusses (by unit
// number), clear the selection, and move or turn what is selected. Replies
// go to a sink (the console panel, or a recorder in tests). GUI thread only.

#include <functional>
#include <string>
#include <vector>

class ConfigManager;

// Receives one reply line (UTF-8, without a line end).
using ConsoleReply = std::function<void(const std::string& line)>;

// Interprets one entered line (UTF-8, without the prompt). A blank line
// writes nothing; otherwise the line is echoed as "[CMD] <line>" and every
// command runs in order; an unknown command word ("[ERROR] Syntax error") or
// an exception ("[ERROR] <message>") stops the line. "help", "h" and "?"
// reply the command reference. "[INFO] OK" ends a line that ran a command
// other than help and replied no error or warning.
void ExecuteConsoleCommandLine(ConfigManager& config, const std::string& line, const ConsoleReply& reply);

// Whether a word begins a new command. `axisWordsStart`: "x", "y", "z"
// start one; `rangeWordsInside`: "t" and "thru" are range words instead.
bool IsCommandStart(const std::string& word, bool axisWordsStart, bool rangeWordsInside);

// The argument words of a selection command as tokens: integers, the
// switches "+" and "-", and any word that is not understood, unchanged.
std::vector<std::string> ParseSelectionTokens(const std::vector<std::string>& words);

// Runs a selection command: fixtures (else trusses), starting from an empty
// list (else the current selection of that kind), adding and removing the
// ids of the words. An invalid id is replied and changes nothing.
void ApplySelectionCommand(ConfigManager& config, bool fixtures, bool startEmpty, const std::vector<std::string>& words,
                           const ConsoleReply& reply);
