// The fixture edit dialog over the shown fixtures table: what Apply and OK
// write into the row, the scene and the GDTF file (only typed weight and
// power changes, never merely a browsed file), the failed write's warning,
// the dictionary entry of the opened type, a sorted table, and the GDTF
// views (metadata, thumbnail, channel list).

#include "tests/gui/tables/fixture_table_test_support.h"

#include <filesystem>
#include <stdexcept>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/scrolwin.h>
#include <wx/textctrl.h>

#include "core/dictionaries/fixture_dictionary.h"
#include "gdtf_test_archives.h"
#include "screen_read.h"
#include "gui/shell/colour_chooser.h"
#include "gui/shell/file_chooser.h"
#include "gui/shell/modal_pause.h"
#include "gui/tables/fixture_edit_dialog.h"
#include "gui/tables/fixture_preview_panel.h"
#include "tests/core/dictionaries/dictionary_test_library.h"

namespace {

using namespace fixture_table;
using tablegui::MakeFixture;
namespace fs = std::filesystem;

int CountOccurrences(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

class FixtureEditDialogTest : public tablegui::FixtureTableTest {
protected:
    shelltest::ModalResponder dialogs;
    testsupport::TempDir dir;
    std::unique_ptr<dictionarytest::TemporaryLibrary> library = std::make_unique<dictionarytest::TemporaryLibrary>();
    FixtureEditDialog* dialog = nullptr;

    void TearDown() override {
        if (dialog)
            dialog->Destroy();
        file_chooser::SetFileChooser({});
        FixtureTableTest::TearDown();
        library.reset();
    }
    // A writable copy of a corpus GDTF (empty when the corpus is missing).
    std::string Copy(const char* corpus, const std::string& name) {
        const auto source = testsupport::CorpusFile(corpus);
        if (!source)
            return {};
        const fs::path target = dir.path() / name;
        EXPECT_TRUE(gdtftest::CopyWritable(*source, target));
        return target.string();
    }
    // One fixture "F" on the GDTF file, shown in the table, with its dialog.
    void Open(const std::string& gdtf, float weightKg = 12.0f, float powerW = 0.0f) {
        Fixture f = MakeFixture("F", "Spot", 1);
        f.typeName = "Opened Type";
        f.gdtfSpec = gdtf;
        f.weightKg = weightKg;
        f.powerConsumptionW = powerW;
        AddFixtures({f, MakeFixture("G", "Other", 2)});
        Show();
        OpenDialog();
    }
    void OpenDialog() {
        if (dialog) {
            dialog->Destroy();
            shelltest::Pump(2);
        }
        dialog = new FixtureEditDialog(panel, RowOf("F"));
        dialog->Show();
        shelltest::Pump(5);
    }
    void Type(int column, const std::string& text) {
        wxTextCtrl* field = dialog->GetTextField(column);
        ASSERT_NE(field, nullptr) << column;
        field->SetValue(wxString::FromUTF8(text));
    }
    void PressApply() {
        wxCommandEvent event(wxEVT_BUTTON, wxID_APPLY);
        dialog->ProcessWindowEvent(event);
        shelltest::Pump(2);
    }
    const Fixture& Stored(const std::string& uuid) { return config.GetScene().fixtures.at(uuid); }
    size_t UndoSteps() const { return config.GetHistory().UndoCount(); }
    size_t Warnings() const {
        return static_cast<size_t>(std::count_if(dialogs.shown.begin(), dialogs.shown.end(), [](const auto& shown) {
            return shown.title == "GDTF update" &&
                   shown.message == "Could not update GDTF physical properties (Weight/PowerConsumption).";
        }));
    }
};

// A field gets the focus as from a click: the event its scrolled area hears
// (sent directly, as a window that is not active gets no focus events).
void FocusField(wxWindow* area, wxWindow* field) {
    field->SetFocus();
    wxChildFocusEvent event(field);
    area->ProcessWindowEvent(event);
    shelltest::Pump(3);
}

// Puts the display's own screen area back for the dialogs after a test.
struct ScreenAreaRestore {
    ~ScreenAreaRestore() { FixtureEditDialog::SetScreenAreaForTesting(std::nullopt); }
};

TEST_F(FixtureEditDialogTest, UntouchedOkChangesNothingAnywhere) {
    const std::string path = Copy(gdtftest::kVivaCorpus, "viva.gdtf");
    if (path.empty())
        GTEST_SKIP() << "corpus file not available";
    const std::string bytes = testsupport::ReadFileBytes(path);
    const auto mtime = fs::last_write_time(path);
    AddFixtures({[&] {
        Fixture f = MakeFixture("F", "Spot", 1);
        f.gdtfSpec = path;
        return f;
    }()});
    Show();
    const size_t steps = UndoSteps();
    const MvrScene before = config.GetScene();
    dialogs.AnswerWith([](wxDialog* shown) {
        auto* edit = dynamic_cast<FixtureEditDialog*>(shown);
        if (!edit)
            return wxID_CANCEL;
        EXPECT_EQ(edit->GetTitle(), "Edit Fixture");
        edit->ApplyChanges();
        return wxID_OK;
    });
    panel->OpenEditDialog(RowOf("F"));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(UndoSteps(), steps);
    EXPECT_EQ(config.GetScene(), before);
    EXPECT_EQ(testsupport::ReadFileBytes(path), bytes);
    EXPECT_EQ(fs::last_write_time(path), mtime);
}

// The continuous views pause while the dialog is up and resume however it
// ends: closed, or left by an exception.
TEST_F(FixtureEditDialogTest, ActivationPausesTheContinuousViewsWhileTheDialogIsUp) {
    AddFixtures({MakeFixture("F", "Spot", 1)});
    Show();
    const int viewport = 0;
    std::vector<bool> told;
    modal_pause::Install(&viewport, [&told](bool paused) { told.push_back(paused); });
    struct Uninstall {
        const void* owner;
        ~Uninstall() { modal_pause::Uninstall(owner); }
    } uninstall{&viewport};
    dialogs.AnswerWith([&told](wxDialog* shown) {
        EXPECT_NE(dynamic_cast<FixtureEditDialog*>(shown), nullptr);
        EXPECT_EQ(told, std::vector<bool>{true});
        return wxID_CANCEL;
    });
    wxDataViewEvent activated(wxEVT_DATAVIEW_ITEM_ACTIVATED, Table(), Table()->GetColumn(kName),
                              Store()->GetItem(RowOf("F")));
    Table()->ProcessWindowEvent(activated);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(told, (std::vector<bool>{true, false}));

    told.clear();
    dialogs.AnswerWith([](wxDialog*) -> int { throw std::runtime_error("the dialog failed"); });
    EXPECT_THROW(panel->OpenEditDialog(RowOf("F")), std::runtime_error);
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    EXPECT_FALSE(modal_pause::IsPaused());
}

TEST_F(FixtureEditDialogTest, WeightAndPowerReachTheFileOnlyWhenTypedAndDifferent) {
    const std::string path = Copy(gdtftest::kVivaCorpus, "viva.gdtf");
    if (path.empty())
        GTEST_SKIP() << "corpus file not available";
    Open(path);
    const std::string bytes = testsupport::ReadFileBytes(path);
    const int revisions = CountOccurrences(gdtftest::ReadEntryWithUnzip(path, "description.xml"), "<Revision ");

    // 12.00 to 12.005 is no change for the file, but the cell takes the text
    // (and shows the stored weight once the table follows the edit's
    // notice).
    EXPECT_EQ(dialog->GetTextField(kWeight)->GetValue(), "12.00");
    Type(kWeight, "12.005");
    EXPECT_TRUE(dialog->IsColumnMarked(kWeight));
    notices.Take();
    dialog->ApplyChanges();
    EXPECT_EQ(Cell(RowOf("F"), kWeight), "12.005");
    tablegui::ExpectOneNotice(notices, scene_views::kFixturesChanged, panel);
    EXPECT_EQ(testsupport::ReadFileBytes(path), bytes);
    EXPECT_EQ(Cell(RowOf("F"), kWeight), "12.01");
    EXPECT_NEAR(Stored("F").weightKg, 12.005f, 1e-4f);
    EXPECT_FALSE(dialog->IsColumnMarked(kWeight));

    // A second Apply with nothing marked does nothing.
    const size_t steps = UndoSteps();
    PressApply();
    EXPECT_EQ(UndoSteps(), steps);

    Type(kPower, "575");
    PressApply();
    const std::string description = gdtftest::ReadEntryWithUnzip(path, "description.xml");
    EXPECT_NE(description.find("Value=\"575.000\""), std::string::npos);
    EXPECT_EQ(CountOccurrences(description, "<Revision "), revisions + 1);
    EXPECT_FLOAT_EQ(dialog->GetBaselinePower(), 575.0f);
    EXPECT_EQ(Warnings(), 0u);
}

TEST_F(FixtureEditDialogTest, BrowsingAnotherFileDoesNotRewriteIt) {
    const std::string path = Copy(gdtftest::kAllWorkingCorpus, "first.gdtf");
    const std::string other = Copy(gdtftest::kVivaCorpus, "other.gdtf");
    if (path.empty() || other.empty())
        GTEST_SKIP() << "corpus file not available";
    Open(path, 33.0f, 800.0f);
    const std::string otherBytes = testsupport::ReadFileBytes(other);
    file_chooser::SetFileChooser([&](wxWindow*, const file_chooser::FileRequest&) { return std::optional(other); });
    wxCommandEvent click(wxEVT_BUTTON, dialog->GetBrowseButton()->GetId());
    click.SetEventObject(dialog->GetBrowseButton());
    dialog->GetBrowseButton()->ProcessWindowEvent(click);
    EXPECT_EQ(dialog->GetTextField(kModelFile)->GetValue(), wxString::FromUTF8(other));
    EXPECT_EQ(dialog->GetTextField(kType)->GetValue(), "Robin Viva CMY");
    EXPECT_EQ(dialog->GetTextField(kPower)->GetValue(), "500.0");
    EXPECT_EQ(dialog->GetTextField(kWeight)->GetValue(), "19.00");
    EXPECT_EQ(dialog->GetChoice(kMode)->GetSelection(), 0);
    EXPECT_EQ(dialog->GetMetadataTexts()[0], "Robe Lighting");
    PressApply();
    EXPECT_EQ(testsupport::ReadFileBytes(other), otherBytes);
    EXPECT_EQ(Stored("F").gdtfSpec, other);
    EXPECT_EQ(Stored("F").typeName, "Robin Viva CMY");
    EXPECT_FLOAT_EQ(Stored("F").weightKg, 19.0f);
    // The entry of the type the dialog opened with now names the file.
    const auto entry = LookupFixtureDictionaryEntry("Opened Type");
    ASSERT_TRUE(entry.has_value());
    EXPECT_FALSE(entry->file.empty());
    EXPECT_FALSE(LookupFixtureDictionaryEntry("Robin Viva CMY").has_value());
    // A typed change afterwards is written.
    Type(kWeight, "20");
    PressApply();
    EXPECT_NE(gdtftest::ReadEntryWithUnzip(other, "description.xml").find("Value=\"20.000\""), std::string::npos);
}

// A GDTF file of an opened MVR lies in the import's scratch folder: the field
// shows its name in the MVR file, the dialog still reads and keeps the full
// path, and a path typed or chosen by the user shows and counts as typed.
TEST_F(FixtureEditDialogTest, AFileOfTheOpenedMvrShowsWithoutItsScratchFolder) {
    fs::create_directories(dir.path() / "cv_ab12CD34ef");
    const std::string path = Copy(gdtftest::kVivaCorpus, "cv_ab12CD34ef/Robe Viva.gdtf");
    if (path.empty())
        GTEST_SKIP() << "corpus file not available";
    Open(path);
    EXPECT_EQ(dialog->GetTextField(kModelFile)->GetValue(), "Robe Viva.gdtf (in the MVR file)");
    EXPECT_EQ(dialog->GetMetadataTexts()[0], "Robe Lighting");
    EXPECT_TRUE(dialog->GetPreview()->IsModelLoaded());
    // Marked but unchanged, the field applies the full path.
    Type(kModelFile, "Robe Viva.gdtf (in the MVR file)");
    PressApply();
    EXPECT_EQ(Stored("F").gdtfSpec, path);

    // A path outside a scratch folder shows whole, and a typed one is taken.
    const std::string plain = Copy(gdtftest::kVivaCorpus, "plain.gdtf");
    Type(kModelFile, plain);
    PressApply();
    EXPECT_EQ(Stored("F").gdtfSpec, plain);
    OpenDialog();
    EXPECT_EQ(dialog->GetTextField(kModelFile)->GetValue(), wxString::FromUTF8(plain));
}

TEST_F(FixtureEditDialogTest, FailedWriteWarnsOnceAndTheTableStillChanges) {
    std::vector<std::pair<std::string, std::string>> files;
    if (const std::string broken = Copy(gdtftest::kXmlBrokenCorpus, "broken.gdtf"); !broken.empty()) {
        files.emplace_back("XMLBroken", broken);
    }
    // A description the archive core cannot decompress (LZMA).
    const fs::path packed = dir.path() / "lzma.gdtf";
    ASSERT_TRUE(testsupport::WriteFileBytes(packed, gdtftest::BuildGdtfWithDescriptionMethod(14)));
    files.emplace_back("LZMA", packed.string());
    for (const auto& [label, path] : files) {
        SCOPED_TRACE(label);
        config.GetScene().fixtures.clear();
        if (dialog) {
            dialog->Destroy();
            dialog = nullptr;
        }
        if (frame) {
            frame->Destroy();
            frame = nullptr;
        }
        Open(path);
        const std::string bytes = testsupport::ReadFileBytes(path);
        const size_t warnings = Warnings();
        Type(kPower, "100");
        PressApply();
        EXPECT_EQ(Warnings(), warnings + 1);
        EXPECT_EQ(testsupport::ReadFileBytes(path), bytes);
        EXPECT_FLOAT_EQ(Stored("F").powerConsumptionW, 100.0f);
        EXPECT_FLOAT_EQ(dialog->GetBaselinePower(), 0.0f);
        // The views of an unreadable file show their placeholders.
        EXPECT_EQ(dialog->GetMetadataTexts(), std::vector<std::string>(8, "-"));
        EXPECT_FALSE(dialog->HasThumbnail());
        EXPECT_FALSE(dialog->IsSymbolLoaded(0));
    }
}

// A symbol of 50,000 squares with holes is read off the GUI thread: the
// dialog is up before it is read, and draws it once it is.
TEST_F(FixtureEditDialogTest, ALargeSymbolIsReadWhileTheDialogShows) {
    std::string svg = "<svg viewBox=\"0 0 2240 2240\">";
    for (int i = 0; i < 50000; ++i) {
        const int x = (i % 224) * 10;
        const int y = (i / 224) * 10;
        const auto square = [&](int at, int side, const char* fill) {
            svg += "<polygon points=\"" + std::to_string(x + at) + "," + std::to_string(y + at) + " " +
                   std::to_string(x + at + side) + "," + std::to_string(y + at) + " " + std::to_string(x + at + side) +
                   "," + std::to_string(y + at + side) + " " + std::to_string(x + at) + "," +
                   std::to_string(y + at + side) + "\" fill=\"" + fill + "\"/>";
        };
        square(0, 9, "#303030");
        square(3, 3, "#ffffff");
    }
    svg += "</svg>";
    const fs::path gdtf = dir.path() / "Squares.gdtf";
    ASSERT_TRUE(gdtftest::WriteZip(
        gdtf, {{"description.xml",
                gdtftest::GdtfDescription("Name=\"Squares\"", R"(<Models><Model Name="Body" File="Body"/></Models>)")},
               {"models/svg/Body.svg", svg, true}}));
    Fixture f = MakeFixture("F", "Spot", 1);
    f.gdtfSpec = gdtf.string();
    AddFixtures({f});
    Show();
    dialog = new FixtureEditDialog(panel, RowOf("F"));
    EXPECT_TRUE(dialog->AreSymbolsPending());
    dialog->Show();
    for (int turn = 0; turn < 600 && dialog->AreSymbolsPending(); ++turn) {
        shelltest::Pump(1);
        wxMilliSleep(50);
    }
    ASSERT_FALSE(dialog->AreSymbolsPending());
    EXPECT_TRUE(dialog->IsSymbolLoaded(0));
    shelltest::Pump(5);
    wxPanel* top = dialog->GetSymbolPanel(0);
    const wxImage shown = testsupport::ReadScreen(wxRect(top->ClientToScreen(wxPoint(0, 0)), top->GetClientSize()));
    ASSERT_TRUE(shown.IsOk());
    long filled = 0;
    for (int y = 0; y < shown.GetHeight(); ++y) {
        for (int x = 0; x < shown.GetWidth(); ++x) {
            if (shown.GetRed(x, y) < 250 || shown.GetGreen(x, y) < 250 || shown.GetBlue(x, y) < 250)
                ++filled;
        }
    }
    EXPECT_GT(filled, static_cast<long>(shown.GetWidth()) * shown.GetHeight() / 4)
        << "of " << shown.GetWidth() * shown.GetHeight();
}

TEST_F(FixtureEditDialogTest, SortedTableKeepsTheFixture) {
    Fixture a = MakeFixture("F", "Alpha", 1);
    Fixture b = MakeFixture("G", "Beta", 2);
    Fixture c = MakeFixture("H", "Gamma", 3);
    AddFixtures({a, b, c});
    Show();
    Table()->GetColumn(kName)->SetSortOrder(true);
    Store()->Resort();
    shelltest::Pump(3);
    OpenDialog();
    Type(kName, "Zulu");
    PressApply();
    Type(kPosX, "5");
    PressApply();
    EXPECT_EQ(Stored("F").name, "Zulu");
    EXPECT_NEAR(Stored("F").transform.o[0], 5000.0f, 0.01f);
    EXPECT_EQ(Stored("G").name, "Beta");
    EXPECT_NEAR(Stored("G").transform.o[0], 0.0f, 0.01f);
    EXPECT_NEAR(Stored("H").transform.o[0], 0.0f, 0.01f);
}

TEST_F(FixtureEditDialogTest, GdtfViewsOfTheFile) {
    const std::string viva = Copy(gdtftest::kVivaCorpus, "viva.gdtf");
    if (viva.empty())
        GTEST_SKIP() << "corpus file not available";
    Open(viva);
    EXPECT_EQ(dialog->GetMetadataTexts(),
              (std::vector<std::string>{"Robe Lighting", dialog->GetMetadataTexts()[1], "2020-08-24 10:54:15", "0", "-",
                                        "13042021", "2021-04-13 08:43:35", "1.1"}));
    EXPECT_TRUE(dialog->HasThumbnail());
    EXPECT_EQ(dialog->GetThumbnailBitmap().GetWidth(), 220);
    EXPECT_TRUE(dialog->GetPreview()->IsModelLoaded());
    EXPECT_FALSE(dialog->IsColumnMarked(kChannelCount));

    const std::string virtualChannel = Copy(gdtftest::kVirtualChannelCorpus, "virtual.gdtf");
    if (virtualChannel.empty())
        return;
    Fixture v = MakeFixture("V", "Virtual", 9);
    v.gdtfSpec = virtualChannel;
    v.gdtfMode = "Default";
    config.GetScene().fixtures.clear();
    AddFixtures({v});
    panel->ReloadData();
    dialog->Destroy();
    dialog = new FixtureEditDialog(panel, RowOf("V"));
    dialog->Show();
    shelltest::Pump(3);
    EXPECT_EQ(dialog->GetModeChannelsText(), "1: Dimmer\n0: Dimmer\n2: Dimmer\n");
    EXPECT_EQ(dialog->GetTextField(kChannelCount)->GetValue(), "2");
    EXPECT_FALSE(dialog->HasThumbnail());
}

}  // namespace

namespace {

// On a screen smaller than the fields ask for, the dialog stays inside the
// screen's client area with its buttons and preview on screen, the fields
// scrolling; on a larger one it has the size the fields ask for. Either
// way it is centred on the main window.
TEST_F(FixtureEditDialogTest, TheDialogFitsTheScreenCentredOnTheMainWindow) {
    const std::string viva = Copy(gdtftest::kVivaCorpus, "viva.gdtf");
    if (viva.empty())
        GTEST_SKIP() << "corpus file not available";
    ScreenAreaRestore restore;
    Open(viva);
    struct Case {
        const char* label;
        std::optional<wxRect> area;
        std::optional<bool> scrolls;  // nullopt: as the fonts make it
        int previewHeight;            // at least
    };
    const Case cases[] = {
        {"the test screen", std::nullopt, false, 150},
        {"a 1366 x 768 screen", wxRect(0, 0, 1366, 768), std::nullopt, 150},
        {"a 1024 x 600 screen away from the origin", wxRect(200, 100, 1024, 600), true, 60},
        {"an 800 x 500 screen", wxRect(0, 0, 800, 500), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FixtureEditDialog::SetScreenAreaForTesting(c.area);
        const wxRect area = c.area.value_or(wxDisplay(0u).GetClientArea());
        // The main window in the middle of the screen.
        const wxSize main(std::min(area.width, 700), std::min(area.height, 450));
        frame->SetSize(wxRect(area.GetPosition() + (area.GetSize() - main) / 2, main));
        shelltest::Pump(3);
        OpenDialog();
        ASSERT_TRUE(dialog->IsShownOnScreen());
        const wxRect shown = dialog->GetScreenRect();
        EXPECT_TRUE(area.Contains(shown)) << shown.x << ", " << shown.y << " " << shown.width << " x " << shown.height;
        const wxPoint centre = shown.GetPosition() + shown.GetSize() / 2;
        const wxRect mainRect = frame->GetScreenRect();
        const wxPoint mainCentre = mainRect.GetPosition() + mainRect.GetSize() / 2;
        EXPECT_NEAR(centre.x, mainCentre.x, 2);
        EXPECT_NEAR(centre.y, mainCentre.y, 2);
        for (wxWindow* part : {dialog->FindWindow(wxID_OK), dialog->FindWindow(wxID_CANCEL),
                               dialog->FindWindow(wxID_APPLY), static_cast<wxWindow*>(dialog->GetPreview())}) {
            ASSERT_NE(part, nullptr);
            EXPECT_TRUE(part->IsShownOnScreen());
            const wxRect rect = part->GetScreenRect();
            EXPECT_TRUE(shown.Contains(rect)) << part->GetName() << " at " << rect.x << ", " << rect.y;
        }
        EXPECT_GE(dialog->GetPreview()->GetClientSize().GetHeight(), c.previewHeight);
        wxScrolledWindow* fields = dialog->GetEditingArea();
        const wxSize virtualSize = fields->GetVirtualSize();
        const wxSize visible = fields->GetClientSize();
        if (c.scrolls)
            EXPECT_EQ(virtualSize.x > visible.x || virtualSize.y > visible.y, *c.scrolls)
                << "fields " << virtualSize.x << " x " << virtualSize.y << " in " << visible.x << " x " << visible.y;
        // Every field stays reachable: scrolled to the end, the last one is
        // in view.
        wxWindow* last = dialog->GetColumnControl(static_cast<int>(panel->GetColumnNames().size()) - 1);
        ASSERT_NE(last, nullptr);
        fields->Scroll(virtualSize.x, virtualSize.y);
        shelltest::Pump(2);
        const wxRect lastRect(fields->ScreenToClient(last->GetScreenPosition()), last->GetSize());
        EXPECT_LE(lastRect.GetBottom(), visible.y + 1);
    }
}

// On a 1366 x 768 screen the dialog takes at most nine tenths of the work
// area, can be resized, shows the type's first fields and every text whole
// without scrolling, and a click into a field that is in view moves no
// field; a field out of view is scrolled into view just so far.
TEST_F(FixtureEditDialogTest, OnALaptopScreenTheTypeFieldsShowAndClicksMoveNothing) {
    const std::string viva = Copy(gdtftest::kVivaCorpus, "viva.gdtf");
    if (viva.empty())
        GTEST_SKIP() << "corpus file not available";
    ScreenAreaRestore restore;
    const wxRect area(0, 0, 1366, 741);
    FixtureEditDialog::SetScreenAreaForTesting(area);
    Open(viva);
    ASSERT_TRUE(dialog->IsShownOnScreen());
    EXPECT_TRUE(dialog->HasFlag(wxRESIZE_BORDER));
    const wxSize size = dialog->GetSize();
    EXPECT_LE(size.x, area.width * 9 / 10 + 1);
    EXPECT_LE(size.y, area.height * 9 / 10 + 1);
    EXPECT_LT(dialog->GetMinSize().x, size.x);
    EXPECT_LT(dialog->GetMinSize().y, size.y);

    wxScrolledWindow* fields = dialog->GetEditingArea();
    // Nothing lies beyond the right edge: the metadata and the type's
    // fields show whole.
    EXPECT_LE(fields->GetVirtualSize().x, fields->GetClientSize().x);
    const wxRect view(fields->GetScreenPosition(), fields->GetClientSize());
    const auto inView = [&](wxWindow* control) {
        return view.Contains(wxRect(control->GetScreenPosition(), control->GetSize()));
    };
    for (int column : {kType, kMode, kChannelCount, kPosX, kPosY, kPosZ}) {
        SCOPED_TRACE(column);
        wxWindow* control = dialog->GetColumnControl(column);
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(inView(control));
    }
    // The model file's name, too long for its field, shows whole in its
    // tooltip.
    ASSERT_NE(dialog->GetTextField(kModelFile), nullptr);
    EXPECT_EQ(dialog->GetTextField(kModelFile)->GetToolTipText(), dialog->GetTextField(kModelFile)->GetValue());
    // Every field shows its text whole.
    for (int column = 0; column < static_cast<int>(panel->GetColumnNames().size()); ++column) {
        wxTextCtrl* field = dialog->GetTextField(column);
        if (!field || column == kModelFile)
            continue;
        SCOPED_TRACE(column);
        EXPECT_LE(field->GetTextExtent(field->GetValue()).x, field->GetClientSize().x - 4);
    }

    // Clicks into Pos X, then Pos Z: nothing scrolls.
    const wxPoint start = fields->GetViewStart();
    for (int column : {kPosX, kPosZ, kType}) {
        FocusField(fields, dialog->GetColumnControl(column));
        EXPECT_EQ(fields->GetViewStart(), start) << column;
    }

    // Made small, the fields scroll; a field out of view comes into view on
    // its focus.
    dialog->SetSize(wxSize(640, 420));
    shelltest::Pump(5);
    wxWindow* last = dialog->GetColumnControl(static_cast<int>(panel->GetColumnNames().size()) - 1);
    ASSERT_NE(last, nullptr);
    fields->Scroll(0, 0);
    shelltest::Pump(2);
    const wxRect small(fields->GetScreenPosition(), fields->GetClientSize());
    if (!small.Contains(wxRect(last->GetScreenPosition(), last->GetSize()))) {
        FocusField(fields, last);
        const wxRect now(fields->GetScreenPosition(), fields->GetClientSize());
        EXPECT_TRUE(now.Contains(wxRect(last->GetScreenPosition(), last->GetSize())));
    }
}

}  // namespace
