// Project saves that end the hard way: a process saving a package over and
// over is killed at random moments; the package must always open as one of
// the versions written, keep its mode, and the next start and save must
// leave nothing behind. Also the reason a failed save gives.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/path_utils.h"
#include "core/base/scratch_folders.h"
#include "core/config/project_session.h"
#include "test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

constexpr const char* kChildVariable = "CORVALUME_SAVE_CHILD_DIR";

// The scene of save number `n`: large enough that a save takes a while.
std::string SceneText(const std::string& n) {
    std::string text;
    text.reserve(3 << 20);
    std::mt19937 random(7);
    while (text.size() < (3u << 20)) {
        text += std::to_string(random());
        text += ' ';
    }
    return text + "\nsave " + n;
}

std::string SettingsText(const std::string& n) { return "{\n    \"save\": \"" + n + "\"\n}"; }

bool Save(ProjectSession& session, const fs::path& package, const std::string& n) {
    return session.SaveProject(
        PathToUtf8String(package),
        [&](const std::string& path) { return WriteFileBytes(PathFromUtf8(path), SettingsText(n)); },
        [&](const std::string& path) { return WriteFileBytes(PathFromUtf8(path), SceneText(n)); });
}

// The save number a package holds, when it opens whole and its settings and
// scene belong to the same save; empty otherwise.
std::string OpenedSave(const fs::path& package) {
    ProjectSession session;
    std::string settings;
    std::string scene;
    const bool opened = session.LoadProject(
        PathToUtf8String(package),
        [&](const std::string& path) {
            settings = ReadFileBytes(PathFromUtf8(path));
            return true;
        },
        [&](const std::string& path) {
            scene = ReadFileBytes(PathFromUtf8(path));
            return true;
        });
    const std::string prefix = "{\n    \"save\": \"";
    if (!opened || settings.rfind(prefix, 0) != 0 || settings.size() < prefix.size() + 3) {
        return {};
    }
    const std::string n = settings.substr(prefix.size(), settings.size() - prefix.size() - 3);
    return scene == SceneText(n) && settings == SettingsText(n) ? n : std::string();
}

// The child's body: saves the package in the folder it is given until it is
// killed, noting each finished save.
TEST(ProjectSaveChild, SavesUntilKilled) {
    const char* folder = std::getenv(kChildVariable);
    if (!folder || !*folder) {
        GTEST_SKIP() << "runs only as the child process of ProjectSaveKill tests";
    }
    const fs::path package = PathFromUtf8(folder) / "project" / "show.cvlm";
    const fs::path progress = PathFromUtf8(folder) / "progress";
    ProjectSession session;
    for (int n = 0;; ++n) {
        const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(n);
        ASSERT_TRUE(Save(session, package, tag));
        WriteFileBytes(progress, tag);
    }
}

pid_t StartSavingChild(const fs::path& folder) {
    ScopedEnv child(kChildVariable, PathToUtf8String(folder));
    const std::string filter = "--gtest_filter=ProjectSaveChild.SavesUntilKilled";
    const std::string exe = PathToUtf8String(fs::read_symlink("/proc/self/exe"));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv = {const_cast<char*>(exe.c_str()), const_cast<char*>(filter.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST(ProjectSaveKill, KilledSavesLeaveAWholePackageAndTheNextStartAndSaveLeaveNothing) {
    TempDir root;
    const fs::path project = root / "project";
    const fs::path scratch = root / "scratch";
    fs::create_directories(project);
    fs::create_directories(scratch);
    ScopedEnv tmp("TMPDIR", PathToUtf8String(scratch));
    const fs::path package = project / "show.cvlm";
    const fs::path progress = root / "progress";

    std::mt19937 random(20240);
    std::uniform_int_distribution<int> delay(0, 120);
    constexpr int kKills = 20;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        fs::remove(progress);
        const pid_t child = StartSavingChild(root.path());
        ASSERT_GT(child, 0);
        // Killed only once a save has finished, at a random moment after it
        // (a loaded machine may take long to start the child).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        while (!fs::exists(progress) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(fs::exists(progress)) << "the child never finished a save";
        if (kill == 0) {
            fs::permissions(package, fs::perms::owner_read | fs::perms::owner_write);
        }
        EXPECT_FALSE(OpenedSave(package).empty()) << "the package does not open as one whole save";
        EXPECT_EQ(fs::status(package).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    }

    // The next start sweeps the temporary folder; the next save of the
    // package removes what killed saves left beside it.
    scratch_folders::SweepAbandoned(scratch);
    ProjectSession session;
    ASSERT_TRUE(Save(session, package, "last")) << session.LastSaveError();
    EXPECT_EQ(OpenedSave(package), "last");
    EXPECT_EQ(Entries(project), std::vector<std::string>{"show.cvlm"});
    EXPECT_EQ(Entries(scratch), std::vector<std::string>{});
    EXPECT_EQ(fs::status(package).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(ProjectSaveFailure, TheReasonIsKept) {
    TempDir root;
    ScopedEnv tmp("TMPDIR", PathToUtf8String(root.path()));
    ProjectSession session;
    EXPECT_FALSE(Save(session, root / "missing" / "show.cvlm", "1"));
    EXPECT_NE(session.LastSaveError().find("the package could not be written"), std::string::npos)
        << session.LastSaveError();
    EXPECT_NE(session.LastSaveError().find("No such file or directory"), std::string::npos) << session.LastSaveError();

    const ProjectSession::SettingsWriter failing = [](const std::string&) { return false; };
    EXPECT_FALSE(session.SaveProject(PathToUtf8String(root / "show.cvlm"), failing, failing));
    EXPECT_EQ(session.LastSaveError(), "the settings could not be written");
    ASSERT_TRUE(Save(session, root / "show.cvlm", "2"));
    EXPECT_EQ(session.LastSaveError(), "");
}

}  // namespace
