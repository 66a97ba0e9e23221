#pragma once
// Hoists for the hoist rules and the hoist table: a support maker, a
// temporary library whose dummy_profiles.json holds the given profiles, and
// rows formatted from a scene as the hoist table shows them.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config/project_utils.h"
#include "core/dictionaries/dummy_hoist_profiles.h"
#include "core/tables/hoist_table_edit.h"
#include "test_support.h"
#include "tests/core/tables/fixture_table_test_support.h"

namespace hoisttest {

inline Support MakeSupport(const std::string& uuid, const std::string& name, const std::string& position = "",
                           const std::string& layer = "") {
    Support support;
    support.uuid = uuid;
    support.name = name;
    support.positionName = position;
    support.layer = layer;
    return support;
}

// An installed library with hoists/dummy_profiles.json for the test's life.
class ScopedProfiles {
public:
    explicit ScopedProfiles(const std::string& json) {
        std::filesystem::create_directories(dir_.path() / "installed/bin");
        std::filesystem::create_directories(dir_.path() / "installed/library/hoists");
        testsupport::WriteFileBytes(dir_.path() / "installed/library/hoists/dummy_profiles.json", json);
        ProjectUtils::SetExecutableDirForTesting(dir_.path() / "installed/bin");
    }
    ~ScopedProfiles() { ProjectUtils::SetExecutableDirForTesting({}); }

private:
    testsupport::TempDir dir_;
    testsupport::ScopedEnv library_{"CORVALUME_LIBRARY_PATH", std::nullopt};
};

// One 500 kg preset ("P500") and one of 453.592 kg ("P1000LB").
inline const char* kTwoPresets = R"([
  {"id": "p500", "displayName": "P500", "motorName": "Hoist 500", "motorManufacturer": "Maker",
   "motorModel": "M500", "capacityKg": 500, "weightKg": 36.5, "hoistFunction": "Lighting"},
  {"id": "p1000lb", "displayName": "P1000LB", "motorName": "Hoist 1000 lb", "capacityKg": 453.592,
   "weightKg": 20.123, "hoistFunction": "Audio"}
])";

// The rows of a scene in table order, with cells a test may retype.
class SceneRows : public tabletest::TypedRows<core::HoistTableRow, hoist_table::kColumnCount> {
public:
    void Fill(MvrScene& scene, UnitSystem distance, UnitSystem weight) {
        std::vector<Support*> supports;
        for (auto& entry : scene.supports)
            supports.push_back(&entry.second);
        std::sort(supports.begin(), supports.end(), [](const Support* a, const Support* b) {
            if (HoistRowLess(*a, *b))
                return true;
            if (HoistRowLess(*b, *a))
                return false;
            return a->uuid < b->uuid;
        });
        lines.clear();
        const auto profiles = LoadDummyHoistProfiles();
        int id = 1;
        for (Support* support : supports) {
            NormalizeSupportSources(*support);
            Add({support->uuid, FormatHoistRow(scene, *support, id++, distance, weight, profiles)});
        }
    }
};

}  // namespace hoisttest
