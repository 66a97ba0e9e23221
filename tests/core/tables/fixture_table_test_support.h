#pragma once
// A scene, a recording adapter and rows formatted from the scene as the
// fixtures table shows them, for the edit service without any window.

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/scene/euler_angles.h"
#include "core/tables/fixture_table_edit.h"

namespace tabletest {

class RecordingAdapter : public FixtureTableEditService::ISceneAdapter {
public:
    MvrScene scene;
    std::vector<std::string> undoSteps;
    int distance = 0;
    int weight = 0;
    void PushUndoState(const std::string& action) override { undoSteps.push_back(action); }
    MvrScene& GetScene() override { return scene; }
    int GetDistanceUnitSystem() override { return distance; }
    int GetWeightUnitSystem() override { return weight; }
};

// The rows of a scene in table order, with cells a test may retype.
class SceneRows : public FixtureTableEditService::IRowSource {
public:
    std::vector<FixtureRowTexts> shown;
    std::vector<std::array<std::string, fixture_table::kColumnCount>> cells;
    std::vector<std::string> uuids;
    std::vector<std::string> paths;

    void Fill(const MvrScene& scene, UnitSystem distance, UnitSystem weight) {
        std::vector<const Fixture*> fixtures;
        for (const auto& entry : scene.fixtures) fixtures.push_back(&entry.second);
        std::sort(fixtures.begin(), fixtures.end(), [](const Fixture* a, const Fixture* b) {
            if (FixtureRowLess(*a, *b)) return true;
            if (FixtureRowLess(*b, *a)) return false;
            return a->uuid < b->uuid;
        });
        shown.clear();
        cells.clear();
        uuids.clear();
        paths.clear();
        for (const Fixture* fixture : fixtures) {
            shown.push_back(FormatFixtureRow(*fixture, scene.basePath, distance, weight,
                                             [](const std::string&, const std::string&) { return -1; }));
            cells.push_back(shown.back().cells);
            uuids.push_back(fixture->uuid);
            paths.push_back(shown.back().gdtfPath);
        }
    }
    size_t RowOf(const std::string& uuid) const {
        return static_cast<size_t>(std::find(uuids.begin(), uuids.end(), uuid) - uuids.begin());
    }
    void Type(const std::string& uuid, int column, const std::string& text) { cells[RowOf(uuid)][column] = text; }

    size_t RowCount() const override { return cells.size(); }
    std::string CellText(size_t row, int column) const override { return cells[row][column]; }
    const FixtureRowTexts* ShownRow(size_t row) const override { return row < shown.size() ? &shown[row] : nullptr; }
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
    Fixture b = MakeFixture("B", "D\xC3\xA9" "cor \xC3\x9Cnit", 2);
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
