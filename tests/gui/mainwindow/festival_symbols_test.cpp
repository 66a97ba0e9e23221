// The festival rig imported into the real main window with the real symbol
// pass: every fixture type it has a GDTF file for gets its symbols, its
// moving head (whose file carries its maker's views of the base, yoke and
// head only) among them, and Edit Fixture's three Symbols boxes draw each
// type's views with ink on the screen.
#include "main_window_fixture.h"

#include <map>
#include <string>

#include "core/symbol_store/fixture_gdtf_locations.h"
#include "gui/tables/fixture_edit_dialog.h"
#include "gui/tables/fixture_table_panel.h"
#include "screen_read.h"

namespace {

constexpr const char* kFestival = "BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr";

using FestivalSymbols = mwtest::RealProjectIoFixture;

// The pixels of a window's client area that are not near white.
long InkOf(wxWindow* window) {
    const wxImage shown =
        testsupport::ReadScreen(wxRect(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize()));
    long ink = 0;
    for (int y = 0; shown.IsOk() && y < shown.GetHeight(); ++y) {
        for (int x = 0; x < shown.GetWidth(); ++x) {
            ink += shown.GetRed(x, y) < 200 || shown.GetGreen(x, y) < 200 || shown.GetBlue(x, y) < 200 ? 1 : 0;
        }
    }
    return ink;
}

TEST_F(FestivalSymbols, EveryTypeWithAGdtfGetsSymbolsThatEditFixtureDraws) {
    CORVALUME_CORPUS_FILE_OR_SKIP(festival, kFestival);
    files.Answer(festival.string());
    Command(cmd::ImportMvr);
    ASSERT_GT(config.GetScene().fixtures.size(), 100u);
    // The pass starts behind the new scene's first frame and makes one type
    // per turn.
    ASSERT_TRUE(shelltest::PumpUntil(
        [&] { return !frame->IsFixtureSymbolAutoUpdateAwaitingFrame() && !frame->IsFixtureSymbolAutoUpdateRunning(); },
        300000));
    EXPECT_TRUE(ConsoleHas("MAC Viper AirFX")) << ConsoleText();
    EXPECT_FALSE(ConsoleHas("no symbols generated for 'MAC Viper AirFX'")) << ConsoleText();
    EXPECT_TRUE(ConsoleHas("Errors: none.")) << ConsoleText();

    // The first fixture of each GDTF file that the show carries; a type
    // without one has no symbol to draw (the console names it).
    EXPECT_TRUE(ConsoleHas("its GDTF file was not found")) << "the show names a file it does not carry";
    std::map<std::string, std::string> firstOfType;
    for (const auto& [uuid, fixture] : config.GetScene().fixtures) {
        const std::string scenePath = ResolveSceneGdtfPath(fixture, config.GetScene());
        if (!scenePath.empty()) {
            firstOfType.emplace(fixture.gdtfSpec, uuid);
        }
    }
    FixtureTablePanel* table = frame->GetFixturePanel();
    ASSERT_NE(table, nullptr);
    std::size_t withSymbols = 0;
    bool viperSeen = false;
    for (const auto& [reference, uuid] : firstOfType) {
        SCOPED_TRACE(reference);
        auto* dialog = new FixtureEditDialog(table, table->FindRowByUuid(uuid));
        dialog->Show();
        ASSERT_TRUE(shelltest::PumpUntil([&] { return !dialog->AreSymbolsPending(); }, 60000));
        shelltest::Pump(10);
        ++withSymbols;
        viperSeen = viperSeen || reference.find("Viper") != std::string::npos;
        for (int view = 0; view < 3; ++view) {
            EXPECT_TRUE(dialog->IsSymbolLoaded(view)) << "view " << view;
            wxPanel* box = dialog->GetSymbolPanel(view);
            const long area = static_cast<long>(box->GetClientSize().GetWidth()) * box->GetClientSize().GetHeight();
            EXPECT_GT(InkOf(box), area / 50) << "view " << view << " has no ink";
        }
        dialog->Destroy();
        shelltest::Pump(2);
    }
    EXPECT_TRUE(viperSeen);
    EXPECT_GE(withSymbols, 5u);
}

}  // namespace
