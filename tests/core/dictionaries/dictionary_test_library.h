#pragma once
// A temporary library for the dictionary tests: an installed library (with
// empty base dictionaries) beside a stand-in executable folder, a writable
// library named by "CORVALUME_LIBRARY_PATH", and HOME and TMPDIR in private
// folders, so that settings and scratch folders stay inside the test.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config/config_manager.h"
#include "core/config/project_utils.h"
#include "test_support.h"

namespace dictionarytest {

inline std::string DictionaryText(const std::string& type, const std::string& entries) {
    return R"({"kind": "corvalume.dictionary", "schema_version": 1, "dictionary_type": ")" + type +
           R"(", "entries": )" + entries + "}";
}

// The member names of a JSON object, in its (ascending byte) order.
inline std::vector<std::string> Keys(const nlohmann::json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

// The chosen dictionary files forgotten.
inline void ResetDictionarySettings() {
    ConfigManager::Get().RemoveValue("fixtures_dictionary_active_path");
    ConfigManager::Get().RemoveValue("trusses_dictionary_active_path");
}

class DictionaryLibraryTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    testsupport::ScopedEnv homeEnv{"HOME", (dir / "home").string()};
    testsupport::ScopedEnv tmpEnv{"TMPDIR", (dir / "tmp").string()};
    testsupport::ScopedEnv libraryEnv{"CORVALUME_LIBRARY_PATH", (dir / "writable").string()};
    std::filesystem::path installed = dir / "installed/library";
    std::filesystem::path writable = dir / "writable";
    std::filesystem::path tmp = dir / "tmp";

    void SetUp() override {
        ASSERT_TRUE(
            testsupport::WriteFileBytes(installed / "fixtures/gdtf_dictionary.json", DictionaryText("fixtures", "{}")));
        ASSERT_TRUE(
            testsupport::WriteFileBytes(installed / "trusses/truss_dictionary.json", DictionaryText("trusses", "{}")));
        std::filesystem::create_directories(writable);
        std::filesystem::create_directories(dir / "home");
        std::filesystem::create_directories(tmp);
        std::filesystem::create_directories(dir / "installed/bin");
        ProjectUtils::SetExecutableDirForTesting(dir / "installed/bin");
        ResetSettings();
    }
    void TearDown() override {
        ProjectUtils::SetExecutableDirForTesting({});
        ResetSettings();
    }
    static void ResetSettings() { ResetDictionarySettings(); }

    std::filesystem::path UserFixturesPath() const { return writable / "fixtures/gdtf_dictionary.json"; }
    std::filesystem::path UserTrussesPath() const { return writable / "trusses/truss_dictionary.json"; }
    std::filesystem::path BaseTrussesPath() const { return installed / "trusses/truss_dictionary.json"; }

    // Names in the temporary folder that begin with `prefix`.
    std::vector<std::string> TempEntries(const std::string& prefix) const {
        std::vector<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(tmp)) {
            const std::string name = item.path().filename().string();
            if (name.rfind(prefix, 0) == 0) {
                names.push_back(name);
            }
        }
        return names;
    }
};

}  // namespace dictionarytest

namespace dictionarytest {

// The same temporary library for tests that bring their own fixture: an
// installed library with empty base dictionaries and a writable library
// named by "CORVALUME_LIBRARY_PATH", while the object lives.
class TemporaryLibrary {
public:
    TemporaryLibrary() {
        testsupport::WriteFileBytes(installed / "fixtures/gdtf_dictionary.json", DictionaryText("fixtures", "{}"));
        testsupport::WriteFileBytes(installed / "trusses/truss_dictionary.json", DictionaryText("trusses", "{}"));
        std::filesystem::create_directories(writable);
        std::filesystem::create_directories(dir / "installed/bin");
        ProjectUtils::SetExecutableDirForTesting(dir / "installed/bin");
        ResetDictionarySettings();
    }
    ~TemporaryLibrary() {
        ProjectUtils::SetExecutableDirForTesting({});
        ResetDictionarySettings();
    }
    TemporaryLibrary(const TemporaryLibrary&) = delete;
    TemporaryLibrary& operator=(const TemporaryLibrary&) = delete;

    testsupport::TempDir dir;
    std::filesystem::path installed = dir / "installed/library";
    std::filesystem::path writable = dir / "writable";

private:
    testsupport::ScopedEnv libraryEnv_{"CORVALUME_LIBRARY_PATH", (dir / "writable").string()};
};

}  // namespace dictionarytest
