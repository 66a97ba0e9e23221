/*
 * Runs PrintJobRegistry with real worker threads while a queue stands in for the GUI thread. The
 * registry gets a poster that only stores closures, so a job's result reaches its report callback
 * when the test drains the queue, on the test's own thread. Latches hold chosen jobs open, which
 * fixes the order in which workers finish. The queue has to outlive the registry and its workers,
 * so each test declares it first.
 */
#include "viewer2d/pdf/print_jobs.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The GUI thread's queue: closures posted from workers, run when the test says.
class PostedCalls {
public:
    // The closure captures this, so it is valid only as long as this object lives. Workers call it
    // from their own threads, hence the lock.
    PrintJobRegistry::Poster Poster() {
        return [this](std::function<void()> call) {
            std::lock_guard<std::mutex> lock(mutex_);
            calls_.push_back(std::move(call));
            changed_.notify_all();
        };
    }
    // Waits until `count` closures were posted.
    bool WaitFor(std::size_t count) {
        // Counts the closures queued now, not all ever posted: RunAll empties the queue, so a
        // WaitFor(1) after it waits for a new one. The 20 seconds only bound a hang, which shows
        // up as false.
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return calls_.size() >= count; });
    }
    void RunAll() {
        // Swapping the queue out under the lock lets the closures run unlocked. One that posts
        // again does not deadlock, and its call waits for the next RunAll.
        std::deque<std::function<void()>> calls;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            calls.swap(calls_);
        }
        for (auto& call : calls) {
            call();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> calls_;
};

TEST(PrintJobRegistry, ReportsOnTheGuiThreadAndRefusesABusyPath) {
    PostedCalls posted;
    PrintJobRegistry jobs(posted.Poster());
    std::promise<void> release;
    // A shared_future can be copied, so the lambda that captures it stays copyable too.
    std::shared_future<void> latch = release.get_future().share();
    std::vector<std::string> reports;
    auto report = [&reports](const std::string& tag) {
        // The tag is copied because the callback runs long after report() returned. The vector
        // needs no lock: it is touched only on the test thread, through RunAll.
        return [&reports, tag](const PdfExportResult& result) { reports.push_back(tag + ":" + result.message); };
    };

    // Start returns an error text, or nothing when the job was accepted. This job blocks on the
    // latch and so keeps its path busy.
    EXPECT_FALSE(jobs.Start(
        "/tmp/a.pdf",
        [latch] {
            latch.wait();
            return PdfExportResult{true, {}};
        },
        report("a")));
    EXPECT_FALSE(jobs.Start(
        "/tmp/b.pdf",
        [] {
            return PdfExportResult{false, "broken"};
        },
        report("b")));
    // The same file under another spelling is still the file being written.
    EXPECT_EQ(jobs.Start(
                  "/tmp/x/../a.pdf",
                  [] {
                      return PdfExportResult{true, {}};
                  },
                  report("again")),
              std::string("The destination file is already being written."));
    // Only "b" can have posted, since "a" is still held by the latch.
    ASSERT_TRUE(posted.WaitFor(1));
    posted.RunAll();
    EXPECT_EQ(reports, (std::vector<std::string>{"b:broken"}));
    EXPECT_EQ(jobs.RunningJobs(), 1u);

    release.set_value();
    ASSERT_TRUE(posted.WaitFor(1));
    // Checked before RunAll: a job no longer counts as running once its closure is posted, even
    // though its report is still to come.
    EXPECT_EQ(jobs.RunningJobs(), 0u);
    posted.RunAll();
    EXPECT_EQ(reports, (std::vector<std::string>{"b:broken", "a:"}));
    // Once finished, the path is free again.
    EXPECT_FALSE(jobs.Start(
        "/tmp/a.pdf",
        [] {
            return PdfExportResult{true, {}};
        },
        report("a2")));
    ASSERT_TRUE(posted.WaitFor(1));
    posted.RunAll();
    EXPECT_EQ(reports.back(), "a2:");
}

TEST(PrintJobRegistry, AThreadThatCannotStartIsReportedAndFreesThePath) {
    PostedCalls posted;
    bool fail = true;
    // The second argument replaces the thread start. It reads the flag by reference, so the same
    // registry can fail first and succeed later.
    PrintJobRegistry jobs(posted.Poster(), [&fail](std::function<void()> body) {
        if (fail) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread start");
        }
        return std::thread(std::move(body));
    });
    bool ran = false;
    const std::optional<std::string> refused = jobs.Start(
        "/tmp/c.pdf",
        [&ran] {
            ran = true;
            return PdfExportResult{true, {}};
        },
        [](const auto&) {});
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("thread start"), std::string::npos) << *refused;
    EXPECT_FALSE(ran);
    // The failed start must leave no entry behind, or the second Start for the same path would be
    // refused as busy.
    EXPECT_EQ(jobs.RunningJobs(), 0u);
    fail = false;
    EXPECT_FALSE(jobs.Start(
        "/tmp/c.pdf",
        [] {
            return PdfExportResult{true, {}};
        },
        [](const auto&) {}));
    jobs.Shutdown();
    EXPECT_TRUE(posted.WaitFor(1));
}

TEST(PrintJobRegistry, ShutdownWaitsForWorkersAndDropsTheirReports) {
    PostedCalls posted;
    std::atomic<bool> finished{false};
    std::atomic<int> reported{0};
    // Held by pointer so that the test picks the moment of destruction.
    auto jobs = std::make_unique<PrintJobRegistry>(posted.Poster());
    std::promise<void> release;
    std::shared_future<void> latch = release.get_future().share();
    ASSERT_FALSE(jobs->Start(
        "/tmp/d.pdf",
        [latch, &finished] {
            latch.wait();
            // Widens the gap between release and finish, so a destructor that did not wait would
            // find the flag still false.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
            return PdfExportResult{true, {}};
        },
        [&reported](const auto&) { ++reported; }));
    // An exception of the work is a failed result, not a lost thread.
    ASSERT_FALSE(jobs->Start(
        "/tmp/e.pdf", []() -> PdfExportResult { throw std::runtime_error("no memory"); },
        [&reported](const auto&) { ++reported; }));
    // The release has to come from another thread, because reset() blocks this one until the
    // latched job ends.
    std::thread releaser([&release] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        release.set_value();
    });
    jobs.reset();  // waits
    EXPECT_TRUE(finished);
    releaser.join();
    // Both workers still post, the throwing one included. The closures must cope with running
    // after the registry is destroyed.
    ASSERT_TRUE(posted.WaitFor(2));
    posted.RunAll();  // the registry is gone: nothing is reported
    EXPECT_EQ(reported, 0);
}

}  // namespace
