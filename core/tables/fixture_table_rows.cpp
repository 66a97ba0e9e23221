/*
 * Formats fixtures as table rows and puts those rows in order. FormatFixtureRow builds the texts
 * of one row from the fixture, its GDTF path and the unit systems, leaving a cell empty where
 * nothing is known. Sorting works on keys made from the fixtures themselves, not on the formatted
 * texts, so units and rounding do not affect the order. FixtureRowLess and SortFixtureRows share
 * one key comparison and therefore agree, except that the sort also breaks ties by UUID.
 */
#include "core/tables/fixture_table_rows.h"

#include <cstdio>
#include <filesystem>
#include <unordered_map>

#include "core/base/natural_order.h"
#include "core/base/path_utils.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/scene/dmx_address.h"
#include "core/scene/euler_angles.h"
#include "core/scene/fixture_type_name.h"
#include "core/scene/rigging.h"
#include "core/tables/table_write_back.h"

namespace fixture_table {

bool IsIntegerColumn(int column) { return column == kFixtureId || column == kUniverse || column == kChannel; }

}  // namespace fixture_table

// The order must match the Column enum, because headers and cells are addressed by the same index:
// "Pos X" is entry 10, as kPosX is.
std::vector<std::string> BuildFixtureColumnNames() {
    return {"Fixture ID", "Name",     "Type",       "Layer",       "Hang Pos", "Universe", "Channel",
            "Mode",       "Ch Count", "Model file", "Pos X",       "Pos Y",    "Pos Z",    "Roll (X)",
            "Pitch (Y)",  "Yaw (Z)",  "Power (W)",  "Weight (kg)", "Category", "Color"};
}

std::vector<std::string> BuildFixtureColumnNames(UnitSystem distance, UnitSystem weight) {
    std::vector<std::string> names = BuildFixtureColumnNames();
    const std::string length = LengthUnitLabel(distance);
    names[fixture_table::kPosX] = LabelWithUnit("Pos X", length);
    names[fixture_table::kPosY] = LabelWithUnit("Pos Y", length);
    names[fixture_table::kPosZ] = LabelWithUnit("Pos Z", length);
    names[fixture_table::kWeight] = LabelWithUnit("Weight", WeightUnitLabel(weight));
    return names;
}

void FormatAngleCellInto(std::string& out, float degrees) {
    FormatFixedInto(out, degrees, 1);
    // An unturned axis reads as -0 (atan2 of -0): shown as 0.0.
    if (out == "-0.0")
        out.erase(0, 1);
    out += kDegreeSignUtf8;
}

std::string FormatAngleCell(float degrees) {
    std::string text;
    FormatAngleCellInto(text, degrees);
    return text;
}

std::string FixtureRowGdtfPath(const std::string& basePath, const std::string& gdtfSpec) {
    if (gdtfSpec.empty()) {
        return {};
    }
    if (basePath.empty()) {
        return gdtfSpec;
    }
    // With std::filesystem's join, an absolute GDTF reference replaces the base folder instead of
    // being appended to it.
    return PathToUtf8String(PathFromUtf8(basePath) / PathFromUtf8(gdtfSpec));
}

namespace {

struct FileNames {
    std::string name;
};

// Shows use few GDTF files: their names are worked out once per file.
const FileNames& FileNamesOf(const std::string& path) {
    // Each thread has its own cache, so no lock is needed.
    thread_local std::unordered_map<std::string, FileNames> cache;
    if (auto it = cache.find(path); it != cache.end()) {
        return it->second;
    }
    // Clearing bounds the memory but ends every reference handed out before. A caller must copy
    // the name before the next lookup, as FormatFixtureRow does.
    if (cache.size() > 4096) {
        cache.clear();
    }
    const std::filesystem::path file = PathFromUtf8(path);
    return cache.emplace(path, FileNames{PathToUtf8String(file.filename())}).first->second;
}

}  // namespace

FixtureRowTexts FormatFixtureRow(const Fixture& fixture, const std::string& basePath, UnitSystem distance,
                                 UnitSystem weight, const ChannelCountLookup& channelCount) {
    using namespace fixture_table;
    FixtureRowTexts row;
    auto& c = row.cells;
    row.gdtfPath = FixtureRowGdtfPath(basePath, fixture.gdtfSpec);
    // Static, so that `file` can refer to an empty name when the fixture has no GDTF path.
    static const FileNames kNone;
    const FileNames& file = row.gdtfPath.empty() ? kNone : FileNamesOf(row.gdtfPath);

    row.fixtureId = fixture.fixtureId;
    c[kFixtureId] = std::to_string(row.fixtureId);
    c[kName] = fixture.name;
    // A fixture whose GDTF is missing is named by its file, as the summary
    // counts it.
    c[kType] = FixtureShownTypeName(fixture);
    c[kLayer] = fixture.layer == "No Layer" ? std::string() : fixture.layer;
    c[kHangPos] = ShownPositionName(fixture.position, fixture.positionName);
    // Without an address both numbers keep their 0, and the cells read "0" and "0" instead of
    // being empty.
    if (!fixture.address.empty()) {
        const core::dmx::Slot slot = ParseDmxAddress(fixture.address);
        row.universe = slot.universe;
        row.channel = slot.address;
    }
    c[kUniverse] = std::to_string(row.universe);
    c[kChannel] = std::to_string(row.channel);
    c[kMode] = fixture.gdtfMode;
    // No path means no lookup at all. A negative count leaves the cell empty, while a count of 0
    // is shown as "0".
    const int count = row.gdtfPath.empty() ? -1
                      : channelCount       ? channelCount(row.gdtfPath, fixture.gdtfMode)
                                           : GetGdtfModeChannelCount(row.gdtfPath, fixture.gdtfMode);
    if (count >= 0) {
        c[kChannelCount] = std::to_string(count);
    }
    c[kModelFile] = file.name;
    const Matrix& m = fixture.transform;
    c[kPosX] = FormatLength(m.o[0], distance, UnitPrecision::Standard);
    c[kPosY] = FormatLength(m.o[1], distance, UnitPrecision::Standard);
    c[kPosZ] = FormatLength(m.o[2], distance, UnitPrecision::Standard);
    // The three angles are derived from the placement matrix together, so the angle cells are a
    // reading of the matrix and not stored values.
    const EulerDegrees angles = PlacementEulerDegrees(m);
    c[kRoll] = FormatAngleCell(angles.roll);
    c[kPitch] = FormatAngleCell(angles.pitch);
    c[kYaw] = FormatAngleCell(angles.yaw);
    c[kPower] = FormatFixed(fixture.powerConsumptionW, 1);
    c[kWeight] = FormatWeight(fixture.weightKg, weight, UnitPrecision::Standard);
    c[kCategory] = fixture.category;
    c[kColor] = fixture.color;
    return row;
}

namespace {

// What the row order looks at, parsed once per fixture so that comparing two keys parses no text
// again.
struct FixtureOrderKey {
    long long fixtureId = 0;
    NaturalKey spec;
    core::dmx::Slot slot;
};

FixtureOrderKey MakeFixtureOrderKey(const Fixture& fixture) {
    return {fixture.fixtureId, MakeNaturalKey(fixture.gdtfSpec), ParseDmxAddress(fixture.address)};
}

// Three-way comparison where the first difference decides. Universe and address compare as
// numbers: with equal id and spec, 1.3 comes before 1.20, and 1.200 before 2.5.
int CompareFixtureOrderKeys(const FixtureOrderKey& a, const FixtureOrderKey& b) {
    if (a.fixtureId != b.fixtureId) {
        return a.fixtureId < b.fixtureId ? -1 : 1;
    }
    if (const int spec = CompareNaturalKeys(a.spec, b.spec); spec != 0) {
        return spec;
    }
    if (a.slot.universe != b.slot.universe) {
        return a.slot.universe < b.slot.universe ? -1 : 1;
    }
    if (a.slot.address != b.slot.address) {
        return a.slot.address < b.slot.address ? -1 : 1;
    }
    return 0;
}

}  // namespace

core::dmx::Slot ParseDmxAddress(std::string_view text) { return core::dmx::Read(text, core::dmx::Form::Table); }

// Builds both keys on every call; for a whole list SortFixtureRows avoids that. Fixtures with
// equal keys are not less in either direction.
bool FixtureRowLess(const Fixture& a, const Fixture& b) {
    return CompareFixtureOrderKeys(MakeFixtureOrderKey(a), MakeFixtureOrderKey(b)) < 0;
}

void SortFixtureRows(std::vector<const Fixture*>& fixtures) {
    struct Keyed {
        FixtureOrderKey key;
        // A view into the fixture's own UUID string, so the fixtures must stay alive and unchanged
        // while the sort runs.
        std::string_view uuid;
    };
    SortByKeys(
        fixtures,
        [](const Fixture* f) {
            return Keyed{MakeFixtureOrderKey(*f), f->uuid};
        },
        [](const Keyed& a, const Keyed& b) {
            const int order = CompareFixtureOrderKeys(a.key, b.key);
            // The UUID decides between equal keys, so such rows get the same order whatever order
            // they came in.
            return order != 0 ? order < 0 : a.uuid < b.uuid;
        });
}

std::string FormatAutoCategoryNote(const Fixture& fixture) {
    if (fixture.categorySource != "AutoFallback") {
        return {};
    }
    if (fixture.categoryReason.empty()) {
        return "Category auto-assigned by fallback.";
    }
    return "Category auto-assigned by fallback: " + fixture.categoryReason + ".";
}
