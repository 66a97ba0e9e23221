/*
 * Gathers change notices into one pending notice held in process-wide state and hands it to the
 * subscribed views. Notify merges the new bits and origin into it, then posts one Deliver through
 * the scheduler or, without one, runs it directly. Deliver takes the pending notice out and calls
 * the views in ViewOrder. The hover and the active page are stored before Notify is called, so a
 * view that reads them while being told sees the new values.
 */
#include "core/scene/scene_view_refresh.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

namespace scene_views {
namespace {

struct Entry {
    SceneViewListener* view = nullptr;
    ViewOrder order = ViewOrder::Table;
};

struct NoticeState {
    std::vector<Entry> views;
    SceneNotice pending;
    // True from posting a delivery until Deliver starts or the scheduler is replaced; it keeps the
    // notices of one turn to a single post.
    bool scheduled = false;
    bool delivering = false;
    Scheduler scheduler;
    HoverTarget hover;
    std::optional<SceneItemKind> activeKind;
    // Indexed by the number of the SceneItemKind, so a new kind needs a larger array. The pointers
    // are borrowed, and null means no order is set.
    std::array<const TableRowOrder*, 4> rowOrders{};
    // Bumped whenever the notice state is replaced, so that a delivery
    // posted for a state that is gone does nothing.
    std::uint64_t generation = 0;
};

// Kept outside NoticeState, so ScopedNoticeState neither resets nor restores the count.
std::uint64_t gTurns = 0;

NoticeState& State() {
    static NoticeState state;
    return state;
}

void AddOrigin(SceneNotice& notice, const void* origin) {
    if (origin && std::find(notice.origins.begin(), notice.origins.end(), origin) == notice.origins.end()) {
        notice.origins.push_back(origin);
    }
}

void Deliver() {
    NoticeState& state = State();
    state.scheduled = false;
    if (state.pending.changes == 0 || state.delivering) {
        return;
    }
    const SceneNotice notice = std::move(state.pending);
    // Moving from a notice leaves its integer mask as it was, so without this reset the same
    // changes would still be pending. Notices given by views during the loop gather in the fresh
    // one.
    state.pending = SceneNotice{};
    ++gTurns;
    state.delivering = true;
    // A copy: a view may go (or come) while the others are told.
    std::vector<Entry> views = state.views;
    // Stable, so views of equal order are told in the order they subscribed.
    std::stable_sort(views.begin(), views.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
    // Clears the flag even when a view throws; left set, it would make every later Deliver return
    // early.
    struct Reset {
        NoticeState& state;
        ~Reset() { state.delivering = false; }
    } reset{state};
    for (const Entry& entry : views) {
        // Looks in the live list by address, without touching the view, because an earlier view
        // may have destroyed this one. A view added during the loop is not in the copy and first
        // hears the next notice.
        const bool stillThere =
            std::any_of(state.views.begin(), state.views.end(), [&](const Entry& e) { return e.view == entry.view; });
        if (stillThere) {
            entry.view->OnSceneChanged(notice);
        }
    }
}

void Schedule() {
    NoticeState& state = State();
    if (state.scheduled) {
        return;
    }
    state.scheduled = true;
    const std::uint64_t generation = state.generation;
    state.scheduler([generation] {
        if (State().generation == generation) {
            Deliver();
        }
    });
}

}  // namespace

SceneChanges ItemsOf(SceneItemKind kind) {
    switch (kind) {
    case SceneItemKind::Truss:
        return kTrussesChanged;
    case SceneItemKind::Support:
        return kSupportsChanged;
    case SceneItemKind::SceneObject:
        return kSceneObjectsChanged;
    case SceneItemKind::Fixture:
        break;
    }
    return kFixturesChanged;
}

bool SceneNotice::CameFrom(const void* view) const {
    return view && std::find(origins.begin(), origins.end(), view) != origins.end();
}

SceneViewListener::~SceneViewListener() { Unsubscribe(this); }

void Subscribe(SceneViewListener* view, ViewOrder order) {
    if (!view) {
        return;
    }
    std::vector<Entry>& views = State().views;
    if (std::none_of(views.begin(), views.end(), [view](const Entry& e) { return e.view == view; })) {
        views.push_back({view, order});
    }
}

void Unsubscribe(SceneViewListener* view) {
    std::vector<Entry>& views = State().views;
    views.erase(std::remove_if(views.begin(), views.end(), [view](const Entry& e) { return e.view == view; }),
                views.end());
}

ScopedSubscription::ScopedSubscription(SceneViewListener* view, ViewOrder order) : view_(view) {
    Subscribe(view, order);
}

ScopedSubscription::~ScopedSubscription() { Unsubscribe(view_); }

void Notify(SceneChanges changes, const void* origin) {
    if (changes == 0) {
        return;
    }
    NoticeState& state = State();
    // Bits add up until delivery: a selection change (16) followed by a hover change (64) arrives
    // as one mask of 80.
    state.pending.changes |= changes;
    AddOrigin(state.pending, origin);
    if (state.scheduler) {
        Schedule();
    } else if (!state.delivering) {
        Deliver();
    }
}

// A delivery already posted still runs later; it then finds nothing pending and returns, or takes
// what was notified since.
void Flush() { Deliver(); }

bool IsPending() { return State().pending.changes != 0; }

void SetScheduler(Scheduler scheduler) {
    NoticeState& state = State();
    state.scheduler = std::move(scheduler);
    // The new generation turns a post made through the old scheduler into a no-op, so the flag
    // must be cleared too, or Schedule would wait for that dead post.
    state.scheduled = false;
    ++state.generation;
    if (state.pending.changes != 0) {
        if (state.scheduler) {
            Schedule();
        } else {
            Deliver();
        }
    }
}

bool HasScheduler() { return static_cast<bool>(State().scheduler); }

std::uint64_t DeliveredTurns() { return gTurns; }

void SetHover(SceneItemKind kind, const std::string& uuid, const void* origin) {
    if (uuid.empty()) {
        ClearHover(origin);
        return;
    }
    HoverTarget& hover = State().hover;
    if (hover.kind == kind && hover.uuid == uuid && hover.origin == origin) {
        return;
    }
    hover = HoverTarget{kind, uuid, origin};
    Notify(kHoverChanged, origin);
}

void ClearHover(const void* origin) {
    HoverTarget& hover = State().hover;
    // A view that the pointer leaves late must not clear a hover another view has set since; a
    // null origin clears any.
    if (hover.uuid.empty() || (origin && hover.origin != origin)) {
        return;
    }
    hover = HoverTarget{};
    Notify(kHoverChanged, origin);
}

const HoverTarget& Hover() { return State().hover; }

void SetActiveTableKind(std::optional<SceneItemKind> kind) {
    NoticeState& state = State();
    if (state.activeKind == kind) {
        return;
    }
    state.activeKind = kind;
    // Resets the hover here instead of through ClearHover, so both bits travel in one notice even
    // without a scheduler.
    if (!state.hover.uuid.empty()) {
        state.hover = HoverTarget{};
        Notify(kHoverChanged | kActivePageChanged);
        return;
    }
    Notify(kActivePageChanged);
}

std::optional<SceneItemKind> ActiveTableKind() { return State().activeKind; }

void SetTableRowOrder(SceneItemKind kind, const TableRowOrder* order) {
    State().rowOrders[static_cast<int>(kind)] = order;
}

std::vector<std::string> InTableOrder(SceneItemKind kind, std::vector<std::string> uuids) {
    const TableRowOrder* order = State().rowOrders[static_cast<int>(kind)];
    return order ? order->InRowOrder(std::move(uuids)) : uuids;
}

struct ScopedNoticeState::Saved {
    NoticeState state;
};

ScopedNoticeState::ScopedNoticeState() : saved_(new Saved{std::move(State())}) {
    NoticeState& state = State();
    state = NoticeState{};
    state.generation = saved_->state.generation + 1;
    // Deliveries keep their timing (the application's turns, or at once).
    state.scheduler = saved_->state.scheduler;
}

ScopedNoticeState::~ScopedNoticeState() {
    const std::uint64_t generation = State().generation;
    State() = std::move(saved_->state);
    // Deliveries posted meanwhile belong to the state that goes.
    State().generation = generation + 1;
    State().scheduled = false;
    if (State().pending.changes != 0 && State().scheduler) {
        Schedule();
    }
    delete saved_;
}

}  // namespace scene_views
