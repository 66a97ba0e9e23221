// The symbol preview window and the generate flow, driven through their
// real widgets, with the dialogs answered through the asker seam.

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/weakref.h>
#include <wx/frame.h>
#include <wx/listbox.h>

#include "core/config/config_manager.h"
#include "core/panes/summary_counts.h"
#include "gui/symbols/fixture_symbols_flow.h"
#include "gui/symbols/symbol_flow_host.h"
#include "gui/symbols/symbol_preview_window.h"
#include "screen_read.h"
#include "symbol_view_samples.h"
#include "test_support.h"
#include "gui/viewer2d/viewer2d_panel.h"
#include "viewer3d/resources/model_path_resolver.h"

namespace fs = std::filesystem;

namespace {

// Answers each question at once from values the test has set, so no real dialog blocks the run,
// and records what it was asked. The choice is an index into the offered types, with -1 for
// cancelled. The records grow over the whole test, so checks count messages cumulatively.
struct RecordingAsker : FixtureSymbolAsker {
    struct Message {
        std::string title;
        std::string text;
        SymbolMessageIcon icon;
    };
    std::vector<Message> messages;
    int choice = 0;
    std::vector<std::string> offered;
    std::vector<std::string> proposedNames;
    std::optional<std::string> exportPath;

    void ShowMessage(wxWindow*, const std::string& title, const std::string& text, SymbolMessageIcon icon) override {
        messages.push_back({title, text, icon});
    }
    int ChooseFixtureType(wxWindow*, const std::vector<FixtureTypeEntry>& types) override {
        for (const FixtureTypeEntry& type : types)
            offered.push_back(type.displayText);
        return choice;
    }
    std::optional<std::string> AskSvgExportPath(wxWindow*, const std::string& proposed) override {
        proposedNames.push_back(proposed);
        return exportPath;
    }
};

class SymbolWindows : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = config.GetScene();
        asker = std::make_shared<RecordingAsker>();
        SetFixtureSymbolAsker(asker);
    }
    // The asker is taken out first. Destroying top-level windows is deferred, so the event loop
    // gets a turn to delete them before the scene is put back.
    void TearDown() override {
        SetFixtureSymbolAsker(nullptr);
        for (wxWindow* window : windows)
            window->Destroy();
        wxTheApp->Yield(true);
        config.GetScene() = saved_;
    }
    // The window is noted for TearDown, so a test must not let it close itself. The fixed client
    // size is what makes the pixel positions used in the tests fall into known cells.
    SymbolPreviewWindow* Preview(std::vector<TracedSymbolView> views) {
        auto* window = new SymbolPreviewWindow(nullptr, std::move(views), "F-1");
        windows.push_back(window);
        window->SetClientSize(1000, 760);
        return window;
    }

    ConfigManager& config = ConfigManager::Get();
    std::shared_ptr<RecordingAsker> asker;
    std::vector<wxWindow*> windows;
    MvrScene saved_;
};

TEST(SymbolPreviewLayout, CellsOfTheClientArea) {
    const std::vector<PreviewCell> cells = LayoutSymbolPreviewCells(1000, 760);
    ASSERT_EQ(cells.size(), 4u);
    // Three margins of 14 leave 1000 - 42 = 958, so each cell is 479 wide and the second column
    // starts at 14 + 479 + 14 = 507. Likewise 760 - 42 = 718 gives a height of 359 and a second
    // row at 387.
    const int expected[4][2] = {{14, 14}, {507, 14}, {14, 387}, {507, 387}};
    const SymbolViewSlot slots[] = {SymbolViewSlot::Front, SymbolViewSlot::Top, SymbolViewSlot::Left,
                                    SymbolViewSlot::Bottom};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cells[i].x, expected[i][0]);
        EXPECT_EQ(cells[i].y, expected[i][1]);
        EXPECT_EQ(cells[i].width, 479);
        EXPECT_EQ(cells[i].height, 359);
        EXPECT_EQ(cells[i].slot, slots[i]);
    }
    // Close to the smallest size: 45 - 42 = 3 pixels shared by two cells leaves 1 each, rounded
    // down.
    EXPECT_EQ(LayoutSymbolPreviewCells(45, 45)[0].width, 1);
    EXPECT_EQ(ProposedSymbolSvgName(SymbolViewSlot::Left), "fixture_symbol_left.svg");
}

TEST_F(SymbolWindows, TheContextMenuOffersWhatTheCellCanDo) {
    using symboltest::RectangleView;
    // Only the slot is set, so this view has nothing to draw, yet its cell can still be asked for
    // a menu.
    TracedSymbolView emptyTop;
    emptyTop.view = SymbolViewSlot::Top;
    SymbolPreviewWindow* window = Preview({RectangleView(SymbolViewSlot::Front, 0, 0, 400, 200), emptyTop});
    // A margin shows nothing.
    EXPECT_TRUE(window->ShowContextMenu(wxPoint(5, 5), false).empty());
    // A click on the margin is silent, unlike a click in a window that has no drawable view at
    // all, which gives a message.
    EXPECT_TRUE(asker->messages.empty());
    // The Front cell: export and apply.
    EXPECT_EQ(window->ShowContextMenu(wxPoint(100, 100), false),
              (std::vector<int>{kSymbolPreviewExportId, kSymbolPreviewApplyId}));
    // Opening the menu on a drawable cell also selects its view, and that selection is what the
    // export works on.
    EXPECT_EQ(window->GetSelectedView(), SymbolViewSlot::Front);
    // The Top cell has no drawable view: only apply, the choice stays.
    EXPECT_EQ(window->ShowContextMenu(wxPoint(600, 100), false), std::vector<int>{kSymbolPreviewApplyId});
    EXPECT_EQ(window->GetSelectedView(), SymbolViewSlot::Front);

    // Exporting proposes the view's name and writes the chosen file.
    testsupport::TempDir dir;
    asker->exportPath = (dir / "front.svg").string();
    wxCommandEvent event(wxEVT_MENU, kSymbolPreviewExportId);
    // The handler is called directly in place of a menu pick. The last click was on the empty Top
    // cell, so the proposed name shows that the export still uses the Front view.
    window->OnExportSvg(event);
    EXPECT_EQ(asker->proposedNames, std::vector<std::string>{"fixture_symbol_front.svg"});
    EXPECT_NE(testsupport::ReadFileBytes(dir / "front.svg").find("<svg"), std::string::npos);
    ASSERT_EQ(asker->messages.size(), 1u);
    EXPECT_EQ(asker->messages[0].text, "Symbol view exported successfully.");

    // Without any drawable view a cell click says so.
    SymbolPreviewWindow* empty = Preview({TracedSymbolView{}});
    EXPECT_TRUE(empty->ShowContextMenu(wxPoint(100, 100), false).empty());
    // The second message in all: the first is the one from the export above.
    ASSERT_EQ(asker->messages.size(), 2u);
    EXPECT_EQ(asker->messages[1].text, "No valid symbol views are available.");
}

TEST_F(SymbolWindows, ThePreviewDrawsTheViewsAtOneScale) {
    using symboltest::RectangleView;
    // The heights are equal and the widths 400 and 200, so at a common scale the Top rectangle
    // must come out half as wide as the Front one.
    SymbolPreviewWindow* window = Preview(
        {RectangleView(SymbolViewSlot::Front, 0, 0, 400, 100), RectangleView(SymbolViewSlot::Top, 0, 0, 200, 100)});
    window->Show();
    window->Raise();
    // The test reads real screen pixels, so the window needs time to be mapped and painted: 20
    // turns of 20 ms, about 0.4 seconds.
    for (int i = 0; i < 20; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(20);
    }
    // Forces any outstanding repaint now, before the screen is read.
    window->Update();
    wxTheApp->Yield(true);
    // The picture is taken from the client area's corner, so pixel positions in the image equal
    // client positions in the window.
    const wxPoint origin = window->ClientToScreen(wxPoint(0, 0));
    const wxImage image = testsupport::ReadScreen(wxRect(origin, wxSize(1000, 760)));
    ASSERT_TRUE(image.IsOk());
    // Grey fill across the middle row of each cell; the Top view half as wide.
    const auto greyRun = [&](int x0, int x1, int y) {
        // Gives the distance from the first to the last fill pixel in the row, both included, so
        // lines drawn across the fill don't shorten it. A row without fill gives 0. The end x1 is
        // not read.
        int first = -1, last = -1;
        for (int x = x0; x < x1; ++x) {
            if (image.GetRed(x, y) == 224 && image.GetGreen(x, y) == 224 && image.GetBlue(x, y) == 224) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        return first < 0 ? 0 : last - first + 1;
    };
    // Columns 14 to 493 and 507 to 986 are the two upper cells, each 479 wide; the row read is 14
    // + 24 + 161 = 199.
    const int frontWidth = greyRun(14, 493, 14 + 24 + 161);
    const int topWidth = greyRun(507, 986, 14 + 24 + 161);
    EXPECT_GT(frontWidth, 400);
    // Rounding to whole pixels is doubled along with the width, so a difference of 6 allows the
    // Top run to be 3 pixels off.
    EXPECT_NEAR(topWidth * 2, frontWidth, 6);
    // The page background between the cells.
    EXPECT_EQ(image.GetRed(500, 200), 248);
}

// Close and Escape both close the window; the button sits under the cells
// and shows on the screen.
TEST_F(SymbolWindows, ThePreviewClosesByItsButtonAndByEscape) {
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Close");
        // Not made through Preview(): this window is meant to destroy itself, and TearDown would
        // otherwise use a pointer to a deleted window.
        auto* window =
            new SymbolPreviewWindow(nullptr, {symboltest::RectangleView(SymbolViewSlot::Front, 0, 0, 40, 10)}, "F-1");
        window->SetClientSize(1000, 760);
        window->Show();
        for (int i = 0; i < 10; ++i) {
            wxTheApp->Yield(true);
            wxMilliSleep(20);
        }
        wxButton* close = window->GetCloseButton();
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->GetLabel(), "Close");
        const wxRect button = close->GetRect();
        // The last cell is in the lower row, so its bottom edge is the lowest of the cells.
        EXPECT_GT(button.GetTop(), window->LayoutCells().back().y + window->LayoutCells().back().height);
        EXPECT_LE(button.GetBottom(), 760);
        EXPECT_LT(button.GetWidth(), 300) << "the button keeps its own size";
        const wxImage image = testsupport::ReadScreen(wxRect(close->GetScreenPosition(), button.GetSize()));
        ASSERT_TRUE(image.IsOk());
        std::size_t differing = 0;
        for (int y = 0; y < image.GetHeight(); ++y) {
            for (int x = 0; x < image.GetWidth(); ++x) {
                // Counts pixels whose red or green isn't the page's 248. More than a quarter of
                // the button's area must differ, which a bare page background can't reach.
                differing += image.GetRed(x, y) != 248 || image.GetGreen(x, y) != 248 ? 1 : 0;
            }
        }
        EXPECT_GT(differing * 4, static_cast<std::size_t>(image.GetWidth() * image.GetHeight()))
            << "the button is drawn, not the page background";

        // The weak reference turns null when the window is deleted; a plain pointer would give no
        // sign of that and could not be tested afterwards.
        wxWeakRef<wxWindow> alive(window);
        if (escape) {
            // The key event goes straight to the window's handler, so the result doesn't depend on
            // which window has the keyboard focus.
            wxKeyEvent key(wxEVT_CHAR_HOOK);
            key.m_keyCode = WXK_ESCAPE;
            key.SetEventObject(window);
            window->GetEventHandler()->ProcessEvent(key);
        } else {
            // A command event travels up from the button to its parents, so it is handled just as
            // a real click would be, wherever the handler is bound.
            wxCommandEvent click(wxEVT_BUTTON, wxID_CLOSE);
            click.SetEventObject(close);
            close->GetEventHandler()->ProcessEvent(click);
        }
        // Closing deletes the window only from the event loop, so it gets up to five turns, ending
        // as soon as it is gone.
        for (int i = 0; i < 5 && alive; ++i) {
            wxTheApp->Yield(true);
        }
        EXPECT_FALSE(alive) << "the window is still open";
    }
}

TEST_F(SymbolWindows, TheFlowListsTypesAndEndsInItsMessages) {
    MvrScene& scene = config.GetScene();
    scene.Clear();
    // The numbers run from 10 to 21, so all have two digits and their text order equals their
    // number order; S-10 is the lowest.
    for (int i = 0; i < 12; ++i) {
        const std::string uuid = "S-" + std::to_string(10 + i);
        scene.fixtures[uuid].uuid = uuid;
        scene.fixtures[uuid].typeName = "Spot 600";
    }
    for (int i = 0; i < 3; ++i) {
        const std::string uuid = "U-" + std::to_string(i);
        // No type name and no GDTF reference: these three end up together as the unnamed type.
        scene.fixtures[uuid].uuid = uuid;
    }
    const std::vector<FixtureTypeEntry> types = BuildFixtureTypeList();
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0].displayText, "Spot 600 (12)");
    EXPECT_EQ(types[1].displayText, "Unnamed fixture (3)");
    EXPECT_EQ(FindLowestUuidFixture(scene.fixtures, types[0].keys), "S-10");

    wxFrame* parent = new wxFrame(nullptr, wxID_ANY, "parent");
    windows.push_back(parent);
    // No renderer: its message, after the choice.
    asker->choice = 0;
    // The first type is chosen, so the flow gets past the dialog and stops at the missing
    // renderer, with a message and no window.
    EXPECT_EQ(RunGenerateFixtureSymbols(parent, nullptr), nullptr);
    ASSERT_EQ(asker->messages.size(), 1u);
    EXPECT_EQ(asker->messages[0].text, "Could not prepare offscreen renderer.");
    EXPECT_EQ(asker->messages[0].title, "Generate Fixture Symbols");

    // The unnamed type without GDTF cannot be isolated.
    auto renderer = std::make_unique<Viewer2DOffscreenRenderer>(parent);
    // Now there is a renderer, so the flow reaches the search for an instance. The unnamed
    // fixtures have neither name nor file to match by, so none is found.
    asker->choice = 1;
    EXPECT_EQ(RunGenerateFixtureSymbols(parent, renderer.get()), nullptr);
    ASSERT_EQ(asker->messages.size(), 2u);
    EXPECT_EQ(asker->messages[1].text, "Could not isolate a fixture instance for this fixture type.");
    EXPECT_EQ(asker->messages[1].icon, SymbolMessageIcon::Error);
    // Cancelling ends silently.
    asker->choice = -1;
    EXPECT_EQ(RunGenerateFixtureSymbols(parent, renderer.get()), nullptr);
    EXPECT_EQ(asker->messages.size(), 2u);
    // The renderer was built on the parent frame, which TearDown destroys, so it is released
    // first.
    renderer.reset();

    // The choice dialog lists the texts and starts on the first.
    GenerateFixtureSymbolsDialog dialog(parent, types);
    ASSERT_NE(dialog.GetList(), nullptr);
    EXPECT_EQ(dialog.GetList()->GetCount(), 2u);
    EXPECT_EQ(std::string(dialog.GetList()->GetString(1).ToUTF8()), "Unnamed fixture (3)");
    EXPECT_EQ(dialog.GetSelection(), 0);
}

// A fixture whose GDTF gave no type name is listed and counted under the
// name the summary gives it, so both name and count a type alike.
TEST(SymbolFlowKeys, TypesAreNamedAndCountedAsTheSummaryDoes) {
    MvrScene scene;
    for (const char* uuid : {"C1", "C2", "C3"}) {
        scene.fixtures[uuid].uuid = uuid;
        scene.fixtures[uuid].typeName = "Cluster S2";
        scene.fixtures[uuid].gdtfSpec = "Cluster S2.gdtf";
    }
    scene.fixtures["C4"].uuid = "C4";
    // No type name here, so it comes from the file: the folder and the extension are dropped, also
    // when the extension is in capitals. What is left, "Cluster S2", joins the three named
    // fixtures and makes 4.
    scene.fixtures["C4"].gdtfSpec = "gdtf/Cluster S2.GDTF";
    scene.fixtures["R1"].uuid = "R1";
    scene.fixtures["R1"].gdtfSpec = "Robe Lighting@Robin Esprite.gdtf";
    scene.fixtures["N1"].uuid = "N1";
    const std::vector<FixtureTypeEntry> types = BuildFixtureTypeList(scene);
    std::vector<std::string> texts;
    for (const FixtureTypeEntry& type : types)
        texts.push_back(type.displayText);
    EXPECT_EQ(texts,
              (std::vector<std::string>{"Cluster S2 (4)", "Robe Lighting@Robin Esprite (1)", "Unnamed fixture (1)"}));
    // Looking up a name the summary doesn't have gives 0, so a type named differently there fails
    // the counts below.
    std::map<std::string, int> summary;
    for (const FixtureTypeSummaryRow& row : SummarizeFixtureTypes(scene, {}))
        summary[row.typeName] = row.count;
    EXPECT_EQ(summary["Cluster S2"], 4);
    EXPECT_EQ(summary["Robe Lighting@Robin Esprite"], 1);
}

TEST(SymbolFlowKeys, TheSmallestMatchingUuidWhateverTheOrder) {
    std::unordered_map<std::string, Fixture> fixtures;
    // The UUIDs are given out of order and the map has no order of its own. "AB" is the start of
    // "AB1" and "AB2", so it sorts before both.
    for (const char* uuid : {"AB2", "AB1", "AB", "ZZ"}) {
        fixtures[uuid].uuid = uuid;
        fixtures[uuid].typeName = std::string(uuid) == "ZZ" ? "Other" : "Spot";
    }
    EXPECT_EQ(FindLowestUuidFixture(fixtures, {"Spot"}), "AB");
    // Unnamed fixtures match through their GDTF file only.
    Fixture unnamed;
    unnamed.gdtfSpec = "types/a.gdtf";
    // The key is normalised with the same function that prepares model paths, so the test doesn't
    // depend on how separators or case are written in the key.
    EXPECT_TRUE(FixtureMatchesTypeKeys(unnamed, {NormalizeModelPath("types/a.gdtf")}));
    // A fixture with neither name nor file must not match even an empty key; otherwise the unnamed
    // type in the flow test above would find an instance.
    EXPECT_FALSE(FixtureMatchesTypeKeys(Fixture{}, {""}));
}

}  // namespace
