#pragma once
// The rows of the fixtures table as texts, without any window: the twenty
// columns, the one formatter that both filling the table and writing it back
// use, the row order and the note of a fallback category.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/units.h"
#include "core/scene/dmx_address.h"
#include "core/scene/scene_types.h"
#include "core/tables/table_row_source.h"

namespace fixture_table {

enum Column : int {
    kFixtureId = 0,
    kName = 1,
    kType = 2,
    kLayer = 3,
    kHangPos = 4,
    kUniverse = 5,
    kChannel = 6,
    kMode = 7,
    kChannelCount = 8,
    kModelFile = 9,
    kPosX = 10,
    kPosY = 11,
    kPosZ = 12,
    kRoll = 13,
    kPitch = 14,
    kYaw = 15,
    kPower = 16,
    kWeight = 17,
    kCategory = 18,
    kColor = 19,
};
inline constexpr int kColumnCount = 20;

// Columns the table holds as integers; all others hold texts.
bool IsIntegerColumn(int column);
// Columns whose cells are numbers (ids, address, channel count, positions,
// angles, power, weight): the table sorts them by value.
inline bool SortsAsNumber(int column) {
    return IsIntegerColumn(column) || column == kChannelCount || (column >= kPosX && column <= kWeight);
}

}  // namespace fixture_table

// "°" in UTF-8.
inline constexpr const char* kDegreeSignUtf8 = "\xC2\xB0";

// The twenty headers in order ("Fixture ID", "Name", ..., "Color"); the
// position and weight headers carry no unit here.
std::vector<std::string> BuildFixtureColumnNames();

// The headers with the unit-aware ones rewritten: "Pos X (m)" ... and
// "Weight (kg)", or feet and pounds.
std::vector<std::string> BuildFixtureColumnNames(UnitSystem distance, UnitSystem weight);

// What one row shows: the texts of all twenty cells (integer cells as
// decimal texts, the colour cell as its colour text) and the full path of
// the fixture's GDTF file as the row keeps it.
struct FixtureRowTexts {
    std::array<std::string, fixture_table::kColumnCount> cells;
    std::string gdtfPath;
    // The integer cells as numbers.
    long fixtureId = 0;
    long universe = 0;
    long channel = 0;
};

namespace core {

// One row of the fixtures table: the fixture, what its row showed when it
// was filled, the GDTF file it names now (a file picked since differs from
// the one it showed) and whether its category was chosen by hand since the
// last write-back.
struct FixtureTableRow : TableRowBase {
    FixtureRowTexts shown;
    std::string gdtfPath;
    bool categoryByHand = false;

    FixtureTableRow() = default;
    FixtureTableRow(std::string uuid, FixtureRowTexts texts)
        : TableRowBase{std::move(uuid)}, shown(std::move(texts)), gdtfPath(shown.gdtfPath) {}
    // After a write-back the row shows the file it names, and no category
    // counts as chosen by hand.
    void WrittenBack() {
        shown.gdtfPath = gdtfPath;
        categoryByHand = false;
    }
};

}  // namespace core

// The footprint of a GDTF file's mode, negative when unknown.
using ChannelCountLookup = std::function<int(const std::string& gdtfPath, const std::string& mode)>;

// The display form of a fixture: type falling back to the file name, "No
// Layer" shown empty, positions and weight in the unit systems, angles with
// one decimal and "°", power with one decimal. Without a lookup the channel
// count comes from the GDTF cache.
FixtureRowTexts FormatFixtureRow(const Fixture& fixture, const std::string& basePath, UnitSystem distance,
                                 UnitSystem weight, const ChannelCountLookup& channelCount = {});

// The angle cell text: "%.1f" of the degrees and "°" ("-0.0" shown as "0.0").
std::string FormatAngleCell(float degrees);
// The same text written over `out` (its storage reused).
void FormatAngleCellInto(std::string& out, float degrees);

// The row's GDTF path: the GDTF reference joined to the base folder when there is one,
// the reference itself otherwise, empty without one.
std::string FixtureRowGdtfPath(const std::string& basePath, const std::string& gdtfSpec);

// A fixture's patch text as the table reads it (universe and channel):
// each part before and after the first "." its leading decimal integer, 0
// for a part without one; 0.0 for an empty text or one without ".".
core::dmx::Slot ParseDmxAddress(std::string_view text);

// Row order: fixture id, then GDTF spec (natural order), then DMX universe
// and channel.
bool FixtureRowLess(const Fixture& a, const Fixture& b);
// Puts the rows in that order, equal rows by UUID (each row read once).
void SortFixtureRows(std::vector<const Fixture*>& fixtures);

// The tooltip of a fallback category: empty unless the source is exactly
// "AutoFallback"; "Category auto-assigned by fallback: <reason>." or, without
// a reason, "Category auto-assigned by fallback.".
std::string FormatAutoCategoryNote(const Fixture& fixture);
