// The Rigging pane of the real main window after Import MVR of the festival
// rig: a hanging position the file declares shows its name, also when the
// fixtures write its uuid in capitals; a position the fixtures name by a
// uuid that the file never declares has no name and shows blank, as in the
// tables' Hang Pos, while its row keeps the uuid as its key.
#include "tests/gui/mainwindow/main_window_fixture.h"

#include <string>
#include <utility>
#include <vector>

#include <wx/dataview.h>

#include "gui/panels/rigging_panel.h"

namespace {

constexpr const char* kFestival = "BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr";

class RiggingPositionNames : public mwtest::RealProjectIoFixture {};

TEST_F(RiggingPositionNames, DeclaredPositionsShowTheirNamesAndUndeclaredOnesNone) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, kFestival);
    frame->SetSize(0, 0, 1366, 768);
    files.Answer(PathToUtf8String(file));
    Command(cmd::ImportMvr);
    ASSERT_EQ(config.GetScene().fixtures.size(), 146u);
    RiggingPanel* rigging = frame->GetRiggingPanel();
    ASSERT_NE(rigging, nullptr);
    ASSERT_TRUE(shelltest::PumpUntil([&] { return !scene_views::IsPending() && rigging->IsShownOnScreen(); }, 500));
    shelltest::Pump(3);

    wxDataViewListCtrl* list = rigging->GetList();
    std::vector<std::pair<std::string, std::string>> rows;
    for (unsigned row = 0; row < static_cast<unsigned>(list->GetItemCount()); ++row) {
        rows.emplace_back(std::string(list->GetTextValue(row, 0).utf8_str()),
                          std::string(list->GetTextValue(row, 1).utf8_str()));
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"", "29"}, {"", "29"}, {"", "29"}, {"Position Name 1", "48"}, {"Unassigned", "11"},
    };
    EXPECT_EQ(rows, expected);
    // The blank rows keep their positions as the keys of their extra weights.
    const std::vector<std::string> keys = {"484448ff-9b0d-11f0-a3e9-dc567b68abae",
                                           "4844491c-9b0d-11f0-a3e9-dc567b68abae",
                                           "48444939-9b0d-11f0-a3e9-dc567b68abae", "Position Name 1", "Unassigned"};
    EXPECT_EQ(rigging->GetRowPositions(), keys);
}

}  // namespace
