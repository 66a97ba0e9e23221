/*
 * Parses typed cells and carries them into placements, lengths, weights and hanging-position
 * records. Parsed numbers are compared with the stored ones under a tolerance, because a shown
 * text is rounded and retyping it must not replace the exact value. ApplyTypedPlacement treats
 * offset and rotation separately and writes only the half that changed. ResolveTypedPositionRecord
 * looks across the whole scene and depends on the items' new names being stored beforehand.
 */
#include "core/tables/table_write_back.h"

#include "core/base/uuid_utils.h"
#include "core/scene/euler_angles.h"
#include "core/tables/fixture_table_rows.h"

std::string WithoutDegreeSigns(std::string text) {
    const std::string degree = kDegreeSignUtf8;
    for (size_t at = text.find(degree); at != std::string::npos; at = text.find(degree, at)) {
        text.erase(at, degree.size());
    }
    return text;
}

std::optional<double> ParseAngleCell(const std::string& text) { return ParseDecimal(WithoutDegreeSigns(text)); }

PlacementWriteBack ApplyTypedPlacement(Matrix& placement,
                                       const std::array<const std::optional<std::string>*, 3>& position,
                                       const std::array<const std::optional<std::string>*, 3>& angles,
                                       UnitSystem distance) {
    PlacementWriteBack result;
    // Starts from the stored offset, so an axis without a usable typed value is written back
    // unchanged when another axis moves.
    std::array<double, 3> offset{placement.o[0], placement.o[1], placement.o[2]};
    for (int axis = 0; axis < 3; ++axis) {
        const std::optional<std::string>* text = position[axis];
        // A null pointer means the caller passed no such cell, an empty optional that the cell was
        // not typed.
        if (!text || !*text)
            continue;
        if (const auto mm = ParseLength(**text, distance)) {
            if (!NearlyEqual(*mm, offset[axis], kWriteBackPositionToleranceMm)) {
                offset[axis] = *mm;
                result.moved = true;
            }
        }
    }
    EulerDegrees euler = PlacementEulerDegrees(placement);
    // The slots follow the order of `angles`, so one index serves both the typed cell and the
    // angle it replaces.
    float* slots[3] = {&euler.roll, &euler.pitch, &euler.yaw};
    for (int axis = 0; axis < 3; ++axis) {
        const std::optional<std::string>* text = angles[axis];
        if (!text || !*text)
            continue;
        if (const auto degrees = ParseAngleCell(**text)) {
            // A stored 45.04 is shown as 45.0; typing 45.0 again differs by only 0.04 and keeps
            // 45.04.
            if (!NearlyEqual(*degrees, *slots[axis], kWriteBackAngleToleranceDeg)) {
                *slots[axis] = static_cast<float>(*degrees);
                result.turned = true;
            }
        }
    }
    if (result.moved) {
        for (int axis = 0; axis < 3; ++axis)
            placement.o[axis] = static_cast<float>(offset[axis]);
    }
    // Rebuilding from Euler angles can round the matrix, so a placement that only moved keeps its
    // rotation untouched.
    if (result.turned) {
        SetPlacementRotation(placement, euler);
    }
    return result;
}

std::optional<float> TypedLengthChange(const std::optional<std::string>& typed, float stored, UnitSystem distance) {
    if (!typed)
        return std::nullopt;
    const auto mm = ParseLength(*typed, distance);
    // Text that does not parse is treated like an untyped cell, so the caller keeps its stored
    // value.
    if (!mm || NearlyEqual(*mm, stored, kWriteBackPositionToleranceMm))
        return std::nullopt;
    return static_cast<float>(*mm);
}

std::optional<float> TypedWeightChange(const std::optional<std::string>& typed, float stored, UnitSystem weight) {
    if (!typed)
        return std::nullopt;
    const auto kg = ParseWeight(*typed, weight);
    if (!kg || NearlyEqual(*kg, stored, kWriteBackWeightToleranceKg))
        return std::nullopt;
    return static_cast<float>(*kg);
}

std::string FormatPlacementValueCell(bool isAngle, double value) {
    return isAngle ? FormatAngleCell(static_cast<float>(value)) : FormatFixed(value, 3);
}

void ResolveTypedPositionRecord(MvrScene& scene, const std::string& itemUuid, std::string& position,
                                const std::string& name) {
    const auto record = scene.positions.find(position);
    // Besides items without a record, this ends the later calls of a group renamed together, once
    // the first call has renamed their shared record.
    if (position.empty() || (record != scene.positions.end() && record->second == name)) {
        return;
    }
    if (name.empty()) {
        // Only this item's link is dropped; the record stays in the scene for others.
        position.clear();
        return;
    }
    bool everyItemRenamed = true;
    // A generic lambda, since the three maps hold different item types. The item itself is left
    // out and judged by `name`.
    auto check = [&](const auto& items) {
        for (const auto& [uuid, item] : items) {
            if (uuid != itemUuid && item.position == position && item.positionName != name) {
                everyItemRenamed = false;
            }
        }
    };
    check(scene.fixtures);
    check(scene.trusses);
    check(scene.supports);
    if (everyItemRenamed) {
        // With three trusses on a record "Front", renaming all to "Back" ends here; renaming just
        // one goes on to find or create a "Back" record. The index operator also adds a record
        // when `position` had none.
        scene.positions[position] = name;
        return;
    }
    const std::string* first = nullptr;
    // Scans all records for the smallest matching UUID, so the choice among records of equal name
    // does not depend on the map's order.
    for (const auto& [uuid, recordName] : scene.positions) {
        if (recordName == name && (!first || uuid < *first)) {
            first = &uuid;
        }
    }
    if (first) {
        position = *first;
        return;
    }
    std::string uuid = GenerateRandomUuid();
    // A UUID already in use must be replaced, because emplace would leave the existing record as
    // it is and the item would join the wrong position.
    while (scene.positions.count(uuid)) {
        uuid = GenerateRandomUuid();
    }
    scene.positions.emplace(uuid, name);
    position = uuid;
}
