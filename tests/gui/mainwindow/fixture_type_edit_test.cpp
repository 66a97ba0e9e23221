// A fixture type edited on the real main window, the way a new user meets
// it: a dictionary imported from a JSON file with its GDTF beside it, a
// rider line of that type, then Edit Fixture on one of its fixtures. The
// type's power, weight and category reach every fixture of the type at
// once (tables, Rigging pane, one undo step), survive a project save and
// load, and leave the dictionary's other entries as they were. Also the
// distribution of hoist weights and a rider text that makes nothing.
#include "tests/gui/mainwindow/main_window_fixture.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <wx/choicdlg.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/listbox.h>
#include <wx/uiaction.h>

#include "core/dictionaries/dictionary_import.h"
#include "core/dictionaries/fixture_dictionary.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/tables/fixture_table_rows.h"
#include "gdtf_test_archives.h"
#include "gui/panels/rigging_panel.h"
#include "gui/rider/rider_importer_text.h"
#include "gui/rider/rider_text_dialog.h"
#include "gui/seams/rider_text_importer.h"
#include "gui/tables/colorful_store.h"
#include "gui/tables/fixture_edit_dialog.h"
#include "gui/tables/fixture_table_panel.h"
#include "screen_read.h"
#include "tests/core/dictionaries/dictionary_test_library.h"

namespace {

namespace fs = std::filesystem;
using namespace fixture_table;

constexpr const char* kBora = "heliostate__OpenGDTFLibrary/repacked/Ayrton@Bora.gdtf";
constexpr const char* kRider = "LIGHTING\nLX1\n4 x Bora Wash\n";

class FixtureTypeEdit : public mwtest::RealProjectIoFixture {
protected:
    // The library before the window: the dictionary the window reads is
    // the temporary one.
    dictionarytest::TemporaryLibrary library;
    testsupport::TempDir downloads;

    void SetUp() override {
        RealProjectIoFixture::SetUp();
        InstallCoreRiderTextImporter();
        frame->SetSize(0, 0, 1366, 768);
    }
    void TearDown() override {
        SetRiderTextImporter(nullptr);
        RealProjectIoFixture::TearDown();
    }

    fs::path UserDictionary() const { return library.writable / "fixtures/gdtf_dictionary.json"; }
    nlohmann::json DictionaryEntries() const {
        return nlohmann::json::parse(testsupport::ReadFileBytes(UserDictionary())).at("entries");
    }

    // A downloaded GDTF and, beside it, a dictionary that names it by its
    // bare file name, imported as the dictionary editor does; then the
    // rider text. False (with a skip) without the corpus.
    bool ImportDictionaryAndRider() {
        const auto bora = testsupport::CorpusFile(kBora);
        if (!bora)
            return false;
        EXPECT_TRUE(gdtftest::CopyWritable(*bora, downloads.path() / "Ayrton@Bora.gdtf"));
        const std::string entries = R"({"Bora Wash": {"file": "Ayrton@Bora.gdtf", "mode": "Standard_540",
                                        "category": "Wash", "color": "#3366FF"},
                                        "House Light": {"category": "Conventional", "color": "#FFEEDD"}})";
        const fs::path json = downloads.path() / "festival.json";
        EXPECT_TRUE(testsupport::WriteFileBytes(json, dictionarytest::DictionaryText("fixtures", entries)));

        const DictionaryImportSummary dry =
            PreviewFixturesDictionaryImport(json.string(), DictionaryImportPolicy::AddMissing);
        EXPECT_TRUE(dry.errors.empty());
        EXPECT_EQ(dry.missing_files_count, 0u);
        EXPECT_EQ(dry.added_count, 2u);
        const DictionaryImportSummary done =
            ImportFixturesDictionary(json.string(), DictionaryImportPolicy::AddMissing);
        EXPECT_TRUE(done.errors.empty());
        EXPECT_EQ(done.added_count, dry.added_count);
        EXPECT_EQ(done.missing_files_count, dry.missing_files_count);
        // The file now lies beside the user dictionary, where the saved bare
        // name finds it.
        EXPECT_TRUE(fs::is_regular_file(library.writable / "fixtures/Ayrton@Bora.gdtf"));
        const auto entry = LookupFixtureDictionaryEntry("Bora Wash");
        EXPECT_TRUE(entry.has_value());
        if (entry)
            EXPECT_EQ(fs::path(entry->file).parent_path(), library.writable / "fixtures");

        config.SetValue("rider_autopatch", "1");
        EXPECT_TRUE(GetRiderTextImporter().ImportRiderText(kRider, {}));
        scene_views::Notify(scene_views::kItemsChanged | scene_views::kLayersChanged);
        Turn();
        return true;
    }

    std::vector<std::string> FixtureUuids() const {
        std::vector<std::string> uuids;
        for (const auto& [uuid, fixture] : config.GetScene().fixtures)
            uuids.push_back(uuid);
        return uuids;
    }
    std::string Cell(const std::string& uuid, int column) const {
        FixtureTablePanel* table = frame->GetFixturePanel();
        const int row = table->FindRowByUuid(uuid);
        return row < 0 ? std::string("(no row)") : table->CellText(row, column);
    }
    // What the screen shows of a fixture's cell in the fixtures table.
    wxImage ShownCell(const std::string& uuid, int column) {
        Command(cmd::ShowFixturesPage);
        FixtureTablePanel* table = frame->GetFixturePanel();
        frame->Raise();
        wxDataViewListCtrl* list = table->GetTableControl();
        const wxDataViewItem item = table->GetStore()->GetItem(table->FindRowByUuid(uuid));
        // The columns before it hidden, so that it is on the narrow pane.
        for (int before = 0; before < column; ++before)
            list->GetColumn(before)->SetHidden(true);
        list->Refresh();
        list->Update();
        shelltest::Pump(20);
        const wxRect rect = list->GetItemRect(item, list->GetColumn(column));
        EXPECT_GT(rect.width, 0) << "cell on screen";
        const wxImage shown = testsupport::ReadScreen(wxRect(list->ClientToScreen(rect.GetPosition()), rect.GetSize()));
        for (int before = 0; before < column; ++before)
            list->GetColumn(before)->SetHidden(false);
        return shown;
    }
    static bool SamePixels(const wxImage& a, const wxImage& b) {
        return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
               std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
    }
    // The Rigging pane's cell of a position's row.
    std::string RiggingCell(const std::string& position, unsigned column) const {
        wxDataViewListCtrl* list = frame->GetRiggingPanel()->GetList();
        for (unsigned row = 0; row < static_cast<unsigned>(list->GetItemCount()); ++row) {
            if (std::string(list->GetTextValue(row, 0).utf8_str()) == position)
                return std::string(list->GetTextValue(row, column).utf8_str());
        }
        return "(no row)";
    }
};

TEST_F(FixtureTypeEdit, AnApplyOfTheTypesWeightAndCategoryReachesEveryFixtureOfTheTypeAndSurvivesASave) {
    if (!ImportDictionaryAndRider())
        GTEST_SKIP() << "corpus file not available: " << kBora;
    const std::vector<std::string> uuids = FixtureUuids();
    ASSERT_EQ(uuids.size(), 4u);
    const std::string typeName = config.GetScene().fixtures.at(uuids[0]).typeName;
    for (const std::string& uuid : uuids) {
        const Fixture& fixture = config.GetScene().fixtures.at(uuid);
        EXPECT_EQ(fixture.typeName, typeName);
        EXPECT_EQ(fixture.positionName, "LX1");
        EXPECT_FALSE(fixture.gdtfSpec.empty());
        EXPECT_EQ(fixture.gdtfMode, "Standard_540");
        EXPECT_FALSE(fixture.address.empty()) << "patched";
        EXPECT_EQ(Cell(uuid, kCategory), "Wash");
    }
    EXPECT_TRUE(ConsoleText().find("has no fixtures dictionary entry") == std::string::npos) << ConsoleText();

    const wxImage weightShownBefore = ShownCell(uuids[2], kWeight);
    const nlohmann::json entriesBefore = DictionaryEntries();
    const size_t steps = config.GetHistory().UndoCount();
    const std::string gdtf = PathToUtf8String(PathFromUtf8(config.GetScene().fixtures.at(uuids[0]).gdtfSpec));
    std::vector<std::string> revisionShown;
    std::string revisionBefore;
    dialogs.AnswerWith([&](wxDialog* shown) {
        auto* edit = dynamic_cast<FixtureEditDialog*>(shown);
        if (!edit)
            return wxID_CANCEL;
        revisionBefore = edit->GetMetadataTexts()[6];
        edit->GetTextField(kPower)->SetValue("800");
        edit->GetTextField(kWeight)->SetValue("34.5");
        wxChoice* category = edit->GetChoice(kCategory);
        category->SetStringSelection("Spot");
        wxCommandEvent chosen(wxEVT_CHOICE, category->GetId());
        chosen.SetEventObject(category);
        category->ProcessWindowEvent(chosen);
        wxCommandEvent apply(wxEVT_BUTTON, wxID_APPLY);
        edit->ProcessWindowEvent(apply);
        revisionShown = edit->GetMetadataTexts();
        return wxID_OK;
    });
    FixtureTablePanel* table = frame->GetFixturePanel();
    table->OpenEditDialog(table->FindRowByUuid(uuids[1]));
    Turn();

    // Every fixture of the type, in the scene and in the table.
    for (const std::string& uuid : uuids) {
        const Fixture& fixture = config.GetScene().fixtures.at(uuid);
        EXPECT_FLOAT_EQ(fixture.weightKg, 34.5f) << fixture.name;
        EXPECT_FLOAT_EQ(fixture.powerConsumptionW, 800.0f) << fixture.name;
        EXPECT_EQ(fixture.category, "Spot") << fixture.name;
        EXPECT_EQ(Cell(uuid, kWeight), "34.50");
        EXPECT_EQ(Cell(uuid, kCategory), "Spot");
    }
    EXPECT_EQ(config.GetHistory().UndoCount(), steps + 1);
    EXPECT_EQ(RiggingCell("LX1", RiggingPanel::kFixtureWeight), "138.00");
    // The screen shows it: the untouched rows' weight cells changed, and
    // they all show the same.
    const wxImage weightShown = ShownCell(uuids[2], kWeight);
    ASSERT_TRUE(weightShown.IsOk());
    EXPECT_FALSE(SamePixels(weightShown, weightShownBefore));
    EXPECT_TRUE(SamePixels(weightShown, ShownCell(uuids[0], kWeight)));
    EXPECT_TRUE(SamePixels(weightShown, ShownCell(uuids[3], kWeight)));
    // The file has the new weight and a revision, and the dialog showed it.
    const std::string description = gdtftest::ReadEntryWithUnzip(gdtf, "description.xml");
    EXPECT_NE(description.find("800.000"), std::string::npos);
    ASSERT_EQ(revisionShown.size(), 8u);
    EXPECT_NE(revisionShown[6], revisionBefore) << "Last modified after the write";

    // The dictionary: the opened type's entry has a mode; every other entry
    // is exactly as it was.
    const nlohmann::json entriesAfter = DictionaryEntries();
    for (auto it = entriesBefore.begin(); it != entriesBefore.end(); ++it) {
        if (NormalizeDictionaryKey(it.key()) == NormalizeDictionaryKey(typeName))
            continue;
        ASSERT_TRUE(entriesAfter.contains(it.key())) << it.key();
        EXPECT_EQ(entriesAfter.at(it.key()).dump(), it.value().dump()) << it.key();
    }
    for (auto it = entriesAfter.begin(); it != entriesAfter.end(); ++it) {
        if (it.value().contains("file"))
            EXPECT_TRUE(it.value().contains("mode")) << it.key() << " added without a mode";
    }

    // One undo brings all four back.
    Command(cmd::Undo);
    Turn();
    for (const std::string& uuid : uuids) {
        EXPECT_EQ(config.GetScene().fixtures.at(uuid).category, "Wash");
        EXPECT_EQ(Cell(uuid, kCategory), "Wash");
        EXPECT_EQ(Cell(uuid, kWeight), "0.00");
    }
    Command(cmd::Redo);
    Turn();

    // Save, forget, load: the same values and category.
    files.Answer((home.path() / "festival").string());
    Command(cmd::SaveProjectAs);
    const fs::path written = home.path() / "festival.cvlm";
    ASSERT_TRUE(fs::is_regular_file(written));
    dialogs.Answer(wxID_NO);
    Command(cmd::NewProject);
    ASSERT_TRUE(config.GetScene().fixtures.empty());
    ASSERT_TRUE(frame->LoadProjectFromPath(written.string(), true));
    Turn();
    ASSERT_EQ(config.GetScene().fixtures.size(), 4u);
    for (const auto& [uuid, fixture] : config.GetScene().fixtures) {
        EXPECT_NEAR(fixture.weightKg, 34.5f, 1e-3f) << fixture.name;
        EXPECT_NEAR(fixture.powerConsumptionW, 800.0f, 1e-3f) << fixture.name;
        EXPECT_EQ(fixture.category, "Spot") << fixture.name;
        EXPECT_EQ(Cell(uuid, kCategory), "Spot");
    }
    EXPECT_EQ(RiggingCell("LX1", RiggingPanel::kFixtureWeight), "138.00");

    // Through an MVR file and back: the category in the scene, the weight
    // and power in the packed GDTF.
    const fs::path mvr = home.path() / "festival.mvr";
    files.Answer(mvr.string());
    Command(cmd::ExportMvr);
    ASSERT_TRUE(fs::is_regular_file(mvr));
    dialogs.Answer(wxID_NO);
    Command(cmd::NewProject);
    ASSERT_TRUE(config.GetScene().fixtures.empty());
    files.Answer(mvr.string());
    Command(cmd::ImportMvr);
    Turn();
    ASSERT_EQ(config.GetScene().fixtures.size(), 4u) << ConsoleText();
    for (const auto& [uuid, fixture] : config.GetScene().fixtures) {
        EXPECT_NEAR(fixture.weightKg, 34.5f, 1e-3f) << fixture.name;
        EXPECT_NEAR(fixture.powerConsumptionW, 800.0f, 1e-3f) << fixture.name;
        EXPECT_EQ(fixture.category, "Spot") << fixture.name;
    }
}

TEST_F(FixtureTypeEdit, DistributingHoistWeightsSharesThePositionsWeightAndSaysSo) {
    MvrScene& scene = config.GetScene();
    for (int i = 0; i < 4; ++i) {
        Fixture fixture;
        fixture.uuid = "00000000-0000-4000-8000-00000000000" + std::to_string(i);
        fixture.name = "Bora " + std::to_string(i + 1);
        fixture.typeName = "Bora";
        fixture.positionName = "LX1";
        fixture.weightKg = 34.5f;
        scene.fixtures[fixture.uuid] = fixture;
    }
    for (int i = 0; i < 2; ++i) {
        Support hoist;
        hoist.uuid = "00000000-0000-4000-8000-0000000000a" + std::to_string(i);
        hoist.name = "Motor " + std::to_string(i + 1);
        hoist.positionName = "LX1";
        hoist.transform.o[0] = i * 6000.0f;
        hoist.loadKg = i == 0 ? 34.5f : 0.0f;
        scene.supports[hoist.uuid] = hoist;
    }
    scene_views::Notify(scene_views::kItemsChanged);
    Turn();
    dialogs.AnswerWith([](wxDialog* shown) {
        auto* choice = dynamic_cast<wxSingleChoiceDialog*>(shown);
        if (!choice)
            return wxID_CANCEL;
        EXPECT_EQ(shown->GetTitle(), "Distribute hoist weights");
        choice->SetSelection(1);  // LX1
        for (wxWindow* child : shown->GetChildren()) {
            if (auto* list = dynamic_cast<wxListBox*>(child))
                list->SetSelection(1);
        }
        return wxID_OK;
    });
    Command(cmd::DistributeHoistWeights);
    Turn();
    // 138 kg plus five percent is 144.9, rounded up to 145 kg; two hoists
    // carry half each, rounded up to 5 kg.
    float loads = 0.0f;
    for (const auto& [uuid, hoist] : config.GetScene().supports) {
        EXPECT_FLOAT_EQ(hoist.loadKg, 75.0f) << hoist.name;
        loads += hoist.loadKg;
    }
    EXPECT_GE(loads, 145.0f);
    EXPECT_TRUE(ConsoleHas("Distribute hoist weights: LX1: 2 hoists share 145.00 kg (loads 150.00 kg)"))
        << ConsoleText();
    EXPECT_EQ(Status(), "LX1: 2 hoists share 145.00 kg (loads 150.00 kg)");
    EXPECT_EQ(RiggingCell("LX1", RiggingPanel::kFixtureWeight), "138.00");
    EXPECT_EQ(RiggingCell("LX1", RiggingPanel::kRoundedWeight), "145.00");
}

TEST_F(FixtureTypeEdit, ARiderTextThatMakesNothingComesBackIntoTheDialog) {
    const std::string typed = "nothing a rider reader knows\n";
    std::string reopenedWith;
    dialogs.AnswerWith([&](wxDialog* shown) {
        auto* rider = dynamic_cast<RiderTextDialog*>(shown);
        if (!rider)
            return wxID_CANCEL;
        rider->GetEditor()->SetValue(wxString::FromUTF8(typed));
        wxCommandEvent create(wxEVT_BUTTON, RiderTextDialog::ID_Create);
        rider->ProcessWindowEvent(create);
        return wxID_OK;
    });
    // The message that nothing was made (or that the import failed).
    dialogs.Answer(wxID_OK);
    dialogs.AnswerWith([&](wxDialog* shown) {
        auto* rider = dynamic_cast<RiderTextDialog*>(shown);
        if (!rider)
            return wxID_CANCEL;
        reopenedWith = std::string(rider->GetEditor()->GetValue().utf8_str());
        return wxID_CANCEL;
    });
    Command(cmd::ImportRiderText);
    ASSERT_GE(dialogs.shown.size(), 3u);
    EXPECT_EQ(dialogs.shown.front().title, "Create scene from text");
    EXPECT_EQ(dialogs.shown[2].title, "Create scene from text");
    EXPECT_EQ(reopenedWith, typed);
    EXPECT_TRUE(config.GetScene().fixtures.empty());
}

// The pointer over a red value of the Rigging pane: its tooltip says what
// the value lacks.
TEST_F(FixtureTypeEdit, TheRedRiggingValueUnderThePointerExplainsItself) {
    Fixture fixture;
    fixture.uuid = "00000000-0000-4000-8000-000000000001";
    fixture.name = "Bora 1";
    fixture.typeName = "Bora";
    fixture.positionName = "LX1";
    config.GetScene().fixtures[fixture.uuid] = fixture;
    scene_views::Notify(scene_views::kItemsChanged);
    Turn();
    RiggingPanel* rigging = frame->GetRiggingPanel();
    ASSERT_TRUE(shelltest::PumpUntil([&] { return rigging->IsShownOnScreen(); }, 500));
    frame->Raise();
    shelltest::Pump(10);
    wxDataViewListCtrl* list = rigging->GetList();
    ASSERT_EQ(list->GetItemCount(), 1);
    const wxRect cell = list->GetItemRect(list->RowToItem(0), list->GetColumn(RiggingPanel::kFixtureWeight));
    ASSERT_GT(cell.width, 0);
    wxUIActionSimulator pointer;
    pointer.MouseMove(list->ClientToScreen(wxPoint(cell.x + cell.width / 2 - 5, cell.y + cell.height / 2)));
    shelltest::Pump(5);
    pointer.MouseMove(list->ClientToScreen(wxPoint(cell.x + cell.width / 2, cell.y + cell.height / 2)));
    ASSERT_TRUE(shelltest::PumpUntil([&] { return !rigging->GetTooltipText().empty(); }, 200));
    EXPECT_EQ(rigging->GetTooltipText(), "Fixture weight includes zero or missing values in this position.");
}

}  // namespace
