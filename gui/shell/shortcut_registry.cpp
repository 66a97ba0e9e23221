/*
 * Picks the action for a key press from one shared table of bindings. A lookup normalizes the key,
 * drops the rows that the focus context rules out and keeps the row of highest priority, then adds
 * the console text that belongs to its action. Validation reads the same rows but ignores
 * priorities, and reports those that compete for a key within one scope.
 */
#include "gui/shell/shortcut_registry.h"

#include <map>
#include <utility>

namespace {

std::vector<ShortcutBinding>& Table() {
    static std::vector<ShortcutBinding> table;
    return table;
}

// A value outside the enumerators matches no case and reaches the final return, so such a row
// never applies.
bool ScopeApplies(ShortcutScope scope, const ShortcutContext& context) {
    switch (scope) {
    case ShortcutScope::Gui:
        return true;
    case ShortcutScope::Viewer2D:
        return context.viewer2DFocused;
    case ShortcutScope::Viewer3D:
        return context.viewer3DFocused;
    case ShortcutScope::Cli:
        return !context.consoleInputFocused;
    }
    return false;
}

// Printable ASCII is shown as a quoted character and the rest as a number: 90 gives 'Z', 10001
// gives "code 10001".
std::string DescribeKey(std::int32_t key) {
    if (key >= 32 && key <= 126) {
        return std::string("'") + static_cast<char>(key) + "'";
    }
    return "code " + std::to_string(key);
}

}  // namespace

const std::vector<ShortcutBinding>& ShortcutRegistry::GetBindings() { return Table(); }

void ShortcutRegistry::Install(std::vector<ShortcutBinding> bindings) { Table() = std::move(bindings); }

std::int32_t ShortcutRegistry::NormalizeKey(std::int32_t key) {
    if (key >= 'a' && key <= 'z') {
        return key - 'a' + 'A';
    }
    return key;
}

std::optional<ShortcutResolution> ShortcutRegistry::Resolve(std::int32_t key, const ShortcutContext& context) {
    return Resolve(GetBindings(), key, context);
}

// Both the row's key and the pressed key are normalized, so a row written as 'z' matches 'Z' as
// well. A held modifier rejects every row, which leaves no result.
std::optional<ShortcutResolution> ShortcutRegistry::Resolve(const std::vector<ShortcutBinding>& bindings,
                                                            std::int32_t key, const ShortcutContext& context) {
    const std::int32_t wanted = NormalizeKey(key);
    const ShortcutBinding* best = nullptr;
    for (const ShortcutBinding& row : bindings) {
        if (NormalizeKey(row.key) != wanted || context.modifierDown) {
            continue;
        }
        if (row.textEntryPolicy == 1 && context.textEntryFocused) {
            continue;
        }
        if (!ScopeApplies(row.scope, context)) {
            continue;
        }
        // The comparison is strict, so the earlier row wins a tie: with priorities 5, 5 and 7 the
        // third row is chosen, with 5 and 5 the first.
        if (!best || row.priority > best->priority) {
            best = &row;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    ShortcutResolution result;
    result.action = best->action;
    // A missing command text does not cancel the match. Position and rotation keys pressed while
    // the prompt holds a command still return their action, with an empty text.
    result.commandText = CommandTextFor(best->action, context.consolePendingInput).value_or(std::string());
    return result;
}

std::optional<std::string> ShortcutRegistry::CommandTextFor(ShortcutAction action, bool consolePendingInput) {
    switch (action) {
    case ShortcutAction::ConsolePosition:
        return consolePendingInput ? std::nullopt : std::optional<std::string>("pos ");
    case ShortcutAction::ConsoleRotation:
        return consolePendingInput ? std::nullopt : std::optional<std::string>("rot ");
    case ShortcutAction::ConsoleFixture:
        return std::string("fixture ");
    default:
        return std::nullopt;
    }
}

std::vector<std::string> ShortcutRegistry::Validate() { return Validate(GetBindings()); }

// Rows 'z' and 'Z' of one scope, owned by A and B, both fall into the group of key 90 and give one
// text ending in "Owners: A, B". The same key in two different scopes is not reported.
std::vector<std::string> ShortcutRegistry::Validate(const std::vector<ShortcutBinding>& bindings) {
    // Ordered by key, then scope; the rows of each group in table order.
    std::map<std::pair<std::int32_t, std::int32_t>, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        groups[{NormalizeKey(bindings[i].key), static_cast<std::int32_t>(bindings[i].scope)}].push_back(i);
    }
    std::vector<std::string> errors;
    for (const auto& [group, rows] : groups) {
        if (rows.size() < 2) {
            continue;
        }
        std::string owners;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i > 0) {
                owners += ", ";
            }
            owners += bindings[rows[i]].owner;
        }
        errors.push_back("Shortcut collision for key " + DescribeKey(group.first) +
                         " in same scope. Owners: " + owners);
    }
    return errors;
}
