// The layer pane under Xvfb: its rows, visibility, current layer, colours
// (also read back from the screen), and Add, Rename and Delete with their
// questions, refusals and undo steps, answered by a modal-dialog responder;
// what it tells the other views through the scene notice, and its rebuilds
// on the notices of others.

#include "gui/panels/layer_panel.h"

#include <clocale>

#include "core/scene/key_color.h"
#include "core/scene/layer_state.h"
#include "tests/gui/panels/pane_test_support.h"

using scene_views::SceneNotice;

using namespace panetest;

namespace {

// Fixture whose tests fill the scene in `config`, open the pane with `ShowPanel`, call its
// handlers directly and then compare rows, scene, undo steps and notices. Dialog answers have to
// be queued on `responder` before the handler that opens the dialog.
class LayerPanelTest : public PaneTest {
protected:
    // Null until `ShowPanel` runs, and nearly all helpers dereference it. The pane is a child of
    // `frame`, which destroys it, so no test deletes it.
    LayerPanel* panel = nullptr;

    void ShowPanel(bool withButtons = true) {
        panel = new LayerPanel(frame, withButtons, nullptr);
        Show(panel, 400);
    }
    wxDataViewListCtrl* List() const { return panel->GetList(); }
    std::vector<std::string> Rows() const {
        std::vector<std::string> names;
        for (int r = 0; r < List()->GetItemCount(); ++r)
            names.push_back(panel->RowName(r));
        return names;
    }
    // Finds a row by name, since a row's index depends on the other layers. It gives -1 for an
    // unknown name, which `Select` would turn into a huge unsigned row, so callers pass names that
    // are listed.
    int RowOf(const std::string& name) const {
        for (int r = 0; r < List()->GetItemCount(); ++r) {
            if (panel->RowName(r) == name)
                return r;
        }
        return -1;
    }
    // Writes straight into the scene map, with no undo step and no notice; a pane that is already
    // open needs `ReloadLayers` afterwards. The layer is only a name on the fixture and needs no
    // record to get a row.
    void AddFixture(const std::string& uuid, const std::string& layer) {
        Fixture f;
        f.uuid = uuid;
        f.name = uuid;
        f.layer = layer;
        config.GetScene().fixtures[uuid] = f;
    }
    // Makes a layer record, which items are tied to by name and not by uuid. An empty colour means
    // none is set.
    void AddRecord(const std::string& uuid, const std::string& name, const std::string& colour = "") {
        Layer layer;
        layer.uuid = uuid;
        layer.name = name;
        layer.color = colour;
        config.GetScene().layers[uuid] = layer;
    }
    // Column 0 holds the visibility toggle. There is no `Deliver` here, unlike in the helpers
    // below; `PaneNotices` makes up for it before it reads.
    void SetVisible(const std::string& name, bool visible) {
        ChangeValue(panel, &LayerPanel::OnVisibilityToggled, List(), RowOf(name), 0, wxVariant(visible));
    }
    // The pane's handlers, each followed by the delivery of what it told.
    void Activate(const std::string& name) {
        ItemEvent(panel, &LayerPanel::OnRenameLayer, wxEVT_DATAVIEW_ITEM_ACTIVATED, List(), RowOf(name), 1);
        Deliver();
    }
    // Sets the row that `Delete` then acts on: after `Select("Empty")` it is the layer "Empty"
    // that goes.
    void Select(const std::string& name) { List()->SelectRow(static_cast<unsigned int>(RowOf(name))); }
    void Add() {
        wxCommandEvent event(wxEVT_BUTTON, wxID_ADD);
        panel->OnAddLayer(event);
        Deliver();
    }
    void Delete() {
        wxCommandEvent event(wxEVT_BUTTON, wxID_DELETE);
        panel->OnDeleteLayer(event);
        Deliver();
    }
    // The notices the pane gave since the last call, all from itself.
    std::vector<SceneNotice> PaneNotices() {
        // Pending notices have to reach the listener before `Take` empties it, otherwise they
        // would be counted in the next call instead.
        Deliver();
        std::vector<SceneNotice> heard = views.Take();
        for (const SceneNotice& notice : heard) {
            EXPECT_TRUE(notice.CameFrom(panel));
        }
        return heard;
    }
    // The last dialog is the one of interest: a refused name first shows the text question, then
    // the refusal. With no dialog at all the result is empty, so a check fails plainly instead of
    // reading from an empty vector.
    std::string LastMessage() const { return responder.shown.empty() ? "" : responder.shown.back().message; }
    std::string LastTitle() const { return responder.shown.empty() ? "" : responder.shown.back().title; }
};

}  // namespace

TEST_F(LayerPanelTest, RowsNamesOrderAndTheCurrentLayer) {
    ShowPanel();
    // The default layer has a row even in an empty scene with no record for it.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"No Layer"}));
    EXPECT_EQ(List()->GetSelectedRow(), 0);
    EXPECT_EQ(config.GetCurrentLayer(), "No Layer");
    EXPECT_TRUE(List()->GetToggleValue(0, 0));
    ASSERT_EQ(List()->GetColumnCount(), 3u);
    EXPECT_EQ(Utf8(List()->GetColumn(0)->GetTitle()), "Visible");
    EXPECT_EQ(Utf8(List()->GetColumn(1)->GetTitle()), "Layer");
    EXPECT_EQ(Utf8(List()->GetColumn(2)->GetTitle()), "Color");
    EXPECT_TRUE(panel->HasButtons());
    EXPECT_TRUE(panel->FindWindow(wxID_ADD));
    EXPECT_TRUE(panel->FindWindow(wxID_DELETE));

    // Two fixtures on one layer give a single row. "Front" is known only from its fixtures and
    // "Back" only from its record, so the rows draw on both sources, sorted by name after "No
    // Layer".
    AddFixture("f1", "Front");
    AddFixture("f2", "Front");
    AddRecord("l1", "Back");
    Support hoist;
    hoist.uuid = "h1";
    // No record or fixture names "Rig", and the expected rows leave it out: a support alone does
    // not bring a row.
    hoist.layer = "Rig";
    config.GetScene().supports["h1"] = hoist;
    config.SetHiddenLayers({"Back"});
    config.SetCurrentLayer("Front");
    panel->ReloadLayers();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"No Layer", "Back", "Front"}));
    EXPECT_FALSE(List()->GetToggleValue(1, 0));
    EXPECT_TRUE(List()->GetToggleValue(2, 0));
    EXPECT_EQ(List()->GetSelectedRow(), 2);

    // Picking a row makes its layer current, without an undo step.
    Select("Back");
    wxDataViewEvent selection(wxEVT_DATAVIEW_SELECTION_CHANGED, List(), List()->RowToItem(1));
    panel->OnSelectionChanged(selection);
    EXPECT_EQ(config.GetCurrentLayer(), "Back");
    EXPECT_EQ(UndoSteps(), 0u);

    // A pane without buttons still lists and selects.
    auto* bare = new LayerPanel(frame, false, nullptr);
    // The new pane fills itself on construction, without `ReloadLayers`: the same three rows, with
    // row 1 selected because "Back" became the current layer above.
    EXPECT_FALSE(bare->FindWindow(wxID_ADD));
    EXPECT_EQ(bare->GetList()->GetItemCount(), 3);
    EXPECT_EQ(bare->GetList()->GetSelectedRow(), 1);
}

TEST_F(LayerPanelTest, HidingALayerTellsTheViewsOnceWithoutAnUndoStep) {
    AddFixture("f1", "Front");
    ShowPanel();
    // Drops whatever opening the pane caused, so that the count of one below belongs to the toggle
    // alone.
    views.Take();
    SetVisible("Front", false);
    EXPECT_EQ(config.GetHiddenLayers(), (std::unordered_set<std::string>{"Front"}));
    // One notice naming the layers, from the pane; the rows stay as they are.
    const std::vector<SceneNotice> told = PaneNotices();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].changes, scene_views::kLayersChanged);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"No Layer", "Front"}));
    EXPECT_FALSE(List()->GetToggleValue(static_cast<unsigned int>(RowOf("Front")), 0));
    // The default layer can be hidden like the others. The hidden set holds names and each toggle
    // edits just its own, so showing "Front" again leaves "No Layer" hidden.
    SetVisible("No Layer", false);
    EXPECT_EQ(config.GetHiddenLayers(), (std::unordered_set<std::string>{"Front", "No Layer"}));
    SetVisible("Front", true);
    EXPECT_EQ(config.GetHiddenLayers(), (std::unordered_set<std::string>{"No Layer"}));
    EXPECT_EQ(UndoSteps(), 0u);
    EXPECT_FALSE(config.IsDirty());

    // A change of another column or of no row is no visibility change.
    wxDataViewEvent other(wxEVT_DATAVIEW_ITEM_VALUE_CHANGED, List(), List()->GetColumn(2), List()->RowToItem(1));
    panel->OnVisibilityToggled(other);
    wxDataViewEvent none(wxEVT_DATAVIEW_ITEM_VALUE_CHANGED, List(), List()->GetColumn(0), wxDataViewItem());
    panel->OnVisibilityToggled(none);
    EXPECT_EQ(config.GetHiddenLayers(), (std::unordered_set<std::string>{"No Layer"}));
}

TEST_F(LayerPanelTest, RenamingAHiddenCurrentLayerKeepsItHiddenAndCurrent) {
    AddFixture("f1", "Front");
    AddFixture("f2", "Front");
    // "Front" now exists as a record, on two fixtures and on a support, and is also the hidden and
    // the current layer. Since all of these refer to it by name, a rename has to reach each of
    // them.
    AddRecord("l1", "Front", "#FF0000");
    AddRecord("l2", "Back");
    Support hoist;
    hoist.uuid = "h1";
    hoist.layer = "Front";
    config.GetScene().supports["h1"] = hoist;
    config.SetHiddenLayers({"Front"});
    config.SetCurrentLayer("Front");
    ShowPanel();
    // A full copy, so the comparison after the undo also covers fields that have no check of their
    // own.
    const MvrScene original = config.GetScene();

    responder.AnswerWith(TypeText("Stage"));
    Activate("Front");
    ASSERT_EQ(responder.shown.size(), 1u);
    EXPECT_EQ(responder.shown[0].title, "Rename Layer");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"No Layer", "Back", "Stage"}));
    EXPECT_EQ(config.GetHiddenLayers(), (std::unordered_set<std::string>{"Stage"}));
    EXPECT_EQ(config.GetCurrentLayer(), "Stage");
    EXPECT_EQ(List()->GetSelectedRow(), 2);
    EXPECT_FALSE(List()->GetToggleValue(2, 0));
    EXPECT_EQ(config.GetScene().fixtures["f1"].layer, "Stage");
    EXPECT_EQ(config.GetScene().supports["h1"].layer, "Stage");
    EXPECT_EQ(config.GetScene().layers["l1"].name, "Stage");
    EXPECT_EQ(config.GetScene().layers["l1"].color, "#FF0000");
    // Two fixtures, a support and a record changed, yet it is a single step, so the one `Undo`
    // below restores them together.
    EXPECT_EQ(UndoSteps(), 1u);
    // One notice: the layers and the kinds whose items moved with them.
    const std::vector<SceneNotice> told = PaneNotices();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].changes,
              scene_views::kLayersChanged | scene_views::kFixturesChanged | scene_views::kSupportsChanged);

    config.Undo();
    EXPECT_EQ(config.GetScene(), original);

    // Refusals and names that change nothing.
    struct Case {
        const char* row;
        const char* typed;  // nullptr: Cancel
        const char* message;
    };
    // An empty message stands for a silent outcome: only the question appears. The default layer's
    // row has no typed text because it is refused whatever the name would be.
    const Case cases[] = {
        {"No Layer", nullptr, "Cannot rename default layer."},
        {"Stage", "Back", "Layer already exists."},
        {"Stage", "", ""},
        {"Stage", "No Layer", ""},
        {"Stage", "Stage", ""},
        {"Stage", nullptr, ""},
    };
    // The cases start from "Stage", which the undo took away. The scene changed without the pane's
    // handlers, so it is reloaded, and the notices so far are dropped.
    config.Redo();
    panel->ReloadLayers();
    views.Take();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " -> " + (c.typed ? c.typed : "(cancel)"));
        responder.shown.clear();
        if (c.typed) {
            responder.AnswerWith(TypeText(c.typed));
        }
        // Counted anew for each case, so the check does not depend on how much history the rename,
        // undo and redo left.
        const std::size_t steps = UndoSteps();
        Activate(c.row);
        EXPECT_EQ(UndoSteps(), steps);
        EXPECT_EQ(Rows(), (std::vector<std::string>{"No Layer", "Back", "Stage"}));
        if (*c.message) {
            EXPECT_EQ(LastMessage(), c.message);
            EXPECT_EQ(LastTitle(), "Rename Layer");
        } else {
            // Exactly one dialog means the question was asked and no message followed. A refusal
            // such as "Back" shows two.
            EXPECT_EQ(responder.shown.size(), 1u);
        }
        EXPECT_TRUE(PaneNotices().empty()) << "nothing changed";
    }
}

TEST_F(LayerPanelTest, DeletingAskWhenItemsAreOnTheLayer) {
    AddFixture("f1", "Front");
    AddFixture("f2", "Front");
    AddFixture("f3", "Back");
    AddRecord("l1", "Front");
    AddRecord("l2", "Empty");
    // The surviving fixture sits between the two that go, so the selection has to be filtered item
    // by item: f1, f3, f2 becomes f3.
    config.SetSelectedFixtures({"f1", "f3", "f2"});
    config.SetHiddenLayers({"Front"});
    config.SetCurrentLayer("Front");
    ShowPanel();
    const MvrScene original = config.GetScene();

    responder.Answer(wxID_NO);
    Delete();
    ASSERT_EQ(responder.shown.size(), 1u);
    EXPECT_EQ(responder.shown[0].message, "Layer is not empty. Delete all elements?");
    EXPECT_EQ(responder.shown[0].title, "Delete Layer");
    EXPECT_EQ(config.GetScene(), original);
    EXPECT_EQ(UndoSteps(), 0u);
    // Clears the record after the declined question, so the notice counted below comes from the
    // confirmed deletion.
    views.Take();

    responder.Answer(wxID_YES);
    Delete();
    EXPECT_EQ(config.GetScene().fixtures.size(), 1u);
    EXPECT_TRUE(config.GetScene().fixtures.count("f3"));
    EXPECT_FALSE(config.GetScene().layers.count("l1"));
    EXPECT_EQ(config.GetSelectedFixtures(), (std::vector<std::string>{"f3"}));
    EXPECT_EQ(config.GetCurrentLayer(), "No Layer");
    // The name leaves the hidden set with its layer; if it stayed, a later layer of the same name
    // would start out hidden.
    EXPECT_TRUE(config.GetHiddenLayers().empty());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"No Layer", "Back", "Empty"}));
    EXPECT_EQ(List()->GetSelectedRow(), 0);
    EXPECT_EQ(UndoSteps(), 1u);
    // One notice: the layers, the fixtures that went and the selection that
    // lost them.
    std::vector<SceneNotice> told = PaneNotices();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].changes,
              scene_views::kLayersChanged | scene_views::kFixturesChanged | scene_views::kSelectionChanged);

    // An empty layer goes without a question, and takes no items with it.
    responder.shown.clear();
    Select("Empty");
    Delete();
    EXPECT_TRUE(responder.shown.empty());
    told = PaneNotices();
    ASSERT_EQ(told.size(), 1u);
    // No fixture or selection flag this time: nothing was on the layer, and the selected f3 is on
    // "Back".
    EXPECT_EQ(told[0].changes, scene_views::kLayersChanged);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"No Layer", "Back"}));
    EXPECT_EQ(UndoSteps(), 2u);

    // The default layer stays.
    Select("No Layer");
    Delete();
    EXPECT_EQ(LastMessage(), "Cannot delete default layer.");
    EXPECT_EQ(LastTitle(), "Delete Layer");
    EXPECT_EQ(UndoSteps(), 2u);

    // One undo brings the deleted layer and its items back.
    config.Undo();
    // Steps come back in reverse: the first undo restored "Empty", this one restores "Front" with
    // f1 and f2. The refused deletion of the default layer added no step in between.
    config.Undo();
    EXPECT_EQ(config.GetScene(), original);
}

TEST_F(LayerPanelTest, AddingLayersAndTheFallbackAfterUndo) {
    AddRecord("l1", "Back");
    AddFixture("f1", "Front");
    ShowPanel();

    struct Case {
        const char* typed;
        const char* message;
    };
    // "Back" collides with a record and gets a message, while an empty name and the default
    // layer's name are turned down silently.
    const Case refused[] = {{"Back", "Layer already exists."}, {"", ""}, {"No Layer", ""}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.typed);
        // Each round starts empty, so `front()` is that round's question and `back()` its refusal,
        // if there was one.
        responder.shown.clear();
        responder.AnswerWith(TypeText(c.typed));
        Add();
        EXPECT_EQ(responder.shown.front().title, "Add Layer");
        if (*c.message) {
            EXPECT_EQ(LastMessage(), c.message);
            EXPECT_EQ(LastTitle(), "Add Layer");
        }
        EXPECT_EQ(UndoSteps(), 0u);
    }
    // A layer used only by items has no record: the name is taken.
    responder.AnswerWith(TypeText("Front"));
    Add();
    EXPECT_EQ(UndoSteps(), 1u);
    // The rows look the same as before, because the fixture already listed "Front"; only the undo
    // step shows that a record was made.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"No Layer", "Back", "Front"}));

    responder.AnswerWith(TypeText("Wings"));
    Add();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"No Layer", "Back", "Front", "Wings"}));
    EXPECT_EQ(config.GetCurrentLayer(), "Wings");
    EXPECT_EQ(List()->GetSelectedRow(), 3);
    int records = 0;
    for (const auto& [uuid, layer] : config.GetScene().layers) {
        if (layer.name == "Wings") {
            ++records;
            // `rfind` with position 0 can match only at the start, so a result of 0 means the key
            // begins with the prefix.
            EXPECT_EQ(uuid.rfind("layer_", 0), 0u);
            EXPECT_TRUE(layer.color.empty());
        }
    }
    EXPECT_EQ(records, 1);

    // Undo removes the record; the next reload falls back to "No Layer".
    config.Undo();
    // The current layer is not part of the undo, so it still names the removed layer until a
    // reload finds no such row.
    EXPECT_EQ(config.GetCurrentLayer(), "Wings");
    panel->ReloadLayers();
    EXPECT_EQ(config.GetCurrentLayer(), "No Layer");
    EXPECT_EQ(List()->GetSelectedRow(), 0);
}

TEST_F(LayerPanelTest, AChosenColourIsStoredAndShownInItsSwatch) {
    AddRecord("l1", "Front", "#00FF00");
    AddFixture("f1", "Back");
    ShowPanel();
    // No colour: grey; a colour: filled, black outline.
    const wxImage grey = SwatchOf(List(), 0, 2);
    // Fatal on failure, since the pixels read below, up to x = 15, exist only in an image of this
    // size.
    ASSERT_EQ(grey.GetWidth(), 16);
    ASSERT_EQ(grey.GetHeight(), 16);
    EXPECT_EQ(wxColour(grey.GetRed(8, 8), grey.GetGreen(8, 8), grey.GetBlue(8, 8)), wxColour(128, 128, 128));
    EXPECT_EQ(wxColour(grey.GetRed(0, 0), grey.GetGreen(0, 0), grey.GetBlue(0, 0)), *wxBLACK);

    // Receives the colour the dialog was opened with, which shows that the layer's stored colour
    // is offered as the starting point.
    wxColour preset;
    responder.AnswerWith(PickColour(wxColour(0x12, 0x34, 0xAB), &preset));
    // Row 2, after "No Layer" and "Back". The handler is called with the name column here and with
    // the colour column further down; both must work.
    const int front = RowOf("Front");
    ItemEvent(panel, &LayerPanel::OnChangeLayerColor, wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, List(), front, 1);
    EXPECT_EQ(Utf8(preset.GetAsString(wxC2S_HTML_SYNTAX)), "#00FF00");
    EXPECT_EQ(config.GetScene().layers["l1"].color, "#1234AB");
    EXPECT_EQ(config.GetHistory().UndoCount(), 1u);
    // The viewers take the colour from the store on the notice.
    const std::vector<SceneNotice> told = PaneNotices();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].changes, scene_views::kLayersChanged);
    const wxImage swatch = SwatchOf(List(), static_cast<unsigned int>(front), 2);
    // (8, 8) lies inside the fill and (15, 3) on the right edge, so fill and outline are checked
    // apart.
    EXPECT_EQ(wxColour(swatch.GetRed(8, 8), swatch.GetGreen(8, 8), swatch.GetBlue(8, 8)), wxColour(0x12, 0x34, 0xAB));
    EXPECT_EQ(wxColour(swatch.GetRed(15, 3), swatch.GetGreen(15, 3), swatch.GetBlue(15, 3)), *wxBLACK);

    // On the screen: the swatch's colour in the cell, no reload needed.
    int shown = 0;
    // Painting happens only as events are handled, so each pass asks for a repaint and grabs
    // again. A 16 by 16 swatch has 256 pixels, less its outline, so 100 is a clear majority of the
    // fill without depending on exact edges.
    shelltest::PumpUntil([&] {
        frame->Raise();
        List()->Refresh();
        shown = CountColour(GrabCell(List(), front, 2), wxColour(0x12, 0x34, 0xAB));
        return shown >= 100;
    });
    EXPECT_GE(shown, 100);
    EXPECT_GE(CountColour(GrabCell(List(), 0, 2), wxColour(128, 128, 128)), 100);

    // "No Layer" takes a colour too (a record is made); Cancel changes nothing.
    responder.AnswerWith(PickColour(wxColour(1, 2, 3)));
    ItemEvent(panel, &LayerPanel::OnChangeLayerColor, wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, List(), 0, 2);
    // Each channel is written as two hex digits, so 1, 2, 3 gives "#010203" and not "#123".
    EXPECT_EQ(config.GetLayerColor("No Layer").value_or(""), "#010203");
    // No answer is queued for this call, which makes it the cancelled one. The two steps counted
    // below are the colours of "Front" and "No Layer".
    ItemEvent(panel, &LayerPanel::OnChangeLayerColor, wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, List(), 0, 2);
    EXPECT_EQ(config.GetLayerColor("No Layer").value_or(""), "#010203");
    EXPECT_EQ(UndoSteps(), 2u);
}

TEST_F(LayerPanelTest, AccentedNamesComeBackByteForByte) {
    // In the C locale, as under many desktops and the tests' X server.
    const std::string previousLocale = std::setlocale(LC_ALL, nullptr);
    // Set before the pane and its dialog exist, so their text conversions run under it. The old
    // name was copied into a string first because a later `setlocale` call may overwrite the
    // buffer it returned.
    std::setlocale(LC_ALL, "C");
    // UTF-8 sequences of two and three bytes, written as escapes so the source file's encoding
    // plays no part. A hex escape runs on through hex digits, so the character after each one must
    // not be such a digit.
    const std::string accented = "Escenario B\xC3\xA1sico \xE2\x80\x93 \xC3\xB1";
    AddFixture("f1", "Front");
    AddRecord("l1", "Front");
    ShowPanel();
    responder.AnswerWith(TypeText(accented));
    Activate("Front");
    EXPECT_EQ(config.GetScene().fixtures["f1"].layer, accented);
    EXPECT_EQ(config.GetScene().layers["l1"].name, accented);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"No Layer", accented}));
    // The row's text is taken back as that name.
    SetVisible(accented, false);
    // Compared as bytes: a name altered on its way through the list would not match the layer on
    // the fixtures, and the wrong name would be hidden.
    EXPECT_EQ(config.GetHiddenLayers(), (std::unordered_set<std::string>{accented}));
    // The locale belongs to the whole process, so later tests would inherit "C". The checks above
    // are `EXPECT_` ones, which carry on after a failure; an `ASSERT_` would return early and skip
    // this line.
    std::setlocale(LC_ALL, previousLocale.c_str());
}
