#pragma once
// The main window's commands, one row each: the command id, where its menu
// item and its toolbar tool stand, their texts, the single keys that run it,
// when its tool can be used, and its handler. The menu bar, the toolbars,
// the event bindings and the shortcut registry's table are all built from
// these rows, walked in order.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/base/features.h"
#include "gui/shell/shortcut_registry.h"

class MainWindow;
class wxCommandEvent;

namespace gui {

// The menus of the menu bar, in the bar's order.
enum class CommandMenu { None, File, Edit, View, Tools, Help };

// The docked toolbars, in the order they are built.
enum class CommandToolbar { None, File, Edit, LayoutViews, Tools, Layout };

// When a command can be used.
enum class CommandAvailability {
    Always,
    // Menu item and tool are disabled while the start-up project loads.
    AfterStartupLoading,
    // The tool (not the menu item) needs the "LayoutViewer" pane shown.
    LayoutViewerShown,
    // The tool (not the menu item) needs a 2D or 3D viewport or the data
    // notebook shown.
    ItemViewShown,
};

// A command's tool on its toolbar.
struct CommandTool {
    const char* label = "";
    const char* shortHelp = "";
    const char* icon = "";         // "icons/outline/<icon>.svg"
    const char* art = "";          // the art provider's fallback
    bool ownDisabledIcon = false;  // "<icon>-disabled.svg" while disabled
    bool separatorBefore = false;
};

// One single key of a command, a row of the shortcut registry.
struct CommandKey {
    int row = 0;  // the row in the registry (from 1): row order decides ties
    std::int32_t key = 0;
    const char* owner = "";
    ShortcutScope scope = ShortcutScope::Gui;
    std::int32_t priority = 0;
    std::int32_t textEntryPolicy = 1;
};

struct MainCommand {
    int id = 0;  // 0: a command of single keys only
    CommandMenu menu = CommandMenu::None;
    const char* submenu = nullptr;  // the item stands in this submenu of its menu
    bool separatorBefore = false;   // in the menu
    const char* label = "";
    const char* accelerator = "";  // handled by the menu bar, shown after a tab
    const char* help = "";
    bool check = false;
    const char* pane = nullptr;                       // the check mark follows this pane
    std::optional<FeatureId> feature = std::nullopt;  // the menu item only while this is on
    CommandToolbar toolbar = CommandToolbar::None;
    CommandTool tool{};
    CommandAvailability availability = CommandAvailability::Always;
    std::optional<ShortcutAction> action = std::nullopt;  // what its keys resolve to
    std::array<CommandKey, 2> keys{};                     // key 0: unused
    void (MainWindow::*handler)(wxCommandEvent&) = nullptr;
    // A key of a command without an id runs this; false lets the key through.
    bool (*onKey)(MainWindow& window, const ShortcutResolution& resolution) = nullptr;
};

// The main window's commands, one row each, in menu order.
std::span<const MainCommand> MainCommands();

// The shortcut registry's table: the keys of the commands in row order.
std::vector<ShortcutBinding> CommandShortcutBindings(std::span<const MainCommand> commands);

// The short help of a disabled tool of the availability, or null.
const char* DisabledToolHelp(CommandAvailability availability);

}  // namespace gui
