#pragma once
// The scene notice: every step that changes the scene, the selection, the
// layers, the hover or the settings the views draw with says so once here,
// naming what changed; every view that shows the scene (the 3D viewport,
// the plans, the four tables, the side panes, the layout page) listens and
// brings itself up to date. With a scheduler installed (the application
// installs one that runs on the next turn of the event loop) all notices of
// one turn reach each view together, once; without one (headless programs)
// each notice is delivered at once. Used on the GUI thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The four kinds of selectable scene items, in the order commands visit them.
enum class SceneItemKind { Fixture = 0, Truss = 1, Support = 2, SceneObject = 3 };

inline constexpr SceneItemKind kAllSceneItemKinds[] = {SceneItemKind::Fixture, SceneItemKind::Truss,
                                                       SceneItemKind::Support, SceneItemKind::SceneObject};

namespace scene_views {

// What a step changed, as bits of one mask.
using SceneChanges = std::uint32_t;
inline constexpr SceneChanges kFixturesChanged = 1u << 0;      // fixtures added, removed or edited
inline constexpr SceneChanges kTrussesChanged = 1u << 1;       // trusses
inline constexpr SceneChanges kSupportsChanged = 1u << 2;      // hoists
inline constexpr SceneChanges kSceneObjectsChanged = 1u << 3;  // scene objects (and groups)
inline constexpr SceneChanges kSelectionChanged = 1u << 4;     // the four selection lists
inline constexpr SceneChanges kLayersChanged = 1u << 5;        // layer list, visibility, colours
inline constexpr SceneChanges kHoverChanged = 1u << 6;         // the item under the pointer
inline constexpr SceneChanges kViewSettingsChanged = 1u << 7;  // units and drawing settings
inline constexpr SceneChanges kSymbolsChanged = 1u << 8;       // fixture types' plan symbols
inline constexpr SceneChanges kActivePageChanged = 1u << 9;    // the table page shown
inline constexpr SceneChanges kSceneReplaced = 1u << 10;       // a new scene: import, load, new

inline constexpr SceneChanges kItemsChanged =
    kFixturesChanged | kTrussesChanged | kSupportsChanged | kSceneObjectsChanged;
// Everything a view shows, as after a new scene.
inline constexpr SceneChanges kEverythingChanged = kItemsChanged | kSelectionChanged | kLayersChanged | kHoverChanged |
                                                   kViewSettingsChanged | kSymbolsChanged | kActivePageChanged |
                                                   kSceneReplaced;

// The content bit of one item kind.
SceneChanges ItemsOf(SceneItemKind kind);

// What reaches a view: the changes of every notice since its last one, and
// the views whose own input made them (a table the user selected in does not
// scroll to its own selection).
struct SceneNotice {
    SceneChanges changes = 0;
    std::vector<const void*> origins;

    bool Has(SceneChanges bits) const { return (changes & bits) != 0; }
    bool CameFrom(const void* view) const;
};

// Where a view stands in the delivery of one turn: tables first, then the
// side panes, the viewers and the layout page.
enum class ViewOrder { Table = 0, Pane = 1, Viewer = 2, Page = 3 };

class SceneViewListener {
public:
    virtual ~SceneViewListener();
    // Brings the view up to date; called once per delivered turn. A view
    // does not notify from here.
    virtual void OnSceneChanged(const SceneNotice& notice) = 0;
};

// Adds a view (no effect when it is there already) and takes it out again.
// A view taken out during a delivery hears nothing more of it.
void Subscribe(SceneViewListener* view, ViewOrder order);
void Unsubscribe(SceneViewListener* view);

// Subscribes for the lifetime of the object.
class ScopedSubscription {
public:
    ScopedSubscription(SceneViewListener* view, ViewOrder order);
    ~ScopedSubscription();
    ScopedSubscription(const ScopedSubscription&) = delete;
    ScopedSubscription& operator=(const ScopedSubscription&) = delete;

private:
    SceneViewListener* view_;
};

// Says what changed; `origin` is the view whose input made the change (null
// for commands). A notice given while one is being delivered waits for the
// next turn.
void Notify(SceneChanges changes, const void* origin = nullptr);
// Delivers what waits now (a caller that needs every view current, a test).
void Flush();
bool IsPending();

// Runs a delivery later: the application hands in the next turn of its
// event loop. An empty function delivers every notice at once.
using Scheduler = std::function<void(std::function<void()>)>;
void SetScheduler(Scheduler scheduler);
bool HasScheduler();

// How many turns have been delivered since the process started.
std::uint64_t DeliveredTurns();

// ---- the item under the pointer, shared by the tables and the viewers ----
struct HoverTarget {
    SceneItemKind kind = SceneItemKind::Fixture;
    std::string uuid;              // empty: nothing is hovered
    const void* origin = nullptr;  // the view the pointer is over
};
// Notifies kHoverChanged when the target changes.
void SetHover(SceneItemKind kind, const std::string& uuid, const void* origin);
// Clears the hover when it came from `origin` (any origin for null).
void ClearHover(const void* origin = nullptr);
const HoverTarget& Hover();

// ---- the table page shown in the main window's data notebook ----
// Notifies kActivePageChanged (and clears the hover) when it changes.
void SetActiveTableKind(std::optional<SceneItemKind> kind);
std::optional<SceneItemKind> ActiveTableKind();

// ---- the row order of the tables, for selections made in the viewers ----
// A table lends its row order to the viewers: a selection is written in the
// table's row order so that one change stays one undo step.
class TableRowOrder {
public:
    virtual ~TableRowOrder() = default;
    // The list in the table's row order (UUIDs without a row last, as given).
    virtual std::vector<std::string> InRowOrder(std::vector<std::string> uuids) const = 0;
};
void SetTableRowOrder(SceneItemKind kind, const TableRowOrder* order);
// The list in the row order of the kind's table, or as given without one.
std::vector<std::string> InTableOrder(SceneItemKind kind, std::vector<std::string> uuids);

// Starts from an empty notice state (no views, nothing pending, no hover,
// no active page, no row orders; the scheduler kept) and restores the one
// before when it goes: a test leaves nothing behind for the next one.
class ScopedNoticeState {
public:
    ScopedNoticeState();
    ~ScopedNoticeState();
    ScopedNoticeState(const ScopedNoticeState&) = delete;
    ScopedNoticeState& operator=(const ScopedNoticeState&) = delete;

private:
    struct Saved;
    Saved* saved_;
};

}  // namespace scene_views
