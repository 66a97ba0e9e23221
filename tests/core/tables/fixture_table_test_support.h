#pragma once
// A scene, a recording adapter and rows formatted from the scene as the
// fixtures table shows them, for the edit service without any window.

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/scene/euler_angles.h"
#include "core/tables/fixture_table_edit.h"
#include "core/tables/table_row_source.h"

namespace tabletest {

class RecordingAdapter : public FixtureTableEditService::ISceneAdapter {
public:
    MvrScene scene;
    std::vector<std::string> undoSteps;
    int distance = 0;
    int weight = 0;
    // Takes the fixtures dictionary's category writes; without one they go
    // to the dictionary.
    std::function<void(const std::string& type, const std::string& spec, const std::string& category)> categoryWriter;
    void PushUndoState(const std::string& action) override { undoSteps.push_back(action); }
    MvrScene& GetScene() override { return scene; }
    int GetDistanceUnitSystem() override { return distance; }
    int GetWeightUnitSystem() override { return weight; }
    void RecordFixtureCategory(const std::string& type, const std::string& spec, const std::string& category) override {
        if (categoryWriter) {
            categoryWriter(type, spec, category);
        } else {
            ISceneAdapter::RecordFixtureCategory(type, spec, category);
        }
    }
};

// The rows of a table as the write-back reads them: one record per row and
// the cells a test may retype, together in one line per row.
template <class Row, int N>
class TypedRows : public TableRowSource<Row> {
public:
    struct Line {
        Row record;
        std::array<std::string, N> cells;
    };
    std::vector<Line> lines;

    size_t RowOf(const std::string& uuid) const {
        for (size_t row = 0; row < lines.size(); ++row) {
            if (lines[row].record.uuid == uuid)
                return row;
        }
        return lines.size();
    }
    Row& Record(const std::string& uuid) { return lines[RowOf(uuid)].record; }
    void Type(const std::string& uuid, int column, const std::string& text) { lines[RowOf(uuid)].cells[column] = text; }
    const std::string& Cell(const std::string& uuid, int column) const { return lines[RowOf(uuid)].cells[column]; }
    // The UUIDs in row order.
    std::vector<std::string> Uuids() const {
        std::vector<std::string> uuids;
        for (const Line& line : lines)
            uuids.push_back(line.record.uuid);
        return uuids;
    }
    // A row as it was filled: its cells show what it showed.
    void Add(Row record) {
        std::array<std::string, N> cells = record.shown.cells;
        lines.push_back({std::move(record), std::move(cells)});
    }

    size_t RowCount() const override { return lines.size(); }
    const Row& RowAt(size_t row) const override { return lines[row].record; }
    std::string CellText(size_t row, int column) const override { return lines[row].cells[column]; }
};

// The rows of a scene in table order, with cells a test may retype.
class SceneRows : public TypedRows<core::FixtureTableRow, fixture_table::kColumnCount> {
public:
    void Fill(const MvrScene& scene, UnitSystem distance, UnitSystem weight) {
        std::vector<const Fixture*> fixtures;
        for (const auto& entry : scene.fixtures)
            fixtures.push_back(&entry.second);
        std::sort(fixtures.begin(), fixtures.end(), [](const Fixture* a, const Fixture* b) {
            if (FixtureRowLess(*a, *b))
                return true;
            if (FixtureRowLess(*b, *a))
                return false;
            return a->uuid < b->uuid;
        });
        lines.clear();
        for (const Fixture* fixture : fixtures) {
            Add({fixture->uuid, FormatFixtureRow(*fixture, scene.basePath, distance, weight,
                                                 [](const std::string&, const std::string&) { return -1; })});
        }
    }
};

inline Fixture MakeFixture(const std::string& uuid, const std::string& name, int id) {
    Fixture fixture;
    fixture.uuid = uuid;
    fixture.name = name;
    fixture.fixtureId = id;
    return fixture;
}

// A scene whose display forms all differ from the stored values.
inline MvrScene RoundTripScene() {
    MvrScene scene;
    scene.basePath = "/projects/show";
    scene.positions["P1"] = "LX1";
    Fixture a = MakeFixture("A", "Spot 1", 1);
    a.gdtfSpec = "gdtf/Spot Type.gdtf";
    a.gdtfMode = "Mode 1";
    a.weightKg = 12.345f;
    a.powerConsumptionW = 575.25f;
    a.transform = MatrixFromEulerDegrees(33.33f, 0.0f, 0.0f);
    a.transform.o = {1234.5f, -77.7f, 8000.0f};
    a.address = "1.1";
    a.layer = "No Layer";
    a.position = "P1";
    a.positionName = "LX1";
    a.category = "Spot";
    a.categorySource = "AutoFallback";
    a.categoryReason = "by name";
    a.color = "#FF8000";
    Fixture b = MakeFixture("B",
                            "D\xC3\xA9"
                            "cor \xC3\x9Cnit",
                            2);
    b.transform = MatrixFromEulerDegrees(10.0f, 90.0f, 30.0f);
    b.transform.u = {b.transform.u[0] * 2, b.transform.u[1] * 2, b.transform.u[2] * 2};
    b.weightKg = 0.004f;
    b.category = "Odd words";
    Fixture c = MakeFixture("C", "Spot 2", 3);
    c.gdtfSpec = "Spot Type.gdtf";
    c.typeName = "";
    c.address = "2.7";
    scene.fixtures = {{"A", a}, {"B", b}, {"C", c}};
    return scene;
}

}  // namespace tabletest
