/*
 * Checks how a key press turns into a shortcut action, both against the shared table and against
 * small tables passed in by the test. The fixture installs the rows built from the main window's
 * commands before a test and puts the earlier rows back afterwards, so a test that reads the
 * shared table leaves no trace. Resolving takes a key and a focus context; an empty result means
 * that the key is no shortcut there. Validation is checked through the exact texts it returns,
 * including their order.
 */
#include <gtest/gtest.h>

#include "gui/mainwindow/mainwindow_command_table.h"
#include "gui/shell/shortcut_registry.h"

namespace {

// The registry with the rows that the main window's command table installs,
// and as it was again afterwards.
class ShortcutRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = ShortcutRegistry::GetBindings();
        ShortcutRegistry::Install(gui::CommandShortcutBindings(gui::MainCommands()));
    }
    void TearDown() override { ShortcutRegistry::Install(saved_); }

private:
    std::vector<ShortcutBinding> saved_;
};

// An empty action means that the key must not resolve at all; the text and the row are then not
// looked at.
struct Case {
    const char* name;
    int key;
    ShortcutContext context;
    std::optional<ShortcutAction> action;
    std::string text;
    int row = 0;  // 1-based table row that must win, 0 when not checked
};

ShortcutContext In3D() {
    ShortcutContext c;
    c.viewer3DFocused = true;
    return c;
}
ShortcutContext In2D() {
    ShortcutContext c;
    c.viewer2DFocused = true;
    return c;
}
// The context comes by value, so flags can be stacked: With(&ShortcutContext::modifierDown,
// In3D()) gives a context with both the modifier and the 3D focus set.
ShortcutContext With(bool ShortcutContext::*flag, ShortcutContext c = {}) {
    c.*flag = true;
    return c;
}

}  // namespace

TEST_F(ShortcutRegistryTest, ResolvesByFocusContext) {
    // Only the pending flag is set, not the prompt focus, so P, R and F still resolve. P and R
    // then carry no text, while F keeps its "fixture " text.
    ShortcutContext pendingPrompt;
    pendingPrompt.consolePendingInput = true;
    const std::vector<Case> cases = {
        {"lower-case z in the 3D viewport", 'z', In3D(), ShortcutAction::ZoomToFit, "", 2},
        {"z in the layers panel", 'z', {}, std::nullopt, ""},
        {"Z in the 2D render options", 'Z', In2D(), ShortcutAction::ZoomToFit, "", 1},
        {"Shift alone does not block", 'Z', In3D(), ShortcutAction::ZoomToFit, "", 2},
        {"Ctrl+1", '1', With(&ShortcutContext::modifierDown), std::nullopt, ""},
        {"Alt+1 in the 3D viewport", '1', With(&ShortcutContext::modifierDown, In3D()), std::nullopt, ""},
        {"1 in a text field", '1', With(&ShortcutContext::textEntryFocused), std::nullopt, ""},
        {"1 on a table", '1', {}, ShortcutAction::ShowFixturesPage, "", 6},
        {"4 in the 3D viewport", '4', In3D(), ShortcutAction::ShowObjectsPage, "", 9},
        {"P with the prompt focused", 'P', With(&ShortcutContext::consoleInputFocused), std::nullopt, ""},
        {"P elsewhere, empty prompt", 'P', {}, ShortcutAction::ConsolePosition, "pos ", 3},
        {"p elsewhere, pending prompt", 'p', pendingPrompt, ShortcutAction::ConsolePosition, "", 3},
        {"R elsewhere, empty prompt", 'R', In2D(), ShortcutAction::ConsoleRotation, "rot ", 4},
        {"R elsewhere, pending prompt", 'R', pendingPrompt, ShortcutAction::ConsoleRotation, "", 4},
        {"F elsewhere, pending prompt", 'F', pendingPrompt, ShortcutAction::ConsoleFixture, "fixture ", 5},
        {"F while typing", 'F', With(&ShortcutContext::textEntryFocused), std::nullopt, ""},
        {"keypad 5 in 2D", kShortcutKeypad5, In2D(), std::nullopt, ""},
        {"keypad 5 in 3D", kShortcutKeypad5, In3D(), ShortcutAction::ResetCamera, "", 16},
        {"keypad 1 in 3D", kShortcutKeypad1, In3D(), ShortcutAction::ViewFront, "", 13},
        {"keypad 7 in 2D", kShortcutKeypad7, In2D(), ShortcutAction::ViewTop, "", 12},
        {"keypad 3 outside the viewers", kShortcutKeypad3, {}, std::nullopt, ""},
        {"unbound key", 'Q', In3D(), std::nullopt, ""},
    };
    const auto& table = ShortcutRegistry::GetBindings();
    // The row numbers in the cases are positions in this table, so its size is pinned before one
    // is used as an index. A row added or moved in the command table means renumbering the cases.
    ASSERT_EQ(table.size(), 16u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = ShortcutRegistry::Resolve(c.key, c.context);
        // This has to be fatal: below, both optionals are read on the strength of it.
        ASSERT_EQ(result.has_value(), c.action.has_value());
        if (!result) {
            continue;
        }
        EXPECT_EQ(result->action, *c.action);
        EXPECT_EQ(result->commandText, c.text);
        if (c.row > 0) {
            // The winning row is the only one of its key and scope that applies.
            const ShortcutBinding& row = table[static_cast<std::size_t>(c.row - 1)];
            EXPECT_EQ(row.action, result->action);
            // Compared after normalising, since 'z' and 'Z' in the 3D viewport must both lead to
            // row 2 and its one stored key.
            EXPECT_EQ(ShortcutRegistry::NormalizeKey(c.key), row.key);
        }
    }
}

TEST(ShortcutRegistry, HigherPriorityWinsAndTiesKeepTheEarlierRow) {
    // The first two rows tie at 100, so the order in the table decides and ViewTop wins. The third
    // has 200 but applies only in the 3D viewport, so without that focus it loses despite its
    // higher number.
    std::vector<ShortcutBinding> table = {
        {'K', ShortcutAction::ViewTop, "a", ShortcutScope::Gui, 1, 100},
        {'K', ShortcutAction::ViewSide, "b", ShortcutScope::Gui, 1, 100},
        {'K', ShortcutAction::ViewFront, "c", ShortcutScope::Viewer3D, 0, 200},
    };
    EXPECT_EQ(ShortcutRegistry::Resolve(table, 'k', {})->action, ShortcutAction::ViewTop);
    EXPECT_EQ(ShortcutRegistry::Resolve(table, 'k', In3D())->action, ShortcutAction::ViewFront);
    // A row whose policy is not 1 still applies while typing.
    EXPECT_EQ(ShortcutRegistry::Resolve(table, 'k', With(&ShortcutContext::textEntryFocused, In3D()))->action,
              ShortcutAction::ViewFront);
}

// The flag decides for position and rotation, which have a text only when it is false; the fixture
// command has one even when it is true. An action that isn't a console command has none.
TEST(ShortcutRegistry, CommandTexts) {
    EXPECT_EQ(ShortcutRegistry::CommandTextFor(ShortcutAction::ConsolePosition, false), "pos ");
    EXPECT_FALSE(ShortcutRegistry::CommandTextFor(ShortcutAction::ConsolePosition, true));
    EXPECT_EQ(ShortcutRegistry::CommandTextFor(ShortcutAction::ConsoleRotation, false), "rot ");
    EXPECT_FALSE(ShortcutRegistry::CommandTextFor(ShortcutAction::ConsoleRotation, true));
    EXPECT_EQ(ShortcutRegistry::CommandTextFor(ShortcutAction::ConsoleFixture, true), "fixture ");
    EXPECT_FALSE(ShortcutRegistry::CommandTextFor(ShortcutAction::ZoomToFit, false));
}

TEST_F(ShortcutRegistryTest, ValidateReportsCollisionsInKeyOrder) {
    // The installed table must be free of collisions first, so that the single message below can
    // only come from the added row.
    EXPECT_TRUE(ShortcutRegistry::Validate().empty());

    std::vector<ShortcutBinding> doctored = ShortcutRegistry::GetBindings();
    // The lower-case 'z' must collide with the stored 'Z' of the 2D viewer. The 3D viewer's row
    // for the same key has another scope and so isn't among the owners.
    doctored.push_back({'z', ShortcutAction::ZoomToFit, "layout", ShortcutScope::Viewer2D, 1, 100});
    EXPECT_EQ(ShortcutRegistry::Validate(doctored),
              std::vector<std::string>{"Shortcut collision for key 'Z' in same scope. Owners: viewer2d, layout"});

    // Two colliding pairs are interleaved here. Key -7 is reported before 10005 although its rows
    // come later, so messages follow the key, while owners keep their table order. The two 'Z'
    // rows differ in scope and give no message.
    std::vector<ShortcutBinding> keypad = {
        {kShortcutKeypad5, ShortcutAction::ResetCamera, "viewer3d", ShortcutScope::Viewer3D, 1, 250},
        {-7, ShortcutAction::ViewTop, "x", ShortcutScope::Gui, 1, 1},
        {kShortcutKeypad5, ShortcutAction::ResetCamera, "other", ShortcutScope::Viewer3D, 1, 250},
        {-7, ShortcutAction::ViewTop, "y", ShortcutScope::Gui, 1, 1},
        {'Z', ShortcutAction::ZoomToFit, "same key, other scope", ShortcutScope::Gui, 1, 1},
        {'Z', ShortcutAction::ZoomToFit, "third", ShortcutScope::Viewer2D, 1, 1},
    };
    EXPECT_EQ(
        ShortcutRegistry::Validate(keypad),
        (std::vector<std::string>{"Shortcut collision for key code -7 in same scope. Owners: x, y",
                                  "Shortcut collision for key code 10005 in same scope. Owners: viewer3d, other"}));
}
