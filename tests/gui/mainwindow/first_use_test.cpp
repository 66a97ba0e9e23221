// What a new user meets first on the real main window: the scratch folders
// of imports and loads going away with their scenes, framework log lines
// reaching the console instead of message boxes, a refused project package
// leaving the open project alone, the error box of a failed start-up file
// waiting for the window, and toolbar icons that are no missing-image marks.
#include "main_window_fixture.h"

#include <algorithm>

#include <wx/artprov.h>
#include <wx/aui/auibar.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include "core/base/scratch_folders.h"
#include "core/dictionaries/truss_gdtf.h"
#include "core/scene/scene_types.h"
#include "gui/app/myapp.h"
#include "gui/mainwindow/mainwindow_io_controller.h"
#include "gui/shell/framework_log.h"
#include "lock_holding_child.h"
#include "raw_zip_writer.h"

namespace {

namespace fs = std::filesystem;

// The real main window with the application's own importer and project
// package, and a temporary folder of its own.
class FirstUse : public mwtest::RealProjectIoFixture {
protected:
    void TearDown() override {
        RealProjectIoFixture::TearDown();
        RemoveScratchFoldersAtExit();
    }
    // The folders of our patterns in the temporary folder.
    std::vector<std::string> ScratchFolders(const std::string& prefix) const {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(temp_.path())) {
            const std::string name = item.path().filename().string();
            if (item.is_directory() && name.rfind(prefix, 0) == 0) {
                names.push_back(name);
            }
        }
        return names;
    }
    std::size_t AllScratchFolders() const { return ScratchFolders("cv_").size() + ScratchFolders("cvp_").size(); }
    const fs::path& Temp() const { return temp_.path(); }

    // The colour the console shows the line starting with `start` in.
    wxColour ConsoleColourOf(const std::string& start) const {
        wxTextCtrl* output = frame->GetConsolePanel()->GetOutputControl();
        const wxString text = output->GetValue();
        const int at = text.Find(wxString::FromUTF8(start));
        wxTextAttr style;
        if (at == wxNOT_FOUND || !output->GetStyle(at + 1, style)) {
            return wxNullColour;
        }
        return style.GetTextColour();
    }

private:
    testsupport::TempDir temp_;
    testsupport::ScopedEnv tmpEnv_{"TMPDIR", temp_.path().string()};
};

TEST_F(FirstUse, ScratchFoldersGoWithTheirScenes) {
    CORVALUME_CORPUS_FILE_OR_SKIP(first, "mvrdevelopment__spec/proposal/mvr-update-for-gdtf12/basic_gdtf.mvr");
    CORVALUME_CORPUS_FILE_OR_SKIP(second, "mvrdevelopment__libMVRgdtf/generated/testMvr.mvr");
    CORVALUME_CORPUS_FILE_OR_SKIP(third, "BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr");

    // Each import replaces the scene: only the open scene's folder stays,
    // and the scene reads its files from it.
    for (const fs::path& file : {first, second, third}) {
        config.MarkSaved();
        ASSERT_TRUE(frame->OpenStartupFile(file.string())) << file;
        scratch_folders::WaitForRemovals();
        const std::vector<std::string> folders = ScratchFolders("cv_");
        ASSERT_EQ(folders.size(), 1u) << file;
        EXPECT_EQ(PathFromUtf8(config.GetScene().basePath).filename().string(), folders.front());
        EXPECT_TRUE(ScratchFolders("cvp_").empty());
    }

    // A failed import keeps the scene and its folder and leaves nothing of
    // its own.
    const fs::path cut = Temp() / "cut.mvr";
    const std::string bytes = testsupport::ReadFileBytes(first);
    ASSERT_TRUE(testsupport::WriteFileBytes(cut, bytes.substr(0, bytes.size() / 2)));
    EXPECT_FALSE(frame->OpenStartupFile(cut.string()));
    scratch_folders::WaitForRemovals();
    EXPECT_EQ(ScratchFolders("cv_").size(), 1u);

    // Saving and loading the project: the package's working folder goes at
    // once, the loaded scene's folder replaces the imported one.
    const fs::path project = Temp() / "show.cvlm";
    files.Answer(project.string());
    Command(cmd::SaveProjectAs);
    ASSERT_TRUE(fs::is_regular_file(project));
    const std::string imported = ScratchFolders("cv_").front();
    ASSERT_TRUE(frame->LoadProjectFromPath(project.string(), true));
    scratch_folders::WaitForRemovals();
    ASSERT_EQ(ScratchFolders("cv_").size(), 1u);
    EXPECT_NE(ScratchFolders("cv_").front(), imported);
    EXPECT_TRUE(ScratchFolders("cvp_").empty());
    EXPECT_FALSE(config.GetScene().fixtures.empty());

    // New leaves no scene to read from.
    config.MarkSaved();
    Command(cmd::NewProject);
    scratch_folders::WaitForRemovals();
    EXPECT_EQ(AllScratchFolders(), 0u);

    // Quitting with a scene open removes its folder too.
    ASSERT_TRUE(frame->OpenStartupFile(first.string()));
    EXPECT_EQ(ScratchFolders("cv_").size(), 1u);
    config.MarkSaved();
    frame->Close(false);
    shelltest::Pump(3);
    frame = nullptr;
    RemoveScratchFoldersAtExit();
    EXPECT_EQ(AllScratchFolders(), 0u);
}

TEST_F(FirstUse, TheNextStartRemovesWhatACrashedRunLeft) {
    const fs::path crashed = Temp() / "cv_crashed001";
    const fs::path running = Temp() / "cvp_Run123";
    fs::create_directories(crashed / "sub");
    fs::create_directories(running);
    testsupport::LockHoldingChild killed(crashed);
    testsupport::LockHoldingChild secondInstance(running);
    ASSERT_TRUE(killed.Locked());
    ASSERT_TRUE(secondInstance.Locked());
    killed.Kill();

    SweepAbandonedScratchFolders();
    scratch_folders::WaitForRemovals();
    EXPECT_FALSE(fs::exists(crashed));
    EXPECT_TRUE(fs::exists(running));
}

TEST_F(FirstUse, FrameworkLogLinesReachTheConsoleAndOpenNoWindow) {
    wxLog* previous = InstallFrameworkLogTarget();
    TrussGdtfInput input;
    input.typeKey = "box30";
    input.model = "Box 30";
    const std::string id = BuildStableFixtureTypeId(input);  // logs through the framework
    wxLogWarning("library warning %d", 7);
    wxLogError("library error");
    wxLog::FlushActive();
    shelltest::Pump(5);
    delete wxLog::SetActiveTarget(previous);

    for (const auto& shown : dialogs.shown) {
        ADD_FAILURE() << "a window opened: " << shown.title << ": " << shown.message;
    }
    const std::string info = "Truss GDTF FixtureTypeID generated typeKey='box30' fixtureTypeId='" + id + "'";
    EXPECT_TRUE(ConsoleHas("[INFO] " + info));
    EXPECT_TRUE(ConsoleHas("[WARN] library warning 7"));
    EXPECT_TRUE(ConsoleHas("[ERROR] library error"));
    EXPECT_TRUE(log.Contains(Logger::INFO, info));
    EXPECT_TRUE(log.Contains(Logger::WARN, "library warning 7"));
    EXPECT_TRUE(log.Contains(Logger::ERROR, "library error"));
    // Coloured by their level, as the help says: warnings orange, errors red.
    EXPECT_EQ(ConsoleColourOf("[WARN] library warning"), wxColour(255, 180, 60));
    EXPECT_EQ(ConsoleColourOf("[ERROR] library error"), wxColour(255, 80, 80));
    EXPECT_EQ(ConsoleColourOf("[INFO] Truss GDTF"), wxColour(0, 255, 0));
}

TEST_F(FirstUse, ImportFailuresAreRedInTheConsole) {
    const fs::path empty = Temp() / "empty.mvr";
    ASSERT_TRUE(testsupport::WriteFileBytes(empty, ""));
    EXPECT_FALSE(frame->OpenStartupFile(empty.string()));
    shelltest::Pump(5);
    const std::string reason = "Not an MVR file (no ZIP archive): " + empty.string();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].message, "Failed to import MVR file.\n\n" + reason);
    EXPECT_TRUE(ConsoleHas("[ERROR] " + reason + "\n[ERROR] Failed to import " + empty.string()));
    EXPECT_EQ(ConsoleColourOf("[ERROR] Not an MVR file"), wxColour(255, 80, 80));
    EXPECT_EQ(Status(), "MVR import failed.");
}

TEST_F(FirstUse, AStartupFileErrorWaitsForTheWindow) {
    const fs::path missing = Temp() / "gone.mvr";
    EXPECT_FALSE(frame->GetIoController()->OpenStartupFile(missing.string(), true));
    EXPECT_TRUE(dialogs.shown.empty());  // not before the window is placed
    EXPECT_TRUE(shelltest::PumpUntil([&] { return !dialogs.shown.empty(); }));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].message, "Failed to import MVR file.\n\nMVR file does not exist: " + missing.string());
    EXPECT_EQ(dialogs.shown[0].parent, frame);
    EXPECT_EQ(Status(), "MVR import failed.");
}

struct RefusedPackage {
    const char* name;
    std::function<std::string(const std::string& saved)> bytes;
    const char* reason;  // the line after "Failed to load project."
};

// A package refused before anything was read leaves the open project as it
// was: its path, title, scene and unsaved changes; Save still writes there.
TEST_F(FirstUse, ARefusedPackageKeepsTheOpenProject) {
    const RefusedPackage cases[] = {
        {"truncated.cvlm", [](const std::string& saved) { return saved.substr(0, saved.size() / 2); },
         "The file is damaged: no end of central directory record, the file is cut short."},
        {"zero.cvlm", [](const std::string&) { return std::string(); },
         "The file is empty (0 bytes): it holds no project."},
        {"no_scene.cvlm",
         [](const std::string&) {
             return testsupport::BuildRawZip({{"notes.txt", "no project here", true}});
         },
         "The archive holds no project: it has neither config.json nor scene.mvr."},
    };
    const fs::path project = Temp() / "show.cvlm";
    Fixture fixture;
    fixture.uuid = "6f1c1a1e-0000-4000-8000-000000000001";
    fixture.name = "Spot 1";
    config.GetScene().fixtures[fixture.uuid] = fixture;
    files.Answer(project.string());
    Command(cmd::SaveProjectAs);
    ASSERT_TRUE(fs::is_regular_file(project));
    const std::string saved = testsupport::ReadFileBytes(project);

    for (const RefusedPackage& c : cases) {
        // An unsaved change.
        Fixture added;
        added.uuid = std::string("6f1c1a1e-0000-4000-8000-00000000000") + std::to_string(2 + (&c - cases));
        added.name = c.name;
        config.GetScene().fixtures[added.uuid] = added;
        config.PushUndoState("add");
        config.MarkSaved();
        config.SetValue("first_use_marker", c.name);  // marks the project modified
        ASSERT_TRUE(config.IsDirty());
        const MvrScene before = config.GetScene();

        const fs::path bad = Temp() / c.name;
        ASSERT_TRUE(testsupport::WriteFileBytes(bad, c.bytes(saved)));
        dialogs.Answer(wxID_NO);  // do not save first
        files.Answer(bad.string());
        const std::size_t shownBefore = dialogs.shown.size();
        Command(cmd::LoadProject);
        ASSERT_EQ(dialogs.shown.size(), shownBefore + 2) << c.name;
        EXPECT_EQ(dialogs.shown.back().message, std::string("Failed to load project.\n") + c.reason) << c.name;
        EXPECT_EQ(frame->GetProjectPath(), project.string()) << c.name;
        shelltest::Pump(2);
        EXPECT_EQ(Title(), "Corvalume - show *") << c.name;
        EXPECT_TRUE(config.IsDirty()) << c.name;
        EXPECT_EQ(config.GetScene(), before) << c.name;
        EXPECT_EQ(config.GetValue("first_use_marker"), c.name) << c.name;
        EXPECT_EQ(Status(), "Project load failed.") << c.name;
        EXPECT_TRUE(frame->IsEnabled()) << c.name;

        // Save writes the open project to its own file, without asking.
        const std::size_t requests = files.requests.size();
        Command(cmd::SaveProject);
        EXPECT_EQ(files.requests.size(), requests) << c.name;
        EXPECT_FALSE(config.IsDirty()) << c.name;
        EXPECT_NE(testsupport::ReadFileBytes(project), saved) << c.name;
    }
    ASSERT_TRUE(frame->LoadProjectFromPath(project.string(), true));
    EXPECT_EQ(config.GetScene().fixtures.size(), 1u + std::size(cases));
    EXPECT_EQ(Status(), "Project loaded: show.cvlm");
}

// Each kind of file that is no project says what is wrong with it, on the
// line after "Failed to load project.", whether it was chosen in Load or
// named on the command line.
TEST_F(FirstUse, AFileThatIsNoProjectSaysWhatIsWrongWithIt) {
    fs::create_directories(Temp() / "folder.cvlm");
    ASSERT_TRUE(testsupport::WriteFileBytes(Temp() / "empty.cvlm", ""));
    ASSERT_TRUE(testsupport::WriteFileBytes(Temp() / "notes.cvlm", "just some notes"));
    ASSERT_TRUE(testsupport::WriteFileBytes(Temp() / "broken.cvlm", "{ \"unfinished\": "));
    ASSERT_TRUE(testsupport::WriteFileBytes(
        Temp() / "show.cvlm",
        testsupport::BuildRawZip({{"GeneralSceneDescription.xml", "<GeneralSceneDescription/>", true}})));
    ASSERT_TRUE(testsupport::WriteFileBytes(Temp() / "other.cvlm",
                                            testsupport::BuildRawZip({{"readme.txt", "not a project", true}})));
    const std::string folder = (Temp() / "folder.cvlm").string();
    const std::string missing = (Temp() / "missing.cvlm").string();
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {(Temp() / "empty.cvlm").string(), "The file is empty (0 bytes): it holds no project."},
        {(Temp() / "show.cvlm").string(),
         "The file is an MVR file, not a Corvalume project: open it with File > Import MVR..."},
        {folder, folder + " is a folder, not a project file."},
        {missing, "The file " + missing + " does not exist."},
        {(Temp() / "other.cvlm").string(), "The archive holds no project: it has neither config.json nor scene.mvr."},
        {(Temp() / "notes.cvlm").string(),
         "The file is not a Corvalume project: it is neither a project package (a ZIP archive) nor a settings "
         "file."},
        {(Temp() / "broken.cvlm").string(), "The settings file is damaged: it holds no readable settings."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string expected = "Failed to load project.\n" + c.reason;
        files.Answer(c.path);
        std::size_t before = dialogs.shown.size();
        Command(cmd::LoadProject);
        ASSERT_EQ(dialogs.shown.size(), before + 1);
        EXPECT_EQ(dialogs.shown.back().message, expected);
        EXPECT_EQ(dialogs.shown.back().title, "Error");

        before = dialogs.shown.size();
        EXPECT_FALSE(frame->OpenStartupFile(c.path));
        ASSERT_EQ(dialogs.shown.size(), before + 1);
        EXPECT_EQ(dialogs.shown.back().message, expected);
        EXPECT_EQ(Status(), "Project load failed.");
    }
    EXPECT_EQ(Title(), "Corvalume - Untitled");
    EXPECT_TRUE(wxlog.messages.empty());
}

// A folder named like an MVR file on the command line is reported as one.
TEST_F(FirstUse, AFolderNamedLikeAnMvrFileSaysItIsAFolder) {
    const std::string folder = (Temp() / "rig.mvr").string();
    fs::create_directories(folder);
    const std::size_t before = dialogs.shown.size();
    EXPECT_FALSE(frame->OpenStartupFile(folder));
    ASSERT_EQ(dialogs.shown.size(), before + 1);
    EXPECT_EQ(dialogs.shown.back().message,
              "Failed to import MVR file.\n\n" + folder + " is a folder, not an MVR file.");
}

// Every tool shows an icon of its own, not the framework's missing-image
// mark; the tools with a disabled form show it when disabled.
TEST_F(FirstUse, ToolbarIconsAreNoMissingImages) {
    const wxSize size(16, 16);
    const wxImage missing =
        wxArtProvider::GetBitmapBundle(wxART_MISSING_IMAGE, wxART_TOOLBAR, size).GetBitmap(size).ConvertToImage();
    const auto same = [](const wxImage& a, const wxImage& b) {
        if (a.GetSize() != b.GetSize()) {
            return false;
        }
        const std::size_t bytes = static_cast<std::size_t>(a.GetWidth() * a.GetHeight());
        if (!std::equal(a.GetData(), a.GetData() + bytes * 3, b.GetData())) {
            return false;
        }
        return a.HasAlpha() == b.HasAlpha() &&
               (!a.HasAlpha() || std::equal(a.GetAlpha(), a.GetAlpha() + bytes, b.GetAlpha()));
    };
    const auto inked = [](const wxImage& image) {
        std::size_t count = 0;
        for (int y = 0; y < image.GetHeight(); ++y) {
            for (int x = 0; x < image.GetWidth(); ++x) {
                if (!image.HasAlpha() || image.GetAlpha(x, y) > 64) {
                    ++count;
                }
            }
        }
        return count;
    };
    const std::vector<int> withDisabledForm = {cmd::AddFixture,      cmd::AddTruss,        cmd::AddSceneObject,
                                               cmd::AddLayout2DView, cmd::AddLayoutLegend, cmd::AddLayoutEventTable,
                                               cmd::AddLayoutText,   cmd::AddLayoutImage};
    std::size_t tools = 0;
    for (const char* pane : {"FileToolbar", "EditToolbar", "LayoutViewsToolbar", "ToolsToolbar", "LayoutToolbar"}) {
        wxAuiToolBar* toolbar = frame->GetToolbar(pane);
        ASSERT_NE(toolbar, nullptr) << pane;
        for (int i = 0; i < static_cast<int>(toolbar->GetToolCount()); ++i) {
            wxAuiToolBarItem* tool = toolbar->FindToolByIndex(i);
            if (tool->GetKind() == wxITEM_SEPARATOR) {
                continue;
            }
            ++tools;
            const wxImage icon = tool->GetBitmapBundle().GetBitmap(size).ConvertToImage();
            EXPECT_FALSE(same(icon, missing)) << pane << " tool " << tool->GetId();
            EXPECT_GE(inked(icon), 12u) << pane << " tool " << tool->GetId();
            const bool ownDisabled =
                std::find(withDisabledForm.begin(), withDisabledForm.end(), tool->GetId()) != withDisabledForm.end();
            if (ownDisabled) {
                const wxImage disabled = tool->GetDisabledBitmapBundle().GetBitmap(size).ConvertToImage();
                EXPECT_FALSE(same(disabled, missing)) << pane << " tool " << tool->GetId();
                EXPECT_FALSE(same(disabled, icon)) << pane << " tool " << tool->GetId();
            }
        }
    }
    EXPECT_EQ(tools, 25u);

    // On screen: the file toolbar's seven icons leave ink on it.
    wxAuiToolBar* fileBar = frame->GetToolbar("FileToolbar");
    fileBar->Refresh();
    fileBar->Update();
    shelltest::Pump(3);
    const wxSize area = fileBar->GetClientSize();
    ASSERT_GT(area.x, 0);
    wxBitmap shot(area);
    {
        wxClientDC screen(fileBar);
        wxMemoryDC memory(shot);
        memory.Blit(0, 0, area.x, area.y, &screen, 0, 0);
    }
    const wxImage pixels = shot.ConvertToImage();
    std::size_t dark = 0;
    for (int y = 0; y < pixels.GetHeight(); ++y) {
        for (int x = 0; x < pixels.GetWidth(); ++x) {
            if (pixels.GetRed(x, y) + pixels.GetGreen(x, y) + pixels.GetBlue(x, y) < 450) {
                ++dark;
            }
        }
    }
    EXPECT_GE(dark, 7u * 12u);
}

}  // namespace
