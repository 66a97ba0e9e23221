// The drag worker with a clock the test moves and a sink that records what
// the worker hands on: the first request at once, later ones at most every
// 50 ms and only the newest, lengths as the tables show them, cancelling,
// and stopping while it waits.
#include "viewer2d/plan/drag_table_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "manual_plan_clock.h"

namespace {

using namespace std::chrono_literals;

struct Delivery {
    int kind = 0;
    std::uint64_t generation = 0;
    std::vector<TablePositionUpdate> rows;
    PlanClock::TimePoint at{};
};

class DragWorkerTest : public ::testing::Test {
protected:
    std::shared_ptr<testsupport::ManualPlanClock> clock = std::make_shared<testsupport::ManualPlanClock>();
    std::mutex lock;
    std::vector<Delivery> deliveries;
    DragTableUpdateWorker worker{clock,
                                 [this](int kind, std::uint64_t generation, std::vector<TablePositionUpdate> rows) {
                                     std::lock_guard<std::mutex> guard(lock);
                                     deliveries.push_back({kind, generation, std::move(rows), clock->Now()});
                                 }};

    void SetUp() override { worker.Start(); }

    std::size_t Count() {
        std::lock_guard<std::mutex> guard(lock);
        return deliveries.size();
    }
    // Real time for the worker to act on what it was given.
    bool WaitFor(std::size_t count) {
        for (int i = 0; i < 2000 && Count() < count; ++i)
            std::this_thread::sleep_for(1ms);
        return Count() >= count;
    }
    // Waits until the worker has taken what waits in the slot.
    void WaitTaken() {
        for (int i = 0; i < 2000 && worker.IsPending(); ++i)
            std::this_thread::sleep_for(1ms);
    }
    static std::vector<DragTableEntry> At(float x) { return {DragTableEntry{"a", {x, 0.0f, 0.0f}}}; }
};

TEST_F(DragWorkerTest, FirstRequestAtOnceThenOnlyTheNewestAfterFiftyMs) {
    const PlanClock::TimePoint start = clock->Now();
    worker.Request(4, At(1000.0f), UnitSystem::Metric, 7);
    ASSERT_TRUE(WaitFor(1));  // the clock held still
    EXPECT_EQ(deliveries[0].kind, 4);
    EXPECT_EQ(deliveries[0].generation, 7u);
    EXPECT_EQ(deliveries[0].at, start);

    // Three requests within 10 ms after that take.
    for (const float x : {2000.0f, 3000.0f, 4000.0f}) {
        clock->Advance(3ms);
        worker.Request(4, At(x), UnitSystem::Metric, 7);
    }
    clock->Advance(40ms);  // 49 ms after the take
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(Count(), 1u);
    clock->Advance(1ms);
    ASSERT_TRUE(WaitFor(2));
    std::this_thread::sleep_for(20ms);
    ASSERT_EQ(Count(), 2u);
    EXPECT_GE(deliveries[1].at - start, 50ms);
    ASSERT_EQ(deliveries[1].rows.size(), 1u);
    EXPECT_EQ(deliveries[1].rows[0].x, "4.000");
}

TEST_F(DragWorkerTest, LengthsAreWrittenAsTheTablesShowThem) {
    const struct {
        UnitSystem units;
        std::array<float, 3> mm;
        std::array<const char*, 3> texts;
    } cases[] = {
        {UnitSystem::Metric, {1000.0f, -250.0f, 0.4f}, {"1.000", "-0.250", "0.000"}},
        {UnitSystem::Imperial, {1000.0f, 304.8f, -609.6f}, {"3.281", "1.000", "-2.000"}},
    };
    for (const auto& c : cases) {
        const std::vector<TablePositionUpdate> rows = FormatTablePositionUpdates({DragTableEntry{"u", c.mm}}, c.units);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].uuid, "u");
        EXPECT_EQ(rows[0].x, c.texts[0]);
        EXPECT_EQ(rows[0].y, c.texts[1]);
        EXPECT_EQ(rows[0].z, c.texts[2]);
    }
    // Through the worker, with the unit the request carries.
    worker.Request(1, At(1000.0f), UnitSystem::Imperial, 1);
    ASSERT_TRUE(WaitFor(1));
    EXPECT_EQ(deliveries[0].rows[0].x, "3.281");
}

TEST_F(DragWorkerTest, CancelledAndEmptyRequestsDeliverNothing) {
    worker.Request(2, At(1.0f), UnitSystem::Metric, 1);
    ASSERT_TRUE(WaitFor(1));
    // Waits in the throttle, then the drag ends.
    worker.Request(2, At(2.0f), UnitSystem::Metric, 1);
    worker.Cancel();
    EXPECT_FALSE(worker.IsPending());
    clock->Advance(60ms);
    worker.Request(2, {}, UnitSystem::Metric, 2);
    WaitTaken();
    clock->Advance(60ms);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(Count(), 1u);
}

TEST_F(DragWorkerTest, StopEndsAWaitInTheThrottleWithTheClockHeldStill) {
    worker.Request(3, At(1.0f), UnitSystem::Metric, 1);
    ASSERT_TRUE(WaitFor(1));
    worker.Request(3, At(2.0f), UnitSystem::Metric, 1);
    std::this_thread::sleep_for(10ms);  // the worker now waits for the deadline
    const auto before = std::chrono::steady_clock::now();
    worker.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(Count(), 1u);
    // Requests after the end go nowhere; a second stop does nothing.
    worker.Request(3, At(3.0f), UnitSystem::Metric, 1);
    worker.Stop();
    EXPECT_EQ(Count(), 1u);
}

// The real clock: the wait in the throttle really lasts until the deadline.
TEST(DragWorkerSteadyClock, SecondTakeWaitsFiftyMilliseconds) {
    std::mutex lock;
    std::vector<std::chrono::steady_clock::time_point> times;
    DragTableUpdateWorker worker(MakeSteadyPlanClock(), [&](int, std::uint64_t, std::vector<TablePositionUpdate>) {
        std::lock_guard<std::mutex> guard(lock);
        times.push_back(std::chrono::steady_clock::now());
    });
    worker.Start();
    const auto count = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return times.size();
    };
    worker.Request(1, {DragTableEntry{"a", {}}}, UnitSystem::Metric, 1);
    for (int i = 0; i < 2000 && count() < 1; ++i)
        std::this_thread::sleep_for(1ms);
    worker.Request(1, {DragTableEntry{"a", {}}}, UnitSystem::Metric, 1);
    for (int i = 0; i < 2000 && count() < 2; ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(count(), 2u);
    EXPECT_GE(times[1] - times[0], 49ms);
}

}  // namespace
