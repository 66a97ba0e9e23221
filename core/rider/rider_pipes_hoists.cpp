/*
 * Lengths, counts and position names become pipes and hoists in the scene here. The layout
 * functions work out coordinates; a pipe is then stored by PlaceDefaultPipeRun and a hoist by
 * AddRiderHoist, which both ask state.MayCreate first and put the new item on its import layer.
 * The hoist layouts read the spans and side records of the same state, so these must be filled
 * before hoists are laid out.
 */
#include "core/rider/rider_pipes_hoists.h"

#include <algorithm>
#include <cmath>

#include "core/base/uuid_utils.h"
#include "core/config/config_manager.h"
#include "core/rider/rider_import_state.h"
#include "core/rider/rider_position_geometry.h"
#include "core/rider/rider_position_names.h"
#include "core/scene/scene_types.h"

namespace rider {
namespace {}  // namespace

// A given x is the pipe's left end, not its middle. Each missing coordinate falls back on its own:
// without x, a 6000 mm pipe runs from -3000 to 3000.
void PlaceDefaultPipeRun(RiderImportState& state, float lengthMm, float diameterMm, float scaleDivisor,
                         const std::string& position, const std::optional<PositionCoordinates>& coordinates) {
    if (!state.MayCreate())
        return;
    const float xStart = coordinates && coordinates->hasX ? coordinates->x : -lengthMm / 2.0f;
    const float y = coordinates && coordinates->hasY ? coordinates->y : ImportPositionDepth(state, position);
    const float z = coordinates && coordinates->hasZ ? coordinates->z : ImportPositionHeight(state, position);
    const float s = diameterMm / scaleDivisor;
    SceneObject object;
    object.uuid = GenerateRandomUuid();
    object.name = "PIPE " + position;
    object.layer = (state.layerByType ? "obj " : "pos ") + position;
    // The cylinder's own z axis laid along the stage's x.
    object.transform.u = {0.0f, 0.0f, -1.0f};
    object.transform.v = {0.0f, 1.0f, 0.0f};
    object.transform.w = {1.0f, 0.0f, 0.0f};
    // The origin is the middle of the run, while xStart stays its left end: a start of 1000 and a
    // length of 6000 give 4000.
    object.transform.o = {xStart + lengthMm / 2.0f, y, z};
    SceneObjectGeometry geometry;
    geometry.fileName = "primitive:cylinder";
    geometry.transform.u = {s, 0.0f, 0.0f};
    geometry.transform.v = {0.0f, s, 0.0f};
    geometry.transform.w = {0.0f, 0.0f, lengthMm / scaleDivisor};
    object.geometries.push_back(geometry);
    const std::string uuid = object.uuid;
    const std::string layer = object.layer;
    state.scene.sceneObjects.emplace(uuid, std::move(object));
    AssignItemToImportLayer(state, layer, uuid);
    // SpansFromPipes later merges this extent into the position's span, and the name in
    // pipePositions makes fixtures hang at the pipe itself instead of before or behind it.
    state.pipeSpans.push_back({position, xStart, xStart + lengthMm, y, z});
    state.pipePositions.insert(position);
}

void PlacePipeRun(RiderImportState& state, float lengthMm, const std::string& position,
                  const std::optional<PositionCoordinates>& coordinates) {
    PlaceDefaultPipeRun(state, lengthMm, 50.0f, 1000.0f, position, coordinates);
}

std::string PositionHoistFunction(const std::string& position) {
    const std::string name = NormalizePositionName(position);
    if (name == "PA" || name == "P.A." || name == "SIDEFILL" || name == "OUTFILL")
        return "Audio";
    if (name == "SCREEN" || name == "LEDSCREEN" || name == "VIDEO")
        return "Video";
    return "Lighting";
}

std::string HoistFunctionLayerColor(const std::string& function) {
    const std::string name = NormalizeHoistFunction(function);
    if (name == "Audio")
        return "#FF0000";
    if (name == "Video")
        return "#00FF00";
    if (name == "Scenic")
        return "#0000FF";
    if (name == "Extra")
        return "#8F00FF";
    if (name == "Other")
        return "#C7A3C7";
    return "#FF00FF";
}

// Rounds to the nearest profile, upwards at the halfway marks 750 and 1500: 749 kg gets the 500 kg
// one, 1250 kg the 1000 kg one. Above 2000 kg the largest profile remains, and capacityKg still
// holds the real figure.
std::string DummyProfileForCapacity(float capacityKg) {
    if (capacityKg >= 1500.0f)
        return "dummy_standard_2000kg";
    if (capacityKg >= 750.0f)
        return "dummy_standard_1000kg";
    return "dummy_standard_500kg";
}

// A hoist refused by MayCreate is dropped without a sign to the caller, so the layout loops simply
// run on.
void AddRiderHoist(RiderImportState& state, float x, float y, float z, float capacityKg, const std::string& position,
                   const std::string& function) {
    if (!state.MayCreate())
        return;
    const std::string normalized = NormalizeHoistFunction(function);
    Support hoist;
    hoist.uuid = GenerateRandomUuid();
    hoist.name = "HOIST";
    hoist.motorName = "HOIST";
    hoist.function = normalized;
    hoist.hoistFunction = normalized;
    hoist.position = position;
    hoist.positionName = position;
    hoist.capacityKg = capacityKg;
    hoist.dummyProfileId = DummyProfileForCapacity(capacityKg);
    hoist.motorNameSource = "Manual";
    hoist.motorManufacturerSource = "Manual";
    hoist.motorModelSource = "Manual";
    hoist.capacitySource = "Manual";
    hoist.weightSource = "Manual";
    hoist.functionSource = "Manual";
    hoist.layer = "rig " + normalized;
    hoist.transform.o = {x, y, z};
    const std::string uuid = hoist.uuid;
    const std::string layer = hoist.layer;
    state.scene.supports.emplace(uuid, std::move(hoist));
    state.newHoistUuids.push_back(uuid);
    AssignItemToImportLayer(state, layer, uuid, HoistFunctionLayerColor(normalized));
}

// With two or more hoists the first and last stand on the inset ends: a span from -5000 to 5000,
// inset 1000 and three hoists give -4000, 0 and 4000. A single hoist stands at the left inset end,
// not in the middle.
void PlaceHoistsAlongPosition(RiderImportState& state, const std::string& position, int count, float capacityKg,
                              float inset, const std::string& function) {
    if (count < 1)
        return;
    float a, b, y, z;
    if (const PositionSpan* span = FindKnownSpan(state, position)) {
        a = span->x0 + inset;
        b = span->x1 - inset;
        y = span->y;
        z = span->z;
    } else {
        // The inset plays no part without a span: three hoists stand at -1000, 0 and 1000.
        a = -(count - 1) * 500.0f;
        b = (count - 1) * 500.0f;
        y = ImportPositionDepth(state, position);
        z = ImportPositionHeight(state, position);
    }
    // On a span shorter than two insets the ends cross: 0 to 1500 with inset 1000 gives 1000 and
    // 500. Swapped, the hoists spread between 500 and 1000.
    if (a > b)
        std::swap(a, b);
    const float step = count >= 2 ? (b - a) / static_cast<float>(count - 1) : 0.0f;
    for (int i = 0; i < count; ++i)
        AddRiderHoist(state, a + static_cast<float>(i) * step, y, z, capacityKg, position, function);
}

void PlaceSideHoistColumn(RiderImportState& state, const SideRun& run, int count, float x, float capacityKg,
                          const std::string& function, float inset) {
    if (count < 1)
        return;
    const SideBounds& bounds = state.sideBounds;
    float start, end, z;
    // A known run replaces the caller's x as well; otherwise the column uses the shared side
    // bounds.
    if (run.known) {
        x = run.x;
        start = run.yMin;
        end = run.yMax;
        z = run.z;
    } else {
        start = bounds.minY;
        end = bounds.maxY;
        z = bounds.fromSideTrusses ? bounds.z : ImportPositionHeight(state, "LX SIDES");
    }
    // The inset must point inwards even when the run's end lies below its start.
    const float dir = end >= start ? 1.0f : -1.0f;
    float a = start + dir * inset;
    float b = end - dir * inset;
    // On a run too short for both insets all hoists meet in its middle: 0 to 1500 with inset 1000
    // gives 750. PlaceHoistsAlongPosition swaps the ends instead.
    if ((dir > 0.0f && a > b) || (dir < 0.0f && b > a))
        a = b = (start + end) / 2.0f;
    const float step = count >= 2 ? (b - a) / static_cast<float>(count - 1) : 0.0f;
    for (int i = 0; i < count; ++i)
        AddRiderHoist(state, x, a + static_cast<float>(i) * step, z, capacityKg, "LX SIDES", function);
}

void PlaceLxSidesHoists(RiderImportState& state, int count, float capacityKg, const std::string& function) {
    if (count < 1)
        return;
    // The records are copied: hoists added on the way never change them.
    const SideRun left = state.leftSide;
    const SideRun right = state.rightSide;
    PlaceSideHoistColumn(state, left, (count + 1) / 2, state.sideBounds.minX, capacityKg, function, 1000.0f);
    PlaceSideHoistColumn(state, right, count / 2, state.sideBounds.maxX, capacityKg, function, 1000.0f);
}

void PlaceHoistGrid(RiderImportState& state, int count, float xStart, int direction, float y0, float z,
                    float capacityKg, const std::string& position, const std::string& function) {
    if (count < 1)
        return;
    // A near-square grid with columns along y and rows along x: five hoists give three columns, so
    // a row of three and a row of two. One or two hoists stay in one row.
    const int cols = count <= 2 ? count : static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    for (int i = 0; i < count; ++i) {
        const int r = i / cols;
        const int c = i % cols;
        const float x = xStart + static_cast<float>(r * direction) * 1000.0f;
        // Centred on y0 by the full column count, so three columns lie at -1000, 0 and 1000 from
        // it; a shorter last row fills from the first column and is not centred again.
        const float y = cols == 1 ? y0 : y0 + (static_cast<float>(c) - (cols - 1) * 0.5f) * 1000.0f;
        AddRiderHoist(state, x, y, z, capacityKg, position, function);
    }
}

void PlaceHoistsBesideLx1(RiderImportState& state, const std::string& position, int count, float capacityKg,
                          bool sidefill, const std::string& function) {
    if (count < 1)
        return;
    float x0 = -3000.0f, x1 = 3000.0f, y, z;
    if (const PositionSpan* span = FindKnownSpan(state, "LX1")) {
        x0 = span->x0;
        x1 = span->x1;
        y = span->y;
        z = span->z;
    } else {
        y = ImportPositionDepth(state, "LX1");
        z = ImportPositionHeight(state, "LX1");
    }
    if (sidefill)
        y += 2000.0f;
    // Each grid starts 1000 mm outside the span and grows away from it; the odd hoist goes left,
    // so five split into three and two.
    PlaceHoistGrid(state, (count + 1) / 2, x0 - 1000.0f, -1, y, z, capacityKg, position, function);
    PlaceHoistGrid(state, count / 2, x1 + 1000.0f, 1, y, z, capacityKg, position, function);
}

}  // namespace rider
