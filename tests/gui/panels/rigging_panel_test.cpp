// The rigging pane under Xvfb: rows per hanging position with their totals
// and rounding, red cells with their tooltips (also read back from the
// screen), and typed extra weights stored in the project settings with the
// question about the hoist loads.

#include "gui/panels/rigging_panel.h"

#include "core/scene/rigging.h"
#include "gui/tables/colorful_store.h"
#include "tests/gui/panels/pane_test_support.h"

using namespace panetest;

namespace {

// Checks the rigging pane by filling the shared scene and settings, showing the pane and reading
// its cells, marks and tooltips back. ShowPanel builds the pane and runs the first refresh, so
// what a test stores before it is in the first rows, and later additions are followed by another
// RefreshData. Edits go through Type, which writes the cell, calls the pane's handler and then
// delivers pending notices, so a test can look at setting, dialogs and notices straight
// afterwards. Rows are found by position name, since their order depends on the whole set of
// positions.
class RiggingPanelTest : public PaneTest {
protected:
    RiggingPanel* panel = nullptr;
    int nextUuid = 0;

    void ShowPanel() {
        panel = new RiggingPanel(frame);
        RiggingPanel::SetInstance(panel);
        Show(panel, 1300);
        panel->RefreshData();
        shelltest::Pump(5);
    }
    // The registered instance is cleared first, because the base class destroys the frame and the
    // panel goes with it as its child; the static pointer must not outlive it.
    void TearDown() override {
        RiggingPanel::SetInstance(nullptr);
        PaneTest::TearDown();
    }
    wxDataViewListCtrl* List() const { return panel->GetList(); }
    ColorfulDataViewListStore* Store() const { return panel->GetStore(); }
    std::string Cell(int rowIndex, unsigned int column) const {
        return Store()->GetCellText(static_cast<unsigned int>(rowIndex), column);
    }
    // Matches the exact text, case included. A position without a row gives -1, which Cell and Red
    // would turn into a huge unsigned index, so check it where a row may be absent.
    int RowOf(const std::string& position) const {
        const auto& rows = panel->GetRowPositions();
        const auto it = std::find(rows.begin(), rows.end(), position);
        return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
    }
    // Looks at the attribute of the single cell, not of the row; a cell without an attribute
    // counts as not red.
    bool Red(int rowIndex, unsigned int column) const {
        const wxDataViewItemAttr* attr = Store()->FindCellAttr(static_cast<unsigned int>(rowIndex), column);
        return attr && attr->HasColour() && attr->GetColour() == *wxRED;
    }
    // Fixtures and hoists draw from one counter, so no id repeats within a test: the first is
    // "u1", the next "u2".
    std::string NextUuid() { return "u" + std::to_string(++nextUuid); }
    // The weight is in kilograms whatever unit the pane shows. Zero stands for a missing weight.
    void AddFixture(const std::string& position, float kg) {
        Fixture f;
        f.uuid = NextUuid();
        f.positionName = position;
        f.weightKg = kg;
        config.GetScene().fixtures[f.uuid] = f;
    }
    void AddHoist(const std::string& position, float kg) {
        Support s;
        s.uuid = NextUuid();
        s.positionName = position;
        s.weightKg = kg;
        config.GetScene().supports[s.uuid] = s;
    }
    // Types a text into a row's Extra Weight cell and lets the pane take it up.
    void Type(const std::string& position, const std::string& text) {
        const int rowIndex = RowOf(position);
        // A failed assertion here leaves only this helper; the calling test runs on.
        ASSERT_GE(rowIndex, 0) << position;
        ChangeValue(panel, &RiggingPanel::OnValueChanged, List(), static_cast<unsigned int>(rowIndex),
                    RiggingPanel::kExtraWeight, wxVariant(wxString::FromUTF8(text)));
        // Events queued by the edit get their turn before the notices are flushed, so views.Take()
        // after this call holds what the edit told.
        shelltest::Pump(3);
        Deliver();
    }
    // The fallback text tells a setting that was never stored from one stored as an empty string.
    std::string Setting() const { return config.GetValue(kRiggingExtraWeightsSetting).value_or("(none)"); }
    // Hovers over the middle of the cell by calling the pane directly, without a real pointer. The
    // rectangle comes from the list's layout, so the pane must be shown first.
    std::string TooltipOver(int rowIndex, unsigned int column) {
        const wxRect rect = List()->GetItemRect(List()->RowToItem(rowIndex), List()->GetColumn(column));
        panel->UpdateTooltipAt(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
        return panel->GetTooltipText();
    }
};

}  // namespace

TEST_F(RiggingPanelTest, RowsPerPositionWithTotalsAndRounding) {
    config.SetValue(kRiggingExtraWeightsSetting, R"({"LX9":{"source":"manual","valueKg":50.0}})");
    ShowPanel();
    EXPECT_EQ(Store()->GetItemCount(), 0u);  // stored extra weights make no rows
    ASSERT_EQ(List()->GetColumnCount(), 10u);
    const char* titles[] = {"Position",
                            "Fixtures",
                            "Trusses",
                            "Hoists",
                            "Fixture Weight (kg)",
                            "Truss Weight (kg)",
                            "Hoists Weight (kg)",
                            "Extra Weight (kg)",
                            "Total Weight (kg)",
                            "Rounded Total Weight +5% (kg)"};
    for (unsigned int c = 0; c < 10; ++c) {
        EXPECT_EQ(Utf8(List()->GetColumn(c)->GetTitle()), titles[c]);
    }

    AddFixture("A", 100.0f);
    AddFixture("B", 60.0f);
    AddHoist("B", 41.0f);
    // A fixture without a position name is expected in the row "Unassigned".
    AddFixture("", 5.0f);
    // Names that differ only in case stay two separate positions.
    AddFixture("lx1", 1.0f);
    AddFixture("LX1", 2.0f);
    AddFixture("Z", 10.0f);
    // The negative extra weight cancels the 10 kg hung at Z, which gives a total of exactly zero.
    config.SetValue(kRiggingExtraWeightsSetting,
                    R"({"Z":{"source":"manual","valueKg":-10.0},"LX9":{"source":"manual","valueKg":50.0}})");
    panel->RefreshData();
    // The order is by character code, so capitals come before small letters and "lx1" ends up
    // after "Z". LX9 has an extra weight but nothing hung there, so it has no row.
    EXPECT_EQ(panel->GetRowPositions(), (std::vector<std::string>{"A", "B", "LX1", "Unassigned", "Z", "lx1"}));
    struct Case {
        const char* position;
        const char* fixtures;
        const char* hoists;
        const char* total;
        const char* rounded;
    };
    // The rounded total is the total plus 5%, taken up to a multiple of five: 100 gives 105 and
    // stays, 60 + 41 = 101 gives 106.05 and becomes 110, 5 gives 5.25 and becomes 10.
    const Case cases[] = {{"A", "1", "0", "100.00", "105.00"},
                          {"B", "1", "1", "101.00", "110.00"},
                          {"Z", "1", "0", "0.00", "0.00"},
                          {"Unassigned", "1", "0", "5.00", "10.00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        const int r = RowOf(c.position);
        ASSERT_GE(r, 0);
        EXPECT_EQ(Cell(r, RiggingPanel::kPosition), c.position);
        EXPECT_EQ(Cell(r, RiggingPanel::kFixtures), c.fixtures);
        EXPECT_EQ(Cell(r, RiggingPanel::kTrusses), "0");
        EXPECT_EQ(Cell(r, RiggingPanel::kHoists), c.hoists);
        EXPECT_EQ(Cell(r, RiggingPanel::kTotalWeight), c.total);
        EXPECT_EQ(Cell(r, RiggingPanel::kRoundedWeight), c.rounded);
    }
    EXPECT_EQ(Cell(RowOf("B"), RiggingPanel::kHoistWeight), "41.00");
    EXPECT_EQ(Cell(RowOf("Z"), RiggingPanel::kExtraWeight), "-10.00");

    // The weight unit shows at the next refresh.
    config.SetValue("ui_weight_unit_system", "imperial");
    panel->RefreshData();
    EXPECT_EQ(Utf8(List()->GetColumn(4)->GetTitle()), "Fixture Weight (lb)");
    EXPECT_EQ(Utf8(List()->GetColumn(9)->GetTitle()), "Rounded Total Weight +5% (lb)");
    EXPECT_EQ(Utf8(List()->GetColumn(0)->GetTitle()), "Position");
    // 100 kg times 2.20462 is 220.46 lb; the scene itself still holds kilograms.
    EXPECT_EQ(Cell(RowOf("A"), RiggingPanel::kFixtureWeight), "220.46");
}

TEST_F(RiggingPanelTest, MissingWeightsPaintRedCellsThatExplainThemselves) {
    AddFixture("LX1", 0.0f);
    // The second fixture has a weight, so the position's sum is not zero; the one missing weight
    // must still mark the cell.
    AddFixture("LX1", 20.0f);
    AddHoist("LX2", 0.0f);
    AddFixture("LX3", 20.0f);
    // Here the value itself is present, and the source alone asks for the mark.
    config.SetValue(kRiggingExtraWeightsSetting, R"({"LX3":{"source":"auto_unvalidated","valueKg":12.0}})");
    ShowPanel();
    struct Case {
        const char* position;
        std::vector<unsigned int> red;
    };
    // Columns 4, 6 and 7 are the fixture, hoist and extra weights. Each doubtful part also marks
    // the total (8) and the rounded total (9) built from it.
    const Case cases[] = {{"LX1", {4, 8, 9}}, {"LX2", {6, 8, 9}}, {"LX3", {7, 8, 9}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        const int r = RowOf(c.position);
        // Going through all ten columns also catches a cell that is red without a reason.
        for (unsigned int column = 0; column < 10; ++column) {
            const bool expected = std::find(c.red.begin(), c.red.end(), column) != c.red.end();
            EXPECT_EQ(Red(r, column), expected) << column;
        }
    }
    const int lx1 = RowOf("LX1");
    EXPECT_EQ(TooltipOver(lx1, 4), "Fixture weight includes zero or missing values in this position.");
    EXPECT_EQ(TooltipOver(lx1, 8),
              "Total weight includes values that need attention (missing weights or pending validation).");
    EXPECT_EQ(TooltipOver(lx1, 9),
              "Total weight includes values that need attention (missing weights or pending validation).");
    // The text must reach the list control itself, not just the pane's own record of it.
    EXPECT_EQ(Utf8(List()->GetToolTipText()),
              "Total weight includes values that need attention (missing weights or pending validation).");
    // Moving from a red cell to a plain one has to clear the text left by the red one.
    EXPECT_EQ(TooltipOver(lx1, 5), "");
    EXPECT_EQ(TooltipOver(RowOf("LX2"), 6), "Hoist weight includes zero or missing values in this position.");
    EXPECT_EQ(TooltipOver(RowOf("LX3"), 7), "Extra weight was auto-calculated and must be validated by the user.");
    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    leave.SetEventObject(List());
    panel->OnMouseLeave(leave);
    EXPECT_EQ(panel->GetTooltipText(), "");
    EXPECT_EQ(Utf8(List()->GetToolTipText()), "");

    // The red text is on the screen, in the red cells only.
    int red = 0;
    // Painting may lag behind the data, so the window is raised, redrawn and grabbed again until
    // red turns up. The tolerance of 40 per channel lets in softened glyph edges: (220, 30, 30)
    // counts, (200, 0, 0) does not.
    shelltest::PumpUntil([&] {
        frame->Raise();
        List()->Refresh();
        red = CountColour(GrabCell(List(), lx1, 4), *wxRED, 40);
        return red > 0;
    });
    EXPECT_GT(red, 0);
    // Grabbed only after the neighbouring cell was seen painted, so the list has had its chance to
    // draw.
    EXPECT_EQ(CountColour(GrabCell(List(), lx1, 5), *wxRED, 40), 0);
    EXPECT_GT(CountColour(GrabCell(List(), lx1, 9), *wxRED, 40), 0);
}

TEST_F(RiggingPanelTest, TypedExtraWeightsAreStoredInTheProjectSettings) {
    config.SetValue("ui_weight_unit_system", "imperial");
    AddFixture("LX1", 10.0f);
    AddHoist("LX1", 10.0f);
    AddFixture("LX2", 10.0f);
    config.SetValue(kRiggingExtraWeightsSetting, R"({"LX2":{"source":"auto_unvalidated","valueKg":12.0}})");
    ShowPanel();
    // Clears the dirty state left by the setup, so that IsDirty below speaks for the edit alone.
    config.MarkSaved();
    const std::size_t steps = UndoSteps();

    // Pounds in, kilograms stored, pounds shown; one question for the
    // position with hoists, naming it.
    responder.Answer(wxID_NO);
    Type("LX1", "10");
    PositionExtraWeights expected = ParsePositionExtraWeights(Setting());
    ASSERT_TRUE(expected.count("LX1"));
    // 10 lb times 0.45359 is 4.536 kg.
    EXPECT_NEAR(expected["LX1"].weightKg, 4.536f, 0.001f);
    EXPECT_EQ(expected["LX1"].source, PositionExtraWeightSource::Manual);
    // Parsing and writing the setting again must give the same text, so the pane stores it in the
    // serializer's own form.
    EXPECT_EQ(Setting(), SerializePositionExtraWeights(expected));
    EXPECT_EQ(Cell(RowOf("LX1"), RiggingPanel::kExtraWeight), "10.00");
    ASSERT_EQ(responder.shown.size(), 1u);
    EXPECT_EQ(responder.shown[0].title, "Recalculate hoist loads");
    EXPECT_EQ(responder.shown[0].message,
              "Position \"LX1\" has hoists.\n\nDo you want to recalculate hoist loads using the updated rounded "
              "rigging total?");
    EXPECT_TRUE(config.IsDirty());
    // An extra weight lives in the settings and adds no step to the undo history.
    EXPECT_EQ(UndoSteps(), steps);
    // The weight hung at the position is told once, from the pane.
    std::vector<scene_views::SceneNotice> told = views.Take();
    ASSERT_EQ(told.size(), 1u);
    // The notice goes out as a change of the supports even though the question was answered with
    // No.
    EXPECT_EQ(told[0].changes, scene_views::kSupportsChanged);
    EXPECT_TRUE(told[0].CameFrom(panel));

    // The automatic entry becomes a manual one and loses its red marks; no
    // hoists, no question.
    EXPECT_TRUE(Red(RowOf("LX2"), RiggingPanel::kExtraWeight));
    // A unit typed with the number wins over the display unit: 5 kg is stored as 5, not converted
    // from pounds.
    Type("LX2", "5 kg");
    // The list of dialogs grows over the whole test, so an unchanged count of one means no new
    // question.
    EXPECT_EQ(responder.shown.size(), 1u);
    PositionExtraWeights now = ParsePositionExtraWeights(Setting());
    EXPECT_FLOAT_EQ(now["LX2"].weightKg, 5.0f);
    EXPECT_EQ(now["LX2"].source, PositionExtraWeightSource::Manual);
    for (unsigned int column : {7u, 8u, 9u}) {
        EXPECT_FALSE(Red(RowOf("LX2"), column)) << column;
    }

    // Text that is no weight changes nothing (and tells nothing) and shows
    // the stored value again.
    views.Take();
    const std::string before = Setting();
    // "10 stone" starts with a valid number but is refused as a whole because of its unit.
    for (const char* text : {"abc", "", "10 stone"}) {
        SCOPED_TRACE(text);
        Type("LX2", text);
        EXPECT_EQ(Setting(), before);
        // The stored 5 kg shown in pounds: 5 times 2.20462 is 11.02.
        EXPECT_EQ(Cell(RowOf("LX2"), RiggingPanel::kExtraWeight), "11.02");
    }
    EXPECT_EQ(responder.shown.size(), 1u);
    EXPECT_TRUE(views.Take().empty());

    // Zero removes the entry.
    Type("LX2", "0");
    now = ParsePositionExtraWeights(Setting());
    EXPECT_FALSE(now.count("LX2"));
    EXPECT_TRUE(now.count("LX1"));
    EXPECT_EQ(Cell(RowOf("LX2"), RiggingPanel::kExtraWeight), "0.00");

    // Typing what a row already holds (an edit left as it was) changes
    // nothing: the project stays saved, no question, nothing told.
    config.MarkSaved();
    // Drops the notice from the removal just made, so the check at the end sees only the edits
    // that follow.
    views.Take();
    const std::string unchanged = Setting();
    // A row without an entry already counts as zero, so typing zero must not create one.
    for (const char* text : {"0", "0.00"}) {
        SCOPED_TRACE(text);
        Type("LX2", text);
        EXPECT_EQ(Setting(), unchanged);
    }
    // 10 lb is what this row has held since the first edit. The position has hoists, so taking
    // this for a change would also raise the question again.
    Type("LX1", "10");
    EXPECT_EQ(Setting(), unchanged);
    EXPECT_FALSE(config.IsDirty());
    EXPECT_EQ(responder.shown.size(), 1u);
    EXPECT_TRUE(views.Take().empty());

    // Another column, or a row beyond the list, is no extra-weight edit.
    views.Take();
    const std::string kept = Setting();
    // The handler must go by the event's column; "7" would be a valid weight if it were read as
    // one.
    ChangeValue(panel, &RiggingPanel::OnValueChanged, List(), 0, RiggingPanel::kPosition, wxVariant("7"));
    shelltest::Pump(3);
    EXPECT_EQ(Setting(), kept);
    Deliver();
    EXPECT_TRUE(views.Take().empty());
}

TEST_F(RiggingPanelTest, AYesRecalculatesTheHoistLoadsOfThePosition) {
    AddFixture("LX1", 90.0f);
    AddHoist("LX1", 10.0f);
    ShowPanel();
    responder.Answer(wxID_YES);
    // The text has no unit and counts as kilograms here.
    Type("LX1", "100");
    // (90 + 10 + 100) * 1.05 = 210 on the one hoist.
    ASSERT_EQ(config.GetScene().supports.size(), 1u);
    EXPECT_FLOAT_EQ(config.GetScene().supports.begin()->second.loadKg, 210.0f);
    // 210 is already a multiple of five, so the load given to the hoist and the rounded total
    // shown agree.
    EXPECT_EQ(Cell(RowOf("LX1"), RiggingPanel::kRoundedWeight), "210.00");
}

TEST_F(RiggingPanelTest, AnUnreadableSettingShowsNoExtraWeightUntilTheNextEdit) {
    AddFixture("LX1", 10.0f);
    config.SetValue(kRiggingExtraWeightsSetting, "{not json");
    ShowPanel();
    EXPECT_EQ(Cell(RowOf("LX1"), RiggingPanel::kExtraWeight), "0.00");
    // Showing the pane only reads the setting; the unreadable text stays as it was.
    EXPECT_EQ(Setting(), "{not json");
    Type("LX1", "3");
    // The first edit replaces the whole text with valid JSON that holds just this entry.
    EXPECT_EQ(Setting(), R"({"LX1":{"source":"manual","valueKg":3.0}})");
}

TEST_F(RiggingPanelTest, TypingSwitchesTheShortcutsOffAndOnAgain) {
    std::vector<bool> switched;
    // The switch is static and the lambda refers to a local vector, so it has to be taken out
    // again before this test returns.
    RiggingPanel::SetAcceleratorSwitch([&switched](bool on) { switched.push_back(on); });
    AddFixture("LX1", 10.0f);
    ShowPanel();
    // Hands the start or end of an edit in row 0 straight to the pane; no cell editor is opened.
    auto edit = [&](wxEventType type, unsigned int column) {
        wxDataViewEvent event(type, List(), List()->GetColumn(column), List()->RowToItem(0));
        if (type == wxEVT_DATAVIEW_ITEM_EDITING_STARTED) {
            panel->OnEditingStarted(event);
        } else {
            panel->OnEditingDone(event);
        }
    };
    edit(wxEVT_DATAVIEW_ITEM_EDITING_STARTED, RiggingPanel::kExtraWeight);
    EXPECT_TRUE(panel->AreAcceleratorsSuspended());
    // A second start while the shortcuts are already off must not switch them again.
    edit(wxEVT_DATAVIEW_ITEM_EDITING_STARTED, RiggingPanel::kExtraWeight);
    // The end of an edit in another column must not bring the shortcuts back early.
    edit(wxEVT_DATAVIEW_ITEM_EDITING_DONE, RiggingPanel::kPosition);
    edit(wxEVT_DATAVIEW_ITEM_EDITING_DONE, RiggingPanel::kExtraWeight);
    edit(wxEVT_DATAVIEW_ITEM_EDITING_DONE, RiggingPanel::kExtraWeight);
    // Five events give just one switch off and one switch on.
    EXPECT_EQ(switched, (std::vector<bool>{false, true}));
    EXPECT_FALSE(panel->AreAcceleratorsSuspended());
    // An empty function releases the reference to the vector before that goes out of scope.
    RiggingPanel::SetAcceleratorSwitch({});
}
