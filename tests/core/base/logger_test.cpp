/*
 * Tests the logger both as local instances with a temporary folder and captured error stream, and
 * as the process-wide instance inside a child process. A logged line goes to a writer thread,
 * which puts it in the file and then on the error stream. Tests therefore wait for a line on the
 * error stream before judging what the file holds. The child tests are ordinary tests of this same
 * program that skip themselves unless an environment variable is set, and the parent tests start
 * them by name with HOME pointing into a temporary folder.
 */
#include "core/base/logger.h"

#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/base/path_utils.h"
#include "scoped_wx_app.h"
#include "split_lines.h"
#include "test_support.h"

// Passed to posix_spawn, so the child inherits the variables that ScopedEnv has set at that
// moment.
extern char** environ;

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::ScopedEnv;
using testsupport::SplitLines;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// A temporary file standing in for standard error.
class CapturedStream {
public:
    // The file from tmpfile disappears when closed. A logger keeps using the stream until it ends,
    // so tests declare the CapturedStream before the Logger and it is destroyed after it.
    CapturedStream() : file_(std::tmpfile()) {}
    ~CapturedStream() { std::fclose(file_); }
    // A copy would close the same FILE a second time.
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;
    std::FILE* get() const { return file_; }
    // What the logger has written so far. Read with pread, so the stream's
    // own position (where the writer thread appends) is never moved.
    std::string Text() const {
        std::string text;
        const int fd = ::fileno(file_);
        char buffer[4096];
        // Reads until pread returns 0 at the end or a negative error. With 5000 bytes written, the
        // calls return 4096, then 904, then 0.
        for (off_t offset = 0;;) {
            const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
            if (n <= 0) {
                break;
            }
            text.append(buffer, static_cast<std::size_t>(n));
            offset += n;
        }
        return text;
    }

private:
    std::FILE* file_;
};

// Waits (bounded) until `condition` holds.
template <typename Condition>
bool WaitFor(Condition condition) {
    // The steady clock keeps the limit right even if the system time is changed. The condition is
    // tested before the deadline, so one that already holds returns at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Checks that `lines` holds exactly `perThread` lines "[INFO] <tag> <i>" for
// each tag, each tag's in increasing order.
void ExpectEveryThreadInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& tags,
                              int perThread) {
    // The total and the counts per tag work together: if each tag has its perThread lines and the
    // total matches, there is no room for a stray line. A failed ASSERT leaves only this helper,
    // and the calling test goes on.
    ASSERT_EQ(lines.size(), tags.size() * static_cast<size_t>(perThread));
    for (const std::string& tag : tags) {
        int next = 0;
        // The blank after the tag keeps one tag from matching another that merely begins with it.
        const std::string prefix = "[INFO] " + tag + " ";
        for (const std::string& line : lines) {
            // rfind with position 0 looks only at the start of the line, so it is a "starts with"
            // test.
            if (line.rfind(prefix, 0) == 0) {
                ASSERT_EQ(line, prefix + std::to_string(next)) << "lines of " << tag << " out of order";
                ++next;
            }
        }
        EXPECT_EQ(next, perThread) << tag;
    }
}

void LogFromThreads(Logger& logger, const std::vector<std::string>& tags, int perThread) {
    std::vector<std::thread> threads;
    for (const std::string& tag : tags) {
        // The tag is copied into the thread while the logger is shared by reference. That
        // reference stays valid because all threads are joined before this function returns.
        threads.emplace_back([&logger, tag, perThread] {
            for (int i = 0; i < perThread; ++i) {
                logger.Log(Logger::INFO, tag + " " + std::to_string(i));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

}  // namespace

TEST(LoggerFormat, LevelNameInBracketsBlankAndMessage) {
    struct Case {
        Logger::Level level;
        const char* message;
        const char* line;
    };
    // The last two values match no named level and must come out as INFO. The accented text checks
    // that UTF-8 bytes pass through unchanged, and the empty message that the blank after the
    // bracket stays.
    const Case cases[] = {
        {Logger::ERROR, "disk gone", "[ERROR] disk gone"},
        {Logger::WARN, "x", "[WARN] x"},
        {Logger::Level::INFO, "", "[INFO] "},
        {Logger::DEBUG, "d\xc3\xa9j\xc3\xa0", "[DEBUG] d\xc3\xa9j\xc3\xa0"},
        {static_cast<Logger::Level>(7), "odd level", "[INFO] odd level"},
        {static_cast<Logger::Level>(-1), "negative", "[INFO] negative"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Logger::FormatLine(c.level, c.message), c.line);
    }
}

TEST(Logger, WritesEachLineToFileAndErrorStreamInOrder) {
    TempDir tmp;
    const fs::path folder = tmp / "data" / "nested";  // created with its parents
    CapturedStream errors;
    {
        // The logger lives in its own block because its destructor has to finish writing before
        // the file is read below.
        Logger logger(folder, errors.get());
        logger.Log(Logger::WARN, "x");
        logger.Info("second");
        logger.Log(Logger::DEBUG, "third");
        logger.Log(Logger::ERROR, "fourth");
    }
    const std::string expected = "[WARN] x\n[INFO] second\n[DEBUG] third\n[ERROR] fourth\n";
    EXPECT_EQ(ReadFileBytes(folder / "corvalume.log"), expected);
    EXPECT_EQ(errors.Text(), expected);
}

TEST(Logger, NewLoggerStartsTheFileAfreshAndKeepsTheRunBeforeAsDotOne) {
    TempDir tmp;
    CapturedStream errors;
    std::vector<std::string> firstLines;
    {
        // Each run ends with its block, so the file is complete and closed before the next logger
        // moves it aside.
        Logger first(tmp.path(), errors.get());
        for (int i = 0; i < 100; ++i) {
            first.Info("first run " + std::to_string(i));
            firstLines.push_back("[INFO] first run " + std::to_string(i));
        }
    }
    {
        Logger second(tmp.path(), errors.get());
        second.Info("second run");
    }
    EXPECT_EQ(ReadFileBytes(tmp / "corvalume.log"), "[INFO] second run\n");
    EXPECT_EQ(SplitLines(ReadFileBytes(tmp / "corvalume.log.1")), firstLines);
    {
        Logger third(tmp.path(), errors.get());
        third.Info("third run");
    }
    // Only the one run before is kept.
    EXPECT_EQ(ReadFileBytes(tmp / "corvalume.log"), "[INFO] third run\n");
    // The first run's 100 lines are gone here: the third start replaced the old corvalume.log.1
    // with the second run's file.
    EXPECT_EQ(ReadFileBytes(tmp / "corvalume.log.1"), "[INFO] second run\n");
    EXPECT_FALSE(fs::exists(tmp / "corvalume.log.2"));
}

TEST(Logger, SetUpFailuresAreReportedOnceAndLoggingGoesOnToErrorStream) {
    TempDir tmp;
    ASSERT_TRUE(WriteFileBytes(tmp / "blocker", "a regular file where the folder must go"));
    fs::create_directories(tmp / "withdir" / "corvalume.log");  // a folder where the file must go
    struct Case {
        fs::path folder;
        std::string warning;
    };
    // Four ways to fail: no folder at all, a regular file in the folder's place, a regular file as
    // its parent, and a folder that can be used but whose log file name is taken by a directory.
    // Only the last gets as far as opening the file, hence its different warning.
    const Case cases[] = {
        {fs::path(), "Warning: Unable to resolve user data directory; logging only to stderr."},
        {tmp / "blocker",
         "Warning: Unable to create log directory " + PathToUtf8String(tmp / "blocker") + "; logging only to stderr."},
        {tmp / "blocker" / "below", "Warning: Unable to create log directory " +
                                        PathToUtf8String(tmp / "blocker" / "below") + "; logging only to stderr."},
        {tmp / "withdir", "Warning: Unable to open log file at " + PathToUtf8String(tmp / "withdir" / "corvalume.log") +
                              "; logging only to stderr."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PathToUtf8String(c.folder));
        CapturedStream errors;
        {
            Logger logger(c.folder, errors.get());
            logger.Log(Logger::WARN, "still here");
            logger.Info("and here");
        }
        // Comparing the whole text shows that the warning comes first, appears once although two
        // lines are logged, and carries no level in brackets.
        EXPECT_EQ(errors.Text(), c.warning + "\n[WARN] still here\n[INFO] and here\n");
    }
    EXPECT_TRUE(fs::is_regular_file(tmp / "blocker"));
}

TEST(Logger, FileIsFlushedEvery32LinesAndAtShutdown) {
    TempDir tmp;
    const fs::path file = tmp / "corvalume.log";
    CapturedStream errors;
    Logger logger(tmp.path(), errors.get(), std::chrono::hours(1));  // no flush by time here
    for (int i = 0; i < 32; ++i) {
        logger.Info("line " + std::to_string(i));
    }
    // With the timer set to an hour and only INFO lines logged, the count of 32 is the only thing
    // that can bring these lines to the file.
    ASSERT_TRUE(WaitFor([&] { return SplitLines(ReadFileBytes(file)).size() == 32; }));

    logger.Info("line 32");
    // The writer copies a line to the error stream right after the file, so
    // once it is there the 33rd line has been written but not yet flushed.
    ASSERT_TRUE(WaitFor([&] { return SplitLines(errors.Text()).size() == 33; }));
    // Still 32: the 33rd line begins a new group and sits in the stream's buffer until Shutdown.
    EXPECT_EQ(SplitLines(ReadFileBytes(file)).size(), 32u);

    logger.Shutdown();
    const auto lines = SplitLines(ReadFileBytes(file));
    ASSERT_EQ(lines.size(), 33u);
    EXPECT_EQ(lines.back(), "[INFO] line 32");
}

// A warning or an error is in the file as soon as the writer has handled it,
// with the detail lines before it; detail lines alone wait for a flush.
TEST(Logger, WarningsAndErrorsAreFlushedAtOnceDetailLinesAreNot) {
    struct Case {
        Logger::Level level;
        bool flushedAtOnce;
    };
    const Case cases[] = {
        {Logger::ERROR, true},
        {Logger::WARN, true},
        {Logger::INFO, false},
        {Logger::DEBUG, false},
    };
    for (const Case& c : cases) {
        // Formatting an empty message gives the level's name as the label, such as "[WARN] ".
        SCOPED_TRACE(Logger::FormatLine(c.level, ""));
        TempDir tmp;
        const fs::path file = tmp / "corvalume.log";
        CapturedStream errors;
        Logger logger(tmp.path(), errors.get(), std::chrono::hours(1));
        logger.Info("detail before");
        logger.Log(c.level, "the line");
        // Two lines on the error stream mean that the writer has handled both. The file is read
        // right after without another wait, so the test relies on a warning being flushed before
        // it is copied to the error stream.
        ASSERT_TRUE(WaitFor([&] { return SplitLines(errors.Text()).size() == 2; }));
        const std::string expected = "[INFO] detail before\n" + Logger::FormatLine(c.level, "the line") + "\n";
        EXPECT_EQ(ReadFileBytes(file), c.flushedAtOnce ? expected : "");
        logger.Shutdown();
        EXPECT_EQ(ReadFileBytes(file), expected);
    }
}

TEST(Logger, ALineReachesTheFileWithinTheFlushIntervalWithoutMoreLogging) {
    TempDir tmp;
    const fs::path file = tmp / "corvalume.log";
    CapturedStream errors;
    // The 50 ms interval is far below WaitFor's limit of 20 seconds, so a slow machine doesn't
    // fail the test.
    Logger logger(tmp.path(), errors.get(), std::chrono::milliseconds(50));
    logger.Info("quiet program");
    EXPECT_TRUE(WaitFor([&] { return ReadFileBytes(file) == "[INFO] quiet program\n"; }));
    // And again for a line that comes after the flush.
    logger.Log(Logger::DEBUG, "later");
    // The timer has to work again after its first flush, not just once per logger.
    EXPECT_TRUE(WaitFor([&] { return ReadFileBytes(file) == "[INFO] quiet program\n[DEBUG] later\n"; }));
}

TEST(Logger, LinesFromManyThreadsAllArriveEachThreadInOrder) {
    TempDir tmp;
    CapturedStream errors;
    const std::vector<std::string> tags = {"alpha", "beta", "gamma", "delta"};
    {
        Logger logger(tmp.path(), errors.get());
        LogFromThreads(logger, tags, 3000);
    }
    // Four threads of 3000 lines give 12,000 in each output. Lines of different threads may mix
    // freely; only the order within a thread is checked.
    ExpectEveryThreadInOrder(SplitLines(ReadFileBytes(tmp / "corvalume.log")), tags, 3000);
    ExpectEveryThreadInOrder(SplitLines(errors.Text()), tags, 3000);
}

TEST(Logger, LinesAfterShutdownStillReachTheErrorStream) {
    TempDir tmp;
    CapturedStream errors;
    Logger logger(tmp.path(), errors.get());
    logger.Info("before");
    logger.Shutdown();
    logger.Log(Logger::ERROR, "after");
    logger.Shutdown();  // a second call changes nothing
    EXPECT_EQ(errors.Text(), "[INFO] before\n[ERROR] after\n");
    // The late line is missing here: after Shutdown the file is no longer written, and only the
    // error stream still receives lines.
    EXPECT_EQ(ReadFileBytes(tmp / "corvalume.log"), "[INFO] before\n");
}

// ---------------------------------------------------------------------------
// The process-wide logger, run in a child process (this test program started
// again for one test) so that its drain at process exit can be observed.

namespace {

// Its presence turns this program into the child, and its value is the tag that the child puts in
// its lines.
constexpr const char* kChildVariable = "CORVALUME_LOGGER_CHILD_TAG";

// The exit code stays -1 when the child can't be started and is also -1 when a signal ended it, so
// a test for 0 catches both.
struct ChildResult {
    int exitCode = -1;
    std::string errors;
};

// Runs this same executable with a filter that selects the one child test, sends its standard
// error to a file named after the tag, and waits for it to end. HOME must already be set by the
// caller, as the child takes its data folder from there.
ChildResult RunLoggerChild(const TempDir& tmp, const std::string& tag) {
    // Has to be set before posix_spawn, which hands the child the environment as it is then. It is
    // undone when this function returns.
    ScopedEnv childTag(kChildVariable, tag);
    const std::string filter = "--gtest_filter=LoggerProcessChild.TwoThreadsLogThenTheProcessEnds";
    // The link is resolved here in the parent, which gives the path of the running test program
    // however it was started.
    const std::string exe = PathToUtf8String(fs::read_symlink("/proc/self/exe"));
    const std::string errorsFile = PathToUtf8String(tmp / ("child_" + tag + ".err"));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // posix_spawn wants a null-terminated array of non-const pointers. They point into exe and
    // filter, which outlive the call.
    std::vector<char*> argv = {const_cast<char*>(exe.c_str()), const_cast<char*>(filter.c_str()), nullptr};
    pid_t pid = 0;
    ChildResult result;
    // The error comes back as the return value, not through errno.
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start the child process";
        return result;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read only after waitpid, when the child can't write to it any more.
    result.errors = ReadFileBytes(errorsFile);
    return result;
}

}  // namespace

// The child's body: two threads log 1,000 lines each, and the process ends
// as soon as they are done.
TEST(LoggerProcessChild, TwoThreadsLogThenTheProcessEnds) {
    // In an ordinary run of all tests the variable is unset, so this test skips and leaves the
    // process-wide logger alone.
    const char* tag = std::getenv(kChildVariable);
    if (!tag || !*tag) {
        GTEST_SKIP() << "runs only as the child process of LoggerProcess tests";
    }
    testsupport::ScopedWxApp app;
    ASSERT_TRUE(app.ok());
    // Nothing here calls Shutdown. Lines still queued when the threads are joined have to be
    // written during the process's own exit, which is what the parent test checks.
    LogFromThreads(Logger::Instance(), {std::string(tag) + "-a", std::string(tag) + "-b"}, 1000);
}

TEST(LoggerProcess, EveryLineReachesTheFileBeforeTheProcessEndsAndEachRunStartsAfreshKeepingTheOneBefore) {
    TempDir tmp;
    const fs::path home = tmp / "home";
    fs::create_directories(home);
    // Sends the child's data folder into the temporary directory, so the real user's log isn't
    // touched.
    ScopedEnv homeVariable("HOME", PathToUtf8String(home));
    const fs::path logFile = home / ".Corvalume" / "corvalume.log";

    // An exit code of 0 also means that the child's own assertions passed, since the test program
    // returns their result.
    const ChildResult first = RunLoggerChild(tmp, "one");
    ASSERT_EQ(first.exitCode, 0) << first.errors;
    ExpectEveryThreadInOrder(SplitLines(ReadFileBytes(logFile)), {"one-a", "one-b"}, 1000);

    // A different tag tells the two runs' lines apart, so leftovers of the first run in the new
    // file would be noticed.
    const ChildResult second = RunLoggerChild(tmp, "two");
    ASSERT_EQ(second.exitCode, 0) << second.errors;
    ExpectEveryThreadInOrder(SplitLines(ReadFileBytes(logFile)), {"two-a", "two-b"}, 1000);
    ExpectEveryThreadInOrder(SplitLines(ReadFileBytes(home / ".Corvalume" / "corvalume.log.1")), {"one-a", "one-b"},
                             1000);
}

namespace {

// Separate from kChildVariable, so that setting one variable doesn't enable the other child test.
constexpr const char* kKilledChildVariable = "CORVALUME_LOGGER_KILLED_CHILD_LEVEL";

// Starts this test program as the child that logs one line at `level` and
// then waits, waits until the line has reached the child's standard error
// (the writer has handled it) and, when `waitForFile` is given, until it
// holds, then kills the child with SIGKILL: nothing of the child's own
// shutdown runs. Returns the child's standard error.
std::string RunAndKillLoggerChild(const TempDir& tmp, const std::string& level, const std::string& line,
                                  const std::function<bool()>& waitForFile) {
    ScopedEnv childLevel(kKilledChildVariable, level);
    const std::string filter = "--gtest_filter=LoggerProcessChild.LogsOneLineThenWaitsToBeKilled";
    const std::string exe = PathToUtf8String(fs::read_symlink("/proc/self/exe"));
    const std::string errorsFile = PathToUtf8String(tmp / ("killed_" + level + ".err"));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv = {const_cast<char*>(exe.c_str()), const_cast<char*>(filter.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start the child process";
        return {};
    }
    // EXPECT rather than ASSERT, so that after a timeout the child is still killed and waited for
    // below.
    EXPECT_TRUE(WaitFor([&] { return ReadFileBytes(errorsFile).find(line) != std::string::npos; }))
        << ReadFileBytes(errorsFile);
    // An empty std::function, as passed with {}, converts to false and skips this wait.
    if (waitForFile) {
        EXPECT_TRUE(WaitFor(waitForFile));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // Confirms that SIGKILL ended the child. Had it exited by itself, its normal shutdown could
    // have written the lines and the test would prove nothing.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    return ReadFileBytes(errorsFile);
}

}  // namespace

// The child's body: one line through the process-wide logger, then a wait
// that only the parent's SIGKILL ends (it gives up by itself after a minute).
TEST(LoggerProcessChild, LogsOneLineThenWaitsToBeKilled) {
    const char* level = std::getenv(kKilledChildVariable);
    if (!level || !*level) {
        GTEST_SKIP() << "runs only as the child process of LoggerProcess tests";
    }
    testsupport::ScopedWxApp app;
    ASSERT_TRUE(app.ok());
    // Any value other than "WARN" logs at INFO. The value is also part of the message, so "WARN"
    // gives "[WARN] killed child WARN".
    Logger::Instance().Log(std::string(level) == "WARN" ? Logger::WARN : Logger::INFO,
                           std::string("killed child ") + level);
    // Longer than the parent's two waits of at most 20 seconds each, so the child is still alive
    // when it is killed.
    std::this_thread::sleep_for(std::chrono::minutes(1));
}

TEST(LoggerProcess, LinesSurviveAKilledProcessAndTheRunBeforeIsKept) {
    TempDir tmp;
    const fs::path home = tmp / "home";
    fs::create_directories(home);
    ScopedEnv homeVariable("HOME", PathToUtf8String(home));
    const fs::path logFile = home / ".Corvalume" / "corvalume.log";
    const fs::path previousFile = home / ".Corvalume" / "corvalume.log.1";

    // A warning is on disk once the writer has handled it.
    RunAndKillLoggerChild(tmp, "WARN", "[WARN] killed child WARN", {});
    // The child is already dead and the file is read without waiting, so the warning must have
    // left the process before the kill.
    EXPECT_EQ(ReadFileBytes(logFile), "[WARN] killed child WARN\n");

    // A detail line gets there within the flush interval; the next start
    // keeps the killed run's file as corvalume.log.1.
    RunAndKillLoggerChild(tmp, "INFO", "[INFO] killed child INFO",
                          [&] { return ReadFileBytes(logFile) == "[INFO] killed child INFO\n"; });
    EXPECT_EQ(ReadFileBytes(logFile), "[INFO] killed child INFO\n");
    // The file of a killed run is moved aside just like that of a run that ended normally.
    EXPECT_EQ(ReadFileBytes(previousFile), "[WARN] killed child WARN\n");
}

TEST(LoggerProcess, BlockedDataFolderLogsToStandardErrorOnly) {
    TempDir tmp;
    const fs::path home = tmp / "home";
    ASSERT_TRUE(WriteFileBytes(home / ".Corvalume", "not a folder"));
    ScopedEnv homeVariable("HOME", PathToUtf8String(home));

    const ChildResult child = RunLoggerChild(tmp, "blocked");
    ASSERT_EQ(child.exitCode, 0) << child.errors;
    const std::string warning = "Warning: Unable to create log directory " + PathToUtf8String(home / ".Corvalume") +
                                "; logging only to stderr.\n";
    // Searched for rather than compared, because the child's standard error may hold other output
    // too. For the same reason the loop below picks out only the child's own log lines.
    EXPECT_NE(child.errors.find(warning), std::string::npos) << child.errors;
    std::vector<std::string> logged;
    for (const std::string& line : SplitLines(child.errors)) {
        if (line.rfind("[INFO] blocked-", 0) == 0) {
            logged.push_back(line);
        }
    }
    ExpectEveryThreadInOrder(logged, {"blocked-a", "blocked-b"}, 1000);
    // The file blocking the folder must be neither replaced nor written to.
    EXPECT_EQ(ReadFileBytes(home / ".Corvalume"), "not a folder");
}
