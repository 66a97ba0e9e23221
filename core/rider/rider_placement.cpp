/*
 * Imported items get their places and numbers in two passes over one shared RiderImportState.
 * PlaceImportedObjects turns trusses and pipes into a span per position and bounds for the stage
 * sides, then builds the requested screens and hoists from them. AssignFixtureIdentities must
 * follow it, because it places fixtures by the same spans and bounds and works on the hoists the
 * first pass created. Fixtures are numbered last, once they have been placed.
 */
#include "core/rider/rider_placement.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/base/text_utils.h"
#include "core/base/uuid_utils.h"
#include "core/config/config_manager.h"
#include "core/rider/rider_fixture_order.h"
#include "core/rider/rider_fixture_types.h"
#include "core/rider/rider_import_state.h"
#include "core/rider/rider_pipes_hoists.h"
#include "core/rider/rider_position_geometry.h"
#include "core/rider/rider_position_names.h"
#include "core/scene/rigging.h"
#include "core/scene/scene_types.h"

namespace rider {
namespace {

// IsLxSidesName once per distinct name of a stage.
class SideNames {
public:
    bool operator()(const std::string& name) {
        const auto found = known_.find(name);
        if (found != known_.end())
            return found->second;
        return known_.emplace(name, IsLxSidesName(name)).first->second;
    }

private:
    std::unordered_map<std::string, bool> known_;
};

bool IsSmoke(const Fixture& f) { return ToLower(f.category) == "smoke"; }
bool IsBlinderOrStrobe(const Fixture& f) {
    const std::string category = ToLower(f.category);
    return category == "blinder" || category == "strobe";
}

// The two ends may come in either order, so the range also grows correctly for a negative length.
void Widen(float& low, float& high, float a, float b) {
    low = std::min({low, a, b});
    high = std::max({high, a, b});
}

// Walks all trusses of the scene, not just new ones. Side trusses feed only the side runs and
// bounds, others only the span of their position.
void SpansFromTrusses(RiderImportState& state, SideNames& isSide) {
    bool sideSeen = false;
    for (const auto& [uuid, truss] : state.scene.trusses) {
        const float tx = truss.transform.o[0];
        const float ty = truss.transform.o[1];
        const float tz = truss.transform.o[2];
        const float length = truss.lengthMm;
        if (isSide(truss.positionName)) {
            // A truss at x 0 counts as left. Each run keeps the outermost x of its side and a y
            // range over all its trusses.
            SideRun& run = tx <= 0.0f ? state.leftSide : state.rightSide;
            if (!run.known) {
                run = {tx, ty, ty + length, tz, true};
            } else {
                run.x = tx <= 0.0f ? std::min(run.x, tx) : std::max(run.x, tx);
                Widen(run.yMin, run.yMax, ty, ty + length);
            }
            SideBounds& bounds = state.sideBounds;
            // The bounds cover both sides together; their z stays that of the first side truss
            // met.
            if (!sideSeen) {
                sideSeen = true;
                bounds.minX = bounds.maxX = tx;
                bounds.minY = std::min(ty, ty + length);
                bounds.maxY = std::max(ty, ty + length);
                bounds.z = tz;
                bounds.fromSideTrusses = true;
            } else {
                Widen(bounds.minX, bounds.maxX, tx, tx);
                Widen(bounds.minY, bounds.maxY, ty, ty + length);
            }
            continue;
        }
        PositionSpan& span = state.spans[truss.positionName];
        // The first truss sets y, z and depth; later ones only stretch x. Trusses at x -6000 and
        // -3000, each 3000 long, give -6000 to 0.
        if (!span.known) {
            span.x0 = tx;
            span.x1 = tx + length;
            span.y = ty;
            span.z = tz;
            if (truss.widthMm > 0.0f)
                span.depth = truss.widthMm;
            span.known = true;
        } else {
            Widen(span.x0, span.x1, tx, tx + length);
        }
    }
}

// Runs after SpansFromTrusses, so a pipe on a position that has trusses widens the x range but
// replaces y, z and depth. Among several pipes the last one sets these three.
void SpansFromPipes(RiderImportState& state) {
    for (const PipeSpan& pipe : state.pipeSpans) {
        PositionSpan& span = state.spans[pipe.position];
        if (!span.known) {
            span.x0 = pipe.xStart;
            span.x1 = pipe.xEnd;
            span.known = true;
        } else {
            Widen(span.x0, span.x1, pipe.xStart, pipe.xEnd);
        }
        span.y = pipe.y;
        span.z = pipe.z;
        span.depth = 100.0f;
    }
}

// The smallest x0 and the largest x1 of the known numbered LX spans.
bool LxExtent(const RiderImportState& state, float& minX0, float& maxX1) {
    bool any = false;
    for (const auto& [name, span] : state.spans) {
        if (!span.known || !IsLxNumberName(name))
            continue;
        minX0 = any ? std::min(minX0, span.x0) : span.x0;
        maxX1 = any ? std::max(maxX1, span.x1) : span.x1;
        any = true;
    }
    // On false both outputs are untouched, so callers must not read them as an extent.
    return any;
}

// The object's origin is the panel's centre: at a position height of 7000 a 3000 mm high screen
// gets z 7000 - 200 - 1500 = 5300.
void BuildScreen(RiderImportState& state, const ScreenRequest& request) {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    if (const PositionSpan* span = FindKnownSpan(state, request.position)) {
        x = (span->x0 + span->x1) / 2.0f;
        y = span->y;
        z = span->z;
    } else {
        y = ImportPositionDepth(state, request.position);
        z = ImportPositionHeight(state, request.position);
    }
    // A 0.1 m thick panel hanging 200 mm below the position.
    z = z - 200.0f - request.height / 2.0f;
    SceneObject object;
    object.uuid = GenerateRandomUuid();
    object.name = request.name;
    object.layer = request.layer.empty() ? "No Layer" : request.layer;
    object.transform.o = {x, y, z};
    SceneObjectGeometry geometry;
    geometry.fileName = "primitive:cube";
    geometry.transform.u = {request.width / 1000.0f, 0.0f, 0.0f};
    geometry.transform.v = {0.0f, 0.1f, 0.0f};
    geometry.transform.w = {0.0f, 0.0f, request.height / 1000.0f};
    object.geometries.push_back(geometry);
    const std::string uuid = object.uuid;
    const std::string layer = object.layer;
    state.scene.sceneObjects.emplace(uuid, std::move(object));
    AssignItemToImportLayer(state, layer, uuid);
}

void BuildHoists(RiderImportState& state, const HoistRequest& request) {
    const std::string function = PositionHoistFunction(request.position);
    const std::string& position = request.position;
    if (position == "LX") {
        std::vector<std::string> names;
        for (const auto& [name, span] : state.spans) {
            if (span.known && name.rfind("LX", 0) == 0)
                names.push_back(name);
        }
        // Ordering 5 ties every canonical name; byte order first keeps the
        // spread the same from one run to the next.
        std::sort(names.begin(), names.end());
        std::stable_sort(names.begin(), names.end(), LxOrderLess);
        if (names.empty())
            names.push_back("LX1");
        const int n = static_cast<int>(names.size());
        for (int i = 0; i < n; ++i) {
            // The first count % n names take one more: seven hoists over three positions give 3, 2
            // and 2. A share of 0 places nothing.
            const int share = request.count / n + (i < request.count % n ? 1 : 0);
            PlaceHoistsAlongPosition(state, names[static_cast<std::size_t>(i)], share, request.capacity, 1000.0f,
                                     function);
        }
    } else if (position == "PA") {
        // Named "PA" as every other PA item, so their loads take the PA
        // trusses and items into account.
        PlaceHoistsBesideLx1(state, "PA", request.count, request.capacity, false, function);
    } else if (position == "SIDEFILL") {
        PlaceHoistsBesideLx1(state, "SIDEFILL", request.count, request.capacity, true, function);
    } else if (position == "SCREEN") {
        if (request.count < 1)
            return;
        float width, left, y, z;
        if (const PositionSpan* span = FindKnownSpan(state, "SCREEN")) {
            width = span->x1 - span->x0;
            left = span->x0;
            y = span->y;
            z = span->z;
        } else {
            width = static_cast<float>(request.count) * 1000.0f;
            left = -width / 2.0f;
            y = ImportPositionDepth(state, "SCREEN");
            z = ImportPositionHeight(state, "SCREEN");
        }
        // The width is cut into count + 1 equal parts, so no hoist stands at an edge: three on
        // 4000 mm stand 1000, 2000 and 3000 from the left.
        for (int i = 1; i <= request.count; ++i)
            AddRiderHoist(state, left + width * static_cast<float>(i) / static_cast<float>(request.count + 1), y, z,
                          request.capacity, "SCREEN", function);
    } else if (IsLxSidesName(position)) {
        PlaceLxSidesHoists(state, request.count, request.capacity, function);
    } else {
        PlaceHoistsAlongPosition(state, position, request.count, request.capacity,
                                 IsLxNumberName(position) ? 1000.0f : 2000.0f, function);
    }
}

// Keeps the order of newFixtureUuids and skips ids the scene does not hold. The pointers lead into
// the scene's map, so no fixture may be removed while they are in use.
std::vector<Fixture*> NewFixtures(RiderImportState& state) {
    std::vector<Fixture*> fixtures;
    fixtures.reserve(state.newFixtureUuids.size());
    for (const std::string& uuid : state.newFixtureUuids) {
        if (const auto found = state.scene.fixtures.find(uuid); found != state.scene.fixtures.end())
            fixtures.push_back(&found->second);
    }
    return fixtures;
}

void AssignIds(RiderImportState& state, const std::vector<Fixture*>& fixtures) {
    int largestId = 100;
    std::unordered_map<std::string, int> largestUnit;
    for (const auto& [uuid, fixture] : state.scene.fixtures) {
        if (state.fixtureCreationIndex.count(uuid))
            continue;
        largestId = std::max({largestId, fixture.fixtureIdNumeric, fixture.fixtureId});
        const int unit = fixture.unitNumber > 0 ? fixture.unitNumber : NumberAfterLastBlank(fixture.name);
        if (unit > 0) {
            int& known = largestUnit[fixture.typeName];
            known = std::max(known, unit);
        }
    }
    std::unordered_map<std::string, std::vector<Fixture*>> byType;
    for (Fixture* fixture : fixtures)
        byType[fixture->typeName].push_back(fixture);
    // Wide integers: ids from the scene may be as large as an int holds.
    long long firstId = (static_cast<long long>(largestId) + 99) / 100 * 100 + 1;
    // Each type starts a new block of ids at a full hundred plus one: a largest id of 250 gives
    // 301, and with none above 100 the first is 101. Types without new fixtures use up no block.
    for (const std::string& type : state.fixtureTypeOrder) {
        const auto group = byType.find(type);
        if (group == byType.end() || group->second.empty())
            continue;
        std::vector<Fixture*>& list = group->second;
        SortFixturesByRow(list);
        // The first fixture after sorting names the whole type. Its old number is dropped, and
        // units go on from the highest one the scene had for this type: after 8 comes 9.
        const std::string base = StripTrailingNumber(list.front()->name);
        const int unitBase = largestUnit.count(type) ? largestUnit[type] : 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            // The id the tables show and the MVR file's numeric id are one
            // number for an imported fixture.
            list[i]->fixtureIdNumeric =
                static_cast<int>(std::min<long long>(firstId + static_cast<long long>(i), INT32_MAX));
            list[i]->fixtureId = list[i]->fixtureIdNumeric;
            list[i]->unitNumber = unitBase + 1 + static_cast<int>(i);
            list[i]->name = base + " " + std::to_string(list[i]->unitNumber);
        }
        // Rounds up to the next free block: from 101, twelve or even a hundred fixtures lead to
        // 201, and 101 fixtures to 301.
        firstId = (firstId + static_cast<long long>(list.size()) + 98) / 100 * 100 + 1;
        byType.erase(group);
    }
}

}  // namespace

// The row runs along y at one x. Without an end the step is 500 mm, so three from 1000 stand at
// 1000, 1500 and 2000; a single fixture stands at startY. A null from fixtureAt leaves its slot
// empty without moving the others.
void PlaceFixturesInRow(int count, float x, const std::function<Fixture*(int)>& fixtureAt, float startY, float endY,
                        bool hasEnd, float z) {
    if (!hasEnd)
        endY = startY + static_cast<float>(count - 1) * 500.0f;
    const float step = count > 1 ? (endY - startY) / static_cast<float>(count - 1) : 0.0f;
    for (int i = 0; i < count; ++i) {
        if (Fixture* fixture = fixtureAt(i)) {
            fixture->transform.o = {x, startY + static_cast<float>(i) * step, z};
        }
    }
}

// The left row takes the list from its front, the right row from its back: of five, left gets 0,
// 1, 2 and right gets 4, 3. A list that reads the same both ways thus gives both rows the same
// sequence of types.
void PlaceFixturesOnTwoSides(const std::vector<Fixture*>& fixtures, float leftX, float rightX, float startY, float endY,
                             bool hasEnd, float z) {
    const int n = static_cast<int>(fixtures.size());
    PlaceFixturesInRow(
        n / 2 + n % 2, leftX, [&](int i) { return fixtures[static_cast<std::size_t>(i)]; }, startY, endY, hasEnd, z);
    PlaceFixturesInRow(
        n / 2, rightX, [&](int i) { return fixtures[static_cast<std::size_t>(n - 1 - i)]; }, startY, endY, hasEnd, z);
}

// The depth is ignored but must stay in the signature, which PlaceFixturesAlongPosition expects of
// this function and the two below alike.
void PlaceAtPoint(Fixture* fixture, float x, float y, float z, float) { fixture->transform.o = {x, y, z}; }

// Washes go to the +y side and all others to the -y side: with a depth of 300 they sit 150 from y.
void PlaceFrontOrBack(Fixture* fixture, float x, float y, float z, float depth) {
    const bool wash = ToLower(fixture->category) == "wash";
    fixture->transform.o = {x, wash ? y + depth / 2.0f : y - depth / 2.0f, z};
}

// Half the depth towards -y and half upwards: with a depth of 300, y 0 and z 6000 become -150 and
// 6150.
void PlaceFrontTop(Fixture* fixture, float x, float y, float z, float depth) {
    fixture->transform.o = {x, y - depth / 2.0f, z + depth / 2.0f};
}

// "Spot 12" becomes "Spot"; "Spot X4" and a name without a blank stay whole. A name ending in a
// blank loses that blank.
std::string StripTrailingNumber(const std::string& name) {
    const auto blank = name.find_last_of(' ');
    if (blank == std::string::npos)
        return name;
    for (std::size_t i = blank + 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return name;
    }
    return name.substr(0, blank);
}

// 0 stands for no number: "Spot 12" gives 12, while "Spot" and "Spot " give 0.
int NumberAfterLastBlank(const std::string& text) {
    const auto blank = text.find_last_of(' ');
    if (blank == std::string::npos || blank + 1 == text.size())
        return 0;
    int n = 0;
    return TryParseInt(std::string_view(text).substr(blank + 1), n) ? n : 0;
}

void PlaceImportedObjects(RiderImportState& state) {
    SideNames isSide;
    SpansFromTrusses(state, isSide);
    SpansFromPipes(state);
    SideBounds& bounds = state.sideBounds;
    float minX0 = 0.0f, maxX1 = 0.0f;
    // Without side trusses the sides lie 500 mm outside the LX positions: -5000 to 5000 gives
    // -5500 and 5500. Without numbered LX spans either, the bounds keep the values they came with.
    if (!bounds.fromSideTrusses && LxExtent(state, minX0, maxX1)) {
        bounds.minX = minX0 - 500.0f;
        bounds.maxX = maxX1 + 500.0f;
    }
    // Side fixtures share one layer when layers go by position and no side truss exists; those
    // already on it are skipped.
    if (!state.layerByType && !bounds.fromSideTrusses) {
        for (Fixture* fixture : NewFixtures(state)) {
            if (!isSide(fixture->positionName) || fixture->layer == "pos SIDES")
                continue;
            fixture->layer = "pos SIDES";
            AssignItemToImportLayer(state, "pos SIDES", fixture->uuid);
        }
    }
    for (const ScreenRequest& request : state.screenRequests)
        BuildScreen(state, request);
    for (const HoistRequest& request : state.hoistRequests)
        BuildHoists(state, request);
}

void AssignFixtureIdentities(RiderImportState& state) {
    std::vector<Support*> hoists;
    for (const std::string& uuid : state.newHoistUuids) {
        if (const auto found = state.scene.supports.find(uuid); found != state.scene.supports.end())
            hoists.push_back(&found->second);
    }
    AssignHoistIdentities(hoists);
    ComputeHoistLoadShares(state.scene, state.newHoistUuids, ComputeRoundedPositionTotals(state.scene, {}));

    const std::vector<Fixture*> fixtures = NewFixtures(state);
    for (Fixture* fixture : fixtures)
        ResolveFixtureType(state.scene, *fixture, state.fixtureTypes);
    std::unordered_map<std::string, std::vector<Fixture*>> groups;
    for (Fixture* fixture : fixtures)
        groups[fixture->positionName].push_back(fixture);

    const SideBounds& bounds = state.sideBounds;
    const float lxMargin = GetPositionMargin(state.positionMarginOverrides, ConfigManager::Get(), "LX1");
    float smokeLeft = bounds.minX;
    float smokeRight = bounds.maxX;
    float minX0 = 0.0f, maxX1 = 0.0f;
    if (!bounds.fromSideTrusses && LxExtent(state, minX0, maxX1)) {
        // Smoke stands 500 mm inside the LX extent, where side fixtures stand 500 mm outside it.
        // An extent from 0 to 800 would cross to 500 and 300, so both become its middle, 400.
        smokeLeft = minX0 + 500.0f;
        smokeRight = maxX1 - 500.0f;
        if (smokeLeft > smokeRight)
            smokeLeft = smokeRight = (smokeLeft + smokeRight) / 2.0f;
    }
    // With side trusses the rows keep the LX1 margin from both ends of the bounds. Otherwise they
    // start at 1000 and backY has no effect, since the rows are then told there is no end.
    const float frontY = bounds.fromSideTrusses ? lxMargin + bounds.minY : 1000.0f;
    const float backY = bounds.fromSideTrusses ? bounds.maxY - lxMargin : frontY;

    for (auto& [position, group] : groups) {
        if (group.empty())
            continue;
        if (IsLxSidesName(position)) {
            PlaceFixturesOnTwoSides(SymmetricTypeOrder(group), bounds.minX, bounds.maxX, frontY, backY,
                                    bounds.fromSideTrusses, bounds.fromSideTrusses ? bounds.z : 1000.0f);
            continue;
        }
        // On a pipe the category makes no difference: smoke is not split off, and PlaceAtPoint
        // puts every fixture at the bare coordinates.
        if (state.pipePositions.count(position)) {
            PlaceFixturesAlongPosition(state, position, group, PlaceAtPoint);
            continue;
        }
        std::vector<Fixture*> smoke, blinders, rest;
        for (Fixture* fixture : group)
            (IsSmoke(*fixture) ? smoke : IsBlinderOrStrobe(*fixture) ? blinders : rest).push_back(fixture);
        // Smoke leaves its position's height for z 0 and stands at the two sides.
        if (!smoke.empty())
            PlaceFixturesOnTwoSides(SymmetricTypeOrder(smoke), smokeLeft, smokeRight, frontY, backY,
                                    bounds.fromSideTrusses, 0.0f);
        PlaceFixturesAlongPosition(state, position, rest, PlaceFrontOrBack);
        PlaceFixturesAlongPosition(state, position, blinders, PlaceFrontTop);
    }
    AssignIds(state, fixtures);
}

}  // namespace rider
