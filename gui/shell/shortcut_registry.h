#pragma once
// The table of single-key shortcuts of the main window and the rules that
// resolve a key. A key acts by where the keyboard focus is: Z frames the
// focused viewer, P, R and F start a console command, 1 to 4 switch the data
// page, the keypad digits set the standard views and keypad 5 resets the 3D
// camera. Nothing applies while Ctrl, Alt or Meta is held or a text field has
// the focus. The rows are the keys of the main window's command table
// (gui/mainwindow/mainwindow_command_table), which installs them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class ShortcutScope : std::int32_t {
    Gui = 0,       // always
    Viewer2D = 1,  // focus in the 2D viewport or its render options
    Viewer3D = 2,  // focus in the 3D viewport
    Cli = 3,       // focus anywhere but the console prompt
};

enum class ShortcutAction : std::int32_t {
    ZoomToFit = 0,
    ConsolePosition = 1,
    ConsoleRotation = 2,
    ConsoleFixture = 3,
    ShowFixturesPage = 4,
    ShowTrussesPage = 5,
    ShowHoistsPage = 6,
    ShowObjectsPage = 7,
    ViewFront = 8,
    ViewSide = 9,
    ViewTop = 10,
    ResetCamera = 11,
};

// The registry's own codes of the numeric keypad digits.
inline constexpr std::int32_t kShortcutKeypad1 = 10001;
inline constexpr std::int32_t kShortcutKeypad3 = 10003;
inline constexpr std::int32_t kShortcutKeypad5 = 10005;
inline constexpr std::int32_t kShortcutKeypad7 = 10007;

// One row of the table.
struct ShortcutBinding {
    std::int32_t key = 0;
    ShortcutAction action = ShortcutAction::ZoomToFit;
    std::string owner;  // named in collision texts only
    ShortcutScope scope = ShortcutScope::Gui;
    std::int32_t textEntryPolicy = 1;  // 1: ignored while a text entry has the focus
    std::int32_t priority = 0;
};

// Where the focus is for one key press.
struct ShortcutContext {
    bool modifierDown = false;         // Ctrl, Alt or Meta (Shift does not count)
    bool textEntryFocused = false;     // an editable text-like control has the focus
    bool consoleInputFocused = false;  // the console prompt has the focus
    bool consolePendingInput = false;  // the prompt holds a command
    bool viewer2DFocused = false;
    bool viewer3DFocused = false;
};

struct ShortcutResolution {
    ShortcutAction action = ShortcutAction::ZoomToFit;
    std::string commandText;  // console text, may be empty
};

class ShortcutRegistry {
public:
    // The installed table: the 16 rows of the main window's commands while
    // the main window lives, else empty.
    static const std::vector<ShortcutBinding>& GetBindings();
    // The table from now on, in row order (row order decides ties).
    static void Install(std::vector<ShortcutBinding> bindings);

    // The binding for a key in a focus context, or nothing.
    static std::optional<ShortcutResolution> Resolve(std::int32_t key, const ShortcutContext& context);
    static std::optional<ShortcutResolution> Resolve(const std::vector<ShortcutBinding>& bindings, std::int32_t key,
                                                     const ShortcutContext& context);

    // The console text of an action: "pos " and "rot " only while the prompt
    // holds no command, "fixture " always, nothing for the other actions.
    static std::optional<std::string> CommandTextFor(ShortcutAction action, bool consolePendingInput);

    // One text per group of rows sharing key and scope; empty when the table
    // is consistent.
    static std::vector<std::string> Validate();
    static std::vector<std::string> Validate(const std::vector<ShortcutBinding>& bindings);

    // Codes up to 255 upper-cased (ASCII letters only); others unchanged.
    static std::int32_t NormalizeKey(std::int32_t key);
};
