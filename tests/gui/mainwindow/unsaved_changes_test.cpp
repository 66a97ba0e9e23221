// The marker of unsaved changes in the title and the question to save them,
// on the real main window with the application's own project package and
// MVR import: both come exactly after a change of the user's, and go with
// the save and with an undo back to the saved state.
#include "main_window_fixture.h"

#include <functional>
#include <string>
#include <vector>

#include <wx/weakref.h>

#include "gui/app/myapp.h"

namespace {

class UnsavedChanges : public mwtest::RealProjectIoFixture {
protected:
    // What the user sees once the window has had its turns: the title, and
    // whether replacing the project would ask to save first (the question
    // is answered Cancel, so nothing changes).
    struct Seen {
        std::string title;
        bool asks = false;
    };
    Seen Look() {
        WaitForSymbolUpdate();
        Turn();
        shelltest::Pump(3);
        Seen seen;
        seen.title = Title();
        const std::size_t before = dialogs.shown.size();
        const bool goesOn = frame->ConfirmSaveChanges(frame, "exiting", "Exit");
        seen.asks = dialogs.shown.size() > before;
        if (seen.asks) {
            EXPECT_EQ(dialogs.shown.back().message, "Do you want to save changes before exiting?");
            EXPECT_FALSE(goesOn);
        }
        return seen;
    }
    void WaitForSymbolUpdate() {
        shelltest::PumpUntil([&] { return !frame->IsFixtureSymbolAutoUpdateRunning(); }, 2000);
        EXPECT_FALSE(frame->IsFixtureSymbolAutoUpdateRunning());
    }
    // Deletes one fixture through the Edit menu's Delete.
    void DeleteOneFixture() {
        ASSERT_FALSE(config.GetScene().fixtures.empty());
        const std::string uuid = config.GetScene().fixtures.begin()->first;
        config.SetSelectedFixtures({uuid});
        frame->GetFixturePanel()->SelectByUuids({uuid}, false);
        const std::size_t count = config.GetScene().fixtures.size();
        Command(cmd::Delete);
        EXPECT_EQ(config.GetScene().fixtures.size(), count - 1);
    }
};

TEST_F(UnsavedChanges, TitleMarkerAndQuestionComeExactlyWithUnsavedChanges) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, "MomentFactory__Omniverse-MVR-GDTF-converter/resources/7xRobe.mvr");
    const std::string stem = file.stem().string();
    const std::string project = (home.path() / "show").string();

    struct Step {
        const char* what;
        std::function<void()> act;
        std::string title;
        bool asks;
    };
    const std::vector<Step> steps = {
        {"fresh start without a project", [&] { HandOverStartupProject(frame, std::nullopt, std::nullopt); },
         "Corvalume - Untitled", false},
        {"after an import",
         [&] {
             files.Answer(file.string());
             const std::size_t before = dialogs.shown.size();
             Command(cmd::ImportMvr);
             EXPECT_EQ(dialogs.shown.size(), before) << "asked before importing";
         },
         "Corvalume - " + stem, false},
        {"after an edit", [&] { DeleteOneFixture(); }, "Corvalume - " + stem + " *", true},
        {"after save",
         [&] {
             files.Answer(project);
             Command(cmd::SaveProjectAs);
         },
         "Corvalume - show", false},
        {"after another edit", [&] { DeleteOneFixture(); }, "Corvalume - show *", true},
        {"after undo to the saved state", [&] { Command(cmd::Undo); }, "Corvalume - show", false},
        {"after redo", [&] { Command(cmd::Redo); }, "Corvalume - show *", true},
        {"after undo again", [&] { Command(cmd::Undo); }, "Corvalume - show", false},
        {"after undo past the saved state", [&] { Command(cmd::Undo); }, "Corvalume - show *", true},
        {"after redo to the saved state", [&] { Command(cmd::Redo); }, "Corvalume - show", false},
        {"after a project load",
         [&] {
             dialogs.Answer(wxID_NO);  // would the load ask, it is not saved
             files.Answer(project + ".cvlm");
             const std::size_t before = dialogs.shown.size();
             Command(cmd::LoadProject);
             EXPECT_EQ(dialogs.shown.size(), before) << "asked before loading";
         },
         "Corvalume - show", false},
        {"after selecting a fixture in its table",
         [&] {
             const std::size_t steps = config.GetHistory().UndoCount();
             frame->GetFixturePanel()->SelectByUuids({config.GetScene().fixtures.begin()->first}, true);
             EXPECT_EQ(config.GetHistory().UndoCount(), steps + 1) << "the selection is an undo step";
         },
         "Corvalume - show", false},
        {"after undoing the selection", [&] { Command(cmd::Undo); }, "Corvalume - show", false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        const Seen seen = Look();
        EXPECT_EQ(seen.title, step.title);
        EXPECT_EQ(seen.asks, step.asks);
    }
    EXPECT_FALSE(config.GetScene().fixtures.empty());

    // Closing the project without an edit asks nothing.
    const std::size_t before = dialogs.shown.size();
    wxWeakRef<MainWindow> weak(frame);
    frame->Close(false);
    shelltest::Pump(5);
    EXPECT_EQ(dialogs.shown.size(), before);
    EXPECT_FALSE(weak);
    frame = nullptr;
}

// A settings change is no undo step: undoing an earlier edit does not bring
// the saved state back, so the project stays marked until it is saved.
TEST_F(UnsavedChanges, AChangeOutsideTheUndoStepsStaysUntilSaved) {
    const std::string project = (home.path() / "plan").string();
    files.Answer(project);
    Command(cmd::SaveProjectAs);
    config.PushUndoState("edit fixture");
    config.SetValue("print_table_orientation", "landscape");
    Command(cmd::Undo);
    EXPECT_TRUE(Look().asks);
    EXPECT_EQ(Look().title, "Corvalume - plan *");
    Command(cmd::SaveProject);
    EXPECT_EQ(Look().title, "Corvalume - plan");
    EXPECT_FALSE(Look().asks);
}

}  // namespace
