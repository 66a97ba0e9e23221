// The record of what the main window offers the user: every menu with its
// items in order (id, label with accelerator, help text, check or normal),
// every toolbar with its tools in order (id, label, tooltip, icon, the
// disabled icon where a tool has one of its own) and every binding of the
// single-key shortcuts. Whatever builds them, this is what they must be.
#include "gui/viewer3d/viewer3d_panel.h"  // GL headers come first

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/aui/aui.h>
#include <wx/aui/auibar.h>
#include <wx/menu.h>

#include "gui/shell/shortcut_registry.h"
#include "tests/gui/mainwindow/main_window_fixture.h"

namespace {

// The buffer that utf8_str() returns is a temporary, so its bytes are copied into a std::string
// before it goes. Labels with letters outside ASCII are then compared byte by byte with the
// literals below, where "\xC3\xB1" is one letter in two bytes.
std::string Utf8(const wxString& text) { return std::string(text.utf8_str()); }

// Tabs as "\t", so that the record reads as it is written below.
std::string Shown(const wxString& text) {
    std::string out;
    // Going byte by byte cannot split a character: no byte of a longer UTF-8 sequence has the
    // value of a tab. "New", tab, "Ctrl+N" comes out with a backslash and a t in the middle, which
    // is what "\\t" in the expected lists means.
    for (char c : Utf8(text)) {
        if (c == '\t') {
            out += "\\t";
        } else {
            out += c;
        }
    }
    return out;
}

// One string per record makes a failed comparison readable, since googletest prints a line by line
// difference for strings of several lines. An empty list gives an empty string.
std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += '\n';
    }
    return out;
}

// Appends to the caller's list in menu order and calls itself for a submenu with two more spaces
// of indent. With an indent of two, "> Add basic geometry" stands at two spaces and its
// "Sphere..." at four, so the text shows which menu an item belongs to.
void RecordMenu(wxMenu* menu, const std::string& indent, std::vector<std::string>& out) {
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator()) {
            out.push_back(indent + "---");
        } else if (item->IsSubMenu()) {
            // The id of a submenu's own entry is left out of its line; the ids of the items inside
            // it are recorded.
            out.push_back(indent + "> " + Shown(item->GetItemLabel()) + " | help=" + Utf8(item->GetHelp()));
            RecordMenu(item->GetSubMenu(), indent + "  ", out);
        } else {
            std::ostringstream line;
            // GetItemLabel() keeps the accelerator behind the tab, where GetItemLabelText() would
            // strip it, so a changed shortcut changes the record too.
            line << indent << item->GetId() << " " << Shown(item->GetItemLabel()) << " | help=" << Utf8(item->GetHelp())
                 << " | " << (item->IsCheckable() ? "check" : "normal");
            out.push_back(line.str());
        }
    }
}

// The pixels of a bitmap, alpha included, as text to compare.
std::string Pixels(const wxBitmap& bitmap) {
    // An invalid bitmap has no image to convert. Two invalid ones compare as equal, and an invalid
    // one differs from a bitmap with pixels, whose text starts with its size.
    if (!bitmap.IsOk()) {
        return "none";
    }
    const wxImage image = bitmap.ConvertToImage();
    std::ostringstream out;
    // The size goes first, so that 16x8 and 8x16 bitmaps with the same run of bytes still give
    // different texts.
    out << image.GetWidth() << "x" << image.GetHeight() << ":";
    const unsigned char* rgb = image.GetData();
    // Counts pixels, not bytes: a 16x16 image has 256, which makes 768 colour values below and 256
    // more where there is alpha.
    const std::size_t count = static_cast<std::size_t>(image.GetWidth()) * static_cast<std::size_t>(image.GetHeight());
    for (std::size_t i = 0; i < count * 3; ++i) {
        // Without the cast the stream would write the byte as a character instead of a number.
        out << static_cast<int>(rgb[i]) << ",";
    }
    // wxImage keeps alpha in a plane apart from the colours, and there is none to read unless
    // HasAlpha() says so. An opaque image with alpha therefore differs from the same image without
    // it.
    if (image.HasAlpha()) {
        const unsigned char* alpha = image.GetAlpha();
        for (std::size_t i = 0; i < count; ++i) {
            out << static_cast<int>(alpha[i]) << ",";
        }
    }
    return out.str();
}

// One expected tool, filled by position, so the order of the fields matters to the table below.
// The defaults let {-1} alone stand for a separator.
struct Tool {
    int id;  // -1: separator
    const char* label = "";
    const char* shortHelp = "";
    // The icon and the art are the two arguments the test hands to the icon loaders to get the
    // picture it expects; neither appears in the text record.
    const char* icon = "";
    const char* art = "";
    // Where this is false the disabled icon is not compared at all; where it is true it must match
    // the loader's disabled picture and differ from the enabled one.
    bool ownDisabledIcon = false;
};

// The pane name serves twice: as part of the recorded heading, and as the key by which the toolbar
// is fetched from the frame for the icon check.
struct Toolbar {
    const char* pane;
    const char* caption;
    std::vector<Tool> tools;
};

const std::vector<Toolbar>& ExpectedToolbars() {
    // Built on the first call and shared by both passes of the toolbar test. The order of bars and
    // tools is part of what is compared. Some labels are split after "\xB1" because a hex escape
    // takes in as many hex digits as follow, and the "ad" of "adir" would be read as two more.
    static const std::vector<Toolbar> bars = {
        {"FileToolbar",
         "File",
         {{6001, "New", "Create a new project", "file", "wxART_NEW"},
          {6002, "Open", "Open an existing project", "folder-open", "wxART_FILE_OPEN"},
          {6003, "Save", "Save the current project", "save", "wxART_FILE_SAVE"},
          {6004, "Save As", "Save the current project with a new name", "save-all", "wxART_FILE_SAVE"},
          {6006, "Import MVR", "Import an MVR file", "file-input", "wxART_FILE_OPEN"},
          {6007, "Export MVR", "Export the project to MVR", "file-output", "wxART_FILE_SAVE"},
          {6011, "Print", "Choose what to print", "printer", "wxART_PRINT"}}},
        {"EditToolbar",
         "Edit",
         {{6052, "Undo", "Undo last action", "undo-2", "wxART_UNDO"},
          {6053, "Redo", "Redo last undone action", "redo-2", "wxART_REDO"}}},
        {"LayoutViewsToolbar",
         "Layout Views",
         {{6023, "Vista layout 3D", "Switch to 3D Layout View", "box", "wxART_MISSING_IMAGE"},
          {6024, "Vista layout 2D", "Switch to 2D Layout View", "panels-right-bottom", "wxART_MISSING_IMAGE"},
          {6025, "Modo layout", "Switch to Layout Mode View", "square-asterisk", "wxART_MISSING_IMAGE"},
          {-1},
          {6031, "Top View", "Apply top view to active viewport", "cube-view-top", "wxART_MISSING_IMAGE"},
          {6032, "Front View", "Apply front view to active viewport", "cube-view-front", "wxART_MISSING_IMAGE"},
          {6033, "Side View", "Apply side view to active viewport", "cube-view-side", "wxART_MISSING_IMAGE"}}},
        {"ToolsToolbar",
         "Tools",
         {{6054, "Add Fixture", "Add fixture", "spotlight", "wxART_MISSING_IMAGE", true},
          {6055, "Add Truss", "Add truss", "truss", "wxART_MISSING_IMAGE", true},
          {6056, "Add Object", "Add object", "guitar", "wxART_MISSING_IMAGE", true},
          {-1},
          {6034, "Download GDTF", "Download GDTF", "cloud-download", "wxART_MISSING_IMAGE"},
          {6036, "Create by text", "Create by text", "notepad-text", "wxART_TIP"}}},
        {"LayoutToolbar",
         "Layout",
         {{6026,
           "A\xC3\xB1"
           "adir vista 2D",
           "Add 2D View to Layout", "panel-top-bottom-dashed", "wxART_MISSING_IMAGE", true},
          {6027,
           "A\xC3\xB1"
           "adir leyenda",
           "Add fixture legend to layout", "layout-list", "wxART_MISSING_IMAGE", true},
          {6028,
           "A\xC3\xB1"
           "adir tabla de evento",
           "Add event table to layout", "table", "wxART_LIST_VIEW", true},
          {6029,
           "A\xC3\xB1"
           "adir texto",
           "Add text box to layout", "text-select", "wxART_TIP", true},
          {6030,
           "A\xC3\xB1"
           "adir imagen",
           "Add image to layout", "image-plus", "wxART_MISSING_IMAGE", true}}},
    };
    return bars;
}

// Adds nothing to the fixture but a name, which gives these tests a suite of their own.
class CommandRecordTest : public mwtest::MainWindowFixture {};

}  // namespace

TEST_F(CommandRecordTest, MenusInOrder) {
    // Menu titles have no indent, their items two spaces. An item added, moved, renamed or given
    // another id in the menu bar needs the same change here.
    const std::vector<std::string> expected = {
        "&File",
        "  6001 New\\tCtrl+N | help= | normal",
        "  ---",
        "  6002 Load\\tCtrl+L | help= | normal",
        "  6003 Save\\tCtrl+S | help= | normal",
        "  6004 Save As... | help= | normal",
        "  ---",
        "  6006 Import MVR... | help= | normal",
        "  6007 Export MVR... | help= | normal",
        "  6008 Print Viewer 2D... | help= | normal",
        "  6009 Print Layout... | help= | normal",
        "  6010 Print Table... | help= | normal",
        "  6012 Export CSV... | help= | normal",
        "  ---",
        "  6013 Close\\tCtrl+Q | help= | normal",
        "&Edit",
        "  6052 Undo\\tCtrl+Z | help= | normal",
        "  6053 Redo\\tCtrl+Y | help= | normal",
        "  ---",
        "  6054 Add fixture... | help= | normal",
        "  6055 Add truss... | help= | normal",
        "  6056 Add scene object... | help= | normal",
        "  > Add basic geometry | help=",
        "    6057 Sphere... | help= | normal",
        "    6058 Cube... | help= | normal",
        "    6059 Cylinder... | help= | normal",
        "  ---",
        "  6060 Delete\\tDel | help= | normal",
        "  ---",
        "  6061 Preferences... | help= | normal",
        "&View",
        "  6014 Console | help= | check",
        "  6015 Fixtures | help= | check",
        "  6016 3D Viewport | help= | check",
        "  6017 2D Viewport | help= | check",
        "  6018 2D Render Options | help= | check",
        "  6019 Layers | help= | check",
        "  6020 Layouts | help= | check",
        "  6021 Summary | help= | check",
        "  6022 Rigging | help= | check",
        "  > Layout Views | help=",
        "    6023 3D Layout View | help= | normal",
        "    6024 2D Layout View | help= | normal",
        "    6025 Layout Mode View | help= | normal",
        "&Tools",
        "  6034 Download GDTF fixture... | help= | normal",
        "  6035 Edit dictionaries... | help= | normal",
        "  6046 Open user library folder | help= | normal",
        "  6036 Create from text... | help= | normal",
        "  6037 Distribute hoist weights... | help= | normal",
        "  6038 Export Fixture... | help= | normal",
        "  6039 Export Truss... | help= | normal",
        "  6040 Export Scene Object... | help= | normal",
        "  6041 Auto patch | help= | normal",
        "  6042 Auto color | help= | normal",
        "  6043 Convert to Hoist | help= | normal",
        "  6044 Generate Fixture Symbols... | help= | normal",
        "&Help",
        "  6100 Help\\tF1 | help= | normal",
        "  6047 About | help= | normal",
    };
    std::vector<std::string> actual;
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_TRUE(bar);
    for (std::size_t i = 0; i < bar->GetMenuCount(); ++i) {
        // GetMenuLabel() keeps the mnemonic mark, hence "&File" and not "File" in the expected
        // list.
        actual.push_back(Utf8(bar->GetMenuLabel(i)));
        RecordMenu(bar->GetMenu(i), "  ", actual);
    }
    EXPECT_EQ(Join(actual), Join(expected));
    // The accelerators are the menu bar's own: each labelled one parses.
    for (int id : {6001, 6002, 6003, 6013, 6052, 6053, 6060, 6100}) {
        // These eight ids are the items with a "\\t" in the list above; an item that gains or
        // loses an accelerator belongs here too. FindItem() looks into submenus as well.
        wxMenuItem* item = bar->FindItem(id);
        ASSERT_TRUE(item) << id;
        wxAcceleratorEntry* accel = item->GetAccel();
        EXPECT_TRUE(accel) << id;
        // GetAccel() hands over a new object, or null when the label has no accelerator that
        // parses, so the test frees it. Deleting null after a failed expectation does nothing.
        delete accel;
    }
}

TEST_F(CommandRecordTest, ToolbarsInOrder) {
    // Every pane shown, so that every tool reads its own tooltip.
    wxAuiManager& manager = *frame->GetDockingManager();
    manager.GetPane("LayoutViewer").Show();
    // Show() only marks the pane's record; Update() is what applies it to the windows.
    manager.Update();
    frame->SyncViewMenu();

    std::vector<std::string> expected;
    for (const Toolbar& bar : ExpectedToolbars()) {
        expected.push_back(std::string(bar.pane) + " (" + bar.caption + ")");
        for (const Tool& tool : bar.tools) {
            // The first tool reads "  6001 New | Create a new project | normal". The kind is fixed
            // as "normal" because the table has no other sort of tool besides separators.
            expected.push_back(tool.id < 0 ? std::string("  ---")
                                           : "  " + std::to_string(tool.id) + " " + tool.label + " | " +
                                                 tool.shortHelp + " | normal");
        }
    }
    std::vector<std::string> actual;
    wxAuiPaneInfoArray& panes = manager.GetAllPanes();
    // Toolbars are recorded in the order of the manager's pane array, so that order has to match
    // the table, not the places on screen.
    for (std::size_t p = 0; p < panes.GetCount(); ++p) {
        wxAuiPaneInfo& pane = panes.Item(p);
        auto* toolbar = dynamic_cast<wxAuiToolBar*>(pane.window);
        // The manager also holds panes that are not toolbars, such as the layout viewer shown
        // above. The cast gives null for another kind of window, and such panes are passed over.
        if (!pane.IsToolbar() || !toolbar) {
            continue;
        }
        actual.push_back(Utf8(pane.name) + " (" + Utf8(pane.caption) + ")");
        for (std::size_t i = 0; i < toolbar->GetToolCount(); ++i) {
            wxAuiToolBarItem* item = toolbar->FindToolByIndex(static_cast<int>(i));
            if (item->GetKind() == wxITEM_SEPARATOR) {
                actual.push_back("  ---");
                continue;
            }
            actual.push_back("  " + std::to_string(item->GetId()) + " " + Utf8(item->GetLabel()) + " | " +
                             Utf8(item->GetShortHelp()) + " | " +
                             (item->GetKind() == wxITEM_NORMAL ? "normal" : "other"));
        }
    }
    EXPECT_EQ(Join(actual), Join(expected));

    // Each tool shows its own icon, and the tools with a disabled icon of
    // their own show that one while disabled.
    const wxSize size(16, 16);
    for (const Toolbar& bar : ExpectedToolbars()) {
        // This second pass finds bars by name and tools by id, so a wrong order reported above
        // does not also confuse the icon checks.
        wxAuiToolBar* toolbar = frame->GetToolbar(bar.pane);
        ASSERT_TRUE(toolbar) << bar.pane;
        for (const Tool& tool : bar.tools) {
            if (tool.id < 0) {
                continue;
            }
            SCOPED_TRACE(tool.id);
            wxAuiToolBarItem* item = toolbar->FindTool(tool.id);
            ASSERT_TRUE(item);
            // Both bundles are rendered at the same size and compared by pixels, which shows
            // whether the pictures agree even when they are different objects.
            EXPECT_EQ(Pixels(item->GetBitmapBundle().GetBitmap(size)),
                      Pixels(LoadToolbarIcon(tool.icon, tool.art).GetBitmap(size)));
            if (tool.ownDisabledIcon) {
                const std::string disabled = Pixels(LoadDisabledToolbarIcon(tool.icon, tool.art).GetBitmap(size));
                EXPECT_EQ(Pixels(item->GetDisabledBitmapBundle().GetBitmap(size)), disabled);
                // If the disabled loader returned the enabled picture, the comparison before this
                // one could pass without proving anything; this line rules that out.
                EXPECT_NE(disabled, Pixels(LoadToolbarIcon(tool.icon, tool.art).GetBitmap(size)));
            }
        }
    }
}

TEST_F(CommandRecordTest, ShortcutBindings) {
    // Rows stand in the registry's own order. The same key may come twice with different owners
    // and scopes, as 90 does for viewer2d in scope 1 and viewer3d in scope 2.
    const std::vector<std::string> expected = {
        "90 | action 0 | viewer2d | scope 1 | policy 1 | priority 300",
        "90 | action 0 | viewer3d | scope 2 | policy 1 | priority 300",
        "80 | action 1 | cli | scope 3 | policy 1 | priority 200",
        "82 | action 2 | cli | scope 3 | policy 1 | priority 200",
        "70 | action 3 | cli | scope 3 | policy 1 | priority 200",
        "49 | action 4 | gui | scope 0 | policy 1 | priority 150",
        "50 | action 5 | gui | scope 0 | policy 1 | priority 150",
        "51 | action 6 | gui | scope 0 | policy 1 | priority 150",
        "52 | action 7 | gui | scope 0 | policy 1 | priority 150",
        "10001 | action 8 | viewer2d | scope 1 | policy 1 | priority 250",
        "10003 | action 9 | viewer2d | scope 1 | policy 1 | priority 250",
        "10007 | action 10 | viewer2d | scope 1 | policy 1 | priority 250",
        "10001 | action 8 | viewer3d | scope 2 | policy 1 | priority 250",
        "10003 | action 9 | viewer3d | scope 2 | policy 1 | priority 250",
        "10007 | action 10 | viewer3d | scope 2 | policy 1 | priority 250",
        "10005 | action 11 | viewer3d | scope 2 | policy 1 | priority 250",
    };
    std::vector<std::string> actual;
    for (const ShortcutBinding& row : ShortcutRegistry::GetBindings()) {
        std::ostringstream line;
        // Action and scope are written as the numbers behind their enumerators, so reordering
        // either enum changes this record even if no binding was touched.
        line << row.key << " | action " << static_cast<int>(row.action) << " | " << row.owner << " | scope "
             << static_cast<int>(row.scope) << " | policy " << row.textEntryPolicy << " | priority " << row.priority;
        actual.push_back(line.str());
    }
    EXPECT_EQ(Join(actual), Join(expected));
    // Validate() is asked separately because a list can match the record above and still be one
    // the registry itself reports on.
    EXPECT_TRUE(ShortcutRegistry::Validate().empty());
}
