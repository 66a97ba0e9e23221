// New, Load, Save, Save As and Close on the main window: the question to
// save first, the start-up guard, the kept preferences, the title, the last
// project record, and what a failed load or save leaves behind.
#include "main_window_fixture.h"

#include <cerrno>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <wx/aui/aui.h>

#include "core/scene/key_color.h"
#include "core/layouts/layout_collection.h"
#include "core/scene/scene_types.h"
#include "core/base/atomic_file.h"
#include "core/base/zip_utils.h"
#include "core/config/project_session.h"
#include "mvr/project/mvr_project_io.h"
#include "project_package_test_support.h"
#include "raw_zip_writer.h"
#include "gui/shell/splash_screen.h"

namespace {

using mwtest::MainWindowFixture;

class ProjectCommands : public MainWindowFixture {};

TEST_F(ProjectCommands, NewKeepsThePreferencesAndStartsCleanAndUntitled) {
    config.SetValue("ui_distance_unit_system", "imperial");
    // This and the unit system are preferences that New keeps, whereas the camera angle and the
    // layouts below belong to the project and are reset.
    config.SetValue("rider_lx3_pos", "7");
    config.SetFloat("camera_yaw", 33.0f);
    config.SetValue("fixtures_dictionary_active_path", "/dictionaries/fixtures.json");
    // An empty object serves as a marker: if New left the layouts alone, the same text would still
    // be there afterwards.
    config.SetValue("layouts_collection", "{}");
    // Read back instead of assuming "7", so the later comparison holds in whatever form the
    // configuration stores the value.
    const std::optional<std::string> lx3 = config.GetValue("rider_lx3_pos");
    ASSERT_TRUE(config.IsDirty());

    dialogs.Answer(wxID_NO);
    Command(cmd::NewProject);

    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].message, "Do you want to save changes before creating a new project?");
    EXPECT_EQ(dialogs.shown[0].title, "New Project");
    EXPECT_EQ(config.GetValue("ui_distance_unit_system"), "imperial");
    EXPECT_EQ(config.GetValue("rider_lx3_pos"), lx3);
    EXPECT_EQ(config.GetValue("fixtures_dictionary_active_path"), "/dictionaries/fixtures.json");
    // The reset angle is stored as text with six decimals, so the check is for "0.000000" and not
    // "0".
    EXPECT_EQ(config.GetValue("camera_yaw"), "0.000000");
    EXPECT_NE(config.GetValue("layouts_collection"), "{}");
    EXPECT_FALSE(layouts::LayoutCollection::Instance().GetLayouts().empty());
    EXPECT_FALSE(config.IsDirty());
    EXPECT_EQ(Title(), "Corvalume - Untitled");
    EXPECT_EQ(saves, 0);
}

TEST_F(ProjectCommands, NewAndLoadWaitForTheStartupProject) {
    UseFakePackage();
    // This edit leaves unsaved changes. Exactly two dialogs below therefore also shows that the
    // start-up guard comes before the question to save.
    config.SetFloat("camera_yaw", 33.0f);
    frame->SetStartupLoading(true);
    Command(cmd::NewProject);
    Command(cmd::LoadProject);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].title, "Corvalume is still loading");
    EXPECT_EQ(dialogs.shown[0].message,
              "Please wait until the startup project loading finishes before creating a new project.");
    EXPECT_EQ(dialogs.shown[1].message,
              "Please wait until the startup project loading finishes before opening another project.");
    EXPECT_EQ(config.GetFloat("camera_yaw"), 33.0f);
    // The guard also stops Load before it opens the file chooser.
    EXPECT_TRUE(files.requests.empty());
    EXPECT_EQ(loads, 0);
}

TEST_F(ProjectCommands, SaveAsWritesTheNamedPackageAndLoadingRestoresIt) {
    UseFakePackage();
    // Chosen without an extension: Save As appends ".cvlm", so "show" becomes "show.cvlm" on disk,
    // in the project path and in the last project record.
    const std::string chosen = (home.path() / "show").string();
    const std::string written = chosen + ".cvlm";
    config.SetValue("ui_weight_unit_system", "imperial");
    // The package is saved with 0 and the value is set to 1 before loading. Finding 1 afterwards
    // shows that loading leaves this setting to the user, while the weight unit does come from the
    // package.
    config.SetFloat("view2d_dark_mode", 0.0f);
    files.Answer(chosen);
    Command(cmd::SaveProjectAs);

    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].title, "Save Project");
    EXPECT_EQ(files.requests[0].wildcard, "Corvalume files (*.cvlm)|*.cvlm");
    EXPECT_TRUE(files.requests[0].overwritePrompt);
    EXPECT_TRUE(std::filesystem::is_regular_file(written));
    EXPECT_EQ(frame->GetProjectPath(), written);
    EXPECT_EQ(LastProjectRecord(), std::filesystem::absolute(written).string());
    EXPECT_EQ(Title(), "Corvalume - show");
    EXPECT_TRUE(ConsoleHas("[INFO] Saved " + written));
    EXPECT_FALSE(config.IsDirty());

    // Change everything, then load the package back.
    dialogs.Answer(wxID_NO);
    Command(cmd::NewProject);
    config.SetValue("ui_weight_unit_system", "metric");
    config.SetFloat("view2d_dark_mode", 1.0f);
    // Gives the undo history an entry, so that CanUndo being false after the load shows the
    // history was cleared.
    config.PushUndoState("edit");
    files.Answer(written);
    dialogs.Answer(wxID_NO);
    Command(cmd::LoadProject);
    EXPECT_EQ(files.requests.back().title, "Open Project");
    EXPECT_TRUE(files.requests.back().mustExist);
    EXPECT_EQ(config.GetValue("ui_weight_unit_system"), "imperial");
    EXPECT_EQ(config.GetFloat("view2d_dark_mode"), 1.0f);  // the user's, not the package's
    EXPECT_FALSE(config.IsDirty());
    EXPECT_FALSE(config.CanUndo());
    EXPECT_EQ(Title(), "Corvalume - show");
    // Loading locks the window and suspends the viewers. Lock, enabled state and suspension count
    // must all be back to normal, or the user would be left with a dead window.
    EXPECT_FALSE(frame->HasLoadWindowLock());
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_EQ(frame->GetViewerSuspensionCount(), 0);
    EXPECT_TRUE(ConsoleHas("Loaded " + written));
}

TEST_F(ProjectCommands, AFailedSaveStopsTheCommandAndKeepsThePackage) {
    UseFakePackage();
    const std::string written = (home.path() / "show.cvlm").string();
    files.Answer(written);
    Command(cmd::SaveProjectAs);
    // Kept to compare byte for byte after the failed save, which must not touch the package
    // already on disk.
    const std::string bytes = testsupport::ReadFileBytes(written);
    ASSERT_FALSE(bytes.empty());

    config.SetValue("show_note", "edited");
    ASSERT_TRUE(config.IsDirty());
    saveSucceeds = false;
    // Yes makes New save first. That save fails, so New has to stop before it discards the edit.
    dialogs.Answer(wxID_YES);
    Command(cmd::NewProject);
    // The first dialog is the question to save, the second reports the failure.
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].message, "Failed to save project.");
    EXPECT_EQ(dialogs.shown[1].title, "Error");
    EXPECT_TRUE(config.IsDirty());
    EXPECT_EQ(config.GetValue("show_note"), "edited");  // New did not go on
    EXPECT_EQ(frame->GetProjectPath(), written);
    EXPECT_EQ(testsupport::ReadFileBytes(written), bytes);

    // Cancel is the other way to stop New: nothing is saved and the edit, the dirty flag and the
    // path all stay.
    dialogs.Answer(wxID_CANCEL);
    Command(cmd::NewProject);
    EXPECT_TRUE(config.IsDirty());
    EXPECT_EQ(config.GetValue("show_note"), "edited");
    EXPECT_EQ(frame->GetProjectPath(), written);
}

// A project that another running instance has open (it holds the lock
// beside the package) is saved only when the user says so.
TEST_F(ProjectCommands, SavingAProjectOpenInAnotherInstanceAsksFirst) {
    UseFakePackage();
    const std::filesystem::path written = home.path() / "show.cvlm";
    ASSERT_TRUE(testsupport::WriteFileBytes(written, "the other window's"));
    // flock locks belong to the open file description, so a second open in this same process
    // conflicts with the window's own lock just as another process would. O_CREAT is needed
    // because the lock file may not exist yet.
    const int other = ::open(ProjectLockFile(written).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(other, 0);
    // LOCK_NB makes a held lock fail at once instead of hanging the test.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

    config.SetValue("show_note", "edited");
    files.Answer(written.string());
    dialogs.Answer(wxID_NO);
    Command(cmd::SaveProjectAs);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].message, "show.cvlm is open in another Corvalume window; save anyway?");
    EXPECT_EQ(dialogs.shown[0].title, "Save Project");
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(testsupport::ReadFileBytes(written), "the other window's");
    EXPECT_TRUE(config.IsDirty());

    // Yes lets the save through although the other descriptor still holds the lock.
    dialogs.Answer(wxID_YES);
    Command(cmd::SaveProject);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(config.IsDirty());

    // Once the other instance is gone, saving asks nothing.
    ::close(other);
    config.SetValue("show_note", "again");
    Command(cmd::SaveProject);
    // Still two dialogs, the same as before this save: closing the descriptor released the lock,
    // so there was nothing to ask.
    EXPECT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(saves, 2);

    // This window holds the lock now, until a new project replaces the file.
    const int probe = ::open(ProjectLockFile(written).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    // A non-zero result means the lock was refused, because the window holds it. After New the
    // same call returns 0, which shows that the window let go of the old project.
    EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);
    Command(cmd::NewProject);
    EXPECT_EQ(::flock(probe, LOCK_EX | LOCK_NB), 0);
    ::close(probe);
}

TEST_F(ProjectCommands, SaveAsAsksWhenTheAppendedNameExists) {
    UseFakePackage();
    const std::filesystem::path existing = home.path() / "show.cvlm";
    ASSERT_TRUE(testsupport::WriteFileBytes(existing, "keep me"));
    // The chooser's own overwrite prompt can judge just the name typed, "show", which does not
    // exist. The command has to ask again once the extension turns it into the existing
    // "show.cvlm".
    files.Answer((home.path() / "show").string());
    dialogs.Answer(wxID_NO);
    Command(cmd::SaveProjectAs);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].message, "show.cvlm already exists.\nDo you want to replace it?");
    EXPECT_EQ(testsupport::ReadFileBytes(existing), "keep me");
    // Refusing must also leave the window without a project path, or a later Save would go
    // straight to the file the user chose to keep.
    EXPECT_TRUE(frame->GetProjectPath().empty());
    EXPECT_EQ(saves, 0);

    // Another extension is written as chosen, without asking.
    const std::string other = (home.path() / "show.backup").string();
    files.Answer(other);
    Command(cmd::SaveProjectAs);
    EXPECT_EQ(frame->GetProjectPath(), other);
    EXPECT_TRUE(std::filesystem::is_regular_file(other));
    // The title drops the extension whatever it is, so "show.backup" also reads "show".
    EXPECT_EQ(Title(), "Corvalume - show");
}

TEST_F(ProjectCommands, SaveOfANeverSavedProjectIsSaveAs) {
    UseFakePackage();
    // No answer is queued for the chooser, which counts as cancelling it. Save therefore gets as
    // far as asking for a name and writes nothing.
    Command(cmd::SaveProject);
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].title, "Save Project");
    EXPECT_EQ(files.requests[0].defaultFile, "");
    EXPECT_EQ(saves, 0);  // cancelled
}

TEST_F(ProjectCommands, AFailedInteractiveLoadFreesTheWindowsAndForgetsTheFile) {
    UseFakePackage();
    const std::string saved = (home.path() / "show.cvlm").string();
    files.Answer(saved);
    Command(cmd::SaveProjectAs);
    ASSERT_EQ(frame->GetProjectPath(), saved);

    const std::filesystem::path broken = home.path() / "broken.cvlm";
    // A list and not a project, so the loader turns it down.
    ASSERT_TRUE(testsupport::WriteFileBytes(broken, "[1, 2]"));
    files.Answer(broken.string());
    Command(cmd::LoadProject);
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown.back().message, "Failed to load project.");
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_TRUE(frame->GetViewport3D()->IsEnabled());
    EXPECT_EQ(frame->GetViewerSuspensionCount(), 0);
    EXPECT_FALSE(frame->HasLoadWindowLock());
    // The file was refused before anything was read: the project that was
    // open stays open, and Save writes it to its own file.
    EXPECT_EQ(frame->GetProjectPath(), saved);
    EXPECT_EQ(Title(), "Corvalume - show");
    EXPECT_EQ(Status(), "Project load failed.");
    // Counted before saving: an unchanged number of requests together with one more save shows
    // that Save went to the known path without asking for a name.
    const std::size_t before = files.requests.size();
    const int savesBefore = saves;
    Command(cmd::SaveProject);
    EXPECT_EQ(files.requests.size(), before);
    EXPECT_EQ(saves, savesBefore + 1);
}

TEST_F(ProjectCommands, ABrokenLastProjectGivesAnEmptyProjectSilently) {
    // The application's own package reader.
    const std::filesystem::path truncated = home.path() / "last.cvlm";
    // The length is given because the last byte is zero: taken as a plain C string, the text would
    // end after five bytes. The six bytes start a ZIP entry header and stop before it is complete.
    ASSERT_TRUE(testsupport::WriteFileBytes(truncated, std::string("PK\x03\x04\x14\x00", 6)));
    // The record has to name the file first, so that finding it empty later shows the failed
    // start-up load cleared it.
    ASSERT_TRUE(ProjectUtils::SaveLastProjectPath(truncated.string()));
    config.SetFloat("camera_yaw", 33.0f);
    frame->SetStartupLoading(true);
    frame->LoadStartupProjectFromPath(truncated.string());
    // Unlike a load the user asks for, a failed start-up load shows no message box.
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(LastProjectRecord(), "");
    EXPECT_EQ(config.GetValue("camera_yaw"), "0.000000");
    EXPECT_FALSE(config.IsDirty());
    // LoadStartupProjectFromPath ends the start-up state on failure too. Otherwise New and Load
    // would stay blocked by the guard.
    EXPECT_FALSE(frame->IsStartupLoading());
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(cmd::NewProject));
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(cmd::LoadProject));
    EXPECT_EQ(frame->GetViewerSuspensionCount(), 0);
    EXPECT_EQ(Title(), "Corvalume - Untitled");
}

TEST_F(ProjectCommands, AValidLastProjectLoadsAndTheSplashClosesAfterwards) {
    UseFakePackage();
    const std::string saved = (home.path() / "tour.cvlm").string();
    config.SetValue("ui_distance_unit_system", "imperial");
    // Written directly and not through Save As, so the window does not know the file yet and the
    // path and record checked below must come from the load.
    ASSERT_TRUE(mwtest::FakeSaveProject(config, saved));
    config.SetValue("ui_distance_unit_system", "metric");

    SplashScreen::Show();
    frame->SetStartupLoading(true);
    frame->LoadStartupProjectFromPath(saved);
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_FALSE(frame->IsStartupLoading());
    EXPECT_EQ(frame->GetProjectPath(), saved);
    EXPECT_EQ(config.GetValue("ui_distance_unit_system"), "imperial");
    EXPECT_EQ(Title(), "Corvalume - tour");
    // The splash screen may still be up when the load returns, so events are pumped until it is no
    // longer pending.
    EXPECT_TRUE(shelltest::PumpUntil([&] { return !frame->IsStartupSplashPending(); }));
    EXPECT_EQ(SplashScreen::GetWindow(), nullptr);
    EXPECT_EQ(LastProjectRecord(), std::filesystem::absolute(saved).string());
}

TEST_F(ProjectCommands, ClosingWithCancelKeepsTheWindowButSavesTheView) {
    config.SetFloat("camera_yaw", 12.0f);
    // The live camera differs from the stored 12, so reading 77 afterwards shows that closing
    // copied the view into the configuration before the user cancelled.
    frame->GetViewport3D()->GetCamera().SetOrientation(77.0f, 20.0f);
    dialogs.Answer(wxID_CANCEL);
    // Without force a close can be vetoed, and Close then returns false.
    EXPECT_FALSE(frame->Close(false));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].message, "Do you want to save changes before exiting?");
    EXPECT_EQ(dialogs.shown[0].title, "Exit");
    EXPECT_FALSE(frame->IsBeingDeleted());
    EXPECT_EQ(config.GetFloat("camera_yaw"), 77.0f);
    EXPECT_TRUE(std::filesystem::is_regular_file(ConfigManager::GetUserConfigPath()));
}

TEST_F(ProjectCommands, ViewerSuspensionNests) {
    frame->SuspendViewers();
    frame->SuspendViewers();
    // Two suspensions less one resume leaves a count of 1, so the viewers must still be disabled.
    // They come back when the count reaches 0.
    frame->ResumeViewers();
    EXPECT_FALSE(frame->GetViewport3D()->IsEnabled());
    EXPECT_FALSE(frame->GetLayoutViewer()->IsEnabled());
    frame->ResumeViewers();
    EXPECT_TRUE(frame->GetViewport3D()->IsEnabled());
    frame->ResumeViewers();  // at 0: nothing
    EXPECT_EQ(frame->GetViewerSuspensionCount(), 0);
    EXPECT_TRUE(frame->GetViewport3D()->IsEnabled());
}

}  // namespace

namespace {

// The application's own project package.
class ProjectPackageCommands : public mwtest::RealProjectIoFixture {};

TEST_F(ProjectPackageCommands, SaveAsAndLoadRoundTripThroughThePackage) {
    Fixture fixture;
    fixture.uuid = "6f1c1a1e-0000-4000-8000-000000000001";
    fixture.name = "Spot 1";
    config.GetScene().fixtures[fixture.uuid] = fixture;
    config.SetValue("ui_distance_unit_system", "imperial");
    config.SetFloat("view2d_dark_mode", 0.0f);
    files.Answer((home.path() / "show").string());
    Command(cmd::SaveProjectAs);
    const std::filesystem::path written = home.path() / "show.cvlm";
    ASSERT_TRUE(std::filesystem::is_regular_file(written)) << (dialogs.shown.empty() ? "" : dialogs.shown[0].message);
    EXPECT_TRUE(projecttest::IsProjectPackage(written, true));
    EXPECT_EQ(LastProjectRecord(), std::filesystem::absolute(written).string());
    EXPECT_EQ(Title(), "Corvalume - show");
    EXPECT_FALSE(config.IsDirty());

    dialogs.Answer(wxID_NO);
    Command(cmd::NewProject);
    // The scene must be empty here, so that the one fixture counted after loading can only have
    // come from the package.
    ASSERT_TRUE(config.GetScene().fixtures.empty());
    config.SetValue("ui_distance_unit_system", "metric");
    config.SetFloat("view2d_dark_mode", 1.0f);
    // Called directly, so neither the chooser nor the question about the settings just changed
    // comes up.
    ASSERT_TRUE(frame->LoadProjectFromPath(written.string(), true));
    EXPECT_EQ(config.GetScene().fixtures.size(), 1u);
    EXPECT_EQ(config.GetValue("ui_distance_unit_system"), "imperial");
    EXPECT_EQ(config.GetFloat("view2d_dark_mode"), 1.0f);
    EXPECT_FALSE(config.IsDirty());
    EXPECT_FALSE(config.CanUndo());
}

// A save onto a full disk keeps the old package, says so in the user's
// words, and nothing of the save (its busy box, disabled windows) stands
// above or behind the message box.
TEST_F(ProjectPackageCommands, ASaveOntoAFullDiskSaysSoWithNothingAboveTheMessage) {
    const std::filesystem::path written = home.path() / "show.cvlm";
    files.Answer(written.string());
    Command(cmd::SaveProjectAs);
    ASSERT_TRUE(std::filesystem::is_regular_file(written));
    const std::string before = testsupport::ReadFileBytes(written);

    config.SetValue("show_note", "edited");
    // Windows of earlier tests may still be up: only those the save opened
    // count.
    std::set<wxWindow*> earlier;
    // wxTopLevelWindows is a global list that includes the main frame itself, which this set
    // therefore leaves out of the later count.
    for (wxWindow* window : wxTopLevelWindows)
        earlier.insert(window);
    std::vector<std::string> othersShown;
    bool frameEnabled = false;
    // Runs while the message box is up, the one moment when a leftover busy box or a disabled
    // frame could be seen. By the time Command returns they might be gone.
    dialogs.AnswerWith([&](wxDialog* box) {
        for (wxWindow* window : wxTopLevelWindows) {
            if (window != box && !earlier.count(window) && window->IsShown())
                othersShown.push_back(std::string(wxString(window->GetClassInfo()->GetClassName()).utf8_str()));
        }
        frameEnabled = frame->IsEnabled();
        return wxID_OK;
    });
    // The disk of the project is full; the temporary folder still has room.
    static std::string s_fullFolder;
    // Assigned apart from its declaration because a static is initialised just once, while the
    // home folder can differ from run to run. It is static so that the write hook below can use it
    // without a capture.
    s_fullFolder = home.path().string();
    SetDescriptorWriteForTests([](int fd, const void* data, std::size_t size) -> long {
        std::error_code ec;
        // On Linux this link names the file behind a descriptor. If it cannot be read, target
        // stays empty, the prefix test fails and the write goes through as usual.
        const std::string target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
        // rfind with position 0 tests for a prefix: with the folder "/tmp/h", "/tmp/h/show.cvlm"
        // gives 0 and fails as full, while "/tmp/other" is really written.
        if (target.rfind(s_fullFolder, 0) != 0)
            return ::write(fd, data, size);
        // Returning -1 with errno set is how write itself reports a full disk, so the save takes
        // its real error path.
        errno = ENOSPC;
        return -1;
    });
    Command(cmd::SaveProject);
    // The hook is global. It is removed before the checks because a failing ASSERT leaves the test
    // at once and would keep the disk "full" for later tests.
    SetDescriptorWriteForTests(nullptr);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "Error");
    EXPECT_EQ(dialogs.shown[0].message.rfind("Failed to save project.\n", 0), 0u) << dialogs.shown[0].message;
    EXPECT_NE(dialogs.shown[0].message.find("No space left on the disk"), std::string::npos)
        << dialogs.shown[0].message;
    // The streamed part is evaluated just when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(othersShown.empty()) << othersShown.front();
    EXPECT_TRUE(frameEnabled);
    EXPECT_EQ(testsupport::ReadFileBytes(written), before);
    EXPECT_TRUE(config.IsDirty());
}

TEST_F(ProjectPackageCommands, APackageWithABadSettingsFileFailsToLoad) {
    const std::filesystem::path written = home.path() / "show.cvlm";
    files.Answer(written.string());
    Command(cmd::SaveProjectAs);
    ASSERT_TRUE(std::filesystem::is_regular_file(written));

    // The same package with a settings file that is no object.
    const std::filesystem::path bad = home.path() / "bad.cvlm";
    {
        zip_utils::ZipReader reader(written);
        zip_utils::ZipEntryInfo entry;
        std::vector<testsupport::RawZipEntry> entries;
        // Copies the package entry by entry and swaps the contents of config.json alone, so a
        // failed load can be put down to the settings.
        while (reader.Next(entry)) {
            testsupport::RawZipEntry copy;
            copy.name = entry.name;
            ASSERT_TRUE(zip_utils::ReadCurrentEntry(reader, copy.data, 1u << 30));
            if (entry.name == "config.json") {
                copy.data = "[1, 2, 3]";
            }
            entries.push_back(copy);
        }
        ASSERT_TRUE(testsupport::WriteRawZip(bad, entries));
    }
    files.Answer(bad.string());
    Command(cmd::LoadProject);
    EXPECT_EQ(dialogs.shown.back().message,
              "Failed to load project.\nThe project's settings (config.json) are damaged: they are no readable "
              "settings.");
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_TRUE(frame->GetViewport3D()->IsEnabled());
    EXPECT_EQ(frame->GetViewerSuspensionCount(), 0);
    // Before this load the window had show.cvlm open. Here the path is gone, unlike after a file
    // refused before anything was read, so the next Save has to ask for a name and cannot
    // overwrite the old package.
    EXPECT_TRUE(frame->GetProjectPath().empty());
    const std::size_t before = files.requests.size();
    Command(cmd::SaveProject);
    ASSERT_EQ(files.requests.size(), before + 1);
    EXPECT_EQ(files.requests.back().title, "Save Project");
}

}  // namespace

TEST_F(ProjectCommands, SavingGivesFixturesWithoutColourTheirTypeColour) {
    UseFakePackage();
    Fixture plain;
    plain.uuid = "f-plain";
    plain.typeName = "Robe Spiider";
    // Copied from the plain fixture, so both have the same type and differ in uuid and colour
    // alone.
    Fixture coloured = plain;
    coloured.uuid = "f-coloured";
    coloured.color = "#112233";
    config.GetScene().fixtures[plain.uuid] = plain;
    config.GetScene().fixtures[coloured.uuid] = coloured;
    files.Answer((home.path() / "colours").string());
    Command(cmd::SaveProjectAs);

    // Looked up in the live scene and not in the file: saving fills the missing colour into the
    // open project itself, derived from the type name. A colour that is already set stays as it
    // was.
    EXPECT_EQ(config.GetScene().fixtures.at("f-plain").color, DefaultFixtureTypeColorHex("Robe Spiider"));
    EXPECT_EQ(config.GetScene().fixtures.at("f-coloured").color, "#112233");
}
