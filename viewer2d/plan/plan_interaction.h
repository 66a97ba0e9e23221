#pragma once
// What the plan viewer's pointer and keys decide, without a window: window
// points as plan and world points, drag steps with their axis lock, pan,
// wheel and arrow-key steps, the support picks (supports have no pick of
// their own in the renderer), moving items by a world delta, the clock the
// hold and interaction times read, the pointer state of one viewer and the
// command ids of its context menu.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "viewer2d/viewer2d_types.h"

struct MvrScene;
struct Support;

inline constexpr float kPlanPixelsPerMetre = 25.0f;
// The viewer's own controls never zoom out further.
inline constexpr float kPlanMinZoom = 0.1f;
// A press on an item moves nothing until it has been held this long.
inline constexpr std::chrono::milliseconds kPlanHoldTime{150};
// A viewer counts as interacting this long after its last pan, zoom, press
// or drag step.
inline constexpr std::chrono::milliseconds kPlanInteractionWindow{200};
// The one-shot timer that draws the full frame once the interaction is over.
inline constexpr int kPlanInteractionTimerMs = 210;
// Supports are hit within this many pixels of the pointer.
inline constexpr int kSupportHitRadiusPixels = 14;

// The time the viewer's rules read (hold time, interaction window, the
// worker's throttle); tests hand in a clock they move themselves.
class PlanClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~PlanClock() = default;
    virtual TimePoint Now() const = 0;
    // One wait on `signal` of at most `timeout` by this clock; it may end
    // earlier (a wake-up, or a clock that is moved by hand).
    virtual void WaitFor(std::condition_variable& signal, std::unique_lock<std::mutex>& lock,
                         std::chrono::milliseconds timeout) const = 0;
};

// The steady clock of the process.
std::shared_ptr<PlanClock> MakeSteadyPlanClock();

// The kinds of item a gesture acts on, numbered as the worker's requests
// carry them.
enum class PlanItemKind : int { None = 0, Fixture = 1, Truss = 2, Support = 3, SceneObject = 4 };

// The view-plane point (h to the right, v up, metres) of a window point (y
// growing downward) for the view state's size, zoom and offsets; nothing
// for an empty size or a zoom that is not positive.
std::optional<std::array<double, 2>> PlanViewPlanePoint(const Viewer2DViewState& state, double px, double py);

// The world point (metres) of a view-plane point on the plane through the
// origin: Top (h, v, 0), Front (h, 0, v), Side (0, -h, v), Bottom (-h, v, 0).
std::array<float, 3> PlanWorldPoint(Viewer2DView view, double h, double v);

enum class PlanAxisLock { Undecided, Horizontal, Vertical };

// One pointer step under the drag's axis lock: while undecided, the first
// step of 3 pixels or more along either axis decides it (vertical when it
// is longer in y); earlier steps move freely. Once locked, the other axis
// counts as 0.
void ApplyPlanAxisLock(PlanAxisLock& lock, int& dx, int& dy);

// The world delta (metres) that makes items follow a pointer step of
// (dx, dy) window pixels; nothing when the zoom is not positive.
std::optional<std::array<float, 3>> PlanDragDelta(Viewer2DView view, float zoom, int dx, int dy);

// A pan step: the plan follows the pointer.
void ApplyPlanPanStep(int dx, int dy, float zoom, float& offsetX, float& offsetY);

// The zoom after a wheel turn: times 1.1 per notch (rotation / delta), 1
// when the delta is 0, never below the least zoom.
float PlanWheelZoom(float zoom, int rotation, int delta);

enum class PlanArrowKey { Left, Right, Up, Down };

// An arrow key: without Alt the plan moves 10 pixels (Left moves it right,
// Up moves it down), with Alt Left and Up zoom in by 1.1, Right and Down
// out; the zoom is then raised to the least zoom.
void ApplyPlanArrowKey(PlanArrowKey key, bool alt, float& offsetX, float& offsetY, float& zoom);

// The matrices and viewport of the last frame drawn (OpenGL's column-major
// order), with which supports are projected.
struct PlanProjection {
    std::array<double, 16> modelview{};
    std::array<double, 16> projection{};
    std::array<int, 4> viewport{};
};

// A world point (metres) as a window point: (projected x, client height -
// projected y), each truncated. False when the point does not project.
bool ProjectPlanPoint(const PlanProjection& matrices, double x, double y, double z, int clientHeight,
                      std::array<int, 2>& window);

// The support's layer ("No Layer" when empty) is not hidden.
bool IsSupportLayerVisible(const Support& support, const std::unordered_set<std::string>& hiddenLayers);

// The support's offset (millimetres) projected as a window point.
bool ProjectSupportToWindow(const Support& support, const PlanProjection& matrices, int clientHeight,
                            std::array<int, 2>& window);

struct SupportHit {
    std::string uuid;
    std::array<int, 2> window{0, 0};
};

// The visible support nearest the pointer within 14 pixels, over the
// scene's supports in their order (on equal distance the first found).
std::optional<SupportHit> HitTestSupportAtPoint(int x, int y, int clientHeight, const MvrScene& scene,
                                                const std::unordered_set<std::string>& hiddenLayers,
                                                const PlanProjection& matrices);

// The visible supports whose projected point lies in the rectangle of the
// two corners clipped to the client area, edges included, in scene order.
std::vector<std::string> CollectSupportsInRect(int x0, int y0, int x1, int y1, int width, int height,
                                               const MvrScene& scene,
                                               const std::unordered_set<std::string>& hiddenLayers,
                                               const PlanProjection& matrices);

// The items a drag moves, per kind.
struct PlanMoveLists {
    std::vector<std::string> fixtures;
    std::vector<std::string> trusses;
    std::vector<std::string> supports;
    std::vector<std::string> sceneObjects;

    bool Empty() const { return fixtures.empty() && trusses.empty() && supports.empty() && sceneObjects.empty(); }
    void Clear() { *this = PlanMoveLists{}; }
};

// Adds the delta (millimetres) to the offset of every listed item; UUIDs
// the scene no longer has are skipped. Returns how many items moved.
std::size_t MovePlanItemsBy(MvrScene& scene, const PlanMoveLists& lists, const std::array<float, 3>& deltaMm);

// The offset (millimetres) of an item of the kind, nothing when the scene
// has no such item.
std::optional<std::array<float, 3>> PlanItemOffset(const MvrScene& scene, PlanItemKind kind, const std::string& uuid);

// Appends the UUIDs that `seen` does not hold yet, in their order, and
// remembers them: lists appended one after the other make one list in which
// each UUID stands once, at its first place.
void AppendUniqueUuids(const std::vector<std::string>& uuids, std::vector<std::string>& list,
                       std::unordered_set<std::string>& seen);

enum class PlanMouseMode { None, Pressed, ItemPressed, RubberBand };

// The pointer and drag state of one viewer.
struct PlanPointerState {
    PlanMouseMode mode = PlanMouseMode::None;
    PlanAxisLock axisLock = PlanAxisLock::Undecided;
    PlanItemKind dragKind = PlanItemKind::None;
    // The rows the worker keeps current while dragging.
    std::vector<std::string> tableUpdate;
    PlanMoveLists move;
    bool dragged = false;
    bool undoTaken = false;
    bool movedSincePress = false;
    PlanClock::TimePoint pressTime{};
    std::array<int, 2> last{0, 0};
    bool bandActive = false;
    bool bandGlobal = false;
    std::array<int, 2> bandStart{0, 0};
    std::array<int, 2> bandEnd{0, 0};

    // Every left press starts from this (mode pressed).
    void ResetForPress(PlanClock::TimePoint now, std::array<int, 2> at);
    // A release or a lost capture: no mode, lock, kind or lists, not dragged,
    // no rubber band.
    void EndGesture();
};

// The hover state of one viewer.
struct PlanHoverState {
    bool mouseInside = false;
    bool movedSincePaint = false;
    bool shown = false;
    std::string uuid;
};

enum class PlanMenuAction { Nothing, AllFixtures, FixtureType, NoPosition, Position };

struct PlanMenuChoice {
    PlanMenuAction action = PlanMenuAction::Nothing;
    std::size_t index = 0;
};

// The ids of the viewer's context menu: "All fixtures" 6600, the types from
// 6601, "No position" 6800 (or just after the types once they reach it) and
// the positions after it. Every id names one entry.
class PlanMenuIds {
public:
    PlanMenuIds(std::size_t typeCount, std::size_t positionCount);
    int AllFixtures() const { return kFirst; }
    int FixtureType(std::size_t index) const { return kFirst + 1 + static_cast<int>(index); }
    int NoPosition() const { return noPosition_; }
    int Position(std::size_t index) const { return noPosition_ + 1 + static_cast<int>(index); }
    PlanMenuChoice Decode(int id) const;

private:
    static constexpr int kFirst = 6600;
    std::size_t types_;
    std::size_t positions_;
    int noPosition_;
};

// The context menu's fixture entries for a scene: the non-empty type and
// hanging position names (ascending), whether some fixture has no position,
// and their ids.
struct PlanFixtureMenu {
    std::vector<std::string> types;
    std::vector<std::string> positions;
    bool someWithoutPosition = false;
    PlanMenuIds ids{0, 0};
};
PlanFixtureMenu BuildPlanFixtureMenu(const MvrScene& scene);

// The fixtures a menu id selects (in scene order), nothing for an id of no
// entry. "No position" gives the empty list when every fixture has one.
std::optional<std::vector<std::string>> PlanFixtureMenuSelection(const MvrScene& scene, const PlanFixtureMenu& menu,
                                                                 int id);
