#include "core/console/console_commands.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <map>
#include <optional>
#include <unordered_set>

#include "core/config/config_manager.h"
#include "core/console/console_position_commands.h"
#include "core/console/markdown_help.h"
#include "core/scene/scene_view_refresh.h"
#include "core/base/text_utils.h"

namespace {

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Words hold no white space, so the whole word must be the integer.
bool IsInteger(const std::string& text) {
    int value = 0;
    return TryParseInt(text, value);
}

// Splits a word at `at` (length `length` of the separator) into two integer
// parts, when there is something on both sides and both are integers.
bool SplitIntegerPair(const std::string& word, std::size_t at, std::size_t length, std::vector<std::string>& tokens) {
    if (at == std::string::npos || at < 1 || at + length >= word.size()) {
        return false;
    }
    std::string before = word.substr(0, at);
    std::string after = word.substr(at + length);
    if (!IsInteger(before) || !IsInteger(after)) {
        return false;
    }
    tokens.push_back(std::move(before));
    tokens.push_back(std::move(after));
    return true;
}

std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (IsAsciiSpace(c)) {
            if (!word.empty()) {
                words.push_back(std::move(word));
                word.clear();
            }
        } else {
            word += c;
        }
    }
    if (!word.empty()) {
        words.push_back(std::move(word));
    }
    return words;
}

// The id of an item of the kind by its key: the fixture id, or the truss's
// unit number; -1 when the scene has no such item.
int ItemId(const MvrScene& scene, bool fixtures, const std::string& uuid) {
    if (fixtures) {
        const auto it = scene.fixtures.find(uuid);
        return it == scene.fixtures.end() ? -1 : it->second.fixtureId;
    }
    const auto it = scene.trusses.find(uuid);
    return it == scene.trusses.end() ? -1 : it->second.unitNumber;
}

// Every id held by an item of the kind, with the first item met for it
// while walking the scene's map; ranges are resolved against this, so their
// cost does not depend on how wide they are.
std::map<int, std::string> FirstItemById(const MvrScene& scene, bool fixtures) {
    std::map<int, std::string> index;
    if (fixtures) {
        for (const auto& [uuid, fixture] : scene.fixtures) {
            index.emplace(fixture.fixtureId, uuid);
        }
    } else {
        for (const auto& [uuid, truss] : scene.trusses) {
            index.emplace(truss.unitNumber, uuid);
        }
    }
    return index;
}

void ClearSelection(ConfigManager& config) {
    config.PushSelectionUndoState("cli clear");
    config.SetSelectedFixtures({});
    config.SetSelectedTrusses({});
    config.SetSelectedSceneObjects({});
    scene_views::Notify(scene_views::kSelectionChanged);
}

// The selection command words: only the first letter decides the kind, but
// the word must be one of these.
bool IsFixtureCommandWord(const std::string& word) {
    return word == "f" || word == "fix" || word == "fixture" || word == "fixtures";
}
bool IsTrussCommandWord(const std::string& word) {
    return word == "t" || word == "thru" || word == "truss" || word == "trusses";
}

bool IsHelpCommandWord(const std::string& word) { return word == "help" || word == "h" || word == "?"; }

// The command reference, one reply per line; a run of blank lines gives one
// blank line, and none leads or ends the reference.
void ReplyHelp(const ConsoleReply& reply) {
    const std::string text(LoadConsoleHelpText().utf8_str());
    bool blankPending = false;
    bool any = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (Trim(line).empty()) {
            blankPending = any;
            continue;
        }
        if (blankPending) {
            reply("");
            blankPending = false;
        }
        reply(line);
        any = true;
    }
}

// Error and warning replies: after one of them the line ends without "OK".
bool IsTroubleReply(const std::string& line) { return line.rfind("[ERROR]", 0) == 0 || line.rfind("[WARN", 0) == 0; }

bool IsPositionTripleWord(const std::string& word) {
    return (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-' || word[0] == '+') &&
           word.find(',') != std::string::npos;
}

// Runs one command; false when the command word is not recognised. A
// command whose values do not read is replied and has no effect (no undo
// step either); the line goes on.
bool RunCommand(ConfigManager& config, const std::string& command, const std::vector<std::string>& args,
                const ConsoleReply& reply) {
    const auto refused = [&reply](const std::optional<std::string>& error) {
        if (error) {
            reply(*error);
        }
        return error.has_value();
    };
    if (IsHelpCommandWord(command)) {
        ReplyHelp(reply);
    } else if (command == "clear") {
        ClearSelection(config);
    } else if (command == "pos" || command == "rot") {
        if (!refused(CheckPositionRotationValues(command == "rot", args))) {
            config.PushUndoState("cli " + command);
            RunPositionRotationCommand(config, command == "rot", args);
        }
    } else if (command == "x" || command == "y" || command == "z") {
        if (!refused(CheckAxisCommandValues(args))) {
            config.PushUndoState("cli pos");
            RunAxisCommand(config, command[0] - 'x', args);
        }
    } else if (IsPositionTripleWord(command)) {
        if (!refused(CheckPositionTripleValues(command))) {
            config.PushUndoState("cli pos");
            RunPositionTripleCommand(config, command);
        }
    } else if (IsFixtureCommandWord(command)) {
        ApplySelectionCommand(config, true, false, args, reply);
    } else if (IsTrussCommandWord(command)) {
        ApplySelectionCommand(config, false, true, args, reply);
    } else {
        return false;
    }
    return true;
}

}  // namespace

bool IsCommandStart(const std::string& word, bool axisWordsStart, bool rangeWordsInside) {
    if (word.empty()) {
        return false;
    }
    if (rangeWordsInside && (word == "t" || word == "thru")) {
        return false;
    }
    if (word == "clear" || word == "pos" || word == "rot") {
        return true;
    }
    if (word[0] == 'f' || word[0] == 't') {
        return true;
    }
    return axisWordsStart && (word == "x" || word == "y" || word == "z");
}

std::vector<std::string> ParseSelectionTokens(const std::vector<std::string>& words) {
    std::vector<std::string> tokens;
    for (const auto& word : words) {
        if (word == "+" || word == "-") {
            tokens.push_back(word);
        } else if (word == "t" || word == "thru") {
            // Range words only join the numbers around them.
        } else if (word.size() >= 5 && EndsWith(word, "thru") && IsInteger(word.substr(0, word.size() - 4))) {
            tokens.push_back(word.substr(0, word.size() - 4));
        } else if (word.size() >= 2 && word.back() == 't' && IsInteger(word.substr(0, word.size() - 1))) {
            tokens.push_back(word.substr(0, word.size() - 1));
        } else if (SplitIntegerPair(word, word.find("thru"), 4, tokens)) {
        } else if (SplitIntegerPair(word, word.find('t'), 1, tokens)) {
        } else if (const auto dash = word.find('-'); dash != std::string::npos &&
                                                     word.find('-', dash + 1) == std::string::npos &&
                                                     SplitIntegerPair(word, dash, 1, tokens)) {
        } else {
            tokens.push_back(word);
        }
    }
    return tokens;
}

void ApplySelectionCommand(ConfigManager& config, bool fixtures, bool startEmpty, const std::vector<std::string>& words,
                           const ConsoleReply& reply) {
    const MvrScene& scene = config.GetScene();
    std::vector<std::string> working;
    if (!startEmpty) {
        working = fixtures ? config.GetSelectedFixtures() : config.GetSelectedTrusses();
    }
    std::unordered_set<std::string> present(working.begin(), working.end());
    const std::map<int, std::string> firstById = FirstItemById(scene, fixtures);

    // Adding ids that no item holds is told, so a typing slip is seen.
    const auto addRange = [&](int low, int high) {
        auto it = firstById.lower_bound(low);
        if (it == firstById.end() || it->first > high) {
            const std::string ids =
                low == high ? std::to_string(low) : std::to_string(low) + "-" + std::to_string(high);
            reply(std::string("[WARN] No ") + (fixtures ? "fixture" : "truss") + " matches: " + ids);
            return;
        }
        for (; it != firstById.end() && it->first <= high; ++it) {
            if (!it->second.empty() && present.insert(it->second).second) {
                working.push_back(it->second);
            }
        }
    };
    const auto removeRange = [&](int low, int high) {
        const auto removed = std::remove_if(working.begin(), working.end(), [&](const std::string& uuid) {
            const int id = ItemId(scene, fixtures, uuid);
            return id >= low && id <= high;
        });
        for (auto it = removed; it != working.end(); ++it) {
            present.erase(*it);
        }
        working.erase(removed, working.end());
    };

    const std::vector<std::string> tokens = ParseSelectionTokens(words);
    bool adding = true;
    for (std::size_t i = 0; i < tokens.size();) {
        if (tokens[i] == "+" || tokens[i] == "-") {
            adding = tokens[i] == "+";
            ++i;
            continue;
        }
        int first = 0;
        if (!TryParseInt(tokens[i], first)) {
            reply("[ERROR] Invalid selection id: " + tokens[i]);
            return;
        }
        int last = first;
        std::size_t used = 1;
        if (i + 1 < tokens.size() && tokens[i + 1] != "+" && tokens[i + 1] != "-") {
            if (!TryParseInt(tokens[i + 1], last)) {
                reply("[ERROR] Invalid selection id: " + tokens[i + 1]);
                return;
            }
            used = 2;
        }
        const int low = std::min(first, last);
        const int high = std::max(first, last);
        if (adding) {
            addRange(low, high);
        } else {
            removeRange(low, high);
        }
        i += used;
    }

    if (fixtures) {
        config.SetSelectedFixtures(working);
    } else {
        config.SetSelectedTrusses(working);
    }
    scene_views::Notify(scene_views::kSelectionChanged);
}

void ExecuteConsoleCommandLine(ConfigManager& config, const std::string& line, const ConsoleReply& reply) {
    const std::string trimmed = Trim(line);
    if (trimmed.empty()) {
        return;
    }
    reply("[CMD] " + line);
    bool trouble = false;
    const ConsoleReply tracked = [&](const std::string& text) {
        trouble = trouble || IsTroubleReply(text);
        reply(text);
    };
    try {
        const std::vector<std::string> words = SplitWords(ToLower(trimmed));
        bool ranOtherThanHelp = false;
        std::size_t i = 0;
        while (i < words.size()) {
            const std::string& command = words[i];
            const bool axisWordsStart = command != "pos" && command != "rot";
            const bool rangeWordsInside = command == "pos" || command == "rot" || command == "x" || command == "y" ||
                                          command == "z" || command[0] == 'f' || command[0] == 't';
            std::size_t end = i + 1;
            while (end < words.size() && !IsCommandStart(words[end], axisWordsStart, rangeWordsInside)) {
                ++end;
            }
            const std::vector<std::string> args(words.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                                words.begin() + static_cast<std::ptrdiff_t>(end));
            if (!RunCommand(config, command, args, tracked)) {
                reply("[ERROR] Syntax error");
                return;
            }
            ranOtherThanHelp = ranOtherThanHelp || !IsHelpCommandWord(command);
            i = end;
        }
        // "OK" says that the line did what it asked: not after an error or
        // a warning, and not after the reference alone.
        if (!trouble && ranOtherThanHelp) {
            reply("[INFO] OK");
        }
    } catch (const std::exception& e) {
        reply(std::string("[ERROR] ") + e.what());
    }
}
