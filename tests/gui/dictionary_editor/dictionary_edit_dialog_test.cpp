// The "Dictionary editor" driven through its real widgets over a temporary
// library: loading, change detection, saving into the library, row edits
// with the choosers answered by the test, and activation by mouse and key.

#include "tests/gui/dictionary_editor/dictionary_editor_test_support.h"
#include "tests/gui/tables/table_scroll_support.h"

namespace fs = std::filesystem;

namespace {

using namespace dicteditortest;

// The four entries each cover one loading case: a colour in lower case, a full entry with mode and
// category, a file that is not on disk, and an entry with no file at all. Three rows are expected,
// in the order B, a, b, because 'B' is 0x42 and 'a' is 0x61, so a case-blind sort would fail here.
TEST_F(DictionaryEditorTest, LoadsTheDictionariesIntoThePages) {
    const fs::path spot = WriteGdtf(Fixtures() / "spot.gdtf", "Spot", {"Mode 1"});
    WriteFixtures(R"({"b": {"file": "spot.gdtf", "color": "#aabbcc"},
                      "B": {"file": "spot.gdtf", "mode": "Mode 1", "category": "spot"},
                      "a": {"file": "missing.gdtf"},
                      "no file": {"mode": "Mode 1"}})");
    const fs::path model = library.writable / "trusses/box.gdtf";
    ASSERT_TRUE(testsupport::WriteFileBytes(model, "truss"));
    WriteTrusses(R"({"BOX": {"file": "box.gdtf"}})");
    Open();
    // The message is only streamed when the expectation fails, so indexing the first dialog is
    // never reached while the list is empty.
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown[0].message;

    EXPECT_EQ(dialog->GetTitle(), "Dictionary editor");
    // An assertion rather than an expectation, since the next lines ask for pages 0 and 1 by
    // index.
    ASSERT_EQ(dialog->GetNotebook()->GetPageCount(), 2u);
    EXPECT_EQ(dialog->GetNotebook()->GetPageText(0), "Fixtures");
    EXPECT_EQ(dialog->GetNotebook()->GetPageText(1), "Trusses");
    std::vector<std::string> titles;
    for (unsigned int i = 0; i < Fx()->GetColumnCount(); ++i) {
        titles.push_back(std::string(Fx()->GetColumn(i)->GetTitle().ToUTF8()));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Name", "File", "Mode", "Category", "Color"}));
    EXPECT_EQ(dialog->GetTrussesList()->GetColumnCount(), 2u);
    EXPECT_EQ(dialog->GetMinSize(), wxSize(1040, 520));
    const std::vector<wxButton*> buttons = {
        dialog->GetAddButton(),    dialog->GetDeleteButton(), dialog->GetDownloadButton(),
        dialog->GetImportButton(), dialog->GetExportButton(), dialog->GetExportBundleButton(),
        dialog->GetResetButton(),  dialog->GetOkButton(),     dialog->GetCancelButton()};
    std::vector<std::string> labels;
    for (wxButton* button : buttons) {
        labels.push_back(std::string(button->GetLabel().ToUTF8()));
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Add", "Delete", "Download GDTF", "Import dictionary...",
                                                "Export dictionary...", "Export portable bundle...", "Reset to default",
                                                "OK", "Cancel"}));
    EXPECT_EQ(dialog->GetFixturesSelection().nameLabel->GetLabel(), "Dictionary: gdtf_dictionary.json");
    EXPECT_EQ(std::string(dialog->GetFixturesSelection().pathLabel->GetLabel().ToUTF8()), "Path: " + U(FixturesFile()));
    EXPECT_EQ(dialog->GetTrussesSelection().nameLabel->GetLabel(), "Dictionary: truss_dictionary.json");

    // Byte order of the names; the entry without a file is not listed.
    ASSERT_EQ(Column(FxStore(), 0), (std::vector<std::string>{"B", "a", "b"}));
    EXPECT_EQ(Column(FxStore(), 1), (std::vector<std::string>{"spot.gdtf", "missing.gdtf", "spot.gdtf"}));
    EXPECT_EQ(Column(FxStore(), 2), (std::vector<std::string>{"Mode 1", "", ""}));
    EXPECT_EQ(Column(FxStore(), 3), (std::vector<std::string>{"spot", "", ""}));
    EXPECT_EQ(Column(FxStore(), 4), (std::vector<std::string>{"", "", "#AABBCC"}));
    // The File column shows the bare file name, while the row paths kept beside the table hold the
    // resolved full path. The two run in parallel by row index.
    EXPECT_EQ(dialog->GetFixtureRowPaths()[0], U(spot));
    EXPECT_EQ(Column(dialog->GetTrussesStore(), 0), (std::vector<std::string>{"BOX"}));
    // The colour cell holds an icon with text, so comparing the text above says nothing about the
    // swatch. Row 2 is "b", the one entry with a colour, and its variant is unpacked to check that
    // a bitmap came along.
    wxVariant colour;
    FxStore()->GetValueByRow(colour, 2, 4);
    wxDataViewIconText iconText;
    iconText << colour;
    EXPECT_TRUE(iconText.GetBitmapBundle().IsOk());

    // The missing file's cell is red and explains itself; its name cell does not.
    const wxDataViewItemAttr* mark = FxStore()->FindCellAttr(1, 1);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->GetColour(), *wxRED);
    // An unmarked cell has no attribute object at all, hence the null pointer rather than an
    // attribute without a colour.
    EXPECT_EQ(FxStore()->FindCellAttr(0, 1), nullptr);
    wxString remembered;
    // Gives the middle of a cell in the list's own coordinates, standing in for a pointer position
    // so that the tooltip logic can be called without a real mouse.
    const auto centre = [&](int row, int column) {
        const wxRect rect = Fx()->GetItemRect(Fx()->RowToItem(row), Fx()->GetColumn(column));
        return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
    };
    // The same remembered string goes through all three calls, as it would over a series of
    // pointer moves. The first call has to set the text, otherwise the two empty results after it
    // would prove nothing: one moves to another column of the same row, the other to another row
    // of the same column.
    UpdateMissingFileToolTip(Fx(), FxStore(), remembered, centre(1, 1));
    EXPECT_EQ(Fx()->GetToolTipText(), "Referenced file was not found on disk. Update or remove this entry.");
    EXPECT_EQ(remembered, Fx()->GetToolTipText());
    UpdateMissingFileToolTip(Fx(), FxStore(), remembered, centre(1, 0));
    EXPECT_EQ(Fx()->GetToolTipText(), "");
    UpdateMissingFileToolTip(Fx(), FxStore(), remembered, centre(0, 1));
    EXPECT_EQ(Fx()->GetToolTipText(), "");

    // What the screen shows: the swatch in the colour cell, red text in the
    // missing file's cell.
    shelltest::Pump(20);
    const wxImage swatchCell = testsupport::ReadScreen(CellOnScreen(Fx(), 2, 4));
    ASSERT_TRUE(swatchCell.IsOk());
    int swatchPixels = 0;
    int redPixels = 0;
    for (int y = 0; y < swatchCell.GetHeight(); ++y) {
        for (int x = 0; x < swatchCell.GetWidth(); ++x) {
            // Each comparison adds 0 or 1 to the count. The swatch is matched exactly against
            // #AABBCC, while the red text below is matched by thresholds, because the edges of
            // drawn letters blend with the background.
            swatchPixels += swatchCell.GetRed(x, y) == 0xAA && swatchCell.GetGreen(x, y) == 0xBB &&
                            swatchCell.GetBlue(x, y) == 0xCC;
        }
    }
    const wxImage fileCell = testsupport::ReadScreen(CellOnScreen(Fx(), 1, 1));
    for (int y = 0; y < fileCell.GetHeight(); ++y) {
        for (int x = 0; x < fileCell.GetWidth(); ++x) {
            redPixels += fileCell.GetRed(x, y) > 150 && fileCell.GetGreen(x, y) < 90 && fileCell.GetBlue(x, y) < 90;
        }
    }
    // The bound is 16 * 12 = 192 pixels of the exact colour, so a few stray pixels cannot pass for
    // a swatch. For the text six red pixels are enough, since thin letters leave few of them.
    EXPECT_GE(swatchPixels, 16 * 12);
    EXPECT_GT(redPixels, 5);
}

// Scrolled sideways (a widened name column pushes the file column out of
// view), the missing file's tooltip follows the cell under the pointer,
// not the column that sits there when the list is not scrolled.
TEST_F(DictionaryEditorTest, TheMissingFileTooltipFollowsTheCellAtAnySideScroll) {
    WriteGdtf(Fixtures() / "spot.gdtf", "Spot", {"Mode 1"});
    WriteFixtures(R"({"a": {"file": "missing.gdtf"}, "b": {"file": "spot.gdtf"}})");
    Open();
    // At 3000 pixels the name column is far wider than the visible list, which leaves the file
    // column out of view until the list is scrolled.
    Fx()->GetColumn(0)->SetWidth(3000);
    const wxDataViewItem item = Fx()->RowToItem(0);
    // The cell's position is polled until it reflects the new width. Reading it too early would
    // give the old x and a far too small scroll distance in the next step.
    ASSERT_TRUE(shelltest::PumpUntil([&] { return Fx()->GetItemRect(item, Fx()->GetColumn(1)).x > 2000; }, 3000));
    // Aims to leave the file column about 100 pixels from the left edge: with the cell at x = 3000
    // the distance is 2900. The wait that follows accepts any x inside the client area, so the
    // scroll need not land on the exact pixel.
    tablegui::ScrollSideways(Fx(), Fx()->GetItemRect(item, Fx()->GetColumn(1)).x - 100);
    ASSERT_TRUE(shelltest::PumpUntil(
        [&] {
            const wxRect cell = Fx()->GetItemRect(item, Fx()->GetColumn(1));
            return cell.x >= 0 && cell.x < Fx()->GetClientSize().x;
        },
        3000));
    wxString remembered;
    struct Case {
        int row;
        const char* tooltip;
    };
    // Row 0 comes first so that a tooltip is set when row 1 is tried. The empty text expected
    // there then shows that the old tooltip was cleared, not merely that none was ever set.
    for (const Case& c :
         {Case{0, "Referenced file was not found on disk. Update or remove this entry."}, Case{1, ""}}) {
        SCOPED_TRACE(c.row);
        // The rectangle is read again after scrolling, so the point lies where the cell is now.
        const wxRect cell = Fx()->GetItemRect(Fx()->RowToItem(c.row), Fx()->GetColumn(1));
        UpdateMissingFileToolTip(Fx(), FxStore(), remembered,
                                 wxPoint(cell.x + cell.width / 2, cell.y + cell.height / 2));
        EXPECT_EQ(Fx()->GetToolTipText(), c.tooltip);
    }
}

// Row 1 starts without a colour and is given each text in turn through the cell setter.
// Surrounding and inner spaces are dropped and the hash is added, so " 10 20 30 " becomes
// "#102030". Colour names and the three-digit form give an empty cell, and "red" follows a valid
// colour, so the old value has to be cleared and not kept.
TEST_F(DictionaryEditorTest, ColoursThatDoNotNormaliseShowEmpty) {
    WriteGdtf(Fixtures() / "x.gdtf", "X", {});
    WriteFixtures(R"({"A": {"file": "x.gdtf", "color": "#aabbcc"}, "B": {"file": "x.gdtf"}})");
    Open();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"#aabbcc", "#AABBCC"}, {" 10 20 30 ", "#102030"}, {"red", ""}, {"#abc", ""}, {"", ""}};
    for (const auto& [text, shown] : cases) {
        SetColourCell(Fx(), 1, text);
        EXPECT_EQ(Cell(1, 4), shown) << text;
        // Reads the raw variant as well, because the text helper has to agree with what the table
        // reports for the same cell.
        wxVariant value;
        FxStore()->GetValueByRow(value, 1, 4);
        EXPECT_EQ(GetColourCellText(value), shown);
    }
    SetColourCell(Fx(), -1, "#aabbcc");  // no row: nothing
    SetColourCell(nullptr, 0, "#aabbcc");
    // The text helper also takes a plain string variant, not just the icon-and-text kind, and
    // hands its text back unchanged.
    EXPECT_EQ(GetColourCellText(wxVariant(wxString("plain"))), "plain");
}

// Covers the two levels of failure. With only the user's fixtures file broken, the defaults are
// loaded and a warning says so; with the installed fixtures file broken too, there is nothing to
// fall back on and the load error itself is shown.
TEST_F(DictionaryEditorTest, UnreadableDictionariesShowTheLoadNotice) {
    ASSERT_TRUE(testsupport::WriteFileBytes(FixturesFile(), "{ not json"));
    Open();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "Dictionary warning");
    // The notice says where the unreadable file's bytes are kept.
    const std::string& notice = dialogs.shown[0].message;
    const std::string first = "Loaded default dictionary because the user dictionary file had an error.";
    EXPECT_EQ(notice.substr(0, first.size()), first);
    // Only the start of the kept file's name is compared. What follows ".unreadable-" is left
    // open, so the test does not depend on how that ending is made.
    const std::string keptAs = "\n\nThe unreadable file is kept as '" + U(FixturesFile()) + ".unreadable-";
    EXPECT_NE(notice.find(keptAs), std::string::npos) << notice;
    // The first dialog is done with and its pointer cleared before Open makes the next one for the
    // second case.
    dialog->Destroy();
    dialog = nullptr;

    // Neither file reads: the error itself, once.
    ASSERT_TRUE(testsupport::WriteFileBytes(FixturesFile(), "{ not json"));
    // Breaking the installed file takes away the fallback that the first half relied on. The
    // trusses file is broken as well, yet a single dialog is expected.
    ASSERT_TRUE(testsupport::WriteFileBytes(library.installed / "fixtures/gdtf_dictionary.json", "{ broken"));
    ASSERT_TRUE(testsupport::WriteFileBytes(TrussesFile(), "{ not json"));
    dialogs.shown.clear();
    Open();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "Dictionary load error");
    EXPECT_NE(dialogs.shown[0].message.find("Failed to load user fixtures dictionary"), std::string::npos);
    EXPECT_EQ(FxStore()->GetItemCount(), 0u);
    // The empty table left by a failed load must count as unchanged. Otherwise pressing OK would
    // treat it as an edit that removed each entry.
    EXPECT_FALSE(dialog->IsFixturesTableChanged());
}

// Presses OK twice on one dialog: first with no edits, when neither file may be touched, then
// after a rename on the fixtures page, when only that page's file may be written.
TEST_F(DictionaryEditorTest, OkWritesOnlyThePagesThatChanged) {
    WriteGdtf(Fixtures() / "spot.gdtf", "Spot", {"Mode 1"});
    WriteFixtures(R"({"Spot": {"file": "spot.gdtf", "mode": "Mode 1", "category": "Spot"}})");
    ASSERT_TRUE(testsupport::WriteFileBytes(library.writable / "trusses/box.gdtf", "truss"));
    WriteTrusses(R"({"BOX": {"file": "box.gdtf"}})");
    const std::string fixturesBefore = testsupport::ReadFileBytes(FixturesFile());
    const std::string trussesBefore = testsupport::ReadFileBytes(TrussesFile());
    Open();
    // The times are taken after Open, so only what OK does is measured. They are compared along
    // with the bytes because rewriting a file with identical content would leave the bytes equal.
    const auto fixturesTime = fs::last_write_time(FixturesFile());
    const auto trussesTime = fs::last_write_time(TrussesFile());
    EXPECT_FALSE(dialog->IsFixturesTableChanged());
    EXPECT_FALSE(dialog->IsTrussesTableChanged());
    Click(dialog->GetOkButton());
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    EXPECT_EQ(testsupport::ReadFileBytes(FixturesFile()), fixturesBefore);
    EXPECT_EQ(testsupport::ReadFileBytes(TrussesFile()), trussesBefore);
    EXPECT_EQ(fs::last_write_time(FixturesFile()), fixturesTime);
    EXPECT_EQ(fs::last_write_time(TrussesFile()), trussesTime);

    // OK hides the dialog but the object lives on, so it can be shown again for the second pass
    // with its table still filled.
    dialog->Show();
    // The name is written straight into the store, with no cell editor involved, and the page
    // still has to report a change.
    FxStore()->SetValueByRow(wxVariant(wxString("Spot Renamed")), 0, 0);
    EXPECT_TRUE(dialog->IsFixturesTableChanged());
    EXPECT_FALSE(dialog->IsTrussesTableChanged());
    Click(dialog->GetOkButton());
    EXPECT_FALSE(dialog->IsShown());
    const nlohmann::json entries = Stored(FixturesFile());
    EXPECT_TRUE(entries.contains("Spot Renamed"));
    EXPECT_FALSE(entries.contains("Spot"));
    // The entry has moved to a new key, so its category must have travelled with the row and not
    // been looked up by the old name.
    EXPECT_EQ(entries["Spot Renamed"]["category"], "Spot");
    // The fixture text gives neither a time nor a hash; they are expected in the saved entry. As
    // the time differs from run to run, only the shape is checked: a UTC time ending in Z, and for
    // the hash 64 lower-case hex digits, which is 32 bytes.
    EXPECT_TRUE(std::regex_match(entries["Spot Renamed"]["imported_at"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    EXPECT_TRUE(std::regex_match(entries["Spot Renamed"]["sha256"].get<std::string>(), std::regex("[0-9a-f]{64}")));
    EXPECT_EQ(testsupport::ReadFileBytes(TrussesFile()), trussesBefore);
    // A successful save makes the current table the new point of comparison, so a further OK would
    // have nothing to write.
    EXPECT_FALSE(dialog->IsFixturesTableChanged());
}

// A category belongs to the file, not to the single row: choosing it on Spot B also sets it on
// Spot A, which uses the same spot.gdtf, and leaves Other alone. Unlike other edits it goes to
// disk straight away, without OK.
TEST_F(DictionaryEditorTest, CategoriesAreWrittenAtOnce) {
    const fs::path spot = WriteGdtf(Fixtures() / "spot.gdtf", "Spot", {"Mode 1"});
    WriteFixtures(R"({"Spot A": {"file": "spot.gdtf"}, "Spot B": {"file": "spot.gdtf", "category": "Wash"},
                      "Other": {"file": "other.gdtf"}})");
    Open();
    ASSERT_EQ(Column(FxStore(), 0), (std::vector<std::string>{"Other", "Spot A", "Spot B"}));
    AnswerChoiceSeeing(9);  // "Spot"
    Activate(Fx(), 2, 3);
    EXPECT_EQ(dialogs.shown.back().title, "Category");
    // The choices are sorted without regard to case: "LED" follows "Laser", where byte order would
    // put it first because 'E' sorts before 'a'. The answer's index 9 counts from zero in this
    // list.
    EXPECT_EQ(seenChoices,
              (std::vector<std::string>{"Beam", "Blinder", "Conventional", "FX", "Hoist", "Hybrid", "Laser", "LED",
                                        "Smoke", "Spot", "Strobe", "Unknown", "Video", "Wash"}));
    // Spot B's earlier "Wash" is replaced and Spot A's empty cell is filled, both from the one
    // choice made on row 2.
    EXPECT_EQ(Column(FxStore(), 3), (std::vector<std::string>{"", "Spot", "Spot"}));
    nlohmann::json entries = Stored(FixturesFile());
    EXPECT_EQ(entries["Spot A"]["category"], "Spot");
    EXPECT_EQ(entries["Spot B"]["category"], "Spot");
    EXPECT_FALSE(entries["Other"].contains("category"));
    // Not a change of the page, and Cancel keeps what was written.
    EXPECT_FALSE(dialog->IsFixturesTableChanged());
    dialog->Close();
    EXPECT_EQ(Stored(FixturesFile())["Spot A"]["category"], "Spot");

    // A write that fails says why and puts the cells back.
    fs::remove(FixturesFile());
    // Putting a file beneath the dictionary's own path turns that path into a directory that is
    // not empty, so writing the dictionary there has to fail.
    ASSERT_TRUE(testsupport::WriteFileBytes(FixturesFile() / "blocker", "x"));
    // The user's path can no longer be read as a file, so the installed dictionary is given an
    // entry for the same fixture. It names the file by its full path, since the fixture lies in
    // the writable library.
    ASSERT_TRUE(testsupport::WriteFileBytes(
        library.installed / "fixtures/gdtf_dictionary.json",
        dictionarytest::DictionaryText("fixtures", R"({"Spot A": {"file": ")" + U(spot) + R"("}})")));
    AnswerChoice(0);  // "Beam"
    Activate(Fx(), 1, 3);
    // The category chooser is itself a recorded dialog, so the error message comes second at the
    // earliest.
    ASSERT_GE(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown.back().title, "Save fixtures dictionary");
    EXPECT_EQ(dialogs.shown.back().message.rfind("Could not save fixtures dictionary.\n\n", 0), 0u)
        << dialogs.shown.back().message;
    // The message must be longer than its fixed opening, which means that a reason follows it.
    EXPECT_GT(dialogs.shown.back().message.size(), std::string("Could not save fixtures dictionary.\n\n").size());
    // "Beam" was chosen, but the rows still show "Spot": the table may not claim a category that
    // never reached the disk.
    EXPECT_EQ(Column(FxStore(), 3), (std::vector<std::string>{"", "Spot", "Spot"}));
}

// Follows files through a save in four ways: one already in the library stays as it is, one with a
// free name is copied in, one whose name is taken by other content is renamed, and in a second
// save one replaces the library's file.
TEST_F(DictionaryEditorTest, SavingBringsFilesIntoTheLibrary) {
    WriteGdtf(Fixtures() / "lib.gdtf", "Lib", {});
    const fs::path outside = WriteGdtf(Outside("new.gdtf"), "New", {"Standard"});
    WriteGdtf(Fixtures() / "clash.gdtf", "Clash", {"A"});
    const fs::path clash = WriteGdtf(Outside("clash.gdtf"), "Clash", {"B"});
    WriteFixtures(R"({"Lib": {"file": "lib.gdtf"}})");
    Open();

    // Add a file from outside the library and a namesake with other content.
    fileAnswers = {U(outside), U(clash)};
    AnswerChoice(0);  // mode "Standard"
    Click(dialog->GetAddButton());
    Click(dialog->GetAddButton());  // its single mode chooser is cancelled
    // Added rows go to the end in the order they were added. They are sorted in by name only when
    // the page is saved.
    ASSERT_EQ(Column(FxStore(), 0), (std::vector<std::string>{"Lib", "New", "Clash"}));
    EXPECT_EQ(Column(FxStore(), 2), (std::vector<std::string>{"", "Standard", ""}));
    EXPECT_EQ(fileRequests[0].title, "Select GDTF file");
    EXPECT_EQ(fileRequests[0].wildcard, "*.gdtf");
    EXPECT_EQ(fs::path(fileRequests[0].defaultDir), Fixtures());
    EXPECT_TRUE(fileRequests[0].mustExist);
    EXPECT_TRUE(dialog->IsFixturesTableChanged());

    // The library file itself is reused without a question; the conflict
    // asks and is renamed stably.
    dialogs.shown.clear();
    std::string conflictMessage;
    // Picks the first conflict policy, which renames the incoming file, and cancels dialogs of
    // other kinds. The message's texts are collected here because they can be read only while the
    // dialog exists.
    dialogs.AnswerWith([&](wxDialog* shown) {
        auto* choice = dynamic_cast<wxSingleChoiceDialog*>(shown);
        if (!choice) {
            return wxID_CANCEL;
        }
        for (wxStaticText* text : ChildrenOfType<wxStaticText>(choice)) {
            conflictMessage += std::string(text->GetLabel().ToUTF8());
        }
        choice->SetSelection(0);
        return wxID_OK;
    });
    Click(dialog->GetOkButton());
    // One question in all: new.gdtf has no namesake in the library and lib.gdtf is already there,
    // so neither may ask.
    EXPECT_EQ(Titles(), (std::vector<std::string>{"File conflict"}));
    // The dialog shows each line of its message as a text of its own.
    EXPECT_EQ(conflictMessage, "The destination file already exists with different content.Source: " + U(clash) +
                                   "Destination: " + U(Fixtures() / "clash.gdtf") + "Choose conflict policy:");
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(testsupport::ReadFileBytes(Fixtures() / "new.gdtf"), testsupport::ReadFileBytes(outside));
    const nlohmann::json entries = Stored(FixturesFile());
    EXPECT_EQ(entries["New"]["file"], "new.gdtf");
    EXPECT_EQ(entries["New"]["mode"], "Standard");
    EXPECT_EQ(entries["Lib"]["file"], "lib.gdtf");
    // The new name is the old stem, an underscore and eight hex digits before the extension. The
    // digits are matched by pattern and the name is then read back from the entry to compare the
    // copied bytes.
    const std::string renamed = entries["Clash"]["file"].get<std::string>();
    EXPECT_TRUE(std::regex_match(renamed, std::regex("clash_[0-9a-f]{8}\\.gdtf"))) << renamed;
    EXPECT_EQ(testsupport::ReadFileBytes(Fixtures() / renamed), testsupport::ReadFileBytes(clash));
    // The table shows the library copies now.
    EXPECT_EQ(Column(FxStore(), 1), (std::vector<std::string>{renamed, "lib.gdtf", "new.gdtf"}));
    // Saving has sorted the rows to Clash, Lib, New, so index 2 is New. Its path must point at the
    // library copy and no longer at the file outside.
    EXPECT_EQ(fs::path(dialog->GetFixtureRowPaths()[2]), Fixtures() / "new.gdtf");

    // Overwrite replaces the library file.
    dialog->Show();
    // A separate folder allows the same file name as the library's lib.gdtf, and the added mode
    // makes the content differ. Both are needed to raise the conflict.
    const fs::path newer = WriteGdtf(Outside("v2/lib.gdtf"), "Lib", {"Two"});
    fileAnswers = {U(newer)};
    // Lib is at row 1 here, not row 0, because the first save sorted Clash ahead of it.
    Activate(Fx(), 1, 1);  // the mode chooser is cancelled
    AnswerChoice(1);       // "Overwrite existing file"
    Click(dialog->GetOkButton());
    EXPECT_EQ(testsupport::ReadFileBytes(Fixtures() / "lib.gdtf"), testsupport::ReadFileBytes(newer));
    EXPECT_EQ(Stored(FixturesFile())["Lib"]["file"], "lib.gdtf");
}

TEST_F(DictionaryEditorTest, AFailedSaveKeepsTheDialogOpenWithTheEdits) {
    for (const char* name : {"a", "b", "c"}) {
        WriteGdtf(Fixtures() / (std::string(name) + ".gdtf"), name, {});
    }
    WriteFixtures(R"({"A": {"file": "a.gdtf"}, "B": {"file": "b.gdtf"}, "C": {"file": "c.gdtf"}})");
    const std::string before = testsupport::ReadFileBytes(FixturesFile());
    Open();
    // Writing to the store directly skips the colour setter, which would have turned "#12" into an
    // empty cell. That way the bad text reaches the check made on saving, where row index 2 is
    // reported as row 3.
    FxStore()->SetValueByRow(wxVariant(wxString("#12")), 2, 4);
    Click(dialog->GetOkButton());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "Save fixtures dictionary");
    EXPECT_EQ(dialogs.shown[0].message, "Invalid color in row 3: '#12'\nExpected #RRGGBB.");
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(Cell(2, 4), "#12");
    // One bad colour stops the whole save: the file is untouched although rows A and B are valid.
    EXPECT_EQ(testsupport::ReadFileBytes(FixturesFile()), before);
    // Cancel still closes.
    Click(dialog->GetCancelButton());
    shelltest::Pump(5);
    EXPECT_FALSE(dialog->IsShown());
}

// A save need not be all or nothing. The rename of Spot is written even though Gone has no file on
// disk and the conflict for Clash is cancelled, and both of those rows keep their entries in the
// dictionary.
TEST_F(DictionaryEditorTest, RowsThatCannotBeSavedKeepTheirEntries) {
    WriteGdtf(Fixtures() / "spot.gdtf", "Spot", {});
    WriteGdtf(Fixtures() / "clash.gdtf", "Clash", {});
    const fs::path clash = WriteGdtf(Outside("clash.gdtf"), "Clash", {"Other"});
    WriteFixtures(R"({"Spot": {"file": "spot.gdtf"}, "Gone": {"file": "gone.gdtf", "mode": "M", "color": "#010203"},
                      "Clash": {"file": ")" +
                  U(clash) + R"("}})");
    Open();
    ASSERT_EQ(Column(FxStore(), 0), (std::vector<std::string>{"Clash", "Gone", "Spot"}));
    // The rename makes the page count as changed. Without an edit OK would skip the page and
    // neither problem would come up.
    FxStore()->SetValueByRow(wxVariant(wxString("Spot 2")), 2, 0);
    AnswerChoice(2);  // "Cancel" in the conflict question
    Click(dialog->GetOkButton());
    // The conflict question comes during the save and the warning after it, listing the skipped
    // rows together in one message.
    EXPECT_EQ(Titles(), (std::vector<std::string>{"File conflict", "Save fixtures dictionary"}));
    const std::string& warning = dialogs.shown.back().message;
    EXPECT_NE(warning.find("- Gone (file not found: "), std::string::npos) << warning;
    EXPECT_NE(warning.find("- Clash (file conflict cancelled: "), std::string::npos) << warning;
    const nlohmann::json entries = Stored(FixturesFile());
    EXPECT_TRUE(entries.contains("Spot 2"));
    ASSERT_TRUE(entries.contains("Gone"));
    // The mode and colour of the skipped row must survive too, not just its name.
    EXPECT_EQ(entries["Gone"]["mode"], "M");
    EXPECT_EQ(entries["Gone"]["color"], "#010203");
    EXPECT_TRUE(entries.contains("Clash"));
}

// Row B uses a separate file with the same name and content, and spells its mode "mode_1". It
// still counts as the same fixture and mode as row A, so a colour chosen on A reaches B, while C
// stays empty because its mode is "Mode 2".
TEST_F(DictionaryEditorTest, ColoursFollowTheFileAndTheLooseMode) {
    const fs::path spot = WriteGdtf(Fixtures() / "spot.gdtf", "Spot", {"Mode 1", "Mode 2"});
    const fs::path copy = WriteGdtf(Outside("spot.gdtf"), "Spot", {"Mode 1", "Mode 2"});
    WriteFixtures(R"({"A": {"file": "spot.gdtf", "mode": "Mode 1"}, "B": {"file": ")" + U(copy) +
                  R"(", "mode": "mode_1"}, "C": {"file": "spot.gdtf", "mode": "Mode 2"}})");
    Open();
    colourAnswers = {wxColour(0x12, 0xAB, 0xEF)};
    Activate(Fx(), 0, 4);
    EXPECT_EQ(Column(FxStore(), 4), (std::vector<std::string>{"#12ABEF", "#12ABEF", ""}));

    // Choosing Mode 1 on C takes the colour of a row with that mode.
    AnswerChoice(0);
    Activate(Fx(), 2, 2);
    EXPECT_EQ(dialogs.shown.back().title, "DMX Mode");
    EXPECT_EQ(Cell(2, 2), "Mode 1");
    EXPECT_EQ(Cell(2, 4), "#12ABEF");
    // An empty answer stands for a cancelled colour chooser.
    colourAnswers = {std::nullopt};
    Activate(Fx(), 0, 4);  // cancelled: nothing changes
    EXPECT_EQ(Cell(0, 4), "#12ABEF");
}

TEST_F(DictionaryEditorTest, ChangingTheFileReplacesModeAndEmptyName) {
    WriteGdtf(Fixtures() / "spot.gdtf", "Spot", {"Mode 1"});
    const fs::path wash = WriteGdtf(Outside("wash.gdtf"), "Wash Type", {"B", "A"});
    const fs::path unnamed = WriteGdtf(Outside("no_name.gdtf"), "", {});
    WriteFixtures(R"({"Spot": {"file": "gone.gdtf", "mode": "Mode 1"}})");
    Open();
    ASSERT_EQ(FxStore()->FindCellAttr(0, 1)->GetColour(), *wxRED);

    // The mode is always replaced: with the chooser cancelled it is empty.
    fileAnswers = {U(wash)};
    // Cancels each dialog from here on, so the old "Mode 1" has to disappear without a new mode
    // taking its place. Keeping it would pair the new file with a mode it does not have.
    dialogs.AnswerWith([](wxDialog*) { return wxID_CANCEL; });
    Activate(Fx(), 0, 1);
    EXPECT_EQ(Cell(0, 1), "wash.gdtf");
    EXPECT_EQ(Cell(0, 2), "");
    EXPECT_EQ(Cell(0, 0), "Spot");  // a name stays
    const wxDataViewItemAttr* mark = FxStore()->FindCellAttr(0, 1);
    // Either no attribute or one without a colour will do, since both leave the cell drawn in its
    // normal colour.
    EXPECT_TRUE(!mark || !mark->HasColour());
    EXPECT_EQ(dialog->GetFixtureRowPaths()[0], U(wash));

    // A mode from the chooser, which lists them sorted.
    AnswerChoiceSeeing(0);
    Activate(Fx(), 0, 2);
    // The file was written with its modes as B, A, so the sorted list shows that index 0 means "A"
    // here.
    EXPECT_EQ(seenChoices, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Cell(0, 2), "A");

    // Add names a row after the type, else after the file.
    fileAnswers = {U(unnamed)};
    Click(dialog->GetAddButton());
    // The file has an empty type name, so the row falls back to the stem of no_name.gdtf.
    EXPECT_EQ(Cell(1, 0), "no_name");
    dialogs.AnswerWith([](wxDialog*) { return wxID_CANCEL; });
    fileAnswers = {U(wash)};
    Click(dialog->GetAddButton());
    EXPECT_EQ(Cell(2, 0), "Wash Type");
    // An empty name gets the new file's type name.
    FxStore()->SetValueByRow(wxVariant(wxString()), 1, 0);
    dialogs.AnswerWith([](wxDialog*) { return wxID_CANCEL; });
    fileAnswers = {U(wash)};
    Activate(Fx(), 1, 1);
    EXPECT_EQ(Cell(1, 0), "Wash Type");

    // The Mode cell of a row whose file is gone empties without asking.
    const fs::path gone = WriteGdtf(Outside("soon_gone.gdtf"), "Gone", {"X"});
    fileAnswers = {U(gone)};
    AnswerChoice(0);
    Activate(Fx(), 2, 1);
    ASSERT_EQ(Cell(2, 2), "X");
    // The file vanishes while the dialog is open and after its mode was read, so row 2 still shows
    // "X" when its Mode cell is activated.
    fs::remove(gone);
    // The count is taken first, so that an unchanged number afterwards shows that no chooser was
    // opened.
    const size_t shown = dialogs.shown.size();
    Activate(Fx(), 2, 2);
    EXPECT_EQ(Cell(2, 2), "");
    EXPECT_EQ(dialogs.shown.size(), shown);
}

// Deleting a row has to shift everything kept by row index: cell marks, colours and file paths.
// After A goes, the red marks belong to rows 0 and 1 and D's colour and path sit at row 2. The
// second half runs Add and cell activation on the trusses page.
TEST_F(DictionaryEditorTest, TrussRowsAndDeletingRows) {
    WriteGdtf(Fixtures() / "a.gdtf", "A", {});
    WriteFixtures(R"({"A": {"file": "a.gdtf", "color": "#112233"}, "B": {"file": "gone.gdtf"},
                      "C": {"file": "gone2.gdtf"}, "D": {"file": "a.gdtf", "color": "#445566"}})");
    Open();
    // Delete keeps the other rows' marks and colours.
    Fx()->SelectRow(0);
    Click(dialog->GetDeleteButton());
    EXPECT_EQ(Column(FxStore(), 0), (std::vector<std::string>{"B", "C", "D"}));
    EXPECT_EQ(FxStore()->FindCellAttr(0, 1)->GetColour(), *wxRED);
    EXPECT_EQ(FxStore()->FindCellAttr(1, 1)->GetColour(), *wxRED);
    EXPECT_EQ(FxStore()->FindCellAttr(2, 1), nullptr);
    EXPECT_EQ(Cell(2, 4), "#445566");
    EXPECT_EQ(dialog->GetFixtureRowPaths().size(), 3u);
    EXPECT_EQ(dialog->GetFixtureRowPaths()[2], U(Fixtures() / "a.gdtf"));
    Fx()->SelectRow(0);  // a missing-file row: not a change
    Click(dialog->GetDeleteButton());
    EXPECT_TRUE(dialog->IsFixturesTableChanged());  // "A" went before

    // Trusses: Add takes a model and names the row after its stem.
    dialog->GetNotebook()->SetSelection(1);
    const fs::path model = Outside("Box Truss 2x3.3ds");
    // The content is only a few bytes of text, so Add has to accept the model by its name without
    // reading it as geometry.
    ASSERT_TRUE(testsupport::WriteFileBytes(model, "3ds"));
    fileAnswers = {U(model)};
    Click(dialog->GetAddButton());
    EXPECT_EQ(fileRequests.back().title, "Select Truss file");
    EXPECT_EQ(fileRequests.back().wildcard,
              "Truss files (*.gdtf;*.gtruss;*.3ds;*.glb)|*.gdtf;*.gtruss;*.3ds;*.glb|All files|*.*");
    EXPECT_EQ(fs::path(fileRequests.back().defaultDir), library.writable / "trusses");
    EXPECT_EQ(Column(dialog->GetTrussesStore(), 0), (std::vector<std::string>{"Box Truss 2x3"}));
    EXPECT_EQ(Column(dialog->GetTrussesStore(), 1), (std::vector<std::string>{"Box Truss 2x3.3ds"}));
    EXPECT_TRUE(dialog->IsTrussesTableChanged());
    // Only the File column acts on the trusses page.
    const size_t requests = fileRequests.size();
    // Column 0 is the name, so activating it must not ask for a file; the number of requests stays
    // where Add left it.
    Activate(dialog->GetTrussesList(), 0, 0);
    EXPECT_EQ(fileRequests.size(), requests);
}

TEST_F(DictionaryEditorTest, DownloadRunsTheMainWindowCommand) {
    WriteFixtures("{}");
    Open();
    Click(dialog->GetDownloadButton());
    EXPECT_EQ(downloads, 1);
    // Import and export are bound and write nothing yet; reset asks first.
    const std::string before = testsupport::ReadFileBytes(FixturesFile());
    // No agreement to the reset question is set up here, so clicking all four buttons in a row
    // must leave the dictionary's bytes as they were and the dialog open.
    for (wxButton* button : {dialog->GetImportButton(), dialog->GetExportButton(), dialog->GetExportBundleButton(),
                             dialog->GetResetButton()}) {
        Click(button);
    }
    EXPECT_EQ(testsupport::ReadFileBytes(FixturesFile()), before);
    EXPECT_TRUE(dialog->IsShown());

    // A dialog without a parent has no main window to pass the command to. Its handler is called
    // directly, and the counter must stay at the one download already made.
    DictionaryEditDialog orphan(nullptr);
    wxCommandEvent event(wxEVT_BUTTON);
    orphan.OnDownloadGdtf(event);  // no parent: nothing
    EXPECT_EQ(downloads, 1);
}

TEST_F(DictionaryEditorTest, ResetRestoresTheInstalledDictionaryAfterItsQuestion) {
    WriteGdtf(Fixtures() / "spot.gdtf", "Spot", {});
    WriteFixtures(R"({"Mine": {"file": "spot.gdtf"}})");
    ASSERT_TRUE(testsupport::WriteFileBytes(
        library.installed / "fixtures/gdtf_dictionary.json",
        dictionarytest::DictionaryText("fixtures", R"({"Default": {"file": "spot.gdtf", "mode": "M"}})")));
    Open();
    const std::string before = testsupport::ReadFileBytes(FixturesFile());
    dialogs.Answer(wxID_NO);
    // Called directly rather than through the button, because only the return value tells that a
    // refused question ended the reset.
    EXPECT_FALSE(dialog->ResetFixturesDictionary());
    ASSERT_EQ(Titles(), (std::vector<std::string>{"Reset fixtures dictionary"}));
    EXPECT_EQ(dialogs.shown[0].message,
              "Reset fixtures dictionary to application defaults?\nCurrent entries will be replaced.");
    EXPECT_EQ(testsupport::ReadFileBytes(FixturesFile()), before);

    dialogs.Answer(wxID_YES);
    Click(dialog->GetResetButton());
    // Three dialogs so far: the question answered No, the question answered Yes, and the result.
    // Searching backwards from position 0 tests that the message begins with the given text.
    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(dialogs.shown[2].title, "Reset fixtures dictionary");
    EXPECT_EQ(dialogs.shown[2].message.rfind("Fixtures dictionary restored to defaults.\n\nadded_count: 1\n", 0), 0u)
        << dialogs.shown[2].message;
    const nlohmann::json entries = Stored(FixturesFile());
    EXPECT_TRUE(entries.contains("Default"));
    EXPECT_FALSE(entries.contains("Mine"));
    // The table is reloaded as part of the reset, so it shows the restored entry without reopening
    // the dialog.
    EXPECT_EQ(Column(FxStore(), 0), (std::vector<std::string>{"Default"}));

    // The trusses page resets the trusses dictionary.
    dialog->GetNotebook()->SetSelection(1);
    dialogs.Answer(wxID_YES);
    Click(dialog->GetResetButton());
    // Two more than before: the question for the trusses and its result. Which dictionary is reset
    // depends on the notebook page selected when the button is pressed.
    ASSERT_EQ(dialogs.shown.size(), 5u);
    EXPECT_EQ(dialogs.shown[3].title, "Reset trusses dictionary");
    EXPECT_EQ(dialogs.shown[4].message.rfind("Trusses dictionary restored to defaults.\n\n", 0), 0u)
        << dialogs.shown[4].message;
}

// Runs xdotool on this test's own X server; false when it is missing.
bool XdoTool(const std::string& arguments) {
    // The arguments are joined into a shell command as they are, so callers pass only fixed words
    // and numbers. Output is discarded and exit status 0 alone counts as success, so a failing
    // command also gives false.
    return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

bool HasXdoTool() { return std::system("command -v xdotool >/dev/null 2>&1") == 0; }

// The same tooltip rule as checked above, but driven by real pointer movement, so it also covers
// the binding of the list's motion events.
TEST_F(DictionaryEditorTest, HoveringAMissingFileShowsWhy) {
    if (!HasXdoTool()) {
        GTEST_SKIP() << "xdotool is not installed";
    }
    WriteGdtf(Fixtures() / "spot.gdtf", "Spot", {});
    WriteFixtures(R"({"A": {"file": "spot.gdtf"}, "B": {"file": "gone.gdtf"}, "C": {"file": "spot.gdtf"}})");
    Open();
    const auto hover = [&](int row, int column) {
        const wxRect cell = CellOnScreen(Fx(), row, column);
        // The pointer stops two pixels to the left first and then goes to the middle. The last
        // step is therefore a real movement within the cell, even if the pointer was already at
        // its centre.
        for (int dx : {-2, 0}) {
            XdoTool("mousemove " + std::to_string(cell.x + cell.width / 2 + dx) + " " +
                    std::to_string(cell.y + cell.height / 2));
            shelltest::Pump(10);
        }
        return std::string(Fx()->GetToolTipText().ToUTF8());
    };
    EXPECT_EQ(hover(1, 1), "Referenced file was not found on disk. Update or remove this entry.");
    EXPECT_EQ(hover(1, 0), "");
    // Going back to the marked cell shows that the tooltip returns after it was cleared.
    EXPECT_EQ(hover(1, 1), "Referenced file was not found on disk. Update or remove this entry.");
    EXPECT_EQ(hover(2, 1), "");
}

TEST_F(DictionaryEditorTest, DoubleClickAndEnterOpenTheChoosers) {
    if (!HasXdoTool()) {
        GTEST_SKIP() << "xdotool is not installed";
    }
    WriteGdtf(Fixtures() / "spot.gdtf", "Spot", {"Mode 1"});
    WriteFixtures(R"({"Spot": {"file": "spot.gdtf", "mode": "Mode 1"}})");
    Open();
    dialog->Raise();
    shelltest::Pump(20);

    struct Case {
        int column;
        std::string title;  // of the chooser that opens
    };
    const std::vector<Case> cases = {{1, "file"}, {2, "DMX Mode"}, {3, "Category"}, {4, "colour"}};
    int colourAsks = 0;
    // Replaces the colour chooser with one that counts its calls and answers as if cancelled, so
    // no edit is made and the count tells that it was asked for.
    colour_chooser::SetColourChooser([&](wxWindow*, const wxColour&) {
        ++colourAsks;
        return std::optional<wxColour>();
    });
    // The choosers leave their traces in three places: file requests, the colour count and the
    // recorded dialogs. Each is compared with the value from before the action, and for dialogs
    // the title must match too, so a chooser for the wrong column does not pass.
    const auto asked = [&](const Case& c, size_t files, size_t shown, int colours) {
        if (c.title == "file")
            return fileRequests.size() > files;
        if (c.title == "colour")
            return colourAsks > colours;
        return dialogs.shown.size() > shown && dialogs.shown.back().title == c.title;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const wxRect cell = CellOnScreen(Fx(), 0, c.column);
        const wxPoint centre(cell.x + cell.width / 2, cell.y + cell.height / 2);
        size_t files = fileRequests.size();
        size_t shown = dialogs.shown.size();
        int colours = colourAsks;
        ASSERT_TRUE(XdoTool("mousemove " + std::to_string(centre.x) + " " + std::to_string(centre.y)));
        shelltest::Pump(5);
        // Two presses of button 1, 80 milliseconds apart, close enough to be taken as a double
        // click.
        ASSERT_TRUE(XdoTool("click --repeat 2 --delay 80 1"));
        EXPECT_TRUE(shelltest::PumpUntil([&] { return asked(c, files, shown, colours); })) << "double click";

        // Enter on the selected row, the pointer still over the cell.
        files = fileRequests.size();
        // The counts are taken again because the double click has already raised them. With the
        // old values the Enter check would pass without a chooser opening.
        shown = dialogs.shown.size();
        colours = colourAsks;
        // Focus is put back on the list before the key is sent, since the chooser from the double
        // click may have moved it.
        Fx()->SetFocus();
        shelltest::Pump(5);
        ASSERT_TRUE(XdoTool("key Return"));
        EXPECT_TRUE(shelltest::PumpUntil([&] { return asked(c, files, shown, colours); })) << "Enter";
    }
}

}  // namespace
