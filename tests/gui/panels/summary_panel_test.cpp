// The summary pane under Xvfb: counts per fixture type, hoist type, truss
// model and object name; hiding a fixture type (red rows, tooltip, the
// stored JSON set, also read back from the screen), recolouring a type with
// one undo step, the two column layouts and the pane caption; what it tells
// the other views, and the kind and rows it takes from the notice.

#include "gui/panels/summary_panel.h"

#include <set>

#include <wx/aui/framemanager.h>

#include "core/base/path_utils.h"
#include "core/config/fixture_visibility.h"
#include "core/tables/fixture_table_rows.h"
#include "gui/tables/colorful_store.h"
#include "gui/tables/fixture_table_panel.h"
#include "mvr/import/mvr_importer.h"
#include "raw_zip_writer.h"
#include "test_support.h"
#include "tests/gui/panels/pane_test_support.h"

using namespace panetest;

namespace {

// Checks the summary pane by filling the shared scene, asking for one kind of item and reading the
// rows back from the list's store. The fixture kind has four columns with a visibility box and a
// colour swatch, the other kinds only count and type, and the helpers that look up a fixture type
// need the four-column layout. Hiding a type goes into the settings, while recolouring changes the
// fixtures and the undo history; both are called through the pane's own handlers. The caption
// tests use DockedSummary, since a caption exists only inside a pane manager.
class SummaryPanelTest : public PaneTest {
protected:
    SummaryPanel* panel = nullptr;
    int nextUuid = 0;

    // Leaves the list empty: rows appear only once a test asks for a kind.
    void ShowPanel() {
        panel = new SummaryPanel(frame, nullptr, nullptr);
        Show(panel, 500);
    }
    wxDataViewListCtrl* List() const { return panel->GetList(); }
    ColorfulDataViewListStore* Store() const { return panel->GetStore(); }
    // Gives each row as "count type", such as "3 Spot"; an item without a name gives "1 " with the
    // blank kept. In the fixture layout the visibility box takes column 0, which moves both texts
    // one column to the right.
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        const bool counts = panel->IsCountLayout();
        for (unsigned int r = 0; r < Store()->GetItemCount(); ++r) {
            rows.push_back(counts ? Store()->GetCellText(r, 0) + " " + Store()->GetCellText(r, 1)
                                  : Store()->GetCellText(r, 1) + " " + Store()->GetCellText(r, 2));
        }
        return rows;
    }
    // Gives -1 for a type that is not listed.
    int RowOfType(const std::string& type) const {
        for (unsigned int r = 0; r < Store()->GetItemCount(); ++r) {
            if (Store()->GetCellText(r, SummaryPanel::kFixtureType) == type)
                return static_cast<int>(r);
        }
        return -1;
    }
    // Reads the attribute of the whole row, since a hidden type is marked across all its cells.
    bool RowIsRed(int r) const {
        const wxDataViewItemAttr* attr = Store()->FindRowAttr(static_cast<unsigned int>(r));
        return attr && attr->HasColour() && attr->GetColour() == *wxRED;
    }
    void AddFixture(const std::string& type, const std::string& colour = "") {
        Fixture f;
        f.uuid = "f" + std::to_string(++nextUuid);
        f.typeName = type;
        f.color = colour;
        config.GetScene().fixtures[f.uuid] = f;
    }
    // Sets the box and calls the handler as a click would. The type must have a row, because the
    // -1 for a missing one would become a huge unsigned index.
    void SetVisible(const std::string& type, bool visible) {
        ChangeValue(panel, &SummaryPanel::OnVisibleToggled, List(), static_cast<unsigned int>(RowOfType(type)),
                    SummaryPanel::kVisible, wxVariant(visible));
    }
};

// A summary panel docked in a pane manager of its own frame.
struct DockedSummary {
    // The order of the members matters: the manager and the panel are both built on the host
    // frame, so it has to come first.
    wxFrame* host = new wxFrame(nullptr, wxID_ANY, "docked", wxDefaultPosition, wxSize(600, 400));
    wxAuiManager manager{host};
    SummaryPanel* panel = new SummaryPanel(host, nullptr, nullptr);
    DockedSummary() {
        manager.AddPane(panel, wxAuiPaneInfo().Name("SummaryPanel").Caption("Summary").Right());
        manager.Update();
        host->Show();
    }
    // The manager hooks itself into the frame's event handling, so it must let go before the frame
    // is destroyed.
    ~DockedSummary() {
        manager.UnInit();
        host->Destroy();
    }
    std::string Caption() { return Utf8(manager.GetPane("SummaryPanel").caption); }
};

}  // namespace

TEST_F(SummaryPanelTest, CountsOfEachKind) {
    ShowPanel();
    EXPECT_TRUE(panel->IsCountLayout());
    EXPECT_EQ(Store()->GetItemCount(), 0u);  // nothing until a kind is asked for
    panel->ShowFixtureSummary();
    // An empty scene gives no rows in the fixture layout either, rather than a row with a count of
    // zero.
    EXPECT_EQ(Store()->GetItemCount(), 0u);

    AddFixture("Spot");
    AddFixture("Spot", "#204060");
    AddFixture("Spot");
    AddFixture("");
    AddFixture("Beam");
    // Only the first hoist gets a function; the other two are to be counted together under the
    // fallback name "Hoist".
    Support chain, plain, other;
    chain.uuid = "h1";
    chain.function = "Chain";
    plain.uuid = "h2";
    other.uuid = "h3";
    config.GetScene().supports = {{"h1", chain}, {"h2", plain}, {"h3", other}};
    Truss a, b, c;
    // The second truss keeps an empty model, which must give a row of its own instead of being
    // dropped.
    a.model = "F34";
    c.model = "F34";
    config.GetScene().trusses = {{"t1", a}, {"t2", b}, {"t3", c}};
    SceneObject screen;
    screen.name = "Screen";
    config.GetScene().sceneObjects = {{"o1", screen}};

    panel->ShowFixtureSummary();
    EXPECT_FALSE(panel->IsCountLayout());
    ASSERT_EQ(List()->GetColumnCount(), 4u);
    const char* titles[] = {"Visible", "Count", "Type", "Color"};
    for (unsigned int column = 0; column < 4; ++column) {
        EXPECT_EQ(Utf8(List()->GetColumn(column)->GetTitle()), titles[column]);
    }
    // Rows are sorted by type, and the empty name comes first.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1 ", "1 Beam", "3 Spot"}));
    // Only one of the three Spots has a colour, and the swatch must show that one although the
    // first Spot added has none. Pixel (8, 8) is read as a point inside the swatch.
    const wxImage swatch = SwatchOf(List(), static_cast<unsigned int>(RowOfType("Spot")), SummaryPanel::kColor);
    EXPECT_EQ(wxColour(swatch.GetRed(8, 8), swatch.GetGreen(8, 8), swatch.GetBlue(8, 8)), wxColour(0x20, 0x40, 0x60));
    const wxImage grey = SwatchOf(List(), static_cast<unsigned int>(RowOfType("Beam")), SummaryPanel::kColor);
    // A type in which no fixture has a colour gets a mid-grey swatch.
    EXPECT_EQ(wxColour(grey.GetRed(8, 8), grey.GetGreen(8, 8), grey.GetBlue(8, 8)), wxColour(128, 128, 128));
    EXPECT_TRUE(List()->GetToggleValue(0, SummaryPanel::kVisible));

    panel->ShowHoistSummary();
    EXPECT_TRUE(panel->IsCountLayout());
    ASSERT_EQ(List()->GetColumnCount(), 2u);
    EXPECT_EQ(Utf8(List()->GetColumn(0)->GetTitle()), "Count");
    EXPECT_EQ(Utf8(List()->GetColumn(1)->GetTitle()), "Type");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1 Chain", "2 Hoist"}));
    panel->ShowTrussSummary();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1 ", "2 F34"}));
    panel->ShowObjectSummary();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1 Screen"}));
    // Choosing by item kind must end in the same call as asking for the fixtures directly, which
    // the last entry of the call log below confirms.
    panel->ShowSummary(SceneItemKind::Fixture);
    EXPECT_EQ(Rows().size(), 3u);
    // The log also holds the first call, made while the scene was still empty.
    EXPECT_EQ(panel->calls.calls,
              (std::vector<std::string>{"ShowFixtureSummary", "ShowFixtureSummary", "ShowHoistSummary",
                                        "ShowTrussSummary", "ShowObjectSummary", "ShowFixtureSummary"}));
}

// An MVR file whose package lacks a fixture's GDTF gives that fixture no type
// name: the summary lists it under its GDTF file, as the fixtures table
// names it, and hiding or recolouring that row reaches those fixtures.
TEST_F(SummaryPanelTest, FixturesWithAMissingGdtfAreListedByTheirFile) {
    testsupport::TempDir work;
    // Temporary files made during the import go into the test's own directory. Declared after it,
    // the variable is put back before the directory is removed.
    testsupport::ScopedEnv tmp{"TMPDIR", PathToUtf8String(work.path())};
    auto fixture = [](const std::string& uuid, const std::string& spec) {
        return "<Fixture uuid=\"" + uuid + "\" name=\"Unit " + uuid.substr(0, 1) + "\"><GDTFSpec>" + spec +
               "</GDTFSpec><GDTFMode>Mode 1</GDTFMode><FixtureID>1</FixtureID></Fixture>";
    };
    const std::string robe = "Robe Lighting@Robin Spiider.gdtf";
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GeneralSceneDescription verMajor=\"1\" verMinor=\"6\"><Scene>"
        "<Layers><Layer name=\"Rig\" uuid=\"7A1B2C3D-0000-4000-8000-000000000001\"><ChildList>" +
        fixture("11111111-0000-4000-8000-000000000001", robe) + fixture("22222222-0000-4000-8000-000000000002", robe) +
        fixture("33333333-0000-4000-8000-000000000003", "wash/Acme@Wash.GDTF") +
        "</ChildList></Layer></Layers></Scene></GeneralSceneDescription>\n";
    const std::filesystem::path file = work / "missing.mvr";
    // The package holds the scene description alone, so neither GDTF file can be found in it.
    ASSERT_TRUE(testsupport::WriteRawZip(file, {{"GeneralSceneDescription.xml", xml, true}}));
    ASSERT_TRUE(MvrImporter::ImportFromFile(PathToUtf8String(file), false, false));
    ASSERT_EQ(config.GetScene().fixtures.size(), 3u);
    // The rest of the test means something only while the type names are empty; a name filled in
    // by the import would bypass the fallback to the file.
    for (const auto& [uuid, imported] : config.GetScene().fixtures)
        ASSERT_EQ(imported.typeName, "") << "the GDTF was found after all";

    // Built after the import and placed beside the summary, so both panes name the same fixtures.
    auto* table = new FixtureTablePanel(frame, nullptr);
    row->Add(table, 1, wxEXPAND);
    ShowPanel();
    panel->ShowFixtureSummary();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1 Acme@Wash", "2 Robe Lighting@Robin Spiider"}));
    // The table's Type cells read as the summary's types.
    std::set<std::string> tableTypes;
    for (unsigned int r = 0; r < table->GetStore()->GetItemCount(); ++r)
        tableTypes.insert(table->GetStore()->GetCellText(r, fixture_table::kType));
    EXPECT_EQ(tableTypes, (std::set<std::string>{"Robe Lighting@Robin Spiider", "Acme@Wash"}));

    SetVisible("Robe Lighting@Robin Spiider", false);
    EXPECT_TRUE(RowIsRed(RowOfType("Robe Lighting@Robin Spiider")));
    // Comparing two truths checks both sides at once: the two fixtures of the hidden file must be
    // invisible and the third must still be visible.
    for (const auto& [uuid, imported] : config.GetScene().fixtures)
        EXPECT_EQ(IsFixtureVisibleByType(config, imported), imported.gdtfSpec != robe) << imported.gdtfSpec;
    SetVisible("Robe Lighting@Robin Spiider", true);

    responder.AnswerWith(PickColour(wxColour(0x12, 0x34, 0x56)));
    ItemEvent(panel, &SummaryPanel::OnItemActivated, wxEVT_DATAVIEW_ITEM_ACTIVATED, List(), RowOfType("Acme@Wash"),
              SummaryPanel::kColor);
    // Again both ways: the Acme fixture must have the new colour, and the other two must not.
    for (const auto& [uuid, imported] : config.GetScene().fixtures)
        EXPECT_EQ(imported.color == "#123456", imported.gdtfSpec != robe) << imported.gdtfSpec;
}

TEST_F(SummaryPanelTest, SwitchingKindsRebuildsTheColumnsOnlyWhenTheLayoutChanges) {
    ShowPanel();
    // The new pane starts with the two-column layout, which is the first build.
    EXPECT_EQ(panel->GetColumnBuilds(), 1);
    panel->ShowHoistSummary();
    // Hoists use the layout already there, so only the rows change.
    EXPECT_EQ(panel->GetColumnBuilds(), 1);
    panel->ShowFixtureSummary();
    EXPECT_EQ(panel->GetColumnBuilds(), 2);
    wxDataViewColumn* first = List()->GetColumn(0);
    panel->ShowFixtureSummary();
    EXPECT_EQ(panel->GetColumnBuilds(), 2);
    // The same column object is still in place, so the columns were not silently thrown away and
    // made again.
    EXPECT_EQ(List()->GetColumn(0), first);
    panel->ShowTrussSummary();
    panel->ShowObjectSummary();
    // One rebuild leads back to two columns for the trusses, and the objects reuse it.
    EXPECT_EQ(panel->GetColumnBuilds(), 3);
}

TEST_F(SummaryPanelTest, HidingATypeStoresItPaintsItRedAndTellsTheViews) {
    AddFixture("Spot");
    AddFixture("Beam");
    AddFixture("Wash");
    ShowPanel();
    panel->ShowFixtureSummary();
    // Anything told during the setup is delivered and dropped, so that OneNotice below counts the
    // two edits alone.
    Deliver();
    views.Take();

    SetVisible("Spot", false);
    SetVisible("Beam", false);
    // The names are stored sorted, not in the order of hiding: Spot was hidden first but stands
    // second.
    EXPECT_EQ(config.GetValue("view_hidden_fixture_types").value_or(""), R"(["Beam","Spot"])");
    EXPECT_TRUE(RowIsRed(RowOfType("Spot")));
    EXPECT_TRUE(RowIsRed(RowOfType("Beam")));
    EXPECT_FALSE(RowIsRed(RowOfType("Wash")));
    // What the views show of the fixtures changed: one notice for the turn,
    // from the pane.
    const scene_views::SceneNotice told = OneNotice();
    // Both edits fell into the same turn and are merged into a single notice.
    EXPECT_EQ(told.changes, scene_views::kFixturesChanged);
    EXPECT_TRUE(told.CameFrom(panel));
    // The mark must also survive the delivery of the pane's own notice.
    EXPECT_TRUE(RowIsRed(RowOfType("Spot")));
    // Hiding is a view setting and leaves no undo step.
    EXPECT_EQ(UndoSteps(), 0u);
    // Lets the list settle its layout, since the hover below depends on the cell rectangles.
    shelltest::Pump(5);

    // The hidden type explains itself on hover; the others do not.
    auto tooltipOver = [&](const std::string& type) {
        const wxRect rect =
            List()->GetItemRect(List()->RowToItem(RowOfType(type)), List()->GetColumn(SummaryPanel::kFixtureType));
        panel->UpdateTooltipAt(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
        return panel->GetTooltipText();
    };
    EXPECT_EQ(tooltipOver("Spot"), "Fixture type hidden: not rendered in 2D/3D viewers.");
    // Asked between the two hidden types, so Beam's text below cannot be a leftover from Spot.
    EXPECT_EQ(tooltipOver("Wash"), "");
    EXPECT_EQ(tooltipOver("Beam"), "Fixture type hidden: not rendered in 2D/3D viewers.");
    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    panel->OnMouseLeave(leave);
    EXPECT_EQ(panel->GetTooltipText(), "");

    // The red type name is on the screen.
    int red = 0;
    // The redraw may come late, so the cell is grabbed again until some red shows; 40 is the
    // allowed distance per colour channel.
    shelltest::PumpUntil([&] {
        frame->Raise();
        List()->Refresh();
        red = CountColour(GrabCell(List(), RowOfType("Spot"), SummaryPanel::kFixtureType), *wxRED, 40);
        return red > 0;
    });
    EXPECT_GT(red, 0);
    EXPECT_EQ(CountColour(GrabCell(List(), RowOfType("Wash"), SummaryPanel::kFixtureType), *wxRED, 40), 0);

    // Showing it again; a rebuild keeps the marks from the setting.
    SetVisible("Spot", true);
    EXPECT_EQ(config.GetValue("view_hidden_fixture_types").value_or(""), R"(["Beam"])");
    EXPECT_FALSE(RowIsRed(RowOfType("Spot")));
    panel->ShowFixtureSummary();
    EXPECT_TRUE(RowIsRed(RowOfType("Beam")));
    // The box is rebuilt from the setting as well, so it has to agree with the red row.
    EXPECT_FALSE(List()->GetToggleValue(static_cast<unsigned int>(RowOfType("Beam")), SummaryPanel::kVisible));

    // A setting that is no JSON hides nothing.
    config.SetValue("view_hidden_fixture_types", "Beam");
    panel->ShowFixtureSummary();
    // The stored text equals the type's name, but it is a bare word and not a JSON list, so it
    // must not match.
    EXPECT_FALSE(RowIsRed(RowOfType("Beam")));
    EXPECT_TRUE(List()->GetToggleValue(static_cast<unsigned int>(RowOfType("Beam")), SummaryPanel::kVisible));

    // In the two-column layout a value change is ignored.
    panel->ShowHoistSummary();
    // Column 0 is the visibility box in the fixture layout but the count here, so the column
    // number alone cannot decide; the event also carries no item.
    wxDataViewEvent stray(wxEVT_DATAVIEW_ITEM_VALUE_CHANGED, List(), List()->GetColumn(0), wxDataViewItem());
    panel->OnVisibleToggled(stray);
    // The unreadable text is still there, which shows that the stray event wrote nothing.
    EXPECT_EQ(config.GetValue("view_hidden_fixture_types").value_or(""), "Beam");
}

TEST_F(SummaryPanelTest, RecolouringATypeIsOneUndoStep) {
    AddFixture("Spot");
    AddFixture("Spot", "#102030");
    AddFixture("Spot");
    AddFixture("Wash", "#FFFFFF");
    ShowPanel();
    panel->ShowFixtureSummary();
    // A full copy of the scene, so the later comparisons also notice changes outside the colours.
    const MvrScene original = config.GetScene();

    // Another column or Cancel does nothing.
    ItemEvent(panel, &SummaryPanel::OnItemActivated, wxEVT_DATAVIEW_ITEM_ACTIVATED, List(), RowOfType("Spot"),
              SummaryPanel::kFixtureType);
    EXPECT_TRUE(responder.shown.empty());
    ItemEvent(panel, &SummaryPanel::OnItemActivated, wxEVT_DATAVIEW_ITEM_ACTIVATED, List(), RowOfType("Spot"),
              SummaryPanel::kColor);
    // The dialog did come up this time, and cancelling it must leave the scene equal to the copy.
    EXPECT_EQ(responder.shown.size(), 1u);
    EXPECT_EQ(config.GetScene(), original);

    wxColour preset;
    // The blue part 0x0C is below 16, so the stored text needs its leading zero: "#AABB0C".
    responder.AnswerWith(PickColour(wxColour(0xAA, 0xBB, 0x0C), &preset));
    ItemEvent(panel, &SummaryPanel::OnItemActivated, wxEVT_DATAVIEW_ITEM_ACTIVATED, List(), RowOfType("Spot"),
              SummaryPanel::kColor);
    // The dialog opens with the type's existing colour, taken from the one Spot that has it.
    EXPECT_EQ(preset, wxColour(0x10, 0x20, 0x30));
    int recoloured = 0;
    for (const auto& [uuid, fixture] : config.GetScene().fixtures) {
        if (fixture.typeName == "Spot") {
            // Covers the two Spots that had no colour before as well as the one that did.
            EXPECT_EQ(fixture.color, "#AABB0C");
            ++recoloured;
        } else {
            EXPECT_EQ(fixture.color, "#FFFFFF");
        }
    }
    EXPECT_EQ(recoloured, 3);
    // Three fixtures changed, but they must come back with a single undo.
    EXPECT_EQ(UndoSteps(), 1u);
    EXPECT_EQ(config.GetHistory().UndoCount(), 1u);
    const scene_views::SceneNotice told = OneNotice();
    EXPECT_EQ(told.changes, scene_views::kFixturesChanged);
    EXPECT_TRUE(told.CameFrom(panel));
    const wxImage swatch = SwatchOf(List(), static_cast<unsigned int>(RowOfType("Spot")), SummaryPanel::kColor);
    EXPECT_EQ(wxColour(swatch.GetRed(8, 8), swatch.GetGreen(8, 8), swatch.GetBlue(8, 8)), wxColour(0xAA, 0xBB, 0x0C));
    // Undo returns the description of the step it took back.
    EXPECT_EQ(config.Undo(), "change fixture type color in project from summary");
    // Each fixture gets its own old value again, including the empty ones, not one colour for the
    // whole type.
    EXPECT_EQ(config.GetScene(), original);
}

TEST_F(SummaryPanelTest, TheCaptionNamesTheKindShown) {
    {  // docked in a pane manager
        // The block ends the docked pane and its frame before the plain pane below is made.
        DockedSummary dock;
        wxAuiManager& manager = dock.manager;
        SummaryPanel* docked = dock.panel;
        // An empty scene still names the kind.
        docked->ShowFixtureSummary();
        EXPECT_EQ(Utf8(manager.GetPane("SummaryPanel").caption), "Summary - Fixtures");
        docked->ShowHoistSummary();
        EXPECT_EQ(Utf8(manager.GetPane("SummaryPanel").caption), "Summary - Hoists");
        docked->ShowTrussSummary();
        EXPECT_EQ(Utf8(manager.GetPane("SummaryPanel").caption), "Summary - Trusses");
        docked->ShowObjectSummary();
        EXPECT_EQ(Utf8(manager.GetPane("SummaryPanel").caption), "Summary - Objects");
        // An empty caption drops the kind and the dash and leaves the base title.
        docked->SetCaption("");
        EXPECT_EQ(Utf8(manager.GetPane("SummaryPanel").caption), "Summary");
    }

    // Without a pane manager only the rows are rebuilt.
    ShowPanel();
    AddFixture("Spot");
    // The test's frame has no pane manager, so there is no caption to set, and the call must cope
    // with that.
    panel->ShowFixtureSummary();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1 Spot"}));
}

// Loading a docking perspective puts back the caption it was saved with; the
// next summary names its kind again.
TEST_F(SummaryPanelTest, TheCaptionIsSetAgainAfterAPerspectivePutBackAnother) {
    DockedSummary docked;
    docked.panel->ShowHoistSummary();
    // The saved text includes the caption of this moment, "Summary - Hoists".
    const wxString saved = docked.manager.SavePerspective();
    docked.panel->ShowFixtureSummary();
    ASSERT_EQ(docked.Caption(), "Summary - Fixtures");
    // This changes the caption behind the panel's back: the panel last set Fixtures, but the pane
    // now says Hoists.
    docked.manager.LoadPerspective(saved, true);
    ASSERT_EQ(docked.Caption(), "Summary - Hoists");
    // Fixtures is also the kind the panel showed last, so remembering that kind alone would
    // wrongly skip the update; the pane's present caption has to count.
    docked.panel->ShowFixtureSummary();
    EXPECT_EQ(docked.Caption(), "Summary - Fixtures");
    // Asked again for the kind it names, the caption stays.
    docked.panel->ShowFixtureSummary();
    EXPECT_EQ(docked.Caption(), "Summary - Fixtures");
}
