/*
 * Passes drag requests to a worker thread through a single slot guarded by one mutex. Request
 * overwrites the slot and signals; the loop empties it under the lock, then formats and calls the
 * sink with the lock released, so a slow sink does not hold up the next Request. The stop flag
 * lives in the same slot and is not reset, so a worker that has been stopped cannot be started
 * again.
 */
#include "viewer2d/plan/drag_table_worker.h"

#include <utility>

std::vector<TablePositionUpdate> FormatTablePositionUpdates(const std::vector<DragTableEntry>& entries,
                                                            UnitSystem units) {
    std::vector<TablePositionUpdate> updates;
    updates.reserve(entries.size());
    for (const DragTableEntry& entry : entries) {
        TablePositionUpdate update;
        update.uuid = entry.uuid;
        update.x = FormatLength(entry.offsetMm[0], units, UnitPrecision::Standard);
        update.y = FormatLength(entry.offsetMm[1], units, UnitPrecision::Standard);
        update.z = FormatLength(entry.offsetMm[2], units, UnitPrecision::Standard);
        updates.push_back(std::move(update));
    }
    return updates;
}

DragTableUpdateWorker::DragTableUpdateWorker(std::shared_ptr<const PlanClock> clock, DragTableUpdateSink sink)
    : clock_(clock ? std::move(clock) : MakeSteadyPlanClock()), sink_(std::move(sink)) {}

DragTableUpdateWorker::~DragTableUpdateWorker() { Stop(); }

void DragTableUpdateWorker::Start() {
    std::lock_guard<std::mutex> guard(lock_);
    // Stop sets running_ back to false, so the stop flag has to be tested as well to refuse a
    // restart.
    if (running_ || slot_.stop) {
        return;
    }
    thread_ = std::thread([this] { DragTableUpdateWorkerLoop(); });
    running_ = true;
}

void DragTableUpdateWorker::Request(int kind, std::vector<DragTableEntry> entries, UnitSystem units,
                                    std::uint64_t generation) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        slot_.kind = kind;
        slot_.entries = std::move(entries);
        slot_.units = units;
        slot_.generation = generation;
        slot_.pending = true;
    }
    wake_.notify_one();
}

void DragTableUpdateWorker::Cancel() {
    std::lock_guard<std::mutex> guard(lock_);
    slot_.pending = false;
    slot_.kind = 0;
    slot_.entries.clear();
}

void DragTableUpdateWorker::Stop() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        slot_.stop = true;
        slot_.pending = true;
    }
    wake_.notify_all();
    // A thread that joins itself gets a deadlock error, so a Stop called from inside the sink only
    // sets the flag and lets the loop end by itself.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
    std::lock_guard<std::mutex> guard(lock_);
    running_ = false;
}

bool DragTableUpdateWorker::IsRunning() const {
    std::lock_guard<std::mutex> guard(lock_);
    return running_;
}

bool DragTableUpdateWorker::IsPending() const {
    std::lock_guard<std::mutex> guard(lock_);
    return slot_.pending && !slot_.stop;
}

void DragTableUpdateWorker::DragTableUpdateWorkerLoop() {
    std::optional<PlanClock::TimePoint> lastTake;
    for (;;) {
        DragTableUpdateRequest taken;
        {
            std::unique_lock<std::mutex> lock(lock_);
            wake_.wait(lock, [this] { return slot_.stop || slot_.pending; });
            if (slot_.stop) {
                return;
            }
            // With a take at 100 ms, a request at 120 ms waits until 150 ms. The wait releases the
            // lock, so a request at 130 ms can still replace the slot and is the one taken. Its
            // signal may end the wait early, which is why the loop reads the clock again.
            if (lastTake) {
                const PlanClock::TimePoint deadline = *lastTake + kDragTableUpdateInterval;
                for (PlanClock::TimePoint now = clock_->Now(); now < deadline && !slot_.stop; now = clock_->Now()) {
                    // A fraction of a millisecond waits a whole one.
                    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
                    clock_->WaitFor(wake_, lock, remaining);
                }
                if (slot_.stop) {
                    return;
                }
            }
            taken.kind = slot_.kind;
            taken.entries = std::move(slot_.entries);
            // A moved-from vector has no specified content; clearing it makes the slot surely
            // empty.
            slot_.entries.clear();
            taken.units = slot_.units;
            taken.generation = slot_.generation;
            slot_.pending = false;
        }
        lastTake = clock_->Now();
        // A Cancel during the throttle wait leaves an empty slot that is still taken here, and
        // nothing reaches the sink.
        if (taken.entries.empty()) {
            continue;
        }
        std::vector<TablePositionUpdate> updates = FormatTablePositionUpdates(taken.entries, taken.units);
        if (sink_) {
            sink_(taken.kind, taken.generation, std::move(updates));
        }
    }
}
