#pragma once
// The worker that keeps the tables' position cells in step with items
// dragged in a plan: the drag hands it requests, it lets at most one through
// every 50 ms (only the newest counts), formats the offsets as the tables
// show them and hands the rows to a sink, which queues them to the GUI
// thread. It never reads the scene or the settings: each request carries
// what it needs, copied on the GUI thread.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/units.h"
#include "viewer2d/plan/plan_interaction.h"
#include "viewer2d/viewer2d_types.h"

inline constexpr std::chrono::milliseconds kDragTableUpdateInterval{50};

// One dragged item: its UUID and offset (millimetres).
struct DragTableEntry {
    std::string uuid;
    std::array<float, 3> offsetMm{0.0f, 0.0f, 0.0f};
};

// The request slot: the kind (0 none, 1 fixture, 2 truss, 3 support, 4
// scene object), the entries, the unit system of the lengths, the drag the
// request belongs to, and the pending and stop flags.
struct DragTableUpdateRequest {
    int kind = 0;
    std::vector<DragTableEntry> entries;
    UnitSystem units = UnitSystem::Metric;
    std::uint64_t generation = 0;
    bool pending = false;
    bool stop = false;
};

// The rows of the entries: each offset written as the tables' position
// cells are (metres or feet, 3 decimals, no unit).
std::vector<TablePositionUpdate> FormatTablePositionUpdates(const std::vector<DragTableEntry>& entries,
                                                            UnitSystem units);

// Receives the formatted rows of one request, on the worker thread.
using DragTableUpdateSink =
    std::function<void(int kind, std::uint64_t generation, std::vector<TablePositionUpdate> updates)>;

class DragTableUpdateWorker {
public:
    DragTableUpdateWorker(std::shared_ptr<const PlanClock> clock, DragTableUpdateSink sink);
    // Stops and joins the thread.
    ~DragTableUpdateWorker();
    DragTableUpdateWorker(const DragTableUpdateWorker&) = delete;
    DragTableUpdateWorker& operator=(const DragTableUpdateWorker&) = delete;

    // Starts the thread (once); a failure to create it propagates.
    void Start();
    // Replaces whatever waits in the slot and wakes the worker.
    void Request(int kind, std::vector<DragTableEntry> entries, UnitSystem units, std::uint64_t generation);
    // Drops what waits in the slot; nothing is woken.
    void Cancel();
    // Sets stop, wakes the worker and joins it (unless called on the worker
    // thread itself). Later calls do nothing.
    void Stop();
    bool IsRunning() const;
    // Whether a request waits in the slot.
    bool IsPending() const;

private:
    // The thread: waits for a request, lets one through every 50 ms, formats
    // it outside the lock and hands it to the sink, until stopped.
    void DragTableUpdateWorkerLoop();

    std::shared_ptr<const PlanClock> clock_;
    DragTableUpdateSink sink_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    DragTableUpdateRequest slot_;
    std::thread thread_;
    bool running_ = false;
};
