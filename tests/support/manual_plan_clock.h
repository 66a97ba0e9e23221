#pragma once
// A plan clock that moves only when a test moves it. A wait on it returns
// after at most a millisecond of real time, so a waiting thread looks at the
// clock again soon after every move; held still, no deadline ever passes.

#include <algorithm>
#include <atomic>
#include <chrono>

#include "viewer2d/plan/plan_interaction.h"

namespace testsupport {

class ManualPlanClock final : public PlanClock {
public:
    TimePoint Now() const override { return TimePoint(std::chrono::nanoseconds(ticks_.load())); }
    void WaitFor(std::condition_variable& signal, std::unique_lock<std::mutex>& lock,
                 std::chrono::milliseconds timeout) const override {
        signal.wait_for(lock, std::min(timeout, std::chrono::milliseconds(1)));
    }
    void Advance(std::chrono::nanoseconds step) { ticks_ += step.count(); }
    // Starts well away from the clock's epoch, like a real steady clock.
    ManualPlanClock() : ticks_(std::chrono::nanoseconds(std::chrono::hours(1)).count()) {}

private:
    std::atomic<long long> ticks_;
};

}  // namespace testsupport
