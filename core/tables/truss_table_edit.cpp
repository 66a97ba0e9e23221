/*
 * Carries edited table rows into the scene's trusses in three passes. The first builds an edited
 * copy per row, stores it if something differs, and collects typed hanging positions and new type
 * sizes. The second resolves the collected positions, the third hands the sizes to rows of the
 * same type. The passes share the result, whose changed flag also guards the single undo step, and
 * the list of trusses to report, which is logged at the end.
 */
#include "core/tables/truss_table_edit.h"

#include <unordered_map>
#include <unordered_set>

#include "core/console/console_sink.h"
#include "core/scene/rigging.h"
#include "core/tables/table_write_back.h"

using namespace truss_table;

namespace {

struct TypeSizes {
    float length = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float weight = 0.0f;
};

// Exact float comparison works here because the sizes are copied from one truss to another without
// conversion, so a truss that already took them compares equal.
bool DiffersFrom(const Truss& truss, const TypeSizes& sizes) {
    return truss.lengthMm != sizes.length || truss.widthMm != sizes.width || truss.heightMm != sizes.height ||
           truss.weightKg != sizes.weight;
}

// A path the row names that differs from the one it showed: a file picked
// in this edit.
const std::string* PickedPath(const std::string& names, const std::string& showed) {
    // The pointer refers to the row's own string. A path that was emptied counts as picked too,
    // since the pointer is then non-null and the truss's file is cleared.
    return names == showed ? nullptr : &names;
}

}  // namespace

core::TableWriteBackResult TrussTableEditService::ApplyRows(ISceneAdapter& adapter, const IRowSource& rows,
                                                            bool logToConsole) {
    core::TableWriteBackResult result;
    MvrScene& scene = adapter.GetScene();
    const UnitSystem distance = UnitSystemFromCode(adapter.GetDistanceUnitSystem());
    const UnitSystem weightUnits = UnitSystemFromCode(adapter.GetWeightUnitSystem());
    // Must run before a truss is modified, because the undo state has to hold the scene as it was.
    // Later calls find changed already set and push nothing.
    auto push = [&] {
        if (!result.changed)
            adapter.PushUndoState("edit truss");
        result.changed = true;
    };
    std::unordered_map<std::string, TypeSizes> typeSizes;
    std::unordered_set<std::string> written;
    std::vector<std::pair<std::string, std::string>> logged;  // name, uuid
    std::vector<std::string> renamedPositions;                // trusses whose Hang Pos was typed

    const size_t count = rows.RowCount();
    for (size_t row = 0; row < count; ++row) {
        const core::TrussTableRow& record = rows.RowAt(row);
        const auto found = scene.trusses.find(record.uuid);
        if (found == scene.trusses.end())
            continue;
        const std::string* model = PickedPath(record.modelPath, record.shown.modelPath);
        const std::string* symbol = PickedPath(record.symbolPath, record.shown.symbolPath);
        // Picked files are checked apart from the cells, so a row with a new path goes on even
        // when RowMayDiffer says no.
        if (!model && !symbol && !rows.RowMayDiffer(row))
            continue;

        const auto typed = TypedCells<kColumnCount>(rows, row);
        const Truss& old = found->second;
        // The edits go to a copy while old stays a reference to the scene's truss, so both can be
        // compared below and nothing is written for a row that turns out unchanged.
        Truss edited = old;
        if (typed[kName])
            edited.name = *typed[kName];
        if (typed[kLayer])
            edited.layer = *typed[kLayer];
        if (typed[kHangPos])
            edited.positionName = *typed[kHangPos];
        if (model)
            edited.modelFile = *model;
        if (symbol)
            edited.symbolFile = *symbol;
        const PlacementWriteBack placement = ApplyTypedPlacement(edited.transform, typed, kPosX, kRoll, distance);
        if (typed[kManufacturer])
            edited.manufacturer = *typed[kManufacturer];
        if (typed[kModel])
            edited.model = *typed[kModel];
        bool resized = false;
        // The field is passed as it stood before typing, so TypedLengthChange can tell a real
        // change from a text that reads back as the same length.
        auto takeLength = [&](int column, float& field) {
            if (const auto mm = TypedLengthChange(typed[column], field, distance)) {
                field = *mm;
                resized = true;
            }
        };
        takeLength(kLength, edited.lengthMm);
        takeLength(kWidth, edited.widthMm);
        takeLength(kHeight, edited.heightMm);
        const auto kg = TypedWeightChange(typed[kWeight], old.weightKg, weightUnits);
        if (kg) {
            edited.weightKg = *kg;
            resized = true;
        }
        const bool changed = edited.name != old.name || edited.layer != old.layer ||
                             edited.modelFile != old.modelFile || edited.symbolFile != old.symbolFile ||
                             edited.positionName != old.positionName || edited.manufacturer != old.manufacturer ||
                             edited.model != old.model || placement.Changed() || resized;
        if (!changed)
            continue;
        push();
        if (kg) {
            // The weight may leave one position and arrive at another when Hang Pos was typed in
            // the same row, so both names are reported. They coincide if it was not, and the set
            // keeps one.
            result.changedPositions.insert(PositionNameOrUnassigned(old.positionName));
            result.changedPositions.insert(PositionNameOrUnassigned(edited.positionName));
        }
        if (edited.positionName != old.positionName) {
            renamedPositions.push_back(record.uuid);
        }
        // The whole size set is stored, even if just one field was typed. If two rows of one type
        // are edited, say to lengths 2000 and 3000 in that order, the later one replaces the entry
        // and the last pass brings the first row to 3000 too. The key uses the edited names, so a
        // retyped model counts as its new type.
        if (resized && !edited.model.empty()) {
            typeSizes[TrussDimensionKey(edited.name, edited.manufacturer, edited.model)] =
                TypeSizes{edited.lengthMm, edited.widthMm, edited.heightMm, edited.weightKg};
        }
        // From here on old refers to the new values, so comparisons with the former state must
        // come before this line.
        found->second = std::move(edited);
        written.insert(record.uuid);
        logged.emplace_back(found->second.name, record.uuid);
    }

    // Positions after all rows, so trusses renamed together move together.
    for (const std::string& uuid : renamedPositions) {
        if (auto it = scene.trusses.find(uuid); it != scene.trusses.end()) {
            ResolveTypedPositionRecord(scene, uuid, it->second.position, it->second.positionName);
        }
    }

    // Trusses of a type whose sizes changed in this call take them.
    if (!typeSizes.empty()) {
        for (size_t row = 0; row < count; ++row) {
            const std::string& uuid = rows.RowAt(row).uuid;
            const auto found = scene.trusses.find(uuid);
            if (found == scene.trusses.end())
                continue;
            Truss& truss = found->second;
            // Trusses with an empty model find no entry, because the first pass stores none for
            // them.
            const auto sizes = typeSizes.find(TrussDimensionKey(truss.name, truss.manufacturer, truss.model));
            if (sizes == typeSizes.end() || !DiffersFrom(truss, sizes->second))
                continue;
            // An entry in typeSizes implies that push already ran, so this adds no second undo
            // step.
            push();
            if (truss.weightKg != sizes->second.weight) {
                result.changedPositions.insert(PositionNameOrUnassigned(truss.positionName));
            }
            truss.lengthMm = sizes->second.length;
            truss.widthMm = sizes->second.width;
            truss.heightMm = sizes->second.height;
            truss.weightKg = sizes->second.weight;
            result.propagatedRows.push_back(row);
            // A truss that the first pass wrote is already listed; the insert result keeps it from
            // being counted twice in the report.
            if (written.insert(uuid).second)
                logged.emplace_back(truss.name, uuid);
        }
    }

    LogTrussUpdates(logged, logToConsole);
    return result;
}

void LogTrussUpdates(const std::vector<std::pair<std::string, std::string>>& entries, bool log) {
    if (!log || entries.empty() || !console_sink::HasHandler()) {
        return;
    }
    if (entries.size() == 1) {
        console_sink::Append("Updated truss " + entries.front().first + " (UUID " + entries.front().second + ")");
    } else {
        console_sink::Append("Updated " + std::to_string(entries.size()) + " trusses");
    }
}
