// The right-click cell editors of the fixtures table on a shown frame, their
// dialogs answered by the modal hook and the choosers: ranges, numbering
// and increments in selection or table order, the error boxes, the address,
// mode, layer, weight, category, colour and GDTF file editors, each edit one
// undoable step.

#include "tests/gui/tables/fixture_table_test_support.h"

#include <map>

#include <wx/choicdlg.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include "core/base/path_utils.h"
#include "core/dictionaries/fixture_dictionary.h"
#include "gdtf_test_archives.h"
#include "gui/dialogs/address_dialog.h"
#include "gui/shell/colour_chooser.h"
#include "gui/shell/file_chooser.h"
#include "gui/seams/symbol_auto_update.h"
#include "test_support.h"
#include "tests/core/dictionaries/dictionary_test_library.h"

namespace {

using namespace fixture_table;
using tablegui::MakeFixture;

// Drives the editors through context-menu events sent to the table. Answers are queued on the
// responder before the click, because the editor's modal dialogs run while the event is being
// handled. Results are then read three ways: the cell text, the stored fixture and the undo count.
// The dialogs that came up stay listed in dialogs.shown, in order.
class FixtureCellEditorTest : public tablegui::FixtureTableTest {
protected:
    shelltest::ModalResponder dialogs;

    // The choosers are set through free functions and outlive the fixture, and a test may install
    // one that captures its locals by reference. Emptying them here keeps such a callback from
    // being called in a later test.
    void TearDown() override {
        file_chooser::SetFileChooser({});
        colour_chooser::SetColourChooser({});
        FixtureTableTest::TearDown();
    }
    // Selects the rows one after another, as a user adding to the selection.
    void SelectInOrder(const std::vector<int>& rows) {
        // Rows {1, 0, 2} go out as {1}, then {1, 0}, then {1, 0, 2}. Each step adds a single row,
        // and the expectations on selection order rest on that.
        std::vector<int> so_far;
        for (int row : rows) {
            so_far.push_back(row);
            UserSelects(so_far);
        }
    }
    // The event goes straight to the table's handlers, so no real mouse is needed.
    // ProcessWindowEvent returns only after the handler has run, dialogs included; the pump then
    // delivers what the edit left queued.
    void RightClick(int row, int column) {
        wxDataViewEvent event(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, Table(), Store()->GetItem(row));
        event.SetColumn(column);
        Table()->ProcessWindowEvent(event);
        shelltest::Pump(2);
    }
    // Answers the next text prompt with the text.
    void AnswerText(const std::string& text) {
        // The text is captured by value because the callback runs later, when AnswerText has
        // already returned.
        dialogs.AnswerWith([text](wxDialog* dialog) {
            auto* prompt = dynamic_cast<wxTextEntryDialog*>(dialog);
            // Another kind of dialog is cancelled instead of dereferenced as null, so a wrong
            // dialog shows up as a failed expectation and not as a crash.
            if (!prompt)
                return wxID_CANCEL;
            prompt->SetValue(wxString::FromUTF8(text));
            return wxID_OK;
        });
    }
    void AnswerChoice(int index) {
        // The index is the zero-based position in the dialog's list, so a caller has to know the
        // order of the entries.
        dialogs.AnswerWith([index](wxDialog* dialog) {
            auto* choice = dynamic_cast<wxSingleChoiceDialog*>(dialog);
            if (!choice)
                return wxID_CANCEL;
            choice->SetSelection(index);
            return wxID_OK;
        });
    }
    // The row is looked up again on each call, since an edit of the ids can move a fixture to
    // another row.
    std::string CellOf(const std::string& uuid, int column) const { return Cell(RowOf(uuid), column); }
    const Fixture& Stored(const std::string& uuid) { return config.GetScene().fixtures.at(uuid); }
    size_t UndoSteps() const { return config.GetHistory().UndoCount(); }
};

TEST_F(FixtureCellEditorTest, TextPromptInSelectionOrderAndTableOrder) {
    AddNumbered(3);  // rows R1 (F1), R2 (F2), R3 (F3)
    Show();
    // Rows 1, 0, 2 are F2, F1, F3, which differs from the table order, so the results tell which
    // of the two orders a column follows.
    SelectInOrder({1, 0, 2});
    // The cells list only the fixtures worth checking in each case. Ranges divide the span by the
    // rows minus one: "0 thru 3" over three rows steps by 1.5, "1 thru 9" by 4. "1 thru 10" steps
    // by 4.5, and the middle id 5.5 is cut to 5.
    struct Case {
        const char* label;
        int column;
        std::string entered;
        std::map<std::string, std::string> cells;
    };
    const std::string deg = kDegreeSignUtf8;
    // Each edit reloads the table on its notice: the decimals come first,
    // while the rows still show F1, F2, F3 (new ids order the rows anew).
    const Case cases[] = {
        {"decimals in table order", kPosX, "0 thru 3", {{"F1", "0.000"}, {"F2", "1.500"}, {"F3", "3.000"}}},
        {"trailing blank numbers", kFixtureId, "101 ", {{"F2", "101"}, {"F1", "102"}, {"F3", "103"}}},
        {"same number", kFixtureId, "101", {{"F1", "101"}, {"F2", "101"}, {"F3", "101"}}},
        {"range", kFixtureId, "1 thru 9", {{"F2", "1"}, {"F1", "5"}, {"F3", "9"}}},
        {"range truncated", kFixtureId, "1 thru 10", {{"F2", "1"}, {"F1", "5"}, {"F3", "10"}}},
        {"increment", kPosZ, "2", {{"F1", "2.000"}}},
        {"increment", kPosZ, "++0.5", {{"F1", "2.500"}, {"F3", "2.500"}}},
        {"angle", kYaw, "45", {{"F2", "45.0" + deg}}},
        {"angle decrement", kYaw, "--90", {{"F2", "-45.0" + deg}}},
    };
    // The cases build on one another and must keep their order: "++0.5" gives 2.500 only after the
    // 2 before it, and "--90" gives -45.0 only after the 45.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const size_t before = UndoSteps();
        AnswerText(c.entered);
        // F1's row is looked up for each case because the id edits move it: with ids 101, 102, 103
        // on F2, F1, F3 it is no longer the first row.
        RightClick(RowOf("F1"), c.column);
        for (const auto& [uuid, text] : c.cells)
            EXPECT_EQ(CellOf(uuid, c.column), text) << uuid;
        // Three rows change with one entry, yet the history grows by a single step.
        EXPECT_EQ(UndoSteps(), before + 1);
        EXPECT_EQ(dialogs.shown.back().title, std::string(Table()->GetColumn(c.column)->GetTitle().ToUTF8()));
    }
    EXPECT_EQ(Stored("F2").fixtureId, 1);
    EXPECT_EQ(Stored("F3").fixtureId, 10);
    // The scene holds positions at a thousand times the cell's number, so 1.500 in the cell is
    // 1500 here. The tolerance allows for float rounding.
    EXPECT_NEAR(Stored("F2").transform.o[0], 1500.0f, 0.01f);
    EXPECT_NEAR(Stored("F3").transform.o[2], 2500.0f, 0.01f);
    // The selection and the order it was made in survive every edit and
    // every reload.
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(panel->GetSelectedUuids(), (std::vector<std::string>{"F2", "F1", "F3"}));
    // One reload for each of the nine cases; a second reload for the same edit would raise the
    // count.
    EXPECT_EQ(panel->GetNoticeReloadCount(), 9);

    // Undo takes back the last edit alone.
    EXPECT_EQ(config.Undo(), "edit fixture");
    // The undo is made on the configuration directly, so the table is reloaded by hand before its
    // cell is read. Taking back "--90" leaves the 45 entered before it.
    panel->ReloadData();
    EXPECT_EQ(CellOf("F2", kYaw), "45.0" + deg);
}

TEST_F(FixtureCellEditorTest, ColumnUnderThePointerWhenTheEventHasNone) {
    AddNumbered(2);
    Show();
    // The GTK control leaves the column of a right-click unset.
    const wxRect rect = Table()->GetItemRect(Store()->GetItem(1), Table()->GetColumn(kPosX));
    Table()->WarpPointer(rect.x + rect.width / 2, rect.y + rect.height / 2);
    shelltest::Pump(5);
    AnswerText("4");
    // SetColumn is left out on purpose: the handler has to find the column from the pointer, which
    // was moved to the middle of the Pos X cell in the second row.
    wxDataViewEvent event(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, Table(), Store()->GetItem(1));
    Table()->ProcessWindowEvent(event);
    shelltest::Pump(2);
    EXPECT_EQ(CellOf("F2", kPosX), "4.000");
    EXPECT_EQ(CellOf("F1", kPosX), "0.000");
}

TEST_F(FixtureCellEditorTest, BadInputShowsWhyAndWritesNothing) {
    AddNumbered(3);
    Show();
    SelectInOrder({0, 1, 2});
    struct Case {
        int column;
        std::string entered;
        std::string message;
    };
    // Power refuses the "++" form that Pos Z accepts. For the universe, "abc" holds no number at
    // all, while "1 2 3" and "thru 3" do hold numbers but form neither a value nor a complete
    // range, and get the other message.
    const Case cases[] = {
        {kPower, "++10", "Invalid value"},
        {kUniverse, "abc", "Invalid value"},
        {kUniverse, "1 2 3", "Invalid numeric value"},
        {kUniverse, "thru 3", "Invalid numeric value"},
    };
    // This is a copy, not a reference, so the comparison at the end covers the whole scene and
    // would also catch a change to a fixture or field not named here.
    const MvrScene before = config.GetScene();
    const size_t steps = UndoSteps();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entered);
        AnswerText(c.entered);
        RightClick(0, c.column);
        // Calling back() on an empty vector is undefined, so the test stops here if no dialog came
        // up. The last dialog is the error box, which follows the prompt.
        ASSERT_FALSE(dialogs.shown.empty());
        EXPECT_EQ(dialogs.shown.back().title, "Error");
        EXPECT_EQ(dialogs.shown.back().message, c.message);
    }
    // A cancelled prompt writes nothing either.
    dialogs.Answer(wxID_CANCEL);
    RightClick(0, kName);
    EXPECT_EQ(config.GetScene(), before);
    EXPECT_EQ(UndoSteps(), steps);
    EXPECT_EQ(CellOf("F1", kPower), "0.0");
}

TEST_F(FixtureCellEditorTest, NamesNumberedOnlyWithATrailingNumber) {
    AddNumbered(4);
    Show();
    // The rows stand for F3, F1, F4, F2, so "Wash 7" must number them 7, 8, 9, 10 in that order.
    // The click lands on row 0, which was selected second: counting starts at the first selected
    // row, not at the clicked one.
    SelectInOrder({2, 0, 3, 1});
    AnswerText("Wash 7");
    RightClick(0, kName);
    EXPECT_EQ(Stored("F3").name, "Wash 7");
    EXPECT_EQ(Stored("F1").name, "Wash 8");
    EXPECT_EQ(Stored("F4").name, "Wash 9");
    EXPECT_EQ(Stored("F2").name, "Wash 10");
    // Without a blank before the 7 the text has no separate number, so all four fixtures get the
    // same name.
    AnswerText("Wash7");
    RightClick(0, kName);
    for (const char* uuid : {"F1", "F2", "F3", "F4"})
        EXPECT_EQ(Stored(uuid).name, "Wash7");
}

TEST_F(FixtureCellEditorTest, AddressEditorPatchesInSelectionOrder) {
    AddNumbered(3);
    Show();
    for (const char* uuid : {"F1", "F2"})
        TypeCell(RowOf(uuid), kChannelCount, "32");
    SelectInOrder({0, 1});
    // Two answers are queued in the order the dialogs appear: first the address, then the reply to
    // the question.
    dialogs.AnswerWith([](wxDialog* dialog) {
        auto* address = dynamic_cast<AddressDialog*>(dialog);
        if (!address)
            return wxID_CANCEL;
        address->GetUniverseField()->SetValue("1");
        address->GetChannelField()->SetValue("500");
        return wxID_OK;
    });
    // The first fixture would run past 512 at 1.500: asked, it starts in
    // the next universe.
    dialogs.Answer(wxID_YES);
    RightClick(0, kChannel);
    // The entries are read by index below, so the count has to be certain first.
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].title, "Edit Address");
    EXPECT_EQ(dialogs.shown[1].title, "DMX patch");
    EXPECT_EQ(dialogs.shown[1].message,
              "Fixture 1 needs 32 channels: at 1.500 it would run to channel 531, past the end of universe 1.\n\n"
              "Patch it at 2.1 instead? Choose No to change the address.");
    // F1 takes channels 1 to 32 of universe 2, so F2 follows directly at 33.
    EXPECT_EQ(Stored("F1").address, "2.1");
    EXPECT_EQ(Stored("F2").address, "2.33");
    EXPECT_EQ(CellOf("F2", kUniverse), "2");
    EXPECT_EQ(CellOf("F2", kChannel), "33");

    UserSelects({2});
    dialogs.AnswerWith([](wxDialog* dialog) {
        auto* address = dynamic_cast<AddressDialog*>(dialog);
        // 1025 is 2 x 512 + 1: two whole universes carry over and channel 1 remains.
        address->GetChannelField()->SetValue("1025");
        return wxID_OK;
    });
    RightClick(2, kChannel);
    // The dialog opened with the row's unpatched 0 / 0: universe 0 + 2.
    EXPECT_EQ(CellOf("F3", kUniverse), "2");
    EXPECT_EQ(CellOf("F3", kChannel), "1");
}

// A 27-channel fixture typed at 12.505 would end on channel 531: the
// question comes, and No opens the address dialog again; at 12.486 it ends
// on 512 and is patched without a question.
TEST_F(FixtureCellEditorTest, AddressRunningPastTheUniverseIsQuestioned) {
    testsupport::TempDir dir;
    const std::filesystem::path gdtf = dir / "Big.gdtf";
    // The file holds one mode, "Full", with 27 channels. The fixtures take their channel count
    // from it, not from a typed cell.
    ASSERT_TRUE(gdtftest::WriteModesGdtf(gdtf, "Big", {{"Full", 27}}));
    AddNumbered(2);
    for (const char* uuid : {"F1", "F2"}) {
        // File and mode are written into the scene before the table is first shown, so the first
        // load already sees them.
        config.GetScene().fixtures.at(uuid).gdtfSpec = PathToUtf8String(gdtf);
        config.GetScene().fixtures.at(uuid).gdtfMode = "Full";
    }
    Show();
    // The boundary sums below all depend on this count: 505 + 27 - 1 = 531 is over 512, while 486
    // + 27 - 1 = 512 just fits.
    ASSERT_EQ(CellOf("F1", kChannelCount), "27");
    auto answerAddress = [this](const char* universe, const char* channel) {
        dialogs.AnswerWith([=](wxDialog* dialog) {
            auto* address = dynamic_cast<AddressDialog*>(dialog);
            if (!address)
                return wxID_CANCEL;
            address->GetUniverseField()->SetValue(universe);
            address->GetChannelField()->SetValue(channel);
            return wxID_OK;
        });
    };
    // Reading the titles also empties the list, so each part of the test sees only its own
    // dialogs.
    auto titles = [this] {
        std::vector<std::string> out;
        for (const auto& entry : dialogs.shown)
            out.push_back(entry.title);
        dialogs.shown.clear();
        return out;
    };
    UserSelects({RowOf("F1")});
    answerAddress("12", "505");
    dialogs.Answer(wxID_NO);
    answerAddress("12", "486");
    RightClick(RowOf("F1"), kChannel);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Edit Address", "DMX patch", "Edit Address"}));
    EXPECT_EQ(Stored("F1").address, "12.486");

    // No, then Cancel: nothing changes.
    const size_t steps = UndoSteps();
    // Only two answers are queued for three dialogs. The address dialog that opens again gets none
    // and has to end as cancelled.
    answerAddress("12", "505");
    dialogs.Answer(wxID_NO);
    RightClick(RowOf("F1"), kChannel);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Edit Address", "DMX patch", "Edit Address"}));
    EXPECT_EQ(Stored("F1").address, "12.486");
    EXPECT_EQ(UndoSteps(), steps);

    // Two fixtures from 12.486: the first fits, the second starts the next
    // universe by the boundary rule, without a question.
    SelectInOrder({RowOf("F1"), RowOf("F2")});
    // F1 fills 486 to 512, so F2 would start at 513, which is channel 1 of universe 13.
    answerAddress("12", "486");
    RightClick(RowOf("F1"), kChannel);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Edit Address"}));
    EXPECT_EQ(Stored("F1").address, "12.486");
    EXPECT_EQ(Stored("F2").address, "13.1");
}

TEST_F(FixtureCellEditorTest, ModeWeightLayerCategoryAndColour) {
    CORVALUME_CORPUS_FILE_OR_SKIP(viva, gdtftest::kVivaCorpus);
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "viva.gdtf").string();
    ASSERT_TRUE(gdtftest::CopyWritable(viva, path));
    // Each fixture starts with the same mode, the layer "Truss" and a weight of 1, so a value that
    // spread too far or not far enough stands out.
    auto typed = [&](const std::string& uuid, int id, const std::string& type, const std::string& gdtf) {
        Fixture f = MakeFixture(uuid, uuid, id);
        f.typeName = type;
        f.gdtfSpec = gdtf;
        f.gdtfMode = "Mode 1 - Standard 16 bit";
        f.layer = "Truss";
        f.weightKg = 1.0f;
        return f;
    };
    // T1 and T2 share type and file, U1 shares only the file and V1 has neither. This separates
    // edits that spread by file from those that spread by type.
    AddFixtures(
        {typed("T1", 1, "T", path), typed("T2", 2, "T", path), typed("U1", 3, "U", path), typed("V1", 4, "V", "")});
    Show();

    // A mode chosen on one row reaches every row of the file.
    UserSelects({RowOf("T1")});
    AnswerChoice(1);
    RightClick(RowOf("T1"), kMode);
    EXPECT_EQ(dialogs.shown.back().title, "DMX Mode");
    for (const char* uuid : {"T1", "T2", "U1"})
        EXPECT_EQ(Stored(uuid).gdtfMode, "Mode 2 - Reduced 8 bit") << uuid;
    // A row without a file opens no mode dialog.
    const size_t shown = dialogs.shown.size();
    UserSelects({RowOf("V1")});
    RightClick(RowOf("V1"), kMode);
    EXPECT_EQ(dialogs.shown.size(), shown);

    // Weight spreads by type, layer does not.
    UserSelects({RowOf("T1")});
    AnswerText("7.5");
    RightClick(RowOf("T1"), kWeight);
    EXPECT_FLOAT_EQ(Stored("T1").weightKg, 7.5f);
    EXPECT_FLOAT_EQ(Stored("T2").weightKg, 7.5f);
    EXPECT_FLOAT_EQ(Stored("U1").weightKg, 1.0f);
    // The position of "No Layer" is looked up instead of written as a number; this relies on the
    // dialog listing the layers in the same order.
    const std::vector<std::string> layers = config.GetLayerNames();
    const auto noLayer = std::find(layers.begin(), layers.end(), "No Layer");
    ASSERT_NE(noLayer, layers.end());
    AnswerChoice(static_cast<int>(noLayer - layers.begin()));
    RightClick(RowOf("T1"), kLayer);
    // "No Layer" is only the shown name; the fixture stores an empty string.
    EXPECT_EQ(Stored("T1").layer, "");
    EXPECT_EQ(Stored("T2").layer, "Truss");

    // Category spreads by type and counts as set by hand.
    AnswerChoice(13);  // "Wash"
    RightClick(RowOf("T1"), kCategory);
    EXPECT_EQ(Stored("T2").category, "Wash");
    EXPECT_EQ(Stored("T2").categorySource, "Manual");
    EXPECT_EQ(Stored("U1").category, "");

    // Colour goes to the working set only.
    colour_chooser::SetColourChooser(
        [](wxWindow*, const wxColour&) { return std::optional<wxColour>(wxColour(0x12, 0xAB, 0x34)); });
    RightClick(RowOf("T1"), kColor);
    // Each colour part becomes two upper-case hex digits: 0x12, 0xAB, 0x34.
    EXPECT_EQ(CellOf("T1", kColor), "#12AB34");
    EXPECT_EQ(Stored("T1").color, "#12AB34");
    EXPECT_EQ(Stored("T2").color, "");
}

TEST_F(FixtureCellEditorTest, GdtfFileSpreadsToTheTypeAndRegistersIt) {
    CORVALUME_CORPUS_FILE_OR_SKIP(viva, gdtftest::kVivaCorpus);
    dictionarytest::TemporaryLibrary library;
    const std::string path = (library.dir / "viva.gdtf").string();
    ASSERT_TRUE(gdtftest::CopyWritable(viva, path));
    Fixture t1 = MakeFixture("T1", "A", 1);
    t1.typeName = "T";
    Fixture t2 = MakeFixture("T2", "B", 2);
    t2.typeName = "T";
    Fixture u1 = MakeFixture("U1", "C", 3);
    u1.typeName = "U";
    AddFixtures({t1, t2, u1});
    Show();
    // The request count is kept outside the fixture, so it is zeroed here for the exact counts of
    // 1 and 2 below.
    symbol_auto_update::ClearRequests();
    std::vector<file_chooser::FileRequest> requests;
    // The callback records each request by reference, so the test can check both how often the
    // chooser was asked and with what options.
    file_chooser::SetFileChooser([&](wxWindow*, const file_chooser::FileRequest& request) {
        requests.push_back(request);
        return std::optional<std::string>(path);
    });
    UserSelects({RowOf("T1")});
    const size_t before = UndoSteps();
    RightClick(RowOf("T1"), kModelFile);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Select GDTF file");
    EXPECT_TRUE(requests[0].mustExist);
    EXPECT_FALSE(requests[0].save);
    EXPECT_EQ(requests[0].wildcard, "*.gdtf");
    // T2 was not selected; it gets the file and its values through the type name it shared with
    // T1.
    for (const char* uuid : {"T1", "T2"}) {
        SCOPED_TRACE(uuid);
        EXPECT_EQ(CellOf(uuid, kModelFile), "viva.gdtf");
        EXPECT_EQ(CellOf(uuid, kType), "Robin Viva CMY");
        EXPECT_EQ(CellOf(uuid, kPower), "500.0");
        EXPECT_EQ(CellOf(uuid, kWeight), "19.00");
        EXPECT_EQ(Stored(uuid).gdtfSpec, path);
        EXPECT_FALSE(CellOf(uuid, kMode).empty());
    }
    EXPECT_EQ(CellOf("U1", kType), "U");
    EXPECT_EQ(UndoSteps(), before + 1);
    // Two fixtures changed, but the edit asks for the symbol update once.
    EXPECT_EQ(symbol_auto_update::RequestCount(), 1);
    // The entry is looked up under "T", the type name before the edit, although the rows now show
    // the name from the file.
    const auto entry = LookupFixtureDictionaryEntry("T");
    ASSERT_TRUE(entry.has_value());
    EXPECT_FALSE(entry->file.empty());

    // Cancelled: nothing new, but the symbol update is still asked for.
    file_chooser::SetFileChooser(
        [](wxWindow*, const file_chooser::FileRequest&) { return std::optional<std::string>(); });
    RightClick(RowOf("U1"), kModelFile);
    EXPECT_EQ(CellOf("U1", kType), "U");
    EXPECT_EQ(UndoSteps(), before + 1);
    EXPECT_EQ(symbol_auto_update::RequestCount(), 2);
}

}  // namespace
