#pragma once
// A shown main window after start-up, with every dialog answered by a
// responder and every file dialog by a chooser, and fake project package,
// importer and exporter functions that tests switch on as needed.
#include "gui/viewer3d/viewer3d_panel.h"  // GL headers come first

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "core/config/config_manager.h"
#include "core/base/path_utils.h"
#include "core/config/project_scene_io.h"
#include "core/config/project_utils.h"
#include "core/scene/scene_view_refresh.h"
#include "gui/console/console_panel.h"
#include "gui/shell/command_ids.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/project_io.h"
#include "gui/layouts/layout_panel.h"
#include "gui/layouts/layout_viewer_panel.h"
#include "mvr/project/mvr_project_io.h"
#include "tests/gui/shell/shell_test_support.h"

namespace mwtest {

// A package stand-in: the settings as one JSON file; a load keeps
// "view2d_dark_mode" as the real package does.
inline bool FakeSaveProject(ConfigManager& config, const std::string& path) {
    if (!config.SaveValuesToJsonFile(PathFromUtf8(path))) {
        return false;
    }
    config.MarkSaved();
    return true;
}

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new MainWindow("Corvalume");
        frame->Show();
        shelltest::Pump(5);
        frame->SetStartupLoading(false);
        config.MarkSaved();
    }
    void TearDown() override {
        project_io::SetBackend({});
        if (frame) {
            frame->Destroy();
        }
        shelltest::Pump(3);
    }
    void Command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(event);
    }
    // The next turn of the event loop: the views take in what the commands
    // told them through the scene notice.
    void Turn() {
        scene_views::Flush();
        shelltest::Pump(2);
    }
    // Runs the loop until the plan symbols of an opened scene are all made
    // (they follow its first frame, a type per turn); false on a time-out.
    bool WaitForSymbolRun() {
        return shelltest::PumpUntil(
            [&] {
                return !frame->IsFixtureSymbolAutoUpdateRunning() && !frame->IsFixtureSymbolAutoUpdateAwaitingFrame();
            },
            30000);
    }
    std::string Title() const { return std::string(frame->GetTitle().utf8_str()); }
    std::string Status(int field = 0) const {
        return std::string(frame->GetStatusBar()->GetStatusText(field).utf8_str());
    }
    std::string ConsoleText() const {
        return std::string(frame->GetConsolePanel()->GetOutputControl()->GetValue().utf8_str());
    }
    bool ConsoleHas(const std::string& line) const { return ConsoleText().find(line) != std::string::npos; }
    std::string LastProjectRecord() const {
        const std::string file = ProjectUtils::GetLastProjectFilePath();
        std::error_code ec;
        if (file.empty() || !std::filesystem::exists(file, ec)) {
            return {};
        }
        std::string text = testsupport::ReadFileBytes(file);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        return text;
    }
    // Settings files instead of packages.
    void UseFakePackage() {
        project_io::Backend backend;
        backend.saveProject = [this](ConfigManager& store, const std::string& path) {
            ++saves;
            return saveSucceeds && FakeSaveProject(store, path);
        };
        backend.loadProject = [this](ConfigManager& store, const std::string& path,
                                     const ConfigManager::ProgressCallback& progress) {
            ++loads;
            if (progress) {
                progress("Reading settings...", 1, 2);
            }
            const std::optional<std::string> dark = store.GetValue("view2d_dark_mode");
            if (!store.LoadValuesFromJsonFile(PathFromUtf8(path))) {
                return false;
            }
            if (dark) {
                store.SetValue("view2d_dark_mode", *dark);
            }
            store.ClearHistory();
            return true;
        };
        project_io::SetBackend(backend);
    }

    shelltest::ScopedHome home;
    shelltest::CapturedShellLog log;
    shelltest::CapturedWxLog wxlog;
    shelltest::ModalResponder dialogs{wxID_CANCEL};
    shelltest::ScopedFileChooser files;
    ConfigManager& config = ConfigManager::Get();
    MainWindow* frame = nullptr;
    bool saveSucceeds = true;
    int saves = 0;
    int loads = 0;
};

// The same window with the application's own project package and MVR
// import and export behind it.
class RealProjectIoFixture : public MainWindowFixture {
protected:
    void SetUp() override {
        previousSceneIo_ = GetProjectSceneIo();
        InstallMvrProjectSceneIo();
        MainWindowFixture::SetUp();
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        SetProjectSceneIo(previousSceneIo_);
    }

private:
    ProjectSceneIo previousSceneIo_;
};

}  // namespace mwtest
