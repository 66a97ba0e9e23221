// The main window's command table. The rows stand in menu order; a row
// without a menu item stands where its tool falls in its toolbar's order.
#include "gui/mainwindow/mainwindow_command_table.h"

#include <algorithm>

#include "gui/viewer3d/viewer3d_panel.h"  // GL headers come first

#include "gui/mainwindow/mainwindow.h"
#include "gui/shell/command_ids.h"

namespace gui {

// Flattens the table into one binding per key in three steps: collect each used key with its row
// number, sort by that number, then strip the number off. Only the action and the key's own fields
// are carried over; a command's availability, feature and handler do not reach the bindings, so
// whoever acts on a resolved shortcut has to look those up in the command itself. The full table
// gives 16 bindings.
std::vector<ShortcutBinding> CommandShortcutBindings(std::span<const MainCommand> commands) {
    // The int is the key's row number. It exists only for the sort below and is dropped
    // afterwards, so the order of the result is the sole trace it leaves.
    std::vector<std::pair<int, ShortcutBinding>> rows;
    for (const MainCommand& command : commands) {
        // A binding names the action it triggers, so a command without one cannot have any. This
        // passes over most of the menu commands: "New" has the accelerator text "Ctrl+N" but no
        // action, and yields nothing here. A row that fills in keys but forgets the action is
        // skipped without notice, so the two belong together. The test also guards the dereference
        // of the optional action further down.
        if (!command.action) {
            continue;
        }
        for (const CommandKey& key : command.keys) {
            // A key code of 0 marks an unused slot. ViewTop fills two slots, one for each viewer,
            // while ShowFixturesPage fills one. A real key can therefore never have the code 0,
            // and an unused slot may stand anywhere without hiding the slots after it.
            if (key.key != 0) {
                // Filled by position, so the values must follow the field order of
                // ShortcutBinding, with the action second and the priority last. The slot {6, '1',
                // "gui", S::Gui, 150} of ShowFixturesPage becomes row 6 with key '1', action
                // ShowFixturesPage, owner "gui", the Gui scope and priority 150. The table leaves
                // the text entry policy out of its slots, so the default of CommandKey is what
                // arrives here.
                rows.push_back(
                    {key.row, {key.key, *command.action, key.owner, key.scope, key.textEntryPolicy, key.priority}});
            }
        }
    }
    // Orders the keys by row number, independent of where their commands stand in the table.
    // ZoomToFit is near the table's end but has rows 1 and 2, so it comes first; ViewTop stands
    // before ViewFront, yet its row 12 follows row 10. The comparison looks at the number alone,
    // so bindings need no ordering of their own. The sort is stable: should two keys share a
    // number, they keep their table order and the result stays the same from run to run.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ShortcutBinding> bindings;
    bindings.reserve(rows.size());
    // Taken by non-const reference so that the bindings can be moved out. The rows are left in a
    // moved-from state and must not be read after this loop.
    for (auto& row : rows) {
        bindings.push_back(std::move(row.second));
    }
    return bindings;
}

// Gives the help text for a tool that is greyed out because its condition does not hold. The texts
// are string literals, so the pointer stays valid and must not be freed. The result is null for a
// condition without a text, and a caller has to test for that before making a wxString or tooltip
// of it.
const char* DisabledToolHelp(CommandAvailability availability) {
    switch (availability) {
    // The condition of the five tools that add something to a layout: 2D view, legend, event
    // table, text and image.
    case CommandAvailability::LayoutViewerShown:
        return "Layout tools require an open Layout viewer window";
    // The condition of the fixture, truss and scene object commands. The sphere, cube and cylinder
    // rows next to them set no availability and have no tool, so this text never concerns them.
    case CommandAvailability::ItemViewShown:
        return "Requires an open 2D viewport, 3D viewport, or Data Views";
    // Takes in AfterStartupLoading, which New and Load use, and the default availability of rows
    // that name none. Because of this branch the compiler will not warn about a value added to the
    // enum later; a new condition that needs an explanation must get its own case here.
    default:
        return nullptr;
    }
}

}  // namespace gui

// The single list that commands are described in: one row holds the menu entry, tool, shortcut
// keys, availability and the function to run. Fields a row does not name keep their defaults, so a
// row may be only a menu item, only a tool, only a key or a mix. Rows with an id run a MainWindow
// member through handler; the rows at the end have no id and answer their keys through onKey.
// Designated initialisers must follow the declaration order of MainCommand, so a new field cannot
// be put just anywhere in a row.
std::span<const gui::MainCommand> gui::MainCommands() {
    using gui::CommandAvailability;
    using gui::CommandKey;
    using gui::CommandMenu;
    using gui::CommandTool;
    using gui::CommandToolbar;
    using gui::MainCommand;
    using A = ShortcutAction;
    using S = ShortcutScope;
    // The wxWidgets art id used as the last of a tool's four texts, after name, help and icon
    // name, where the row names no fitting stock art. It is a constant so that the many rows
    // sharing it cannot drift apart in spelling.
    constexpr const char* kMissing = "wxART_MISSING_IMAGE";
    // Each console key opens the console prompt with its text.
    constexpr auto consoleKey = [](MainWindow& window, const ShortcutResolution& resolution) {
        // The text comes from the resolved shortcut and not from the row, which is why the P, R
        // and F rows can share this one lambda. It captures nothing and gets the window as an
        // argument, so the static table holds no reference to a particular window. The result of
        // the call is handed back, as in the other onKey functions.
        return window.FocusConsoleWithText(resolution.commandText);
    };
    // Static because the returned span points into it; built once, on the first call. Three things
    // to keep when editing. Rows of one submenu stand together and repeat its text exactly. Key
    // row numbers run from 1 to 16 without repeats, and a new key needs its own, since they fix
    // the binding order. The literals with \xC3\xB1, the UTF-8 bytes of "ñ", are split in two
    // because a hex escape would otherwise swallow the "ad" that follows as further hex digits.
    static const MainCommand kCommands[] = {
        // File
        {.id = cmd::NewProject,
         .menu = CommandMenu::File,
         .label = "New",
         .accelerator = "Ctrl+N",
         .toolbar = CommandToolbar::File,
         .tool = {"New", "Create a new project", "file", "wxART_NEW"},
         .availability = CommandAvailability::AfterStartupLoading,
         .handler = &MainWindow::OnNewProject},
        {.id = cmd::LoadProject,
         .menu = CommandMenu::File,
         .separatorBefore = true,
         .label = "Load",
         .accelerator = "Ctrl+L",
         .toolbar = CommandToolbar::File,
         .tool = {"Open", "Open an existing project", "folder-open", "wxART_FILE_OPEN"},
         .availability = CommandAvailability::AfterStartupLoading,
         .handler = &MainWindow::OnLoadProject},
        {.id = cmd::SaveProject,
         .menu = CommandMenu::File,
         .label = "Save",
         .accelerator = "Ctrl+S",
         .toolbar = CommandToolbar::File,
         .tool = {"Save", "Save the current project", "save", "wxART_FILE_SAVE"},
         .handler = &MainWindow::OnSaveProject},
        {.id = cmd::SaveProjectAs,
         .menu = CommandMenu::File,
         .label = "Save As...",
         .toolbar = CommandToolbar::File,
         .tool = {"Save As", "Save the current project with a new name", "save-all", "wxART_FILE_SAVE"},
         .handler = &MainWindow::OnSaveProjectAs},
        // The rider file import has neither menu item nor tool.
        {.id = cmd::ImportRider, .handler = &MainWindow::OnImportRider},
        {.id = cmd::ImportMvr,
         .menu = CommandMenu::File,
         .separatorBefore = true,
         .label = "Import MVR...",
         .toolbar = CommandToolbar::File,
         .tool = {"Import MVR", "Import an MVR file", "file-input", "wxART_FILE_OPEN"},
         .handler = &MainWindow::OnImportMvr},
        {.id = cmd::ExportMvr,
         .menu = CommandMenu::File,
         .label = "Export MVR...",
         .toolbar = CommandToolbar::File,
         .tool = {"Export MVR", "Export the project to MVR", "file-output", "wxART_FILE_SAVE"},
         .handler = &MainWindow::OnExportMvr},
        {.id = cmd::PrintViewer2D,
         .menu = CommandMenu::File,
         .label = "Print Viewer 2D...",
         .handler = &MainWindow::OnPrintViewer2D},
        {.id = cmd::PrintLayout,
         .menu = CommandMenu::File,
         .label = "Print Layout...",
         .handler = &MainWindow::OnPrintLayout},
        {.id = cmd::PrintTable,
         .menu = CommandMenu::File,
         .label = "Print Table...",
         .handler = &MainWindow::OnPrintTable},
        {.id = cmd::Print,
         .toolbar = CommandToolbar::File,
         .tool = {"Print", "Choose what to print", "printer", "wxART_PRINT"},
         .handler = &MainWindow::OnPrint},
        {.id = cmd::ExportCsv,
         .menu = CommandMenu::File,
         .label = "Export CSV...",
         .handler = &MainWindow::OnExportCsv},
        {.id = cmd::Close,
         .menu = CommandMenu::File,
         .separatorBefore = true,
         .label = "Close",
         .accelerator = "Ctrl+Q",
         .handler = &MainWindow::OnCloseMenu},

        // Edit
        {.id = cmd::Undo,
         .menu = CommandMenu::Edit,
         .label = "Undo",
         .accelerator = "Ctrl+Z",
         .toolbar = CommandToolbar::Edit,
         .tool = {"Undo", "Undo last action", "undo-2", "wxART_UNDO"},
         .handler = &MainWindow::OnUndo},
        {.id = cmd::Redo,
         .menu = CommandMenu::Edit,
         .label = "Redo",
         .accelerator = "Ctrl+Y",
         .toolbar = CommandToolbar::Edit,
         .tool = {"Redo", "Redo last undone action", "redo-2", "wxART_REDO"},
         .handler = &MainWindow::OnRedo},
        {.id = cmd::AddFixture,
         .menu = CommandMenu::Edit,
         .separatorBefore = true,
         .label = "Add fixture...",
         .toolbar = CommandToolbar::Tools,
         .tool = {"Add Fixture", "Add fixture", "spotlight", kMissing, true},
         .availability = CommandAvailability::ItemViewShown,
         .handler = &MainWindow::OnAddFixture},
        {.id = cmd::AddTruss,
         .menu = CommandMenu::Edit,
         .label = "Add truss...",
         .toolbar = CommandToolbar::Tools,
         .tool = {"Add Truss", "Add truss", "truss", kMissing, true},
         .availability = CommandAvailability::ItemViewShown,
         .handler = &MainWindow::OnAddTruss},
        {.id = cmd::AddSceneObject,
         .menu = CommandMenu::Edit,
         .label = "Add scene object...",
         .toolbar = CommandToolbar::Tools,
         .tool = {"Add Object", "Add object", "guitar", kMissing, true},
         .availability = CommandAvailability::ItemViewShown,
         .handler = &MainWindow::OnAddSceneObject},
        {.id = cmd::AddSphere,
         .menu = CommandMenu::Edit,
         .submenu = "Add basic geometry",
         .label = "Sphere...",
         .handler = &MainWindow::OnAddSphere},
        {.id = cmd::AddCube,
         .menu = CommandMenu::Edit,
         .submenu = "Add basic geometry",
         .label = "Cube...",
         .handler = &MainWindow::OnAddCube},
        {.id = cmd::AddCylinder,
         .menu = CommandMenu::Edit,
         .submenu = "Add basic geometry",
         .label = "Cylinder...",
         .handler = &MainWindow::OnAddCylinder},
        {.id = cmd::Delete,
         .menu = CommandMenu::Edit,
         .separatorBefore = true,
         .label = "Delete",
         .accelerator = "Del",
         .handler = &MainWindow::OnDeleteSelected},
        {.id = cmd::Preferences,
         .menu = CommandMenu::Edit,
         .separatorBefore = true,
         .label = "Preferences...",
         .handler = &MainWindow::OnPreferences},

        // View: the pane toggles, then the layout views.
        {.id = cmd::ToggleConsole,
         .menu = CommandMenu::View,
         .label = "Console",
         .check = true,
         .pane = "Console",
         .handler = &MainWindow::OnToggleConsole},
        {.id = cmd::ToggleDataNotebook,
         .menu = CommandMenu::View,
         .label = "Fixtures",
         .check = true,
         .pane = "DataNotebook",
         .handler = &MainWindow::OnToggleDataNotebook},
        {.id = cmd::Toggle3DViewport,
         .menu = CommandMenu::View,
         .label = "3D Viewport",
         .check = true,
         .pane = "3DViewport",
         .handler = &MainWindow::OnToggle3DViewport},
        {.id = cmd::Toggle2DViewport,
         .menu = CommandMenu::View,
         .label = "2D Viewport",
         .check = true,
         .pane = "2DViewport",
         .handler = &MainWindow::OnToggle2DViewport},
        {.id = cmd::Toggle2DRenderOptions,
         .menu = CommandMenu::View,
         .label = "2D Render Options",
         .check = true,
         .pane = "2DRenderOptions",
         .handler = &MainWindow::OnToggle2DRenderOptions},
        {.id = cmd::ToggleLayerPanel,
         .menu = CommandMenu::View,
         .label = "Layers",
         .check = true,
         .pane = "LayerPanel",
         .handler = &MainWindow::OnToggleLayerPanel},
        {.id = cmd::ToggleLayoutPanel,
         .menu = CommandMenu::View,
         .label = "Layouts",
         .check = true,
         .pane = "LayoutPanel",
         .handler = &MainWindow::OnToggleLayoutPanel},
        {.id = cmd::ToggleSummaryPanel,
         .menu = CommandMenu::View,
         .label = "Summary",
         .check = true,
         .pane = "SummaryPanel",
         .handler = &MainWindow::OnToggleSummaryPanel},
        {.id = cmd::ToggleRiggingPanel,
         .menu = CommandMenu::View,
         .label = "Rigging",
         .check = true,
         .pane = "RiggingPanel",
         .handler = &MainWindow::OnToggleRiggingPanel},
        {.id = cmd::Layout3DView,
         .menu = CommandMenu::View,
         .submenu = "Layout Views",
         .label = "3D Layout View",
         .toolbar = CommandToolbar::LayoutViews,
         .tool = {"Vista layout 3D", "Switch to 3D Layout View", "box", kMissing},
         .handler = &MainWindow::OnApply3DLayoutView},
        {.id = cmd::Layout2DView,
         .menu = CommandMenu::View,
         .submenu = "Layout Views",
         .label = "2D Layout View",
         .toolbar = CommandToolbar::LayoutViews,
         .tool = {"Vista layout 2D", "Switch to 2D Layout View", "panels-right-bottom", kMissing},
         .handler = &MainWindow::OnApply2DLayoutView},
        {.id = cmd::LayoutModeView,
         .menu = CommandMenu::View,
         .submenu = "Layout Views",
         .label = "Layout Mode View",
         .toolbar = CommandToolbar::LayoutViews,
         .tool = {"Modo layout", "Switch to Layout Mode View", "square-asterisk", kMissing},
         .handler = &MainWindow::OnEnterLayoutMode},
        // The standard views of the active viewport: tools and keypad keys.
        {.id = cmd::ViewTop,
         .toolbar = CommandToolbar::LayoutViews,
         .tool = {"Top View", "Apply top view to active viewport", "cube-view-top", kMissing, false, true},
         .action = A::ViewTop,
         .keys = {{{12, kShortcutKeypad7, "viewer2d", S::Viewer2D, 250},
                   {15, kShortcutKeypad7, "viewer3d", S::Viewer3D, 250}}},
         .handler = &MainWindow::OnViewTop},
        {.id = cmd::ViewFront,
         .toolbar = CommandToolbar::LayoutViews,
         .tool = {"Front View", "Apply front view to active viewport", "cube-view-front", kMissing},
         .action = A::ViewFront,
         .keys = {{{10, kShortcutKeypad1, "viewer2d", S::Viewer2D, 250},
                   {13, kShortcutKeypad1, "viewer3d", S::Viewer3D, 250}}},
         .handler = &MainWindow::OnViewFront},
        {.id = cmd::ViewSide,
         .toolbar = CommandToolbar::LayoutViews,
         .tool = {"Side View", "Apply side view to active viewport", "cube-view-side", kMissing},
         .action = A::ViewSide,
         .keys = {{{11, kShortcutKeypad3, "viewer2d", S::Viewer2D, 250},
                   {14, kShortcutKeypad3, "viewer3d", S::Viewer3D, 250}}},
         .handler = &MainWindow::OnViewSide},
        // The layout tools, while the layout viewer shows.
        {.id = cmd::AddLayout2DView,
         .toolbar = CommandToolbar::Layout,
         .tool = {"A\xC3\xB1"
                  "adir vista 2D",
                  "Add 2D View to Layout", "panel-top-bottom-dashed", kMissing, true},
         .availability = CommandAvailability::LayoutViewerShown,
         .handler = &MainWindow::OnAddLayout2DView},
        {.id = cmd::AddLayoutLegend,
         .toolbar = CommandToolbar::Layout,
         .tool = {"A\xC3\xB1"
                  "adir leyenda",
                  "Add fixture legend to layout", "layout-list", kMissing, true},
         .availability = CommandAvailability::LayoutViewerShown,
         .handler = &MainWindow::OnAddLayoutLegend},
        {.id = cmd::AddLayoutEventTable,
         .toolbar = CommandToolbar::Layout,
         .tool = {"A\xC3\xB1"
                  "adir tabla de evento",
                  "Add event table to layout", "table", "wxART_LIST_VIEW", true},
         .availability = CommandAvailability::LayoutViewerShown,
         .handler = &MainWindow::OnAddLayoutEventTable},
        {.id = cmd::AddLayoutText,
         .toolbar = CommandToolbar::Layout,
         .tool = {"A\xC3\xB1"
                  "adir texto",
                  "Add text box to layout", "text-select", "wxART_TIP", true},
         .availability = CommandAvailability::LayoutViewerShown,
         .handler = &MainWindow::OnAddLayoutText},
        {.id = cmd::AddLayoutImage,
         .toolbar = CommandToolbar::Layout,
         .tool = {"A\xC3\xB1"
                  "adir imagen",
                  "Add image to layout", "image-plus", kMissing, true},
         .availability = CommandAvailability::LayoutViewerShown,
         .handler = &MainWindow::OnAddLayoutImage},

        // Tools
        {.id = cmd::DownloadGdtfFixture,
         .menu = CommandMenu::Tools,
         .label = "Download GDTF fixture...",
         .toolbar = CommandToolbar::Tools,
         .tool = {"Download GDTF", "Download GDTF", "cloud-download", kMissing, false, true},
         .handler = &MainWindow::OnDownloadGdtf},
        {.id = cmd::EditDictionaries,
         .menu = CommandMenu::Tools,
         .label = "Edit dictionaries...",
         .handler = &MainWindow::OnEditDictionaries},
        {.id = cmd::OpenUserLibraryFolder,
         .menu = CommandMenu::Tools,
         .label = "Open user library folder",
         .handler = &MainWindow::OnOpenUserLibraryFolder},
        {.id = cmd::ImportRiderText,
         .menu = CommandMenu::Tools,
         .label = "Create from text...",
         .toolbar = CommandToolbar::Tools,
         .tool = {"Create by text", "Create by text", "notepad-text", "wxART_TIP"},
         .handler = &MainWindow::OnImportRiderText},
        {.id = cmd::DistributeHoistWeights,
         .menu = CommandMenu::Tools,
         .label = "Distribute hoist weights...",
         .handler = &MainWindow::OnDistributeHoistWeights},
        {.id = cmd::ExportFixture,
         .menu = CommandMenu::Tools,
         .label = "Export Fixture...",
         .handler = &MainWindow::OnExportFixture},
        {.id = cmd::ExportTruss,
         .menu = CommandMenu::Tools,
         .label = "Export Truss...",
         .handler = &MainWindow::OnExportTruss},
        {.id = cmd::ExportSceneObject,
         .menu = CommandMenu::Tools,
         .label = "Export Scene Object...",
         .handler = &MainWindow::OnExportSceneObject},
        {.id = cmd::AutoPatch, .menu = CommandMenu::Tools, .label = "Auto patch", .handler = &MainWindow::OnAutoPatch},
        {.id = cmd::AutoColor, .menu = CommandMenu::Tools, .label = "Auto color", .handler = &MainWindow::OnAutoColor},
        {.id = cmd::ConvertToHoist,
         .menu = CommandMenu::Tools,
         .label = "Convert to Hoist",
         .handler = &MainWindow::OnConvertToHoist},
        {.id = cmd::GenerateFixtureSymbols,
         .menu = CommandMenu::Tools,
         .label = "Generate Fixture Symbols...",
         .feature = FeatureId::FixtureSymbolGeneration,
         .handler = &MainWindow::OnGenerateFixtureSymbols},
        {.id = cmd::AutoAssignCategories,
         .menu = CommandMenu::Tools,
         .label = "Auto-assign categories to selected fixtures...",
         .feature = FeatureId::AutoAssignCategories,
         .handler = &MainWindow::OnAutoAssignCategories},

        // Help
        {.id = cmd::ShowHelp,
         .menu = CommandMenu::Help,
         .label = "Help",
         .accelerator = "F1",
         .handler = &MainWindow::OnShowHelp},
        {.id = cmd::About, .menu = CommandMenu::Help, .label = "About", .handler = &MainWindow::OnAbout},

        // The data pages: keys 1 to 4.
        {.id = cmd::ShowFixturesPage,
         .action = A::ShowFixturesPage,
         .keys = {{{6, '1', "gui", S::Gui, 150}}},
         .handler = &MainWindow::OnShowFixturesPage},
        {.id = cmd::ShowTrussesPage,
         .action = A::ShowTrussesPage,
         .keys = {{{7, '2', "gui", S::Gui, 150}}},
         .handler = &MainWindow::OnShowTrussesPage},
        {.id = cmd::ShowHoistsPage,
         .action = A::ShowHoistsPage,
         .keys = {{{8, '3', "gui", S::Gui, 150}}},
         .handler = &MainWindow::OnShowHoistsPage},
        {.id = cmd::ShowObjectsPage,
         .action = A::ShowObjectsPage,
         .keys = {{{9, '4', "gui", S::Gui, 150}}},
         .handler = &MainWindow::OnShowObjectsPage},

        // Keys without a command id.
        {.action = A::ZoomToFit,
         .keys = {{{1, 'Z', "viewer2d", S::Viewer2D, 300}, {2, 'Z', "viewer3d", S::Viewer3D, 300}}},
         .onKey = [](MainWindow& window, const ShortcutResolution&) { return window.ZoomToFitFocusedViewport(); }},
        {.action = A::ConsolePosition, .keys = {{{3, 'P', "cli", S::Cli, 200}}}, .onKey = consoleKey},
        {.action = A::ConsoleRotation, .keys = {{{4, 'R', "cli", S::Cli, 200}}}, .onKey = consoleKey},
        {.action = A::ConsoleFixture, .keys = {{{5, 'F', "cli", S::Cli, 200}}}, .onKey = consoleKey},
        {.action = A::ResetCamera,
         .keys = {{{16, kShortcutKeypad5, "viewer3d", S::Viewer3D, 250}}},
         .onKey = [](MainWindow& window, const ShortcutResolution&) { return window.ResetCameraAndFit(); }},
    };
    // The array converts to a span that takes its length from the array type, so adding or
    // removing a row needs no count changed. The span owns nothing, but the array lives until the
    // program ends, so callers may keep the span or pointers to single commands. The elements are
    // const and shared by all callers; state that changes at run time, such as whether an item is
    // enabled or checked, has to be kept elsewhere.
    return kCommands;
}
