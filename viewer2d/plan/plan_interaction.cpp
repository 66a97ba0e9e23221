/*
 * Holds the arithmetic and state changes behind the plan's pointer, keys and context menu. Window
 * points and steps are divided by 25 pixels per metre times the zoom and then laid onto the world
 * axes of the view; supports go the other way, from world through the frame's matrices to window
 * pixels, for picking. Scene offsets are in millimetres while plan and world points are in metres,
 * so the unit changes at that border. Menu ids are built from the scene's names and decoded back
 * to an index into the same lists.
 */
#include "viewer2d/plan/plan_interaction.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>

#include "core/scene/layer_state.h"
#include "core/scene/scene_types.h"

namespace {

class SteadyPlanClock final : public PlanClock {
public:
    TimePoint Now() const override { return std::chrono::steady_clock::now(); }
    void WaitFor(std::condition_variable& signal, std::unique_lock<std::mutex>& lock,
                 std::chrono::milliseconds timeout) const override {
        // There is no predicate, so the wait may return before the timeout or a signal; callers
        // have to check their own condition in a loop.
        signal.wait_for(lock, timeout);
    }
};

template <class Items>
bool Shift(Items& items, const std::string& uuid, const std::array<float, 3>& delta) {
    const auto found = items.find(uuid);
    if (found == items.end()) {
        return false;
    }
    std::array<float, 3>& o = found->second.transform.o;
    o[0] += delta[0];
    o[1] += delta[1];
    o[2] += delta[2];
    return true;
}

template <class Items>
std::optional<std::array<float, 3>> OffsetOf(const Items& items, const std::string& uuid) {
    const auto found = items.find(uuid);
    if (found == items.end()) {
        return std::nullopt;
    }
    return found->second.transform.o;
}

}  // namespace

std::shared_ptr<PlanClock> MakeSteadyPlanClock() { return std::make_shared<SteadyPlanClock>(); }

std::optional<std::array<double, 2>> PlanViewPlanePoint(const Viewer2DViewState& state, double px, double py) {
    const double scale = static_cast<double>(kPlanPixelsPerMetre) * state.zoom;
    // Written as a negated comparison so that a NaN zoom is refused too.
    if (state.viewportWidth <= 0 || state.viewportHeight <= 0 || !(scale > 0.0)) {
        return std::nullopt;
    }
    // Offsets are in pixels at zoom 1, so they are divided by 25 and not by the zoomed scale.
    // Width 800, zoom 2, offset 50 and px 500 give 100 / 50 - 50 / 25 = 0.
    const double h = (px - state.viewportWidth / 2.0) / scale - state.offsetX / kPlanPixelsPerMetre;
    const double v = (state.viewportHeight / 2.0 - py) / scale - state.offsetY / kPlanPixelsPerMetre;
    return std::array<double, 2>{h, v};
}

std::array<float, 3> PlanWorldPoint(Viewer2DView view, double h, double v) {
    const float fh = static_cast<float>(h);
    const float fv = static_cast<float>(v);
    switch (view) {
    case Viewer2DView::Front:
        return {fh, 0.0f, fv};
    case Viewer2DView::Side:
        return {0.0f, -fh, fv};
    case Viewer2DView::Bottom:
        return {-fh, fv, 0.0f};
    case Viewer2DView::Top:
    default:
        return {fh, fv, 0.0f};
    }
}

void ApplyPlanAxisLock(PlanAxisLock& lock, int& dx, int& dy) {
    // Each step is judged alone, not the sum of steps: a slow drag of 2-pixel steps stays
    // undecided. A tie such as (3, 3) locks to horizontal.
    if (lock == PlanAxisLock::Undecided && (std::abs(dx) >= 3 || std::abs(dy) >= 3)) {
        lock = std::abs(dx) < std::abs(dy) ? PlanAxisLock::Vertical : PlanAxisLock::Horizontal;
    }
    if (lock == PlanAxisLock::Horizontal) {
        dy = 0;
    } else if (lock == PlanAxisLock::Vertical) {
        dx = 0;
    }
}

std::optional<std::array<float, 3>> PlanDragDelta(Viewer2DView view, float zoom, int dx, int dy) {
    const double scale = static_cast<double>(kPlanPixelsPerMetre) * zoom;
    if (!(scale > 0.0)) {
        return std::nullopt;
    }
    // Window y grows downward and v grows upward, hence the minus. At zoom 1 in the Top view, 50
    // pixels to the right give 2 metres; MovePlanItemsBy expects millimetres, so the caller has to
    // convert.
    return PlanWorldPoint(view, dx / scale, -dy / scale);
}

void ApplyPlanPanStep(int dx, int dy, float zoom, float& offsetX, float& offsetY) {
    if (!(zoom > 0.0f)) {
        return;
    }
    // The offset is multiplied by the zoom on screen, so the step is divided by it: 20 pixels at
    // zoom 2 add 10, which shows as 20 pixels again.
    offsetX += static_cast<float>(dx) / zoom;
    offsetY -= static_cast<float>(dy) / zoom;
}

float PlanWheelZoom(float zoom, int rotation, int delta) {
    // A rotation of 240 with a delta of 120 is two notches, a factor of 1.21. A negative rotation
    // gives a factor below 1, and part of a notch gives a fractional power.
    const double factor = delta == 0 ? 1.0 : std::pow(1.1, static_cast<double>(rotation) / delta);
    return std::max(static_cast<float>(zoom * factor), kPlanMinZoom);
}

void ApplyPlanArrowKey(PlanArrowKey key, bool alt, float& offsetX, float& offsetY, float& zoom) {
    if (alt) {
        const bool in = key == PlanArrowKey::Left || key == PlanArrowKey::Up;
        zoom = in ? zoom * 1.1f : zoom / 1.1f;
    } else if (zoom > 0.0f) {
        const float step = 10.0f / zoom;
        switch (key) {
        case PlanArrowKey::Left:
            offsetX += step;
            break;
        case PlanArrowKey::Right:
            offsetX -= step;
            break;
        case PlanArrowKey::Up:
            offsetY -= step;
            break;
        case PlanArrowKey::Down:
            offsetY += step;
            break;
        }
    }
    // Runs on both paths, so a zoom of zero or less is raised to the minimum even by a plain arrow
    // key, which then moves nothing.
    zoom = std::max(zoom, kPlanMinZoom);
}

bool ProjectPlanPoint(const PlanProjection& matrices, double x, double y, double z, int clientHeight,
                      std::array<int, 2>& window) {
    const std::array<double, 16>& m = matrices.modelview;
    const std::array<double, 16>& p = matrices.projection;
    double eye[4];
    for (int row = 0; row < 4; ++row) {
        // Column-major storage: the element at a row and column is at column * 4 + row, so the
        // translation sits in 12 to 14.
        eye[row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
    }
    double clip[4];
    for (int row = 0; row < 4; ++row) {
        clip[row] = p[row] * eye[0] + p[4 + row] * eye[1] + p[8 + row] * eye[2] + p[12 + row] * eye[3];
    }
    // The division by the fourth component follows, so zero or a non-finite value cannot be
    // projected.
    if (clip[3] == 0.0 || !std::isfinite(clip[3])) {
        return false;
    }
    const double ndcX = clip[0] / clip[3];
    const double ndcY = clip[1] / clip[3];
    const double wx = matrices.viewport[0] + (ndcX + 1.0) * 0.5 * matrices.viewport[2];
    const double wy = matrices.viewport[1] + (ndcY + 1.0) * 0.5 * matrices.viewport[3];
    // The projected y counts from the bottom, window points from the top. With a client height of
    // 600, a projected y of 450 becomes 150.
    const double flipped = clientHeight - wy;
    constexpr double kLimit = static_cast<double>(std::numeric_limits<int>::max());
    // Converting a double outside the int range is undefined behaviour, so such points are
    // rejected before the cast.
    if (!std::isfinite(wx) || !std::isfinite(flipped) || std::abs(wx) >= kLimit || std::abs(flipped) >= kLimit) {
        return false;
    }
    window = {static_cast<int>(wx), static_cast<int>(flipped)};
    return true;
}

bool IsSupportLayerVisible(const Support& support, const std::unordered_set<std::string>& hiddenLayers) {
    // The two branches differ in kind, so the result is a temporary string; binding it to the
    // const reference keeps it alive to the end of the function.
    const std::string& layer = support.layer.empty() ? std::string(kNoLayerName) : support.layer;
    return hiddenLayers.count(layer) == 0;
}

bool ProjectSupportToWindow(const Support& support, const PlanProjection& matrices, int clientHeight,
                            std::array<int, 2>& window) {
    const std::array<float, 3>& o = support.transform.o;
    return ProjectPlanPoint(matrices, o[0] / 1000.0, o[1] / 1000.0, o[2] / 1000.0, clientHeight, window);
}

std::optional<SupportHit> HitTestSupportAtPoint(int x, int y, int clientHeight, const MvrScene& scene,
                                                const std::unordered_set<std::string>& hiddenLayers,
                                                const PlanProjection& matrices) {
    std::optional<SupportHit> best;
    long long bestDistance = 0;
    // Squared distances are compared, so no root is needed: the limit is 196. An offset of (6, 8)
    // gives 100 and hits, (10, 10) gives 200 and misses.
    constexpr long long kLimit = static_cast<long long>(kSupportHitRadiusPixels) * kSupportHitRadiusPixels;
    for (const auto& [uuid, support] : scene.supports) {
        std::array<int, 2> window{0, 0};
        if (!IsSupportLayerVisible(support, hiddenLayers) ||
            !ProjectSupportToWindow(support, matrices, clientHeight, window)) {
            continue;
        }
        // Widened before subtracting, because projected points can lie close to the int limits.
        const long long dx = static_cast<long long>(window[0]) - x;
        const long long dy = static_cast<long long>(window[1]) - y;
        const long long distance = dx * dx + dy * dy;
        if (distance <= kLimit && (!best || distance < bestDistance)) {
            best = SupportHit{uuid, window};
            bestDistance = distance;
        }
    }
    return best;
}

std::vector<std::string> CollectSupportsInRect(int x0, int y0, int x1, int y1, int width, int height,
                                               const MvrScene& scene,
                                               const std::unordered_set<std::string>& hiddenLayers,
                                               const PlanProjection& matrices) {
    // The corners may come in any order: 300 and -20 become 0 to 300. A rectangle wholly outside
    // the client area ends with its left beyond its right, or its top beyond its bottom, and so
    // matches nothing.
    const int left = std::max(std::min(x0, x1), 0);
    const int right = std::min(std::max(x0, x1), width);
    const int top = std::max(std::min(y0, y1), 0);
    const int bottom = std::min(std::max(y0, y1), height);
    std::vector<std::string> inside;
    for (const auto& [uuid, support] : scene.supports) {
        std::array<int, 2> window{0, 0};
        if (!IsSupportLayerVisible(support, hiddenLayers) ||
            !ProjectSupportToWindow(support, matrices, height, window)) {
            continue;
        }
        if (window[0] >= left && window[0] <= right && window[1] >= top && window[1] <= bottom) {
            inside.push_back(uuid);
        }
    }
    return inside;
}

// A UUID that stands twice in one list is moved twice, so the lists must hold no repeats;
// AppendUniqueUuids builds such lists.
std::size_t MovePlanItemsBy(MvrScene& scene, const PlanMoveLists& lists, const std::array<float, 3>& deltaMm) {
    std::size_t moved = 0;
    for (const std::string& uuid : lists.fixtures)
        moved += Shift(scene.fixtures, uuid, deltaMm) ? 1 : 0;
    for (const std::string& uuid : lists.trusses)
        moved += Shift(scene.trusses, uuid, deltaMm) ? 1 : 0;
    for (const std::string& uuid : lists.supports)
        moved += Shift(scene.supports, uuid, deltaMm) ? 1 : 0;
    for (const std::string& uuid : lists.sceneObjects)
        moved += Shift(scene.sceneObjects, uuid, deltaMm) ? 1 : 0;
    return moved;
}

void AppendUniqueUuids(const std::vector<std::string>& uuids, std::vector<std::string>& list,
                       std::unordered_set<std::string>& seen) {
    for (const std::string& uuid : uuids) {
        // The insertion reports whether the UUID was new. The caller keeps the same set for all
        // lists it joins: [a, b] and then [b, c] give a, b, c.
        if (seen.insert(uuid).second) {
            list.push_back(uuid);
        }
    }
}

std::optional<std::array<float, 3>> PlanItemOffset(const MvrScene& scene, PlanItemKind kind, const std::string& uuid) {
    switch (kind) {
    case PlanItemKind::Fixture:
        return OffsetOf(scene.fixtures, uuid);
    case PlanItemKind::Truss:
        return OffsetOf(scene.trusses, uuid);
    case PlanItemKind::Support:
        return OffsetOf(scene.supports, uuid);
    case PlanItemKind::SceneObject:
        return OffsetOf(scene.sceneObjects, uuid);
    case PlanItemKind::None:
        break;
    }
    return std::nullopt;
}

// The lists are emptied here as well as in EndGesture, so a press does not inherit items from a
// gesture that never ended.
void PlanPointerState::ResetForPress(PlanClock::TimePoint now, std::array<int, 2> at) {
    movedSincePress = false;
    pressTime = now;
    mode = PlanMouseMode::Pressed;
    axisLock = PlanAxisLock::Undecided;
    dragKind = PlanItemKind::None;
    tableUpdate.clear();
    move.Clear();
    dragged = false;
    undoTaken = false;
    bandGlobal = false;
    last = at;
}

// Leaves movedSincePress, undoTaken, pressTime and last alone, so they can still be read after the
// release, until the next ResetForPress.
void PlanPointerState::EndGesture() {
    mode = PlanMouseMode::None;
    axisLock = PlanAxisLock::Undecided;
    dragKind = PlanItemKind::None;
    tableUpdate.clear();
    move.Clear();
    dragged = false;
    bandActive = false;
    bandGlobal = false;
}

PlanMenuIds::PlanMenuIds(std::size_t typeCount, std::size_t positionCount)
    : types_(typeCount), positions_(positionCount),
      noPosition_(std::max(6800, kFirst + 1 + static_cast<int>(typeCount))) {}

// The inverse of the id methods. With 3 types, 6602 is the type at index 1 and 6604 is no entry.
// The range checks keep the index below the counts given to the constructor.
PlanMenuChoice PlanMenuIds::Decode(int id) const {
    if (id == AllFixtures()) {
        return {PlanMenuAction::AllFixtures, 0};
    }
    if (id > kFirst && id < kFirst + 1 + static_cast<int>(types_)) {
        return {PlanMenuAction::FixtureType, static_cast<std::size_t>(id - kFirst - 1)};
    }
    if (id == noPosition_) {
        return {PlanMenuAction::NoPosition, 0};
    }
    if (id > noPosition_ && id <= noPosition_ + static_cast<int>(positions_)) {
        return {PlanMenuAction::Position, static_cast<std::size_t>(id - noPosition_ - 1)};
    }
    return {};
}

PlanFixtureMenu BuildPlanFixtureMenu(const MvrScene& scene) {
    // Sets drop repeated names and sort them, which fixes the order the ids are counted in.
    std::set<std::string> types;
    std::set<std::string> positions;
    PlanFixtureMenu menu;
    for (const auto& [uuid, fixture] : scene.fixtures) {
        if (!fixture.typeName.empty()) {
            types.insert(fixture.typeName);
        }
        if (fixture.positionName.empty()) {
            menu.someWithoutPosition = true;
        } else {
            positions.insert(fixture.positionName);
        }
    }
    menu.types.assign(types.begin(), types.end());
    menu.positions.assign(positions.begin(), positions.end());
    // The ids depend on the final list sizes, so they are made last; changing either list
    // afterwards would break the match between id and name.
    menu.ids = PlanMenuIds(menu.types.size(), menu.positions.size());
    return menu;
}

// The menu must be the one the id came from, because the decoded index points into its lists. The
// fixtures themselves are collected from the scene at the time of the call.
std::optional<std::vector<std::string>> PlanFixtureMenuSelection(const MvrScene& scene, const PlanFixtureMenu& menu,
                                                                 int id) {
    const PlanMenuChoice choice = menu.ids.Decode(id);
    switch (choice.action) {
    case PlanMenuAction::AllFixtures:
        return CollectFixtureUuidsByType(scene, std::string());
    case PlanMenuAction::FixtureType:
        return CollectFixtureUuidsByType(scene, menu.types[choice.index]);
    case PlanMenuAction::NoPosition:
        if (!menu.someWithoutPosition) {
            return std::vector<std::string>();
        }
        return CollectFixtureUuidsByPosition(scene, std::string(), true);
    case PlanMenuAction::Position:
        return CollectFixtureUuidsByPosition(scene, menu.positions[choice.index], false);
    case PlanMenuAction::Nothing:
        break;
    }
    return std::nullopt;
}
